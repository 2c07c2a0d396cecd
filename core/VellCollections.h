// Typed collections: persistent aggregates whose elements all have one type.
// Each registered class is one short declaration on top of two class
// templates over kind and element type:
//   - VellValueCollection: unboxed simple values (int, double, VellBoolean,
//     float, STR) on the plain aggregate base of its kind;
//   - VellObjectCollection: object pointers on the pointer base of its kind,
//     in a typed variant (elements compared with isEqual, unresolved ones
//     resolved on read, stores mark the design modified) and a runtime-only
//     one (raw pointers, nothing resolved, never stored in a file).
// Members a kind does not allow do not exist: sets and bags have no insert,
// arrays no insert, add or addIfAbsent, sets no addIfAbsent.  Index -1
// stands for the end; other negative indexes are refused (nothing changes)
// and read as the null of the element type.  A refused value (null, or a
// duplicate in a set) is ignored silently.  put, insert and add answer the
// collection.  The typed members are not virtual: generic code that goes
// through VellAggregate::add or putValue applies no set uniqueness test.
// A collection owns its buffer, never the objects or texts it refers to.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/VellAggregate.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"

class VellUnion;
class VellStructure;
class VellDomain;
class VellAttribute;
class VellDesign;
extern VellTypePtr vellObjectType;
extern VellTypePtr vellUnionType;
extern VellTypePtr vellStructureType;
extern VellTypePtr vellDomainType;
extern VellTypePtr vellAttributeType;
extern VellTypePtr vellDesignType;

enum class VellKind { kList, kSet, kBag, kArray };

// What a kind contributes: its bases, its type-id base and its name.
template <VellKind K>
struct VellKindTraits;
template <>
struct VellKindTraits<VellKind::kList> {
  using Plain = VellList;
  using Pointer = VellPtrList;
  static constexpr int kTypeIdBase = 1100;
  static VellTypePtr *plainHandle() { return &vellListType; }
  static VellTypePtr *pointerHandle() { return &vellPtrListType; }
};
template <>
struct VellKindTraits<VellKind::kSet> {
  using Plain = VellSet;
  using Pointer = VellPtrSet;
  static constexpr int kTypeIdBase = 1200;
  static VellTypePtr *plainHandle() { return &vellSetType; }
  static VellTypePtr *pointerHandle() { return &vellPtrSetType; }
};
template <>
struct VellKindTraits<VellKind::kBag> {
  using Plain = VellBag;
  using Pointer = VellPtrBag;
  static constexpr int kTypeIdBase = 1300;
  static VellTypePtr *plainHandle() { return &vellBagType; }
  static VellTypePtr *pointerHandle() { return &vellPtrBagType; }
};
template <>
struct VellKindTraits<VellKind::kArray> {
  using Plain = VellArray;
  using Pointer = VellPtrArray;
  static constexpr int kTypeIdBase = 1400;
  static VellTypePtr *plainHandle() { return &vellArrayType; }
  static VellTypePtr *pointerHandle() { return &vellPtrArrayType; }
};

// ---- Element types of the simple-value collections ----
// Stored: the unboxed element; Value: what the members take.  equal() says
// whether a stored element equals an argument; allowed() whether a value may
// be stored in a kind other than an array.

struct VellIntegerElement {
  using Stored = int32_t;
  using Value = int32_t;
  static constexpr int kCode = 50;
  static VellTypePtr *handle() { return &vellIntType; }
  static bool equal(Stored s, Value v) { return s == v; }
  static bool allowed(Value) { return true; }
  static void store(VellObject *o, Stored *slot, Value v) { storeValue(o, slot, v); }
};

struct VellDoubleElement {
  using Stored = double;
  using Value = double;
  static constexpr int kCode = 82;
  static VellTypePtr *handle() { return &vellDoubleType; }
  static bool equal(Stored s, Value v) { return s == v; }  // a NaN equals nothing
  static bool allowed(Value) { return true; }
  static void store(VellObject *o, Stored *slot, Value v) { storeValue(o, slot, v); }
};

struct VellBooleanElement {
  using Stored = VellBoolean;
  using Value = VellBoolean;
  static constexpr int kCode = 70;
  static VellTypePtr *handle() { return &vellBooleanType; }
  static bool equal(Stored s, Value v) { return s == v; }
  static bool allowed(Value) { return true; }
  static void store(VellObject *o, Stored *slot, Value v) { storeValue(o, slot, v); }
};

