// The editor's application object, its start-up and its event loop.
#include "editor/XawGUI.h"

// The library's headers come before X's: Xlib's macros must not meet the
// library's declarations.
// clang-format off
#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellType.h"
#include "diagram/AfmFontSrv.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "editor/Dialogs.h"
#include "editor/XawWindow.h"
#include "exchange/VellPath.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Xt declares its resource and option tables with plain char pointers, so string literals need
// their const cast away. The text behind them is still read-only and must not be written through
// the result.
String str(const char *text) { return const_cast<String>(text); }

// The editor's lists are typed collections like the library's runtime lists.
void registerEditorLists(VellTypeRegistry &registry) {
  registerCollection<ListOfXawWindow>(registry, "ListOfXawWindow");
  registerCollection<ListOfWidget>(registry, "ListOfWidget");
}
// The bool exists to give the call an initializer to run in: addFamily is called during static
// initialization, and nothing has to invoke it by hand. Without maybe_unused the compiler could
// warn that the value is not read.
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellProgramFamily, registerEditorLists);

// XtOpenDisplay uses this table to move command line switches into the resource database.
// XrmoptionSepArg takes the value from the next argument, so "-fg red" stores red under
// *foreground. XrmoptionNoArg takes no argument and stores the fourth field, so "-noprim" alone
// stores TRUE under *noPrim. The specifiers must agree with the resource names below and with the
// widget names in the window, or a switch is accepted and has no effect.
XrmOptionDescRec options[] = {
    {str("-pg"), str(".TopLevelShell.main.scrolled.canvas.pageBreakPixel"), XrmoptionSepArg,
     nullptr},
    {str("-fg"), str("*foreground"), XrmoptionSepArg, nullptr},
    {str("-foreground"), str("*foreground"), XrmoptionSepArg, nullptr},
    {str("-dispScale"), str("*dispScale"), XrmoptionSepArg, nullptr},
    {str("-help"), str("*printUsage"), XrmoptionNoArg, str("TRUE")},
    {str("-noprim"), str("*noPrim"), XrmoptionNoArg, str("TRUE")},
};

// XtGetApplicationResources fills an EditorResources through these entries, each giving a field's
// size and offset, so a field whose type changes needs its entry changed too. The dispScale
// default is the string "1.0", which Xt converts to a float. The two flags use XtRImmediate, where
// the default is the value itself and no conversion takes place.
XtResource resources[] = {
    {str("dispScale"), str("DispScale"), str(XtRFloat), sizeof(float),
     XtOffsetOf(EditorResources, dispScale), str(XtRString), str("1.0")},
    {str("printUsage"), str("PrintUsage"), str(XtRBoolean), sizeof(Boolean),
     XtOffsetOf(EditorResources, printUsage), str(XtRImmediate), (XtPointer)False},
    {str("noPrim"), str("NoPrim"), str(XtRBoolean), sizeof(Boolean),
     XtOffsetOf(EditorResources, noPrim), str(XtRImmediate), (XtPointer)False},
};

const char kUsageHead[] = "Usage: lumenar [options] dgx_file\n";
const char kUsageBody[] =
    "\n"
    " This tool displays an EXPRESS-G diagram in an interactive editor\n"
    " window.  You must use the sketchforge tool to create an EXPRESS-G\n"
    " diagram from an EXPRESS schema, and you can use the mergewell tool\n"
    " to merge a changes into an existing EXPRESS-G diagram.  In addition\n"
    " to the options below, lumenar will accept all of the standard X11\n"
    " options.\n"
    "\n"
    " -fg <color>\t - foreground color. \n"
    " -bg <color>\t - background color. \n"
    " -pg <color>\t - color of the page grid lines. \n"
    " -help\t\t - print this help message. \n"
    " -display <dpy>\t - X server to contact.\n"
    " -geometry <width>x<height>+x+y\t - size and position.\n"
    " -noprim\t - do not display boxes for primitive types.\n"
    "\n";

