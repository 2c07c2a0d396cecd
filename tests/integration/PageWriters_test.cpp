// The page writers' documents rendered by real peers: PostScript by
// Ghostscript, HP-GL/2 by hp2xx.  A page with drawings must render without
// error and show more ink than the same page left empty (which still has its
// frame), in portrait and in landscape.
#include <gtest/gtest.h>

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

bool haveTool(const std::string &name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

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
  if (!haveTool("gs") || !haveTool("python3")) GTEST_SKIP() << "needs gs and python3";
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
  if (!haveTool("hp2xx") || !haveTool("python3")) GTEST_SKIP() << "needs hp2xx and python3";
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
  if (haveTool("gs")) EXPECT_EQ(ghostscript("none.ps"), 0) << velltest::readFile("none.ps.log");

  FakePageSource plotSource;
  plotSource.columns = 0;
  hpWindow hp(false, true, "none.hpgl", -1, -1, 1, 2, 3, 4, 5, 1, 0);
  EXPECT_EQ(document(hp, plotSource, "none.hpgl"), "\033%-1B;BP;IN;SI0.142500,0.285000");
}

INSTANTIATE_TEST_SUITE_P(Orientations, PageWriters,
                         ::testing::Values(Orientation{"Portrait", false},
                                           Orientation{"Landscape", true}),
                         [](const ::testing::TestParamInfo<Orientation> &info) {
                           return info.param.name;
                         });

}  // namespace
