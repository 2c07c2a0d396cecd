#include "core/VellCollections.h"

#include <string>

#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellStructure.h"
#include "core/VellUnion.h"

// These answer the handle's address, not its content, so they can be called before the element
// type is registered.
VellTypePtr *vellObjectElementHandle() { return &vellObjectType; }
VellTypePtr *vellUnionElementHandle() { return &vellUnionType; }
VellTypePtr *vellStructureElementHandle() { return &vellStructureType; }
VellTypePtr *vellDomainElementHandle() { return &vellDomainType; }
VellTypePtr *vellAttributeElementHandle() { return &vellAttributeType; }
VellTypePtr *vellDesignElementHandle() { return &vellDesignType; }

namespace {

// Registered names of the simple-value collections: the kind, "Of" and the
// element type's registered name ("SetOfint", "ListOfSTR" ...).  The pointer
// collections register their class names.
template <class C>
void registerValueCollection(VellTypeRegistry &registry, const char *kind, const char *element) {
  // Registered names must outlive the registry: kept for the process.
  static std::string *name = new std::string(std::string(kind) + "Of" + element);
  // The static string belongs to one instantiation, so each class C has its own name, built on the
  // first call; later calls reuse it whatever kind and element they pass.
  registerCollection<C>(registry, name->c_str());
}

template <class C>
void registerObjectCollection(VellTypeRegistry &registry, const char *className) {
  registerCollection<C>(registry, nameOrDefault(nullptr, className));
}

}  // namespace

void registerLibraryCollections(VellTypeRegistry &registry) {
  // The element text only forms the name; the real element type comes from the class, so the two
  // must be kept in step by hand. The type id is kind base plus element code, here 1200 + 50 =
  // 1250.
  registerValueCollection<SetOfInteger>(registry, "Set", "int");
  registerValueCollection<SetOfDouble>(registry, "Set", "double");
  registerValueCollection<SetOfBoolean>(registry, "Set", "VellBoolean");
  registerValueCollection<SetOfFloat>(registry, "Set", "float");
  registerValueCollection<SetOfString>(registry, "Set", "STR");
  registerObjectCollection<SetOfVellObject>(registry, "SetOfVellObject");
  registerValueCollection<BagOfInteger>(registry, "Bag", "int");
  registerValueCollection<BagOfDouble>(registry, "Bag", "double");
  registerValueCollection<BagOfBoolean>(registry, "Bag", "VellBoolean");
  registerValueCollection<BagOfFloat>(registry, "Bag", "float");
  registerValueCollection<BagOfString>(registry, "Bag", "STR");
  registerObjectCollection<BagOfVellObject>(registry, "BagOfVellObject");
  registerValueCollection<ArrayOfInteger>(registry, "Array", "int");
  registerValueCollection<ArrayOfDouble>(registry, "Array", "double");
  registerValueCollection<ArrayOfBoolean>(registry, "Array", "VellBoolean");
  registerValueCollection<ArrayOfFloat>(registry, "Array", "float");
  registerValueCollection<ArrayOfString>(registry, "Array", "STR");
  registerObjectCollection<ArrayOfVellObject>(registry, "ArrayOfVellObject");
  registerValueCollection<ListOfInteger>(registry, "List", "int");
  registerValueCollection<ListOfDouble>(registry, "List", "double");
  registerValueCollection<ListOfBoolean>(registry, "List", "VellBoolean");
  registerValueCollection<ListOfFloat>(registry, "List", "float");
  registerValueCollection<ListOfString>(registry, "List", "STR");
  registerObjectCollection<ListOfVellObject>(registry, "ListOfVellObject");
  // These five exist as lists only; their element codes 12, 14, 20, 30 and 40 give the type ids
  // 1112 to 1140.
  registerObjectCollection<ListOfVellUnion>(registry, "ListOfVellUnion");
  registerObjectCollection<ListOfVellStructure>(registry, "ListOfVellStructure");
  registerObjectCollection<ListOfVellDomain>(registry, "ListOfVellDomain");
  registerObjectCollection<ListOfVellAttribute>(registry, "ListOfVellAttribute");
  registerObjectCollection<ListOfVellDesign>(registry, "ListOfVellDesign");
}

void registerTypeRegistryLists(VellTypeRegistry &registry) {
  registerObjectCollection<ListOfVellSuperInfo>(registry, "ListOfVellSuperInfo");
  registerObjectCollection<ListOfVellVarInfo>(registry, "ListOfVellVarInfo");
  registerObjectCollection<ListOfVellType>(registry, "ListOfVellType");
  registerObjectCollection<ListOfVellTypePtr>(registry, "ListOfVellTypePtr");
}

namespace {
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellCollectionFamily, registerLibraryCollections);
[[maybe_unused]] const bool registryListsRegistered =
    VellTypeRegistry::global().addFamily(kVellCollectionFamily + 5, registerTypeRegistryLists);
}  // namespace