// Every single-line text field: Return runs the field's action, and the
// text widget's search, newline and paste pop-ups cannot appear.
#define VELL_TEXT_FIELD_KEYS(action)                 \
  "#override \\n"                                    \
  "<Key>Return: " action                             \
  " \\n"                                             \
  "<Key>Escape: select-all() delete-selection() \\n" \
  "Ctrl<Key>Y: select-all() delete-selection() \\n"  \
  "<Key>Down: end-of-file() \\n"                     \
  "<Key>Up: beginning-of-file() \\n"                 \
  "Ctrl<Key>S: no-op() \\n"                          \
  "Ctrl<Key>G: no-op() \\n"                          \
  "Ctrl<Key>J: no-op() \\n"                          \
  "Ctrl<Key>O: no-op() \\n"                          \
  "Ctrl<Key>N: no-op() \\n"                          \
  "Ctrl<Key>P: no-op() \\n"                          \
  "Ctrl<Key>R: no-op() \\n"                          \
  "Ctrl<Key>U: no-op() \\n"                          \
  "Ctrl<Key>V: no-op() \\n"                          \
  "Ctrl<Key>Z: no-op() \\n"                          \
  "Meta<Key>I: no-op() \\n"                          \
  "Meta<Key>Q: no-op() \\n"                          \
  "Meta<Key>V: no-op() \\n"                          \
  "<Key>Linefeed: no-op() \\n"                       \
  "Meta<Key>Z: no-op()"

// These prefixes rely on adjacent string literals being joined, and each ends in the dot the next
// component needs. BUTTONS "file.label: File" becomes
// "Lumenar.TopLevelShell.main.titleBar.buttons.file.label: File". They are undefined again after
// the table.
#define MAIN "Lumenar.TopLevelShell.main."
#define BAR MAIN "titleBar."
#define BUTTONS BAR "buttons."
#define SCROLLED MAIN "scrolled."

