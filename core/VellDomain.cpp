#include "core/VellDomain.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDictionary.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellNames.h"
#include "core/VellPlacement.h"
#include "core/VellStack.h"
#include "core/VellUnion.h"

VellTypePtr vellDomainType;

namespace {

// One visit generation for every activation walk of the process.
int visitGeneration = 0;

int nextGeneration() { return ++visitGeneration; }

// Bounds every recursion over supertype lists: a schema file may describe a
// cycle, which is reported instead of being followed for ever.
constexpr int kMaxSupertypeDepth = 256;

bool namesMatch(const char *a, const char *b) { return compareNoCase(a, b) == 0; }

}  // namespace

// The process-wide activation loop.  Domains reached while the loop runs are
// pushed onto the running stack rather than starting a loop of their own.
class VellDomainActivation {
 public:
  static void activate(VellDomain *domain) {
    if (domain->state_ != VellDomain::kInactive && domain->state_ != VellDomain::kMarked) return;
    enqueue(domain);
    if (running_) return;
    running_ = true;
    // Phase one runs for every entry, the stack growing meanwhile; then
    // phase two for every entry in stack order.  Whatever phase two itself
    // reaches is taken up by a further round, so nothing stays half done.
    int first = 0;
    while (first < stack_.count()) {
      int end = first;
      for (; end < stack_.count(); ++end) phaseOne(static_cast<VellDomain *>(stack_.at(end)));
      for (int i = first; i < end; ++i) phaseTwo(static_cast<VellDomain *>(stack_.at(i)));
      first = end;
    }
    while (stack_.count() > 0) stack_.pop();
    running_ = false;
  }

  // The value size a domain will have once active: what phase two gives it,
  // worked out ahead for domains still waiting in the same loop.
  static int valueSizeOf(VellDomain *domain);
  // What an overflow attribute takes in the block.
  static int blockSizeOf(VellAttribute *attribute);

 private:
  static void enqueue(VellDomain *domain) {
    if (domain->state_ != VellDomain::kInactive && domain->state_ != VellDomain::kMarked) return;
    domain->state_ = VellDomain::kQueued;
    stack_.push(domain);
  }

  static bool buildAllSupertypes(VellDomain *d, VellDomain *s, int generation, int depth);
  static bool buildLayoutSupertypes(VellDomain *d, VellDomain *s, int generation, int depth);
  static void phaseOne(VellDomain *d);
  static void phaseTwo(VellDomain *d);
  static void bindBestFit(VellDomain *d);
  static VellTypePtr *makeEnumerationType(VellDomain *d);

  static VellStack stack_;
  static bool running_;
};

VellStack VellDomainActivation::stack_;
bool VellDomainActivation::running_ = false;

int VellDomainActivation::valueSizeOf(VellDomain *domain) {
  if (!domain) return 0;
  if (domain->isActive() || domain->boundType_) {
    VellType *type = resolveTypePtr(domain->boundType_);
    if (!type) return domain->valueSize_;
    return type->isPrimitive() ? type->size() : static_cast<int>(sizeof(void *));
  }
  VellType *type = VellTypeRegistry::global().findType(domain->name());
  if (type && type->isPrimitive()) return type->size();
  // Bound later to a class (best fit included): held by reference.
  if (domain->nodeType() == kVellEnumeration) return 4;
  return static_cast<int>(sizeof(void *));
}

int VellDomainActivation::blockSizeOf(VellAttribute *attribute) {
  // An overflow slot holds a bit string by reference (VellAttribute::slotAddress).
  if (attribute->isBinary()) return static_cast<int>(sizeof(BINARY *));
  return valueSizeOf(attribute->domain());
}

bool VellDomainActivation::buildAllSupertypes(VellDomain *d, VellDomain *s, int generation,
                                              int depth) {
  if (depth > kMaxSupertypeDepth || s == d) {
    VELL.warning("VellDomain '%s' has a cyclic list of supertypes.", d->name());
    return false;
  }
  // Appended after its own supertypes: a visited domain's ancestors are all
  // in the list already.
  if (s->visitGeneration_ == generation) return true;
  for (int i = 0; i < s->supertypeCount(); ++i) {
    VellDomain *super = s->supertype(i);
    if (super && !buildAllSupertypes(d, super, generation, depth + 1)) return false;
  }
  if (s->visitGeneration_ != generation) {
    s->visitGeneration_ = generation;
    d->allSupertypes_.push_back(s);
    enqueue(s);
  }
  return true;
}

