/*
 * Keeps equal-width elements in one raw byte buffer with spare room and gives lists, sets, bags
 * and arrays their common operations on it. Appending, inserting and putting past the end all
 * reach capacity(), which asks the class's own _allocateElements for a larger buffer, while each
 * removal goes through size(), which closes the gap. The pointer and enumeration templates supply
 * that allocation and decide whether an empty value may be stored. Growth replaces the buffer, so
 * an element address handed out earlier is valid only until the next growth. The last part
 * describes each class to the type registry from one table.
 */
#include "core/VellAggregate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/VellAttribute.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellStructure.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"

// One handle per class. The address of the handle identifies the class: operator new, the class
// table and the registration all pass that address, and describeAggregate compares it.
VellTypePtr vellAggregateType;
VellTypePtr vellListType;
VellTypePtr vellPtrListType;
VellTypePtr vellEnumListType;
VellTypePtr vellSetType;
VellTypePtr vellPtrSetType;
VellTypePtr vellEnumSetType;
VellTypePtr vellBagType;
VellTypePtr vellPtrBagType;
VellTypePtr vellEnumBagType;
VellTypePtr vellArrayType;
VellTypePtr vellPtrArrayType;
VellTypePtr vellEnumArrayType;

namespace {

// Capacities are 32-bit; growth that would pass the largest one stops there.
uint32_t clampCapacity(uint64_t c) { return c > UINT32_MAX ? UINT32_MAX : uint32_t(c); }

}  // namespace

// ---- VellAggregate ----

VellAggregate::VellAggregate() = default;

// Records the numbers only. The buffer stays unallocated until allocateInitialBuffer() or the
// first growth, which is why the code tests buffer_ as well as capacity_.
VellAggregate::VellAggregate(uint32_t count, uint32_t capacity)
    : count_(count), capacity_(capacity) {}

// Frees the raw bytes alone. The elements are plain pointers or numbers to this buffer, so no
// destructor of a referenced object runs here.
VellAggregate::~VellAggregate() {
  delete[] buffer_;
  buffer_ = nullptr;
}

VellTypePtr *VellAggregate::typePtr() { return &vellAggregateType; }

// Plain new takes memory from the global heap. The forms below place the aggregate in a design
// section or a design and pass the class's handle along, with a null domain where the caller gives
// none.
void *VellAggregate::operator new(size_t size) { return ::operator new(size); }
void *VellAggregate::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellAggregateType);
}
void *VellAggregate::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellAggregateType);
}
void *VellAggregate::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellAggregateType);
}

// The attribute that describes one element is the one the domain finds under a null name. Without
// a domain, or with an inactive one, the answer is null, and elementIsObject() then says false.
VellAttribute *VellAggregate::elementAttribute() {
  VellDomain *d = domain();
  if (!d || !d->isActive()) return nullptr;
  return d->findAttribute(nullptr);
}

bool VellAggregate::elementIsObject() {
  VellAttribute *a = elementAttribute();
  return a && a->isObject();
}

// The width in bytes comes from the domain of the element attribute. A missing link in that chain
// is reported and answers 0, which size() takes as a refusal to change anything.
int VellAggregate::recordSize() {
  VellDomain *d = domain();
  if (!d) {
    VELL.error("%s: No domain for class '%s'", "VellAggregate::recordSize", className());
    return 0;
  }
  VellAttribute *a = d->isActive() ? d->findAttribute(nullptr) : nullptr;
  VellDomain *elementDomain = a ? a->domain() : nullptr;
  if (!elementDomain) {
    VELL.error("%s: No attribute for class '%s'", "VellAggregate::recordSize", className());
    return 0;
  }
  return elementDomain->valueSize();
}

int VellAggregate::elementSize() { return recordSize(); }

