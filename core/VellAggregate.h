// VellAggregate is the persistent object that holds a sequence of
// equal-sized elements: the LIST, SET, BAG and ARRAY values of the schemas,
// every typed collection and every list the library keeps.  It owns one
// element buffer (never the objects its elements refer to), grows it by
// doubling, opens and closes gaps, and reports indexes beyond the sequence.
//
// Twelve bases sit between it and the typed collections: a list, set, bag and
// array base for each of three element forms.  Plain bases leave the element
// size and buffer to their typed classes; pointer bases hold object pointers
// (null for none); enumeration bases hold 32-bit enumeration values (-1 for
// none).  Element i lies at data() + i x recordSize().
#pragma once

#include <cstdint>

#include "core/VellObject.h"

class VellAggregate : public VellObject {
 public:
  // Count 0, no buffer, capacity 0.
  VellAggregate();
  // Aggregates own their buffer; a copy would free it twice.
  VellAggregate(const VellAggregate &) = delete;
  // Frees the buffer, never the objects the elements refer to.
  ~VellAggregate() override;

  static void *operator new(size_t size);
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void operator delete(void *p) { ::operator delete(p); }

  // ---- VellObject slots ----
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override;
  // The count.
  uint32_t size() override { return count_; }
  // Resizes to n elements by opening (zero-filled) or closing a gap at
  // `index` (-1: at the end).  Marks the design modified.  An index beyond
  // the count reports the bounds violation and answers false.
  bool size(uint32_t n, int index) override;
  uint32_t capacity() override { return capacity_; }
  // A new buffer of n elements keeping the first min(count, n); the count is
  // cut to n.  capacity(0) frees the buffer.  Answers true; false, with
  // nothing changed, when no buffer of that size can be had.
  bool capacity(uint32_t n) override;
  // The value size of the element attribute's domain (ad-hoc error and 0
  // without domain or attribute).
  int recordSize() override;
  uint32_t count() override { return count_; }
  void visitReferences(VellDomain *domain, VellAggregate *list, int depth, bool followExternal,
                       bool inTraversal) override;
  // The element buffer (null while there is none).
  void *data() override { return buffer_; }
  // Element i, or the shared null slot when i is not below the count.
  void *slotAddress(VellAttribute *attribute, uint32_t index) override;

  // ---- Aggregate slots ----
  virtual bool isAllowed(VellObject *value, int index);
  // insert(value, -1).
  virtual void add(VellObject *value);
  // size(0, -1): keeps the capacity.
  virtual void clear();
  // A buffer of n elements for this element form; VellAggregate has none
  // (error 1020).  n = 0 gives null.
  virtual uint8_t *_allocateElements(uint32_t n);

  // ---- Generic element operations ----

  // Opens a gap at `index` (-1: the end) and stores the object there
  // through putObject.  Refused values and indexes beyond the count change
  // nothing (the latter reports the bounds violation).
  void insert(VellObject *object, int index);
  void prepend(VellObject *object) { insert(object, 0); }
  void append(VellObject *object) { insert(object, -1); }
  void addIfAbsent(VellObject *object);
  // The index of the first element that is the object itself (object-valued
  // element attribute only), else -1.
  int indexOfObject(VellObject *object);
  // Removes element i, moving later ones down; nothing beyond the end.
  void removeAt(uint32_t i);

  // Object elements compared with isEqual through their VellObject parts;
  // in a stored aggregate unresolved elements are resolved first.
  int findObject(void *object, VellTypePtr *type);
  int removeObject(void *object, VellTypePtr *type);
  // Appends (growing to 2 x capacity + 2 when full) and marks modified;
  // null gives null, else the new element's slot.
  void *appendObject(void *object, VellTypePtr *type);
  // The index of an equal element, else appends; null gives 0.
  int addObjectIfAbsent(void *object, VellTypePtr *type);

