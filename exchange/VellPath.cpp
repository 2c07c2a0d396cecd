/*
 * Turns settings and environment variables into a list of directories, and collects design files
 * from those directories. The text of searchPathText() is split by setSearchPath() into the list
 * that scanDesignFiles() later walks. Each directory is expanded by buildPath() when it is
 * scanned, not when it is listed, so "$NAME" pieces stay unexpanded in the list. Matching entries
 * gather in a VellFoundFiles, where the first file of a base name wins; the order of the
 * directories is therefore their priority.
 */
#include "exchange/VellPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/VellCollections.h"
#include "core/VellEnvironment.h"
#include "core/VellInterface.h"

namespace {

// Never destroyed, so that a setting can still be read while the process
// winds down.
std::optional<std::string> &designPathSetting() {
  // Made on the first call, so static initializers of other files can already use it.
  static auto *setting = new std::optional<std::string>;
  return *setting;
}
std::optional<std::string> &systemSchemaPathSetting() {
  static auto *setting = new std::optional<std::string>;
  return *setting;
}
std::optional<std::string> &apListPathSetting() {
  static auto *setting = new std::optional<std::string>;
  return *setting;
}

void store(std::optional<std::string> &setting, const char *text) {
  // Null alone clears the setting; an empty text is stored and counts as set.
  if (text) {
    setting = std::string(text);
  } else {
    setting.reset();
  }
}

bool isNameCharacter(char c) {
  // Plain ASCII ranges keep the answer independent of the locale.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The file-name part: the text after the last "/", or the whole text.
const char *fileNamePart(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool isEmpty(const char *text) { return !text || !*text; }

}  // namespace

// ---- Path settings ----

std::string designPath() {
  std::optional<std::string> &setting = designPathSetting();
  if (!setting) {
    const char *db = vellGetEnv("VELL_DB");
    setting = std::string(db ? db : ".:./schemas");
  }
  return *setting;
}

void setDesignPath(const char *path) { store(designPathSetting(), path); }

std::optional<std::string> systemSchemaPath() {
  std::optional<std::string> &setting = systemSchemaPathSetting();
  if (!setting) {
    // With only $VELL set, to "/opt/v", the result is "/opt/v/system_db/schemas". Whether that
    // directory exists is not checked here.
    if (const char *system = vellGetEnv("VELL_SYSTEM_DB")) {
      setting = std::string(system);
    } else if (const char *home = vellGetEnv("VELL")) {
      setting = std::string(home) + "/system_db/schemas";
    }
  }
  return setting;
}

void setSystemSchemaPath(const char *path) { store(systemSchemaPathSetting(), path); }

std::optional<std::string> apListPath() {
  std::optional<std::string> &setting = apListPathSetting();
  if (!setting) {
    if (const char *path = vellGetEnv("VELL_AP_PATH")) setting = std::string(path);
  }
  return setting;
}

void setApListPath(const char *path) { store(apListPathSetting(), path); }

// ---- The search path ----

std::string searchPathText() {
  std::string text = designPath();
  // The colon is added even when no system directory follows; setSearchPath() skips the empty
  // piece this leaves at the end.
  text += ':';
  if (std::optional<std::string> system = systemSchemaPath()) {
    text += *system;
  } else {
    VELL.error(1046);
  }
  return text;
}

void setSearchPath(ListOfString &list, const char *text) {
  // The text may be one of the list's own elements.
  std::string copy = text ? text : "";
  list.clear();
  if (!text) return;
  size_t start = 0;
  // `start` may equal the size, which stands for an empty last piece. The text ".::./a:." has 8
  // characters: the pieces start at 0 ("."), 2 (empty, skipped), 3 ("./a") and 7 ("." again,
  // dropped), then `start` becomes 9 and the loop ends.
  while (start <= copy.size()) {
    size_t end = copy.find(':', start);
    if (end == std::string::npos) end = copy.size();
    if (end > start) {
      std::string piece = copy.substr(start, end - start);
      if (!list.contains(piece.c_str())) list.add(piece.c_str());
    }
    start = end + 1;
  }
}

void initializeSearchPath(ListOfString &list) {
  std::string text = searchPathText();
  setSearchPath(list, text.c_str());
}

// ---- Composing and taking apart ----

std::string buildPath(const char *directory, const char *base, const char *extension) {
  std::string path;
  if (directory) {
    for (const char *p = directory; *p;) {
      if (*p != '$') {
        path += *p++;
        continue;
      }
      const char *name = ++p;
      while (isNameCharacter(*p)) ++p;
      // `p` already stands on the character after the "$", which the next round handles: "$/a"
      // gives "/a".
      if (p == name) continue;
      // The value is appended as it is; a "$" inside it is not expanded again. With HOME set to
      // "/u", the directory "$HOME/d", base "f" and extension "e" give "/u/d/f.e".
      if (const char *value = vellGetEnv(std::string(name, p).c_str())) path += value;
    }
  }
  // A directory that expands to nothing must not turn a relative name into
  // one at the root.
  if (!isEmpty(base) && !path.empty() && path.back() != '/') path += '/';
  if (!isEmpty(base)) path += base;
  // The extension does not depend on a base: directory "d" and extension "e" alone give "d.e".
  if (!isEmpty(extension)) {
    path += '.';
    path += extension;
  }
  return path;
}

std::optional<std::string> dirName(const char *path) {
  if (isEmpty(path)) return std::nullopt;
  const char *slash = std::strrchr(path, '/');
  if (!slash) return std::nullopt;
  // The end of the range lies behind the slash, so "/b" gives "/" and not an empty text.
  return std::string(path, slash + 1);
}

std::optional<std::string> baseName(const char *path) {
  if (isEmpty(path)) return std::nullopt;
  const char *name = fileNamePart(path);
  const char *dot = std::strrchr(name, '.');
  std::string base = dot ? std::string(name, dot) : std::string(name);
  // A name whose only dot comes first, such as ".profile", has nothing before it and so no base
  // name. "a.b.c" gives "a.b".
  if (base.empty()) return std::nullopt;
  return base;
}

std::optional<std::string> fileExtension(const char *path) {
  if (isEmpty(path)) return std::nullopt;
  // Searching the file-name part alone keeps a dot in a directory out: "a.d/b" has no extension.
  const char *dot = std::strrchr(fileNamePart(path), '.');
  if (!dot) return std::nullopt;
  return std::string(dot + 1);
}

// ---- File operations ----

bool fileExists(const char *path) {
  if (isEmpty(path)) return false;
  struct stat status;
  // Any failure of stat gives false, so a file in a directory that may not be searched counts as
  // absent too.
  return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool removeFile(const char *path) {
  if (!path) return false;
  errno = 0;
  // Trying the removal and then looking at errno also covers a file that vanishes in the meantime.
  // For a symbolic link, unlink removes the link and not its target.
  if (::unlink(path) == 0 || errno == ENOENT) return true;
  VELL.warning("Unable to remove %s", path);
  return false;
}

// Both paths must lie on the same file system, since rename does not move a file across.
bool replaceFile(const char *temporary, const char *target) {
  if (!temporary || !target) return false;
  errno = 0;
  // rename replaces an existing target in one step; removing it first would
  // leave a moment (or, after a failed rename, for good) with no file at all.
  if (std::rename(temporary, target) == 0) return true;
  VELL.warning("Unable to rename %s to %s", temporary, target);
  return false;
}

// ---- Scanning for design files ----

bool VellFoundFiles::add(VellFoundFile file) {
  if (contains(file.base)) return false;
  // The size before the push is the new file's position. This line must come before the next one,
  // which moves `file` and its base name away. Positions stay valid when the vector grows;
  // pointers would not.
  byBase_.emplace(file.base, files_.size());
  files_.push_back(std::move(file));
  return true;
}

const VellFoundFile *VellFoundFiles::find(const std::string &base) const {
  auto at = byBase_.find(base);
  return at == byBase_.end() ? nullptr : &files_[at->second];
}

bool matchDesignFile(const char *entryName, const std::vector<std::string> &extensions,
                     VellFoundFile *out) {
  std::optional<std::string> base = baseName(entryName);
  std::optional<std::string> extension = fileExtension(entryName);
  // Filled in before the tests, so `out` is changed for rejected names as well.
  if (out) {
    out->base = base.value_or("");
    out->extension = extension.value_or("");
  }
  if (!base || !extension) return false;
  for (const std::string &known : extensions) {
    if (known == *extension) return true;
  }
  return false;
}

void scanDirectory(const char *directory, const std::vector<std::string> &extensions,
                   VellFoundFiles &found) {
  // Without a base no "/" is appended. A directory that expands to nothing makes opendir fail and
  // adds no files.
  std::string expanded = buildPath(directory, nullptr, nullptr);
  DIR *listing = ::opendir(expanded.c_str());
  if (!listing) return;
  while (const struct dirent *entry = ::readdir(listing)) {
    VellFoundFile file;
    // Testing for the base name here skips the work for a file that would lose anyway. When one
    // directory holds two accepted files of the same base name, the one listed first wins; the
    // order of `extensions` has no say.
    if (!matchDesignFile(entry->d_name, extensions, &file) || found.contains(file.base)) continue;
    file.directory = expanded;
    found.add(std::move(file));
  }
  ::closedir(listing);
}

void scanDesignFiles(ListOfString *searchPath, const char *directory,
                     const std::vector<std::string> &extensions, VellFoundFiles &found) {
  // A given directory replaces the search path and is not searched in addition to it.
  if (!isEmpty(directory)) {
    scanDirectory(directory, extensions, found);
    return;
  }
  if (!searchPath || searchPath->size() == 0) {
    scanDirectory(".", extensions, found);
    return;
  }
  // Files already in `found` from earlier scans keep their place ahead of all these directories.
  for (uint32_t i = 0; i < searchPath->size(); ++i) {
    scanDirectory(searchPath->get(int(i)), extensions, found);
  }
}
