// Points: positions on box sides and at end circles, neighbour links and
// their fatal texts, sliding round corners, hit tests, route walks,
// resolution and grid cells.
#include "diagram/Point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "diagram/Box.h"
#include "diagram/PageBreaks.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/support/SmallStack.h"

namespace {

// Every test gets its own design. The tests create their boxes, points and relations in it with
// new (design_) and never delete them one by one; TearDown deletes just the design.
class PointTest : public ::testing::Test {
 protected:
  void SetUp() override { design_ = new VellDesign(); }
  void TearDown() override { delete design_; }
  // Each call makes a new box spanning x 100..180 and y 50..90, so moving a point in one case
  // cannot disturb another. The expected numbers below are worked out from this rectangle.
  Box *box() { return new (design_) Box(0, 100.0, 50.0, 80.0, 40.0); }
  VellDesign *design_ = nullptr;
};

// Turns a literal message into a regular expression for the death tests. The pattern is tied to
// the start of the output but not to its end, so a text may be just the beginning of the message.
std::string fatalPattern(const std::string &text) {
  std::string pattern = "^VELL: error: ";
  for (char c : text) {
    // Texts such as "Point::xloc()" hold brackets and dots that would otherwise act as operators;
    // "xloc()" becomes "xloc\(\)" and matches literally.
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The statement runs in a child process that must exit with code 1, so the test's own objects stay
// unchanged and can be used again after the check. Messages go to stderr there because that is the
// stream the pattern is matched against.
#define EXPECT_FATAL(statement, text) \
  EXPECT_EXIT(                        \
      {                               \
        setVellMessageStream(stderr); \
        statement;                    \
      },                              \
      ::testing::ExitedWithCode(1), fatalPattern(text))

TEST_F(PointTest, EdgeAndEndPointsSitOnTheirSideAndJustOutsideIt) {
  struct Case {
    int side;
    double distance;
    double x, y;    // the edge point
    double cx, cy;  // the end circle's centre
  };
  const std::vector<Case> cases = {
      {TOP, 0.25, 120, 50, 120, 45},
      {LEFT, 0.5, 100, 70, 95, 70},
      {RIGHT, 0.5, 180, 70, 185, 70},
      {BOTTOM, 0.25, 120, 90, 120, 95},
  };
  for (const Case &c : cases) {
    Box *b = box();
    EdgePoint *edge = new (design_) EdgePoint(0, nullptr, nullptr, c.side, c.distance, b);
    EndPoint *end = new (design_) EndPoint(0, nullptr, nullptr, c.side, c.distance, b);
    EXPECT_EQ(edge->xloc(), c.x) << c.side;
    EXPECT_EQ(edge->yloc(), c.y) << c.side;
    EXPECT_EQ(edge->lineEndX(), c.x) << c.side;
    EXPECT_EQ(end->lineEndX(), c.cx) << c.side;
    EXPECT_EQ(end->lineEndY(), c.cy) << c.side;
  }
}

TEST_F(PointTest, AnEndPointLiesWhereTheSegmentCrossesItsCircle) {
  Box *b = box();
  Tack *above = new (design_) Tack(0, nullptr, 120.0, 0.0);
  // The centre is (120, 45) and the neighbour is straight above it, so the point lies one radius
  // of five up, at y = 40.
  EndPoint *end = new (design_) EndPoint(0, nullptr, above, TOP, 0.25, b);
  EXPECT_EQ(end->xloc(), 120.0);
  EXPECT_EQ(end->yloc(), 40.0);

  Tack *diagonal = new (design_) Tack(0, nullptr, 120.0 + 30.0, 45.0 - 40.0);
  // The offset from the centre is (30, -40), with length 50. Scaled to the radius of five it
  // becomes (3, -4), which gives (123, 41).
  end->neighbor(diagonal);
  EXPECT_DOUBLE_EQ(end->xloc(), 123.0);
  EXPECT_DOUBLE_EQ(end->yloc(), 41.0);

  // On the far side of a page break the point is an ordinary edge point.
  PageRefOther *other = new (design_) PageRefOther(0, 100.0, 50.0, 80.0, 40.0);
  // This box has the same rectangle as b, so the change of position comes from the kind of box
  // alone.
  end->the_box(other);
  EXPECT_EQ(end->xloc(), 120.0);
  EXPECT_EQ(end->yloc(), 50.0);

  // Without a distinct neighbour the centre serves.
  end->the_box(b);
  // A neighbour exactly on the centre leaves a segment of length zero, which has no direction
  // along which to go out to the circle.
  end->neighbor(new (design_) Tack(0, nullptr, 120.0, 45.0));
  EXPECT_EQ(end->xloc(), 120.0);
  EXPECT_EQ(end->yloc(), 45.0);
}

// Segments are drawn to location(): it must answer xloc and yloc exactly,
// for every kind of point and every way an end point aims at its neighbour.
TEST_F(PointTest, LocationAnswersBothCoordinatesExactlyAsXlocAndYloc) {
  std::vector<std::pair<std::string, Point *>> points;
  for (int side : {int(TOP), int(LEFT), int(RIGHT), int(BOTTOM), 7}) {
    points.emplace_back("edge " + std::to_string(side),
                        new (design_) EdgePoint(0, nullptr, nullptr, side, 0.3, box()));
  }
  points.emplace_back("tack", new (design_) Tack(0, nullptr, 123.25, -7.5));
  Tack *diagonal = new (design_) Tack(0, nullptr, 151.0, 3.0);
  for (int side : {int(TOP), int(LEFT), int(RIGHT), int(BOTTOM)}) {
    EndPoint *end = new (design_) EndPoint(0, nullptr, diagonal, side, 0.3, box());
    points.emplace_back("end towards a bend " + std::to_string(side), end);
    // Two end points aim at each other's circle centre.
    EndPoint *facing = new (design_) EndPoint(0, nullptr, end, (side + 1) % 4, 0.7,
                                              new (design_) Box(0, 300.0, 210.0, 60.0, 30.0));
    points.emplace_back("end towards an end " + std::to_string(side), facing);
  }
  points.emplace_back("end alone", new (design_) EndPoint(0, nullptr, nullptr, LEFT, 0.5, box()));
  points.emplace_back(
      "end at its centre",
      new (design_) EndPoint(0, nullptr, new (design_) Tack(0, nullptr, 95, 70), LEFT, 0.5, box()));
  points.emplace_back("end past a break",
                      new (design_) EndPoint(0, nullptr, diagonal, RIGHT, 0.5,
                                             new (design_) PageRefOther(0, 10, 20, 80, 40)));
  points.emplace_back("end without a box",
                      new (design_) EndPoint(0, nullptr, diagonal, BOTTOM, 0.5, nullptr));
  for (const auto &[name, point] : points) {
    double x = -1, y = -1;
    point->location(x, y);
    EXPECT_EQ(x, point->xloc()) << name;
    EXPECT_EQ(y, point->yloc()) << name;
  }
  EdgePoint *unset = new (design_) EdgePoint(0, nullptr, nullptr, -1, 0.5, box());
  EndPoint *unsetEnd = new (design_) EndPoint(0, nullptr, diagonal, -1, 0.5, box());
  double x, y;
  EXPECT_FATAL(unset->location(x, y), "Unanticipated case\n");
  EXPECT_FATAL(unsetEnd->location(x, y), "Unanticipated case\n");
}

// A side of -1 means not yet set and is fatal for reading and for moving, while another unknown
// value such as 7 quietly yields zero coordinates.
TEST_F(PointTest, AnUnsetSideEndsTheProgramAndAnUnknownOneGivesZero) {
  EdgePoint *unset = new (design_) EdgePoint(0, nullptr, nullptr, -1, 0.5, box());
  EndPoint *unsetEnd = new (design_) EndPoint(0, nullptr, nullptr, -1, 0.5, box());
  EXPECT_FATAL(unset->xloc(), "Unanticipated case\n");
  EXPECT_FATAL(unset->yloc(), "Unanticipated case\n");
  EXPECT_FATAL(unsetEnd->lineEndX(), "Unanticipated case\n");
  EXPECT_FATAL(unset->moveTo(0, 0), "Unanticipated case\n");
  EdgePoint *odd = new (design_) EdgePoint(0, nullptr, nullptr, 7, 0.5, box());
  EXPECT_EQ(odd->xloc(), 0.0);
  EXPECT_EQ(odd->yloc(), 0.0);
}

TEST_F(PointTest, TheBasePointLeavesEveryRouteOperationToItsKinds) {
  // One object serves all the checks, since each fatal call ends its own child process and not the
  // test.
  Point *base = new (design_) Point();
  ListOfPoint list;
  EXPECT_FATAL(base->xloc(), "Internal: Point::xloc() must be overloaded");
  EXPECT_FATAL(base->yloc(), "Internal: Point::yloc() must be overloaded");
  EXPECT_FATAL(base->resolveNext(nullptr), "Generic resolveNext called\n");
  EXPECT_FATAL(base->resolvePrev(nullptr), "Generic resolvePrev called\n");
  EXPECT_FATAL(base->pointNeightbors(&list),
               "Internal: Point::pointNeightbors() must be overloaded");
  EXPECT_FATAL(base->listBreak(), "Point::listBreak: fn called");
  EXPECT_FATAL(base->replaceNeighbor(nullptr, nullptr),
               "Internal: replaceNeighbor must be overloaded\n");
}

TEST_F(PointTest, ReplacingANeighbourChangesTheFirstMatchOnly) {
  Tack *a = new (design_) Tack(0, nullptr, 0, 0);
  Tack *b = new (design_) Tack(0, nullptr, 1, 1);
  Tack *n = new (design_) Tack(0, nullptr, 2, 2);

  EdgePoint *edge = new (design_) EdgePoint(0, nullptr, a, TOP, 0, box());
  edge->replaceNeighbor(a, n);
  EXPECT_EQ(edge->neighbor(), n);

  // Both slots hold the same point, which shows that the first slot is tried first and that the
  // search stops there.
  SingleTack *same = new (design_) SingleTack(0, nullptr, 0, 0, a, a);
  same->replaceNeighbor(a, n);
  EXPECT_EQ(same->neighbor1(), n);
  EXPECT_EQ(same->neighbor2(), a);
  SingleTack *second = new (design_) SingleTack(0, nullptr, 0, 0, a, b);
  second->replaceNeighbor(b, n);
  EXPECT_EQ(second->neighbor1(), a);
  EXPECT_EQ(second->neighbor2(), n);

  ListOfPoint *neighbours = new (design_) ListOfPoint();
  // The list a, b, a becomes n, b, a. Checking it through this pointer also shows that the fork
  // edits the list it was given and not a copy.
  neighbours->add(a).add(b).add(a);
  ForkedTack *fork = new (design_) ForkedTack(0, nullptr, 0, 0, neighbours);
  fork->replaceNeighbor(a, n);
  EXPECT_EQ(neighbours->count(), 3u);
  EXPECT_EQ(neighbours->get(0), n);
  EXPECT_EQ(neighbours->get(1), b);
  EXPECT_EQ(neighbours->get(2), a);

  // By now the edge point's neighbour is n, and b has been replaced in the second tack, so neither
  // search can find b.
  EXPECT_FATAL(edge->replaceNeighbor(b, a),
               "INTERNAL: EdgePoint::replaceNeighbor neighbor point not found");
  EXPECT_FATAL(second->replaceNeighbor(b, a),
               "INTERNAL: SingleTack::replaceNeighbor neighbor point not found");
  EXPECT_FATAL(fork->replaceNeighbor(edge, a),
               "Internal: ForkedTack::replaceNeighbor point not found!");
}

TEST_F(PointTest, SlidingAnEdgePointCarriesItRoundTheCorners) {
  struct Case {
    // The side and distance before the slide, the target position, then the side and distance
    // expected after it.
    int side;
    double distance;
    double x, y;
    int newSide;
    double newDistance;
  };
  // The box spans x 100..180 and y 50..90.
  const std::vector<Case> cases = {
      {TOP, 0.5, 120, 0, TOP, 0.25},   // along the side; y does not matter
      {TOP, 0.5, 60, 60, LEFT, 0.25},  // past the left corner
      {TOP, 0.5, 100, 70, LEFT, 0.5},  // exactly onto the corner counts as past it
      {TOP, 0.5, 60, 10, LEFT, 0.0},   // limited to the side
      {BOTTOM, 0.5, 300, 200, RIGHT, 1.0}, {LEFT, 0.5, 0, 80, LEFT, 0.75},
      {LEFT, 0.5, 160, 20, TOP, 0.75},  // past the top
      {RIGHT, 0.5, 500, 95, BOTTOM, 1.0},
  };
  // On the new side the distance is the target's offset divided by the side's length, limited to
  // 0..1. From TOP to (60, 60), x is past the left corner, so LEFT gets (60 - 50) / 40 = 0.25; to
  // (60, 10) the result -1 is raised to 0.
  for (const Case &c : cases) {
    EdgePoint *edge = new (design_) EdgePoint(0, nullptr, nullptr, c.side, c.distance, box());
    edge->moveTo(c.x, c.y);
    EXPECT_EQ(edge->which_side(), c.newSide) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(edge->distance(), c.newDistance) << c.x << "," << c.y;
  }

  // A slide that changes nothing leaves the design as it was.
  EdgePoint *still = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0.25, box());
  // The flag is cleared first so that only the slide can set it. Moving to x = 120 gives (120 -
  // 100) / 80 = 0.25, the distance already held, while 140 gives 0.5.
  design_->setModified(false);
  still->moveTo(120, 0);
  EXPECT_FALSE(design_->isModified());
  still->moveTo(140, 0);
  EXPECT_TRUE(design_->isModified());
}

// The tolerance is ten units and exclusive: 9.99 away hits, exactly 10 away misses. The rectangle
// test is exclusive too, so a point lying on the left edge is not inside.
TEST_F(PointTest, APointIsHitWithinTheToleranceOnly) {
  Tack *tack = new (design_) Tack(0, nullptr, 100.0, 100.0);
  EXPECT_TRUE(tack->contains(109.99, 100.0));
  EXPECT_FALSE(tack->contains(110.0, 100.0));
  EXPECT_FALSE(tack->contains(100.0, 90.0));
  EXPECT_TRUE(tack->insideRect(99.0, 99.0, 2.0, 2.0));
  EXPECT_FALSE(tack->insideRect(100.0, 99.0, 2.0, 2.0));
}

TEST_F(PointTest, TacksMoveAndEdgePointsStayWithTheirBox) {
  Tack *tack = new (design_) Tack(0, nullptr, 10.0, 20.0);
  design_->setModified(false);
  tack->move(5.0, -5.0);
  EXPECT_EQ(tack->xloc(), 15.0);
  EXPECT_EQ(tack->yloc(), 15.0);
  EXPECT_TRUE(design_->isModified());

  // An edge point's position follows from its box, side and distance, so a move by an offset has
  // nothing of its own to shift and leaves it at (120, 50).
  EdgePoint *edge = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0.25, box());
  edge->move(50.0, 50.0);
  EXPECT_EQ(edge->xloc(), 120.0);
  EXPECT_EQ(edge->yloc(), 50.0);
}

// Edge point e on box A, bend t1, fork f, and two end points on boxes B, C.
struct Route {
  Relation *relation;
  EdgePoint *start;
  SingleTack *bend;
  ForkedTack *fork;
  EndPoint *left, *right;
};

// Builds the linked points in an order forced by their mutual references. The start and the fork
// are made without neighbours, the bend is made from both, and then the missing links are filled
// in. Every link must exist in both directions, or a walk from the far end would not reach the
// rest.
Route route(VellDesign *d) {
  Route r;
  r.relation = new (d) Relation();
  Box *a = new (d) Box(0, 0, 0, 40, 40);
  Box *b = new (d) Box(0, 0, 300, 40, 40);
  Box *c = new (d) Box(0, 300, 300, 40, 40);
  // The middle of the bottom side of box A is (20, 40), straight above the bend at (20, 100) and
  // the fork at (20, 200).
  r.start = new (d) EdgePoint(0, r.relation, nullptr, BOTTOM, 0.5, a);
  r.fork = new (d) ForkedTack(0, r.relation, 20, 200, new (d) ListOfPoint());
  // Stored the wrong way round, as a file may hold it.
  r.bend = new (d) SingleTack(0, r.relation, 20, 100, r.fork, r.start);
  r.start->neighbor(r.bend);
  r.left = new (d) EndPoint(0, r.relation, r.fork, TOP, 0.5, b);
  r.right = new (d) EndPoint(0, r.relation, r.fork, TOP, 0.5, c);
  // The order of this list decides the order in which a walk leaves the fork.
  r.fork->neighbors()->add(r.bend).add(r.left).add(r.right);
  return r;
}

TEST_F(PointTest, ARouteIsCollectedDepthFirstFromAnyPoint) {
  Route r = route(design_);
  ListOfPoint fromStart;
  r.start->collectRoute(&fromStart);
  // The bend lists the fork before the start, but the start is already collected, so the walk
  // simply goes on. At the fork the left branch is finished before the right one.
  const std::vector<Point *> expected = {r.start, r.bend, r.fork, r.left, r.right};
  ASSERT_EQ(fromStart.count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fromStart.get(int(i)), expected[i]);

  ListOfPoint fromEnd;
  r.right->collectRoute(&fromEnd);
  // Coming from the right end, the fork's first neighbour is the bend, so the walk runs up to the
  // start before it returns for the left end.
  const std::vector<Point *> backwards = {r.right, r.fork, r.bend, r.start, r.left};
  ASSERT_EQ(fromEnd.count(), backwards.size());
  for (size_t i = 0; i < backwards.size(); ++i) EXPECT_EQ(fromEnd.get(int(i)), backwards[i]);
}

TEST_F(PointTest, NeighboursBoundsAndListBreaksFollowTheKind) {
  Route r = route(design_);
  double x, y, w, h;
  // The four numbers are unset until bounds fills them in, so a failure must stop the test here.
  ASSERT_TRUE(r.bend->bounds(x, y, w, h));
  // The bounds take in the neighbours: the start at y = 40 and the fork at y = 200 give a height
  // of 160, and the common x gives a width of 0.
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({20, 40, 0, 160}));
  // The fork at (20, 200) with the bend above it and two end points below.
  ASSERT_TRUE(r.fork->bounds(x, y, w, h));
  EXPECT_EQ(x, 20.0);
  EXPECT_EQ(y, 100.0);
  EXPECT_DOUBLE_EQ(w, r.right->xloc() - 20.0);
  // The ends are the crossings with their circles, not the box sides. The left one is at y = 290
  // and the right one, approached at a slant, at about 293.5, so the height is about 193.5.
  EXPECT_DOUBLE_EQ(h, std::max(r.left->yloc(), r.right->yloc()) - 100.0);
  EXPECT_GT(h, 190.0);
  // Growing a rectangle takes in the point and its neighbours.
  x = 0, y = 0, w = 10, h = 10;
  r.bend->extendBounds(x, y, w, h);
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({0, 0, 20, 200}));
  // This rectangle reaches down to y = 250. Its top moves up to 40 while its bottom stays, so the
  // height must grow from 100 to 210.
  x = 15, y = 150, w = 100, h = 100;
  r.bend->extendBounds(x, y, w, h);
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({15, 40, 100, 210}));
  EXPECT_EQ(r.start->listBreak(), 1);
  EXPECT_EQ(r.bend->listBreak(), 1);
  EXPECT_EQ(r.left->listBreak(), 0);
}

