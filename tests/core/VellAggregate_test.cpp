#include "core/VellAggregate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellStructure.h"

namespace {

std::vector<int32_t> ints(ListOfInteger &list) {
  return std::vector<int32_t>(list.elements(), list.elements() + list.size());
}

ListOfInteger *listOf(std::initializer_list<int32_t> values) {
  auto *list = new ListOfInteger(0);
  for (int32_t v : values) list->add(v);
  return list;
}

TEST(VellAggregate, SizeOpensZeroedGapsAndClosesThem) {
  struct Case {
    std::vector<int32_t> before;
    uint32_t n;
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
  int dummy[40];
  for (int &d : dummy) {
    pointers.appendPointer(&d);
    if (seen.empty() || seen.back() != pointers.capacity()) seen.push_back(pointers.capacity());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 6, 14, 30, 62}));

  // size: from 2 x capacity + 2, doubled until it suffices.
  ListOfInteger list(0);
  list.size(7, -1);
  EXPECT_EQ(list.capacity(), 8u);
  list.size(9, -1);
  EXPECT_EQ(list.capacity(), 18u);

  // putSlot: from capacity + 1, doubled until it exceeds the index.
  ListOfInteger filled(0);
  for (uint32_t i = 0; i < 3; ++i) *static_cast<int32_t *>(filled.putSlot(i)) = int32_t(i + 1);
  EXPECT_EQ(filled.size(), 3u);
  EXPECT_EQ(filled.capacity(), 6u);
  EXPECT_EQ(ints(filled), (std::vector<int32_t>{1, 2, 3}));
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
  list->removeAt(7);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ(list->slotAddress(nullptr, 1), list->elements() + 1);
  void *outside = list->slotAddress(nullptr, 2);
  EXPECT_NE(outside, list->elements() + 2);
  EXPECT_EQ(*static_cast<int32_t *>(outside), 0);
  delete list;
}

TEST(VellAggregate, PointerAndEnumerationBases) {
  int x = 0, y = 0;
  VellPtrList list(3);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.recordSize(), int(sizeof(void *)));
  list.putPointer(nullptr, 0);  // null is ignored by lists
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.appendPointer(nullptr), nullptr);
  list.putPointer(&x, 2);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.findPointer(&x), 2);
  list.insertPointer(&y, 0);
  EXPECT_EQ(list.findPointer(&x), 3);
  EXPECT_EQ(list.findPointer(&y), 0);
  EXPECT_EQ(list.addPointerIfAbsent(&y), 0);
  EXPECT_EQ(list.size(), 4u);
  list.removePointer(&x);
  EXPECT_EQ(list.findPointer(&x), -1);
  EXPECT_EQ(list.findPointer(nullptr), -1);

  VellPtrArray array(2);
  EXPECT_EQ(array.size(), 2u);
  array.putPointer(&x, 1);
  array.putPointer(nullptr, 1);  // arrays store null
  EXPECT_EQ(static_cast<void **>(array.data())[1], nullptr);

  VellEnumList values(3);
  const int32_t *raw = static_cast<const int32_t *>(values.data());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(raw[i], -1);
  EXPECT_EQ(values.recordSize(), 4);
  values.putValue(-1, 0);
  EXPECT_EQ(values.size(), 0u);
  values.putValue(5, 2);  // elements opened by size are 0
  raw = static_cast<const int32_t *>(values.data());
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[1], 0);
  EXPECT_EQ(raw[2], 5);
  values.insertValue(7, 0);
  EXPECT_EQ(values.findValue(7), 0);
  EXPECT_EQ(values.findValue(5), 3);
  EXPECT_EQ(values.findValue(-1), -1);
  EXPECT_EQ(values.appendValueIfAbsent(5), 3);
  EXPECT_NE(values.appendValue(9), nullptr);
  EXPECT_EQ(values.appendValue(-1), nullptr);
  values.removeValue(0);
  EXPECT_EQ(values.size(), 3u);

  VellEnumArray enums(2);
  enums.putValue(-1, 0);
  EXPECT_EQ(static_cast<int32_t *>(enums.data())[0], -1);
  EXPECT_EQ(enums.size(), 2u);
}

TEST(VellAggregate, AppendSlotGivesAZeroedLastElement) {
  VellEnumBag bag(0);
  void *slot = bag.appendSlot();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*static_cast<int32_t *>(slot), 0);
  EXPECT_EQ(bag.size(), 1u);
  EXPECT_EQ(bag.capacity(), 2u);
}

// Index beyond the count: the bounds violation ends the process.
TEST(VellAggregateDeathTest, SizeBeyondTheCountIsABoundsViolation) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        ListOfInteger list(0);
        list.add(1).add(2);
        list.size(3, 5);
      },
      ::testing::ExitedWithCode(1), "Bounds violation \\.\\.\\. index\\(5\\) >= size\\(2\\)");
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

}  // namespace
