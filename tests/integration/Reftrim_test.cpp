// reftrim narrows page-reference boxes to their labels: the arithmetic on
// plain numbers, then the built program on designs written in the working
// text format, its messages, exit statuses and the design it saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagram/AfmFontSrv.h"
#include "diagram/Workspace.h"
#include "reftrim/ReftrimCore.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kTop = 0, kLeft = 1, kRight = 2, kBottom = 3, kNoEdgePoint = -1;

TEST(ReftrimCore, NarrowsAndKeepsTheAttachedSideInPlace) {
  struct Case {
    const char *what;
    double labelWidth, xloc, width, height;
    int side;
    double distance;
    bool narrowed;
    double newWidth, newXloc;
  };
  const Case cases[] = {
      {"left keeps the right edge", 40, 10, 100, 20, kLeft, 0.5, true, 66, 44},
      {"top keeps the attachment", 40, 10, 100, 20, kTop, 0.5, true, 66, 27},
      {"bottom keeps the attachment", 40, 10, 100, 20, kBottom, 0.25, true, 66, 18.5},
      {"right keeps the left edge", 40, 10, 100, 20, kRight, 0.5, true, 66, 10},
      {"no edge point keeps the left edge", 40, 10, 100, 20, kNoEdgePoint, 0, true, 66, 10},
      {"a label wider than the box never widens it", 90, 10, 100, 20, kLeft, 0.5, false, 100, 10},
      {"exactly as wide as wanted stays", 40, 10, 66, 20, kLeft, 0.5, false, 66, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RefTrimResult r = trimPageRef(c.labelWidth, c.xloc, c.width, c.height, c.side, c.distance);
    EXPECT_EQ(r.narrowed, c.narrowed);
    EXPECT_DOUBLE_EQ(r.width, c.newWidth);
    EXPECT_DOUBLE_EQ(r.xloc, c.newXloc);
  }
}

#if defined(VELL_REFTRIM) && defined(VELL_REFTRIM_EXAMPLE)

const std::string kReftrim = VELL_REFTRIM;

struct ReftrimRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs reftrim in the test's directory, which leads the design search path;
// the fonts are the build's standard metrics.
ReftrimRun reftrim(const std::vector<std::string> &args) {
  const std::string dir = velltest::tempDir();
  std::string command = "cd '" + dir + "' && VELL_DB='" + dir + "' VELL_AFM='" +
                        velltest::afmDir() + "' '" + kReftrim + "'";
  for (const std::string &arg : args) command += " '" + arg + "'";
  command += " >stdout.txt 2>stderr.txt";
  int status = std::system(command.c_str());
  ReftrimRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = velltest::readFile(dir + "/stdout.txt");
  run.err = velltest::readFile(dir + "/stderr.txt");
  return run;
}

// One plain page-reference box; with a side, its first edge point starts an
// inheritance line to the example's "person" box.
struct RefBox {
  int id;
  double xloc, width, height;
  const char *side;  // null: no edge point
  double distance;
};

std::string number(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string boxText(const RefBox &box) {
  auto ref = [&](int offset) { return "<1-" + std::to_string(box.id + offset) + ">"; };
  const std::string oid = ref(0);
  std::string text = "\t\t\t(" + oid +
                     " PageRefBox\n\t\t\t\tmycolor: 0\n\t\t\t\txloc: " + number(box.xloc) +
                     "\n\t\t\t\tyloc: 400\n\t\t\t\twidth: " + number(box.width) +
                     "\n\t\t\t\theight: " + number(box.height) + ")\n";
  if (!box.side) return text;
  text += "\t\t\t(" + ref(1) + " EdgePoint\n\t\t\t\tmycolor: 0\n\t\t\t\trelation: (" + ref(2) +
          " Inheritance\n\t\t\t\t\tmycolor: 0\n\t\t\t\t\tsource: (" + ref(3) +
          " ListOfConnection\n\t\t\t\t\t\t(" + ref(4) +
          " Connection\n\t\t\t\t\t\t\tedge_point: " + ref(1) + "))\n\t\t\t\t\tdestination: (" +
          ref(5) + " ListOfConnection\n\t\t\t\t\t\t(" + ref(6) +
          " Connection\n\t\t\t\t\t\t\tedge_point: (" + ref(7) +
          " EndPoint\n\t\t\t\t\t\t\t\tmycolor: 0\n\t\t\t\t\t\t\t\trelation: " + ref(2) +
          "\n\t\t\t\t\t\t\t\tneighbor: " + ref(1) +
          "\n\t\t\t\t\t\t\t\twhich_side: \"TOP\"\n\t\t\t\t\t\t\t\tdistance: "
          "0.5\n\t\t\t\t\t\t\t\tthe_box: <1-3>)))\n\t\t\t\t\tlocation: $\n\t\t\t\t\txoffset: "
          "0\n\t\t\t\t\tyoffset: 0)\n\t\t\t\tneighbor: " +
          ref(7) + "\n\t\t\t\twhich_side: \"" + box.side +
          "\"\n\t\t\t\tdistance: " + number(box.distance) + "\n\t\t\t\tthe_box: " + oid +
          ")\n\t\t\t" + ref(7) + "\n\t\t\t" + ref(2) + "\n";
  return text;
}

std::string example() { return velltest::readFile(VELL_REFTRIM_EXAMPLE); }

// The example diagram (font size 7) with the boxes at the front of its
// Workspace's objects list, and optionally a second Workspace holding more.
void writeDesign(const std::string &name, const std::vector<RefBox> &boxes,
                 const std::vector<RefBox> &secondWorkspace = {}) {
  std::string text = example();
  const std::string list = "\t\tobjects: (<1-2> ListOfGraphic\n";
  std::string inserted;
  for (const RefBox &box : boxes) inserted += boxText(box);
  size_t at = text.find(list);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + list.size(), inserted);
  if (!secondWorkspace.empty()) {
    std::string second = "\t(<1-5000> Workspace\n\t\tobjects: (<1-5001> ListOfGraphic\n";
    for (const RefBox &box : secondWorkspace) second += boxText(box);
    second +=
        "\t\t\t)\n\t\tsourceexpress: $\n\t\tfontname: \"Helvetica\"\n\t\tfontsize: "
        "7\n\t\tpagesizex: 7.5\n\t\tpagesizey: 10\n\t\tlandscapemode: FALSE)\n";
    size_t end = text.rfind("\n)");
    ASSERT_NE(end, std::string::npos);
    text.insert(end + 1, second);
  }
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/" + name + ".vell", text));
}

struct Geometry {
  bool found = false;
  double xloc = 0, width = 0;
};

double field(const std::string &text, size_t from, const char *name) {
  size_t at = text.find(std::string("\t") + name + ": ", from);
  if (at == std::string::npos) return -1e300;
  at += std::char_traits<char>::length(name) + 3;
  double value = -1e300;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return value;
}

// The page-reference box of that id in a saved design (the block number of
// the OID may change).
Geometry boxIn(const std::string &saved, int id) {
  Geometry g;
  size_t at = saved.find("-" + std::to_string(id) + "> PageRef");
  if (at == std::string::npos) return g;
  g.found = true;
  g.xloc = field(saved, at, "xloc");
  g.width = field(saved, at, "width");
  return g;
}

// The width a plain page-reference box of that height is given: its label
// measured in the standard Helvetica at size 10, whatever the diagram's size.
double wantedWidth(double height) {
  setenv("VELL_AFM", velltest::afmDir().c_str(), 1);
  AfmFontSrv font("Helvetica");
  PageRefBox box;
  return (font.textWidth(box.label().c_str(), 10.0) + height) * 1.1;
}

TEST(Reftrim, RefusesWhatItCannotTrim) {
  std::string text = example();
  // A design of the diagram schema without any Workspace.
  std::string empty = text.substr(0, text.find("STEP_OBJECTS (\n") + 15) + ")\n";
  empty.replace(empty.find("root: <1-1>"), 11, "root: $");
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/noroot.vell", empty));
  // The example's first box alone: a diagram without page references.
  const std::string list = "\t\tobjects: (<1-2> ListOfGraphic\n";
  std::string norefs = text.substr(0, text.find(list) + list.size()) +
                       "\t\t\t(<1-3> EntityBox\n\t\t\t\tmycolor: 0\n\t\t\t\txloc: 10\n"
                       "\t\t\t\tyloc: 20\n\t\t\t\twidth: 100\n\t\t\t\theight: 30\n"
                       "\t\t\t\tdictentity: $))\n\t\tsourceexpress: $\n\t\tfontname: "
                       "\"Helvetica\"\n\t\tfontsize: 7\n\t\tpagesizex: 7.5\n\t\tpagesizey: 10\n"
                       "\t\tlandscapemode: FALSE)\n\n)\n";
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/norefs.vell", norefs));
  const std::string kNotExpressG = "  Make sure the design is EXPRESS-G.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{}, 1, "usage: " + kReftrim + " express-g-design\n"},
      {{"nosuch"}, 2, "fail: did not find design 'nosuch'\n"},
      {{"noroot"}, 4, "warning: did not find any Workspace.\n" + kNotExpressG},
      {{"norefs"}, 3, "warning: did not find any PageRef boxes.\n" + kNotExpressG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0]);
    ReftrimRun run = reftrim(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
  }
  // Nothing was trimmed, so nothing was saved.
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/norefs.exg"), "");
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/noroot.exg"), "");
}

