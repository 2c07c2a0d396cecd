// Local layout on small hand-built diagrams: the records of the boxes being
// placed, attribute columns on either side, fan-outs, page references lined
// up above a box, straightening of segments and whole lines, and what all of
// these leave in the spatial grid.
#include "diagram/LocalLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "diagram/Box.h"
#include "diagram/Graphic.h"
#include "diagram/GraphicGrid.h"
#include "diagram/ListOfView.h"
#include "diagram/Point.h"
#include "diagram/Tool.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"

namespace {

using Coords = std::vector<std::pair<double, double>>;

// Counts the busy pairs it is asked for.
class CountingGui : public velltest::PlainGui {
 public:
  void beginBusy() override {
    ++begins;
    // The base call keeps the depth. Without it the matching endBusy would take the depth below
    // zero, and the checks for a depth of 0 after a layout would fail.
    PlainGui::beginBusy();
  }
  int begins = 0;
};

// Paths compare to a millionth of a unit: a distance along a side is a
// fraction of the side, which does not always give the exact coordinate back.
::testing::AssertionResult samePath(const Coords &actual, const Coords &expected) {
  // The sizes are compared first and the loop stops at the first difference, so no index runs past
  // the shorter path.
  bool same = actual.size() == expected.size();
  for (size_t i = 0; same && i < actual.size(); ++i) {
    same = std::fabs(actual[i].first - expected[i].first) < 1e-6 &&
           std::fabs(actual[i].second - expected[i].second) < 1e-6;
  }
  if (same) return ::testing::AssertionSuccess();
  auto show = [](const Coords &path) {
    std::string text;
    for (auto [x, y] : path) text += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
    return text;
  };
  return ::testing::AssertionFailure() << "got " << show(actual) << "\nwanted " << show(expected);
}

// One relation line as built: its relation, its two ends and its bends.
struct Link {
  Relation *relation = nullptr;
  EdgePoint *from = nullptr;
  EdgePoint *to = nullptr;
  // Filled when the line is built and not updated afterwards: once a layout removes a bend, the
  // vector still holds a point that is no longer in the document.
  std::vector<Point *> bends;
};

// A document two pages wide and two pages high (pages of 540 by 720 units
// at font size 10) with one view; elements are made and entered into it by
// the test, as a tool would.
class LocalLayout : public velltest::DocumentFixture<CountingGui> {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("layout"));
    // The box at (1000, 1400) falls in the second page column (540 to 1080) and the second page
    // row (720 to 1440). Building the document sizes its page grid to the contents, so this one
    // box gives the 2 x 2 pages asserted below.
    document_->objects()->add(new (design_) Box(0, 1000, 1400, 10, 10));
    buildDocument();
    ASSERT_EQ(document_->columns(), 2);
    ASSERT_EQ(document_->rows(), 2);
    ASSERT_NO_FATAL_FAILURE(openView(new velltest::SilentWindow()));
  }
  void TearDown() override {
    // The trace level is not part of the fixture, so a test that raises it, or fails while it is
    // raised, would leave later tests writing to standard error.
    setLayoutTraceLevel(0);
    DocumentFixture::TearDown();
  }

  template <class T>
  T *enter(T *graphic) {
    graphic->setWorkspace(document_);
    document_->addToGrid(graphic, true);
    return graphic;
  }
  EntityBox *entity(const char *name, double x, double y, double w, double h) {
    Class_Entity *definition = new (design_) Class_Entity();
    definition->symbol_name(name);
    return enter(new (design_) EntityBox(0, x, y, w, h, definition));
  }
  SelectType *select(const char *name, double x, double y, double w, double h) {
    Class_Select_Type *definition = new (design_) Class_Select_Type();
    definition->symbol_name(name);
    return enter(new (design_) SelectType(0, x, y, w, h, definition));
  }
  // A 40 by 20 box whose edge point on the side, at the middle, lies at
  // (x, y).
  Box *boxWithEdgeAt(double x, double y, int side) {
    // Starts from a box centred on the point and then shifts it along one axis, so that the side's
    // middle meets the point. For (100, 100) on RIGHT the box lies at (60, 90): its right side is
    // at 60 + 40 = 100 and the middle of that side at 90 + 10 = 100.
    double bx = x - 20, by = y - 10;
    if (side == TOP) by = y;
    if (side == BOTTOM) by = y - 20;
    if (side == LEFT) bx = x;
    if (side == RIGHT) bx = x - 40;
    return enter(new (design_) Box(0, bx, by, 40, 20));
  }

  // Links the points in order (neighbours and one segment per pair) and
  // enters the relation, the points and the segments into the document.
  // The first and last points are the relation's source and destination
  // edge points; the relation's label is anchored at the source.
  Link route(Relation *relation, std::vector<Point *> points, Class_Variable *attribute) {
    Link link;
    link.relation = relation;
    // The casts are unchecked, so the first and last points must be edge points, and there must be
    // at least two points for the range of bends to be valid.
    link.from = static_cast<EdgePoint *>(points.front());
    link.to = static_cast<EdgePoint *>(points.back());
    link.bends.assign(points.begin() + 1, points.end() - 1);
    auto sources = new (design_) ListOfConnection();
    // An attribute line carries its variable, and thereby its name, on the source connection.
    // Subtype lines pass null and get a plain connection.
    if (attribute) {
      sources->add(new (design_) AttributeConnection(link.from, attribute));
    } else {
      sources->add(new (design_) Connection(link.from));
    }
    auto destinations = new (design_) ListOfConnection();
    destinations->add(new (design_) Connection(link.to));
    relation->source(sources);
    relation->destination(destinations);
    relation->location(link.from);
    // Linking in route order gives each bend its predecessor as neighbor1 and its successor as
    // neighbor2. The links are complete in both directions before the relation, its points or its
    // segments are entered.
    for (size_t i = 0; i + 1 < points.size(); ++i) link1(points[i], points[i + 1]);
    enter(relation);
    for (Point *point : points) enter(point);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      enter(new (design_) line(relation, points[i], points[i + 1]));
    }
    return link;
  }
  void link1(Point *a, Point *b) {
    // Runs twice, once for each direction. An edge point has room for one neighbour, so a second
    // link replaces the first. A bend fills neighbor1 and then neighbor2, and a third link would
    // overwrite neighbor2. A fork takes as many as it is given.
    for (auto [p, other] : {std::pair<Point *, Point *>{a, b}, {b, a}}) {
      if (p->isEdgePoint()) {
        static_cast<EdgePoint *>(p)->neighbor(other);
      } else if (p->isSingleTack()) {
        SingleTack *tack = static_cast<SingleTack *>(p);
        if (!tack->neighbor1()) {
          tack->neighbor1(other);
        } else {
          tack->neighbor2(other);
        }
      } else if (p->isForkedTack()) {
        ForkedTack *fork = static_cast<ForkedTack *>(p);
        // Forks are built here with a null neighbour list, so the first link has to make it.
        if (!fork->neighbors()) fork->neighbors(new (design_) ListOfPoint());
        fork->neighbors()->add(other);
      }
    }
  }
  Class_Variable *variable(const char *name) {
    Class_Variable *v = new (design_) Class_Variable();
    v->symbol_name(name);
    return v;
  }
  // An attribute line named `name` from the box's side to an end point in
  // the middle of the other box's side, through bends at the points given.
  Link attribute(Box *from, int fromSide, Box *to, int toSide, const char *name,
                 const Coords &bends = {}) {
    ExpressAttribute *relation = new (design_) ExpressAttribute();
    // The source is an EdgePoint, whose line end lies on the side itself, while the destination is
    // an EndPoint, whose line end lies 5 units outside its box. Expected paths therefore stop 5
    // units short of the destination: a box with its top at 271 ends its line at 266.
    std::vector<Point *> points{new (design_) EdgePoint(0, relation, nullptr, fromSide, 0.5, from)};
    for (auto [x, y] : bends) points.push_back(tack(relation, x, y));
    points.push_back(new (design_) EndPoint(0, relation, nullptr, toSide, 0.5, to));
    return route(relation, points, variable(name));
  }
  SingleTack *tack(Relation *relation, double x, double y) {
    return new (design_) SingleTack(0, relation, x, y, nullptr, nullptr);
  }

  // The line ends along a route from an edge point to the next edge point,
  // as (lineEndX, lineEndY); bounded, so a broken route cannot hang a test.
  static Coords along(EdgePoint *start) {
    Coords result;
    Point *previous = nullptr;
    Point *at = start;
    for (int step = 0; at && step < 50; ++step) {
      result.emplace_back(at->lineEndX(), at->lineEndY());
      // The start is an edge point too, so it must not end the walk at its own first step.
      if (at->isEdgePoint() && at != start) break;
      ListOfPoint neighbours;
      at->pointNeightbors(&neighbours);
      Point *next = nullptr;
      for (uint32_t i = 0; i < neighbours.count(); ++i) {
        // The way on is the first neighbour that is not the point just left. At a fork this
        // follows a single branch, so tests with forks compare their paths with between instead.
        if (neighbours.get(int(i)) != previous) {
          next = neighbours.get(int(i));
          break;
        }
      }
      previous = at;
      at = next;
    }
    return result;
  }
  // The path from a to b through bend points only, as line ends: the first
  // branch at a that reaches b (just a when none does).
  static Coords between(Point *a, Point *b) {
    ListOfPoint first;
    a->pointNeightbors(&first);
    // Tries the neighbours of a one at a time. From a fork, the branch back to the source meets an
    // edge point that is not b and is given up, and the next branch gets its turn with a fresh
    // path.
    for (uint32_t i = 0; i < first.count(); ++i) {
      Coords path{{a->lineEndX(), a->lineEndY()}};
      Point *previous = a;
      Point *at = first.get(int(i));
      for (int step = 0; at && step < 20; ++step) {
        path.emplace_back(at->lineEndX(), at->lineEndY());
        if (at == b) return path;
        // Only a bend can be passed through. A fork or an edge point other than b ends this
        // branch.
        if (!at->isSingleTack()) break;
        SingleTack *bend = static_cast<SingleTack *>(at);
        // A bend has two neighbours, so the way on is the one the walk did not come from.
        Point *next = bend->neighbor1() == previous ? bend->neighbor2() : bend->neighbor1();
        previous = at;
        at = next;
      }
    }
    // A single point can't equal an expected path, which has at least two, so a broken connection
    // shows up as a failed comparison.
    return {{a->lineEndX(), a->lineEndY()}};
  }
  bool inObjects(Graphic *graphic) { return document_->objects()->contains(graphic); }
  // The bend points of the relation in the objects list.
  int tacksOf(Relation *relation) {
    int count = 0;
    ListOfGraphic *objects = document_->objects();
    for (uint32_t i = 0; i < objects->count(); ++i) {
      Graphic *g = objects->get(int(i));
      // Forks are not counted, so the expected numbers cover two-way bends alone.
      if (g->isSingleTack() && static_cast<Point *>(g)->relation() == relation) ++count;
    }
    return count;
  }

  // The grid lists every object in each existing cell it covers and
  // nothing else; the objects list holds each graphic once; every position
  // is finite.
  void expectConsistentDocument() {
    GraphicGrid *grid = document_->grid();
    ListOfGraphic *objects = document_->objects();
    auto cellsOf = [&](Graphic *g) {
      ListOfInteger columns, rows;
      g->gridCells(&columns, &rows);
      std::vector<std::pair<int, int>> cells;
      for (uint32_t i = 0; i < columns.count(); ++i) {
        // Negative indexes are raised to 0 because the grid looks up the first column or row for
        // them. Without this, a graphic reaching left of or above the diagram would seem to be
        // listed in a cell it does not cover.
        cells.emplace_back(std::max(0, columns.get(int(i))), std::max(0, rows.get(int(i))));
      }
      return cells;
    };
    for (uint32_t i = 0; i < objects->count(); ++i) {
      Graphic *g = objects->get(int(i));
      // The search is expected to give the first position of the graphic, so an answer other than
      // its own index means an earlier duplicate.
      EXPECT_EQ(objects->find(g), int(i)) << "listed twice";
      for (auto [c, r] : cellsOf(g)) {
        // A graphic may reach past the far edges of the grid, where the lookup gives null; there
        // is no list to check there.
        if (ListOfGraphic *cell = grid->cell(c, r)) {
          EXPECT_TRUE(cell->contains(g)) << "missing from cell " << c << "," << r << " "
                                         << typeid(*g).name() << " " << (void *)g;
        }
      }
      double x = 0, y = 0, w = 0, h = 0;
      if (g->bounds(x, y, w, h)) {
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h));
      }
      if (g->isPoint()) {
        Point *p = static_cast<Point *>(g);
        EXPECT_TRUE(std::isfinite(p->lineEndX()) && std::isfinite(p->lineEndY()));
      }
    }
    // The other direction: whatever a cell lists must still be in the document and must still
    // cover that cell. It catches a graphic that was moved or removed without being taken out of
    // its old cells.
    for (int c = 0; c < grid->columns(); ++c) {
      for (int r = 0; r < grid->rows(); ++r) {
        ListOfGraphic *cell = grid->cell(c, r);
        for (uint32_t i = 0; i < cell->count(); ++i) {
          Graphic *g = cell->get(int(i));
          // An assertion rather than an expectation, because the cells of a graphic that has left
          // the document must not be asked for. It ends this helper only, not the test that called
          // it.
          ASSERT_TRUE(objects->contains(g)) << "a stale graphic in cell " << c << "," << r;
          auto cells = cellsOf(g);
          EXPECT_NE(std::find(cells.begin(), cells.end(), std::make_pair(c, r)), cells.end())
              << "listed in a cell it left: " << c << "," << r;
        }
      }
    }
  }
};

