#include "exchange/VellServer.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellPlacement.h"
#include "core/VellTimeStamp.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"
#include "exchange/HeaderEntities.h"
#include "exchange/IOHandlers.h"
#include "exchange/IORoot.h"
#include "exchange/VellBuiltinSchema.h"
#include "exchange/VellPath.h"

VellTypePtr vellRepositoryType;
VellTypePtr vellServerType;

// ---- VellRepository ----

VellDesign *VellRepository::findDesign(const char *, const char *) {
  VELL.error(1020, "VellRepository", "findDesign()");
  return nullptr;
}

bool VellRepository::save(VellDesign *, const char *, const char *) {
  VELL.error(1020, "VellRepository", "save()");
  return false;
}

bool VellRepository::isInPath(const char *) {
  VELL.error(1020, "VellRepository", "isInPath()");
  return false;
}

ListOfString *VellRepository::pathDesignNames(const char *, ListOfString *) {
  // The answer is null even when the caller passed a list, so the caller must keep its own pointer
  // to that list.
  VELL.error(1020, "VellRepository", "pathDesignNames()");
  return nullptr;
}

// ---- The repository registry ----

namespace {

std::vector<std::pair<std::string, VellRepository *>> &repositoryTable() {
  // Allocated on first use and never deleted, so it can be used during static initialisation and
  // still stands while other static objects are destroyed.
  static auto *table = new std::vector<std::pair<std::string, VellRepository *>>();
  return *table;
}

// Called again on each nameless lookup rather than remembered, so a change of the facade's current
// repository takes effect at once.
VellRepository *(*currentRepository)() = nullptr;
// Set by activate() and cleared by the destructor; it does not own the server.
VellServer *startedServer = nullptr;

bool isEmpty(const char *text) { return !text || !*text; }

// The extensions whose files begin with a line naming their format, in any
// case.
bool isOwnExtension(const std::string &extension) {
  for (const char *own : {"vell", "vlx", "exg"}) {
    if (strcasecmp(extension.c_str(), own) == 0) return true;
  }
  return false;
}

}  // namespace

void registerRepository(const char *name, VellRepository *repository) {
  if (!name) return;
  // An existing name keeps its position and only its repository changes, so the order of entry
  // stays stable. The repository pointer is stored without a null check and is not owned.
  for (auto &entry : repositoryTable()) {
    if (entry.first == name) {
      entry.second = repository;
      return;
    }
  }
  repositoryTable().emplace_back(name, repository);
}

VellRepository *findRepository(const char *name) {
  if (isEmpty(name)) {
    // The hook has precedence; the started server steps in both when no hook is set and when the
    // hook answers null. Before activate() the result can therefore be null.
    VellRepository *current = currentRepository ? currentRepository() : nullptr;
    return current ? current : startedServer;
  }
  for (const auto &entry : repositoryTable()) {
    // A name registered with a null repository gives the same answer as an unknown name.
    if (entry.first == name) return entry.second;
  }
  return nullptr;
}

const std::vector<std::pair<std::string, VellRepository *>> &registeredRepositories() {
  return repositoryTable();
}

void setCurrentRepositoryHook(VellRepository *(*current)()) { currentRepository = current; }

// ---- VellServer ----

VellServer::~VellServer() {
  // Other instances can exist, since createServer makes them; deleting one of those must not
  // unseat the started server. For the started one, clearing the pointer stops current() and
  // findRepository() from returning a dead object.
  if (startedServer == this) startedServer = nullptr;
  delete placeholder_;
}

VellServer *VellServer::prototype() {
  VellType *type = resolveTypePtr(&vellServerType);
  // The downcast holds because registerClasses registers a VellServer as the prototype of this
  // type.
  return type ? static_cast<VellServer *>(type->prototype()) : nullptr;
}

VellServer *VellServer::current() { return startedServer; }

