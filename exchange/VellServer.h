// The design server: the one place where designs are found, read, kept and
// saved.  It keeps every design in memory under its name, knows the search
// path and the extensions of the registered formats, finds a design's file
// over the path, reads it with the handler of its extension, and writes a
// design back safely: into "<base>.%%%" first, which then replaces the old
// file with one rename, so that the old file is never lost to a failed save.
//
// VellRepository is the interface the facade finds designs through; the
// server is the library's only repository, registered under every format
// tag and format name.  The repository registry maps names to repositories.
//
// One server per process: the prototype of the VellServer class, started
// once by the facade (activate).  Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellDictionaries.h"
#include "core/VellStructure.h"

class IORoot;
class ListOfString;
class VellDesign;
class VellObject;
class VellTypeRegistry;

extern VellTypePtr vellRepositoryType;
extern VellTypePtr vellServerType;

// Where a design file lies: directory (with its trailing "/" when it has
// one), base name and extension.
struct VellFilePath {
  std::string directory;
  std::string base;
  std::string extension;
};

// The interface through which designs are found and saved.  Every operation
// here reports error 1020 (it must be overridden) and answers null / false.
class VellRepository : public VellStructure {
 public:
  VellRepository() = default;
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellRepositoryType; }

  // The design of that name, read from the search path (under `asName`,
  // null: `name`) when it is not in memory; null when it is nowhere.
  virtual VellDesign *findDesign(const char *name, const char *asName = nullptr);
  // Writes the design to its file; answers whether it was saved.
  virtual bool save(VellDesign *design, const char *name, const char *extension);
  // Whether a design of that name is in memory or on the search path.
  virtual bool isInPath(const char *name);
  // Appends the base names of the design files found in `directory` (empty
  // or null: the whole search path) to `list` (null: a new list, owned by
  // the caller) at 0, 1, 2 ...; answers the list.
  virtual ListOfString *pathDesignNames(const char *directory, ListOfString *list);
};

// ---- The server's typed collections ----
// Runtime-only: opaque handles and repositories are never stored, so these
// compare pointers and resolve nothing.  The server and the repository
// registry keep their own containers; these are the family's members for
// code that hands such collections around.

class ListOfVellHandle final : public VellRuntimeList<ListOfVellHandle, void> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class ListOfVellRepository final : public VellRuntimeList<ListOfVellRepository, VellRepository> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class DictionaryOfVellHandle final
    : public VellTypedDictionary<DictionaryOfVellHandle, ListOfVellHandle, 0> {};
class DictionaryOfVellRepository final
    : public VellTypedDictionary<DictionaryOfVellRepository, ListOfVellRepository, 0> {};

// Registers the two lists, then the two dictionaries.
void registerServerCollections(VellTypeRegistry &registry);

// ---- The repository registry ----
// Enters or replaces the repository under the name.
void registerRepository(const char *name, VellRepository *repository);
// Null or empty name: the current repository (the facade's hook, else the
// server); otherwise the registered one, or null.
VellRepository *findRepository(const char *name);
// The registered names and repositories in the order of entry.
const std::vector<std::pair<std::string, VellRepository *>> &registeredRepositories();
// The facade's current repository (null: the server stands in).
void setCurrentRepositoryHook(VellRepository *(*current)());

