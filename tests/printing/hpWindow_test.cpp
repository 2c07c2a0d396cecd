/*
 * Checks the plot commands that hpWindow writes for a document by comparing the bytes of its
 * output file. A FakePageSource supplies the page grid, and its redraw hook calls the test's
 * drawing on the same window, so show() drives the drawing and the shapes land among the page's
 * own commands. Two tests compare whole plots with golden files; the others pin down single
 * commands and the truncation of numbers. Where coordinates are spelled out, a diagram unit is 14
 * plotter units and y is flipped.
 */
#include "printing/hpWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/VellErrorReporter.h"
#include "printing/PrintFormat.h"
#include "tests/printing/FakePageSource.h"
#include "tests/support/TestEnv.h"

namespace {

std::string golden(const std::string &name) {
  return velltest::readFile(velltest::sourceDir() + "/tests/printing/golden/" + name);
}

// What a test draws on the writer for one page (0-based).
using PageDrawing = std::function<void(hpWindow &window, int page)>;

// Writes the document of the source to a file with a writer of the default
// pens, drawing each page with `draw` when given, and answers the file's
// bytes.
std::string writeDocument(FakePageSource &source, const PageDrawing &draw = nullptr,
                          bool colour = true) {
  hpWindow window(false, colour, "out.hpgl", -1, -1, 1, 2, 3, 4, 5, 1, 0);
  // The hook refers to this call's window and drawing, so it must not run once either is gone.
  if (draw) source.draw = [&window, &draw](int page) { draw(window, page); };
  window.attachSource(&source);
  window.show();
  // The window is still open when the file is read, so anything left in the stdio buffer would be
  // missing from the answer.
  fflush(window.outputStream());
  // The source outlives this writer.
  if (draw) source.draw = nullptr;
  return velltest::readFile("out.hpgl");
}

// One of each primitive, in several styles and colours; the erasing and
// filling requests must leave no trace.
void drawEveryPrimitive(hpWindow &window, int page) {
  window.eraseRect(0, 0, 100, 100);
  window.drawRect(0, 3, 10, 20, 30, 40);
  window.drawOval(1, 1, 5, 50, 40, 10);
  window.drawLine(2, 2, 0.5, 1.5, 99.9, 2.25);
  window.drawCircle(1, 4, 50, 50, 7.5);
  window.fillCircle(0, 0, 50, 50, 3);
  window.eraseCircle(50, 50, 3);
  window.drawTextInBox(5, 10, 80, 30, 12, page ? "second" : "ENTITY_A");
  window.drawTextAt(0, 60, 90, "(ABS)x");
}

TEST(HpWindowDocument, PortraitMatchesTheGoldenPlot) {
  FakePageSource source;
  source.columns = 2;
  source.width = 100;
  source.height = 100;
  std::string plot = writeDocument(source, drawEveryPrimitive);
  EXPECT_EQ(plot, golden("portrait.hpgl"));
  EXPECT_EQ(plot.find('\n'), std::string::npos);
}

TEST(HpWindowDocument, LandscapeMatchesTheGoldenPlot) {
  FakePageSource source;
  source.landscape = true;
  source.size = 20;
  source.width = 150;
  source.height = 100;
  std::string plot = writeDocument(source, drawEveryPrimitive);
  EXPECT_EQ(plot, golden("landscape.hpgl"));
  EXPECT_EQ(plot.find("IW;"), std::string::npos);
}

TEST(HpWindowDocument, StartsWithTheEscapeAndTheCharacterSizeAndEndsWithThePageAdvance) {
  FakePageSource source;
  source.width = 100;
  source.height = 100;
  std::string plot = writeDocument(source);
  // The page sets the character size again, as a command of its own.
  EXPECT_EQ(
      plot.rfind("\033%-1B;BP;IN;SI0.142500,0.285000PS1400,1400;IW;SI0.142500,0.285000;PUSP1;", 0),
      0u)
      << plot;
  // With fewer than three bytes, size() - 3 would wrap round and substr would throw instead of
  // failing the test.
  ASSERT_GE(plot.size(), 3u);
  EXPECT_EQ(plot.substr(plot.size() - 3), "PG;");
}

TEST(HpWindowDrawing, ARectangleAtThePageOriginRunsRoundItsCorners) {
  FakePageSource source;
  source.width = 100;
  source.height = 100;
  std::string plot = writeDocument(
      source, [](hpWindow &window, int) { window.drawRect(0, 0, 0, 0, 10, 5); }, false);
  // The page is 100 units high, so y = 0 becomes 1400. The 10 by 5 rectangle is 140 by 70, drawn
  // as relative steps right, down, left and up that add up to zero and end at the starting corner.
  EXPECT_NE(plot.find("IW0,1400,1400,0;PUSP1;LTPW0;PUPA0,1400;PDPR140,0,0,-70,-140,0,0,70;PG;"),
            std::string::npos)
      << plot;
}

TEST(HpWindowPens, ColourAndStyleSelectPenLineTypeAndWidth) {
  struct Case {
    bool colour;
    int style, index;
    const char *output;
  } cases[] = {
      {true, 0, 0, "PUSP1;LTPW0;"},        {true, 0, 1, "PUSP12;LTPW0;"},
      {true, 0, 2, "PUSP13;LTPW0;"},       {true, 1, 3, "PUSP14;LTPW7;"},
      {true, 2, 4, "PUSP15;LT3,6,1;PW0;"}, {true, 0, 5, "PUSP1;LTPW0;"},
      {true, 0, -1, "PUSP1;LTPW0;"},       {false, 1, 3, "PUSP1;LTPW7;"},
      {false, 2, 1, "PUSP1;LT3,6,1;PW0;"},
  };
  // With colour, indices 1 to 4 select pens 12 to 15, while 0, 5 and -1 all give pen 1. Without
  // colour the index is ignored: style 1 with index 3 still gives SP1, and only the style changes
  // the line type and width.
  for (const Case &c : cases) {
    FakePageSource source;
    hpWindow window(false, c.colour, "pens.hpgl", -1, -1, 1, 12, 13, 14, 15, 7, 0);
    window.attachSource(&source);
    window.setPen(c.style, c.index);
    fflush(window.outputStream());
    EXPECT_EQ(velltest::readFile("pens.hpgl"), c.output)
        << "colour " << c.colour << " style " << c.style << " index " << c.index;
  }
}

TEST(HpWindowPens, AnUnknownStyleEndsTheProcess) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        FakePageSource source;
        hpWindow window(false, true, "bad.hpgl", -1, -1, 1, 2, 3, 4, 5, 1, 0);
        window.attachSource(&source);
        window.drawLine(3, 0, 0, 0, 1, 1);
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Unknown drawstyle passed in\n$");
}

TEST(HpWindowCoordinates, NumbersTruncateTowardZero) {
  struct Case {
    double value;
    int result;
  } cases[] = {{-0.9, 0}, {-1.5, -1},         {1.99, 1},
               {0.0, 0},  {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
  // Values beyond the range of int stop at its limits; a plain cast of 1e12 would be undefined.
  for (const Case &c : cases) EXPECT_EQ(truncToInt(c.value), c.result) << c.value;

  // A line just inside the page's left edge: 14 x -0.05 is -0.7, written as 0.
  FakePageSource source;
  source.width = 100;
  source.height = 10;
  std::string plot = writeDocument(
      source, [](hpWindow &window, int) { window.drawLine(0, 0, -0.05, 0, -0.1071, 10); });
  // The other end is 14 x -0.1071 = -1.4994, written as -1; rounding down would have given -1 and
  // -2 for the two ends.
  EXPECT_NE(plot.find("PUPA0,140;PD-1,0;"), std::string::npos) << plot;
}

}  // namespace
