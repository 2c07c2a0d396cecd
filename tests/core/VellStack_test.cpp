/*
 * Checks a stack of untyped pointers: its answers when empty, its order across growth and its
 * capacity steps. The tests push addresses from one shared array and compare only the pointers, so
 * the integers behind them are never read. Each test or case makes its own stack, because capacity
 * depends on earlier pushes.
 */
#include "core/VellStack.h"

#include <gtest/gtest.h>

namespace {

int slots[64];

TEST(VellStack, EmptyStackAnswersNull) {
  VellStack stack;
  EXPECT_EQ(stack.top(), nullptr);
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.count(), 0);
  EXPECT_EQ(stack.capacity(), 0);
  EXPECT_EQ(stack.at(0), nullptr);
}

TEST(VellStack, PopsInReverseOrderAcrossGrowth) {
  VellStack stack;
  for (int i = 0; i < 25; ++i) stack.push(&slots[i]);
  EXPECT_EQ(stack.count(), 25);
  EXPECT_EQ(stack.at(0), &slots[0]);
  EXPECT_EQ(stack.at(24), &slots[24]);
  EXPECT_EQ(stack.at(25), nullptr);
  EXPECT_EQ(stack.at(-1), nullptr);
  for (int i = 24; i >= 0; --i) {
    ASSERT_EQ(stack.top(), &slots[i]);
    ASSERT_EQ(stack.pop(), &slots[i]);
  }
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.count(), 0);
}

// A null entry is an entry (the reporter pushes one to print without prefix).
TEST(VellStack, NullEntriesCount) {
  VellStack stack;
  stack.push(&slots[0]);
  stack.push(nullptr);
  EXPECT_EQ(stack.count(), 2);
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.top(), &slots[0]);
}

// The first push makes 10 slots, and a push onto a full array doubles it: the 11th goes from 10 to
// 20, the 21st from 20 to 40.
TEST(VellStack, CapacityAfterPushes) {
  struct Case {
    int pushes;
    int capacity;
  } cases[] = {{1, 10}, {10, 10}, {11, 20}, {20, 20}, {21, 40}};
  for (const Case &c : cases) {
    VellStack stack;
    for (int i = 0; i < c.pushes; ++i) stack.push(&slots[i]);
    EXPECT_EQ(stack.capacity(), c.capacity) << c.pushes << " pushes";
  }
}

// With 10 slots, grow(5) compares 20 with 15 and takes 20, while grow(30) compares 20 with 40 and
// takes 40. Without an array the result is 10, whatever n is. Entries survive the move.
TEST(VellStack, GrowTakesTheLargerOfDoubleAndRequest) {
  struct Case {
    int pushes;  // 0 leaves the array unmade
    int n;
    int capacity;
  } cases[] = {{0, 100, 10}, {1, 5, 20}, {1, 10, 20}, {1, 30, 40}};
  for (const Case &c : cases) {
    VellStack stack;
    for (int i = 0; i < c.pushes; ++i) stack.push(&slots[i]);
    stack.grow(c.n);
    EXPECT_EQ(stack.capacity(), c.capacity) << "grow(" << c.n << ") after " << c.pushes;
    EXPECT_EQ(stack.count(), c.pushes);
    if (c.pushes) {
      EXPECT_EQ(stack.top(), &slots[c.pushes - 1]);
    }
  }
}

}  // namespace
