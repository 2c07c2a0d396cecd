// The editing tools, driven through a real view on a recording window:
// selection by click and rubber band, moving with the lines at edge points
// and clamping at the page grid, bend points, resizing, label nudging,
// zooming, the navigation and layout menus, page breaks and deletion.
#include "diagram/Tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/Box.h"
#include "diagram/Graphic.h"
#include "diagram/ListOfView.h"
#include "diagram/Point.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"

namespace {

std::string format(const char *op, std::vector<double> args) {
  std::string text = op;
  for (double v : args) {
    char number[32];
    std::snprintf(number, sizeof number, " %g", v);
    text += number;
  }
  return text;
}

// Logs what the tools ask of the window: feedback rectangles (style 5 only,
// the rest is repaint) and cursor shapes; keeps the last menu shown.
class ToolWindow : public velltest::MenuWindow {
 public:
  explicit ToolWindow(std::vector<std::string> *log) : MenuWindow(400, 300), log_(log) {}
  void drawRect(int style, int colour, double x, double y, double w, double h) override {
    if (style == 5) log_->push_back(format("feedback", {double(colour), x, y, w, h}));
  }
  void setCursor(int shape) override { log_->push_back(format("cursor", {double(shape)})); }
  bool itemInRect(Bookmark *, double x, double y, double w, double h) override {
    return bookmarkX > x && bookmarkX < x + w && bookmarkY > y && bookmarkY < y + h;
  }

  double bookmarkX = -1, bookmarkY = -1;

 private:
  std::vector<std::string> *log_;
};

// Two entities joined by an attribute line with one bend that anchors the
// label, a third box alone, on a page grid of one 540 x 720 page.
class ToolTest : public velltest::DocumentFixture<> {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("tooltest"));

    a_ = new (design_) EntityBox(0, 100, 100, 80, 40, nullptr);
    b_ = new (design_) EntityBox(0, 300, 100, 80, 40, nullptr);
    c_ = new (design_) Box(0, 400, 400, 60, 30);
    r_ = new (design_) ExpressAttribute();
    e_ = new (design_) EdgePoint(0, r_, nullptr, RIGHT, 0.5, a_);
    t_ = new (design_) SingleTack(0, r_, 240, 160, e_, nullptr);
    d_ = new (design_) EndPoint(0, r_, t_, LEFT, 0.5, b_);
    e_->neighbor(t_);
    t_->neighbor2(d_);
    r_->source(list({e_}));
    r_->destination(list({d_}));
    r_->location(t_);
    r_->xoffset(10);
    for (Graphic *g : std::vector<Graphic *>{a_, b_, c_, r_, e_, t_, d_}) {
      document_->objects()->add(g);
    }
  }

  ListOfConnection *list(std::vector<EdgePoint *> points) {
    ListOfConnection *result = new (design_) ListOfConnection();
    for (EdgePoint *p : points) result->add(new (design_) Connection(p));
    return result;
  }
  void open() {
    buildDocument();
    window_ = new ToolWindow(&log_);
    ASSERT_NO_FATAL_FAILURE(openView(window_));
    view_->repaint();
    log_.clear();
  }
  // Scale 1 at origin 0: device and diagram units agree.
  void press(int mode, double x, double y, int clicks = 1, int modifiers = 0) {
    view_->pointerEvent(mode, clicks, modifiers, x, y);
  }
  void release(int mode, double x, double y) { view_->pointerEvent(mode, 0, 0, x, y); }
  void click(int mode, double x, double y, int clicks = 1, int modifiers = 0) {
    press(mode, x, y, clicks, modifiers);
    release(mode, x, y);
  }
  void dragTo(double x, double y) { view_->pointerMoved(x, y); }
  line *segment(Point *p, Point *q) { return p->findLine(q); }
  std::vector<std::string> feedback() const {
    std::vector<std::string> found;
    for (const std::string &entry : log_) {
      if (entry.rfind("feedback", 0) == 0) found.push_back(entry);
    }
    return found;
  }
  std::vector<Graphic *> dragged() {
    std::vector<Graphic *> found;
    for (uint32_t i = 0; i < document_->dragList()->size(); ++i) {
      found.push_back(document_->dragList()->get(int(i)));
    }
    return found;
  }
  Graphic *hitAt(double x, double y) { return document_->hitTest(x, y, Graphic::handle()); }

  std::vector<std::string> log_;
  ToolWindow *window_ = nullptr;
  EntityBox *a_ = nullptr;
  EntityBox *b_ = nullptr;
  Box *c_ = nullptr;
  ExpressAttribute *r_ = nullptr;
  EdgePoint *e_ = nullptr;
  SingleTack *t_ = nullptr;
  EndPoint *d_ = nullptr;
};

