// The two converters run as the user runs them: built programs in a child
// process, their streams and exit status read back, and their documents
// handed to Ghostscript and hp2xx.
#if defined(VELL_PAGEWRIGHT) && defined(VELL_PENWRIGHT) && defined(VELL_EXAMPLES_DIR)

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

const std::string kPagewright = VELL_PAGEWRIGHT;
const std::string kPenwright = VELL_PENWRIGHT;
const std::string kExamples = VELL_EXAMPLES_DIR;
const std::string kUrwFonts = "/usr/share/fonts/type1/urw-base35/";

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string &word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

bool haveTool(const std::string &name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the program in the test's directory with the design search path led
// by that directory (so that nothing is written next to the example) and
// followed by the example directory.
ProgramRun run(const std::string &program, const std::vector<std::string> &args) {
  const std::string dir = velltest::tempDir();
  std::string command =
      "cd " + quoted(dir) + " && VELL_DB=" + quoted(dir + ":" + kExamples) + " " + quoted(program);
  for (const std::string &arg : args) command += " " + quoted(arg);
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
      // No design, or two: nothing is converted.
      {&kPagewright, {}, 0, "", ""},
      {&kPagewright, {"example", "example"}, 0, "", ""},
      {&kPenwright, {}, 0, "", ""},
      {&kPenwright, {"-q", "example", "example"}, 0, "", ""},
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
}

TEST(Programs, AMissingDesignIsFatal) {
  for (const std::string *program : {&kPagewright, &kPenwright}) {
    SCOPED_TRACE(*program);
    ProgramRun r = run(*program, {"missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Unable to load designVELL: error: Could not load design\n\n");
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
    if (regular.empty() || bold.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    ASSERT_TRUE(velltest::writeFile(path("Helvetica"), regular));
    ASSERT_TRUE(velltest::writeFile(path("Helvetica-Bold"), bold));
  }

  std::string path(const std::string &name) { return velltest::tempDir() + "/" + name; }

  int render(const std::string &command) {
    int status = std::system(("cd " + quoted(velltest::tempDir()) + " && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(ProgramsOnExample, PagewrightWritesPostScriptThatGhostscriptRenders) {
  if (!haveTool("gs")) GTEST_SKIP() << "needs gs";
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
  }
  // Verbose without a file: the notice only, no page dots anywhere.
  ProgramRun plain = run(kPagewright, {"-v", "example"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "Loading design: example\n");
  EXPECT_EQ(plain.out.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_EQ(plain.out.find("Done"), std::string::npos);

  // Verbose with a file: the notice on standard error, the progress on
  // standard output, the document in the file.
  ProgramRun toFile = run(kPagewright, {"-v", "-f", "out.ps", "example"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.err, "Loading design: example\n");
  EXPECT_EQ(toFile.out, "Writing file: out.ps ..Done\n");
  std::string document = velltest::readFile(path("out.ps"));
  EXPECT_EQ(count(document, "%%Page: "), 2);
  EXPECT_EQ(document.rfind("%%EOF\n"), document.size() - 6) << "the document is complete";

  ProgramRun unwritable = run(kPagewright, {"-f", "no/such/dir/out.ps", "example"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "VELL: error: Could not open printer file\n");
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

  if (!haveTool("hp2xx")) GTEST_SKIP() << "needs hp2xx";
  ASSERT_TRUE(velltest::writeFile(path("all.hpgl"), r.out));
  EXPECT_EQ(render("hp2xx -q -m png -f all.png all.hpgl >hp2xx.log 2>&1"), 0)
      << velltest::readFile(path("hp2xx.log"));
  struct stat info;
  EXPECT_EQ(stat(path("all.png").c_str(), &info), 0);
}

TEST_F(ProgramsOnExample, PenwrightPensReachThePlot) {
  // The page frame is drawn with the normal pen at the thin width.
  ProgramRun standard = run(kPenwright, {"-pages", "1", "example"});
  EXPECT_NE(standard.out.find("SP1;LTPW0;"), std::string::npos) << standard.out;
  ProgramRun chosen =
      run(kPenwright, {"-normalpen", "6", "-thinthick", "3", "-pages", "1", "example"});
  EXPECT_EQ(chosen.status, 0);
  EXPECT_NE(chosen.out.find("SP6;LTPW3;"), std::string::npos) << chosen.out;
  EXPECT_EQ(chosen.out.find("SP1;"), std::string::npos) << chosen.out;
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
  // The loading notice is written after the handler is installed.
  for (int i = 0; i < 1000 && velltest::readFile(errPath).empty(); ++i) usleep(10000);
  usleep(200000);
  kill(child, SIGSEGV);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(velltest::readFile(errPath), "Loading design: example\nVELL: error: Internal.\n\n");
}

}  // namespace

#endif