// Sets the count to n by opening or closing a gap at `index`. An unchanged count returns at once,
// without marking the aggregate as modified. False means that the count is as it was.
bool VellAggregate::size(uint32_t n, int index) {
  if (n == count_) return true;
  // The default position is the tail in both directions: growth adds after the last element, and a
  // cut starts at element n, so that exactly the first n remain.
  if (index == -1) index = n > count_ ? int(count_) : int(n);
  markModified();
  const int width = elementSize();
  if (width <= 0) return false;
  if (n > count_) {
    const uint32_t d = n - count_;
    if (index < 0 || uint32_t(index) > count_) {
      reportBoundsViolation(index, int(count_));
      return false;
    }
    if (capacity_ < n || !buffer_) {
      // Doubling keeps repeated growth cheap. From capacity 0 and n = 5 the candidates are 2, 4
      // and 8; the sum is in 64 bits, so it cannot wrap before clampCapacity cuts it to the limit.
      uint64_t c = 2 * uint64_t(capacity_) + 2;
      while (c < n) c *= 2;
      if (!capacity(clampCapacity(c)) || capacity_ < n) return false;
    }
    // The address is taken only now because capacity() may have replaced the buffer. With 4
    // elements, n = 6 and index 1, elements 1 to 3 move to 3 to 5 and slots 1 and 2 become zero;
    // the ranges overlap, hence memmove.
    uint8_t *at = elementAddress(uint32_t(index));
    std::memmove(at + size_t(d) * width, at, size_t(count_ - uint32_t(index)) * width);
    std::memset(at, 0, size_t(d) * width);
  } else {
    const uint32_t d = count_ - n;
    // The whole cut must lie within the elements. The sum is made in 64 bits, since an index and a
    // length near the 32-bit limit would wrap and pass the test.
    if (index < 0 || uint32_t(index) > count_ || uint64_t(uint32_t(index)) + d > count_) {
      reportBoundsViolation(index, int(count_));
      return false;
    }
    // Cutting the tail (clear() among them) leaves nothing to move.
    if (uint32_t(index) + d != count_) {
      // With 5 elements, n = 3 and index 1, elements 3 and 4 move down to 1 and 2. The bytes
      // beyond the new count keep their old contents, and the capacity stays.
      uint8_t *at = elementAddress(uint32_t(index));
      std::memmove(at, at + size_t(d) * width, size_t(count_ - uint32_t(index) - d) * width);
    }
  }
  count_ = n;
  return true;
}

// Moves the elements to a buffer of exactly n slots. A smaller n drops the elements past it, and n
// = 0 frees the buffer and leaves the count at 0.
bool VellAggregate::capacity(uint32_t n) {
  const uint32_t keep = std::min(count_, n);
  uint8_t *fresh = nullptr;
  if (n != 0) {
    fresh = _allocateElements(n);
    // Without a buffer of the new size the elements stay where they are.
    if (!fresh) return false;
    // The copy must precede the delete below, and it moves raw bytes: references are carried over
    // as they stand, without going through storeReference.
    if (keep && buffer_) std::memcpy(fresh, buffer_, size_t(keep) * elementSize());
  }
  delete[] buffer_;
  buffer_ = fresh;
  capacity_ = n;
  count_ = keep;
  return true;
}

// Passes on each element that refers to an object, unless vellSkipVisited ends the visit first.
// Aggregates of numbers, or without a usable domain, have nothing to follow.
void VellAggregate::visitReferences(VellDomain *domain, VellAggregate *list, int depth,
                                    bool followExternal, bool inTraversal) {
  if (vellSkipVisited(this, list, inTraversal)) return;
  VellAttribute *a = elementAttribute();
  if (!a || !a->isObject()) return;
  for (uint32_t i = 0; i < count_; ++i) {
    vellVisitReferenceValue(this, a, i, domain, list, depth, followExternal, inTraversal);
  }
}

// An index out of range answers the shared null slot instead of a null address. That slot belongs
// to no element, so an address from here does not prove that the element exists.
void *VellAggregate::slotAddress(VellAttribute *, uint32_t index) {
  if (index < count_ && buffer_) return elementAddress(index);
  return vellSharedNullSlot();
}

bool VellAggregate::isAllowed(VellObject *, int) { return true; }

void VellAggregate::add(VellObject *value) { insert(value, -1); }

void VellAggregate::clear() { size(0, -1); }

// The base knows no element layout, so a request for a real buffer is an error, and capacity()
// then fails with the old buffer intact. A class that is to hold elements has to bring its own
// version.
uint8_t *VellAggregate::_allocateElements(uint32_t n) {
  if (n == 0) return nullptr;
  VELL.error(1020, "VellAggregate", "_allocateElements");
  return nullptr;
}