using velltest::fatalPattern;

// Counts the graphics of a kind in the objects list.
int countOf(Workspace *document, bool (Graphic::*kind)()) {
  int n = 0;
  for (uint32_t i = 0; i < document->objects()->size(); ++i) {
    if ((document->objects()->get(int(i))->*kind)()) ++n;
  }
  return n;
}

PageRefOther *firstOther(Workspace *document) {
  for (uint32_t i = 0; i < document->objects()->size(); ++i) {
    Graphic *g = document->objects()->get(int(i));
    if (g->isPageRefOther()) return static_cast<PageRefOther *>(g);
  }
  return nullptr;
}

// ---- Select: classification and clicks ----

TEST(SelectToolPress, ClicksAndModifiersGiveTheCollectionKindAndManner) {
  using M = selectTool::Manner;
  struct Case {
    int clicks, modifiers, kind;
    M manner;
  };
  const std::vector<Case> cases = {
      {1, 0, 1, M::kReplace},      {2, 0, 2, M::kReplaceOrAdd}, {3, 0, 5, M::kReplaceOrAdd},
      {4, 0, 1, M::kReplace},      {7, 0, 1, M::kReplace},      {1, 2, 2, M::kReplaceOrAdd},
      {2, 2, 5, M::kReplaceOrAdd}, {5, 2, 5, M::kReplaceOrAdd}, {1, 1, 1, M::kToggle},
      {2, 1, 2, M::kToggle},       {3, 1, 5, M::kToggle},       {6, 1, 5, M::kToggle},
      {1, 3, 2, M::kToggle},       {2, 3, 5, M::kToggle},       {4, 3, 5, M::kToggle},
  };
  for (const Case &c : cases) {
    int kind = -1;
    M manner = M::kReplace;
    selectTool::classifyPress(c.clicks, c.modifiers, kind, manner);
    EXPECT_EQ(kind, c.kind) << c.clicks << " clicks, modifiers " << c.modifiers;
    EXPECT_EQ(manner, c.manner) << c.clicks << " clicks, modifiers " << c.modifiers;
  }
}

TEST_F(ToolTest, AClickSelectsTheBoxAloneAndAQuadrupleClickLikewise) {
  open();
  click(1, 420, 410);
  ASSERT_TRUE(c_->isSelected());
  document_->setHighlightColour(3);

  // A single and a quadruple click replace the selection with the box; a
  // double click takes what hangs below it too.
  struct Case {
    int clicks;
    bool bSelected;
  };
  for (const Case &c : std::vector<Case>{{1, false}, {4, false}, {2, true}}) {
    click(1, 420, 410);  // back to c alone
    click(1, 140, 120, c.clicks);
    EXPECT_TRUE(a_->isSelected()) << c.clicks;
    EXPECT_FALSE(c_->isSelected()) << c.clicks;
    EXPECT_EQ(b_->isSelected(), c.bSelected) << c.clicks;
    EXPECT_EQ(document_->highlightColour(), 1);
  }
}

TEST_F(ToolTest, AShiftClickOnASelectedBoxDeselectsItAndKeepsTheRest) {
  open();
  click(1, 140, 120);
  click(1, 420, 410, 1, 1);
  ASSERT_TRUE(a_->isSelected());
  ASSERT_TRUE(c_->isSelected());
  click(1, 140, 120, 1, 1);
  EXPECT_FALSE(a_->isSelected());
  EXPECT_TRUE(c_->isSelected());
  // Shift again brings it back: the toggle does not remember the last one.
  click(1, 140, 120, 1, 1);
  EXPECT_TRUE(a_->isSelected());
}

TEST_F(ToolTest, ADoubleClickOnTheSelectedBoxAddsWhatHangsBelowIt) {
  open();
  click(1, 140, 120);
  // The double click as a window reports it: a single press, then a second
  // one with the count 2.
  click(1, 140, 120);
  click(1, 140, 120, 2);
  EXPECT_TRUE(a_->isSelected());
  EXPECT_TRUE(b_->isSelected());
  EXPECT_TRUE(r_->isSelected());
  EXPECT_TRUE(t_->isSelected());
  EXPECT_FALSE(c_->isSelected());
  // A triple click gathers no more here and takes nothing away.
  click(1, 140, 120, 3);
  EXPECT_TRUE(a_->isSelected());
  EXPECT_TRUE(b_->isSelected());
}

