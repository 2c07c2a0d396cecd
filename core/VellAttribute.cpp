/*
 * Finds where one attribute's value lies in an object and decides which type that value is read
 * as. slotAddress() gives the place, in the object itself or in its overflow block, while
 * slotType() and nodeType() weigh the domain against the compiled type in varInfo_; getObject()
 * joins the two through castValue(). Both type answers are worked out on first use and then kept.
 * The optional flag and defined type are read through source(), so a copy follows the attribute it
 * came from. The closing part registers the class, using one prototype object to describe its
 * layout.
 */
#include "core/VellAttribute.h"

#include <cstring>
#include <new>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellValueTypes.h"

VellTypePtr vellAttributeType;

namespace {

// Decides whether a refinement record redeclares its attribute as derived;
// the records belong to the exchange layer, which installs the test.
bool (*derivedTest)(VellRefined *record) = nullptr;

const char *orNone(const char *text) { return text && *text ? text : "<none>"; }

}  // namespace

// Replaces the test used so far. While none is installed, isDerived() answers false even for an
// attribute with a refinement record.
void vellSetRefinementDerivedTest(bool (*test)(VellRefined *record)) { derivedTest = test; }

VellAttribute::VellAttribute() = default;

VellAttribute::VellAttribute(const char *name, VellDomain *domain) {
  setName(name);
  domain_ = domain;
}

VellAttribute::VellAttribute(VellAttribute *source, VellDomain *owner) {
  setName(source->name());
  domain_ = source->domain();
  owner_ = owner;
  // Takes the source's own source, so a copy of a copy refers straight to the first attribute and
  // not to a chain of copies.
  source_ = source->source();
  slotType_ = source->slotType_;
}

VellAttribute::~VellAttribute() = default;

void *VellAttribute::operator new(size_t size) { return ::operator new(size); }
void *VellAttribute::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellAttributeType);
}
void *VellAttribute::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellAttributeType);
}
void *VellAttribute::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellAttributeType);
}
void VellAttribute::operator delete(void *memory) { ::operator delete(memory); }
// C++ calls these extra forms only when a constructor throws after the placement new with the same
// parameters; without them that memory would not be released.
void VellAttribute::operator delete(void *memory, VellDesignSection *, VellDomain *) {
  ::operator delete(memory);
}
void VellAttribute::operator delete(void *memory, VellDesignSection *) {
  ::operator delete(memory);
}
void VellAttribute::operator delete(void *memory, VellDesign *) { ::operator delete(memory); }

void *VellAttribute::mostDerived() { return this; }
VellTypePtr *VellAttribute::typePtr() { return &vellAttributeType; }

void VellAttribute::setName(const char *name) {
  markModified();
  if (design()) {
    name_ = const_cast<char *>(copyIntoDesign(this, name));
  } else {
    // The pointer is taken again after the assignment because the string may have moved its
    // characters. A null name leaves name_ null, not empty.
    heapName_ = name ? name : "";
    name_ = name ? &heapName_[0] : nullptr;
  }
}

// Null when the reference stays unresolved; domain_ keeps it, so a later call tries again.
VellDomain *VellAttribute::domain() {
  if (vellIsUnresolved(domain_)) {
    resolveSlot(reinterpret_cast<void **>(&domain_));
    if (vellIsUnresolved(domain_)) return nullptr;
  }
  return domain_;
}

void VellAttribute::setDomain(VellDomain *domain) {
  markModified();
  domain_ = domain;
  // Zero means "not worked out", so the next nodeType() compares against the new domain.
  nodeType_ = 0;
}

bool VellAttribute::isOptional() { return source()->optional_ != 0; }

// The flag is written to the source, where isOptional() reads it, and mirrored here. The source's
// design is told only of a real change.
void VellAttribute::setOptional(bool flag) {
  VellAttribute *declared = source();
  bool changed = (declared->optional_ != 0) != flag;
  declared->optional_ = flag ? 1 : 0;
  optional_ = declared->optional_;
  if (!changed) return;
  if (VellDesign *design = declared->design()) design->setSchemaFlagsChanged(true);
}

VellDefType *VellAttribute::definedType() { return source()->definedType_; }

bool VellAttribute::isDerived() {
  if (!refined_) return false;
  return derivedTest ? derivedTest(refined_) : false;
}

VellTypePtr *VellAttribute::slotType() {
  if (slotType_) return slotType_;
  // A compiled slot whose type disagrees with the domain holds values of its
  // own type: storing the domain's type there could overrun it.
  if (varInfo_ && varInfo_->type && nodeType() == kVellMismatch) {
    slotType_ = varInfo_->type;
    return slotType_;
  }
  VellDomain *d = domain();
  if (!d) {
    VELL.error("Attribute %s.%s has no domain\n", orNone(owner_ ? owner_->name() : nullptr),
               orNone(name_));
    return nullptr;
  }
  slotType_ = d->boundType();
  return slotType_;
}

