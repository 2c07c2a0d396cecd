/*
 * Exercises the element buffer behind the list, set, bag and array classes: how count and capacity
 * change, how gaps open and close, and what null and out-of-range input do. The first tests use
 * free-standing aggregates and compare the buffer with plain vectors, and the death tests run
 * fatal calls in a child process. The registry test walks a table of types in registration order.
 * The last group uses a fixture that starts the test server before it builds two designs and
 * places a list in one of them, so that references across designs, the modified flag and copied
 * texts can be observed.
 */
#include "core/VellAggregate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellStructure.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "tests/core/TestSchema.h"

namespace {

// Only size() elements are copied, so reserved room behind the count does not enter a comparison.
std::vector<int32_t> ints(ListOfInteger &list) {
  return std::vector<int32_t>(list.elements(), list.elements() + list.size());
}

// The caller owns the list and has to delete it. It starts without room and appends one value at a
// time, so three values leave a capacity of 6 (0, then 2, then 6), which the clear test relies on.
ListOfInteger *listOf(std::initializer_list<int32_t> values) {
  auto *list = new ListOfInteger(0);
  for (int32_t v : values) list->add(v);
  return list;
}

TEST(VellAggregate, SizeOpensZeroedGapsAndClosesThem) {
  struct Case {
    std::vector<int32_t> before;
    uint32_t n;
    // Position where elements are opened or closed; -1 stands for the end.
    int index;
    std::vector<int32_t> after;
  } cases[] = {
      {{1, 2}, 5, -1, {1, 2, 0, 0, 0}},
      {{1, 2, 0, 0, 0}, 1, -1, {1}},
      {{1, 2, 3}, 2, 0, {2, 3}},
      {{1, 2}, 4, 1, {1, 0, 0, 2}},
      {{1, 2, 3}, 3, 1, {1, 2, 3}},
      {{1, 2, 3, 4}, 2, 1, {1, 4}},
      {{}, 2, 0, {0, 0}},
  };
  // Growing {1, 2} to 4 at index 1 opens two zeroed elements there and moves the 2 to index 3.
  // Shrinking {1, 2, 3, 4} to 2 at index 1 drops the 2 and the 3. An unchanged count, as in the
  // fifth row, leaves the elements alone and still answers true.
  for (const Case &c : cases) {
    ListOfInteger list(0);
    for (int32_t v : c.before) list.add(v);
    EXPECT_TRUE(list.size(c.n, c.index));
    EXPECT_EQ(ints(list), c.after);
  }
}

TEST(VellAggregate, CapacityGrowthOfAppendsSizeAndPutSlot) {
  // Appends: 2 x capacity + 2.
  VellPtrList pointers(0);
  std::vector<uint32_t> seen;
  // 40 appends pass the capacity of 30 and so reach the fifth growth, to 62.
  int dummy[40];
  for (int &d : dummy) {
    pointers.appendPointer(&d);
    // Records a capacity only when it differs from the last one, so the vector holds the growth
    // steps and not one value per append.
    if (seen.empty() || seen.back() != pointers.capacity()) seen.push_back(pointers.capacity());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 6, 14, 30, 62}));

  // size: from 2 x capacity + 2, doubled until it suffices.
  ListOfInteger list(0);
  // Without a buffer the first candidate is 2, which doubles to 4 and then 8, the first value that
  // holds 7.
  list.size(7, -1);
  EXPECT_EQ(list.capacity(), 8u);
  // From capacity 8 the first candidate is 2 x 8 + 2 = 18, which already holds 9.
  list.size(9, -1);
  EXPECT_EQ(list.capacity(), 18u);

  // putSlot: from capacity + 1, doubled until it exceeds the index.
  ListOfInteger filled(0);
  // Slots 0 and 1 fit in a first buffer of 2; slot 2 needs more and gets (2 + 1) doubled, 6.
  // putSlot answers the address of the element, and the value is written through it.
  for (uint32_t i = 0; i < 3; ++i) *static_cast<int32_t *>(filled.putSlot(i)) = int32_t(i + 1);
  EXPECT_EQ(filled.size(), 3u);
  EXPECT_EQ(filled.capacity(), 6u);
  EXPECT_EQ(ints(filled), (std::vector<int32_t>{1, 2, 3}));
  // Index 9 turns 6 + 1 into 14. The count jumps from 3 to 10, and a skipped slot such as 5 reads
  // as zero.
  filled.putSlot(9);
  EXPECT_EQ(filled.size(), 10u);
  EXPECT_EQ(filled.capacity(), 14u);
  EXPECT_EQ(filled.get(5), 0);
}