// Called from the constructors of the concrete classes and not from the base constructor, where a
// virtual call would still reach the base version above.
void VellAggregate::allocateInitialBuffer() { buffer_ = _allocateElements(capacity_); }

// Makes room for one more element without changing the count; the caller raises it. Capacities run
// 0, 2, 6, 14 and so on. The last test catches a capacity already at the 32-bit limit, which
// cannot grow.
bool VellAggregate::growForAppend() {
  if (count_ < capacity_ && buffer_) return true;
  return capacity(clampCapacity(2 * uint64_t(capacity_) + 2)) && count_ < capacity_;
}

// Opens a zeroed slot and then fills it. Index -1 appends, and an index equal to the count does
// the same; anything further is reported, so this method leaves no gaps. isAllowed can veto the
// object before anything moves.
void VellAggregate::insert(VellObject *object, int index) {
  if (!isAllowed(object, -1)) return;
  if (index == -1) index = int(count_);
  if (index < 0 || uint32_t(index) > count_) {
    reportBoundsViolation(index, int(count_));
    return;
  }
  if (!size(count_ + 1, index)) return;
  putObject(object, uint32_t(index));
}

// Compares object addresses, whereas addObjectIfAbsent below goes by isEqual and therefore also
// treats an equal but distinct object as present.
void VellAggregate::addIfAbsent(VellObject *object) {
  if (indexOfObject(object) == -1) insert(object, -1);
}

int VellAggregate::indexOfObject(VellObject *object) {
  if (!elementIsObject()) return -1;
  for (uint32_t i = 0; i < count_; ++i) {
    if (getObject(i) == object) return int(i);
  }
  return -1;
}

void VellAggregate::removeAt(uint32_t i) {
  if (i < size()) size(size() - 1, int(i));
}

// Finds the first element that isEqual accepts. `type` must describe both the argument and the
// elements, because it turns their untyped addresses into VellObject pointers. An unresolved
// argument, or elements that are not pointer-sized, match nothing.
int VellAggregate::findObject(void *object, VellTypePtr *type) {
  VellType *t = resolveTypePtr(type);
  VellObject *o = t ? t->castToObject(object) : nullptr;
  if (!o || vellIsUnresolved(o) || elementSize() != int(sizeof(void *))) return -1;
  const bool stored = design() != nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    void **slot = reinterpret_cast<void **>(elementAddress(i));
    // An unresolved element is loaded in place, so a search can change the slot. Outside a design
    // nothing can be loaded, and such an element is passed over, as is one that stays unresolved.
    if (vellIsUnresolved(*slot)) {
      if (!stored || !resolveExternal(slot, elementAttribute(), i) || vellIsUnresolved(*slot)) {
        continue;
      }
    }
    if (!*slot) continue;
    VellObject *e = t->castToObject(*slot);
    if (e && e->isEqual(o, false, false)) return int(i);
  }
  return -1;
}

// Removes every match, searching afresh each time because a removal shifts the later indices. The
// answer is always -1, the result of the final search, and not the place of a removed element.
int VellAggregate::removeObject(void *object, VellTypePtr *type) {
  for (int i = findObject(object, type); i != -1; i = findObject(object, type)) {
    removeAt(uint32_t(i));
  }
  return -1;
}

// Answers the address of the new slot, or null when the object is null or there is no room.
void *VellAggregate::appendObject(void *object, VellTypePtr *) {
  if (!object || !growForAppend()) return nullptr;
  ++count_;
  // A cut leaves old bytes behind the count, so the reused slot may still hold a former pointer.
  // It is nulled before storeReference gets to see it.
  void **slot = reinterpret_cast<void **>(elementAddress(count_ - 1));
  *slot = nullptr;
  storeReference(slot, object);
  return slot;
}

// Answers the index of the equal element or of the new one, and -1 when appending fails. A null
// object answers 0 although nothing is stored, so a 0 alone does not prove that an element is
// there.
int VellAggregate::addObjectIfAbsent(void *object, VellTypePtr *type) {
  if (!object) return 0;
  int i = findObject(object, type);
  if (i != -1) return i;
  return appendObject(object, type) ? int(count_) - 1 : -1;
}