// An overflow value needs an object in a design that has an overflow block; otherwise the answer
// is null.
void *VellAttribute::slotAddress(VellObject *object) {
  if (!object) return nullptr;
  char *base = reinterpret_cast<char *>(object);
  if (overflow_) {
    if (!object->design()) {
      VELL.warning("Attempt to find overflow attribute of a non-persistent object");
      return nullptr;
    }
    char *block = static_cast<char *>(object->overflowBlock());
    if (!block) return nullptr;
    // A bit string cannot live in raw block storage: its slot holds one that
    // the design owns, made on first use.
    if (isBinary()) {
      BINARY *bits = nullptr;
      std::memcpy(&bits, block + offset_, sizeof bits);
      if (!bits) {
        bits = object->design()->newStoredBinary();
        std::memcpy(block + offset_, &bits, sizeof bits);
      }
      // The answer is the BINARY itself, not the address of the block's pointer to it. As that
      // pointer was written back, later calls give the same one.
      return bits;
    }
    return block + offset_;
  }
  return base + offset_;
}

VellObject *VellAttribute::getObject(VellObject *object) {
  void **slot = static_cast<void **>(slotAddress(object));
  if (!slot || !*slot) return nullptr;
  if (vellIsUnresolved(*slot)) {
    VELL.warning("What to do with an external reference?\n");
    // Handed back uncast, so callers must check for an unresolved reference before using the
    // result as an object.
    return static_cast<VellObject *>(*slot);
  }
  return castValue(*slot);
}

VellObject *VellAttribute::castValue(void *pointer) {
  VellType *type = resolveTypePtr(slotType());
  return type ? type->castToObject(pointer) : nullptr;
}

VellAttribute *VellAttribute::inDomain(VellDomain *d) {
  if (!d) return nullptr;
  if (!design() && owner_ == d) return this;
  return d->typeAttribute(this);
}

int VellAttribute::domainNodeType() {
  VellDomain *d = domain();
  return d ? d->nodeType() : 0;
}

// With domain code 5, a compiled type of code 5 gives 5 and one of code 7 gives kVellMismatch; a
// compiled code of 0 or kVellObjectKind raises no conflict and leaves 5. A result of 0 is worked
// out again on the next call.
int VellAttribute::nodeType() {
  if (nodeType_ != 0) return nodeType_;
  int d = domainNodeType();
  int code = d;
  if (varInfo_ && varInfo_->type) {
    VellType *type = resolveTypePtr(varInfo_->type);
    int k = type ? type->nodeType() : 0;
    // A class whose domain was never bound has no code of its own yet; its
    // domain's code stands in for it.
    if (k == 0 && type && type->domain()) k = type->domain()->nodeType();
    if (k != 0 && k != d && k != kVellObjectKind) code = kVellMismatch;
  }
  nodeType_ = code;
  return nodeType_;
}

// ---- Registration ----

namespace {

VellObject *createAttribute(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellAttribute), section, domain, &vellAttributeType);
  // The global form is named because the class's own operator new overloads hide the standard one
  // that takes an address.
  return ::new (memory) VellAttribute();
}

// The pointer must be to the start of a VellAttribute; the conversion on return then adjusts it to
// the VellObject part.
VellObject *castAttribute(void *object) { return static_cast<VellAttribute *>(object); }

VellAttribute *attributePrototype = nullptr;

}  // namespace

class VellAttributeDescription {
 public:
  // Needs attributePrototype to be set. Offsets are measured on that live object: a VellStructure
  // part starting 8 bytes in would give 8, one at the start 0.
  static VellType *describe(VellTypePtr *handle) {
    VellType *type = resolveTypePtr(handle);
    VellAttribute *p = attributePrototype;
    char *start = static_cast<char *>(p->mostDerived());
    int structureOffset =
        static_cast<int>(reinterpret_cast<char *>(static_cast<VellStructure *>(p)) - start);
    type->setIdAndKind(620, 0);
    type->addSuper(handle, &vellObjectType, structureOffset);
    type->addSuper(handle, &vellStructureType, structureOffset);
    type->addSuper(handle, handle, 0);
    type->addVirtualImmediateSuper(&vellStructureType);
    type->addAttribute(&vellStringType, "name", &p->name_);
    type->addAttribute(&vellDomainType, "domain", &p->domain_);
    return type;
  }
};

void VellAttribute::registerClass(VellTypeRegistry &registry) {
  // Made before registerType(), which receives it, and reused if registration runs again.
  if (!attributePrototype) attributePrototype = new VellAttribute();
  registry.registerType(&vellAttributeType, "VellAttribute",
                        static_cast<int>(sizeof(VellAttribute)), attributePrototype,
                        createAttribute, VellAttributeDescription::describe, castAttribute);
}

void registerAttributeType(VellTypeRegistry &registry) { VellAttribute::registerClass(registry); }