void VellServer::activate() {
  if (active_) return;
  // Set before any work is done, so a call that comes back here during start-up returns at once
  // instead of registering everything twice.
  active_ = true;
  // Describing the handler types enters their tags and names; entering
  // them again here covers a registry that was described before this
  // family joined it.
  resolveTypePtr(&ioStepType);
  resolveTypePtr(&ioStandardType);
  resolveTypePtr(&ioVellType);
  registerFormatHandlerNames();
  // Both spellings are entered as separate keys. These keys serve twice: findFileInDirectories
  // tries them when a name has no extension, and readDesignFile picks the handler by them.
  for (const char *extension : {"vell", "vlx", "exg", "VELL", "VLX", "EXG"}) {
    IORoot::registerExtension(IODotVell::instance(), extension);
  }
  for (const char *extension : {"stp", "step", "p21", "pdes", "STP", "STEP", "P21", "PDES"}) {
    IORoot::registerExtension(IOSTEP::instance(), extension);
  }
  // The server pointer and the hooks come before createBuiltinSchema, because designs made during
  // that call already ask for the server and enter themselves through the hooks.
  startedServer = this;
  installServerHooks(this);
  saveFormat_ = IOStandard::instance();
  printFormat_ = IOVell::instance();
  designs_.clear();
  // A list handed in earlier through setPathList or made by setSearchPath is kept;
  // initializeSearchPath then works on that same list.
  if (!searchPath_) searchPath_ = new ListOfString(0);
  // The placeholder is an ordinary design object recognised by its address alone. It must exist
  // before the first read, which puts it into the table.
  if (!placeholder_) placeholder_ = new VellDesign();
  createBuiltinSchema(this);
  initializeSearchPath(*searchPath_);
}

// ---- Designs in memory ----

VellDesign *VellServer::loadedDesign(const char *name) const {
  // The answer may be the placeholder, which stands for a name whose file is being read. Callers
  // that hand the result on must compare it with placeholder_ first, as findDesign does.
  if (!name) return nullptr;
  for (const auto &entry : designs_) {
    if (entry.first == name) return entry.second;
  }
  return nullptr;
}

std::vector<VellDesign *> VellServer::loadedDesigns() const {
  // A copy, so that saveAll and closeAll can loop over it while designs_ changes beneath them. It
  // can contain the placeholder.
  std::vector<VellDesign *> result;
  for (const auto &entry : designs_) result.push_back(entry.second);
  return result;
}

std::vector<std::string> VellServer::loadedDesignNames() const {
  std::vector<std::string> result;
  for (const auto &entry : designs_) result.push_back(entry.first);
  return result;
}

void VellServer::removeDesign(VellDesign *design) {
  // Matches by pointer, not by name, so the entry is found even after the design has been renamed.
  designs_.erase(std::remove_if(designs_.begin(), designs_.end(),
                                [design](const auto &entry) { return entry.second == design; }),
                 designs_.end());
}

void VellServer::addDesign(VellDesign *design) {
  if (!design) return;
  // Dropping the old entry first lets a renamed design move: one entered as "a" and now called "b"
  // loses "a" and gains "b". It also keeps the design from colliding with itself below. A design
  // that is then refused, for an empty or taken name, is left without an entry.
  removeDesign(design);
  const char *name = design->name();
  if (isEmpty(name)) return;
  for (auto &entry : designs_) {
    if (entry.first != name) continue;
    if (entry.second != placeholder_) {
      VELL.warning("Design named '%s' already exists", name);
      return;
    }
    // Replaces the placeholder in place, so the design takes the position its name got when
    // reading began.
    entry.second = design;
    return;
  }
  designs_.emplace_back(name, design);
}

// ---- Finding ----

namespace {

// Whether some registered class belongs to the compiled schema `name`.
bool isCompiledSchemaName(const char *name) {
  // "runtimeonly" is the schema name that describeRepository and describeServer give to classes
  // without a schema of their own, so it must not count as one.
  if (isEmpty(name) || std::strcmp(name, "runtimeonly") == 0) return false;
  VellTypeRegistry &registry = VellTypeRegistry::global();
  // Schema names are set by the describe functions, so the types have to be described before they
  // can be compared.
  registry.describe();
  for (VellType *type : registry.types()) {
    if (type && type->schemaName() && std::strcmp(type->schemaName(), name) == 0) return true;
  }
  return false;
}

}  // namespace