bool VellDomainActivation::buildLayoutSupertypes(VellDomain *d, VellDomain *s, int generation,
                                                 int depth) {
  if (depth > kMaxSupertypeDepth || s == d) return false;
  if (s->visitGeneration_ == generation) return true;
  s->visitGeneration_ = generation;
  d->layoutSupertypes_.push_back(s);
  for (int i = 0; i < s->supertypeCount(); ++i) {
    VellDomain *super = s->supertype(i);
    if (super && !buildLayoutSupertypes(d, super, generation, depth + 1)) return false;
  }
  return true;
}

void VellDomainActivation::phaseOne(VellDomain *d) {
  d->nodeType();
  VellType *type = VellTypeRegistry::global().findType(d->name());
  // A type made for another schema's enumeration is no class of this name.
  if (vellIsDomainMadeType(type) && type->domain() != d) type = nullptr;
  if (type) {
    d->boundType_ = type->handle();
    d->bestFit_ = 0;
    type->setNodeType(d->nodeType());
  } else {
    d->bestFit_ = 1;
  }

  d->allSupertypes_.clear();
  d->layoutSupertypes_.clear();
  int generation = nextGeneration();
  for (int i = 0; i < d->supertypeCount(); ++i) {
    VellDomain *super = d->supertype(i);
    if (super && !buildAllSupertypes(d, super, generation, 1)) break;
  }
  generation = nextGeneration();
  for (int i = 0; i < d->supertypeCount(); ++i) {
    VellDomain *super = d->supertype(i);
    if (super && !buildLayoutSupertypes(d, super, generation, 1)) break;
  }

  for (int i = 0; i < d->declaredAttributeCount(); ++i) {
    VellAttribute *attribute = d->declaredAttribute(i);
    if (!attribute) continue;
    VellDomain *domain = attribute->domain();
    if (!domain) {
      VELL.error("Attribute %s.%s has no domain\n", d->name() ? d->name() : "<none>",
                 attribute->name() && *attribute->name() ? attribute->name() : "<none>");
      return;
    }
    enqueue(domain);
  }

  for (int i = 0; i < d->supertypeCount(); ++i) {
    VellDomain *super = d->supertype(i);
    if (super && std::find(super->directSubtypes_.begin(), super->directSubtypes_.end(), d) ==
                     super->directSubtypes_.end()) {
      super->directSubtypes_.push_back(d);
    }
  }
  for (VellDomain *super : d->allSupertypes_) {
    if (std::find(super->allSubtypes_.begin(), super->allSubtypes_.end(), d) ==
        super->allSubtypes_.end()) {
      super->allSubtypes_.push_back(d);
    }
  }
}

namespace {

// Handles of the value types made for schema-only enumerations.  Like every
// type they live as long as the process; a deque never moves its elements,
// so each handle keeps its address.
std::deque<VellTypePtr> &madeTypeHandles() {
  static std::deque<VellTypePtr> handles;
  return handles;
}
std::vector<VellType *> &madeTypes() {
  static std::vector<VellType *> types;
  return types;
}

}  // namespace

bool vellIsDomainMadeType(const VellType *type) {
  const std::vector<VellType *> &made = madeTypes();
  return type && std::find(made.begin(), made.end(), type) != made.end();
}

// A schema-only enumeration gets a value type of its own: four bytes, below
// VellEnum, one enumerator per declared attribute numbered from 0.  Such
// types are never taken for another domain of the same name, so that two
// schemas may each have their own enumeration of that name.
VellTypePtr *VellDomainActivation::makeEnumerationType(VellDomain *d) {
  VellTypeRegistry &registry = VellTypeRegistry::global();
  // Registration is closed once the facade has started; the registry would
  // refuse (and end the program).  The enumeration base has to do then.
  if (registry.facadeInitialized()) return &vellEnumType;
  madeTypeHandles().emplace_back();
  VellTypePtr *handle = &madeTypeHandles().back();
  registry.registerPrimitiveType(handle, d->name(), 4, nullptr, nullptr);
  VellType *type = handle->rawType();
  if (!type) return &vellEnumType;
  madeTypes().push_back(type);
  type->addSuper(handle, &vellEnumType, 0);
  type->addImmediateSuper(&vellEnumType);
  for (int i = 0; i < d->declaredAttributeCount(); ++i) {
    VellAttribute *a = d->declaredAttribute(i);
    type->addEnumerator(a && a->name() ? a->name() : "", i);
  }
  type->setNodeType(kVellEnumeration);
  type->setDomain(d);
  return handle;
}

