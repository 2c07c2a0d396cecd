/*
 * Checks how page range texts such as "2-4" are read, which hint each of the two programs gives
 * for a refused text, and where that hint is printed. parsePageRange turns a text into a status
 * and two page numbers, and pageRangeMessage turns a status into the wording of one program.
 * readPageRangeOrExit joins the two: it returns an accepted range, or prints the hint and exits
 * with code 1. Refusals therefore run in death tests, in a child process, while parsing and
 * wording are compared directly.
 */
#include "printing/PageRange.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestEnv.h"

namespace {

// One text with the outcome it must give. A side that the text leaves open is -1, so "5-" gives 5
// and -1, and "-2" gives -1 and 2. In rows with a bad-form status the two numbers are fillers that
// the loop does not compare.
struct RangeCase {
  const char *text;
  PageRangeStatus status;
  int first;
  int last;
};

// Every shape the converters accept or refuse, with what is read.
const RangeCase kRangeCases[] = {
    {nullptr, PageRangeStatus::kOk, -1, -1},
    {"5", PageRangeStatus::kOk, 5, 5},
    {"  +7", PageRangeStatus::kOk, 7, 7},
    {"5x", PageRangeStatus::kOk, 5, 5},
    {"2-4", PageRangeStatus::kOk, 2, 4},
    {"3-3", PageRangeStatus::kOk, 3, 3},
    {"2- 4", PageRangeStatus::kOk, 2, 4},
    {"2-4junk", PageRangeStatus::kOk, 2, 4},
    {"-2", PageRangeStatus::kOk, -1, 2},
    {"-2x", PageRangeStatus::kOk, -1, 2},
    {"5-", PageRangeStatus::kOk, 5, -1},
    {"-5-", PageRangeStatus::kOk, -5, 5},
    {"3-x", PageRangeStatus::kOk, -1, -1},
    {"4-2", PageRangeStatus::kReversed, 4, 2},
    {"--3", PageRangeStatus::kReversed, -1, -3},
    {"x", PageRangeStatus::kBadPlainForm, -1, -1},
    {"", PageRangeStatus::kBadPlainForm, -1, -1},
    {"99999999999", PageRangeStatus::kBadPlainForm, -1, -1},
    {"-x", PageRangeStatus::kBadDashForm, -1, -1},
    {"-", PageRangeStatus::kBadDashForm, -1, -1},
    {"x-", PageRangeStatus::kBadDashForm, -1, -1},
    {"5 -", PageRangeStatus::kBadDashForm, -1, -1},
};

TEST(PageRange, ReadsEveryShapeLikeScanf) {
  for (const RangeCase &c : kRangeCases) {
    // A std::string must not be built from a null pointer, so the null row gets a label of its
    // own.
    SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : std::string("null"));
    PageRange range;
    // 1234 occurs in no row, so a -1 found afterwards was written by the parser and not left over
    // from before the call.
    range.first = range.last = 1234;
    EXPECT_EQ(parsePageRange(c.text, range), c.status);
    if (c.status == PageRangeStatus::kOk || c.status == PageRangeStatus::kReversed) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
}

TEST(PageRange, EachProgramHasItsOwnHint) {
  const PageRangeMessages &pen = penwrightPageRangeMessages();
  const PageRangeMessages &page = pagewrightPageRangeMessages();
  // The hints differ in two places: a bad dash form says "page range" and a bad plain form "Page
  // range", and the single-page option is -pages for one program and -page for the other.
  EXPECT_STREQ(pageRangeMessage(PageRangeStatus::kBadDashForm, pen),
               "For a page range use \"-pages <minPage>-<maxPage>\".\n"
               "for a single page use \"-pages <page>\".\n");
  EXPECT_STREQ(pageRangeMessage(PageRangeStatus::kBadPlainForm, pen),
               "For a Page range use \"-pages <minPage>-<maxPage>\".\n"
               "for a single page use \"-pages <page>\".\n");
  EXPECT_STREQ(pageRangeMessage(PageRangeStatus::kBadDashForm, page),
               "For a page range use \"-pages <minPage>-<maxPage>\".\n"
               "for a single page use \"-page <page>\".\n");
  EXPECT_STREQ(pageRangeMessage(PageRangeStatus::kBadPlainForm, page),
               "For a Page range use \"-pages <minPage>-<maxPage>\".\n"
               "for a single page use \"-page <page>\".\n");
  for (const PageRangeMessages *m : {&pen, &page}) {
    EXPECT_STREQ(pageRangeMessage(PageRangeStatus::kReversed, *m),
                 "The start page number must be less than the end page number.\n");
    EXPECT_EQ(pageRangeMessage(PageRangeStatus::kOk, *m), nullptr);
  }
}

TEST(PageRange, AnAcceptedRangeIsReturned) {
  PageRange range = readPageRangeOrExit("2-4", penwrightPageRangeMessages());
  EXPECT_EQ(range.first, 2);
  EXPECT_EQ(range.last, 4);
}

// penwright refuses on standard output, pagewright on standard error; the
// other stream stays silent.
TEST(PageRangeDeathTest, RefusalsGoToTheProgramsStream) {
  const char *reversed = "The start page number must be less than the end page number\\.\n";
  // A death test matches only the child's standard error, here required to be empty by "^$".
  // Standard output is sent to a file so that the parent can read it once the child has exited and
  // its buffers are flushed.
  EXPECT_EXIT(
      {
        if (!std::freopen("penwright-stdout.txt", "w", stdout)) std::abort();
        readPageRangeOrExit("4-2", penwrightPageRangeMessages());
      },
      testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(velltest::readFile("penwright-stdout.txt"),
            "The start page number must be less than the end page number.\n");
  // An open-ended range is accepted, so the call returns and the child reaches exit(7). A refusal
  // would have ended it with 1.
  EXPECT_EXIT(
      {
        if (!std::freopen("penwright-stdout.txt", "w", stdout)) std::abort();
        readPageRangeOrExit("3-", penwrightPageRangeMessages());
        std::exit(7);
      },
      testing::ExitedWithCode(7), "^$");
  // The streams swap roles here: the hint must be the whole of standard error, and the file that
  // takes standard output must stay empty.
  EXPECT_EXIT(
      {
        if (!std::freopen("pagewright-stdout.txt", "w", stdout)) std::abort();
        readPageRangeOrExit("-x", pagewrightPageRangeMessages());
      },
      testing::ExitedWithCode(1),
      "^For a page range use \"-pages <minPage>-<maxPage>\"\\.\nfor a single page use "
      "\"-page <page>\"\\.\n$");
  EXPECT_EQ(velltest::readFile("pagewright-stdout.txt"), "");
  EXPECT_EXIT(readPageRangeOrExit("4-2", pagewrightPageRangeMessages()), testing::ExitedWithCode(1),
              std::string("^") + reversed + "$");
  EXPECT_EXIT(readPageRangeOrExit("x", pagewrightPageRangeMessages()), testing::ExitedWithCode(1),
              "^For a Page range use \"-pages <minPage>-<maxPage>\"\\.\nfor a single page use "
              "\"-page <page>\"\\.\n$");
}

}  // namespace