  // Raw pointer elements, compared by value, stored without marking.
  int findPointer(void *p);
  int removePointer(void *p);
  void *appendPointer(void *p);
  int addPointerIfAbsent(void *p);

  // 32-bit enumeration elements; -1 is never found nor stored.
  int findValue(int32_t v);
  int removeValue(int32_t v);
  void *appendValue(int32_t v);
  int appendValueIfAbsent(int32_t v);

  // Grows like appendObject and answers the new last element (zeroed).
  void *appendSlot();
  // Element i for readers filling a new aggregate in order; grows the
  // capacity from capacity + 1 by doubling until it exceeds i and zeroes
  // the elements between the old count and i.  Does not mark modified.
  void *putSlot(uint32_t i);

  // The element attribute: the first attribute of the domain, or null.
  VellAttribute *elementAttribute();

 protected:
  // Used by the element-form bases: count n, capacity n, no buffer yet.
  VellAggregate(uint32_t count, uint32_t capacity);
  // Makes the buffer of a freshly constructed base (after the most derived
  // class's table is in place, so _allocateElements is its own).
  void allocateInitialBuffer();
  // Element i's address, no check.
  uint8_t *elementAddress(uint32_t i) { return buffer_ + size_t(i) * size_t(elementSize()); }
  int elementSize();
  // Grows the capacity to 2 x capacity + 2 when full.
  bool growForAppend();
  bool elementIsObject();

  uint32_t count_ = 0;
  uint8_t *buffer_ = nullptr;
  uint32_t capacity_ = 0;
};

// ---- Plain bases: the typed simple-value classes supply size and buffer ----

// The class handles of the aggregate classes.
extern VellTypePtr vellAggregateType;
extern VellTypePtr vellListType;
extern VellTypePtr vellPtrListType;
extern VellTypePtr vellEnumListType;
extern VellTypePtr vellSetType;
extern VellTypePtr vellPtrSetType;
extern VellTypePtr vellEnumSetType;
extern VellTypePtr vellBagType;
extern VellTypePtr vellPtrBagType;
extern VellTypePtr vellEnumBagType;
extern VellTypePtr vellArrayType;
extern VellTypePtr vellPtrArrayType;
extern VellTypePtr vellEnumArrayType;

// The allocation forms and the two identity slots every base declares.
#define VELL_AGGREGATE_BASE_DECLARE(handle)                                               \
  static void *operator new(size_t size);                                                 \
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain); \
  static void *operator new(size_t size, VellDesignSection *section);                     \
  static void *operator new(size_t size, VellDesign *design);                             \
  static void operator delete(void *p) { ::operator delete(p); }                          \
  void *mostDerived() override { return this; }                                           \
  VellTypePtr *typePtr() override { return &handle; }

class VellList : public VellAggregate {
 public:
  explicit VellList(uint32_t n = 0) : VellAggregate(0, n) {}
  ~VellList() override;
  VELL_AGGREGATE_BASE_DECLARE(vellListType)
};

class VellSet : public VellAggregate {
 public:
  explicit VellSet(uint32_t n = 0) : VellAggregate(0, n) {}
  ~VellSet() override;
  VELL_AGGREGATE_BASE_DECLARE(vellSetType)
};

class VellBag : public VellAggregate {
 public:
  explicit VellBag(uint32_t n = 0) : VellAggregate(0, n) {}
  ~VellBag() override;
  VELL_AGGREGATE_BASE_DECLARE(vellBagType)
};

// An array is created at its full size.
class VellArray : public VellAggregate {
 public:
  explicit VellArray(uint32_t n = 0) : VellAggregate(n, n) {}
  ~VellArray() override;
  VELL_AGGREGATE_BASE_DECLARE(vellArrayType)
};

// ---- Pointer bases: object pointers, null for none ----