void VellDomainActivation::bindBestFit(VellDomain *d) {
  int generation = nextGeneration();
  for (VellDomain *s : d->allSupertypes_) {
    if (s->bestFit_) s->visitGeneration_ = generation;
  }
  // A supertype with a class of its own hides the classes above it.
  for (VellDomain *s : d->allSupertypes_) {
    if (s->visitGeneration_ == generation) continue;
    for (VellDomain *above : s->allSupertypes_) above->visitGeneration_ = generation;
  }
  std::vector<VellTypePtr *> candidates;
  for (VellDomain *s : d->allSupertypes_) {
    if (s->visitGeneration_ == generation || !s->boundType_) continue;
    VellType *type = resolveTypePtr(s->boundType_);
    bool seen = false;
    for (VellTypePtr *c : candidates) seen = seen || resolveTypePtr(c) == type;
    if (!seen) candidates.push_back(s->boundType_);
  }
  const char *name = d->name() ? d->name() : "";
  if (candidates.empty()) {
    VELL.warning("\"%s\": No best-fit class available.", name);
    d->boundType_ = &vellStructureType;
    return;
  }
  if (d->nodeType() == kVellEnumeration) {
    d->boundType_ = makeEnumerationType(d);
    return;
  }
  d->boundType_ = candidates.front();
  if (candidates.size() >= 2) VELL.message("\"%s\": Several possible best-fit classes.", name);
  VellTypePtr *chosen = d->boundType_;
  VellType *type = resolveTypePtr(chosen);
  VellTypePtr *quiet[] = {&vellStructureType, &vellUnionType,    &vellPtrListType,
                          &vellPtrSetType,    &vellPtrArrayType, &vellPtrBagType};
  bool silent = false;
  for (VellTypePtr *handle : quiet) silent = silent || resolveTypePtr(handle) == type;
  if (!silent) VELL.message("\"%s\": Best-fit class is \"%s\".", name, type->name());
}

void VellDomainActivation::phaseTwo(VellDomain *d) {
  if (d->state_ == VellDomain::kActive) return;
  if (d->bestFit_) bindBestFit(d);
  VellType *bound = resolveTypePtr(d->boundType_);
  if (bound) {
    d->valueSize_ = bound->isPrimitive() ? bound->size() : static_cast<int>(sizeof(void *));
  }

  for (VellAttribute *a : d->allAttributes_) delete a;
  d->allAttributes_.clear();
  d->layoutAttributes_.clear();
  auto copyDeclared = [d](VellDomain *from) {
    for (int i = 0; i < from->declaredAttributeCount(); ++i) {
      VellAttribute *declared = from->declaredAttribute(i);
      if (!declared) continue;
      if (!declared->domain()) {
        VELL.error("Attribute %s.%s has no domain\n", from->name() ? from->name() : "<none>",
                   declared->name() && *declared->name() ? declared->name() : "<none>");
        return false;
      }
      if (from == d) declared->setOwner(d);
      d->allAttributes_.push_back(new VellAttribute(declared, d));
    }
    return true;
  };
  for (VellDomain *s : d->allSupertypes_) {
    if (!copyDeclared(s)) return;
  }
  if (!copyDeclared(d)) return;

  auto findBySource = [d](VellAttribute *declared) -> VellAttribute * {
    for (VellAttribute *a : d->allAttributes_) {
      if (a->source() == declared->source()) return a;
    }
    return nullptr;
  };
  for (auto s = d->layoutSupertypes_.rbegin(); s != d->layoutSupertypes_.rend(); ++s) {
    std::vector<VellAttribute *> group;
    for (int i = 0; i < (*s)->declaredAttributeCount(); ++i) {
      VellAttribute *declared = (*s)->declaredAttribute(i);
      if (!declared) continue;
      VellAttribute *a = findBySource(declared);
      if (!a) {
        VELL.error("Internal error while initializing domain '%s'.\n", d->name());
        continue;
      }
      group.push_back(a);
    }
    d->layoutAttributes_.insert(d->layoutAttributes_.begin(), group.begin(), group.end());
  }
  for (int i = 0; i < d->declaredAttributeCount(); ++i) {
    VellAttribute *declared = d->declaredAttribute(i);
    VellAttribute *a = declared ? findBySource(declared) : nullptr;
    if (a) d->layoutAttributes_.push_back(a);
  }

  int kind = d->nodeType();
  bool fields = kind == kVellEntity || kind == kVellAggregateKind || kind == kVellDesignKind;
  bool aggregate = kind == kVellAggregateKind;
  uint32_t block = 0;
  for (VellAttribute *a : d->allAttributes_) {
    VellVarInfo *var = bound ? bound->findVar(a->name()) : nullptr;
    uint32_t size = static_cast<uint32_t>(valueSizeOf(a->domain()));
    if (var) {
      a->setOverflow(false);
      a->setOffset(var->offset);
      a->setVarInfo(var);
      if (aggregate) block += size;
    } else {
      a->setOverflow(true);
      a->setVarInfo(nullptr);
      if (fields) {
        block += static_cast<uint32_t>(blockSizeOf(a));
      } else {
        block = std::max(block, size);
        a->setOffset(0);
      }
    }
  }
  d->overflowSize_ = static_cast<int>(block);
  d->blockUnit_ = 0;
  if (fields && block != 0) {
    // Values wider than 8 bytes come first, each on an 8-byte boundary, so
    // that every group after them stays aligned; then 8, 4, 2 and 1.
    uint32_t next = 0;
    auto place = [&](bool wide, uint32_t size) {
      for (VellAttribute *a : d->allAttributes_) {
        if (!aggregate && !a->isOverflow()) continue;
        uint32_t own =
            static_cast<uint32_t>(a->isOverflow() ? blockSizeOf(a) : valueSizeOf(a->domain()));
        if (wide ? own <= 8 : own != size) continue;
        if (d->blockUnit_ == 0) d->blockUnit_ = static_cast<int>(wide ? 8 : size);
        a->setOffset(static_cast<int>(next));
        next += wide ? (own + 7) / 8 * 8 : own;
      }
    };
    place(true, 0);
    for (uint32_t size : {8u, 4u, 2u, 1u}) place(false, size);
    if (d->blockUnit_ != 0) {
      uint32_t unit = static_cast<uint32_t>(d->blockUnit_);
      block = std::max(block, next);
      block = ((block - 1) / unit) * unit + unit;
      d->overflowSize_ = static_cast<int>(block);
    }
  } else if (kind == kVellSelect) {
    d->blockUnit_ = 8;
  }
  d->state_ = VellDomain::kActive;
}

