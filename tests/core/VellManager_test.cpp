// Managers and external references.
#include "core/VellManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellMarker.h"
#include "core/VellObject.h"

namespace vellobjtest {
VellDesign *schemaDesign();
VellDesign *newDesign(const char *name);
VellObject *newObject(VellDesign *design, const char *domain);
void startRecording();
std::string recorded();
void stopRecording();
}  // namespace vellobjtest

namespace {

using vellobjtest::newDesign;
using vellobjtest::newObject;

class VellManagerTest : public ::testing::Test {
 protected:
  // Both designs are made afresh for each test. External records find the second one by its name,
  // so the name given here must match the one used in the records.
  void SetUp() override {
    vellobjtest::startRecording();  // the schema's generation warnings too
    vellobjtest::schemaDesign();
    data = newDesign("managertest_data");
    target = newDesign("managertest_target");
  }
  // Target goes first, while slots of data may still point to it or to its objects, as they do
  // after a record has been resolved.
  void TearDown() override {
    delete target;
    delete data;
    vellobjtest::stopRecording();
  }
  VellDesign *data = nullptr;
  VellDesign *target = nullptr;
};

// The child reports through its exit status, because a failed expectation inside it would not
// reach the parent process.
TEST(VellManagerDeathTest, NewKindsCountFromSix) {
  // In a child process, whose counter nothing else has advanced.
  EXPECT_EXIT(
      {
        int first = VellManager::newKind();
        int second = VellManager::newKind();
        std::exit(first == 6 && second == 7 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Two managers of the same kind are chained on purpose. Lookup returns the first match, and
// removal takes out just that one: after removing kSubstitute the chain is second, third, and the
// same lookup now gives third.
TEST_F(VellManagerTest, TheChainFindsAppendsAndRemovesByKind) {
  VellObject *object = newObject(data, "Foo");
  auto *first = new VellSubstituteManager(nullptr);
  auto *second = new VellCopyManager(nullptr);
  auto *third = new VellSubstituteManager(object);
  object->addManager(first);
  object->addManager(second);
  object->addManager(third);
  EXPECT_EQ(object->managers(), first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, third);
  EXPECT_EQ(object->findManager(VellManager::kSubstitute), first);
  EXPECT_EQ(object->findManager(VellManager::kExternal), nullptr);
  object->removeManager(VellManager::kSubstitute);
  EXPECT_EQ(object->findManager(VellManager::kSubstitute), third);
  EXPECT_EQ(object->managers(), second);

  VellObject *copy = newObject(data, "Foo");
  EXPECT_EQ(copyOf(object), nullptr);
  // The object already has a copy manager, holding null until now. setCopy fills that one instead
  // of appending another, so the lookup by kind still returns second.
  setCopy(object, copy);
  EXPECT_EQ(copyOf(object), copy);
  EXPECT_EQ(object->findManager(VellManager::kCopy), second);
}

// The record's arguments are the attribute, the design name, the OID looked for and the index.
// With OID 0 there is no object to search for, so the result is the named design, which is itself
// a VellObject.
TEST_F(VellManagerTest, AZeroOidResolvesToTheDesignItself) {
  VellObject *holder = newObject(data, "Bar");
  VellAttribute *home = holder->getAttribute("home");
  ASSERT_NE(home, nullptr);
  VellExternal record(home, "managertest_target", 0, 0);
  ASSERT_TRUE(holder->putValue(home, 0, &record, &vellExternalType));
  EXPECT_EQ(holder->getObject("home", 0), static_cast<VellObject *>(target));
}

// Follows one reference through its states: marked unresolved in the slot, bound once it has been
// read, marked again when its record changes, and left alone when the slot has meanwhile been
// given something else.
TEST_F(VellManagerTest, ChangingABoundRecordUnresolvesOnlyTheSlotItFilled) {
  VellObject *holder = newObject(data, "Bar");
  VellObject *remote = newObject(target, "Foo");
  remote->setOid(3);
  VellAttribute *ref = holder->getAttribute("ref");
  VellExternal given(ref, "managertest_target", 3, 0);
  ASSERT_TRUE(holder->putValue(ref, 0, &given, &vellExternalType));
  VellExternal *record = holder->findExternal(ref, 0);
  ASSERT_NE(record, nullptr);
  // The holder keeps its own copy of the record, which is why one on the stack can be passed in.
  EXPECT_NE(record, &given);
  EXPECT_EQ(record->boundSlot(), nullptr);
  EXPECT_EQ(record->target(), remote);  // looked up, not stored
  EXPECT_TRUE(holder->isUnresolved(ref, 0));

  // Reading the slot does what target() did not: it stores the object found in the slot and binds
  // the record to that slot.
  EXPECT_EQ(holder->getObject(ref, 0), remote);
  EXPECT_NE(record->boundSlot(), nullptr);
  EXPECT_EQ(record->target(), remote);
  // The name is the same as before, yet setting it still drops the binding and puts the marker
  // back, so the next read looks the object up again.
  record->setDesignName("managertest_target");
  EXPECT_TRUE(holder->isUnresolved(ref, 0));
  EXPECT_EQ(record->boundSlot(), nullptr);

  // Bound again, then the slot is given another object: unbinding leaves it.
  EXPECT_EQ(holder->getObject(ref, 0), remote);
  VellObject *local = newObject(data, "Foo");
  ASSERT_TRUE(holder->putObject(local, ref, 0));
  // The slot now holds local and not the object this record put there, so the change of OID must
  // not overwrite it with the marker.
  record->setTargetOid(4);
  EXPECT_EQ(holder->getObject(ref, 0), local);
}

// A bound record refers to a slot inside the list's buffer. When the buffer is reallocated the
// record must follow, or a later change would write the marker into memory that has been given up.
TEST_F(VellManagerTest, ElementRecordsFollowTheirSlotWhenTheBufferMoves) {
  VellObject *remote = newObject(target, "Foo");
  remote->setOid(8);
  auto *list = new (data) ListOfVellObject();
  VellObject *local = newObject(data, "Foo");
  list->add(local);
  // Given for index 0, put at index 1: the record takes the index it is put at.
  VellExternal given(nullptr, "managertest_target", 8, 0);
  ASSERT_TRUE(list->putValue(list->elementAttribute(), 1, &given, &vellExternalType));
  EXPECT_EQ(list->get(1), remote);
  VellExternal *record = list->findExternal(list->elementAttribute(), 1);
  ASSERT_NE(record, nullptr);
  void *firstBuffer = list->data();
  // Forty more elements outgrow the first buffer; the assertion after the loop makes sure that it
  // really moved.
  for (int i = 0; i < 40; ++i) list->add(local);
  ASSERT_NE(list->data(), firstBuffer);
  // Setting the same OID again is enough to unbind. The raw buffer is then read directly, because
  // get() would resolve the slot and hide the marker.
  record->setTargetOid(8);
  EXPECT_TRUE(vellIsUnresolved(static_cast<void **>(list->data())[1]));
  EXPECT_EQ(list->get(1), remote);
}

TEST_F(VellManagerTest, RecordsKeepTheirOwnDesignName) {
  std::string name = "managertest_target";
  auto *original = new VellExternal(nullptr, name.c_str(), 0, 2);
  // Changing the string and deleting the original leaves the copy with nothing but its own text to
  // rely on.
  name.assign("something else entirely, long enough to move");
  VellExternal copy(*original);
  delete original;
  EXPECT_STREQ(copy.designName(), "managertest_target");
  EXPECT_EQ(copy.index(), 2u);
  EXPECT_EQ(copy.boundSlot(), nullptr);
  EXPECT_EQ(copy.next, nullptr);
  EXPECT_EQ(copy.target(), static_cast<VellObject *>(target));
}

}  // namespace

namespace {

// All bits set differs from null, so an empty slot and an unresolved one stay distinct. The slot
// test also accepts a null slot address and answers false.
TEST(VellMarker, TheMarkerIsAllBitsSetAndOnlyItTestsAsUnresolved) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vellUnresolvedMarker()), ~uintptr_t{0});
  void *slot = nullptr;
  EXPECT_FALSE(vellSlotIsUnresolved(&slot));
  EXPECT_FALSE(vellSlotIsUnresolved(nullptr));
  vellMarkUnresolved(&slot);
  EXPECT_TRUE(vellSlotIsUnresolved(&slot));
  EXPECT_TRUE(vellIsUnresolved(slot));
  int value = 0;
  EXPECT_FALSE(vellIsUnresolved(&value));
  EXPECT_FALSE(vellIsUnresolved(nullptr));
}

}  // namespace
