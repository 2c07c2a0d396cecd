// Boxes: hit tests with their edges, the strict rubber-band test, bounds and
// grid cells, the text, frame and bars of every kind, the edge-point list;
// and how boxes, points, segments and relation labels reach a view.
#include "diagram/Box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/FontSrv.h"
#include "diagram/GuiInterface.h"
#include "diagram/Line.h"
#include "diagram/ListOfView.h"
#include "diagram/Point.h"
#include "diagram/View.h"
#include "diagram/WindowInterface.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/SmallStack.h"

namespace {

// Fixture for tests that need a bare design and no document, view or window. Elements are made
// with placement new on `design_`, and the tests here do not delete them one by one; what a test
// builds is used only until TearDown() deletes the design.
class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override { design_ = new VellDesign(); }
  void TearDown() override { delete design_; }
  VellDesign *design_ = nullptr;
};

// Joins the two parallel lists that gridCells() fills into (column, row) pairs in the order
// delivered, so a comparison checks the order too. The count check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
std::vector<std::pair<int, int>> cellsOf(Graphic *graphic) {
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  std::vector<std::pair<int, int>> cells;
  EXPECT_EQ(columns.count(), rows.count());
  for (uint32_t i = 0; i < columns.count(); ++i) {
    cells.emplace_back(columns.get(int(i)), rows.get(int(i)));
  }
  return cells;
}

// The box covers x from 100 to 180 and y from 50 to 90. A hit test counts the border as inside, so
// 180 hits and 180.01 misses; the rubber band treats the same border the opposite way.
TEST_F(BoxTest, HitTestIncludesTheEdgesButTheRubberBandMustEncloseStrictly) {
  Box *box = new (design_) Box(0, 100.0, 50.0, 80.0, 40.0);
  EXPECT_TRUE(box->contains(180.0, 90.0));  // right and bottom edges
  EXPECT_TRUE(box->contains(100.0, 50.0));
  EXPECT_FALSE(box->contains(180.01, 70.0));
  EXPECT_FALSE(box->contains(140.0, 49.99));

  // The arguments are the band's corner and size. This one runs from (99, 49) to (181, 91), one
  // unit beyond the box on every side; the three bands below each bring one edge exactly onto the
  // box, for example 99 + 81 = 180.
  EXPECT_TRUE(box->insideRect(99.0, 49.0, 82.0, 42.0));
  EXPECT_FALSE(box->insideRect(100.0, 49.0, 81.0, 42.0));  // left edge on the band
  EXPECT_FALSE(box->insideRect(99.0, 49.0, 81.0, 42.0));   // right edge on the band
  EXPECT_FALSE(box->insideRect(99.0, 49.0, 82.0, 41.0));   // bottom edge on the band
}

// The margin is 3 units on each side: 400 - 3 = 397 for the corner and 10 + 2 * 3 = 16 for the
// size. The centre comes from the box itself, 400 + 10 / 2 = 405.
TEST_F(BoxTest, BoundsCarryAMarginAndTheCentreIsTheMiddle) {
  Box *box = new (design_) Box(0, 400.0, 400.0, 10.0, 10.0);
  double x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(box->bounds(x, y, w, h));
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({397.0, 397.0, 16.0, 16.0}));
  // Reuses x and y as outputs, so the values from bounds() must have been compared before this
  // call.
  box->center(x, y);
  EXPECT_EQ(x, 405.0);
  EXPECT_EQ(y, 405.0);
}

TEST_F(BoxTest, MovingShiftsTheCornerAndMarksTheDesignModified) {
  Box *box = new (design_) Box(0, 10.0, 20.0, 30.0, 40.0);
  // Cleared after the box is built, so that a set flag at the end can come only from move().
  design_->setModified(false);
  // The shift is relative, and the result may be negative: 20 - 25 leaves the corner at -5 instead
  // of stopping at zero.
  box->move(5.0, -25.0);
  EXPECT_EQ(box->xloc(), 15.0);
  EXPECT_EQ(box->yloc(), -5.0);
  EXPECT_TRUE(design_->isModified());
}

// The numbers fit square cells of 200 units. For the first box the bounds run from 397 to 413,
// which touches cells 1 and 2, and one cell before that gives 0 to 2 in both directions. Columns
// change fastest in the expected order.
TEST_F(BoxTest, GridCellsReachOneCellBeforeTheBoundsRowByRow) {
  struct Case {
    double x, y, w, h;
    std::vector<std::pair<int, int>> cells;
  };
  // In the second case x runs from -3 to 53 with the margin. Cell -1 must come from rounding down,
  // not towards zero, and the extra cell before it is -2. In the third the bounds end at 396 + 3 =
  // 399, just below 400, so cell 2 is not reached.
  const std::vector<Case> cases = {
      {400, 400, 10, 10, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
      // The margin crosses into the negative cells.
      {0, 250, 50, 20, {{-2, 0}, {-1, 0}, {0, 0}, {-2, 1}, {-1, 1}, {0, 1}}},
      // A box just short of a boundary stays out of the next cell.
      {210, 210, 186, 186, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
  };
  for (const Case &c : cases) {
    Box *box = new (design_) Box(0, c.x, c.y, c.w, c.h);
    EXPECT_EQ(cellsOf(box), c.cells) << c.x << "," << c.y;
  }
}

// Makes the dictionary entity that an EntityBox takes its text from. The abstract flag is stored
// as 1 or 0 and shows up as the "(ABS)" prefix of the label.
Class_Entity *entity(VellDesign *design, const char *name, bool abstract) {
  Class_Entity *result = new (design) Class_Entity();
  result->symbol_name(name);
  result->entabstract(abstract ? 1 : 0);
  return result;
}

// Does the same for dictionary types that need nothing but a name. T cannot be deduced from the
// arguments, so the caller has to spell it out.
template <class T>
T *named(VellDesign *design, const char *name) {
  T *result = new (design) T();
  result->symbol_name(name);
  return result;
}

// One table holds the text, the line style and the two bars for each kind, so a new kind of box
// needs one more row. `what` names the row in a failure message.
TEST_F(BoxTest, EachKindShowsItsTextFrameAndBars) {
  struct Case {
    const char *what;
    Box *box;
    std::string label;
    int lineStyle;
    bool leftBar, rightBar;
  };
  VellDesign *d = design_;
  // Without a dictionary object a box falls back to the generic text, which ends in a newline, but
  // keeps the look of its kind: the empty select still has line style 2 and its left bar.
  // Primitive boxes take their text from the kind of type they are given, not from a symbol name.
  const std::vector<Case> cases = {
      {"generic", new (d) Box(), "Generic Box\n", 0, false, false},
      {"entity", new (d) EntityBox(0, 0, 0, 1, 1, entity(d, "part", false)), "part", 0, false,
       false},
      {"abstract entity", new (d) EntityBox(0, 0, 0, 1, 1, entity(d, "shape", true)), "(ABS)shape",
       0, false, false},
      {"entity without dictionary", new (d) EntityBox(), "Generic Box\n", 0, false, false},
      {"select without dictionary", new (d) SelectType(), "Generic Box\n", 2, true, false},
      {"defined type", new (d) DefinedType(0, 0, 0, 1, 1, named<Class_Defined_Type>(d, "label")),
       "label", 2, false, false},
      {"enumeration",
       new (d) EnumerationType(0, 0, 0, 1, 1, named<Class_Enumeration_Type>(d, "colour")), "colour",
       2, false, true},
      {"select", new (d) SelectType(0, 0, 0, 1, 1, named<Class_Select_Type>(d, "item")), "item", 2,
       true, false},
      {"string", new (d) PrimitiveBox(0, 0, 0, 1, 1, new (d) Class_String_Type()), "String", 0,
       false, true},
      {"integer", new (d) PrimitiveBox(0, 0, 0, 1, 1, new (d) Class_Integer_Type()), "Integer", 0,
       false, true},
      {"page reference", new (d) PageRefBox(), "Generic Box\n", 0, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.box->label(), c.label) << c.what;
    EXPECT_EQ(c.box->lineStyle(), c.lineStyle) << c.what;
    EXPECT_EQ(c.box->leftBar(), c.leftBar) << c.what;
    EXPECT_EQ(c.box->rightBar(), c.rightBar) << c.what;
  }
}

TEST_F(BoxTest, ASchemaBoxComplainsOnEveryLabel) {
  SchemaBox *box = new (design_) SchemaBox();
  // Two passes show that the notice is repeated and not limited to the first call. Each pass
  // starts its own capture, since reading the captured text also ends the capture.
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(box->label(), "SCHEMA BOX");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "-----------------------\nSchemaBox not implemented\n");
  }
}

