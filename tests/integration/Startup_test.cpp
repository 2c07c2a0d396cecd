// A start of the whole library, not quiet, in a fresh process: the banner is
// all that it prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/VellInterface.h"
#include "tests/support/TestEnv.h"

namespace {

std::string centred(const std::string &line) {
  // Centred in 80 columns, the odd column going to the right.
  size_t left = line.size() < 80 ? (80 - line.size()) / 2 : 0;
  return std::string(left, ' ') + line;
}

// Prints what a start prints into the two files and ends the process.
void startInto(const std::string &out, const std::string &err) {
  if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
    _exit(3);
  }
  VELL.quiet(false);
  VELL.initialize();
  std::fflush(nullptr);
  _exit(VELL.isInitialized() && VELL.server() ? 0 : 2);
}

TEST(StartupDeathTest, ANonQuietStartPrintsTheBannerAndNothingElse) {
  // The library starts once per process: the start runs in a process of its
  // own that runs nothing else first (an earlier test of this program may
  // have started the library here).  That process runs this test again up to
  // the start, so the files are named once, by the first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char *given = std::getenv("VELL_STARTUP_TEST_DIR");
  const std::string dir = given ? given : velltest::tempDir();
  setenv("VELL_STARTUP_TEST_DIR", dir.c_str(), 1);
  const std::string out = dir + "/startup.out", err = dir + "/startup.err";
  EXPECT_EXIT(startInto(out, err), ::testing::ExitedWithCode(0), "");
  unsetenv("VELL_STARTUP_TEST_DIR");

  std::string banner;
  for (const char *line : {"KORVANT", "System Release v7", ""}) banner += centred(line) + "\n";
  EXPECT_EQ(velltest::readFile(err), "");
  std::string printed = velltest::readFile(out);
  EXPECT_EQ(printed.substr(0, banner.size()), banner);
  // Three notice lines, an empty line and the rule close the banner.
  const std::string rule = centred(std::string(41, '-')) + "\n";
  ASSERT_GE(printed.size(), rule.size());
  EXPECT_EQ(printed.substr(printed.size() - rule.size()), rule) << printed;
  int lines = 0;
  for (char c : printed) lines += c == '\n';
  EXPECT_EQ(lines, 8) << printed;
}

}  // namespace
