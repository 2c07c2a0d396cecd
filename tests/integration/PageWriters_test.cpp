// The page writers' documents rendered by real peers: PostScript by
// Ghostscript, HP-GL/2 by hp2xx.  A page with drawings must render without
// error and show more ink than the same page left empty (which still has its
// frame), in portrait and in landscape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "postscript/psWindow.h"
#include "printing/hpWindow.h"
#include "tests/printing/FakePageSource.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::haveTool;

// Exit status of the shell command, -1 when it did not exit normally.
int run(const std::string &command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixels of the PNG that differ from its background; -1 when it cannot be
// read.
long inkOf(const std::string &png) {
  std::string script = velltest::sourceDir() + "/tests/integration/ink.py";
  FILE *pipe = popen(("python3 '" + script + "' '" + png + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  long ink = -1;
  if (fscanf(pipe, "%ld", &ink) != 1) ink = -1;
  return pclose(pipe) == 0 ? ink : -1;
}

// Every primitive, texts with parentheses and backslashes among them.
void drawPage(WindowInterface *window) {
  window->eraseRect(0, 0, 300, 200);
  window->drawRect(0, 0, 20, 20, 120, 40);
  window->drawTextInBox(0, 20, 40, 120, 40, "ENTITY(A");
  window->drawOval(1, 1, 20, 100, 120, 30);
  window->drawTextInBox(1, 20, 115, 120, 30, "REAL\\");
  window->drawLine(2, 2, 140, 40, 260, 150);
  window->drawLine(1, 3, 140, 115, 260, 150);
  window->drawCircle(0, 4, 260, 150, 6);
  window->eraseCircle(260, 150, 5);
  window->drawTextAt(0, 150, 170, "attr) (S)");
}

FakePageSource pageSource(bool landscape) {
  FakePageSource source;
  source.landscape = landscape;
  source.width = landscape ? 396 : 306;
  source.height = landscape ? 306 : 396;
  return source;
}

struct Orientation {
  const char *name;
  bool landscape;
};

void PrintTo(const Orientation &orientation, std::ostream *out) { *out << orientation.name; }

class PageWriters : public ::testing::TestWithParam<Orientation> {};

TEST_P(PageWriters, GhostscriptRendersThePostScriptPage) {
  ASSERT_TRUE(haveTool("gs") && haveTool("python3"))
      << "needs gs and python3, which scripts/setup installs";
  long ink[2] = {0, 0};
  for (int drawn = 0; drawn < 2; ++drawn) {
    FakePageSource source = pageSource(GetParam().landscape);
    std::string name = std::string("page") + (drawn ? "-drawn" : "-empty");
    // The writer keeps the path by pointer until it opens the file.
    std::string path = name + ".ps";
    psWindow window(false, true, path.c_str(), -1, -1, false);
    if (drawn) source.draw = [&window](int) { drawPage(&window); };
    window.attachSource(&source);
    window.show();
    fflush(window.outputStream());
    ASSERT_EQ(run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r36 -sOutputFile=" + name +
                  ".png " + name + ".ps > " + name + ".log 2>&1"),
              0)
        << velltest::readFile(name + ".log");
    // Ghostscript reports PostScript errors on its output even when it goes
    // on to the end.
    EXPECT_EQ(velltest::readFile(name + ".log"), "");
    ink[drawn] = inkOf(name + ".png");
  }
  EXPECT_GT(ink[0], 0);
  EXPECT_GT(ink[1], ink[0]);
}

TEST_P(PageWriters, Hp2xxRendersTheHpGlPage) {
  ASSERT_TRUE(haveTool("hp2xx") && haveTool("python3"))
      << "needs hp2xx and python3, which scripts/setup installs";
  long ink[2] = {0, 0};
  for (int drawn = 0; drawn < 2; ++drawn) {
    FakePageSource source = pageSource(GetParam().landscape);
    std::string name = std::string("plot") + (drawn ? "-drawn" : "-empty");
    std::string path = name + ".hpgl";
    hpWindow window(false, true, path.c_str(), -1, -1, 1, 2, 3, 4, 5, 1, 0);
    if (drawn) source.draw = [&window](int) { drawPage(&window); };
    window.attachSource(&source);
    window.show();
    fflush(window.outputStream());
    ASSERT_EQ(run("hp2xx -q -m png -f " + name + ".png " + name + ".hpgl > " + name + ".log 2>&1"),
              0)
        << velltest::readFile(name + ".log");
    ink[drawn] = inkOf(name + ".png");
  }
  EXPECT_GT(ink[0], 0);
  EXPECT_GT(ink[1], ink[0]);
}

// Writes the source's document to the file and answers its bytes.
template <typename Writer>
std::string document(Writer &window, FakePageSource &source, const std::string &path) {
  window.attachSource(&source);
  window.show();
  fflush(window.outputStream());
  return velltest::readFile(path);
}

// Ghostscript's status on the document; it fails on any PostScript error.
int ghostscript(const std::string &path) {
  return run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + path + " > " + path +
             ".log 2>&1");
}

// A document without pages has its header, prolog, setup and trailer and no
// page; a plot without pages is its preamble.
TEST(PageWritersWithoutPages, WriteEmptyDocuments) {
  FakePageSource source;
  source.columns = 0;
  psWindow ps(false, true, "none.ps", -1, -1, false);
  std::string text = document(ps, source, "none.ps");
  EXPECT_NE(text.find("%%Pages: 0\n"), std::string::npos);
  EXPECT_EQ(text.find("%%Page:"), std::string::npos);
  EXPECT_EQ(text.find("showpage"), std::string::npos);
  const std::string tail = "%%EndSetup\n\n\n\n\n%%EOF\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_TRUE(haveTool("gs")) << "needs gs (Ghostscript), which scripts/setup installs";
  EXPECT_EQ(ghostscript("none.ps"), 0) << velltest::readFile("none.ps.log");

  FakePageSource plotSource;
  plotSource.columns = 0;
  hpWindow hp(false, true, "none.hpgl", -1, -1, 1, 2, 3, 4, 5, 1, 0);
  EXPECT_EQ(document(hp, plotSource, "none.hpgl"), "\033%-1B;BP;IN;SI0.142500,0.285000");
}

// The font name goes into the setup as one name whatever it holds: a valid
// name token as it is, anything else as a string turned into a name, so that
// no part of it runs as PostScript.
TEST(PostScriptFontNames, StayOneName) {
  struct Case {
    const char *font, *setup;
  } cases[] = {
      {"Helvetica-Bold", "/Helvetica-Bold findfont"}, {"Times Roman", "(Times Roman) cvn findfont"},
      {"Oops} def", "(Oops} def) cvn findfont"},      {"A) quit (", "(A\\) quit \\() cvn findfont"},
      {"Odd/Name%", "(Odd/Name%) cvn findfont"},      {"Tab\tFont", "(Tab\\011Font) cvn findfont"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.font);
    FakePageSource source;
    source.font = c.font;
    source.draw = [](int) {};
    psWindow window(false, false, "font.ps", -1, -1, false);
    std::string text = document(window, source, "font.ps");
    EXPECT_NE(text.find("%%BeginSetup\n" + std::string(c.setup) + " 10 scalefont setfont\n"),
              std::string::npos);
    EXPECT_TRUE(haveTool("gs")) << "needs gs (Ghostscript), which scripts/setup installs";
    EXPECT_EQ(ghostscript("font.ps"), 0) << velltest::readFile("font.ps.log");
  }
}

// Labels outside printable ASCII go as octal escapes, so that the document
// holds only printable ASCII and line breaks, as its header promises.
TEST(PostScriptLabels, StayCleanSevenBit) {
  FakePageSource source;
  source.design = "pl\xe4n-dgx.vell";
  psWindow window(false, true, "labels.ps", -1, -1, false);
  source.draw = [&window](int) {
    window.drawTextAt(0, 10, 10, "caf\xc3\xa9 (1)");
    window.drawTextInBox(0, 10, 40, 100, 20, "line\nbreak\x7f");
  };
  std::string text = document(window, source, "labels.ps");
  EXPECT_NE(text.find("(caf\\303\\251 \\(1\\)) text\n"), std::string::npos);
  EXPECT_NE(text.find("(line\\012break\\177) bounded-text\n"), std::string::npos);
  EXPECT_NE(text.find("File: pl\\344n) layoutpage"), std::string::npos);
  EXPECT_NE(text.find("%%Title: EXPRESS-G file: pl\\344n\n"), std::string::npos);
  for (unsigned char c : text) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << "byte " << static_cast<int>(c);
  }
  EXPECT_TRUE(haveTool("gs")) << "needs gs (Ghostscript), which scripts/setup installs";
  EXPECT_EQ(ghostscript("labels.ps"), 0) << velltest::readFile("labels.ps.log");
}