// Xt falls back on this list when it finds no application defaults for the class, so an installed
// defaults file replaces the list as a whole. The closing nullptr marks its end. A "\\n" in the
// source reaches the resource parser as a backslash and an n, and the parser turns it into the
// line break that separates translations or label lines. The components must match the names the
// widgets are created with; an entry that matches no widget is ignored without a message.
String fallbackResources[] = {
    // Global look.
    str("*font: fixed"),
    str("Lumenar*Background: white"),
    str("Lumenar*Foreground: black"),
    str("*borderColor: black"),
    str("*beNiceToColormap: false"),
    str("*topShadowContrast: 20"),
    str("*bottomShadowContrast: 60"),
    str("Lumenar*Command.highlightThickness: 0"),
    str("Lumenar*MenuButton.highlightThickness: 0"),
    str("Lumenar*Command.cursor: hand2"),
    str("Lumenar*MenuButton.cursor: hand2"),
    str("Lumenar*AsciiSrc.editType: edit"),
    // The main form.
    str(MAIN "borderWidth: 1"),
    str(MAIN "translations: #override <Configure>: resizeMain()"),
    str(MAIN "titleBar.width: 700"),
    str(MAIN "titleBar.borderWidth: 0"),
    str(MAIN "titleBar.top: ChainTop"),
    str(MAIN "titleBar.bottom: ChainTop"),
    str(MAIN "titleBar.left: ChainLeft"),
    str(MAIN "titleBar.right: ChainLeft"),
    str(BAR "tools.width: 400"),
    str(BAR "tools.borderWidth: 0"),
    str(BAR "tools.top: ChainTop"),
    str(BAR "tools.bottom: ChainTop"),
    str(BAR "tools.left: ChainLeft"),
    str(BAR "tools.right: ChainLeft"),
    str(BAR "buttons.width: 300"),
    str(BAR "buttons.borderWidth: 0"),
    str(BAR "buttons.fromHoriz: tools"),
    str(BAR "buttons.top: ChainTop"),
    str(BAR "buttons.bottom: ChainTop"),
    str(BAR "buttons.left: ChainLeft"),
    str(BAR "buttons.right: ChainLeft"),
    str(MAIN "findMessage.fromVert: titleBar"),
    str(MAIN "findMessage.borderWidth: 0"),
    str(MAIN "findMessage.label: Find:"),
    str(MAIN "findMessage.top: ChainTop"),
    str(MAIN "findMessage.bottom: ChainTop"),
    str(MAIN "findMessage.left: ChainLeft"),
    str(MAIN "findMessage.right: ChainLeft"),
    str(MAIN "findText.fromVert: titleBar"),
    str(MAIN "findText.fromHoriz: findMessage"),
    str(MAIN "findText.width: 634"),
    str(MAIN "findText.editType: edit"),
    str(MAIN "findText.top: ChainTop"),
    str(MAIN "findText.bottom: ChainTop"),
    str(MAIN "findText.left: ChainLeft"),
    str(MAIN "findText.right: ChainRight"),
    str(MAIN "findText.translations: " VELL_TEXT_FIELD_KEYS("findIt()")),
    str(MAIN "scrolled.fromVert: findMessage"),
    str(MAIN "scrolled.defaultDistance: 0"),
    str(MAIN "scrolled.top: ChainTop"),
    str(MAIN "scrolled.bottom: ChainBottom"),
    str(MAIN "scrolled.left: ChainLeft"),
    str(MAIN "scrolled.right: ChainRight"),
    str(MAIN "infoLabel.fromVert: scrolled"),
    str(MAIN "infoLabel.width: 678"),
    str(MAIN "infoLabel.borderWidth: 0"),
    str(MAIN "infoLabel.shadowWidth: 2"),
    str(MAIN "infoLabel.resize: false"),
    str(MAIN "infoLabel.justify: left"),
    str(MAIN "infoLabel.label: Test"),
    str(MAIN "infoLabel.top: ChainBottom"),
    str(MAIN "infoLabel.bottom: ChainBottom"),
    str(MAIN "infoLabel.left: ChainLeft"),
    str(MAIN "infoLabel.right: ChainRight"),
    // The scrolled area.
    str(SCROLLED "horiz.orientation: horizontal"),
    str(SCROLLED "horiz.length: 664"),
    str(SCROLLED "horiz.horizDistance: 12"),
    str(SCROLLED "horiz.top: ChainTop"),
    str(SCROLLED "horiz.bottom: ChainTop"),
    str(SCROLLED "horiz.left: ChainLeft"),
    str(SCROLLED "horiz.right: ChainRight"),
    str(SCROLLED "vert.orientation: vertical"),
    str(SCROLLED "vert.length: 354"),
    str(SCROLLED "vert.vertDistance: 12"),
    str(SCROLLED "vert.top: ChainTop"),
    str(SCROLLED "vert.bottom: ChainBottom"),
    str(SCROLLED "vert.left: ChainLeft"),
    str(SCROLLED "vert.right: ChainLeft"),
    str(SCROLLED "canvas.fromVert: horiz"),
    str(SCROLLED "canvas.fromHoriz: vert"),
    str(SCROLLED "canvas.width: 660"),
    str(SCROLLED "canvas.height: 350"),
    str(SCROLLED "canvas.top: ChainTop"),
    str(SCROLLED "canvas.bottom: ChainBottom"),
    str(SCROLLED "canvas.left: ChainLeft"),
    str(SCROLLED "canvas.right: ChainRight"),
    str(SCROLLED "canvas.cursor: arrow"),
    str(SCROLLED "canvas.moveCursor: fleur"),
    str(SCROLLED "canvas.font: fixed"),
    // The button bar and its menus.
    str(BUTTONS "Command.width: 90"),
    str(BUTTONS "MenuButton.width: 90"),
    str(BUTTONS "MenuButton.translations: #override <Btn1Down>:set() PopupMenu()"),
    str(BUTTONS "file.label: File"),
    str(BUTTONS "file.menuName: file_menu"),
    str(BUTTONS "newView.label: New View"),
    str(BUTTONS "find.label: Find"),
    str(BUTTONS "color.label: Set Color"),
    str(BUTTONS "color.menuName: colors_menu"),
    str(BUTTONS "scale.label: Scale"),
    str(BUTTONS "scale.menuName: scale_menu"),
    str(BUTTONS "docSize.label: Doc Size"),
    str(BUTTONS "docSize.menuName: doc_size_menu"),
    // The tool palette behaves as a set of radio buttons.
    str(BAR "tools.Command.translations: <Btn1Down>:myStart() \\n"
            "<Btn1Up>:mySet() notify() \\n"
            "<LeaveWindow>:myReset()"),
    // The application's dialogs.
    str("Lumenar.quit.quitBox.quitMessage.label: Your changes have not been saved.\\n"
        "Do you really want to quit?"),
    str("Lumenar.quit.quitBox.quitButton.label: Quit"),
    str("Lumenar.quit.quitBox.cancelButton.label: Cancel"),
    str("Lumenar.quit.quitBox.saveButton.label: Save then Quit"),
    str("Lumenar.load.loadBox.loadMessage.label: Enter File to load:"),
    str("Lumenar.load.loadBox.loadButton.label: load"),
    str("Lumenar.load.loadBox.cancelButton.label: cancel"),
    str("Lumenar.load.loadBox.loadText.width: 200"),
    str("Lumenar.load.loadBox.loadText.editType: edit"),
    str("Lumenar.load.loadBox.loadText.translations: " VELL_TEXT_FIELD_KEYS("loadNotify()")),
    str("Lumenar.error.errorBox.errorMessage.label: Sorry there was an error."),
    str("Lumenar.error.errorBox.okButton.label: Ok"),
    // The dialogs of each window.
    str("Lumenar.TopLevelShell.close.closeBox.closeMessage.label: You are about to close the "
        "current window. \\nChanges will be lost if you don't save them."),
    str("Lumenar.TopLevelShell.close.closeBox.closeButton.label: Close"),
    str("Lumenar.TopLevelShell.close.closeBox.cancelButton.label: Cancel"),
    str("Lumenar.TopLevelShell.close.closeBox.saveButton.label: Save first"),
    str("Lumenar.TopLevelShell.scale.scaleBox.currScaleMessage.label: Enter the new base scale."),
    str("Lumenar.TopLevelShell.scale.scaleBox.altScaleMessage.label: Enter new floating scale."),
    str("Lumenar.TopLevelShell.scale.scaleBox.currScaleText.width: 169"),
    str("Lumenar.TopLevelShell.scale.scaleBox.altScaleText.width: 169"),
    str("Lumenar.TopLevelShell.scale.scaleBox.currScaleText.editType: edit"),
    str("Lumenar.TopLevelShell.scale.scaleBox.altScaleText.editType: edit"),
    str("Lumenar.TopLevelShell.scale.scaleBox.currScaleText.translations: " VELL_TEXT_FIELD_KEYS(
        "scaleExit()")),
    str("Lumenar.TopLevelShell.scale.scaleBox.altScaleText.translations: " VELL_TEXT_FIELD_KEYS(
        "scaleExit()")),
    str("Lumenar.TopLevelShell.scale.scaleBox.okButton.label: Ok"),
    str("Lumenar.TopLevelShell.scale.scaleBox.cancelButton.label: Cancel"),
    str("Lumenar.TopLevelShell.find.findBox.findMessage.label: Enter Text to find:"),
    str("Lumenar.TopLevelShell.find.findBox.findButton.label: find"),
    str("Lumenar.TopLevelShell.find.findBox.dismissButton.label: dismiss"),
    str("Lumenar.TopLevelShell.find.findBox.findText.width: 200"),
    str("Lumenar.TopLevelShell.find.findBox.findText.editType: edit"),
    nullptr,
};

