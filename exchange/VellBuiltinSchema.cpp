/*
 * Builds the process's one built-in schema design, and keeps the process-wide state that lets an
 * exchange file's schema name stand for a whole set of integrated schemas. The schema is made by
 * having the registered types create their domains, after which extra names are added and the
 * design is locked. For integrated models, useIntegratedModels reads two name lists from a list
 * design and installs integratedSchemaHook, which needs those lists to expand a protocol name. The
 * hook also records which model a design was bound to, and integratedModelOf reads that back.
 * resetIntegratedModels undoes the integrated-model state but leaves the built-in schema alone.
 */
#include "exchange/VellBuiltinSchema.h"

#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellNames.h"
#include "core/VellOID.h"
#include "core/VellObject.h"
#include "core/VellPlacement.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"
#include "exchange/VellPath.h"
#include "exchange/VellServer.h"

namespace {

constexpr const char *kBuiltinName = "lintel3_0";

// One extra name for a type. The type is given as a function returning the address of its handle,
// so the handle itself is read only when the aliases are added.
struct Alias {
  const char *name;
  VellTypePtr *(*type)();
};

template <class C>
VellTypePtr *handleOf() {
  return &C::classHandle;
}
VellTypePtr *objectHandle() { return &vellObjectType; }
VellTypePtr *stringHandle() { return &vellStringType; }
VellTypePtr *intHandle() { return &vellIntType; }
VellTypePtr *booleanHandle() { return &vellBooleanType; }
VellTypePtr *logicalHandle() { return &vellLogicalType; }
VellTypePtr *floatHandle() { return &vellFloatType; }
VellTypePtr *doubleHandle() { return &vellDoubleType; }

// The collection classes are registered under their element types' names
// ("ListOfSTR", "SetOfint" ...); the aliases give the schema's names.
const Alias kAliases[] = {
    {"Undefined", objectHandle},
    {"String", stringHandle},
    {"Integer", intHandle},
    {"VellInteger", intHandle},
    {"Boolean", booleanHandle},
    {"BOOL", booleanHandle},
    {"VellBoolean", booleanHandle},
    {"LOGICAL", logicalHandle},
    {"VellLogical", logicalHandle},
    {"Float", floatHandle},
    {"VellReal", doubleHandle},
    {"ListOfString", handleOf<ListOfString>},
    {"ListOfInteger", handleOf<ListOfInteger>},
    {"ListOfBoolean", handleOf<ListOfBoolean>},
    {"ListOfFloat", handleOf<ListOfFloat>},
    {"SetOfString", handleOf<SetOfString>},
    {"SetOfInteger", handleOf<SetOfInteger>},
    {"SetOfBoolean", handleOf<SetOfBoolean>},
    {"SetOfFloat", handleOf<SetOfFloat>},
    {"BagOfString", handleOf<BagOfString>},
    {"BagOfInteger", handleOf<BagOfInteger>},
    {"BagOfBoolean", handleOf<BagOfBoolean>},
    {"BagOfFloat", handleOf<BagOfFloat>},
    {"ArrayOfString", handleOf<ArrayOfString>},
    {"ArrayOfInteger", handleOf<ArrayOfInteger>},
    {"ArrayOfBoolean", handleOf<ArrayOfBoolean>},
    {"ArrayOfFloat", handleOf<ArrayOfFloat>},
};

// Null until the first createBuiltinSchema call; later calls reuse this design.
VellDesign *builtinDesign = nullptr;

}  // namespace

// Only the first call builds the design. A later call with a server hands it the existing design,
// and one with a null server does nothing.
void createBuiltinSchema(VellServer *server) {
  if (builtinDesign) {
    if (server) {
      server->setBuiltinSchema(builtinDesign);
      server->addDesign(builtinDesign);
    }
    return;
  }
  // The domains take their type ids as OIDs, which only an OID index with
  // its object hooks in place records.
  vellOidIndex();
  VellDesign *design = new VellDesign();
  // Set before any domain is made, so a nested call during the binding below takes the early
  // return instead of building a second design.
  builtinDesign = design;
  if (server) server->setBuiltinSchema(design);
  design->setName(kBuiltinName);
  // Every domain is an object of the domain of VellDomain, so that one
  // comes first: binding the schema's classes makes it before any other, as
  // part of the schema being made.
  const VellDesignHooks &hooks = VellDesign::hooks();
  if (hooks.useSchema) {
    hooks.useSchema(kBuiltinName, false);
  } else {
    if (VellType *domainType = resolveTypePtr(&vellDomainType)) domainType->findDomain();
    VellTypeRegistry &registry = VellTypeRegistry::global();
    ListOfVellType &registered = registry.types();
    // Walks a copy, so a type registered while a domain is being made cannot upset the loop.
    std::vector<VellType *> types(registered.elements(),
                                  registered.elements() + registered.count());
    for (VellType *type : types) {
      if (type && type->schemaName() && std::strcmp(type->schemaName(), kBuiltinName) == 0) {
        type->findDomain();
      }
    }
  }
  // Several names may lead to one domain: "Integer" and "VellInteger" both reach that of
  // vellIntType. A type that does not resolve or has no domain gets no alias.
  for (const Alias &alias : kAliases) {
    VellType *type = resolveTypePtr(alias.type());
    VellDomain *domain = type ? type->findDomain() : nullptr;
    if (domain) design->addName(alias.name, domain);
  }
  // Locking comes after the last addName, and the two flags are cleared last so that building the
  // schema does not count as a change to it.
  design->setLocked(true);
  design->setModified(false);
  design->setSchemaFlagsChanged(false);
}

// ---- Integrated models ----