// Compares the stored addresses only: nothing is resolved and isEqual is not asked. Null is never
// found, even if a slot holds it.
int VellAggregate::findPointer(void *p) {
  if (!p || elementSize() != int(sizeof(void *))) return -1;
  for (uint32_t i = 0; i < count_; ++i) {
    if (*reinterpret_cast<void **>(elementAddress(i)) == p) return int(i);
  }
  return -1;
}

int VellAggregate::removePointer(void *p) {
  for (int i = findPointer(p); i != -1; i = findPointer(p)) removeAt(uint32_t(i));
  return -1;
}

void *VellAggregate::appendPointer(void *p) {
  if (!p || !growForAppend()) return nullptr;
  ++count_;
  void **slot = reinterpret_cast<void **>(elementAddress(count_ - 1));
  *slot = p;
  return slot;
}

int VellAggregate::addPointerIfAbsent(void *p) {
  if (!p) return -1;
  int i = findPointer(p);
  if (i != -1) return i;
  return appendPointer(p) ? int(count_) - 1 : -1;
}

// The value -1 stands for "no value" in this family of methods: it is never found, and appendValue
// refuses it. Elements of another width than 32 bits match nothing.
int VellAggregate::findValue(int32_t v) {
  if (v == -1 || elementSize() != int(sizeof(int32_t))) return -1;
  for (uint32_t i = 0; i < count_; ++i) {
    int32_t e;
    std::memcpy(&e, elementAddress(i), sizeof e);
    if (e == v) return int(i);
  }
  return -1;
}

int VellAggregate::removeValue(int32_t v) {
  for (int i = findValue(v); i != -1; i = findValue(v)) removeAt(uint32_t(i));
  return -1;
}

void *VellAggregate::appendValue(int32_t v) {
  if (v == -1 || !growForAppend()) return nullptr;
  ++count_;
  int32_t *slot = reinterpret_cast<int32_t *>(elementAddress(count_ - 1));
  *slot = 0;
  storeValue(this, slot, v);
  return slot;
}

int VellAggregate::appendValueIfAbsent(int32_t v) {
  if (v == -1) return -1;
  int i = findValue(v);
  if (i != -1) return i;
  return appendValue(v) ? int(count_) - 1 : -1;
}

// Adds a zeroed element of whatever width the domain gives, for the caller to fill through the
// returned address.
void *VellAggregate::appendSlot() {
  if (!growForAppend()) return nullptr;
  ++count_;
  uint8_t *slot = elementAddress(count_ - 1);
  std::memset(slot, 0, size_t(elementSize()));
  return slot;
}

// Answers slot i, first lengthening the aggregate to i + 1 elements when needed. If that much room
// cannot be had, the answer is the shared null slot and the count stays.
void *VellAggregate::putSlot(uint32_t i) {
  if (i >= count_) {
    if (i >= capacity_ || !buffer_) {
      // Starting from capacity + 1 lets the doubling work from 0 as well. With capacity 3 and i =
      // 10 the candidates are 8 and 16, and 16 is the first above 10.
      uint64_t c = uint64_t(capacity_) + 1;
      do {
        c *= 2;
      } while (c <= i);
      if (!capacity(clampCapacity(c)) || i >= capacity_) return vellSharedNullSlot();
    }
    const int width = elementSize();
    // Clears the skipped elements along with slot i: with 2 elements and i = 5, slots 2 to 5
    // become zero. Otherwise leftovers of an earlier cut would turn into elements.
    std::memset(elementAddress(count_), 0, size_t(i + 1 - count_) * width);
    count_ = i + 1;
  }
  return elementAddress(i);
}

// ---- The plain bases ----

#define VELL_AGGREGATE_BASE_DEFINE(Class, handle)                                          \
  Class::~Class() = default;                                                               \
  void *Class::operator new(size_t size) { return ::operator new(size); }                  \
  void *Class::operator new(size_t size, VellDesignSection *section, VellDomain *domain) { \
    return newInSection(size, section, domain, &handle);                                   \
  }                                                                                        \
  void *Class::operator new(size_t size, VellDesignSection *section) {                     \
    return newInSection(size, section, nullptr, &handle);                                  \
  }                                                                                        \
  void *Class::operator new(size_t size, VellDesign *design) {                             \
    return newInDesign(size, design, nullptr, &handle);                                    \
  }

