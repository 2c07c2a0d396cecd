// VellObject is the root of every persistent object: designs, domains,
// attributes, aggregates, select values and every schema class.  It knows
// where it lives (its extent, and through it its section, design and
// domain), carries its OID handle, a chain of managers, the mark of the last
// traversal that visited it and, for entities with overflow attributes, the
// overflow block in its design's storage.
//
// Its twenty virtual operations give generic access to any attribute of any
// object by VellAttribute; the typed get and put family below is built on
// getValue and putValue.  An object-valued slot may hold the unresolved
// marker (core/VellMarker.h); the readers here resolve it through the
// object's VellExternal records before answering, and never hand the marker
// to a caller.
//
// Objects are made inside a design by the allocation forms of
// core/VellPlacement.h; an object made with plain new is not persistent.
// A design owns its objects; references are raw pointers.  Single-threaded:
// getValue answers pointers into static cells that the next get overwrites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/BINARY.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"

class VellAggregate;
class VellAttribute;
class VellDesign;
class VellDesignSection;
class VellDomain;
class VellExtent;
class VellExternal;
class VellManager;
class ListOfVellObject;

extern VellTypePtr vellObjectType;

// The OID index lives above this file; objects reach
// it through these hooks.  Without them OIDs are kept on the objects only.
struct VellOidHooks {
  // Drops `oid` of `design`'s table.
  void (*remove)(VellDesign *design, uint32_t oid) = nullptr;
  // Enters `object` under `oid` in `design`'s table; false when another
  // object already holds the handle there.
  bool (*enter)(VellDesign *design, uint32_t oid, VellObject *object) = nullptr;
  // A fresh handle from `design`'s allocator (0 when none can be had).
  uint32_t (*fresh)(VellDesign *design) = nullptr;
};
const VellOidHooks &vellOidHooks();
void setVellOidHooks(const VellOidHooks &hooks);

// Declares, for one value type, the six typed accessors: get by index (of
// the first attribute), by attribute name and by attribute; put the same.
// Name forms report error 1001 for a name the domain lacks.
#define VELL_TYPED_ACCESS(Name, T, PutT)                        \
  T get##Name(uint32_t index = 0);                              \
  T get##Name(const char *name, uint32_t index);                \
  T get##Name(VellAttribute *attribute, uint32_t index);        \
  bool put##Name(PutT value, uint32_t index = 0);               \
  bool put##Name(PutT value, const char *name, uint32_t index); \
  bool put##Name(PutT value, VellAttribute *attribute, uint32_t index);

class VellObject {
 public:
  // All fields zero; joins the extent of a pending placement made for this
  // very address (core/VellPlacement.h), else stays outside any design.
  VellObject();
  // The same; no field is taken from `other`.  Copying a persistent object
  // into a persistent object of another domain warns (1039).
  VellObject(const VellObject &other);
  VellObject &operator=(const VellObject &) = delete;

  // ---- The twenty virtual operations, in slot order ----

  // 1. The start of the full object.
  virtual void *mostDerived() { return this; }
  // 2. The class's static handle.
  virtual VellTypePtr *typePtr() { return &vellObjectType; }
  // 3. Leaves the extent, deletes the manager chain.
  virtual ~VellObject();
  // 4. The attribute whose slot lies at the address; the base reports an
  // invalid method (severity 3) and answers null.
  virtual VellAttribute *getAttribute(void *slotAddress);
  // 5. The domain's attribute of that name (ignoring case; null or empty:
  // the first).  No domain: an ad-hoc error and null.
  virtual VellAttribute *getAttribute(const char *name);
  // 6. count().
  virtual uint32_t size() { return count(); }
  // 7. Aggregates resize; the base reports an invalid method, false.
  virtual bool size(uint32_t n, int index);
  // 8, 9. The base reports an invalid method and answers 1 / false.
  virtual uint32_t capacity();
  virtual bool capacity(uint32_t n);
  // 10. The instance size of the class.
  virtual int recordSize();
  // 11. 1 (aggregates: their element count).
  virtual uint32_t count() { return 1; }
  // 12. Prints the object on standard output (see the .cpp for the form).
  virtual void display();
  // 13. Identity.
  virtual bool isEqual(VellObject *other, bool, bool) { return other == this; }
  // 14. Appends the objects of `domain` this object refers to; base: none.
  virtual void visitReferences(VellDomain *domain, VellAggregate *list, int depth,
                               bool followExternal, bool inTraversal);
  // 15. Post-load hook; base: nothing.
  virtual void activate() {}
  // Whether activate() does anything for this class.  A class that overrides
  // activate() overrides this to answer true: a design's activation passes
  // over the extents whose objects answer false without fetching each of
  // them, which on a large design costs more than all the rest of it.
  virtual bool activates() const { return false; }
  // 16. The base reports an invalid method and answers null.
  virtual void *data();
  // 17. The base reports an invalid method and answers the shared null slot.
  virtual void *slotAddress(VellAttribute *attribute, uint32_t index);
  // 18. The attribute's bound slot type; no attribute: an ad-hoc error and
  // the null type handle.
  virtual VellTypePtr *slotType(VellAttribute *attribute, uint32_t index);
  // 19. Reads (attribute, index) as a value of `type`: *out points to the
  // value (a cell holding the VellObject part for object types), valid until
  // the next get.  False (and *out null) when there is no such slot, the
  // reference cannot be resolved or the value cannot be converted.
  virtual bool getValue(VellAttribute *attribute, uint32_t index, void **out, VellTypePtr *type);
  // 20. Stores the value at `value` of type `valueType` into (attribute,
  // index), growing an aggregate to hold the index.  For object-typed slots
  // `value` is the object itself (of `valueType`), a VellExternal record (a
  // copy is attached and the slot becomes unresolved) or null.  Marks the
  // design modified first, also when the store fails.  False when nothing
  // was stored.
  virtual bool putValue(VellAttribute *attribute, uint32_t index, void *value,
                        VellTypePtr *valueType);

