// The editor window on the example diagram, under the test program's own X
// server: its widgets, menus, palette, pointer counting, drawing by scale,
// scrollbars, status line, busy overlay and dialogs.
// GoogleTest comes before the X headers: Xlib's None macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "diagram/AfmFontSrv.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/FontSrv.h"
#include "diagram/ListOfView.h"
#include "diagram/Tool.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "editor/CanvasP.h"
#include "editor/Dialogs.h"
#include "editor/XawGUI.h"
#include "editor/XawWindow.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xaw3d/AsciiText.h>
#include <X11/Xaw3d/Box.h>
#include <X11/Xaw3d/CommandP.h>
#include <X11/Xaw3d/Form.h>
#include <X11/Xaw3d/Label.h>
#include <X11/Xaw3d/MenuButton.h>
#include <X11/Xaw3d/Scrollbar.h>
#include <X11/Xaw3d/SimpleMenu.h>
#include <X11/Xaw3d/SmeBSB.h>
#include <X11/Xaw3d/SmeLine.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/editor/XServer.h"
#include "tests/support/TestEnv.h"

// The shared editor application of this test program (XawGUI_test.cpp).
namespace velltest {
// The functions of this namespace are declared here by hand, so their signatures have to stay the
// same as the definitions the linker finds.
XawGUI *editorGui();
void editorIdle();
XawWindow *openExampleWindow();
void closeAllWindows();
}  // namespace velltest

namespace {

using velltest::editorIdle;

// Each test gets a new fixture object and its own window on the example diagram. The pointers are
// borrowed from the GUI and the window: they are set in SetUp, nothing here deletes them, and they
// are not to be used once TearDown has closed the windows.
class XawWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so the bodies may use the
    // pointers without checking them again. TearDown still runs after such a failure.
    ASSERT_FALSE(velltest::xServerDisplay().empty());
    gui = velltest::editorGui();
    ASSERT_NE(gui, nullptr);
    window = velltest::openExampleWindow();
    ASSERT_NE(window, nullptr);
    view = window->view();
    document = view->document();
    display = XtDisplay(window->shell());
  }
  // Tests that open a second window, such as the newView one, leave it up and rely on this call to
  // close it.
  void TearDown() override { velltest::closeAllWindows(); }

  // The path is dotted and relative to the shell, as in "main.titleBar.tools". XtNameToWidget also
  // looks through popup children, which is how the dialog shells "scale", "find" and "close" are
  // found. The result is null when nothing matches.
  Widget child(const char *path) { return XtNameToWidget(window->shell(), path); }

  // The first box whose label, without its prefix, is the name.
  Box *boxNamed(const char *name) {
    // Walks the document's objects in list order, skips null entries and those that are not boxes,
    // and returns the first match. Without a match the result is null, so callers assert on it
    // before they use the box.
    ListOfGraphic *objects = document->objects();
    for (uint32_t i = 0; objects && i < objects->count(); ++i) {
      Graphic *g = objects->get(int(i));
      if (!g || !g->isBox()) continue;
      Box *box = static_cast<Box *>(g);
      std::string label = box->label();
      if (std::strcmp(stripNamePrefix(label.c_str()), name) == 0) return box;
    }
    return nullptr;
  }

  // Reads the canvas widget's private record, which is why CanvasP.h is included. The drawing
  // tests look at this pixmap and not at the window, whose pixels could be hidden by another
  // window.
  Pixmap pixmap() { return reinterpret_cast<CanvasWidget>(window->canvas())->canvas.pixmap; }

  unsigned long pixelAt(int x, int y) {
    // X requires the rectangle to lie wholly inside the pixmap and raises BadMatch otherwise. The
    // same holds for inkIn, so the areas passed by the tests must fit the canvas.
    XImage *image = XGetImage(display, pixmap(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
  }

  // Pixels of the rectangle that differ from the background.
  int inkIn(int x, int y, int w, int h) {
    XImage *image = XGetImage(display, pixmap(), x, y, w, h, AllPlanes, ZPixmap);
    // The -1 tells a failed read from an empty area, which gives 0. A test that expects no ink
    // therefore fails when the image could not be read.
    if (!image) return -1;
    unsigned long white = WhitePixelOfScreen(XtScreen(window->canvas()));
    int ink = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (XGetPixel(image, i, j) != white) ++ink;
    XDestroyImage(image);
    return ink;
  }

  void clearCanvas() {
    // Erases the visible area, then waits in XSync until the server has carried the erase out.
    // What a test draws next is then the only ink it counts.
    window->eraseRect(0, 0, window->width(), window->height());
    XSync(display, False);
  }

  // Command has no public resource for its set state, so the flag is read from the private record
  // declared in CommandP.h.
  bool isSet(Widget command) { return reinterpret_cast<CommandWidget>(command)->command.set; }

  String labelOf(Widget w) {
    // Xt hands back the widget's own string and not a copy. It must not be freed, and it may be
    // gone after the label is changed. The status text test uses this to compare addresses.
    String label = nullptr;
    XtVaGetValues(w, XtNlabel, &label, nullptr);
    return label;
  }

  XawGUI *gui = nullptr;
  XawWindow *window = nullptr;
  View *view = nullptr;
  Workspace *document = nullptr;
  Display *display = nullptr;
};

// ---- Widgets and menus ----

struct WidgetCase {
  // The path is relative to the window's shell, as child() expects.
  const char *path;
  // This is the address of the toolkit's class variable. The test dereferences it and compares
  // class pointers for equality, so a subclass does not pass for its parent: a MenuButton, which
  // derives from Command, would fail where commandWidgetClass is expected.
  WidgetClass *klass;
};

TEST_F(XawWindowTest, AttachBuildsTheNamedWidgetTree) {
  EXPECT_STREQ(XtName(window->shell()), "example");
  EXPECT_EQ(XtClass(window->shell()), topLevelShellWidgetClass);
  EXPECT_EQ(XtParent(window->shell()), gui->topLevel());
  const WidgetCase cases[] = {
      {"main", &formWidgetClass},
      {"main.titleBar", &boxWidgetClass},
      {"main.titleBar.tools", &boxWidgetClass},
      {"main.titleBar.buttons", &boxWidgetClass},
      {"main.findMessage", &labelWidgetClass},
      {"main.findText", &asciiTextWidgetClass},
      {"main.scrolled", &formWidgetClass},
      {"main.infoLabel", &labelWidgetClass},
      {"main.titleBar.buttons.file", &menuButtonWidgetClass},
      {"main.titleBar.buttons.newView", &commandWidgetClass},
      {"main.titleBar.buttons.find", &commandWidgetClass},
      {"main.titleBar.buttons.scale", &menuButtonWidgetClass},
      {"main.titleBar.buttons.color", &menuButtonWidgetClass},
      {"main.titleBar.buttons.docSize", &menuButtonWidgetClass},
      {"main.scrolled.horiz", &scrollbarWidgetClass},
      {"main.scrolled.vert", &scrollbarWidgetClass},
      {"main.scrolled.canvas", &canvasWidgetClass},
      {"main.scale_menu", &simpleMenuWidgetClass},
      {"main.doc_size_menu", &simpleMenuWidgetClass},
      {"main.file_menu", &simpleMenuWidgetClass},
      {"main.colors_menu", &simpleMenuWidgetClass},
      {"scale", &transientShellWidgetClass},
      {"find", &topLevelShellWidgetClass},
      {"close", &transientShellWidgetClass},
  };
  // The assertion on null stops the test at the first missing widget, because XtClass on a null
  // widget would crash.
  for (const WidgetCase &c : cases) {
    Widget w = child(c.path);
    ASSERT_NE(w, nullptr) << c.path;
    EXPECT_EQ(XtClass(w), *c.klass) << c.path;
  }
  // The palette, in order.
  WidgetList tools = nullptr;
  Cardinal count = 0;
  // Xt returns the composite's own child array, so it is read but not freed. The names come out in
  // the order of that array, which the comparison below fixes as the palette order.
  XtVaGetValues(child("main.titleBar.tools"), XtNchildren, &tools, XtNnumChildren, &count, nullptr);
  std::vector<std::string> names;
  for (Cardinal i = 0; i < count; ++i) names.push_back(XtName(tools[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"createTack_button", "boxResize_button",
                                             "layoutBox_button", "tweakLabel_button",
                                             "zoomView_button", "pageRefNavigation_button",
                                             "createPageRef_button", "deleteObj_button"}));
  for (Cardinal i = 0; i < count; ++i) {
    Widget tool = tools[i];
    Pixmap bitmap = 0;
    // A bitmap of 0 would mean that the button shows its text label. The geometry is asked from
    // the server, so the size checked is that of the pixmap really made there.
    XtVaGetValues(tool, XtNbitmap, &bitmap, nullptr);
    ASSERT_NE(bitmap, 0u) << XtName(tool);
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    XGetGeometry(display, bitmap, &root, &x, &y, &w, &h, &border, &depth);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 40u);
  }
}

