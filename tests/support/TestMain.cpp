// Test main: every test process gets a fresh temporary directory and a
// pinned environment, and the directory is removed when the process ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnv.h"

namespace velltest {
std::string &tempDirStorage();
}

namespace {

pid_t ownerPid = 0;

// Death-test children fork from this process and may call exit(): only the
// process that made the directory removes it.
void removeTempDir() {
  if (getpid() != ownerPid) return;
  const std::string &dir = velltest::tempDir();
  if (dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Subprocesses of death tests re-run main; they must share the parent's
  // directory, so only a process without one makes a new directory.
  const char *inherited = std::getenv("VELL_TEST_TMPDIR");
  std::string dir;
  bool owner = false;
  if (inherited && *inherited) {
    dir = inherited;
  } else {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vell-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      return 2;
    }
    dir = pattern;
    owner = true;
    setenv("VELL_TEST_TMPDIR", dir.c_str(), 1);
    for (const char *sub : {"/db", "/system_db", "/home", "/vell"}) mkdir((dir + sub).c_str(), 0755);
  }
  velltest::tempDirStorage() = dir;
  if (chdir(dir.c_str()) != 0) {
    perror("chdir");
    return 2;
  }
  setenv("VELL_DB", (dir + "/db").c_str(), 1);
  setenv("VELL_SYSTEM_DB", (dir + "/system_db").c_str(), 1);
  setenv("VELL", (dir + "/vell").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  for (const char *name : {"VELL_LOG", "VELL_DEBUG", "VELL_AFM", "VELL_AP_PATH"}) unsetenv(name);
  setenv("TZ", "UTC", 1);
  if (owner) {
    ownerPid = getpid();
    std::atexit(removeTempDir);
  }
  return RUN_ALL_TESTS();
}