// ---- Which boxes are placed, and how ----

TEST_F(LocalLayout, ABoxNeedsNoPlacingWhenItsOnlyAttributeJoinsItToTheParent) {
  EntityBox *parent = entity("P", 100, 100, 80, 40);
  EntityBox *other = entity("O", 400, 100, 80, 40);
  struct Case {
    const char *what;
    // The parent listed twice makes two separate attribute lines. The expected answer is then
    // false, although both lead to the parent: one attribute is the limit.
    std::vector<Box *> attributeEnds;  // the far box of each attribute at the box
    bool withInheritance;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"one attribute from the parent", {parent}, false, true},
      {"one attribute from another box", {other}, false, false},
      {"two attributes from the parent", {parent, parent}, false, false},
      {"only a subtype line", {}, true, true},
      {"nothing at all", {}, false, true},
      {"an attribute from the parent and a subtype line", {parent}, true, true},
  };
  for (const Case &c : cases) {
    // Each case gets a box of its own, since lines from an earlier case would change the count.
    // The parent and the other box do gather lines from case to case, which does not matter
    // because the question concerns the lines at the box asked about.
    EntityBox *box = entity("B", 200, 300, 50, 20);
    for (Box *end : c.attributeEnds) attribute(end, BOTTOM, box, TOP, "a");
    if (c.withInheritance) {
      Inheritance *subtype = new (design_) Inheritance();
      // The box is the source of the subtype line. With no attribute at the box, or with one from
      // the parent, this line leaves the answer true, so subtype lines do not count as something
      // to place.
      route(subtype,
            {new (design_) EdgePoint(0, subtype, nullptr, BOTTOM, 0.5, box),
             new (design_) EndPoint(0, subtype, nullptr, TOP, 0.5, other)},
            nullptr);
    }
    EXPECT_EQ(attributesOnlyToParent(box, parent), c.expected) << c.what;
    // The library's subtree collection asks the same question.
    EXPECT_EQ(noChildrenToPlace(box, parent), c.expected) << c.what;
  }
  // The box may also be the source: either end counts.
  EntityBox *source = entity("S", 300, 500, 50, 20);
  // Here the line runs from the box to the parent, the reverse of the cases above. The same line
  // counts against S when another box is named as its parent.
  attribute(source, RIGHT, parent, LEFT, "back");
  EXPECT_TRUE(attributesOnlyToParent(source, parent));
  EXPECT_FALSE(attributesOnlyToParent(source, other));
}