// The label is chosen in steps: an alias that differs from the entity name, then schema and name
// joined by a dot, then the bare name, then "Unknown". A null and an empty string count alike for
// the schema and the alias.
TEST_F(BoxTest, AnInterschemaBoxPrefersTheAliasThenTheQualifiedName) {
  struct Case {
    const char *schema, *entity, *alias, *label;
  };
  const std::vector<Case> cases = {
      {"geometry", "point", "spot", "spot"},
      {"geometry", "point", "point", "geometry.point"},  // an alias like the name is none
      {"geometry", "point", nullptr, "geometry.point"},
      {nullptr, "point", nullptr, "point"},
      {"", "point", "", "point"},
      {nullptr, nullptr, nullptr, "Unknown"},
  };
  for (const Case &c : cases) {
    InterschemaRefBox *box = new (design_)
        InterschemaRefBox(0, 0, 0, 1, 1, nullptr, nullptr, c.schema, c.entity, c.alias);
    EXPECT_EQ(box->label(), c.label);
  }
  // The frame style separates the kinds: a REFERENCE box gets style 2, while the plain and the USE
  // box share style 0.
  EXPECT_EQ((new (design_) InterschemaRefBox())->frameStyle(), 0);
  EXPECT_EQ((new (design_) ReferenceInterschemaRefBox())->frameStyle(), 2);
  EXPECT_EQ((new (design_) UseInterschemaRefBox())->frameStyle(), 0);
}

TEST_F(BoxTest, TheHighestReferenceNumberOnlyRises) {
  // The number belongs to the whole process, so tests run earlier may have raised it already.
  // Reading the start value and working relative to it keeps the test independent of their order.
  const int start = highestReferenceNumber();
  raiseHighestReferenceNumber(start + 7);
  // A smaller number after a larger one must leave the maximum alone: the result stays at start +
  // 7 and does not fall back to start + 2.
  raiseHighestReferenceNumber(start + 2);
  EXPECT_EQ(highestReferenceNumber(), start + 7);
}

// A relation with one edge point on each of two boxes.
struct Linked {
  // Two boxes 50 units square with a gap of 150 between them; the relation leaves `from` at the
  // middle of its right side and arrives at the middle of the left side of `to`.
  Box *from, *to;
  EdgePoint *start;
  EndPoint *end;
  Connection *source, *destination;
  Relation *relation;
};

// Builds the relation but attaches nothing: the edge points know their boxes, yet the boxes do not
// list the points until setWorkspace() is called on them. Tests use this gap to decide which
// points a box knows about.
Linked link(VellDesign *d) {
  Linked l;
  l.from = new (d) Box(0, 0, 0, 50, 50);
  l.to = new (d) Box(0, 200, 0, 50, 50);
  l.relation = new (d) Relation();
  l.start = new (d) EdgePoint(0, l.relation, nullptr, RIGHT, 0.5, l.from);
  l.end = new (d) EndPoint(0, l.relation, l.start, LEFT, 0.5, l.to);
  // The two points refer to each other, so one link has to be set afterwards: `end` gets `start`
  // in its constructor, and `start` gets `end` here, once it exists.
  l.start->neighbor(l.end);
  l.source = new (d) Connection(l.start);
  l.destination = new (d) Connection(l.end);
  // The relation reaches its end points through these two lists of connections. A point that names
  // the relation but stands in neither list is one that Box::connections() cannot resolve.
  ListOfConnection *sources = new (d) ListOfConnection();
  sources->add(l.source);
  ListOfConnection *destinations = new (d) ListOfConnection();
  destinations->add(l.destination);
  l.relation->source(sources);
  l.relation->destination(destinations);
  return l;
}

TEST_F(BoxTest, EdgePointsJoinTheirBoxWhenAttachedAndLeaveOnDetach) {
  Linked l = link(design_);
  // Attaching is what enters a point in its box's list, and it does so even with a null workspace.
  // `second` is made on the same box but not attached, so the count below is 1 and not 2.
  l.start->setWorkspace(nullptr);
  l.end->setWorkspace(nullptr);
  EdgePoint *second = new (design_) EdgePoint(0, l.relation, l.end, TOP, 0.0, l.from);
  ASSERT_EQ(l.from->edgePoints()->count(), 1u);
  EXPECT_EQ(l.from->edgePoints()->first(), l.start);
  EXPECT_EQ(l.to->edgePoints()->first(), l.end);

  // The returned list belongs to the caller, but its entries are the relation's own Connection
  // objects, as the pointer comparison shows. A box at either end finds its connection: `from`
  // through the sources, `to` through the destinations.
  std::unique_ptr<ListOfConnection> connections = l.from->connections();
  ASSERT_EQ(connections->count(), 1u);
  EXPECT_EQ(connections->first(), l.source);
  EXPECT_EQ(l.to->connections()->first(), l.destination);

  // Every occurrence goes, and only that point.
  l.from->addEdgePoint(second);
  // The list now holds start, second, start. detach() has to take out both entries of `start`;
  // removing just the first match would leave a count of 2.
  l.from->addEdgePoint(l.start);
  l.start->detach();
  ASSERT_EQ(l.from->edgePoints()->count(), 1u);
  EXPECT_EQ(l.from->edgePoints()->first(), second);
}

TEST_F(BoxTest, AnEdgePointOutsideItsRelationEndsTheProgram) {
  Linked l = link(design_);
  // The stray point names the relation, but no connection in the relation's source or destination
  // list holds it. The lookup in connections() then finds no match, which is treated as corruption
  // and ends the process with code 1.
  EdgePoint *stray = new (design_) EdgePoint(0, l.relation, l.end, TOP, 0.0, l.from);
  l.from->addEdgePoint(stray);
  // A death test runs its statement in a child process, so the exit does not stop the test run.
  // The message stream is set inside the statement because the pattern is matched against the
  // child's stderr.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        l.from->connections();
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: Can't find edge point in it's relation -- Internal Corruption\\.\n");
}

// ---- Drawing, through a view at scale 1 on a window that records ----

using Call = velltest::WindowCall;
using Calls = velltest::WindowCalls;

