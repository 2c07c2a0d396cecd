/*
 * Implements the process-wide VELL object, through which callers reach messages, repositories,
 * designs, schemas and OID texts. initialize() does its work once, guarded by state_, and leaves
 * an unnamed current design behind. Repository and server work goes through link_, which is tested
 * for null before use, so the facade also runs without one. Operations on a design come in two
 * forms: one takes a pointer that designOf() settles, the other a name that namedDesign() looks
 * up. useSchema() builds a schema design from the registered types and keeps the designs under
 * construction in generating_, so that nested requests find them.
 */
#include "core/VellInterface.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <type_traits>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDictionaries.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellNames.h"
#include "core/VellOID.h"
#include "core/VellTraversal.h"
#include "core/VellType.h"

// Constant initialisation is what lets static initialisers elsewhere report
// messages before this translation unit's turn; fail the build if a field
// ever breaks it.
static_assert(std::is_trivially_destructible<VellInterface>::value,
              "VELL must never be torn down at exit");
namespace {
// Compiles only while every member can be initialised in a constant expression; the assertion
// above covers the other end, destruction.
[[maybe_unused]] constexpr VellInterface kConstantInitialisable{};
}  // namespace

VellInterface VELL;

namespace {

constexpr int kQuietReportLevel = 3;
constexpr int kNormalReportLevel = 1;

constexpr const char *kUnnamed = "unnamed";
constexpr const char *kBuiltinSchemaName = "lintel3_0";
constexpr const char *kRuntimeOnly = "runtimeonly";

// The banner, each line centred in 80 columns.
constexpr int kBannerWidth = 80;
const char *const kBannerLines[] = {
    "KORVANT",
    "System Release v7",
    "",
    "Copyright (c) 2026 The Vell developers.",
    "This software is provided as is, without warranty of any kind.",
    "Use and redistribution are subject to the terms of its licence.",
};

bool isEmpty(const char *text) { return !text || !*text; }

// Exact, case-sensitive search. Null entries are passed over and a null text matches nothing.
bool contains(ListOfString *list, const char *text) {
  for (uint32_t i = 0; i < list->size(); ++i) {
    const char *entry = list->get(int(i));
    if (entry && text && std::strcmp(entry, text) == 0) return true;
  }
  return false;
}

// ---- The facade's design hooks ----

bool hookIsReading() { return VELL.isReading(); }
// The hooks carry no object, so these free functions forward to the global VELL and read its state
// at the moment of the call.
VellDesign *hookCurrentDesign() { return VELL.currentDesign(); }
VellDesign *hookUseSchema(const char *name, bool save) { return VELL.useSchema(name, save); }
void hookAddDefaultSchemas(VellDesign *design) {
  ListOfVellDesign *schemas = VELL.defaultSchemas();
  for (uint32_t i = 0; i < schemas->size(); ++i) {
    if (VellDesign *schema = schemas->get(int(i))) design->addSchema(schema);
  }
}
VellDesign *hookBuiltinSchema() { return VELL.builtinSchema(); }

}  // namespace

// ---- Start-up ----

void VellInterface::initialize() {
  if (state_ != kNotStarted) return;
  // Set before any work, so that a nested initialize() during start-up returns at once instead of
  // starting again. Until the end of this method such a caller may find members unset, among them
  // currentDesign_.
  state_ = kStarting;
  printBanner();
  // Describing VellObject describes every registered class once.
  resolveTypePtr(&vellObjectType);
  // Must come before the first VellDesign is made below and before the server starts, since the
  // server may put its own hooks over these.
  installDesignHooks();
  // This and the next two steps fill only what is still null, so an index, server or repository
  // set beforehand is kept.
  if (!oidIndex_) oidIndex_ = vellOidIndex();
  if (!server_ && link_) server_ = link_->startServer();
  if (!currentRepository_ && server_ && link_) {
    currentRepository_ = link_->serverRepository();
    if (!repositoryName_) repositoryName_ = new std::string();
    *repositoryName_ = "vell";
  }
  if (server_ && link_) {
    VellRepository *repository = link_->serverRepository();
    // Registers the server's own repository under each format key, even when another repository
    // was already current.
    for (const std::string &key : link_->formatKeys()) {
      link_->registerRepository(key.c_str(), repository);
    }
  }
  // The cast picks the constructor that takes a schema design; a bare nullptr would fit the one
  // taking a schema name equally well.
  currentDesign_ = new VellDesign(kUnnamed, static_cast<VellDesign *>(nullptr));
  VellTypeRegistry::global().setFacadeInitialized(true);
  state_ = kStarted;
}

