// VellDomain is the run-time description of one type of a schema: an entity,
// a select, an aggregate, a defined or primitive type, or the design type.
// Domains are persistent objects of their schema design.  Activation binds a
// domain to the compiled class of its name (or to the best-fitting compiled
// supertype), gathers every supertype and attribute, and lays out where each
// attribute's value lives: in a compiled slot or in the object's overflow
// block.
//
// Lifecycle: a domain is built while inactive (name, supertypes,
// attributes), then activated once; an active domain is never changed again.
// The run-time lists (all supertypes, subtypes, attributes, layout) are
// filled by activation and owned by the domain; the attribute objects in
// allAttributes() are made by the domain outside any design and freed with
// it.
//
// Single-threaded: activation uses one process-wide stack and visit
// generation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/VellStructure.h"
#include "core/VellType.h"

class VellAttribute;
class VellDesign;
class VellDesignSection;
class VellExtent;
class ListOfVellDomain;
class ListOfVellAttribute;
class ListOfVellRefined;
class typetree;

// Kinds of domains, types and attributes.
enum VellNodeType : int {
  kVellInt = 1,
  kVellFloat = 2,
  kVellBoolean = 3,
  kVellLogical = 4,
  kVellString = 5,
  kVellOid = 6,
  kVellDouble = 7,
  kVellByte = 8,
  kVellShort = 9,
  kVellLong = 10,
  kVellUShort = 11,
  kVellUInt = 12,
  kVellULong = 13,
  kVellChar = 14,
  kVellBinary = 15,
  kVellEnumeration = 16,
  kVellMismatch = 17,  // an attribute whose compiled slot disagrees with its domain
  kVellEntity = 18,
  kVellSelect = 19,
  kVellAggregateKind = 20,
  kVellDesignKind = 21,
  kVellObjectKind = 22,
};

// The class handles of the library's domain, attribute and design classes.
extern VellTypePtr vellDomainType;
extern VellTypePtr vellAttributeType;
extern VellTypePtr vellDesignType;

class VellDomain : public virtual VellStructure {
 public:
  // Activation states.
  enum State : int { kInactive = 0, kMarked = 1, kQueued = 2, kActive = 3 };

  // An inactive domain without name.  Marks its design as a schema design.
  VellDomain();
  // The same with a name (copied into the design) and, when not null, one
  // supertype.
  explicit VellDomain(const char *name, VellDomain *supertype = nullptr);
  // Frees the run-time lists and the attribute objects made for them.
  ~VellDomain() override;

  // Allocation: on the heap (not persistent), in a section (with or without
  // a given domain) or in a design's default data section.
  static void *operator new(size_t size);
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void operator delete(void *memory);
  static void operator delete(void *memory, VellDesignSection *, VellDomain *);
  static void operator delete(void *memory, VellDesignSection *);
  static void operator delete(void *memory, VellDesign *);

  void *mostDerived() override;
  VellTypePtr *typePtr() override;
  // Activates the domain when it is inactive or marked (runs the activation
  // loop); nothing otherwise.
  void activate() override;
  bool activates() const override { return true; }

  // ---- Naming ----
  const char *name() const { return name_; }
  // Needs an inactive domain.  Moves the domain's entry in its design's name
  // table to the new name and marks the design modified.
  void setName(const char *name);
  // The short name from the schema's short-name file; empty when none.
  const std::string &shortName() const { return shortName_; }
  void setShortName(const char *name) { shortName_ = name ? name : ""; }

  // ---- Declared (persistent) lists, made in the domain's section on first use ----
  ListOfVellAttribute *attributes();
  ListOfVellDomain *supertypes();
  // Each needs an inactive domain, marks the design modified and appends.
  void addSupertype(VellDomain *supertype);
  // A new attribute in the domain's section, owned by this domain; answers it
  // (null when refused).
  VellAttribute *addAttribute(const char *name, VellDomain *type);
  // Refused with a warning when the attribute already has an owner.
  void addAttribute(VellAttribute *attribute);
  // Number of declared supertypes / attributes and entry i (null outside).
  int supertypeCount();
  VellDomain *supertype(int index);
  int declaredAttributeCount();
  VellAttribute *declaredAttribute(int index);

  // ---- Run-time lists (filled by activation) ----
  const std::vector<VellAttribute *> &allAttributes() const { return allAttributes_; }
  const std::vector<VellDomain *> &allSupertypes() const { return allSupertypes_; }
  const std::vector<VellDomain *> &subtypes() const { return allSubtypes_; }
  const std::vector<VellDomain *> &directSubtypes() const { return directSubtypes_; }
  const std::vector<VellAttribute *> &layoutAttributes() const { return layoutAttributes_; }
  const std::vector<VellDomain *> &layoutSupertypes() const { return layoutSupertypes_; }

  // ---- Kind ----
  // The cached node type, derived from the first declared supertype when 0;
  // a domain without supertypes reports an error and keeps 0.
  int nodeType();
  // A non-zero code is taken; 0 derives it.
  void setNodeType(int code);
  bool isAggregate() { return nodeType() == kVellAggregateKind; }
  bool isEntity() { return nodeType() == kVellEntity; }
  bool isSelect() { return nodeType() == kVellSelect; }
  bool isActive() const { return state_ == kActive; }
  // The bound type has no cast callback (a value type or enumeration).
  bool isPrimitive() const;
  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  bool isBestFit() const { return bestFit_ != 0; }

