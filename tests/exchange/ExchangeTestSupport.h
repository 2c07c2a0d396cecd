// What the exchange tests share: the reporter that keeps messages instead of
// printing them, and a way to run a test body in a process of its own with a
// design directory of its own, for tests that start the library (a started
// library stays started for the process).  Header-only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/core/TestSchema.h"
#include "tests/support/TestEnv.h"

namespace velltest {

// Schema designs generated at start-up are saved in the first directory of
// the search path; a directory of its own keeps each test's start-up from
// reading what an earlier one saved.
inline void useOwnDesignDirectory() {
  std::string pattern = tempDir() + "/db-XXXXXX";
  if (mkdtemp(pattern.data())) setenv("VELL_DB", pattern.c_str(), 1);
}

}  // namespace velltest

// Runs `body` in a child process with its own design directory; the test
// fails unless the body ends without a failure.  Standard output goes to the
// error stream so that what the body prints shows with the failure.
#define IN_FRESH_PROCESS(body)                               \
  do {                                                       \
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";  \
    EXPECT_EXIT(                                             \
        {                                                    \
          dup2(2, 1);                                        \
          ::velltest::useOwnDesignDirectory();               \
          body;                                              \
          std::fflush(nullptr);                              \
          std::_Exit(::testing::Test::HasFailure() ? 1 : 0); \
        },                                                   \
        ::testing::ExitedWithCode(0), "");                   \
  } while (0)