TEST(VellAggregate, ClearKeepsTheBufferCapacityZeroFreesIt) {
  ListOfInteger *list = listOf({1, 2, 3});
  list->clear();
  EXPECT_EQ(list->size(), 0u);
  EXPECT_EQ(list->capacity(), 6u);
  EXPECT_NE(list->data(), nullptr);
  list->add(4).add(5);
  // Lowering the capacity below the count cuts elements off at the end, so {4, 5} keeps only the
  // 4.
  EXPECT_TRUE(list->capacity(1));
  EXPECT_EQ(ints(*list), (std::vector<int32_t>{4}));
  EXPECT_TRUE(list->capacity(0));
  EXPECT_EQ(list->size(), 0u);
  EXPECT_EQ(list->data(), nullptr);
  delete list;
}

TEST(VellAggregate, RemoveAtAndSlotAddressStayInsideTheElements) {
  ListOfInteger *list = listOf({1, 2, 3});
  list->removeAt(1);
  EXPECT_EQ(ints(*list), (std::vector<int32_t>{1, 3}));
  // An index past the count is ignored here, whereas size() ends the process for one.
  list->removeAt(7);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(list->slotAddress(nullptr, 1), list->elements() + 1);
  // Index 2 is just past the last element, although the buffer has room for it. The answer is the
  // address of a zero value elsewhere, so a reader gets null and not leftover buffer content.
  void *outside = list->slotAddress(nullptr, 2);
  EXPECT_NE(outside, list->elements() + 2);
  EXPECT_EQ(*static_cast<int32_t *>(outside), 0);
  delete list;
}

TEST(VellAggregate, PointerAndEnumerationBases) {
  int x = 0, y = 0;
  // A list takes the constructor argument as its capacity, so it starts empty.
  VellPtrList list(3);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.recordSize(), int(sizeof(void *)));
  list.putPointer(nullptr, 0);  // null is ignored by lists
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.appendPointer(nullptr), nullptr);
  // Storing at index 2 of an empty list also opens elements 0 and 1, which hold null.
  list.putPointer(&x, 2);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.findPointer(&x), 2);
  list.insertPointer(&y, 0);
  EXPECT_EQ(list.findPointer(&x), 3);
  EXPECT_EQ(list.findPointer(&y), 0);
  // The pointer is already held, so its index comes back and the count stays at 4.
  EXPECT_EQ(list.addPointerIfAbsent(&y), 0);
  EXPECT_EQ(list.size(), 4u);
  list.removePointer(&x);
  EXPECT_EQ(list.findPointer(&x), -1);
  // Elements 1 and 2 are null at this point, yet a search for null still answers -1.
  EXPECT_EQ(list.findPointer(nullptr), -1);

  // An array takes the argument as its count, so both elements exist from the start.
  VellPtrArray array(2);
  EXPECT_EQ(array.size(), 2u);
  array.putPointer(&x, 1);
  array.putPointer(nullptr, 1);  // arrays store null
  EXPECT_EQ(static_cast<void **>(array.data())[1], nullptr);

  // Reserved enumeration slots hold -1, the null of enumerations, before there is any element.
  VellEnumList values(3);
  const int32_t *raw = static_cast<const int32_t *>(values.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(raw[i], -1);
  EXPECT_EQ(values.recordSize(), 4);
  values.putValue(-1, 0);
  EXPECT_EQ(values.size(), 0u);
  values.putValue(5, 2);  // elements opened by size are 0
  // The address is fetched again because a store may move the buffer.
  raw = static_cast<const int32_t *>(values.data());
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[1], 0);
  EXPECT_EQ(raw[2], 5);
  // The list is now {7, 0, 0, 5}.
  values.insertValue(7, 0);
  EXPECT_EQ(values.findValue(7), 0);
  EXPECT_EQ(values.findValue(5), 3);
  EXPECT_EQ(values.findValue(-1), -1);
  EXPECT_EQ(values.appendValueIfAbsent(5), 3);
  EXPECT_NE(values.appendValue(9), nullptr);
  EXPECT_EQ(values.appendValue(-1), nullptr);
  // Removes both zeros from {7, 0, 0, 5, 9}, which leaves three elements; the -1 before it was
  // refused and added nothing.
  values.removeValue(0);
  EXPECT_EQ(values.size(), 3u);

  VellEnumArray enums(2);
  // An array stores -1 in place, where the list above ignored it.
  enums.putValue(-1, 0);
  EXPECT_EQ(static_cast<int32_t *>(enums.data())[0], -1);
  EXPECT_EQ(enums.size(), 2u);
}

