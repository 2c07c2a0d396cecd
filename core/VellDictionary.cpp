#include "core/VellDictionary.h"

#include <new>

#include "core/VellCollections.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellType.h"

VellTypePtr vellDictionaryType;

VellDictionary::VellDictionary() = default;

VellDictionary::~VellDictionary() {
  // A list that has since been moved into a design belongs to that design.
  for (VellObject *list : heapLists_) {
    if (!list->isPersistent()) delete list;
  }
}

void *VellDictionary::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellDictionaryType);
}
void *VellDictionary::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellDictionaryType);
}
void *VellDictionary::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellDictionaryType);
}

uint32_t VellDictionary::size() { return listOfKeys_ ? listOfKeys()->size() : 0; }

ListOfString *VellDictionary::listOfKeys() {
  if (vellIsUnresolved(listOfKeys_)) {
    resolveSlot(&listOfKeys_);
    // A key list that cannot be had counts as none.
    if (vellIsUnresolved(listOfKeys_)) listOfKeys_ = nullptr;
  }
  if (!listOfKeys_) listOfKeys_ = makeList<ListOfString>();
  return listOfKeys_;
}

void VellDictionary::setListOfKeys(ListOfString *list) {
  markModified();
  listOfKeys_ = list;
  // The hash refers to the texts of the list it was built from.
  keyHash_.reset();
  mayHoldDuplicates_ = false;
}

VellDictHash *VellDictionary::keyHash() {
  if (keyHash_) return keyHash_.get();
  ListOfString *keys = listOfKeys();
  const int n = static_cast<int>(keys->size());
  keyHash_ = std::make_unique<VellDictHash>(n);
  keyHash_->setCaseSensitive(caseSensitive_ != 0);
  mayHoldDuplicates_ = false;
  for (int i = 0; i < n; ++i) {
    const char *text = keys->get(i);
    if (!text) continue;
    // A key listed twice (read from a file, or two spellings once case is
    // ignored) ends up under its last place.
    if (keyHash_->valueOf(text) != -1) mayHoldDuplicates_ = true;
    keyHash_->put(text, i);
  }
  return keyHash_.get();
}

int VellDictionary::findKey(const char *text) {
  if (!text) return -1;
  return keyHash()->valueOf(text);
}

void VellDictionary::removeKeyAt(int i) {
  ListOfString *keys = listOfKeys();
  if (i < 0 || static_cast<uint32_t>(i) >= keys->size()) return;
  const char *text = keys->get(i);
  if (keyHash_ && !mayHoldDuplicates_ && text && keyHash_->valueOf(text) == i) {
    keyHash_->remove(text);
  } else {
    // The entry of this place may be shared with another place of the same
    // key (or the list was changed behind the hash): patching the hash by
    // text would shift the wrong indexes, so it is built again when next
    // needed.
    keyHash_.reset();
  }
  keys->removeAt(static_cast<uint32_t>(i));
}

void VellDictionary::setCaseSensitive(bool flag) {
  caseSensitive_ = flag ? 1 : 0;
  if (!keyHash_) return;
  keyHash_->setCaseSensitive(flag);
  // Keys that differed only in case are one key from now on.
  if (!flag) mayHoldDuplicates_ = true;
}

void VellDictionary::reportListMismatch() { VELL.error("activate: lists don't match"); }

void VellDictionary::reportValueNotAllowed() {
  VELL.warning("Value is not allowed in dictionary.");
}

// ---- Registration ----

namespace {

VellObject *createDictionary(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellDictionary), section, domain, &vellDictionaryType);
  return ::new (memory) VellDictionary();
}

VellObject *castDictionary(void *object) {
  return static_cast<VellObject *>(static_cast<VellDictionary *>(object));
}

VellDictionary *dictionaryPrototype = nullptr;

}  // namespace

class VellDictionaryDescription {
 public:
  static VellType *describe(VellTypePtr *handle) {
    return resolveTypePtr(handle)
        ->setIdAndKind(1000, 0)
        ->addSuper(handle, &vellObjectType, 0)
        ->addSuper(handle, &vellStructureType, 0)
        ->addSuper(handle, handle, 0)
        ->addImmediateSuper(&vellStructureType)
        ->addAttribute(&ListOfString::classHandle, "listOfKeys", &dictionaryPrototype->listOfKeys_);
  }
};

void registerDictionaryType(VellTypeRegistry &registry) {
  // The prototype lives as long as the process, like the registry's types.
  if (!dictionaryPrototype) dictionaryPrototype = new VellDictionary();
  registry.registerType(&vellDictionaryType, "VellDictionary", int(sizeof(VellDictionary)),
                        dictionaryPrototype, &createDictionary,
                        &VellDictionaryDescription::describe, &castDictionary);
}
