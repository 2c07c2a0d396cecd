// Relations and their segments: line styles and labels, the attribute label
// from the dictionary, the label anchor, the far end of a relation, and the
// segment's colour, re-linking, hit test, string colouring and grid cells.
#include "diagram/Relation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "diagram/Box.h"
#include "diagram/Line.h"
#include "diagram/Point.h"
#include "express_parser/express_parser.h"

namespace {

// SetUp gives each test a fresh design and TearDown deletes it. Graphics and dictionary objects
// are created with new (design_) and no test deletes them one by one; segments are mostly plain
// locals instead.
class RelationTest : public ::testing::Test {
 protected:
  void SetUp() override { design_ = new VellDesign(); }
  void TearDown() override { delete design_; }
  Tack *tack(double x, double y, int colour = 0) {
    return new (design_) Tack(colour, nullptr, x, y);
  }
  // Keeps the order of the vector. An empty vector yields an empty list, not a null one, so
  // callers can choose between the two.
  ListOfConnection *connections(std::vector<Connection *> list) {
    ListOfConnection *result = new (design_) ListOfConnection();
    for (Connection *c : list) result->add(c);
    return result;
  }
  VellDesign *design_ = nullptr;
};

TEST_F(RelationTest, EachKindDrawsItsLineAndLabelItsOwnWay) {
  struct Case {
    const char *what;
    Relation *relation;
    int lineStyle;
    std::string label;
  };
  // These objects come from their default constructors, so style and label must be right with no
  // ends, no anchor and no workspace.
  const std::vector<Case> cases = {
      {"relation", new (design_) Relation(), 0, ""},
      {"attribute", new (design_) ExpressAttribute(), 0, ""},
      {"optional", new (design_) OptionalAttribute(), 2, ""},
      {"inheritance", new (design_) Inheritance(), 1, ""},
      {"unique", new (design_) UniqueInheritance(), 1, "1"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.relation->lineStyle(), c.lineStyle) << c.what;
    EXPECT_EQ(c.relation->label(), c.label) << c.what;
  }
}

TEST_F(RelationTest, OnlyAPlainSubtypeLineLosesItsAnchorWhenAttached) {
  Inheritance *plain = new (design_) Inheritance(0, nullptr, nullptr, tack(0, 0), 5, 5);
  UniqueInheritance *unique =
      new (design_) UniqueInheritance(0, nullptr, nullptr, tack(0, 0), 5, 5);
  // Construction may already have marked the design as modified. Clearing the flag here means that
  // the check below can only pass because attaching the plain line set it.
  design_->setModified(false);
  plain->setWorkspace(nullptr);
  EXPECT_EQ(plain->location(), nullptr);
  EXPECT_TRUE(design_->isModified());
  unique->setWorkspace(nullptr);
  EXPECT_NE(unique->location(), nullptr);
}

TEST_F(RelationTest, TheLabelFollowsItsAnchorPoint) {
  Tack *anchor = tack(100, 100);
  Relation *relation = new (design_) Relation(0, nullptr, nullptr, anchor, 0, 0);
  // The offsets are the label position minus the anchor position: 130 - 100 = 30 and 90 - 100 =
  // -10.
  relation->moveLabel(130, 90);
  EXPECT_EQ(relation->xoffset(), 30.0);
  EXPECT_EQ(relation->yoffset(), -10.0);
  anchor->move(50, 50);
  // Reading the anchor's position back makes the check independent of where move() put it: adding
  // the offset and having moveLabel subtract the anchor again must return the same 30 and -10.
  relation->moveLabel(anchor->xloc() + relation->xoffset(), anchor->yloc() + relation->yoffset());
  EXPECT_EQ(relation->xoffset(), 30.0);
  EXPECT_EQ(relation->yoffset(), -10.0);

  // Without an anchor there is nothing to move.
  Relation *bare = new (design_) Relation(0, nullptr, nullptr, nullptr, 1, 2);
  bare->moveLabel(500, 500);
  EXPECT_EQ(bare->xoffset(), 1.0);
}

// otherEnds looks for the box in the list with fewer connections. If the box is there, the
// opposite list is returned; if not, the searched list itself is returned, on the assumption that
// the box belongs to the longer one. An unknown box therefore gets the searched list too, not
// null.
TEST_F(RelationTest, TheFarEndIsSearchedOnTheShorterSide) {
  Box *a = new (design_) Box(0, 0, 0, 10, 10);
  Box *b = new (design_) Box(0, 100, 0, 10, 10);
  Box *c = new (design_) Box(0, 200, 0, 10, 10);
  Box *stranger = new (design_) Box(0, 300, 0, 10, 10);
  // Each call makes a new point on the box, so a connection can be matched to its box only through
  // that point.
  auto at = [&](Box *box) {
    return new (design_) Connection(new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0, box));
  };
  // One source on a, two destinations on b and c.
  ListOfConnection *fork = connections({at(a)});
  ListOfConnection *branches = connections({at(b), at(c)});
  Relation *r = new (design_) Relation(0, fork, branches, nullptr, 0, 0);
  EXPECT_EQ(r->otherEnds(a), branches);
  // b is not in the one-entry source list, so that list is returned, which is the correct far end
  // for b.
  EXPECT_EQ(r->otherEnds(b), fork);
  EXPECT_EQ(r->otherEnds(stranger), fork);  // searched the source side, not found