// Logs the drawing calls of the boxes on a window 2000 units square that
// scrolls by the whole distance.
class RecordingWindow : public velltest::DrawingWindow {
 public:
  explicit RecordingWindow(Calls *log) : DrawingWindow(log, 2000, 2000) {}
  // Reports the full distance asked for, old minus new, without limiting it to the contents. The
  // last argument is ignored.
  void scrollContents(double oldX, double oldY, double newX, double newY, double &dx, double &dy,
                      bool) override {
    dx = oldX - newX;
    dy = oldY - newY;
  }
};

// Wide enough that no label is broken.
class NarrowFont : public velltest::FixedFont {
 public:
  // One unit per character at any size, so "item" is 4 units wide and fits every text box used
  // below. Null has width 0, because strlen() must not be given a null pointer.
  double textWidth(const char *text, double) override {
    return text ? double(std::strlen(text)) : 0;
  }
};

class FontGui : public velltest::RecordingGui {
 public:
  std::unique_ptr<FontSrv> createFontServer(const char *) override {
    return std::make_unique<NarrowFont>();
  }
};

// Fixture for drawing into a log. An element is drawn on `view_`, whose window appends its calls
// to `log_`, and the test compares the log with a literal list. Order, line styles, colours and
// coordinates are all part of that comparison.
class ElementDrawing : public velltest::DocumentFixture<FontGui> {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    // A fatal failure inside a helper returns from that helper alone. The wrapper makes SetUp()
    // return as well, so the next steps do not run on a document or view that was not made.
    ASSERT_NO_FATAL_FAILURE(newDocument("drawing"));
    buildDocument();
    ASSERT_NO_FATAL_FAILURE(openView(new RecordingWindow(&log_)));
    view_->setBaseScale(1.0);
    view_->setAltScale(1.0);
    // With both scales at 1 and no scroll offset, device coordinates equal document coordinates.
    // The expected lists rely on this, so it is checked here before any test draws.
    ASSERT_EQ(view_->toDeviceX(100), 100);
    ASSERT_EQ(view_->toDeviceY(100), 100);
    // Must come last, since opening and scaling the view may already have logged calls.
    log_.clear();
  }
  // Returns a copy of the log for just this one drawing. The copy stays valid while later calls
  // clear and refill `log_`.
  Calls drawn(Graphic *graphic) {
    log_.clear();
    graphic->draw(view_);
    return log_;
  }

  Calls log_;
};

TEST_F(ElementDrawing, BoxesDrawFrameBarsAndTextInTheirStyle) {
  Class_Enumeration_Type *colour = new (design_) Class_Enumeration_Type();
  colour->symbol_name("hue");
  EnumerationType *enumeration = new (design_) EnumerationType(2, 100, 50, 80, 40, colour);
  // The bar of an enumeration stands 10 units inside the right edge, at 100 + 80 - 10 = 170, and
  // the text gets the remaining width of 70. The text's y is the middle of the box, 50 + 40 / 2 =
  // 70. In the frame and bar calls the line style comes before the colour; both happen to be 2
  // here.
  EXPECT_EQ(drawn(enumeration), (Calls{{"eraseRect", {100, 50, 80, 40}},
                                       {"drawRect", {2, 2, 100, 50, 80, 40}},
                                       {"drawLine", {2, 2, 170, 50, 170, 90}},
                                       {"drawTextInBox", {2, 100, 70, 70, 40}, "hue"}}));

  Class_Select_Type *choice = new (design_) Class_Select_Type();
  choice->symbol_name("item");
  SelectType *select = new (design_) SelectType(0, 100, 50, 80, 40, choice);
  // The mirror case: the bar is at 100 + 10 = 110, and the text starts there with a width of 70.
  // Colour 0 with style 2 shows which of the two values comes first.
  EXPECT_EQ(drawn(select), (Calls{{"eraseRect", {100, 50, 80, 40}},
                                  {"drawRect", {2, 0, 100, 50, 80, 40}},
                                  {"drawLine", {2, 0, 110, 50, 110, 90}},
                                  {"drawTextInBox", {0, 110, 70, 70, 40}, "item"}}));

  PageRefBox *oval = new (design_) PageRefBox(1, 0, 0, 100, 20);
  // The oval has no bars, but its text keeps 10 units clear at both ends: it starts at 10 and is
  // 100 - 20 = 80 wide.
  EXPECT_EQ(drawn(oval), (Calls{{"eraseRect", {0, 0, 100, 20}},
                                {"drawOval", {0, 1, 0, 0, 100, 20}},
                                {"drawTextInBox", {1, 10, 10, 80, 20}, "Generic Box\n"}}));

  // drawn() calls draw(), so an outline has to be logged by hand. It is the bare frame in style 5
  // and colour 0, whatever colour the box has, with nothing erased and no bars or text.
  log_.clear();
  enumeration->drawOutline(view_);
  EXPECT_EQ(log_, (Calls{{"drawRect", {5, 0, 100, 50, 80, 40}}}));
}

// The label is made only where it is drawn, but a schema box's notice comes
// with every drawing.
TEST_F(ElementDrawing, ASchemaBoxComplainsOnEveryDrawingAtAnyScale) {
  SchemaBox *box = new (design_) SchemaBox(0, 0, 0, 100, 40, nullptr);
  // At scale 0.2 the text is left out of the drawing, yet the notice must still appear exactly
  // once. At scale 1 it must not appear twice, although a label is made there as well.
  for (double scale : {1.0, 0.2}) {
    SCOPED_TRACE(scale);
    view_->setAltScale(scale);
    ::testing::internal::CaptureStderr();
    const Calls calls = drawn(box);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "-----------------------\nSchemaBox not implemented\n");
    const bool labelled =
        std::any_of(calls.begin(), calls.end(),
                    [](const velltest::WindowCall &c) { return c.op == "drawTextInBox"; });
    EXPECT_EQ(labelled, scale == 1.0);
  }
}

TEST_F(ElementDrawing, AnInterschemaBoxShowsTheQualifiedNameAndTheAliasInBands) {
  // The alias equals the entity name, so it counts as none and the last text is empty. The height
  // of 60 is split into three bands of 20: the oval fills the middle one, and the texts sit at the
  // band middles, 20 + 10 = 30 and 40 + 10 = 50.
  ReferenceInterschemaRefBox *box = new (design_)
      ReferenceInterschemaRefBox(0, 0, 0, 90, 60, nullptr, nullptr, "geo", "point", "point");
  EXPECT_EQ(drawn(box), (Calls{{"eraseRect", {0, 0, 90, 60}},
                               {"drawRect", {2, 0, 0, 0, 90, 60}},
                               {"drawOval", {0, 0, 0, 20, 90, 20}},
                               {"drawTextInBox", {0, 0, 30, 90, 20}, "geo.point"},
                               {"drawTextInBox", {0, 0, 50, 90, 20}, ""}}));
}

TEST_F(ElementDrawing, SimpleTypeBoxesCanBeHidden) {
  PrimitiveBox *box = new (design_) PrimitiveBox(0, 0, 0, 50, 20, new (design_) Class_Real_Type());
  // The four calls are the erase, the frame, the right bar and the text. When primitives are
  // hidden even the erase is left out, so whatever lies beneath the box is not disturbed.
  EXPECT_EQ(drawn(box).size(), 4u);
  view_->setHidePrimitives(true);
  EXPECT_TRUE(drawn(box).empty());
}

