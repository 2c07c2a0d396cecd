// The input side of a view: presses and releases reaching the tools, the
// grab and its feedback, motion with auto-scroll, centring, the two scales,
// find, the menus and the status line, observed through a window that logs
// the calls it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDictionaries.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/Box.h"
#include "diagram/ListOfView.h"
#include "diagram/Tool.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/TestEnv.h"

namespace {

using Log = std::vector<std::string>;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Logs the calls of input, grab, menus and status as short lines; the
// popup menu's title and items are kept as well.  Drawing is logged only
// for feedback (style 5).
class InputWindow : public velltest::MenuWindow {
 public:
  // The device size of 400 x 300 enters most expected origins below: at scale 1 the half window is
  // 200 x 150 diagram units.
  explicit InputWindow(Log *log) : MenuWindow(400, 300), log_(log) {}

  // What pickItem answers at whatever position it is asked about. The default of -1 stands for no
  // bookmark; a test sets 0 to have its bookmark picked.
  int picked = -1;

  void beginDrag() override { log_->push_back("beginDrag"); }
  void endDrag() override { log_->push_back("endDrag"); }
  void startPointerTracking() override { log_->push_back("startTracking"); }
  void stopPointerTracking() override { log_->push_back("stopTracking"); }
  void setCursor(int shape) override { log_->push_back("cursor " + number(shape)); }
  void grabDisplay() override { log_->push_back("grabDisplay"); }
  void releaseDisplay() override { log_->push_back("releaseDisplay"); }
  void refresh() override { log_->push_back("refresh"); }
  void setStatusText(const char *text) override { log_->push_back(std::string("status ") + text); }
  void bell() override { log_->push_back("bell"); }
  int pickItem(double, double) override { return picked; }
  void drawRect(int style, int, double x, double y, double w, double h) override {
    if (style == 5) {
      log_->push_back("outline " + number(x) + " " + number(y) + " " + number(w) + " " + number(h));
    }
  }
  // The bar's position is logged and the first two numbers are dropped. At scale 1 the position
  // equals the view's origin, which lets a test read the order of scrolls from these lines.
  void setHScrollbar(double, double, double position) override {
    log_->push_back("h " + number(position));
  }
  void setVScrollbar(double, double, double position) override {
    log_->push_back("v " + number(position));
  }
  // The base class takes the call first, because the log line reads menuTitle, which has to hold
  // the new title by then.
  void popupMenu(const char *title, const char *const *items) override {
    MenuWindow::popupMenu(title, items);
    log_->push_back("menu " + menuTitle);
  }
  void popupChoice(int a, int b, int c) override {
    log_->push_back("choice " + number(a) + " " + number(b) + " " + number(c));
  }

 private:
  // Points at the fixture's log. The window and the probe tool write into the same one, so a test
  // can check the order of calls across both.
  Log *log_;
};

// A tool that logs what the view asks of it and moves the drag list with
// the pointer.
class ProbeTool : public tool {
 public:
  ProbeTool(View *view, Log *log) : tool(view), log_(log) {}
  void drawFeedback() override { log_->push_back("feedback"); }
  // Answers the step since the last position through dx and dy, and the view moves the drag list
  // by it. With the last position at (100, 100), a drag to (130, 90) gives (30, -10). A press has
  // to set lastX_ and lastY_ first, otherwise the first step is measured from a stale point.
  void drag(double x, double y, double &dx, double &dy) override {
    log_->push_back("drag " + number(x) + " " + number(y));
    dx = x - lastX_;
    dy = y - lastY_;
    lastX_ = x;
    lastY_ = y;
  }
  // Ends the grab itself, as the view leaves that to the tool. The line is logged before
  // releaseTool, so "release" comes ahead of the window calls that end the grab. The 7 is an
  // arbitrary mark that shows up again as the code of the PointerResult.
  int release(int code) override {
    log_->push_back("release " + number(code));
    view_->releaseTool();
    return 7;
  }

 private:
  Log *log_;
};

// Ten-point units: 72 per inch, a page of 540 x 720.
class ViewInput : public velltest::DocumentFixture<> {
 protected:
  // A fatal assertion inside a helper returns from that helper alone, so the check here is what
  // stops SetUp when no document could be made.
  void SetUp() override {
    DocumentFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("viewinput"));
  }
  // The probe holds a pointer to the view, so it is destroyed before the base fixture's TearDown
  // runs.
  void TearDown() override {
    probe_.reset();
    DocumentFixture::TearDown();
  }

  // Each box is 40 x 20, so its centre lies at (x + 20, y + 10), a sum the centring and find tests
  // rely on. Tests normally add their boxes before open(); one added afterwards is missing from
  // lists that were already computed.
  EntityBox *entity(const char *name, double x, double y, bool abstract = false) {
    Class_Entity *dictionary = new (design_) Class_Entity();
    dictionary->symbol_name(name);
    dictionary->entabstract(abstract ? 1 : 0);
    EntityBox *box = new (design_) EntityBox(0, x, y, 40, 20, dictionary);
    document_->objects()->add(box);
    return box;
  }
  // Builds the document on a page grid of columns x rows pages and opens
  // the view at scale 1 with its origin at (0, 0).
  void open(int columns = 3, int rows = 2) {
    // The order matters: the view needs a built document, the probe needs the view that openView
    // leaves in view_, and the log is cleared last so that a test starts without the lines of
    // opening.
    buildDocument(columns, rows);
    window_ = new InputWindow(&log_);
    ASSERT_NO_FATAL_FAILURE(openView(window_));
    probe_ = std::make_unique<ProbeTool>(view_, &log_);
    log_.clear();
  }
  // The lines of the log that start with one of the prefixes.
  Log only(std::initializer_list<const char *> prefixes) const {
    // Keeps the order of the log. The break stops a line that matches two prefixes from being
    // taken twice. A prefix may end in a space, as "h " does, to pin down the whole first word.
    Log result;
    for (const std::string &line : log_) {
      for (const char *prefix : prefixes) {
        if (line.compare(0, std::strlen(prefix), prefix) == 0) {
          result.push_back(line);
          break;
        }
      }
    }
    return result;
  }

  Log log_;
  InputWindow *window_ = nullptr;
  // Made anew by open(), or by a test that needs the probe on another view.
  std::unique_ptr<ProbeTool> probe_;
};

// ---- Presses and releases ----