TEST(Reftrim, NarrowsEachBoxTowardsItsLineAndSaves) {
  const double wanted = wantedWidth(20);
  ASSERT_GT(wanted, 22);
  ASSERT_LT(wanted, 100);
  const double lost = 100 - wanted;
  writeDesign("refs", {
                          {1000, 10, 100, 20, "LEFT", 0.5},
                          {1100, 10, 100, 20, "TOP", 0.5},
                          {1200, 10, 100, 20, "BOTTOM", 0.25},
                          {1300, 10, 100, 20, "RIGHT", 0.5},
                          {1400, 10, 100, 20, nullptr, 0},
                          {1500, 10, wanted - 1, 20, "LEFT", 0.5},
                      });
  ReftrimRun run = reftrim({"refs"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The six and the example's own two.
  EXPECT_EQ(run.out, "8 PageRefBoxes trimmed.\n");
  std::string saved = velltest::readFile(velltest::tempDir() + "/refs.exg");
  ASSERT_NE(saved, "");
  struct Expect {
    int id;
    double xloc, width;
  };
  const Expect expects[] = {
      {1000, 10 + lost, wanted},
      {1100, 10 + lost * 0.5, wanted},
      {1200, 10 + lost * 0.25, wanted},
      {1300, 10, wanted},
      {1400, 10, wanted},
      {1500, 10, wanted - 1},
  };
  for (const Expect &e : expects) {
    SCOPED_TRACE(e.id);
    Geometry g = boxIn(saved, e.id);
    ASSERT_TRUE(g.found);
    // The text format keeps 15 significant digits.
    EXPECT_NEAR(g.xloc, e.xloc, 1e-9);
    EXPECT_NEAR(g.width, e.width, 1e-9);
  }
}

TEST(Reftrim, CountsEveryBoxButTrimsOnlyTheFirstWorkspace) {
  const double wanted = wantedWidth(20);
  writeDesign("two",
              {{1000, 10, 100, 20, "LEFT", 0.5},
               {1100, 10, wanted - 5, 20, "LEFT", 0.5},
               {1200, 10, 8, 20, nullptr, 0}},
              {{2000, 10, 100, 20, nullptr, 0}});
  ReftrimRun run = reftrim({"two"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Three and the example's two; not the one of the second Workspace.
  EXPECT_EQ(run.out, "5 PageRefBoxes trimmed.\n");
  std::string saved = velltest::readFile(velltest::tempDir() + "/two.exg");
  Geometry narrowed = boxIn(saved, 1000);
  Geometry other = boxIn(saved, 2000);
  ASSERT_TRUE(narrowed.found);
  ASSERT_TRUE(other.found);
  EXPECT_NEAR(narrowed.width, wanted, 1e-9);
  // A box already narrower than its label is counted but left alone.
  Geometry tight = boxIn(saved, 1100);
  ASSERT_TRUE(tight.found);
  EXPECT_NEAR(tight.width, wanted - 5, 1e-9);
  EXPECT_EQ(tight.xloc, 10);
  EXPECT_EQ(other.width, 100);
  EXPECT_EQ(other.xloc, 10);
}

// A save that fails (here a directory holds the name of the temporary file
// that the save writes first) is reported instead of the count, and the file
// it would have replaced stays as it was.
TEST(Reftrim, ReportsASaveThatFailedAndKeepsTheOldFile) {
  const std::string dir = velltest::tempDir();
  const std::string blocker = dir + "/blocked.%%%";
  writeDesign("blocked", {{1000, 10, 100, 20, "LEFT", 0.5}});
  const std::string diagram = velltest::readFile(dir + "/blocked.vell");
  ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
  ReftrimRun failed = reftrim({"blocked"});
  EXPECT_EQ(failed.status, 5);
  EXPECT_EQ(failed.out, "fail: could not save design 'blocked'\n");
  EXPECT_EQ(velltest::readFile(dir + "/blocked.vell"), diagram);
  EXPECT_NE(access((dir + "/blocked.exg").c_str(), F_OK), 0) << "nothing was saved";

  // Once saved, a second failed save leaves that file alone.
  ASSERT_EQ(rmdir(blocker.c_str()), 0);
  ReftrimRun saved = reftrim({"blocked"});
  ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
  EXPECT_EQ(saved.out, "3 PageRefBoxes trimmed.\n");
  const std::string first = velltest::readFile(dir + "/blocked.exg");
  ASSERT_NE(first, "");
  ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
  failed = reftrim({"blocked"});
  EXPECT_EQ(failed.status, 5);
  EXPECT_EQ(failed.out, "fail: could not save design 'blocked'\n");
  EXPECT_TRUE(velltest::readFile(dir + "/blocked.exg") == first) << "the saved file was changed";
}

// The example's page break left its two boxes as wide as their labels plus
// their height, so the trimmer, which wants a tenth more than that, counts
// them and leaves them where they are.  The labels: the reference on page 1
// with number 1 whose other lies on page 2, and the other, which names that
// reference and the box its continuation leads to.
TEST(Reftrim, LeavesTheExamplesFittedReferencesAsTheyAre) {
  writeDesign("fitted", {});
  ReftrimRun run = reftrim({"fitted"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "2 PageRefBoxes trimmed.\n");
  std::string saved = velltest::readFile(velltest::tempDir() + "/fitted.exg");
  setenv("VELL_AFM", velltest::afmDir().c_str(), 1);
  AfmFontSrv font("Helvetica");
  const struct {
    int id;
    const char *label;
    double xloc;
  } boxes[] = {{105, "1, 1, company", 850}, {113, "1, 1 (2)", 620}};
  for (const auto &box : boxes) {
    SCOPED_TRACE(box.label);
    const double fitted = font.textWidth(box.label, 10.0) + 25;
    Geometry g = boxIn(saved, box.id);
    ASSERT_TRUE(g.found);
    EXPECT_NEAR(g.width, fitted, 1e-9);
    EXPECT_EQ(g.xloc, box.xloc);
  }
}

#endif

}  // namespace