  // ---- Type relations ----
  // d is this domain or one of all its supertypes.
  bool isa(VellDomain *d) const;
  // This domain when its name matches, else the first of all supertypes whose
  // name matches ignoring case; null when none.
  VellDomain *findSupertype(const char *name);
  bool isaNamed(const char *name) { return findSupertype(name) != nullptr; }
  bool hasSubtype(VellDomain *d) const;
  VellDomain *findSubtype(const char *name) const;
  bool hasSubtypeNamed(const char *name) const { return findSubtype(name) != nullptr; }

  // ---- Attribute lookup ----
  // Among all attributes, the first whose name matches ignoring case; a null
  // or empty name gives the first; null when there are none.
  VellAttribute *findAttribute(const char *name) const;
  // The same among the declared attributes.
  VellAttribute *findDeclaredAttribute(const char *name);
  // The declared attribute identical to `a` (or to a's source when a lies
  // outside any design); null when none.
  VellAttribute *declaredAttribute(VellAttribute *a);
  // The attribute of all attributes whose source is a's source; a simple
  // domain reports an error and answers null.
  VellAttribute *typeAttribute(VellAttribute *a);
  VellAttribute *findAttributeByDomainName(const char *name) const;
  VellAttribute *findAttributeByDomain(VellDomain *d) const;

  // ---- Object creation (needs an active, class-bound domain) ----
  // The new object's VellObject part, or null.  Without a design the
  // facade's current design is used (none while the facade has no current
  // design: outside any design).
  VellObject *createObject(int arg = 0);
  VellObject *createObject(VellDesign *design, int arg);
  VellObject *createObjectIn(VellDesignSection *section, int arg);

  // ---- Layout (valid once active) ----
  VellTypePtr *boundType() const { return boundType_; }
  int overflowSize() const { return overflowSize_; }
  int blockUnit() const { return blockUnit_; }
  // Bytes one value of this domain takes in a slot.
  int valueSize() const { return valueSize_; }
  void setValueSize(int size) { valueSize_ = size; }

  // ---- Flags (a change on a stored domain sets its design's
  // schema-flags-changed mark) ----
  bool isComplex() const { return complex_ != 0; }
  void setComplex(bool flag);
  bool isAbstract() const { return abstract_ != 0; }
  void setAbstract(bool flag);

  // ---- Exchange-layer data, kept opaque here ----
  ListOfVellRefined *refinements() const { return refinements_; }
  void setRefinements(ListOfVellRefined *list) { refinements_ = list; }
  ::typetree *typetree() const { return typetree_; }
  void setTypetree(::typetree *tree) { typetree_ = tree; }

  // Head of the domain's list of extents (kept by the extent operations).
  VellExtent *firstExtent() const { return firstExtent_; }
  void setFirstExtent(VellExtent *extent) { firstExtent_ = extent; }

  // Registers the library's domain class with `registry` (part of the
  // library's class table).
  static void registerClass(VellTypeRegistry &registry);

 private:
  friend class VellDomainActivation;
  friend class VellDomainDescription;

  bool assertActive(const char *what);
  bool assertInactive();
  VellObject *createChecked(VellDesign *design, VellDesignSection *section, bool inSection,
                            int arg);
  void markSchemaFlagsChanged();

  // Persistent fields.
  char *name_ = nullptr;
  ListOfVellDomain *listOfSuper_ = nullptr;
  ListOfVellAttribute *listOfAttribute_ = nullptr;

  // Run-time fields.
  int state_ = kInactive;
  uint8_t bestFit_ = 0;
  int nodeType_ = 0;
  VellTypePtr *boundType_ = nullptr;
  std::vector<VellDomain *> allSupertypes_;
  std::vector<VellDomain *> allSubtypes_;
  std::vector<VellDomain *> directSubtypes_;
  std::vector<VellAttribute *> allAttributes_;  // owned
  std::vector<VellAttribute *> layoutAttributes_;
  std::vector<VellDomain *> layoutSupertypes_;
  int overflowSize_ = 0;
  int blockUnit_ = 0;
  int valueSize_ = static_cast<int>(sizeof(void *));
  uint8_t complex_ = 0;
  uint8_t abstract_ = 0;
  ListOfVellRefined *refinements_ = nullptr;
  ::typetree *typetree_ = nullptr;
  std::string shortName_;
  int visitGeneration_ = 0;
  VellExtent *firstExtent_ = nullptr;
  // Holds the name of a domain outside any design.
  std::string heapName_;
  // Bit 0: the supertype list, bit 1: the attribute list was made outside
  // any design and is the domain's to free.
  uint8_t ownedLists_ = 0;
};

// The library class table's step for VellDomain.
void registerDomainType(VellTypeRegistry &registry);

// The registry's binding of a class to its domain: the domain of the type's
// name in the type's schema design, generated there (filled from the type and
// activated) when the design has none.  Null when no schema design can be
// had.
VellDomain *vellFindTypeDomain(VellType *type);
// The schema design that holds (or will hold) the type's domain, or null.
VellDesign *vellFindTypeSchemaDesign(VellType *type);
// Installs the two above (and the section and name helpers) into the
// registry's hooks, keeping the hooks other layers installed.
void vellInstallDomainHooks(VellTypeRegistry &registry);

// Whether the type was made for a schema-only enumeration domain (such types
// stand for that one domain only).
bool vellIsDomainMadeType(const VellType *type);