struct MenuCase {
  // The menus are children of the main form, not of the buttons that open them, hence paths such
  // as "main.scale_menu".
  const char *menu;
  // The position in this list is the number in the widget's name, and a separator uses up a number
  // too. In the scale menu the separator is entry6, so "Any Scale..." is entry7. The later tests
  // pick entries by these numbers.
  std::vector<const char *> entries;  // null for a separator
};

TEST_F(XawWindowTest, TheFourMenusHoldTheirEntriesInOrder) {
  const MenuCase cases[] = {
      {"main.scale_menu",
       {"2.0    (double size)", "1.0      (full size)", "0.5      (half size)",
        "0.25  (quarter size)", "0.125   (1/8th size)", " Fit all on screen.", nullptr,
        "Any Scale..."}},
      {"main.doc_size_menu", {"Add Row", "Add Column", nullptr, "Delete Row", "Delete Column"}},
      {"main.file_menu", {"Save        ", "Close", nullptr, "Open...", "Exit..."}},
      {"main.colors_menu",
       {"No Color (Black)", "Color 1 (Blue)", "Color 2 (Green)", "Color 3 (Red)",
        "Color 4 (Medium Gray)", "Working Set Color"}},
  };
  for (const MenuCase &c : cases) {
    Widget menu = child(c.menu);
    ASSERT_NE(menu, nullptr) << c.menu;
    // The popup menus of the view have a child named "line" below their title. These four menus
    // must not have one.
    EXPECT_EQ(XtNameToWidget(menu, "line"), nullptr) << c.menu;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      std::string name = "entry" + std::to_string(i);
      Widget entry = XtNameToWidget(menu, name.c_str());
      ASSERT_NE(entry, nullptr) << c.menu << " " << name;
      if (!c.entries[i]) {
        EXPECT_EQ(XtClass(entry), smeLineObjectClass) << c.menu << " " << name;
      } else {
        EXPECT_EQ(XtClass(entry), smeBSBObjectClass) << c.menu << " " << name;
        EXPECT_STREQ(labelOf(entry), c.entries[i]) << c.menu << " " << name;
      }
    }
    // Looks for the name one past the last entry, so that a surplus entry fails the test. For the
    // scale menu with its eight entries this is entry8.
    std::string past = "entry" + std::to_string(c.entries.size());
    EXPECT_EQ(XtNameToWidget(menu, past.c_str()), nullptr) << c.menu;
  }
}

// ---- Showing, palette and buttons ----

TEST_F(XawWindowTest, ShowSetsTheZoomToolAndFitsTheDiagram) {
  // Mode 6 is the one the zoomView button stands for, as the table of palette buttons further down
  // shows.
  EXPECT_EQ(window->currentMode(), 6);
  EXPECT_EQ(window->currentToolButton(), window->zoomButton());
  EXPECT_TRUE(isSet(window->zoomButton()));
  // The smaller of the two ratios is taken so that the diagram fits both ways. A window of 600 by
  // 400 and a document of 1200 by 1000 give min(0.5, 0.4) = 0.4.
  double fit = std::min(window->width() / document->width(), window->height() / document->height());
  EXPECT_DOUBLE_EQ(view->scale(), fit);
  EXPECT_GT(window->width(), 0);
}

struct ToolCase {
  const char *button;
  // The modes follow the palette order from 2 on: createTack, the first button, gives 2 and
  // deleteObj, the eighth, gives 9.
  int mode;
};

TEST_F(XawWindowTest, EachPaletteButtonChoosesItsMode) {
  const ToolCase cases[] = {
      {"createTack_button", 2},    {"boxResize_button", 3}, {"layoutBox_button", 4},
      {"tweakLabel_button", 5},    {"zoomView_button", 6},  {"pageRefNavigation_button", 7},
      {"createPageRef_button", 8}, {"deleteObj_button", 9},
  };
  for (const ToolCase &c : cases) {
    // Each case starts from mode 0, which belongs to none of the buttons. Without this the
    // zoomView case could pass merely because mode 6 is already set when the window is shown.
    window->setMode(0);
    std::string path = std::string("main.titleBar.tools.") + c.button;
    // Calls the button's callbacks directly with null call data. No pointer event and none of the
    // palette's radio actions take part, so this checks the callback alone.
    XtCallCallbacks(child(path.c_str()), XtNcallback, nullptr);
    EXPECT_EQ(window->currentMode(), c.mode) << c.button;
  }
}