#undef MAIN
#undef BAR
#undef BUTTONS
#undef SCROLLED
#undef VELL_TEXT_FIELD_KEYS

// What fatalError("Internal.\n") prints on the editor's message stream
// (standard output): the library prefix, the label, the text and the
// reporter's newline.  After such a signal nothing of the library can be
// trusted, so the handler writes the line itself.
const char kInternalErrorLine[] = "VELL: error: Internal.\n\n";

// Runs as a signal handler, possibly in the middle of malloc or stdio, so it keeps to write and
// _exit, which are async-signal-safe. Adding printf, a dialog or a library call here could
// deadlock or fault again.
void onInternalError(int) {
  // The size minus one leaves out the string's terminating zero byte. The result is stored because
  // some C libraries mark write so that ignoring it draws a warning, and nothing useful could be
  // done about a failure here.
  ssize_t ignored = write(STDOUT_FILENO, kInternalErrorLine, sizeof kInternalErrorLine - 1);
  (void)ignored;
  // Unlike exit, this runs no atexit handlers or static destructors and does not flush stdio, so
  // output still buffered at the time of the fault is dropped.
  _exit(1);
}

// The editor's windows find their application through this one pointer,
// whichever GUI the library currently speaks to.
XawGUI *latestGui = nullptr;

}  // namespace

// Gives the most recently constructed XawGUI, or null before the first one and after that one is
// destroyed.
XawGUI *currentXawGui() { return latestGui; }

// Hands out the static table itself, not a copy. The count may be null when the caller doesn't
// need it.
const XrmOptionDescRec *lumenarOptions(int *count) {
  if (count) *count = int(XtNumber(options));
  return options;
}

const char *lumenarUsageHead() { return kUsageHead; }
const char *lumenarUsageBody() { return kUsageBody; }
String *lumenarFallbackResources() { return fallbackResources; }

