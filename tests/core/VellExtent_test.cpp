// Extents: sharing, ordering, deletion when empty, moves between designs,
// OID re-entry and deletion of objects while their extent is walked.
#include "core/VellExtent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellObject.h"

namespace vellobjtest {
VellDesign *schemaDesign();
VellDomain *domainNamed(const char *name);
VellDesign *newDesign(const char *name);
VellObject *newObject(VellDesign *design, const char *domain);
VellObject *newFoo(VellDesign *design, int32_t n);
void setOwned(VellObject *foo, VellObject *owned);
void startRecording();
std::string recorded();
void stopRecording();
}  // namespace vellobjtest

namespace {

using vellobjtest::domainNamed;
using vellobjtest::newDesign;
using vellobjtest::newObject;
using vellobjtest::recorded;

// A tiny OID index: (design, handle) -> object.
std::map<std::pair<VellDesign *, uint32_t>, VellObject *> oidIndex;
uint32_t nextFresh = 1000;

class VellExtentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vellobjtest::startRecording();  // the schema's generation warnings too
    vellobjtest::schemaDesign();
    previousOids = vellOidHooks();
    VellOidHooks hooks;
    hooks.remove = [](VellDesign *d, uint32_t oid) { oidIndex.erase({d, oid}); };
    hooks.enter = [](VellDesign *d, uint32_t oid, VellObject *o) {
      return oidIndex.emplace(std::make_pair(d, oid), o).second;
    };
    hooks.fresh = [](VellDesign *) { return nextFresh++; };
    setVellOidHooks(hooks);
    oidIndex.clear();
    a = newDesign("extenttest_a");
    b = newDesign("extenttest_b");
  }
  void TearDown() override {
    delete b;
    delete a;
    setVellOidHooks(previousOids);
    vellobjtest::stopRecording();
  }
  VellOidHooks previousOids;
  VellDesign *a = nullptr;
  VellDesign *b = nullptr;
};

TEST_F(VellExtentTest, ObjectsOfOneDomainInOneSectionShareAnExtentInPlacementOrder) {
  VellObject *first = newObject(a, "Bar");
  VellObject *second = newObject(a, "Bar");
  VellObject *other = newObject(a, "Baz");
  VellExtent *extent = first->extent();
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(second->extent(), extent);
  EXPECT_NE(other->extent(), extent);
  EXPECT_EQ(extent->objectCount(), 2);
  EXPECT_EQ(extent->firstObject(), first);
  EXPECT_EQ(extent->lastObject(), second);
  EXPECT_EQ(first->nextInExtent(), second);
  EXPECT_EQ(second->previousInExtent(), first);
  EXPECT_EQ(extent->section(), a->dflt_section());
  EXPECT_EQ(extent->domain(), domainNamed("Bar"));
  EXPECT_EQ(VellExtent::get(a->dflt_section(), domainNamed("Bar")), extent);
  EXPECT_EQ(VellExtent::get(nullptr, domainNamed("Bar")), nullptr);
}

TEST_F(VellExtentTest, MovingTheLastObjectAwayDeletesItsExtent) {
  VellObject *only = newObject(a, "Baz");
  VellDesignSection *section = a->dflt_section();
  ASSERT_EQ(section->firstExtent(), only->extent());
  a->setModified(false);
  b->setModified(false);
  VellExtent::moveToDesign(only, b);
  EXPECT_EQ(only->design(), b);
  EXPECT_EQ(section->firstExtent(), nullptr);
  EXPECT_TRUE(a->isModified());
  EXPECT_TRUE(b->isModified());
  EXPECT_EQ(only->extent()->domain(), domainNamed("Baz"));

  VellExtent::moveToDesign(only, nullptr);
  EXPECT_FALSE(only->isPersistent());
  EXPECT_EQ(b->dflt_section()->firstExtent(), nullptr);
  delete only;
}

// Objects placed in turn into extents that come and go must each find the
// one extent of their section and domain, never one that has gone.
TEST_F(VellExtentTest, PlacementsInTurnFindTheExtentOfTheirSectionAndDomain) {
  struct Step {
    int design;  // 0: a, 1: b
    const char *domain;
    bool deleteAfter;  // the object goes again, and with it a lone extent
  };
  const Step steps[] = {
      {0, "Bar", true},  {0, "Baz", false}, {0, "Bar", false}, {1, "Bar", true},
      {1, "Bar", false}, {0, "Bar", false}, {0, "Baz", true},  {1, "Baz", false},
  };
  std::map<std::pair<VellDesign *, std::string>, int> expected;
  int step = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(step++);
    VellDesign *design = s.design == 0 ? a : b;
    VellObject *object = newObject(design, s.domain);
    VellExtent *extent = object->extent();
    ASSERT_NE(extent, nullptr);
    EXPECT_EQ(extent->section(), design->dflt_section());
    EXPECT_EQ(extent->domain(), domainNamed(s.domain));
    EXPECT_EQ(extent->objectCount(), (expected[{design, s.domain}] + 1));
    EXPECT_EQ(VellExtent::get(design->dflt_section(), domainNamed(s.domain)), extent);
    if (s.deleteAfter)
      delete object;
    else
      ++expected[{design, s.domain}];
  }
  // Every extent that is left holds exactly the objects that stayed.
  for (VellDesign *design : {a, b}) {
    int extents = 0;
    for (VellExtent *e = design->dflt_section()->firstExtent(); e; e = e->nextInSection()) {
      ++extents;
      EXPECT_EQ(e->objectCount(), (expected[{design, e->domain()->name()}]));
    }
    EXPECT_EQ(extents, 2);
  }
}