TEST_F(XawWindowTest, AnUnknownButtonCodeOnlyWarns) {
  // The warning goes to stdout, not stderr. The capture has to start before the call, and the mode
  // must still be the one set when the window was shown.
  testing::internal::CaptureStdout();
  window->button(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning: ExpressEditor::button no such button\n");
  EXPECT_EQ(window->currentMode(), 6);
}

TEST_F(XawWindowTest, ThePaletteBehavesAsRadioButtons) {
  Widget layout = child("main.titleBar.tools.layoutBox_button");
  Widget tweak = child("main.titleBar.tools.tweakLabel_button");
  Widget zoom = window->zoomButton();
  // The actions want an event pointer. A zeroed event is enough here because the press and the
  // release are expressed by the names of the actions.
  XEvent event{};
  // Press and release on the layout button: it becomes the only set one.
  XtCallActionProc(layout, const_cast<String>("myStart"), &event, nullptr, 0);
  // The actions come in the order a click brings them: myStart on the press, mySet on the release.
  // Only after mySet is the layout button the current tool.
  XtCallActionProc(layout, const_cast<String>("mySet"), &event, nullptr, 0);
  EXPECT_EQ(window->currentToolButton(), layout);
  EXPECT_TRUE(isSet(layout));
  EXPECT_FALSE(isSet(zoom));
  // Pressing the tweak button and leaving it before the release cancels.
  XtCallActionProc(tweak, const_cast<String>("myStart"), &event, nullptr, 0);
  // The press alone already shows the button as set, although the current tool has not changed
  // yet.
  EXPECT_TRUE(isSet(tweak));
  XtCallActionProc(tweak, const_cast<String>("myReset"), &event, nullptr, 0);
  EXPECT_FALSE(isSet(tweak));
  // A release that comes after myReset must not choose the tool: the cancelled press leaves layout
  // both current and set.
  XtCallActionProc(tweak, const_cast<String>("mySet"), &event, nullptr, 0);
  EXPECT_EQ(window->currentToolButton(), layout);
  EXPECT_TRUE(isSet(layout));
  EXPECT_EQ(toolPaletteState().armed, 1);
  EXPECT_EQ(toolPaletteState().pressed, 0);
  // Leaving the current button keeps it set.
  XtCallActionProc(layout, const_cast<String>("myReset"), &event, nullptr, 0);
  EXPECT_TRUE(isSet(layout));
}

TEST_F(XawWindowTest, NewViewOpensASecondWindowOnTheSameDocument) {
  XtCallCallbacks(child("main.titleBar.buttons.newView"), XtNcallback, nullptr);
  editorIdle();
  // The new window is added behind the first one, so index 1 is the second window and index 0 is
  // still the fixture's. Both show the same document, which now counts two views.
  ASSERT_EQ(gui->windows().count(), 2u);
  XawWindow *second = gui->windows().get(1);
  ASSERT_NE(second->view(), nullptr);
  EXPECT_EQ(second->view()->document(), document);
  EXPECT_EQ(document->views().size(), 2u);
  EXPECT_NE(second->shell(), window->shell());
}

TEST_F(XawWindowTest, TheFindButtonAndReturnCentreOnTheNamedBox) {
  Box *person = boxNamed("person");
  ASSERT_NE(person, nullptr);
  EXPECT_FALSE(person->isSelected());
  // The trailing star is a wildcard: "pers*" has to find the box named "person".
  setDialogFieldText(window->findText(), "pers*");
  XtCallCallbacks(child("main.titleBar.buttons.find"), XtNcallback, nullptr);
  EXPECT_TRUE(person->isSelected());
  EXPECT_EQ(document->highlightColour(), 3);
  // Return in the field runs the same search through the findIt action.
  Box *company = boxNamed("company");
  ASSERT_NE(company, nullptr);
  setDialogFieldText(window->findText(), "company");
  XEvent event{};
  XtCallActionProc(window->findText(), const_cast<String>("findIt"), &event, nullptr, 0);
  EXPECT_TRUE(company->isSelected());
  // A new search replaces the selection of the one before it and does not add to it.
  EXPECT_FALSE(person->isSelected());
}

// ---- Pointer input ----

struct ClickStep {
  // The first four fields are the input of ClickCounter::event. The expected result is written as
  // passed, mode, clicks, modifiers: {true, 1, 2, 0} is a press or release passed on in mode 1 as
  // a second click without modifier keys.
  unsigned button;
  unsigned long time;
  bool release;
  unsigned state;
  PointerPress expected;
};

void runClicks(const char *name, const std::vector<ClickStep> &steps) {
  // One counter lives through all steps of a call, so the result of a step depends on those before
  // it. Each call starts with a new counter, which keeps the sequences apart.
  ClickCounter counter;
  for (size_t i = 0; i < steps.size(); ++i) {
    const ClickStep &s = steps[i];
    // The last two arguments are the mode reported for button 2 and the multi-click time in
    // milliseconds. Button 1 is reported as mode 1 in the cases below, button 2 as the 7 passed
    // here.
    PointerPress got = counter.event(s.button, s.time, s.release, s.state, 7, 300);
    EXPECT_EQ(got.passed, s.expected.passed) << name << " step " << i;
    EXPECT_EQ(got.mode, s.expected.mode) << name << " step " << i;
    EXPECT_EQ(got.clicks, s.expected.clicks) << name << " step " << i;
    EXPECT_EQ(got.modifiers, s.expected.modifiers) << name << " step " << i;
  }
}

TEST(ClickCounter, CountsMultipleClicksWithinTheMultiClickTime) {
  // The second press comes 300 ms after the first, just the limit, and still counts as 2. A
  // release reports 0 clicks but does not interrupt the count.
  runClicks("double click", {{1, 1000, false, 0, {true, 1, 1, 0}},
                             {1, 1050, true, 0, {true, 1, 0, 0}},
                             {1, 1300, false, 0, {true, 1, 2, 0}},
                             {1, 1350, true, 0, {true, 1, 0, 0}}});
  // The press at 1351 is 351 ms after the first press and 301 ms after the release. That is over
  // the limit of 300 by either measure, so the count starts again at 1.
  runClicks("slow second click", {{1, 1000, false, 0, {true, 1, 1, 0}},
                                  {1, 1050, true, 0, {true, 1, 0, 0}},
                                  {1, 1351, false, 0, {true, 1, 1, 0}}});
  // Button 2 follows within 10 ms of button 1's release, yet starts at 1, because the count
  // belongs to one button. Its own second press 20 ms after the first then gives 2.
  runClicks("button 2 after button 1", {{1, 1000, false, 0, {true, 1, 1, 0}},
                                        {1, 1010, true, 0, {true, 1, 0, 0}},
                                        {2, 1020, false, 0, {true, 7, 1, 0}},
                                        {2, 1030, true, 0, {true, 7, 0, 0}},
                                        {2, 1040, false, 0, {true, 7, 2, 0}}});
  runClicks("triple click", {{1, 0, false, 0, {true, 1, 1, 0}},
                             {1, 10, true, 0, {true, 1, 0, 0}},
                             {1, 20, false, 0, {true, 1, 2, 0}},
                             {1, 30, true, 0, {true, 1, 0, 0}},
                             {1, 40, false, 0, {true, 1, 3, 0}}});
}

TEST(ClickCounter, MapsModifiersOfPressesAndDropsOtherButtons) {
  // Shift gives 1, Control 2 and both together 3. The presses are thousands of milliseconds apart
  // so that each counts as a single click. The last step shows that a release reports no modifiers
  // even while the keys are held.
  runClicks("modifiers", {{1, 0, false, ShiftMask, {true, 1, 1, 1}},
                          {1, 5000, false, ControlMask, {true, 1, 1, 2}},
                          {2, 9000, false, ShiftMask | ControlMask, {true, 7, 1, 3}},
                          {2, 9010, true, ShiftMask | ControlMask, {true, 7, 0, 0}}});
  // Button 3 still counts: a button-1 press right after it starts at 1.
  runClicks("button 3", {{3, 0, false, 0, {false, 0, 0, 0}},
                         {3, 10, true, 0, {false, 0, 0, 0}},
                         {1, 20, false, 0, {true, 1, 1, 0}}});
}

TEST_F(XawWindowTest, AButtonOnePressOnABoxSelectsIt) {
  Box *person = boxNamed("person");
  ASSERT_NE(person, nullptr);
  // The scale is set and the idle pass run before the pointer position is computed, because
  // toDeviceX and toDeviceY depend on the view's scale and origin.
  view->setScale(1.0);
  editorIdle();
  XEvent event{};
  event.xbutton.type = ButtonPress;
  event.xbutton.button = 1;
  event.xbutton.time = 5000;
  // The event carries device pixels while the box knows document coordinates. The middle of the
  // box is converted, so the press is well inside its border.
  event.xbutton.x = int(view->toDeviceX(person->xloc() + person->width() / 2));
  event.xbutton.y = int(view->toDeviceY(person->yloc() + person->height() / 2));
  window->buttonEvent(&event, false);
  // The release reuses the event with the same position, so there is no drag in between. The
  // selection and the modified state both come from the click alone.
  event.xbutton.type = ButtonRelease;
  window->buttonEvent(&event, true);
  EXPECT_TRUE(person->isSelected());
  EXPECT_TRUE(document->isModified());
}

// ---- Drawing ----

struct TextCase {
  double scale;
  bool text;  // the text itself, else a line of its width
  bool drawn;
};

TEST_F(XawWindowTest, BoxTextIsTextAtFullScaleALineWhenSmallAndNothingBelowAQuarter) {
  // The cases sit on and around two limits: glyphs from scale 1 up, a line from 0.25 up to below
  // 1, and nothing below 0.25. The 0.25 case shows that the lower limit itself still draws.
  const TextCase cases[] = {{2.0, true, true},
                            {1.0, true, true},
                            {0.5, false, true},
                            {0.25, false, true},
                            {0.2, false, false}};
  const char *label = "employee";
  const double x = 40, y = 60, w = 300, h = 30;
  for (const TextCase &c : cases) {
    view->setZoom(c.scale, 1.0);
    // Clearing comes after the zoom change, so that nothing left on the canvas from before is
    // counted as ink of the label.
    clearCanvas();
    window->drawTextInBox(0, x, y, w, h, label);
    XSync(display, False);
    // The area is larger than the box, which spans 40 to 340 across, so ink outside the box is
    // counted as well and shows up in the comparisons below.
    int ink = inkIn(0, 0, 400, 120);
    if (!c.drawn) {
      EXPECT_EQ(ink, 0) << c.scale;
      continue;
    }
    if (c.text) {
      // Glyphs reach above and below their vertical centre.
      EXPECT_GT(inkIn(0, 0, 400, int(y)), 0) << c.scale;
      EXPECT_GT(inkIn(0, int(y) + 1, 400, 40), 0) << c.scale;
      continue;
    }
    // The line is as long as the text would be at this scale: at scale 0.5 the width is asked for
    // size 5. It is centred in the box, so a width of 20 would start it at 40 + (300 - 20) / 2 =
    // 180.
    int tw = floorToInt(document->fontServer()->textWidth(label, 10 * c.scale));
    int x0 = floorToInt(x + (w - tw) / 2);
    // The ink of the whole area equals that of a strip one pixel high and tw + 1 wide, so the line
    // lies at exactly this place and nothing else is drawn. The extra pixel leaves room for the
    // line's end point.
    EXPECT_EQ(ink, inkIn(x0, int(y), tw + 1, 1)) << c.scale;
    EXPECT_GE(ink, tw) << c.scale;
    EXPECT_NE(pixelAt(x0, int(y)), WhitePixelOfScreen(XtScreen(window->canvas()))) << c.scale;
  }
}

TEST_F(XawWindowTest, ASmallLabelLineIsCutToTheBoxWidth) {
  view->setZoom(0.5, 1.0);
  clearCanvas();
  const char *label = "a_rather_long_entity_name_for_a_box";
  int tw = floorToInt(document->fontServer()->textWidth(label, 5));
  // Guards the premise of the test: the text must be wider than the box of 20, or there would be
  // nothing to cut.
  ASSERT_GT(tw, 20);
  window->drawTextInBox(0, 100, 50, 20, 10, label);
  XSync(display, False);
  // The box starts at 100 and is 20 wide, so the line may cover columns 100 to 120, which are 21
  // pixels in row 50. The two checks after it look at the columns left and right of the box on
  // their own.
  EXPECT_EQ(inkIn(0, 0, 400, 120), inkIn(100, 50, 21, 1));
  EXPECT_EQ(inkIn(0, 0, 99, 120), 0);
  EXPECT_EQ(inkIn(122, 0, 278, 120), 0);
}

TEST_F(XawWindowTest, RelationTextStartsAtItsPointOrBecomesALine) {
  const char *label = "employer";
  const int x = 50, y = 40;
  unsigned long white = WhitePixelOfScreen(XtScreen(window->canvas()));
  // Two scales with glyphs, one with a line and one below the limit of 0.25, the same limits as
  // for box text. The placing differs: there is no box here to centre in.
  for (double scale : {2.0, 1.0, 0.5, 0.2}) {
    view->setZoom(scale, 1.0);
    clearCanvas();
    window->drawTextAt(0, x, y, label);
    XSync(display, False);
    int ink = inkIn(0, 0, 400, 120);
    if (scale < 0.25) {
      EXPECT_EQ(ink, 0) << scale;
    } else if (scale >= 1) {
      // The point is the text's top left corner.
      EXPECT_GT(ink, 0) << scale;
      // Rows 0 to 39 and, in the next check, columns 0 to 49 must stay empty. Together they fix
      // the point (50, 40) as the upper left limit of the glyphs.
      EXPECT_EQ(inkIn(0, 0, 400, y), 0) << scale;
      EXPECT_EQ(inkIn(0, 0, x, 120), 0) << scale;
    } else {
      int tw = floorToInt(document->fontServer()->textWidth(label, 10 * scale));
      // Unlike box text, the line starts at x itself and runs tw pixels to the right in row y.
      EXPECT_EQ(ink, inkIn(x, y, tw + 1, 1)) << scale;
      EXPECT_NE(pixelAt(x + tw / 2, y), white) << scale;
    }
  }
}

struct ScrollCase {
  // The old and the new origin of the view, then the shift of the picture that is expected from
  // them.
  double oldX, oldY, newX, newY;
  double dx, dy;
};

TEST_F(XawWindowTest, ScrollContentsShiftsByTheFlooredDifference) {
  // Each origin is floored first and the new one subtracted from the old. From 0 to 10.7 gives 0 -
  // 10 = -10, where flooring the difference would give -11. From -0.5 to 0.5 gives -1 - 0 = -1,
  // where cutting off the decimals would give 0.
  const ScrollCase cases[] = {
      {0, 0, 10.7, 0, -10, 0},
      {20.2, 30.9, 0, 0, 20, 30},
      {5.5, 5.5, 5.9, 105.1, 0, -100},
      {-0.5, 0, 0.5, 0, -1, 0},
  };
  for (const ScrollCase &c : cases) {
    // The preset 99 appears in none of the expected results, so a shift of 0 passes only if it was
    // really written.
    double dx = 99, dy = 99;
    window->scrollContents(c.oldX, c.oldY, c.newX, c.newY, dx, dy, false);
    EXPECT_EQ(dx, c.dx) << c.oldX << "," << c.oldY << " -> " << c.newX << "," << c.newY;
    EXPECT_EQ(dy, c.dy) << c.oldX << "," << c.oldY << " -> " << c.newX << "," << c.newY;
  }
}

TEST_F(XawWindowTest, ScrollContentsMovesThePictureOnlyWhenAskedTo) {
  clearCanvas();
  // A small circle around (50, 50) is the mark that is followed. The assertion after it makes sure
  // that it was drawn before its movement is judged.
  window->fillCircle(0, 0, 50, 50, 3);
  XSync(display, False);
  ASSERT_GT(inkIn(46, 46, 9, 9), 0);
  double dx, dy;
  // With the last argument false only the shift is computed. The mark must still be in its old
  // place afterwards.
  window->scrollContents(100, 100, 100, 100 + 40, dx, dy, false);
  XSync(display, False);
  EXPECT_GT(inkIn(46, 46, 9, 9), 0);
  // The origin goes from 100 to 70, so dx is 100 - 70 = 30 and the picture moves right. The mark
  // around x = 50 has to turn up around x = 80, inside columns 76 to 84.
  window->scrollContents(100, 100, 100 - 30, 100, dx, dy, true);
  XSync(display, False);
  EXPECT_EQ(dx, 30);
  EXPECT_GT(inkIn(76, 46, 9, 9), 0);
}

// ---- Scrollbars and status ----

void thumbOf(Widget bar, float &top, float &shown) {
  XtVaGetValues(bar, XtNtopOfThumb, &top, XtNshown, &shown, nullptr);
}

TEST_F(XawWindowTest, ScrollbarThumbsShowThePositionAndVisiblePart) {
  float top, shown;
  // The arguments are the total, the visible part and the position. The thumb gets fractions of
  // the total: top 1000 / 2000 = 0.5 and shown 500 / 2000 = 0.25.
  window->setHScrollbar(2000, 500, 1000);
  thumbOf(window->horizBar(), top, shown);
  EXPECT_FLOAT_EQ(top, 0.5f);
  EXPECT_FLOAT_EQ(shown, 0.25f);
  EXPECT_EQ(window->hTotal(), 2000);
  // Here the top is 100 / 800 = 0.125 and the shown part 200 / 800 = 0.25.
  window->setVScrollbar(800, 200, 100);
  thumbOf(window->vertBar(), top, shown);
  EXPECT_FLOAT_EQ(top, 0.125f);
  EXPECT_FLOAT_EQ(shown, 0.25f);
  EXPECT_EQ(window->vTotal(), 800);
  // An empty page grid shows the whole range.
  window->setHScrollbar(0, 660, 0);
  // A total of 0 cannot be divided by, so this case has fixed results: the top at 0 and the whole
  // bar shown.
  thumbOf(window->horizBar(), top, shown);
  EXPECT_FLOAT_EQ(top, 0.0f);
  EXPECT_FLOAT_EQ(shown, 1.0f);
}

TEST_F(XawWindowTest, ScrollbarFractionsScrollTheViewOverThePageGrid) {
  view->setScale(1.0);
  editorIdle();
  // With a total of 0 the products below would be 0 for any fraction and prove nothing.
  ASSERT_GT(window->hTotal(), 0);
  window->scrollToFraction(window->horizBar(), 0.25);
  EXPECT_DOUBLE_EQ(view->originX(), 0.25 * window->hTotal());
  window->scrollToFraction(window->vertBar(), 0.5);
  EXPECT_DOUBLE_EQ(view->originY(), 0.5 * window->vTotal());
  // Scrolling down must leave the horizontal origin where the first call put it.
  EXPECT_DOUBLE_EQ(view->originX(), 0.25 * window->hTotal());
  // The jump callback of the scrollbar passes the fraction on.
  float fraction = 0.125f;
  // The scrollbar's jumpProc passes a pointer to a float as call data. The scrollProc used further
  // down passes the pixel count itself, cast to a pointer, hence the different calls.
  XtCallCallbacks(window->horizBar(), XtNjumpProc, &fraction);
  EXPECT_DOUBLE_EQ(view->originX(), 0.125 * window->hTotal());
  // A scroll of p pixels moves by p / length of the thumb's share.
  editorIdle();
  // The values are read after an idle pass, because the earlier scrolling has moved the origin and
  // the expected result starts from the thumb's present top.
  float top = 0, shown = 0;
  Dimension length = 0;
  XtVaGetValues(window->vertBar(), XtNtopOfThumb, &top, XtNshown, &shown, XtNlength, &length,
                nullptr);
  ASSERT_GT(length, 0);
  XtCallCallbacks(window->vertBar(), XtNscrollProc, reinterpret_cast<XtPointer>(intptr_t(-40)));
  // A thumb with top 0.5 and shown 0.2 on a bar of 400 pixels would go to 0.5 + 0.2 * -40 / 400 =
  // 0.48 of the total. The tolerance is needed because the widget keeps these fractions as float
  // while the origin is a double.
  EXPECT_NEAR(view->originY(), (top + double(shown) * -40 / length) * window->vTotal(), 1e-3);
}

TEST_F(XawWindowTest, StatusTextLeavesTheLabelAloneWhenUnchanged) {
  window->setStatusText("Page Number: 7    Grid Location: ( 2, 3)");
  // Keeps the label's own pointer, not a copy of the text. The later EXPECT_EQ compares addresses,
  // whereas EXPECT_STREQ compares the characters.
  String first = labelOf(window->infoLabel());
  EXPECT_STREQ(first, "Page Number: 7    Grid Location: ( 2, 3)");
  window->setStatusText("Page Number: 7    Grid Location: ( 2, 3)");
  // The label keeps its own copy: a new setting would have made another.
  EXPECT_EQ(labelOf(window->infoLabel()), first);
  window->setStatusText("Page Number: 8    Grid Location: ( 3, 3)");
  EXPECT_STREQ(labelOf(window->infoLabel()), "Page Number: 8    Grid Location: ( 3, 3)");
}

TEST_F(XawWindowTest, TheIdlePassShowsThePageOfTheOrigin) {
  view->setScale(1.0);
  view->scrollTo(0, 0);
  editorIdle();
  // Page number and grid location count from 1, so the origin (0, 0) lies on page 1 at ( 1, 1).
  EXPECT_STREQ(labelOf(window->infoLabel()), "Page Number: 1    Grid Location: ( 1, 1)");
}

// ---- Menus ----

struct ScaleMenuCase {
  const char *entry;
  double scale;
};

TEST_F(XawWindowTest, ScaleMenuEntriesSetTheScale) {
  // The last case goes back to entry1, so the scale is also shown to rise again after the smallest
  // one and not just to fall from entry to entry.
  const ScaleMenuCase cases[] = {{"entry0", 2.0},  {"entry1", 1.0},   {"entry2", 0.5},
                                 {"entry3", 0.25}, {"entry4", 0.125}, {"entry1", 1.0}};
  for (const ScaleMenuCase &c : cases) {
    XtCallCallbacks(XtNameToWidget(window->scaleMenu(), c.entry), XtNcallback, nullptr);
    EXPECT_DOUBLE_EQ(view->scale(), c.scale) << c.entry;
  }
  // entry5 is " Fit all on screen." and has to give the same scale as showing the window does: the
  // smaller of the two ratios.
  XtCallCallbacks(XtNameToWidget(window->scaleMenu(), "entry5"), XtNcallback, nullptr);
  double fit = std::min(window->width() / document->width(), window->height() / document->height());
  EXPECT_DOUBLE_EQ(view->scale(), fit);
}

TEST_F(XawWindowTest, AnyScaleOpensTheScaleDialogWithBothScales) {
  // setScale changes the alternate scale, so 0.5 is expected in that field while the base field
  // shows baseScale().
  view->setScale(0.5);
  XtCallCallbacks(XtNameToWidget(window->scaleMenu(), "entry7"), XtNcallback, nullptr);
  editorIdle();
  ASSERT_TRUE(window->scaleDialog()->isUp());
  std::string base = dialogFieldText(window->scaleDialog()->currentText());
  std::string alt = dialogFieldText(window->scaleDialog()->alternateText());
  // The field shows fewer digits than std::to_string, which writes six decimals. The expected text
  // is therefore cut to the field's length: for "0.250000" and a field of five characters, "0.250"
  // is compared.
  EXPECT_EQ(base, std::to_string(view->baseScale()).substr(0, base.size()));
  EXPECT_EQ(alt, "0.500");
  window->scaleDialog()->popdown();
}

TEST_F(XawWindowTest, SetScalesChangesOverToTheOtherScaleLimitedTo100) {
  // Puts the alternate scale in use, which the assertion after it confirms. The change-over below
  // depends on that starting point.
  view->setScale(0.7);
  ASSERT_FALSE(view->baseScaleActive());
  window->setScales(2.0, 500.0);
  // Scale B was in use: the view changes over to scale A, 2.
  EXPECT_DOUBLE_EQ(view->scale(), 2.0);
  EXPECT_TRUE(view->baseScaleActive());
  // The same call again changes back to the other scale. There the 500 given is limited to 100,
  // while the first call could not show this because 2.0 was the scale in use.
  window->setScales(2.0, 500.0);
  EXPECT_DOUBLE_EQ(view->scale(), 100.0);
}

TEST_F(XawWindowTest, DocSizeMenuAddsAndDeletesPageRowsAndColumns) {
  int rows = document->rows(), columns = document->columns();
  Widget menu = window->docSizeMenu();
  // entry2 is the separator, so the numbers are 0 and 1 for adding and 3 and 4 for deleting.
  // Adding comes first, and the document ends with as many rows and columns as it had at the
  // start.
  XtCallCallbacks(XtNameToWidget(menu, "entry0"), XtNcallback, nullptr);
  EXPECT_EQ(document->rows(), rows + 1);
  XtCallCallbacks(XtNameToWidget(menu, "entry1"), XtNcallback, nullptr);
  EXPECT_EQ(document->columns(), columns + 1);
  XtCallCallbacks(XtNameToWidget(menu, "entry3"), XtNcallback, nullptr);
  EXPECT_EQ(document->rows(), rows);
  XtCallCallbacks(XtNameToWidget(menu, "entry4"), XtNcallback, nullptr);
  EXPECT_EQ(document->columns(), columns);
  // The scrollbar's total follows the document's width without an idle pass in between.
  EXPECT_DOUBLE_EQ(window->hTotal(), document->width());
}

TEST_F(XawWindowTest, ColourMenuColoursTheSelection) {
  Box *person = boxNamed("person");
  ASSERT_NE(person, nullptr);
  // centreOn also selects the box. The menu colours the selection, so without this step there
  // would be nothing to colour.
  view->centreOn(person);
  ASSERT_TRUE(person->isSelected());
  // The entry's number is the colour's number. Ending with 0 shows that a coloured box can be set
  // back to no colour.
  for (int entry : {3, 5, 0}) {
    std::string name = "entry" + std::to_string(entry);
    XtCallCallbacks(XtNameToWidget(window->colorsMenu(), name.c_str()), XtNcallback, nullptr);
    EXPECT_EQ(document->colourOf(person), entry);
  }
}

TEST_F(XawWindowTest, FileMenuSaveWritesTheModifiedDocument) {
  std::string saved = velltest::tempDir() + "/db/example.exg";
  // A file left by an earlier test would make the next check meaningless, because an empty result
  // is to show that nothing was written.
  std::remove(saved.c_str());
  XtCallCallbacks(XtNameToWidget(window->fileMenu(), "entry0"), XtNcallback, nullptr);
  EXPECT_EQ(velltest::readFile(saved), "");  // nothing changed, nothing written
  // Saving acts only on a modified document. The same menu entry now writes the file, and a
  // successful save clears the modified state.
  document->setModified();
  XtCallCallbacks(XtNameToWidget(window->fileMenu(), "entry0"), XtNcallback, nullptr);
  EXPECT_NE(velltest::readFile(saved).find("Workspace"), std::string::npos);
  EXPECT_FALSE(document->isModified());
}

TEST_F(XawWindowTest, FileMenuCloseAsksWithSaveOnlyForChanges) {
  // The unmodified case has to run first: the loop sets the modified state but has no step that
  // clears it.
  for (bool modified : {false, true}) {
    if (modified) document->setModified();
    XtCallCallbacks(XtNameToWidget(window->fileMenu(), "entry1"), XtNcallback, nullptr);
    editorIdle();
    ASSERT_TRUE(window->closeDialog()->isUp());
    // The dialog comes up in both cases, and only the Save button depends on the changes.
    // XtIsSensitive returns Xt's own Boolean type, which is turned into bool for the comparison.
    EXPECT_EQ(bool(XtIsSensitive(window->closeDialog()->saveButton())), modified);
    Widget cancel = XtNameToWidget(window->closeDialog()->box(), "cancelButton");
    XtCallCallbacks(cancel, XtNcallback, nullptr);
    editorIdle();
    EXPECT_FALSE(window->closeDialog()->isUp());
    EXPECT_EQ(gui->windows().count(), 1u);
  }
}

TEST_F(XawWindowTest, FileMenuOpenShowsTheLoadDialog) {
  XtCallCallbacks(XtNameToWidget(window->fileMenu(), "entry3"), XtNcallback, nullptr);
  editorIdle();
  EXPECT_TRUE(gui->loadDialog()->isUp());
  // The load dialog belongs to the GUI and not to this window, so it is taken down here and does
  // not stay up for the next test.
  gui->loadDialog()->popdown();
}

TEST_F(XawWindowTest, TheCloseButtonOfTheCloseDialogClosesTheWindow) {
  XawWindow *second = velltest::openExampleWindow();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(gui->windows().count(), 2u);
  second->menuSelect(1, 3);
  editorIdle();
  XtCallCallbacks(XtNameToWidget(second->closeDialog()->box(), "closeButton"), XtNcallback,
                  nullptr);
  editorIdle();
  // Only the window whose dialog was answered goes. The lists are examined through the GUI from
  // here on, since second may no longer be used after it was closed.
  EXPECT_EQ(gui->windows().count(), 1u);
  EXPECT_EQ(gui->windows().get(0), window);
  EXPECT_EQ(gui->views()->count(), 1u);
}

TEST_F(XawWindowTest, CloseAnswerSaveFirstSavesThenCloses) {
  std::string saved = velltest::tempDir() + "/db/example.exg";
  std::remove(saved.c_str());
  XawWindow *second = velltest::openExampleWindow();
  ASSERT_NE(second, nullptr);
  // Answer 1 leaves the window open. Answer 2, used below, saves first and then closes.
  second->closeAnswer(1);
  EXPECT_EQ(gui->windows().count(), 2u);
  // The fixture's document pointer is turned to the second window's document, so that the modified
  // state is set on the one that answer 2 will save.
  document = second->view()->document();
  document->setModified();
  second->closeAnswer(2);
  editorIdle();
  EXPECT_EQ(gui->windows().count(), 1u);
  EXPECT_NE(velltest::readFile(saved).find("Workspace"), std::string::npos);
}

// The menu callback of the View's popup menus.
struct MenuChoice {
  void *client = nullptr;
  // The -1 stands for no choice yet, as item indexes start at 0.
  int index = -1;
  View *view = nullptr;
};
// The menu callback is a plain function and cannot carry a reference to the test, so the choice is
// kept in a global. It lasts from test to test, and a test that could meet an old value resets it
// first.
MenuChoice lastChoice;
void recordChoice(void *client, int index, View *view) { lastChoice = {client, index, view}; }

TEST_F(XawWindowTest, PopupMenusReportTheChosenItemToTheView) {
  // The null ends the list. "*-*" becomes a separator line, yet keeps its place in the numbering:
  // "Reference Roots" is entry2 and is reported as index 2.
  const char *items[] = {"Inheritance Roots", "*-*", "Reference Roots", "Cancel", nullptr};
  int client = 0;
  // The address of client serves only as a mark that must come back unchanged in the callback.
  view->popupMenu(&client, "Roots", items, recordChoice);
  editorIdle();
  Widget menu = window->popupMenuShell();
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(XtName(menu), "menu");
  EXPECT_STREQ(labelOf(menu), "Roots");
  ASSERT_NE(XtNameToWidget(menu, "line"), nullptr);
  EXPECT_EQ(XtClass(XtNameToWidget(menu, "entry1")), smeLineObjectClass);
  EXPECT_STREQ(labelOf(XtNameToWidget(menu, "entry2")), "Reference Roots");
  XtCallCallbacks(XtNameToWidget(menu, "entry2"), XtNcallback, nullptr);
  EXPECT_EQ(lastChoice.client, &client);
  EXPECT_EQ(lastChoice.index, 2);
  EXPECT_EQ(lastChoice.view, view);
  // Calling the entry's callbacks directly does not take the menu down, as the release of a real
  // click would, so the test does it.
  XtPopdown(menu);
  editorIdle();
}

// A choice that opens the next menu, as the Roots menu does.
void openSecondMenu(void *, int, View *view) {
  // The array ends with this function while the menu stays up, so popupMenu must have finished
  // with the array when it returns.
  const char *items[] = {"first", "second", nullptr};
  view->popupMenu(nullptr, "Second", items, recordChoice);
}

TEST_F(XawWindowTest, AMenuOpenedFromAMenuChoiceKeepsTheGrabsNested) {
  const char *items[] = {"open the next", nullptr};
  view->popupMenu(nullptr, "First", items, openSecondMenu);
  editorIdle();
  Widget first = window->popupMenuShell();
  ASSERT_NE(first, nullptr);
  // Xt reports a widget that is not on its grab list as a warning on stderr. Removing a menu's
  // grab also drops the grabs added after it, so a second menu put up inside the first one's grab
  // would lose its own and cause that warning when it goes down.
  testing::internal::CaptureStderr();
  // A release over the entry: the menu's notify, then its own popdown.
  XEvent event{};
  event.xbutton.type = ButtonRelease;
  XtCallCallbacks(XtNameToWidget(first, "entry0"), XtNcallback, nullptr);
  XtCallActionProc(first, const_cast<String>("popdown"), &event, nullptr, 0);
  Widget second = window->popupMenuShell();
  // The second menu has to be a widget of its own, and the first one's popdown must not have
  // replaced or removed it.
  ASSERT_NE(second, first);
  EXPECT_STREQ(labelOf(second), "Second");
  // Clears what an earlier test recorded, so that the index 1 at the end can only come from the
  // second menu.
  lastChoice = MenuChoice{};
  XtCallCallbacks(XtNameToWidget(second, "entry1"), XtNcallback, nullptr);
  XtCallActionProc(second, const_cast<String>("popdown"), &event, nullptr, 0);
  editorIdle();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(lastChoice.index, 1);
}

// ---- Dialogs opened from the menus, through real input ----

class XawWindowInputTest : public XawWindowTest {
 protected:
  void SetUp() override {
    XawWindowTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function. This check keeps the
    // derived SetUp from going on after it.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(input.ok());
  }
  void TearDown() override {
    // Runs after failed tests too, so that a blocking directory does not make a later test's save
    // fail. When there is none, rmdir merely returns an error that is ignored.
    rmdir(blocker().c_str());
    XawWindowTest::TearDown();
  }

  // A directory of the temporary file's name: the next save cannot write.
  // A death test's child shares the parent's directory and finds it made.
  std::string blocker() { return velltest::tempDir() + "/db/example.%%%"; }
  bool block() { return mkdir(blocker().c_str(), 0755) == 0 || errno == EEXIST; }
  std::string savedFile() { return velltest::tempDir() + "/db/example.exg"; }

  // The point (dx, dy) of the widget (its centre when negative) on the root
  // window.
  void rootPoint(Widget w, int &x, int &y, int dx = -1, int dy = -1) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XtNwidth, &width, XtNheight, &height, nullptr);
    Window child;
    // The server translates the widget window's corner to root coordinates, and the offset is
    // added afterwards. An offset of 0 is the corner itself, which covers() uses, while a negative
    // one means half the widget's size.
    XTranslateCoordinates(display, XtWindow(w), RootWindowOfScreen(XtScreen(w)), 0, 0, &x, &y,
                          &child);
    x += dx < 0 ? width / 2 : dx;
    y += dy < 0 ? height / 2 : dy;
  }

  void moveTo(int x, int y) {
    // The pointer is moved through the server, so the events arrive at the editor in the ordinary
    // way, grabs included. The idle pass lets the editor take them before the next step.
    input.moveTo(display, x, y);
    editorIdle();
  }
  void button1(bool press) {
    input.button(display, 1, press);
    editorIdle();
  }
  void clickOn(Widget w) {
    int x, y;
    rootPoint(w, x, y);
    moveTo(x, y);
    button1(true);
    button1(false);
  }

  // Idle passes until the condition holds; false when it still does not
  // after a deadline that only bounds a failing test.
  bool idleUntil(const std::function<bool()> &condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before any waiting, so one that already holds costs nothing. The
    // sleep keeps the loop from using the processor without pause while the server works.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      editorIdle();
    }
    return true;
  }

  static bool viewable(Display *display, Widget w) {
    XWindowAttributes attributes;
    // The order of the checks matters: a null widget has no window to ask for, and an unrealized
    // one has window 0, which must not be passed to the server. IsViewable means that the window
    // and its ancestors are mapped.
    return w && XtWindow(w) && XGetWindowAttributes(display, XtWindow(w), &attributes) &&
           attributes.map_state == IsViewable;
  }

  // Chooses the entry as a user does: press on the menu button, move onto
  // the entry of the menu that comes up, release there.
  bool choose(const char *menuButton, Widget menu, const char *entry) {
    int x, y;
    // Returns true only if the menu came up and went down again. What the entry does may still be
    // pending then, so callers wait for its effect with idleUntil.
    rootPoint(child((std::string("main.titleBar.buttons.") + menuButton).c_str()), x, y);
    moveTo(x, y);
    button1(true);
    if (!idleUntil([&] { return viewable(display, menu); })) {
      // The button is released on failure as well, so that a held button does not turn later
      // movements into drags.
      button1(false);
      return false;
    }
    // Menu entries are objects without a window of their own. The target is therefore computed
    // from the entry's place within the menu: one at (0, 40) of 120 by 20 is met at (60, 50).
    Widget item = XtNameToWidget(menu, entry);
    Position ix = 0, iy = 0;
    Dimension iw = 0, ih = 0;
    XtVaGetValues(item, XtNx, &ix, XtNy, &iy, XtNwidth, &iw, XtNheight, &ih, nullptr);
    rootPoint(menu, x, y, ix + iw / 2, iy + ih / 2);
    moveTo(x, y);
    button1(false);
    return idleUntil([&] { return !viewable(display, menu); });
  }

  // Drags from the box's centre by (dx, dy) pixels with button 1.
  void dragBox(Box *box, int dx, int dy) {
    int x, y;
    rootPoint(window->canvas(), x, y, int(view->toDeviceX(box->xloc() + box->width() / 2)),
              int(view->toDeviceY(box->yloc() + box->height() / 2)));
    moveTo(x, y);
    button1(true);
    // Goes by way of the half distance, so the drag consists of two movements: (40, 30) passes
    // through (20, 15).
    moveTo(x + dx / 2, y + dy / 2);
    moveTo(x + dx, y + dy);
    button1(false);
  }

  // Whether the root point lies inside the shell's window.
  bool covers(Widget shell, int x, int y) {
    int sx, sy;
    rootPoint(shell, sx, sy, 0, 0);
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XtNwidth, &w, XtNheight, &h, nullptr);
    // The left and top edges belong to the window, the right and bottom ones do not: a width of
    // 100 at 0 covers 0 to 99.
    return x >= sx && y >= sy && x < sx + w && y < sy + h;
  }

  velltest::FakeInput input;
};

