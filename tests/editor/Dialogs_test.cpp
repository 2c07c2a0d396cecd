// GoogleTest comes before the X headers: Xlib's None macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "editor/Dialogs.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw3d/AsciiText.h>
#include <X11/Xaw3d/Command.h>
#include <X11/Xaw3d/Label.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VellInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/editor/XServer.h"
#include "tests/support/TestEnv.h"

namespace {

// Connection state shared by the tests of this process: the Xt application context and the display
// opened in it. Both stay null until app() first runs.
struct App {
  XtAppContext context = nullptr;
  Display *display = nullptr;
};

// The static instance keeps one connection across tests, so shells, dialogs and the event loop in
// pump() all use the same context and display. XtToolkitInitialize has to run before a context can
// be created.
App &app() {
  static App instance;
  if (!instance.display) {
    XtToolkitInitialize();
    instance.context = XtCreateApplicationContext();
    int argc = 0;
    // A null display name with no arguments to parse makes Xt take the server from the DISPLAY
    // environment variable. The call returns null when no server answers, which the fixture's
    // SetUp asserts against.
    instance.display = XtOpenDisplay(instance.context, nullptr, "dialogTest", "DialogTest", nullptr,
                                     0, &argc, nullptr);
  }
  return instance;
}

// Handles everything the server has to say: a round trip brings in the
// events of every request made so far, and handling them may make new
// requests, so it repeats until a round trip brings nothing.
void pump() {
  App &a = app();
  for (;;) {
    // False keeps the events that the round trip brought in on the queue; True would throw them
    // away before Xt could dispatch them.
    XSync(a.display, False);
    if (!XtAppPending(a.context)) return;
    while (XtAppPending(a.context)) XtAppProcessEvent(a.context, XtIMAll);
  }
}

// Runs the button's callback list directly, with null call data and no pointer event, so it works
// whether or not the button is mapped, and anything the callback does has happened when this
// returns.
void press(Widget button) { XtCallCallbacks(button, XtNcallback, nullptr); }

// The name is looked up relative to the given box, so a plain name finds a direct child. The
// result is null when there is no such child.
Widget child(Widget dialogBox, const char *name) { return XtNameToWidget(dialogBox, name); }

// XtVaGetValues hands back a pointer to text the caller does not own, so it is copied into a
// string that stays valid when the label changes later. A null label reads as an empty string.
std::string labelOf(Widget label) {
  String text = nullptr;
  XtVaGetValues(label, XtNlabel, &text, nullptr);
  return text ? text : "";
}

// XtIsSensitive also takes the ancestors into account: a widget under an insensitive parent counts
// as insensitive.
bool sensitive(Widget w) { return XtIsSensitive(w); }

// Base of the dialog tests. It gives each test an unmapped parent shell, fake pointer and key
// input, and a teardown that destroys the remaining parent shells and drains the event queue.
class DialogTest : public velltest::XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so it has to be
    // checked here before the display is touched. The derived fixtures repeat the check for the
    // same reason.
    if (HasFatalFailure()) return;
    ASSERT_NE(app().display, nullptr);
    parent_ = makeParent("parent");
  }

  // GoogleTest runs TearDown even after a fatal failure in SetUp, so parents_ may be empty and the
  // display null here. The pump handles the events of the destroyed shells so that they don't
  // reach the next test.
  void TearDown() override {
    for (Widget shell : parents_) XtDestroyWidget(shell);
    if (app().display) pump();
  }

  // A realized application shell to hang dialogs from, as the editor's
  // application shell and window shells are.
  Widget makeParent(const char *name) {
    // With mappedWhenManaged False, realizing the shell creates its X window without showing it,
    // so the dialogs get a real parent window that never covers them on screen.
    Widget shell =
        XtVaAppCreateShell(name, "DialogTest", applicationShellWidgetClass, app().display, XtNwidth,
                           1, XtNheight, 1, XtNmappedWhenManaged, False, nullptr);
    XtRealizeWidget(shell);
    // TearDown destroys whatever is in this list, so a test that destroys a shell itself must take
    // it out first.
    parents_.push_back(shell);
    return shell;
  }

  // The pump's round trip makes sure the server has dealt with the move before a dialog that
  // places itself by the pointer is shown.
  void movePointer(int x, int y) {
    input_.moveTo(app().display, x, y);
    pump();
  }

  Widget parent_ = nullptr;
  std::vector<Widget> parents_;
  velltest::FakeInput input_;
};

