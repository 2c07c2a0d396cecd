// The editor's application object, start-up, options and usage text, under
// the test program's own X server.
//
// This file also makes the editor application that the window tests
// (XawWindow_test.cpp) share: one XawGUI, one application shell of class
// Lumenar with the fallback resources, the library and the view list, made
// once per test process.
// GoogleTest comes before the X headers: Xlib's None macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "core/VellInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "editor/Dialogs.h"
#include "editor/XawGUI.h"
#include "editor/XawWindow.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw3d/Label.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/editor/XServer.h"
#include "tests/support/TestEnv.h"

namespace velltest {

// The shared editor application (see the top of this file).
struct EditorApp {
  // Set before the display is opened, so a non-null value says only that the server was reached.
  // top and views stay null if XtOpenDisplay fails after that.
  XawGUI *gui = nullptr;
  XtAppContext context = nullptr;
  Display *display = nullptr;
  Widget top = nullptr;
  // The last member to be filled. openExampleWindow() and closeAllWindows() take a null here to
  // mean that start-up did not finish, and do no view work.
  ListOfView *views = nullptr;
};

// Builds the application on the first call and returns the same object afterwards. Without a
// server gui stays null, so the next call tries again. Once gui is set, later calls return early,
// even when the display could not be opened and the rest is still null.
EditorApp &editorApp() {
  static EditorApp app;
  if (app.gui) return app;
  if (xServerDisplay().empty()) return app;
  setenv("VELL_AFM", afmDir().c_str(), 1);
  // The example is copied into the temporary directory, so that a test which saves the design
  // writes its files there and not into the source tree.
  writeFile(tempDir() + "/db/example.vell", readFile(sourceDir() + "/examples/example.vell"));
  app.gui = new XawGUI();
  XtToolkitInitialize();
  app.context = XtCreateApplicationContext();
  // This has to come before XtOpenDisplay(): the toolkit reads the fallback resources while it
  // builds the display's resource database, and setting them later would have no effect on it.
  XtAppSetFallbackResources(app.context, lumenarFallbackResources());
  int count = 0;
  const XrmOptionDescRec *options = lumenarOptions(&count);
  // The command line holds the program name alone. With no display argument XtOpenDisplay() uses
  // DISPLAY, which xServerDisplay() has set by now, and it takes the application name "lumenar",
  // with which the resource names begin, from argv[0].
  int argc = 1;
  char name[] = "lumenar";
  char *argv[] = {name, nullptr};
  app.display =
      XtOpenDisplay(app.context, nullptr, nullptr, "Lumenar",
                    const_cast<XrmOptionDescRec *>(options), Cardinal(count), &argc, argv);
  if (!app.display) return app;
  // The shell is there to be the parent of the others and is not mapped when it is managed. The
  // width and height of 1 are needed because the toolkit refuses to realize a shell of size zero.
  app.top = XtVaAppCreateShell(nullptr, "Lumenar", applicationShellWidgetClass, app.display,
                               XtNmappedWhenManaged, False, XtNwidth, 1, XtNheight, 1, nullptr);
  app.gui->initialize(app.top, app.context);
  VELL.quiet(true);
  VELL.initialize();
  app.views = new ListOfView();
  // Makes this list the one that currentViewList() returns, through which the repaint tests open
  // their windows.
  setCurrentViewList(app.views);
  return app;
}

// The result can be non-null although no display was opened, so a caller that needs the widgets
// has to check the shell as well, as XawGUITest::SetUp() does.
XawGUI *editorGui() { return editorApp().gui; }

// One idle pass of the event loop: events, repaints, status lines.  A round
// trip comes before every look at the queue: the events that the server owes
// for the requests made so far (a configure, a map, fake input, what a
// repaint or a popdown caused) are then in the queue, where the event loop's
// own pass could miss the ones still on their way.
void editorIdle() {
  EditorApp &app = editorApp();
  if (!app.gui) return;
  XSync(app.display, False);
  app.gui->processPendingEvents();
  // A repaint can itself cause events, and handling those can ask for another repaint. If the
  // first round brings in two events, the count is 2 and everything pending is painted again; the
  // loop ends after a round that handled none.
  do {
    app.gui->repaintAll();
    XSync(app.display, False);
  } while (app.gui->processPendingEvents() > 0);
  app.gui->showAllStatus();
  // Done last, when the queue is empty and the event dispatch above has returned.
  XawWindow::releaseRetiredDialogs();
}

// A new window on the example diagram, shown and painted; null when it
// cannot be opened.  Its view owns it.
XawWindow *openExampleWindow() {
  EditorApp &app = editorApp();
  if (!app.views) return nullptr;
  // Until open() succeeds the window belongs to this function, so the failure path deletes it.
  // After success the view owns it, and a caller must close the view instead of deleting the
  // window.
  XawWindow *window = new XawWindow(app.gui);
  if (!app.views->open("example", window)) {
    delete window;
    return nullptr;
  }
  editorIdle();
  return window;
}

// Closes every open view, leaving the application without windows.
void closeAllWindows() {
  // The loop relies on close() taking the view off the list, which lowers the count; each round
  // then finds a new last view until none is left.
  EditorApp &app = editorApp();
  while (app.views && app.views->count() > 0) app.views->last()->close();
  editorIdle();
  // No view left makes the GUI pop its load dialog up.
  if (app.gui && app.gui->loadDialog()) app.gui->loadDialog()->popdown();
  // A second pass handles the events that the popdown caused, so that they do not turn up in the
  // next test.
  editorIdle();
}

}  // namespace velltest