// ---- VellDomain ----

VellDomain::VellDomain() {
  if (VellDesign *design = this->design()) design->setSchemaFlag(true);
}

VellDomain::VellDomain(const char *name, VellDomain *supertype) : VellDomain() {
  setName(name);
  if (supertype) addSupertype(supertype);
}

VellDomain::~VellDomain() {
  for (VellAttribute *a : allAttributes_) delete a;
  allAttributes_.clear();
  // No type may keep a domain that no longer exists.
  for (VellType *type : VellTypeRegistry::global().types()) {
    if (type && type->domain() == this) type->setDomain(nullptr);
  }
  // Lists made outside any design belong to the domain; those in a design
  // belong to the design and may already be gone.
  if (ownedLists_ & 1) delete listOfSuper_;
  if (ownedLists_ & 2) delete listOfAttribute_;
}

void *VellDomain::operator new(size_t size) { return ::operator new(size); }
void *VellDomain::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellDomainType);
}
void *VellDomain::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellDomainType);
}
void *VellDomain::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellDomainType);
}
void VellDomain::operator delete(void *memory) { ::operator delete(memory); }
void VellDomain::operator delete(void *memory, VellDesignSection *, VellDomain *) {
  ::operator delete(memory);
}
void VellDomain::operator delete(void *memory, VellDesignSection *) { ::operator delete(memory); }
void VellDomain::operator delete(void *memory, VellDesign *) { ::operator delete(memory); }

void *VellDomain::mostDerived() { return this; }
VellTypePtr *VellDomain::typePtr() { return &vellDomainType; }

void VellDomain::activate() { VellDomainActivation::activate(this); }

bool VellDomain::assertActive(const char *) {
  if (state_ == kActive) return true;
  VELL.error("Domain '%s' is not active", name_ ? name_ : "");
  return false;
}

bool VellDomain::assertInactive() {
  if (state_ != kActive) return true;
  VELL.error("Domain '%s' is active", name_ ? name_ : "");
  return false;
}

void VellDomain::setName(const char *name) {
  if (!assertInactive()) return;
  VellDesign *design = this->design();
  if (design && name_ && design->findObject(name_) == this) design->removeName(name_);
  markModified();
  if (design) {
    name_ = const_cast<char *>(copyIntoDesign(this, name));
  } else {
    heapName_ = name ? name : "";
    name_ = name ? &heapName_[0] : nullptr;
  }
  if (design && name_ && *name_) design->addName(name_, this);
}

ListOfVellDomain *VellDomain::supertypes() {
  if (vellIsUnresolved(listOfSuper_)) resolveSlot(reinterpret_cast<void **>(&listOfSuper_));
  if (vellIsUnresolved(listOfSuper_)) return nullptr;
  if (!listOfSuper_) {
    listOfSuper_ = new (section()) ListOfVellDomain(0);
    if (!listOfSuper_->section()) ownedLists_ |= 1;
  }
  return listOfSuper_;
}