// ---- widgets ----

TEST_F(DialogTest, EachDialogHasItsShellBoxAndWidgetsInOrder) {
  ErrorDialog error(parent_);
  QuitDialog quit(parent_, nullptr);
  CloseDialog close(parent_, nullptr);
  ScaleDialog scale(parent_, &error, nullptr);
  FindDialog find(parent_, nullptr);
  LoadDialog load(parent_, nullptr);
  struct Case {
    EditorDialog *dialog;
    const char *shell;
    WidgetClass shellClass;
    const char *box;
    // Compared index by index with the box's child list, so the order of the entries matters as
    // much as their names and classes.
    std::vector<std::pair<const char *, WidgetClass>> children;
  } cases[] = {
      {&quit,
       "quit",
       transientShellWidgetClass,
       "quitBox",
       {{"quitMessage", labelWidgetClass},
        {"quitButton", commandWidgetClass},
        {"cancelButton", commandWidgetClass},
        {"saveButton", commandWidgetClass}}},
      {&scale,
       "scale",
       transientShellWidgetClass,
       "scaleBox",
       {{"currScaleMessage", labelWidgetClass},
        {"currScaleText", asciiTextWidgetClass},
        {"altScaleMessage", labelWidgetClass},
        {"altScaleText", asciiTextWidgetClass},
        {"okButton", commandWidgetClass},
        {"cancelButton", commandWidgetClass}}},
      {&find,
       "find",
       topLevelShellWidgetClass,
       "findBox",
       {{"findMessage", labelWidgetClass},
        {"findText", asciiTextWidgetClass},
        {"findButton", commandWidgetClass},
        {"dismissButton", commandWidgetClass}}},
      {&error,
       "error",
       transientShellWidgetClass,
       "errorBox",
       {{"errorMessage", labelWidgetClass}, {"okButton", commandWidgetClass}}},
      {&load,
       "load",
       transientShellWidgetClass,
       "loadBox",
       {{"loadMessage", labelWidgetClass},
        {"loadText", asciiTextWidgetClass},
        {"loadButton", commandWidgetClass},
        {"cancelButton", commandWidgetClass}}},
      {&close,
       "close",
       transientShellWidgetClass,
       "closeBox",
       {{"closeMessage", labelWidgetClass},
        {"closeButton", commandWidgetClass},
        {"cancelButton", commandWidgetClass},
        {"saveButton", commandWidgetClass}}},
  };
  for (const Case &c : cases) {
    Widget shell = c.dialog->shell();
    ASSERT_NE(shell, nullptr) << c.shell;
    EXPECT_STREQ(XtName(shell), c.shell);
    EXPECT_EQ(XtClass(shell), c.shellClass) << c.shell;
    EXPECT_EQ(XtParent(shell), parent_) << c.shell;
    EXPECT_STREQ(XtName(c.dialog->box()), c.box);
    // XtNchildren returns the box's own array, not a copy: it must not be freed, and it is valid
    // only while the children stay as they are.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(c.dialog->box(), XtNchildren, &children, XtNnumChildren, &count, nullptr);
    // This has to be an assertion that stops the test: the loop below indexes the expected list up
    // to count, and a box with extra children would read past its end.
    ASSERT_EQ(count, c.children.size()) << c.shell;
    for (Cardinal i = 0; i < count; ++i) {
      EXPECT_STREQ(XtName(children[i]), c.children[i].first) << c.shell;
      EXPECT_EQ(XtClass(children[i]), c.children[i].second) << c.children[i].first;
    }
  }
}