TEST_F(LocalLayout, ARecordsKindFollowsWhatTheBoxCarriesAndWhetherItWasReached) {
  EntityBox *parent = entity("P", 100, 100, 80, 40);
  EntityBox *leaf = entity("L", 300, 300, 60, 25);
  EntityBox *nested = entity("N", 500, 300, 70, 30);
  EntityBox *grandchild = entity("G", 500, 500, 40, 20);
  Link toLeaf = attribute(parent, RIGHT, leaf, LEFT, "l");
  Link toNested = attribute(parent, RIGHT, nested, LEFT, "n");
  attribute(nested, BOTTOM, grandchild, TOP, "g");

  // The walk comes before the records because a record's kind depends on the box's mark, and a new
  // walk starts with nothing marked.
  GraphicWalk walk(document_);
  // L has no attribute besides the one from the parent, so it is a leaf, and making its record
  // also marks it as placed. The record copies the box's position and size.
  boxInfo leafRecord(leaf, parent, toLeaf.relation, view_);
  EXPECT_EQ(leafRecord.kind(), boxInfo::kPlacedLeaf);
  EXPECT_TRUE(leaf->isMarked());
  EXPECT_EQ(leafRecord.x(), 300.0);
  EXPECT_EQ(leafRecord.y(), 300.0);
  EXPECT_EQ(leafRecord.width(), 60.0);
  EXPECT_EQ(leafRecord.height(), 25.0);

  // The line to G is a second attribute at N, so N is not a leaf. Making its record leaves it
  // unmarked, so the caller has to mark it.
  boxInfo nestedRecord(nested, parent, toNested.relation, view_);
  EXPECT_EQ(nestedRecord.kind(), boxInfo::kWithAttributes);
  EXPECT_FALSE(nested->isMarked());

  // Marking by hand plays the part of an earlier visit. The second record of the same box then
  // takes no width and a fixed height of 35, whatever the box's real 70 by 30, so a box that is
  // already placed does not claim its space twice.
  nested->mark();
  boxInfo reachedRecord(nested, parent, toNested.relation, view_);
  EXPECT_EQ(reachedRecord.kind(), boxInfo::kReached);
  EXPECT_EQ(reachedRecord.width(), 0.0);
  EXPECT_EQ(reachedRecord.height(), 35.0);
  EXPECT_EQ(reachedRecord.x(), 500.0);
}

TEST_F(LocalLayout, MovingARecordTakesTheBoxItsBendsAndItsLinesAlong) {
  EntityBox *parent = entity("P", 100, 100, 80, 40);
  EntityBox *leaf = entity("L", 300, 300, 60, 20);
  EntityBox *nested = entity("N", 500, 300, 60, 20);
  EntityBox *grandchild = entity("G", 500, 500, 40, 20);
  Link toLeaf = attribute(parent, RIGHT, leaf, LEFT, "l", {{250, 120}, {250, 310}});
  Link toNested = attribute(parent, BOTTOM, nested, TOP, "n");
  attribute(nested, BOTTOM, grandchild, TOP, "g");
  // Belongs to the relation but is linked to no other point, so nothing except the record it is
  // handed to below can move it.
  Tack *loose = enter(tack(toNested.relation, 700, 700));

  GraphicWalk walk(document_);
  boxInfo leafRecord(leaf, parent, toLeaf.relation, view_);
  // The bends shift by the same distance as the box: (250, 120) goes to (270, 70) and (250, 310)
  // to (270, 260). Only the end on the parent stays, at 100 + 80 = 180.
  leafRecord.moveTo(320, 250);  // by (20, -50)
  EXPECT_EQ(leaf->xloc(), 320.0);
  EXPECT_EQ(leaf->yloc(), 250.0);
  EXPECT_EQ(toLeaf.bends[0]->xloc(), 270.0);
  EXPECT_EQ(toLeaf.bends[0]->yloc(), 70.0);
  EXPECT_EQ(toLeaf.bends[1]->xloc(), 270.0);
  EXPECT_EQ(toLeaf.bends[1]->yloc(), 260.0);
  // The edge point on the parent stays where it was.
  EXPECT_EQ(toLeaf.from->xloc(), 180.0);

  // A box with attributes of its own comes 35 units lower.
  boxInfo nestedRecord(nested, parent, toNested.relation, view_);
  ASSERT_EQ(nestedRecord.kind(), boxInfo::kWithAttributes);
  nestedRecord.moveTo(400, 200);
  EXPECT_EQ(nested->xloc(), 400.0);
  EXPECT_EQ(nested->yloc(), 235.0);

  // A reached box stays; only the bend the record holds moves.
  nested->mark();
  boxInfo reached(nested, parent, toNested.relation, view_);
  ASSERT_EQ(reached.kind(), boxInfo::kReached);
  reached.setBend(loose);
  // The 35 units added for a box with attributes are not added here: the bend moves by 205 - 235 =
  // -30, straight from the box's present position.
  reached.moveTo(410, 205);  // by (10, -30) from (400, 235)
  EXPECT_EQ(nested->xloc(), 400.0);
  EXPECT_EQ(nested->yloc(), 235.0);
  EXPECT_EQ(loose->xloc(), 710.0);
  EXPECT_EQ(loose->yloc(), 670.0);
  expectConsistentDocument();
}

