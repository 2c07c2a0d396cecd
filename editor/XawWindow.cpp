// The editor window: widget tree, menus, tool palette, pointer input and the
// WindowInterface drawing operations on the Canvas.
#include "editor/XawWindow.h"

// The library's headers come before X's: Xlib's macros (None, Bool, Status,
// True) must not meet the library's declarations.
// clang-format off
#include "core/VellDesign.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/FontSrv.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "editor/Canvas.h"
#include "editor/Dialogs.h"
#include "editor/ToolBitmaps.h"
#include "editor/XawGUI.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw3d/AsciiText.h>
#include <X11/Xaw3d/Box.h>
#include <X11/Xaw3d/Command.h>
#include <X11/Xaw3d/Form.h>
#include <X11/Xaw3d/Label.h>
#include <X11/Xaw3d/MenuButton.h>
#include <X11/Xaw3d/Scrollbar.h>
#include <X11/Xaw3d/SimpleMenu.h>
#include <X11/Xaw3d/SmeBSB.h>
#include <X11/Xaw3d/SmeLine.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// The toolkit's String is a plain char *, so a literal needs this cast before it fits an action
// table or XtCallActionProc; nothing here writes through the result.
String str(const char *text) { return const_cast<String>(text); }

// Menu ids of the choices a menu entry reports.
constexpr int kViewMenu = 0;
// Ids 1 to 4 are the window's standing menus and end in menuSelect's switch; id 0 marks a menu
// built by popupMenu, whose choice goes to the view instead.
constexpr int kScaleMenu = 1;
constexpr int kDocSizeMenu = 2;
constexpr int kFileMenu = 3;
constexpr int kColorsMenu = 4;

// The position in the array is the index menuSelect receives, and a "*-*" separator line uses up a
// position too: it sits at 6, so "Any Scale..." is 7. Entries 0 to 4 must match the order of
// kScales there. The null ends the list for createMenu.
const char *const kScaleItems[] = {"2.0    (double size)",
                                   "1.0      (full size)",
                                   "0.5      (half size)",
                                   "0.25  (quarter size)",
                                   "0.125   (1/8th size)",
                                   " Fit all on screen.",
                                   "*-*",
                                   "Any Scale...",
                                   nullptr};
// The separator takes index 2, so the two delete entries arrive in menuSelect as 3 and 4.
const char *const kDocSizeItems[] = {"Add Row",    "Add Column",    "*-*",
                                     "Delete Row", "Delete Column", nullptr};
// Save is 0, Close 1, and after the separator Open is 3 and Exit 4; inserting an entry means
// renumbering the kFileMenu case.
const char *const kFileItems[] = {"Save        ", "Close", "*-*", "Open...", "Exit...", nullptr};
// There is no separator here because the index itself is handed to setSelectedColour as the colour
// number, 0 to 5.
const char *const kColorsItems[] = {"No Color (Black)",
                                    "Color 1 (Blue)",
                                    "Color 2 (Green)",
                                    "Color 3 (Red)",
                                    "Color 4 (Medium Gray)",
                                    "Working Set Color",
                                    nullptr};

// The code travels as the button's client data through buttonCallback into XawWindow::button. The
// bits must describe a bitmap of kToolBitmapWidth by kToolBitmapHeight, since attach reads that
// much from them.
struct ToolButton {
  const char *name;
  int code;
  const unsigned char *bits;
};
// Array order is the order in which attach creates the buttons in the tools box. The codes need
// not be in sequence, but each must have a case in XawWindow::button, and attach looks for code 5
// to find the button that show() preselects.
const ToolButton kPalette[] = {
    {"createTack_button", 0, kCreateTackBits},
    {"boxResize_button", 4, kBoxResizeBits},
    {"layoutBox_button", 14, kLayoutBoxBits},
    {"tweakLabel_button", 1, kTweakLabelBits},
    {"zoomView_button", 5, kZoomViewBits},
    {"pageRefNavigation_button", 3, kPageRefNavigationBits},
    {"createPageRef_button", 2, kCreatePageRefBits},
    {"deleteObj_button", 6, kDeleteObjBits},
};

// What a menu entry's callback needs; freed with the entry widget.
struct MenuEntry {
  // Not owned; it stays valid because the window's destructor destroys the shell above the entry
  // widget.
  XawWindow *window;
  int index;
  int menuId;
};

// Process-wide pointer-tracking state, shared by every window.
int stopTracking = 0;
// Where the last tick found the pointer, whichever window it belonged to; a tick reports to the
// view only when the pointer has not moved from here.
double lastPointerX = -1.0;
double lastPointerY = -1.0;

// Close dialogs whose window is already deleted. The destructor moves them in, and they live until
// releaseRetiredDialogs empties the list.
std::vector<std::unique_ptr<CloseDialog>> &retiredCloseDialogs() {
  static std::vector<std::unique_ptr<CloseDialog>> dialogs;
  return dialogs;
}

// Runs when an entry is chosen; client is the MenuEntry that createMenu allocated, and the entry's
// parent is the menu shell.
void menuEntryCallback(Widget w, XtPointer client, XtPointer) {
  MenuEntry *entry = static_cast<MenuEntry *>(client);
  // The menu's own popdown comes after the notify that called us, and a
  // popdown drops every grab added after the menu's: a dialog that this
  // choice opens would lose its grab, and its own popdown would then warn.
  // The menu closes first, so whatever the entry pops up keeps its grab; the
  // menu's later popdown finds it down and does nothing.
  if (Widget menu = XtParent(w)) XtPopdown(menu);
  // A choice from a view's own menu goes back to the view with the index into the array it passed
  // to popupMenu; a window that has no view drops it.
  if (entry->menuId == kViewMenu) {
    if (View *view = entry->window->view()) view->menuSelected(entry->index);
  } else {
    entry->window->menuSelect(entry->index, entry->menuId);
  }
}