TEST_F(ViewInput, APressReachesTheToolOfItsModeWithThePointInDiagramUnits) {
  open();
  // The alternative scale becomes the one in use. With the origin at (100, 50), the first press at
  // device (40, 60) is expected at (100 + 40 / 2, 50 + 60 / 2) = (120, 80).
  view_->setAltScale(2.0);
  view_->scrollTo(100, 50);
  struct Case {
    int mode;
    bool (*isKind)(tool *);
  };
  // The lambdas capture nothing, so they convert to the plain function pointers of Case. The nine
  // casts tie each mode number to one tool class.
  const Case cases[] = {
      {1, [](tool *t) { return dynamic_cast<selectTool *>(t) != nullptr; }},
      {2, [](tool *t) { return dynamic_cast<addPointTool *>(t) != nullptr; }},
      {3, [](tool *t) { return dynamic_cast<resizeTool *>(t) != nullptr; }},
      {4, [](tool *t) { return dynamic_cast<layoutTool *>(t) != nullptr; }},
      {5, [](tool *t) { return dynamic_cast<tweakTool *>(t) != nullptr; }},
      {6, [](tool *t) { return dynamic_cast<zoomTool *>(t) != nullptr; }},
      {7, [](tool *t) { return dynamic_cast<pgRefNavTool *>(t) != nullptr; }},
      {8, [](tool *t) { return dynamic_cast<addPgRefTool *>(t) != nullptr; }},
      {9, [](tool *t) { return dynamic_cast<deleteTool *>(t) != nullptr; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    tool *t = view_->toolForMode(c.mode);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(c.isKind(t));
    // Each press lands on empty space: device (40, 60) at scale 2.
    const double scale = view_->scale();
    const double x = view_->originX() + 40 / scale, y = view_->originY() + 60 / scale;
    // Cleared right before the press, so the flag checked below can come from this press and from
    // nothing earlier.
    document_->clearModified();
    view_->pointerEvent(c.mode, 1, 0, 40, 60);
    EXPECT_TRUE(document_->isModified());
    EXPECT_DOUBLE_EQ(t->lastX(), x);
    EXPECT_DOUBLE_EQ(t->lastY(), y);
    EXPECT_EQ(t->hit(), nullptr);
    // End whatever grab the press took, as the button's release does.
    view_->pointerEvent(c.mode, 0, 0, 40, 60);
    EXPECT_EQ(view_->currentTool(), nullptr);
  }
  // Modes outside 1 to 9 have no tool. The press is then answered with code 0 and no hit, yet it
  // still marks the document as modified.
  for (int mode : {0, 10, 11, -1}) {
    EXPECT_EQ(view_->toolForMode(mode), nullptr) << mode;
    document_->clearModified();
    PointerResult result = view_->pointerEvent(mode, 1, 0, 40, 60);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.hit, nullptr);
    EXPECT_TRUE(document_->isModified()) << mode;
  }
}

TEST_F(ViewInput, AReleaseWithoutAGrabAnswersTheHitObjectAndOnlyMarksTheDocument) {
  EntityBox *box = entity("part", 100, 100);
  open();
  // The bookmark lies at (300, 300), well away from the release at (110, 110). When it is answered
  // further down, that is due to the window's pickItem and not to its position.
  Bookmark *note = new (design_) Bookmark(0, 300, 300, "see here");
  document_->showBookmark(note, true);
  document_->clearModified();
  const double xloc = box->xloc();

  PointerResult onBox = view_->pointerEvent(1, 0, 0, 110, 110);
  EXPECT_EQ(onBox.hit, box);
  EXPECT_EQ(onBox.code, 0);
  EXPECT_TRUE(document_->isModified());
  PointerResult onSpace = view_->pointerEvent(1, 0, 0, 1000, 1000);
  EXPECT_EQ(onSpace.hit, nullptr);
  // A bookmark the window recognises wins over the box under it.
  window_->picked = 0;
  EXPECT_EQ(view_->pointerEvent(1, 0, 0, 110, 110).hit, note);
  EXPECT_EQ(box->xloc(), xloc);
  EXPECT_FALSE(box->isSelected());
  // No grab was taken or ended and no menu opened; the releases above did nothing but look up the
  // object.
  EXPECT_EQ(only({"cursor", "beginDrag", "endDrag", "menu", "status"}), Log{});
}

TEST_F(ViewInput, AReleaseGoesToTheToolHoldingTheGrab) {
  open();
  // A null list means a grab without dragged graphics.
  view_->grabTool(nullptr, probe_.get());
  log_.clear();
  // Mode 3 would name the resize tool, but the grab decides: the release goes to the probe, whose
  // 7 comes back as the code.
  PointerResult result = view_->pointerEvent(3, 0, 0, 10, 10);
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(result.hit, nullptr);
  EXPECT_EQ(log_, (Log{"release 0", "cursor 0", "stopTracking", "endDrag"}));
  EXPECT_EQ(view_->currentTool(), nullptr);
}

// ---- Grab, feedback and motion ----

TEST_F(ViewInput, GrabbingAndReleasingDriveTheWindowAndTheDragList) {
  EntityBox *box = entity("part", 100, 100);
  open();
  view_->grabTool(nullptr, probe_.get());
  EXPECT_EQ(log_, (Log{"cursor 1", "beginDrag", "startTracking"}));
  EXPECT_EQ(view_->currentTool(), probe_.get());

  // The same tool grabbing again with the list: the dragged box leaves the
  // grid and is drawn as an outline once the status is shown, then once
  // more for the motion to come.
  log_.clear();
  ListOfGraphic list;
  list.add(box);
  view_->grabTool(&list, probe_.get());
  // The filter leaves out scrollbar, bell and menu lines. There is no "cursor 0" ahead of the
  // second "cursor 1": a tool that grabs again is not released first, unlike a different tool in
  // the next test.
  EXPECT_EQ(only({"cursor", "beginDrag", "startTracking", "refresh", "grabDisplay", "feedback",
                  "outline", "releaseDisplay", "status", "endDrag", "stopTracking"}),
            (Log{"cursor 1", "refresh", "grabDisplay", "feedback", "outline 100 100 40 20",
                 "releaseDisplay", "status Page Number: 1    Grid Location: ( 1, 1)", "feedback",
                 "outline 100 100 40 20", "beginDrag", "startTracking"}));
  EXPECT_TRUE(view_->isDragged(box));
  // The hit test searches the grid, so a box on the drag list cannot be hit until the grab ends.
  EXPECT_EQ(document_->hitTest(110, 110, &Graphic::classHandle), nullptr);

  log_.clear();
  view_->releaseTool();
  EXPECT_EQ(log_, (Log{"cursor 0", "stopTracking", "endDrag"}));
  EXPECT_FALSE(view_->isDragged(box));
  EXPECT_EQ(document_->hitTest(110, 110, &Graphic::classHandle), box);
  EXPECT_EQ(view_->currentTool(), nullptr);
}

TEST_F(ViewInput, AnotherToolGrabbingReleasesTheFirstAndPutsItsGraphicsBack) {
  EntityBox *box = entity("part", 100, 100);
  open();
  ListOfGraphic list;
  list.add(box);
  view_->grabTool(&list, probe_.get());
  log_.clear();
  ProbeTool second(view_, &log_);
  view_->grabTool(nullptr, &second);
  // The first three lines end the probe's grab, the last three begin that of the second tool. The
  // box is back in the grid although the new grab brought no list of its own.
  EXPECT_EQ(log_,
            (Log{"cursor 0", "stopTracking", "endDrag", "cursor 1", "beginDrag", "startTracking"}));
  EXPECT_EQ(view_->currentTool(), &second);
  EXPECT_EQ(document_->hitTest(110, 110, &Graphic::classHandle), box);
  // The second tool lives on the stack, so the grab has to end before it goes out of scope and
  // leaves the view with a dangling pointer.
  view_->releaseTool();
}

TEST_F(ViewInput, ClosingAViewInTheMiddleOfADragPutsTheGraphicsBack) {
  EntityBox *box = entity("part", 100, 100);
  open();
  // Both views share the document and its drag list. A view that closed without giving the
  // graphics back would leave the box out of the grid for the first view as well.
  View *second = document_->createView(new velltest::SilentWindow());
  ListOfGraphic list;
  list.add(box);
  probe_ = std::make_unique<ProbeTool>(second, &log_);
  second->grabTool(&list, probe_.get());
  ASSERT_EQ(document_->hitTest(110, 110, &Graphic::classHandle), nullptr);
  second->close();
  EXPECT_EQ(document_->hitTest(110, 110, &Graphic::classHandle), box);
  EXPECT_EQ(document_->dragList()->count(), 0u);
}

TEST_F(ViewInput, MotionWithoutAGrabDoesNothing) {
  EntityBox *box = entity("part", 100, 100);
  open();
  // The point lies far outside the window, where a motion during a grab would scroll.
  view_->pointerMoved(5000, 5000);
  EXPECT_EQ(log_, Log{});
  EXPECT_EQ(view_->originX(), 0);
  EXPECT_EQ(box->xloc(), 100);
}

TEST_F(ViewInput, MotionMovesTheDragListBetweenTwoFeedbackDrawings) {
  EntityBox *box = entity("part", 100, 100);
  open();
  ListOfGraphic list;
  list.add(box);
  view_->grabTool(&list, probe_.get());
  // Sets the probe's last position to (100, 100), so the motion to (130, 90) moves the box by (30,
  // -10).
  probe_->press(nullptr, 1, 0, 100, 100);
  log_.clear();
  view_->pointerMoved(130, 90);
  // One grabDisplay and releaseDisplay pair encloses both drawings. The first shows the outline at
  // the old place, before the tool is asked for its step; the second shows it at the new place.
  EXPECT_EQ(log_, (Log{"grabDisplay", "feedback", "outline 100 100 40 20", "drag 130 90",
                       "feedback", "outline 130 90 40 20", "releaseDisplay"}));
  EXPECT_EQ(box->xloc(), 130);
  EXPECT_EQ(box->yloc(), 90);
  view_->releaseTool();
}

TEST_F(ViewInput, TheDragListStaysInsideThePageGrid) {
  // The grid is 1620 x 1440; the window shows all of its width at 0.2.
  EntityBox *box = entity("part", 1500, 100);
  open();
  // At 0.2 the window covers 2000 x 1500 diagram units, more than the whole grid, so no scrolling
  // mixes into the positions checked here.
  view_->setAltScale(0.2);
  ListOfGraphic list;
  list.add(box);
  view_->grabTool(&list, probe_.get());
  probe_->press(nullptr, 1, 0, 1500, 100);
  // Device (340, 20) is (1700, 100): the pointer is clamped to 1620, and
  // the box stops with its bounds at the right edge of the grid.
  view_->pointerMoved(340, 20);
  // The step is 1620 - 1500 = 120, which would put the box at 1620 with its right side at 1660.
  // Its bounds reach 3 beyond the box on each side, so it stops at 1577.
  EXPECT_DOUBLE_EQ(box->xloc(), 1620 - 3 - 40);
  EXPECT_DOUBLE_EQ(box->yloc(), 100);
  // The box stopped short of the pointer, so the press brings the probe's last position in line
  // with the pointer again. The motion to (0, 0) then asks for a step of (-1620, -100), and the
  // box stops at 3 on both axes, the margin of its bounds.
  probe_->press(nullptr, 1, 0, 1620, 100);
  view_->pointerMoved(0, 0);
  EXPECT_DOUBLE_EQ(box->xloc(), 3);
  EXPECT_DOUBLE_EQ(box->yloc(), 3);
  view_->releaseTool();
}

TEST_F(ViewInput, ADragLeavingTheWindowScrollsNoFurtherThanThePageGrid) {
  // Window 400 x 300 at scale 1 over a page grid of 1620 x 1440.
  open();
  view_->grabTool(nullptr, probe_.get());
  struct Case {
    double deviceX, deviceY;
    double originX, originY;
    double pointerX, pointerY;
  };
  // From the origin (100, 100), device x 450 is diagram x 550. The window ends at 500, so the
  // origin moves by 50 to 150. Device x 5000 gives 5100, which is clamped to the grid width of
  // 1620, and the origin becomes 1620 - 400 = 1220. Device x -500 gives -400, clamped to 0.
  const Case cases[] = {
      {200, 100, 100, 100, 300, 200},     // inside: no scroll
      {450, 100, 150, 100, 550, 200},     // right: the pointer on the right edge
      {5000, 100, 1220, 100, 1620, 200},  // far right: stops at the grid
      {-30, -40, 70, 60, 70, 60},         // up and left: the pointer on the corner
      {-500, 0, 0, 100, 0, 100},          // beyond the left of the grid
      {100, 1000, 100, 800, 200, 1100},   // down
      {100, 9000, 100, 1140, 200, 1440},  // far down: stops at the grid
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.deviceX) + "," + std::to_string(c.deviceY));
    // Each case starts from the same origin; otherwise its result would depend on the scroll of
    // the case before.
    view_->scrollTo(100, 100);
    log_.clear();
    view_->pointerMoved(c.deviceX, c.deviceY);
    EXPECT_DOUBLE_EQ(view_->originX(), c.originX);
    EXPECT_DOUBLE_EQ(view_->originY(), c.originY);
    // The tool is given the clamped point in diagram units, not the device position.
    EXPECT_EQ(only({"drag"}), Log{"drag " + number(c.pointerX) + " " + number(c.pointerY)});
  }
  // A scroll goes to the new y first, then to the new x.
  view_->scrollTo(100, 100);
  log_.clear();
  view_->pointerMoved(5000, 1000);
  // Each pair sets both scrollbars. The first has the new y with the old x, the second has both
  // new values, and the third repeats the final position.
  EXPECT_EQ(only({"h ", "v "}), (Log{"h 100", "v 800", "h 1220", "v 800", "h 1220", "v 800"}));
  view_->releaseTool();
}