  // Two sources, one destination: the destination side is searched.
  Relation *join = new (design_) Relation(0, branches, fork, nullptr, 0, 0);
  EXPECT_EQ(join->otherEnds(a), branches);
  EXPECT_EQ(join->otherEnds(b), fork);
  EXPECT_EQ(join->otherEnds(stranger), fork);
}

// The dictionary objects an attribute label is made from.
class AttributeLabel : public RelationTest {
 protected:
  Class_Integer_Literal *integer(int value) {
    Class_Integer_Literal *literal = new (design_) Class_Integer_Literal();
    literal->intdata(value);
    return literal;
  }
  // T selects the letter in the label: L, S, B or A. A null upper bound is printed as "?". Without
  // a name the level is anonymous, and the label goes on into its base type.
  template <class T>
  T *aggregate(Class_Expression *lower, Class_Expression *upper, Class_Type *base,
               const char *name = nullptr) {
    T *type = new (design_) T();
    type->lower(lower);
    type->upper(upper);
    type->base_type(base);
    if (name) type->symbol_name(name);
    return type;
  }
  // An attribute line from an entity box, with the attribute and its type.
  ExpressAttribute *attribute(Class_Variable *variable, Class_Type *type,
                              Class_Entity *entity = nullptr) {
    // The entity is handed only to the box, so the label can find the redeclared attributes only
    // by going from the source connection through its point to this box.
    EntityBox *box = new (design_) EntityBox(0, 0, 0, 10, 10, entity);
    EdgePoint *point = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0, box);
    AttributeConnection *connection = new (design_) AttributeConnection(point, variable);
    return new (design_)
        ExpressAttribute(0, connections({connection}), connections({}), nullptr, 0, 0, type);
  }
  Class_Variable *variable(const char *name) {
    Class_Variable *v = new (design_) Class_Variable();
    v->symbol_name(name);
    return v;
  }
};