// Registered as the entry's destroy callback, which the toolkit runs once per widget, so the
// MenuEntry lives exactly as long as the entry that points to it.
void freeMenuEntry(Widget, XtPointer client, XtPointer) { delete static_cast<MenuEntry *>(client); }

// ExpressEditor::button: the callback of the palette and command buttons,
// the button code as client data.
void buttonCallback(Widget w, XtPointer client, XtPointer) {
  // The client data slot is taken by the button code, so the window has to be found from the
  // widget through the GUI's list; that works only after attach has added the window.
  XawGUI *gui = currentXawGui();
  if (!gui) return;
  XawWindow *window = gui->widget2window(w);
  if (!window) return;
  window->button(static_cast<int>(reinterpret_cast<intptr_t>(client)));
}

// Passes on the raw X event, because buttonEvent needs its button, time, modifier state and
// position, with the canvas's release flag turned into a bool.
void clickCallback(Widget, XtPointer client, XtPointer call) {
  CanvasClickData *data = static_cast<CanvasClickData *>(call);
  if (!data || !data->event) return;
  static_cast<XawWindow *>(client)->buttonEvent(data->event, data->release != 0);
}

// Motion goes straight to the view, without the mode or click count that button events get from
// buttonEvent.
void moveCallback(Widget, XtPointer client, XtPointer call) {
  CanvasMoveData *data = static_cast<CanvasMoveData *>(call);
  View *view = static_cast<XawWindow *>(client)->view();
  if (data && view) view->pointerMoved(data->x, data->y);
}

// Handles both growth and shrinking: the view is told of the new size in either case, but only a
// dimension that grew has a strip to clear and repaint.
void resizeCallback(Widget, XtPointer client, XtPointer call) {
  CanvasResizeData *data = static_cast<CanvasResizeData *>(call);
  View *view = static_cast<XawWindow *>(client)->view();
  if (!data || !view) return;
  view->resized();
  // The new pixmap keeps the old picture only where the old one reached.
  // The rest holds whatever the server left there: it is cleared first,
  // since the view repaints only what lies on the page grid.
  Widget canvas = static_cast<XawWindow *>(client)->canvas();
  // Growing from 400x300 to 500x350 clears the strip at x 400, 100 wide and the full new 350 high.
  if (data->width > data->oldWidth) {
    CanvasFillRect(canvas, 4, data->oldWidth, 0, data->width - data->oldWidth, data->height);
    view->expose(data->oldWidth, 0, data->width, data->height);
  }
  // In the same example this clears the strip at y 300, 500 wide and 50 high. The bottom right
  // corner belongs to both strips and is simply cleared twice.
  if (data->height > data->oldHeight) {
    CanvasFillRect(canvas, 4, 0, data->oldHeight, data->width, data->height - data->oldHeight);
    view->expose(0, data->oldHeight, data->width, data->height);
  }
}

// The Canvas never calls these two lists; a caller of exposeProc passes the
// rectangle to repaint.
void exposeCallback(Widget, XtPointer client, XtPointer call) {
  XRectangle *area = static_cast<XRectangle *>(call);
  View *view = static_cast<XawWindow *>(client)->view();
  if (area && view) view->expose(area->x, area->y, area->width, area->height);
}

void afterSetOffsetCallback(Widget, XtPointer client, XtPointer) {
  if (View *view = static_cast<XawWindow *>(client)->view()) view->afterSetOffset();
}

// The scrollbar's jump callback passes a pointer to the new top of the thumb as a fraction of the
// bar, unlike the scroll callback, which packs its number into the pointer itself.
void jumpCallback(Widget w, XtPointer client, XtPointer call) {
  float *fraction = static_cast<float *>(call);
  if (fraction) static_cast<XawWindow *>(client)->scrollToFraction(w, *fraction);
}

// The call data is not an address but a signed pixel count, negative for scrolling back. The view
// moves by that share of the visible part: with top 0.25, shown 0.5, a bar 200 long and 100
// pixels, the new top is 0.25 + 0.5 * 100 / 200 = 0.5.
void scrollCallback(Widget w, XtPointer client, XtPointer call) {
  int pixels = static_cast<int>(reinterpret_cast<intptr_t>(call));
  float top = 0, shown = 0;
  Dimension length = 0;
  XtVaGetValues(w, XtNtopOfThumb, &top, XtNshown, &shown, XtNlength, &length, nullptr);
  // A bar that has no length yet would make the division below meaningless.
  if (length == 0) return;
  double fraction = top + double(shown) * pixels / length;
  static_cast<XawWindow *>(client)->scrollToFraction(w, fraction);
}

// Answers null when there is no GUI or the widget's shell belongs to no listed window; the actions
// then leave the window alone.
XawWindow *windowOf(Widget w) {
  XawGUI *gui = currentXawGui();
  return gui ? gui->widget2window(w) : nullptr;
}

// Runs one of the widget's own actions, such as "set" or "reset" of a command button, without
// parameters. The event may be null, as it is when show() drives the palette.
void callCommandAction(Widget w, const char *action, XEvent *event) {
  XtCallActionProc(w, str(action), event, nullptr, 0);
}

// The busy overlay has a fixed size, so it is rebuilt after a resize. makeBusyWindow leaves the
// new one unmapped, which is why the shown state is read first and restored afterwards.
void resizeMainAction(Widget w, XEvent *, String *, Cardinal *) {
  XawWindow *window = windowOf(w);
  if (!window) return;
  bool shown = window->busyShown();
  window->makeBusyWindow();
  if (shown) window->showBusy();
}

void findItAction(Widget w, XEvent *, String *, Cardinal *) {
  if (XawWindow *window = windowOf(w)) window->find();
}

// Highlights the button and records that a press is under way; the choice itself is made by mySet.
void myStartAction(Widget w, XEvent *event, String *, Cardinal *) {
  callCommandAction(w, "set", event);
  toolPaletteState().pressed = 1;
}

