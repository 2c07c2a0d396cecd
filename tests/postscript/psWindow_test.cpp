/*
 * Checks the PostScript page writer by running it on a fake page source and comparing the text it
 * puts out, either whole against a golden file or by searching for fragments. In the document
 * tests a source's draw callback calls back into the writer while show() runs, so drawing calls
 * land inside the page being written. The remaining tests cover the style prefixes, the exit on an
 * unknown style, string escaping and the GUI object.
 */
#include "postscript/psWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "postscript/psGUI.h"
#include "tests/printing/FakePageSource.h"
#include "tests/support/TestEnv.h"

namespace {

std::string golden(const std::string &name) {
  return velltest::readFile(velltest::sourceDir() + "/tests/postscript/golden/" + name);
}

class PsWindowTest : public ::testing::Test {
 protected:
  // 2026-12-19 04:57:13 UTC; the tests run with TZ=UTC.
  void SetUp() override { vellSetFixedTime(1797656233); }
  // The time set in SetUp is not held by the fixture object, so it is replaced here before another
  // test runs.
  void TearDown() override { vellSetFixedTime(-1); }

  // Writes the document of the source to a file and answers its bytes; the
  // source's drawing runs on `window` while the pages are written.
  std::string write(FakePageSource &source, bool colour = true, int first = -1, int last = -1) {
    psWindow writer(false, colour, "out.ps", first, last, false);
    // Must be set before show(), because the draw callbacks reach the writer through this pointer.
    window = &writer;
    writer.attachSource(&source);
    writer.show();
    // The writer is still alive when the file is read back, so buffered output has to be pushed
    // out first.
    fflush(writer.outputStream());
    // The writer is local to this call, so the pointer must not outlive it.
    window = nullptr;
    return velltest::readFile("out.ps");
  }