// A label is an optional mark, the attribute name and then one bounds group for each anonymous
// aggregate level, from the outermost inwards.
TEST_F(AttributeLabel, MarksNameAndAnonymousAggregateLevels) {
  Class_Type *x = new (design_) Class_Type();
  x->symbol_name("x");

  Class_Variable *parts = variable("parts");
  // Having an initializer is what earns this attribute the (DER) mark; items below has none and
  // stays unmarked.
  parts->initializer(integer(1));
  Class_Type *nested = aggregate<Class_List_Type>(
      integer(1), nullptr, aggregate<Class_Set_Type>(integer(0), integer(3), x));
  EXPECT_EQ(attribute(parts, nested)->makeLabel(), "(DER)parts L[1:?] S[0:3]");

  Class_Variable *items = variable("items");
  EXPECT_EQ(attribute(items, aggregate<Class_List_Type>(integer(0), nullptr, x))->makeLabel(),
            "items L[0:?]");
  // A named aggregate type shows no bounds of its own level's base.
  Class_Type *named = aggregate<Class_Bag_Type>(
      integer(2), integer(4), aggregate<Class_Array_Type>(integer(1), integer(9), x, "row"));
  // The walk stops at the named base "row", so its own bounds 1 and 9 do not appear as A[1:9].
  EXPECT_EQ(attribute(items, named)->makeLabel(), "items B[2:4]");
  EXPECT_EQ(attribute(items, x)->makeLabel(), "items");
  // Bounds that are not integer literals.
  Class_Expression *opaque = new (design_) Class_Expression();
  // Both bounds are present but have no integer to print, so the lower one falls back to 0 and the
  // upper one to "?", just as a missing upper bound does.
  EXPECT_EQ(attribute(items, aggregate<Class_Array_Type>(opaque, opaque, x))->makeLabel(),
            "items A[0:?]");

  Class_Inverse *owner = new (design_) Class_Inverse();
  owner->symbol_name("owner");
  EXPECT_EQ(attribute(owner, x)->makeLabel(), "(INV)owner");

  Class_Entity *entity = new (design_) Class_Entity();
  ListOfClass_Variable *redeclared = new (design_) ListOfClass_Variable();
  redeclared->add(items);
  entity->redeclared_atts(redeclared);
  EXPECT_EQ(attribute(items, x, entity)->makeLabel(), "(RT)items");
  // The entity redeclares items only, so parts keeps its own mark although it hangs on the same
  // kind of box.
  EXPECT_EQ(attribute(parts, x, entity)->makeLabel(), "(DER)parts");
}

TEST_F(AttributeLabel, IsEmptyWithoutAnAttributeAndCachedWhenAttached) {
  Class_Type *x = new (design_) Class_Type();
  EXPECT_EQ(attribute(nullptr, x)->makeLabel(), "");
  EdgePoint *point = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0, nullptr);
  // The source here is a plain Connection, which carries no attribute; the point has no box and
  // the destination list is null, and the label must still come out empty.
  ExpressAttribute *plain = new (design_) ExpressAttribute(
      0, connections({new (design_) Connection(point)}), nullptr, nullptr, 0, 0, x);
  EXPECT_EQ(plain->makeLabel(), "");
  EXPECT_EQ((new (design_) ExpressAttribute())->makeLabel(), "");

  ExpressAttribute *named = attribute(variable("size"), x);
  EXPECT_EQ(named->label(), "");
  // label() returns what was stored when the relation was attached, so it is empty until this
  // call. A null workspace is enough to trigger the caching.
  named->setWorkspace(nullptr);
  EXPECT_EQ(named->label(), "size");
}

// ---- Segments ----

TEST_F(RelationTest, ASegmentTakesTheColourItsEndsAgreeOn) {
  struct Case {
    int colour1, colour2;
    bool fork1, fork2;
    int expected;
  };
  // Equal ends pass on their colour and unequal ends give 0, but a fork leaves the choice to the
  // opposite end. With two forks the second end's colour, 4, wins.
  const std::vector<Case> cases = {
      {3, 3, false, false, 3}, {3, 4, false, false, 0}, {3, 4, true, false, 4},
      {3, 4, false, true, 3},  {3, 4, true, true, 4},
  };
  for (const Case &c : cases) {
    Point *a =
        c.fork1 ? static_cast<Point *>(new (design_) ForkedTack(c.colour1, nullptr, 0, 0, nullptr))
                : tack(0, 0, c.colour1);
    Point *b =
        c.fork2 ? static_cast<Point *>(new (design_) ForkedTack(c.colour2, nullptr, 9, 9, nullptr))
                : tack(9, 9, c.colour2);
    // Construction enters the segment in the lists of both ends and destruction removes it. The
    // ends must therefore outlive it, which holds here because they stay in the design until
    // TearDown.
    line segment(nullptr, a, b);
    EXPECT_EQ(segment.mycolor(), c.expected) << c.colour1 << "/" << c.colour2;
    EXPECT_EQ(a->findLine(b), &segment);
    EXPECT_EQ(b->findLine(a), &segment);
  }
}

