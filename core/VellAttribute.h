// VellAttribute is one attribute of a VellDomain: its name and its domain
// (persistent), and, once its owner is active, where its value lives in an
// object (a compiled slot at an offset from the VellObject part, or an
// offset in the object's overflow block).  Declared attributes are objects
// of the schema design; the attributes in a domain's allAttributes() are
// copies made by activation outside any design, each naming the declared
// attribute it stands for as its source.
#pragma once

#include <cstdint>
#include <string>

#include "core/VellStructure.h"
#include "core/VellType.h"

class VellDomain;
class VellDesign;
class VellDesignSection;
class VellDefType;
class VellRefined;

class VellAttribute : public virtual VellStructure {
 public:
  VellAttribute();
  // The name is copied into the attribute's design (the heap when none).
  VellAttribute(const char *name, VellDomain *domain);
  // The copy that activation makes for `owner` outside any design: same
  // name and domain, `source` as its source, slot type taken over.
  VellAttribute(VellAttribute *source, VellDomain *owner);
  ~VellAttribute() override;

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

  const char *name() const { return name_; }
  // Copied into the attribute's design.
  void setName(const char *name);
  // The attribute's type; an unresolved reference is resolved first, null
  // when it cannot be.
  VellDomain *domain();
  // Sets the persistent domain field (marks the design modified).
  void setDomain(VellDomain *domain);
  VellDomain *owner() const { return owner_; }
  void setOwner(VellDomain *owner) { owner_ = owner; }
  // The declared attribute this one stands for (itself when declared).
  VellAttribute *source() { return source_ ? source_ : this; }
  void setSource(VellAttribute *source) { source_ = source; }
  int offset() const { return offset_; }
  void setOffset(int offset) { offset_ = offset; }
  bool isOverflow() const { return overflow_ != 0; }
  void setOverflow(bool flag) { overflow_ = flag ? 1 : 0; }
  VellVarInfo *varInfo() const { return varInfo_; }
  void setVarInfo(VellVarInfo *info) { varInfo_ = info; }

  // The source's flag.  Setting it on a stored attribute sets its design's
  // schema-flags-changed mark.
  bool isOptional();
  void setOptional(bool flag);
  VellDefType *definedType();
  void setDefinedType(VellDefType *type) { definedType_ = type; }
  VellRefined *refinement() const { return refined_; }
  void setRefinement(VellRefined *record) { refined_ = record; }
  // Redeclared as derived: a refinement record without a usable new domain.
  bool isDerived();

  // The attribute's own slotType() and slotAddress(object) sit beside the
  // object operations of the same names, which still apply to the attribute
  // as a stored object.
  using VellStructure::slotAddress;
  using VellStructure::slotType;

  // The bound type handle of the attribute's domain, bound on first call;
  // an attribute without domain reports an error and answers null.
  VellTypePtr *slotType();
  void setSlotType(VellTypePtr *type) { slotType_ = type; }
  // Where the attribute's value lives in `object`; null (with a warning) for
  // an overflow attribute of an object outside any design.
  void *slotAddress(VellObject *object);
  // The reference in `object`'s slot as a VellObject part; null stays null;
  // the unresolved marker is answered unchanged after a warning.
  VellObject *getObject(VellObject *object);
  // The slot type's castToObject of `pointer`.
  VellObject *castValue(void *pointer);
  // This attribute when it lies outside any design and `d` owns it, else d's
  // typeAttribute of it.
  VellAttribute *inDomain(VellDomain *d);

  // Node-type predicates on the attribute's domain.
  int domainNodeType();
  bool isObject() { return domainNodeType() > 17; }
  bool isSimple() { return domainNodeType() <= 16; }
  bool isBinary() { return domainNodeType() == 15; }
  bool isString() { return domainNodeType() == 5; }
  bool isLogical() { return domainNodeType() == 4; }
  bool isBoolean() { return domainNodeType() == 3; }
  bool isDouble() { return domainNodeType() == 7; }
  bool isFloat() { return domainNodeType() == 2; }
  bool isInteger() { return domainNodeType() == 1; }
  // The domain's code, or 17 when the compiled slot's type disagrees with it
  // (cached).
  int nodeType();

  static void registerClass(VellTypeRegistry &registry);

 private:
  friend class VellAttributeDescription;

  // Persistent fields.
  char *name_ = nullptr;
  VellDomain *domain_ = nullptr;

  // Run-time fields.
  VellDomain *owner_ = nullptr;
  VellAttribute *source_ = nullptr;
  uint8_t overflow_ = 0;
  int offset_ = 0;
  VellTypePtr *slotType_ = nullptr;
  VellVarInfo *varInfo_ = nullptr;
  int nodeType_ = 0;
  uint8_t optional_ = 0;
  VellDefType *definedType_ = nullptr;
  VellRefined *refined_ = nullptr;
  // Holds the name of an attribute outside any design, whose text has no
  // design storage to live in.
  std::string heapName_;
};

// The library class table's step for VellAttribute.
void registerAttributeType(VellTypeRegistry &registry);

// Installs the exchange layer's test of whether a refinement record
// redeclares its attribute as derived (no test: never derived).
void vellSetRefinementDerivedTest(bool (*test)(VellRefined *record));
