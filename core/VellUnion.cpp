/*
 * Implements a tagged value: selected_ is the tag that says how the raw bytes of value_ are to be
 * read. The rule kept throughout is that value_ holds a constructed BINARY exactly while selected_
 * is a binary attribute, and plain bytes otherwise. Every change of member therefore runs
 * resetValue() first and assigns selected_ afterwards. putValue() does this around the base
 * class's store, while selectType() and selectTypeNamed() do it without storing anything. The last
 * part supplies the callbacks that the type registry needs.
 */
#include "core/VellUnion.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellPlacement.h"
#include "core/VellStructure.h"
#include "core/VellType.h"

VellTypePtr vellUnionType;

namespace {
void *lastUnionSlot = nullptr;
}  // namespace

VellUnion::VellUnion() { std::memset(value_, 0, sizeof value_); }

VellUnion::VellUnion(const VellUnion &other) : VellObject(other), selected_(other.selected_) {
  // The area is still raw storage here, so a BINARY has to be copy-constructed in place;
  // assignment would need a live target.
  if (memberIsBinary(selected_)) {
    ::new (value_) BINARY(*reinterpret_cast<const BINARY *>(other.value_));
  } else {
    std::memcpy(value_, other.value_, sizeof value_);
  }
}

VellUnion::~VellUnion() {
  if (memberIsBinary(selected_)) reinterpret_cast<BINARY *>(value_)->~BINARY();
}

void *VellUnion::operator new(size_t size) { return ::operator new(size); }
void *VellUnion::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellUnionType);
}
void *VellUnion::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellUnionType);
}
void *VellUnion::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellUnionType);
}

VellAttribute *VellUnion::getAttribute(void *) { return selected_; }

VellAttribute *VellUnion::getAttribute(const char *name) {
  if (!name) return selected_;
  return VellObject::getAttribute(name);
}

void VellUnion::visitReferences(VellDomain *domain, VellAggregate *list, int depth,
                                bool followExternal, bool inTraversal) {
  if (vellSkipVisited(this, list, inTraversal)) return;
  if (selected_ && selected_->isObject()) {
    vellVisitReferenceValue(this, selected_, 0, domain, list, depth, followExternal, inTraversal);
  }
}

void *VellUnion::slotAddress(VellAttribute *, uint32_t) {
  lastUnionSlot = value_;
  return value_;
}

void *VellUnion::lastSlotAddress() { return lastUnionSlot; }

bool VellUnion::putValue(VellAttribute *attribute, uint32_t index, void *value,
                         VellTypePtr *valueType) {
  VellAttribute *member = attribute;
  VellDomain *d = domain();
  // An attribute that typeAttribute() does not map is kept as given, whereas selectType() refuses
  // it.
  if (attribute && d && d->isActive() && d->nodeType() > 16) {
    if (VellAttribute *own = d->typeAttribute(attribute)) member = own;
  }
  VellAttribute *old = selected_;
  if (member == old) return VellObject::putValue(attribute, index, value, valueType);
  // The area is made ready for the new member before the store, so that a
  // BINARY goes into a constructed bit string; the old value is kept aside
  // and comes back when the store fails.
  alignas(8) unsigned char saved[kValueSize];
  BINARY savedBits;
  const bool oldIsBinary = memberIsBinary(old);
  if (oldIsBinary) {
    // The moved-from BINARY is still a live object; resetValue() below destroys it.
    savedBits = std::move(*reinterpret_cast<BINARY *>(value_));
  } else {
    std::memcpy(saved, value_, sizeof saved);
  }
  // Must precede the assignment to selected_, which resetValue() reads to decide whether the old
  // bytes need a destructor.
  resetValue(member);
  selected_ = member;
  if (VellObject::putValue(attribute, index, value, valueType)) return true;
  // The same order in reverse: selected_ still names the new member, so its BINARY, if it is one,
  // is destroyed. When the old member was binary, an empty BINARY is built, giving the move
  // assignment below a live target.
  resetValue(old);
  selected_ = old;
  if (oldIsBinary) {
    *reinterpret_cast<BINARY *>(value_) = std::move(savedBits);
  } else {
    std::memcpy(value_, saved, sizeof saved);
  }
  return false;
}

bool VellUnion::selectTypeNamed(const char *name) {
  VellAttribute *member = nullptr;
  // These comparisons are case-sensitive: "null" is looked up as a member name.
  if (name && std::strcmp(name, "$") != 0 && std::strcmp(name, "NULL") != 0) {
    member = getAttribute(name);
    if (!member) {
      VellDomain *d = domain();
      VELL.error(1001, d && d->name() ? d->name() : "", name);
      return false;
    }
  }
  markModified();
  // Naming the current member again keeps its value, though the object is still marked modified.
  if (member != selected_) resetValue(member);
  selected_ = member;
  return true;
}

bool VellUnion::selectType(VellAttribute *member) {
  // Returns before markModified(), so reselecting leaves the object unmarked.
  if (member == selected_) return true;
  if (member) {
    VellDomain *d = domain();
    // Without an active domain this stays null, so only clearing the selection can succeed.
    VellAttribute *own =
        d && d->isActive() && d->nodeType() > 16 ? d->typeAttribute(member) : nullptr;
    if (!own) {
      VELL.error(1001, d && d->name() ? d->name() : "", member->name() ? member->name() : "");
      return false;
    }
  }
  markModified();
  resetValue(member);
  selected_ = member;
  return true;
}

bool VellUnion::memberIsBinary(VellAttribute *member) const { return member && member->isBinary(); }

// Call only while selected_ still names the member whose value is in the area.
void VellUnion::resetValue(VellAttribute *member) {
  if (memberIsBinary(selected_)) reinterpret_cast<BINARY *>(value_)->~BINARY();
  std::memset(value_, 0, sizeof value_);
  if (memberIsBinary(member)) ::new (value_) BINARY();
}

namespace {

// The global placement form is needed because the class's own operator new overloads hide it.
VellObject *createUnion(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellUnion), section, domain, &vellUnionType);
  return ::new (memory) VellUnion();
}

// The void pointer must become a VellUnion first, so that the compiler can adjust the address to
// the base part.
VellObject *castUnion(void *object) {
  return static_cast<VellObject *>(static_cast<VellUnion *>(object));
}

// addImmediateSuper() marks records already listed, so it has to follow the addSuper() call for
// the same handle.
VellType *describeUnion(VellTypePtr *handle) {
  return resolveTypePtr(handle)
      ->setIdAndKind(500, 19)
      ->addSuper(handle, &vellObjectType, 0)
      ->addSuper(handle, handle, 0)
      ->addImmediateSuper(&vellObjectType);
}

}  // namespace

void registerUnionType(VellTypeRegistry &registry) {
  // The prototype lives as long as the process, like the registry's types.
  static VellUnion *prototype = new VellUnion();
  registry.registerType(&vellUnionType, "VellUnion", int(sizeof(VellUnion)), prototype,
                        &createUnion, &describeUnion, &castUnion);
}