// ---- Select: moving ----

TEST_F(ToolTest, DraggingASelectedBoxMovesTheSelectionWithItsLinesAndKeepsIt) {
  open();
  click(1, 140, 120);
  click(1, 420, 410, 1, 1);
  log_.clear();
  press(1, 140, 120);
  EXPECT_EQ(log_, (std::vector<std::string>{"cursor 1"}));
  EXPECT_TRUE(dragged().empty());

  dragTo(160, 130);
  // The selected graphics in list order, then the first segment at a's
  // edge point (the label hangs on the bend, which stays).
  EXPECT_EQ(dragged(), (std::vector<Graphic *>{a_, c_, segment(e_, t_)}));
  dragTo(170, 140);
  release(1, 170, 140);
  EXPECT_EQ(a_->xloc(), 130.0);
  EXPECT_EQ(a_->yloc(), 120.0);
  EXPECT_EQ(c_->xloc(), 430.0);
  EXPECT_EQ(c_->yloc(), 420.0);
  EXPECT_EQ(e_->xloc(), 210.0);
  EXPECT_EQ(e_->yloc(), 140.0);
  EXPECT_EQ(t_->xloc(), 240.0);
  EXPECT_TRUE(a_->isSelected());
  EXPECT_TRUE(c_->isSelected());
  EXPECT_FALSE(b_->isSelected());
  EXPECT_TRUE(dragged().empty());
  // Back in the grid where they now are.
  EXPECT_EQ(hitAt(205, 135), a_);
  EXPECT_EQ(hitAt(105, 105), nullptr);
  EXPECT_EQ(log_.back(), "cursor 0");
}

TEST_F(ToolTest, AMoveStopsWhereTheFirstGraphicMeetsThePageGridEdge) {
  open();
  click(1, 140, 120);
  click(1, 420, 410, 1, 1);
  press(1, 140, 120);
  // Far to the left: the pointer is held at 0 and a's frame at the edge.
  dragTo(-500, 120);
  release(1, 0, 120);
  EXPECT_EQ(a_->xloc(), 3.0);
  EXPECT_EQ(c_->xloc(), 303.0);
  EXPECT_EQ(a_->yloc(), 100.0);
}

TEST_F(ToolTest, DraggingAnEdgePointSlidesItAlongItsBox) {
  open();
  press(1, 186, 120);  // off the box, within reach of the point
  ASSERT_TRUE(e_->isSelected());
  dragTo(186, 130);
  EXPECT_EQ(dragged(), (std::vector<Graphic *>{e_, segment(e_, t_)}));
  dragTo(150, 90);  // above the box: round the corner onto the top
  release(1, 150, 90);
  EXPECT_EQ(e_->which_side(), TOP);
  EXPECT_DOUBLE_EQ(e_->distance(), 50.0 / 80.0);
  EXPECT_EQ(a_->xloc(), 100.0);
}

// ---- Select: rubber band ----

TEST_F(ToolTest, TheRubberBandIsDrawnTwicePerMotionAndSelectsWhatItEncloses) {
  open();
  click(1, 420, 410);
  log_.clear();
  press(1, 20, 20);
  EXPECT_FALSE(c_->isSelected());
  dragTo(250, 200);
  dragTo(260, 210);
  release(1, 260, 210);
  EXPECT_EQ(feedback(), (std::vector<std::string>{
                            "feedback 0 20 20 0 0",
                            "feedback 0 20 20 230 180",
                            "feedback 0 20 20 230 180",
                            "feedback 0 20 20 240 190",
                            "feedback 0 20 20 240 190",
                        }));
  // Inside: a, its edge point, the bend with the label it anchors, and the
  // segment between them; b, the end point and the other segment are not.
  EXPECT_TRUE(a_->isSelected());
  EXPECT_TRUE(e_->isSelected());
  EXPECT_TRUE(t_->isSelected());
  EXPECT_TRUE(r_->isSelected());
  EXPECT_TRUE(segment(e_, t_)->isSelected());
  EXPECT_FALSE(b_->isSelected());
  EXPECT_FALSE(d_->isSelected());
  EXPECT_FALSE(segment(t_, d_)->isSelected());
}