TEST_F(DialogTest, ADestroyedParentTakesTheShellAlongAndTheDialogKnows) {
  Widget windowShell = makeParent("window");
  auto close = std::make_unique<CloseDialog>(windowShell, nullptr);
  // No event is being dispatched here, so Xt completes the destruction within this call instead of
  // putting it off until a dispatch ends.
  XtDestroyWidget(windowShell);
  // The shell is already gone; left in the list, it would be destroyed a second time in TearDown.
  parents_.pop_back();
  pump();
  EXPECT_EQ(close->shell(), nullptr);
  close->show(true);  // nothing left to show
  EXPECT_FALSE(close->isUp());
  close.reset();  // and nothing to destroy twice
}

// ---- answers ----

TEST_F(DialogTest, QuitAndCloseButtonsPopDownFirstAndAnswerTheirCodes) {
  std::vector<std::pair<int, bool>> answers;  // code, still up when answered
  // The callbacks need to ask their own dialog whether it is up, but they are written before the
  // dialog exists. They go through these pointers, which are set before the first button is
  // pressed.
  QuitDialog *quitPtr = nullptr;
  CloseDialog *closePtr = nullptr;
  QuitDialog quit(parent_, [&](int code) { answers.emplace_back(code, quitPtr->isUp()); });
  CloseDialog close(parent_, [&](int code) { answers.emplace_back(code, closePtr->isUp()); });
  quitPtr = &quit;
  closePtr = &close;
  struct Case {
    EditorDialog *dialog;
    std::function<void()> show;
    const char *button;
    int code;
  } cases[] = {
      {&quit, [&] { quit.show(true); }, "quitButton", 0},
      {&quit, [&] { quit.show(true); }, "cancelButton", 1},
      {&quit, [&] { quit.show(true); }, "saveButton", 2},
      {&close, [&] { close.show(true); }, "closeButton", 0},
      {&close, [&] { close.show(true); }, "cancelButton", 1},
      {&close, [&] { close.show(true); }, "saveButton", 2},
  };
  for (const Case &c : cases) {
    answers.clear();
    c.show();
    pump();
    ASSERT_TRUE(c.dialog->isUp()) << XtName(c.dialog->shell()) << " " << c.button;
    press(child(c.dialog->box(), c.button));
    pump();
    // Comparing the whole list checks three things at once: the callback ran exactly once, with
    // the right code, and after the popdown. For the quit dialog's cancelButton the list must be
    // {1, false}.
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{c.code, false}}))
        << XtName(c.dialog->shell()) << " " << c.button;
    EXPECT_FALSE(c.dialog->isUp());
  }
}

TEST_F(DialogTest, SaveButtonIsSensitiveExactlyWhenTheDocumentCanBeSaved) {
  QuitDialog quit(parent_, nullptr);
  CloseDialog close(parent_, nullptr);
  struct Case {
    bool saveable;
  } cases[] = {{false}, {true}, {false}};
  // The second false shows that a button made sensitive by one show is made insensitive again by
  // the next, so the state can't simply stick.
  for (const Case &c : cases) {
    quit.show(c.saveable);
    EXPECT_EQ(sensitive(quit.saveButton()), c.saveable);
    quit.popdown();
    close.show(c.saveable);
    EXPECT_EQ(sensitive(close.saveButton()), c.saveable);
    EXPECT_TRUE(sensitive(child(close.box(), "closeButton")));
    close.popdown();
  }
}

