// Designs the system saves read back.  A file this system wrote, in the
// working text format or the binary format, reads and saves back to the same
// bytes (the header's time stamp masked), and the checked-in example is
// already in that form.  A diagram that exists only as an exchange file goes
// through the real programs (reftrim saves it, pagewright prints it) and is
// still the same diagram.  Library steps run in processes of their own (the
// library is started once per process).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellEnvironment.h"
#include "core/VellInterface.h"
#include "exchange/StepWriter.h"
#include "exchange/VellServer.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr auto quoted = velltest::shellQuoted;
constexpr auto maskedDocument = velltest::maskCreationDate;

std::string exampleFile() { return velltest::sourceDir() + "/examples/example.vell"; }

// A directory of the test's own below the test directory.
std::string ownDirectory(const std::string &name) {
  std::string dir = velltest::tempDir() + "/" + name;
  mkdir(dir.c_str(), 0755);
  return dir;
}

// The header's time stamp is the one text that changes from save to save.
std::string masked(std::string text) {
  const std::string tag = "time_stamp: \"";
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    size_t end = text.find('"', at + tag.size());
    if (end == std::string::npos) break;
    text.replace(at + tag.size(), end - at - tag.size(), "(masked)");
  }
  return text;
}

// Starts the library over `dir` as the only design directory.
void startIn(const std::string &dir) {
  setenv("VELL_DB", dir.c_str(), 1);
  VELL.quiet(true);
  VELL.initialize();
}

// The design of `name` read from the directory as if for the first time:
// a design still in memory under the name goes first.
VellDesign *readAgain(const char *name, const char *file) {
  if (VellDesign *loaded = VELL.findDesignInMemory(name)) delete loaded;
  return VELL.findDesign(file);
}

#define CHILD_CHECK(condition, code) \
  do {                               \
    if (!(condition)) {              \
      std::fflush(nullptr);          \
      std::_Exit(code);              \
    }                                \
  } while (0)

TEST(SavedDesigns, FilesTheSystemWroteReadAndSaveBackToTheSameBytes) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  const std::string dir = ownDirectory("fixed");
  const std::string example = velltest::readFile(exampleFile());
  ASSERT_FALSE(example.empty());
  ASSERT_TRUE(velltest::writeFile(dir + "/example.vell", example));
  EXPECT_EXIT(
      {
        startIn(dir);
        VellServer *server = VELL.server();
        // The text format: the checked-in example is what a read and save
        // leaves, and a second round changes nothing either.
        VellDesign *design = VELL.findDesign("example");
        CHILD_CHECK(design, 2);
        CHILD_CHECK(server->save(design, nullptr, nullptr), 3);
        CHILD_CHECK(velltest::readFile(dir + "/example.vell") == example, 4);
        design = readAgain("example", "example");
        CHILD_CHECK(design, 5);
        CHILD_CHECK(server->save(design, nullptr, nullptr), 6);
        CHILD_CHECK(velltest::readFile(dir + "/example.vell") == example, 7);
        // The binary format, read back from its own file.
        design->setFormatName("standard_3.0");
        CHILD_CHECK(server->save(design, nullptr, "vlx"), 8);
        const std::string binary = velltest::readFile(dir + "/example.vlx");
        CHILD_CHECK(binary.rfind("Format = \"standard_3.0\"\n", 0) == 0, 9);
        design = readAgain("example", "example.vlx");
        CHILD_CHECK(design && std::string(design->formatName()) == "standard_3.0", 10);
        CHILD_CHECK(server->save(design, nullptr, nullptr), 11);
        CHILD_CHECK(velltest::readFile(dir + "/example.vlx") == binary, 12);
        std::fflush(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

#if defined(VELL_REFTRIM) && defined(VELL_PAGEWRIGHT)

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs a built program in `dir`, which is the whole design search path, with
// the build's standard font metrics.
ProgramRun runIn(const std::string &dir, const std::string &program,
                 const std::vector<std::string> &args) {
  std::string command = "cd " + quoted(dir) + " && VELL_DB=" + quoted(dir) +
                        " VELL_AFM=" + quoted(velltest::afmDir()) + " " + quoted(program);
  for (const std::string &arg : args) command += " " + quoted(arg);
  command += " >stdout.txt 2>stderr.txt";
  int status = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = velltest::readFile(dir + "/stdout.txt");
  run.err = velltest::readFile(dir + "/stderr.txt");
  return run;
}

// The creation date is the one line of a document that changes.
TEST(SavedDesigns, ADiagramFromAnExchangeFileStaysReadableThroughThePrograms) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  const std::string road = ownDirectory("road");
  // The example as an exchange file, the only file of the diagram there.
  EXPECT_EXIT(
      {
        startIn(road);
        VellDesign *design = VELL.findDesign(exampleFile().c_str());
        CHILD_CHECK(design, 2);
        FILE *file = std::fopen((road + "/example.stp").c_str(), "w");
        CHILD_CHECK(file, 3);
        CHILD_CHECK(StepWriter(file).write(design) == 0, 4);
        CHILD_CHECK(std::fclose(file) == 0, 5);
        std::fflush(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_FALSE(velltest::readFile(road + "/example.stp").empty());

  ProgramRun trimmed = runIn(road, VELL_REFTRIM, {"example"});
  ASSERT_EQ(trimmed.status, 0) << trimmed.out << trimmed.err;
  const std::string saved = velltest::readFile(road + "/example.exg");
  ASSERT_EQ(saved.substr(0, saved.find('\n') + 1), "Format = \"vell_r3.0\"\n")
      << saved.substr(0, 200);
  EXPECT_FALSE(velltest::readFile(road + "/example.stp").empty());

  // pagewright now finds the saved file before the exchange file, and
  // prints the same pages as from the example itself.
  ProgramRun printed = runIn(road, VELL_PAGEWRIGHT, {"example"});
  ASSERT_EQ(printed.status, 0) << printed.out << printed.err;
  const std::string original = ownDirectory("original");
  ASSERT_TRUE(velltest::writeFile(original + "/example.vell", velltest::readFile(exampleFile())));
  ProgramRun reference = runIn(original, VELL_PAGEWRIGHT, {"example"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_NE(printed.out.find("%%Pages: 2\n"), std::string::npos);
  EXPECT_EQ(maskedDocument(printed.out), maskedDocument(reference.out));

  // The saved file, header objects and all, reads and saves back to itself.
  EXPECT_EXIT(
      {
        startIn(road);
        VellDesign *design = VELL.findDesign("example");
        CHILD_CHECK(design && design->ownExtension() == "exg", 2);
        CHILD_CHECK(VELL.server()->save(design, nullptr, nullptr), 3);
        CHILD_CHECK(masked(velltest::readFile(road + "/example.exg")) == masked(saved), 4);
        std::fflush(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
