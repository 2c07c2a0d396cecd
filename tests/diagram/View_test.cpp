#include "diagram/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "diagram/FontSrv.h"
#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/WindowInterface.h"
#include "diagram/Workspace.h"
#include "expressg/expressg.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"

namespace {

using Call = velltest::WindowCall;
using Log = velltest::WindowCalls;

// A window that logs every call with its arguments.  The log outlives the
// window, which its view deletes.  scrollContents shifts by at most maxShift
// device units each way, as a window that cannot copy everything does.
class RecordingWindow : public velltest::DrawingWindow {
 public:
  explicit RecordingWindow(Log *log, double width = 400, double height = 300)
      : DrawingWindow(log, width, height) {}
  ~RecordingWindow() override { add("destroyed", {}); }

  double maxShift = 1e9;

  void attach(View *view) override {
    setView(view);
    add("attach", {});
  }
  void show() override { add("show", {}); }
  void beginDrag() override { add("beginDrag", {}); }
  void endDrag() override { add("endDrag", {}); }
  void drawBookmark(double x, double y, const char *note, bool selected) override {
    add("drawBookmark", {x, y, double(selected)}, note);
  }
  void drawBookmarkOutline(double x, double y, const char *note) override {
    add("drawBookmarkOutline", {x, y}, note);
  }
  bool itemInRect(Bookmark *, double x, double y, double w, double h) override {
    add("itemInRect", {x, y, w, h});
    return true;
  }
  void setHScrollbar(double total, double shown, double position) override {
    add("setHScrollbar", {total, shown, position});
  }
  void setVScrollbar(double total, double shown, double position) override {
    add("setVScrollbar", {total, shown, position});
  }
  void scrollContents(double oldX, double oldY, double newX, double newY, double &dx, double &dy,
                      bool copy) override {
    add("scrollContents", {oldX, oldY, newX, newY, double(copy)});
    dx = std::max(-maxShift, std::min(maxShift, oldX - newX));
    dy = std::max(-maxShift, std::min(maxShift, oldY - newY));
  }
  void refresh() override { add("refresh", {}); }
  void showBusy() override { add("showBusy", {}); }
  void hideBusy() override { add("hideBusy", {}); }
};

using TestGui = velltest::RecordingGui;

// A graphic that covers a rectangle, lists the grid cells of it and logs its
// drawing into the window's log, so that the paint passes show.
class Probe : public Graphic {
 public:
  Probe(Log *log, std::string name, bool box, double x, double y, double w, double h)
      : log_(log), name_(std::move(name)), box_(box), x_(x), y_(y), w_(w), h_(h) {}
  void draw(View *) override { log_->push_back({"draw", {}, name_}); }
  bool isBox() override { return box_; }
  bool bounds(double &x, double &y, double &w, double &h) override {
    x = x_, y = y_, w = w_, h = h_;
    return true;
  }
  void gridCells(ListOfInteger *columns, ListOfInteger *rows) override {
    for (int r = int(std::floor(y_ / 200)); r <= int(std::floor((y_ + h_) / 200)); ++r) {
      for (int c = int(std::floor(x_ / 200)); c <= int(std::floor((x_ + w_) / 200)); ++c) {
        columns->add(c);
        rows->add(r);
      }
    }
  }

 private:
  Log *log_;
  std::string name_;
  bool box_;
  double x_, y_, w_, h_;
};

// An entity box that logs its drawing (the zoomed-out repaint keeps these).
class ProbeEntity : public EntityBox {
 public:
  ProbeEntity(Log *log, std::string name) : log_(log), name_(std::move(name)) {}
  void draw(View *) override { log_->push_back({"draw", {}, name_}); }