void VellInterface::printBanner() {
  // Also makes the reporter when there is none yet. The null trace pushed next must be popped at
  // the end, or later messages would go on without their prefix.
  VellErrorReporter *reporter = errorReporter();
  // A null trace: the banner's lines carry no prefix.
  reporter->pushTrace(nullptr);
  for (const char *line : kBannerLines) {
    // The text goes in as an argument of "%s", so a percent sign in a banner line would not be
    // read as a format.
    message("%s", centerText(line, kBannerWidth).c_str());
  }
  message("%s", "");
  message("%s", centerText(std::string(41, '-').c_str(), kBannerWidth).c_str());
  reporter->popTrace();
}

void VellInterface::installDesignHooks() {
  // Starts from the hooks in force, so fields not assigned here, such as findOnSearchPath, keep
  // their values.
  VellDesignHooks hooks = VellDesign::hooks();
  hooks.isReading = hookIsReading;
  hooks.currentDesign = hookCurrentDesign;
  hooks.useSchema = hookUseSchema;
  hooks.addDefaultSchemas = hookAddDefaultSchemas;
  // The server installs its own when it starts; without one the facade
  // answers (null).
  if (!hooks.builtinSchema) hooks.builtinSchema = hookBuiltinSchema;
  VellDesign::setHooks(hooks);
}

// ---- Messages ----

VellErrorReporter *VellInterface::errorReporter() {
  // Does not trigger start-up, so messages can be reported before or during it. After
  // setErrorReporter(nullptr) the next call makes a new reporter and gives it the quiet level
  // again if quiet_ is set.
  if (!reporter_) {
    reporter_ = new VellErrorReporter();
    if (quiet_) reporter_->setReportLevel(kQuietReportLevel);
  }
  return reporter_;
}

// The previous reporter is not deleted, and the new one keeps its own report level even in quiet
// mode.
void VellInterface::setErrorReporter(VellErrorReporter *reporter) { reporter_ = reporter; }

void VellInterface::quiet(bool on) {
  quiet_ = on ? 1 : 0;
  errorReporter()->setReportLevel(on ? kQuietReportLevel : kNormalReportLevel);
}

// The arguments must fit the format of the numbered message, as nothing checks them at compile
// time. Callers here turn a null name into "" before passing it.
void VellInterface::error(int code, ...) {
  va_list args;
  va_start(args, code);
  libraryMessages()->errorArgs(code, args);
  va_end(args);
}

namespace {
void reportAdHoc(VellErrorReporter *reporter, int severity, const char *format, va_list args) {
  // Built on the stack for this one call, which lets a text that is in no message table go through
  // the same reporting path. The severity is 1 for message(), 2 for warning() and 3 for error().
  VellErrorEntry entry = {-1, severity, format};
  reporter->reportArgs(libraryMessages(), &entry, args);
}
}  // namespace

void VellInterface::error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(errorReporter(), 3, format, args);
  va_end(args);
}

void VellInterface::warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(errorReporter(), 2, format, args);
  va_end(args);
}

void VellInterface::message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(errorReporter(), 1, format, args);
  va_end(args);
}

// ---- Services ----

VellServer *VellInterface::server() {
  startIfNeeded();
  return server_;
}

VellDesign *VellInterface::builtinSchema() {
  startIfNeeded();
  return link_ ? link_->builtinSchema() : nullptr;
}

VellDesign *VellInterface::currentDesign() {
  startIfNeeded();
  return currentDesign_;
}

VellDesign *VellInterface::setCurrentDesign(VellDesign *design) {
  startIfNeeded();
  // Null is ignored and the design in force is answered. The design that stops being current is
  // not deleted.
  if (design) currentDesign_ = design;
  return currentDesign_;
}

OIDHash *VellInterface::oidIndex() {
  startIfNeeded();
  // Fetched here as well, so the answer does not depend on start-up having got as far as setting
  // the index.
  if (!oidIndex_) oidIndex_ = vellOidIndex();
  return oidIndex_;
}

// ---- Traversals ----