TEST(VellAggregate, AppendSlotGivesAZeroedLastElement) {
  VellEnumBag bag(0);
  // The capacity of 2 follows the append rule, 2 x 0 + 2.
  void *slot = bag.appendSlot();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*static_cast<int32_t *>(slot), 0);
  EXPECT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag.capacity(), 2u);
}

// Index beyond the count: the bounds violation ends the process.
TEST(VellAggregateDeathTest, SizeBeyondTheCountIsABoundsViolation) {
  // The statement runs in a child process and gtest matches what that process writes to stderr, so
  // the message stream has to be set inside the statement.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        ListOfInteger list(0);
        list.add(1).add(2);
        list.size(3, 5);
      },
      ::testing::ExitedWithCode(1), "Bounds violation \\.\\.\\. index\\(5\\) >= size\\(2\\)");
  // The same check covers shrinking: with one element, index 1 is already outside.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VellPtrList list(0);
        int x;
        list.appendPointer(&x);
        list.size(0, 1);  // closing a gap past the end
      },
      ::testing::ExitedWithCode(1), "Bounds violation \\.\\.\\. index\\(1\\) >= size\\(1\\)");
}

// The base class has no storage for elements, so its own version of the allocation hook reports an
// error and exits with status 1.
TEST(VellAggregateDeathTest, AggregateItselfHasNoElementBuffer) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VellAggregate aggregate;
        aggregate._allocateElements(3);
      },
      ::testing::ExitedWithCode(1),
      "VellAggregate::_allocateElements: Function must be overridden");
}

// The library's structure, select and aggregate classes as the registry
// describes them.
TEST(VellAggregateTypes, RegisteredWithTheirIdsNodeTypesAndParents) {
  struct Row {
    VellTypePtr *handle;
    const char *name;
    int typeId;
    // 0 marks a base whose kind is left to its domain and is checked more loosely below.
    int nodeType;
    // The direct supertype, while supers counts every ancestor: VellPtrList has 3, namely
    // VellObject, VellAggregate and VellList.
    VellTypePtr *parent;
    size_t supers;
  } rows[] = {
      {&vellUnionType, "VellUnion", 500, 19, &vellObjectType, 1},
      {&vellStructureType, "VellStructure", 600, 18, &vellObjectType, 1},
      {&vellAggregateType, "VellAggregate", 700, 20, &vellObjectType, 1},
      {&vellListType, "VellList", 1100, 0, &vellAggregateType, 2},
      {&vellPtrListType, "VellPtrList", 1102, 0, &vellListType, 3},
      {&vellEnumListType, "VellEnumList", 1103, 0, &vellListType, 3},
      {&vellSetType, "VellSet", 1200, 0, &vellAggregateType, 2},
      {&vellPtrSetType, "VellPtrSet", 1202, 0, &vellSetType, 3},
      {&vellEnumSetType, "VellEnumSet", 1203, 0, &vellSetType, 3},
      {&vellBagType, "VellBag", 1300, 0, &vellAggregateType, 2},
      {&vellPtrBagType, "VellPtrBag", 1302, 0, &vellBagType, 3},
      {&vellEnumBagType, "VellEnumBag", 1303, 0, &vellBagType, 3},
      {&vellArrayType, "VellArray", 1400, 0, &vellAggregateType, 2},
      {&vellPtrArrayType, "VellPtrArray", 1402, 0, &vellArrayType, 3},
      {&vellEnumArrayType, "VellEnumArray", 1403, 0, &vellArrayType, 3},
  };
  const std::vector<VellTypePtr *> &order = VellTypeRegistry::global().registrationOrder();
  size_t previous = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    VellType *type = resolveTypePtr(row.handle);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name(), row.name);
    EXPECT_EQ(type->typeId(), row.typeId);
    // The bases leave the kind to their domains, whose activation writes
    // the derived code (aggregate) back into the type.
    if (row.nodeType != 0) {
      EXPECT_EQ(type->nodeType(), row.nodeType);
    } else {
      // Which of the two values is seen depends on whether the domain has been activated by then.
      EXPECT_TRUE(type->nodeType() == 0 || type->nodeType() == 20) << type->nodeType();
    }
    EXPECT_STREQ(type->schemaName(), "lintel3_0");
    EXPECT_EQ(type->supers().size(), row.supers);
    ASSERT_EQ(type->immediateSupers().size(), 1u);
    EXPECT_EQ(type->immediateSupers()[0]->super, row.parent);
    ASSERT_NE(type->prototype(), nullptr);
    EXPECT_EQ(type->prototype()->typePtr(), row.handle);
    EXPECT_NE(type->creator(), nullptr);
    // A handle that was not registered gives order.size(), which the next assertion catches before
    // the position is used.
    size_t at = std::find(order.begin(), order.end(), row.handle) - order.begin();
    ASSERT_LT(at, order.size());
    EXPECT_GE(at, previous);  // in the library table's order
    previous = at;
  }
}