TEST_F(ToolTest, AShiftBandKeepsTheSelectionAndTogglesWhatItEncloses) {
  open();
  click(1, 140, 120);
  click(1, 420, 410, 1, 1);
  press(1, 20, 20, 1, 1);
  EXPECT_TRUE(a_->isSelected());
  dragTo(250, 200);
  release(1, 250, 200);
  EXPECT_FALSE(a_->isSelected());
  EXPECT_TRUE(e_->isSelected());
  EXPECT_TRUE(c_->isSelected());
}

TEST_F(ToolTest, TheBandIsDrawnWithinThePageGridAndTakesBookmarksInside) {
  Bookmark *mark = new (design_) Bookmark(0, 30, 700, "note");
  document_->objects()->add(mark);
  open();
  window_->bookmarkX = 30;
  window_->bookmarkY = 705;
  tool *select = view_->toolForMode(1);
  // A press below the grid (as the window may show): the band's bottom is
  // drawn at the grid's bottom, its top where it is.
  select->press(nullptr, 1, 0, 10, 750);
  double dx = 0, dy = 0;
  select->drag(200, 690, dx, dy);
  log_.clear();
  select->drawFeedback();
  EXPECT_EQ(feedback(), (std::vector<std::string>{"feedback 0 10 690 190 30"}));
  select->release(0);
  EXPECT_TRUE(mark->isSelected());
}

// ---- Bend points ----

TEST_F(ToolTest, DraggingASegmentBendsItAtAPointThatFollowsThePointer) {
  open();
  segment(e_, t_)->setColor(2);
  press(2, 210, 140);
  ASSERT_EQ(e_->neighbor(), t_);
  dragTo(215, 150);
  ASSERT_NE(e_->neighbor(), t_);
  ASSERT_TRUE(e_->neighbor()->isSingleTack());
  SingleTack *bend = static_cast<SingleTack *>(e_->neighbor());
  EXPECT_EQ(bend->xloc(), 215.0);
  EXPECT_EQ(bend->yloc(), 150.0);
  EXPECT_EQ(dragged(), (std::vector<Graphic *>{bend, segment(bend, e_), segment(bend, t_)}));
  dragTo(230, 170);
  release(2, 230, 170);
  EXPECT_EQ(bend->xloc(), 230.0);
  EXPECT_EQ(bend->yloc(), 170.0);
  EXPECT_EQ(bend->neighbor1(), e_);
  EXPECT_EQ(bend->neighbor2(), t_);
  EXPECT_EQ(bend->mycolor(), 2);
  EXPECT_EQ(segment(bend, e_)->mycolor(), 2);
  EXPECT_EQ(segment(bend, t_)->mycolor(), 2);
  EXPECT_EQ(hitAt(230, 170), bend);
}

TEST_F(ToolTest, DraggingAPointBendsTheSegmentToItsFirstNeighbour) {
  open();
  press(2, 186, 120);
  dragTo(200, 130);
  release(2, 200, 130);
  ASSERT_TRUE(e_->neighbor()->isSingleTack());
  SingleTack *bend = static_cast<SingleTack *>(e_->neighbor());
  EXPECT_EQ(bend->neighbor2(), t_);
  EXPECT_EQ(t_->neighbor1(), bend);
  EXPECT_EQ(bend->xloc(), 200.0);
  EXPECT_EQ(bend->yloc(), 130.0);
}

TEST_F(ToolTest, DraggingABoxWithTheBendToolChangesNothing) {
  open();
  press(2, 420, 410);
  dragTo(450, 450);
  release(2, 450, 450);
  EXPECT_EQ(c_->xloc(), 400.0);
  EXPECT_EQ(e_->neighbor(), t_);
  EXPECT_EQ(t_->neighbor2(), d_);
}

// ---- Resize ----

TEST_F(ToolTest, ResizingSetsTheSizeFromTheCornerAndNeverBelowTen) {
  open();
  press(3, 320, 120);
  struct Case {
    double x, y, width, height;
  };
  // Within the window, so that the view does not scroll.
  for (const Case &c :
       std::vector<Case>{{303, 290, 10, 190}, {350, 105, 50, 10}, {390, 160, 90, 60}}) {
    dragTo(c.x, c.y);
    EXPECT_EQ(b_->width(), c.width) << c.x << "," << c.y;
    EXPECT_EQ(b_->height(), c.height) << c.x << "," << c.y;
    EXPECT_EQ(b_->xloc(), 300.0);
    EXPECT_EQ(b_->yloc(), 100.0);
  }
  EXPECT_EQ(dragged(), (std::vector<Graphic *>{b_, segment(t_, d_)}));
  // The outline shows the new size.
  EXPECT_EQ(feedback().back(), "feedback 0 300 100 90 60");
  release(3, 390, 160);
  EXPECT_EQ(hitAt(385, 150), b_);
}

