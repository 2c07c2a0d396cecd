// WindowInterface is one output device as the diagram library sees it: one
// object per View, through which the view draws, asks for sizes, drives the
// scrollbars, the pointer shape, menus and the status line.  Back ends (the
// editor's windows, the page writers) derive from it and implement the pure
// operations.
//
// Drawing coordinates and sizes are device units, already converted by the
// View: x grows to the right, y downwards, (0, 0) is the top left corner of
// the drawable area.  Only the scrollbar operations take diagram units.
// style: 0 thin, 1 thick, 2 dashed, 3 selection highlight, 4 and 6 the two
// strokes of a page-break line, 5 tool feedback (drawing it twice removes it).
// colour: an index into the back end's palette.  Texts belong to the caller
// and are valid only during the call.
#pragma once

class Bookmark;
class View;

class WindowInterface {
 public:
  // The view stays null until the back end calls setView from attach.
  WindowInterface() = default;
  WindowInterface(const WindowInterface &) = delete;
  WindowInterface &operator=(const WindowInterface &) = delete;
  // View::close deletes the window.
  virtual ~WindowInterface() = default;

  // Called by the View constructor once the view's fields and tools exist,
  // before its first scrollbar update; back ends call setView here.
  virtual void attach(View *view) = 0;
  // Last step of the View constructor; the page writers write every page here.
  virtual void show() = 0;
  // A tool grabbed / released the pointer.
  virtual void beginDrag() = 0;
  virtual void endDrag() = 0;

  virtual void drawRect(int style, int colour, double x, double y, double w, double h) = 0;
  // An oblong with semicircular ends filling the box.
  virtual void drawOval(int style, int colour, double x, double y, double w, double h) = 0;
  virtual void drawLine(int style, int colour, double x1, double y1, double x2, double y2) = 0;
  // Outline around the centre (x, y).
  virtual void drawCircle(int style, int colour, double x, double y, double radius) = 0;
  virtual void fillCircle(int style, int colour, double x, double y, double radius) = 0;
  // Clear the disc / the rectangle to the background.
  virtual void eraseCircle(double x, double y, double radius) = 0;
  virtual void eraseRect(double x, double y, double w, double h) = 0;
  // One line of a box label, centred in the width: x is the box's left edge,
  // y the vertical centre of this line, w and h the box's size.
  virtual void drawTextInBox(int colour, double x, double y, double w, double h,
                             const char *text) = 0;
  // Text starting at the point.
  virtual void drawTextAt(int colour, double x, double y, const char *text) = 0;
  virtual void drawBookmark(double x, double y, const char *note, bool selected) = 0;
  virtual void drawBookmarkOutline(double x, double y, const char *note) = 0;
  // Index into the document's bookmark list of a bookmark the window itself
  // recognises at the point; -1 for none.
  virtual int pickItem(double x, double y) = 0;
  // The bookmark's rectangle as the window draws it.
  virtual void itemExtent(Bookmark *bookmark, double &x, double &y, double &w, double &h) = 0;
  virtual bool itemInRect(Bookmark *bookmark, double x, double y, double w, double h) = 0;
  // Bracket the tool feedback drawn during a drag and the status update.
  virtual void grabDisplay() = 0;
  virtual void releaseDisplay() = 0;
  // Drawable size in device units.
  virtual double width() = 0;
  virtual double height() = 0;
  // Defaults do nothing.
  virtual void flush();
  virtual void startPointerTracking();
  virtual void stopPointerTracking();
  // items: a null-terminated array of item texts.
  virtual void popupMenu(const char *title, const char *const *items) = 0;
  // No part of the library sends it in use; back ends ignore it.
  virtual void popupChoice(int a, int b, int c) = 0;
  // shape: 0 normal pointer, 1 move pointer.  The default does nothing.
  virtual void setCursor(int shape);
  // Defaults do nothing.
  virtual void setStatusText(const char *text);
  virtual void bell();
  // Milliseconds within which presses count as one multiple click; 300 by
  // default.
  virtual int multiClickTime();
  // The tool mode chosen on the window's tool palette.
  virtual int currentMode() = 0;
  // Called by the outermost GuiInterface::beginBusy / endBusy.  Defaults do
  // nothing.
  virtual void showBusy();
  virtual void hideBusy();
  // Diagram units: width (height) of the page grid, visible width (height),
  // left (top) edge of the view.
  virtual void setHScrollbar(double total, double shown, double position) = 0;
  virtual void setVScrollbar(double total, double shown, double position) = 0;
  // The view origin moved from (oldX, oldY) to (newX, newY), device units.
  // With copy the window moves what is drawn by the difference; dx and dy
  // receive the shift it made (old minus new).
  virtual void scrollContents(double oldX, double oldY, double newX, double newY, double &dx,
                              double &dy, bool copy) = 0;
  // Puts what was drawn on the device (the editor copies its off-screen
  // picture to the screen).
  virtual void refresh() = 0;

  void setView(View *view) { view_ = view; }
  // The view drawn through this window (not owned); null before attach.
  View *view() const { return view_; }

  // For the back end's scrollbars, diagram units: scroll the view to x
  // keeping its y origin, or to y keeping x (View::scrollX / View::scrollY).
  // Defined next to View, which they forward to.
  void scrollToX(double x);
  void scrollToY(double y);

 private:
  View *view_ = nullptr;
};