 private:
  Log *log_;
  std::string name_;
};

// Ten-point units: 72 per inch, a page of 540 x 720.
class ViewTest : public velltest::DocumentFixture<TestGui> {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("viewtest"));
  }

  Probe *probe(const char *name, bool box, double x, double y, double w, double h) {
    Probe *graphic = new (design_) Probe(&log_, name, box, x, y, w, h);
    document_->objects()->add(graphic);
    return graphic;
  }
  // Builds the document and its view on a recording window.
  void open(double width = 400, double height = 300) {
    buildDocument();
    window_ = new RecordingWindow(&log_, width, height);
    ASSERT_NO_FATAL_FAILURE(openView(window_));
  }
  // Paints what construction left pending and forgets the log.
  void settle() {
    view_->repaint();
    log_.clear();
  }
  std::vector<Call> calls(const std::string &op) const {
    std::vector<Call> found;
    for (const Call &call : log_) {
      if (call.op == op) found.push_back(call);
    }
    return found;
  }
  std::vector<std::string> drawn() const {
    std::vector<std::string> names;
    for (const Call &call : calls("draw")) names.push_back(call.text);
    return names;
  }
  std::vector<std::pair<int, int>> damaged() {
    std::vector<std::pair<int, int>> cells;
    for (uint32_t i = 0; i < view_->damagedColumns()->size(); ++i) {
      cells.emplace_back(view_->damagedColumns()->get(int(i)), view_->damagedRows()->get(int(i)));
    }
    return cells;
  }

  Log log_;
  RecordingWindow *window_ = nullptr;
};

using Args = std::vector<double>;

TEST_F(ViewTest, ConstructionAttachesSetsTheScrollbarsJoinsTheListsAndShowsLast) {
  probe("a", true, 10, 20, 100, 30);
  open();
  std::vector<std::string> ops;
  for (const Call &call : log_) ops.push_back(call.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"attach", "setHScrollbar", "setVScrollbar", "show"}));
  EXPECT_EQ(log_[1].args, (Args{540, 400, 0}));
  EXPECT_EQ(log_[2].args, (Args{720, 300, 0}));
  EXPECT_EQ(window_->view(), view_);
  EXPECT_TRUE(views_.contains(view_));
  ASSERT_EQ(document_->views().size(), 1u);
  EXPECT_EQ(document_->views()[0], view_);
  EXPECT_TRUE(view_->fullRepaintPending());
  EXPECT_TRUE(view_->statusDirty());

  // Closing deletes the window first, then leaves the view list.
  log_.clear();
  view_->close();
  view_ = nullptr;
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_[0].op, "destroyed");
  EXPECT_EQ(views_.size(), 0u);
}

TEST_F(ViewTest, ConvertsBetweenWorldAndDeviceUnitsWithTheScaleInUse) {
  open();
  // Scale B is in use after construction; scale A only when switched to.
  view_->setAltScale(2.0);
  view_->setBaseScale(5.0);
  view_->scrollTo(100, 50);
  EXPECT_FALSE(view_->baseScaleActive());
  struct {
    double value, toDeviceX, toDeviceY, toWorldX, toWorldY, deviceLength, worldLength;
  } cases[] = {
      {110, 20, 120, 155, 105, 220, 55},
      {100, 0, 100, 150, 100, 200, 50},
      {0, -200, -100, 100, 50, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_DOUBLE_EQ(view_->toDeviceX(c.value), c.toDeviceX);
    EXPECT_DOUBLE_EQ(view_->toDeviceY(c.value), c.toDeviceY);
    EXPECT_DOUBLE_EQ(view_->toWorldX(c.value), c.toWorldX);
    EXPECT_DOUBLE_EQ(view_->toWorldY(c.value), c.toWorldY);
    EXPECT_DOUBLE_EQ(view_->toDeviceLength(c.value), c.deviceLength);
    EXPECT_DOUBLE_EQ(view_->toWorldLength(c.value), c.worldLength);
  }
  EXPECT_DOUBLE_EQ(view_->visibleWidth(), 200);
  EXPECT_DOUBLE_EQ(view_->visibleHeight(), 150);
}

TEST_F(ViewTest, SkipsShapesTooSmallToSeeWhenZoomedFarOut) {
  open();
  // World sizes are twenty times the device sizes at scale 0.05.
  struct {
    const char *what;
    double scale, w, h;
    bool drawn;
  } cases[] = {
      {"rect", 0.05, 80, 80, false},  {"rect", 0.05, 100, 80, true},
      {"rect", 0.05, 80, 100, true},  {"rect", 0.1, 10, 10, true},
      {"oval", 0.05, 180, 80, false}, {"oval", 0.05, 200, 80, true},
      {"oval", 0.05, 180, 100, true}, {"oval", 0.1, 10, 10, true},
      {"line", 0.05, 40, -40, false}, {"line", 0.05, 60, 0, true},
      {"line", 0.05, 0, -60, true},   {"line", 0.1, 1, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.scale) + " " + std::to_string(c.w) +
                 "x" + std::to_string(c.h));
    view_->setAltScale(c.scale);
    log_.clear();
    std::string op = std::string(c.what) == "rect"   ? "drawRect"
                     : std::string(c.what) == "oval" ? "drawOval"
                                                     : "drawLine";
    if (op == "drawRect") view_->drawRect(0, 2, false, 100, 100, c.w, c.h);
    if (op == "drawOval") view_->drawOval(0, 2, false, 100, 100, c.w, c.h);
    if (op == "drawLine") view_->drawLine(0, 2, false, 100, 100, 100 + c.w, 100 + c.h);
    EXPECT_EQ(calls(op).size(), c.drawn ? 1u : 0u);
  }
}