uint16_t VellInterface::traversalGeneration() const { return ::traversalGeneration(); }
// The leading :: selects the free function; without it each of these methods would call itself
// without end.
bool VellInterface::inTraversal() const { return ::inTraversal(); }
bool VellInterface::beginTraversal() { return ::beginTraversal(); }
void VellInterface::endTraversal() { ::endTraversal(); }

// ---- Repositories ----

VellRepository *VellInterface::currentRepository() {
  startIfNeeded();
  return currentRepository_;
}

const char *VellInterface::repositoryName() const {
  // Answers "" until a name has been set, and does not trigger start-up. The pointer is good only
  // until the name next changes.
  return repositoryName_ ? repositoryName_->c_str() : "";
}

VellRepository *VellInterface::findRepository(const char *name) {
  startIfNeeded();
  // An empty or null name stands for the current repository here, whereas useRepository() reports
  // it as an error.
  if (isEmpty(name)) return currentRepository_;
  return link_ ? link_->findRepository(name) : nullptr;
}

void VellInterface::useRepository(const char *name) {
  startIfNeeded();
  // An empty name, a missing link and an unknown name all end in the same error, and the current
  // repository and its name stay as they were.
  VellRepository *repository = isEmpty(name) || !link_ ? nullptr : link_->findRepository(name);
  if (!repository) {
    error(1030, name ? name : "");
    return;
  }
  currentRepository_ = repository;
  if (!repositoryName_) repositoryName_ = new std::string();
  *repositoryName_ = name;
}

void VellInterface::setCurrentRepository(VellRepository *repository) {
  startIfNeeded();
  if (!repository) return;
  currentRepository_ = repository;
  if (!repositoryName_) repositoryName_ = new std::string();
  // The two lists run in parallel: names[i] belongs to values[i]. The loop below stops at the
  // shorter one and takes the first match.
  std::vector<std::string> names = link_ ? link_->repositoryNames() : std::vector<std::string>();
  std::vector<VellRepository *> values =
      link_ ? link_->repositories() : std::vector<VellRepository *>();
  for (size_t i = 0; i < values.size() && i < names.size(); ++i) {
    if (values[i] == repository) {
      *repositoryName_ = names[i];
      return;
    }
  }
  // The repository is registered under no name. It stays current all the same; error 1036 is
  // reported and its class name serves as the repository name.
  const char *className = link_ ? link_->repositoryClassName(repository) : "";
  error(1036, className ? className : "");
  *repositoryName_ = className ? className : "";
}

std::vector<VellRepository *> VellInterface::repositories() {
  startIfNeeded();
  return link_ ? link_->repositories() : std::vector<VellRepository *>();
}

std::vector<std::string> VellInterface::repositoryNames() {
  startIfNeeded();
  return link_ ? link_->repositoryNames() : std::vector<std::string>();
}

bool VellInterface::isInPath(const char *name) {
  startIfNeeded();
  return link_ && currentRepository_ && link_->isInPath(currentRepository_, name);
}

ListOfString *VellInterface::pathDesignNames(const char *directory, ListOfString *list) {
  startIfNeeded();
  // Without a link or a current repository the caller's list comes back untouched, not null.
  if (!link_ || !currentRepository_) return list;
  return link_->pathDesignNames(currentRepository_, directory, list);
}

ListOfString *VellInterface::searchPath() {
  startIfNeeded();
  return link_ ? link_->searchPath() : nullptr;
}

void VellInterface::setSearchPath(ListOfString *list) {
  startIfNeeded();
  if (link_) link_->setSearchPath(list);
}

// ---- Designs ----

VellDesign *VellInterface::findDesign(const char *name) {
  startIfNeeded();
  // Needs a current repository, as the search is made in it; findDesignInMemory() needs only the
  // link.
  if (isEmpty(name) || !link_ || !currentRepository_) return nullptr;
  return link_->findDesign(currentRepository_, name);
}

VellDesign *VellInterface::findDesignInMemory(const char *name) {
  startIfNeeded();
  if (isEmpty(name) || !link_) return nullptr;
  return link_->findDesignInMemory(name);
}

VellDesign *VellInterface::namedDesign(const char *name) {
  // findDesign() answers null for an empty name too, so that also ends in error 1025. The by-name
  // forms further down rely on this for their reporting and only test for null.
  VellDesign *design = findDesign(name);
  if (!design) error(1025, name ? name : "");
  return design;
}