// Floats are passed in as double and stored as the nearest float; the
// argument is narrowed the same way before comparing, so that find(0.1)
// finds what add(0.1) stored.
struct VellFloatElement {
  using Stored = float;
  using Value = double;
  static constexpr int kCode = 60;
  static VellTypePtr *handle() { return &vellFloatType; }
  static bool equal(Stored s, Value v) { return s == static_cast<float>(v); }
  static bool allowed(Value) { return true; }
  static void store(VellObject *o, Stored *slot, Value v) { storeValue(o, slot, v); }
};

// Texts are copied into the collection's design; null is stored only by
// arrays and is never found.
struct VellStringElement {
  using Stored = const char *;
  using Value = const char *;
  static constexpr int kCode = 80;
  static VellTypePtr *handle() { return &vellStringType; }
  static bool equal(Stored s, Value v) { return v && (s == v || (s && std::strcmp(s, v) == 0)); }
  static bool allowed(Value v) { return v != nullptr; }
  static void store(VellObject *o, Stored *slot, Value v) { storeString(o, slot, v); }
};

// ---- Collections of simple values ----

template <class Self, VellKind K, class E>
class VellValueCollection : public VellKindTraits<K>::Plain {
  using Base = typename VellKindTraits<K>::Plain;
  using Statics = VellValueCollection;

 public:
  // The class's handle (constant-initialised; filled by registration) and
  // its registered prototype (capacity 0, made at registration, never
  // freed).
  static VellTypePtr classHandle;
  static Self *prototype;
  using Stored = typename E::Stored;
  using Value = typename E::Value;
  static constexpr VellKind kKind = K;

