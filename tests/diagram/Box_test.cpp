// Boxes: hit tests with their edges, the strict rubber-band test, bounds and
// grid cells, the text, frame and bars of every kind, and the edge-point list.
#include "diagram/Box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "diagram/Point.h"
#include "express_parser/express_parser.h"

namespace {

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override { design_ = new VellDesign(); }
  void TearDown() override { delete design_; }
  VellDesign *design_ = nullptr;
};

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

TEST_F(BoxTest, HitTestIncludesTheEdgesButTheRubberBandMustEncloseStrictly) {
  Box *box = new (design_) Box(0, 100.0, 50.0, 80.0, 40.0);
  EXPECT_TRUE(box->contains(180.0, 90.0));  // right and bottom edges
  EXPECT_TRUE(box->contains(100.0, 50.0));
  EXPECT_FALSE(box->contains(180.01, 70.0));
  EXPECT_FALSE(box->contains(140.0, 49.99));

  EXPECT_TRUE(box->insideRect(99.0, 49.0, 82.0, 42.0));
  EXPECT_FALSE(box->insideRect(100.0, 49.0, 81.0, 42.0));  // left edge on the band
  EXPECT_FALSE(box->insideRect(99.0, 49.0, 81.0, 42.0));   // right edge on the band
  EXPECT_FALSE(box->insideRect(99.0, 49.0, 82.0, 41.0));   // bottom edge on the band
}

TEST_F(BoxTest, BoundsCarryAMarginAndTheCentreIsTheMiddle) {
  Box *box = new (design_) Box(0, 400.0, 400.0, 10.0, 10.0);
  double x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(box->bounds(x, y, w, h));
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({397.0, 397.0, 16.0, 16.0}));
  box->center(x, y);
  EXPECT_EQ(x, 405.0);
  EXPECT_EQ(y, 405.0);
}

TEST_F(BoxTest, MovingShiftsTheCornerAndMarksTheDesignModified) {
  Box *box = new (design_) Box(0, 10.0, 20.0, 30.0, 40.0);
  design_->setModified(false);
  box->move(5.0, -25.0);
  EXPECT_EQ(box->xloc(), 15.0);
  EXPECT_EQ(box->yloc(), -5.0);
  EXPECT_TRUE(design_->isModified());
}

TEST_F(BoxTest, GridCellsReachOneCellBeforeTheBoundsRowByRow) {
  struct Case {
    double x, y, w, h;
    std::vector<std::pair<int, int>> cells;
  };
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

Class_Entity *entity(VellDesign *design, const char *name, bool abstract) {
  Class_Entity *result = new (design) Class_Entity();
  result->symbol_name(name);
  result->entabstract(abstract ? 1 : 0);
  return result;
}

template <class T>
T *named(VellDesign *design, const char *name) {
  T *result = new (design) T();
  result->symbol_name(name);
  return result;
}

TEST_F(BoxTest, EachKindShowsItsTextFrameAndBars) {
  struct Case {
    const char *what;
    Box *box;
    std::string label;
    int lineStyle;
    bool leftBar, rightBar;
  };
  VellDesign *d = design_;
  const std::vector<Case> cases = {
      {"generic", new (d) Box(), "Generic Box\n", 0, false, false},
      {"entity", new (d) EntityBox(0, 0, 0, 1, 1, entity(d, "part", false)), "part", 0, false,
       false},
      {"abstract entity", new (d) EntityBox(0, 0, 0, 1, 1, entity(d, "shape", true)), "(ABS)shape",
       0, false, false},
      {"entity without dictionary", new (d) EntityBox(), "", 0, false, false},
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
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(box->label(), "SCHEMA BOX");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "-----------------------\nSchemaBox not implemented\n");
  }
}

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
  EXPECT_EQ((new (design_) InterschemaRefBox())->frameStyle(), 0);
  EXPECT_EQ((new (design_) ReferenceInterschemaRefBox())->frameStyle(), 2);
  EXPECT_EQ((new (design_) UseInterschemaRefBox())->frameStyle(), 0);
}

TEST_F(BoxTest, TheHighestReferenceNumberOnlyRises) {
  const int start = highestReferenceNumber();
  raiseHighestReferenceNumber(start + 7);
  raiseHighestReferenceNumber(start + 2);
  EXPECT_EQ(highestReferenceNumber(), start + 7);
}

// A relation with one edge point on each of two boxes.
struct Linked {
  Box *from, *to;
  EdgePoint *start;
  EndPoint *end;
  Connection *source, *destination;
  Relation *relation;
};

Linked link(VellDesign *d) {
  Linked l;
  l.from = new (d) Box(0, 0, 0, 50, 50);
  l.to = new (d) Box(0, 200, 0, 50, 50);
  l.relation = new (d) Relation();
  l.start = new (d) EdgePoint(0, l.relation, nullptr, RIGHT, 0.5, l.from);
  l.end = new (d) EndPoint(0, l.relation, l.start, LEFT, 0.5, l.to);
  l.start->neighbor(l.end);
  l.source = new (d) Connection(l.start);
  l.destination = new (d) Connection(l.end);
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
  l.start->setWorkspace(nullptr);
  l.end->setWorkspace(nullptr);
  EdgePoint *second = new (design_) EdgePoint(0, l.relation, l.end, TOP, 0.0, l.from);
  ASSERT_EQ(l.from->edgePoints()->count(), 1u);
  EXPECT_EQ(l.from->edgePoints()->first(), l.start);
  EXPECT_EQ(l.to->edgePoints()->first(), l.end);

  std::unique_ptr<ListOfConnection> connections = l.from->connections();
  ASSERT_EQ(connections->count(), 1u);
  EXPECT_EQ(connections->first(), l.source);
  EXPECT_EQ(l.to->connections()->first(), l.destination);

  // Every occurrence goes, and only that point.
  l.from->addEdgePoint(second);
  l.from->addEdgePoint(l.start);
  l.start->detach();
  ASSERT_EQ(l.from->edgePoints()->count(), 1u);
  EXPECT_EQ(l.from->edgePoints()->first(), second);
}

TEST_F(BoxTest, AnEdgePointOutsideItsRelationEndsTheProgram) {
  Linked l = link(design_);
  EdgePoint *stray = new (design_) EdgePoint(0, l.relation, l.end, TOP, 0.0, l.from);
  l.from->addEdgePoint(stray);
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        l.from->connections();
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: Can't find edge point in it's relation -- Internal Corruption\\.\n");
}

}  // namespace