ListOfVellAttribute *VellDomain::attributes() {
  if (vellIsUnresolved(listOfAttribute_)) resolveSlot(reinterpret_cast<void **>(&listOfAttribute_));
  if (vellIsUnresolved(listOfAttribute_)) return nullptr;
  if (!listOfAttribute_) {
    listOfAttribute_ = new (section()) ListOfVellAttribute(0);
    if (!listOfAttribute_->section()) ownedLists_ |= 2;
  }
  return listOfAttribute_;
}

// The four readers below never create a list: activation walks them, and
// must not make objects on the way.
int VellDomain::supertypeCount() {
  if (vellIsUnresolved(listOfSuper_)) resolveSlot(reinterpret_cast<void **>(&listOfSuper_));
  if (!listOfSuper_ || vellIsUnresolved(listOfSuper_)) return 0;
  return static_cast<int>(listOfSuper_->size());
}

VellDomain *VellDomain::supertype(int index) {
  return supertypeCount() > 0 ? listOfSuper_->get(index) : nullptr;
}

int VellDomain::declaredAttributeCount() {
  if (vellIsUnresolved(listOfAttribute_)) {
    resolveSlot(reinterpret_cast<void **>(&listOfAttribute_));
  }
  if (!listOfAttribute_ || vellIsUnresolved(listOfAttribute_)) return 0;
  return static_cast<int>(listOfAttribute_->size());
}

VellAttribute *VellDomain::declaredAttribute(int index) {
  return declaredAttributeCount() > 0 ? listOfAttribute_->get(index) : nullptr;
}

void VellDomain::addSupertype(VellDomain *supertype) {
  if (!supertype || !assertInactive()) return;
  markModified();
  if (ListOfVellDomain *list = supertypes()) list->add(supertype);
}

VellAttribute *VellDomain::addAttribute(const char *name, VellDomain *type) {
  if (!assertInactive()) return nullptr;
  VellAttribute *attribute = new (section()) VellAttribute(name, type);
  attribute->setOwner(this);
  markModified();
  if (ListOfVellAttribute *list = attributes()) list->add(attribute);
  return attribute;
}

void VellDomain::addAttribute(VellAttribute *attribute) {
  if (!attribute || !assertInactive()) return;
  if (attribute->owner()) {
    VELL.warning("%s is already an VellAttribute in domain %s",
                 attribute->name() ? attribute->name() : "<none>",
                 attribute->owner()->name() ? attribute->owner()->name() : "<none>");
    return;
  }
  attribute->setOwner(this);
  markModified();
  if (ListOfVellAttribute *list = attributes()) list->add(attribute);
}

int VellDomain::nodeType() {
  if (nodeType_ != 0) return nodeType_;
  // Follows first supertypes iteratively so that a cycle ends.
  VellDomain *d = this;
  std::vector<VellDomain *> chain;
  while (d && d->nodeType_ == 0) {
    if (std::find(chain.begin(), chain.end(), d) != chain.end() ||
        chain.size() > static_cast<size_t>(kMaxSupertypeDepth)) {
      VELL.warning("VellDomain '%s' has a cyclic list of supertypes.", name_ ? name_ : "");
      return 0;
    }
    chain.push_back(d);
    d = d->supertypeCount() > 0 ? d->supertype(0) : nullptr;
  }
  if (!d) {
    VELL.error(
        "VellDomain '%s' has no super types.  Static ctors may not\n\thave been called.  Check "
        "your application link procedure.\n",
        chain.back()->name_ ? chain.back()->name_ : "");
    return 0;
  }
  for (VellDomain *c : chain) c->nodeType_ = d->nodeType_;
  return nodeType_;
}

void VellDomain::setNodeType(int code) {
  if (code != 0) {
    nodeType_ = code;
    return;
  }
  nodeType_ = 0;
  nodeType();
}

bool VellDomain::isPrimitive() const {
  VellType *type = boundType_ ? resolveTypePtr(boundType_) : nullptr;
  return !type || type->isPrimitive();
}

bool VellDomain::isa(VellDomain *d) const {
  if (!d) return false;
  if (d == this) return true;
  return std::find(allSupertypes_.begin(), allSupertypes_.end(), d) != allSupertypes_.end();
}

VellDomain *VellDomain::findSupertype(const char *name) {
  if (namesMatch(name_, name)) return this;
  for (VellDomain *s : allSupertypes_) {
    if (namesMatch(s->name_, name)) return s;
  }
  return nullptr;
}

bool VellDomain::hasSubtype(VellDomain *d) const {
  return d && std::find(allSubtypes_.begin(), allSubtypes_.end(), d) != allSubtypes_.end();
}

VellDomain *VellDomain::findSubtype(const char *name) const {
  for (VellDomain *s : allSubtypes_) {
    if (namesMatch(s->name_, name)) return s;
  }
  return nullptr;
}