TEST_F(ViewTest, HighlightsInTheDocumentsHighlightColourExceptFeedback) {
  open();
  document_->setHighlightColour(3);
  view_->scrollTo(10, 0);

  view_->drawRect(1, 2, true, 20, 30, 40, 50);
  view_->drawOval(0, 4, true, 20, 30, 40, 50);
  EXPECT_EQ(calls("drawRect").size(), 2u);
  EXPECT_EQ(calls("drawRect")[0].args, (Args{1, 2, 10, 30, 40, 50}));
  EXPECT_EQ(calls("drawRect")[1].args, (Args{3, 3, 8, 28, 44, 54}));
  ASSERT_EQ(calls("drawOval").size(), 2u);
  EXPECT_EQ(calls("drawOval")[1].args, (Args{3, 3, 8, 28, 44, 54}));

  // Parallels 3 units off a thin line, 4 off a thick one, on both sides.
  log_.clear();
  view_->drawLine(0, 2, true, 10, 0, 20, 0);
  view_->drawLine(1, 2, true, 10, 0, 10, 10);
  std::vector<Call> lines = calls("drawLine");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].args, (Args{0, 2, 0, 0, 10, 0}));
  EXPECT_EQ(lines[1].args, (Args{3, 3, 0, 3, 10, 3}));
  EXPECT_EQ(lines[2].args, (Args{3, 3, 0, -3, 10, -3}));
  EXPECT_EQ(lines[3].args, (Args{1, 2, 0, 0, 0, 10}));
  EXPECT_EQ(lines[4].args, (Args{3, 3, -4, 0, -4, 10}));
  EXPECT_EQ(lines[5].args, (Args{3, 3, 4, 0, 4, 10}));

  // A line of no length has no direction for its parallels.
  log_.clear();
  view_->drawLine(0, 2, true, 10, 10, 10, 10);
  EXPECT_EQ(log_.size(), 1u);

  // Feedback (style 5) is never highlighted.
  log_.clear();
  view_->drawRect(5, 2, true, 20, 30, 40, 50);
  view_->drawOval(5, 2, true, 20, 30, 40, 50);
  view_->drawLine(5, 2, true, 10, 0, 20, 0);
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(ViewTest, LabelsVanishWhenZoomedOutAndBookmarksStayOnTheDiagram) {
  open();
  struct {
    double scale;
    bool boxLabel, relationLabel;
  } cases[] = {{0.29, false, false}, {0.3, true, false}, {0.31, true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    view_->setAltScale(c.scale);
    log_.clear();
    view_->drawText(0, 0, 0, 1000, 100, "name");
    view_->drawTextAt(0, 0, 0, "name");
    EXPECT_EQ(calls("drawTextInBox").size(), c.boxLabel ? 1u : 0u);
    EXPECT_EQ(calls("drawTextAt").size(), c.relationLabel ? 1u : 0u);
  }

  view_->setAltScale(1);
  view_->scrollTo(5, 5);
  log_.clear();
  view_->drawBookmark(-20, 30, "note", true);
  view_->drawBookmarkOutline(40, -1, "other");
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0].args, (Args{-5, 25, 1}));
  EXPECT_EQ(log_[0].text, "note");
  EXPECT_EQ(log_[1].args, (Args{35, -5}));

  view_->setShowBookmarks(false);
  EXPECT_FALSE(view_->itemInRect(nullptr, 0, 0, 10, 10));
  view_->setShowBookmarks(true);
  EXPECT_TRUE(view_->itemInRect(nullptr, 5, 5, 10, 10));
  EXPECT_EQ(log_.back().args, (Args{0, 0, 10, 10}));
}