TEST_F(ViewInput, APressDragAndReleaseWithTheSelectToolMovesTheBox) {
  EntityBox *box = entity("part", 100, 100);
  open();
  // The press lands 10 right of and 10 below the box's corner. That offset is kept through the
  // drag, so a release at (210, 150) leaves the box at (200, 140).
  view_->pointerEvent(1, 1, 0, 110, 110);
  EXPECT_TRUE(box->isSelected());
  EXPECT_NE(view_->currentTool(), nullptr);
  view_->pointerMoved(160, 130);
  EXPECT_TRUE(view_->isDragged(box));
  view_->pointerMoved(210, 150);
  PointerResult result = view_->pointerEvent(1, 0, 0, 210, 150);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(view_->currentTool(), nullptr);
  EXPECT_EQ(box->xloc(), 200);
  EXPECT_EQ(box->yloc(), 140);
  EXPECT_TRUE(box->isSelected());
  EXPECT_EQ(document_->hitTest(210, 150, &Graphic::classHandle), box);
  EXPECT_EQ(document_->hitTest(110, 110, &Graphic::classHandle), nullptr);
  // Two grabs and a single release: the select tool grabs again while it already holds the grab,
  // as a tool may do to bring in a list.
  EXPECT_EQ(only({"cursor"}), (Log{"cursor 1", "cursor 1", "cursor 0"}));
}

