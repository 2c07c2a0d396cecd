// A start of the whole library, not quiet, in a fresh process: the banner is
// all that it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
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

TEST(Startup, ANonQuietStartPrintsTheBannerAndNothingElse) {
  const std::string dir = velltest::tempDir();
  const std::string out = dir + "/startup.out", err = dir + "/startup.err";
  // The library starts once per process: the child is the fresh process.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      _exit(3);
    }
    VELL.quiet(false);
    VELL.initialize();
    std::fflush(nullptr);
    _exit(VELL.isInitialized() && VELL.server() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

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