// A label never holds the label terminator, so the text after it cannot run
// as plotter commands.
TEST(HpGlLabels, HoldNoTerminator) {
  FakePageSource source;
  hpWindow window(false, true, "labels.hpgl", -1, -1, 1, 2, 3, 4, 5, 1, 0);
  source.draw = [&window](int) {
    window.drawTextAt(0, 10, 10, "A\003PG;IN;B");
    window.drawTextInBox(0, 10, 40, 100, 20, "\003\003C");
  };
  std::string text = document(window, source, "labels.hpgl");
  EXPECT_NE(text.find("PDLBAPG;IN;B\003;"), std::string::npos);
  EXPECT_NE(text.find("PDLBC\003;"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\003'), 2);
  EXPECT_TRUE(haveTool("hp2xx")) << "needs hp2xx, which scripts/setup installs";
  EXPECT_EQ(run("timeout 60 hp2xx -q -m png -f labels.png labels.hpgl > labels.log 2>&1"), 0)
      << velltest::readFile("labels.log");
}

INSTANTIATE_TEST_SUITE_P(Orientations, PageWriters,
                         ::testing::Values(Orientation{"Portrait", false},
                                           Orientation{"Landscape", true}),
                         [](const ::testing::TestParamInfo<Orientation> &info) {
                           return info.param.name;
                         });

}  // namespace