// The expected outer corner is 10 pixels above and left of the pointer: with the pointer at 400,
// 300 the quit dialog must start at 390, 290.
TEST_F(DialogTest, DialogsPopUpAboveAndLeftOfThePointer) {
  ASSERT_TRUE(input_.ok());
  ErrorDialog error(parent_);
  QuitDialog quit(parent_, nullptr);
  CloseDialog close(parent_, nullptr);
  ScaleDialog scale(parent_, &error, nullptr);
  LoadDialog load(parent_, nullptr);
  struct Case {
    EditorDialog *dialog;
    std::function<void()> show;
    int pointerX, pointerY;
  } cases[] = {
      {&quit, [&] { quit.show(true); }, 400, 300},
      {&close, [&] { close.show(false); }, 250, 120},
      {&error, [&] { error.show("placed"); }, 600, 500},
      {&scale, [&] { scale.show(1, 1); }, 333, 222},
      {&load, [&] { load.show(); }, 120, 80},
  };
  for (const Case &c : cases) {
    // The pointer has to be in place before show, because the position is taken from where it is
    // at that time.
    movePointer(c.pointerX, c.pointerY);
    c.show();
    pump();
    Window shellWindow = XtWindow(c.dialog->shell());
    ASSERT_NE(shellWindow, 0u);
    int x = 0, y = 0;
    Window child;
    // Translating the window's 0, 0 to the root gives its corner inside the border. With a border
    // of 1 and the pointer at 400, x comes out as 391, and taking off the border gives the
    // expected 390.
    XTranslateCoordinates(app().display, shellWindow, DefaultRootWindow(app().display), 0, 0, &x,
                          &y, &child);
    XWindowAttributes attributes;
    XGetWindowAttributes(app().display, shellWindow, &attributes);
    // The window's outer corner, border included.
    EXPECT_EQ(x - attributes.border_width, c.pointerX - 10) << XtName(c.dialog->shell());
    EXPECT_EQ(y - attributes.border_width, c.pointerY - 10) << XtName(c.dialog->shell());
    c.dialog->popdown();
  }
}

TEST_F(DialogTest, ErrorDialogShowsTheTextUntilOk) {
  ErrorDialog error(parent_);
  error.show("Unable to load design");
  pump();
  EXPECT_TRUE(error.isUp());
  EXPECT_EQ(labelOf(error.message()), "Unable to load design");
  // Shown again while still up: the new text must replace the old one without a popdown in
  // between, and the line break must survive.
  error.show("second\nline");
  EXPECT_EQ(labelOf(error.message()), "second\nline");
  press(child(error.box(), "okButton"));
  EXPECT_FALSE(error.isUp());
}

// ---- the scale dialog ----

class ScaleDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    // The scale dialog is given a plain pointer to the error dialog, so the error dialog is
    // created first and, in TearDown, destroyed last. Both go before the base TearDown destroys
    // their parent shell.
    error_ = std::make_unique<ErrorDialog>(parent_);
    scale_ = std::make_unique<ScaleDialog>(
        parent_, error_.get(), [this](double base, double alt) { set_.emplace_back(base, alt); });
  }
  void TearDown() override {
    scale_.reset();
    error_.reset();
    DialogTest::TearDown();
  }

  std::unique_ptr<ErrorDialog> error_;
  std::unique_ptr<ScaleDialog> scale_;
  // The base and alternate pairs that the scale dialog's callback delivered, in order. It stays
  // empty when an answer is refused or cancelled.
  std::vector<std::pair<double, double>> set_;
};

TEST_F(ScaleDialogTest, OpensWithBothScalesInThreeDecimals) {
  struct Case {
    double base, alt;
    const char *baseText, *altText;
  } cases[] = {{1.0, 0.5, "1.000", "0.500"},
               {0.125, 2.0, "0.125", "2.000"},
               {0.0104, 100.0, "0.010", "100.000"}};
  for (const Case &c : cases) {
    scale_->show(c.base, c.alt);
    EXPECT_EQ(dialogFieldText(scale_->currentText()), c.baseText);
    EXPECT_EQ(dialogFieldText(scale_->alternateText()), c.altText);
    scale_->popdown();
  }
}