// SA_RESETHAND puts the default action back as the handler is entered, so a second signal of the
// same kind ends the process instead of re-entering onInternalError. The mask is empty, so the
// other two signals stay deliverable while one is being handled. The structure is zeroed first so
// that no field is left indeterminate.
void installLumenarFaultHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInternalError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGILL, SIGBUS, SIGSEGV}) sigaction(signal, &action, nullptr);
}

XawGUI::XawGUI() { latestGui = this; }

// The pointer is cleared just when it still refers to this object, because a GUI constructed later
// may have taken it over. An earlier GUI is not put back.
XawGUI::~XawGUI() {
  if (latestGui == this) latestGui = nullptr;
}

// The dialog is missing before initialize has run, and its shell becomes null once it is destroyed
// with its parent. In both cases the text goes to the base class instead. There is one error
// dialog, so a second message replaces the text of the first.
void XawGUI::message(const char *text) {
  if (errorDialog_ && errorDialog_->shell())
    errorDialog_->show(text);
  else
    GuiInterface::message(text);
}

// With no view left there is no window to work in, so the user is offered the load dialog. Before
// initialize this does nothing, since showLoadDialog checks that the dialog exists.
void XawGUI::viewsChanged() {
  ListOfView *list = views();
  if (!list || list->count() == 0) showLoadDialog();
}

// The caller owns the returned server.
std::unique_ptr<FontSrv> XawGUI::createFontServer(const char *fontName) {
  return std::make_unique<AfmFontSrv>(fontName);
}

// Has to run before the dialogs can be used: until then message, showLoadDialog and quit take
// their paths for a missing dialog. The callbacks capture this, so the GUI must outlive the
// dialogs, which it does by holding them as members.
void XawGUI::initialize(Widget topLevel, XtAppContext appContext) {
  topLevel_ = topLevel;
  appContext_ = appContext;
  // busyDepth starts at 0 with the GuiInterface itself.
  quitDialog_ = std::make_unique<QuitDialog>(topLevel, [this](int answer) { quitAnswer(answer); });
  // The load dialog calls this factory for a fresh window for the design being opened, and the
  // returned pointer carries the ownership with it.
  loadDialog_ = std::make_unique<LoadDialog>(
      topLevel,
      [this]() -> std::unique_ptr<WindowInterface> { return std::make_unique<XawWindow>(this); });
  errorDialog_ = std::make_unique<ErrorDialog>(topLevel);
  // lumenarStart creates this shell with mappedWhenManaged off, so realizing it makes its X window
  // without showing it.
  XtRealizeWidget(topLevel);
}

void XawGUI::showLoadDialog() {
  if (loadDialog_) loadDialog_->show();
}

// Returns without exiting when the question is put to the user; the button callback then calls
// quitAnswer later. That is why the code is kept in exitCode_ and not passed along. If no view has
// a modified document, quitAnswer(0) ends the process at once.
void XawGUI::quit(int code) {
  exitCode_ = code;
  bool modified = false;
  if (ListOfView *list = views()) {
    for (uint32_t i = 0; i < list->count(); ++i) {
      View *view = list->get(int(i));
      if (view && view->document() && view->document()->isModified()) modified = true;
    }
  }
  if (modified && quitDialog_)
    quitDialog_->show(true);
  else
    quitAnswer(0);
}

// The answers are the button codes of QuitDialog: 0 quits, 1 cancels, 2 saves first. After a
// successful save, answer 2 falls through to the same exit as 0.
void XawGUI::quitAnswer(int answer) {
  if (answer == 2) {
    // Leaving after a failed save would lose the edit: the editor stays, with
    // the failure in the error dialog, and the next exit asks again.
    if (ListOfView *list = views()) {
      for (uint32_t i = 0; i < list->count(); ++i) {
        View *view = list->get(int(i));
        Workspace *document = view ? view->document() : nullptr;
        // Stops at the first failure. With three modified documents and the second failing, the
        // first is already saved, the third is not attempted, and the process goes on.
        if (document && document->isModified() && !saveDocument(document)) return;
      }
    }
  } else if (answer != 0) {
    // Cancel leaves exitCode_ set, which is harmless because the next quit overwrites it.
    return;
  }
  std::fflush(nullptr);
  std::exit(exitCode_);
}

