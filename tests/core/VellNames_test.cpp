/*
 * Checks the name helpers: comparison and hashing without regard to case, case changes in place,
 * and centring of text. The cases concentrate on the edges, where null counts as an empty string,
 * bytes outside the ASCII letters stay unfolded, and bytes are signed in comparisons but unsigned
 * in the hash.
 */
#include "core/VellNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CompareCase {
  const char *a;
  const char *b;
  int sign;       // of compareNoCase
  int upperSign;  // of compareNoCaseUpper
};

int sign(int v) { return (v > 0) - (v < 0); }

TEST(VellNames, CompareNoCaseFoldsAsciiLettersOnly) {
  // '_' is 95, 'a' is 97 and 'A' is 65. Folding to lower case puts '_' before the letter, folding
  // to upper case puts it after, so the two functions sort such names differently.
  const CompareCase cases[] = {
      {"abc", "ABD", -1, -1}, {"Entity", "ENTITY", 0, 0}, {nullptr, "", 0, 0},
      {"a", nullptr, 1, 1},   {"ab", "abc", -1, -1},      {"_", "a", -1, 1},  // '_' lies between
      {"\xe9", "\xc9", 1, 1},  // no accent folding; 0xe9 > 0xc9 even as signed bytes
  };
  for (const CompareCase &c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
    EXPECT_EQ(sign(compareNoCase(c.a, c.b)), c.sign);
    EXPECT_EQ(sign(compareNoCaseUpper(c.a, c.b)), c.upperSign);
  }
  // The difference is of signed 8-bit characters: a high byte is negative.
  EXPECT_LT(compareNoCase("\x80", "a"), 0);
  EXPECT_EQ(compareNoCase("a", "c"), 'a' - 'c');
}

TEST(VellNames, CompareNoCaseNStopsAfterN) {
  EXPECT_EQ(compareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_NE(compareNoCaseN("abcX", "ABCy", 4), 0);
  EXPECT_EQ(compareNoCaseN("x", "y", 0), 0);
  // The end of both strings stops the comparison before the limit of 10.
  EXPECT_EQ(compareNoCaseN("ab", "AB", 10), 0);
}

TEST(VellNames, HashNoCaseIsCaseBlindAndNeverZero) {
  // Each byte adds its lower-case value times 12345 plus 1. A sum over no bytes would be 0, so
  // empty and null names give 1 instead.
  const uint32_t expected = (97u * 12345u + 1u) + (98u * 12345u + 1u);
  EXPECT_EQ(hashNoCase("ab"), expected);
  EXPECT_EQ(hashNoCase("AB"), expected);
  EXPECT_EQ(hashNoCase(""), 1u);
  EXPECT_EQ(hashNoCase(nullptr), 1u);
  // Bytes are unsigned: 0xff counts as 255.
  EXPECT_EQ(hashNoCase("\xff"), 255u * 12345u + 1u);
}

TEST(VellNames, CaseChangesInPlace) {
  // '[' follows 'Z' directly in ASCII, which catches a letter range that is one too wide.
  char text[] = "Ab_z9[";
  EXPECT_EQ(toUpperInPlace(text), text);
  EXPECT_STREQ(text, "AB_Z9[");
  EXPECT_STREQ(toLowerInPlace(text), "ab_z9[");
  EXPECT_EQ(toUpperInPlace(nullptr), nullptr);
  EXPECT_EQ(toLowerInPlace(nullptr), nullptr);
}

TEST(VellNames, CenterTextPadsWithHalfTheRest) {
  std::string twenty(20, 'x');
  EXPECT_EQ(centerText(twenty.c_str(), 80), std::string(30, ' ') + twenty);
  EXPECT_EQ(centerText("abc", 8), "  abc");  // (8 - 3) / 2 = 2
  std::string wide(100, 'w');
  EXPECT_EQ(centerText(wide.c_str(), 80), wide);  // no blanks, nothing cut
  EXPECT_EQ(centerText(nullptr, 4), "  ");
}

}  // namespace
