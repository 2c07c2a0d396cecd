// XawWindow is the editor's WindowInterface: one top-level window per View,
// with a button bar and its menus, a palette of tool buttons, a find field,
// two scrollbars around a Canvas and a status line.  It turns the library's
// drawing requests into Canvas calls, pointer callbacks into View input, the
// scrollbars into scrolling and the menus and buttons into document and view
// operations.  The view owns the window from attach on and deletes it when
// it closes.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>
#include <vector>

#include "diagram/WindowInterface.h"

class CloseDialog;
class FindDialog;
class FontSrv;
class ScaleDialog;
class XawGUI;

// What a pointer button event becomes for the view: whether it is passed on
// at all, with which tool mode, click count (0 for a release) and modifiers
// (1 Shift, 2 Control, 3 both; 0 for releases).
struct PointerPress {
  bool passed = false;
  int mode = 0;
  int clicks = 0;
  int modifiers = 0;
};

// Multiple-click counting of one window.  A press of the same button within
// the multi-click time after the previous button event counts one more; any
// other press starts again at 1.  Button 1 selects (mode 1), button 2 uses
// the palette's mode, other buttons are counted but not passed on.
class ClickCounter {
 public:
  // time in milliseconds (the X server's clock); state the X modifier mask.
  PointerPress event(unsigned button, unsigned long time, bool release, unsigned state,
                     int paletteMode, int multiClickTime);
  int clickCount() const { return clickCount_; }

 private:
  unsigned long lastClickTime_ = 0;
  int clickCount_ = 0;
  unsigned lastButton_ = 0;
};

class XawWindow : public WindowInterface {
 public:
  // A window of the GUI (the current XawGUI when null); its widgets are made
  // by attach.
  explicit XawWindow(XawGUI *gui = nullptr);
  // Leaves the GUI's window list, frees the dialogs and destroys the shell
  // with all its widgets.
  ~XawWindow() override;

  void attach(View *view) override;
  // Sets the zoom tool, pops the shell up with the focus in the find field
  // and fits the diagram into the window.
  void show() override;
  void beginDrag() override;
  void endDrag() override;
  void drawRect(int style, int colour, double x, double y, double w, double h) override;
  void drawOval(int style, int colour, double x, double y, double w, double h) override;
  // Lines other than feedback are held back while they share style, colour
  // and scale, and go out as one request before anything else is drawn,
  // copied or flushed (and at the end of every repaint).
  void drawLine(int style, int colour, double x1, double y1, double x2, double y2) override;
  void drawCircle(int style, int colour, double x, double y, double radius) override;
  void fillCircle(int style, int colour, double x, double y, double radius) override;
  void eraseCircle(double x, double y, double radius) override;
  void eraseRect(double x, double y, double w, double h) override;
  // At scale 1 and above the text itself; from 0.25 a thin line of the
  // text's width; below 0.25 nothing.
  void drawTextInBox(int colour, double x, double y, double w, double h, const char *text) override;
  void drawTextAt(int colour, double x, double y, const char *text) override;
  // The editor draws no bookmarks.
  void drawBookmark(double x, double y, const char *note, bool selected) override;
  void drawBookmarkOutline(double x, double y, const char *note) override;
  int pickItem(double x, double y) override;
  void itemExtent(Bookmark *bookmark, double &x, double &y, double &w, double &h) override;
  bool itemInRect(Bookmark *bookmark, double x, double y, double w, double h) override;
  // Grab and ungrab the X server.
  void grabDisplay() override;
  void releaseDisplay() override;
  double width() override;
  double height() override;
  // Sends the lines held back, then flushes the connection.
  void flush() override;
  // A timer that feeds a pointer held still outside the canvas to the view
  // every 100 ms, from 200 ms after the start until the first tick after
  // stopPointerTracking.
  void startPointerTracking() override;
  void stopPointerTracking() override;
  // A new popup menu at the pointer with an exclusive grab; the choice goes
  // to View::menuSelected.
  void popupMenu(const char *title, const char *const *items) override;
  void popupChoice(int a, int b, int c) override;
  void setCursor(int shape) override;
  // Leaves the label alone when it already shows exactly the text.
  void setStatusText(const char *text) override;
  void bell() override;
  int multiClickTime() override;
  int currentMode() override { return mode_; }
  // The busy overlay: an input-only window with the watch cursor over the
  // whole window.
  void showBusy() override;
  void hideBusy() override;
  void setHScrollbar(double total, double shown, double position) override;
  void setVScrollbar(double total, double shown, double position) override;
  void scrollContents(double oldX, double oldY, double newX, double newY, double &dx, double &dy,
                      bool copy) override;
  void refresh() override;