VellAttribute *VellDomain::findAttribute(const char *name) const {
  if (allAttributes_.empty()) return nullptr;
  if (!name || !*name) return allAttributes_.front();
  for (VellAttribute *a : allAttributes_) {
    if (namesMatch(a->name(), name)) return a;
  }
  return nullptr;
}

VellAttribute *VellDomain::findDeclaredAttribute(const char *name) {
  int count = declaredAttributeCount();
  if (count == 0) return nullptr;
  if (!name || !*name) return declaredAttribute(0);
  for (int i = 0; i < count; ++i) {
    VellAttribute *a = declaredAttribute(i);
    if (a && namesMatch(a->name(), name)) return a;
  }
  return nullptr;
}

VellAttribute *VellDomain::declaredAttribute(VellAttribute *a) {
  if (!a) return nullptr;
  VellAttribute *wanted = a->design() ? a : a->source();
  for (int i = 0; i < declaredAttributeCount(); ++i) {
    if (declaredAttribute(i) == wanted) return wanted;
  }
  return nullptr;
}

VellAttribute *VellDomain::typeAttribute(VellAttribute *a) {
  if (nodeType() <= 16) {
    VELL.error("%s: domain %s is primitive (has no attributes)", "Domain::typeAttribute()",
               name_ ? name_ : "");
    return nullptr;
  }
  if (!a) return nullptr;
  VellAttribute *source = a->source();
  for (VellAttribute *mine : allAttributes_) {
    if (mine == a || mine->source() == source) return mine;
  }
  return nullptr;
}

VellAttribute *VellDomain::findAttributeByDomainName(const char *name) const {
  for (VellAttribute *a : allAttributes_) {
    VellDomain *d = a->domain();
    if (d && (namesMatch(d->name_, name) || d->hasSubtypeNamed(name))) return a;
  }
  return nullptr;
}

VellAttribute *VellDomain::findAttributeByDomain(VellDomain *target) const {
  if (!target) return nullptr;
  for (VellAttribute *a : allAttributes_) {
    VellDomain *d = a->domain();
    if (d && (d == target || d->hasSubtype(target))) return a;
  }
  return nullptr;
}

VellObject *VellDomain::createChecked(VellDesign *design, VellDesignSection *section,
                                      bool inSection, int arg) {
  if (!assertActive("createObject")) return nullptr;
  VellType *type = resolveTypePtr(boundType_);
  if (!type || type->isPrimitive()) {
    VELL.error("Domain:AssertNonPrimitive: Domain %s is primitive.", name_ ? name_ : "");
    return nullptr;
  }
  return inSection ? type->createInstanceIn(section, this, arg)
                   : type->createInstance(design, this, arg);
}

VellObject *VellDomain::createObject(int arg) {
  const VellDesignHooks &hooks = VellDesign::hooks();
  VellDesign *current = hooks.currentDesign ? hooks.currentDesign() : nullptr;
  return createChecked(current, nullptr, false, arg);
}

VellObject *VellDomain::createObject(VellDesign *design, int arg) {
  return createChecked(design, nullptr, false, arg);
}

VellObject *VellDomain::createObjectIn(VellDesignSection *section, int arg) {
  return createChecked(nullptr, section, true, arg);
}

void VellDomain::markSchemaFlagsChanged() {
  if (VellDesign *design = this->design()) design->setSchemaFlagsChanged(true);
}

void VellDomain::setComplex(bool flag) {
  if ((complex_ != 0) == flag) return;
  complex_ = flag ? 1 : 0;
  markSchemaFlagsChanged();
}

void VellDomain::setAbstract(bool flag) {
  if ((abstract_ != 0) == flag) return;
  abstract_ = flag ? 1 : 0;
  markSchemaFlagsChanged();
}

// ---- Binding types to domains ----