// Moves the palette's highlight from the current tool button to this one, but only while armed is
// 1. If myReset ran during the press, armed is 0: this call then changes no button and merely arms
// the palette for the next press.
void mySetAction(Widget w, XEvent *event, String *, Cardinal *) {
  ToolPaletteState &state = toolPaletteState();
  XawWindow *window = windowOf(w);
  if (window && w != window->currentToolButton() && state.armed == 1) {
    // The old button loses its highlight first, so that one tool at a time looks selected.
    if (Widget current = window->currentToolButton()) callCommandAction(current, "reset", event);
    callCommandAction(w, "set", event);
    window->setCurrentToolButton(w);
  }
  state.armed = 1;
  state.pressed = 0;
}

// Takes the highlight off a button unless it is the current tool, which has to keep it. During a
// press it also clears armed, which makes the following mySet leave the selection as it was.
void myResetAction(Widget w, XEvent *event, String *, Cardinal *) {
  ToolPaletteState &state = toolPaletteState();
  XawWindow *window = windowOf(w);
  if (window && w != window->currentToolButton()) callCommandAction(w, "reset", event);
  if (state.pressed == 1) state.armed = 0;
}

// The names by which translations call these procedures; attach registers the table with the
// application context.
XtActionsRec mainActions[] = {
    {str("resizeMain"), resizeMainAction}, {str("findIt"), findItAction},
    {str("myReset"), myResetAction},       {str("mySet"), mySetAction},
    {str("myStart"), myStartAction},
};

}  // namespace

// One state shared by the palettes of all windows, created on first use.
ToolPaletteState &toolPaletteState() {
  static ToolPaletteState state;
  return state;
}

// Turns a raw button event into what the view needs. With a limit of 250, a press at 1000 counts
// 1, its release at 1080 restarts the clock, and a press at 1300 is not later than 1330 and so
// counts 2. Releases report 0 clicks.
PointerPress ClickCounter::event(unsigned button, unsigned long time, bool release, unsigned state,
                                 int paletteMode, int multiClickTime) {
  PointerPress press;
  int clicks = 0;
  if (!release) {
    // A run ends when another button is pressed or too much time has passed; the press at hand
    // then starts a new run at 1.
    if (clickCount_ != 0 &&
        (button != lastButton_ || time > lastClickTime_ + (unsigned long)multiClickTime))
      clickCount_ = 0;
    clicks = ++clickCount_;
  }
  // Recorded for releases and for buttons that are not passed on as well, so the time limit runs
  // from the last event, and a press of button 3 breaks a run on button 1.
  lastClickTime_ = time;
  lastButton_ = button;
  if (button == 1)
    press.mode = 1;
  else if (button == 2)
    press.mode = paletteMode;
  else
    return press;
  press.passed = true;
  press.clicks = clicks;
  // Shift gives 1, Control 2, both together 3. Releases keep the default.
  if (!release) {
    if (state & ControlMask) press.modifiers = 2;
    if (state & ShiftMask) press.modifiers += 1;
  }
  return press;
}

// Creates no widgets; until attach has built them, the drawing and display methods find null
// members and return early.
XawWindow::XawWindow(XawGUI *gui) : gui_(gui ? gui : currentXawGui()) {}

// The order matters: the timer goes first because its callback holds this pointer, and the window
// leaves the GUI's list while its shell still exists. rmWindow ends the process for an unlisted
// window, so it is called only when attach has built a shell.
XawWindow::~XawWindow() {
  if (trackingTimer_) XtRemoveTimeOut(trackingTimer_);
  if (gui_ && shell_) gui_->rmWindow(this);
  // These two were built under the shell, so they go before it does.
  scaleDialog_.reset();
  findDialog_.reset();
  // The close dialog may be answering right now (its close button deletes
  // this window): it lives on until that event is handled.
  if (closeDialog_) retiredCloseDialogs().push_back(std::move(closeDialog_));
  if (shell_) {
    // Taken now because the font is freed after the shell has been given up.
    Display *display = XtDisplay(shell_);
    // The overlay is a bare X window that the toolkit knows nothing of, so it has to be destroyed
    // by hand.
    if (busyWindow_) XDestroyWindow(display, busyWindow_);
    if (busyCursor_) XFreeCursor(display, busyCursor_);
    // Takes the whole widget tree along, menus included, and so frees their MenuEntry data. Inside
    // an event callback the toolkit puts the actual destruction off until the dispatch is over.
    XtDestroyWidget(shell_);
    if (font_) XFreeFont(display, font_);
  }
}

// Must be called only when no close dialog is still in the middle of its callback, because it
// deletes them.
void XawWindow::releaseRetiredDialogs() { retiredCloseDialogs().clear(); }

