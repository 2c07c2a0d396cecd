// The converters' whole documents, byte for byte, against golden files in
// tests/integration/golden/ (the creation date masked), on the example and
// on the diagrams of tests/integration/data/.  Every document is also handed
// to its real peer: PostScript to Ghostscript, HP-GL/2 to hp2xx.
//
// To regenerate the golden files after an intended change of the output:
//   VELL_UPDATE_GOLDEN=1 build/tests/integration_tests --gtest_filter='Goldens*'
// which rewrites them in the source tree instead of comparing; review the
// difference with git before committing it, and re-check the hand-computed
// commands below, which are checked on every run whatever the golden says.
#if defined(VELL_PAGEWRIGHT) && defined(VELL_PENWRIGHT) && defined(VELL_EXAMPLES_DIR)

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

constexpr auto quoted = velltest::shellQuoted;
using velltest::haveTool;
constexpr auto shell = velltest::shellInTempDir;
constexpr auto masked = velltest::maskCreationDate;

const std::string kPagewright = VELL_PAGEWRIGHT;
const std::string kPenwright = VELL_PENWRIGHT;

std::string goldenDir() { return velltest::sourceDir() + "/tests/integration/golden/"; }
std::string dataDir() { return velltest::sourceDir() + "/tests/integration/data"; }

struct Output {
  int status = -1;
  std::string out, err;
};

// Runs the converter in the test directory over a search path of that
// directory, the examples and the test diagrams, with the build's standard
// font metrics.
Output convert(const std::string &program, const std::vector<std::string> &args) {
  const std::string dir = velltest::tempDir();
  std::string command = "VELL_DB=" + quoted(dir + ":" + VELL_EXAMPLES_DIR + ":" + dataDir()) +
                        " VELL_AFM=" + quoted(velltest::afmDir()) + " " + quoted(program);
  for (const std::string &arg : args) command += " " + quoted(arg);
  Output result;
  result.status = shell(command + " >golden-out.txt 2>golden-err.txt");
  result.out = velltest::readFile(dir + "/golden-out.txt");
  result.err = velltest::readFile(dir + "/golden-err.txt");
  return result;
}

// The creation date is the one line that changes from run to run.
// Ghostscript must render every page without any error.
void expectGhostscriptRenders(const std::string &document) {
  ASSERT_TRUE(haveTool("gs")) << "needs gs (Ghostscript), which scripts/setup installs";
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/peer.ps", document));
  EXPECT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage peer.ps >gs.log 2>&1"), 0)
      << velltest::readFile(velltest::tempDir() + "/gs.log");
}

// hp2xx must take the whole plot.  It names the commands it does not
// implement ("... not supported", "Warning: ..."); that is no fault of the
// document, any other remark is.
void expectHp2xxRenders(const std::string &plot) {
  ASSERT_TRUE(haveTool("hp2xx")) << "needs hp2xx, which scripts/setup installs";
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/peer.hpgl", plot));
  shell("rm -f peer*.png");
  EXPECT_EQ(shell("hp2xx -q -m png -f peer.png peer.hpgl >hp2xx.log 2>&1"), 0);
  // The first page of a plot becomes peer.png, further ones peer.1.png ...
  EXPECT_EQ(shell("test -s peer.png"), 0) << "hp2xx drew nothing";
  std::string log = velltest::readFile(velltest::tempDir() + "/hp2xx.log");
  std::string complaints;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.find("not supported") != std::string::npos ||
        line.find("ignored") != std::string::npos) {
      continue;
    }
    complaints += line + "\n";
  }
  EXPECT_EQ(complaints, "") << log;
}

struct GoldenCase {
  const char *golden;  // file name in tests/integration/golden/
  const std::string *program;
  std::vector<std::string> args;  // the design name last
  // Commands worked out by hand from the diagram file and the output
  // rules, which the document must contain.
  std::vector<std::string> handChecked;
  // Texts the document must not contain.
  std::vector<std::string> absent = {};
  // The one notice that may fill standard error (the schema box prints one
  // per label it is asked for); empty: standard error stays empty.
  std::string notice = "";
};