TEST_F(ToolTest, ReleasingABoxOfNegativeSizeMirrorsItAndItsEdgePoints) {
  open();
  Box *box = new (design_) Box(0, 300, 300, -80, -40);
  EdgePoint *left = new (design_) EdgePoint(0, nullptr, nullptr, LEFT, 0.25, box);
  EdgePoint *top = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0.25, box);
  left->setWorkspace(document_);
  top->setWorkspace(document_);
  tool *resize = view_->toolForMode(3);
  resize->press(box, 1, 0, 250, 250);
  resize->release(0);
  EXPECT_EQ(box->xloc(), 220.0);
  EXPECT_EQ(box->yloc(), 260.0);
  EXPECT_EQ(box->width(), 80.0);
  EXPECT_EQ(box->height(), 40.0);
  EXPECT_EQ(left->which_side(), RIGHT);
  EXPECT_EQ(left->distance(), 0.75);
  EXPECT_EQ(top->which_side(), BOTTOM);
  EXPECT_EQ(top->distance(), 0.75);
}

TEST_F(ToolTest, AnEdgePointWithoutASideEndsTheResize) {
  open();
  Box *box = new (design_) Box(0, 300, 300, -80, 40);
  EdgePoint *unset = new (design_) EdgePoint(0, nullptr, nullptr, -1, 0.25, box);
  unset->setWorkspace(document_);
  tool *resize = view_->toolForMode(3);
  resize->press(box, 1, 0, 250, 250);
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        resize->release(0);
      },
      ::testing::ExitedWithCode(1), fatalPattern("Unanticipated case\n"));
}

// ---- Nudging labels ----

TEST_F(ToolTest, TheTweakToolAnchorsTheLabelAtThePressedPointAndMovesIt) {
  open();
  press(5, 186, 120);
  EXPECT_EQ(r_->location(), e_);
  EXPECT_EQ(r_->xoffset(), 0.0);
  EXPECT_EQ(r_->yoffset(), 0.0);
  dragTo(200, 100);
  EXPECT_EQ(dragged(), (std::vector<Graphic *>{r_}));
  release(5, 200, 100);
  EXPECT_EQ(r_->xoffset(), 20.0);
  EXPECT_EQ(r_->yoffset(), -20.0);
  EXPECT_EQ(e_->which_side(), RIGHT);  // the point itself stays

  // On the anchor itself only the offsets change.
  press(5, 186, 120);
  dragTo(190, 130);
  release(5, 190, 130);
  EXPECT_EQ(r_->location(), e_);
  EXPECT_EQ(r_->xoffset(), 10.0);
  EXPECT_EQ(r_->yoffset(), 10.0);
}

TEST_F(ToolTest, TheTweakToolLeavesALineWithoutLabelAlone) {
  r_->location(nullptr);
  open();
  log_.clear();
  press(5, 186, 120);
  dragTo(200, 100);
  release(5, 200, 100);
  EXPECT_EQ(r_->location(), nullptr);
  EXPECT_TRUE(log_.empty());
}

// ---- Zoom ----

TEST_F(ToolTest, TwoZoomPressesReturnToTheScaleInUseAndCentreOnThePress) {
  open();
  view_->setBaseScale(2.0);
  const double before = view_->scale();
  press(6, 300, 200);
  EXPECT_EQ(view_->currentTool(), nullptr);  // zooming never grabs
  release(6, 300, 200);
  EXPECT_EQ(view_->scale(), 2.0);
  // The press point in the middle of the window at the new scale.
  EXPECT_EQ(view_->originX(), 300.0 - 100.0);
  EXPECT_EQ(view_->originY(), 200.0 - 75.0);
  click(6, 200, 150);
  EXPECT_EQ(view_->scale(), before);
}