// Each class needs its own operator new, since an inherited one would allocate under the parent's
// handle. The macro differs between the classes in the handle alone.
VELL_AGGREGATE_BASE_DEFINE(VellList, vellListType)
VELL_AGGREGATE_BASE_DEFINE(VellSet, vellSetType)
VELL_AGGREGATE_BASE_DEFINE(VellBag, vellBagType)
VELL_AGGREGATE_BASE_DEFINE(VellArray, vellArrayType)
VELL_AGGREGATE_BASE_DEFINE(VellPtrList, vellPtrListType)
VELL_AGGREGATE_BASE_DEFINE(VellPtrSet, vellPtrSetType)
VELL_AGGREGATE_BASE_DEFINE(VellPtrBag, vellPtrBagType)
VELL_AGGREGATE_BASE_DEFINE(VellPtrArray, vellPtrArrayType)
VELL_AGGREGATE_BASE_DEFINE(VellEnumList, vellEnumListType)
VELL_AGGREGATE_BASE_DEFINE(VellEnumSet, vellEnumSetType)
VELL_AGGREGATE_BASE_DEFINE(VellEnumBag, vellEnumBagType)
VELL_AGGREGATE_BASE_DEFINE(VellEnumArray, vellEnumArrayType)

// ---- Pointer bases ----

template <class Plain, bool kStoresNull>
uint8_t *VellPtrAggregate<Plain, kStoresNull>::_allocateElements(uint32_t n) {
  // The trailing parentheses zero the memory, so unused slots start as null pointers. The size is
  // computed in size_t to keep a large count from wrapping in 32 bits.
  if (n == 0) return nullptr;
  return new uint8_t[size_t(n) * sizeof(void *)]();
}

// Overwrites the element at `index`; -1 appends. An index past the end lengthens the aggregate
// first: with 2 elements and index 5 the count becomes 6 and slots 2 to 4 are null. A null object
// is ignored unless kStoresNull is set.
template <class Plain, bool kStoresNull>
void VellPtrAggregate<Plain, kStoresNull>::putObject(void *object, VellTypePtr *, int index) {
  if (!object && !kStoresNull) return;
  if (index < -1) return;
  if (index == -1) index = int(this->count_);
  if (uint32_t(index) >= this->count_ && !this->size(uint32_t(index) + 1, -1)) return;
  this->storeReference(&slots()[index], object);
}

// Same index rules as putObject, but the address is written directly, without storeReference.
template <class Plain, bool kStoresNull>
void VellPtrAggregate<Plain, kStoresNull>::putPointer(void *p, int index) {
  if (!p && !kStoresNull) return;
  if (index < -1) return;
  if (index == -1) index = int(this->count_);
  if (uint32_t(index) >= this->count_ && !this->size(uint32_t(index) + 1, -1)) return;
  slots()[index] = p;
}

// The template bodies are visible in this source alone, so other sources can link only to the
// instances made here. Arrays are the one kind that accepts null, because an empty place in an
// array keeps its index.
template class VellPtrAggregate<VellList, false>;
template class VellPtrAggregate<VellSet, false>;
template class VellPtrAggregate<VellBag, false>;
template class VellPtrAggregate<VellArray, true>;

VellPtrList::VellPtrList(uint32_t n) : VellPtrAggregate(n) { allocateInitialBuffer(); }
VellPtrSet::VellPtrSet(uint32_t n) : VellPtrAggregate(n) { allocateInitialBuffer(); }
VellPtrBag::VellPtrBag(uint32_t n) : VellPtrAggregate(n) { allocateInitialBuffer(); }
VellPtrArray::VellPtrArray(uint32_t n) : VellPtrAggregate(n) { allocateInitialBuffer(); }

bool VellPtrList::isAllowed(VellObject *, int) { return true; }

