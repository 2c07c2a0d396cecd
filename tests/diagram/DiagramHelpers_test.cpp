/*
 * Runs the diagram helpers through fixed cases: fatal exit, name handling, rectangle and segment
 * geometry, number parsing and conversion to int. Most tests walk a local table and stream the
 * input or a label into the failure message, so a broken row can be identified. The fatal-error
 * tests run their statements in a child process, so the stream and exit level they set do not
 * reach other tests. The locale test borrows a comma locale from a helper, switches to it briefly
 * and restores the previous one before asserting.
 */
#include "diagram/DiagramHelpers.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "tests/support/TestEnv.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a preprocessor without __has_feature cannot parse the call, even
// behind an && in the same condition.
#define VELL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer through this macro instead. If both branches apply, the identical
// redefinition is allowed.
#define VELL_TEST_ASAN 1
#endif
#ifdef VELL_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A death-test pattern that matches exactly the given text.
std::string exactly(const std::string &text) {
  // Death tests search for the pattern anywhere in stderr, so the anchors are what make extra
  // output before or after the message fail. For example, "a.b" becomes "^a\.b$".
  std::string pattern = "^";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

TEST(FatalError, ReportsAnErrorAndExitsWithStatus1) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        fatalError("Workspace not found in list");
      },
      ::testing::ExitedWithCode(1), exactly("VELL: error: Workspace not found in list\n"));
}

TEST(FatalError, ExitsEvenWhenTheReporterWouldCarryOn) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VELL.errorReporter()->setExitLevel(5);
        fatalError("No root in design");
      },
      ::testing::ExitedWithCode(1), exactly("VELL: error: No root in design\n"));
}