TEST_F(ToolTest, ZoomingOnABoxSelectsItAndCentresOnIt) {
  open();
  view_->setBaseScale(0.5);
  click(6, 420, 410);
  EXPECT_EQ(view_->scale(), 0.5);
  EXPECT_TRUE(c_->isSelected());
  EXPECT_EQ(document_->highlightColour(), 3);
  EXPECT_EQ(view_->originX(), 430.0 - 400.0);
  EXPECT_EQ(view_->originY(), 415.0 - 300.0);
}

// ---- Navigation and layout menus ----

TEST_F(ToolTest, NavigationOnEmptySpaceOpensTheRootsMenu) {
  open();
  click(7, 20, 20);
  EXPECT_EQ(window_->menuTitle, "Roots");
  EXPECT_EQ(window_->menuItems,
            (std::vector<std::string>{"Inheritance Roots", "Reference Roots", "Cancel"}));
}

TEST_F(ToolTest, NavigationOnAnEntityOpensItsNavigationMenu) {
  open();
  click(7, 140, 120);
  EXPECT_EQ(window_->menuTitle, a_->label() + "  Navigation");
  EXPECT_EQ(window_->menuItems.size(), 4u);
  // A double click does not open it again.
  window_->menuTitle.clear();
  press(7, 140, 120, 2);
  EXPECT_EQ(window_->menuTitle, "");
}

TEST_F(ToolTest, LayoutMenusDependOnWhatIsPressed) {
  SelectType *select = new (design_) SelectType(0, 100, 300, 80, 40, nullptr);
  document_->objects()->add(select);
  open();
  struct Case {
    double x, y;
    std::string title;
    size_t items;
  };
  const std::vector<Case> cases = {
      {140, 120, "Select New Layout", 3},       {140, 320, "Select New Layout", 5},
      {186, 120, "Select Extent of Layout", 2}, {210, 140, "Select Extent of Layout", 2},
      {20, 600, "Current Working Set", 1},
  };
  for (const Case &c : cases) {
    window_->menuTitle.clear();
    click(4, c.x, c.y);
    EXPECT_EQ(window_->menuTitle, c.title) << c.x << "," << c.y;
    EXPECT_EQ(window_->menuItems.size(), c.items) << c.x << "," << c.y;
  }
  EXPECT_EQ(window_->menuItems[0], "  Create this working set: ");
}

TEST_F(ToolTest, ChoosingALayoutArrangesTheBoxAndForgetsTheLastSelection) {
  open();
  click(1, 140, 120);
  auto *select = static_cast<selectTool *>(view_->toolForMode(1));
  ASSERT_EQ(select->lastCollection()->size(), 1u);
  click(4, 140, 120);
  ASSERT_EQ(window_->menuTitle, "Select New Layout");
  view_->menuSelected(0);  // "All Attributes on the Left"
  EXPECT_EQ(select->lastCollection()->size(), 0u);
  // Its one attribute box now ends where a begins (the label is empty).
  EXPECT_EQ(b_->xloc() + b_->width(), a_->xloc());
  EXPECT_EQ(b_->yloc(), a_->yloc());
}

TEST_F(ToolTest, ChoosingALineLayoutStraightensTheSegmentOrTheWholeLine) {
  open();
  // The segment from a's right side to the bend: two bends make it leave
  // the box horizontally.
  click(4, 210, 140);
  ASSERT_EQ(window_->menuTitle, "Select Extent of Layout");
  view_->menuSelected(1);  // "Lay out Line Segment"
  ASSERT_TRUE(e_->neighbor()->isSingleTack());
  EXPECT_EQ(e_->neighbor()->xloc(), 210.0);
  EXPECT_EQ(e_->neighbor()->yloc(), 120.0);

  // The whole line from the edge point: every bend goes, and the two
  // boxes face each other on one level.
  click(4, 186, 120);
  view_->menuSelected(0);  // "Lay out Entire Line"
  EXPECT_EQ(e_->neighbor(), d_);
  EXPECT_EQ(countOf(document_, &Graphic::isSingleTack), 0);
}

// ---- Deletion ----

TEST_F(ToolTest, TheDeleteToolTakesABookmarkOutOfTheDocument) {
  Bookmark *mark = new (design_) Bookmark(0, 30, 30, "note");
  document_->objects()->add(mark);
  open();
  ASSERT_TRUE(document_->bookmarks()->contains(mark));
  view_->toolForMode(9)->press(mark, 1, 0, 30, 30);
  EXPECT_FALSE(document_->bookmarks()->contains(mark));
  EXPECT_EQ(mark->tag(), 0);
}

// ---- Page references ----