struct ModalCase {
  const char *what;
  const char *menuButton;
  // A pointer to the getter and not a widget, so that the menu is taken from the window when the
  // case runs.
  Widget (XawWindow::*menu)() const;
  const char *entry;
  bool modified;     // the document before the choice
  bool failingSave;  // the choice's save cannot write
  // Some dialogs belong to the window and others to the GUI, so the function receives both and
  // uses the one it needs.
  std::function<EditorDialog *(XawGUI *, XawWindow *)> dialog;
  const char *dismiss;
};

TEST_F(XawWindowInputTest, ADialogFromAMenuTakesAllInputUntilItIsAnswered) {
  const ModalCase cases[] = {
      {"close", "file", &XawWindow::fileMenu, "entry1", false, false,
       [](XawGUI *, XawWindow *w) -> EditorDialog * { return w->closeDialog(); }, "cancelButton"},
      {"scale", "scale", &XawWindow::scaleMenu, "entry7", false, false,
       [](XawGUI *, XawWindow *w) -> EditorDialog * { return w->scaleDialog(); }, "cancelButton"},
      {"load", "file", &XawWindow::fileMenu, "entry3", false, false,
       [](XawGUI *g, XawWindow *) -> EditorDialog * { return g->loadDialog(); }, "cancelButton"},
      {"quit", "file", &XawWindow::fileMenu, "entry4", true, false,
       [](XawGUI *g, XawWindow *) -> EditorDialog * { return g->quitDialog(); }, "cancelButton"},
      {"error", "file", &XawWindow::fileMenu, "entry0", true, true,
       [](XawGUI *g, XawWindow *) -> EditorDialog * { return g->errorDialog(); }, "okButton"},
  };
  Box *person = boxNamed("person");
  ASSERT_NE(person, nullptr);
  Widget tack = child("main.titleBar.tools.createTack_button");
  for (const ModalCase &c : cases) {
    if (c.modified)
      document->setModified();
    else
      document->clearModified();
    if (c.failingSave) {
      ASSERT_TRUE(block());
    }
    // Covers the whole case, so that a warning from Xt about grabs, which goes to stderr, fails
    // it.
    testing::internal::CaptureStderr();
    bool chosen = choose(c.menuButton, (window->*c.menu)(), c.entry);
    EditorDialog *dialog = c.dialog(gui, window);
    bool up = idleUntil([&] { return dialog->isUp(); });
    // The assertions below leave the test at once. The capture has to be ended before that,
    // because GoogleTest aborts when a second capture is started while one is still running.
    if (!chosen || !up) testing::internal::GetCapturedStderr();
    ASSERT_TRUE(chosen) << c.what;
    ASSERT_TRUE(up) << c.what;
    int x, y;
    rootPoint(tack, x, y);
    // If the dialog lay over the tool button, the click would hit the dialog and prove nothing
    // about blocked input. The same is checked below for the corner of the box.
    ASSERT_FALSE(covers(dialog->shell(), x, y)) << c.what;
    rootPoint(window->canvas(), x, y, int(view->toDeviceX(person->xloc())),
              int(view->toDeviceY(person->yloc())));
    ASSERT_FALSE(covers(dialog->shell(), x, y)) << c.what;

    int mode = window->currentMode();
    double left = person->xloc(), top = person->yloc();
    clickOn(tack);
    dragBox(person, 40, 30);
    EXPECT_TRUE(dialog->isUp()) << c.what;
    // The server hands input over in order: once the dialog has gone, the
    // click and the drag before it have been handled too.
    clickOn(XtNameToWidget(dialog->box(), c.dismiss));
    EXPECT_TRUE(idleUntil([&] { return !dialog->isUp(); })) << c.what;
    // Neither the click on the tool nor the drag may have had an effect: mode, tool button, box
    // position and modified state are what they were before.
    EXPECT_EQ(window->currentMode(), mode) << c.what;
    EXPECT_EQ(window->currentToolButton(), window->zoomButton()) << c.what;
    EXPECT_EQ(person->xloc(), left) << c.what;
    EXPECT_EQ(person->yloc(), top) << c.what;
    EXPECT_EQ(document->isModified(), c.modified) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_EQ(gui->windows().count(), 1u) << c.what;
    // Removes the directory so that saving works again once this case is over.
    if (c.failingSave) rmdir(blocker().c_str());
  }
  // With every dialog answered the same input chooses the tool and moves
  // the box.
  double left = person->xloc();
  clickOn(tack);
  // The counterpart to the loop: the same click and drag do work without a dialog, so the earlier
  // lack of any effect was due to the dialog and not to badly aimed input. Mode 2 is that of
  // createTack.
  EXPECT_TRUE(idleUntil([&] { return window->currentMode() == 2; }));
  dragBox(person, 40, 30);
  EXPECT_TRUE(idleUntil([&] { return person->xloc() > left; }));
}