  // ---- Where the object lives ----
  const char *className();
  // The extent's domain; outside a design the class type's domain.
  VellDomain *domain();
  VellDesign *design() const;
  VellDesignSection *section() const;
  VellExtent *extent() const { return extent_; }
  bool isPersistent() const { return extent_ != nullptr; }
  VellObject *previousInExtent() const { return previousInExtent_; }
  VellObject *nextInExtent() const { return nextInExtent_; }
  // Moves the object to `extent` (null: out of any design): resets the visit
  // mark, keeps both designs' modified flags and re-enters the OID when the
  // design changes (a clash is error 1032 and a fresh OID).
  void setExtent(VellExtent *extent);

  uint32_t oid() const { return oid_; }
  // Re-enters a persistent object's OID in its design's index.
  void setOid(uint32_t handle);
  int32_t instanceNumber() const { return instanceNumber_; }
  void setInstanceNumber(int32_t n) { instanceNumber_ = n; }
  uint16_t visitMark() const { return visitMark_; }
  void setVisitMark(uint16_t mark) { visitMark_ = mark; }
  void *overflowBlock() const { return overflowBlock_; }
  void setOverflowBlock(void *block) { overflowBlock_ = block; }

  // ---- Type tests ----
  // The domain is `d` or one of its subtypes.
  bool isa(VellDomain *d);
  // The domain or one of its supertypes has that name (ignoring case).
  bool isa(const char *name);
  // The class type is, or derives from, the type of `handle`.
  bool isKindOf(VellTypePtr *handle);
  // All attributes of the domain, inherited ones included (null without a
  // domain).
  const std::vector<VellAttribute *> *attributes();

  // ---- Modification ----
  // Sets the modified flag of the design of a persistent object.
  void markModified();
  // markModified, then stores `value` into the pointer slot.
  void storeReference(void *slot, void *value);

  // ---- References ----
  // The object in one of this object's object-valued slots, resolving the
  // marker first; null when it cannot be resolved.
  VellObject *resolveSlot(void *slot);
  // Resolves the marker in `slot` of (attribute, index) through the external
  // records: true when the slot holds a resolved reference afterwards.
  bool resolveExternal(void *slot, VellAttribute *attribute, uint32_t index);
  // Object-valued attribute of a persistent object whose slot holds the
  // marker or an object of another design / only the marker.
  bool isExternalRef(VellAttribute *attribute, uint32_t index);
  bool isExternalRef(const char *name, uint32_t index);
  bool isUnresolved(VellAttribute *attribute, uint32_t index);
  bool isUnresolved(const char *name, uint32_t index);
  // Resolves every reference of this object (deep: of everything reached,
  // inside one traversal, each object once).
  void resolveReferences(bool deep);
  // Appends to `list` (made when null) the objects of `domain` (null: the
  // list's element domain) this object refers to, `depth` levels deep.
  ListOfVellObject *findObjects(VellDomain *domain, ListOfVellObject *list, int depth,
                                bool followExternal);
  ListOfVellObject *findObjects(ListOfVellObject *list, int depth, bool followExternal);
  // The objects of `design` (null: this object's) of `domain` (null: every
  // structure) that refer to this object, through `attribute` or any.  Null
  // with an error for a non-entity domain or inside a traversal.
  ListOfVellObject *usedin(VellDesign *design, VellDomain *domain, VellAttribute *attribute,
                           ListOfVellObject *list);
  ListOfVellObject *usedin(VellDomain *domain, VellAttribute *attribute, ListOfVellObject *list);
  // The same search, appending the attributes through which they refer.
  ListOfVellObject *usedinAttributes(VellDesign *design, VellDomain *domain,
                                     VellAttribute *attribute, ListOfVellObject *list);
  ListOfVellObject *usedinAttributes(VellDomain *domain, VellAttribute *attribute,
                                     ListOfVellObject *list);
  // Moves this object, and with depth > 0 what findObjects reaches at
  // depth - 1, into `design`'s data section.  Answers true.
  bool moveToDesign(VellDesign *design, int depth, bool followExternal);

