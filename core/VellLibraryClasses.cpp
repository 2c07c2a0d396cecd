// The library's own registration table: everything the core registers, in
// the one order that default schemas and generated schema files show.  It is
// a single family of the process-wide registry, so its order holds whatever
// order the linker and the static initialisers happen to run in.
//
// To add a class as it lands, write its registration function next to the
// class and put a step for it in kLibraryTable at its place.  The typed
// collections register as a family of their own (kVellCollectionFamily), so
// they follow the whole of this table.
#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDictionary.h"
#include "core/VellDomain.h"
#include "core/VellHash.h"
#include "core/VellManager.h"
#include "core/VellObject.h"
#include "core/VellStructure.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "core/VellValueTypes.h"

namespace {

void registerBuiltinValueTypes(VellTypeRegistry &registry) {
  registerValueTypes(registry, vellValueTypeHandles);
}

// Placeholder and hash-entry types, so that tables and runtime-only lists
// can name what their entries are.
void registerEntryTypes(VellTypeRegistry &registry) {
  registry.registerPrimitiveType(&vellUnknownType, "Unknown", 0, nullptr, nullptr);
  registry.registerPrimitiveType(&vellVoidPtrType, "VoidPtr", sizeof(void *), nullptr, nullptr);
  registry.registerPrimitiveType(&vellHashEntryType, "VellHashEntry", sizeof(VellHashEntry),
                                 nullptr, nullptr);
  registry.registerPrimitiveType(&vellDictHashEntryType, "VellDictHashEntry",
                                 sizeof(VellDictHashEntry), nullptr, nullptr);
}

// The registry's own records, as value types of their record sizes.
void registerRegistryRecordTypes(VellTypeRegistry &registry) {
  registry.registerPrimitiveType(&vellSuperInfoType, "VellSuperInfo", sizeof(VellSuperInfo),
                                 nullptr, nullptr);
  registry.registerPrimitiveType(&vellVarInfoType, "VellVarInfo", sizeof(VellVarInfo), nullptr,
                                 nullptr);
  registry.registerPrimitiveType(&vellTypeType, "VellType", sizeof(VellType), nullptr, nullptr);
  registry.registerPrimitiveType(&vellTypePtrType, "VellTypePtr", sizeof(VellTypePtr), nullptr,
                                 nullptr);
}

constexpr void (*kLibraryTable[])(VellTypeRegistry &) = {
    registerBuiltinValueTypes, registerObjectType,    registerExternalType,
    registerUnionType,         registerStructureType,
    registerAggregateTypes,  // VellAggregate, then list, set, bag, array bases
    registerDictionaryType,    registerAttributeType, registerDomainType,
    registerDesignType,        registerEntryTypes,    registerRegistryRecordTypes,
};

void registerLibraryClasses(VellTypeRegistry &registry) {
  for (auto step : kLibraryTable) step(registry);
}

[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellLibraryFamily, registerLibraryClasses);

}  // namespace