TEST_F(ElementDrawing, EndPointsDrawAnOpenCircleAndPointsOnlyTheirSelection) {
  Box *box = new (design_) Box(0, 100, 50, 80, 40);
  // The position is a fraction along the side: 100 + 0.25 * 80 = 120. The circle of radius 5 is
  // centred at y = 45, so it touches the box's top edge at 50 from outside. Its area is erased
  // first, which keeps the circle open.
  EndPoint *end = new (design_) EndPoint(3, nullptr, nullptr, TOP, 0.25, box);
  EXPECT_EQ(drawn(end), (Calls{{"eraseCircle", {120, 45, 5}}, {"drawCircle", {0, 3, 120, 45, 5}}}));

  Tack *tack = new (design_) Tack(0, nullptr, 30, 40);
  // The highlight colour set below belongs to the document, so the tack is given its workspace
  // before it is drawn as selected.
  tack->setWorkspace(document_);
  EXPECT_TRUE(drawn(tack).empty());
  tack->setSelected(1);
  document_->setHighlightColour(4);
  EXPECT_EQ(drawn(tack), (Calls{{"fillCircle", {0, 4, 30, 40, 5}}}));
}

TEST_F(ElementDrawing, SegmentsUseTheirRelationsStyleAndRelationsDrawTheirLabel) {
  Tack *a = new (design_) Tack(0, nullptr, 10, 20);
  Tack *b = new (design_) Tack(0, nullptr, 110, 20);
  // The last two numbers are the label's offset from its anchor `a`: (10 + 15, 20 - 5) puts the
  // text at (25, 15). The segment below takes line style 1 from this relation but not its colour
  // 2, which appears only in the label.
  UniqueInheritance *relation = new (design_) UniqueInheritance(2, nullptr, nullptr, a, 15, -5);
  line segment(relation, a, b);
  EXPECT_EQ(drawn(&segment), (Calls{{"drawLine", {1, 0, 10, 20, 110, 20}}}));
  log_.clear();
  segment.drawOutline(view_);
  EXPECT_EQ(log_, (Calls{{"drawLine", {5, 0, 10, 20, 110, 20}}}));

  EXPECT_EQ(drawn(relation), (Calls{{"drawTextAt", {2, 25, 15}, "1"}}));
  relation->setSelected(1);
  // Selection adds three lines in style 3: one from the anchor (10, 20) to the label's corner,
  // then from that corner one arm 30 units to the right and one 10 units down.
  EXPECT_EQ(drawn(relation), (Calls{{"drawTextAt", {2, 25, 15}, "1"},
                                    {"drawLine", {3, 1, 10, 20, 25, 15}},
                                    {"drawLine", {3, 1, 25, 15, 55, 15}},
                                    {"drawLine", {3, 1, 25, 15, 25, 25}}}));
  // While its anchor is dragged the label is left to the outline.
  document_->dragList()->add(a);
  EXPECT_TRUE(drawn(relation).empty());
}

TEST_F(ElementDrawing, ARelationLabelIsMeasuredInTheDocumentsFont) {
  // Placed so that the label starts at 190 + 5 = 195 and 199.5, half a unit above a grid boundary
  // at 200.
  Tack *anchor = new (design_) Tack(0, nullptr, 190, 199.5);
  UniqueInheritance *unique = new (design_) UniqueInheritance(0, nullptr, nullptr, anchor, 5, 0);
  unique->setWorkspace(document_);
  const double w = document_->textWidth("1"), h = document_->textHeight("1");
  // The label must be taller than 0.5 to cross the boundary at 200; otherwise the two rows
  // expected further down would be one.
  ASSERT_GT(h, 0.5);
  // The label's width and height carry an allowance of 30 and 20 beyond the text, while the bounds
  // checked next are those of the bare text.
  EXPECT_EQ(unique->labelWidth(), w + 30);
  EXPECT_EQ(unique->labelHeight(), h + 20);
  double x, y, bw, bh;
  ASSERT_TRUE(unique->bounds(x, y, bw, bh));
  EXPECT_EQ(std::vector<double>({x, y, bw, bh}), std::vector<double>({195, 199.5, w, h}));
  ListOfInteger columns, rows;
  // Unlike a box, a label adds no cell before its bounds: x from 195 stays in column 0, and y from
  // 199.5 to 199.5 + h covers rows 0 and 1.
  unique->gridCells(&columns, &rows);
  ASSERT_EQ(columns.count(), 2u);
  EXPECT_EQ(std::vector<int>({columns.get(0), rows.get(0), columns.get(1), rows.get(1)}),
            std::vector<int>({0, 0, 0, 1}));

  // Without label text: no extent and no cells; without anchor: no bounds.
  Relation *plain = new (design_) Relation(0, nullptr, nullptr, anchor, 5, 0);
  plain->setWorkspace(document_);
  EXPECT_EQ(plain->labelWidth(), 0.0);
  EXPECT_EQ(plain->labelHeight(), 0.0);
  ListOfInteger none, noneRows;
  plain->gridCells(&none, &noneRows);
  EXPECT_EQ(none.count(), 0u);
  // Takes the anchor away. Without it there is no point to apply the offset to, so bounds()
  // returns false and the output values must not be used.
  plain->location(nullptr);
  EXPECT_FALSE(plain->bounds(x, y, bw, bh));
}

// ---- Inserting a bend point ----

TEST_F(ElementDrawing, ABendPointSplitsTheSegmentBetweenItsNeighbours) {
  Relation *relation = new (design_) Relation();
  // The route is built backwards, far, b, start, because each constructor takes the next point.
  // The link from b back to `start` has to wait until `start` exists.
  Tack *far = new (design_) Tack(3, relation, 400, 10);
  SingleTack *b = new (design_) SingleTack(3, relation, 210, 10, nullptr, far);
  SingleTack *start = new (design_) SingleTack(3, relation, 10, 10, nullptr, b);
  b->neighbor1(start);
  line *segment = new (design_) line(relation, start, b);
  segment->setWorkspace(document_);
  // The two points and the segment must be in the document beforehand, because the split works on
  // registered elements. `far` is left out; it serves only to show that b's other neighbour does
  // not change.
  for (Graphic *g : std::vector<Graphic *>{start, b, segment}) {
    g->setWorkspace(document_);
    document_->addToGrid(g, true);
  }
  // The arguments are the point before, the position of the bend and the point after. The bend
  // takes its relation, colour 3 and workspace from what it is inserted into, since none of them
  // is passed.
  SingleTack *bend = createSingleTack(start, 110, 60, b);
  ASSERT_NE(bend, nullptr);
  EXPECT_EQ(bend->relation(), relation);
  EXPECT_EQ(bend->neighbor1(), start);
  EXPECT_EQ(bend->neighbor2(), b);
  EXPECT_EQ(bend->xloc(), 110.0);
  EXPECT_EQ(bend->yloc(), 60.0);
  EXPECT_EQ(bend->mycolor(), 3);
  EXPECT_EQ(bend->workspace(), document_);
  EXPECT_EQ(start->neighbor2(), bend);
  EXPECT_EQ(b->neighbor1(), bend);
  EXPECT_EQ(b->neighbor2(), far);
  // The old segment ends at the bend; a new one joins the bend and b.
  EXPECT_EQ(start->findLine(bend), segment);
  EXPECT_EQ(start->findLine(b), nullptr);
  line *added = b->findLine(bend);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, segment);
  EXPECT_EQ(added->relation(), relation);
  EXPECT_EQ(bend->lines()->count(), 2u);
  // Everything touched is back in the objects list, each once.
  ListOfGraphic *objects = document_->objects();
  for (Graphic *g : std::vector<Graphic *>{start, b, segment, added, bend}) {
    int count = 0;
    // The comparison adds 1 for each match, so the sum also catches an element entered twice,
    // which a plain search would miss.
    for (uint32_t i = 0; i < objects->count(); ++i) count += objects->get(int(i)) == g;
    EXPECT_EQ(count, 1);
  }
}

