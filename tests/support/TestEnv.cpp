/*
 * Keeps the test directory path in one function-local string, which main fills before tests read
 * it through tempDir().
 */
#include "tests/support/TestEnv.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velltest {

std::string &tempDirStorage() {
  static std::string dir;
  return dir;
}

const std::string &tempDir() { return tempDirStorage(); }

std::string sourceDir() {
  const char *dir = std::getenv("VELL_TEST_SOURCE_DIR");
  // A variable set but empty counts as unset.
  return dir && *dir ? dir : VELL_TEST_SOURCE_ROOT;
}

std::string afmDir() { return VELL_TEST_AFM_DIR; }

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // Callers cannot tell an unreadable file from an empty one.
  if (!in) return std::string();
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write error still reaches the result below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace velltest
