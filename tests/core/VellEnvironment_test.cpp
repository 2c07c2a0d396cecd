/*
 * Checks that environment lookups and the clock can be replaced by hooks and then handed back, and
 * that test runs start with the library's own variables pinned.
 */
#include "core/VellEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TestEnv.h"

namespace {

const char *pinned(const char *name) { return std::strcmp(name, "VELL_DB") == 0 ? "/pinned" : nullptr; }

TEST(VellEnvironment, TestMainPinsTheLibraryVariables) {
  const char *db = vellGetEnv("VELL_DB");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(std::string(db), velltest::tempDir() + "/db");
  EXPECT_EQ(vellGetEnv("VELL_LOG"), nullptr);
}

TEST(VellEnvironment, HooksReplaceEnvironmentAndClock) {
  vellSetEnvHook(pinned);
  EXPECT_STREQ(vellGetEnv("VELL_DB"), "/pinned");
  EXPECT_EQ(vellGetEnv("HOME"), nullptr);
  vellSetEnvHook(nullptr);
  EXPECT_STRNE(vellGetEnv("VELL_DB"), "/pinned");

  vellSetFixedTime(86400);
  EXPECT_EQ(vellNow(), 86400);
  // -1 unpins the clock, so the real time, far past 86400, comes back.
  vellSetFixedTime(-1);
  EXPECT_GT(vellNow(), 86400);
}

}  // namespace