namespace {

// A deque keeps its elements in place when one is appended, so record pointers given out earlier
// stay valid until the records are cleared. The list is never destroyed, so it can still be used
// during program exit.
std::deque<VellIntegratedModel> &records() {
  static auto *list = new std::deque<VellIntegratedModel>();
  return *list;
}
std::vector<std::string> protocolNames;
std::vector<std::string> resourceSchemaNames;
std::unordered_map<VellDesign *, VellIntegratedModel *> dataSchemaRecords;
VellFileSchemaHook installedHook = nullptr;
bool schemaNameFunction = true;

// Null when the name is not found or the object is not a ListOfString.
ListOfString *textList(VellDesign *design, const char *name) {
  return dynamic_cast<ListOfString *>(design->findObject(name));
}

// Copies the texts and skips null entries, so three entries with one null give two texts.
std::vector<std::string> textsOf(ListOfString *list) {
  std::vector<std::string> texts;
  for (int i = 0; i < int(list->size()); ++i) {
    if (const char *text = list->get(i)) texts.push_back(text);
  }
  return texts;
}

VellDesign *lookUpDesign(const char *name) {
  VellRepository *repository = findRepository(nullptr);
  return repository ? repository->findDesign(name, nullptr) : nullptr;
}

// Puts a directory at the front of the server's search path for one scope.
class FrontDirectory {
 public:
  FrontDirectory(VellServer *server, const std::string &directory) : server_(server) {
    if (!server_) return;
    if (!server_->pathList()) server_->setSearchPath(nullptr);
    server_->pathList()->insert(directory.c_str(), 0);
  }
  // Removes whatever is first, so code inside the scope must leave the inserted directory at the
  // front.
  ~FrontDirectory() {
    if (server_ && server_->pathList() && server_->pathList()->size() > 0) {
      server_->pathList()->removeAt(0);
    }
  }

 private:
  VellServer *server_;
};

}  // namespace

VellIntegratedModel *addIntegratedModel(const char *name) {
  records().push_back(VellIntegratedModel{name ? name : ""});
  return &records().back();
}

// Ignores case; of records with equal names, the earliest added is found.
VellIntegratedModel *findIntegratedModel(const char *name) {
  for (VellIntegratedModel &record : records()) {
    if (compareNoCase(record.name.c_str(), name) == 0) return &record;
  }
  return nullptr;
}

VellIntegratedModel *integratedModelOf(VellDesign *design) {
  auto it = dataSchemaRecords.find(design);
  return it == dataSchemaRecords.end() ? nullptr : it->second;
}

// Answers 0 on success and 1 when the directory, the list design or either list is missing. A
// listed schema that cannot be found only causes a warning, and its name stays in the list.
int useIntegratedModels() {
  std::optional<std::string> directory = apListPath();
  if (!directory) {
    VELL.warning("$VELL_AP_PATH not set, could not find integrated schemas");
    return 1;
  }
  std::vector<std::string> protocols;
  std::vector<std::string> schemas;
  {
    // The failures below leave the path as it was, like success does.
    FrontDirectory front(VellServer::current(), *directory);
    VellDesign *list = lookUpDesign("iso_ap_list.vell");
    if (!list) {
      VELL.warning("Could not find iso_ap_list.vell.");
      return 1;
    }
    ListOfString *apList = textList(list, "__ISO_AP_LIST");
    if (!apList) {
      VELL.warning("iso_ap_list.vell does not contain an AP list.");
      return 1;
    }
    protocols = textsOf(apList);
    for (const std::string &name : protocols) {
      addIntegratedModel(name.c_str());
      VELL.message("USING INTEGRATED MODELS FOR: %s.", name.c_str());
    }
    ListOfString *irList = textList(list, "__ISO_IR_LIST");
    if (!irList) {
      VELL.warning("iso_ap_list.vell does not contain an IR list.");
      return 1;
    }
    schemas = textsOf(irList);
    for (const std::string &name : schemas) VELL.message("INTEGRATED MODEL: %s.", name.c_str());
    for (const std::string &name : schemas) {
      if (VellDesign *schema = lookUpDesign(name.c_str())) {
        bindIntegratedSchemaClasses(schema);
      } else {
        VELL.warning("Could not find %s.", name.c_str());
      }
    }
  }
  // Reached only when both lists were found, so the hook is never installed by a failed call.
  protocolNames.insert(protocolNames.end(), protocols.begin(), protocols.end());
  resourceSchemaNames.insert(resourceSchemaNames.end(), schemas.begin(), schemas.end());
  installedHook = integratedSchemaHook;
  schemaNameFunction = false;
  return 0;
}

// With protocol "P" and schemas "a" and "b", the name "p" adds "a" and "b" to the design and
// records the model of "P", while "q" adds just "q". It answers 0 in every case, since a non-zero
// answer would fail the read.
int integratedSchemaHook(VellDesign *design, const char *name) {
  if (!design) return 0;
  for (const std::string &protocol : protocolNames) {
    if (compareNoCase(protocol.c_str(), name) != 0) continue;
    for (const std::string &schema : resourceSchemaNames) design->addSchema(schema.c_str());
    dataSchemaRecords[design] = findIntegratedModel(protocol.c_str());
    return 0;
  }
  design->addSchema(name);
  return 0;
}

VellFileSchemaHook fileSchemaHook() { return installedHook; }
bool writerUsesSchemaNameFunction() { return schemaNameFunction; }

// The design map holds pointers into the records, so both must be cleared together. Record
// pointers obtained earlier are invalid afterwards.
void resetIntegratedModels() {
  records().clear();
  protocolNames.clear();
  resourceSchemaNames.clear();
  dataSchemaRecords.clear();
  installedHook = nullptr;
  schemaNameFunction = true;
}