VellDesign *VellServer::findDesign(const char *name, const char *asName) {
  if (!name) return nullptr;
  if (!asName) asName = name;
  // The table is searched under asName, the name the design will be known by, while the file is
  // searched under name. A design still being read is refused with an error, since its contents
  // are incomplete; this is also what ends a circular reference between files.
  if (VellDesign *design = loadedDesign(asName)) {
    if (design == placeholder_ || design->readState() == VellDesign::kReading) {
      VELL.error(1043, asName);
      return nullptr;
    }
    return design;
  }
  if (std::optional<VellFilePath> found = locateDesignFile(name)) {
    // When name carries a directory or an extension, the table lookup above can miss a design held
    // under its bare base name. readDesignFile checks again with the base name and returns the
    // design already present.
    if (std::strcmp(asName, name) == 0) return readDesignFile(&*found);
    // Only the base name changes. With name "gate" and asName "gate2", gate's file is read, but
    // the design is entered and later saved as "gate2" in the same directory with the same
    // extension.
    VellFilePath as{found->directory, asName, found->extension};
    return readDesignFile(&*found, &as);
  }
  const VellDesignHooks &hooks = VellDesign::hooks();
  // Last resort: a file on the path wins over a compiled schema of the same name.
  if (hooks.useSchema && isCompiledSchemaName(name)) return hooks.useSchema(name, true);
  return nullptr;
}

bool VellServer::isDesignName(const char *name) { return name && !std::strchr(name, '/'); }

VellDesign *VellServer::findDesignByName(const char *name) {
  if (!isDesignName(name)) return nullptr;
  return findDesign(name, nullptr);
}

std::optional<VellFilePath> VellServer::locateDesignFile(const char *name) {
  if (isEmpty(name)) return std::nullopt;
  std::optional<std::string> directory = dirName(name);
  std::optional<std::string> base = baseName(name);
  std::optional<std::string> extension = fileExtension(name);
  if (!base) return std::nullopt;
  const char *ext = extension ? extension->c_str() : nullptr;
  // An explicit directory replaces the search path altogether; there is no fallback to the path
  // when the file is not in it.
  std::optional<std::string> found = directory
                                         ? findFileInDirectories({*directory}, base->c_str(), ext)
                                         : findFileInPath(searchPath_, base->c_str(), ext);
  if (!found) return std::nullopt;
  // The path that was found is split again because the search may have supplied the directory and
  // the extension, and the extension decides which handler reads the file.
  VellFilePath path;
  path.directory = dirName(found->c_str()).value_or("");
  path.base = baseName(found->c_str()).value_or("");
  path.extension = fileExtension(found->c_str()).value_or("");
  return path;
}

std::optional<std::string> VellServer::findFileInPath(ListOfString *list, const char *base,
                                                      const char *extension) {
  if (isEmpty(base)) return std::nullopt;
  // An absolute name is tried exactly as given before any directory is joined to it.
  if (base[0] == '/' && fileExists(base)) return std::string(base);
  std::vector<std::string> directories;
  if (list) {
    for (int i = 0; i < int(list->size()); ++i) {
      if (const char *directory = list->get(i)) directories.push_back(directory);
    }
  }
  return findFileInDirectories(directories, base, extension);
}

std::optional<std::string> VellServer::findFileInDirectories(
    const std::vector<std::string> &directories, const char *base, const char *extension) {
  if (isEmpty(base)) return std::nullopt;
  if (base[0] == '/' && fileExists(base)) return std::string(base);
  // With directories "a", "b" and extensions "vell", "stp", the base "gate" is tried as gate.vell
  // and gate.stp in "a", then as both in "b". An earlier directory thus beats a preferred
  // extension in a later one.
  std::vector<std::string> tried =
      isEmpty(extension) ? extensions() : std::vector<std::string>{extension};
  for (const std::string &directory :
       directories.empty() ? std::vector<std::string>{"."} : directories) {
    for (const std::string &ext : tried) {
      std::string candidate = buildPath(directory.c_str(), base, ext.c_str());
      if (fileExists(candidate.c_str())) return candidate;
    }
  }
  return std::nullopt;
}

// ---- Reading ----