// Builds the whole widget tree for the view but does not show it. Without a realized GUI only the
// view is stored, and the window stays without widgets. A second call would overwrite shell_ and
// lose track of the first tree.
void XawWindow::attach(View *view) {
  setView(view);
  if (!gui_ || !gui_->topLevel()) return;
  Widget top = gui_->topLevel();
  Display *display = XtDisplay(top);

  // The design's name becomes the shell's widget name, which resource lines can match; a missing
  // or empty one falls back to "lumenar".
  const char *name = "lumenar";
  if (Workspace *document = view ? view->document() : nullptr) {
    if (VellDesign *design = document->design())
      if (design->name() && *design->name()) name = design->name();
  }
  // The geometry asked for on the command line lands on the application shell, which is never
  // mapped, so it is copied to the shell the user really sees.
  String geometry = nullptr;
  XtVaGetValues(top, XtNgeometry, &geometry, nullptr);
  Arg args[1];
  Cardinal n = 0;
  if (geometry) XtSetArg(args[n], XtNgeometry, geometry), ++n;
  shell_ = XtCreatePopupShell(name, topLevelShellWidgetClass, top, args, n);

  mainForm_ = XtCreateManagedWidget("main", formWidgetClass, shell_, nullptr, 0);
  // The dialogs answer through callbacks that capture this window. The scale dialog also needs the
  // GUI's error dialog, so XawGUI::initialize must have run before.
  scaleDialog_ = std::make_unique<ScaleDialog>(
      shell_, gui_->errorDialog(), [this](double base, double alt) { setScales(base, alt); });
  findDialog_ = std::make_unique<FindDialog>(shell_, [this](const char *text) {
    if (this->view()) this->view()->find(text);
  });
  closeDialog_ = std::make_unique<CloseDialog>(shell_, [this](int answer) { closeAnswer(answer); });
  currentToolButton_ = nullptr;

  Widget titleBar = XtCreateManagedWidget("titleBar", boxWidgetClass, mainForm_, nullptr, 0);
  Widget tools = XtCreateManagedWidget("tools", boxWidgetClass, titleBar, nullptr, 0);
  Widget buttons = XtCreateManagedWidget("buttons", boxWidgetClass, titleBar, nullptr, 0);
  // A menu button looks for its menu by name among the popups of its ancestors, so the menus hang
  // under mainForm_, which lies above the box that holds the buttons.
  scaleMenu_ = createMenu("scale_menu", nullptr, kScaleItems, kScaleMenu);
  docSizeMenu_ = createMenu("doc_size_menu", nullptr, kDocSizeItems, kDocSizeMenu);
  fileMenu_ = createMenu("file_menu", nullptr, kFileItems, kFileMenu);
  colorsMenu_ = createMenu("colors_menu", nullptr, kColorsItems, kColorsMenu);
  XtCreateManagedWidget("findMessage", labelWidgetClass, mainForm_, nullptr, 0);
  // A text widget is read-only by default, so editing has to be switched on. show() directs the
  // window's keyboard input here.
  findText_ = XtVaCreateManagedWidget("findText", asciiTextWidgetClass, mainForm_, XtNeditType,
                                      XawtextEdit, XtNstring, "", nullptr);
  scrolled_ = XtCreateManagedWidget("scrolled", formWidgetClass, mainForm_, nullptr, 0);
  infoLabel_ = XtCreateManagedWidget("infoLabel", labelWidgetClass, mainForm_, nullptr, 0);

  XtCreateManagedWidget("file", menuButtonWidgetClass, buttons, nullptr, 0);
  Widget newView = XtCreateManagedWidget("newView", commandWidgetClass, buttons, nullptr, 0);
  // Codes 11 and 9 act at once in button() instead of choosing a tool, so these two are plain
  // command buttons outside kPalette.
  XtAddCallback(newView, XtNcallback, buttonCallback, reinterpret_cast<XtPointer>(intptr_t(11)));
  Widget findButton = XtCreateManagedWidget("find", commandWidgetClass, buttons, nullptr, 0);
  XtAddCallback(findButton, XtNcallback, buttonCallback, reinterpret_cast<XtPointer>(intptr_t(9)));
  XtCreateManagedWidget("scale", menuButtonWidgetClass, buttons, nullptr, 0);
  XtCreateManagedWidget("color", menuButtonWidgetClass, buttons, nullptr, 0);
  XtCreateManagedWidget("docSize", menuButtonWidgetClass, buttons, nullptr, 0);

  Window root = RootWindow(display, DefaultScreen(display));
  for (const ToolButton &tool : kPalette) {
    Pixmap bitmap = XCreateBitmapFromData(display, root, reinterpret_cast<const char *>(tool.bits),
                                          kToolBitmapWidth, kToolBitmapHeight);
    Widget w =
        XtVaCreateManagedWidget(tool.name, commandWidgetClass, tools, XtNbitmap, bitmap, nullptr);
    XtAddCallback(w, XtNcallback, buttonCallback, reinterpret_cast<XtPointer>(intptr_t(tool.code)));
    // Kept so that show() can mark this tool as the selected one.
    if (tool.code == 5) zoomButton_ = w;
  }

  horizBar_ = XtCreateManagedWidget("horiz", scrollbarWidgetClass, scrolled_, nullptr, 0);
  vertBar_ = XtCreateManagedWidget("vert", scrollbarWidgetClass, scrolled_, nullptr, 0);
  canvas_ = XtCreateManagedWidget("canvas", canvasWidgetClass, scrolled_, nullptr, 0);

  // Both bars share the same callbacks; scrollToFraction tells them apart by the widget.
  for (Widget bar : {horizBar_, vertBar_}) {
    XtAddCallback(bar, XtNjumpProc, jumpCallback, this);
    XtAddCallback(bar, XtNscrollProc, scrollCallback, this);
  }
  XtAddCallback(canvas_, XtNexposeProc, exposeCallback, this);
  XtAddCallback(canvas_, XtNclickProc, clickCallback, this);
  XtAddCallback(canvas_, XtNresizeProc, resizeCallback, this);
  XtAddCallback(canvas_, XtNmoveProc, moveCallback, this);
  XtAddCallback(canvas_, XtNafterSetOffsetProc, afterSetOffsetCallback, this);

  // The toolkit binds translations to action procedures when widgets are realized, so the table
  // has to be in place before show() pops up the shell. Registering it again for each window
  // replaces the same names with the same procedures.
  XtAppAddActions(XtWidgetToApplicationContext(shell_), mainActions, XtNumber(mainActions));
  // Needs canvas_, which is why it comes after the widget tree.
  if (Workspace *document = view ? view->document() : nullptr) xFontFor(document->fontServer());
  // From here on widget2window finds this window, which the button callbacks and actions depend
  // on.
  gui_->addWindow(this);
}

// Pops up the shell attach has built; without one it does nothing.
void XawWindow::show() {
  if (!shell_) return;
  if (zoomButton_) {
    // Plays a press and release on the zoom button to give it the highlight and make it the
    // current tool button. This bypasses the button's callback, so mode_ is not changed here.
    myStartAction(zoomButton_, nullptr, nullptr, nullptr);
    mySetAction(zoomButton_, nullptr, nullptr, nullptr);
  }
  // No grab, so the other editor windows stay usable beside this one.
  XtPopup(shell_, XtGrabNone);
  XtSetKeyboardFocus(shell_, findText_);
  // Comes after the popup, because fitting depends on a canvas size that is settled when the shell
  // is realized.
  if (View *v = view()) v->fitAll();
}

