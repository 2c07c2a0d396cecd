/*
 * Drives the page loop of printerWindow with a window that only records, and reads the order of
 * events from one list. The fake source and the window write to the same log, so scrolling, page
 * brackets and drawings appear in the order they happened. A window is constructed with a page
 * range, then given its source by attachSource or by attach, which asks the installed factory, and
 * only then shown. Further tests cover range clamping, page geometry and the values a window
 * answers before it has a source.
 */
#include "printing/printerWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "printing/filePrinter.h"
#include "tests/printing/FakePageSource.h"
#include "tests/support/TestEnv.h"

namespace {

// A page writer that logs its brackets and drawings into the source's log, so
// that the order of the page loop's calls can be read off one list.
class RecordingWindow : public printerWindow {
 public:
  // The log belongs to the source and is held by reference, so the source must outlive the window.
  // The tests declare it first for that reason.
  RecordingWindow(FakePageSource &source, int firstPage, int lastPage, bool hide = false)
      : printerWindow(false, true, firstPage, lastPage, hide), log_(source.log) {}

  void drawRect(int, int, double, double, double, double) override { drawn("rect"); }
  void drawOval(int, int, double, double, double, double) override { drawn("oval"); }
  void drawLine(int, int, double, double, double, double) override { drawn("line"); }
  void drawCircle(int, int, double, double, double) override { drawn("circle"); }
  // Fills and erasures neither log nor mark the page, so they cannot make an empty page count as
  // drawn.
  void fillCircle(int, int, double, double, double) override {}
  void eraseCircle(double, double, double) override {}
  void eraseRect(double, double, double, double) override {}
  void drawTextInBox(int, double, double, double, double, const char *) override {
    drawn("textInBox");
  }
  void drawTextAt(int, double, double, const char *) override { drawn("textAt"); }

  void beginDocument() override { log_.push_back("beginDocument"); }
  void beginPage(int page, int column, int row) override {
    // The mark is logged at the start of the page as well, to show that it was cleared before
    // beginPage ran.
    log_.push_back("beginPage " + std::to_string(page) + " " + std::to_string(column) + " " +
                   std::to_string(row) + " drawn " + std::to_string(drawnOnPage()));
  }
  void endPage() override { log_.push_back("endPage drawn " + std::to_string(drawnOnPage())); }
  void endDocument() override { log_.push_back("endDocument"); }