VellDesign *VellInterface::useDesign(const char *name) {
  VellDesign *design = namedDesign(name);
  // A name that is not found leaves the current design unchanged.
  if (design) currentDesign_ = design;
  return design;
}

VellDesign *VellInterface::newDesign(const char *name, VellDesign *schema) {
  startIfNeeded();
  // The new design becomes current at once. The previous one is only let go of, not deleted.
  currentDesign_ = new VellDesign(name, schema);
  return currentDesign_;
}

VellDesign *VellInterface::newDesign(const char *name, const char *schemaName) {
  startIfNeeded();
  currentDesign_ = new VellDesign(name, schemaName);
  return currentDesign_;
}

std::vector<VellDesign *> VellInterface::loadedDesigns() {
  startIfNeeded();
  return link_ ? link_->loadedDesigns() : std::vector<VellDesign *>();
}

std::vector<std::string> VellInterface::loadedDesignNames() {
  startIfNeeded();
  return link_ ? link_->loadedDesignNames() : std::vector<std::string>();
}

bool VellInterface::isLoaded(const char *name) { return findDesignInMemory(name) != nullptr; }

void VellInterface::saveAll() {
  startIfNeeded();
  if (link_) link_->saveAll();
}

void VellInterface::closeAll() {
  // Nothing can be open yet, and start-up already provides the fresh unnamed design.
  if (state_ == kNotStarted) {
    initialize();
    return;
  }
  // With a server the link closes the designs, so the current one is not deleted here as well; its
  // pointer is simply replaced below.
  if (link_ && server_) {
    link_->closeAll();
  } else if (currentDesign_) {
    // Without a server the facade's own current design is all it holds.
    delete currentDesign_;
  }
  currentDesign_ = new VellDesign(kUnnamed, static_cast<VellDesign *>(nullptr));
}

void VellInterface::deleteDesign(VellDesign *design) {
  startIfNeeded();
  if (!design) design = currentDesign_;
  if (!design) return;
  // Cleared before the deletion, so that code reached from the destructor cannot get the dying
  // design from currentDesign(). Afterwards there is no current design until one is set or made,
  // and callers must allow for null.
  if (design == currentDesign_) currentDesign_ = nullptr;
  delete design;
}

void VellInterface::deleteDesign(const char *name) {
  VellDesign *design = namedDesign(name);
  if (!design) return;
  if (design == currentDesign_) currentDesign_ = nullptr;
  delete design;
}

// ---- Operations on a design ----

VellAggregate *VellInterface::findObjects(VellDomain *domain, VellAggregate *list,
                                          VellDesign *design) {
  design = designOf(design);
  if (!design || !list) return nullptr;
  // Without a domain the list decides: the domain of its element attribute is used. That may be
  // null as well and is then passed on as it is.
  if (!domain) {
    VellAttribute *element = list->elementAttribute();
    domain = element ? element->domain() : nullptr;
  }
  VellTraversalGuard traversal;
  // When the guard could not start a traversal the visit is skipped, and the list comes back
  // without additions.
  if (traversal.started()) design->visitReferences(domain, list, 0, true, false);
  return list;
}

VellAggregate *VellInterface::findObjects(VellDomain *domain, VellAggregate *list,
                                          const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? findObjects(domain, list, design) : nullptr;
}

VellAggregate *VellInterface::findObjects(VellAggregate *list, VellDesign *design) {
  // The null domain leaves the choice of objects to the element type of the list.
  return findObjects(static_cast<VellDomain *>(nullptr), list, design);
}

VellAggregate *VellInterface::findObjects(VellAggregate *list, const char *designName) {
  return findObjects(static_cast<VellDomain *>(nullptr), list, designName);
}

VellObject *VellInterface::findObject(const char *name, VellDesign *design) {
  design = designOf(design);
  return design ? design->findObject(name) : nullptr;
}

VellObject *VellInterface::findObject(const char *name, const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->findObject(name) : nullptr;
}

VellObject *VellInterface::findObjectByOid(uint32_t handle, VellDesign *design) {
  design = designOf(design);
  return design ? design->findObjectByOid(handle) : nullptr;
}

VellObject *VellInterface::findObjectByOid(uint32_t handle, const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->findObjectByOid(handle) : nullptr;
}