  // Null except during write(); draw callbacks capture the fixture and look this up when called,
  // since the writer does not exist yet when they are defined.
  psWindow *window = nullptr;
};

TEST_F(PsWindowTest, TwoPagesMatchTheGoldenDocument) {
  FakePageSource source;
  source.columns = 2;
  source.size = 12;
  source.width = 510;
  source.height = 660;
  source.font = "Helvetica-Bold";
  source.draw = [this](int page) {
    window->drawRect(0, 0, 10, 20, 30, 40);
    window->drawOval(1, 1, 5, 50, 40, 10);
    window->drawLine(2, 2, 0.5, 1.5, 99.25, 2);
    window->drawCircle(0, 3, 50, 50, 7.5);
    window->eraseRect(1, 2, 3, 4);
    window->eraseCircle(50, 50, 3);
    window->fillCircle(0, 0, 50, 50, 3);
    window->drawTextInBox(4, 10, 80, 30, 12, page ? "second" : "ENTITY_A");
    window->drawTextAt(5, 60, 90, "f(x)");
  };
  EXPECT_EQ(write(source), golden("two_pages.ps"));
}

TEST_F(PsWindowTest, LandscapeIsTurnedByTheProlog) {
  FakePageSource source;
  source.landscape = true;
  source.width = 720;
  source.height = 540;
  std::string document = write(source);
  // The page comment stays Portrait even for a landscape source; only the landscapemode definition
  // differs, and the page sizes are passed on unswapped.
  EXPECT_NE(document.find("%%Orientation: Portrait\n"), std::string::npos);
  EXPECT_NE(document.find("/pagex 720.000000 def\n/pagey 540.000000 def\n"
                          "/landscapemode true def\n"),
            std::string::npos);
}

TEST_F(PsWindowTest, HeaderAndPagesCountTheClampedRange) {
  FakePageSource source;
  source.columns = 3;
  source.rows = 2;
  source.design = "a(b)\\c.vell";
  // The range counts from 1: page 5 of the 3 by 2 grid has index 4, so column 4 % 3 + 1 = 2 and
  // row 4 / 3 + 1 = 2.
  std::string document = write(source, true, 5, 5);
  EXPECT_NE(document.find("%%Pages: 1\n%%Title: EXPRESS-G file: a(b)\\c\n"), std::string::npos);
  // Page 5 of a grid with three columns is column 2, row 2; the stem is
  // escaped inside the label's string.
  EXPECT_NE(document.find("\n\n%%Page: 5 5\n%%BeginPageSetup\n"
                          "save (Page 5    Grid: (2,2)   File: a\\(b\\)\\\\c) layoutpage "
                          "thescale thescale scale\n%%EndPageSetup\n"),
            std::string::npos)
      << document;
  EXPECT_EQ(document.find("%%Page: 4"), std::string::npos);
  EXPECT_EQ(document.find("%%Page: 6"), std::string::npos);
}

// The two erasures ahead of the line must leave no output, while the same calls after it appear. Y
// values come out negated, so eraseRect(1, 2, 3, 4) gives 1 -2 3 -4.
TEST_F(PsWindowTest, ErasuresWaitForTheFirstDrawingOfThePage) {
  FakePageSource source;
  source.columns = 2;
  source.draw = [this](int) {
    window->eraseRect(1, 2, 3, 4);
    window->eraseCircle(5, 6, 7);
    window->drawLine(0, 0, 0, 0, 1, 1);
    window->eraseRect(1, 2, 3, 4);
    window->eraseCircle(5, 6, 7);
  };
  std::string document = write(source, false);
  std::string page =
      "%%EndPageSetup\n"
      "normal  0.000000 -0.000000 1.000000 -1.000000 line\n"
      "1.000000 -2.000000 3.000000 -4.000000 cleararea\n"
      "5.000000 -6.000000 7.000000 clearcircle \n"
      "restore\nshowpage ";
  size_t first = document.find(page);
  ASSERT_NE(first, std::string::npos) << document;
  // A second match shows that the wait starts afresh on page two.
  EXPECT_NE(document.find(page, first + 1), std::string::npos);
}

// Indexes 5 and -1 add no colour word, and neither does any index when colour is off; the style
// word is written in each case.
TEST_F(PsWindowTest, StylesAndColoursMakeThePrefix) {
  struct Case {
    bool colour;
    int style, index;
    const char *prefix;
  } cases[] = {
      {true, 0, 0, "colornormal normal  "},
      {true, 1, 1, "color1 fat  "},
      {true, 2, 2, "color2 dashed  "},
      {true, 0, 3, "color3 normal  "},
      {true, 0, 4, "color4 normal  "},
      {true, 1, 5, "fat  "},
      {true, 0, -1, "normal  "},
      {false, 2, 3, "dashed  "},
  };
  for (const Case &c : cases) {
    FakePageSource source;
    psWindow writer(false, c.colour, "style.ps", -1, -1, false);
    writer.attachSource(&source);
    writer.setStyle(c.style, c.index);
    fflush(writer.outputStream());
    // Equality with the whole file also shows that nothing is written before the first style.
    EXPECT_EQ(velltest::readFile("style.ps"), c.prefix)
        << "colour " << c.colour << " style " << c.style << " index " << c.index;
  }
}

// Death tests match against stderr, so the message stream is pointed there inside the child
// process.
TEST_F(PsWindowTest, AnUnknownStyleEndsTheProcess) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        FakePageSource source;
        psWindow writer(false, true, "bad.ps", -1, -1, false);
        writer.attachSource(&source);
        writer.drawRect(5, 0, 0, 0, 1, 1);
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Unknown drawstyle passed in\n$");
}

// Octal escapes have three digits: 0x1f is 31, written \037, and 0xff must be taken as 255 to give
// \377.
TEST(PsEscape, BackslashesGoBeforeParenthesesAndBackslashesOtherBytesInOctal) {
  struct Case {
    const char *text, *escaped;
  } cases[] = {
      {"f(x)", "f\\(x\\)"},
      {"a\\b", "a\\\\b"},
      {"(open", "\\(open"},
      {"plain", "plain"},
      {"", ""},
      {"%{}<>", "%{}<>"},
      {"\x01\x1f", "\\001\\037"},
      {"~\x7f", "~\\177"},
      {"\xff(", "\\377\\("},
  };
  for (const Case &c : cases) EXPECT_EQ(psEscape(c.text), c.escaped) << c.text;
}

TEST(PsGui, NamesItsOutputSuffixAndBecomesCurrent) {
  psGUI gui;
  EXPECT_STREQ(gui.outputExtension(), "-dgx.ps");
  EXPECT_EQ(currentGui(), &gui);
}

}  // namespace