// ---- Centring ----

TEST_F(ViewInput, CentringSelectsTheGraphicAloneAndKeepsTheOriginPositive) {
  EntityBox *corner = entity("corner", 10, 10);
  EntityBox *middle = entity("middle", 800, 700);
  open();
  corner->setSelected(1);
  // Colour 1 is set first, so the 3 checked below must come from centring on a graphic.
  document_->setHighlightColour(1);

  view_->centreOn(middle);
  // The centre of the box is (820, 710), less half the window at scale 1.
  EXPECT_DOUBLE_EQ(view_->originX(), 820 - 200);
  EXPECT_DOUBLE_EQ(view_->originY(), 710 - 150);
  EXPECT_TRUE(middle->isSelected());
  EXPECT_FALSE(corner->isSelected());
  EXPECT_EQ(document_->highlightColour(), 3);
  EXPECT_TRUE(view_->fullRepaintPending());

  view_->centreOn(corner);
  // The box's centre is (30, 20), which would need the origin (-170, -130). Centring stops at 1,
  // whereas zooming and drag scrolling stop at 0.
  EXPECT_EQ(view_->originX(), 1.0);
  EXPECT_EQ(view_->originY(), 1.0);
  EXPECT_TRUE(corner->isSelected());
  EXPECT_FALSE(middle->isSelected());

  // A point alone clears the selection and leaves the colour.
  document_->setHighlightColour(1);
  // 900 - 200 gives 700, while 100 - 150 is negative and is raised to 1. The null graphic means
  // nothing is selected in place of the old selection.
  view_->centreOnPoint(900, 100, nullptr);
  EXPECT_FALSE(corner->isSelected());
  EXPECT_DOUBLE_EQ(view_->originX(), 700);
  EXPECT_EQ(view_->originY(), 1.0);
  EXPECT_EQ(document_->highlightColour(), 1);

  log_.clear();
  view_->centreOn(nullptr);
  EXPECT_EQ(log_, Log{});
  EXPECT_DOUBLE_EQ(view_->originX(), 700);
}

// ---- Scales ----

TEST_F(ViewInput, ZoomLimitsBothScalesAndIgnoresTheScaleSetLast) {
  open();
  // Before the first zoom there is no last scale. The -1 lies outside the range from 0.01 to 100,
  // so it cannot equal a scale that was asked for.
  EXPECT_EQ(view_->lastScaleSet(), -1.0);
  view_->setZoom(500, 0.001);
  EXPECT_EQ(view_->scale(), 100);
  EXPECT_EQ(view_->otherScale(), 0.01);
  EXPECT_EQ(view_->lastScaleSet(), 100);
  view_->scrollTo(30, 40);
  log_.clear();
  // 500 is limited to 100, which equals the scale set last, so the whole call is dropped: the
  // other scale does not become 3, the origin stays and the window gets no call.
  view_->setZoom(500, 3);
  EXPECT_EQ(view_->scale(), 100);
  EXPECT_EQ(view_->otherScale(), 0.01);
  EXPECT_EQ(view_->originX(), 30);
  EXPECT_EQ(log_, Log{});
}

TEST_F(ViewInput, AScaleThatIsNoNumberIsRefused) {
  open();
  view_->setZoom(2, 0.5);
  // NaN compares false with both limits, so limiting by comparison alone would let it through.
  const double nan = std::nan("");
  // With NaN as the main scale the call is refused as a whole, including the usable 3.
  view_->setZoom(nan, 3);
  EXPECT_EQ(view_->scale(), 2);
  EXPECT_EQ(view_->otherScale(), 0.5);
  // Without a usable other scale the one not in use stays.
  view_->setZoom(4, nan);
  EXPECT_EQ(view_->scale(), 4);
  EXPECT_EQ(view_->otherScale(), 0.5);
  view_->setScale(nan);
  EXPECT_EQ(view_->scale(), 4);
}