// ---- Attributes beside a box ----

TEST_F(LocalLayout, AttributeColumnsStackBesideTheBoxWithHorizontalLines) {
  struct Placed {
    double x, y;      // the box
    // The end circle's middle lies 5 units off the box: a box at 85 that is 60 wide ends its line
    // at 150.
    Coords line;      // from the edge point on the entity to the end circle
    bool labelAtBox;  // the label rides on the box's end (else the entity's)
  };
  struct Case {
    const char *what;
    int code;
    double entityHeight;
    // The outer edges of a column line up at the largest sum of label and box width. These are 35
    // + 60 = 95, 40 + 50 = 90 and 45 + 70 = 115, so the left column starts at 200 - 115 = 85 and
    // the right one ends at 280 + 115 = 395. Alternating leaves the second box alone on the right,
    // where it ends at 280 + 90 = 370 and so starts at 320.
    std::vector<Placed> boxes;
  };
  // Boxes 60x20, 50x30, 70x40 with labels "a", "bb", "ccc" (35, 40 and 45
  // units of label width), around an entity at (200, 100), 80 wide.
  const std::vector<Case> cases = {
      {"all on the left",
       kLayoutLeft,
       112,
       {{85, 100, {{200, 110}, {150, 110}}, true},
        {85, 131, {{200, 146}, {140, 146}}, true},
        {85, 172, {{200, 192}, {160, 192}}, true}}},
      {"all on the right",
       kLayoutRight,
       112,
       {{335, 100, {{280, 110}, {330, 110}}, false},
        {345, 131, {{280, 146}, {340, 146}}, false},
        {325, 172, {{280, 192}, {320, 192}}, false}}},
      {"alternate sides",
       kLayoutAlternate,
       71,
       {{85, 100, {{200, 110}, {150, 110}}, true},
        {320, 100, {{280, 115}, {315, 115}}, false},
        {85, 131, {{200, 151}, {160, 151}}, true}}},
  };
  // Boxes in a column are 11 units apart and the entity grows to the taller column: 20 + 11 + 30 +
  // 11 + 40 = 112 for one side. When alternating, the left holds 20 + 11 + 40 = 71 and the right
  // only 30. Each line runs at the middle of its box, as 131 + 30 / 2 = 146.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EntityBox *e = entity("E", 200, 100, 80, 50);
    const std::vector<std::pair<double, double>> sizes = {{60, 20}, {50, 30}, {70, 40}};
    const char *names[] = {"a", "bb", "ccc"};
    std::vector<Box *> boxes;
    std::vector<Link> links;
    for (int i = 0; i < 3; ++i) {
      boxes.push_back(entity("X", 600 + 10 * i, 400 + 100 * i, sizes[i].first, sizes[i].second));
      // Every line starts out bent, on the wrong sides.
      links.push_back(attribute(e, BOTTOM, boxes[i], TOP, names[i],
                                {{240, 300 + 10.0 * i}, {610, 300 + 10.0 * i}}));
    }
    {
      // The walk has its own block so that it ends before the results are checked.
      GraphicWalk walk(document_);
      std::unique_ptr<ListOfboxInfo> records = LayoutAttributes2(e, c.code, view_);
      EXPECT_EQ(records->count(), 3u);
    }
    EXPECT_EQ(e->xloc(), 200.0);
    EXPECT_EQ(e->yloc(), 100.0);
    EXPECT_EQ(e->height(), c.entityHeight);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(boxes[i]->xloc(), c.boxes[i].x) << i;
      EXPECT_EQ(boxes[i]->yloc(), c.boxes[i].y) << i;
      EXPECT_TRUE(samePath(along(links[i].from), c.boxes[i].line)) << i;
      EXPECT_EQ(tacksOf(links[i].relation), 0) << i;
      // In both columns the anchor is the left end of the line: the box's end circle on the left,
      // the entity's edge point on the right. The same offset of 10 therefore places the label
      // along the line towards the other end.
      Point *anchor = c.boxes[i].labelAtBox ? static_cast<Point *>(links[i].to) : links[i].from;
      EXPECT_EQ(links[i].relation->location(), anchor) << i;
      EXPECT_EQ(links[i].relation->xoffset(), 10.0) << i;
      EXPECT_EQ(links[i].relation->yoffset(), 0.0) << i;
    }
    expectConsistentDocument();
  }
}

TEST_F(LocalLayout, OnlyLeafAttributeBoxesMoveAndTheBoxFitsItsLabelWithoutThem) {
  EntityBox *e = entity("E", 200, 100, 80, 50);
  EntityBox *shared = entity("S", 600, 400, 60, 20);
  EntityBox *elsewhere = entity("F", 800, 100, 60, 20);
  // With this line alone S would be a leaf and would be moved; the next line gives it a second
  // attribute, which keeps it where it is.
  attribute(e, RIGHT, shared, LEFT, "s");
  attribute(elsewhere, BOTTOM, shared, TOP, "t");  // a second edge point on S
  attribute(elsewhere, LEFT, e, RIGHT, "back");    // arrives at E: not E's attribute
  attribute(e, TOP, e, BOTTOM, "self");            // joins E to itself
  Inheritance *subtype = new (design_) Inheritance();
  EntityBox *child = entity("C", 300, 600, 40, 20);
  route(subtype,
        {new (design_) EdgePoint(0, subtype, nullptr, BOTTOM, 0.5, e),
         new (design_) EndPoint(0, subtype, nullptr, TOP, 0.5, child)},
        nullptr);
  {
    GraphicWalk walk(document_);
    // With no leaf left to place, the column is empty and the entity's height comes from its label
    // instead of from a stack of boxes.
    EXPECT_EQ(LayoutAttributes2(e, kLayoutLeft, view_)->count(), 0u);
  }
  EXPECT_EQ(shared->xloc(), 600.0);
  EXPECT_EQ(shared->yloc(), 400.0);
  EXPECT_EQ(child->xloc(), 300.0);
  // The label "E" is 1 unit high with this font, plus 20.
  EXPECT_EQ(e->height(), 21.0);
  expectConsistentDocument();
}