TEST_F(PointTest, ResolvingOrientsTheBendsFromTheSourceOnwards) {
  Route r = route(design_);
  r.start->resolve();
  // Resolving from the start swaps the bend's two stored neighbours, so that the first is the one
  // it was reached from and the second leads onwards.
  EXPECT_EQ(r.bend->neighbor1(), r.start);
  EXPECT_EQ(r.bend->neighbor2(), r.fork);
  EXPECT_TRUE(r.bend->isResolved());
  // The fork waits for all but one of its branches.
  EXPECT_FALSE(r.fork->isResolved());
  EXPECT_EQ(r.fork->listBreak(), 1);
  // The guard lies in resolve itself; calling markResolved directly on a resolved point is fatal,
  // as the next check shows.
  r.start->resolve();  // a resolved point ignores the call
  EXPECT_FATAL(r.bend->markResolved(), "Point::markResolved: already resolved");

  SingleTack *loose = new (design_) SingleTack(0, nullptr, 0, 0, nullptr, nullptr);
  EXPECT_FATAL(loose->resolveNext(r.start), "SingleTack::resolveNext: point not found");
  EXPECT_FATAL(loose->resolvePrev(r.start), "SingleTack::resolveNext: point not found");
  EXPECT_FATAL(r.left->resolvePrev(r.fork), "EndPoint::resolvePrev called");
}

