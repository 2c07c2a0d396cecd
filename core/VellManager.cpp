/*
 * Turns references to objects of other designs into live pointers and back, and ties an object to
 * its copy. An owner's external manager keeps a linked list of records; resolve finds the one for
 * an attribute and index, looks up its target by design name and OID, and writes the cast pointer
 * into the slot. The record remembers slot and target, so unbinding can later put the marker back.
 * Copies use another manager kind on the same chain, found by kind number.
 */
#include "core/VellManager.h"

#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellObject.h"
#include "core/VellType.h"

VellTypePtr vellExternalType;

// The counter starts one past kCopy (5), so numbers given out at run time cannot collide with the
// Kind values. A new enum value of 6 or more would need a higher start.
int VellManager::newKind() {
  static int nextKind = 6;
  return nextKind++;
}

// ---- VellExternal ----

VellExternal::VellExternal(VellAttribute *attribute, const char *designName, uint32_t targetOid,
                           uint32_t index)
    : designName_(designName ? designName : ""),
      hasDesignName_(designName != nullptr),
      targetOid_(targetOid),
      attribute_(attribute),
      index_(index) {}

VellExternal::VellExternal(const VellExternal &other)
    : designName_(other.designName_),
      hasDesignName_(other.hasDesignName_),
      targetOid_(other.targetOid_),
      attribute_(other.attribute_),
      index_(other.index_) {}

void VellExternal::setDesignName(const char *name) {
  unbind();
  designName_ = name ? name : "";
  hasDesignName_ = name != nullptr;
}

void VellExternal::setTargetOid(uint32_t oid) {
  unbind();
  targetOid_ = oid;
}

void VellExternal::setAttribute(VellAttribute *attribute) {
  // Unbinding comes first because it finds the slot through the old attribute_ and index_. With
  // the new value already in place, the marker could not be put back where the target was stored.
  unbind();
  attribute_ = attribute;
}

void VellExternal::setIndex(uint32_t index) {
  unbind();
  index_ = index;
}

void *VellExternal::unbind() {
  if (!boundSlot_) return nullptr;
  // The address remembered at resolution may no longer be the slot (an
  // aggregate's buffer moves when it grows): find the slot again, and give
  // the marker back only while it still holds what this record put there.
  void *slot = boundSlot_;
  if (owner_ && attribute_) slot = currentSlot();
  // The slot holds the pointer cast to the slot's type, while boundTarget_ is the VellObject part.
  // castValue converts the held pointer back so that the two can be compared.
  if (slot && boundTarget_ && !vellSlotIsUnresolved(slot) &&
      attribute_->castValue(*static_cast<void **>(slot)) == boundTarget_)
    vellMarkUnresolved(slot);
  boundSlot_ = nullptr;
  boundTarget_ = nullptr;
  return slot;
}

void *VellExternal::currentSlot() const {
  VellDomain *domain = owner_->domain();
  // The record's attribute is mapped to the owner's own domain first; when that domain has no
  // counterpart, there is no slot to answer.
  VellAttribute *attribute = domain ? attribute_->inDomain(domain) : attribute_;
  if (!attribute) return nullptr;
  void *slot = owner_->slotAddress(attribute, index_);
  // A shared null slot is answered as null, so unbind never writes the marker into it.
  return vellIsSharedNullSlot(slot) ? nullptr : slot;
}

VellObject *VellExternal::lookUpTarget() const {
  const char *name = designName();
  const VellDesignHooks &hooks = VellDesign::hooks();
  // A missing hook and a missing name both end as a design not found, and so in error 1025.
  VellDesign *design = hooks.findDesign && name ? hooks.findDesign(name) : nullptr;
  if (!design) {
    VELL.error(1025, name ? name : "");
    return nullptr;
  }
  if (targetOid_ == 0) return design;
  return design->findObjectByOid(targetOid_);
}

VellObject *VellExternal::target() {
  if (!boundSlot_) return lookUpTarget();
  void *slot = owner_ && attribute_ ? currentSlot() : boundSlot_;
  if (!slot) return nullptr;
  void *held = *static_cast<void **>(slot);
  if (vellIsUnresolved(held)) {
    VELL.warning("What to do with an external reference?\n");
    return nullptr;
  }
  return attribute_ ? attribute_->castValue(held) : static_cast<VellObject *>(held);
}

bool VellExternal::matches(VellAttribute *attribute, uint32_t index) const {
  if (index != index_) return false;
  if (attribute == attribute_) return true;
  return attribute && attribute_ && attribute->source() == attribute_->source();
}

// ---- VellExternalManager ----

VellExternalManager::~VellExternalManager() {
  while (VellExternal *record = externals) {
    externals = record->next;
    delete record;
  }
}

void VellExternalManager::add(VellObject *owner, VellExternal *record) {
  // The owner lets currentSlot work the slot out again later. Adding at the head means that find
  // meets the newest record first when two describe the same attribute and index.
  record->owner_ = owner;
  record->next = externals;
  externals = record;
}

void VellExternalManager::removeExternal(VellExternal *record) {
  // `link` points at the pointer leading to the record, either the list head or a `next` field, so
  // the first record needs no special case. A record that is not in the list changes nothing.
  for (VellExternal **link = &externals; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      record->next = nullptr;
      return;
    }
  }
}

VellExternal *VellExternalManager::find(VellAttribute *attribute, uint32_t index) const {
  for (VellExternal *record = externals; record; record = record->next)
    if (record->matches(attribute, index)) return record;
  return nullptr;
}

VellObject *VellExternalManager::resolve(void *slot, VellAttribute *attribute, uint32_t index) {
  VellExternal *record = find(attribute, index);
  if (!record) return nullptr;
  VellObject *target = record->lookUpTarget();
  record->boundSlot_ = slot;
  // boundTarget_ stays null until a pointer has really been stored. That is how unbind knows
  // whether there is anything to replace with the marker.
  record->boundTarget_ = nullptr;
  if (!target || !slot) return target;
  VellTypePtr *slotType = attribute ? attribute->slotType() : nullptr;
  void *cast = slotType ? castObject(target, slotType) : target;
  // A target that does not fit the slot is not stored: the reference stays
  // unresolved rather than becoming null.
  if (!cast) return nullptr;
  *static_cast<void **>(slot) = cast;
  record->boundTarget_ = target;
  return target;
}

// ---- Copies ----

VellObject *copyOf(VellObject *object) {
  if (!object) return nullptr;
  auto *manager = static_cast<VellCopyManager *>(object->findManager(VellManager::kCopy));
  return manager ? manager->copy : nullptr;
}

void setCopy(VellObject *object, VellObject *copy) {
  if (!object) return;
  auto *manager = static_cast<VellCopyManager *>(object->findManager(VellManager::kCopy));
  // One copy manager serves the object for good: a later call overwrites its `copy`, and setting
  // null makes copyOf answer null again.
  if (!manager) {
    manager = new VellCopyManager();
    object->addManager(manager);
  }
  manager->copy = copy;
}

void registerExternalType(VellTypeRegistry &registry) {
  registry.registerPrimitiveType(&vellExternalType, "VellExternal", sizeof(VellExternal), nullptr,
                                 nullptr);
}