// The creators pass their argument on as the initial capacity or size.
TEST(VellAggregateTypes, CreatorsTakeTheCapacity) {
  VellObject *list = resolveTypePtr(&vellPtrListType)->createInstanceIn(nullptr, nullptr, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity(), 3u);
  EXPECT_EQ(list->size(), 0u);
  VellObject *array = resolveTypePtr(&vellEnumArrayType)->createInstanceIn(nullptr, nullptr, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->size(), 2u);
  // This local hides the ints helper for the rest of the test.
  VellObject *ints =
      resolveTypePtr(&ListOfInteger::classHandle)->createInstanceIn(nullptr, nullptr, 4);
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints->capacity(), 4u);
  EXPECT_EQ(ints->typePtr(), &ListOfInteger::classHandle);
  // The test owns the three instances and deletes them through VellObject.
  delete list;
  delete array;
  delete ints;
}

// ---- Aggregates inside designs ----

using velltest::TestServer;

// Two designs are needed so that a list in data_ can refer to an object in other_. Placement new
// with a design puts the new object into that design.
class StoredAggregates : public ::testing::Test {
 protected:
  void SetUp() override {
    TestServer::start();
    data_ = new VellDesign();
    data_->setName("aggregate_data");
    other_ = new VellDesign();
    other_->setName("aggregate_other");
    a_ = new (data_) VellStructure();
    b_ = new (data_) VellStructure();
    target_ = new (other_) VellStructure();
    // External records find the target by design name and this number, so both must match what the
    // tests pass to putExternal.
    target_->setOid(77);
    list_ = new (data_) ListOfVellObject(0);
    ASSERT_EQ(list_->design(), data_);
  }
  void TearDown() override {
    // The designs are deleted while the server still runs. The objects placed in them are not
    // deleted one by one.
    delete data_;
    delete other_;
    TestServer::stop();
  }
  // Element `index` of the list refers to the object `oid` of `design`
  // through an external record, as a reader leaves it.
  void putExternal(uint32_t index, const char *design, uint32_t oid) {
    VellExternal record(nullptr, design, oid, 0);
    // Storing with the external type leaves a reference in the element and not an object pointer.
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(list_->putValue(list_->elementAttribute(), index, &record, &vellExternalType));
    ASSERT_TRUE(vellIsUnresolved(list_->elements()[index]));
  }

  VellDesign *data_ = nullptr;
  VellDesign *other_ = nullptr;
  VellStructure *a_ = nullptr, *b_ = nullptr, *target_ = nullptr;
  ListOfVellObject *list_ = nullptr;
};