// ---- A save that fails ----

TEST_F(XawWindowInputTest, AFailedSaveFromTheFileMenuShowsTheFileAndKeepsTheEdit) {
  std::remove(savedFile().c_str());
  ASSERT_TRUE(block());
  document->setModified();
  ASSERT_TRUE(choose("file", window->fileMenu(), "entry0"));
  ASSERT_TRUE(idleUntil([&] { return gui->errorDialog()->isUp(); }));
  // The message names the file the user knows, not the temporary one that could not be written.
  EXPECT_STREQ(labelOf(gui->errorDialog()->message()),
               ("Unable to save file: " + savedFile()).c_str());
  EXPECT_TRUE(document->isModified());
  EXPECT_EQ(velltest::readFile(savedFile()), "");
  clickOn(XtNameToWidget(gui->errorDialog()->box(), "okButton"));
  ASSERT_TRUE(idleUntil([&] { return !gui->errorDialog()->isUp(); }));
  // Exit still asks.
  ASSERT_TRUE(choose("file", window->fileMenu(), "entry4"));
  // The quit dialog comes up because the failed save has left the document modified.
  EXPECT_TRUE(idleUntil([&] { return gui->quitDialog()->isUp(); }));
  clickOn(XtNameToWidget(gui->quitDialog()->box(), "cancelButton"));
  EXPECT_TRUE(idleUntil([&] { return !gui->quitDialog()->isUp(); }));
  // Once the file can be written, the same choice saves.
  rmdir(blocker().c_str());
  ASSERT_TRUE(choose("file", window->fileMenu(), "entry0"));
  EXPECT_TRUE(idleUntil([&] { return !document->isModified(); }));
  EXPECT_FALSE(gui->errorDialog()->isUp());
  EXPECT_NE(velltest::readFile(savedFile()).find("Workspace"), std::string::npos);
}