TEST_F(ScaleDialogTest, OkReadsBothFieldsAsNumbersOrSaysWhichIsNone) {
  const std::string current = "Unable to convert your input for\ncurrent Scale to a number.";
  const std::string alternate = "Unable to convert your input for\nalternate Scale to a number.";
  // A number at the start of the field is enough: " 1.5abc" gives 1.5. Empty text, plain words,
  // nan and the overflowing 1e999 are refused. The current scale is checked first, so "abc" with
  // "xyz" reports only that one. For refused rows the expected numbers are not read.
  struct Case {
    const char *base, *alt;
    bool accepted;
    double expectedBase, expectedAlt;
    std::string message;
  } cases[] = {
      {"2", "0.5", true, 2, 0.5, ""},
      {" 1.5abc", "+.25", true, 1.5, 0.25, ""},
      {"500", "1e-3", true, 500, 0.001, ""},
      {"", "0.5", false, 0, 0, current},
      {"abc", "0.5", false, 0, 0, current},
      {"abc", "xyz", false, 0, 0, current},
      {"1.0", "x", false, 0, 0, alternate},
      {"1.0", "", false, 0, 0, alternate},
      // No scale can use these.
      {"nan", "1", false, 0, 0, current},
      {"1", "1e999", false, 0, 0, alternate},
  };
  for (const Case &c : cases) {
    set_.clear();
    // Showing the dialog fills both fields from its arguments, so the test's own text has to be
    // set afterwards.
    scale_->show(1.0, 0.5);
    setDialogFieldText(scale_->currentText(), c.base);
    setDialogFieldText(scale_->alternateText(), c.alt);
    press(child(scale_->box(), "okButton"));
    pump();
    if (c.accepted) {
      ASSERT_EQ(set_.size(), 1u) << c.base << " / " << c.alt;
      EXPECT_DOUBLE_EQ(set_[0].first, c.expectedBase);
      EXPECT_DOUBLE_EQ(set_[0].second, c.expectedAlt);
      EXPECT_FALSE(scale_->isUp());
      EXPECT_FALSE(error_->isUp());
    } else {
      // One bad field refuses the whole answer: with "1.0" and "x" the valid base is not delivered
      // either.
      EXPECT_TRUE(set_.empty()) << c.base << " / " << c.alt;
      EXPECT_TRUE(scale_->isUp()) << c.base << " / " << c.alt;
      EXPECT_TRUE(error_->isUp()) << c.base << " / " << c.alt;
      EXPECT_EQ(labelOf(error_->message()), c.message) << c.base << " / " << c.alt;
      // The user's text stays for another try.
      EXPECT_EQ(dialogFieldText(scale_->currentText()), c.base);
      // Both dialogs are still up after a refused answer, so they are popped down here to let the
      // next case start clean.
      error_->popdown();
      scale_->popdown();
    }
  }
}

TEST_F(ScaleDialogTest, WithoutAnErrorDialogTheGuiShowsTheConversionError) {
  // The recorder is not passed to the dialog, yet it must receive the message. It is declared
  // first so that it outlives the dialog.
  velltest::RecordingGui gui;
  ScaleDialog alone(parent_, nullptr,
                    [this](double base, double alt) { set_.emplace_back(base, alt); });
  alone.show(1.0, 0.5);
  setDialogFieldText(alone.alternateText(), "none");
  press(child(alone.box(), "okButton"));
  EXPECT_EQ(gui.messages, std::vector<std::string>{
                              "Unable to convert your input for\nalternate Scale to a number."});
  EXPECT_TRUE(alone.isUp());
  EXPECT_TRUE(set_.empty());
}

TEST_F(ScaleDialogTest, CancelChangesNothing) {
  scale_->show(1.0, 0.5);
  setDialogFieldText(scale_->currentText(), "3");
  press(child(scale_->box(), "cancelButton"));
  EXPECT_FALSE(scale_->isUp());
  EXPECT_TRUE(set_.empty());
}