TEST_F(ViewInput, ZoomKeepsTheWindowCentreInTheMiddle) {
  open();
  // Window 400 x 300: at scale 1 from (100, 100) the centre is (300, 250).
  view_->scrollTo(100, 100);
  // At scale 2 half the window is 100 x 75 units, so the centre (300, 250) stays in the middle
  // when the origin becomes (200, 175).
  view_->setZoom(2, 1);
  EXPECT_DOUBLE_EQ(view_->originX(), 300 - 100);
  EXPECT_DOUBLE_EQ(view_->originY(), 250 - 75);
  EXPECT_TRUE(view_->fullRepaintPending());
  // Zooming out near the corner stops at 0.
  view_->scrollTo(0, 0);
  // The centre at scale 2 is (100, 75) and half the window at 0.5 is 400 x 300, so the origin
  // would be (-300, -225); both parts are raised to 0.
  view_->setZoom(0.5, 2);
  EXPECT_EQ(view_->originX(), 0);
  EXPECT_EQ(view_->originY(), 0);
}

TEST_F(ViewInput, SetScaleUsesScaleAWhenItMatchesAndSwapChangesOver) {
  open();
  struct Step {
    const char *what;
    double arg;
    double scale, base, alt;
    bool baseActive;
  };
  // The steps build on one another, so their order counts. Setting 0.5 differs from scale A, which
  // is 1, and therefore replaces the 2 in scale B. For the fit, 400 / 1620 is about 0.247 and 300
  // / 1440 about 0.208; the smaller one shows the whole grid.
  const Step steps[] = {
      {"setScale", 2, 2, 1, 2, false},  // into scale B, scale A kept
      {"setScale", 1, 1, 1, 2, true},   // equals scale A: switches to it
      {"swap", 0, 2, 1, 2, false},      // back to scale B
      {"swap", 0, 1, 1, 2, true},       // and to scale A again
      {"setScale", 0.5, 0.5, 1, 0.5, false},
      {"fitAll", 0, 300.0 / 1440, 1, 300.0 / 1440, false},  // the height decides
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.what) + " " + std::to_string(s.arg));
    const std::string what = s.what;
    if (what == "setScale") view_->setScale(s.arg);
    if (what == "swap") view_->swapScales();
    if (what == "fitAll") view_->fitAll();
    EXPECT_DOUBLE_EQ(view_->scale(), s.scale);
    EXPECT_DOUBLE_EQ(view_->baseScale(), s.base);
    EXPECT_DOUBLE_EQ(view_->altScale(), s.alt);
    EXPECT_EQ(view_->baseScaleActive(), s.baseActive);
  }
}

TEST_F(ViewInput, FittingAnEmptyPageGridTakesTheLargestScale) {
  // A grid without pages has no extent to divide by, so the fit ends at the upper scale limit of
  // 100.
  open(0, 0);
  view_->fitAll();
  EXPECT_EQ(view_->scale(), 100);
}

// ---- Find ----

TEST_F(ViewInput, FindingAgainMovesToTheNextMatchAndWrapsAround) {
  EntityBox *person = entity("person", 100, 100);
  EntityBox *address = entity("address", 700, 100);
  EntityBox *personal = entity("personal", 1300, 100, true);  // "(ABS)personal"
  EntityBox *reference = entity("PERSON_ref", 100, 900);
  open();
  struct Step {
    const char *pattern;
    EntityBox *found;
  };
  // Matches come in the order in which the boxes were added. "(ABS)" is not part of the name
  // searched, since "pers*" finds the abstract box. A different pattern starts a new search, while
  // a change of letter case goes on from the last match.
  const Step steps[] = {
      {"pers*", person},    {"pers*", personal},
      {"pers*", reference}, {"pers*", person},  // wrapped
      {"PERS*", personal},                      // letter case alone: the same search goes on
      {"*ess", address},    {"*_REF", reference},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.pattern);
    log_.clear();
    EXPECT_TRUE(view_->find(s.pattern));
    for (EntityBox *box : {person, address, personal, reference}) {
      EXPECT_EQ(box->isSelected(), box == s.found) << box->label();
    }
    double x = 0, y = 0;
    s.found->center(x, y);
    // Find places its box as centring does, with the same lower limit of 1. For address, the
    // centre (720, 110) gives the origin (520, 1).
    EXPECT_DOUBLE_EQ(view_->originX(), std::max(x - 200, 1.0));
    EXPECT_DOUBLE_EQ(view_->originY(), std::max(y - 150, 1.0));
    EXPECT_EQ(only({"bell"}), Log{});
  }
}

// Find folds letter case: a negated class leaves out both cases, and
// patterns whose automaton is large still find their box.
TEST_F(ViewInput, FindTakesNegatedClassesAndPatternsOfAnySize) {
  const std::string longName = std::string(5000, 'q') + "end";
  EntityBox *address = entity("Address", 100, 100);
  EntityBox *person = entity("person", 700, 100);
  EntityBox *shipment = entity("shipment_of_goods", 1300, 100);
  EntityBox *huge = entity(longName.c_str(), 100, 900);
  open();
  struct Step {
    std::string pattern;
    EntityBox *found;
  };
  // In "shipment_of_goods" exactly twelve characters follow the m. A deterministic automaton for
  // "*m" and twelve "?" has to remember which of the last thirteen characters were an m, which
  // multiplies its states. The names of 5003 characters test length instead.
  const Step steps[] = {
      {"[^a]*", person},
      {"[^a]*", shipment},
      {"[^a]*", huge},
      {"[^a]*", person},  // wrapped, never Address
      {"*m" + std::string(12, '?'), shipment},
      {longName, huge},
      {"*" + std::string(5000, 'Q') + "END", huge},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.pattern.substr(0, 20));
    log_.clear();
    EXPECT_TRUE(view_->find(s.pattern.c_str()));
    for (EntityBox *box : {address, person, shipment, huge}) {
      EXPECT_EQ(box->isSelected(), box == s.found) << box->label().substr(0, 20);
    }
    EXPECT_EQ(only({"bell"}), Log{});
  }
}

