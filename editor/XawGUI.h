// XawGUI is the editor's application object: the GuiInterface of lumenar on
// the X Toolkit with the 3-D Athena widgets.  It keeps the application shell,
// the three application dialogs (quit, load, error) and the list of open
// editor windows, and runs the event loop, whose idle passes do all
// repainting.  The program makes one and never destroys it.
//
// This header also carries the program's command-line options, usage text
// and fallback resources, and the main program itself (lumenarMain), so that
// the tests can reach them.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xresource.h>

#include <memory>
#include <string>
#include <type_traits>

#include "core/VellCollections.h"
#include "diagram/GuiInterface.h"

class ErrorDialog;
class LoadDialog;
class QuitDialog;
class XawWindow;
class Workspace;

// The open editor windows in opening order; holds them, does not own them.
class ListOfXawWindow final : public VellRuntimeList<ListOfXawWindow, XawWindow> {
 public:
  explicit ListOfXawWindow(uint32_t capacity = 0) : VellObjectCollection(capacity) {}
};

// Toolkit widgets, held and never owned (the toolkit destroys them).
class ListOfWidget final : public VellRuntimeList<ListOfWidget, std::remove_pointer_t<Widget>> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// The application resources of class Lumenar.
struct EditorResources {
  float dispScale;     // accepted, has no effect
  Boolean printUsage;  // -help: print the usage text and exit
  Boolean noPrim;      // -noprim: hide the primitive boxes of the views opened at start
};

class XawGUI : public GuiInterface {
 public:
  // Becomes the current GUI; nothing of X is touched before initialize.
  XawGUI();
  // The program never destroys its GUI; tests may.  Windows still open are
  // not deleted.
  ~XawGUI() override;

  // Shows the text in the error dialog; before initialize, on standard
  // error as the library's default does.
  void message(const char *text) override;
  // Pops up the load dialog when no view is left.
  void viewsChanged() override;
  // An AfmFontSrv for the name.
  std::unique_ptr<FontSrv> createFontServer(const char *fontName) override;

  // Stores the shell and context, creates the quit, load and error dialogs
  // under topLevel and realizes it (it stays unmapped).
  virtual void initialize(Widget topLevel, XtAppContext appContext);
  // Handles events and repaints when the queue runs empty; never returns.
  [[noreturn]] virtual void mainLoop();
  virtual void showLoadDialog();
  // Exits with the code at once, or asks first through the quit dialog when
  // a shown document has unsaved changes.
  virtual void quit(int code);
  // 0 exits with the code given to quit, 2 saves every modified document
  // first and exits only when every save succeeded, anything else keeps
  // running.
  virtual void quitAnswer(int answer);

  // Saves the document under its own name (nothing when it is unmodified).
  // A save that fails leaves the document modified and shows "Unable to save
  // file: %s" with the file's path in the error dialog, since the quiet
  // library says nothing; answers whether the document is saved.
  bool saveDocument(Workspace *document);

  // Window bookkeeping; removing a window that is not in the list ends the
  // process ("rmWindow::no window found\n").
  void addWindow(XawWindow *window);
  void rmWindow(XawWindow *window);
  // The window whose shell holds the widget.  A widget without a shell above
  // it ends the process; one in no window's shell answers null after writing
  // "widget2window failed\n" to standard output.
  XawWindow *widget2window(Widget widget);

  // The event loop's steps.  processPendingEvents handles every pending
  // event (all kinds), synchronises with the server, and repeats while new
  // events arrived; it answers how many it handled.
  int processPendingEvents();
  void repaintAll();
  void showAllStatus();

  // The pointer's position on the root window of the widget's screen; false
  // when the pointer is on another screen.
  static bool pointerRootPosition(Widget any, int *x, int *y);

  Widget topLevel() const { return topLevel_; }
  XtAppContext appContext() const { return appContext_; }
  ListOfXawWindow &windows() { return windows_; }
  int exitCode() const { return exitCode_; }
  QuitDialog *quitDialog() const { return quitDialog_.get(); }
  LoadDialog *loadDialog() const { return loadDialog_.get(); }
  ErrorDialog *errorDialog() const { return errorDialog_.get(); }

 private:
  std::unique_ptr<QuitDialog> quitDialog_;
  int exitCode_ = 0;
  ListOfXawWindow windows_;
  XtAppContext appContext_ = nullptr;
  Widget topLevel_ = nullptr;
  std::unique_ptr<ErrorDialog> errorDialog_;
  std::unique_ptr<LoadDialog> loadDialog_;
};

// The XawGUI constructed last (null when none or destroyed): the one the
// editor's windows and actions belong to.
XawGUI *currentXawGui();

// The six options lumenar adds to the toolkit's own, each a resource setting.
const XrmOptionDescRec *lumenarOptions(int *count);
// The usage text in its two parts, as written to standard error (the second
// begins with an empty line).
const char *lumenarUsageHead();
const char *lumenarUsageBody();
// The fallback resources: a null-terminated list of resource lines.
String *lumenarFallbackResources();
// The most design names lumenar opens from its command line.
constexpr int kLumenarMaxDesigns = 9;

// Installs the handler that ends the process with "Internal.\n" through the
// fatal-error path on SIGILL, SIGBUS and SIGSEGV.
void installLumenarFaultHandler();

// The program's start-up: the fault handler, the GUI, the toolkit with the
// options and fallback resources, the usage text for -help (exit status 1),
// the library, the view list and one window per design named (at most 9;
// one that cannot be loaded ends the process), or the load dialog when none
// is named.  Answers the GUI, which lives as long as the process.
XawGUI *lumenarStart(int argc, char **argv);
// The whole program: start-up, then the event loop.  Returns only through
// exit.
[[noreturn]] void lumenarMain(int argc, char **argv);