// ---- Collecting a subtree ----

// A with an attribute line to B through one bend, and a subtype line to C.
class Subtree : public ElementDrawing {
 protected:
  // Both routes are wired completely before any workspace is set, because attaching is the step
  // that makes a box list its edge points. Points are attached in the order they were made, so A
  // lists its attribute point before its subtype point, and the expected walks follow that order.
  void SetUp() override {
    ElementDrawing::SetUp();
    a_ = box(0);
    b_ = box(300);
    c_ = box(600);
    attribute_ = new (design_) ExpressAttribute();
    EdgePoint *fromA = edge(attribute_, a_, false);
    // The second neighbour is null because the end point at B does not exist yet; the links are
    // closed in both directions once it does.
    bend_ = new (design_) SingleTack(0, attribute_, 100, 100, fromA, nullptr);
    EdgePoint *toB = edge(attribute_, b_, true);
    fromA->neighbor(bend_);
    bend_->neighbor2(toB);
    toB->neighbor(bend_);
    join(attribute_, fromA, toB);
    segments_.push_back(new (design_) line(attribute_, fromA, bend_));
    segments_.push_back(new (design_) line(attribute_, bend_, toB));

    subtype_ = new (design_) Inheritance();
    EdgePoint *fromA2 = edge(subtype_, a_, false);
    EdgePoint *toC = edge(subtype_, c_, true);
    fromA2->neighbor(toC);
    toC->neighbor(fromA2);
    join(subtype_, fromA2, toC);
    segments_.push_back(new (design_) line(subtype_, fromA2, toC));
    for (Graphic *g : std::vector<Graphic *>{a_, b_, c_, attribute_, bend_, subtype_}) {
      g->setWorkspace(document_);
    }
    for (Graphic *g : points_) g->setWorkspace(document_);
    for (Graphic *g : segments_) g->setWorkspace(document_);
  }
  EntityBox *box(double x) { return new (design_) EntityBox(0, x, 0, 40, 20, nullptr); }
  // Creates a point at the middle of the bottom side for a start, or of the top side for an end,
  // and records it in `points_`. The neighbour is left null, so the caller must link the two ends
  // before the route can be followed.
  EdgePoint *edge(Relation *r, Box *on, bool end) {
    EdgePoint *p = end ? new (design_) EndPoint(0, r, nullptr, TOP, 0.5, on)
                       : new (design_) EdgePoint(0, r, nullptr, BOTTOM, 0.5, on);
    points_.push_back(p);
    return p;
  }
  // Gives the relation one source and one destination. The direction matters: a walk follows a
  // relation only from its source to its destination.
  void join(Relation *r, EdgePoint *from, EdgePoint *to) {
    ListOfConnection *sources = new (design_) ListOfConnection();
    sources->add(new (design_) Connection(from));
    ListOfConnection *destinations = new (design_) ListOfConnection();
    destinations->add(new (design_) Connection(to));
    r->source(sources);
    r->destination(destinations);
  }
  // Runs the walk into a fresh list and returns it as a vector, so tests compare identity and
  // order at once. Duplicates would show up too.
  std::vector<Graphic *> collected(Box *from, int kind) {
    ListOfGraphic list;
    from->collect(&list, kind);
    std::vector<Graphic *> result;
    for (uint32_t i = 0; i < list.count(); ++i) result.push_back(list.get(int(i)));
    return result;
  }
  EntityBox *a_, *b_, *c_;
  ExpressAttribute *attribute_;
  Inheritance *subtype_;
  SingleTack *bend_;
  // Tests refer to these by index: points 0 and 1 are the attribute's start and end, 2 and 3 the
  // subtype's. Segments 0 and 1 lie before and after the bend, and 2 belongs to the subtype line.
  std::vector<Graphic *> points_, segments_;
};

TEST_F(Subtree, ASelectionOfChildrenTakesTheRoutesAndTheBoxesBelow) {
  // The order is the box, then for each leaving relation the relation itself, its two ends, the
  // route piece by piece, and the box it reaches. B and all below it would come before A's next
  // relation.
  const std::vector<Graphic *> expected = {
      a_, attribute_, points_[0], points_[1], segments_[0], bend_, segments_[1],
      b_, subtype_,   points_[2], points_[3], segments_[2], c_};
  EXPECT_EQ(collected(a_, 5), expected);
  // A second walk sees no marks of the first.
  EXPECT_EQ(collected(a_, 4), expected);
}

TEST_F(Subtree, OtherKindsAndUpstreamBoxesTakeTheBoxAlone) {
  EXPECT_EQ(collected(a_, 1), std::vector<Graphic *>{a_});
  // B's attribute line comes from its source: it is not followed back.
  EXPECT_EQ(collected(b_, 5), std::vector<Graphic *>{b_});
  // Layout (kind 2) does not follow subtype lines.
  EXPECT_EQ(collected(a_, 2), (std::vector<Graphic *>{a_, attribute_, points_[0], points_[1],
                                                      segments_[0], bend_, segments_[1], b_}));
}

// B with a chain of attribute lines hanging from it, each to a box of its
// own, deeper than a call per box could go on a small stack.
class DeepSubtree : public Subtree {
 protected:
  // Large enough that a walk using one stack frame per box would overflow the small stack of the
  // test below. It gives 30,000 links of five elements, or 150,000 elements.
  static constexpr int kDepth = 30000;

  void SetUp() override {
    Subtree::SetUp();
    Box *above = b_;
    for (int i = 0; i < kDepth; ++i) {
      // The x positions repeat after 100 boxes, so many boxes lie on top of each other. That does
      // not matter, as the walk goes by links and not by position.
      Box *below = box(900 + 60.0 * (i % 100));
      ExpressAttribute *attribute = new (design_) ExpressAttribute();
      EdgePoint *from = edge(attribute, above, false);
      EdgePoint *to = edge(attribute, below, true);
      from->neighbor(to);
      to->neighbor(from);
      join(attribute, from, to);
      line *segment = new (design_) line(attribute, from, to);
      // The order of this list fixes the layout of `chain_`: link i occupies the entries from 5 *
      // i to 5 * i + 4. The test depends on it when it rearranges them.
      for (Graphic *g : std::vector<Graphic *>{below, attribute, from, to, segment}) {
        g->setWorkspace(document_);
        chain_.push_back(g);
      }
      above = below;
    }
  }
  // Per link: the box, its attribute, the attribute's two ends and segment.
  std::vector<Graphic *> chain_;
};