class VellServer : public VellRepository {
 public:
  VellServer() = default;
  // The designs are not owned here (each design lives until it is
  // deleted); the placeholder is.
  ~VellServer() override;
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellServerType; }

  // The registered prototype: the server the facade starts.
  static VellServer *prototype();
  // The started server, or null before activate().
  static VellServer *current();

  // Prints nothing: the server is no object of any design.
  void display() override {}
  // Start-up (once; later calls do nothing): forces the format handlers'
  // registration, registers the fourteen extensions, becomes the server of
  // the designs, sets the formats, makes the built-in schema design and
  // builds the search path.
  void activate() override;
  bool activates() const override { return true; }
  bool isActive() const { return active_; }

  // ---- Finding and reading ----
  VellDesign *findDesign(const char *name, const char *asName = nullptr) override;
  // Whether a name that a file or a design holds can name a design: a name
  // is never a path, so one holding "/" names none.
  static bool isDesignName(const char *name);
  // findDesign for a name that a file or a design holds: one that is no
  // design name finds nothing and reads nothing.
  VellDesign *findDesignByName(const char *name);
  // The design in memory under the name, or null; no file access.
  VellDesign *loadedDesign(const char *name) const;
  bool isLoaded(const char *name) const { return loadedDesign(name) != nullptr; }
  std::vector<VellDesign *> loadedDesigns() const;
  std::vector<std::string> loadedDesignNames() const;
  // Enters the design under its name (after removing every entry of it);
  // refuses a second design under a taken name with the warning "Design
  // named '%s' already exists"; the placeholder's entry is replaced.
  void addDesign(VellDesign *design);
  // Removes every entry whose value is the design.
  void removeDesign(VellDesign *design);
  // The file of a design name (a directory part restricts the search to that
  // directory, an extension to that extension), or none.
  std::optional<VellFilePath> locateDesignFile(const char *name);
  // The first existing file over `list` (directories outer, extensions
  // inner; "." for an empty or null list), or none.
  std::optional<std::string> findFileInPath(ListOfString *list, const char *base,
                                            const char *extension);
  // The same over a list of directory texts.
  std::optional<std::string> findFileInDirectories(const std::vector<std::string> &directories,
                                                   const char *base, const char *extension);
  // Reads the file of `path` as the design of `asPath`'s base name (null:
  // `path`); null on failure, with the entry of the name removed.
  VellDesign *readDesignFile(const VellFilePath *path, const VellFilePath *asPath = nullptr);

  // ---- Saving ----
  // The safe save; answers whether the design was written.  On failure the
  // old file is untouched, no temporary file is left, the design stays
  // modified.
  bool save(VellDesign *design, const char *name, const char *extension) override;
  void saveAll();
  void closeAll();

  // ---- Listing ----
  bool isInPath(const char *name) override;
  ListOfString *pathDesignNames(const char *directory, ListOfString *list) override;

  // ---- Path and formats ----
  ListOfString *pathList() const { return searchPath_; }
  // The list is used, not copied; the caller keeps it alive.
  void setPathList(ListOfString *list) { searchPath_ = list; }
  // Replaces the directories by those of a colon-separated text.
  void setSearchPath(const char *text);
  IORoot *saveFormat() const { return saveFormat_; }
  void setSaveFormat(IORoot *handler) { saveFormat_ = handler; }
  IORoot *printFormat() const { return printFormat_; }
  // The handler of a user format name / format tag, or null.
  IORoot *findFormat(const char *name) const;
  IORoot *findFormatByTag(const char *tag) const;
  // The registered extensions in order.
  std::vector<std::string> extensions() const;
  VellDesign *placeholder() const { return placeholder_; }
  // The built-in schema design "lintel3_0" (null before start-up).
  VellDesign *builtinSchema() const { return builtinSchema_; }
  void setBuiltinSchema(VellDesign *design) { builtinSchema_ = design; }

  // ---- Printing ----
  void printDesign(VellDesign *design);
  void printObject(VellObject *object);

  // The family step that registers the repository, server and handler
  // classes.
  static void registerClasses(VellTypeRegistry &registry);

 private:
  // Entries of `designs`: name to design, in the order of entry.
  std::vector<std::pair<std::string, VellDesign *>> designs_;
  IORoot *saveFormat_ = nullptr;
  IORoot *printFormat_ = nullptr;
  ListOfString *searchPath_ = nullptr;
  VellDesign *placeholder_ = nullptr;
  VellDesign *builtinSchema_ = nullptr;
  bool active_ = false;
  // Designs whose save is in progress: schema designs that list each other
  // are saved once, not without end.
  std::vector<VellDesign *> saving_;

  bool writeSafely(IORoot *handler, VellDesign *design, const std::string &target,
                   const std::string &temporary);
  void stampFileName(VellDesign *design);
};

// Installs the server's functions in the designs' hooks (keeping hooks other
// layers installed) and the object printer.  Done by activate().
void installServerHooks(VellServer *server);