 private:
  // The mark is a flag and not a counter: after two drawings on a page drawnOnPage() is still 1.
  void drawn(const char *what) {
    markDrawn();
    log_.push_back(what);
  }
  std::vector<std::string> &log_;
};

// The 1-based pages that the loop wrote.
std::vector<int> pagesWritten(const std::vector<std::string> &log) {
  std::vector<int> pages;
  for (const std::string &entry : log) {
    // "beginPage " is ten characters long, and stoi stops at the blank after the number, so
    // "beginPage 1 1 0 drawn 0" gives 1 and is stored as 2.
    if (entry.rfind("beginPage ", 0) == 0) pages.push_back(std::stoi(entry.substr(10)) + 1);
  }
  return pages;
}

TEST(PrinterWindowRange, ClampsTheRequestedRangeToTheDocument) {
  // The bounds count from 1, and -1 leaves a side open. A first page past the end falls back to
  // the last page, so 9 of 6 prints page 6 only. A last page before the first is dropped, so 4 to
  // 2 prints 4 to 6.
  struct Case {
    int first, last, pageCount;
    std::vector<int> pages;
  } cases[] = {
      {-1, -1, 6, {1, 2, 3, 4, 5, 6}}, {3, -1, 6, {3, 4, 5, 6}}, {0, 2, 6, {1, 2}}, {9, -1, 6, {6}},
      {1, 99, 4, {1, 2, 3, 4}},        {4, 2, 6, {4, 5, 6}},     {3, 3, 6, {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("first " + std::to_string(c.first) + " last " + std::to_string(c.last));
    FakePageSource source;
    source.columns = c.pageCount;
    RecordingWindow window(source, c.first, c.last);
    window.attachSource(&source);
    // The window counts from 0 and its last page is exclusive: a request for 3 onward in six pages
    // is held as 2 and 6.
    EXPECT_EQ(window.firstPage(), c.pages.front() - 1);
    EXPECT_EQ(window.lastPage(), c.pages.back());
    window.show();
    EXPECT_EQ(pagesWritten(source.log), c.pages);
  }
}

TEST(PrinterWindowLoop, ScrollsToEachPageAndBracketsItsDrawing) {
  FakePageSource source;
  source.columns = 2;
  source.rows = 2;
  source.width = 100;
  source.height = 50;
  RecordingWindow window(source, 2, 3, true);
  source.draw = [&](int) {
    window.drawRect(0, 0, 0, 0, 1, 1);
    window.drawTextAt(0, 0, 0, "x");
  };
  window.attachSource(&source);
  // The mark is already 1 before the first page, so the "drawn 0" in the log below proves that the
  // loop resets it.
  EXPECT_EQ(window.drawnOnPage(), 1);
  EXPECT_FALSE(source.showPageBreaks);
  window.show();
  // Pages run along the rows of the 2 by 2 grid. Page index 1 is column 1 of row 0 and scrolls to
  // 100,0, and index 2 is column 0 of row 1 and scrolls to 0,50. Scrolling and hiding come before
  // beginPage, and redraw falls inside the page's brackets.
  std::vector<std::string> expected = {
      "showPageBreaks off",
      "beginDocument",
      "scrollTo 100 0",
      "hidePrimitives on",
      "beginPage 1 1 0 drawn 0",
      "redraw",
      "rect",
      "textAt",
      "endPage drawn 1",
      "scrollTo 0 50",
      "hidePrimitives on",
      "beginPage 2 0 1 drawn 0",
      "redraw",
      "rect",
      "textAt",
      "endPage drawn 1",
      "endDocument",
  };
  EXPECT_EQ(source.log, expected);
}

TEST(PrinterWindowLoop, AnEmptyPageStaysUndrawn) {
  FakePageSource source;
  RecordingWindow window(source, -1, -1);
  window.attachSource(&source);
  window.show();
  EXPECT_EQ(window.drawnOnPage(), 0);
}

TEST(PrinterWindowGeometry, AnswersTheCurrentPageRectangleAndTheScreenDefaults) {
  FakePageSource source;
  source.columns = 3;
  source.width = 120;
  source.height = 80;
  RecordingWindow window(source, 2, 2);
  // Filled only from inside the draw hook, so it stays empty, and the comparison fails, if the
  // page is never drawn.
  std::vector<double> seen;
  source.draw = [&](int) {
    seen = {window.pageX(),      window.pageY(), window.pageWidth(),
            window.pageHeight(), window.width(), window.height()};
  };
  window.attachSource(&source);
  window.show();
  // Scrolled to page 2 the page starts at the view origin.
  EXPECT_EQ(seen, (std::vector<double>{0, 0, 120, 80, 120, 80}));
  // The rectangle is asked afresh: after the loop the view is still at page
  // 2 and the current page is past the range.
  EXPECT_EQ(window.currentPage(), 2);
  // The page with index 2 starts at 2 x 120 = 240 and the view is still scrolled to 120, which
  // leaves 120.
  EXPECT_EQ(window.pageX(), 120);

  double dx = 0, dy = 0;
  window.scrollContents(30, 40, 10, 100, dx, dy, true);
  // The offsets are the differences of the arguments: 30 - 10 is 20 and 40 - 100 is -60.
  EXPECT_EQ(dx, 20);
  EXPECT_EQ(dy, -60);
  EXPECT_EQ(window.currentMode(), 11);
  EXPECT_EQ(window.pickItem(1, 1), 0);
  EXPECT_FALSE(window.itemInRect(nullptr, 0, 0, 10, 10));
  double a = 5, b = 6;
  window.zeroPoint(a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

// Everything a caller can read of a window that has not shown a page yet
// starts at its neutral value.
TEST(PrinterWindowAttach, AFreshWindowAnswersNeutralValues) {
  FakePageSource source;
  RecordingWindow window(source, 3, 7);
  EXPECT_EQ(window.currentPage(), 0);
  EXPECT_EQ(window.drawnOnPage(), 0);
  EXPECT_EQ(window.source(), nullptr);
  EXPECT_EQ(window.messageStream(), nullptr);
  // There is no source to ask yet, so the geometry calls have to answer 0 by themselves.
  EXPECT_EQ(window.pageX(), 0);
  EXPECT_EQ(window.width(), 0);
}

TEST(PrinterWindowAttach, WithoutAPageSourceForTheViewTheProcessEnds) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        FakePageSource source;
        RecordingWindow window(source, -1, -1);
        window.attach(nullptr);
      },
      ::testing::ExitedWithCode(1), "^VELL: error: No page source for the view\n$");
}

std::unique_ptr<PageSource> makeSixPages(View *) {
  auto source = std::make_unique<FakePageSource>();
  source->columns = 6;
  return source;
}

TEST(PrinterWindowAttach, TakesTheViewsPageSourceFromTheInstalledFactory) {
  setPageSourceFactory(makeSixPages);
  FakePageSource unused;
  // The source passed here only lends its log. The pages come from the factory, whose six pages
  // and the request for page 5 give the bounds 4 and 6 below.
  RecordingWindow window(unused, 5, -1);
  window.attach(nullptr);
  // The factory is global, so it is removed before the assertions: a failing ASSERT leaves the
  // test at once and would keep it installed for later tests.
  setPageSourceFactory(nullptr);
  ASSERT_NE(window.source(), nullptr);
  EXPECT_EQ(window.firstPage(), 4);
  EXPECT_EQ(window.lastPage(), 6);
}

}  // namespace