TEST_F(LocalLayout, UnknownCodesAndMissingBoxesChangeNothing) {
  EntityBox *e = entity("E", 200, 100, 80, 50);
  EntityBox *leaf = entity("L", 600, 400, 60, 20);
  attribute(e, RIGHT, leaf, LEFT, "a");
  for (int code : {-1, 5, 99}) {
    GraphicWalk walk(document_);
    // An unknown code is refused before anything is resized: the entity keeps its height of 50,
    // where a known code would have fitted it to the 20 of its leaf.
    EXPECT_EQ(LayoutAttributes2(e, code, view_)->count(), 0u) << code;
  }
  EXPECT_EQ(e->height(), 50.0);
  EXPECT_EQ(leaf->xloc(), 600.0);
  // A null box also gives back a list, an empty one, so the count can be taken without a test for
  // null.
  EXPECT_EQ(LayoutAttributes2(nullptr, kLayoutLeft, view_)->count(), 0u);
}

TEST_F(LocalLayout, BoxesWithoutHeightLeaveEveryPositionFinite) {
  EntityBox *e = entity("E", 200, 100, 80, 50);
  // The only leaf is 0 high, so the entity beside it becomes 0 high as well. An edge point's place
  // is a fraction of its side, and dividing by that height would give a value that is not finite.
  EntityBox *flat = entity("F", 600, 400, 60, 0);
  Link link = attribute(e, RIGHT, flat, LEFT, "a", {{400, 300}});
  {
    GraphicWalk walk(document_);
    LayoutAttributes2(e, kLayoutLeft, view_);
  }
  EXPECT_EQ(e->height(), 0.0);
  for (auto [x, y] : along(link.from)) {
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  }
  // The fraction must also stay between 0 and 1, or the edge point would lie off its side.
  EXPECT_GE(link.from->distance(), 0.0);
  EXPECT_LE(link.from->distance(), 1.0);
  expectConsistentDocument();
}

TEST_F(LocalLayout, ANonLeafBoxIsJoinedFromItsTopOrBottomTowardsTheParent) {
  struct Case {
    const char *what;
    double boxY;
    int side;
    double yoffset;  // 10, or 10 minus the label height (21) on top
  };
  // The label is 21 units high. On top of the box the offset is 10 - 21 = -11, which lifts the
  // label above the anchor; below the box the plain 10 is enough.
  const std::vector<Case> cases = {{"box below the parent", 300, TOP, -11},
                                   {"box above the parent", 10, BOTTOM, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EntityBox *parent = entity("P", 300, 150, 80, 40);
    EntityBox *box = entity("B", 100, c.boxY, 60, 20);
    EntityBox *grandchild = entity("G", 100, 600, 40, 20);
    Link link = attribute(parent, BOTTOM, box, LEFT, "a");
    // This second attribute keeps the box from being a leaf. A leaf's line is made horizontal,
    // while this box is to be joined through its top or bottom.
    attribute(box, RIGHT, grandchild, TOP, "g");
    GraphicWalk walk(document_);
    boxInfo record(box, parent, link.relation, view_);
    ASSERT_EQ(record.kind(), boxInfo::kWithAttributes);
    // Both ends were built on other sides, so the checks show that they were turned. The line now
    // leaves the parent's left side at (300, 170), half of 40 below 150, and bends above or below
    // the box's middle at 100 + 60 / 2 = 130.
    record.routeSide(true);
    EXPECT_EQ(link.from->which_side(), LEFT);
    EXPECT_EQ(link.from->distance(), 0.5);
    EXPECT_EQ(link.to->which_side(), c.side);
    EXPECT_EQ(link.to->distance(), 0.5);
    EXPECT_EQ(link.relation->location(), link.to);
    EXPECT_EQ(link.relation->xoffset(), 10.0);
    EXPECT_EQ(link.relation->yoffset(), c.yoffset);
    // One bend at the corner under or over the box's end.
    const double endY = c.side == TOP ? c.boxY - 5 : c.boxY + 20 + 5;
    EXPECT_TRUE(samePath(along(link.from), (Coords{{300, 170}, {130, 170}, {130, endY}})));
  }
  expectConsistentDocument();
}

// ---- Fan-outs ----

TEST_F(LocalLayout, FanOutsPutTheMembersInARowCentredBelowOrAboveTheSelect) {
  struct Case {
    const char *what;
    int code;
    double selectY;
    std::vector<double> widths, heights;
    std::vector<std::pair<double, double>> placed;
    std::vector<Coords> lines;
  };
  // The select shrinks to 21 high and its middle stays at 250. Members stand 20 apart: 50 + 20 +
  // 70 = 140, so the row starts at 250 - 70 = 180 and the second member at 250. Below, the tops
  // lie 150 under the select, at 100 + 21 + 150 = 271. Above, the tallest member sets the shared
  // top at 300 - 150 - 25 = 125.
  const std::vector<Case> cases = {
      {"below",
       kFanOutBelow,
       100,
       {50, 70},
       {20, 25},
       {{180, 271}, {250, 271}},
       {{{250, 121}, {250, 193.5}, {205, 193.5}, {205, 266}},
        {{250, 121}, {250, 193.5}, {285, 193.5}, {285, 266}}}},
      {"above",
       kFanOutAbove,
       300,
       {50, 70},
       {20, 25},
       {{180, 125}, {250, 125}},
       {{{250, 300}, {250, 225}, {205, 225}, {205, 150}},
        {{250, 300}, {250, 227.5}, {285, 227.5}, {285, 155}}}},
      {"below, aligned", kFanOutBelow, 100, {100}, {20}, {{200, 271}}, {{{250, 121}, {250, 266}}}},
  };
  // The two bends of a line lie halfway between its ends: below, (121 + 266) / 2 = 193.5. Above,
  // the members' differing heights give differing bends, (300 + 150) / 2 = 225 and (300 + 155) / 2
  // = 227.5. A member straight under the select needs no bends.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SelectType *s = select("S", 200, c.selectY, 100, 30);
    std::vector<Box *> members;
    std::vector<Link> links;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      members.push_back(entity("M", 700, 200 + 300.0 * i, c.widths[i], c.heights[i]));
      // Starts with a stray bend and with ends on the sides, so the layout has to remove the bend
      // and turn both ends.
      links.push_back(attribute(s, RIGHT, members.back(), LEFT, "m", {{650, 500}}));
    }
    {
      GraphicWalk walk(document_);
      LayoutAttributes2(s, c.code, view_);
    }
    EXPECT_EQ(s->height(), 21.0);
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(members[i]->xloc(), c.placed[i].first) << i;
      EXPECT_EQ(members[i]->yloc(), c.placed[i].second) << i;
      EXPECT_TRUE(samePath(along(links[i].from), c.lines[i])) << i;
    }
    expectConsistentDocument();
  }
}

// ---- Page references feeding a box ----

