// Object cursors: walking order and filters, stepping both ways, visited
// forms, and the repairs that keep a cursor valid while objects, extents,
// sections and designs go.
#include "core/VellCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellExtent.h"
#include "core/VellObject.h"
#include "core/VellTraversal.h"

namespace vellobjtest {
VellDesign *schemaDesign();
VellDomain *domainNamed(const char *name);
// The caller owns the design and has to delete it.
VellDesign *newDesign(const char *name);
VellObject *newObject(VellDesign *design, const char *domain);
void startRecording();
std::string recorded();
void stopRecording();
}  // namespace vellobjtest

namespace {

using vellobjtest::domainNamed;
using vellobjtest::newDesign;
using vellobjtest::newObject;
using Objects = std::vector<VellObject *>;

// Six data objects in three extents; answers them in walking order (the
// newest extent first: Baz, then Bar, then Foo).
Objects populate(VellDesign *design) {
  // The making order is mixed on purpose: foo3 comes last but joins the Foo extent that already
  // exists, behind foo2. The walk therefore follows extents, not the time of making.
  VellObject *foo1 = newObject(design, "Foo");
  VellObject *foo2 = newObject(design, "Foo");
  VellObject *bar = newObject(design, "Bar");
  VellObject *baz1 = newObject(design, "Baz");
  VellObject *baz2 = newObject(design, "Baz");
  VellObject *foo3 = newObject(design, "Foo");
  return {baz1, baz2, bar, foo1, foo2, foo3};
}

// Walks from where the cursor stands to its end, without rewinding. On a cursor that has already
// moved it gives only the rest.
Objects walk(VellCursor &cursor) {
  Objects seen;
  while (VellObject *object = cursor.next()) seen.push_back(object);
  return seen;
}

VellObject *inSection(VellDesignSection *section, const char *domain) {
  return domainNamed(domain)->createObjectIn(section, 0);
}

// Gives each test a fresh design `d` with six objects in its default section and one more in the
// header section, which a walk of the design leaves out unless the kind filter admits it.
class VellCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vellobjtest::schemaDesign();
    // Recording starts before the design is made, so the check in TearDown covers the making as
    // well.
    vellobjtest::startRecording();
    d = design("cursortest");
    Objects order = populate(d);
    baz1 = order[0];
    baz2 = order[1];
    bar = order[2];
    foo1 = order[3];
    foo2 = order[4];
    foo3 = order[5];
    header = inSection(d->header_section(), "Baz");
  }
  void TearDown() override {
    // Only designs are deleted here, newest first. Objects, extents and sections go with them, so
    // a test may delete some of those itself without telling the fixture.
    for (auto it = designs.rbegin(); it != designs.rend(); ++it) delete *it;
    // Read after the deletions, so that whatever they record counts too.
    EXPECT_EQ(vellobjtest::recorded(), "");
    vellobjtest::stopRecording();
  }
  // Makes a design that TearDown deletes. A test that deletes its design itself must call
  // newDesign instead, or the design would be deleted twice.
  VellDesign *design(const char *name) {
    designs.push_back(newDesign(name));
    return designs.back();
  }
  // Built from the members at the time of the call, so a test that deletes an object must take the
  // order before that.
  Objects dataOrder() const { return {baz1, baz2, bar, foo1, foo2, foo3}; }

  std::vector<VellDesign *> designs;
  VellDesign *d = nullptr;
  VellObject *foo1, *foo2, *bar, *baz1, *baz2, *foo3, *header;
};