namespace {

VellDesign *builtinSchemaDesign() {
  const VellDesignHooks &hooks = VellDesign::hooks();
  return hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
}

// Domains generated for types, waiting for the outermost generation to end.
int generationDepth = 0;
std::vector<VellDomain *> generatedDomains;

// Types whose schema design is being looked up, so that an element type that
// leads back to its own collection ends instead of recursing.
std::vector<VellType *> schemaLookups;

// What a collection or dictionary holds: its first attribute, or its values
// list; null for other types.
VellVarInfo *elementOf(VellType *type, bool warn) {
  if (type->isSubtypeOf(&vellAggregateType)) {
    return type->attributes().first();
  }
  if (type->isSubtypeOf(&vellDictionaryType)) {
    for (VellVarInfo *var : type->attributes()) {
      if (var && var->name == "listOfValues") return var;
    }
    if (warn) {
      VELL.warning("Dictionary instance variable '%s::listOfValues' not found", type->name());
    }
  }
  return nullptr;
}

VellDesign *findSchemaDesignOf(VellType *type) {
  if (!type) return nullptr;
  if (VellDomain *bound = type->domain()) return bound->design();
  if (std::find(schemaLookups.begin(), schemaLookups.end(), type) != schemaLookups.end()) {
    // Asked again while its element's schema is being found: that schema is
    // being generated now (its classes refer to this collection), and asking
    // for it by name answers the design under construction.  An element
    // without a schema of its own would lead round again: no design.
    VellVarInfo *element = type->schemaName() ? nullptr : elementOf(type, false);
    VellType *elementType = element && element->type ? resolveTypePtr(element->type) : nullptr;
    if (!elementType || !elementType->schemaName() ||
        std::find(schemaLookups.begin(), schemaLookups.end(), elementType) != schemaLookups.end()) {
      return nullptr;
    }
    // Collections of built-in elements move to their own schema once the
    // outer lookup ends; until then they have none.
    VellDesign *design = findSchemaDesignOf(elementType);
    return design == builtinSchemaDesign() ? nullptr : design;
  }
  const VellDesignHooks &hooks = VellDesign::hooks();
  if (!type->schemaName()) {
    // A collection or dictionary lives in the schema of what it holds.
    VellVarInfo *element = elementOf(type, true);
    if (element && element->type) {
      schemaLookups.push_back(type);
      VellDesign *design = findSchemaDesignOf(resolveTypePtr(element->type));
      schemaLookups.pop_back();
      // Only an element type of the built-in schema moves the list to
      // "lintel_extensions"; an element whose schema is not found yet keeps
      // the list where it is, so that a later lookup can still find it.
      if (!design || design != builtinSchemaDesign() || type->typeId() != 0) return design;
      type->setSchemaName("lintel_extensions");
    }
    if (!type->schemaName()) {
      return hooks.currentDesign ? hooks.currentDesign() : nullptr;
    }
  }
  const char *schema = type->schemaName();
  // Without a server or a facade to ask, no schema design can be had; that
  // is the normal state of a library that has not been started, not a
  // failure to report.
  if (!hooks.findDesign && !hooks.useSchema) return nullptr;
  VellDesign *design = hooks.findDesign ? hooks.findDesign(schema) : nullptr;
  if (!design && hooks.useSchema) design = hooks.useSchema(schema, true);
  if (!design) {
    VELL.error("Couldn't open or generate schema '%s'\n", schema);
    VELL.error("Could not acquire domain %s[%s]\n", schema, type->name());
  }
  return design;
}

// Makes the domain that describes VellDomain itself: it cannot be placed by
// the ordinary allocation, which would ask for the very domain it makes, so
// it is built outside any design and then moved in as its own domain.
VellDomain *makeDomainOfDomains(VellDesign *design) {
  VellDomain *domain = new VellDomain();
  VellExtent::moveToSection(domain, design->dflt_section(), domain);
  design->setSchemaFlag(true);  // what its constructor did not see
  return domain;
}

void fillDomain(VellDomain *domain, VellType *type) {
  if (domain->isActive()) return;
  domain->setName(type->name());
  if (type->nodeType() != 0) {
    domain->setNodeType(type->nodeType());
  }
  for (VellSuperInfo *record : type->immediateSupers()) {
    VellType *super = resolveTypePtr(record->super);
    VellDomain *superDomain = super ? super->findDomain() : nullptr;
    if (superDomain) domain->addSupertype(superDomain);
  }
  for (VellVarInfo *var : type->immediateAttributes()) {
    VellType *attributeType = resolveTypePtr(var->type);
    VellDomain *attributeDomain = attributeType ? attributeType->findDomain() : nullptr;
    domain->addAttribute(var->name.c_str(), attributeDomain);
  }
  domain->setValueSize(type->isPrimitive() ? type->size() : static_cast<int>(sizeof(void *)));
}

}  // namespace