// Two scale dialogs are up at once, and scaleExit() is bound without arguments, so the action can
// only tell which dialog is meant from the field that got the key.
TEST_F(ScaleDialogTest, ReturnInAFieldAnswersOkForTheDialogThatHoldsIt) {
  ASSERT_TRUE(input_.ok());
  Widget otherWindow = makeParent("otherWindow");
  std::vector<std::pair<double, double>> otherSet;
  ScaleDialog other(otherWindow, error_.get(),
                    [&](double base, double alt) { otherSet.emplace_back(base, alt); });
  for (ScaleDialog *dialog : {scale_.get(), &other})
    for (Widget field : {dialog->currentText(), dialog->alternateText()})
      XtOverrideTranslations(field, XtParseTranslationTable("<Key>Return: scaleExit()"));
  // Moving the pointer between the two shows makes the dialogs pop up at different places, here
  // near 90, 90 and 690, 490, so that one does not cover the other's fields.
  movePointer(100, 100);
  scale_->show(1.0, 0.5);
  movePointer(700, 500);
  other.show(2.0, 0.25);
  pump();
  // Only the second field is changed, so the expected pair 2.0 and 0.75 also shows that the
  // untouched first field is read back.
  setDialogFieldText(other.alternateText(), "0.75");
  // Type Return with the pointer over the other dialog's second field.
  int x = 0, y = 0;
  Window childWindow;
  // Turns a point 5 pixels inside the field into root coordinates, which movePointer takes.
  XTranslateCoordinates(app().display, XtWindow(other.alternateText()),
                        DefaultRootWindow(app().display), 5, 5, &x, &y, &childWindow);
  movePointer(x, y);
  // Fake input works with key codes, which depend on the server's keyboard map, so the code for
  // Return is looked up at run time.
  KeyCode returnKey = XKeysymToKeycode(app().display, XK_Return);
  input_.key(app().display, returnKey, true);
  // The release matters too: the server would otherwise go on treating Return as held down.
  input_.key(app().display, returnKey, false);
  pump();
  EXPECT_TRUE(set_.empty());
  EXPECT_TRUE(scale_->isUp());
  ASSERT_EQ(otherSet.size(), 1u);
  EXPECT_DOUBLE_EQ(otherSet[0].first, 2.0);
  EXPECT_DOUBLE_EQ(otherSet[0].second, 0.75);
  EXPECT_FALSE(other.isUp());
}

// ---- the find dialog ----

TEST_F(DialogTest, FindButtonSearchesAndStaysUpDismissPopsDown) {
  std::vector<std::string> searches;
  FindDialog find(parent_, [&](const char *text) { searches.push_back(text); });
  find.show();
  pump();
  EXPECT_TRUE(find.isUp());
  setDialogFieldText(find.text(), "Entity*");
  press(child(find.box(), "findButton"));
  setDialogFieldText(find.text(), "other");
  // Calls the action that a key binding would run, without any key event. It must search just as
  // the button does and leave the dialog up.
  XtCallActionProc(find.text(), "findNotify", nullptr, nullptr, 0);
  EXPECT_EQ(searches, (std::vector<std::string>{"Entity*", "other"}));
  EXPECT_TRUE(find.isUp());
  EXPECT_EQ(dialogFieldText(find.text()), "other");
  press(child(find.box(), "dismissButton"));
  EXPECT_FALSE(find.isUp());
  // Still two searches: dismissing must not send the text left in the field as a third one.
  EXPECT_EQ(searches.size(), 2u);
}

// ---- the load dialog ----

// A window that counts its destruction.
class CountedWindow : public velltest::SilentWindow {
 public:
  // The counter belongs to the test and is only pointed to, so it must outlive the window.
  explicit CountedWindow(int *destroyed) : destroyed_(destroyed) {}
  ~CountedWindow() override { ++*destroyed_; }

 private:
  int *destroyed_;
};

// Runs the load dialog against a real design file. The test owns the view list and counts the
// windows made and destroyed, which shows who owns a window after each answer.
class LoadDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (HasFatalFailure()) return;
    // The quiet setting lives in the shared VELL object, so the old value is kept here and put
    // back in TearDown for the tests that follow.
    wasQuiet_ = VELL.isQuiet();
    VELL.quiet(true);
    VELL.initialize();
    // From here on the current view list is a member of this fixture, so TearDown has to unset it
    // before the fixture is destroyed.
    setCurrentViewList(&views_);
    std::string tiny =
        velltest::readFile(velltest::sourceDir() + "/tests/schemas/fixtures/tiny.vell");
    ASSERT_FALSE(tiny.empty());
    // The fixture design is copied into the db directory under the test's temporary directory,
    // where the tests then open it by its bare name, tiny.vell.
    ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/db/tiny.vell", tiny));
    // The dialog calls this factory when it needs a window and gets ownership of the result. Each
    // call adds one to made_, and the window adds one to destroyed_ when it dies.
    load_ = std::make_unique<LoadDialog>(parent_, [this]() {
      ++made_;
      return std::unique_ptr<WindowInterface>(std::make_unique<CountedWindow>(&destroyed_));
    });
  }
  // The order matters: the views are closed while their list is still the current one, and the
  // parent shells go last. The loop ends only because closing a view takes it off the list.
  void TearDown() override {
    load_.reset();
    while (View *view = views_.last()) view->close();
    setCurrentViewList(nullptr);
    VELL.quiet(wasQuiet_);
    DialogTest::TearDown();
  }

  velltest::RecordingGui gui_;
  ListOfView views_;
  std::unique_ptr<LoadDialog> load_;
  int made_ = 0;
  int destroyed_ = 0;
  bool wasQuiet_ = false;
};