TEST_F(PointTest, AFullyResolvedForkRefusesAnotherResolution) {
  Route r = route(design_);
  r.start->resolve();
  r.left->resolve();  // the last open branch: the fork goes on into it
  EXPECT_TRUE(r.fork->isResolved());
  // The right end was never resolved directly. With two of the fork's three branches known, the
  // fork passes the resolution on to the third.
  EXPECT_TRUE(r.right->isResolved());
  EXPECT_FATAL(r.fork->resolvePrev(r.right), "ForkedTack::doResolve: already fully resolved");
}

// The two lists run in parallel: entry i of each makes one cell, as column and row. The order is
// kept, so the tests check that as well.
std::vector<std::pair<int, int>> cellsOf(Graphic *graphic) {
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  std::vector<std::pair<int, int>> cells;
  for (uint32_t i = 0; i < columns.count(); ++i) {
    cells.emplace_back(columns.get(int(i)), rows.get(int(i)));
  }
  return cells;
}

TEST_F(PointTest, GridCellsCoverThePointAndTheEndCircle) {
  Tack *tack = new (design_) Tack(0, nullptr, 450.0, -10.0);
  // Row -1 for y = -10 shows that cells are rounded down and not towards zero, which would have
  // given row 0.
  EXPECT_EQ(cellsOf(tack), (std::vector<std::pair<int, int>>{{2, -1}}));

  // Circle centre (420, 395): the cell of the point, then the circle's range.
  Box *b = new (design_) Box(0, 400.0, 400.0, 80.0, 40.0);
  EndPoint *end = new (design_) EndPoint(0, nullptr, nullptr, TOP, 0.25, b);
  EXPECT_EQ(cellsOf(end), (std::vector<std::pair<int, int>>{{2, 1}, {1, 0}, {1, 1}}));

  PageRefOther *other = new (design_) PageRefOther(0, 400.0, 400.0, 80.0, 40.0);
  // The point now falls back to the box side at y = 400, which is in row 2, whereas the circle's
  // centre at 395 was in row 1. No cells are added for a circle.
  end->the_box(other);
  EXPECT_EQ(cellsOf(end), (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(PointTest, TheLabelAnchorCollectsItsRelationFirst) {
  Route r = route(design_);
  // Makes the bend the relation's label anchor. Collecting the bend then puts the relation in
  // front of it, and the second call adds neither again; the fork is no anchor and adds just
  // itself.
  r.relation->location(r.bend);
  ListOfGraphic list;
  r.bend->collect(&list, 1);
  r.bend->collect(&list, 1);
  r.fork->collect(&list, 1);
  ASSERT_EQ(list.count(), 3u);
  EXPECT_EQ(list.get(0), r.relation);
  EXPECT_EQ(list.get(1), r.bend);
  EXPECT_EQ(list.get(2), r.fork);
}

// ---- Routes of any length ----

using velltest::onSmallStack;

// A document with one relation from a box's bottom through `kBends` bend
// points to an end point on a second box; every other bend is stored with
// its neighbours the wrong way round, as a file may hold them.
class LongRouteTest : public velltest::DocumentFixture<> {
 protected:
  static constexpr int kBends = 100000;

  void SetUp() override {
    velltest::DocumentFixture<>::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("longRoute"));
    Box *from = new (design_) Box(0, 0, 0, 40, 40);
    Box *to = new (design_) Box(0, 0, 9200, 40, 40);
    relation_ = new (design_) Relation();
    start_ = new (design_) EdgePoint(0, relation_, nullptr, BOTTOM, 0.5, from);
    ListOfGraphic *objects = document_->objects();
    objects->add(from).add(to).add(start_);
    Point *previous = start_;
    for (int i = 0; i < kBends; ++i) {
      // To and fro in legs of a thousand bends, about fifty to a grid cell.
      const int leg = i / 1000, step = leg % 2 == 0 ? i % 1000 : 999 - i % 1000;
      const double x = 20 + 9 * step, y = 50 + 90 * leg;
      SingleTack *bend = i % 2 == 0
                             ? new (design_) SingleTack(0, relation_, x, y, previous, nullptr)
                             : new (design_) SingleTack(0, relation_, x, y, nullptr, previous);
      if (previous == start_) {
        start_->neighbor(bend);
      } else {
        static_cast<SingleTack *>(previous)->replaceNeighbor(nullptr, bend);
      }
      bends_.push_back(bend);
      objects->add(bend);
      previous = bend;
    }
    end_ = new (design_) EndPoint(0, relation_, previous, TOP, 0.5, to);
    static_cast<SingleTack *>(previous)->replaceNeighbor(nullptr, end_);
    objects->add(end_).add(relation_);
    relation_->source(new (design_) ListOfConnection());
    relation_->source()->add(new (design_) Connection(start_));
    relation_->destination(new (design_) ListOfConnection());
    relation_->destination()->add(new (design_) Connection(end_));
    buildDocument();
  }

  Relation *relation_ = nullptr;
  EdgePoint *start_ = nullptr;
  std::vector<SingleTack *> bends_;
  EndPoint *end_ = nullptr;
};

// Every walk along the neighbours: collecting, the route between two ends,
// colouring a string, a side of a cut and resolution.  A walk inside a pass
// of traversal marks leaves that pass's marks as they were.
TEST_F(LongRouteTest, EveryWalkTakesTheWholeRouteOnASmallStack) {
  std::vector<Point *> route;
  bool startStillMarked = false, bendMarked = true;
  uint32_t between = 0, side = 0;
  Point *sideFirst = nullptr, *sideLast = nullptr;
  onSmallStack([&] {
    document_->beginPaintPass();
    start_->mark();
    route = velltest::routeFrom(bends_[500]);
    startStillMarked = start_->isMarked();
    bendMarked = bends_[0]->isMarked();
    document_->endPaintPass();

    ListOfGraphic list;
    document_->beginPaintPass();
    relation_->addRouteBetween(relation_->source()->first(), relation_->destination()->first(),
                               &list);
    document_->endPaintPass();
    between = list.count();

    start_->lines()->first()->setColor(3);

    ListOfPoint beyond;
    collectSide(bends_[0], 1, &beyond);
    side = beyond.count();
    sideFirst = beyond.first();
    sideLast = beyond.last();

    start_->resolve();
  });
  // Depth first from the middle: back to the source first, then onwards.
  ASSERT_EQ(route.size(), size_t(kBends + 2));
  EXPECT_EQ(route[0], bends_[500]);
  EXPECT_EQ(route[500], bends_[0]);
  EXPECT_EQ(route[501], start_);
  EXPECT_EQ(route[502], bends_[501]);
  EXPECT_EQ(route.back(), end_);
  EXPECT_TRUE(startStillMarked);
  EXPECT_FALSE(bendMarked);
  // Both edge points, every bend and every segment.
  EXPECT_EQ(between, uint32_t(2 + kBends + kBends + 1));
  EXPECT_EQ(end_->mycolor(), 3);
  EXPECT_EQ(bends_[kBends / 2]->mycolor(), 3);
  EXPECT_EQ(side, uint32_t(kBends));
  EXPECT_EQ(sideFirst, bends_[1]);
  EXPECT_EQ(sideLast, end_);
  // Resolved from the source on: every bend faces it with its first
  // neighbour.
  EXPECT_TRUE(end_->isResolved());
  EXPECT_EQ(bends_[1]->neighbor1(), bends_[0]);
  EXPECT_EQ(bends_[kBends - 1]->neighbor1(), bends_[kBends - 2]);
  EXPECT_EQ(bends_[kBends - 1]->neighbor2(), end_);
}

}  // namespace