TEST_F(ViewTest, WrapsBoxLabelsThatAreWiderThanTheBox) {
  open();
  // The fixed font is 5 units per character and 10 high at scale 1.
  struct Piece {
    std::string text;
    double centre;
  };
  struct {
    const char *label;
    double y, w, h;
    std::vector<Piece> pieces;
  } cases[] = {
      // Fits: one line on the box centre.
      {"alpha_beta", 100, 50, 60, {{"alpha_beta", 130}}},
      // Three pieces centred as a block around the box centre.
      {"alpha_beta_gamma", 100, 50, 60, {{"alpha_", 120}, {"beta_", 130}, {"gamma", 140}}},
      // ... but never starting above the top plus half a line.
      {"alpha_beta_gamma", 100, 50, 10, {{"alpha_", 105}, {"beta_", 115}, {"gamma", 125}}},
      // A closing parenthesis breaks too; a break at the very end moves nothing.
      {"(ABS)name_", 0, 20, 100, {{"(ABS)", 45}, {"name_", 55}}},
      // At commas: nine characters a line, cut after the last comma that fits.
      {"a,bb,ccc,dddd,eeeee",
       0,
       50,
       100,
       {{"a,bb,ccc,", 50 - 19 / 6.5 * 5},
        {"dddd,", 60 - 19 / 6.5 * 5},
        {"eeeee", 70 - 19 / 6.5 * 5}}},
      // No comma within the line: the first comma of the rest ends the piece.
      {"abcdefghijkl,m",
       0,
       30,
       100,
       {{"abcdefghijkl,", 50 - 14 / 2.5 * 5}, {"m", 60 - 14 / 2.5 * 5}}},
      // Nothing to break at: drawn whole although too wide.
      {"abcdefghijkl", 0, 30, 100, {{"abcdefghijkl", 50}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.label) + " in a box " + std::to_string(c.w) + " x " +
                 std::to_string(c.h));
    log_.clear();
    view_->drawText(4, 7, c.y, c.w, c.h, c.label);
    std::vector<Call> lines = calls("drawTextInBox");
    ASSERT_EQ(lines.size(), c.pieces.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.pieces[i].text);
      ASSERT_EQ(lines[i].args.size(), 5u);
      EXPECT_EQ(lines[i].args[0], 4);
      EXPECT_EQ(lines[i].args[1], 7);
      EXPECT_NEAR(lines[i].args[2], c.pieces[i].centre, 1e-9);
      EXPECT_EQ(lines[i].args[3], c.w);
      EXPECT_EQ(lines[i].args[4], c.h);
    }
  }
}

TEST_F(ViewTest, RecordsDamagedCellsOnceInTheOrderFirstAskedFor) {
  probe("a", true, 10, 20, 100, 30);
  open();
  // Until the first repaint everything is pending and nothing is recorded.
  view_->damageRect(10, 10, 20, 20);
  EXPECT_TRUE(damaged().empty());
  settle();

  view_->damageRect(10, 10, 390, 10);
  view_->damageRect(250, 10, 200, 200);
  view_->damageRect(10, 10, 390, 10);
  using Cells = std::vector<std::pair<int, int>>;
  EXPECT_EQ(damaged(), (Cells{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}}));
  // Each damage erases at once.
  ASSERT_EQ(calls("eraseRect").size(), 3u);
  EXPECT_EQ(calls("eraseRect")[1].args, (Args{250, 10, 200, 200}));
  EXPECT_TRUE(view_->statusDirty());

  // Left of the diagram counts from column -1.
  view_->damageRect(-10, 0, 5, 5);
  EXPECT_EQ(damaged().back(), std::make_pair(-1, 0));

  // After redrawAll nothing more is recorded until the repaint has run.
  view_->repaint();
  EXPECT_TRUE(damaged().empty());
  view_->redrawAll();
  view_->damageRect(600, 600, 10, 10);
  EXPECT_TRUE(damaged().empty());
  view_->repaint();
  view_->damageRect(600, 600, 10, 10);
  EXPECT_EQ(damaged(), (Cells{{3, 3}}));
}

