/*
 * Checks how a structure finds its attribute slots, either in its own compiled fields or in a
 * separate overflow block, and how references are followed. The fixture builds a domain without a
 * compiled class, activates it and places two objects of it in a data design. The tests then go
 * from attribute to address and back, walk a reference cycle and provoke the fatal messages in
 * child processes.
 */
#include "core/VellStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellTraversal.h"
#include "tests/core/TestSchema.h"

namespace {

using velltest::TestServer;
VellDomain *library(const char *name) { return TestServer::library(name); }

// An entity without compiled class of its own: its attributes n (int) and
// next (a reference to another Thing) live in the overflow block.
class Structures : public ::testing::Test {
 protected:
  // "next" refers to the domain itself, so it can be added only once thing_ exists. The attributes
  // come before activate() and the objects after it, so that their overflow blocks have room for
  // both.
  void SetUp() override {
    TestServer::start();
    schema_ = new VellDesign();
    schema_->setName("structure_test");
    VellDomain *intDomain = library("int");
    thing_ = new (schema_->dflt_section()) VellDomain("Thing", library("VellStructure"));
    thing_->addAttribute("n", intDomain);
    thing_->addAttribute("next", thing_);
    thing_->activate();
    ASSERT_TRUE(thing_->isActive());
    data_ = new VellDesign();
    a_ = new (data_->dflt_section(), thing_) VellStructure();
    b_ = new (data_->dflt_section(), thing_) VellStructure();
    ASSERT_NE(a_->overflowBlock(), nullptr);
    n_ = thing_->findAttribute("n");
    next_ = thing_->findAttribute("next");
    ASSERT_TRUE(n_ && next_ && n_->isOverflow());
  }
  // The data goes before the schema, because a_ and b_ belong to a domain that lives in schema_.
  // The server stops last.
  void TearDown() override {
    delete data_;
    delete schema_;
    TestServer::stop();
  }

  VellDesign *schema_ = nullptr;
  VellDesign *data_ = nullptr;
  VellDomain *thing_ = nullptr;
  VellStructure *a_ = nullptr, *b_ = nullptr;
  VellAttribute *n_ = nullptr, *next_ = nullptr;
};

TEST_F(Structures, OverflowAttributesLiveInTheBlock) {
  EXPECT_TRUE(a_->putInteger(3, "n", 0));
  EXPECT_EQ(a_->getInteger("n", 0), 3);
  // An overflow offset counts from the start of the block, not from the object.
  EXPECT_EQ(a_->slotAddress(n_, 0), static_cast<char *>(a_->overflowBlock()) + n_->offset());
  EXPECT_TRUE(vellIsSharedNullSlot(a_->slotAddress(nullptr, 0)));
}

TEST_F(Structures, VisitAppendsReferencedObjectsOnceInATraversal) {
  ASSERT_TRUE(a_->putObject(b_, "next", 0));
  ASSERT_TRUE(b_->putObject(a_, "next", 0));
  ListOfVellObject list(0);
  {
    // The guard has a scope of its own, so the traversal has ended before the list is checked.
    VellTraversalGuard traversal;
    a_->visitReferences(thing_, &list, 5, true, false);
  }
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.get(0), b_);
  EXPECT_EQ(list.get(1), a_);  // b refers back to a, which was visited once
}

// A loose object is not in a design, so the list itself serves as the record of what was visited:
// it is skipped with the list that holds it and not with the empty one.
TEST_F(Structures, ANonPersistentStructureInTheListIsNotVisitedAgain) {
  VellStructure loose;
  ListOfVellObject list(0);
  list.add(&loose);
  EXPECT_TRUE(vellSkipVisited(&loose, &list, false));
  ListOfVellObject other(0);
  EXPECT_FALSE(vellSkipVisited(&loose, &other, false));
}

// The address lies outside the object's own memory, so it matches no compiled offset, and
// getAttribute() ends the process instead of answering null.
TEST_F(Structures, AnAddressInsideTheOverflowBlockNamesNoAttribute) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        a_->getAttribute(a_->slotAddress(n_, 0));
      },
      ::testing::ExitedWithCode(1),
      "VellStructure::getAttribute\\(void \\*slotAddress\\): domain Thing does not have a "
      "attribute at offset");
}

TEST_F(Structures, ACompiledSlotAddressNamesItsAttribute) {
  // A domain is itself a structure with compiled slots ("name" among them).
  VellObject *object = thing_;
  VellDomain *meta = object->domain();
  ASSERT_NE(meta, nullptr);
  VellAttribute *name = meta->findAttribute("name");
  ASSERT_NE(name, nullptr);
  ASSERT_FALSE(name->isOverflow());
  void *slot = object->slotAddress(name, 0);
  // For a compiled attribute the offset counts from the VellObject part, which is why `object` is
  // used here and not thing_. getAttribute() then reverses the step.
  EXPECT_EQ(slot, reinterpret_cast<char *>(object) + name->offset());
  EXPECT_EQ(object->getAttribute(slot), name);
}

// `loose` was made without a design or domain, so it has no overflow block in which the slot of n
// could lie.
TEST_F(Structures, OverflowAttributesNeedAPersistentObject) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VellStructure loose;
        loose.slotAddress(n_, 0);
      },
      ::testing::ExitedWithCode(1),
      "VellStructure::slotAddress\\(VellAttribute \\*, unsigned\\): 'VellStructure' objects "
      "must be persistent to access 'n'");
}

}  // namespace
