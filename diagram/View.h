// View shows one Workspace document through one WindowInterface: it converts
// diagram (world) units to the window's device units and back, offers the
// drawing primitives the diagram elements use, remembers which cells of the
// spatial grid need painting and repaints them on request.
//
// A view is made only by Workspace::createView and is never copied.  It owns
// its window from construction on.  Every conversion uses the scale in use:
// scale A while baseScaleActive() holds, else scale B.
#pragma once

#include "core/VellCollections.h"
#include "diagram/WindowInterface.h"

class Bookmark;
class Graphic;
class ListOfGraphic;
class Workspace;

class View {
 public:
  // Joins the current view list, attaches itself to the window, sets the
  // scrollbars, joins the document and finally shows the window (a page
  // writer writes every page there, before the constructor returns).
  View(Workspace *document, WindowInterface *window);
  // Leaves the document (and with it the current view list).  The window is
  // not deleted here: closing a view deletes the window, then the view.
  ~View();
  View(const View &) = delete;
  View &operator=(const View &) = delete;

  // Deletes the window, then the view (and with its last view the
  // document's design).
  void close();

  Workspace *document() const { return document_; }
  WindowInterface *window() const { return window_; }

  // The scale in use and the two scales it is chosen from.
  double scale() const { return scaleAActive_ ? scaleA_ : scaleB_; }
  // Plain access to scale A (base) and scale B (alternative): the setters
  // neither redraw nor change which scale is in use.
  bool baseScaleActive() const { return scaleAActive_; }
  double baseScale() const { return scaleA_; }
  double altScale() const { return scaleB_; }
  void setBaseScale(double value) { scaleA_ = value; }
  void setAltScale(double value) { scaleB_ = value; }

  // Diagram coordinates of the window's top left corner.
  double originX() const { return originX_; }
  double originY() const { return originY_; }

  // Conversions between world and device units.
  double toWorldX(double deviceX) const;
  double toWorldY(double deviceY) const;
  double toDeviceX(double worldX) const;
  double toDeviceY(double worldY) const;
  double toDeviceLength(double length) const;
  double toWorldLength(double length) const;
  // The window's size in world units.
  double visibleWidth() const;
  double visibleHeight() const;

  // Drawing primitives in world units.  Shapes too small to see at scales
  // below 0.1 are skipped; a highlighted shape (style other than 5) gets the
  // selection highlight in the document's highlight colour.
  void drawRect(int style, int colour, bool highlight, double x, double y, double w, double h);
  void drawOval(int style, int colour, bool highlight, double x, double y, double w, double h);
  void drawLine(int style, int colour, bool highlight, double x1, double y1, double x2, double y2);
  // A box label: nothing below scale 0.3; a label wider than the box is
  // broken after "_" and ")" or, failing those, at commas.
  void drawText(int colour, double x, double y, double w, double h, const char *text);
  // A relation label starting at the point; nothing at scale 0.3 and below.
  void drawTextAt(int colour, double x, double y, const char *text);
  void drawCircle(int style, int colour, double x, double y, double radius);
  void fillCircle(int style, int colour, double x, double y, double radius);
  void eraseCircle(double x, double y, double radius);
  void eraseRect(double x, double y, double w, double h);
  // Erases the grid cell at once.
  void eraseCell(int column, int row);
  // Bookmarks never start left of or above the diagram.
  void drawBookmark(double x, double y, const char *note, bool selected);
  void drawBookmarkOutline(double x, double y, const char *note);
  // False while bookmarks are hidden.
  bool itemInRect(Bookmark *bookmark, double x, double y, double w, double h);

  // Damage: erases at once, records the grid cells for the next repaint.
  // Each (column, row) pair is recorded once, in the order first asked for;
  // while a full repaint is pending nothing is recorded.
  void damageRect(double x, double y, double w, double h);
  // A device rectangle of the window, clipped to the page grid.
  void expose(double x, double y, double w, double h);
  void damageGraphic(Graphic *graphic);
  void damageGraphics(ListOfGraphic *list);
  void damageCells(ListOfInteger *columns, ListOfInteger *rows);
  // The damaged cells, as two parallel lists.
  ListOfInteger *damagedColumns() { return &damagedColumns_; }
  ListOfInteger *damagedRows() { return &damagedRows_; }
  bool fullRepaintPending() const { return fullRepaint_; }
  bool statusDirty() const { return statusDirty_; }
  void redrawAll();
  // Scrolls the window to a changed origin and paints what is damaged.
  void repaint();
  void drawBookmarks();
  void drawPageBreaks();
  void setShowPageBreaks(bool flag) { showPageBreaks_ = flag; }
  bool showPageBreaks() const { return showPageBreaks_; }
  void setShowBookmarks(bool flag) { showBookmarks_ = flag; }
  bool showBookmarks() const { return showBookmarks_; }
  // Whether the window is refreshed right after the erase of a full repaint.
  void setRefreshAfterErase(bool flag) { refreshAfterErase_ = flag; }
  bool refreshAfterErase() const { return refreshAfterErase_; }
  // Kept for the front ends' option on primitive boxes; drawing ignores it.
  void setHidePrimitives(bool flag) { hidePrimitives_ = flag; }
  bool hidePrimitives() const { return hidePrimitives_; }

  // Scrollbars in world units: the page grid, the visible part, the origin.
  void updateScrollbars();
  void resized();
  void afterSetOffset();
  // The page's rectangle in device units.
  void pageRectOnDevice(int page, double &x, double &y, double &w, double &h);
  // Moves the origin; nothing is drawn until the next repaint.
  void scrollTo(double x, double y);
  // scrollTo keeping the other coordinate of the origin.
  void scrollX(double x);
  void scrollY(double y);

 private:
  void scrollStep();
  void paintStep();
  void drawTextLine(int colour, double x, double c, double w, double h, const char *text);
  void recordCell(int column, int row);

  WindowInterface *window_;
  Workspace *document_;
  bool scaleAActive_ = false;
  double scaleA_ = 1.0;
  double scaleB_ = 1.0;
  double originX_ = 0.0;
  double originY_ = 0.0;
  double paintedX_ = 0.0;
  double paintedY_ = 0.0;
  bool fullRepaint_ = true;
  bool statusDirty_ = true;
  ListOfInteger damagedColumns_;
  ListOfInteger damagedRows_;
  bool refreshAfterErase_ = true;
  bool hidePrimitives_ = false;
  bool showBookmarks_ = true;
  bool showPageBreaks_ = true;
};
