// Helpers shared by every test program.  The test main runs each test
// process in a fresh temporary directory with VELL_DB, VELL_SYSTEM_DB, VELL
// and HOME pointing below it; VELL_LOG, VELL_DEBUG, VELL_AFM and
// VELL_AP_PATH are cleared.
#pragma once

#include <string>

namespace velltest {

// The temporary directory the test runs in (also the working directory).
const std::string &tempDir();

// The root of the source tree (for checked-in fixtures), never written to.
std::string sourceDir();

// The build's standard font-metrics directory (one AFM file per standard
// PostScript font name, no extension).
std::string afmDir();

// Whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string &path);

// Writes bytes to a file, replacing it; false on failure.
bool writeFile(const std::string &path, const std::string &bytes);

// The word quoted for the shell: in single quotes, each quote in it closed,
// escaped and opened again.
std::string shellQuoted(const std::string &word);

// Whether the shell finds the program on the search path.
bool haveTool(const std::string &name);

// Runs the shell command in the test's directory; its exit status, -1 when
// it did not exit normally.
int shellInTempDir(const std::string &command);

// The PostScript document with the text of its %%CreationDate comment
// replaced by "(masked)", so that two runs compare byte for byte.
std::string maskCreationDate(std::string document);

}  // namespace velltest