// Within the list the later elements shift up by one. At or past the end there is nothing to shift
// and putObject takes over, padding with nulls if needed, where insert() would report the index.
void VellPtrList::insertObject(void *object, VellTypePtr *type, int index) {
  if (!object || index < -1) return;
  if (index != -1 && uint32_t(index) < count_) {
    if (size(count_ + 1, index)) storeReference(&slots()[index], object);
    return;
  }
  putObject(object, type, index);
}

void VellPtrList::insertPointer(void *p, int index) {
  if (!p || index < -1) return;
  if (index != -1 && uint32_t(index) < count_) {
    if (size(count_ + 1, index)) slots()[index] = p;
    return;
  }
  putPointer(p, index);
}

// ---- Enumeration bases ----

template <class Plain, bool kStoresNull>
uint8_t *VellEnumAggregate<Plain, kStoresNull>::_allocateElements(uint32_t n) {
  if (n == 0) return nullptr;
  uint8_t *buffer = new uint8_t[size_t(n) * sizeof(int32_t)];
  std::memset(buffer, 0xff, size_t(n) * sizeof(int32_t));  // every element -1
  return buffer;
}

// Here -1 is the empty value, as null is for pointers: lists, sets and bags ignore it, while
// arrays store it. The cast makes `index` count 32-bit elements and not bytes.
template <class Plain, bool kStoresNull>
void VellEnumAggregate<Plain, kStoresNull>::putValue(int32_t v, int index) {
  if (v == -1 && !kStoresNull) return;
  if (index < -1) return;
  if (index == -1) index = int(this->count_);
  if (uint32_t(index) >= this->count_ && !this->size(uint32_t(index) + 1, -1)) return;
  storeValue(this, reinterpret_cast<int32_t *>(this->buffer_) + index, v);
}

template class VellEnumAggregate<VellList, false>;
template class VellEnumAggregate<VellSet, false>;
template class VellEnumAggregate<VellBag, false>;
template class VellEnumAggregate<VellArray, true>;

VellEnumList::VellEnumList(uint32_t n) : VellEnumAggregate(n) { allocateInitialBuffer(); }
VellEnumSet::VellEnumSet(uint32_t n) : VellEnumAggregate(n) { allocateInitialBuffer(); }
VellEnumBag::VellEnumBag(uint32_t n) : VellEnumAggregate(n) { allocateInitialBuffer(); }
VellEnumArray::VellEnumArray(uint32_t n) : VellEnumAggregate(n) { allocateInitialBuffer(); }

// Shifts the later values up when the index lies inside the list; otherwise putValue appends or
// lengthens. The slots are addressed after size(), which may have moved the buffer.
void VellEnumList::insertValue(int32_t v, int index) {
  if (v == -1 || index < -1) return;
  if (index != -1 && uint32_t(index) < count_) {
    if (size(count_ + 1, index)) storeValue(this, reinterpret_cast<int32_t *>(buffer_) + index, v);
    return;
  }
  putValue(v, index);
}

// ---- Registration ----