TEST_F(VellExtentTest, CursorHooksHearOfLeavingObjectsAndDyingExtents) {
  static std::vector<VellObject *> leaving;
  static std::vector<VellExtent *> dying;
  leaving.clear();
  dying.clear();
  VellExtentHooks saved = VellExtent::hooks();
  VellExtentHooks hooks;
  hooks.objectLeaving = [](VellObject *o, VellExtent *) { leaving.push_back(o); };
  hooks.extentDeleting = [](VellExtent *e) { dying.push_back(e); };
  VellExtent::setHooks(hooks);
  VellObject *first = newObject(a, "Baz");
  newObject(a, "Baz");
  VellExtent::moveToDesign(first, b);
  EXPECT_EQ(leaving, std::vector<VellObject *>{first});
  EXPECT_TRUE(dying.empty());  // an extent left empty by a move holds nothing to repair
  VellDesign *doomed = newDesign("extenttest_hooks");
  VellExtent *extent = newObject(doomed, "Baz")->extent();
  delete doomed;
  EXPECT_NE(std::find(dying.begin(), dying.end(), extent), dying.end());
  VellExtent::setHooks(saved);
}

TEST_F(VellExtentTest, AMoveReentersTheOidAndResolvesAClash) {
  VellObject *resident = newObject(b, "Foo");
  resident->setOid(5);
  VellObject *mover = newObject(a, "Foo");
  mover->setOid(5);
  EXPECT_EQ(oidIndex.count({a, 5}), 1u);
  VellExtent::moveToDesign(mover, b);
  // Reported as a warning, so that the move never ends the program.
  EXPECT_NE(recorded().find("warning: Object with OID already exists in design 'extenttest_b'."),
            std::string::npos)
      << recorded();
  EXPECT_EQ(oidIndex.count({a, 5}), 0u);
  EXPECT_NE(mover->oid(), 5u);
  EXPECT_EQ(oidIndex[std::make_pair(b, mover->oid())], mover);
  EXPECT_EQ(oidIndex[std::make_pair(b, 5u)], resident);
}

TEST_F(VellExtentTest, ObjectsThatDeleteEachOtherLeaveTheExtentConsistent) {
  VellObject *first = vellobjtest::newFoo(a, 1);
  VellObject *second = vellobjtest::newFoo(a, 2);
  VellObject *third = vellobjtest::newFoo(a, 3);
  vellobjtest::setOwned(first, third);
  VellExtent *extent = first->extent();
  delete first;  // takes `third` with it
  EXPECT_EQ(extent->objectCount(), 1);
  EXPECT_EQ(extent->firstObject(), second);
  EXPECT_EQ(extent->lastObject(), second);

  // The same while the extent itself is being deleted with its design.
  VellDesign *doomed = newDesign("extenttest_doomed");
  VellObject *p = vellobjtest::newFoo(doomed, 1);
  VellObject *q = vellobjtest::newFoo(doomed, 2);
  vellobjtest::newFoo(doomed, 3);
  vellobjtest::setOwned(p, q);
  p->setOid(40);
  q->setOid(41);
  ASSERT_EQ(oidIndex.count({doomed, 41}), 1u);
  delete doomed;
  EXPECT_EQ(oidIndex.count({doomed, 40}), 0u);
  EXPECT_EQ(oidIndex.count({doomed, 41}), 0u);
}

TEST_F(VellExtentTest, AnExtentThatHoldsItsOwnDomainLeavesItBeforeDeletingIt) {
  // A schema's own domain type is an object of itself: its extent deletes
  // the very domain whose list it is in.
  VellDesign *doomed = newDesign("extenttest_selfheld");
  VellDesignSection *section = doomed->dflt_section();
  auto *own = new (section) VellDomain();
  VellExtent::moveToSection(own, section, own);
  VellObject *other = vellobjtest::newFoo(doomed, 1);
  VellExtent::moveToSection(other, section, own);
  VellExtent *extent = own->extent();
  ASSERT_EQ(extent->domain(), own);
  ASSERT_EQ(own->firstExtent(), extent);
  ASSERT_EQ(extent->objectCount(), 2);
  int before = section->objectCount();

  delete extent;  // ASan: neither the domain nor the extent is touched after it goes
  EXPECT_EQ(section->objectCount(), before - 2);
  for (VellExtent *e = section->firstExtent(); e; e = e->nextInSection()) EXPECT_NE(e, extent);
  delete doomed;
}

}  // namespace
