#include "core/VellStructure.h"

#include <new>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellTraversal.h"
#include "core/VellType.h"

VellTypePtr vellStructureType;

VellStructure::~VellStructure() = default;

void *VellStructure::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellStructureType);
}
void *VellStructure::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellStructureType);
}
void *VellStructure::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellStructureType);
}

VellAttribute *VellStructure::getAttribute(void *slotAddress) {
  VellDomain *d = domain();
  if (!d) return nullptr;
  if (!d->isActive()) {
    VELL.error("Domain '%s' is not active", d->name() ? d->name() : "");
    return nullptr;
  }
  const std::vector<VellAttribute *> &all = d->allAttributes();
  if (all.empty()) return nullptr;
  // Offsets count from the VellObject part, so the base is cast to it first. With that part at
  // address 1000, a slot at 1024 has offset 24 and matches an attribute recorded at 24.
  const long offset =
      static_cast<char *>(slotAddress) - reinterpret_cast<char *>(static_cast<VellObject *>(this));
  for (VellAttribute *a : all) {
    // An overflow attribute's offset refers to another block, so it could equal this one by chance
    // and has to be passed over.
    if (!a->isOverflow() && a->offset() == offset) return a;
  }
  VELL.error("%s: domain %s does not have a attribute at offset %d.",
             "VellStructure::getAttribute(void *slotAddress)", d->name() ? d->name() : "",
             int(offset));
  return nullptr;
}

VellAttribute *VellStructure::getAttribute(const char *name) {
  return VellObject::getAttribute(name);
}

void VellStructure::visitReferences(VellDomain *domain, VellAggregate *list, int depth,
                                    bool followExternal, bool inTraversal) {
  if (vellSkipVisited(this, list, inTraversal)) return;
  VellDomain *own = this->domain();
  if (!own || !own->isActive()) return;
  for (VellAttribute *a : own->allAttributes()) {
    if (a->isObject()) {
      vellVisitReferenceValue(this, a, 0, domain, list, depth, followExternal, inTraversal);
    }
  }
}

void *VellStructure::slotAddress(VellAttribute *attribute, uint32_t) {
  if (!attribute) {
    VELL.error(1023);
    return vellSharedNullSlot();
  }
  if (attribute->isOverflow() && !design()) {
    VELL.error("%s: '%s' objects must be persistent to access '%s'",
               "VellStructure::slotAddress(VellAttribute *, unsigned)", className(),
               attribute->name() ? attribute->name() : "");
    return vellSharedNullSlot();
  }
  void *slot = attribute->slotAddress(this);
  return slot ? slot : vellSharedNullSlot();
}

bool vellSkipVisited(VellObject *object, VellAggregate *list, bool inTraversal) {
  if (inTraversal) return false;
  if (!object->design() && list && list->findPointer(object) != -1) return true;
  const uint16_t generation = uint16_t(traversalGeneration());
  if (object->visitMark() == generation) return true;
  // Marking comes before the caller walks the references, so two objects that refer to each other
  // end the descent at the second arrival.
  object->setVisitMark(generation);
  return false;
}

void vellVisitReferenceValue(VellObject *holder, VellAttribute *attribute, uint32_t index,
                             VellDomain *domain, VellAggregate *list, int depth,
                             bool followExternal, bool inTraversal) {
  if (!followExternal && holder->isExternalRef(attribute, index)) return;
  VellObject *target = holder->getObject(attribute, index);
  if (!target) return;
  // The domain decides only what is appended. An object of another domain is still entered below,
  // since objects of the wanted domain may lie behind it.
  if (list && target->isa(domain)) list->add(target);
  if (depth > 0) {
    target->visitReferences(domain, list, depth - 1, followExternal, inTraversal);
  }
}

namespace {

VellObject *createStructure(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellStructure), section, domain, &vellStructureType);
  // The memory is already allocated and only the constructor has to run. The class declares its
  // own operator new, which hides the placement form unless the global one is named.
  return ::new (memory) VellStructure();
}

VellObject *castStructure(void *object) {
  return static_cast<VellObject *>(static_cast<VellStructure *>(object));
}

VellType *describeStructure(VellTypePtr *handle) {
  // The order matters: addImmediateSuper() only marks a record that addSuper() has already made.
  // Naming the type as its own supertype adds no record, because addSuper() returns early for it.
  return resolveTypePtr(handle)
      ->setIdAndKind(600, 18)
      ->addSuper(handle, &vellObjectType, 0)
      ->addSuper(handle, handle, 0)
      ->addImmediateSuper(&vellObjectType);
}

}  // namespace

void registerStructureType(VellTypeRegistry &registry) {
  // The prototype lives as long as the process, like the registry's types.
  static VellStructure *prototype = new VellStructure();
  registry.registerType(&vellStructureType, "VellStructure", int(sizeof(VellStructure)), prototype,
                        &createStructure, &describeStructure, &castStructure);
}