// Builds a menu shell under mainForm_ without popping it up, placed at the pointer. It serves the
// standing menus of attach as well as the one-off menus of popupMenu; null items give an empty
// menu.
Widget XawWindow::createMenu(const char *name, const char *title, const char *const *items,
                             int menuId) {
  Arg args[1];
  Cardinal n = 0;
  if (title) XtSetArg(args[n], XtNlabel, title), ++n;
  Widget menu = XtCreatePopupShell(name, simpleMenuWidgetClass, mainForm_, args, n);
  Display *display = XtDisplay(mainForm_);
  // A button press on the canvas leaves the pointer grabbed for that window; the grab is released
  // so that the menu can receive the pointer.
  XUngrabPointer(display, CurrentTime);
  int x, y;
  // With the pointer on another screen the menu keeps its default position.
  if (XawGUI::pointerRootPosition(mainForm_, &x, &y))
    XtVaSetValues(menu, XtNx, Position(x), XtNy, Position(y), nullptr);
  if (title) XtCreateManagedWidget("line", smeLineObjectClass, menu, nullptr, 0);
  // The index counts separators too, so that a reported choice is always the position in the
  // caller's array.
  for (int i = 0; items && items[i]; ++i) {
    std::string entryName = "entry" + std::to_string(i);
    if (std::strcmp(items[i], "*-*") == 0) {
      XtCreateManagedWidget(entryName.c_str(), smeLineObjectClass, menu, nullptr, 0);
      continue;
    }
    Widget entry = XtVaCreateManagedWidget(entryName.c_str(), smeBSBObjectClass, menu, XtNlabel,
                                           items[i], nullptr);
    // Owned by the entry widget from here on; freeMenuEntry deletes it.
    MenuEntry *data = new MenuEntry{this, i, menuId};
    XtAddCallback(entry, XtNcallback, menuEntryCallback, data);
    XtAddCallback(entry, XtNdestroyCallback, freeMenuEntry, data);
  }
  return menu;
}

// Waiting lines are sent first so that they are drawn before the canvas starts tracking.
void XawWindow::beginDrag() {
  sendLines();
  if (canvas_) CanvasBeginTracking(canvas_);
}

void XawWindow::endDrag() {
  sendLines();
  if (canvas_) CanvasEndTracking(canvas_);
}

namespace {
// A window without a view draws at full size.
double scaleOf(WindowInterface *window) { return window->view() ? window->view()->scale() : 1.0; }
}  // namespace

void XawWindow::drawRect(int style, int colour, double x, double y, double w, double h) {
  if (!canvas_) return;
  // The waiting lines were drawn earlier and so must lie beneath this shape; each drawing method
  // sends them first for that reason.
  sendLines();
  CanvasDrawRect(canvas_, style, colour, floorToInt(x), floorToInt(y), floorToInt(w), floorToInt(h),
                 scaleOf(this));
}

void XawWindow::drawOval(int style, int colour, double x, double y, double w, double h) {
  if (!canvas_) return;
  sendLines();
  CanvasDrawOval(canvas_, style, colour, floorToInt(x), floorToInt(y), floorToInt(w), floorToInt(h),
                 scaleOf(this));
}

// A repaint draws long runs of segments in one style and colour: they wait
// here and go to the server as one request when a segment of another kind
// or any other drawing comes, or the window is flushed or refreshed.  The
// server draws them in the same order with the same graphics context, so
// the pixels are those of one request per segment.  Feedback goes onto the
// window itself at once.
void XawWindow::drawLine(int style, int colour, double x1, double y1, double x2, double y2) {
  if (!canvas_) return;
  const double scale = scaleOf(this);
  if (style == 5) {
    // Feedback skips the queue, but the segments queued before it still have to come first.
    sendLines();
    CanvasDrawLine(canvas_, style, colour, floorToInt(x1), floorToInt(y1), floorToInt(x2),
                   floorToInt(y2), scale);
    return;
  }
  // The scale is compared exactly: a run holds only segments drawn under one unchanged scale,
  // since the whole run is sent with a single value.
  if (!lineEnds_.empty() && (style != lineStyle_ || colour != lineColour_ || scale != lineScale_))
    sendLines();
  lineStyle_ = style;
  lineColour_ = colour;
  lineScale_ = scale;
  // Four numbers per segment; sendLines divides by 4 to get the count.
  lineEnds_.insert(lineEnds_.end(),
                   {floorToInt(x1), floorToInt(y1), floorToInt(x2), floorToInt(y2)});
}

// Costs next to nothing on an empty queue, so callers need not check. Without a canvas the
// segments are dropped rather than kept for later.
void XawWindow::sendLines() {
  if (lineEnds_.empty()) return;
  if (canvas_) {
    CanvasDrawLines(canvas_, lineStyle_, lineColour_, lineEnds_.data(),
                    static_cast<int>(lineEnds_.size() / 4), lineScale_);
  }
  lineEnds_.clear();
}

void XawWindow::drawCircle(int style, int colour, double x, double y, double radius) {
  if (!canvas_) return;
  sendLines();
  CanvasDrawCircle(canvas_, style, colour, floorToInt(x), floorToInt(y), floorToInt(radius),
                   scaleOf(this));
}

void XawWindow::fillCircle(int style, int colour, double x, double y, double radius) {
  if (!canvas_) return;
  sendLines();
  CanvasFillCircle(canvas_, style, colour, floorToInt(x), floorToInt(y), floorToInt(radius));
}

void XawWindow::eraseCircle(double x, double y, double radius) {
  if (!canvas_) return;
  sendLines();
  CanvasEraseCircle(canvas_, 4, floorToInt(x), floorToInt(y), floorToInt(radius));
}

// Passes the same 4 that resizeCallback uses to clear new areas.
void XawWindow::eraseRect(double x, double y, double w, double h) {
  if (!canvas_) return;
  sendLines();
  CanvasFillRect(canvas_, 4, floorToInt(x), floorToInt(y), floorToInt(w), floorToInt(h));
}