// The shared pointer-element behaviour of the four pointer bases.  `Plain`
// is the kind's plain base; `kStoresNull` is set for arrays, whose puts
// store null too.
template <class Plain, bool kStoresNull>
class VellPtrAggregate : public Plain {
 public:
  using Plain::Plain;
  using VellObject::putObject;

  int recordSize() override { return int(sizeof(void *)); }
  uint8_t *_allocateElements(uint32_t n) override;

  // Stores at `index` (-1: the end), growing the size to index + 1 first.
  // Null is ignored except by arrays.  putObject marks the design modified,
  // putPointer stores the raw pointer.
  void putObject(void *object, VellTypePtr *type, int index);
  void putPointer(void *p, int index);

 protected:
  void **slots() { return reinterpret_cast<void **>(this->buffer_); }
};

class VellPtrList : public VellPtrAggregate<VellList, false> {
 public:
  explicit VellPtrList(uint32_t n = 0);
  ~VellPtrList() override;
  VELL_AGGREGATE_BASE_DECLARE(vellPtrListType)
  bool isAllowed(VellObject *value, int index) override;
  // Null is ignored; an index below the count opens a gap there, any other
  // index is a put.
  void insertObject(void *object, VellTypePtr *type, int index);
  void insertPointer(void *p, int index);
};

class VellPtrSet : public VellPtrAggregate<VellSet, false> {
 public:
  explicit VellPtrSet(uint32_t n = 0);
  ~VellPtrSet() override;
  VELL_AGGREGATE_BASE_DECLARE(vellPtrSetType)
};

class VellPtrBag : public VellPtrAggregate<VellBag, false> {
 public:
  explicit VellPtrBag(uint32_t n = 0);
  ~VellPtrBag() override;
  VELL_AGGREGATE_BASE_DECLARE(vellPtrBagType)
};

class VellPtrArray : public VellPtrAggregate<VellArray, true> {
 public:
  explicit VellPtrArray(uint32_t n = 0);
  ~VellPtrArray() override;
  VELL_AGGREGATE_BASE_DECLARE(vellPtrArrayType)
};

// ---- Enumeration bases: 32-bit values, -1 for none ----

template <class Plain, bool kStoresNull>
class VellEnumAggregate : public Plain {
 public:
  using Plain::Plain;
  using VellObject::putValue;

  int recordSize() override { return int(sizeof(int32_t)); }
  uint8_t *_allocateElements(uint32_t n) override;

  // Stores v at `index` (-1: the end) through the int store, growing the
  // size to index + 1 first; -1 is ignored except by arrays.
  void putValue(int32_t v, int index);
};

class VellEnumList : public VellEnumAggregate<VellList, false> {
 public:
  explicit VellEnumList(uint32_t n = 0);
  ~VellEnumList() override;
  VELL_AGGREGATE_BASE_DECLARE(vellEnumListType)
  // -1 is ignored; an index below the count opens a gap there, any other
  // index is a put.
  void insertValue(int32_t v, int index);
};

class VellEnumSet : public VellEnumAggregate<VellSet, false> {
 public:
  explicit VellEnumSet(uint32_t n = 0);
  ~VellEnumSet() override;
  VELL_AGGREGATE_BASE_DECLARE(vellEnumSetType)
};

class VellEnumBag : public VellEnumAggregate<VellBag, false> {
 public:
  explicit VellEnumBag(uint32_t n = 0);
  ~VellEnumBag() override;
  VELL_AGGREGATE_BASE_DECLARE(vellEnumBagType)
};

class VellEnumArray : public VellEnumAggregate<VellArray, true> {
 public:
  explicit VellEnumArray(uint32_t n = 0);
  ~VellEnumArray() override;
  VELL_AGGREGATE_BASE_DECLARE(vellEnumArrayType)
};

// Registers VellAggregate and the twelve bases, in the library table's order
// (VellAggregate, then list, set, bag and array, each plain, pointer,
// enumeration).
void registerAggregateTypes(VellTypeRegistry &registry);