TEST_F(VellCursorTest, WalksSectionsAndExtentsInOrderUnderEachFilter) {
  struct Case {
    const char *name;
    void (*set)(VellCursor &);
    // Positions in dataOrder(); 6 is the header object, 7 the schema list in
    // the system section (made first, with the design).
    std::vector<int> expected;
  };
  // Bar is a subtype of Foo, so the filter with subtypes finds position 2 besides 3, 4 and 5, and
  // the exact one leaves it out. Without a kind filter only data sections are walked; kind 0
  // admits every section and kind 2 the header.
  const Case cases[] = {
      {"design", [](VellCursor &) {}, {0, 1, 2, 3, 4, 5}},
      {"with subtypes", [](VellCursor &c) { c.domain(domainNamed("Foo")); }, {2, 3, 4, 5}},
      {"exact", [](VellCursor &c) { c.domainExact(domainNamed("Foo")); }, {3, 4, 5}},
      {"exact on a subtype", [](VellCursor &c) { c.domainExact(domainNamed("Bar")); }, {2}},
      {"any kind", [](VellCursor &c) { c.sectionKind(0); }, {7, 0, 1, 2, 3, 4, 5, 6}},
      {"header kind", [](VellCursor &c) { c.sectionKind(2); }, {6}},
      {"any kind, one domain",
       [](VellCursor &c) {
         // The two filters work together: all sections are open, but only the Baz objects in them
         // are given, the header's among them.
         c.sectionKind(0);
         c.domain(domainNamed("Baz"));
       },
       {0, 1, 6}},
      {"a domain without objects", [](VellCursor &c) { c.domain(domainNamed("Layout")); }, {}},
  };
  Objects all = dataOrder();
  // The header object has to be added first and the system object second, since the table names
  // them as positions 6 and 7.
  all.push_back(header);
  // The table counts on exactly one object in the system section and, below, on that section being
  // first. These checks stop the test before a wrong assumption shows up as a puzzling walk.
  ASSERT_EQ(d->system_section()->objectCount(), 1);
  all.push_back(d->system_section()->firstExtent()->firstObject());
  ASSERT_EQ(d->firstSection(), d->system_section());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new cursor for each row, so that no filter carries over from the row before.
    VellCursor cursor;
    cursor.traverse(d);
    c.set(cursor);
    Objects expected;
    for (int i : c.expected) expected.push_back(all[size_t(i)]);
    EXPECT_EQ(walk(cursor), expected);
    // Asked after the walk has reached its end: the count follows the filters, not the cursor's
    // position.
    EXPECT_EQ(cursor.extentObjectCount(), int(expected.size()));
  }
}

TEST_F(VellCursorTest, ASectionOrNoDesignBoundsTheWalk) {
  VellCursor cursor;
  cursor.traverse(d->header_section());  // kind filter not applied to it
  EXPECT_EQ(walk(cursor), Objects{header});
  // The cast picks the overload for designs, as a bare null could also mean a section.
  cursor.traverse(static_cast<VellDesign *>(nullptr));
  EXPECT_EQ(cursor.next(), nullptr);
  EXPECT_EQ(cursor.extentObjectCount(), 0);
}

TEST_F(VellCursorTest, TheSchemaFilterAdmitsSectionsOfThatSchemaOnly) {
  VellDesign *governing = design("cursortest_schema");
  // Making the section with `d` as its owner is enough to put it into the design's walk, behind
  // the default section.
  auto *second = new VellDesignSection(d, VellDesignSection::kData);
  second->setSchema(governing);
  VellObject *governed = inSection(second, "Foo");
  VellCursor cursor;
  cursor.traverse(d);
  cursor.schema(governing);
  EXPECT_EQ(walk(cursor), Objects{governed});
  // Taking the filter away also starts the walk again: the cursor stood at its end, and no rewind
  // is needed before the next walk.
  cursor.schema(nullptr);
  Objects everything = dataOrder();
  everything.push_back(governed);
  EXPECT_EQ(walk(cursor), everything);
}

TEST_F(VellCursorTest, SteppingBackwardsAndPastTheEnds) {
  VellCursor cursor;
  cursor.traverse(d);
  EXPECT_EQ(cursor.previous(), nullptr);  // before the start
  EXPECT_EQ(walk(cursor).size(), 6u);
  EXPECT_TRUE(cursor.isAtEnd());
  // Asked twice, because a cursor at its end must stay there and not begin anew.
  EXPECT_EQ(cursor.next(), nullptr);
  EXPECT_EQ(cursor.next(), nullptr);

  Objects backwards;
  while (VellObject *object = cursor.previous()) backwards.push_back(object);
  // Stepping back from the end gives the last object first, so the whole walk appears in reverse
  // with none missing at the turn.
  Objects expected = dataOrder();
  EXPECT_EQ(backwards, Objects(expected.rbegin(), expected.rend()));
  // Before the start again: the walk begins anew.
  EXPECT_FALSE(cursor.isAtEnd());
  EXPECT_EQ(cursor.next(), baz1);

  cursor.rewind();
  EXPECT_EQ(walk(cursor), expected);
}

TEST_F(VellCursorTest, NextExtentPassesOverTheRestOfTheExtentUnderTheFilters) {
  VellCursor cursor;
  cursor.traverse(d);
  EXPECT_EQ(cursor.nextExtent(), baz1);  // from before the start: the first
  EXPECT_EQ(cursor.nextExtent(), bar);   // baz2 passed over
  EXPECT_EQ(cursor.next(), foo1);
  EXPECT_EQ(cursor.nextExtent(), nullptr);  // foo2 and foo3: the last extent
  EXPECT_TRUE(cursor.isAtEnd());
  EXPECT_EQ(cursor.nextExtent(), nullptr);

  // Into the next admitted section, and past extents the domain leaves out.
  cursor.traverse(d);
  cursor.sectionKind(0);
  cursor.domain(domainNamed("Baz"));
  EXPECT_EQ(cursor.next(), baz1);
  // Passes over baz2 and the Bar and Foo extents, then goes on into the header section.
  EXPECT_EQ(cursor.nextExtent(), header);
  EXPECT_EQ(cursor.nextExtent(), nullptr);

  // A cursor moved on by a departure answers the object it was moved to.
  VellCursor moved;
  moved.traverse(d);
  ASSERT_EQ(moved.next(), baz1);
  delete baz1;
  baz1 = nullptr;
  // The deletion put the cursor on baz2 without answering it, so this call must give baz2 and not
  // pass over its extent. The next call moves on as usual.
  EXPECT_EQ(moved.nextExtent(), baz2);
  EXPECT_EQ(moved.nextExtent(), bar);
}

