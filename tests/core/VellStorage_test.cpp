#include "core/VellStorage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/VellErrorReporter.h"

namespace {

bool allZero(const void *p, size_t n) {
  const unsigned char *bytes = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (bytes[i]) return false;
  return true;
}

TEST(VellStorage, ObjectSpaceIsAlignedZeroedAndRoundedToUnits) {
  VellStorage storage(nullptr, 512, 1024);
  EXPECT_EQ(storage.objectBlockCount(), 1);
  EXPECT_EQ(storage.stringBlockCount(), 1);
  EXPECT_EQ(storage.objectRoom(), 511u * 8u);  // the first unit is the link

  char *a = static_cast<char *>(storage.allocateObject(3));
  char *b = static_cast<char *>(storage.allocateObject(9));
  char *c = static_cast<char *>(storage.allocateObject(16));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c - b, 16);
  EXPECT_TRUE(allZero(a, 40));
}

TEST(VellStorage, LargeObjectRequestGetsABlockOfSizePlusRequest) {
  VellStorage storage(nullptr, 512, 1024);
  void *big = storage.allocateObject(4096);  // 512 units: not smaller than the block size
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(storage.objectBlockCount(), 2);
  EXPECT_EQ(storage.objectRoom(), (1024u - 1u - 512u) * 8u);
  EXPECT_TRUE(allZero(big, 4096));

  // A request that does not fit the rest of a block opens a block of the
  // normal size and the old rest is not used again.
  VellStorage small(nullptr, 4, 64);
  small.allocateObject(16);  // 2 of 3 units
  small.allocateObject(16);  // 2 units: needs a new 4-unit block
  EXPECT_EQ(small.objectBlockCount(), 2);
  EXPECT_EQ(small.objectRoom(), 8u);
}

TEST(VellStorage, StringPoolBlocksHoldTheLinkAndGrowForLongTexts) {
  VellStorage storage(nullptr, 512, 32);
  EXPECT_EQ(storage.stringRoom(), 32u - sizeof(void *));
  char *first = storage.allocateString(10);
  char *second = storage.allocateString(5);
  EXPECT_EQ(second - first, 10);  // not aligned
  EXPECT_EQ(storage.stringBlockCount(), 1);
  char *third = storage.allocateString(20);  // 20 > 9 left: a new block of 32
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(storage.stringBlockCount(), 2);
  EXPECT_EQ(storage.stringRoom(), 32u - sizeof(void *) - 20u);
  char *huge = storage.allocateString(100);  // does not fit a 32-byte block
  ASSERT_NE(huge, nullptr);
  std::memset(huge, 'x', 100);
  EXPECT_EQ(storage.stringBlockCount(), 3);
  EXPECT_EQ(storage.stringRoom(), 32u + 100u - sizeof(void *) - 100u);
  // Earlier strings are untouched by later blocks.
  std::memcpy(first, "012345678", 10);
  EXPECT_STREQ(first, "012345678");
}

TEST(VellStorage, ZeroBlockSizesMakeABlockPerRequest) {
  VellStorage storage(nullptr, 0, 0);
  EXPECT_EQ(storage.objectBlockUnits(), 1u);
  EXPECT_EQ(storage.stringBlockBytes(), sizeof(void *));
  EXPECT_EQ(storage.objectRoom(), 0u);
  for (int i = 0; i < 3; ++i) {
    void *p = storage.allocateObject(8);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 8));
    char *s = storage.allocateString(6);
    ASSERT_NE(s, nullptr);
    std::memcpy(s, "hello", 6);
  }
  EXPECT_EQ(storage.objectBlockCount(), 4);
  EXPECT_EQ(storage.stringBlockCount(), 4);
}

const char *nameOfDesign(const VellDesign *design) {
  return reinterpret_cast<const char *>(design);
}

TEST(VellStorage, ImpossibleBlocksEndTheProgramNamingTheDesign) {
  // The design layer's hook names the design; here a text stands in for it.
  static char plan[] = "plan";
  struct Case {
    bool object;
    bool hook;
    const char *message;
  } cases[] = {
      {true, true, "Could not allocate storage for object plan"},
      {false, true, "Could not allocate string storage for plan"},
      {true, false, "Could not allocate storage for object "},  // no design layer yet
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          setVellMessageStream(stderr);
          VellStorage::setDesignNameHook(c.hook ? nameOfDesign : nullptr);
          VellStorage storage(reinterpret_cast<VellDesign *>(plan), 512, 1024);
          if (c.object)
            storage.allocateObject(SIZE_MAX);
          else
            storage.allocateString(SIZE_MAX);
          std::exit(0);
        },
        ::testing::ExitedWithCode(1), std::string("^VELL: error: ") + c.message + "\n$");
  }
}

}  // namespace