TEST_F(LocalLayout, PageReferencesLineUpAboveTheBoxTheyFeed) {
  EntityBox *d = entity("D", 200, 300, 100, 40);
  PageRefThis *first =
      enter(new (design_) PageRefThis(0, 700, 100, 100, 25, 1, new (design_) ListOfPageRefOther()));
  PageRefThis *second =
      enter(new (design_) PageRefThis(0, 800, 600, 80, 25, 2, new (design_) ListOfPageRefOther()));
  EntityBox *plain = entity("O", 600, 900, 40, 20);
  Link a = attribute(first, RIGHT, d, LEFT, "a", {{900, 400}});
  // A subtype line beside an attribute line: the kind of relation does not decide which boxes are
  // lined up, only that the line starts at a page reference.
  Inheritance *subtype = new (design_) Inheritance();
  Link b = route(subtype,
                 {new (design_) EdgePoint(0, subtype, nullptr, LEFT, 0.5, second),
                  new (design_) EndPoint(0, subtype, nullptr, RIGHT, 0.5, d)},
                 nullptr);
  attribute(plain, TOP, d, BOTTOM, "o");  // not from a page reference

  // The row is 100 + 20 + 80 = 200 wide and starts at 250 - 100 = 150, which puts the second
  // reference at 270. The two lines share D's top side at one and three quarters of its width, x =
  // 225 and 275, so they do not end on the same point.
  LayoutPageRefThis(d, view_);
  // A row 200 wide centred on D's middle (250), tops 85 above D.
  EXPECT_EQ(first->xloc(), 150.0);
  EXPECT_EQ(first->yloc(), 215.0);
  EXPECT_EQ(second->xloc(), 270.0);
  EXPECT_EQ(second->yloc(), 215.0);
  EXPECT_EQ(plain->xloc(), 600.0);
  EXPECT_EQ(a.to->which_side(), TOP);
  EXPECT_EQ(a.to->distance(), 0.25);
  EXPECT_EQ(b.to->distance(), 0.75);
  EXPECT_TRUE(
      samePath(along(a.from), (Coords{{200, 240}, {200, 267.5}, {225, 267.5}, {225, 295}})));
  EXPECT_TRUE(
      samePath(along(b.from), (Coords{{310, 240}, {310, 267.5}, {275, 267.5}, {275, 295}})));
  expectConsistentDocument();
}

// ---- Straightening ----

