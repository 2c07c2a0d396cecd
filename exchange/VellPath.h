// Where design, schema, short-name and font-metric files are looked for: the
// three path settings, the search-path list built from them, composing a path
// from a directory (which may name environment variables), a base name and an
// extension, taking a file name apart, the two file operations of the safe
// save, and the scan of directories for design files.
//
// Nothing here throws.  Texts come back as std::string (or std::optional when
// "none" must stay apart from the empty text), so results stay valid for as
// long as the caller keeps them.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ListOfString;

// ---- Path settings ----
//
// Each setting is a process-wide copy.  While a setting holds nothing, its
// getter looks at the environment (through vellGetEnv) and keeps what it
// finds, so later changes of the environment do not affect it.  A setter
// stores a copy of the text; null clears the setting, so that the next getter
// call looks at the environment again.

// $VELL_DB, else ".:./schemas"; so never none.
std::string designPath();
void setDesignPath(const char *path);

// $VELL_SYSTEM_DB, else $VELL followed by "/system_db/schemas", else none
// (and nothing is kept).
std::optional<std::string> systemSchemaPath();
void setSystemSchemaPath(const char *path);

// $VELL_AP_PATH, else none (and nothing is kept).
std::optional<std::string> apListPath();
void setApListPath(const char *path);

// ---- The search path ----

// The colon-separated search-path text of start-up: the design path, ":",
// and the system schema directory.  Without a system schema directory it
// reports warning 1046 and the text ends in ":".
std::string searchPathText();

// Empties `list` and appends the directories of the colon-separated `text` in
// order.  Empty pieces are skipped and a piece already in the list (exact
// text) is dropped, so the first position wins.  Null text leaves the list
// empty.
void setSearchPath(ListOfString &list, const char *text);

// Start-up: setSearchPath(list, searchPathText()).  With no environment set
// the list is ".", "./schemas" (after warning 1046).
void initializeSearchPath(ListOfString &list);

// ---- Composing and taking apart ----

// The directory with every "$NAME" (NAME the longest run of letters, digits
// and "_") replaced by that variable's value (unset: nothing; a "$" without a
// name is dropped), then "/" when a base follows and the expanded directory is
// not empty and does not end in "/", then the base, then "." and the
// extension.  Null or empty parts add nothing.  The variables are looked up at
// every call.
std::string buildPath(const char *directory, const char *base, const char *extension);

// The text up to and including the last "/"; none without a "/" or for a null
// or empty path.
std::optional<std::string> dirName(const char *path);
// The file-name part (after the last "/") up to its last "."; the whole part
// when it has no "."; none when that would be empty or the path is null or
// empty.
std::optional<std::string> baseName(const char *path);
// The text after the last "." of the file-name part ("" for a name ending in
// "."); none when the part has no "." or the path is null or empty.
std::optional<std::string> fileExtension(const char *path);

// ---- File operations ----

// True when the path names a regular file (symbolic links followed);
// directories, FIFOs and devices do not count.  Null or empty: false.
bool fileExists(const char *path);

// Removes a file.  A missing file is not an error; any other failure is
// reported as the warning "Unable to remove %s".  Answers false only on a
// reported failure (a null path does nothing and answers false).
bool removeFile(const char *path);

// Puts `temporary` in `target`'s place with one rename, so that the target is
// at every moment either the old file or the new one.  A failure is reported
// as the warning "Unable to rename %s to %s" and leaves both files as they
// were; answers whether the rename happened (null paths do nothing).
bool replaceFile(const char *temporary, const char *target);

// ---- Scanning for design files ----

// Where a design file lies: the directory as scanned (expanded; with its
// trailing "/" when it had one), base name and extension.
struct VellFoundFile {
  std::string directory;
  std::string base;
  std::string extension;
};

// Design files collected by scans, one per base name in the order found: the
// first file found under a base name wins and later ones are ignored.
class VellFoundFiles {
 public:
  // Adds the file unless its base name is already present; answers whether
  // it was added.
  bool add(VellFoundFile file);
  // The file found under `base`, or null.  Valid until the next add().
  const VellFoundFile *find(const std::string &base) const;
  bool contains(const std::string &base) const { return find(base) != nullptr; }
  const std::vector<VellFoundFile> &files() const { return files_; }
  bool empty() const { return files_.empty(); }

 private:
  std::vector<VellFoundFile> files_;
  std::unordered_map<std::string, size_t> byBase_;
};

// Accepts a directory entry's name as a design file when it has a base name
// and an extension that equals (case included) one of `extensions`, the keys
// of the extension registry in registration order.  `out` (may be null) gets
// the base name and extension that were found (empty where there is none);
// its directory is left alone.  ".", ".." and names without an extension are
// never accepted.
bool matchDesignFile(const char *entryName, const std::vector<std::string> &extensions,
                     VellFoundFile *out);

// Adds to `found` every design file of one directory (expanded with
// buildPath(directory, null, null)) in the order the system lists them.  A
// directory that cannot be opened adds nothing and is not reported.
void scanDirectory(const char *directory, const std::vector<std::string> &extensions,
                   VellFoundFiles &found);

// Scans `directory` alone when it is non-empty; otherwise every directory of
// `searchPath` in order, or "." when the search path is null or empty.
void scanDesignFiles(ListOfString *searchPath, const char *directory,
                     const std::vector<std::string> &extensions, VellFoundFiles &found);
