// The two converters run as the user runs them: built programs in a child
// process, their streams and exit status read back, and their documents
// handed to Ghostscript and hp2xx.
#if defined(VELL_PAGEWRIGHT) && defined(VELL_PENWRIGHT) && defined(VELL_EXAMPLES_DIR)

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

using velltest::haveTool;
using velltest::shellQuoted;

const std::string kPagewright = VELL_PAGEWRIGHT;
const std::string kPenwright = VELL_PENWRIGHT;
const std::string kExamples = VELL_EXAMPLES_DIR;
const std::string kUrwFonts = "/usr/share/fonts/type1/urw-base35/";

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in the test's directory with the design search path led
// by that directory (so that nothing is written next to the example) and
// followed by the example directory.
ProgramRun run(const std::string &program, const std::vector<std::string> &args) {
  const std::string dir = velltest::tempDir();
  std::string command = "cd " + shellQuoted(dir) +
                        " && VELL_DB=" + shellQuoted(dir + ":" + kExamples) + " " +
                        shellQuoted(program);
  for (const std::string &arg : args) command += " " + shellQuoted(arg);
  command += " >stdout.txt 2>stderr.txt";
  int status = std::system(command.c_str());
  ProgramRun result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = velltest::readFile(dir + "/stdout.txt");
  result.err = velltest::readFile(dir + "/stderr.txt");
  return result;
}