TEST_F(LocalLayout, ASegmentGetsOneOrTwoRightAngleBendsByTheKindsOfItsEnds) {
  enum Kind { kEdge, kSingle, kFork };
  struct End {
    Kind kind;
    double x, y;
    // Given as 0 for bends and forks, where it is not read.
    int side;  // for edge points
  };
  struct Case {
    const char *what;
    std::vector<End> chain;  // source edge point first, destination edge point last
    size_t segment;          // the segment from chain[segment] to chain[segment + 1]
    Coords path;             // from chain[segment] to chain[segment + 1]
  };
  // Completes the chains whose tested segment stops at a bend or a fork, since route needs an edge
  // point as its last point. Its segment is not the one straightened.
  const End farEnd{kEdge, 500, 900, TOP};
  // Where both ends ask for the same direction, two bends lie halfway: from (100, 100) on a bottom
  // side to (200, 300) on a top side they are at y = 200. Where the ends disagree, one corner is
  // enough. Bends have no side, so they follow an edge point or, between two of them, the longer
  // distance.
  const std::vector<Case> cases = {
      {"top and left edge points disagree: one bend at (px, qy)",
       {{kEdge, 100, 100, TOP}, {kEdge, 200, 50, LEFT}},
       0,
       {{100, 100}, {100, 50}, {200, 50}}},
      {"bottom and top agree on vertical legs",
       {{kEdge, 100, 100, BOTTOM}, {kEdge, 200, 300, TOP}},
       0,
       {{100, 100}, {100, 200}, {200, 200}, {200, 300}}},
      {"right and left agree on horizontal legs",
       {{kEdge, 100, 100, RIGHT}, {kEdge, 300, 200, LEFT}},
       0,
       {{100, 100}, {200, 100}, {200, 200}, {300, 200}}},
      {"a side edge point and a bend leave horizontally",
       {{kEdge, 100, 100, RIGHT}, {kSingle, 300, 200, 0}, farEnd},
       0,
       {{100, 100}, {200, 100}, {200, 200}, {300, 200}}},
      {"a bottom edge point and a bend leave vertically",
       {{kEdge, 100, 100, BOTTOM}, {kSingle, 300, 200, 0}, farEnd},
       0,
       {{100, 100}, {100, 150}, {300, 150}, {300, 200}}},
      {"two bends, steep",
       {{kEdge, 50, 50, TOP}, {kSingle, 100, 100, 0}, {kSingle, 150, 300, 0}, farEnd},
       1,
       {{100, 100}, {100, 200}, {150, 200}, {150, 300}}},
      {"two bends, flat",
       {{kEdge, 50, 50, TOP}, {kSingle, 100, 100, 0}, {kSingle, 300, 150, 0}, farEnd},
       1,
       {{100, 100}, {200, 100}, {200, 150}, {300, 150}}},
      {"a fork and a destination on a side: one bend under the fork",
       {{kEdge, 50, 50, TOP}, {kFork, 100, 100, 0}, {kEdge, 300, 200, LEFT}},
       1,
       {{100, 100}, {100, 200}, {300, 200}}},
      {"a fork and a destination on top: one bend beside the fork",
       {{kEdge, 50, 50, TOP}, {kFork, 100, 100, 0}, {kEdge, 300, 300, TOP}},
       1,
       {{100, 100}, {300, 100}, {300, 300}}},
      {"the source on a side and a fork: the wish is turned, two bends",
       {{kEdge, 100, 100, RIGHT}, {kFork, 300, 200, 0}, farEnd},
       0,
       {{100, 100}, {200, 100}, {200, 200}, {300, 200}}},
      {"a fork and a bend",
       {{kEdge, 50, 50, TOP}, {kFork, 100, 100, 0}, {kSingle, 300, 150, 0}, farEnd},
       1,
       {{100, 100}, {200, 100}, {200, 150}, {300, 150}}},
      {"two forks: one bend below the second",
       {{kEdge, 50, 50, TOP}, {kFork, 100, 100, 0}, {kFork, 300, 200, 0}, farEnd},
       1,
       {{100, 100}, {300, 100}, {300, 200}}},
      {"already horizontal",
       {{kEdge, 100, 100, RIGHT}, {kEdge, 300, 100, LEFT}},
       0,
       {{100, 100}, {300, 100}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExpressAttribute *relation = new (design_) ExpressAttribute();
    std::vector<Point *> points;
    for (const End &end : c.chain) {
      if (end.kind == kEdge) {
        // An EdgePoint is used at the destination too, not the EndPoint of attribute lines, so the
        // line ends exactly at the coordinates in the table.
        points.push_back(new (design_) EdgePoint(0, relation, nullptr, end.side, 0.5,
                                                 boxWithEdgeAt(end.x, end.y, end.side)));
      } else if (end.kind == kSingle) {
        points.push_back(tack(relation, end.x, end.y));
      } else {
        points.push_back(new (design_) ForkedTack(0, relation, end.x, end.y, nullptr));
      }
    }
    route(relation, points, variable("a"));
    Point *p = points[c.segment];
    Point *q = points[c.segment + 1];
    line *segment = p->findLine(q);
    ASSERT_NE(segment, nullptr);
    // The direction matters: between two forks the bend lies at (300, 100), and reading the
    // segment from the other end would put it at (100, 200). The table is written for segments
    // that run from p to q.
    ASSERT_EQ(segment->end1(), p);
    straightenSegment(segment);
    // Compares the tested stretch alone, since the rest of the chain keeps its slanted segments
    // and may hold a fork.
    EXPECT_TRUE(samePath(between(p, q), c.path));
  }
  expectConsistentDocument();
}

TEST_F(LocalLayout, NewBendsTakeTheColourOfTheSegmentTheySplit) {
  Box *a = boxWithEdgeAt(100, 100, BOTTOM);
  Box *b = boxWithEdgeAt(200, 300, TOP);
  Link link = attribute(a, BOTTOM, b, TOP, "a");
  // The colour is set before the split, so the new bends and segments have to take it over from
  // the segment they replace.
  link.from->lines()->first()->setColor(4);
  straightenSegment(link.from->lines()->first());
  std::vector<Point *> route = velltest::routeFrom(link.from);
  // Two ends and two bends, because the bottom and top sides agree on vertical legs.
  ASSERT_EQ(route.size(), 4u);
  for (Point *point : route) {
    EXPECT_EQ(point->mycolor(), 4);
    for (uint32_t i = 0; i < point->lines()->count(); ++i) {
      EXPECT_EQ(point->lines()->get(int(i))->mycolor(), 4);
    }
  }
}

// A line from a right edge point at (100, 100) through bends at (150, 160)
// and (250, 180) to a left edge point at (300, 300).
class LineLayout : public LocalLayout {
 protected:
  void SetUp() override {
    LocalLayout::SetUp();
    // The second box is asked for at 305 because the end point's line end lies 5 units outside its
    // side, which brings the line to x = 300.
    link_ = attribute(boxWithEdgeAt(100, 100, RIGHT), RIGHT, boxWithEdgeAt(305, 300, LEFT), LEFT,
                      "a", {{150, 160}, {250, 180}});
  }
  Link link_;
};

TEST_F(LineLayout, LayingOutASegmentOnABendRemovesThatBendOnly) {
  // Removing the bend at (150, 160) joins the source directly to (250, 180), and that new segment
  // is straightened with two bends at x = (100 + 250) / 2 = 175. The last segment keeps its slant.
  // The count goes from 2 to 1 and then to 3.
  layOutLine(link_.bends[0], kLineSegment, view_);
  // The second bend and the two new ones.
  EXPECT_EQ(tacksOf(link_.relation), 3);
  EXPECT_TRUE(inObjects(link_.bends[1]));
  EXPECT_TRUE(samePath(along(link_.from),
                       (Coords{{100, 100}, {175, 100}, {175, 180}, {250, 180}, {300, 300}})));
  expectConsistentDocument();
}

TEST_F(LineLayout, LayingOutASegmentStraightensItAndKeepsTheBends) {
  // The segment is 100 wide and 20 high, so it runs horizontally first and turns at x = 200,
  // halfway. Starting on a segment instead of a bend removes nothing.
  layOutLine(link_.bends[0]->findLine(link_.bends[1]), kLineSegment, view_);
  EXPECT_TRUE(
      samePath(along(link_.from),
               (Coords{{100, 100}, {150, 160}, {200, 160}, {200, 180}, {250, 180}, {300, 300}})));
}

TEST_F(LineLayout, LayingOutTheEntireLineRemovesEveryBendFirst) {
  struct Case {
    const char *what;
    // A function rather than a graphic, because each case builds a new line and its start can be
    // looked up only after that.
    Graphic *(*start)(const Link &);
  };
  const std::vector<Case> cases = {
      {"from the middle segment",
       [](const Link &l) -> Graphic * { return l.bends[0]->findLine(l.bends[1]); }},
      {"from the source edge point", [](const Link &l) -> Graphic * { return l.from; }},
      {"from a bend", [](const Link &l) -> Graphic * { return l.bends[1]; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new line for each case, since laying one out removes the bends the next case would start
    // from.
    Link link = attribute(boxWithEdgeAt(100, 100, RIGHT), RIGHT, boxWithEdgeAt(305, 300, LEFT),
                          LEFT, "a", {{150, 160}, {250, 180}});
    const int beforeBusy = gui_.begins;
    // Once both bends are gone, one segment joins (100, 100) to (300, 300). Its right and left
    // sides agree on horizontal legs, so the turn is at x = 200 wherever the layout was started.
    layOutLine(c.start(link), kEntireLine, view_);
    EXPECT_EQ(tacksOf(link.relation), 2);
    EXPECT_TRUE(
        samePath(along(link.from), (Coords{{100, 100}, {200, 100}, {200, 300}, {300, 300}})));
    // Compared with the count taken just before, since the opening of the view or earlier cases
    // may have asked for busy passes already.
    EXPECT_GT(gui_.begins, beforeBusy);
    EXPECT_EQ(gui_.busyDepth(), 0);
  }
  expectConsistentDocument();
}

TEST_F(LocalLayout, LayingOutAnEntireLineStopsAtForks) {
  ExpressAttribute *relation = new (design_) ExpressAttribute();
  EdgePoint *source =
      new (design_) EdgePoint(0, relation, nullptr, RIGHT, 0.5, boxWithEdgeAt(100, 100, RIGHT));
  SingleTack *t1 = tack(relation, 150, 130);
  ForkedTack *fork = new (design_) ForkedTack(0, relation, 200, 200, nullptr);
  SingleTack *t2 = tack(relation, 250, 230);
  EdgePoint *toA =
      new (design_) EdgePoint(0, relation, nullptr, LEFT, 0.5, boxWithEdgeAt(300, 300, LEFT));
  Link main = route(relation, {source, t1, fork, t2, toA}, variable("a"));
  // The second branch: fork, t3, an edge point on B, joined by hand.
  SingleTack *t3 = enter(tack(relation, 230, 170));
  EdgePoint *toB =
      new (design_) EdgePoint(0, relation, nullptr, LEFT, 0.5, boxWithEdgeAt(300, 150, LEFT));
  // The fork already has t1 and t2 as neighbours, and this adds t3 as the third. The second
  // destination is added to the relation as well, because route enters only one.
  link1(fork, t3);
  link1(t3, toB);
  relation->destination()->add(new (design_) Connection(toB));
  enter(toB);
  enter(new (design_) line(relation, fork, t3));
  enter(new (design_) line(relation, t3, toB));

  // Only t1 lies between the source and the fork, so it alone is removed and two new bends at x =
  // 150 take its place.
  layOutLine(source, kEntireLine, view_);
  EXPECT_EQ(tacksOf(relation), 4);  // t2, t3 and the two new bends
  EXPECT_TRUE(inObjects(t2));
  EXPECT_TRUE(inObjects(t3));
  // The source leaves horizontally: the turned wish of a first source.
  EXPECT_TRUE(
      samePath(between(source, fork), (Coords{{100, 100}, {150, 100}, {150, 200}, {200, 200}})));

  // Started at the fork, the layout covers each of the three branches. The source branch gets two
  // bends again. The branches to A and B get one each, directly under or above the fork at x =
  // 200, because their destinations lie on left sides.
  layOutLine(fork, kEntireLine, view_);
  // The source branch is laid out again, t2 and t3 gave way to one bend each.
  EXPECT_EQ(tacksOf(relation), 4);
  EXPECT_TRUE(
      samePath(between(source, fork), (Coords{{100, 100}, {150, 100}, {150, 200}, {200, 200}})));
  EXPECT_TRUE(samePath(between(fork, toA), (Coords{{200, 200}, {200, 300}, {300, 300}})));
  EXPECT_TRUE(samePath(between(fork, toB), (Coords{{200, 200}, {200, 150}, {300, 150}})));
  (void)main;
  expectConsistentDocument();
}

TEST_F(LocalLayout, LoopsOfBendsEndTheWalkWithoutNaNs) {
  // A ring of three bends with nothing else.
  ExpressAttribute *ringRelation = new (design_) ExpressAttribute();
  // The ring has no edge point and no fork, so a walk looking for the end of the line would go
  // round for ever unless it notices that it is back at its start.
  SingleTack *r1 = enter(tack(ringRelation, 100, 100));
  SingleTack *r2 = enter(tack(ringRelation, 200, 150));
  SingleTack *r3 = enter(tack(ringRelation, 130, 260));
  link1(r1, r2);
  link1(r2, r3);
  link1(r3, r1);
  line *start = enter(new (design_) line(ringRelation, r1, r2));
  enter(new (design_) line(ringRelation, r2, r3));
  enter(new (design_) line(ringRelation, r3, r1));
  // No path is expected here: it is enough that the call returns and that the check at the end
  // finds finite positions and a grid that agrees with the objects list.
  layOutLine(start, kEntireLine, view_);

  // A fork whose two branches meet again.
  ExpressAttribute *relation = new (design_) ExpressAttribute();
  EdgePoint *source =
      new (design_) EdgePoint(0, relation, nullptr, BOTTOM, 0.5, boxWithEdgeAt(400, 400, BOTTOM));
  ForkedTack *fork = new (design_) ForkedTack(0, relation, 450, 500, nullptr);
  SingleTack *a = tack(relation, 500, 600);
  SingleTack *b = tack(relation, 560, 520);
  EdgePoint *sink =
      new (design_) EdgePoint(0, relation, nullptr, TOP, 0.5, boxWithEdgeAt(700, 900, TOP));
  route(relation, {source, fork, sink}, variable("a"));
  for (Point *p : {static_cast<Point *>(a), static_cast<Point *>(b)}) enter(p);
  // These links give the fork four neighbours: the source, the sink and both ends of the loop. A
  // walk leaving it through a comes back to it through b.
  link1(fork, a);
  link1(a, b);
  link1(b, fork);
  enter(new (design_) line(relation, fork, a));
  enter(new (design_) line(relation, a, b));
  enter(new (design_) line(relation, b, fork));
  layOutLine(fork, kEntireLine, view_);
  expectConsistentDocument();
}

// ---- The tool's entry ----

TEST_F(LocalLayout, TheLayoutChoiceForgetsTheSelectionAndRunsInsideOneBusyPass) {
  EntityBox *e = entity("E", 200, 100, 80, 50);
  EntityBox *leaf = entity("L", 600, 400, 60, 20);
  attribute(e, BOTTOM, leaf, TOP, "a");
  auto *select = static_cast<selectTool *>(view_->toolForMode(1));
  ASSERT_NE(select, nullptr);
  // Puts the leaf into the select tool's collection, so that the empty collection checked later is
  // the work of the layout.
  select->lastCollection()->add(leaf);
  view_->repaint();
  // Read after the repaint, so the rise checked below belongs to applyLayout.
  const int generation = document_->paintGeneration();

  // Called without a walk of the test's own; the raised generation and the unmarked leaf below
  // show that the layout makes and finishes its own.
  applyLayout(e, kLayoutRight, view_);
  EXPECT_EQ(select->lastCollection()->count(), 0u);
  EXPECT_GT(gui_.begins, 0);
  EXPECT_EQ(gui_.busyDepth(), 0);
  EXPECT_TRUE(view_->fullRepaintPending());
  // The walk's marks are stale afterwards.
  EXPECT_GT(document_->paintGeneration(), generation);
  EXPECT_FALSE(leaf->isMarked());
  // Its right side at 200 + 80 + 35 (label "a") + 60.
  EXPECT_EQ(leaf->xloc(), 315.0);
}

TEST_F(LocalLayout, TracingNamesEveryEntryAndExitAboveLevelTwo) {
  EntityBox *e = entity("E", 200, 100, 80, 50);
  EntityBox *leaf = entity("L", 600, 400, 60, 20);
  attribute(e, BOTTOM, leaf, TOP, "a");
  // Level 2 is tested as well as 0 because it is the highest level that must stay silent.
  for (int level : {0, 2}) {
    setLayoutTraceLevel(level);
    ::testing::internal::CaptureStderr();
    applyLayout(e, kLayoutLeft, view_);
    LayoutPageRefThis(e, view_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << level;
  }
  // The lowest level that traces. The leaf is still a leaf after the layouts in the loop above, so
  // this run takes the same steps.
  setLayoutTraceLevel(3);
  ::testing::internal::CaptureStderr();
  applyLayout(e, kLayoutLeft, view_);
  LayoutPageRefThis(e, view_);
  // The whole trace has to match, so an extra, missing or reordered line fails. The one
  // noChildrenToPlace pair sits inside LayoutAttributes2 because E has a single attribute box to
  // ask about. The numbers are left open as digits.
  const std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(
      ::testing::internal::RE::FullMatch(trace,
                                         "Entering LayoutAttributes2 \\(layoutTool : [0-9]+\\)\n"
                                         "Entering noChildrenToPlace \\(layoutTool : [0-9]+\\)\n"
                                         "Leaving noChildrenToPlace \\(layoutTool : [0-9]+\\)\n"
                                         "Leaving LayoutAttributes2 \\(layoutTool : [0-9]+\\)\n"
                                         "Entering LayoutPageRefThis \\(layoutTool : [0-9]+\\)\n"
                                         "Leaving LayoutPageRefThis \\(layoutTool : [0-9]+\\)\n"))
      << trace;
}

TEST_F(LocalLayout, TheRecordListIsARegisteredRuntimeOnlyCollection) {
  VellType *type = VellTypeRegistry::global().findType("ListOfboxInfo");
  // A fatal check, because the schema name on the next line is read through this pointer.
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->schemaName(), "runtimeonly");
}

}  // namespace