// B's whole chain comes before A's subtype line, each attribute before the
// box it leads to, as a walk that calls itself per box would give them.
TEST_F(DeepSubtree, ADeepChainIsCollectedDepthFirstOnASmallStack) {
  std::vector<Graphic *> got;
  // Only the walk runs on the small stack; the building of the expected list and the comparisons
  // stay on the normal one.
  velltest::onSmallStack([&] { got = collected(a_, 5); });
  std::vector<Graphic *> expected = {a_,           attribute_, points_[0],   points_[1],
                                     segments_[0], bend_,      segments_[1], b_};
  for (size_t i = 0; i < chain_.size(); i += 5) {
    // The attribute, its source and end points and its segment, then the box.
    for (size_t k : {1, 2, 3, 4, 0}) expected.push_back(chain_[i + k]);
  }
  for (Graphic *g : std::vector<Graphic *>{subtype_, points_[2], points_[3], segments_[2], c_}) {
    expected.push_back(g);
  }
  // The total is 8 + 150,000 + 5 = 150,013. Checking the size first separates a walk that stopped
  // early from one in the wrong order; the comparison after it tells only that the lists differ,
  // not where.
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// ---- Page references, on a document three pages wide ----

class PageReference : public ElementDrawing {
 protected:
  // Three columns by two rows. Pages are numbered along a row first, so the second row starts at
  // page 4.
  void SetUp() override {
    ElementDrawing::SetUp();
    document_->setColumns(3);
    document_->setRows(2);
  }
  template <class T>
  T *attached(T *graphic) {
    graphic->setWorkspace(document_);
    return graphic;
  }
  EntityBox *entityBox(const char *name, double x, double y) {
    Class_Entity *entity = new (design_) Class_Entity();
    entity->symbol_name(name);
    return attached(new (design_) EntityBox(0, x, y, 40, 20, entity));
  }
};

TEST_F(PageReference, LabelsNameThePagesAndTheBoxTheContinuationLeadsTo) {
  // Pages are 540 by 720 units: page 1 at the top left, 5 below the second.
  PageRefThis *here = new (design_) PageRefThis(0, 10, 10, 40, 20, 3, nullptr);
  PageRefOther *right = attached(new (design_) PageRefOther(0, 600, 10, 40, 20));
  PageRefOther *below = attached(new (design_) PageRefOther(0, 600, 800, 40, 20));
  ListOfPageRefOther *others = new (design_) ListOfPageRefOther();
  others->add(right).add(below);
  // The list is set before `here` is attached. Afterwards each listed box can find its way back
  // through thisBox(), and its label is built from `here`.
  here->others(others);
  attached(here);
  // Own page, reference number, then the pages of the others in list order. A box at x = 600 lies
  // past the first page width of 540, so it is on page 2; y = 800 is also past 720, which makes it
  // page 3 + 2 = 5.
  EXPECT_EQ(here->label(), "1, 3 (2, 5)");
  EXPECT_EQ(right->thisBox(), here);

  // right's own line arrives at an entity; that is not where it continues.
  EntityBox *shape = entityBox("shape", 700, 100);
  EdgePoint *leaving = new (design_) EdgePoint(0, nullptr, nullptr, RIGHT, 0.5, right);
  EndPoint *arriving = new (design_) EndPoint(0, nullptr, leaving, LEFT, 0.5, shape);
  leaving->neighbor(arriving);
  attached(leaving);

  // A continuation without a line (deleting it can leave one so) names no
  // box, and drawing it does not end the program.
  EXPECT_EQ(right->label(), "1, 3, ??????");
  EXPECT_EQ(below->label(), "1, 3, ??????");

  // The continuation's line leads to part through a bend point.
  EntityBox *part = entityBox("part", 200, 10);
  // The line belongs to `here`, the box that both others continue from, so one relation gives the
  // name for both. The walk to the destination has to pass the bend.
  Relation *relation = new (design_) Relation();
  EdgePoint *start = new (design_) EdgePoint(0, relation, nullptr, RIGHT, 0.5, here);
  SingleTack *bend = new (design_) SingleTack(0, relation, 100, 20, start, nullptr);
  EndPoint *end = new (design_) EndPoint(0, relation, bend, LEFT, 0.5, part);
  start->neighbor(bend);
  bend->neighbor2(end);
  ListOfConnection *sources = new (design_) ListOfConnection();
  sources->add(new (design_) Connection(start));
  ListOfConnection *destinations = new (design_) ListOfConnection();
  destinations->add(new (design_) Connection(end));
  relation->source(sources);
  relation->destination(destinations);
  attached(start);
  EXPECT_EQ(right->label(), "1, 3, part");
  EXPECT_EQ(below->label(), "1, 3, part");
  // `right` has an attached edge point, so asking for its origin returns null. A reference with no
  // edge point at all ends the program instead.
  EXPECT_EQ(right->originBox(), nullptr);

  // A line that lost its destination names no box either.
  destinations->removeAt(0);
  EXPECT_EQ(right->label(), "1, 3, ??????");

  // A reference that refers to nothing shows nothing but the marks, with or
  // without a line of its own.
  PageRefOther *loose = attached(new (design_) PageRefOther(0, 600, 300, 40, 20));
  EXPECT_EQ(loose->label(), "??????");
  EdgePoint *near = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0.5, loose);
  EndPoint *far = new (design_) EndPoint(0, nullptr, near, TOP, 0.5, shape);
  near->neighbor(far);
  attached(near);
  EXPECT_EQ(loose->label(), "??????");
}

// A crafted file can lead a continuation back into a reference to it: the
// label nests a bounded number of times instead of recursing without end.
TEST_F(PageReference, AContinuationLeadingBackToItsReferenceEndsInMarks) {
  PageRefOther *other = attached(new (design_) PageRefOther(0, 600, 10, 40, 20));
  ListOfPageRefOther *others = new (design_) ListOfPageRefOther();
  others->add(other);
  // The line of `here` will end at `other`, which itself continues from `here`. Each label
  // therefore needs the other one's label.
  PageRefThis *here = attached(new (design_) PageRefThis(0, 10, 10, 40, 20, 4, others));
  Relation *relation = new (design_) Relation();
  EdgePoint *start = new (design_) EdgePoint(0, relation, nullptr, RIGHT, 0.5, here);
  EndPoint *end = new (design_) EndPoint(0, relation, start, LEFT, 0.5, other);
  start->neighbor(end);
  ListOfConnection *sources = new (design_) ListOfConnection();
  sources->add(new (design_) Connection(start));
  ListOfConnection *destinations = new (design_) ListOfConnection();
  destinations->add(new (design_) Connection(end));
  relation->source(sources);
  relation->destination(destinations);
  attached(start);
  std::string expected;
  // The page and number appear 17 times, and then the nesting limit puts the marks in place of
  // another label. The exact count is pinned, so changing the limit changes this test.
  for (int i = 0; i < 17; ++i) expected += "1, 4, ";
  EXPECT_EQ(other->label(), expected + "??????");
}

TEST_F(PageReference, WithoutOthersTheLabelIsPageAndNumber) {
  // The box is in the second column and second row, page 5. With no other boxes the label has no
  // part in parentheses.
  PageRefThis *alone = attached(new (design_) PageRefThis(0, 600, 800, 40, 20, 7, nullptr));
  EXPECT_EQ(alone->label(), "5, 7");
}

TEST_F(PageReference, AttachingARaisesTheProcessWideHighestNumber) {
  // Taken relative to the current maximum, because earlier tests in the same process may have
  // raised it. The second box uses a number 3 lower and must not bring the maximum down.
  const int next = highestReferenceNumber() + 5;
  attached(new (design_) PageRefThis(0, 0, 0, 40, 20, next, nullptr));
  EXPECT_EQ(highestReferenceNumber(), next);
  attached(new (design_) PageRefThis(0, 0, 0, 40, 20, next - 3, nullptr));
  EXPECT_EQ(highestReferenceNumber(), next);
}

