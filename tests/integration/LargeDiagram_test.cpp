// A large diagram made through the schema classes and written as a design
// file: both converters must write every page of it, and the documents must
// pass Ghostscript and hp2xx whole.
#if defined(VELL_PAGEWRIGHT) && defined(VELL_PENWRIGHT)

#include "tests/support/LargeDiagram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/VellInterface.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::haveTool;
constexpr auto shell = velltest::shellInTempDir;

int count(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Forty pages: a fifth of the benchmark's smallest diagram, which keeps the
// peers' work to a few seconds.
TEST(LargeDiagram, BothConvertersWriteEveryPageThatThePeersRender) {
  const bool wasQuiet = VELL.isQuiet();
  VELL.quiet(true);
  VELL.initialize();
  VellDesign *design = VELL.newDesign("large40");
  ASSERT_NE(design, nullptr);
  velltest::DiagramBuilder builder(design);
  velltest::LargeDiagramShape shape;
  shape.pages = 40;
  shape.columns = 8;
  velltest::LargeDiagramCounts made = velltest::buildLargeDiagram(builder, shape);
  EXPECT_EQ(made.boxes, 40 * 25);
  EXPECT_EQ(made.relations, 40 * 50);
  VELL.setFormatName("vell_r3.0", design);
  ASSERT_TRUE(VELL.saveDesign(design));
  VELL.quiet(wasQuiet);

  // The converters find the design where it was saved, over the test's own
  // search path.
  const std::string environment = "VELL_AFM='" + velltest::afmDir() + "' ";
  ASSERT_EQ(
      shell(environment + "'" + VELL_PAGEWRIGHT + "' -c -f large.ps large40 >ps.out 2>ps.err"), 0)
      << velltest::readFile(velltest::tempDir() + "/ps.err");
  ASSERT_EQ(shell(environment + "'" + VELL_PENWRIGHT + "' -f large.hpgl large40 >hp.out 2>hp.err"),
            0)
      << velltest::readFile(velltest::tempDir() + "/hp.err");
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/ps.err"), "");
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/hp.err"), "");

  const std::string document = velltest::readFile(velltest::tempDir() + "/large.ps");
  EXPECT_NE(document.find("%%Pages: 40\n"), std::string::npos);
  EXPECT_EQ(count(document, "\n%%Page: "), 40);
  EXPECT_NE(document.find("(Page 40    Grid: (8,5)   File: large40) layoutpage "),
            std::string::npos);
  // Every page shows its own page reference, numbered after the page.
  EXPECT_NE(document.find("(40, 40 \\(39\\)) bounded-text"), std::string::npos);
  const std::string plot = velltest::readFile(velltest::tempDir() + "/large.hpgl");
  EXPECT_EQ(count(plot, "PG;"), 40);

  EXPECT_TRUE(haveTool("gs")) << "needs gs (Ghostscript), which scripts/setup installs";
  EXPECT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage large.ps >gs.log 2>&1"), 0)
      << velltest::readFile(velltest::tempDir() + "/gs.log");
  EXPECT_TRUE(haveTool("hp2xx")) << "needs hp2xx, which scripts/setup installs";
  EXPECT_EQ(shell("hp2xx -q -m png -f large.png large.hpgl >hp2xx.log 2>&1"), 0);
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/hp2xx.log"), "");
  // The first page is large.png, the others large.1.png to large.39.png.
  EXPECT_EQ(shell("test -s large.png && test -s large.39.png"), 0) << "hp2xx drew no pages";
}

}  // namespace

#endif