  // First group.
  static VellObject *newInstance(VellDesignSection *section, VellDomain *domain, int n) {
    void *memory = newInSection(sizeof(Self), section, domain, &Statics::classHandle);
    return new (memory) Self(n < 0 ? 0u : uint32_t(n));
  }
  static VellObject *cast(void *object) { return static_cast<VellObject *>(object); }
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &Statics::classHandle; }
  static VellType *describe(VellTypePtr *handle) {
    VellType *type = resolveTypePtr(handle);
    type->setIdAndKind(VellKindTraits<K>::kTypeIdBase + E::kCode, 0);
    type->addSuper(handle, &vellObjectType, 0);
    type->addSuper(handle, &vellAggregateType, 0);
    type->addSuper(handle, VellKindTraits<K>::plainHandle(), 0);
    type->addSuper(handle, handle, 0);
    type->addImmediateSuper(VellKindTraits<K>::plainHandle());
    if (VellType *element = resolveTypePtr(E::handle())) {
      type->addAttribute(E::handle(), element->name(), type->prototype());
    }
    return type;
  }
  Stored *elements() { return static_cast<Stored *>(this->data()); }
  Stored get(int i) { return uint32_t(i) < this->count_ ? elementAt(i) : Stored(); }
  Stored operator[](int i) { return get(i); }
  Stored first() { return this->count_ ? elementAt(0) : Stored(); }
  Stored last() { return this->count_ ? elementAt(this->count_ - 1) : Stored(); }
  bool contains(Value v) { return find(v) != -1; }
  Stored elementAt(int i) { return elements()[i]; }
  VellTypePtr *slotType(VellAttribute *, uint32_t) override { return E::handle(); }

  // Removes every element equal to v (an array gets shorter).
  Self &removeAll(Value v) {
    for (int i = find(v); i != -1; i = find(v)) this->removeAt(uint32_t(i));
    return self();
  }
  // Stores v at i (-1: the end), first growing the size to i + 1 with zero
  // elements.
  Self &put(Value v, int i) {
    if (!isAllowed(v) || i < -1) return self();
    if (i == -1) i = int(this->count_);
    if (uint32_t(i) >= this->count_ && !this->size(uint32_t(i) + 1, -1)) return self();
    E::store(this, &elements()[i], v);
    return self();
  }
  // Lists, sets and bags: size 0, capacity n; arrays: n zero elements.
  explicit VellValueCollection(uint32_t n = 0) : Base(n) { this->buffer_ = _allocateElements(n); }
  uint8_t *_allocateElements(uint32_t n) override {
    if (n == 0) return nullptr;
    // Zero-filled for every kind: only arrays need it, but no element of the
    // buffer should ever be garbage.
    return new uint8_t[size_t(n) * sizeof(Stored)]();
  }
  // Lists only: opens a gap at i (below the size) and stores v there;
  // any other index appends.
  template <VellKind k = K, std::enable_if_t<k == VellKind::kList, int> = 0>
  Self &insert(Value v, int i) {
    if (!isAllowed(v) || i < -1) return self();
    if (i == -1 || uint32_t(i) >= this->count_) return add(v);
    if (!this->size(this->count_ + 1, i)) return self();
    E::store(this, &elements()[i], v);
    return self();
  }
  // Not arrays: appends v.
  template <VellKind k = K, std::enable_if_t<k != VellKind::kArray, int> = 0>
  Self &add(Value v) {
    if (!isAllowed(v)) return self();
    uint32_t at = this->count_;
    if (at < this->capacity_ && this->buffer_) {
      // Room left: what the generic size() does for one element more at the
      // end, without its general case, as the grid's cell lists take every
      // cell of every graphic this way.
      this->markModified();
      elements()[at] = Stored();
      this->count_ = at + 1;
    } else if (!this->size(at + 1, -1)) {
      return self();
    }
    E::store(this, &elements()[at], v);
    return self();
  }
  // Sets refuse values already present; arrays accept null texts too.  (The
  // generic test of the aggregate stays reachable for generic callers.)
  using Base::isAllowed;
  bool isAllowed(Value v) {
    if (K == VellKind::kArray) return true;
    if (!E::allowed(v)) return false;
    return K != VellKind::kSet || !contains(v);
  }
  int find(Value v) {
    Stored *e = elements();
    for (uint32_t i = 0; i < this->count_; ++i) {
      if (E::equal(e[i], v)) return int(i);
    }
    return -1;
  }

  // Second group.
  template <VellKind k = K, std::enable_if_t<k == VellKind::kList || k == VellKind::kBag, int> = 0>
  Self &addIfAbsent(Value v) {
    return contains(v) ? self() : add(v);
  }
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
    return newInSection(size, section, domain, &Statics::classHandle);
  }
  static void *operator new(size_t size, VellDesignSection *section) {
    return newInSection(size, section, nullptr, &Statics::classHandle);
  }
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &Statics::classHandle);
  }
  static void *operator new(size_t size) { return ::operator new(size); }
  static void *operator new(size_t, void *memory) { return memory; }
  static void operator delete(void *p) { ::operator delete(p); }
  int recordSize() override { return int(sizeof(Stored)); }
  ~VellValueCollection() override = default;

 private:
  Self &self() { return static_cast<Self &>(*this); }
};

template <class Self, VellKind K, class E>
VellTypePtr VellValueCollection<Self, K, E>::classHandle;
template <class Self, VellKind K, class E>
Self *VellValueCollection<Self, K, E>::prototype = nullptr;

// ---- Collections of object pointers ----

enum class VellPtrVariant {
  kTyped,        // isEqual, resolution, stores mark the design modified
  kRuntimeOnly,  // raw pointers; schema "runtimeonly", no element attribute
  kGrid,         // element attribute and resolving reads, raw pointer compares and puts
};

// `elementHandle` answers the element class's handle (null for runtime-only
// lists); `code` is the element code of the library's own collections (0
// for every other class, which then gets no type id).
template <class Self, VellKind K, class Elem, VellTypePtr *(*elementHandle)(), int code,
          VellPtrVariant V>
class VellObjectCollection : public VellKindTraits<K>::Pointer {
  using Base = typename VellKindTraits<K>::Pointer;
  using Statics = VellObjectCollection;
  static constexpr bool kTyped = V == VellPtrVariant::kTyped;
  static constexpr bool kResolves = V != VellPtrVariant::kRuntimeOnly;

 public:
  // The class's handle (constant-initialised; filled by registration) and
  // its registered prototype (capacity 0, made at registration, never
  // freed).
  static VellTypePtr classHandle;
  static Self *prototype;
  static constexpr VellKind kKind = K;