TEST_F(ViewTest, ExposeClipsToThePageGridAndDamagesTheCellsItReaches) {
  probe("a", true, 10, 20, 100, 30);
  open();
  settle();
  // The page grid is 540 x 720; what lies beyond keeps 5 units.
  view_->expose(300, 100, 400, 700);
  ASSERT_EQ(calls("eraseRect").size(), 1u);
  EXPECT_EQ(calls("eraseRect")[0].args, (Args{300, 100, 245, 625}));
  using Cells = std::vector<std::pair<int, int>>;
  EXPECT_EQ(damaged(), (Cells{{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}));

  // Graphics damage the cells they list, gathered into one list.
  view_->repaint();
  Probe *b = probe("b", false, 390, 390, 20, 20);
  ListOfGraphic list;
  list.add(b);
  list.add(b);
  view_->damageGraphics(&list);
  EXPECT_EQ(damaged(), (Cells{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
}

TEST_F(ViewTest, FullRepaintErasesRefreshesAndDrawsEachGraphicOnceWithBoxesOverTheRest) {
  // "wide" spans two cells; "under" is drawn before boxes though listed last.
  probe("wide", true, 150, 20, 100, 30);
  probe("point", false, 160, 40, 10, 10);
  probe("far", true, 2000, 2000, 10, 10);
  open();
  log_.clear();
  view_->setShowPageBreaks(false);
  view_->repaint();
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_[0].op, "eraseRect");
  EXPECT_EQ(log_[0].args, (Args{0, 0, 400, 300}));
  EXPECT_EQ(log_[1].op, "refresh");
  EXPECT_EQ(drawn(), (std::vector<std::string>{"point", "wide"}));
  EXPECT_FALSE(view_->fullRepaintPending());
  // Nothing damaged, nothing drawn.
  log_.clear();
  view_->repaint();
  EXPECT_TRUE(log_.empty());

  // A partial repaint erases its cells itself and draws what lies in them.
  view_->damageRect(210, 10, 5, 5);
  log_.clear();
  view_->repaint();
  ASSERT_FALSE(calls("eraseRect").empty());
  EXPECT_EQ(calls("eraseRect")[0].args, (Args{200, 0, 200, 200}));
  EXPECT_EQ(drawn(), (std::vector<std::string>{"wide"}));
  EXPECT_TRUE(calls("refresh").empty());

  // The select tool's repaint leaves the refresh out.
  view_->setRefreshAfterErase(false);
  view_->redrawAll();
  log_.clear();
  view_->repaint();
  EXPECT_TRUE(calls("refresh").empty());
}

// Two cells: (0, 0) lists "spanning" and "p"; (1, 0) lists "right",
// "spanning" and "q".  The lines and points come first in the order the
// cells list them, then the boxes in the same order.
TEST_F(ViewTest, FullRepaintDrawsBoxesInTheOrderTheCellsFirstListThem) {
  probe("right", true, 250, 20, 100, 30);
  probe("spanning", true, 150, 60, 100, 30);
  probe("q", false, 260, 100, 10, 10);
  probe("p", false, 20, 20, 10, 10);
  open();
  view_->setShowPageBreaks(false);
  log_.clear();
  view_->repaint();
  EXPECT_EQ(drawn(), (std::vector<std::string>{"p", "q", "spanning", "right"}));
}

TEST_F(ViewTest, LongStretchesOfWorkShowTheBusyStateOnce) {
  probe("b", true, 4000, 4000, 10, 10);
  open();
  settle();
  struct {
    double w, h;
    bool busyWhileDamaging, busyWhilePainting;
  } cases[] = {
      {2000, 2000, false, false},  // 100 cells
      {2200, 2000, false, true},   // 110 cells
      {6400, 6400, true, true},    // 1024 cells
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.w);
    log_.clear();
    view_->damageRect(0, 0, c.w - 1, c.h - 1);
    EXPECT_EQ(calls("showBusy").size(), c.busyWhileDamaging ? 1u : 0u);
    log_.clear();
    view_->repaint();
    EXPECT_EQ(calls("showBusy").size(), c.busyWhilePainting ? 1u : 0u);
    EXPECT_EQ(calls("hideBusy").size(), c.busyWhilePainting ? 1u : 0u);
    EXPECT_EQ(gui_.busyDepth(), 0);
  }
}

TEST_F(ViewTest, ZoomedFarOutAFullRepaintDrawsOnlyEntityBoxesAndLines) {
  ProbeEntity *entity = new (design_) ProbeEntity(&log_, "entity");
  entity->xloc(10);
  entity->yloc(10);
  entity->width(200);
  entity->height(100);
  document_->objects()->add(entity);
  probe("box", true, 300, 10, 200, 100);
  probe("point", false, 40, 40, 10, 10);
  open();
  struct {
    double scale;
    std::vector<std::string> drawn;
  } cases[] = {{0.05, {"entity"}}, {0.1, {"point", "entity", "box"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    view_->setAltScale(c.scale);
    view_->redrawAll();
    log_.clear();
    view_->repaint();
    EXPECT_EQ(drawn(), c.drawn);
  }
}

// Enough graphics for the paint walk to fetch them ahead of their drawing,
// some listed in two cells: each is drawn once, at its first listing, and
// the boxes after the rest; far out only the entity boxes, in the
// document's order.
TEST_F(ViewTest, RepaintsOfManyGraphicsDrawEachOnceInTheOrderOfTheWalk) {
  struct Made {
    std::string name;
    bool box, inFirstCell, inSecondCell;
  };
  std::vector<Made> made;
  constexpr int kGraphics = 20000;
  for (int i = 0; i < kGraphics; ++i) {
    const bool second = i >= kGraphics / 2, spanning = i % 10 == 7;
    const double x = (second ? 220 : 20) + (i % 10) * 12, y = 20 + (i % 15) * 10;
    const std::string name = (i % 4 == 0 ? "e" : "p") + std::to_string(i);
    if (i % 4 == 0) {
      ProbeEntity *entity = new (design_) ProbeEntity(&log_, name);
      entity->xloc(x);
      entity->yloc(y);
      entity->width(5);
      entity->height(5);
      document_->objects()->add(entity);
    } else {
      probe(name.c_str(), i % 4 == 1, spanning ? 150 : x, y, spanning ? 100 : 5, 5);
    }
    // A box is listed from the cell before its own on.
    made.push_back({name, i % 4 < 2, !second || spanning || i % 4 == 0, second || spanning});
  }
  open();
  // The cells are walked (0, 0) first, then (1, 0); each lists in the
  // document's order.
  std::vector<std::string> rest, boxes, entities;
  for (int cell = 0; cell < 2; ++cell) {
    for (const Made &m : made) {
      if (cell == 0 ? !m.inFirstCell : !m.inSecondCell || m.inFirstCell) continue;
      (m.box ? boxes : rest).push_back(m.name);
    }
  }
  rest.insert(rest.end(), boxes.begin(), boxes.end());
  for (const Made &m : made) {
    if (m.name[0] == 'e') entities.push_back(m.name);
  }
  struct {
    double scale;
    std::vector<std::string> drawn;
  } cases[] = {{1.0, rest}, {0.05, entities}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    view_->setAltScale(c.scale);
    view_->redrawAll();
    log_.clear();
    view_->repaint();
    EXPECT_EQ(drawn(), c.drawn);
  }
}

TEST_F(ViewTest, RepaintDrawsPageBreaksAndBookmarksAfterTheGraphics) {
  probe("a", true, 10, 20, 100, 30);
  Bookmark *bookmark = new (design_) Bookmark();
  bookmark->xloc(50);
  bookmark->yloc(60);
  bookmark->note("here");
  document_->objects()->add(bookmark);
  open();
  log_.clear();
  view_->repaint();

  std::vector<Call> lines = calls("drawLine");
  // Two strokes for each of the page grid's edges in view.
  std::vector<Args> expected = {
      {4, 0, 0, 0, 0, 300},     {6, 4, 0, 0, 0, 300},     {4, 0, 540, 0, 540, 300},
      {6, 4, 540, 0, 540, 300}, {4, 0, 0, 0, 400, 0},     {6, 4, 0, 0, 400, 0},
      {4, 0, 0, 720, 400, 720}, {6, 4, 0, 720, 400, 720},
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].args, expected[i]) << i;

  size_t lastDraw = 0, firstBreak = 0, bookmarkAt = 0;
  for (size_t i = 0; i < log_.size(); ++i) {
    if (log_[i].op == "draw") lastDraw = i;
    if (log_[i].op == "drawLine" && !firstBreak) firstBreak = i;
    if (log_[i].op == "drawBookmark") bookmarkAt = i;
  }
  EXPECT_LT(lastDraw, firstBreak);
  EXPECT_LT(firstBreak, bookmarkAt);
  ASSERT_EQ(calls("drawBookmark").size(), 1u);
  EXPECT_EQ(calls("drawBookmark")[0].text, "here");

  // The converters switch page breaks off; hidden bookmarks are not drawn.
  view_->setShowPageBreaks(false);
  view_->setShowBookmarks(false);
  view_->redrawAll();
  log_.clear();
  view_->repaint();
  EXPECT_TRUE(calls("drawLine").empty());
  EXPECT_TRUE(calls("drawBookmark").empty());
}

TEST_F(ViewTest, ScrollingMovesTheContentsAndExposesWhatCameIntoView) {
  probe("a", true, 10, 20, 100, 30);
  probe("b", true, 1000, 1000, 10, 10);  // makes the page grid 1080 x 1440
  open();
  settle();

  view_->scrollTo(100, 50);
  // Nothing is drawn until the repaint.
  EXPECT_TRUE(calls("scrollContents").empty());
  EXPECT_TRUE(calls("eraseRect").empty());
  log_.clear();
  view_->repaint();
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_[0].op, "scrollContents");
  EXPECT_EQ(log_[0].args, (Args{0, 0, 100, 50, 1}));
  std::vector<Call> erased = calls("eraseRect");
  // The two strips first, then each of their cells.
  ASSERT_GE(erased.size(), 2u);
  EXPECT_EQ(erased[0].args, (Args{300, 0, 100, 300}));
  EXPECT_EQ(erased[1].args, (Args{0, 250, 400, 50}));
  EXPECT_EQ(view_->originX(), 100);
  EXPECT_EQ(view_->originY(), 50);
  EXPECT_EQ(calls("setHScrollbar").back().args, (Args{1080, 400, 100}));

  // A window that moves less than asked leaves the origin where it got to.
  window_->maxShift = 30;
  view_->scrollTo(200, 50);
  log_.clear();
  view_->repaint();
  EXPECT_EQ(view_->originX(), 130);
  EXPECT_EQ(calls("eraseRect")[0].args, (Args{370, 0, 30, 300}));

  // The origin is kept from running past the far edges of the page grid.
  window_->maxShift = 1e9;
  view_->scrollTo(5000, 1400);
  log_.clear();
  view_->repaint();
  EXPECT_EQ(log_[0].args, (Args{130, 50, 680, 1140, 1}));
  EXPECT_EQ(view_->originX(), 680);
  EXPECT_EQ(view_->originY(), 1140);

  // With a full repaint pending the window cannot copy, yet the strips that
  // came into view are still erased.
  view_->redrawAll();
  view_->scrollTo(600, 1140);
  log_.clear();
  view_->repaint();
  EXPECT_EQ(log_[0].args, (Args{680, 1140, 600, 1140, 0}));
  EXPECT_EQ(log_[1].op, "eraseRect");
  EXPECT_EQ(log_[1].args, (Args{0, 0, 80, 300}));
}

TEST_F(ViewTest, TheWindowsScrollbarsScrollOneCoordinateAndPagesMapToTheDevice) {
  probe("b", true, 1000, 1000, 10, 10);
  open();
  view_->scrollTo(10, 20);
  window_->scrollToX(77);
  EXPECT_EQ(view_->originX(), 77);
  EXPECT_EQ(view_->originY(), 20);
  EXPECT_EQ(calls("setHScrollbar").back().args, (Args{1080, 400, 77}));
  window_->scrollToY(33);
  EXPECT_EQ(view_->originX(), 77);
  EXPECT_EQ(view_->originY(), 33);
  EXPECT_EQ(calls("setVScrollbar").back().args, (Args{1440, 300, 33}));

  view_->setAltScale(0.5);
  view_->scrollTo(0, 0);
  double x = 0, y = 0, w = 0, h = 0;
  view_->pageRectOnDevice(3, x, y, w, h);
  EXPECT_EQ((Args{x, y, w, h}), (Args{270, 360, 270, 360}));
  log_.clear();
  view_->resized();
  EXPECT_EQ(calls("setHScrollbar").back().args, (Args{1080, 800, 0}));
}

TEST_F(ViewTest, EraseCellAndCirclesConvertEveryArgument) {
  open();
  view_->setAltScale(2);
  view_->scrollTo(100, 0);
  log_.clear();
  view_->eraseCell(1, 2);
  view_->drawCircle(1, 2, 110, 10, 3);
  view_->fillCircle(0, 3, 110, 10, 3);
  view_->eraseCircle(110, 10, 3);
  std::vector<Args> expected = {
      {200, 800, 400, 400}, {1, 2, 20, 20, 6}, {0, 3, 20, 20, 6}, {20, 20, 6}};
  ASSERT_EQ(log_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log_[i].args, expected[i]);
}

}  // namespace