TEST_F(ViewInput, FindingNothingRingsTheBellAndChangesNothing) {
  EntityBox *person = entity("person", 800, 800);
  open();
  // Leaves a selection and a running search behind, so the failing finds below have something they
  // could disturb.
  ASSERT_TRUE(view_->find("person"));
  view_->scrollTo(5, 6);
  log_.clear();
  // "pers" fails although "person" begins with it: a pattern has to match the whole name. The
  // empty pattern matches no box either.
  for (const char *pattern : {"zebra*", "", "pers"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(view_->find(pattern));
    // The whole log is compared, so a failed find causes no repaint, no scrollbar call and no
    // status line.
    EXPECT_EQ(log_, Log{"bell"});
    log_.clear();
  }
  EXPECT_TRUE(person->isSelected());
  EXPECT_EQ(view_->originX(), 5);
}

TEST_F(ViewInput, AnAliasFindsTheBoxOfItsFullName) {
  Class_Schema *schema = new (design_) Class_Schema();
  schema->symbol_name("findshop");
  // The file is named after the schema and has to exist before open(), since the document is
  // expected to have its short names by then.
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/db/findshop.nam",
                                  "cst, Customer_Record\n"
                                  "gst, Ghost_Record\n"
                                  "cat, Catalogue_Entry\n"));
  EntityBox *customer = entity("customer_record", 100, 100);
  // Here the "(ABS)" is part of the symbol name itself. The alias still leads to this box, so that
  // prefix and the letter case are left out of the comparison.
  EntityBox *catalogue = entity("(ABS)catalogue_entry", 900, 100);
  open();
  ASSERT_NE(document_->shortNames(), nullptr);
  // "c?t" names no box itself; its aliases lead to the boxes in key order,
  // passing over the alias without a box, and then round again.
  const EntityBox *expected[] = {customer, catalogue, customer};
  for (const EntityBox *box : expected) {
    EXPECT_TRUE(view_->find("c?t"));
    EXPECT_TRUE(box->isSelected()) << const_cast<EntityBox *>(box)->label();
  }
  // "g*t" matches the alias gst, but no box carries its full name, so the search fails and rings
  // the bell. The single bell in the log also shows that the three finds before it succeeded
  // silently.
  EXPECT_FALSE(view_->find("g*t"));
  EXPECT_EQ(only({"bell"}), Log{"bell"});
}

// ---- Menus ----

TEST_F(ViewInput, AMenuChoiceReachesItsCallbackWithTheClientData) {
  open();
  static void *seenData;
  static int seenIndex;
  static View *seenView;
  // The callback is a plain function pointer, so its lambda cannot capture and writes to statics.
  // Statics outlive a test run, hence the reset before use.
  seenData = nullptr;
  seenIndex = -1;
  seenView = nullptr;
  static const char *const items[] = {"one", "two", nullptr};
  int data = 0;
  view_->popupMenu(&data, "Numbers", items, [](void *d, int i, View *v) {
    seenData = d;
    seenIndex = i;
    seenView = v;
  });
  EXPECT_EQ(window_->menuTitle, "Numbers");
  EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"one", "two"}));
  view_->menuSelected(1);
  EXPECT_EQ(seenData, &data);
  EXPECT_EQ(seenIndex, 1);
  EXPECT_EQ(seenView, view_);

  // Opening the choice replaces the callback of the earlier menu. The number chosen is passed on
  // as it is, so 3 arrives as 3.
  view_->popupChoice(nullptr, 4, 5, 6, [](void *, int i, View *) { seenIndex = i; });
  EXPECT_EQ(only({"choice"}), Log{"choice 4 5 6"});
  view_->menuSelected(3);
  EXPECT_EQ(seenIndex, 3);
}

TEST_F(ViewInput, AChoiceWithoutACallbackEndsTheProgram) {
  open();
  // The statement runs in a child process, so its exit does not end the test program. The message
  // stream is set to stderr because that is the output the pattern is matched against.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        view_->menuSelected(0);
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Internal: No menu fn registered\n");
}

// Inheritance from the supertype (source) to the subtypes (destinations);
// page references and attributes are built by the tests themselves.
class RootsMenu : public ViewInput {
 protected:
  // A relation leaves the bottom of its source box and arrives at the top of its destination. The
  // arriving point is an EndPoint, the leaving one a plain EdgePoint.
  EdgePoint *edge(Relation *r, Box *on, bool end) {
    EdgePoint *p = end ? new (design_) EndPoint(0, r, nullptr, TOP, 0.5, on)
                       : new (design_) EdgePoint(0, r, nullptr, BOTTOM, 0.5, on);
    document_->objects()->add(p);
    return p;
  }
  template <class R>
  R *relate(Box *from, std::vector<Box *> to) {
    // All destinations share one starting point, and each end is linked with it in both
    // directions. With an empty `to` the relation gets a source and an empty destination list,
    // which pageBreak fills itself.
    R *r = new (design_) R();
    ListOfConnection *sources = new (design_) ListOfConnection();
    ListOfConnection *destinations = new (design_) ListOfConnection();
    EdgePoint *start = edge(r, from, false);
    sources->add(new (design_) Connection(start));
    for (Box *box : to) {
      EdgePoint *end = edge(r, box, true);
      end->neighbor(start);
      start->neighbor(end);
      destinations->add(new (design_) Connection(end));
    }
    r->source(sources);
    r->destination(destinations);
    document_->objects()->add(r);
    return r;
  }
  // A page break of a relation of class R from `from` to `to`: from's
  // relation ends at a PageRefOther, a second one leaves the PageRefThis.
  template <class R>
  void pageBreak(Box *from, Box *to, double x, double y) {
    auto *other = new (design_) PageRefOther(0, x, y, 40, 20);
    auto *others = new (design_) ListOfPageRefOther();
    others->add(other);
    // The list passed to the PageRefThis holds the PageRefOther. This is the link that joins the
    // two relations across the break.
    auto *here = new (design_) PageRefThis(0, x, y + 30, 40, 20, 1, others);
    document_->objects()->add(other);
    document_->objects()->add(here);
    // The first half is built without destinations, because its far end sits on the page reference
    // instead of an entity box. The end is therefore added by hand below.
    R *first = relate<R>(from, {});
    EdgePoint *start = first->source()->first()->edge_point();
    EdgePoint *cut = new (design_) EdgePoint(0, first, start, TOP, 0.5, other);
    start->neighbor(cut);
    document_->objects()->add(cut);
    first->destination()->add(new (design_) Connection(cut));
    relate<R>(here, {to});
  }
};