// Returns true only after a successful save. A null document gives false without a message, while
// a failed save shows the path in the error dialog, or through the base class when there is no
// dialog.
bool XawGUI::saveDocument(Workspace *document) {
  if (!document) return false;
  if (document->save(nullptr)) return true;
  // The path the server wrote to: the design's directory, its name and the
  // extension documents are saved with.
  VellDesign *design = document->design();
  // A null name and an empty one are both replaced, so the path in the message has a file name.
  const char *name = design && design->name() && *design->name() ? design->name() : "unnamed";
  std::string directory = design ? design->directory() : std::string();
  std::string path = buildPath(directory.c_str(), name, "exg");
  const VellErrorEntry *entry = libraryMessages()->findEntry(1051);
  const char *format = entry ? entry->format : "Unable to save file: %s";
  // The first call measures and the second writes. With the fallback format and the path "a.exg"
  // the length is 21 + 5 = 26, not counting the terminator. A negative result, meaning a
  // formatting error, leaves the text empty and skips the second call. The format must take
  // exactly one string argument.
  int size = std::snprintf(nullptr, 0, format, path.c_str());
  std::string text(size > 0 ? size_t(size) : 0, '\0');
  // The extra byte is for the terminator snprintf writes, which lands on the zero the string
  // already keeps after its last character.
  if (size > 0) std::snprintf(text.data(), text.size() + 1, format, path.c_str());
  message(text.c_str());
  return false;
}

// A window has to be in this list for repaintAll, showAllStatus and widget2window to reach it.
void XawGUI::addWindow(XawWindow *window) { windows_.add(window); }

void XawGUI::rmWindow(XawWindow *window) {
  int at = windows_.find(window);
  // A missing window is caught before the cast below, where -1 would turn into the index
  // 4294967295.
  if (at < 0) fatalError("rmWindow::no window found\n");
  windows_.removeAt(uint32_t(at));
}

// Climbs from the widget to its nearest shell and looks for the window that has that shell. For a
// widget inside a popup dialog the climb ends at the dialog's own shell, not at the window beneath
// it. Callers must be ready for null when no listed window matches.
XawWindow *XawGUI::widget2window(Widget widget) {
  Widget shell = widget;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (!shell) fatalError("window2widget: window not found");
  for (uint32_t i = 0; i < windows_.count(); ++i) {
    XawWindow *window = windows_.get(int(i));
    if (window && window->shell() == shell) return window;
  }
  std::fputs("widget2window failed\n", stdout);
  std::fflush(stdout);
  return nullptr;
}

// Dispatches until nothing is pending and returns how many dispatches that took, which mainLoop
// uses to tell whether repainting caused more work. If three events are waiting and handling them
// brings one more from the server, the result is 4. Without an application context it returns 0.
int XawGUI::processPendingEvents() {
  if (!appContext_) return 0;
  int handled = 0;
  while (XtAppPending(appContext_)) {
    while (XtAppPending(appContext_)) {
      // XtIMAll covers timers and other input sources as well as X events, so the count includes
      // those.
      XtAppProcessEvent(appContext_, XtIMAll);
      ++handled;
    }
    // Sends the buffered requests and waits for the server to process them, so events they cause
    // are in the queue when the outer loop looks again. False keeps the queued events; True would
    // discard them.
    if (topLevel_) XSync(XtDisplay(topLevel_), False);
  }
  return handled;
}

void XawGUI::repaintAll() {
  for (uint32_t i = 0; i < windows_.count(); ++i) {
    XawWindow *window = windows_.get(int(i));
    // A window may be in the list without a view, so both pointers are checked.
    if (window && window->view()) window->view()->repaint();
  }
}

void XawGUI::showAllStatus() {
  for (uint32_t i = 0; i < windows_.count(); ++i) {
    XawWindow *window = windows_.get(int(i));
    if (window && window->view()) window->view()->showStatus();
  }
}

// Each pass drains the queue, repaints until that settles, updates the status lines and then
// sleeps until the next event. It has no exit of its own; the process ends from within a callback,
// such as the one that reaches quitAnswer.
void XawGUI::mainLoop() {
  for (;;) {
    processPendingEvents();
    // At this point the callbacks dispatched by the call above have returned, so none of them is
    // still running in a dialog being released.
    XawWindow::releaseRetiredDialogs();
    // Repainting can itself bring in events, and handling those can change what must be drawn. The
    // loop repaints at least once and stops after a repaint that left nothing to process.
    do {
      repaintAll();
    } while (processPendingEvents() > 0);
    // The events handled during repainting may have retired further dialogs, so they are released
    // before the loop blocks.
    XawWindow::releaseRetiredDialogs();
    showAllStatus();
    XEvent event;
    // Blocks until an event arrives but leaves it in the queue; the next pass dispatches it
    // through processPendingEvents. The local copy is not used. Reading the event with
    // XtAppNextEvent instead would remove it, and it would then have to be dispatched here.
    XtAppPeekEvent(appContext_, &event);
  }
}