VellDesign *VellServer::readDesignFile(const VellFilePath *path, const VellFilePath *asPath) {
  if (!path) return nullptr;
  if (!asPath) asPath = path;
  // Copied because the name is needed throughout the read, as the table key and as the final
  // design name.
  const std::string name = asPath->base;
  // Two cases: a name still being read gives an error and null, while a design fully in memory
  // gives an error but is returned, so the file is never read over it.
  if (VellDesign *present = loadedDesign(name.c_str())) {
    if (present == placeholder_ || present->readState() == VellDesign::kReading) {
      VELL.error(1048, name.c_str());
      return nullptr;
    }
    VELL.error(1049, name.c_str());
    return present;
  }
  std::string full =
      buildPath(path->directory.c_str(), path->base.c_str(), path->extension.c_str());
  {
    VellTraceScope plain(nullptr);
    VELL.message("Reading: %s", full.c_str());
  }
  FILE *file = std::fopen(full.c_str(), "r");
  if (!file) {
    VELL.error(1050, full.c_str());
    return nullptr;
  }
  // Reserves the name before the handler runs. If the file refers back to itself, directly or
  // through another file, findDesign meets the placeholder or the half-read design and stops
  // instead of recursing.
  if (!name.empty()) designs_.emplace_back(name, placeholder_);
  VellDesign *design = nullptr;
  // The handler follows the extension of the real file, not that of asPath, because the contents
  // are in the real file's format.
  if (IORoot *handler = IORoot::extensions().find(path->extension.c_str())) {
    design = handler->readContents(this, file, name.c_str());
  } else {
    VELL.error(1045, path->extension.c_str());
  }
  std::fclose(file);
  if (!design) {
    // Whatever stands under the name goes, a partly read design that the
    // reader entered included: the next request reads the file again.
    designs_.erase(std::remove_if(designs_.begin(), designs_.end(),
                                  [&](const auto &entry) { return entry.first == name; }),
                   designs_.end());
    return nullptr;
  }
  // Taken from asPath, so a later save goes to the place the design was read as.
  design->setDirectory(asPath->directory.c_str());
  design->setExtension(asPath->extension.c_str());
  // The name must be set before addDesign, which uses design->name() as the key.
  design->setName(name.c_str());
  // A reader may already have entered its design through the enterDesign hook; only a placeholder
  // that is still there has to be replaced.
  if (loadedDesign(name.c_str()) == placeholder_) addDesign(design);
  design->activate();
  return design;
}

// ---- Saving ----

IORoot *VellServer::findFormat(const char *name) const { return IORoot::formatNames().find(name); }

IORoot *VellServer::findFormatByTag(const char *tag) const {
  return IORoot::formatTags().find(tag);
}

std::vector<std::string> VellServer::extensions() const { return IORoot::extensions().keys(); }

void VellServer::stampFileName(VellDesign *design) {
  VellObject *fileName = design->fileName();
  // A design without a file name header, or with a header lacking this attribute, is saved without
  // a stamp and without an error.
  if (!fileName) return;
  VellAttribute *stamp = fileName->getAttribute("time_stamp");
  if (!stamp) return;
  std::string now = isoTimeStamp();
  // putValue receives the address of the character pointer, not the text itself, so both text and
  // now must live until the call returns.
  const char *text = now.c_str();
  fileName->putValue(stamp, 0, &text, &vellStringType);
}