TEST_F(LoadDialogTest, ADesignThatOpensPopsTheDialogDownAndItsViewKeepsTheWindow) {
  struct Case {
    const char *how;
    std::function<void(LoadDialog &)> answer;
  } cases[] = {
      {"load button", [](LoadDialog &d) { press(child(d.box(), "loadButton")); }},
      {"Return in the field",
       [](LoadDialog &d) { XtCallActionProc(d.text(), "loadNotify", nullptr, nullptr, 0); }},
  };
  for (const Case &c : cases) {
    while (View *view = views_.last()) view->close();
    // Closing the previous case's view destroys its window and raises destroyed_, so the counters
    // are reset after that loop and not before it.
    made_ = destroyed_ = 0;
    load_->show();
    pump();
    ASSERT_TRUE(load_->isUp());
    setDialogFieldText(load_->text(), "tiny.vell");
    c.answer(*load_);
    pump();
    EXPECT_EQ(views_.count(), 1u) << c.how;
    EXPECT_EQ(made_, 1) << c.how;
    EXPECT_EQ(destroyed_, 0) << c.how << ": the view owns the window now";
    ASSERT_NE(views_.last(), nullptr);
    EXPECT_EQ(views_.last()->window() != nullptr, true);
    EXPECT_FALSE(load_->isUp()) << c.how;
    EXPECT_EQ(dialogFieldText(load_->text()), "") << c.how;
  }
  // The view owned the window all along: closing it takes destroyed_ from 0 to 1.
  views_.last()->close();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(LoadDialogTest, ADesignThatDoesNotOpenKeepsTheDialogUpForAnotherName) {
  load_->show();
  pump();
  setDialogFieldText(load_->text(), "nosuch.vell");
  press(child(load_->box(), "loadButton"));
  pump();
  EXPECT_EQ(views_.count(), 0u);
  EXPECT_TRUE(load_->isUp());
  EXPECT_EQ(dialogFieldText(load_->text()), "");
  // The window is made even though the design fails to open, so made_ and destroyed_ must both be
  // 1: the dialog has to get rid of a window that no view took over.
  EXPECT_EQ(made_, 1);
  EXPECT_EQ(destroyed_, 1) << "the unused window is not leaked";
  EXPECT_EQ(gui_.messages, std::vector<std::string>{"Unable to load design"});
}

TEST_F(LoadDialogTest, CancelWithAWindowOpenOnlyPopsDown) {
  // The dialog has not been shown yet; pressing the button through its callbacks still loads the
  // design. This gives the open view that the cancel below depends on.
  setDialogFieldText(load_->text(), "tiny.vell");
  press(child(load_->box(), "loadButton"));
  ASSERT_EQ(views_.count(), 1u);
  load_->show();
  setDialogFieldText(load_->text(), "half typed");
  press(child(load_->box(), "cancelButton"));
  pump();
  EXPECT_FALSE(load_->isUp());
  EXPECT_EQ(views_.count(), 1u);
  EXPECT_EQ(dialogFieldText(load_->text()), "");
}

// The counterpart of the test above: with no view in the list, cancelling ends the process with
// status 1, so it has to run in a child process.
TEST_F(LoadDialogTest, CancelWithNoWindowOpenEndsTheProgram) {
  // The child opens its own connection to the server.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        load_->show();
        press(child(load_->box(), "cancelButton"));
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