namespace {
// The device width of the text at the view's scale, in whole pixels.
int textPixels(View *view, const char *text, double s) {
  FontSrv *fonts = view && view->document() ? view->document()->fontServer() : nullptr;
  return fonts ? floorToInt(fonts->textWidth(text, 10 * s)) : 0;
}
}  // namespace

// Draws real text from scale 1 upward, a line in its place from 0.25 up to 1, and nothing below
// that.
void XawWindow::drawTextInBox(int colour, double x, double y, double w, double h,
                              const char *text) {
  if (!canvas_ || !text) return;
  sendLines();
  double s = scaleOf(this);
  if (s >= 1) {
    CanvasDrawText(canvas_, colour, floorToInt(x), floorToInt(y), floorToInt(w), floorToInt(h),
                   text);
  } else if (s >= 0.25) {
    // Too small to read: a line of the text's width stands for it.
    int tw = textPixels(view(), text, s);
    // The line is cut to the box and centred: text 30 wide in a box at x 100 and 80 wide runs from
    // 125 to 155, while text 95 wide is cut to 80 and runs from 100 to 180.
    if (tw > floorToInt(w)) tw = floorToInt(w);
    int x0 = floorToInt(x + (w - tw) / 2);
    int line = static_cast<int>(y);
    CanvasDrawLine(canvas_, 0, colour, x0, line, x0 + tw, line, s);
  }
}

void XawWindow::drawTextAt(int colour, double x, double y, const char *text) {
  if (!canvas_ || !text) return;
  sendLines();
  double s = scaleOf(this);
  if (s >= 1) {
    // A width above 9999 asks the canvas for the text's top left corner.
    CanvasDrawText(canvas_, colour, floorToInt(x), floorToInt(y), 10000, 10000, text);
  } else if (s >= 0.25) {
    // Here the line starts at the given point, since there is no box to centre it in or cut it to.
    int x0 = floorToInt(x), y0 = floorToInt(y);
    CanvasDrawLine(canvas_, 0, colour, x0, y0, x0 + textPixels(view(), text, s), y0, s);
  }
}

// This kind of window shows no bookmarks: the drawing calls do nothing, pickItem answers -1 for no
// item, and itemExtent leaves the caller's four values as they were.
void XawWindow::drawBookmark(double, double, const char *, bool) {}
void XawWindow::drawBookmarkOutline(double, double, const char *) {}
int XawWindow::pickItem(double, double) { return -1; }
void XawWindow::itemExtent(Bookmark *, double &, double &, double &, double &) {}
bool XawWindow::itemInRect(Bookmark *, double, double, double, double) { return false; }
void XawWindow::popupChoice(int, int, int) {}

// Stops the server from serving any other client until releaseDisplay is called, so the two must
// be paired and the time between them kept short.
void XawWindow::grabDisplay() {
  sendLines();
  if (shell_) XGrabServer(XtDisplay(shell_));
}

// The lines are sent while the grab still holds. Xlib only buffers the ungrab request, which takes
// effect once the buffer is flushed.
void XawWindow::releaseDisplay() {
  sendLines();
  if (shell_) XUngrabServer(XtDisplay(shell_));
}

double XawWindow::width() { return canvas_ ? double(CanvasWidth(canvas_)) : 0.0; }
double XawWindow::height() { return canvas_ ? double(CanvasHeight(canvas_)) : 0.0; }

// Empties both queues, this window's lines and then Xlib's request buffer, but does not wait for
// the server to finish.
void XawWindow::flush() {
  sendLines();
  if (shell_) XFlush(XtDisplay(shell_));
}

void XawWindow::startPointerTracking() {
  // If the timer of a drag that has just ended is still pending, clearing the flag lets that same
  // chain carry on.
  stopTracking = 0;
  // One chain per window: a second grab during the same drag must not
  // double the automatic scrolling.
  if (!trackingTimer_ && shell_)
    trackingTimer_ = XtAppAddTimeOut(XtWidgetToApplicationContext(shell_), 200, trackingTick, this);
}

// Removes no timer: the next tick sees the flag and does not renew itself. The flag is shared, so
// it ends tracking in every window.
void XawWindow::stopPointerTracking() { stopTracking = 1; }

void XawWindow::trackingTick(XtPointer client, XtIntervalId *) {
  XawWindow *window = static_cast<XawWindow *>(client);
  if (!window) {
    std::fputs("checkCursorLoc: NULL window", stderr);
    return;
  }
  // A toolkit timeout fires once, and its id is dead afterwards. Clearing it first lets
  // startPointerTracking begin a new chain and keeps the destructor from removing a timer that is
  // gone.
  window->trackingTimer_ = 0;
  window->tick();
}

// Repeats every 100 milliseconds until stopped, after the first wait of 200 set by
// startPointerTracking.
void XawWindow::tick() {
  if (stopTracking) return;
  double x, y;
  pointerPosition(x, y);
  // On a canvas 400 wide, a pointer held at x 420 is only remembered by the first tick; from the
  // second tick on it is reported to the view each time, which keeps a drag going past the edge.
  bool outside = x < 0 || y < 0 || x > width() || y > height();
  // Motion events feed a moving pointer; the timer only serves one held
  // still outside the canvas.
  if (x == lastPointerX && y == lastPointerY && outside)
    if (View *v = view()) v->pointerMoved(x, y);
  lastPointerX = x;
  lastPointerY = y;
  if (shell_)
    trackingTimer_ = XtAppAddTimeOut(XtWidgetToApplicationContext(shell_), 100, trackingTick, this);
}