VellDomain *VellInterface::findDomain(const char *name, VellDesign *design) {
  design = designOf(design);
  return design ? design->findDomain(name) : nullptr;
}

VellDomain *VellInterface::findDomain(const char *name, const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->findDomain(name) : nullptr;
}

VellObject *VellInterface::createObject(const char *domainName, int arg, VellDesign *design) {
  design = designOf(design);
  return design ? design->createObject(domainName, arg) : nullptr;
}

VellObject *VellInterface::createObject(const char *domainName, int arg, const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->createObject(domainName, arg) : nullptr;
}

void VellInterface::setSchema(VellDesign *schema, VellDesign *design) {
  // The assignment inside the condition is intended: it replaces the parameter with the design
  // that designOf() settles on, and nothing happens when that is null. The setters below follow
  // the same pattern.
  if ((design = designOf(design))) design->setSchema(schema);
}

void VellInterface::setSchema(const char *schemaName, VellDesign *design) {
  if ((design = designOf(design))) design->setSchema(schemaName);
}

void VellInterface::addSchema(VellDesign *schema, VellDesign *design) {
  if ((design = designOf(design))) design->addSchema(schema);
}

void VellInterface::addSchema(const char *schemaName, VellDesign *design) {
  if ((design = designOf(design))) design->addSchema(schemaName);
}

void VellInterface::addName(const char *name, VellObject *object, VellDesign *design) {
  if ((design = designOf(design))) design->addName(name, object);
}

VellObject *VellInterface::removeName(const char *name, VellDesign *design) {
  design = designOf(design);
  return design ? design->removeName(name) : nullptr;
}

DictionaryOfVellObject *VellInterface::nameTable(VellDesign *design) {
  design = designOf(design);
  return design ? design->nameTable() : nullptr;
}

VellObject *VellInterface::root(VellDesign *design) {
  design = designOf(design);
  return design ? design->root() : nullptr;
}

void VellInterface::setRoot(VellObject *object, VellDesign *design) {
  if ((design = designOf(design))) design->setRoot(object);
}

const char *VellInterface::designName(VellDesign *design) {
  design = designOf(design);
  return design ? design->name() : nullptr;
}

void VellInterface::setDesignName(const char *name, VellDesign *design) {
  if ((design = designOf(design))) design->setName(name);
}

const char *VellInterface::formatName(VellDesign *design) {
  design = designOf(design);
  return design ? design->formatName() : nullptr;
}

void VellInterface::setFormatName(const char *name, VellDesign *design) {
  if ((design = designOf(design))) design->setFormatName(name);
}

void VellInterface::printDesign(VellDesign *design) {
  if ((design = designOf(design))) design->display();
}

bool VellInterface::saveDesign(VellDesign *design) {
  design = designOf(design);
  // False both when there is no design and when the save itself answers false.
  return design && design->save();
}

bool VellInterface::saveDesign(const char *name, VellDesign *design) {
  design = designOf(design);
  return design && design->save(name);
}

// The forms that name the design: the design found by name, else error 1025
// and nothing done.
void VellInterface::setSchema(VellDesign *schema, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->setSchema(schema);
}

void VellInterface::setSchema(const char *schemaName, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->setSchema(schemaName);
}

void VellInterface::addSchema(VellDesign *schema, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->addSchema(schema);
}

void VellInterface::addSchema(const char *schemaName, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->addSchema(schemaName);
}

void VellInterface::addName(const char *name, VellObject *object, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->addName(name, object);
}

VellObject *VellInterface::removeName(const char *name, const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->removeName(name) : nullptr;
}

DictionaryOfVellObject *VellInterface::nameTable(const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->nameTable() : nullptr;
}

VellObject *VellInterface::root(const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->root() : nullptr;
}

void VellInterface::setRoot(VellObject *object, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->setRoot(object);
}

const char *VellInterface::designName(const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->name() : nullptr;
}

void VellInterface::setDesignName(const char *name, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->setName(name);
}

const char *VellInterface::formatName(const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design ? design->formatName() : nullptr;
}

void VellInterface::setFormatName(const char *name, const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->setFormatName(name);
}

void VellInterface::printDesign(const char *designName) {
  if (VellDesign *design = namedDesign(designName)) design->display();
}

bool VellInterface::saveDesign(const char *designName) {
  VellDesign *design = namedDesign(designName);
  return design && design->save();
}