VellDomain *vellFindTypeDomain(VellType *type) {
  if (!type) return nullptr;
  if (VellDomain *bound = type->domain()) return bound;
  VellDesign *design = findSchemaDesignOf(type);
  if (!design) return nullptr;
  const char *designName = design->name() ? design->name() : "";
  VellObject *object = design->findObject(type->name());
  if (object) {
    if (auto *domain = dynamic_cast<VellDomain *>(object)) {
      type->setDomain(domain);
      for (VellVarInfo *var : type->immediateAttributes()) {
        const char *name = var->name.c_str();
        if (domain->findAttribute(name)) continue;
        VellType *attributeType = resolveTypePtr(var->type);
        VELL.warning("No match for '(%s) %s::%s' in entity %s, ignored.",
                     attributeType ? attributeType->name() : "<unknown-type>", type->name(),
                     name ? name : "", domain->name() ? domain->name() : "");
      }
      return domain;
    }
    VellDomain *objectDomain = object->domain();
    VELL.error("%s[%s] object is a '%s' (not VellDomain)\n", designName, type->name(),
               objectDomain && objectDomain->name() ? objectDomain->name() : "");
    return nullptr;
  }
  // A schema design being made from the compiled classes holds no domain
  // before its classes are bound: not finding one there is the normal road.
  if (!VELL.isGeneratingSchema(design)) {
    VELL.warning("VellDomain '%s[%s]' not found", designName, type->name());
  }
  // Every domain is itself an object of the domain of VellDomain, which
  // therefore has to exist before any other can be made.
  if (type->handle() != &vellDomainType) {
    VellType *domainType = resolveTypePtr(&vellDomainType);
    if (domainType && !domainType->domain()) domainType->findDomain();
    if (VellDomain *bound = type->domain()) return bound;
  }
  if (design != builtinSchemaDesign()) {
    VELL.error(1012, designName, type->name());
  } else if (type->typeId() == 0) {
    VELL.error(1027, type->name());
  }
  ++generationDepth;
  VellDomain *domain;
  if (type->handle() == &vellDomainType) {
    domain = makeDomainOfDomains(design);
  } else {
    domain = new (design->dflt_section()) VellDomain();
  }
  type->setDomain(domain);
  // A type id is the same in every run, so designs saved by one run find the
  // domain again in the next; a run-time OID would name a block that only
  // this process knows.
  if (type->typeId() > 0) domain->setOid(static_cast<uint32_t>(type->typeId()));
  fillDomain(domain, type);
  generatedDomains.push_back(domain);
  // Filling reaches other types, whose domains are generated on the way and
  // may refer back to this one: nothing is activated before the outermost
  // generation has filled every domain it made.
  if (--generationDepth == 0) {
    std::vector<VellDomain *> made;
    made.swap(generatedDomains);
    for (VellDomain *d : made) d->activate();
  }
  return domain;
}

VellDesign *vellFindTypeSchemaDesign(VellType *type) { return findSchemaDesignOf(type); }

namespace {

VellDesignSection *defaultDataSectionOf(VellDesign *design) {
  return design ? design->dflt_section() : nullptr;
}

const char *nameOfDomain(VellDomain *domain) { return domain ? domain->name() : nullptr; }

}  // namespace

void vellInstallDomainHooks(VellTypeRegistry &registry) {
  VellTypeHooks hooks = registry.hooks();
  hooks.findDomain = vellFindTypeDomain;
  hooks.findSchemaDesign = vellFindTypeSchemaDesign;
  hooks.defaultDataSection = defaultDataSectionOf;
  hooks.domainName = nameOfDomain;
  registry.setHooks(hooks);
}

// ---- Registration ----

namespace {

VellObject *createDomain(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellDomain), section, domain, &vellDomainType);
  return ::new (memory) VellDomain();
}

VellObject *castDomain(void *object) { return static_cast<VellDomain *>(object); }

VellDomain *domainPrototype = nullptr;

}  // namespace

class VellDomainDescription {
 public:
  static VellType *describe(VellTypePtr *handle) {
    VellType *type = resolveTypePtr(handle);
    VellDomain *p = domainPrototype;
    char *start = static_cast<char *>(p->mostDerived());
    int structureOffset =
        static_cast<int>(reinterpret_cast<char *>(static_cast<VellStructure *>(p)) - start);
    type->setIdAndKind(610, 0);
    type->addSuper(handle, &vellObjectType, structureOffset);
    type->addSuper(handle, &vellStructureType, structureOffset);
    type->addSuper(handle, handle, 0);
    type->addVirtualImmediateSuper(&vellStructureType);
    type->addAttribute(&vellStringType, "name", &p->name_);
    type->addAttribute(&ListOfVellDomain::classHandle, "listOfSuper", &p->listOfSuper_);
    type->addAttribute(&ListOfVellAttribute::classHandle, "listOfAttribute", &p->listOfAttribute_);
    return type;
  }
};

void VellDomain::registerClass(VellTypeRegistry &registry) {
  vellInstallDomainHooks(registry);
  if (!domainPrototype) domainPrototype = new VellDomain();
  registry.registerType(&vellDomainType, "VellDomain", static_cast<int>(sizeof(VellDomain)),
                        domainPrototype, createDomain, VellDomainDescription::describe, castDomain);
}

void registerDomainType(VellTypeRegistry &registry) { VellDomain::registerClass(registry); }