TEST_F(RootsMenu, TheRootsMenuOpensEitherListOrNothing) {
  EntityBox *top = entity("top", 100, 100);
  EntityBox *below = entity("below", 100, 300);
  relate<Inheritance>(top, {below});
  open();
  view_->showRootsMenu();
  EXPECT_EQ(window_->menuTitle, "Roots");
  EXPECT_EQ(window_->menuItems,
            (std::vector<std::string>{"Inheritance Roots", "Reference Roots", "Cancel"}));
  view_->menuSelected(2);
  // Index 2 is "Cancel": still one menu has been opened.
  EXPECT_EQ(window_->menus, 1);
  // Cancelling leaves the callback registered, so a second choice can be sent without opening the
  // menu again.
  view_->menuSelected(0);
  EXPECT_EQ(window_->menuTitle, "Inheritance Roots");
  EXPECT_EQ(window_->menuItems, std::vector<std::string>{"top"});
  view_->showRootsMenu();
  view_->menuSelected(1);
  EXPECT_EQ(window_->menuTitle, "Reference Roots");
  // Inheritance is not a reference, so the subtype counts as a reference root too.
  EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"top", "below"}));
  // A choice centres on that root.
  view_->menuSelected(1);
  EXPECT_TRUE(below->isSelected());
  EXPECT_FALSE(top->isSelected());
}

TEST_F(RootsMenu, InheritanceRootsAreListedAtMostFiftyAndComputedOnce) {
  std::vector<EntityBox *> boxes;
  for (int i = 0; i < 60; ++i) {
    // Ten boxes to a row, so the sixty boxes get different positions.
    boxes.push_back(entity(("e" + std::to_string(i)).c_str(), 100.0 * (i % 10), 50.0 * (i / 10)));
  }
  open();
  view_->showInheritanceRoots();
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back("e" + std::to_string(i));
  EXPECT_EQ(window_->menuItems, expected);
  ASSERT_NE(document_->inheritanceRoots(), nullptr);
  // The limit of fifty applies to the menu; the document's list keeps all sixty.
  EXPECT_EQ(document_->inheritanceRoots()->count(), 60u);
  view_->menuSelected(49);
  EXPECT_TRUE(boxes[49]->isSelected());

  // A box added later is not seen: the list lasts as long as the document.
  entity("late", 2000, 2000);
  view_->showInheritanceRoots();
  EXPECT_EQ(document_->inheritanceRoots()->count(), 60u);
}

TEST_F(RootsMenu, InheritanceRootsAreTheEntitiesThatAreNoSubtype) {
  EntityBox *animal = entity("animal", 100, 100);
  EntityBox *dog = entity("dog", 100, 300);
  EntityBox *puppy = entity("puppy", 100, 500);
  EntityBox *plant = entity("plant", 400, 100);
  relate<Inheritance>(animal, {dog});
  relate<UniqueInheritance>(dog, {puppy});
  // animal has an attribute arriving at it and is still listed, while dog and puppy drop out
  // through the two different kinds of inheritance.
  relate<ExpressAttribute>(plant, {animal});  // attributes do not count here
  open();
  view_->showInheritanceRoots();
  EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"animal", "plant"}));
}

TEST_F(RootsMenu, ReferenceRootsHaveNoAttributeArrivingAtThemOrTheirSupertypes) {
  EntityBox *order = entity("order", 100, 100);
  EntityBox *customer = entity("customer", 300, 100);
  EntityBox *vip = entity("vip", 300, 300);
  EntityBox *shape = entity("shape", 600, 100);
  EntityBox *circle = entity("circle", 600, 300);
  EntityBox *far = entity("far", 900, 100);
  EntityBox *farChild = entity("farchild", 900, 900);
  EntityBox *lonely = entity("lonely", 1200, 100);
  EntityBox *lonelyChild = entity("lonelychild", 1200, 900);
  relate<ExpressAttribute>(order, {customer});  // customer is referenced
  relate<Inheritance>(customer, {vip});         // and so, through it, vip
  relate<Inheritance>(shape, {circle});         // neither is referenced
  relate<ExpressAttribute>(order, {far});
  // farchild's way up leads from its relation to the PageRefThis, over to the PageRefOther and on
  // to far, which order references. The same way from lonelychild ends at lonely, which nothing
  // references, so both of those stay roots.
  pageBreak<Inheritance>(far, farChild, 900, 600);  // referenced through a break
  pageBreak<Inheritance>(lonely, lonelyChild, 1200, 600);
  open();
  view_->showReferenceRoots();
  EXPECT_EQ(window_->menuItems,
            (std::vector<std::string>{"order", "shape", "circle", "lonely", "lonelychild"}));
}

TEST_F(RootsMenu, ACycleOfSupertypesEndsTheReferenceTest) {
  EntityBox *a = entity("a", 100, 100);
  EntityBox *b = entity("b", 100, 300);
  relate<Inheritance>(a, {b});
  relate<Inheritance>(b, {a});
  open();
  view_->showReferenceRoots();
  // The way up from a leads to b and back to a, so the walk has to notice boxes it has already
  // visited. No attribute arrives at either, hence both are roots.
  EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RootsMenu, ACycleThatReachesAnAttributeIsReferencedThroughout) {
  EntityBox *a = entity("a", 100, 100);
  EntityBox *b = entity("b", 100, 300);
  EntityBox *c = entity("c", 100, 500);
  EntityBox *user = entity("user", 400, 100);
  relate<Inheritance>(a, {b});
  relate<Inheritance>(b, {a});
  relate<Inheritance>(a, {c});
  // The attribute arrives at b. a is referenced through its supertype b, and c through a and then
  // b. An answer noted for a box while the cycle is still being walked could be wrong, which is
  // why all three are checked.
  relate<ExpressAttribute>(user, {b});
  (void)c;
  open();
  view_->showReferenceRoots();
  EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"user"}));
}