bool VellInterface::saveDesign(const char *name, const char *designName) {
  // The second text finds the design and the first goes to its save(); in the form with one text,
  // that text finds the design.
  VellDesign *design = namedDesign(designName);
  return design && design->save(name);
}

// ---- Searches over every design ----

VellObject *VellInterface::findObjectInAnyDesign(const char *name) {
  // Walks a vector returned by value, in its order; the first design that knows the name wins.
  // Designs flagged as deleted can still be listed and are passed over.
  for (VellDesign *design : loadedDesigns()) {
    if (design->isDeleted()) continue;
    if (VellObject *found = design->findObject(name)) return found;
  }
  return nullptr;
}

VellObject *VellInterface::findObjectByOidInAnyDesign(uint32_t handle) {
  for (VellDesign *design : loadedDesigns()) {
    if (design->isDeleted()) continue;
    if (VellObject *found = design->findObjectByOid(handle)) return found;
  }
  return nullptr;
}

VellDomain *VellInterface::findDomainAnywhere(const char *name) {
  // The current design is asked first, so its domain wins over one of the same name elsewhere. The
  // loop then leaves it out to avoid searching it twice.
  VellDesign *current = currentDesign();
  if (current && !current->isDeleted()) {
    if (VellDomain *found = current->findDomain(name)) return found;
  }
  for (VellDesign *design : loadedDesigns()) {
    if (design == current || design->isDeleted()) continue;
    if (VellDomain *found = design->findDomain(name)) return found;
  }
  return nullptr;
}

// ---- OID text ----

bool VellInterface::handleFromText(const char *text, uint32_t *handle) {
  return handle && oidIndex()->handleFromText(text, handle);
}

bool VellInterface::handleToText(uint32_t handle, char *buffer) {
  // No size is passed, so the caller must provide a buffer large enough for the text of a handle.
  return buffer && oidIndex()->handleToText(handle, buffer);
}

// ---- Schemas ----

namespace {

// Whether the domain of `type` belongs in the schema design `name`.  A type
// that names no schema is a collection or dictionary whose domain goes with
// what it holds (its element, or its values list), followed through lists
// of lists.  Collections of the built-in schema's types are not taken: the
// registry moves those to "lintel_extensions" when they are first bound.
bool belongsToSchema(VellType *type, const char *name) {
  // A schema name on the type settles the matter alone; only types without one are followed to
  // what they hold.
  if (type->schemaName()) return std::strcmp(type->schemaName(), name) == 0;
  if (std::strcmp(name, kBuiltinSchemaName) == 0) return false;
  // A handful of levels at most; the bound ends a list that holds itself.
  for (int depth = 0; type && depth < 16; ++depth) {
    if (type->schemaName()) return std::strcmp(type->schemaName(), name) == 0;
    VellVarInfo *held = nullptr;
    if (type->isSubtypeOf(&vellAggregateType)) {
      // The first attribute of an aggregate type is taken as its element. For a dictionary the
      // values list is taken instead, and the next round goes on to the element of that list:
      // dictionary, list, then an element type whose schema name is compared.
      held = type->attributes().first();
    } else if (type->isSubtypeOf(&vellDictionaryType)) {
      for (VellVarInfo *var : type->attributes()) {
        if (var->name == "listOfValues") held = var;
      }
    }
    // A type that holds nothing that can be followed becomes null, which ends the loop and answers
    // false.
    type = held ? resolveTypePtr(held->type) : nullptr;
  }
  return false;
}

}  // namespace

