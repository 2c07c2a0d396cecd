/*
 * Checks the facade that the rest of the library reports through, by swapping in a reporter that
 * stores what it is given. A call such as VELL.error passes through reportArgs, which notes
 * context and code, then the base class, which comes back through writeMessage and, for severe
 * entries, exit. The fixture installs the recorder before a test and puts the previous reporter
 * back after it. The two plain tests use the facade's own reporter instead.
 */
#include "core/VellInterface.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"

namespace {

// Made by a static initialiser of this file, which the linker places before
// the library's: the facade must already work then and keep what it made.
VellErrorReporter *const reporterMadeBeforeMain = VELL.errorReporter();

// Records what reaches the stream and the exits asked for, instead of
// printing and exiting.
class RecordingReporter : public VellErrorReporter {
 public:
  struct Line {
    std::string text;
    int severity;
  };

  // Calls the base after recording, so the real level filter, head text and exit decision still
  // run and come back through the two overrides below. Contexts and codes are therefore stored
  // even for a message that the base then drops.
  void reportArgs(VellErrorContext *context, const VellErrorEntry *entry, va_list args) override {
    contexts.push_back(context);
    codes.push_back(entry->code);
    VellErrorReporter::reportArgs(context, entry, args);
  }
  // The head is already built when it arrives here; the entry's format is expanded into 256 bytes,
  // so longer text is cut at 255 characters.
  void writeMessage(const std::string &head, const VellErrorEntry *entry, va_list args) override {
    char text[256];
    std::vsnprintf(text, sizeof text, entry->format, args);
    lines.push_back({head + text, entry->severity});
  }
  // Returns to the caller, so a test can go on after an error that would otherwise end the
  // process.
  void exit(int status) override { exits.push_back(status); }

  std::vector<VellErrorContext *> contexts;
  std::vector<int> codes;
  std::vector<Line> lines;
  std::vector<int> exits;
};

class Facade : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    VELL.setErrorReporter(&recorder_);
  }
  // Quiet is lifted while the recorder is still installed. The saved reporter must be back before
  // the fixture, and recorder_ with it, is destroyed.
  void TearDown() override {
    VELL.quiet(false);
    VELL.setErrorReporter(saved_);
  }

  VellErrorReporter *saved_ = nullptr;
  RecordingReporter recorder_;
};

TEST(FacadeReporter, MadeOnceAndKept) {
  ASSERT_NE(reporterMadeBeforeMain, nullptr);
  EXPECT_EQ(VELL.errorReporter(), reporterMadeBeforeMain);
  EXPECT_EQ(VELL.errorReporter(), VELL.errorReporter());
}

TEST_F(Facade, EntryPointsReportInTheLibraryCatalogue) {
  // The severity belongs to the catalogue entry, not to the method called: 1030 comes out as a
  // warning although it is raised through error().
  VELL.error(1030, "nowhere");
  VELL.error("ad hoc %d", 3);
  VELL.warning("watch %s", "out");
  VELL.message("note %c", 'n');
  ASSERT_EQ(recorder_.lines.size(), 4u);
  EXPECT_EQ(recorder_.lines[0].text, "VELL: warning: Repository 'nowhere' not found.");
  EXPECT_EQ(recorder_.lines[1].text, "VELL: error: ad hoc 3");
  EXPECT_EQ(recorder_.lines[2].text, "VELL: warning: watch out");
  EXPECT_EQ(recorder_.lines[3].text, "VELL: note n");
  EXPECT_EQ(recorder_.lines[3].severity, 1);
  EXPECT_EQ(recorder_.codes, (std::vector<int>{1030, -1, -1, -1}));
  for (VellErrorContext *context : recorder_.contexts) EXPECT_EQ(context, libraryMessages());
  // Only the ad-hoc error reaches the default exit level.
  EXPECT_EQ(recorder_.exits, std::vector<int>{1});
  EXPECT_EQ(recorder_.lastErrorCode(), -1);
}

TEST_F(Facade, QuietKeepsOnlyErrorsOfTheLibrary) {
  VELL.quiet(true);
  EXPECT_TRUE(VELL.isQuiet());
  VELL.message("banner");
  VELL.warning("minor");
  VELL.error(1016, "Box");
  // Quiet does not cover this second context: its warning is written while the library's own
  // warning above is dropped.
  exchangeFileMessages()->warning("from a file");
  ASSERT_EQ(recorder_.lines.size(), 2u);
  EXPECT_EQ(recorder_.lines[0].text, "VELL: error: Change value not allowed on 'Box' object");
  EXPECT_EQ(recorder_.lines[1].text, "VELL: warning: from a file");

  VELL.quiet(false);
  EXPECT_FALSE(VELL.isQuiet());
  VELL.message("banner");
  ASSERT_EQ(recorder_.lines.size(), 3u);
  EXPECT_EQ(recorder_.lines[2].text, "VELL: banner");
}

// A reporter made while the facade is quiet is quiet from the start.
TEST_F(Facade, ReporterMadeWhileQuietIsQuiet) {
  VELL.quiet(true);
  int quietLevel = VELL.errorReporter()->reportLevel();
  // With no reporter set, the next errorReporter() call makes one, and it must take over the quiet
  // level.
  VELL.setErrorReporter(nullptr);
  VellErrorReporter *made = VELL.errorReporter();
  ASSERT_NE(made, &recorder_);
  EXPECT_EQ(made->reportLevel(), quietLevel);
  VELL.quiet(false);
  EXPECT_EQ(made->reportLevel(), 1);
  // The recorder goes back in before the delete, so the facade does not keep a pointer to the
  // deleted reporter when TearDown calls quiet(false).
  VELL.setErrorReporter(&recorder_);
  delete made;
}

TEST(FacadeDeathTest, AdHocErrorEndsTheProgram) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VELL.error("Could not allocate string storage for %s", "plan");
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Could not allocate string storage for plan\n$");
}

}  // namespace