TEST_F(XawWindowInputTest, SaveFirstThatFailsKeepsTheWindowOpen) {
  ASSERT_TRUE(block());
  document->setModified();
  // Answer 2 saves and then closes. Since the save fails, the closing must not follow: the window,
  // the edit and an error message remain.
  window->closeAnswer(2);
  editorIdle();
  ASSERT_EQ(gui->windows().count(), 1u);
  EXPECT_EQ(gui->windows().get(0), window);
  EXPECT_TRUE(document->isModified());
  EXPECT_TRUE(gui->errorDialog()->isUp());
  EXPECT_STREQ(labelOf(gui->errorDialog()->message()),
               ("Unable to save file: " + savedFile()).c_str());
  gui->errorDialog()->popdown();
}

TEST_F(XawWindowInputTest, SaveThenQuitThatFailsKeepsTheEditorRunning) {
  // In this style GoogleTest starts the test program anew for the child, which runs this test
  // again up to the statement below. The child thus has its own connection to the X server instead
  // of sharing the parent's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::remove(savedFile().c_str());
  ASSERT_TRUE(block());
  // If the editor quit in spite of the failed save, the child would not reach its own exit. Code 9
  // means that it got there with the error dialog up and the edit kept, 8 that one of the two was
  // missing.
  EXPECT_EXIT(
      {
        document->setModified();
        gui->quit(0);
        XtCallCallbacks(gui->quitDialog()->saveButton(), XtNcallback, nullptr);
        // Still here: the error dialog tells why, and the edit is kept.
        std::exit(gui->errorDialog()->isUp() && document->isModified() ? 9 : 8);
      },
      testing::ExitedWithCode(9), "");
  // Checked in the parent, after the child has ended.
  EXPECT_EQ(velltest::readFile(savedFile()), "");
}