void XawWindow::popupMenu(const char *title, const char *const *items) {
  if (!mainForm_) return;
  // The previous popup menu has been answered or abandoned by now (a menu
  // closes before its choice acts), but a menu whose choice opens this one
  // is still running that choice: it is destroyed only with the next menu.
  // Should it still be up, it gives up its grab before the new menu takes
  // one, so that the grabs stay nested.
  if (retiredMenu_) XtDestroyWidget(retiredMenu_);
  // If a choice in menu A opens B, A moves here and stays alive; when C opens, A is destroyed and
  // B takes its place.
  retiredMenu_ = popupMenuShell_;
  if (retiredMenu_) XtPopdown(retiredMenu_);
  popupMenuShell_ = createMenu("menu", title, items, kViewMenu);
  // The exclusive grab confines the program's pointer and key input to the menu until it is popped
  // down.
  XtPopup(popupMenuShell_, XtGrabExclusive);
}

// Shape 0 is the normal cursor and 1 the move cursor; any other number leaves the cursor alone.
void XawWindow::setCursor(int shape) {
  if (!canvas_) return;
  if (shape == 0)
    CanvasNormalCursor(canvas_);
  else if (shape == 1)
    CanvasMoveCursor(canvas_);
}

// Setting a label makes it redraw, so an unchanged text is skipped. The string read back belongs
// to the widget and must not be freed.
void XawWindow::setStatusText(const char *text) {
  if (!infoLabel_ || !text) return;
  String shown = nullptr;
  XtVaGetValues(infoLabel_, XtNlabel, &shown, nullptr);
  if (shown && std::strcmp(shown, text) == 0) return;
  XtVaSetValues(infoLabel_, XtNlabel, text, nullptr);
}

void XawWindow::bell() {
  if (shell_) XBell(XtDisplay(shell_), 0);
}

int XawWindow::multiClickTime() {
  return shell_ ? XtGetMultiClickTime(XtDisplay(shell_)) : WindowInterface::multiClickTime();
}

// Lays an invisible window over the editor that swallows input and shows the watch cursor. It is
// created unmapped, replacing any earlier one; showBusy maps it.
void XawWindow::makeBusyWindow() {
  // The overlay needs the shell's window, which exists once it is realized.
  if (!shell_ || !XtIsRealized(shell_)) return;
  Display *display = XtDisplay(shell_);
  Dimension w = 0, h = 0;
  XtVaGetValues(mainForm_, XtNwidth, &w, XtNheight, &h, nullptr);
  if (busyWindow_) XDestroyWindow(display, busyWindow_);
  // The cursor does not depend on the size, so it is created once and reused until the destructor
  // frees it.
  if (!busyCursor_) busyCursor_ = XCreateFontCursor(display, XC_watch);
  XSetWindowAttributes attributes;
  // Without this mask, input on the overlay would pass on to the shell's window below it.
  attributes.do_not_propagate_mask =
      KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  attributes.cursor = busyCursor_;
  // An input-only window must have depth and border 0. The extra 200 pixels keep it covering a
  // shell that is somewhat larger than the form.
  busyWindow_ = XCreateWindow(display, XtWindow(shell_), 0, 0, w + 200, h + 200, 0, 0, InputOnly,
                              CopyFromParent, CWDontPropagate | CWCursor, &attributes);
}

void XawWindow::showBusy() {
  // makeBusyWindow creates nothing before the shell is realized, hence the second check.
  if (!busyWindow_) makeBusyWindow();
  if (!busyWindow_) return;
  Display *display = XtDisplay(shell_);
  XRaiseWindow(display, busyWindow_);
  XMapWindow(display, busyWindow_);
  // Xlib would otherwise hold the requests back until events are next read, which may be only
  // after the long work is done.
  XFlush(display);
  busyHidden_ = false;
}

void XawWindow::hideBusy() {
  if (!busyWindow_) makeBusyWindow();
  if (!busyWindow_) return;
  Display *display = XtDisplay(shell_);
  XUnmapWindow(display, busyWindow_);
  XFlush(display);
  busyHidden_ = true;
}

namespace {
// A page grid without extent shows the whole (empty) range rather than a
// thumb computed from a division by zero.
void setThumb(Widget bar, double total, double shown, double position) {
  if (!bar) return;
  // With a total of 1000, 250 shown and position 500, the thumb starts at 0.5 and is 0.25 long.
  // Values outside 0 to 1, as when more is shown than there is, are clamped below.
  double top = 0.0, length = 1.0;
  if (total > 0) {
    top = position / total;
    length = shown / total;
  }
  if (top < 0) top = 0;
  if (top > 1) top = 1;
  if (length < 0) length = 0;
  if (length > 1) length = 1;
  XawScrollbarSetThumb(bar, float(top), float(length));
}
}  // namespace

void XawWindow::setHScrollbar(double total, double shown, double position) {
  setThumb(horizBar_, total, shown, position);
  // Kept because the scrollbar reports fractions, and scrollToFraction multiplies them by this to
  // get a position.
  hTotal_ = total;
}

void XawWindow::setVScrollbar(double total, double shown, double position) {
  setThumb(vertBar_, total, shown, position);
  vTotal_ = total;
}

// Each position is made whole before subtracting, so the shift is in full pixels: from 10.2 to
// 14.9 it is 10 - 14 = -4. dx and dy report this shift even when nothing is copied.
void XawWindow::scrollContents(double oldX, double oldY, double newX, double newY, double &dx,
                               double &dy, bool copy) {
  int shiftX = floorToInt(oldX) - floorToInt(newX);
  int shiftY = floorToInt(oldY) - floorToInt(newY);
  // Waiting lines belong to the old position and have to be in the picture before it is moved.
  sendLines();
  if (copy && canvas_) CanvasScroll(canvas_, shiftX, shiftY);
  dx = shiftX;
  dy = shiftY;
}

void XawWindow::refresh() {
  sendLines();
  if (canvas_) CanvasRefresh(canvas_);
}

// Answers 0, 0 when there is no canvas.
void XawWindow::pointerPosition(double &x, double &y) {
  int px = 0, py = 0;
  if (canvas_) CanvasQueryPointer(canvas_, &px, &py);
  x = px;
  y = py;
}

void XawWindow::showScaleDialog() {
  if (scaleDialog_ && view()) scaleDialog_->show(view()->baseScale(), view()->altScale());
}