TEST_F(PageReference, TheDestinationIsTheFirstBoxTheLeavingRelationReaches) {
  PageRefThis *here = attached(new (design_) PageRefThis(0, 10, 10, 40, 20, 1, nullptr));
  EntityBox *part = entityBox("part", 200, 10);
  Relation *relation = new (design_) Relation();
  EdgePoint *start = new (design_) EdgePoint(0, relation, nullptr, RIGHT, 0.5, here);
  EndPoint *end = new (design_) EndPoint(0, relation, start, LEFT, 0.5, part);
  start->neighbor(end);
  ListOfConnection *sources = new (design_) ListOfConnection();
  sources->add(new (design_) Connection(start));
  ListOfConnection *destinations = new (design_) ListOfConnection();
  destinations->add(new (design_) Connection(end));
  relation->source(sources);
  relation->destination(destinations);
  attached(start);
  // The lookup starts from the edge point attached to `here`, goes through its relation and
  // returns the box at the destination. It works without any other page reference.
  EXPECT_EQ(here->destinationBox(), part);
}

// The label needs no edge point of its own; where the route comes from
// does.
TEST_F(PageReference, AReferenceWithoutEdgePointsHasNoOrigin) {
  PageRefOther *loose = attached(new (design_) PageRefOther(0, 0, 0, 40, 20));
  EXPECT_EQ(loose->label(), "??????");
  ListOfPageRefOther *others = new (design_) ListOfPageRefOther();
  others->add(loose);
  // Attaching the new reference is enough to link `loose` to it, even though its pointer is not
  // kept: the label gains the page and number 2. The name is still missing because no line leads
  // on from there.
  attached(new (design_) PageRefThis(0, 0, 0, 40, 20, 2, others));
  EXPECT_EQ(loose->label(), "1, 2, ??????");
  const char *pattern = "^VELL: error: Page reference must be connected to a tack\n";
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        loose->originBox();
      },
      ::testing::ExitedWithCode(1), pattern);
}

// ---- Menus of page references and entities ----

// A document twelve pages wide on a window that keeps its last menu; the
// elements are attached one by one, as a tool attaches what it makes.
class BoxMenus : public velltest::DocumentFixture<> {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("boxmenus"));
    buildDocument(12, 2);
    window_ = new velltest::MenuWindow();
    ASSERT_NO_FATAL_FAILURE(openView(window_));
  }
  template <class T>
  T *attached(T *graphic) {
    graphic->setWorkspace(document_);
    document_->objects()->add(graphic);
    return graphic;
  }
  EntityBox *entity(const char *name, double x = 100, double y = 100) {
    Class_Entity *dictionary = new (design_) Class_Entity();
    dictionary->symbol_name(name);
    return attached(new (design_) EntityBox(0, x, y, 40, 20, dictionary));
  }
  SelectType *select(const char *name) {
    Class_Select_Type *dictionary = new (design_) Class_Select_Type();
    dictionary->symbol_name(name);
    return attached(new (design_) SelectType(0, 100, 100, 40, 20, dictionary));
  }
  // A relation of class R from one box to others, each end an edge point
  // (an end point when `ends`); an attribute name gives an attribute
  // connection, whose variable names the relation's label.
  template <class R>
  R *relate(Box *from, std::vector<Box *> to, const char *attribute = nullptr, bool ends = true) {
    R *r = new (design_) R();
    EdgePoint *start = new (design_) EdgePoint(0, r, nullptr, BOTTOM, 0.5, from);
    ListOfConnection *sources = new (design_) ListOfConnection();
    if (attribute) {
      Class_Variable *variable = new (design_) Class_Variable();
      variable->symbol_name(attribute);
      sources->add(new (design_) AttributeConnection(start, variable));
    } else {
      sources->add(new (design_) Connection(start));
    }
    ListOfConnection *destinations = new (design_) ListOfConnection();
    for (Box *box : to) {
      EdgePoint *end = ends ? new (design_) EndPoint(0, r, start, TOP, 0.5, box)
                            : new (design_) EdgePoint(0, r, start, TOP, 0.5, box);
      start->neighbor(end);
      destinations->add(new (design_) Connection(end));
      attached(end);
    }
    r->source(sources);
    r->destination(destinations);
    attached(start);
    attached(r);
    return r;
  }
  // A relation of class R from `from` cut by a page break: it ends at a
  // PageRefOther, and a second one leaves the PageRefThis for `to`.
  template <class R>
  PageRefThis *pageBreak(Box *from, Box *to, const char *attribute = nullptr) {
    PageRefOther *other = attached(new (design_) PageRefOther(0, 600, 100, 40, 20));
    relate<R>(from, {other}, attribute, false);
    ListOfPageRefOther *others = new (design_) ListOfPageRefOther();
    others->add(other);
    PageRefThis *here = attached(new (design_) PageRefThis(0, 600, 300, 40, 20, 1, others));
    relate<R>(here, {to}, attribute);
    return here;
  }
  // Opens the navigation menu of the box and chooses the walk.
  void walk(Box *box, int choice) {
    box->showNavigationMenu(view_);
    view_->menuSelected(choice);
  }

  velltest::MenuWindow *window_ = nullptr;
};

using Items = std::vector<std::string>;

TEST_F(BoxMenus, TheOthersMenuPadsPagesUpToTenAndNamesWhereTheRouteComesFrom) {
  EntityBox *left = entity("left", 4900, 300);
  EntityBox *right = entity("right", 5500, 300);
  // Centres on pages 10, 11 and 1.
  PageRefOther *tenth = attached(new (design_) PageRefOther(0, 4900, 100, 40, 20));
  PageRefOther *eleventh = attached(new (design_) PageRefOther(0, 5500, 100, 40, 20));
  PageRefOther *first = attached(new (design_) PageRefOther(0, 10, 100, 40, 20));
  relate<ExpressAttribute>(left, {tenth}, nullptr, false);
  relate<ExpressAttribute>(right, {eleventh}, nullptr, false);
  // An edge point without neighbours: the route holds no other box.
  attached(new (design_) EdgePoint(0, nullptr, nullptr, LEFT, 0.5, first));
  ListOfPageRefOther *others = new (design_) ListOfPageRefOther();
  others->add(tenth).add(eleventh).add(first);
  PageRefThis *here = attached(new (design_) PageRefThis(0, 10, 500, 40, 20, 4, others));

  // The callback is passed as a plain function pointer, so its lambda cannot capture locals and
  // writes to statics instead. They outlive the test body, hence the reset before use.
  static void *chosenData;
  static int chosenIndex;
  chosenData = nullptr;
  chosenIndex = -1;
  here->showOthersMenu(
      [](void *data, int index, View *) {
        chosenData = data;
        chosenIndex = index;
      },
      "Page References", view_);
  EXPECT_EQ(window_->menuTitle, "Page References");
  EXPECT_EQ(window_->menuItems, (Items{"10     left", "11    right", "1     ??????"}));
  view_->menuSelected(1);
  // The callback receives the box that opened the menu, not the entry's box. Which entry was meant
  // has to be worked out from the index, which counts from 0 in list order.
  EXPECT_EQ(chosenData, here);
  EXPECT_EQ(chosenIndex, 1);
}

TEST_F(BoxMenus, TheOthersMenuListsAtMostFiftyBoxes) {
  ListOfPageRefOther *others = new (design_) ListOfPageRefOther();
  for (int i = 0; i < 55; ++i) {
    PageRefOther *other = attached(new (design_) PageRefOther(0, 10, 100, 40, 20));
    // Every entry asks for the origin of its route, and that ends the program for a reference
    // without an edge point. One isolated point is enough to get the marks instead.
    attached(new (design_) EdgePoint(0, nullptr, nullptr, LEFT, 0.5, other));
    others->add(other);
  }
  PageRefThis *here = attached(new (design_) PageRefThis(0, 10, 500, 40, 20, 2, others));
  here->showOthersMenu([](void *, int, View *) {}, "Delete Page Reference", view_);
  EXPECT_EQ(window_->menuTitle, "Delete Page Reference");
  // The five boxes beyond the limit are dropped without a further entry or a notice in the menu.
  EXPECT_EQ(window_->menuItems, Items(50, "1     ??????"));
}