TEST_F(ToolTest, TheBreakToolCutsASegmentWhereItIsClickedButNotTheLabelsBend) {
  open();
  const uint32_t before = document_->objects()->size();
  click(8, 240, 160);  // the bend that anchors the label
  EXPECT_EQ(document_->objects()->size(), before);
  EXPECT_EQ(countOf(document_, &Graphic::isPageRefBox), 0);

  press(8, 210, 140, 2);  // only single clicks act
  EXPECT_EQ(document_->objects()->size(), before);

  click(8, 210, 140);
  PageRefOther *other = firstOther(document_);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->xloc(), 210.0);
  EXPECT_EQ(other->yloc(), 140.0);
  ASSERT_NE(other->thisBox(), nullptr);
  EXPECT_EQ(other->thisBox()->yloc(), 170.0);
  EXPECT_EQ(gui_.busyDepth(), 0);
}

TEST_F(ToolTest, NavigationBetweenTheTwoEndsOfAPageBreak) {
  open();
  click(8, 210, 140);
  PageRefOther *other = firstOther(document_);
  ASSERT_NE(other, nullptr);
  PageRefThis *self = other->thisBox();
  ASSERT_NE(self, nullptr);

  // From the cut to the continuation.
  click(7, other->xloc() + 5, other->yloc() + 5);
  EXPECT_TRUE(self->isSelected());
  EXPECT_FALSE(other->isSelected());

  // And back through the continuation's menu.
  view_->scrollTo(0, 0);
  click(7, self->xloc() + 5, self->yloc() + 5);
  ASSERT_EQ(window_->menuTitle, "Page References");
  ASSERT_EQ(window_->menuItems.size(), 1u);
  view_->menuSelected(0);
  EXPECT_TRUE(other->isSelected());
  EXPECT_FALSE(self->isSelected());
}

TEST_F(ToolTest, TheDeleteToolOffersItsMenusAndRemovesTheBreakChosen) {
  open();
  click(8, 210, 140);
  PageRefOther *other = firstOther(document_);
  ASSERT_NE(other, nullptr);
  PageRefThis *self = other->thisBox();

  click(9, other->xloc() + 5, other->yloc() + 5);
  EXPECT_EQ(window_->menuTitle, "Select Deletion Method");
  EXPECT_EQ(window_->menuItems, (std::vector<std::string>{"Delete Only", "Delete and Yank"}));

  click(9, self->xloc() + 5, self->yloc() + 5);
  EXPECT_EQ(window_->menuTitle, "Delete Page Reference");
  ASSERT_EQ(window_->menuItems.size(), 1u);
  view_->menuSelected(0);
  EXPECT_EQ(countOf(document_, &Graphic::isPageRefBox), 0);
  // One relation again, from a to b.
  EXPECT_EQ(r_->destination()->first()->edge_point(), d_);
}

TEST_F(ToolTest, TheDeleteToolTakesOutABendAndItsLabelMovesOn) {
  open();
  click(1, 240, 160);
  auto *select = static_cast<selectTool *>(view_->toolForMode(1));
  ASSERT_EQ(select->lastCollection()->findPointer(t_), 1);
  click(9, 240, 160);
  // The select tool no longer names the deleted bend.
  EXPECT_EQ(select->lastCollection()->size(), 0u);
  EXPECT_EQ(e_->neighbor(), d_);
  EXPECT_EQ(d_->neighbor(), e_);
  EXPECT_EQ(r_->location(), e_);
  EXPECT_NE(segment(e_, d_), nullptr);
  EXPECT_EQ(countOf(document_, &Graphic::isSingleTack), 0);
}

// ---- Related elements ----

TEST_F(ToolTest, RelatedElementsAreAddedOncePerPass) {
  open();
  r_->location(e_);
  ListOfGraphic list;
  {
    GraphicWalk walk(document_);
    addRelatedForDrag(a_, &list);
    addRelatedForDrag(e_, &list);
    addRelatedForDrag(c_, &list);
  }
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.get(0), r_);
  EXPECT_EQ(list.get(1), segment(e_, t_));
  {
    GraphicWalk walk(document_);
    ListOfGraphic around;
    addRelatedForDrag(t_, &around);
    ASSERT_EQ(around.size(), 2u);
    EXPECT_EQ(around.get(0), segment(e_, t_));
    EXPECT_EQ(around.get(1), segment(t_, d_));
  }
}

}  // namespace