  // ---- Managers ----
  VellManager *managers() const { return managers_; }
  // The first manager of that kind, or null.
  VellManager *findManager(int kind) const;
  // Appends at the end of the chain (the object owns it from now on).
  void addManager(VellManager *manager);
  // Unlinks and deletes the first manager of that kind.
  void removeManager(int kind);
  // Attaches the record (null object or record: nothing), making the
  // external manager on demand; the record is owned by the object.
  void addExternal(VellExternal *record);
  // The record for (attribute, index), or null.
  VellExternal *findExternal(VellAttribute *attribute, uint32_t index);

  // ---- Typed get and put family ----
  VELL_TYPED_ACCESS(Object, VellObject *, VellObject *)
  VELL_TYPED_ACCESS(Float, float, double)
  VELL_TYPED_ACCESS(Boolean, VellBoolean, VellBoolean)
  VELL_TYPED_ACCESS(Logical, VellLogical, VellLogical)
  VELL_TYPED_ACCESS(OID, VellOID, VellOID)
  VELL_TYPED_ACCESS(String, const char *, const char *)
  VELL_TYPED_ACCESS(Byte, uint8_t, uint8_t)
  VELL_TYPED_ACCESS(Char, int8_t, int8_t)
  VELL_TYPED_ACCESS(Double, double, double)
  VELL_TYPED_ACCESS(Integer, int32_t, int32_t)
  VELL_TYPED_ACCESS(Long, int32_t, int32_t)
  VELL_TYPED_ACCESS(Short, int16_t, int16_t)
  VELL_TYPED_ACCESS(UInt, uint32_t, uint32_t)
  VELL_TYPED_ACCESS(ULong, uint32_t, uint32_t)
  VELL_TYPED_ACCESS(UShort, uint16_t, uint16_t)
  VELL_TYPED_ACCESS(Binary, BINARY, const BINARY &)

  // Allocation forms (see core/VellPlacement.h).
  // Inline beside its delete, so that the pair is seen as one.
  static void *operator new(size_t size) { return ::operator new(size); }
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void operator delete(void *memory) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesignSection *, VellDomain *) {
    ::operator delete(memory);
  }
  static void operator delete(void *memory, VellDesignSection *) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesign *) { ::operator delete(memory); }

 protected:
  // Reports "<what>: Invalid method on '<class>' object." (severity 3).
  void invalidMethod(const char *what);
  // The attribute of this object's domain that `attribute` stands for.
  VellAttribute *mapAttribute(VellAttribute *attribute);

 private:
  friend class VellExtent;

  VellAttribute *namedAttribute(const char *name);
  void place();

  VellManager *managers_ = nullptr;
  VellExtent *extent_ = nullptr;
  VellObject *previousInExtent_ = nullptr;
  VellObject *nextInExtent_ = nullptr;
  uint32_t oid_ = 0;
  int32_t instanceNumber_ = 0;
  uint16_t visitMark_ = 0;
  void *overflowBlock_ = nullptr;
};

#undef VELL_TYPED_ACCESS

// The shared slot that answers for a slot that does not exist: zeroed before
// every answer, so it never shows what a caller wrote into it.  Stores into
// it are refused (putValue answers false).
void *vellSharedNullSlot();
bool vellIsSharedNullSlot(const void *slot);

// Prints a persistent object in the working text format (the server's
// printer, installed by the exchange layer).  Without one, display() prints
// persistent objects in the plain form as well.
using VellObjectPrinter = void (*)(VellObject *object);
void setVellObjectPrinter(VellObjectPrinter printer);
// object->display(), or "<NULL>\n" on standard output for null.
void vellDisplay(VellObject *object);

// Registers VellObject with the registry (library table order) and installs
// the object layer's hooks into the registry and the value types.
void registerObjectType(VellTypeRegistry &registry);