TEST_F(VellCursorTest, UnvisitedAndVisitedFormsFollowTheTraversalGeneration) {
  // Must live until the end of the test, since the marks count as visited only while they match
  // the current traversal generation.
  VellTraversalGuard traversal;
  ASSERT_TRUE(traversal.started());
  Objects marked = {baz1, bar, foo2};
  for (VellObject *object : marked) object->setVisitMark(traversalGeneration());
  VellCursor cursor;
  cursor.traverse(d);
  Objects unvisited;
  while (VellObject *object = cursor.nextUnvisited()) unvisited.push_back(object);
  EXPECT_EQ(unvisited, (Objects{baz2, foo1, foo3}));
  cursor.rewind();
  Objects visited;
  while (VellObject *object = cursor.nextVisited()) visited.push_back(object);
  // Exactly the objects marked above come back, which also shows that nextUnvisited did not mark
  // those it answered.
  EXPECT_EQ(visited, marked);
}

TEST_F(VellCursorTest, DeletingObjectsUnderACursorNeitherSkipsNorRepeats) {
  struct Case {
    const char *name;
    int standOn;               // position in the walk
    std::vector<int> deleted;  // deleted in this order while standing there
  };
  // In the last row the cursor stands on foo2. Deleting foo2 moves it on to foo3, and deleting
  // foo1 behind it must not disturb that, so only foo3 remains. In the row with the whole extent,
  // the cursor is moved to baz2, which then goes too, and the walk continues at bar.
  const Case cases[] = {
      {"the current one", 3, {3}},
      {"two in a row", 3, {3, 4}},
      {"the last of its extent", 1, {1}},
      {"a whole extent one by one", 0, {0, 1}},
      {"the last object", 5, {5}},
      {"a neighbour, not the current", 3, {4}},
      {"the current, then the one before", 4, {4, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a design of its own, as the deletions would spoil it for the next. It is the
    // newest one, so designs.back() finds it below.
    Objects order = populate(design(c.name));
    VellCursor cursor;
    cursor.traverse(designs.back());
    VellObject *at = nullptr;
    // The first next() gives position 0, so reaching position n takes n + 1 calls.
    for (int i = 0; i <= c.standOn; ++i) at = cursor.next();
    ASSERT_EQ(at, order[size_t(c.standOn)]);
    for (int i : c.deleted) delete order[size_t(i)];
    Objects expected;
    // What should remain is whatever lies behind the standing position and was not deleted.
    // Deleted objects are left out by index, so their pointers are never followed.
    for (int i = c.standOn + 1; i < int(order.size()); ++i)
      if (std::find(c.deleted.begin(), c.deleted.end(), i) == c.deleted.end())
        expected.push_back(order[size_t(i)]);
    EXPECT_EQ(walk(cursor), expected);
  }
}

TEST_F(VellCursorTest, MovingObjectsAwayKeepsTheWalkComplete) {
  VellDesign *other = design("cursortest_other");
  VellCursor cursor;
  cursor.traverse(d);
  Objects seen;
  // Move every object away the moment it is met; none is skipped or met
  // twice, and the moved ones are not followed into the other design.
  while (VellObject *object = cursor.next()) {
    seen.push_back(object);
    // The object leaves the extent the cursor is standing in, so the cursor has to be moved to the
    // next one before the loop asks for it.
    VellExtent::moveToDesign(object, other);
  }
  EXPECT_EQ(seen, dataOrder());
  // With its objects gone, no extent is left behind in the section either.
  EXPECT_EQ(d->dflt_section()->firstExtent(), nullptr);
}

TEST_F(VellCursorTest, DeletingAnExtentMovesTheCursorToTheNextExtent) {
  VellCursor cursor;
  cursor.traverse(d);
  ASSERT_EQ(cursor.next(), baz1);
  delete baz1->extent();  // takes baz1 and baz2
  EXPECT_EQ(cursor.next(), bar);
  EXPECT_EQ(cursor.next(), foo1);

  VellCursor last;
  last.traverse(d);
  last.domain(domainNamed("Foo"));
  // Passes bar first, since the filter lets subtypes through, and stops on foo1.
  while (last.next() != foo1) {
  }
  // Foo's extent is the last one, so there is no next extent and the cursor goes to its end.
  delete foo1->extent();
  EXPECT_EQ(last.next(), nullptr);
  EXPECT_TRUE(last.isAtEnd());
}

TEST_F(VellCursorTest, ASectionLeavingItsDesignMovesCursorsToTheNextSection) {
  auto *second = new VellDesignSection(d, VellDesignSection::kData);
  VellObject *later = inSection(second, "Baz");
  VellDesign *other = design("cursortest_section_target");
  VellCursor cursor;
  cursor.traverse(d);
  ASSERT_EQ(cursor.next(), baz1);
  // Bound to the one section, unlike the cursor above, which walks the whole design.
  VellCursor only;
  only.traverse(d->dflt_section());
  ASSERT_EQ(only.next(), baz1);

  // The section lives on with its objects, but in another design. The design's cursor goes on in
  // the second section, while the one bound to the section has nothing to continue with and ends.
  d->dflt_section()->setDesign(other);
  EXPECT_EQ(cursor.next(), later);
  EXPECT_EQ(cursor.next(), nullptr);
  EXPECT_EQ(only.next(), nullptr);
}

TEST_F(VellCursorTest, CursorsOnADeletedSectionOrDesignStopWithNothingDangling) {
  // Made with newDesign, because the test deletes it itself and the fixture must not know of it.
  VellDesign *doomed = newDesign("cursortest_doomed");
  newObject(doomed, "Foo");
  newObject(doomed, "Foo");
  auto *extra = new VellDesignSection(doomed, VellDesignSection::kData);
  inSection(extra, "Baz");

  VellCursor byDesign;
  byDesign.traverse(doomed);
  ASSERT_NE(byDesign.next(), nullptr);
  VellCursor bySection;
  bySection.traverse(extra);
  ASSERT_NE(bySection.next(), nullptr);
  VellCursor idle;  // walking the design, not yet started
  idle.traverse(doomed);

  delete extra;
  EXPECT_EQ(bySection.section(), nullptr);
  EXPECT_EQ(bySection.next(), nullptr);
  // A rewind must not bring back the deleted section: the cursor has let go of it for good.
  bySection.rewind();
  EXPECT_EQ(bySection.next(), nullptr);

  delete doomed;
  // The cursor in mid-walk and the one not yet started must both lose the design, since each would
  // otherwise keep a pointer to freed memory.
  for (VellCursor *c : {&byDesign, &idle}) {
    EXPECT_EQ(c->design(), nullptr);
    EXPECT_EQ(c->current(), nullptr);
    EXPECT_EQ(c->next(), nullptr);
    c->rewind();
    EXPECT_EQ(c->next(), nullptr);
    EXPECT_EQ(c->extentObjectCount(), 0);
  }
}

TEST_F(VellCursorTest, LiveCursorsAreListedNewestFirst) {
  // Remembered rather than taken to be null, so that the test also holds when other cursors are
  // alive.
  VellCursor *before = VellCursor::firstLive();
  {
    VellCursor outer;
    VellCursor inner;
    EXPECT_EQ(VellCursor::firstLive(), &inner);
    EXPECT_EQ(inner.nextLive(), &outer);
    EXPECT_EQ(outer.nextLive(), before);
  }
  // Both cursors took themselves off the list when the block ended.
  EXPECT_EQ(VellCursor::firstLive(), before);
}

TEST_F(VellCursorTest, ADomainCursorVisitsTheObjectsGroupedByDomain) {
  VellDomainCursor grouped;
  grouped.cursor().traverse(d);
  grouped.collectDomains();
  // The domains come in the order in which the walk first meets them, each once.
  std::vector<VellDomain *> expected = {domainNamed("Baz"), domainNamed("Bar"), domainNamed("Foo")};
  EXPECT_EQ(grouped.domains(), expected);
  EXPECT_TRUE(grouped.hasDomain(domainNamed("Bar")));
  EXPECT_FALSE(grouped.hasDomain(domainNamed("Layout")));

  std::vector<size_t> sizes;
  while (VellDomain *domain = grouped.nextDomain()) {
    EXPECT_TRUE(grouped.cursor().isExact());
    EXPECT_EQ(grouped.cursor().domain(), domain);
    // nextDomain has already narrowed the cursor to the domain and set it to its start. The filter
    // has to be exact: with subtypes, Foo would count bar as well and give 4 instead of 3.
    sizes.push_back(walk(grouped.cursor()).size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 1, 3}));
  EXPECT_EQ(grouped.nextDomain(), nullptr);
}

}  // namespace