// Gives the pointer's position in root window coordinates; either output may be null. A null
// widget returns false with the outputs untouched. When the pointer is on another screen the
// result is also false, but the outputs are written, with coordinates relative to that other
// screen's root.
bool XawGUI::pointerRootPosition(Widget any, int *x, int *y) {
  if (!any) return false;
  Display *display = XtDisplay(any);
  Window root, child;
  int rootX = 0, rootY = 0, windowX, windowY;
  unsigned int buttons;
  bool same = XQueryPointer(display, RootWindowOfScreen(XtScreen(any)), &root, &child, &rootX,
                            &rootY, &windowX, &windowY, &buttons);
  if (x) *x = rootX;
  if (y) *y = rootY;
  return same;
}

// Brings the process to the point where mainLoop can run. The order matters: the fallback
// resources must be set before the display is opened, because that is when Xt builds the resource
// database, and the dialogs need the top level shell.
XawGUI *lumenarStart(int argc, char **argv) {
  installLumenarFaultHandler();
  XawGUI *gui = new XawGUI();  // lives as long as the process

  XtToolkitInitialize();
  XtAppContext appContext = XtCreateApplicationContext();
  XtAppSetFallbackResources(appContext, lumenarFallbackResources());
  int count = 0;
  const XrmOptionDescRec *table = lumenarOptions(&count);
  // Removes the switches it recognizes from argv and lowers argc to match, so what remains after
  // argv[0] can be read as design names below.
  Display *display =
      XtOpenDisplay(appContext, nullptr, nullptr, "Lumenar", const_cast<XrmOptionDescRec *>(table),
                    Cardinal(count), &argc, argv);
  if (!display) fatalError("Cannot open display");
  // This shell is never meant to be seen: it is the parent of the dialogs. Its size is still 1 by
  // 1, because X does not allow a window of zero width or height.
  Widget topLevel =
      XtVaAppCreateShell(nullptr, "Lumenar", applicationShellWidgetClass, display,
                         XtNmappedWhenManaged, False, XtNwidth, 1, XtNheight, 1, nullptr);
  if (!topLevel) fatalError("Cannot open display");
  EditorResources settings{};
  XtGetApplicationResources(topLevel, &settings, resources, XtNumber(resources), nullptr, 0);
  // The help switch arrives through the resource database, so it can be tested only once the
  // display is open and the resources have been read.
  if (settings.printUsage) {
    std::fputs(lumenarUsageHead(), stderr);
    std::fputs(lumenarUsageBody(), stderr);
    std::exit(1);
  }
  gui->initialize(topLevel, appContext);

  std::vector<const char *> names;
  // Names beyond the first kLumenarMaxDesigns are ignored without a message.
  for (int i = 1; i < argc && int(names.size()) < kLumenarMaxDesigns; ++i) names.push_back(argv[i]);

  VELL.quiet(true);
  VELL.initialize();
  ListOfView *views = new ListOfView();  // lives as long as the process
  // The load dialog opens designs through the current view list, so the list is installed before
  // viewsChanged can show that dialog.
  setCurrentViewList(views);
  for (const char *name : names) {
    XawWindow *window = new XawWindow(gui);
    // A design named on the command line that cannot be opened is a fatal error, whereas the load
    // dialog stays up after a failure.
    if (!views->open(name, window)) fatalError("Could not load design\n");
  }
  if (names.empty()) gui->viewsChanged();
  if (settings.noPrim) {
    // The count is made an int before 1 is subtracted, so an empty list starts at -1 and skips the
    // loop; unsigned arithmetic would wrap round. This pass reaches the views open at this moment,
    // not those loaded later through the dialog.
    for (int i = int(views->count()) - 1; i >= 0; --i)
      if (View *view = views->get(i)) view->setHidePrimitives(true);
  }
  return gui;
}

void lumenarMain(int argc, char **argv) {
  XawGUI *gui = lumenarStart(argc, argv);
  for (;;) gui->mainLoop();  // never returns
}