namespace {

using velltest::editorApp;
using velltest::editorIdle;

// A death-test pattern that matches exactly the given text.
std::string exactly(const std::string &text) {
  // EXPECT_EXIT searches for its pattern anywhere in the output, so the anchors are what rule out
  // extra text before or after. Characters with a meaning in a regular expression get a backslash:
  // "[options] a.b" becomes "^\[options\] a\.b$".
  std::string pattern = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// The editor writes the library's messages to standard output; death tests
// see standard error only.
void stdoutToStderr() {
  // Text still in the buffer is written to the old standard output first; after dup2() it would
  // come out on standard error and could upset a pattern. The change lasts for the rest of the
  // process, so this is called only inside death-test statements.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// An argument vector that outlives the call.
struct Args {
  std::vector<std::string> words;
  // Points into the strings of words, so words must not grow or be changed for longer text after
  // construction. A copy of an Args would still point at the strings of the original.
  std::vector<char *> pointers;
  explicit Args(std::vector<std::string> list) : words(std::move(list)) {
    for (std::string &word : words) pointers.push_back(word.data());
    // The null that ends an argv by convention. argc() does not count it: {"lumenar", "-help"}
    // gives an argc() of 2 and three pointers.
    pointers.push_back(nullptr);
  }
  int argc() const { return int(words.size()); }
  char **argv() { return pointers.data(); }
};

// ---- Options and usage text ----

struct OptionCase {
  // The option as typed, with its value if it takes one. The test puts the program name before it
  // and "design" after it.
  std::vector<std::string> args;
  const char *name;   // full resource name, the program named "lumenar"
  const char *klass;  // full resource class
  const char *value;
};

// Parses one command line per case into a database of its own, so that no option can leave a value
// behind for the next case. The two foreground cases look under different shells, which shows that
// the option reaches widgets throughout the application.
TEST(LumenarOptions, EachOptionSetsItsResourceAndLeavesTheDesignNames) {
  const char *canvasName = "lumenar.example.main.scrolled.canvas.pageBreakPixel";
  const char *canvasClass = "Lumenar.TopLevelShell.Form.Form.Canvas.PageBreakPixel";
  const OptionCase cases[] = {
      {{"-pg", "red"}, canvasName, canvasClass, "red"},
      {{"-fg", "blue"},
       "lumenar.example.main.foreground",
       "Lumenar.TopLevelShell.Form.Foreground",
       "blue"},
      {{"-foreground", "green"},
       "lumenar.quit.quitBox.foreground",
       "Lumenar.TransientShell.Box.Foreground",
       "green"},
      {{"-dispScale", "2.5"}, "lumenar.dispScale", "Lumenar.DispScale", "2.5"},
      {{"-help"}, "lumenar.printUsage", "Lumenar.PrintUsage", "TRUE"},
      {{"-noprim"}, "lumenar.noPrim", "Lumenar.NoPrim", "TRUE"},
  };
  int count = 0;
  const XrmOptionDescRec *options = lumenarOptions(&count);
  ASSERT_EQ(count, 6);
  XrmInitialize();
  for (const OptionCase &c : cases) {
    std::vector<std::string> words = {"lumenar"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    words.push_back("design");
    Args args(words);
    // XrmParseCommand() takes the options it knows out of argv and lowers this count. "lumenar -pg
    // red design" goes in with 4 words and must come out with 2, the design name having moved up
    // to argv[1]. args.argc() would still say 4.
    int argc = args.argc();
    XrmDatabase db = nullptr;
    XrmParseCommand(&db, const_cast<XrmOptionDescRec *>(options), count, "lumenar", &argc,
                    args.argv());
    char *type = nullptr;
    XrmValue value{};
    // An assertion and not an expectation, because value.addr is null when nothing was found and
    // the next line reads through it.
    ASSERT_TRUE(XrmGetResource(db, c.name, c.klass, &type, &value)) << c.args[0];
    EXPECT_EQ(std::string(static_cast<char *>(value.addr)), c.value) << c.args[0];
    ASSERT_EQ(argc, 2) << c.args[0];
    EXPECT_STREQ(args.argv()[1], "design") << c.args[0];
    // Not before this point: value.addr points into the database, and the comparison above still
    // reads it.
    XrmDestroyDatabase(db);
  }
}

// The full help text, the head and the body joined. It is compared literally, including the blanks
// before the line ends, and also serves as the expected output of a real run with -help.
const char kUsage[] =
    "Usage: lumenar [options] dgx_file\n"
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

TEST(LumenarOptions, UsageTextComesInTwoPartsTheSecondStartingWithAnEmptyLine) {
  // Joining the two parts checks the text without fixing where the split lies; the next line then
  // fixes it by the first character of the second part.
  EXPECT_EQ(std::string(lumenarUsageHead()) + lumenarUsageBody(), kUsage);
  EXPECT_EQ(lumenarUsageBody()[0], '\n');
}

// The fallback resources as an Xrm database, as the toolkit reads them.
XrmDatabase fallbackDatabase() {
  // The line array ends with a null pointer. XrmPutLineResource() creates the database on the
  // first line because db is null, and a later line with the same specifier replaces the earlier
  // one. The caller destroys the result.
  XrmInitialize();
  XrmDatabase db = nullptr;
  for (String *line = lumenarFallbackResources(); *line; ++line) XrmPutLineResource(&db, *line);
  return db;
}

struct ResourceCase {
  const char *name;  // below the application shell "lumenar"
  // Needs as many parts as name, since Xrm matches the two part by part:
  // "titleBar.buttons.file.label" goes with "Box.Box.MenuButton.Label", four parts each.
  const char *klass;
  const char *value;
};

// Looks up what a widget at a given place in the tree would receive, so a renamed widget or a
// different widget class in the resource lines shows up here even if the value is unchanged.
TEST(LumenarFallbackResources, AddressTheWidgetsByNameAndShellClass) {
  const char *main = "lumenar.example.main.";
  const char *mainClass = "Lumenar.TopLevelShell.Form.";
  const ResourceCase cases[] = {
      {"titleBar.buttons.file.label", "Box.Box.MenuButton.Label", "File"},
      {"titleBar.buttons.file.menuName", "Box.Box.MenuButton.MenuName", "file_menu"},
      {"titleBar.buttons.newView.label", "Box.Box.Command.Label", "New View"},
      {"titleBar.buttons.find.label", "Box.Box.Command.Label", "Find"},
      {"titleBar.buttons.color.menuName", "Box.Box.MenuButton.MenuName", "colors_menu"},
      {"titleBar.buttons.scale.menuName", "Box.Box.MenuButton.MenuName", "scale_menu"},
      {"titleBar.buttons.docSize.label", "Box.Box.MenuButton.Label", "Doc Size"},
      {"titleBar.buttons.docSize.width", "Box.Box.MenuButton.Width", "90"},
      {"titleBar.buttons.newView.width", "Box.Box.Command.Width", "90"},
      {"titleBar.buttons.scale.translations", "Box.Box.MenuButton.Translations",
       "#override <Btn1Down>:set() PopupMenu()"},
      {"titleBar.tools.zoomView_button.translations", "Box.Box.Command.Translations",
       "<Btn1Down>:myStart() \n<Btn1Up>:mySet() notify() \n<LeaveWindow>:myReset()"},
      {"translations", "Translations", "#override <Configure>: resizeMain()"},
      {"findMessage.label", "Label.Label", "Find:"},
      {"findText.width", "Text.Width", "634"},
      {"infoLabel.label", "Label.Label", "Test"},
      {"infoLabel.width", "Label.Width", "678"},
      {"scrolled.canvas.width", "Form.Canvas.Width", "660"},
      {"scrolled.canvas.height", "Form.Canvas.Height", "350"},
      {"scrolled.canvas.fromVert", "Form.Canvas.FromVert", "horiz"},
      {"scrolled.canvas.fromHoriz", "Form.Canvas.FromHoriz", "vert"},
      {"scrolled.canvas.moveCursor", "Form.Canvas.MoveCursor", "fleur"},
      {"scrolled.horiz.length", "Form.Scrollbar.Length", "664"},
      {"scrolled.vert.orientation", "Form.Scrollbar.Orientation", "vertical"},
  };
  XrmDatabase db = fallbackDatabase();
  for (const ResourceCase &c : cases) {
    // The prefixes supply three parts each, so "findText.width" is looked up as
    // "lumenar.example.main.findText.width" with the class
    // "Lumenar.TopLevelShell.Form.Text.Width".
    std::string name = std::string(main) + c.name;
    std::string klass = std::string(mainClass) + c.klass;
    char *type = nullptr;
    XrmValue value{};
    ASSERT_TRUE(XrmGetResource(db, name.c_str(), klass.c_str(), &type, &value)) << c.name;
    EXPECT_EQ(std::string(static_cast<char *>(value.addr)), c.value) << c.name;
  }
  XrmDestroyDatabase(db);
}

// Here name and klass are full paths without a prefix, because the dialogs hang at different
// places: quit, load and error directly below the application shell, close, scale and find below
// the window's shell. The find dialog is a TopLevelShell where the others are TransientShells.
TEST(LumenarFallbackResources, GiveTheDialogsTheirTexts) {
  const ResourceCase cases[] = {
      {"lumenar.quit.quitBox.quitMessage.label", "Lumenar.TransientShell.Box.Label.Label",
       "Your changes have not been saved.\nDo you really want to quit?"},
      {"lumenar.quit.quitBox.saveButton.label", "Lumenar.TransientShell.Box.Command.Label",
       "Save then Quit"},
      {"lumenar.example.close.closeBox.closeMessage.label",
       "Lumenar.TopLevelShell.TransientShell.Box.Label.Label",
       "You are about to close the current window. \nChanges will be lost if you don't save "
       "them."},
      {"lumenar.example.close.closeBox.saveButton.label",
       "Lumenar.TopLevelShell.TransientShell.Box.Command.Label", "Save first"},
      {"lumenar.load.loadBox.loadMessage.label", "Lumenar.TransientShell.Box.Label.Label",
       "Enter File to load:"},
      {"lumenar.load.loadBox.cancelButton.label", "Lumenar.TransientShell.Box.Command.Label",
       "cancel"},
      {"lumenar.example.scale.scaleBox.altScaleMessage.label",
       "Lumenar.TopLevelShell.TransientShell.Box.Label.Label", "Enter new floating scale."},
      {"lumenar.example.scale.scaleBox.currScaleText.width",
       "Lumenar.TopLevelShell.TransientShell.Box.Text.Width", "169"},
      {"lumenar.error.errorBox.errorMessage.label", "Lumenar.TransientShell.Box.Label.Label",
       "Sorry there was an error."},
      {"lumenar.example.find.findBox.findMessage.label",
       "Lumenar.TopLevelShell.TopLevelShell.Box.Label.Label", "Enter Text to find:"},
      {"lumenar.example.find.findBox.dismissButton.label",
       "Lumenar.TopLevelShell.TopLevelShell.Box.Command.Label", "dismiss"},
  };
  XrmDatabase db = fallbackDatabase();
  for (const ResourceCase &c : cases) {
    char *type = nullptr;
    XrmValue value{};
    ASSERT_TRUE(XrmGetResource(db, c.name, c.klass, &type, &value)) << c.name;
    EXPECT_EQ(std::string(static_cast<char *>(value.addr)), c.value) << c.name;
  }
  XrmDestroyDatabase(db);
}

// The value of a case is one binding from a longer translation table, so the table is searched for
// it instead of being compared as a whole.
TEST(LumenarFallbackResources, SingleLineFieldsTurnReturnIntoTheirAction) {
  const ResourceCase cases[] = {
      {"lumenar.example.main.findText.translations", "Lumenar.TopLevelShell.Form.Text.Translations",
       "<Key>Return: findIt()"},
      {"lumenar.load.loadBox.loadText.translations", "Lumenar.TransientShell.Box.Text.Translations",
       "<Key>Return: loadNotify()"},
      {"lumenar.example.scale.scaleBox.currScaleText.translations",
       "Lumenar.TopLevelShell.TransientShell.Box.Text.Translations", "<Key>Return: scaleExit()"},
      {"lumenar.example.scale.scaleBox.altScaleText.translations",
       "Lumenar.TopLevelShell.TransientShell.Box.Text.Translations", "<Key>Return: scaleExit()"},
  };
  XrmDatabase db = fallbackDatabase();
  for (const ResourceCase &c : cases) {
    char *type = nullptr;
    XrmValue value{};
    ASSERT_TRUE(XrmGetResource(db, c.name, c.klass, &type, &value)) << c.name;
    std::string table(static_cast<char *>(value.addr));
    // A search limited to position 0, which makes it a test for the beginning. Without "#override"
    // the table would replace the text widget's own bindings, and ordinary typing would be lost.
    EXPECT_EQ(table.rfind("#override", 0), 0u) << c.name;
    // The blank and line end are part of the search, so that the action must be the last thing on
    // its line; a second action after findIt() would make this fail.
    EXPECT_NE(table.find(std::string(c.value) + " \n"), std::string::npos) << c.name;
    for (const char *quiet :
         {"Ctrl<Key>S: no-op()", "Meta<Key>V: no-op()", "<Key>Linefeed: no-op()",
          "<Key>Escape: select-all() delete-selection()"})
      EXPECT_NE(table.find(quiet), std::string::npos) << c.name << ": " << quiet;
  }
  XrmDestroyDatabase(db);
}

// ---- Start-up ----

TEST(LumenarStartDeathTest, HelpPrintsTheUsageAndExitsWithStatus1) {
  // The server is started in the parent, so the child inherits DISPLAY and the server lives on
  // when the child exits.
  ASSERT_FALSE(velltest::xServerDisplay().empty());
  Args args({"lumenar", "-help", "example"});
  // Standard output is not redirected here, so the match also shows that the usage text goes to
  // standard error.
  EXPECT_EXIT(lumenarStart(args.argc(), args.argv()), testing::ExitedWithCode(1), exactly(kUsage));
}

TEST(LumenarStartDeathTest, ADisplayThatCannotBeOpenedIsFatal) {
  // The option takes precedence over DISPLAY, so this test does not have to start the server
  // first.
  Args args({"lumenar", "-display", ":4095", "example"});
  EXPECT_EXIT(
      {
        stdoutToStderr();
        lumenarStart(args.argc(), args.argv());
      },
      testing::ExitedWithCode(1), "VELL: error: Cannot open display\n");
}

TEST(LumenarStartDeathTest, ADesignThatCannotBeLoadedIsFatal) {
  ASSERT_FALSE(velltest::xServerDisplay().empty());
  // In the pattern below, the closing $ makes the message the last output, while the lack of ^
  // lets other messages come before it.
  Args args({"lumenar", "nosuchdesign"});
  EXPECT_EXIT(
      {
        stdoutToStderr();
        lumenarStart(args.argc(), args.argv());
      },
      testing::ExitedWithCode(1), "VELL: error: Could not load design\n\n$");
}

TEST(LumenarFaultDeathTest, FaultSignalsEndThroughTheInternalErrorLine) {
  // ExitedWithCode(1) fails for a process that a signal killed, so the handler must have run and
  // ended the process by a normal exit. It is installed in the child only, and the test program
  // keeps its own signal handling.
  for (int signal : {SIGILL, SIGBUS, SIGSEGV}) {
    EXPECT_EXIT(
        {
          stdoutToStderr();
          installLumenarFaultHandler();
          raise(signal);
        },
        testing::ExitedWithCode(1), exactly("VELL: error: Internal.\n\n"))
        << signal;
  }
}

// The start-up runs in a process of its own; the exit status reports what
// it built.
class LumenarStartTest : public testing::Test {
 protected:
  void SetUp() override {
    // In this style the child runs the test program afresh up to the death statement, SetUp()
    // included, instead of continuing a fork. lumenarStart() then finds a process in which no
    // other test has initialized the toolkit. GoogleTest restores the flag after the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_FALSE(velltest::xServerDisplay().empty());
    // These tests do not go through editorApp(), so the metrics directory and the example design
    // are set up here again.
    setenv("VELL_AFM", velltest::afmDir().c_str(), 1);
    ASSERT_TRUE(
        velltest::writeFile(velltest::tempDir() + "/db/example.vell",
                            velltest::readFile(velltest::sourceDir() + "/examples/example.vell")));
  }
};

// Both counts go into one exit status: 9 windows and 9 views give 9 * 10 + 9 = 99. A tenth of each
// would give 110, still below the 256 at which a status wraps.
TEST_F(LumenarStartTest, TenDesignNamesOpenTheFirstNineWindows) {
  Args args({"lumenar", "example", "example", "example", "example", "example", "example", "example",
             "example", "example", "example"});
  EXPECT_EXIT(
      {
        XawGUI *gui = lumenarStart(args.argc(), args.argv());
        std::exit(int(gui->windows().count()) * 10 + int(gui->views()->count()));
      },
      testing::ExitedWithCode(99), "");
}

// The tens count the start-up windows that hide primitives and the units are the later window's
// flag: 2 * 10 + 0 = 20. If the option also reached the later window, the status would be 21.
TEST_F(LumenarStartTest, NoprimHidesPrimitivesInTheWindowsOpenedAtStartOnly) {
  Args args({"lumenar", "-noprim", "example", "example"});
  EXPECT_EXIT(
      {
        XawGUI *gui = lumenarStart(args.argc(), args.argv());
        ListOfView *views = gui->views();
        int hidden = 0;
        for (uint32_t i = 0; i < views->count(); ++i)
          hidden += views->get(int(i))->hidePrimitives();
        // A window opened later, as the load dialog and "New View" do.
        views->open("example", new XawWindow(gui));
        int later = views->last()->hidePrimitives();
        std::exit(hidden * 10 + later);
      },
      testing::ExitedWithCode(20), "");
}

// The failing result is 1, the status that a fatal error has too, so 42 can come only from a
// start-up that returned and passed both checks.
TEST_F(LumenarStartTest, WithoutDesignNamesTheLoadDialogIsUp) {
  Args args({"lumenar"});
  EXPECT_EXIT(
      {
        XawGUI *gui = lumenarStart(args.argc(), args.argv());
        std::exit(gui->loadDialog()->isUp() && gui->windows().count() == 0 ? 42 : 1);
      },
      testing::ExitedWithCode(42), "");
}

// Status 7 is reached if the button was not found or its callback returned, which keeps both cases
// apart from the expected exit with 1.
TEST_F(LumenarStartTest, CancellingTheLoadDialogWithNoWindowExitsWithStatus1) {
  Args args({"lumenar"});
  EXPECT_EXIT(
      {
        XawGUI *gui = lumenarStart(args.argc(), args.argv());
        Widget cancel = XtNameToWidget(gui->loadDialog()->box(), "cancelButton");
        if (cancel) XtCallCallbacks(cancel, XtNcallback, nullptr);
        std::exit(7);
      },
      testing::ExitedWithCode(1), "");
}

// The event loop never returns: it runs in a process of its own, which a
// timer ends once the loop has repainted and shown the status (status 3),
// or with what it had done when a deadline that only bounds a failing test
// has passed.  The timer looks again every 20 ms; the loop calls it while it
// waits for events, too.
XawWindow *loopWindow = nullptr;
// Counts the looks that found work outstanding. At 20 ms each, 1500 of them bound the wait to
// about 30 seconds.
int loopLooks = 0;
// Reports through the exit status: 1 for painted plus 2 for the status line, so 3 means both,
// while 1 or 2 after the deadline tells which half was done. It reads the state without processing
// events or repainting, as that would do the loop's work for it.
void judgeLoop(XtPointer, XtIntervalId *) {
  View *view = loopWindow->view();
  String label = nullptr;
  XtVaGetValues(loopWindow->infoLabel(), XtNlabel, &label, nullptr);
  bool painted = !view->fullRepaintPending() && view->damagedColumns()->count() == 0;
  bool status = !view->statusDirty() && label &&
                std::string(label) == "Page Number: 1    Grid Location: ( 1, 1)";
  if ((painted && status) || ++loopLooks > 1500) std::exit((painted ? 1 : 0) + (status ? 2 : 0));
  // An Xt timeout fires once, so it has to be added again for the next look.
  XtAppAddTimeOut(XtWidgetToApplicationContext(loopWindow->shell()), 20, judgeLoop, nullptr);
}

// The damage, the status text and the timer are all put in place before mainLoop(), since nothing
// after that call would run. The text "Test" differs from the line that judgeLoop() waits for, so
// the loop itself must replace it.
TEST_F(LumenarStartTest, TheEventLoopRepaintsAndShowsTheStatusWhenIdle) {
  Args args({"lumenar", "example"});
  EXPECT_EXIT(
      {
        XawGUI *gui = lumenarStart(args.argc(), args.argv());
        loopWindow = gui->windows().get(0);
        loopWindow->view()->setScale(1.0);
        loopWindow->view()->damageRect(0, 0, 400, 400);
        loopWindow->setStatusText("Test");
        XtAppAddTimeOut(gui->appContext(), 20, judgeLoop, nullptr);
        gui->mainLoop();
      },
      testing::ExitedWithCode(3), "");
}

// ---- The application object ----

class XawGUITest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(editorApp().gui, nullptr);
    // gui alone would not do: it is set even when the display could not be opened, and the tests
    // use the shell's display.
    ASSERT_NE(editorApp().top, nullptr);
    gui = editorApp().gui;
  }
  void TearDown() override { velltest::closeAllWindows(); }

  XawGUI *gui = nullptr;
};

TEST_F(XawGUITest, MessagesShowInTheErrorDialog) {
  gui->message("There are objects in the row to be deleted\nPlease move them and try again.");
  editorIdle();
  ASSERT_TRUE(gui->errorDialog()->isUp());
  String label = nullptr;
  XtVaGetValues(gui->errorDialog()->message(), XtNlabel, &label, nullptr);
  EXPECT_STREQ(label,
               "There are objects in the row to be deleted\nPlease move them and try again.");
  // The TearDown() closes views and pops only the load dialog down, so this dialog would stay up
  // for the following tests.
  gui->errorDialog()->popdown();
}

// Closes the two windows one at a time, so that the dialog is seen to stay down while one is left
// and to come up with the last.
TEST_F(XawGUITest, TheLastViewClosedPopsTheLoadDialogUp) {
  XawWindow *first = velltest::openExampleWindow();
  XawWindow *second = velltest::openExampleWindow();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(gui->windows().count(), 2u);
  EXPECT_EQ(gui->windows().get(0), first);
  first->view()->close();
  editorIdle();
  EXPECT_FALSE(gui->loadDialog()->isUp());
  EXPECT_EQ(gui->windows().count(), 1u);
  second->view()->close();
  editorIdle();
  EXPECT_TRUE(gui->loadDialog()->isUp());
  EXPECT_EQ(gui->windows().count(), 0u);
}

TEST_F(XawGUITest, Widget2windowFindsTheWindowOfAnyWidgetInItsShell) {
  XawWindow *window = velltest::openExampleWindow();
  ASSERT_NE(window, nullptr);
  for (Widget w : {window->canvas(), window->findText(), window->shell(), window->zoomButton()})
    EXPECT_EQ(gui->widget2window(w), window) << XtName(w);
  // The load dialog's shell belongs to no window.
  testing::internal::CaptureStdout();
  // A widget in a shell without a window gives null and a line on standard output. That is milder
  // than a null widget, which ends the process.
  EXPECT_EQ(gui->widget2window(gui->loadDialog()->box()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "widget2window failed\n");
}

TEST_F(XawGUITest, ProcessPendingEventsCountsWhatItHandled) {
  // Empties the queue, and the next line confirms it; otherwise leftovers from earlier tests would
  // be added to the count of 3.
  editorIdle();
  EXPECT_EQ(gui->processPendingEvents(), 0);
  XEvent event{};
  // With an empty event mask the server sends the event to the client that created the window,
  // which is this process, so all three come back on the same connection. The format must be 8, 16
  // or 32 for the server to accept the message.
  event.xclient.type = ClientMessage;
  event.xclient.window = XtWindow(gui->topLevel());
  event.xclient.format = 32;
  for (int i = 0; i < 3; ++i)
    XSendEvent(XtDisplay(gui->topLevel()), XtWindow(gui->topLevel()), False, NoEventMask, &event);
  // Once the server has answered, the three events wait in the queue.
  XSync(XtDisplay(gui->topLevel()), False);
  EXPECT_EQ(gui->processPendingEvents(), 3);
  EXPECT_EQ(gui->processPendingEvents(), 0);
}

TEST_F(XawGUITest, QuitWithAModifiedDocumentAsksAndCancelKeepsRunning) {
  XawWindow *window = velltest::openExampleWindow();
  ASSERT_NE(window, nullptr);
  window->view()->document()->setModified();
  // With unsaved changes this call returns and leaves the decision to the dialog. The code 5 is
  // kept until then, which the exitCode() check below reads.
  gui->quit(5);
  editorIdle();
  ASSERT_TRUE(gui->quitDialog()->isUp());
  EXPECT_TRUE(XtIsSensitive(gui->quitDialog()->saveButton()));
  EXPECT_EQ(gui->exitCode(), 5);
  Widget cancel = XtNameToWidget(gui->quitDialog()->box(), "cancelButton");
  ASSERT_NE(cancel, nullptr);
  // Runs the button's callbacks directly, so the test needs neither a pointer position nor
  // simulated input.
  XtCallCallbacks(cancel, XtNcallback, nullptr);
  editorIdle();
  EXPECT_FALSE(gui->quitDialog()->isUp());
  EXPECT_EQ(gui->windows().count(), 1u);
}

// The window is made for this application but not opened through the view list, so it is not among
// those that rmWindow() looks for. The process ends in the child, and the shared application here
// goes on unchanged.
TEST_F(XawGUITest, RemovingAnUnknownWindowIsFatal) {
  XawWindow stranger(gui);
  EXPECT_EXIT(
      {
        stdoutToStderr();
        gui->rmWindow(&stranger);
      },
      testing::ExitedWithCode(1), "VELL: error: rmWindow::no window found\n\n$");
}

TEST_F(XawGUITest, AWidgetOutsideEveryShellIsFatal) {
  EXPECT_EXIT(
      {
        stdoutToStderr();
        gui->widget2window(nullptr);
      },
      testing::ExitedWithCode(1), "VELL: error: window2widget: window not found\n$");
}

// Quitting ends the process: each case in a process of its own.
class XawGUIQuitTest : public XawGUITest {
 protected:
  void SetUp() override {
    // A plain fork would share the parent's X connection, and the child's requests and exit would
    // disturb it. The fresh process opens its own connection when the base SetUp() below calls
    // editorApp(), so the flag is set first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    XawGUITest::SetUp();
  }
  std::string savedFile() { return velltest::tempDir() + "/db/example.exg"; }
};

TEST_F(XawGUIQuitTest, QuitWithoutChangesExitsAtOnceWithTheCode) {
  // The new process repeats the test body up to the death statement, so it has its own example
  // window open when quit() is called.
  XawWindow *window = velltest::openExampleWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EXIT(gui->quit(3), testing::ExitedWithCode(3), "");
}

TEST_F(XawGUIQuitTest, QuitButtonExitsWithoutSaving) {
  // Removes the result of an earlier save, so that the empty read at the end means that this quit
  // did not save.
  std::remove(savedFile().c_str());
  EXPECT_EXIT(
      {
        XawWindow *window = velltest::openExampleWindow();
        window->view()->document()->setModified();
        gui->quit(4);
        XtCallCallbacks(XtNameToWidget(gui->quitDialog()->box(), "quitButton"), XtNcallback,
                        nullptr);
        std::exit(9);
      },
      testing::ExitedWithCode(4), "");
  // Exit status 4 shows that the code given to quit() went through the dialog; 9 would mean that
  // the button's callback returned.
  EXPECT_EQ(velltest::readFile(savedFile()), "");
}

TEST_F(XawGUIQuitTest, SaveThenQuitSavesTheModifiedDocumentsAndExits) {
  // With no old file in place, the content found at the end must come from the save made in the
  // child.
  std::remove(savedFile().c_str());
  EXPECT_EXIT(
      {
        XawWindow *window = velltest::openExampleWindow();
        window->view()->document()->setModified();
        gui->quit(0);
        XtCallCallbacks(gui->quitDialog()->saveButton(), XtNcallback, nullptr);
        std::exit(9);
      },
      testing::ExitedWithCode(0), "");
  // Read after the child has ended, so this also requires that the document was written out before
  // the exit.
  EXPECT_NE(velltest::readFile(savedFile()).find("Workspace"), std::string::npos);
}

}  // namespace