TEST_F(BoxMenus, TheDeleteMenuOffersBothWaysWithTheBoxAsClientData) {
  PageRefOther *other = attached(new (design_) PageRefOther(0, 10, 100, 40, 20));
  static void *chosenData;
  static int chosenIndex;
  chosenData = nullptr;
  chosenIndex = -1;
  other->showDeleteMenu(
      [](void *data, int index, View *) {
        chosenData = data;
        chosenIndex = index;
      },
      "Select Deletion Method", view_);
  EXPECT_EQ(window_->menuTitle, "Select Deletion Method");
  EXPECT_EQ(window_->menuItems, (Items{"Delete Only", "Delete and Yank"}));
  view_->menuSelected(1);
  // The client data is the box whose menu was opened, and index 1 stands for "Delete and Yank".
  EXPECT_EQ(chosenData, other);
  EXPECT_EQ(chosenIndex, 1);
}

// The relations form a loop from order through customer and address back to order, plus a branch
// into a select. The loop is what would keep a walk going for ever if it did not check the boxes
// above the current one.
TEST_F(BoxMenus, ForwardReferencesFollowAttributesAndStopAtARepeatedBox) {
  EntityBox *order = entity("order");
  EntityBox *customer = entity("customer", 300);
  EntityBox *address = entity("address", 500);
  SelectType *contact = select("contact");
  EntityBox *phone = entity("phone", 700);
  relate<ExpressAttribute>(order, {customer}, "buyer");
  relate<ExpressAttribute>(customer, {address}, "home");
  relate<ExpressAttribute>(address, {order}, "last_order");
  relate<ExpressAttribute>(order, {contact}, "reach");
  relate<ExpressAttribute>(contact, {phone});
  // Simple types and other kinds are no entity references.
  relate<ExpressAttribute>(order, {attached(new (design_) PrimitiveBox(0, 0, 0, 9, 9, nullptr))},
                           "count");

  order->showNavigationMenu(view_);
  EXPECT_EQ(window_->menuTitle, "order  Navigation");
  EXPECT_EQ(window_->menuItems, (Items{"Forward Entity References", "Backward Entity References",
                                       "Supertypes", "Subtypes"}));
  view_->menuSelected(0);
  EXPECT_EQ(window_->menuTitle, "order : Forward Entity References");
  // Two blanks are added per level. The repeated box is still listed, marked "(above)", but not
  // entered again. An item of a select has no attribute name and appears as "= phone", and the
  // primitive type gives no entry at all.
  EXPECT_EQ(window_->menuItems,
            (Items{".buyer -> customer", "  .home -> address", "    .last_order -> order (above)",
                   ".reach -> contact", "  = phone"}));
  // A choice centres on the entry's box.
  view_->menuSelected(1);
  EXPECT_TRUE(address->isSelected());
  EXPECT_FALSE(order->isSelected());
}

TEST_F(BoxMenus, BackwardReferencesComeThroughPageBreaksToo) {
  EntityBox *part = entity("part");
  EntityBox *assembly = entity("assembly", 300);
  EntityBox *drawing = entity("drawing", 500);
  SelectType *item = select("item");
  relate<ExpressAttribute>(assembly, {part}, "component");
  pageBreak<ExpressAttribute>(drawing, part, "shows");
  relate<ExpressAttribute>(item, {assembly});

  walk(part, 1);
  EXPECT_EQ(window_->menuTitle, "part : Backward Entity References");
  // Each row names the referring entity and its attribute. The select that contains assembly is
  // listed one level below it, and the reference from drawing looks like a direct one, with no row
  // for the page break.
  EXPECT_EQ(window_->menuItems, (Items{"<- assembly.component", "  = item", "<- drawing.shows"}));
  walk(drawing, 1);
  EXPECT_EQ(window_->menuTitle, "drawing : No Backward Entity References");
  // An empty result still sets a menu, with "No" in the title and an empty list, so nothing
  // remains from the walk before.
  EXPECT_EQ(window_->menuItems, Items{});
}

TEST_F(BoxMenus, SubtypesAndSupertypesWalkTheInheritanceTree) {
  EntityBox *animal = entity("animal");
  EntityBox *dog = entity("dog", 300);
  EntityBox *cat = entity("cat", 500);
  EntityBox *puppy = entity("puppy", 700);
  EntityBox *kitten = entity("kitten", 900);
  // One relation with two destinations, so a single edge point on animal leads to both subtypes. A
  // UniqueInheritance is marked with a 1 in front of its arrow in both directions.
  relate<Inheritance>(animal, {dog, cat});
  relate<UniqueInheritance>(dog, {puppy});
  pageBreak<Inheritance>(cat, kitten);

  walk(animal, 3);
  EXPECT_EQ(window_->menuTitle, "animal : Subtypes");
  EXPECT_EQ(window_->menuItems, (Items{"=> dog", "  1=> puppy", "=> cat", "  => kitten"}));
  walk(puppy, 2);
  EXPECT_EQ(window_->menuTitle, "puppy : Supertypes");
  EXPECT_EQ(window_->menuItems, (Items{"1<= dog", "  <= animal"}));
  walk(kitten, 2);
  // Upwards the walk crosses the page break from the far side and then goes on to the supertype of
  // cat, again without a row for the break.
  EXPECT_EQ(window_->menuItems, (Items{"<= cat", "  <= animal"}));
  walk(animal, 2);
  EXPECT_EQ(window_->menuTitle, "animal : No Supertypes");
}

TEST_F(BoxMenus, AWalkStopsAtFortyNineItemsAndRecursesTwentyEightLevelsDeep) {
  // A chain of 40 entities, each referring to the next.
  std::vector<EntityBox *> chain;
  // 40 entities exceed the depth limit, but the rows stay below the limit of 49, so this part
  // tests the depth alone.
  for (int i = 0; i < 40; ++i) chain.push_back(entity(("c" + std::to_string(i)).c_str()));
  for (int i = 0; i + 1 < 40; ++i) relate<ExpressAttribute>(chain[i], {chain[i + 1]}, "next");
  walk(chain[0], 0);
  // Depths 0 to 29: the walk recurses from every depth up to 28.
  ASSERT_EQ(window_->menuItems.size(), 30u);
  EXPECT_EQ(window_->menuItems.front(), ".next -> c1");
  // The last row is at depth 29 and is indented by 2 * 29 = 58 blanks. Depth 0 shows c1, so depth
  // 29 shows c30.
  EXPECT_EQ(window_->menuItems.back(), std::string(58, ' ') + ".next -> c30");

  // A fan of 60 references shows the first 49.
  EntityBox *hub = entity("hub");
  // All 60 references are at depth 0, so here the row limit alone ends the walk. The names start
  // at f0, which makes f48 the 49th.
  for (int i = 0; i < 60; ++i) {
    relate<ExpressAttribute>(hub, {entity(("f" + std::to_string(i)).c_str())}, "to");
  }
  walk(hub, 0);
  ASSERT_EQ(window_->menuItems.size(), 49u);
  EXPECT_EQ(window_->menuItems.back(), ".to -> f48");
}

}  // namespace
