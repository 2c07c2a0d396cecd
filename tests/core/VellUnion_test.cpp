/*
 * Tests a select value, which holds one of several member types at a time in one shared buffer.
 * The fixture declares the select domain in a schema design and creates one value of it in a
 * separate data design, so every test starts with nothing selected. The tests then drive that
 * value through puts, selections, a copy and object searches. They check the selected attribute
 * together with the stored bytes, because a change of member has to update both.
 */
#include "core/VellUnion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellStructure.h"
#include "core/VellValueTypes.h"
#include "tests/core/TestSchema.h"

namespace {

using velltest::TestServer;
VellDomain *library(const char *name) { return TestServer::library(name); }

// A select of an int, a double and a bit string, built at run time in a
// schema design, and one select value of it in a data design.
class SelectValue : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServer::start();
    schema_ = new VellDesign();
    schema_->setName("union_test");
    intDomain_ = library("int");
    doubleDomain_ = library("double");
    binaryDomain_ = library("BINARY");
    ASSERT_TRUE(intDomain_ && doubleDomain_ && binaryDomain_);
    select_ = new (schema_->dflt_section()) VellDomain("Choice", library("VellUnion"));
    select_->addAttribute("i", intDomain_);
    select_->addAttribute("d", doubleDomain_);
    select_->addAttribute("b", binaryDomain_);
    select_->addAttribute("e", library("VellStructure"));
    // All four members are added before activation, and the value is created only after the domain
    // reports itself active.
    select_->activate();
    ASSERT_TRUE(select_->isActive());
    data_ = new VellDesign();
    value_ = new (data_->dflt_section(), select_) VellUnion();
    ASSERT_EQ(value_->design(), data_);
    i_ = select_->findAttribute("i");
    d_ = select_->findAttribute("d");
    b_ = select_->findAttribute("b");
    e_ = select_->findAttribute("e");
    ASSERT_TRUE(i_ && d_ && b_ && e_);
  }
  void TearDown() override {
    // The data design goes first, while the select domain its value was built from still exists.
    // The server stops last because the member domains come from its library.
    delete data_;
    delete schema_;
    TestServer::stop();
  }
  // Reads the raw buffer to its full size instead of using a getter, so bytes left over from an
  // earlier member show up even if the current one is narrower.
  bool valueIsZero() {
    const unsigned char *bytes = static_cast<const unsigned char *>(value_->value());
    for (size_t k = 0; k < VellUnion::kValueSize; ++k) {
      if (bytes[k]) return false;
    }
    return true;
  }

  // The null initializers matter: a failed ASSERT in SetUp returns early, yet TearDown still runs,
  // and deleting a null pointer does nothing.
  VellDesign *schema_ = nullptr;
  VellDesign *data_ = nullptr;
  VellDomain *intDomain_ = nullptr, *doubleDomain_ = nullptr, *binaryDomain_ = nullptr;
  VellDomain *select_ = nullptr;
  VellUnion *value_ = nullptr;
  VellAttribute *i_ = nullptr, *d_ = nullptr, *b_ = nullptr, *e_ = nullptr;
};

TEST_F(SelectValue, StartsEmptyWithOneValueAddressForEveryMember) {
  EXPECT_EQ(value_->selected(), nullptr);
  EXPECT_TRUE(valueIsZero());
  EXPECT_EQ(value_->slotAddress(i_, 0), value_->value());
  EXPECT_EQ(value_->slotAddress(d_, 3), value_->value());
  EXPECT_EQ(value_->slotAddress(nullptr, 0), value_->value());
  EXPECT_EQ(VellUnion::lastSlotAddress(), value_->value());
  // The cast picks the void pointer overload; a bare nullptr would be ambiguous with the const
  // char pointer one.
  EXPECT_EQ(value_->getAttribute(static_cast<void *>(nullptr)), nullptr);
  EXPECT_GE(VellUnion::kValueSize, sizeof(BINARY));
}