TEST(NameHelpers, StripNamePrefixKeepsWhatFollowsTheLastParenthesis) {
  struct Case {
    const char *name;
    const char *rest;
  } cases[] = {
      {"(ABS)shape", "shape"},
      {"plain_name", "plain_name"},
      {"(ABS)(DER)area", "area"},
      {"trailing)", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    const char *rest = stripNamePrefix(c.name);
    EXPECT_STREQ(rest, c.rest) << c.name;
    // The answer points into the argument, not into a copy.
    EXPECT_GE(rest, c.name);
    // Equality is allowed because "trailing)" yields a pointer to its own terminator, nine
    // characters in.
    EXPECT_LE(rest, c.name + std::string(c.name).size());
  }
  // Null stays outside the table, since the loop builds a std::string from each name.
  EXPECT_EQ(stripNamePrefix(nullptr), nullptr);
}

TEST(NameHelpers, CompareNamesIgnoresCaseAndReadsNullAsEmpty) {
  EXPECT_EQ(compareNames("Product_Definition", "PRODUCT_definition"), 0);
  EXPECT_EQ(compareNames(nullptr, ""), 0);
  // Only the sign is checked. Without case folding this would be positive, as 'a' sorts after 'A'
  // in ASCII.
  EXPECT_LT(compareNames("abc", "ABD"), 0);
  EXPECT_GT(compareNames("shapes", "SHAPE"), 0);
  EXPECT_LT(compareNames(nullptr, "a"), 0);
}

TEST(Geometry, PointInRectIsStrictlyInside) {
  struct Case {
    double px, py;
    bool inside;
  } cases[] = {
      {5, 5, true},   {0, 5, false}, {10, 5, false},       {5, 0, false},
      {5, 10, false}, {0, 0, false}, {0.001, 9.999, true}, {-1, 5, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pointInRect(c.px, c.py, 0, 0, 10, 10), c.inside) << c.px << "," << c.py;
  }
  EXPECT_FALSE(pointInRect(3, 3, 3, 3, 0, 0));
}

TEST(Geometry, RectsOverlap) {
  struct Case {
    const char *what;
    // Each rectangle is x, y, width, height. In the plus-sign rows one spans x 4 to 6 and the
    // other y 4 to 6, so neither has a corner inside the other and a corner test alone would miss
    // the overlap.
    double a[4], b[4];
    bool overlap;
  } cases[] = {
      {"corner inside", {0, 0, 10, 10}, {5, 5, 10, 10}, true},
      {"contained", {0, 0, 10, 10}, {2, 2, 3, 3}, true},
      {"containing", {2, 2, 3, 3}, {0, 0, 10, 10}, true},
      {"plus sign, A tall", {4, 0, 2, 10}, {0, 4, 10, 2}, true},
      {"plus sign, A wide", {0, 4, 10, 2}, {4, 0, 2, 10}, true},
      {"touching edge", {0, 0, 10, 10}, {10, 0, 10, 10}, false},
      {"equal", {0, 0, 10, 10}, {0, 0, 10, 10}, false},
      {"apart", {0, 0, 10, 10}, {20, 20, 5, 5}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rectsOverlap(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
              c.overlap)
        << c.what;
  }
}

TEST(Geometry, InClosedRangeIncludesBothEndsInEitherOrder) {
  EXPECT_TRUE(inClosedRange(1, 1, 5));
  EXPECT_TRUE(inClosedRange(5, 1, 5));
  EXPECT_TRUE(inClosedRange(3, 5, 1));
  EXPECT_TRUE(inClosedRange(1, 5, 1));
  EXPECT_FALSE(inClosedRange(0.999, 1, 5));
  EXPECT_FALSE(inClosedRange(6, 5, 1));
}

TEST(Geometry, SegmentsIntersect) {
  struct Case {
    const char *what;
    // Each segment is x1, y1, x2, y2. In the "beyond the segments" row the lines meet near x =
    // 9.09, while the first segment ends at x = 1. At x = 5 the sloped line has y = 5, which a
    // vertical reaching 2 misses and one reaching 6 crosses.
    double s[4], t[4];
    bool meet;
  } cases[] = {
      {"X", {0, 0, 10, 10}, {0, 10, 10, 0}, true},
      {"X, end points reversed", {10, 10, 0, 0}, {10, 0, 0, 10}, true},
      {"lines cross beyond the segments", {0, 0, 1, 1}, {0, 10, 10, 9}, false},
      {"one horizontal line, overlapping", {0, 5, 10, 5}, {5, 5, 20, 5}, true},
      {"one horizontal line, disjoint", {0, 5, 10, 5}, {11, 5, 20, 5}, false},
      {"one sloped line, one inside the other", {0, 0, 10, 10}, {2, 2, 3, 3}, true},
      {"parallel distinct", {0, 0, 10, 0}, {0, 1, 10, 1}, false},
      {"vertical touching end of horizontal", {5, 0, 5, 10}, {5, 10, 15, 10}, true},
      {"horizontal touching end of vertical", {0, 3, 5, 3}, {5, 3, 5, -7}, true},
      {"vertical beside horizontal", {5, 0, 5, 10}, {6, 5, 15, 5}, false},
      {"vertical above sloped", {5, 0, 5, 2}, {0, 10, 10, 0}, false},
      {"vertical across sloped", {5, 0, 5, 6}, {0, 10, 10, 0}, true},
      {"two verticals, overlapping", {5, 0, 5, 10}, {5, 8, 5, 20}, true},
      {"two verticals, one inside the other", {5, 0, 5, 10}, {5, 2, 5, 3}, true},
      {"two verticals, apart in y", {5, 0, 5, 10}, {5, 11, 5, 20}, false},
      {"two verticals, apart in x", {5, 0, 5, 10}, {6, 0, 6, 10}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(segmentsIntersect(c.s[0], c.s[1], c.s[2], c.s[3], c.t[0], c.t[1], c.t[2], c.t[3]),
              c.meet)
        << c.what;
    // Swapping the arguments puts each vertical segment, which has no finite slope, in both
    // positions.
    EXPECT_EQ(segmentsIntersect(c.t[0], c.t[1], c.t[2], c.t[3], c.s[0], c.s[1], c.s[2], c.s[3]),
              c.meet)
        << c.what << " (swapped)";
  }
}

TEST(Numbers, ParseDoubleStoresTheValueAndFailsOnlyOnErrorWithTrailingText) {
  struct Case {
    const char *text;
    double value;
    bool ok;
  } cases[] = {
      {"12.5", 12.5, true},
      {"12.5cm", 12.5, true},
      {"abc", 0, true},
      {"", 0, true},
      {"1e999", HUGE_VAL, true},
      {"1e999x", HUGE_VAL, false},
      {"-1e999 ", -HUGE_VAL, false},
  };
  for (const Case &c : cases) {
    // No row expects -7, so a parse that leaves the output untouched is caught, including in the
    // rows that return false.
    double value = -7;
    EXPECT_EQ(parseDouble(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// A locale with a decimal comma: an installed one, or one compiled into the
// test directory when the system has the locale sources.
locale_t commaLocale() {
  // Returns a locale the caller must free, or null when none can be had. Only the numeric category
  // is taken from the named locale.
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0))) return locale;
  }
  std::string dir = velltest::tempDir() + "/locales";
  std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(("mkdir -p " + dir + " && " + command).c_str()) != 0) {
    return static_cast<locale_t>(0);
  }
  // glibc searches LOCPATH for locales, so it is set just for this lookup and cleared afterwards.
  setenv("LOCPATH", dir.c_str(), 1);
#ifdef VELL_TEST_ASAN
  // glibc keeps the parsed LOCPATH list for good; that is not ours to free.
  __lsan_disable();
#endif
  locale_t locale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
#ifdef VELL_TEST_ASAN
  __lsan_enable();
#endif
  unsetenv("LOCPATH");
  return locale;
}

TEST(Numbers, ParseDoubleIgnoresTheProcessLocale) {
  locale_t comma = commaLocale();
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is available";
  // This affects the calling thread only. The previous locale must be back in place before the
  // comma locale is freed, and results are held in locals so that the assertions run after the
  // switch back.
  locale_t previous = uselocale(comma);
  double value = 0;
  bool ok = parseDouble("2.75", &value);
  // Shows that the locale is in effect: the process locale reads a comma.
  double commaValue = std::strtod("2,75", nullptr);
  uselocale(previous);
  freelocale(comma);
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, 2.75);
  // With a decimal point, strtod would stop at the comma and give 2.
  EXPECT_EQ(commaValue, 2.75);
}

TEST(Numbers, FloorAndRoundToInt) {
  struct Case {
    double x;
    int floor, round;
  } cases[] = {
      {0.5, 0, 0},
      {0.5000001, 0, 1},
      {-0.5, -1, -1},
      {-0.1, -1, 0},
      {2.5, 2, 2},
      {-2.5, -3, -3},
      {2.7, 2, 3},
      {-2.7, -3, -3},
      {7, 7, 7},
      {-7, -7, -7},
      {1e12, INT_MAX, INT_MAX},
      {-1e12, INT_MIN, INT_MIN},
      {NAN, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(floorToInt(c.x), c.floor) << c.x;
    // Halves round down, unlike std::round: 2.5 gives 2 and -2.5 gives -3. Values beyond int
    // saturate and NaN gives 0, where a plain cast would be undefined.
    EXPECT_EQ(roundToInt(c.x), c.round) << c.x;
  }
}

}  // namespace