TEST_F(RelationTest, ReplacingAnEndMovesTheSegmentBetweenSegmentLists) {
  Tack *a = tack(0, 0), *b = tack(10, 0), *c = tack(20, 0);
  line segment(nullptr, a, b);
  segment.replaceEnd(b, c);
  EXPECT_EQ(segment.end2(), c);
  EXPECT_EQ(b->lines()->count(), 0u);
  EXPECT_EQ(c->findLine(a), &segment);
  segment.replaceEnd(b, a);  // not an end: nothing changes
  EXPECT_EQ(segment.end1(), a);
  EXPECT_EQ(segment.end2(), c);
  {
    // The inner scope forces the destructor to run before the counts are checked again.
    line other(nullptr, a, c);
    EXPECT_EQ(a->lines()->count(), 2u);
  }
  // A destroyed segment leaves its ends' lists.
  EXPECT_EQ(a->lines()->count(), 1u);
  EXPECT_EQ(c->lines()->count(), 1u);
}

TEST_F(RelationTest, ASegmentIsHitAlongItsLengthButNotNearItsEnds) {
  Tack *a = tack(0, 0), *b = tack(200, 0);
  line segment(nullptr, a, b);
  // The reach across the line is strictly less than 10: a click 9 away hits, one exactly 10 away
  // misses.
  EXPECT_TRUE(segment.contains(100, 9));
  EXPECT_FALSE(segment.contains(100, 10));
  EXPECT_FALSE(segment.contains(2, 9));  // the end point takes this click
  EXPECT_TRUE(a->contains(2, 9));
  EXPECT_FALSE(segment.contains(-5, 0));
  EXPECT_TRUE(segment.insideRect(-1, -1, 202, 2));
  // The left edge now lies exactly on the end at x 0; touching the border does not count as
  // inside.
  EXPECT_FALSE(segment.insideRect(0, -1, 202, 2));

  double x, y, w, h;
  line slanted(nullptr, tack(50, 80), tack(10, 20));
  // Stopping on failure keeps the uninitialised outputs from being read. The ends run from high to
  // low, yet the result is the smallest corner, 10 and 20, with positive sizes 50 - 10 = 40 and 80
  // - 20 = 60.
  ASSERT_TRUE(slanted.bounds(x, y, w, h));
  EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({10, 20, 40, 60}));
  slanted.center(x, y);
  EXPECT_EQ(x, 30.0);
  EXPECT_EQ(y, 50.0);
}

// e1 - t1 - t2 - t3 - e2 with a fork f hanging on e2's side through t4.
TEST_F(RelationTest, ColouringOneSegmentColoursTheWholeStringUpToAFork) {
  Box *box = new (design_) Box(0, 0, 0, 10, 10);
  EdgePoint *e1 = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 0, box);
  EdgePoint *e2 = new (design_) EdgePoint(0, nullptr, nullptr, TOP, 1, box);
  SingleTack *t1 = new (design_) SingleTack(0, nullptr, 0, 50, e1, nullptr);
  SingleTack *t2 = new (design_) SingleTack(0, nullptr, 50, 50, t1, nullptr);
  // Its second neighbour is t2, so a walk arriving from t2 must leave through the first neighbour.
  // Always following the second one would turn back here.
  SingleTack *t3 = new (design_) SingleTack(0, nullptr, 100, 50, nullptr, t2);  // reversed
  t1->neighbor2(t2);
  t2->neighbor2(t3);
  t3->neighbor1(e2);
  line s1(nullptr, e1, t1), s2(nullptr, t1, t2), s3(nullptr, t2, t3), s4(nullptr, t3, e2);
  ForkedTack *fork = new (design_) ForkedTack(0, nullptr, 0, 200, nullptr);
  // t4 links the fork to e1, so e1 carries both s1 and s5 and belongs to two strings.
  SingleTack *t4 = new (design_) SingleTack(0, nullptr, 0, 100, fork, e1);
  line s5(nullptr, e1, t4), s6(nullptr, t4, fork);

  // Starting in the middle shows that the colour spreads in both directions until it meets an edge
  // point at each end.
  s2.setColor(4);
  for (Graphic *g : std::vector<Graphic *>{&s1, &s2, &s3, &s4, t1, t2, t3, e1, e2}) {
    EXPECT_EQ(g->mycolor(), 4);
  }
  // The string ends at e1, so the colour does not pass over to the other segments starting there.
  for (Graphic *g : std::vector<Graphic *>{&s5, &s6, t4, fork}) EXPECT_EQ(g->mycolor(), 0);

  // Through a point: its first segment colours its string, up to the fork.
  t4->setColor(5);
  EXPECT_EQ(s5.mycolor(), 5);
  EXPECT_EQ(s6.mycolor(), 5);
  EXPECT_EQ(e1->mycolor(), 5);
  EXPECT_EQ(fork->mycolor(), 0);
  // e1 took the latest colour, 5, but s1 on its other string keeps 4.
  EXPECT_EQ(s1.mycolor(), 4);
  // A fork colours every string that meets it.
  fork->setColor(2);
  EXPECT_EQ(s6.mycolor(), 2);
  EXPECT_EQ(t4->mycolor(), 2);
  // The fork hands the colour on without keeping it.
  EXPECT_EQ(fork->mycolor(), 0);
}