TEST_F(SelectValue, PuttingAMemberSelectsIt) {
  // Resets the flag after the fixture's own changes, so that the check below can only pass because
  // of the put.
  data_->setModified(false);
  EXPECT_TRUE(value_->putInteger(7, i_, 0));
  EXPECT_TRUE(data_->isModified());
  EXPECT_EQ(value_->selected(), i_);
  EXPECT_EQ(value_->getAttribute(static_cast<const char *>(nullptr)), i_);
  EXPECT_EQ(value_->getInteger(0), 7);
  EXPECT_EQ(value_->getAttribute(static_cast<void *>(&data_)), i_);  // whatever the address

  // The member already selected keeps its value; another one clears it.
  EXPECT_TRUE(value_->selectTypeNamed("I"));
  // "I" matched the member added as "i", so the lookup ignores case, and the 7 survived the
  // reselection.
  EXPECT_EQ(value_->getInteger(0), 7);
  EXPECT_TRUE(value_->selectType(i_));
  EXPECT_EQ(value_->getInteger(0), 7);
  EXPECT_TRUE(value_->selectType(d_));
  EXPECT_EQ(value_->selected(), d_);
  EXPECT_TRUE(valueIsZero());

  EXPECT_TRUE(value_->putDouble(2.5, d_, 0));
  for (const char *clear : {"$", "NULL", static_cast<const char *>(nullptr)}) {
    // Puts 2.5 again in each round; otherwise the second and third ways of clearing would start
    // from an already empty value and prove nothing.
    EXPECT_TRUE(value_->putDouble(2.5, d_, 0));
    EXPECT_TRUE(value_->selectTypeNamed(clear));
    EXPECT_EQ(value_->selected(), nullptr);
    EXPECT_TRUE(valueIsZero());
  }
}

TEST_F(SelectValue, UnknownMembersAreRefusedAndChangeNothing) {
  ASSERT_TRUE(value_->putInteger(3, i_, 0));
  EXPECT_FALSE(value_->selectTypeNamed("missing"));
  EXPECT_EQ(value_->selected(), i_);
  EXPECT_EQ(value_->getInteger(0), 3);
  VellAttribute stranger;
  EXPECT_FALSE(value_->selectType(&stranger));
  EXPECT_EQ(value_->selected(), i_);
  EXPECT_EQ(value_->getInteger(0), 3);
}

// A bit string member owns memory: changing the member or deleting the
// value frees it exactly once (the sanitizer build checks both).
TEST_F(SelectValue, BitStringMembersAreDestroyedOnEveryChange) {
  BINARY bits;
  bits.fromText("0AC1");
  ASSERT_TRUE(value_->putBinary(bits, b_, 0));
  EXPECT_EQ(value_->selected(), b_);
  EXPECT_EQ(value_->getBinary(0), bits);
  EXPECT_TRUE(value_->selectType(i_));
  EXPECT_TRUE(valueIsZero());
  EXPECT_TRUE(value_->putBinary(bits, b_, 0));
  EXPECT_TRUE(value_->putInteger(4, i_, 0));
  EXPECT_EQ(value_->getInteger(0), 4);
  // Leaves a bit string selected, so the copy below has one to duplicate and TearDown deletes a
  // value that still owns memory.
  EXPECT_TRUE(value_->putBinary(bits, b_, 0));

  // A copy has a bit string of its own.
  {
    VellUnion copy(*value_);
    EXPECT_EQ(copy.selected(), b_);
    EXPECT_EQ(*static_cast<BINARY *>(copy.value()), bits);
    // Equal bits at different addresses show a deep copy. With a shared buffer, both destructors
    // would free the same memory.
    EXPECT_NE(static_cast<BINARY *>(copy.value())->data(),
              static_cast<BINARY *>(value_->value())->data());
  }
  // The copy is destroyed by now, so this shows that its destructor left the original's bits
  // alone.
  EXPECT_EQ(value_->getBinary(0), bits);
}

TEST_F(SelectValue, AFailedPutKeepsMemberAndValue) {
  ASSERT_TRUE(value_->putInteger(9, i_, 0));
  // A select value is not a structure: the entity member refuses it.
  EXPECT_FALSE(value_->putObject(value_, e_, 0));
  EXPECT_EQ(value_->selected(), i_);
  EXPECT_EQ(value_->getInteger(0), 9);

  BINARY bits;
  bits.fromText("3B8");
  // Repeats the refusal with a member that owns memory: a put that destroyed the old member before
  // checking the new object would lose these bits.
  ASSERT_TRUE(value_->putBinary(bits, b_, 0));
  EXPECT_FALSE(value_->putObject(value_, e_, 0));
  EXPECT_EQ(value_->selected(), b_);
  EXPECT_EQ(value_->getBinary(0), bits);
}

TEST_F(SelectValue, AnObjectMemberIsVisitedAsAReference) {
  auto *target = new (data_) VellStructure();
  ASSERT_TRUE(value_->putObject(target, e_, 0));
  EXPECT_EQ(value_->selected(), e_);
  EXPECT_EQ(value_->getObject(0), target);
  ListOfVellObject *found = value_->findObjects(library("VellStructure"), nullptr, 0, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 1u);
  EXPECT_EQ(found->get(0), target);
  delete found;

  // Nothing is visited once another member is selected.
  ASSERT_TRUE(value_->selectType(i_));
  // A search without hits still returns a list, an empty one, which the caller must delete as
  // well.
  found = value_->findObjects(library("VellStructure"), nullptr, 0, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 0u);
  delete found;
}

}  // namespace