TEST_F(StoredAggregates, UnresolvedElementsResolveOnReadAndStayWhenTheyCannot) {
  list_->add(a_).add(b_);
  // Element 2 names a design that exists, element 3 one that does not.
  putExternal(2, "aggregate_other", 77);
  putExternal(3, "aggregate_nowhere", 5);
  EXPECT_EQ(list_->get(2), target_);
  EXPECT_EQ(list_->elements()[2], target_);  // resolved in the buffer
  // A reference that cannot be resolved reads as null but stays in the buffer, so a null from get
  // does not prove that the element is empty.
  EXPECT_EQ(list_->get(3), nullptr);
  EXPECT_TRUE(vellIsUnresolved(list_->elements()[3]));
  EXPECT_EQ(list_->last(), nullptr);
}

TEST_F(StoredAggregates, FindResolvesAnUnresolvedElementBeforeComparing) {
  list_->add(a_);
  putExternal(1, "aggregate_other", 77);
  list_->add(b_);
  // No get came before, so the search itself has to resolve element 1 and write the pointer into
  // the buffer.
  EXPECT_EQ(list_->find(target_), 1);
  EXPECT_EQ(list_->elements()[1], target_);
  EXPECT_EQ(list_->find(b_), 2);
}

TEST_F(StoredAggregates, StoresMarkTheDesignModified) {
  // The flag is reset before a step so that only this step can have set it.
  data_->setModified(false);
  list_->add(a_);
  EXPECT_TRUE(data_->isModified());
  data_->setModified(false);
  list_->appendPointer(b_);  // raw stores leave the flag alone
  EXPECT_FALSE(data_->isModified());
  list_->size(1, -1);
  EXPECT_TRUE(data_->isModified());
}

TEST_F(StoredAggregates, StoredTextsAreCopiesInTheDesign) {
  auto *texts = new (data_) ListOfString(0);
  // A writable array, so that changing it after the add shows whether the list kept a copy or this
  // address.
  char text[] = "abc";
  data_->setModified(false);
  texts->add(text);
  EXPECT_TRUE(data_->isModified());
  ASSERT_EQ(texts->size(), 1u);
  EXPECT_NE(texts->get(0), text);
  text[0] = 'x';
  EXPECT_STREQ(texts->get(0), "abc");
  EXPECT_EQ(texts->find("abc"), 0);
}

TEST_F(StoredAggregates, GenericOperationsGoThroughTheElementAttribute) {
  // The qualified calls pick the VellAggregate versions even where the typed class has its own.
  EXPECT_EQ(list_->VellAggregate::recordSize(), int(sizeof(void *)));
  ASSERT_NE(list_->elementAttribute(), nullptr);
  EXPECT_TRUE(list_->elementAttribute()->isObject());

  list_->VellAggregate::add(a_);
  list_->prepend(b_);
  list_->append(a_);
  // One add, one prepend and one append leave {b_, a_, a_}, so the first a_ is at index 1.
  ASSERT_EQ(list_->size(), 3u);
  EXPECT_EQ(list_->get(0), b_);
  EXPECT_EQ(list_->indexOfObject(a_), 1);
  list_->VellAggregate::addIfAbsent(b_);
  EXPECT_EQ(list_->size(), 3u);
  EXPECT_EQ(list_->indexOfObject(target_), -1);

  // The generic add applies no uniqueness test to a set.
  auto *set = new (data_) SetOfVellObject(0);
  set->VellAggregate::add(a_);
  set->VellAggregate::add(a_);
  EXPECT_EQ(set->size(), 2u);
  // The set's own add does test, so a_ is not entered a third time.
  set->add(a_);
  EXPECT_EQ(set->size(), 2u);
}

TEST_F(StoredAggregates, FindObjectsReachesTheElements) {
  list_->add(a_).add(b_).add(a_);
  // The result is a separate list that the caller deletes. It holds a_ and b_ in the order in
  // which the searched list first names them.
  ListOfVellObject *found = list_->findObjects(nullptr, nullptr, 0, true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 3u);
  EXPECT_EQ(found->find(a_), 0);
  EXPECT_EQ(found->find(b_), 1);
  delete found;
}

}  // namespace
