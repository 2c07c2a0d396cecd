/*
 * Checks a string handle whose text may be shared between handles until one of them changes it.
 * Copying or share() puts two handles on one record, and a changing call first gives its handle a
 * private one, so the other keeps its text. The capacity counts the terminator, and a null string
 * differs from an empty one.
 */
#include "core/VellString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// shares() counts the other handles on the record, so two handles give 1. After unique() each is
// alone again and both answer 0.
TEST(VellString, SharedTextIsCopiedOnWrite) {
  VellString a("shared");
  VellString b;
  b.share(a);
  EXPECT_EQ(a.shares(), 1);
  EXPECT_EQ(a.c_str(), b.c_str());

  char *mine = b.unique();
  mine[0] = 'S';
  EXPECT_STREQ(a.c_str(), "shared");
  EXPECT_STREQ(b.c_str(), "Shared");
  EXPECT_EQ(a.shares(), 0);
  EXPECT_EQ(b.shares(), 0);
  EXPECT_EQ(b.capacity(), a.capacity());  // the private copy keeps the capacity
}

// "abcdef" takes 6 characters plus the terminator, hence 7. reserve(0) frees the text and leaves a
// null string, whereas reserve(5) on a null string makes an empty one.
TEST(VellString, AssignAndReserveFollowTheCapacityRules) {
  VellString s("abcdef");
  EXPECT_EQ(s.capacity(), 7u);
  s.assign("xy");  // fits: the buffer is kept
  EXPECT_STREQ(s.c_str(), "xy");
  EXPECT_EQ(s.capacity(), 7u);
  s.assign("0123456789");  // too small: exactly length + 1
  EXPECT_EQ(s.capacity(), 11u);
  EXPECT_STREQ(s.reserve(4), "0123456789");  // never shrinks
  EXPECT_EQ(s.capacity(), 11u);
  EXPECT_EQ(s.reserve(0), nullptr);
  EXPECT_TRUE(s.isNull());
  char *fresh = s.reserve(5);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh, "");
  EXPECT_EQ(s.capacity(), 5u);

  VellString other("keep");
  VellString shared;
  shared.share(other);
  shared.reserve(20);  // leaves the shared record for a private one
  EXPECT_EQ(other.shares(), 0);
  EXPECT_EQ(shared.capacity(), 20u);
  EXPECT_STREQ(shared.c_str(), "keep");
}

TEST(VellString, AssignNullOnLastHandleFreesTheText) {
  VellString s("gone");
  s.assign(nullptr);
  EXPECT_TRUE(s.isNull());
  EXPECT_EQ(s.unique(), nullptr);
  VellString n(nullptr);
  EXPECT_TRUE(n.isNull());
}

TEST(VellString, AssignNAndAppendForms) {
  VellString s;
  s.assignN("abcdef", 3);
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_EQ(s.capacity(), 4u);
  s.append("de");
  EXPECT_STREQ(s.c_str(), "abcde");
  s.appendN("fghij", 2);
  EXPECT_STREQ(s.c_str(), "abcdefg");
  s.append(nullptr);
  s.appendN("zz", 0);
  EXPECT_STREQ(s.c_str(), "abcdefg");
  // Adding SIZE_MAX to the 7 characters present would overflow. Only the 2 characters that "hi"
  // holds count, which gives 9 plus the terminator.
  s.appendN("hi", SIZE_MAX);  // "all of it": the reservation must not wrap
  EXPECT_STREQ(s.c_str(), "abcdefghi");
  EXPECT_GE(s.capacity(), 10u);

  VellString fromNull;
  fromNull.append("x");
  EXPECT_STREQ(fromNull.c_str(), "x");
  VellString fromNullN;
  fromNullN.appendN("xyz", 2);
  EXPECT_STREQ(fromNullN.c_str(), "xy");

  VellString source("hello world");
  VellString copy;
  copy.assignN(source, 5);
  EXPECT_STREQ(copy.c_str(), "hello");
}

TEST(VellString, AppendOnASharedHandleLeavesTheOtherAlone) {
  VellString a("base");
  VellString b(a);
  b.append("+more");
  EXPECT_STREQ(a.c_str(), "base");
  EXPECT_STREQ(b.c_str(), "base+more");
}

// The source points into the buffer being written, so a reallocation may not free it before the
// copy, and a copy in place must allow for overlap.
TEST(VellString, OwnTextAsSourceStaysCorrect) {
  VellString s("abc");
  s.append(s.c_str());  // the buffer is reallocated while reading it
  EXPECT_STREQ(s.c_str(), "abcabc");
  s.assign(s.c_str() + 3);  // overlapping copy within the same buffer
  EXPECT_STREQ(s.c_str(), "abc");
  s.appendN(s.c_str(), 2);
  EXPECT_STREQ(s.c_str(), "abcab");
  std::string longer(100, 'q');
  VellString t(longer.c_str());
  t.append(t.c_str());
  EXPECT_EQ(std::string(t.c_str()), longer + longer);
}

TEST(VellString, SharingWithItselfChangesNothing) {
  VellString a("self");
  a.share(a);
  EXPECT_EQ(a.shares(), 0);
  VellString b(a);
  b.share(a);  // already on the same record
  EXPECT_EQ(a.shares(), 1);
  a = a;
  EXPECT_STREQ(a.c_str(), "self");
}

}  // namespace