TEST_F(RelationTest, AStringThroughAnUnknownPointEndsTheProgram) {
  Tack *odd = tack(0, 0);
  Tack *other = tack(50, 0);
  line segment(nullptr, odd, other);
  // The ends are plain tacks, which the walk along a string cannot follow. The statement runs in a
  // child process, so redirecting the messages does not affect other tests; they must go to stderr
  // because the pattern is matched against that.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        segment.setColor(3);
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: Unexpected point while following connection string\n");
}

// gridCells fills two parallel lists, where equal indexes make one cell. Order and duplicates are
// kept, so the tests pin down the exact sequence.
std::vector<std::pair<int, int>> cellsOf(Graphic *graphic) {
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  std::vector<std::pair<int, int>> cells;
  for (uint32_t i = 0; i < columns.count(); ++i) {
    cells.emplace_back(columns.get(int(i)), rows.get(int(i)));
  }
  return cells;
}

TEST_F(RelationTest, SegmentCellsTraceBothShiftedCopies) {
  using Cells = std::vector<std::pair<int, int>>;
  Relation *attribute = new (design_) ExpressAttribute();
  Relation *subtype = new (design_) Inheritance();
  // Horizontal, across one column boundary: the copies lie at y 96.5 and
  // 103.5; the crossing adds the cell left of the boundary.
  line across(attribute, tack(150, 100), tack(250, 100));
  // Each copy gives three entries: its two end cells, then the crossing. Cells are 200 wide, so x
  // 150 is column 0 and x 250 is column 1; repeats are not removed.
  EXPECT_EQ(cellsOf(&across), (Cells{{0, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}}));
  // Close to a row boundary the shift decides: 3.5 stays above it, 4.5 not.
  line nearAttribute(attribute, tack(10, 196), tack(50, 196));
  line nearSubtype(subtype, tack(10, 196), tack(50, 196));
  EXPECT_EQ(cellsOf(&nearAttribute), (Cells{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  // The copy shifted downwards comes first: 196 + 4.5 = 200.5 lies in row 1, while 196 - 4.5 =
  // 191.5 lies in row 0.
  EXPECT_EQ(cellsOf(&nearSubtype), (Cells{{0, 1}, {0, 1}, {0, 0}, {0, 0}}));
  // Vertical: only the end cells and the row crossings.
  line down(attribute, tack(100, 150), tack(100, 450));
  // For each copy, y 150 and 450 give rows 0 and 2, then the boundaries at 200 and 400 add the
  // rows above them, 0 and 1. Row 1, which holds neither end, is listed only thanks to its
  // crossing.
  EXPECT_EQ(cellsOf(&down),
            (Cells{{0, 0}, {0, 2}, {0, 0}, {0, 1}, {0, 0}, {0, 2}, {0, 0}, {0, 1}}));
}

}  // namespace