// ---- Busy overlay, resizing, fonts and tracking ----

// A window's size as the server has it.
std::pair<int, int> serverSize(Window w) {
  Display *display = XtDisplay(velltest::editorGui()->topLevel());
  Window root;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // A window of 0 or a failed request gives (0, 0). The callers compare with the size the toolkit
  // believes in, so a difference shows that the server has not applied it.
  if (!w || !XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth)) return {};
  return {int(width), int(height)};
}

// Handles events, timers among them, until the condition holds; false when
// it still does not after a deadline that only bounds a failing test.
bool handleUntil(XawGUI *gui, const std::function<bool()> &condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Unlike idleUntil this calls processPendingEvents directly, which the tests of pointer
    // tracking need because timers drive it.
    gui->processPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool mapped(Display *display, Window w) {
  XWindowAttributes attributes;
  // Less strict than viewable(): a mapped window whose ancestor is unmapped counts as well.
  return w && XGetWindowAttributes(display, w, &attributes) && attributes.map_state != IsUnmapped;
}

TEST_F(XawWindowTest, NestedBusyShowsTheOverlayOnceUntilTheOutermostEnd) {
  // The calls are counted. After two begins the first end must leave the overlay up, and only the
  // second takes it down.
  gui->beginBusy();
  gui->beginBusy();
  EXPECT_TRUE(window->busyShown());
  ASSERT_TRUE(mapped(display, window->busyWindow()));
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window->busyWindow(), &attributes);
  Dimension w = 0, h = 0;
  XtVaGetValues(window->mainForm(), XtNwidth, &w, XtNheight, &h, nullptr);
  // The overlay is 200 pixels larger than the main form in each direction, so a form of 600 by 400
  // gets one of 800 by 600.
  EXPECT_EQ(attributes.width, w + 200);
  EXPECT_EQ(attributes.height, h + 200);
  // An InputOnly window takes the pointer input of the area but draws nothing, so the diagram
  // stays visible below it.
  EXPECT_EQ(attributes.c_class, InputOnly);
  gui->endBusy();
  EXPECT_TRUE(mapped(display, window->busyWindow()));
  gui->endBusy();
  EXPECT_FALSE(window->busyShown());
  EXPECT_FALSE(mapped(display, window->busyWindow()));
}