int count(const std::string &text, const std::string &word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Pixels of the PNG that differ from its background; -1 when it cannot be
// read.
long inkOf(const std::string &png) {
  std::string script = velltest::sourceDir() + "/tests/integration/ink.py";
  FILE *pipe = popen(
      ("python3 " + shellQuoted(script) + " " + shellQuoted(png) + " 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  long ink = -1;
  if (fscanf(pipe, "%ld", &ink) != 1) ink = -1;
  return pclose(pipe) == 0 ? ink : -1;
}

// Every document the tests obtain is handed to its peer, which must take it
// without an error: Ghostscript renders PostScript to no device, hp2xx plots
// HP-GL/2 into a PNG.
void expectGhostscriptTakes(const std::string &document) {
  ASSERT_TRUE(haveTool("gs")) << "needs gs (Ghostscript), which scripts/setup installs";
  const std::string dir = velltest::tempDir();
  ASSERT_TRUE(velltest::writeFile(dir + "/taken.ps", document));
  int status = std::system(("cd " + shellQuoted(dir) +
                            " && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage taken.ps "
                            ">taken-gs.log 2>&1")
                               .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << velltest::readFile(dir + "/taken-gs.log");
}

void expectHp2xxTakes(const std::string &plot) {
  ASSERT_TRUE(haveTool("hp2xx")) << "needs hp2xx, which scripts/setup installs";
  const std::string dir = velltest::tempDir();
  ASSERT_TRUE(velltest::writeFile(dir + "/taken.hpgl", plot));
  int status = std::system(("cd " + shellQuoted(dir) +
                            " && rm -f taken*.png && hp2xx -q -m png -f taken.png taken.hpgl "
                            ">taken-hp2xx.log 2>&1 && test -s taken.png")
                               .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << velltest::readFile(dir + "/taken-hp2xx.log");
}

const char kPagewrightUsage[] =
    "Usage: pagewright [options] dgx_file\n"
    "\n"
    " This tool converts an EXPRESS-G file to Postscript.  Output is \n"
    " normally written to standard output but may be sent to a file\n"
    " with '-f <file>' option.  Options recognized by pagewright are:\n"
    "\n"
    " -c, -color\t - generate color Postscript commands.\n"
    " -f <file>\t - direct output to file. \n"
    " -h, -help\t - print this help message. \n"
    " -page -pages <range>\t - generate Postscript for one page (e.g. -page 5),\n"
    " \t\t   or a range of pages (e.g. -pages 5-6).\n"
    " -q, -quiet\t - quiet mode, print no status messages.\n"
    " -v, -verbose\t - verbose mode, print status messages. \n"
    " -noprim\t - do not display boxes for primitive types.\n"
    "\n";

const char kPenwrightUsage[] =
    "Usage: penwright [options] dgx_file\n"
    "\n"
    " This tool converts an EXPRESS-G file to HP-GL.  Output is \n"
    " normally written to standard output but may be sent to a file\n"
    " with '-f <file>' option.  Options recognized by penwright are:\n"
    "\n"
    " -f <file>\t - direct output to file. \n"
    " -h, -help\t - print this help message. \n"
    " -nc, -nocolor\t - make everything the same color.\n"
    " -pages <range>\t - generate HP-GL for one page (eg. -pages 5),\n"
    " \t\t   or a range of pages (eg. -pages 5-6).\n"
    " -q, -quiet\t - quiet mode, print no status messages.\n"
    " -v, -verbose\t - verbose mode, print status messages. \n"
    "\n"
    "  -normalpen <pen>\t - pen number for normal lines.\n"
    "  -color1pen <pen>\t - pen number for lines in color 1 (Blue).\n"
    "  -color2pen <pen>\t - pen number for lines in color 2 (Green).\n"
    "  -color3pen <pen>\t - pen number for lines in color 3 (Red).\n"
    "  -color4pen <pen>\t - pen number for lines in color 4 (Gray).\n"
    "  -thinthick <num>\t - thickness to restroke thin lines to.\n"
    "  -thickthick <num>\t - thickness to restroke thick lines to.\n"
    "\n";

const char kPenDashForm[] =
    "For a page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-pages "
    "<page>\".\n";
const char kPenPlainForm[] =
    "For a Page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-pages "
    "<page>\".\n";
const char kPageDashForm[] =
    "For a page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-page "
    "<page>\".\n";
const char kPagePlainForm[] =
    "For a Page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-page "
    "<page>\".\n";
const char kReversed[] = "The start page number must be less than the end page number.\n";

// Command lines that end before any design is loaded: what each stream shows
// and the status.
struct UsageCase {
  const std::string *program;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

TEST(Programs, CommandLinesThatLoadNothing) {
  const std::vector<UsageCase> cases = {
      {&kPagewright, {"-h"}, 0, "", kPagewrightUsage},
      {&kPagewright, {"-help", "example"}, 0, "", kPagewrightUsage},
      {&kPenwright, {"-h"}, 0, "", kPenwrightUsage},
      {&kPenwright, {"-help", "-pages", "x"}, 0, "", kPenwrightUsage},
      // No design, or more than one word where it belongs: nothing can be
      // converted, which the usage says.  -f takes the design's name as the
      // file; an unknown option leaves its argument beside the name.
      {&kPagewright, {}, 1, "", kPagewrightUsage},
      {&kPagewright, {"example", "example"}, 1, "", kPagewrightUsage},
      {&kPagewright, {"-f", "example"}, 1, "", kPagewrightUsage},
      {&kPenwright, {}, 1, "", kPenwrightUsage},
      {&kPenwright, {"-q", "example", "example"}, 1, "", kPenwrightUsage},
      {&kPenwright,
       {"-page", "4", "example"},
       1,
       "",
       std::string("VELL: warning: Unknown option -page\n\n") + kPenwrightUsage},
      // penwright refuses a range on standard output, pagewright on standard
      // error; the design (missing here) is never looked for.
      {&kPenwright, {"-pages", "4-2", "missing"}, 1, kReversed, ""},
      {&kPenwright, {"-pages", "x", "missing"}, 1, kPenPlainForm, ""},
      {&kPenwright, {"-pages", "-x", "missing"}, 1, kPenDashForm, ""},
      {&kPagewright, {"-pages", "4-2", "missing"}, 1, "", kReversed},
      {&kPagewright, {"-page", "x", "missing"}, 1, "", kPagePlainForm},
      {&kPagewright, {"-page", "x-", "missing"}, 1, "", kPageDashForm},
  };
  for (const UsageCase &c : cases) {
    std::string line = *c.program;
    for (const std::string &arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    ProgramRun r = run(*c.program, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/example"), "") << "nothing is written";
}

// Whatever keeps a design from being drawn, the library says why, each
// message on a line of its own, and the converter ends with status 1.
TEST(Programs, ADesignThatCannotBeDrawnIsFatal) {
  ASSERT_TRUE(velltest::writeFile(
      velltest::tempDir() + "/noroot.vell",
      velltest::readFile(velltest::sourceDir() + "/tests/integration/data/noroot.vell")));
  const struct {
    const char *design;
    std::string message;
  } cases[] = {
      {"missing", "Unable to load design\n"},
      {"expressg", "This is not an express-g data file\n"},
      // It lists the diagram schema but holds no Workspace.
      {"noroot", "No root in design\n"},
  };
  for (const std::string *program : {&kPagewright, &kPenwright}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(*program + " " + c.design);
      ProgramRun r = run(*program, {c.design});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.message + "VELL: error: Could not load design\n\n");
    }
  }
}

// The example diagram needs font metrics for Helvetica; the URW fonts carry
// them under other names.
class ProgramsOnExample : public testing::Test {
 protected:
  // The programs run in the test directory, the first place they look.
  void SetUp() override {
    std::string regular = velltest::readFile(kUrwFonts + "NimbusSans-Regular.afm");
    std::string bold = velltest::readFile(kUrwFonts + "NimbusSans-Bold.afm");
    ASSERT_FALSE(regular.empty() || bold.empty())
        << "needs fonts-urw-base35, which scripts/setup installs";
    ASSERT_TRUE(velltest::writeFile(path("Helvetica"), regular));
    ASSERT_TRUE(velltest::writeFile(path("Helvetica-Bold"), bold));
  }

  std::string path(const std::string &name) { return velltest::tempDir() + "/" + name; }

  int render(const std::string &command) {
    int status = std::system(("cd " + shellQuoted(velltest::tempDir()) + " && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(ProgramsOnExample, PagewrightWritesPostScriptThatGhostscriptRenders) {
  ASSERT_TRUE(haveTool("gs")) << "needs gs, which scripts/setup installs";
  // By design name over the search path, and by file name.
  for (const std::string &design : {std::string("example"), kExamples + "/example.vell"}) {
    SCOPED_TRACE(design);
    ProgramRun r = run(kPagewright, {"-q", design});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_EQ(count(r.out, "%%Page: "), 2);
    EXPECT_NE(r.out.find("(Page 2    Grid: (2,1)   File: example)"), std::string::npos);
    ASSERT_TRUE(velltest::writeFile(path("all.ps"), r.out));
    EXPECT_EQ(render("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage all.ps >gs.log 2>&1"), 0)
        << velltest::readFile(path("gs.log"));
  }
  // The boxes and lines reach the image; leaving out the STRING box leaves
  // less ink.
  ASSERT_TRUE(haveTool("python3")) << "needs python3, which scripts/setup installs";
  long ink[2];
  for (int noprim = 0; noprim < 2; ++noprim) {
    std::vector<std::string> args = {"-f", "page1.ps", "-page", "1", "example"};
    if (noprim) args.insert(args.begin(), "-noprim");
    ASSERT_EQ(run(kPagewright, args).status, 0);
    ASSERT_EQ(render("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r36 -sOutputFile=page1.png "
                     "page1.ps >gs.log 2>&1"),
              0);
    ink[noprim] = inkOf(path("page1.png"));
  }
  EXPECT_GT(ink[0], 0);
  EXPECT_GT(ink[1], 0);
  EXPECT_LT(ink[1], ink[0]);
  EXPECT_EQ(velltest::readFile(kExamples + "/expressg.vell"), "")
      << "the generated schema belongs in the test directory, not the source tree";
}

TEST_F(ProgramsOnExample, PagewrightRangesAndProgress) {
  // -page and -pages set the same range.
  for (const char *option : {"-page", "-pages"}) {
    ProgramRun r = run(kPagewright, {option, "2", "example"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "%%Page: "), 1) << option;
    EXPECT_NE(r.out.find("\n%%Page: 2 "), std::string::npos) << option;
    expectGhostscriptTakes(r.out);
  }
  // Verbose without a file: the notice only, no page dots anywhere.
  ProgramRun plain = run(kPagewright, {"-v", "example"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "Loading design: example\n");
  EXPECT_EQ(plain.out.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_EQ(plain.out.find("Done"), std::string::npos);
  expectGhostscriptTakes(plain.out);

  // Verbose with a file: the notice on standard error, the progress on
  // standard output, the document in the file.
  ProgramRun toFile = run(kPagewright, {"-v", "-f", "out.ps", "example"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.err, "Loading design: example\n");
  EXPECT_EQ(toFile.out, "Writing file: out.ps ..Done\n");
  std::string document = velltest::readFile(path("out.ps"));
  EXPECT_EQ(count(document, "%%Page: "), 2);
  EXPECT_EQ(document.rfind("%%EOF\n"), document.size() - 6) << "the document is complete";
  expectGhostscriptTakes(document);

  ProgramRun unwritable = run(kPagewright, {"-f", "no/such/dir/out.ps", "example"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "VELL: error: Could not open printer file\n");
}

// The pages of a PostScript document, without its prolog (which defines the
// colour procedures whether or not they are called).
std::string pagesOf(const std::string &document) {
  size_t first = document.find("\n%%Page: ");
  return first == std::string::npos ? std::string() : document.substr(first);
}

TEST_F(ProgramsOnExample, PagewrightColourAndPrimitiveBoxes) {
  std::string documents[3] = {run(kPagewright, {"-page", "1", "example"}).out,
                              run(kPagewright, {"-c", "-page", "1", "example"}).out,
                              run(kPagewright, {"-noprim", "-page", "1", "example"}).out};
  for (const std::string &document : documents) expectGhostscriptTakes(document);
  std::string plain = pagesOf(documents[0]);
  std::string colour = pagesOf(documents[1]);
  std::string noprim = pagesOf(documents[2]);
  // The example's company box (on page 1) has colour 1, the other boxes of
  // page 1 colour 0 and 2.
  EXPECT_EQ(count(plain, "color"), 0) << plain;
  EXPECT_NE(colour.find("\ncolor1 normal "), std::string::npos) << colour;
  EXPECT_NE(colour.find("\ncolornormal normal "), std::string::npos) << colour;
  // The STRING box is the example's one box of a simple type.
  EXPECT_NE(plain.find("(String) bounded-text"), std::string::npos) << plain;
  EXPECT_EQ(noprim.find("(String)"), std::string::npos) << noprim;
  EXPECT_NE(noprim.find("(employee) bounded-text"), std::string::npos) << noprim;
}

TEST_F(ProgramsOnExample, PenwrightWritesHpglThatHp2xxRenders) {
  ProgramRun r = run(kPenwright, {"example"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(count(r.out, "PG;"), 2) << r.out;
  // -q changes nothing; -v without a file writes no progress anywhere.
  for (const char *option : {"-q", "-v"}) {
    ProgramRun flagged = run(kPenwright, {option, "example"});
    EXPECT_EQ(flagged.out, r.out) << option;
    EXPECT_EQ(flagged.err, "") << option;
  }

  ProgramRun toFile = run(kPenwright, {"-v", "-f", "out.hpgl", "-pages", "2-", "example"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.out, "Writing file: out.hpgl .Done\n");
  std::string plot = velltest::readFile(path("out.hpgl"));
  EXPECT_EQ(count(plot, "PG;"), 1);
  expectHp2xxTakes(plot);

  ASSERT_TRUE(haveTool("hp2xx")) << "needs hp2xx, which scripts/setup installs";
  ASSERT_TRUE(velltest::writeFile(path("all.hpgl"), r.out));
  EXPECT_EQ(render("hp2xx -q -m png -f all.png all.hpgl >hp2xx.log 2>&1"), 0)
      << velltest::readFile(path("hp2xx.log"));
  ASSERT_TRUE(haveTool("python3")) << "needs python3, which scripts/setup installs";
  EXPECT_GT(inkOf(path("all.png")), 0);
}

// The plot with every label command left out: the boxes and lines alone.
std::string withoutLabels(const std::string &plot) {
  std::string bare;
  size_t at = 0;
  for (size_t label; (label = plot.find("PDLB", at)) != std::string::npos;) {
    size_t end = plot.find("\003;", label);
    if (end == std::string::npos) break;
    bare += plot.substr(at, label - at);
    at = end + 2;
  }
  return bare + plot.substr(at);
}

// hp2xx begins every plot with its own character size, so a plot that set
// the size only once drew the labels of its second page several times too
// large, across their boxes.  Each page of a diagram of one box per page is
// drawn with and without its label; the label's ink must lie inside its box.
TEST_F(ProgramsOnExample, PenwrightLabelsStayInTheirBoxesOnEveryPage) {
  ASSERT_TRUE(haveTool("hp2xx")) << "needs hp2xx, which scripts/setup installs";
  ASSERT_TRUE(haveTool("python3")) << "needs python3, which scripts/setup installs";
  ProgramRun r =
      run(kPenwright, {velltest::sourceDir() + "/tests/integration/data/two-pages.vell"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(count(r.out, "PG;"), 2);
  ASSERT_EQ(count(r.out, "PDLB"), 3) << "the second box is also drawn, clipped, on page 1";
  ASSERT_TRUE(velltest::writeFile(path("labelled.hpgl"), r.out));
  ASSERT_TRUE(velltest::writeFile(path("bare.hpgl"), withoutLabels(r.out)));
  for (const char *plot : {"labelled", "bare"}) {
    ASSERT_EQ(render(std::string("hp2xx -q -m png -f ") + plot + ".png " + plot + ".hpgl >" + plot +
                     ".log 2>&1"),
              0)
        << velltest::readFile(path(std::string(plot) + ".log"));
  }
  // hp2xx names the second page's image name.1.png.
  for (const char *page : {"", ".1"}) {
    SCOPED_TRACE(std::string("page image") + page);
    std::string script = velltest::sourceDir() + "/tests/integration/ink.py";
    FILE *pipe = popen(("python3 " + shellQuoted(script) + " --labels " +
                        shellQuoted(path(std::string("labelled") + page + ".png")) + " " +
                        shellQuoted(path(std::string("bare") + page + ".png")))
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    long label = -1, outside = -1;
    int read = fscanf(pipe, "%ld %ld", &label, &outside);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(read, 2);
    EXPECT_GT(label, 0) << "the label is drawn";
    EXPECT_EQ(outside, 0) << "pixels of the label outside its box";
  }
}

// How often each pen is selected on the first page of the example.
std::map<std::string, int> pensOf(const std::vector<std::string> &options) {
  std::vector<std::string> args = options;
  for (const char *word : {"-pages", "1", "example"}) args.push_back(word);
  std::string plot = run(kPenwright, args).out;
  expectHp2xxTakes(plot);
  std::map<std::string, int> pens;
  size_t at = 0;
  // Every pen selection follows a pen-up.
  while ((at = plot.find("PUSP", at)) != std::string::npos) {
    size_t end = plot.find(';', at);
    ++pens[plot.substr(at + 2, end - at - 2)];
    at = end;
  }
  return pens;
}

TEST_F(ProgramsOnExample, PenwrightPensReachThePlot) {
  // The example's first page draws in colours 0, 1 and 2.
  std::map<std::string, int> standard = pensOf({});
  EXPECT_GT(standard["SP1"], 0);
  EXPECT_GT(standard["SP2"], 0);
  EXPECT_GT(standard["SP3"], 0);
  int total = 0;
  for (const auto &pen : standard) total += pen.second;

  std::map<std::string, int> noColour = pensOf({"-nc"});
  EXPECT_EQ(noColour, (std::map<std::string, int>{{"SP1", total}}));
  std::map<std::string, int> normal6 = pensOf({"-nc", "-normalpen", "6"});
  EXPECT_EQ(normal6, (std::map<std::string, int>{{"SP6", total}}));

  std::map<std::string, int> colour2 = pensOf({"-color2pen", "7"});
  EXPECT_EQ(colour2["SP7"], standard["SP3"]);
  EXPECT_EQ(colour2.count("SP3"), 0u);
  EXPECT_EQ(colour2["SP2"], standard["SP2"]);

  // The page frame is drawn with the normal pen at the thin width.
  std::string widths = run(kPenwright, {"-thinthick", "3", "-pages", "1", "example"}).out;
  EXPECT_NE(widths.find("SP1;LTPW3;"), std::string::npos) << widths;
  expectHp2xxTakes(widths);
}

// A pen below 1 or a negative width is refused before anything is loaded or
// written; 0 is the thinnest width and the default thin one.
TEST_F(ProgramsOnExample, PenwrightRefusesBadPensAndWidths) {
  struct Case {
    std::vector<std::string> options;
    std::string err;
  } refused[] = {
      {{"-normalpen", "0"}, "The pen number of -normalpen must be 1 or more.\n"},
      {{"-color3pen", "-2"}, "The pen number of -color3pen must be 1 or more.\n"},
      {{"-thickthick", "-1"}, "The width of -thickthick must not be negative.\n"},
      {{"-color1pen", "0", "-thinthick", "-5"},
       "The pen number of -color1pen must be 1 or more.\n"
       "The width of -thinthick must not be negative.\n"},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = c.options;
    args.push_back("example");
    ProgramRun r = run(kPenwright, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }

  for (const char *width : {"0", "1"}) {
    SCOPED_TRACE(width);
    ProgramRun r = run(kPenwright, {"-thinthick", width, "-thickthick", width, "example"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(std::string("SP1;LTPW") + width + ";"), std::string::npos);
    expectHp2xxTakes(r.out);
  }
  EXPECT_NE(run(kPenwright, {"example"}).out.find("SP1;LTPW0;"), std::string::npos);
}

// An output file that is the design's own file, by whatever name, is refused
// before it is opened, which would empty it: the diagram stays as it was.
TEST_F(ProgramsOnExample, TheOutputNeverReplacesTheDesign) {
  const std::string diagram = velltest::readFile(kExamples + "/example.vell");
  ASSERT_FALSE(diagram.empty());
  // The diagram kept in the working text format, and as an exchange file.
  for (const std::string file : {"self.vell", "self.exg"}) {
    ASSERT_TRUE(velltest::writeFile(path(file), diagram));
    ASSERT_EQ(symlink(file.c_str(), path("link.out").c_str()), 0);
    ASSERT_EQ(link(path(file).c_str(), path("hard.out").c_str()), 0);
    for (const std::string *program : {&kPagewright, &kPenwright}) {
      for (const std::string &output :
           {file, "./" + file, path(file), std::string("link.out"), std::string("hard.out")}) {
        SCOPED_TRACE(*program + " -f " + output);
        ProgramRun r = run(*program, {"-v", "-f", output, "self"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::string refused = "Output file '" + output + "' is the design file; nothing written.\n";
        if (program == &kPagewright) refused = "Loading design: self\n" + refused;
        EXPECT_EQ(r.err, refused);
        EXPECT_TRUE(velltest::readFile(path(file)) == diagram) << "the diagram was changed";
      }
    }
    // Another file beside it is written as ever.
    ProgramRun other = run(kPagewright, {"-f", "other.ps", "self"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(count(velltest::readFile(path("other.ps")), "%%Page: "), 2);
    for (const std::string &name : {file, std::string("link.out"), std::string("hard.out")}) {
      ASSERT_EQ(unlink(path(name).c_str()), 0);
    }
  }
}

// Runs the program on the example with its standard output on a pipe whose
// reading end is closed and SIGPIPE ignored, so that writes fail with EPIPE;
// answers the exit status and the standard error.
ProgramRun runIntoClosedPipe(const std::string &program, const std::string &dir) {
  ProgramRun result;
  const std::string errPath = dir + "/pipe-stderr.txt";
  int ends[2];
  if (pipe(ends) != 0) return result;
  close(ends[0]);
  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    signal(SIGPIPE, SIG_IGN);
    if (dup2(ends[1], STDOUT_FILENO) < 0 || !freopen(errPath.c_str(), "w", stderr)) _exit(99);
    setenv("VELL_DB", (dir + ":" + kExamples).c_str(), 1);
    execl(program.c_str(), program.c_str(), "example", static_cast<char *>(nullptr));
    _exit(98);
  }
  close(ends[1]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = velltest::readFile(errPath);
  return result;
}

// A document that does not reach its output, on a full disk or a closed pipe,
// ends the program with status 1 and the write error, never with "Done".
TEST_F(ProgramsOnExample, AFailedWriteIsFatal) {
  const std::string failed = "VELL: error: Could not write printer file\n";
  for (const std::string *program : {&kPagewright, &kPenwright}) {
    SCOPED_TRACE(*program);
    ProgramRun full = run(*program, {"-v", "-f", "/dev/full", "example"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out.find("Done"), std::string::npos) << full.out;
    EXPECT_NE(full.err.find(failed), std::string::npos) << full.err;

    ProgramRun closed = runIntoClosedPipe(*program, velltest::tempDir());
    EXPECT_EQ(closed.status, 1);
    EXPECT_NE(closed.err.find(failed), std::string::npos) << closed.err;
  }
}

// A fault signal ends the program with the internal-error line.  The writer
// blocks opening a FIFO that nobody reads, which gives the signal a moment
// that lies safely after start-up.
TEST_F(ProgramsOnExample, AFaultSignalEndsWithInternal) {
  const std::string dir = velltest::tempDir();
  const std::string fifo = path("blocked.ps");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string errPath = path("fault-stderr.txt");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!freopen(errPath.c_str(), "w", stderr)) _exit(99);
    setenv("VELL_DB", (dir + ":" + kExamples).c_str(), 1);
    execl(kPagewright.c_str(), kPagewright.c_str(), "-v", "-f", fifo.c_str(), "example",
          static_cast<char *>(nullptr));
    _exit(98);
  }
  // The loading notice is written after the handler is installed; the
  // signal is sent once the child is blocked opening the output, which no
  // reader ever opens: the kernel says where the child waits.
  for (int i = 0; i < 1000 && velltest::readFile(errPath).empty(); ++i) usleep(10000);
  const std::string syscallPath = "/proc/" + std::to_string(child) + "/syscall";
  bool blocked = false;
  for (int i = 0; i < 3000 && !blocked; ++i) {
    const std::string call = velltest::readFile(syscallPath);
    const std::string number = call.substr(0, call.find(' '));
    blocked = number == std::to_string(SYS_openat) || number == std::to_string(SYS_open);
    if (!blocked) usleep(10000);
  }
  EXPECT_TRUE(blocked) << "pagewright never blocked opening its output";
  kill(child, SIGSEGV);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(velltest::readFile(errPath), "Loading design: example\nVELL: error: Internal.\n\n");
}

}  // namespace

#endif
