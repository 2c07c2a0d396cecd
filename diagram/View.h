// View shows one Workspace document through one WindowInterface: it converts
// diagram (world) units to the window's device units and back, offers the
// drawing primitives the diagram elements use, remembers which cells of the
// spatial grid need painting and repaints them on request.
//
// A view is made only by Workspace::createView and is never copied.  It owns
// its window from construction on.  Every conversion uses the scale in use:
// scale A while baseScaleActive() holds, else scale B.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/VellCollections.h"
#include "diagram/WindowInterface.h"

class Bookmark;
class Graphic;
class ListOfGraphic;
class Workspace;
class tool;

// What a pointer press or release answered: the tool's result, or, for a
// release that no tool held, the object under the pointer (null on empty
// space).
struct PointerResult {
  int code = 0;
  Graphic *hit = nullptr;
};

// The items of a popup menu as a window wants them: a null-terminated array
// over texts that live as long as this.
class MenuItems {
 public:
  void add(std::string text) { texts_.push_back(std::move(text)); }
  const char *const *items() {
    pointers_.clear();
    for (const std::string &text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::string> texts_;
  std::vector<const char *> pointers_;
};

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
  // What the primitives leave out at the scale in use, for callers that can
  // then spare themselves the work of preparing the drawing: a segment too
  // short to see far out, box labels below 0.3, relation labels up to 0.3.
  bool skipsLine(double x1, double y1, double x2, double y2) const;
  // drawLine for a segment that skipsLine has let through already.
  void drawShownLine(int style, int colour, bool highlight, double x1, double y1, double x2,
                     double y2);
  bool drawsBoxText() const { return scale() >= 0.3; }
  bool drawsRelationText() const { return scale() > 0.3; }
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
  // Scrolls the window to a changed origin and paints what is damaged; a
  // paint ends with WindowInterface::flush, so that a window that holds
  // drawing back has drawn everything when the repaint returns.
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

  // ---- Pointer input and tools ----

  // A press (clicks > 0) or release (clicks 0) at a device point.  Every
  // press and release marks the document modified.  A press goes to the
  // tool of the mode (none for modes other than 1 to 9) with the bookmark
  // the window picks there, else the topmost graphic; a release goes to the
  // tool holding the grab, or answers the hit object when none does.
  // modifiers: 0 none, 1 Shift, 2 Control, 3 both.
  PointerResult pointerEvent(int mode, int clicks, int modifiers, double deviceX, double deviceY);
  // Motion while a tool holds the grab (also from the editor's timer): the
  // point is clamped to the page grid, the view scrolls when the point
  // left the visible area, the tool answers the displacement and the drag
  // list moves by it, kept inside the page grid.  Without a grab only the
  // conversion happens.
  void pointerMoved(double deviceX, double deviceY);
  // The tool takes the pointer (releasing a different holder first) and
  // the document starts dragging the list (null or empty: nothing moves).
  void grabTool(ListOfGraphic *dragList, tool *grabber);
  // Ends the grab: the dragged graphics go back into the grid.
  void releaseTool();
  // The tool holding the grab; null when none.
  tool *currentTool() const { return currentTool_; }
  // The grabbing tool's feedback and the outlines of the drag list; nothing
  // without a grab.
  void drawToolFeedback();
  // Whether the graphic is in the document's drag list.
  bool isDragged(Graphic *graphic);
  // Mode 1 select, 2 add point, 3 resize, 4 layout, 5 tweak, 6 zoom,
  // 7 page-reference navigation, 8 add page break, 9 delete; null for any
  // other mode.  The view owns its tools.
  tool *toolForMode(int mode);
  // Resets every tool but the layout tool.
  void resetTools();
  // Toggles the selected flag of every graphic of the list (busy feedback
  // above 100).
  void toggleSelection(ListOfGraphic *list);

  // ---- Centring and scales ----

  // Centres on the graphic's centre and selects it with its related
  // elements; null does nothing.
  void centreOn(Graphic *graphic);
  // Clears the selection, selects the graphic (when given) with what
  // collect kind 1 gathers, and scrolls so that (x, y) is in the middle of
  // the window; an origin coordinate that would be 0 or negative is 1.0.
  void centreOnPoint(double x, double y, Graphic *graphic);
  // s becomes the scale in use and t the other one, both limited to
  // [0.01, 100], keeping the window centre where it is.  Nothing happens
  // when s equals the scale set last.
  void setZoom(double s, double t);
  // Uses scale A when it equals s; otherwise s goes into scale B and is
  // used, scale A being kept.
  void setScale(double s);
  // Changes over to the scale not in use.
  void swapScales();
  // The largest scale at which the whole page grid fits the window (100
  // for an empty page grid).
  void fitAll();
  // The scale not in use.
  double otherScale() const { return scaleAActive_ ? scaleB_ : scaleA_; }
  // -1 before the first setZoom.
  double lastScaleSet() const { return lastScaleSet_; }

  // ---- Find ----

  // Centres on the next box (after the one found last) whose label,
  // without its prefix, matches the wildcard pattern, wrapping around; then
  // on a box named by a matching short-name alias.  A pattern that differs
  // from the last one (ignoring case) restarts both searches.  Rings the
  // bell and answers false when nothing matches.  The search state is one
  // for the whole process.
  bool find(const char *pattern);

  // ---- Menus ----

  // How a menu reports its choice: the client data given with the menu, the
  // item index and the view.
  using MenuCallback = void (*)(void *clientData, int index, View *view);
  // Remembers client data and callback, then pops the menu up; items is a
  // null-terminated array, valid only during the call.
  void popupMenu(void *clientData, const char *title, const char *const *items,
                 MenuCallback callback);
  void popupChoice(void *clientData, int a, int b, int c, MenuCallback callback);
  // The back end reports the chosen item to the remembered callback.  No
  // callback ends the process ("Internal: No menu fn registered\n").
  void menuSelected(int index);
  // "Roots": inheritance roots, reference roots, cancel.
  void showRootsMenu();
  // The entity boxes no inheritance leads up from (computed once per
  // document; the menu lists at most 50).
  void showInheritanceRoots();
  // The boxes no attribute arrives at, directly or through their
  // supertypes and page references (computed once per document; at most 50
  // listed).
  void showReferenceRoots();
  // The boxes of colour 5 (page references left out), recomputed each
  // time; item 0 writes their names to the file "workingset" in the current
  // directory, the others centre on a box.
  void showWorkingSetMenu();

  // ---- Status and selection extents ----

  // When the status is dirty: refreshes the window, draws the grab's
  // feedback again and shows the page and grid position of the origin.
  void showStatus();
  // The bounding box of the selected graphics and bookmarks; answers
  // whether the smallest x found is positive.
  bool selectionExtent(double &x, double &y, double &w, double &h);
  // The same over the selected boxes only.
  bool selectedBoxesExtent(double &x, double &y, double &w, double &h);
  // Draws every selected graphic, then every selected bookmark.
  void drawSelected();
  // The same with the selected lines drawn first.
  void drawSelectedLinesFirst();

 private:
  void makeTools();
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
  // The pairs of the two lists, so that recording a cell does not search
  // them: a full repaint records every visible cell.
  std::unordered_set<uint64_t> damagedCells_;
  // The graphics listed in the cells of a paint and its boxes, kept from
  // one paint to the next for their memory only.
  std::vector<Graphic *> paintListed_;
  std::vector<Graphic *> paintBoxes_;
  bool refreshAfterErase_ = true;
  bool hidePrimitives_ = false;
  bool showBookmarks_ = true;
  // Creation order: select, add point, tweak, add page break, navigation,
  // resize, zoom, delete, layout.
  std::unique_ptr<tool> tools_[9];
  tool *currentTool_ = nullptr;
  void *menuClientData_ = nullptr;
  MenuCallback menuCallback_ = nullptr;
  bool showPageBreaks_ = true;
  double lastScaleSet_ = -1.0;
};
