// Typed dictionaries: persistent maps from text keys to values of one type.
// The keys live in the key list of VellDictionary (with the hash over it),
// the values in a second typed list, `listOfValues`; key i belongs to value
// i.  Both lists are registered attributes, so a dictionary is stored like
// any other object; the hash never is.
//
// Each registered class is one short declaration on the class template
// VellTypedDictionary over its values list class.  What the values list
// holds decides the rest:
//   - simple values (ListOfInteger, ListOfFloat, ListOfBoolean,
//     ListOfString): a value is accepted when the list's isAllowed says so
//     (every number, every text but null); a dictionary made outside any
//     design has its values list from the start;
//   - object pointers (typed or runtime-only lists): a value is accepted when
//     it is not null; values are compared as the list compares them.
// A refused value gives the warning "Value is not allowed in dictionary.";
// under a new key nothing is stored, under a present key the entry goes.
// A null key is ignored.  Lookups of a missing key or value give the null
// of the type and never add an entry.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/VellCollections.h"
#include "core/VellDictionary.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellType.h"

// The library's dictionaries register after its typed collections, whose
// lists their attributes name.
constexpr int kVellDictionaryFamily = kVellCollectionFamily + 10;

// What a values list class takes and gives.  Lists of simple values name
// their argument type (`Value`); lists of object pointers take what they
// give.
template <class L, class = void>
struct VellDictionaryValues {
  using Arg = decltype(std::declval<L &>().get(0));
  static constexpr bool kSimple = false;
};
template <class L>
struct VellDictionaryValues<L, std::void_t<typename L::Value>> {
  using Arg = typename L::Value;
  static constexpr bool kSimple = true;
};

// `Values` is the class of the values list; `kTypeId` the type id of a
// library dictionary, 0 for a class that registers no schema name (its
// domain then goes with that of its values list).
template <class Self, class Values, int kTypeId>
class VellTypedDictionary : public VellDictionary {
  using Traits = VellDictionaryValues<Values>;

 public:
  using Value = typename Traits::Arg;
  using Result = decltype(std::declval<Values &>().get(0));
  using ValuesList = Values;

  // The class's handle (constant-initialised; filled by registration) and
  // its registered prototype (never freed).
  static VellTypePtr classHandle;
  static Self *prototype;

  // ---- First group ----