  // First group.
  static VellObject *newInstance(VellDesignSection *section, VellDomain *domain, int n) {
    void *memory = newInSection(sizeof(Self), section, domain, &Statics::classHandle);
    return new (memory) Self(n < 0 ? 0u : uint32_t(n));
  }
  static VellObject *cast(void *object) { return static_cast<VellObject *>(object); }
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &Statics::classHandle; }
  static VellType *describe(VellTypePtr *handle) {
    VellType *type = resolveTypePtr(handle);
    if (code != 0) {
      type->setIdAndKind(VellKindTraits<K>::kTypeIdBase + code, 0);
    } else if (V != VellPtrVariant::kRuntimeOnly) {
      type->setSchemaName(nullptr);
    }
    type->addSuper(handle, &vellObjectType, 0);
    type->addSuper(handle, &vellAggregateType, 0);
    type->addSuper(handle, VellKindTraits<K>::plainHandle(), 0);
    type->addSuper(handle, VellKindTraits<K>::pointerHandle(), 0);
    type->addSuper(handle, handle, 0);
    if (V == VellPtrVariant::kRuntimeOnly) type->setSchemaName("runtimeonly");
    type->addImmediateSuper(VellKindTraits<K>::pointerHandle());
    if constexpr (V != VellPtrVariant::kRuntimeOnly) {
      // An element class that never registered leaves the collection
      // without element attribute rather than naming a type that is not.
      if (VellType *element = resolveTypePtr(elementHandle())) {
        type->addAttribute(elementHandle(), element->name(), type->prototype());
      }
    }
    return type;
  }
  Elem **elements() { return static_cast<Elem **>(this->data()); }
  Elem *get(int i) { return uint32_t(i) < this->count_ ? elementAt(i) : nullptr; }
  Elem *operator[](int i) { return get(i); }
  Elem *first() { return this->count_ ? elementAt(0) : nullptr; }
  Elem *last() { return this->count_ ? elementAt(int(this->count_) - 1) : nullptr; }
  bool contains(Elem *object) { return find(object) != -1; }
  // Element i without a bounds check; resolving variants resolve an
  // unresolved element first (null when it cannot be, the marker stays).
  Elem *elementAt(int i) {
    void **slot = reinterpret_cast<void **>(this->data()) + i;
    if (kResolves && vellIsUnresolved(*slot)) {
      if (!this->resolveExternal(slot, this->elementAttribute(), uint32_t(i))) return nullptr;
      if (vellIsUnresolved(*slot)) return nullptr;
    }
    return static_cast<Elem *>(*slot);
  }
  VellTypePtr *slotType(VellAttribute *, uint32_t) override {
    if constexpr (V == VellPtrVariant::kRuntimeOnly) {
      return &vellUnknownType;
    } else {
      return elementHandle();
    }
  }

  // Second group.
  template <VellKind k = K, std::enable_if_t<k == VellKind::kList, int> = 0>
  Self &insert(Elem *object, int i) {
    if (!object || i < -1) return self();
    if constexpr (kTyped) {
      this->insertObject(object, elementHandle(), i);
    } else {
      this->insertPointer(object, i);
    }
    return self();
  }
  Self &put(Elem *object, int i) {
    if (i < -1) return self();
    if constexpr (kTyped) {
      this->putObject(object, elementHandle(), i);
    } else {
      this->putPointer(object, i);
    }
    return self();
  }
  template <VellKind k = K, std::enable_if_t<k == VellKind::kList || k == VellKind::kBag, int> = 0>
  Self &addIfAbsent(Elem *object) {
    if (!object) return self();
    if constexpr (kTyped) {
      this->addObjectIfAbsent(object, elementHandle());
    } else {
      this->addPointerIfAbsent(object);
    }
    return self();
  }
  // Appends; a set appends only what it does not hold yet.
  template <VellKind k = K, std::enable_if_t<k != VellKind::kArray, int> = 0>
  Self &add(Elem *object) {
    if (!object) return self();
    if constexpr (K == VellKind::kSet) {
      if constexpr (kTyped) {
        this->addObjectIfAbsent(object, elementHandle());
      } else {
        this->addPointerIfAbsent(object);
      }
    } else if constexpr (kTyped) {
      this->appendObject(object, elementHandle());
    } else {
      this->appendPointer(object);
    }
    return self();
  }
  explicit VellObjectCollection(uint32_t n = 0) : Base(n) {}
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
    return newInSection(size, section, domain, &Statics::classHandle);
  }
  static void *operator new(size_t size, VellDesignSection *section) {
    return newInSection(size, section, nullptr, &Statics::classHandle);
  }
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &Statics::classHandle);
  }
  static void *operator new(size_t size) { return ::operator new(size); }
  static void *operator new(size_t, void *memory) { return memory; }
  static void operator delete(void *p) { ::operator delete(p); }
  Self &removeAll(Elem *object) {
    for (int i = find(object); i != -1; i = find(object)) this->removeAt(uint32_t(i));
    return self();
  }
  int find(Elem *object) {
    if (!object) return -1;
    if constexpr (kTyped) {
      return this->findObject(object, elementHandle());
    } else {
      return this->findPointer(object);
    }
  }
  ~VellObjectCollection() override = default;

 private:
  Self &self() { return static_cast<Self &>(*this); }
};