void XawWindow::find() {
  if (!findText_ || !view()) return;
  std::string text = dialogFieldText(findText_);
  view()->find(text.c_str());
}

// Answer 0 closes without saving, 2 saves first, and any other keeps the window open.
void XawWindow::closeAnswer(int answer) {
  View *v = view();
  if (!v) return;
  if (answer == 2) {
    // A save that failed keeps the window, so that the edit is not lost.
    Workspace *document = v->document();
    if (document && !(gui_ ? gui_->saveDocument(document) : document->save(nullptr))) return;
  } else if (answer != 0) {
    return;
  }
  // Has to stay the last statement, since no member may be touched after it.
  v->close();  // deletes this window
}

// Looks for an X font like the document's at a pixel size of 10. The slant is taken from the words
// of the full name: family Helvetica, weight Bold and full name "Helvetica Bold Oblique" ask for
// "-adobe-Helvetica-Bold-o-*-*-10-" and so on.
void XawWindow::xFontFor(FontSrv *fontServer) {
  if (!fontServer || !canvas_) return;
  const char *family = fontServer->familyName();
  const char *weight = fontServer->weight();
  const char *fullName = fontServer->fullName();
  const char *slant = "r";
  std::istringstream words(fullName ? fullName : "");
  std::string word;
  while (words >> word) {
    if (word == "Italic") slant = "i";
    if (word == "Oblique") slant = "o";
  }
  std::string name =
      std::string("-adobe-") + family + "-" + weight + "-" + slant + "-*-*-10-*-*-*-*-*-iso8859-*";
  Display *display = XtDisplay(canvas_);
  XFontStruct *font = XLoadQueryFont(display, name.c_str());
  if (!font) {
    std::fprintf(stderr, "Sorry I could not find an appropriate X font for: %s\n", fullName);
    std::fputs("I will proceed with the default font.  This may result\n", stderr);
    std::fputs("in inaccurate, or unuseable screen display.\n", stderr);
    return;
  }
  // The canvas gets the new font before the old one is freed, so it is never left with a freed
  // font. When the lookup fails, both stay as they were.
  CanvasSetFont(canvas_, font);
  if (font_) XFreeFont(display, font_);
  font_ = font;
}

// The scale dialog's answer. Both scales are stored before the zoom is set, because its arguments
// are read back from the view.
void XawWindow::setScales(double base, double alt) {
  View *v = view();
  if (!v) return;
  v->setBaseScale(base);
  v->setAltScale(alt);
  v->setZoom(v->otherScale(), v->scale());
}

// Carries out a choice from one of the standing menus. Indexes that belong to separators match no
// branch and do nothing.
void XawWindow::menuSelect(int index, int menuId) {
  View *v = view();
  if (!v) return;
  Workspace *document = v->document();
  switch (menuId) {
    case kScaleMenu: {
      static const double kScales[] = {2.0, 1.0, 0.5, 0.25, 0.125};
      if (index >= 0 && index <= 4)
        v->setScale(kScales[index]);
      else if (index == 5)
        v->fitAll();
      else if (index == 7)
        showScaleDialog();
      break;
    }
    case kDocSizeMenu:
      if (!document) break;
      if (index == 0) document->addPageRow();
      if (index == 1) document->addPageColumn();
      if (index == 3) document->deletePageRow();
      if (index == 4) document->deletePageColumn();
      break;
    case kFileMenu:
      if (index == 0 && document && gui_) gui_->saveDocument(document);
      // Only asks; the window is closed, if at all, by closeAnswer.
      if (index == 1 && closeDialog_) closeDialog_->show(document && document->isModified());
      if (index == 3 && gui_) gui_->showLoadDialog();
      if (index == 4 && gui_) gui_->quit(0);
      break;
    case kColorsMenu:
      if (document && index >= 0 && index <= 5) document->setSelectedColour(index);
      break;
    default:
      break;
  }
}

// Palette codes choose the mode that mouse button 2 will use from now on. They start at 2 because
// ClickCounter::event gives button 1 the fixed mode 1. The remaining codes act at once and leave
// mode_ alone.
void XawWindow::button(int code) {
  switch (code) {
    case 0:
      mode_ = 2;
      return;
    case 4:
      mode_ = 3;
      return;
    case 14:
      mode_ = 4;
      return;
    case 1:
      mode_ = 5;
      return;
    case 5:
      mode_ = 6;
      return;
    case 3:
      mode_ = 7;
      return;
    case 2:
      mode_ = 8;
      return;
    case 6:
      mode_ = 9;
      return;
    case 8:
      if (view() && view()->document() && gui_) gui_->saveDocument(view()->document());
      return;
    case 9:
      find();
      return;
    case 11:
      // Opens a further window on the same document; the new object has no widgets until it is
      // attached to a view.
      if (view() && view()->document()) view()->document()->createView(new XawWindow(gui_));
      return;
    default:
      std::fputs("Warning: ExpressEditor::button no such button\n", stdout);
      std::fflush(stdout);
      return;
  }
}

// Both presses and releases reach the view, a release with 0 clicks.
void XawWindow::buttonEvent(XEvent *event, bool release) {
  if (!event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
  const XButtonEvent &e = event->xbutton;
  // The counter sees the event even when there is no view, so its record of the last button and
  // time stays complete.
  PointerPress press = clicks_.event(e.button, e.time, release, e.state, mode_, multiClickTime());
  if (!press.passed || !view()) return;
  view()->pointerEvent(press.mode, press.clicks, press.modifiers, e.x, e.y);
}

// With a total height of 2000, a fraction of 0.25 scrolls to 500. The totals are those last given
// to setHScrollbar and setVScrollbar; the fraction is not clamped here.
void XawWindow::scrollToFraction(Widget bar, double fraction) {
  if (bar == vertBar_)
    scrollToY(fraction * vTotal_);
  else if (bar == horizBar_)
    scrollToX(fraction * hTotal_);
}
