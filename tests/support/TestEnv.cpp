/*
 * Keeps the test directory's path in one place and gives tests their file, shell and PostScript
 * helpers; the test main must store the path before tempDir or shellInTempDir is used.
 */
#include "tests/support/TestEnv.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velltest {

// The reference is writable so that the test main, which declares this function itself, can assign
// the path.
std::string &tempDirStorage() {
  static std::string dir;
  return dir;
}

const std::string &tempDir() { return tempDirStorage(); }

std::string sourceDir() {
  const char *dir = std::getenv("VELL_TEST_SOURCE_DIR");
  return dir && *dir ? dir : VELL_TEST_SOURCE_ROOT;
}

std::string afmDir() { return VELL_TEST_AFM_DIR; }

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A caller cannot tell an unreadable file from an empty one.
  if (!in) return std::string();
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the state returned
  // below.
  out.close();
  return static_cast<bool>(out);
}

std::string shellQuoted(const std::string &word) {
  std::string text = "'";
  // For example, it's becomes 'it'\''s'.
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

bool haveTool(const std::string &name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

int shellInTempDir(const std::string &command) {
  int status = std::system(("cd " + shellQuoted(tempDir()) + " && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string maskCreationDate(std::string document) {
  const std::string tag = "%%CreationDate: ";
  size_t at = document.find(tag);
  if (at == std::string::npos) return document;
  size_t end = document.find('\n', at);
  // On a last line without a newline, the mask runs to the end of the document.
  if (end == std::string::npos) end = document.size();
  return document.replace(at + tag.size(), end - at - tag.size(), "(masked)");
}

}  // namespace velltest