  // The pointer relative to the canvas.
  virtual void pointerPosition(double &x, double &y);
  virtual void showScaleDialog();
  // Finds the find field's text in the view.
  virtual void find();
  // 0 closes the view, 2 saves the document and closes, anything else keeps
  // the window.  Closing deletes this window.
  virtual void closeAnswer(int answer);
  // Makes a 10-pixel X font of the font server's family the canvas font,
  // or warns on standard error and keeps the canvas font.
  virtual void xFontFor(FontSrv *fontServer);
  virtual void reserved44() {}

  // Base and alternate scale from the scale dialog; the view changes over
  // to the scale not in use.
  void setScales(double base, double alt);
  // A choice of the window's own menus: 1 scale, 2 doc size, 3 file,
  // 4 colours.
  void menuSelect(int index, int menuId);
  // The palette and command buttons: 0 to 6 and 14 choose the mode, 8
  // saves, 9 finds, 11 opens a second window on the document.
  void button(int code);
  // A pointer press or release on the canvas.
  void buttonEvent(XEvent *event, bool release);
  // Scrolls to the fraction of the page grid's width (horizBar) or height
  // (vertBar).
  void scrollToFraction(Widget bar, double fraction);
  // A SimpleMenu popup shell under mainForm at the pointer: an SmeLine
  // "line" under the title (when there is one), then one entry "entry%d"
  // per item, "*-*" giving a separator.
  Widget createMenu(const char *name, const char *title, const char *const *items, int menuId);
  // (Re)makes the busy overlay for the current size.
  void makeBusyWindow();
  void setMode(int mode) { mode_ = mode; }

  Widget shell() const { return shell_; }
  Widget mainForm() const { return mainForm_; }
  Widget canvas() const { return canvas_; }
  Widget horizBar() const { return horizBar_; }
  Widget vertBar() const { return vertBar_; }
  Widget infoLabel() const { return infoLabel_; }
  Widget findText() const { return findText_; }
  Widget zoomButton() const { return zoomButton_; }
  Widget currentToolButton() const { return currentToolButton_; }
  void setCurrentToolButton(Widget button) { currentToolButton_ = button; }
  Widget popupMenuShell() const { return popupMenuShell_; }
  Widget fileMenu() const { return fileMenu_; }
  Widget scaleMenu() const { return scaleMenu_; }
  Widget colorsMenu() const { return colorsMenu_; }
  Widget docSizeMenu() const { return docSizeMenu_; }
  ScaleDialog *scaleDialog() const { return scaleDialog_.get(); }
  CloseDialog *closeDialog() const { return closeDialog_.get(); }
  FindDialog *findDialog() const { return findDialog_.get(); }
  double hTotal() const { return hTotal_; }
  double vTotal() const { return vTotal_; }
  bool busyShown() const { return !busyHidden_; }
  Window busyWindow() const { return busyWindow_; }
  bool tracking() const { return trackingTimer_ != 0; }

  // Frees the close dialogs of windows closed from their own dialog, once
  // the event that closed them has been handled.
  static void releaseRetiredDialogs();

 private:
  static void trackingTick(XtPointer client, XtIntervalId *id);
  void tick();
  // Draws the lines that wait for one request, if any.
  void sendLines();

  XawGUI *gui_;
  Widget mainForm_ = nullptr;
  Widget canvas_ = nullptr;
  Widget scrolled_ = nullptr;
  Widget horizBar_ = nullptr;
  Widget vertBar_ = nullptr;
  Widget infoLabel_ = nullptr;
  Widget zoomButton_ = nullptr;
  std::unique_ptr<ScaleDialog> scaleDialog_;
  std::unique_ptr<FindDialog> findDialog_;
  std::unique_ptr<CloseDialog> closeDialog_;
  double hTotal_ = 0.0;
  double vTotal_ = 0.0;
  ClickCounter clicks_;
  bool busyHidden_ = true;
  int mode_ = 6;
  Widget popupMenuShell_ = nullptr;
  Widget retiredMenu_ = nullptr;  // the popup menu before the last one
  Widget fileMenu_ = nullptr;
  Widget scaleMenu_ = nullptr;
  Widget colorsMenu_ = nullptr;
  Widget docSizeMenu_ = nullptr;
  Widget shell_ = nullptr;
  Widget findText_ = nullptr;
  Widget currentToolButton_ = nullptr;
  Window busyWindow_ = 0;
  Cursor busyCursor_ = 0;
  XFontStruct *font_ = nullptr;
  XtIntervalId trackingTimer_ = 0;
  // The waiting lines: four ends each, all of one style, colour and scale.
  std::vector<int> lineEnds_;
  int lineStyle_ = 0;
  int lineColour_ = 0;
  double lineScale_ = 1.0;
};

// The palette's process-wide radio state, shared by every window.
struct ToolPaletteState {
  int armed = 1;
  int pressed = 0;
};
ToolPaletteState &toolPaletteState();