namespace {

// Closes the stream on every way out unless released.
struct FileCloser {
  FILE *file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

}  // namespace

bool VellServer::writeSafely(IORoot *handler, VellDesign *design, const std::string &target,
                             const std::string &temporary) {
  FILE *file = std::fopen(temporary.c_str(), "w");
  if (!file) {
    VELL.error(1050, temporary.c_str());
    return false;
  }
  // A handler's own answer is not enough: buffered bytes may still fail on
  // their way out, so the flush and the close are checked too.
  bool written = handler->write(file, design);
  // The call stands left of && on purpose: the flush, and the close below, run even when an
  // earlier step failed. Swapping the operands would leave the stream open after a failed write.
  written = std::fflush(file) == 0 && written;
  // Has to come before fclose, after which the stream may no longer be examined.
  written = !std::ferror(file) && written;
  written = std::fclose(file) == 0 && written;
  if (!written) {
    VELL.error(1051, target.c_str());
    removeFile(temporary.c_str());
    return false;
  }
  // Reached only after a successful close, so the target is replaced by a complete file or not at
  // all.
  if (!replaceFile(temporary.c_str(), target.c_str())) {
    VELL.error(1051, target.c_str());
    removeFile(temporary.c_str());
    return false;
  }
  return true;
}

bool VellServer::save(VellDesign *design, const char *name, const char *extension) {
  if (!design) return false;
  if (design->isLocked()) {
    VELL.error(1042, design->name() ? design->name() : "");
    return false;
  }
  if (std::find(saving_.begin(), saving_.end(), design) != saving_.end()) return false;
  saving_.push_back(design);
  struct Done {
    std::vector<VellDesign *> &list;
    ~Done() { list.pop_back(); }
  } done{saving_};

  design->computeSchemasUsed();
  for (int i = 0; i < design->schemaCount(); ++i) {
    VellDesign *schema = design->schemaAt(i);
    if (!schema) break;
    if (schema == design || schema == builtinSchema_ || !schema->isModified() ||
        schema->isLocked()) {
      continue;
    }
    // A schema already being saved further up is left to that save.
    if (std::find(saving_.begin(), saving_.end(), schema) != saving_.end()) continue;
    VELL.warning("Saving schema '%s'.", schema->name() ? schema->name() : "");
    schema->rebuildSchemaFlags();
    save(schema, nullptr, nullptr);
  }

  IORoot *handler = nullptr;
  if (!isEmpty(design->formatName())) handler = findFormat(design->formatName());
  if (!handler) handler = saveFormat_ ? saveFormat_ : IOStandard::instance();
  std::string base = !isEmpty(name) ? name : !isEmpty(design->name()) ? design->name() : "unnamed";
  stampFileName(design);
  std::string ext = !isEmpty(extension) ? std::string(extension) : design->extension();
  if (ext.empty()) ext = handler->extension() ? handler->extension() : "";
  // A file under one of the system's own extensions is read by the format
  // its first line names; a handler that writes no such line (a design read
  // from an exchange file) would leave a file that no program can read
  // again, so such a design is written in the working text format there.
  if (isOwnExtension(ext) && !dynamic_cast<IOStandard *>(handler)) handler = IOVell::instance();
  std::string directory = design->directory();
  std::string target = buildPath(directory.c_str(), base.c_str(), ext.c_str());
  std::string temporary = buildPath(directory.c_str(), base.c_str(), "%%%");
  {
    VellTraceScope plain(nullptr);
    VELL.message("Writing design \"%s\".", base.c_str());
    const char *tag = handler->format();
    VELL.message("  format - %s", tag ? tag : "");
    VELL.message("  file --- %s", target.c_str());
  }
  handler->preWrite();
  if (!writeSafely(handler, design, target, temporary)) return false;
  design->setModified(false);
  design->setSchemaFlagsChanged(false);
  return true;
}

void VellServer::saveAll() {
  for (VellDesign *design : loadedDesigns()) {
    // An earlier save may have dropped a design from memory.
    if (std::find_if(designs_.begin(), designs_.end(), [design](const auto &entry) {
          return entry.second == design;
        }) == designs_.end()) {
      continue;
    }
    if (design == placeholder_ || design->isLocked() || design == builtinSchema_ ||
        design->isDeleted()) {
      continue;
    }
    // Every remaining design is saved, modified or not; the modified flag matters only for the
    // schemas that save() writes along the way.
    design->rebuildSchemaFlags();
    save(design, nullptr, nullptr);
  }
}

void VellServer::closeAll() {
  std::vector<VellDesign *> designs = loadedDesigns();
  // Fetched only if it exists, so that closing does not ask for a trash design that was never
  // made.
  VellDesign *trash = hasTrashDesign() ? trashDesign() : nullptr;
  // Newest entries go first. As in saveAll, the loop runs over a copy, and membership is tested
  // before the design is touched.
  for (auto it = designs.rbegin(); it != designs.rend(); ++it) {
    VellDesign *design = *it;
    // Deleting one design may take others with it.
    if (std::find_if(designs_.begin(), designs_.end(), [design](const auto &entry) {
          return entry.second == design;
        }) == designs_.end()) {
      continue;
    }
    // Schema designs stay in memory, and the trash is emptied at the end rather than deleted.
    if (design == placeholder_ || design->isSchemaDesign() || design == builtinSchema_ ||
        design == trash) {
      continue;
    }
    delete design;
  }
  // Asked again instead of reusing trash, because the deletions above may have changed whether
  // there is one.
  if (hasTrashDesign()) emptyTrash();
}

// ---- Listing ----

bool VellServer::isInPath(const char *name) {
  // A name whose file is being read counts as present, since its placeholder makes isLoaded answer
  // true.
  if (isLoaded(name)) return true;
  return findFileInPath(searchPath_, name, nullptr).has_value();
}

ListOfString *VellServer::pathDesignNames(const char *directory, ListOfString *list) {
  if (!list) list = new ListOfString(0);
  VellFoundFiles found;
  scanDesignFiles(searchPath_, directory, extensions(), found);
  int i = 0;
  for (const VellFoundFile &file : found.files()) list->put(file.base.c_str(), i++);
  return list;
}

void VellServer::setSearchPath(const char *text) {
  if (!searchPath_) searchPath_ = new ListOfString(0);
  ::setSearchPath(*searchPath_, text);
}

// ---- Printing ----

void VellServer::printDesign(VellDesign *design) {
  if (!design) return;
  // Goes to IOVell whatever print format is set; only printObject follows printFormat_.
  IOVell::instance()->write(stdout, design);
  std::fflush(stdout);
}

void VellServer::printObject(VellObject *object) {
  if (!object || !printFormat_) return;
  printFormat_->writeObject(stdout, object);
  std::fflush(stdout);
}

// ---- Hooks ----

namespace {

// The server all hook functions forward to. Each of them tests it for null and then gives an empty
// answer or does nothing, so they can be called without a server.
VellServer *hookServer = nullptr;

void hookEnterDesign(VellDesign *design) {
  if (hookServer) hookServer->addDesign(design);
}
void hookLeaveDesign(VellDesign *design) {
  if (hookServer) hookServer->removeDesign(design);
}
VellDesign *hookFindDesign(const char *name) {
  return hookServer ? hookServer->findDesignByName(name) : nullptr;
}
std::vector<VellDesign *> hookDesignsInMemory() {
  return hookServer ? hookServer->loadedDesigns() : std::vector<VellDesign *>();
}
bool hookSaveDesign(VellDesign *design, const char *formatName, const char *name) {
  VellRepository *repository = findRepository(formatName);
  if (!repository) repository = hookServer;
  return repository ? repository->save(design, name, nullptr) : false;
}
bool hookHasRepository(const char *formatName) {
  return !isEmpty(formatName) && findRepository(formatName) != nullptr;
}
const void *hookFormatHandler(const char *formatName) {
  if (!hookServer) return nullptr;
  if (isEmpty(formatName)) return hookServer->saveFormat();
  return hookServer->findFormat(formatName);
}
const void *hookExtensionHandler(const char *extension) {
  return IORoot::extensions().find(extension);
}
const char *hookDefaultExtension(const void *handler) {
  return handler ? const_cast<IORoot *>(static_cast<const IORoot *>(handler))->extension() : "";
}
std::string hookFirstSearchDirectory() {
  ListOfString *list = hookServer ? hookServer->pathList() : nullptr;
  const char *first = list && list->size() > 0 ? list->get(0) : nullptr;
  return first ? first : "";
}
std::string hookFindOnSearchPath(const char *name, const char *extension) {
  if (!hookServer) return "";
  return hookServer->findFileInPath(hookServer->pathList(), name, extension).value_or("");
}
VellDesign *hookBuiltinSchema() { return hookServer ? hookServer->builtinSchema() : nullptr; }
void hookDisplayDesign(VellDesign *design) {
  if (hookServer) hookServer->printDesign(design);
}
void hookPrintObject(VellObject *object) {
  if (hookServer) hookServer->printObject(object);
}
VellRepository *contextServer() { return hookServer; }

}  // namespace

void installServerHooks(VellServer *server) {
  hookServer = server;
  // Starts from a copy of the present hooks, so those not assigned below, such as useSchema, keep
  // what another layer installed.
  VellDesignHooks hooks = VellDesign::hooks();
  hooks.enterDesign = hookEnterDesign;
  hooks.leaveDesign = hookLeaveDesign;
  hooks.findDesign = hookFindDesign;
  hooks.designsInMemory = hookDesignsInMemory;
  hooks.saveDesign = hookSaveDesign;
  hooks.hasRepository = hookHasRepository;
  hooks.formatHandler = hookFormatHandler;
  hooks.extensionHandler = hookExtensionHandler;
  hooks.defaultExtension = hookDefaultExtension;
  hooks.firstSearchDirectory = hookFirstSearchDirectory;
  hooks.findOnSearchPath = hookFindOnSearchPath;
  hooks.builtinSchema = hookBuiltinSchema;
  hooks.displayDesign = hookDisplayDesign;
  hooks.newFileDescription = newHeaderFileDescription;
  hooks.newFileName = newHeaderFileName;
  // Filled only when unset, so a reading test installed earlier stays in force.
  if (!hooks.isReading) hooks.isReading = vellIsReading;
  VellDesign::setHooks(hooks);
  setVellObjectPrinter(hookPrintObject);
  setContextServerHook(contextServer);
}

// ---- Registration ----

namespace {

// Made once and kept. This is the object VellServer::prototype() returns, and so the one the
// facade activates.
VellServer *serverPrototype = nullptr;
VellRepository *repositoryPrototype = nullptr;

VellObject *createRepository(VellDesignSection *, VellDomain *, int) {
  return new VellRepository();
}
VellObject *createServer(VellDesignSection *, VellDomain *, int) { return new VellServer(); }
// The cast from void* is valid only if the pointer was a VellRepository* when it became untyped;
// mostDerived() supplies such a pointer. castServer needs a VellServer* in the same way.
VellObject *castRepository(void *object) { return static_cast<VellRepository *>(object); }
VellObject *castServer(void *object) { return static_cast<VellServer *>(object); }

VellType *describeRepository(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  type->setSchemaName("runtimeonly");
  type->setIdAndKind(0, 0);
  // Supers are entered from the root down and end with the class itself; the immediate super, its
  // direct parent, is set separately.
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  type->addSuper(handle, handle, 0);
  type->addImmediateSuper(&vellStructureType);
  return type;
}

VellType *describeServer(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  type->setSchemaName("runtimeonly");
  type->setIdAndKind(0, 0);
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  // Must follow the C++ inheritance: the server is entered as a repository, and its immediate
  // super is the repository rather than the structure type.
  type->addSuper(handle, &vellRepositoryType, 0);
  type->addSuper(handle, handle, 0);
  type->addImmediateSuper(&vellRepositoryType);
  return type;
}

}  // namespace

void VellServer::registerClasses(VellTypeRegistry &registry) {
  // The null tests let a repeated registration reuse the same prototypes, so a server that is
  // already active is not replaced by a fresh one.
  if (!repositoryPrototype) repositoryPrototype = new VellRepository();
  if (!serverPrototype) serverPrototype = new VellServer();
  registry.registerType(&vellRepositoryType, "VellRepository", int(sizeof(VellRepository)),
                        repositoryPrototype, createRepository, describeRepository, castRepository);
  registry.registerType(&vellServerType, "VellServer", int(sizeof(VellServer)), serverPrototype,
                        createServer, describeServer, castServer);
  registerFormatHandlerTypes(registry);
}

void registerServerCollections(VellTypeRegistry &registry) {
  registerCollection<ListOfVellHandle>(registry, "ListOfVellHandle");
  registerCollection<ListOfVellRepository>(registry, "ListOfVellRepository");
  registerDictionary<DictionaryOfVellHandle>(registry, "DictionaryOfVellHandle");
  registerDictionary<DictionaryOfVellRepository>(registry, "DictionaryOfVellRepository");
}

namespace {

[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellExchangeFamily, VellServer::registerClasses);
// After the defined types and their lists.
[[maybe_unused]] const bool collectionsRegistered =
    VellTypeRegistry::global().addFamily(kVellExchangeFamily + 7, registerServerCollections);

}  // namespace