namespace {

// The memory comes from newInSection, so the object is built with the global placement form, which
// the class's own operator new would hide. A negative n counts as 0; VellAggregate itself takes no
// size.
template <class T, VellTypePtr *handle>
VellObject *createAggregate(VellDesignSection *section, VellDomain *domain, int n) {
  void *memory = newInSection(sizeof(T), section, domain, handle);
  if constexpr (std::is_same_v<T, VellAggregate>) {
    return ::new (memory) T();
  } else {
    return ::new (memory) T(n < 0 ? 0u : uint32_t(n));
  }
}

// The address must really be that of a T. Going through T lets the compiler apply the offset of
// the VellObject base, which a direct cast from void * would skip.
template <class T>
VellObject *castAggregate(void *object) {
  return static_cast<VellObject *>(static_cast<T *>(object));
}

// One class of the table: its type id, node type and the supertypes it
// names (VellObject first, the direct parent last).
struct AggregateClass {
  VellTypePtr *handle;
  int typeId;
  int nodeType;
  // Unused places are null and stand at the end, since describeAggregate stops at the first null.
  VellTypePtr *supers[3];
};

// Each registered handle needs a row here: without one, describeAggregate would return a type with
// no id and no supertypes.
const AggregateClass kAggregateClasses[] = {
    {&vellAggregateType, 700, 20, {&vellObjectType, nullptr, nullptr}},
    {&vellListType, 1100, 0, {&vellObjectType, &vellAggregateType, nullptr}},
    {&vellPtrListType, 1102, 0, {&vellObjectType, &vellAggregateType, &vellListType}},
    {&vellEnumListType, 1103, 0, {&vellObjectType, &vellAggregateType, &vellListType}},
    {&vellSetType, 1200, 0, {&vellObjectType, &vellAggregateType, nullptr}},
    {&vellPtrSetType, 1202, 0, {&vellObjectType, &vellAggregateType, &vellSetType}},
    {&vellEnumSetType, 1203, 0, {&vellObjectType, &vellAggregateType, &vellSetType}},
    {&vellBagType, 1300, 0, {&vellObjectType, &vellAggregateType, nullptr}},
    {&vellPtrBagType, 1302, 0, {&vellObjectType, &vellAggregateType, &vellBagType}},
    {&vellEnumBagType, 1303, 0, {&vellObjectType, &vellAggregateType, &vellBagType}},
    {&vellArrayType, 1400, 0, {&vellObjectType, &vellAggregateType, nullptr}},
    {&vellPtrArrayType, 1402, 0, {&vellObjectType, &vellAggregateType, &vellArrayType}},
    {&vellEnumArrayType, 1403, 0, {&vellObjectType, &vellAggregateType, &vellArrayType}},
};

// Adds the supertypes in table order and the class itself last. For vellPtrListType these are
// VellObject, VellAggregate, VellList and VellPtrList; the last one named in the row, VellList,
// also becomes the immediate parent.
VellType *describeAggregate(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  for (const AggregateClass &c : kAggregateClasses) {
    if (c.handle != handle) continue;
    type->setIdAndKind(c.typeId, c.nodeType);
    VellTypePtr *parent = nullptr;
    for (VellTypePtr *super : c.supers) {
      if (!super) break;
      type->addSuper(handle, super, 0);
      parent = super;
    }
    type->addSuper(handle, handle, 0);
    type->addImmediateSuper(parent);
  }
  return type;
}

// The static belongs to one instantiation, so each class gets a single prototype, made on the
// first call. It comes from plain new and thus lies in no design section.
template <class T, VellTypePtr *handle>
void registerAggregate(VellTypeRegistry &registry, const char *name) {
  // The prototype lives as long as the process, like the registry's types.
  static T *prototype = [] {
    if constexpr (std::is_same_v<T, VellAggregate>) {
      return new T();
    } else {
      return new T(0);
    }
  }();
  registry.registerType(handle, name, int(sizeof(T)), prototype, &createAggregate<T, handle>,
                        &describeAggregate, &castAggregate<T>);
}

}  // namespace

// A further aggregate class needs three things that agree on one handle: the handle itself, a row
// in kAggregateClasses and a line here.
void registerAggregateTypes(VellTypeRegistry &registry) {
  registerAggregate<VellAggregate, &vellAggregateType>(registry, "VellAggregate");
  registerAggregate<VellList, &vellListType>(registry, "VellList");
  registerAggregate<VellPtrList, &vellPtrListType>(registry, "VellPtrList");
  registerAggregate<VellEnumList, &vellEnumListType>(registry, "VellEnumList");
  registerAggregate<VellSet, &vellSetType>(registry, "VellSet");
  registerAggregate<VellPtrSet, &vellPtrSetType>(registry, "VellPtrSet");
  registerAggregate<VellEnumSet, &vellEnumSetType>(registry, "VellEnumSet");
  registerAggregate<VellBag, &vellBagType>(registry, "VellBag");
  registerAggregate<VellPtrBag, &vellPtrBagType>(registry, "VellPtrBag");
  registerAggregate<VellEnumBag, &vellEnumBagType>(registry, "VellEnumBag");
  registerAggregate<VellArray, &vellArrayType>(registry, "VellArray");
  registerAggregate<VellPtrArray, &vellPtrArrayType>(registry, "VellPtrArray");
  registerAggregate<VellEnumArray, &vellEnumArrayType>(registry, "VellEnumArray");
}