template <class Self, VellKind K, class Elem, VellTypePtr *(*elementHandle)(), int code,
          VellPtrVariant V>
VellTypePtr VellObjectCollection<Self, K, Elem, elementHandle, code, V>::classHandle;
template <class Self, VellKind K, class Elem, VellTypePtr *(*elementHandle)(), int code,
          VellPtrVariant V>
Self *VellObjectCollection<Self, K, Elem, elementHandle, code, V>::prototype = nullptr;

// Registers a typed collection class under `name` with a prototype of
// capacity 0 and the instance size of VellAggregate.
template <class C>
void registerCollection(VellTypeRegistry &registry, const char *name) {
  if (!C::prototype) C::prototype = new C(0);
  registry.registerType(&C::classHandle, name, int(sizeof(VellAggregate)), C::prototype,
                        &C::newInstance, &C::describe, &C::cast);
}

// Element handles of the library's pointer collections.
VellTypePtr *vellObjectElementHandle();
VellTypePtr *vellUnionElementHandle();
VellTypePtr *vellStructureElementHandle();
VellTypePtr *vellDomainElementHandle();
VellTypePtr *vellAttributeElementHandle();
VellTypePtr *vellDesignElementHandle();

// The shape of a typed list of schema or library classes declared outside
// this file: class ListOfGraphic : public VellTypedList<ListOfGraphic,
// Graphic, graphicHandle> {...}.
template <class Self, class Elem, VellTypePtr *(*handle)()>
using VellTypedList =
    VellObjectCollection<Self, VellKind::kList, Elem, handle, 0, VellPtrVariant::kTyped>;
template <class Self, class Elem>
using VellRuntimeList =
    VellObjectCollection<Self, VellKind::kList, Elem, nullptr, 0, VellPtrVariant::kRuntimeOnly>;
// The arrays of the graphic grid: an element attribute and resolving reads,
// raw pointer compares and puts.
template <class Self, class Elem, VellTypePtr *(*handle)()>
using VellGridArray =
    VellObjectCollection<Self, VellKind::kArray, Elem, handle, 0, VellPtrVariant::kGrid>;

// Range-for over a runtime-only list walks its element buffer in index
// order (nothing to resolve there).  The qualified calls skip the virtual
// dispatch: no member of the family overrides them, and the registry walks
// its lists on every attribute lookup.
template <class Self, class Elem>
Elem **begin(VellRuntimeList<Self, Elem> &list) {
  return static_cast<Elem **>(list.VellAggregate::data());
}
template <class Self, class Elem>
Elem **end(VellRuntimeList<Self, Elem> &list) {
  return begin(list) + list.VellAggregate::count();
}

// ---- The library's 29 collections ----

#define VELL_VALUE_COLLECTION(Name, Kind, Element)                                 \
  class Name final : public VellValueCollection<Name, VellKind::Kind, Element> {   \
   public:                                                                         \
    using VellValueCollection<Name, VellKind::Kind, Element>::VellValueCollection; \
  }
#define VELL_OBJECT_COLLECTION(Name, Kind, Elem, handle, code)                             \
  class Name final : public VellObjectCollection<Name, VellKind::Kind, Elem, handle, code, \
                                                 VellPtrVariant::kTyped> {                 \
   public:                                                                                 \
    using VellObjectCollection::VellObjectCollection;                                      \
  }