// Forty levels, each box a subtype of both boxes of the level above: 2^40
// ways up from the bottom, which the test must not walk one by one.
TEST_F(RootsMenu, ADeepDiamondOfSupertypesIsTestedOnce) {
  std::vector<EntityBox *> above{entity("top", 100, 20)};
  std::vector<std::string> expected{"top"};
  EntityBox *bottom = nullptr;
  for (int level = 1; level <= 40; ++level) {
    std::vector<EntityBox *> here;
    for (int k = 0; k < 2; ++k) {
      std::string name = "l" + std::to_string(level) + "_" + std::to_string(k);
      here.push_back(entity(name.c_str(), 100.0 + 300 * k, 20.0 + 50 * level));
      // Level 1 has the single supertype top; from level 2 on, both boxes of the level above are
      // supertypes, which doubles the number of ways with each level.
      for (EntityBox *super : above) relate<Inheritance>(super, {here.back()});
      expected.push_back(name);
    }
    above = here;
  }
  bottom = above[0];
  // An attribute ends at one bottom box: it is referenced, its supertypes
  // are not, and its twin still walks the whole diamond.
  EntityBox *user = entity("user", 1000, 20);
  relate<ExpressAttribute>(user, {bottom});
  // A reference passes down to subtypes and not up, so of the whole diamond just this one box
  // leaves the list.
  expected.erase(std::find(expected.begin(), expected.end(), "l40_0"));
  expected.push_back("user");
  // Beside it, a supertype reached through the diamond's other side.
  EntityBox *base = entity("base", 1000, 200);
  EntityBox *derived = entity("derived", 1000, 400);
  relate<ExpressAttribute>(user, {base});
  relate<Inheritance>(base, {derived});
  // derived has an unreferenced supertype, l40_1, and a referenced one, base. One referenced
  // supertype is enough, so neither base nor derived is added to the expected labels.
  relate<Inheritance>(above[1], {derived});
  open();
  view_->showReferenceRoots();
  // Read from the document and not from the menu: 81 roots are expected, more than the fifty a
  // menu shows.
  ListOfGraphic *roots = document_->referenceRoots();
  ASSERT_NE(roots, nullptr);
  std::vector<std::string> labels;
  for (uint32_t i = 0; i < roots->count(); ++i) {
    labels.push_back(static_cast<Box *>(roots->get(int(i)))->label());
  }
  EXPECT_EQ(labels, expected);
}

TEST_F(ViewInput, TheWorkingSetListsTheBoxesOfColourFiveAndWritesTheirNames) {
  EntityBox *plain = entity("plain", 100, 100);
  EntityBox *part = entity("part", 300, 100, true);
  InterschemaRefBox *imported = new (design_)
      InterschemaRefBox(5, 500, 100, 40, 20, nullptr, nullptr, "geometry", "point", nullptr);
  document_->objects()->add(imported);
  // Also of colour 5 but absent from the menu below: a page reference does not belong to the
  // working set.
  PageRefOther *reference = new (design_) PageRefOther(5, 700, 100, 40, 20);
  document_->objects()->add(reference);
  part->mycolor(5);
  (void)plain;
  open();
  view_->showWorkingSetMenu();
  EXPECT_EQ(window_->menuTitle, "Current Working Set");
  // part is abstract but is listed without the "(ABS)" prefix, and the imported box appears under
  // the name "point".
  EXPECT_EQ(window_->menuItems,
            (std::vector<std::string>{"  Create this working set: ", "part", "point"}));
  // Index 0 is the entry that writes the file, so the boxes start at 1 and 2 is the imported one.
  view_->menuSelected(2);
  EXPECT_TRUE(imported->isSelected());

  // Removes a file left by an earlier run, so the text read below must have been written by this
  // choice.
  std::remove("workingset");
  view_->showWorkingSetMenu();
  view_->menuSelected(0);
  EXPECT_EQ(velltest::readFile("workingset"), "part\npoint\n");

  // Recomputed each time it opens: with no box of colour 5 the file is
  // written empty.
  part->mycolor(0);
  imported->mycolor(0);
  view_->showWorkingSetMenu();
  EXPECT_EQ(window_->menuItems, std::vector<std::string>{"  Create this working set: "});
  view_->menuSelected(0);
  // Opening the file shows that it exists; an empty text alone might not tell an empty file from a
  // missing one.
  FILE *file = std::fopen("workingset", "r");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(velltest::readFile("workingset"), "");
}

// ---- Status ----

TEST_F(ViewInput, TheStatusNamesThePageAndGridPositionOfTheOrigin) {
  open(12, 3);
  struct Case {
    double x, y;
    const char *text;
  };
  // Pages are counted row by row over twelve columns. The origin (600, 800) lies in the second
  // column and second row, so its page is 12 + 2 = 14. The last case lies one unit inside column
  // 12 of row 3: 24 + 12 = 36. The numbers are padded to a fixed width, which the spaces in the
  // texts reflect.
  const Case cases[] = {
      {0, 0, "Page Number: 1    Grid Location: ( 1, 1)"},
      {600, 800, "Page Number: 14   Grid Location: ( 2, 2)"},
      {11 * 540 + 1, 2 * 720 + 1, "Page Number: 36   Grid Location: (12, 3)"},
  };
  for (const Case &c : cases) {
    // Scrolling marks the status as dirty; without that, showStatus would do nothing.
    view_->scrollTo(c.x, c.y);
    log_.clear();
    view_->showStatus();
    EXPECT_EQ(log_, (Log{"refresh", std::string("status ") + c.text}));
    EXPECT_FALSE(view_->statusDirty());
    // Nothing more until something makes it dirty again.
    log_.clear();
    view_->showStatus();
    EXPECT_EQ(log_, Log{});
  }
}

TEST_F(ViewInput, TheStatusRedrawsTheFeedbackOfAGrab) {
  open();
  view_->grabTool(nullptr, probe_.get());
  // Marks the status as dirty again, since the grab alone brings no list and no redraw.
  view_->redrawAll();
  log_.clear();
  view_->showStatus();
  // The feedback is drawn after the refresh, which would otherwise paint over it. No outline
  // follows because the grab has no drag list.
  EXPECT_EQ(log_, (Log{"refresh", "grabDisplay", "feedback", "releaseDisplay",
                       "status Page Number: 1    Grid Location: ( 1, 1)"}));
  view_->releaseTool();
}

// ---- Selection extents ----

TEST_F(ViewInput, SelectionExtentsCoverTheSelectedGraphics) {
  EntityBox *a = entity("a", 100, 200);
  EntityBox *b = entity("b", 300, 50);
  entity("c", 900, 900);
  open();
  double x = 0, y = 0, w = 0, h = 0;
  // With nothing selected there is no extent, and the result says so.
  EXPECT_FALSE(view_->selectionExtent(x, y, w, h));
  a->setSelected(1);
  b->setSelected(1);
  EXPECT_TRUE(view_->selectionExtent(x, y, w, h));
  // The extent includes the margin of 3 round each box: left 100 - 3 = 97, top 50 - 3 = 47, right
  // 340 + 3 = 343 and bottom 220 + 3 = 223, which makes 246 x 176. The unselected box at (900,
  // 900) adds nothing.
  EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{97, 47, 246, 176}));
  EXPECT_TRUE(view_->selectedBoxesExtent(x, y, w, h));
  EXPECT_EQ((std::vector<double>{x, y, w, h}), (std::vector<double>{97, 47, 246, 176}));
}

}  // namespace