TEST_F(XawWindowTest, GrowingTheWindowRepaintsTheNewStrips) {
  view->setScale(1.0);
  view->scrollTo(0, 0);
  editorIdle();
  int oldWidth = int(window->width());
  int oldHeight = int(window->height());
  // The first page break lies just beyond the window's right edge.
  int pageBreak = floorToInt(document->pageWidth());
  ASSERT_GT(pageBreak, oldWidth);
  // The window grows by 120, so a break less than 115 beyond the old edge falls inside the new
  // strip with a few pixels to spare.
  ASSERT_LT(pageBreak, oldWidth + 115);
  Dimension w = 0, h = 0;
  XtVaGetValues(window->shell(), XtNwidth, &w, XtNheight, &h, nullptr);
  XtVaSetValues(window->shell(), XtNwidth, Dimension(w + 120), XtNheight, Dimension(h + 80),
                nullptr);
  editorIdle();
  // The server's own answer: it has applied the new size to the shell, and
  // the main form's window has the size the toolkit gave the form, so the
  // form's configure event has come and gone.
  ASSERT_EQ(serverSize(XtWindow(window->shell())), std::make_pair(w + 120, h + 80));
  Dimension formWidth = 0, formHeight = 0;
  XtVaGetValues(window->mainForm(), XtNwidth, &formWidth, XtNheight, &formHeight, nullptr);
  ASSERT_EQ(serverSize(XtWindow(window->mainForm())),
            std::make_pair(int(formWidth), int(formHeight)));
  // The main form's configure remade the busy overlay for the new size.
  XWindowAttributes overlay;
  ASSERT_TRUE(window->busyWindow() &&
              XGetWindowAttributes(display, window->busyWindow(), &overlay));
  EXPECT_EQ(overlay.width, formWidth + 200);
  EXPECT_EQ(overlay.height, formHeight + 200);
  int width = int(window->width()), height = int(window->height());
  ASSERT_GT(width, pageBreak + 5);
  ASSERT_GT(height, oldHeight + 60);
  unsigned long white = WhitePixelOfScreen(XtScreen(window->canvas()));
  // The page break was drawn into the new strip ...
  int breakInk = 0;
  // Looks at every tenth row, in four pixels around the break, and counts the rows with ink. A
  // failed read gives -1 and is not counted.
  for (int y = 0; y < oldHeight; y += 10) breakInk += inkIn(pageBreak - 1, y, 4, 1) > 0;
  // More than half of the rows looked at must have ink: for a height of 400 there are 40 of them,
  // and more than 20 are needed.
  EXPECT_GT(breakInk, oldHeight / 20);
  // ... and the strips show what a full repaint shows there.
  XImage *after = XGetImage(display, pixmap(), 0, 0, width, height, AllPlanes, ZPixmap);
  // The first image is taken before this call, so it holds what the growing itself has painted.
  // The second one is the reference.
  view->redrawAll();
  editorIdle();
  XImage *full = XGetImage(display, pixmap(), 0, 0, width, height, AllPlanes, ZPixmap);
  ASSERT_TRUE(after && full);
  int differing = 0, inked = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Leaves out the old area and compares only the new strips on the right and at the bottom.
      if (x < oldWidth && y < oldHeight) continue;
      if (XGetPixel(after, x, y) != XGetPixel(full, x, y)) ++differing;
      if (XGetPixel(full, x, y) != white) ++inked;
    }
  }
  XDestroyImage(after);
  XDestroyImage(full);
  EXPECT_EQ(differing, 0);
  // Two blank strips would be equal as well, so some ink is required in the reference.
  EXPECT_GT(inked, 0);
}

// A font server whose family no X server has.
class StrangeFont : public FontSrv {
 public:
  double textWidth(const char *, double) override { return 0; }
  double textHeight(const char *, double) override { return 0; }
  double fontHeight(double) override { return 0; }
  const char *familyName() override { return "NoSuchFamilyAnywhere"; }
  const char *weight() override { return "Medium"; }
  // This is the name the warning prints. The family name is the one that must not exist on the
  // server.
  const char *fullName() override { return "NoSuchFamilyAnywhere Medium Oblique"; }
  const char *fontName() override { return "NoSuchFamilyAnywhere-Oblique"; }
};

TEST_F(XawWindowTest, AFontFamilyWithoutXFontWarnsAndKeepsTheCanvasFont) {
  // Compared by pointer afterwards: the canvas must keep the very same font structure.
  XFontStruct *before = reinterpret_cast<CanvasWidget>(window->canvas())->canvas.font;
  StrangeFont strange;
  testing::internal::CaptureStderr();
  window->xFontFor(&strange);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Sorry I could not find an appropriate X font for: NoSuchFamilyAnywhere Medium "
            "Oblique\n"
            "I will proceed with the default font.  This may result\n"
            "in inaccurate, or unuseable screen display.\n");
  EXPECT_EQ(reinterpret_cast<CanvasWidget>(window->canvas())->canvas.font, before);
}

TEST_F(XawWindowTest, TheCanvasFontIsTenPixelsOfTheDocumentsFamilyAndSlant) {
  AfmFontSrv oblique("Helvetica-Oblique");
  testing::internal::CaptureStderr();
  window->xFontFor(&oblique);
  std::string warning = testing::internal::GetCapturedStderr();
  // When the server lacks the font, the canvas keeps its former one and the checks below would
  // judge the wrong font, so the test stops here with a plain message.
  ASSERT_EQ(warning, "") << "the X server has no 10-pixel Helvetica";
  XFontStruct *font = reinterpret_cast<CanvasWidget>(window->canvas())->canvas.font;
  unsigned long atom = 0;
  // The FONT property holds the font's full name as an atom. It tells what was really loaded,
  // whatever pattern was asked for.
  ASSERT_TRUE(XGetFontProperty(font, XA_FONT, &atom));
  char *name = XGetAtomName(display, Atom(atom));
  std::string lower(name);
  XFree(name);
  // The letter case of X font names has no meaning and differs between servers, so the name is
  // compared in lower case. In it "-o-" is the oblique slant and "-10-" the size in pixels.
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  EXPECT_NE(lower.find("-helvetica-medium-o-"), std::string::npos) << lower;
  EXPECT_NE(lower.find("-10-"), std::string::npos) << lower;
}

TEST_F(XawWindowTest, PointerTrackingRunsFromStartToTheTickAfterStop) {
  EXPECT_FALSE(window->tracking());
  window->startPointerTracking();
  // A second start adds nothing that would need a second stop: the single stop below ends the
  // tracking.
  window->startPointerTracking();
  EXPECT_TRUE(window->tracking());
  window->stopPointerTracking();
  // The stop takes effect at the next timer tick and not at once, so events are handled until
  // then.
  EXPECT_TRUE(handleUntil(gui, [&] { return !window->tracking(); }));
}

// A tool that holds the grab and moves nothing.
class HoldingTool : public tool {
 public:
  using tool::tool;
  // Reports no movement of its own, so that a change of the view's origin during the grab comes
  // from the automatic scrolling.
  void drag(double, double, double &dx, double &dy) override { dx = dy = 0; }
  int release(int) override { return 0; }
};

// Handles events for the time given: what must not happen within it.
void runFor(XawGUI *gui, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Always uses up the given time, unlike handleUntil, because the absence of an event can only be
  // seen by waiting.
  while (std::chrono::steady_clock::now() < until) {
    gui->processPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(XawWindowTest, APointerHeldStillOutsideTheCanvasScrollsDuringAGrab) {
  view->setScale(1.0);
  view->scrollTo(0, 0);
  editorIdle();
  // Without a document wider than the window the view would have nowhere to scroll.
  ASSERT_GT(document->width(), window->width());
  Window root = RootWindowOfScreen(XtScreen(window->canvas()));
  int canvasX = 0, canvasY = 0;
  Window child;
  XTranslateCoordinates(display, XtWindow(window->canvas()), root, 0, 0, &canvasX, &canvasY,
                        &child);
  // The tool lives on the stack of this test while the view holds it, so releaseTool has to come
  // before the end of the function.
  HoldingTool holder(view);
  view->grabTool(nullptr, &holder);
  ASSERT_TRUE(window->tracking());
  // Right of the canvas, held still: the view follows it.
  XWarpPointer(display, 0, root, 0, 0, 0, 0, canvasX + int(window->width()) + 40,
               canvasY + int(window->height()) / 2);
  XSync(display, False);
  ASSERT_TRUE(handleUntil(gui, [&] { return view->originX() > 0; }));
  // The scrolling must stop where the document's right edge meets the visible area: a document
  // 1200 wide with 500 visible allows an origin of 700 at most.
  EXPECT_LE(view->originX(), document->width() - view->visibleWidth());
  // Inside the canvas the automatic scrolling stops: once the server has
  // moved the pointer and its motion is handled, no tick scrolls any more.
  XWarpPointer(display, 0, root, 0, 0, 0, 0, canvasX + 100, canvasY + 100);
  XSync(display, False);
  gui->processPendingEvents();
  // Taken after the motion has been handled, so that a last scroll step before it does not count
  // as a failure.
  double inside = view->originX();
  runFor(gui, 400);
  EXPECT_EQ(view->originX(), inside);
  view->releaseTool();
  EXPECT_TRUE(handleUntil(gui, [&] { return !window->tracking(); }));
}

}  // namespace