VELL_VALUE_COLLECTION(SetOfInteger, kSet, VellIntegerElement);
VELL_VALUE_COLLECTION(SetOfDouble, kSet, VellDoubleElement);
VELL_VALUE_COLLECTION(SetOfBoolean, kSet, VellBooleanElement);
VELL_VALUE_COLLECTION(SetOfFloat, kSet, VellFloatElement);
VELL_VALUE_COLLECTION(SetOfString, kSet, VellStringElement);
VELL_OBJECT_COLLECTION(SetOfVellObject, kSet, VellObject, vellObjectElementHandle, 10);
VELL_VALUE_COLLECTION(BagOfInteger, kBag, VellIntegerElement);
VELL_VALUE_COLLECTION(BagOfDouble, kBag, VellDoubleElement);
VELL_VALUE_COLLECTION(BagOfBoolean, kBag, VellBooleanElement);
VELL_VALUE_COLLECTION(BagOfFloat, kBag, VellFloatElement);
VELL_VALUE_COLLECTION(BagOfString, kBag, VellStringElement);
VELL_OBJECT_COLLECTION(BagOfVellObject, kBag, VellObject, vellObjectElementHandle, 10);
VELL_VALUE_COLLECTION(ArrayOfInteger, kArray, VellIntegerElement);
VELL_VALUE_COLLECTION(ArrayOfDouble, kArray, VellDoubleElement);
VELL_VALUE_COLLECTION(ArrayOfBoolean, kArray, VellBooleanElement);
VELL_VALUE_COLLECTION(ArrayOfFloat, kArray, VellFloatElement);
VELL_VALUE_COLLECTION(ArrayOfString, kArray, VellStringElement);
VELL_OBJECT_COLLECTION(ArrayOfVellObject, kArray, VellObject, vellObjectElementHandle, 10);
VELL_VALUE_COLLECTION(ListOfInteger, kList, VellIntegerElement);
VELL_VALUE_COLLECTION(ListOfDouble, kList, VellDoubleElement);
VELL_VALUE_COLLECTION(ListOfBoolean, kList, VellBooleanElement);
VELL_VALUE_COLLECTION(ListOfFloat, kList, VellFloatElement);
VELL_VALUE_COLLECTION(ListOfString, kList, VellStringElement);
VELL_OBJECT_COLLECTION(ListOfVellObject, kList, VellObject, vellObjectElementHandle, 10);
VELL_OBJECT_COLLECTION(ListOfVellUnion, kList, VellUnion, vellUnionElementHandle, 12);
VELL_OBJECT_COLLECTION(ListOfVellStructure, kList, VellStructure, vellStructureElementHandle, 14);
VELL_OBJECT_COLLECTION(ListOfVellDomain, kList, VellDomain, vellDomainElementHandle, 20);
VELL_OBJECT_COLLECTION(ListOfVellAttribute, kList, VellAttribute, vellAttributeElementHandle, 30);
VELL_OBJECT_COLLECTION(ListOfVellDesign, kList, VellDesign, vellDesignElementHandle, 40);

#undef VELL_VALUE_COLLECTION
#undef VELL_OBJECT_COLLECTION

// Registers the library's 29 collections in their fixed order (sets, bags,
// arrays, lists; each of int, double, VellBoolean, float, STR, VellObject;
// then the lists of VellUnion, VellStructure, VellDomain, VellAttribute and
// VellDesign).  Runs as the registry's collection family.
void registerLibraryCollections(VellTypeRegistry &registry);

// ---- The type registry's own lists ----
// Runtime-only: the records, types and handles they hold belong to the
// registry and are never stored in a design.

class ListOfVellSuperInfo final : public VellRuntimeList<ListOfVellSuperInfo, VellSuperInfo> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class ListOfVellVarInfo final : public VellRuntimeList<ListOfVellVarInfo, VellVarInfo> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class ListOfVellType final : public VellRuntimeList<ListOfVellType, VellType> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class ListOfVellTypePtr final : public VellRuntimeList<ListOfVellTypePtr, VellTypePtr> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// Registers the four lists of the type registry (supertype records,
// attribute records, types, handles), after the library's 29.
void registerTypeRegistryLists(VellTypeRegistry &registry);