// Standard error holds nothing but repetitions of the notice.
bool onlyNotices(const std::string &err, const std::string &notice) {
  if (notice.empty()) return err.empty();
  if (err.empty() || err.size() % notice.size() != 0) return false;
  for (size_t at = 0; at < err.size(); at += notice.size()) {
    if (err.compare(at, notice.size(), notice) != 0) return false;
  }
  return true;
}

void checkCase(const GoldenCase &c) {
  SCOPED_TRACE(c.golden);
  Output run = convert(*c.program, c.args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(onlyNotices(run.err, c.notice)) << run.err;
  const std::string document = masked(run.out);
  for (const std::string &command : c.handChecked) {
    EXPECT_NE(document.find(command), std::string::npos) << "missing: " << command;
  }
  for (const std::string &text : c.absent) {
    EXPECT_EQ(document.find(text), std::string::npos) << "unexpected: " << text;
  }
  if (*c.program == kPagewright) {
    expectGhostscriptRenders(run.out);
  } else {
    expectHp2xxRenders(run.out);
  }
  const std::string path = goldenDir() + c.golden;
  const char *update = std::getenv("VELL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(velltest::writeFile(path, document)) << path;
    return;
  }
  const std::string golden = velltest::readFile(path);
  ASSERT_FALSE(golden.empty()) << "no golden file " << path;
  EXPECT_TRUE(document == golden) << "the output differs from " << path
                                  << "; set VELL_UPDATE_GOLDEN=1 to rewrite it";
}

const char kSchemaBoxNotice[] = "-----------------------\nSchemaBox not implemented\n";

// The example (font size 7: thescale 0.7, pages of 7.5 x 10 inches are
// 771.428571 x 1028.571429 units, two pages side by side; its page break
// joins project.client on page 2 to company on page 1).  Checked by hand:
// the page setup lines; y negated, x less the page's left edge on page 2
// (project at 1000 is at 228.571429); the page-reference labels, "1, 1 (2)"
// for the reference on page 1 with number 1 whose other lies on page 2, and
// "1, 1, company" for the other, which names that reference and the box its
// continuation leads to, as wide as that label plus its height; the colour
// names of colours 1, 3 and 4; for HP-GL/2 14 x 0.7 plotter units per unit,
// computed in floating point and truncated (9.8 x 771.43 = 7559.99 gives
// 7559, person's corner at 10 gives 97), the pen of colour 1 (2), and the
// normal pen alone with -nc.
TEST(Goldens, Example) {
  const std::vector<GoldenCase> cases = {
      {"example.ps",
       &kPagewright,
       {"example"},
       {"%%Pages: 2\n", "%%Title: EXPRESS-G file: example\n", "/margin 0.500000 def\n",
        "/thescale 0.700000 def\n/pagex 771.428571 def\n/pagey 1028.571429 def\n"
        "/landscapemode false def\n",
        "/Helvetica findfont 10 scalefont setfont\n",
        "\n\n%%Page: 1 1\n%%BeginPageSetup\nsave (Page 1    Grid: (1,1)   File: example) "
        "layoutpage thescale thescale scale\n%%EndPageSetup\n",
        "(Page 2    Grid: (2,1)   File: example) layoutpage ",
        "\nnormal  10.000000 -20.000000 100.000000 -30.000000 rectstroke\n",
        "\nnormal  228.571429 -150.000000 100.000000 -30.000000 rectstroke\n",
        "(1, 1 \\(2\\)) bounded-text\n",
        "\nnormal  78.571429 -152.500000 87.700000 -25.000000 roundbox\n"
        "normal  91.071429 -152.500000 62.700000 -25.000000 (1, 1, company) bounded-text\n",
        "restore\nshowpage \n\n%%EOF\n"},
       {"\ncolor"}},
      {"example-colour.ps",
       &kPagewright,
       {"-c", "example"},
       {"\ncolor1 normal  430.000000 -250.000000 100.000000 -30.000000 rectstroke\n",
        "\ncolor3 dashed  228.571429 -300.000000 100.000000 -30.000000 rectstroke\n",
        "\ncolor4 normal  328.571429 -450.000000 100.000000 -30.000000 rectstroke\n",
        "\ncolornormal normal  10.000000 -20.000000 100.000000 -30.000000 rectstroke\n"}},
      {"example.hpgl",
       &kPenwright,
       {"example"},
       {"\x1b%-1B;BP;IN;SI0.099750,0.199500PS7559,10080;IW;SI0.099750,0.199500;PUSP1;LTPW0;PUPA0,"
        "10080;"
        "PDPR7559,0,0,-10080,-7559,0,0,10080;IW0,10080,7559,0;",
        "PUSP1;LTPW0;PUPA97,9884;PDPR979,0,0,-293,-979,0,0,293;",
        "PUSP2;LTPW0;PUPA4213,7630;PDPR979,0,0,-293,-979,0,0,293;"},
       {"\n"}},
      {"example-nocolour-page-2.hpgl",
       &kPenwright,
       {"-nc", "-pages", "2", "example"},
       {"PUSP1;LTPW0;PUPA2239,8610;PDPR979,0,0,-293,-979,0,0,293;"},
       {"\n", "SP2;", "SP3;", "SP4;", "SP5;"}},
  };
  for (const GoldenCase &c : cases) checkCase(c);
}

// The diagram of every box kind (font size 10, so one unit is one point and
// 14 plotter units; letter pages of 612 x 792 units in a grid of 2 x 2).
// Checked by hand: the page setup; the abstract shape box at (20, 100) and
// its label line, centred at x 70 on the text line y 115; the select's left
// bar moving its label 10 units right and 10 narrower; page 2 starting at
// x 612 and page 3 at y 792 (marker at (300, 900) is at (300, -108)); the
// page reference "1, 3 (2, 3)" on page 1 with number 3 and others on pages
// 2 and 3, its oval and its text rectangle h / 2 inside; the pens of colours
// 1, 3 and 4 (2, 4, 5) and colour 5 on the normal pen and without a colour
// name; thick and dashed pens; the range 2-3 writing two pages.
TEST(Goldens, EveryBoxKind) {
  const std::vector<GoldenCase> cases = {
      {"kinds-colour.ps",
       &kPagewright,
       {"-c", "kinds"},
       {"%%Pages: 4\n", "/thescale 1.000000 def\n/pagex 612.000000 def\n/pagey 792.000000 def\n",
        "\ncolornormal normal  20.000000 -100.000000 100.000000 -30.000000 rectstroke\n",
        "colornormal normal  20.000000 -100.000000 100.000000 -30.000000 (\\(ABS\\)shape) "
        "bounded-text\n",
        "\ncolor1 normal  20.000000 -250.000000 100.000000 -30.000000 rectstroke\n",
        "\ncolor3 dashed  460.000000 -250.000000 100.000000 -30.000000 rectstroke\n",
        "\ncolornormal normal  400.000000 -60.000000 97.800000 -25.000000 roundbox\n"
        "colornormal normal  412.500000 -60.000000 72.800000 -25.000000 (1, 3 \\(2, 3\\)) "
        "bounded-text\n",
        "\ncolor4 fat  300.000000 -280.000000 300.000000 -390.000000 line\n",
        "\nnormal  88.000000 -108.000000 100.000000 -30.000000 rectstroke\n",
        "(Page 4    Grid: (2,2)   File: kinds) layoutpage "},
       {},
       kSchemaBoxNotice},
      {"kinds-pages-2-3.ps",
       &kPagewright,
       {"-pages", "2-3", "kinds"},
       {"%%Pages: 2\n", "\n%%Page: 2 2\n", "\n%%Page: 3 3\n",
        "\ndashed  88.000000 -100.000000 100.000000 -30.000000 rectstroke\n"
        "dashed  98.000000 -100.000000 98.000000 -130.000000 line\n"
        "normal  98.000000 -100.000000 90.000000 -30.000000 (measure) bounded-text\n",
        "(Page 3    Grid: (1,2)   File: kinds) layoutpage ",
        "\nnormal  300.000000 -108.000000 100.000000 -30.000000 rectstroke\n",
        "\nnormal  150.000000 -110.500000 58.360000 -25.000000 roundbox\n"},
       {"%%Page: 1 1", "%%Page: 4 4", "\ncolor"}},
      {"kinds.hpgl",
       &kPenwright,
       {"kinds"},
       {"\x1b%-1B;BP;IN;SI0.142500,0.285000PS8568,11088;IW;SI0.142500,0.285000;PUSP1;LTPW0;PUPA0,"
        "11088;"
        "PDPR8568,0,0,-11088,-8568,0,0,11088;IW0,11088,8568,0;",
        "PUSP1;LTPW0;PUPA280,9688;PDPR1400,0,0,-420,-1400,0,0,420;",
        "PUSP1;LTPW0;LO5;PUPA980,9478;PDLB(ABS)shape\x03;",
        "PUSP2;LTPW0;PUPA280,7588;PDPR1400,0,0,-420,-1400,0,0,420;",
        "PUSP4;LT3,6,1;PW0;PUPA6440,7588;PDPR1400,0,0,-420,-1400,0,0,420;",
        "PUSP5;LTPW1;PUPA4200,7168;PD4200,5628;", "PDCI70;",
        "PUSP1;LTPW0;PUPA1232,9576;PDPR1400,0,0,-420,-1400,0,0,420;"},
       {"\n"},
       kSchemaBoxNotice},
      {"kinds-nocolour-pages-2-3.hpgl",
       &kPenwright,
       {"-nc", "-pages", "2-3", "kinds"},
       {"PUSP1;LT3,6,1;PW0;PUPA1232,9688;PDPR1400,0,0,-420,-1400,0,0,420;",
        "PUSP1;LTPW0;PUPA5432,9688;PDPR1400,0,0,-420,-1400,0,0,420;"},
       {"\n", "SP2;", "SP3;", "SP4;", "SP5;"}},
  };
  for (const GoldenCase &c : cases) checkCase(c);
}

// The landscape diagram (font size 12: thescale 1.2, 60 units per inch, so
// the letter page turned is 660 x 510 units; two pages side by side; an
// inheritance cut by a page break).  Checked by hand: the PostScript setup
// with the page size already swapped and the orientation comment still
// Portrait; page 2 starting at x 660 (arc at 800 is at 140); the reference
// "2, 5 (1)"; for HP-GL/2 16.8 plotter units per unit with x and y
// exchanged: plot size and rotation, the frame from (0, 0) by (510 x 16.8,
// -660 x 16.8), the clipping window and the item box at (40, 200) turned.
TEST(Goldens, Landscape) {
  const std::vector<GoldenCase> cases = {
      {"landscape.ps",
       &kPagewright,
       {"landscape"},
       {"%%Orientation: Portrait\n%%Pages: 2\n",
        "/thescale 1.200000 def\n/pagex 660.000000 def\n/pagey 510.000000 def\n"
        "/landscapemode true def\n",
        "\nnormal  200.000000 -40.000000 100.000000 -30.000000 rectstroke\n"},
       {"\ncolor"}},
      {"landscape-colour-page-2.ps",
       &kPagewright,
       {"-c", "-page", "2", "landscape"},
       {"%%Pages: 1\n", "\n%%Page: 2 2\n",
        "\ncolor2 normal  140.000000 -300.000000 100.000000 -30.000000 rectstroke\n",
        "(2, 5 \\(1\\)) bounded-text\n"},
       {"%%Page: 1 1"}},
      {"landscape.hpgl",
       &kPenwright,
       {"landscape"},
       {"SI0.171000,0.342000PS8568,11088;DI0,1RO90;SI0.171000,0.342000;PUSP1;LTPW0;PUPA0,0;"
        "PDPR8568,0,0,11088,-8568,0,0,-11088;IW0,0,8568,11088;",
        "PUSP2;LTPW0;PUPA672,3360;PDPR504,0,0,1680,-504,0,0,-1680;"},
       {"\n", "IW;"}},
  };
  for (const GoldenCase &c : cases) checkCase(c);
}

}  // namespace

#endif