  static VellObject *newInstance(VellDesignSection *section, VellDomain *domain, int) {
    void *memory = newInSection(sizeof(Self), section, domain, &classHandle);
    return new (memory) Self();
  }
  static VellObject *cast(void *object) {
    return static_cast<VellObject *>(static_cast<Self *>(object));
  }
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &classHandle; }
  static VellType *describe(VellTypePtr *handle) {
    VellType *type = resolveTypePtr(handle);
    if (kTypeId != 0) {
      type->setIdAndKind(kTypeId, 0);
    } else {
      type->setSchemaName(nullptr);
    }
    type->addSuper(handle, &vellObjectType, 0)
        ->addSuper(handle, &vellStructureType, 0)
        ->addSuper(handle, &vellDictionaryType, 0)
        ->addSuper(handle, handle, 0)
        ->addImmediateSuper(&vellDictionaryType);
    if (prototype) type->addAttribute(&Values::classHandle, "listOfValues", &prototype->values_);
    return type;
  }
  // Empty.  A simple-value dictionary outside any design makes its values
  // list on the heap at once; every other one on first use.
  VellTypedDictionary() {
    if constexpr (Traits::kSimple) {
      if (!isPersistent()) {
        values_ = new Values(0);
        ownHeapList(values_);
        markModified();
      }
    }
  }
  // Lists of different lengths are the error "activate: lists don't match"
  // (which ends the program by default); a missing list counts as empty.
  // Nothing is made here: a dictionary read without lists must write back
  // without them, or every read and save of a file would add objects to it.
  void activate() override {
    VellDictionary::activate();
    const uint32_t values = values_ ? listOfValues()->size() : 0;
    if (values != size()) reportListMismatch();
  }
  bool activates() const override { return true; }
  // The values list, resolved first when unresolved, made (empty, in the
  // dictionary's section) when there is none.  Never null.
  Values *listOfValues() {
    if (vellIsUnresolved(values_)) {
      resolveSlot(&values_);
      if (vellIsUnresolved(values_)) values_ = nullptr;
    }
    if (!values_) values_ = makeList<Values>();
    return values_;
  }
  // Stores v under the key (see the file comment for refused values and
  // keys).  Answers the dictionary.
  Self &put(const char *key, Value v) {
    // The key list refuses null: a value stored without its key would put
    // every later value under the wrong key.
    if (!key) return self();
    const int i = findKey(key);
    Values *values = listOfValues();
    const bool acceptable = isAcceptable(values, v);
    if (i == -1) {
      if (!acceptable) {
        reportValueNotAllowed();
        return self();
      }
      ListOfString *keys = listOfKeys();
      const int n = static_cast<int>(keys->size());
      keys->add(key);
      values->add(v);
      // The hash keeps the key list's own copy, never the caller's text.
      keyHash()->put(keys->get(n), n);
    } else if (acceptable) {
      values->put(v, i);
    } else {
      reportValueNotAllowed();
      removeEntryAt(i);
    }
    return self();
  }
  // Removes the key and its value; a missing key changes nothing.
  void remove(const char *key) {
    const int i = findKey(key);
    if (i != -1) removeEntryAt(i);
  }
  // Removes every entry whose value equals v.
  void removeValue(Value v) {
    Values *values = listOfValues();
    for (int i = values->find(v); i != -1; i = values->find(v)) {
      values->removeAt(static_cast<uint32_t>(i));
      removeKeyAt(i);
    }
  }

  // ---- Second group ----

  Self &add(const char *key, Value v) { return put(key, v); }
  // The value under the key, or the null of the value type.
  Result find(const char *key) { return listOfValues()->get(findKey(key)); }
  Result operator[](const char *key) { return find(key); }
  // The key (the key list's copy) of the first entry whose value equals v,
  // or null.
  const char *keyOf(Value v) { return listOfKeys()->get(listOfValues()->find(v)); }

  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
    return newInSection(size, section, domain, &classHandle);
  }
  static void *operator new(size_t size, VellDesignSection *section) {
    return newInSection(size, section, nullptr, &classHandle);
  }
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &classHandle);
  }
  static void *operator new(size_t size) { return ::operator new(size); }
  static void *operator new(size_t, void *memory) { return memory; }
  static void operator delete(void *p) { ::operator delete(p); }

  // Replaces the values list (marks the design modified).
  void setListOfValues(Values *list) {
    markModified();
    values_ = list;
  }
  ~VellTypedDictionary() override = default;

 protected:
  // Persistent: may hold the unresolved marker after reading.
  Values *values_ = nullptr;

 private:
  Self &self() { return static_cast<Self &>(*this); }
  static bool isAcceptable(Values *values, Value v) {
    if constexpr (Traits::kSimple) {
      return values->isAllowed(v);
    } else {
      return v != nullptr;
    }
  }
  void removeEntryAt(int i) {
    removeKeyAt(i);
    listOfValues()->removeAt(static_cast<uint32_t>(i));
  }
};

template <class Self, class Values, int kTypeId>
VellTypePtr VellTypedDictionary<Self, Values, kTypeId>::classHandle;
template <class Self, class Values, int kTypeId>
Self *VellTypedDictionary<Self, Values, kTypeId>::prototype = nullptr;

// Registers a typed dictionary class under `name` with a prototype and the
// instance size of VellDictionary plus the values list pointer.
template <class C>
void registerDictionary(VellTypeRegistry &registry, const char *name) {
  static_assert(sizeof(C) == sizeof(VellDictionary) + sizeof(void *),
                "a typed dictionary adds only its values list");
  if (!C::prototype) C::prototype = new C();
  registry.registerType(&C::classHandle, name, int(sizeof(C)), C::prototype, &C::newInstance,
                        &C::describe, &C::cast);
}

// ---- The library's six dictionaries ----
// Other layers declare theirs the same way, with type id 0, e.g.
//   class DictionaryOfIORoot final
//       : public VellTypedDictionary<DictionaryOfIORoot, ListOfIORoot, 0> {};

#define VELL_DICTIONARY(Name, Values, id) \
  class Name final : public VellTypedDictionary<Name, Values, id> {}

VELL_DICTIONARY(DictionaryOfVellObject, ListOfVellObject, 1010);
VELL_DICTIONARY(DictionaryOfVellDesign, ListOfVellDesign, 1040);
VELL_DICTIONARY(DictionaryOfInteger, ListOfInteger, 1050);
VELL_DICTIONARY(DictionaryOfFloat, ListOfFloat, 1060);
VELL_DICTIONARY(DictionaryOfBoolean, ListOfBoolean, 1070);
VELL_DICTIONARY(DictionaryOfString, ListOfString, 1080);

#undef VELL_DICTIONARY

// Registers the six in the order above.  Runs as the registry's dictionary
// family.
void registerLibraryDictionaries(VellTypeRegistry &registry);
