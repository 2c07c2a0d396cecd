#include "core/VellDesign.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellCursor.h"
#include "core/VellDesignSection.h"
#include "core/VellDictionaries.h"
#include "core/VellDomain.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellNames.h"
#include "core/VellStorage.h"
#include "core/VellTimeStamp.h"
#include "core/VellValueTypes.h"

VellTypePtr vellDesignType;

namespace {

// Shared by all designs in the process. Until setHooks is called every member is null, so code
// here must test a hook before calling it.
VellDesignHooks designHooks;

// Numbers the designs that are given no name, for the whole process.
int unnamedCounter = 0;

// Object blocks of 512 units of 8 bytes, string blocks of 1024 bytes.
constexpr int kObjectUnits = 512;
constexpr int kStringBytes = 1024;

// Schema lists nest only a few levels; deeper nesting is a cycle.
constexpr int kMaxSchemaDepth = 64;

bool sameNoCase(const char *a, const char *b) { return compareNoCase(a, b) == 0; }

// The parts of a file path: the directory up to and including the last "/",
// the file name up to its last ".", and what follows that ".".
std::string pathDirectory(const char *path) {
  // A path without a slash gives an empty directory, which directory() later replaces by the
  // search path's first entry or ".". The slash itself is kept: "/a/b/part.stp" gives "/a/b/".
  if (!path || !*path) return "";
  const char *slash = std::strrchr(path, '/');
  return slash ? std::string(path, slash + 1) : std::string();
}

const char *fileNamePart(const char *path) {
  // Expects a non-null path; the callers test for null first. A path that ends in a slash gives an
  // empty file name.
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string pathBaseName(const char *path) {
  if (!path || !*path) return "";
  const char *file = fileNamePart(path);
  // The dot is looked for in the file name alone, so a dot in a directory does not count:
  // "/a.b/part" has base name "part" and no extension. With several dots the last one splits:
  // "part.v1.stp" gives "part.v1" and "stp".
  const char *dot = std::strrchr(file, '.');
  return dot ? std::string(file, dot) : std::string(file);
}

std::string pathExtension(const char *path) {
  if (!path || !*path) return "";
  const char *dot = std::strrchr(fileNamePart(path), '.');
  return dot ? std::string(dot + 1) : std::string();
}

VellDomain *asDomain(VellObject *object) {
  // The unresolved test has to come before the dynamic_cast, because the cast reads the object's
  // run-time type and an unresolved reference does not yet point to an object.
  return object && !vellIsUnresolved(object) ? dynamic_cast<VellDomain *>(object) : nullptr;
}

}  // namespace

const VellDesignHooks &VellDesign::hooks() { return designHooks; }
void VellDesign::setHooks(const VellDesignHooks &hooks) { designHooks = hooks; }

// ---- Construction ----

VellDesign::VellDesign() : storage_(new VellStorage(this, kObjectUnits, kStringBytes)) {
  // This manager is what isDesign looks for, so every constructor must pass through here. The
  // other two do so by delegating, which also guarantees that the storage exists before initialize
  // stores the name.
  addManager(new VellDesignManager());
}

VellDesign::VellDesign(const char *path, VellDesign *schema) : VellDesign() {
  initialize(path);
  if (schema) {
    // A given schema replaces the default ones. Without it the defaults are added unless a file is
    // being read; a missing isReading hook counts as not reading.
    setSchema(schema);
  } else if (!(designHooks.isReading && designHooks.isReading()) && designHooks.addDefaultSchemas) {
    designHooks.addDefaultSchemas(this);
  }
}

VellDesign::VellDesign(const char *path, const char *schemaName) : VellDesign() {
  initialize(path);
  // A null or empty schema name leaves the design without schemas, and an unknown one reports 1008
  // with the same result. The default schemas are not added on this route.
  setSchema(schemaName);
}

// Splits the path into three: "/a/b/part.stp" gives directory "/a/b/", extension "stp" and name
// "part". A null or empty path, or a file name such as ".stp" whose base is empty, ends in a
// generated name from setName.
void VellDesign::initialize(const char *path) {
  directory_ = pathDirectory(path);
  extension_ = pathExtension(path);
  std::string base = pathBaseName(path);
  setName(base.c_str());
}

VellDesign::~VellDesign() {
  // The hooks run first, while name, sections and objects are still whole, so they may look at the
  // design. A design that never got a name was never entered in the server, hence the test before
  // leaveDesign.
  if (designHooks.designDeleting) designHooks.designDeleting(this);
  if (name_ && designHooks.leaveDesign) designHooks.leaveDesign(this);
  // Every section goes, header and system included, so that nothing of a
  // deleted design stays reachable.
  deleteSections(false);
  // The table lay in a section that is now gone or belongs to someone else, so the field must not
  // be followed any more. The storage is freed after this body, when the members are destroyed,
  // and so outlives the objects deleted above.
  nameTable_ = nullptr;
}

BINARY *VellDesign::newStoredBinary() {
  // The vector holds pointers and not the bit strings themselves, so the addresses handed out stay
  // valid when it grows. The caller must not delete the result.
  storedBits_.push_back(std::make_unique<BINARY>());
  return storedBits_.back().get();
}

void *VellDesign::operator new(size_t size) { return ::operator new(size); }
// The section and domain arguments are accepted so that a design can be created with the same
// syntax as other objects, but they have no influence on where it is placed.
void *VellDesign::operator new(size_t size, VellDesignSection *, VellDomain *) {
  return ::operator new(size);
}
void *VellDesign::operator new(size_t size, VellDesignSection *) { return ::operator new(size); }
void *VellDesign::operator new(size_t size, VellDesign *) { return ::operator new(size); }
void VellDesign::operator delete(void *memory) { ::operator delete(memory); }
// The forms with extra arguments match the placement forms of new. The language calls them when a
// constructor throws after the matching new, so that the memory is given back.
void VellDesign::operator delete(void *memory, VellDesignSection *, VellDomain *) {
  ::operator delete(memory);
}
void VellDesign::operator delete(void *memory, VellDesignSection *) { ::operator delete(memory); }
void VellDesign::operator delete(void *memory, VellDesign *) { ::operator delete(memory); }

void *VellDesign::mostDerived() { return this; }
VellTypePtr *VellDesign::typePtr() { return &vellDesignType; }

void VellDesign::deleteSections(bool dataOnly) {
  // The sections are gathered before any is deleted, because a section's next() can't be read once
  // it is gone. The list also lets the extents of all of them be handled together first.
  std::vector<VellDesignSection *> doomed;
  for (VellDesignSection *s = firstSection_; s; s = s->next()) {
    if (!dataOnly || s->kind() == VellDesignSection::kData) doomed.push_back(s);
  }
  // Extents first, across all the sections at once: an extent of one
  // section may name a domain that lies in another.
  VellDesignSection::deleteExtentsOf(doomed);
  for (VellDesignSection *s : doomed) delete s;
}

// ---- Naming ----

void VellDesign::setName(const char *name) {
  std::string text;
  // The counter moves on at each unnamed design, so two calls give for example "unnamed_0" and
  // "unnamed_1". It is a plain int without locking.
  if (!name || !*name) {
    text = "unnamed_" + std::to_string(unnamedCounter++);
  } else {
    text = name;
  }
  setModified(true);
  // The name lives in the design's own storage and goes with it, so callers must not free it. One
  // byte more than the text is taken for the closing zero. When no memory is given the name
  // becomes null, which readers of name_ have to allow for.
  char *copy = static_cast<char *>(storage_->allocateString(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  name_ = copy;
  // Comes last because the server reads the new name from the design. It runs at each renaming,
  // not just the first naming.
  if (designHooks.enterDesign) designHooks.enterDesign(this);
}

bool VellDesign::isDesign(VellObject *object) {
  return object && !vellIsUnresolved(object) && !object->extent() &&
         object->findManager(VellManager::kDesign) != nullptr;
}

// ---- Objects and names ----

void VellDesign::setRoot(VellObject *object) {
  setModified(true);
  root_ = object;
}

DictionaryOfVellObject *VellDesign::nameTable() const {
  // The field may hold a reference that has not been loaded yet. Resolving it writes the real
  // pointer into the field, a change of form and not of content, which is why a const method may
  // do it and the design is not marked modified.
  if (vellIsUnresolved(nameTable_)) {
    auto *self = const_cast<VellDesign *>(this);
    self->resolveSlot(reinterpret_cast<void **>(&self->nameTable_));
    // When resolving fails the callers get null and not the raw reference, so they need no test of
    // their own. The field keeps the reference, and a later call tries again.
    if (vellIsUnresolved(nameTable_)) return nullptr;
  }
  return nameTable_;
}

void VellDesign::setNameTable(DictionaryOfVellObject *dictionary) {
  setModified(true);
  nameTable_ = dictionary;
}

void VellDesign::addName(const char *name, VellObject *object) {
  if (!name) return;
  setModified(true);
  // Reached again from inside the table creation below, when a domain generated there names
  // itself. Starting a second table at that point would recurse, so the pair is kept for later.
  if (makingNameTable_) {
    waitingNames_.emplace_back(name, object);
    return;
  }
  DictionaryOfVellObject *table = nameTable();
  if (!table) {
    makingNameTable_ = true;
    table = new (system_section()) DictionaryOfVellObject();
    // Both calls are made for their effect and their results dropped: the lists come into being
    // while the flag is still raised, so names added by that step wait as well.
    table->listOfKeys();
    table->listOfValues();
    nameTable_ = table;
    makingNameTable_ = false;
    std::vector<std::pair<std::string, VellObject *>> waiting;
    // Swapping empties the member before the entries are put. They go in by order of arrival and
    // before the name of this call, so on an equal name the later put gives the final object.
    waiting.swap(waitingNames_);
    for (const auto &entry : waiting) table->put(entry.first.c_str(), entry.second);
  }
  table->put(name, object);
}

VellObject *VellDesign::findWaitingName(const char *name, bool ignoreCase) const {
  for (const auto &entry : waitingNames_) {
    if (ignoreCase ? compareNoCase(entry.first.c_str(), name) == 0 : entry.first == name)
      return entry.second;
  }
  return nullptr;
}

VellObject *VellDesign::removeName(const char *name) {
  if (!name) return nullptr;
  DictionaryOfVellObject *table = nameTable();
  // Absent names leave here, so the design is marked modified just when an entry really goes. The
  // object is fetched before the removal because afterwards the table can no longer answer it.
  if (!table || table->findKey(name) == -1) return nullptr;
  VellObject *object = table->find(name);
  table->remove(name);
  setModified(true);
  return object;
}

VellObject *VellDesign::findObject(const char *name) const {
  if (!name || !*name || readState_ == kReading) return nullptr;
  // While the table is being made, the waiting names are the only ones there are. Without this
  // branch a domain that had just named itself could not be found by the code that makes the next
  // one.
  if (makingNameTable_) return findWaitingName(name, false);
  DictionaryOfVellObject *table = nameTable();
  return table ? table->find(name) : nullptr;
}

VellObject *VellDesign::findObjectNoCase(const char *name) const {
  if (!name || !*name || readState_ == kReading) return nullptr;
  if (makingNameTable_) return findWaitingName(name, true);
  DictionaryOfVellObject *table = nameTable();
  if (!table) return nullptr;
  // The comparison mode belongs to the table and is shared by all its users, so it is switched for
  // this one search and put back. An early return between the two calls would leave exact lookups
  // ignoring case.
  const bool caseSensitive = table->caseSensitive();
  table->setCaseSensitive(false);
  VellObject *object = table->find(name);
  table->setCaseSensitive(caseSensitive);
  return object;
}

int VellDesign::nameCount() const {
  DictionaryOfVellObject *table = nameTable();
  return table ? static_cast<int>(table->listOfKeys()->size()) : 0;
}

const char *VellDesign::nameAt(int index) const {
  // The range test also covers the missing table: nameCount is then 0 and no index passes, so
  // nameTable() isn't null where it is used.
  return index >= 0 && index < nameCount() ? nameTable()->listOfKeys()->get(index) : nullptr;
}

VellObject *VellDesign::findObjectByOid(uint32_t oid) {
  return designHooks.findObjectByOid ? designHooks.findObjectByOid(this, oid) : nullptr;
}

VellObject *VellDesign::createObject(const char *domainName, int arg) {
  VellDomain *domain = findDomain(domainName);
  if (!domain) {
    VELL.error(1005, domainName ? domainName : "");
    return nullptr;
  }
  return domain->createObject(this, arg);
}

VellObject *VellDesign::createObject(VellDomain *domain, int arg) {
  if (!domain) {
    VELL.error(1005, "");
    return nullptr;
  }
  return domain->createObject(this, arg);
}

uint32_t VellDesign::size() {
  uint32_t count = 0;
  for (VellDesignSection *s = firstSection_; s; s = s->next()) {
    if (s->kind() == VellDesignSection::kData) count += static_cast<uint32_t>(s->objectCount());
  }
  return count;
}

void VellDesign::display() {
  if (designHooks.displayDesign) designHooks.displayDesign(this);
}

void VellDesign::visitReferences(VellDomain *domain, VellAggregate *list, int, bool, bool) {
  if (!list) return;
  // The cursor does the filtering by domain, so the list receives the matches alone. The depth and
  // the two flags of the signature have no effect here.
  VellCursor cursor;
  cursor.traverse(this);
  cursor.domain(domain);
  while (VellObject *object = cursor.next()) list->add(object);
}

void VellDesign::empty() {
  // The table and its lists are objects of this design as a rule; one that
  // lies elsewhere is only let go.
  if (DictionaryOfVellObject *table = nameTable()) {
    // The field is cleared before the table is deleted, so that nothing reached during the
    // deletion finds a half-destroyed table through the design. The two lists go first, as they
    // are obtained from the table.
    nameTable_ = nullptr;
    if (table->design() == this) {
      for (VellObject *list : {static_cast<VellObject *>(table->listOfKeys()),
                               static_cast<VellObject *>(table->listOfValues())}) {
        if (list->design() == this) delete list;
      }
      delete table;
    }
  }
  // Needed although it was cleared above: when the table could not be resolved the branch is
  // skipped and the field still holds the old reference.
  nameTable_ = nullptr;
  root_ = nullptr;
  deleteSections(true);
}

// ---- Schemas ----

ListOfVellDesign *VellDesign::schemas() {
  if (vellIsUnresolved(schemas_)) {
    resolveSlot(reinterpret_cast<void **>(&schemas_));
    if (vellIsUnresolved(schemas_)) return nullptr;
  }
  return schemas_;
}

void VellDesign::setSchemas(ListOfVellDesign *list) {
  setModified(true);
  schemas_ = list;
}

int VellDesign::schemaCount() {
  ListOfVellDesign *list = schemas();
  return list ? static_cast<int>(list->size()) : 0;
}

VellDesign *VellDesign::schemaAt(int index) {
  ListOfVellDesign *list = schemas();
  return list ? list->get(index) : nullptr;
}

void VellDesign::setSchema(VellDesign *schema) {
  ListOfVellDesign *list = schemas();
  if (!list) {
    list = new (system_section()) ListOfVellDesign(0);
    schemas_ = list;
  }
  setModified(true);
  // The list object is kept and just emptied, so pointers to it stay valid. A null schema
  // therefore leaves an empty list, not a missing one.
  list->clear();
  if (schema) list->add(schema);
}

void VellDesign::addSchema(VellDesign *schema) {
  if (!schema) return;
  ListOfVellDesign *list = schemas();
  if (!list) {
    list = new (system_section()) ListOfVellDesign(0);
    schemas_ = list;
  }
  // A schema already listed keeps its place, which matters because lookups go in list order, and
  // the design isn't marked modified for nothing.
  if (list->contains(schema)) return;
  setModified(true);
  list->add(schema);
}

void VellDesign::setSchema(const char *name) {
  if (!name || !*name) return;
  VellDesign *schema = designHooks.findDesign ? designHooks.findDesign(name) : nullptr;
  // An unknown name leaves the present schema list as it was, since the list is emptied only in
  // the overload called below.
  if (!schema) {
    VELL.error(1008, name);
    return;
  }
  setSchema(schema);
}

void VellDesign::addSchema(const char *name) {
  if (!name || !*name) return;
  VellDesign *schema = designHooks.findDesign ? designHooks.findDesign(name) : nullptr;
  if (!schema) {
    VELL.error(1008, name);
    return;
  }
  addSchema(schema);
}

VellDesign *VellDesign::primarySchema() {
  if (VellDesign *first = schemaAt(0)) return first;
  return designHooks.builtinSchema ? designHooks.builtinSchema() : nullptr;
}

void VellDesign::computeSchemasUsed() {
  // Works in two passes: first the designs that hold the domains in use are gathered without
  // duplicates, then the server's list is walked and those among them are added. The order of the
  // result thus comes from the server and not from the order of the extents.
  std::vector<VellDesign *> marked;
  for (VellDesignSection *s = firstSection_; s; s = s->next()) {
    if (s->kind() != VellDesignSection::kData) continue;
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection()) {
      VellDomain *domain = e->domain();
      VellDesign *holder = domain ? domain->design() : nullptr;
      if (holder && std::find(marked.begin(), marked.end(), holder) == marked.end()) {
        marked.push_back(holder);
      }
    }
  }
  if (!designHooks.designsInMemory) return;
  VellDesign *builtin = designHooks.builtinSchema ? designHooks.builtinSchema() : nullptr;
  for (VellDesign *design : designHooks.designsInMemory()) {
    // The built-in schema needs no entry, as findDomain turns to it after the listed schemas in
    // any case.
    if (design == builtin) continue;
    if (std::find(marked.begin(), marked.end(), design) != marked.end()) addSchema(design);
  }
}

// Searches this design and, unless it is the built-in schema design, its
// schemas in list order.  `path` holds the designs being searched, so that a
// schema list that leads back to one of them is reported and not followed.
namespace {

struct DomainSearch {
  const char *name;
  VellDesign *builtin;
  // `path` is the chain from the start to the current design and shrinks on the way back; `done`
  // only grows. A design in `path` means a cycle, while one in `done` alone is merely shared, as
  // when A lists B and C and both list D.
  std::vector<VellDesign *> path;
  std::vector<VellDesign *> done;
};

VellDomain *searchDesign(VellDesign *design, DomainSearch &search) {
  if (!design) return nullptr;
  // Must precede the test of `done`: a design on the path is in both lists, so the other order
  // would end the search without the warning.
  if (std::find(search.path.begin(), search.path.end(), design) != search.path.end()) {
    VELL.warning("Design %s is part of cyclic dependency", design->name() ? design->name() : "");
    return nullptr;
  }
  if (std::find(search.done.begin(), search.done.end(), design) != search.done.end()) {
    return nullptr;
  }
  // The start is searched at path size 0 and the last design accepted at size 64, so a chain of up
  // to 65 designs is followed and the next one is left out.
  if (search.path.size() > static_cast<size_t>(kMaxSchemaDepth)) return nullptr;
  if (VellDomain *d = asDomain(design->findObjectNoCase(search.name))) return d;
  search.done.push_back(design);
  // The built-in schema is searched itself, but its own schema list is not followed.
  if (design == search.builtin) return nullptr;
  search.path.push_back(design);
  VellDomain *found = nullptr;
  for (int i = 0; !found && i < design->schemaCount(); ++i) {
    found = searchDesign(design->schemaAt(i), search);
  }
  search.path.pop_back();
  return found;
}

}  // namespace

VellDomain *VellDesign::findDeclaredDomain(const char *name) {
  if (!name || !*name) return nullptr;
  DomainSearch search{
      name, designHooks.builtinSchema ? designHooks.builtinSchema() : nullptr, {}, {}};
  if (VellDomain *d = searchDesign(this, search)) return d;
  if (search.builtin) {
    search.path.clear();
    if (VellDomain *d = searchDesign(search.builtin, search)) return d;
  }
  return nullptr;
}

VellDomain *VellDesign::findDomain(const char *name) {
  if (!name || !*name) return nullptr;
  if (VellDomain *d = findDeclaredDomain(name)) return d;
  VellType *type = VellTypeRegistry::global().findTypeNoCase(name);
  // Another schema's own enumeration is not a class to find here.
  if (!type || vellIsDomainMadeType(type)) return nullptr;
  return type->findDomain();
}

namespace {

VellObject *searchDefinedType(VellDesign *design, const char *name,
                              std::vector<VellDesign *> &searched) {
  if (!design || std::find(searched.begin(), searched.end(), design) != searched.end()) {
    return nullptr;  // searched already, or a schema list that leads back
  }
  // Entered before going down, so a cyclic schema list ends quietly here, without the warning that
  // the domain search gives.
  searched.push_back(design);
  if (design->isSchemaDesign() && designHooks.definedTypeIn) {
    if (VellObject *found = designHooks.definedTypeIn(design, name)) return found;
  }
  for (int i = 0; i < design->schemaCount(); ++i) {
    if (VellObject *found = searchDefinedType(design->schemaAt(i), name, searched)) return found;
  }
  return nullptr;
}

}  // namespace

VellObject *VellDesign::findDefinedType(const char *name) {
  if (!name || !*name) return nullptr;
  std::vector<VellDesign *> searched;
  return searchDefinedType(this, name, searched);
}

VellDomain *VellDesign::findComplexDomain(const std::vector<VellDomain *> &domains) {
  // Drops nulls, duplicates and each domain that has another one of the input as a subtype, since
  // the subtype already implies it. From person, employee and student, the last two being subtypes
  // of person, employee and student remain.
  std::vector<VellDomain *> kept;
  for (VellDomain *d : domains) {
    if (!d) continue;
    bool general = false;
    for (VellDomain *other : domains) {
      if (other && other != d && d->hasSubtype(other)) general = true;
    }
    if (!general && std::find(kept.begin(), kept.end(), d) == kept.end()) kept.push_back(d);
  }
  if (kept.empty()) return nullptr;
  if (kept.size() == 1) return kept.front();
  // A fitting domain has every kept domain as a supertype, so looking below the first one is
  // enough. It must be complex and have exactly as many supertypes as were kept: for employee and
  // student, one with a third supertype is passed over. Nothing is created when none fits.
  for (VellDomain *candidate : kept.front()->directSubtypes()) {
    if (!candidate->isComplex()) continue;
    if (candidate->supertypeCount() != static_cast<int>(kept.size())) continue;
    bool all = true;
    for (VellDomain *k : kept) {
      bool listed = false;
      for (int i = 0; i < candidate->supertypeCount(); ++i) {
        listed = listed || candidate->supertype(i) == k;
      }
      all = all && listed;
    }
    if (all) return candidate;
  }
  return nullptr;
}

// ---- Sections ----

VellDesignSection *VellDesign::defaultSection(VellDesignSection *&field, int kind) {
  // The field serves as a cache. Once it is set, by a search here or by a setter, the chain is no
  // longer walked; setting it to null makes the next call search again.
  if (field) return field;
  for (VellDesignSection *s = firstSection_; s; s = s->next()) {
    if (s->kind() == kind) {
      field = s;
      return field;
    }
  }
  field = new VellDesignSection(this, kind);
  return field;
}

VellDesignSection *VellDesign::dflt_section() {
  return defaultSection(dfltSection_, VellDesignSection::kData);
}
VellDesignSection *VellDesign::header_section() {
  return defaultSection(headerSection_, VellDesignSection::kHeader);
}
VellDesignSection *VellDesign::system_section() {
  return defaultSection(systemSection_, VellDesignSection::kSystem);
}

void VellDesign::setDefaultSection(VellDesignSection *&field, VellDesignSection *section,
                                   const char *what) {
  if (section && section->design() != this) {
    VELL.error(1052, what);
    return;
  }
  field = section;
}

void VellDesign::dflt_section(VellDesignSection *section) {
  setDefaultSection(dfltSection_, section, "dflt_section()");
}
void VellDesign::header_section(VellDesignSection *section) {
  setDefaultSection(headerSection_, section, "header_section()");
}
void VellDesign::system_section(VellDesignSection *section) {
  setDefaultSection(systemSection_, section, "system_section()");
}

// ---- File place and format ----

void VellDesign::setFormatName(const char *name) {
  if (!name) {
    hasFormatName_ = false;
    formatName_.clear();
    return;
  }
  // Without the hook no name can be confirmed, so every name but null is refused with 1026 and the
  // former format stays.
  if (!designHooks.hasRepository || !designHooks.hasRepository(name)) {
    VELL.error(1026, name);
    return;
  }
  hasFormatName_ = true;
  formatName_ = name;
}

std::string VellDesign::directory() const {
  if (!directory_.empty()) return directory_;
  std::string first = designHooks.firstSearchDirectory ? designHooks.firstSearchDirectory() : "";
  return first.empty() ? "." : first;
}

std::string VellDesign::extension() const {
  const void *handler =
      designHooks.formatHandler ? designHooks.formatHandler(formatName()) : nullptr;
  if (!handler) return "vell";
  if (!extension_.empty()) {
    const void *own =
        designHooks.extensionHandler ? designHooks.extensionHandler(extension_.c_str()) : nullptr;
    // An extension of its own is kept if no handler claims it or the format's handler does. If it
    // belongs to another format, the file would be taken for that one, so the handler's default is
    // used instead.
    if (!own || own == handler) return extension_;
  }
  const char *fallback = designHooks.defaultExtension ? designHooks.defaultExtension(handler) : "";
  return fallback ? fallback : "";
}

bool VellDesign::save() { return save(nullptr); }

bool VellDesign::save(const char *name) {
  // The flag lists are part of what is saved, so they must match the attributes and domains before
  // the hook writes the design.
  rebuildSchemaFlags();
  if (!designHooks.saveDesign) return false;
  return designHooks.saveDesign(this, formatName(), name);
}

// ---- Reading and activation ----

void VellDesign::beginReading() {
  // Only an idle design can enter reading, and endReading only leaves that state. A design that is
  // activating or active therefore isn't set back by a stray pair of calls.
  if (readState_ == kIdle) readState_ = kReading;
}

void VellDesign::endReading() {
  if (readState_ == kReading) readState_ = kIdle;
}

namespace {

// Marks every inactive domain reachable from `domain` through declared
// supertypes and attribute domains, each once.
void markForActivation(VellDomain *domain) {
  std::vector<VellDomain *> pending{domain};
  while (!pending.empty()) {
    VellDomain *d = pending.back();
    pending.pop_back();
    // Testing the state when a domain is taken from the list ends cycles, such as a domain with an
    // attribute of its own type: the second time it is already marked. The explicit list avoids
    // deep recursion on long supertype chains.
    if (!d || d->state() != VellDomain::kInactive) continue;
    d->setState(VellDomain::kMarked);
    for (int i = 0; i < d->supertypeCount(); ++i) pending.push_back(d->supertype(i));
    for (int i = 0; i < d->declaredAttributeCount(); ++i) {
      VellAttribute *a = d->declaredAttribute(i);
      if (a) pending.push_back(a->domain());
    }
  }
}

}  // namespace

void VellDesign::activate() {
  if (readState_ == kReading) {
    VELL.error("activate() called while design being read.");
    return;
  }
  if (readState_ == kActivating || readState_ == kActiveState) return;
  VellCursor cursor;
  cursor.traverse(this);
  if (isSchemaDesign()) {
    while (VellObject *object = cursor.next()) {
      if (VellDomain *d = asDomain(object)) markForActivation(d);
    }
    cursor.rewind();
  }
  readState_ = kActivating;
  // The cursor is repaired when an activation moves or deletes objects.
  // The objects of an extent are of its domain's class: the first tells
  // whether the others need a call at all.
  VellObject *object = cursor.next();
  while (object) {
    if (!object->activates()) {
      object = cursor.nextExtent();
      continue;
    }
    object->activate();
    object = cursor.next();
  }
  readState_ = kActiveState;
  if (isSchemaDesign()) postActivate();
  bindHeaderObjects();
  modified_ = 0;
  schemaFlagsChanged_ = 0;
}

void VellDesign::bindHeaderObjects() {
  auto bind = [this](const char *entity, VellObject *&field) {
    VellCursor cursor;
    cursor.traverse(this);
    cursor.sectionKind(VellDesignSection::kHeader);
    int found = 0;
    while (VellObject *object = cursor.next()) {
      if (!object->isa(entity)) continue;
      // The first match is bound. A second reports 1009, further ones pass silently, and with no
      // match the field keeps its value.
      if (found == 0) {
        field = object;
      } else if (found == 1) {
        VELL.error(1009, entity);
      }
      ++found;
    }
  };
  bind("file_name", fileName_);
  bind("file_description", fileDescription_);
}

void VellDesign::postActivate() {
  // The lists are asked for without making them, since a schema with no optional attributes, say,
  // has no such list. The casts rely on these reserved names being used by flagList alone, which
  // fixes the element type for each.
  if (auto *optionals = static_cast<ListOfVellAttribute *>(flagList(kOptionals, false))) {
    for (uint32_t i = 0; i < optionals->size(); ++i) {
      if (VellAttribute *a = optionals->get(static_cast<int>(i))) a->setOptional(true);
    }
  }
  if (auto *complex = static_cast<ListOfVellDomain *>(flagList(kComplex, false))) {
    for (uint32_t i = 0; i < complex->size(); ++i) {
      if (VellDomain *d = complex->get(static_cast<int>(i))) d->setComplex(true);
    }
  }
  if (auto *abstract = static_cast<ListOfVellDomain *>(flagList(kAbstract, false))) {
    for (uint32_t i = 0; i < abstract->size(); ++i) {
      if (VellDomain *d = abstract->get(static_cast<int>(i))) d->setAbstract(true);
    }
  }
  if (designHooks.postActivateSchema) designHooks.postActivateSchema(this);
  readShortNames();
}

VellObject *VellDesign::flagList(const char *name, bool make) {
  VellObject *list = findObject(name);
  if (list || !make) return list;
  // The optionals list holds attributes, the other two hold domains. The choice must agree with
  // the casts in postActivate and rebuildSchemaFlags.
  if (std::strcmp(name, kOptionals) == 0) {
    list = new (system_section()) ListOfVellAttribute(0);
  } else {
    list = new (system_section()) ListOfVellDomain(0);
  }
  addName(name, list);
  return list;
}

void VellDesign::rebuildSchemaFlags() {
  if (!isSchemaDesign() || !schemaFlagsChanged_) return;
  // Existing lists are emptied first, as the walk below only adds and old entries would otherwise
  // stay or appear twice. Missing ones are made when the first entry needs them.
  for (const char *name : {kOptionals, kComplex, kAbstract}) {
    if (auto *list = dynamic_cast<VellAggregate *>(flagList(name, false))) list->clear();
  }
  VellCursor cursor;
  cursor.traverse(this);
  while (VellObject *object = cursor.next()) {
    if (auto *a = dynamic_cast<VellAttribute *>(object)) {
      if (a->isOptional()) {
        static_cast<ListOfVellAttribute *>(flagList(kOptionals, true))->add(a);
      }
    } else if (VellDomain *d = asDomain(object)) {
      if (d->isComplex()) static_cast<ListOfVellDomain *>(flagList(kComplex, true))->add(d);
      if (d->isAbstract()) static_cast<ListOfVellDomain *>(flagList(kAbstract, true))->add(d);
    }
  }
}

void VellDesign::readShortNames() {
  if (!name_ || !designHooks.findOnSearchPath) return;
  std::string path = designHooks.findOnSearchPath(name_, "nam");
  if (path.empty()) {
    // The second try with a lower-case name is for file systems that distinguish case, where
    // "Part.nam" and "part.nam" are different files.
    std::string lower = name_;
    toLowerInPlace(&lower[0]);
    path = designHooks.findOnSearchPath(lower.c_str(), "nam");
  }
  if (path.empty()) return;
  FILE *file = std::fopen(path.c_str(), "r");
  if (!file) {
    VELL.error(1041, path.c_str());
    return;
  }
  VELL.error(1040, path.c_str());
  readShortNames(file);
  std::fclose(file);
  applyShortNames();
}

namespace {

// One line of a short-name file: a short name up to a comma, blank, tab or
// newline; a comma with any blanks around it; the full name up to the next
// blank.  False when the line does not give both.
bool parseShortNameLine(const std::string &line, std::string &shortName, std::string &fullName) {
  auto isStop = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n'; };
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  size_t i = 0;
  while (i < line.size() && !isStop(line[i])) ++i;
  // A line that begins with a blank or comma is refused here. "CP , point rest" gives "CP" and
  // "point", and what follows the full name is ignored; "CP point" fails below because no comma
  // follows the blanks.
  if (i == 0) return false;
  shortName.assign(line, 0, i);
  while (i < line.size() && isSpace(line[i])) ++i;
  if (i >= line.size() || line[i] != ',') return false;
  ++i;
  while (i < line.size() && isSpace(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !isSpace(line[i])) ++i;
  if (i == start) return false;
  fullName.assign(line, start, i - start);
  return true;
}

}  // namespace

void VellDesign::readShortNames(FILE *file) {
  if (!file) return;
  std::string line;
  // An int and not a char, so that EOF differs from every byte the file can hold.
  int c;
  bool more = true;
  while (more) {
    line.clear();
    while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    // Set before the line is parsed, so a last line without a newline still counts. The empty rest
    // after a final newline is refused by the parser.
    more = c != EOF;
    std::string shortName, fullName;
    if (!parseShortNameLine(line, shortName, fullName)) continue;
    bool replaced = false;
    for (auto &entry : shortNames_) {
      // The short name is the key, ignoring case. A repeated one takes the new full name but keeps
      // its place and first spelling: "CP,point" and then "cp,plane" leave "CP" with "plane".
      if (sameNoCase(entry.first.c_str(), shortName.c_str())) {
        entry.second = fullName;
        replaced = true;
        break;
      }
    }
    if (!replaced) shortNames_.emplace_back(shortName, fullName);
  }
}

void VellDesign::applyShortNames() {
  for (const auto &entry : shortNames_) {
    if (VellDomain *d = findDomain(entry.second.c_str())) {
      // A short name already present wins, so with two entries for one domain the earlier one
      // counts. Defined types are tried only for full names that no domain bears.
      if (d->shortName().empty()) d->setShortName(entry.first.c_str());
      continue;
    }
    if (designHooks.setDefinedTypeShortName) {
      designHooks.setDefinedTypeShortName(this, entry.second.c_str(), entry.first.c_str());
    }
  }
}

// ---- Header objects ----

namespace {

// The first object of the header section whose domain bears the name.
VellObject *headerObjectNamed(VellDesignSection *section, const char *domainName) {
  VellCursor cursor;
  cursor.traverse(section);
  while (VellObject *object = cursor.next()) {
    VellDomain *domain = object->domain();
    if (domain && domain->name() && std::strcmp(domain->name(), domainName) == 0) return object;
  }
  return nullptr;
}

}  // namespace

void VellDesign::createHeader() {
  // Header objects read from a file are in the header section already.
  if (!fileDescription_) fileDescription_ = headerObjectNamed(header_section(), "file_description");
  if (!fileName_) fileName_ = headerObjectNamed(header_section(), "file_name");
  if (!fileDescription_ && designHooks.newFileDescription) {
    fileDescription_ = designHooks.newFileDescription(header_section());
  }
  if (!fileName_ && designHooks.newFileName) {
    // The stamp is taken when the object is made. A file_name object that was found or made
    // earlier keeps its own, so calling this again changes nothing.
    std::string stamp = isoTimeStamp();
    fileName_ = designHooks.newFileName(header_section(), name_ ? name_ : "", stamp.c_str());
  }
}

// ---- Registration ----

namespace {

// Used by the type registry; the section and domain are not used, and the result is an unnamed
// design that the caller owns.
VellObject *createDesign(VellDesignSection *, VellDomain *, int) { return new VellDesign(); }

// The pointer must really come from a VellDesign. Going through that type lets the compiler adjust
// the address to the VellObject base, which a direct cast from void would not do.
VellObject *castDesign(void *object) { return static_cast<VellDesign *>(object); }

VellDesign *designPrototype = nullptr;

}  // namespace

class VellDesignDescription {
 public:
  static VellType *describe(VellTypePtr *handle) {
    VellType *type = resolveTypePtr(handle);
    // The attributes are described by the addresses of fields in this prototype, so it must exist
    // before the function runs; registerClass sees to that. Only the persistent fields are listed,
    // and a new one has to be added here too.
    VellDesign *p = designPrototype;
    type->setIdAndKind(630, kVellDesignKind);
    type->addSuper(handle, &vellObjectType, 0);
    type->addSuper(handle, &vellStructureType, 0);
    type->addSuper(handle, handle, 0);
    type->addImmediateSuper(&vellStructureType);
    type->addAttribute(&vellStringType, "name", &p->name_);
    type->addAttribute(&vellObjectType, "root", &p->root_);
    type->addAttribute(&DictionaryOfString::classHandle, "keyword_table", &p->keywordTable_);
    type->addAttribute(&DictionaryOfVellObject::classHandle, "name_table", &p->nameTable_);
    type->addAttribute(&ListOfVellDesign::classHandle, "schemas", &p->schemas_);
    return type;
  }
};

void VellDesign::registerClass(VellTypeRegistry &registry) {
  VellStorage::setDesignNameHook([](const VellDesign *design) -> const char * {
    return design->name() ? design->name() : "";
  });
  // Made once and kept when registration is repeated. It comes from the default constructor, which
  // sets no name, so the prototype is not entered in the server.
  if (!designPrototype) designPrototype = new VellDesign();
  registry.registerType(&vellDesignType, "VellDesign", static_cast<int>(sizeof(VellDesign)),
                        designPrototype, createDesign, VellDesignDescription::describe, castDesign);
}

void registerDesignType(VellTypeRegistry &registry) { VellDesign::registerClass(registry); }