VellDesign *VellInterface::useSchema(const char *name, bool save) {
  if (!name) {
    error(1014);
    return nullptr;
  }
  startIfNeeded();
  if (!generating_) generating_ = new std::vector<VellDesign *>();
  // A class whose domain is wanted while its own schema is being generated
  // asks for the schema again: it is the design under construction.
  for (VellDesign *design : *generating_) {
    // The design answered here may be only partly filled. Without this return a nested request
    // would begin generating the same schema again.
    if (design->name() && std::strcmp(design->name(), name) == 0) return design;
  }
  // A design already in memory is reused and filled further; only a missing one is made, and
  // reported.
  VellDesign *design = findDesignInMemory(name);
  if (!design) {
    design = new VellDesign(name, builtinSchema());
    const VellDesignHooks &hooks = VellDesign::hooks();
    // Chooses only which error is reported: 1013 when the search path has a design of that name,
    // 1015 when not. Generation goes on either way.
    bool onPath = hooks.findOnSearchPath && !hooks.findOnSearchPath(name, nullptr).empty();
    error(onPath ? 1013 : 1015, name);
  }
  // Must be registered before any type is bound, since binding can come back to this method for
  // the same name.
  generating_->push_back(design);
  // Gathered in a separate vector first, so that no type is bound while the list of the registry
  // is being walked.
  std::vector<VellType *> types;
  for (VellType *type : VellTypeRegistry::global().types()) {
    if (type && belongsToSchema(type, name)) types.push_back(type);
  }
  // Binding a type generates, fills and activates its domain in this design
  // (types it names on the way are bound as they are met).
  for (VellType *type : types) type->findDomain();
  // A second pass, run after every gathered type has been bound. Types that ended up without a
  // domain are skipped.
  for (VellType *type : types) {
    if (VellDomain *domain = type->domain()) domain->activate();
  }
  // Removed by searching for the design, not by position, as nested calls add and remove entries
  // of their own. It happens before the save, so isGeneratingSchema() is already false for this
  // design while it is being saved.
  generating_->erase(std::find(generating_->begin(), generating_->end(), design));
  if (save) design->save();
  return design;
}

bool VellInterface::isGeneratingSchema(const VellDesign *design) const {
  return design && generating_ &&
         std::find(generating_->begin(), generating_->end(), design) != generating_->end();
}

ListOfVellDesign *VellInterface::defaultSchemas() {
  // Made on first use and shared from then on: callers get the list itself, and what they add, as
  // loadDefaultSchemas() does, shows up for everyone.
  if (!defaultSchemas_) defaultSchemas_ = new ListOfVellDesign();
  return defaultSchemas_;
}

ListOfString *VellInterface::builtinSchemaNames() {
  if (!builtinSchemaNames_) {
    builtinSchemaNames_ = new ListOfString();
    for (const char *name : {kBuiltinSchemaName, "data_transfer_schema", "header_section_schema"}) {
      builtinSchemaNames_->add(name);
    }
  }
  return builtinSchemaNames_;
}

ListOfString *VellInterface::compiledSchemaNames() {
  if (!compiledSchemaNames_) {
    compiledSchemaNames_ = new ListOfString();
    VellTypeRegistry &registry = VellTypeRegistry::global();
    // The types must be described before their schema names are read. The list is built once, so
    // types registered after the first call do not appear in it.
    registry.describe();
    for (VellType *type : registry.types()) {
      const char *schema = type ? type->schemaName() : nullptr;
      // Many types share a schema; the check enters each name once, in the order in which the
      // types first mention it.
      if (schema && !contains(compiledSchemaNames_, schema)) compiledSchemaNames_->add(schema);
    }
  }
  return compiledSchemaNames_;
}

void VellInterface::loadDefaultSchemas() {
  ListOfString *compiled = compiledSchemaNames();
  ListOfString *builtin = builtinSchemaNames();
  ListOfVellDesign *schemas = defaultSchemas();
  for (uint32_t i = 0; i < compiled->size(); ++i) {
    const char *name = compiled->get(int(i));
    // These two names are dropped before any lookup, so no design is searched for or generated for
    // them.
    if (!name || std::strcmp(name, kBuiltinSchemaName) == 0 ||
        std::strcmp(name, kRuntimeOnly) == 0) {
      continue;
    }
    VellDesign *design = findDesign(name);
    // Generated from the registered types, and saved, only when the current repository has no
    // design of that name.
    if (!design) design = useSchema(name, true);
    // The built-in names are tested only now, so "header_section_schema", for example, is found or
    // generated but not made a default. The search for the design itself keeps a repeated call
    // from adding it twice.
    if (design && !contains(builtin, design->name()) && schemas->find(design) == -1) {
      schemas->add(design);
    }
  }
  // No heading is printed for an empty list. Otherwise every default schema is listed, including
  // those added before this call.
  if (schemas->size() == 0) return;
  message("Default Schemas:");
  for (uint32_t i = 0; i < schemas->size(); ++i) {
    VellDesign *design = schemas->get(int(i));
    message("\t<\"%s\">", design && design->name() ? design->name() : "");
  }
}
