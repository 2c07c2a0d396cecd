#include "core/VellObject.h"

#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellStorage.h"
#include "core/VellTraversal.h"
#include "core/VellUnion.h"

VellTypePtr vellObjectType;

namespace {

// setOid tests each hook before calling it, so handles can be set on objects even while no index
// is tied in.
VellOidHooks oidHooks;

// Room for any value a slot may hold (a BINARY included), zeroed before
// every answer.
alignas(16) unsigned char sharedNullSlot[64];

// Object-typed gets answer here (see getValue).
void *objectCell = nullptr;

}  // namespace

const VellOidHooks &vellOidHooks() { return oidHooks; }
void setVellOidHooks(const VellOidHooks &hooks) { oidHooks = hooks; }

// Every caller gets the same address, which is what lets vellIsSharedNullSlot recognise it by
// comparing pointers. Whatever was written through an earlier answer is wiped by the next call, so
// nothing may be kept here.
void *vellSharedNullSlot() {
  std::memset(sharedNullSlot, 0, sizeof sharedNullSlot);
  return sharedNullSlot;
}

bool vellIsSharedNullSlot(const void *slot) { return slot == sharedNullSlot; }

// ---- Construction ----

VellObject::VellObject() { place(); }

// Takes nothing over from `other`: the copy gets its own place from its own allocation. The
// domains are compared only when both objects are persistent, and by pointer; a mismatch is
// reported after the copy has already been placed.
VellObject::VellObject(const VellObject &other) {
  place();
  if (!isPersistent() || !other.isPersistent()) return;
  VellDomain *mine = extent_->domain();
  VellDomain *theirs = other.extent_->domain();
  if (mine != theirs)
    VELL.error(1039, nameOrDefault(theirs ? theirs->name() : nullptr, ""),
               nameOrDefault(mine ? mine->name() : nullptr, ""));
}

// Completes what the placement forms of operator new began, by collecting the extent waiting for
// this address. With none waiting the object stays outside any extent, and design() and section()
// answer null.
void VellObject::place() {
  VellExtent *extent = vellTakePendingPlacement(this);
  if (!extent) return;
  setExtent(extent);
  VellDomain *domain = extent->domain();
  // Only an active entity domain can need an overflow block, and only when its overflow size is
  // above 0 and the design has storage to take it from.
  if (!domain || !domain->isActive() || domain->nodeType() != kVellEntity) return;
  int bytes = domain->overflowSize();
  VellDesign *owner = extent->design();
  if (bytes > 0 && owner && owner->storage())
    overflowBlock_ = owner->storage()->allocateObject(static_cast<size_t>(bytes));
}

// Leaves the extent while the managers are still attached, then deletes them from the head. The
// head moves on before each delete, so managers_ never points at a manager being destroyed.
VellObject::~VellObject() {
  setExtent(nullptr);
  while (VellManager *manager = managers_) {
    managers_ = manager->next;
    delete manager;
  }
}

void *VellObject::operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
  return newInSection(size, section, domain, &vellObjectType);
}
void *VellObject::operator new(size_t size, VellDesignSection *section) {
  return newInSection(size, section, nullptr, &vellObjectType);
}
void *VellObject::operator new(size_t size, VellDesign *design) {
  return newInDesign(size, design, nullptr, &vellObjectType);
}

// ---- Base behaviour of the virtual operations ----

void VellObject::invalidMethod(const char *what) {
  VELL.error("%s: Invalid method on '%s' object.", what, className());
}

// An object with slots has to override this, data(), size() and the slot calls; the versions here
// report an error and give a neutral answer, so a caller can carry on.
VellAttribute *VellObject::getAttribute(void *) {
  invalidMethod("getAttribute()");
  return nullptr;
}

VellAttribute *VellObject::getAttribute(const char *name) {
  VellDomain *d = domain();
  if (!d) {
    VELL.error("Object of class '%s' has no associated domain.", className());
    return nullptr;
  }
  return d->findAttribute(name);
}

bool VellObject::size(uint32_t, int) {
  invalidMethod("size()");
  return false;
}

uint32_t VellObject::capacity() {
  invalidMethod("capacity()");
  return 1;
}

bool VellObject::capacity(uint32_t) {
  invalidMethod("capacity()");
  return false;
}

int VellObject::recordSize() {
  VellType *type = resolveTypePtr(typePtr());
  return type ? type->size() : 0;
}

void VellObject::visitReferences(VellDomain *, VellAggregate *, int, bool, bool) {}

void *VellObject::data() {
  invalidMethod("data()");
  return nullptr;
}

// Answers the shared null slot rather than a null pointer, so a careless read sees zeros. putValue
// and isExternalRef recognise that address and refuse it.
void *VellObject::slotAddress(VellAttribute *, uint32_t) {
  invalidMethod("slotAddress()");
  return vellSharedNullSlot();
}

VellTypePtr *VellObject::slotType(VellAttribute *attribute, uint32_t) {
  if (!attribute) {
    VELL.error("slotType: No Attribute specified");
    return &vellUnknownType;
  }
  return attribute->slotType();
}

// ---- Where the object lives ----

const char *VellObject::className() {
  VellType *type = resolveTypePtr(typePtr());
  return type ? type->name() : "<NotYetNamed>";
}

// The extent's domain comes before the type's. createObject makes plain VellObjects for whichever
// domain it is given, so the C++ type alone can't tell what such an object is.
VellDomain *VellObject::domain() {
  if (extent_) return extent_->domain();
  VellType *type = resolveTypePtr(typePtr());
  return type ? type->findDomain() : nullptr;
}

VellDesign *VellObject::design() const { return extent_ ? extent_->design() : nullptr; }

VellDesignSection *VellObject::section() const { return extent_ ? extent_->section() : nullptr; }

// Inside a design the old handle is withdrawn before the new one is entered: going from 4097 to
// 4098 removes 4097, then enters 4098. Handle 0 only withdraws. Outside any design the handle is
// just stored and the index is not told.
void VellObject::setOid(uint32_t handle) {
  if (handle == oid_) return;
  if (VellDesign *d = design()) {
    if (oid_ && oidHooks.remove) oidHooks.remove(d, oid_);
    if (handle && oidHooks.enter && !oidHooks.enter(d, handle, this))
      VELL.error(1032, nameOrDefault(d->name(), ""));
  }
  oid_ = handle;
}

bool VellObject::isa(VellDomain *d) {
  VellDomain *own = domain();
  return own && d && own->isa(d);
}

bool VellObject::isa(const char *name) {
  VellDomain *own = domain();
  return own && own->isaNamed(name);
}

bool VellObject::isKindOf(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(typePtr());
  return type && type->isSubtypeOf(handle);
}

const std::vector<VellAttribute *> *VellObject::attributes() {
  VellDomain *d = domain();
  return d ? &d->allAttributes() : nullptr;
}

// An object outside any design has nothing to mark, so the call does nothing there.
void VellObject::markModified() {
  if (VellDesign *d = design()) d->setModified(true);
}

void VellObject::storeReference(void *slot, void *value) {
  markModified();
  if (slot) *static_cast<void **>(slot) = value;
}

// ---- Generic access ----

VellAttribute *VellObject::mapAttribute(VellAttribute *attribute) {
  // Callers may pass an attribute taken from another domain, such as a supertype's; slots are
  // addressed with this object's own version of it. An object without a domain uses the attribute
  // as it came. A null result is what getValue and putValue report as error 1023.
  if (!attribute) return nullptr;
  VellDomain *d = domain();
  if (!d) return attribute;
  return attribute->inDomain(d);
}

// Answers the address of the value, not the value. With equal types that is the slot itself, so
// writing through it changes the object; an object of another type is answered through objectCell,
// which the next such get overwrites. Read the value before making another call.
bool VellObject::getValue(VellAttribute *attribute, uint32_t index, void **out, VellTypePtr *type) {
  void *ignored = nullptr;
  // Lets a caller that wants no value still make the call, for instance to have a reference
  // resolved.
  if (!out) out = &ignored;
  *out = nullptr;
  VellAttribute *a = mapAttribute(attribute);
  if (!a) {
    VELL.error(1023);
    return false;
  }
  void *slot = slotAddress(a, index);
  VellTypePtr *bound = a->slotType();
  if (!slot) return false;
  // A persistent object's slots have the type its attribute declares; any other object is asked
  // through slotType, which may be overridden.
  VellType *slotT = resolveTypePtr(isPersistent() ? bound : slotType(a, index));
  VellType *wanted = resolveTypePtr(type);
  if (!slotT || !wanted) return false;
  // Must come before any cast, since the marker is not an object and can't be converted. The slot
  // is tested again afterwards because a resolver may answer without having filled it.
  if (a->isObject() && vellSlotIsUnresolved(slot)) {
    if (!resolveExternal(slot, a, index) || vellSlotIsUnresolved(slot)) return false;
  }
  if (wanted == slotT) {
    *out = slot;
    return true;
  }
  // The slot holds a pointer, and casting may yield a different one for the wanted type. The
  // result goes into objectCell so that the slot keeps its own. A cast that yields null still
  // counts as success, with a null object behind *out.
  if (!slotT->isPrimitive()) {
    void *held = *static_cast<void **>(slot);
    objectCell = vellIsUnresolved(held) ? nullptr : slotT->typecast(held, type);
    *out = &objectCell;
    return true;
  }
  *out = slotT->typecast(slot, type);
  return *out != nullptr;
}

// Stores by the slot's type: primitives are converted straight into the slot, object slots take a
// pointer, and a VellExternal value leaves a record plus the unresolved marker. False means the
// value was not accepted.
bool VellObject::putValue(VellAttribute *attribute, uint32_t index, void *value,
                          VellTypePtr *valueType) {
  VellAttribute *a = mapAttribute(attribute);
  if (!a) {
    VELL.error(1023);
    return false;
  }
  // Writing past the end grows the object first: index 5 with a count of 3 asks for size 6. The
  // slot address is taken only after this, as the slot does not exist before.
  if (index >= count() && !size(index + 1, -1)) return false;
  VellType *slotT = resolveTypePtr(isPersistent() ? a->slotType() : slotType(a, index));
  void *slot = slotAddress(a, index);
  markModified();
  // The shared null slot answers for slots that do not exist: nothing may
  // be kept in it.
  if (!slotT || !slot || vellIsSharedNullSlot(slot)) return false;
  VellTypePtr *st = slotT->handle();
  VellType *valueT = resolveTypePtr(valueType);
  if (!valueT) return false;

  if (slotT->isPrimitive()) {
    if (!valueT->typecast(value, st, slot)) return false;
    // The conversion has just put a text pointer into the slot; the slot then takes whatever
    // pointer copyIntoDesign gives back for it.
    if (slotT->nodeType() == kVellString) {
      const char **text = static_cast<const char **>(slot);
      *text = copyIntoDesign(this, *text);
    }
    return true;
  }

  void **cell = static_cast<void **>(slot);
  // The marker is only of use together with a record that tells how to resolve it. It can
  // therefore enter a slot through the VellExternal case below, but not as a plain value.
  if (vellIsUnresolved(value)) {
    VELL.warning("Put/Get Value: Rejected due to illegal unresolved reference.");
    return false;
  }
  // Null clears the reference whatever the value's type is, so no cast or domain test is needed.
  if (!value) {
    *cell = nullptr;
    return true;
  }
  // The caller keeps its own record, since a copy is stored. Attribute and index are filled in
  // before the copy is handed to the manager, and the slot is marked last, when there is something
  // to resolve it with.
  if (valueT->handle() == &vellExternalType) {
    auto *record = new VellExternal(*static_cast<VellExternal *>(value));
    record->setAttribute(a);
    // The record must describe the slot it was put into, or nothing would
    // ever resolve it.
    record->setIndex(index);
    addExternal(record);
    vellMarkUnresolved(slot);
    return true;
  }
  // Here `value` is the address of a primitive, not an object. The cast answers the address of a
  // word whose content is the reference, hence the extra dereference.
  if (valueT->isPrimitive()) {
    void *word = valueT->typecast(value, st);
    if (!word) return false;
    *cell = *static_cast<void **>(word);
    return true;
  }
  // A C++ type can stand for many domains, so the type cast below would let an object of the wrong
  // entity through. The attribute's domain is what decides for persistent holders.
  if (isPersistent()) {
    VellObject *object = valueT->castToObject(value);
    VellDomain *wanted = a->domain();
    if (!object || !wanted || !object->isa(wanted)) return false;
  }
  void *cast = valueT == slotT ? value : valueT->typecast(value, st);
  if (!cast) return false;
  *cell = cast;
  return true;
}

// ---- References ----

bool VellObject::resolveExternal(void *slot, VellAttribute *attribute, uint32_t index) {
  // A slot that is already resolved counts as success, so callers need not test first. Without an
  // external manager there is no record to go by and the slot keeps its marker.
  if (!isPersistent()) {
    VELL.warning("External reference in a non-persistent object, ignored.");
    return false;
  }
  if (!vellSlotIsUnresolved(slot)) return true;
  auto *manager = static_cast<VellExternalManager *>(findManager(VellManager::kExternal));
  if (!manager) return false;
  // Both conditions are needed: the manager must answer something and the marker must be gone from
  // the slot.
  return manager->resolve(slot, attribute, index) != nullptr && !vellSlotIsUnresolved(slot);
}

// Works from a bare slot address. The attribute is looked up only when the slot is unresolved,
// because only resolving needs it, and the reference is then resolved as index 0.
VellObject *VellObject::resolveSlot(void *slot) {
  if (!slot) return nullptr;
  VellAttribute *attribute = nullptr;
  if (vellSlotIsUnresolved(slot)) {
    // Records hang on a manager, so an object with no managers at all can't have one for this slot
    // and the attribute search is spared.
    if (!managers_) return nullptr;
    attribute = getAttribute(slot);
    if (!resolveExternal(slot, attribute, 0)) return nullptr;
  }
  void *held = *static_cast<void **>(slot);
  if (!held || vellIsUnresolved(held)) return nullptr;
  return attribute ? attribute->castValue(held) : static_cast<VellObject *>(held);
}

// Only looks at the slot. Unlike getObject it never triggers the resolution it asks about.
bool VellObject::isUnresolved(VellAttribute *attribute, uint32_t index) {
  VellAttribute *a = mapAttribute(attribute);
  if (!a || !a->isObject() || !isPersistent()) return false;
  return vellSlotIsUnresolved(slotAddress(a, index));
}

bool VellObject::isUnresolved(const char *name, uint32_t index) {
  VellAttribute *a = namedAttribute(name);
  return a && isUnresolved(a, index);
}

// True for a reference still unresolved and for one whose target lies in another design. A target
// outside every design counts too, since its null design differs from the holder's. Nothing is
// resolved by asking.
bool VellObject::isExternalRef(VellAttribute *attribute, uint32_t index) {
  VellAttribute *a = mapAttribute(attribute);
  if (!a || !a->isObject() || !isPersistent()) return false;
  void *slot = slotAddress(a, index);
  if (!slot || vellIsSharedNullSlot(slot)) return false;
  void *held = *static_cast<void **>(slot);
  if (vellIsUnresolved(held)) return true;
  if (!held) return false;
  VellObject *target = a->castValue(held);
  return target && target->design() != design();
}

bool VellObject::isExternalRef(const char *name, uint32_t index) {
  VellAttribute *a = namedAttribute(name);
  return a && isExternalRef(a, index);
}

namespace {

// The object-valued attributes whose references resolveReferences follows,
// with the indexes to read.
void resolveOne(VellObject *object, bool deep, std::vector<VellObject *> *pending) {
  // The calls to getObject do the work: getValue behind them resolves each marked slot. The
  // targets matter only when `deep` is set, which is why the shallow caller may pass a null
  // `pending`.
  VellDomain *domain = object->domain();
  if (!domain) return;
  auto follow = [&](VellObject *target) {
    if (deep && target) pending->push_back(target);
  };
  switch (domain->nodeType()) {
    case kVellEntity:
    case kVellDesignKind:
      for (VellAttribute *a : domain->allAttributes())
        if (a->isObject()) follow(object->getObject(a, 0));
      break;
    case kVellSelect: {
      // A null name asks a select for its current member and, further down, an aggregate for its
      // element attribute.
      VellAttribute *member = object->getAttribute(static_cast<const char *>(nullptr));
      if (member && member->isObject()) follow(object->getObject(0));
      break;
    }
    case kVellAggregateKind: {
      VellAttribute *element = object->getAttribute(static_cast<const char *>(nullptr));
      if (!element || !element->isObject()) break;
      for (uint32_t i = 0, n = object->count(); i < n; ++i) follow(object->getObject(i));
      break;
    }
    default:
      break;
  }
}

}  // namespace

// The shallow form resolves just this object's own references and needs no traversal. The deep
// form does nothing when a traversal can't be started.
void VellObject::resolveReferences(bool deep) {
  if (!deep) {
    if (isPersistent()) resolveOne(this, false, nullptr);
    return;
  }
  VellTraversalGuard traversal;
  if (!traversal.started()) return;
  uint16_t generation = traversalGeneration();
  // A work list rather than recursion: long chains of references must not
  // exhaust the stack.
  std::vector<VellObject *> pending{this};
  while (!pending.empty()) {
    VellObject *object = pending.back();
    pending.pop_back();
    // Marks are tested on taking an object from the list, not on adding it, so an object may be
    // listed more than once. With A referring to B and B back to A, A is listed again, found
    // marked and dropped, and the loop ends.
    if (!object->isPersistent() || object->visitMark() == generation) continue;
    object->setVisitMark(generation);
    resolveOne(object, true, &pending);
  }
}

// A null list is made here and handed to the caller, and a null domain means the list's own
// element domain. The search itself is left to visitReferences, which finds nothing unless
// overridden. If the traversal does not start, the list comes back as it was.
ListOfVellObject *VellObject::findObjects(VellDomain *domain, ListOfVellObject *list, int depth,
                                          bool followExternal) {
  if (!list) list = new ListOfVellObject();
  if (!domain) {
    VellAttribute *element = list->elementAttribute();
    domain = element ? element->domain() : nullptr;
  }
  VellTraversalGuard traversal;
  if (traversal.started()) visitReferences(domain, list, depth, followExternal, false);
  return list;
}

ListOfVellObject *VellObject::findObjects(ListOfVellObject *list, int depth, bool followExternal) {
  return findObjects(nullptr, list, depth, followExternal);
}

namespace {

// One usedin search: whether values refer to `target`, marking the select
// and aggregate values met so that none is tested twice.
class UsedinSearch {
 public:
  UsedinSearch(VellObject *target, uint16_t generation)
      : target_(target), generation_(generation) {}

  // Whether the value held in `slot` of `holder`'s attribute refers to the
  // target: the value itself, or through a select's selection or an
  // aggregate's elements, nested ones followed.
  bool slotRefers(VellAttribute *attribute, void *slot) {
    // Unresolved references are passed over rather than resolved, so a search never brings in
    // further objects; one that would lead to the target is not found.
    if (!slot || vellIsSharedNullSlot(slot)) return false;
    void *held = *static_cast<void **>(slot);
    if (!held || vellIsUnresolved(held)) return false;
    return valueRefers(attribute->castValue(held));
  }

  bool valueRefers(VellObject *value) {
    if (!value) return false;
    // Identity is tested before kind, so a target that is itself a select or aggregate is found
    // too. Any other object ends the search here: the search goes through selects and aggregates
    // but not on into the attributes of an entity.
    if (value == target_) return true;
    bool isSelect = value->isKindOf(&vellUnionType);
    bool isAggregate = !isSelect && value->isKindOf(&vellAggregateType);
    if (!isSelect && !isAggregate) return false;
    // Marking before descending also ends nests that lead back to themselves.
    if (value->visitMark() == generation_) return false;
    value->setVisitMark(generation_);
    if (isSelect) {
      auto *select = static_cast<VellUnion *>(castObject(value, &vellUnionType));
      VellAttribute *member = select ? select->selected() : nullptr;
      // Only the selected member is live in a select, so it is the one slot worth following.
      return member && member->isObject() && slotRefers(member, select->slotAddress(member, 0));
    }
    auto *aggregate = static_cast<VellAggregate *>(castObject(value, &vellAggregateType));
    VellAttribute *element = aggregate ? aggregate->elementAttribute() : nullptr;
    if (!element || !element->isObject()) return false;
    for (uint32_t i = 0, n = aggregate->count(); i < n; ++i)
      if (slotRefers(element, aggregate->slotAddress(element, i))) return true;
    return false;
  }

 private:
  VellObject *target_;
  uint16_t generation_;
};

// Gathers the candidates from the design's data sections, then tests their attributes. A domain
// that is no entity and a call from within a traversal answer null; a null design answers the list
// unchanged.
ListOfVellObject *runUsedin(VellObject *target, VellDesign *design, VellDomain *domain,
                            VellAttribute *attribute, ListOfVellObject *list, bool wantAttributes) {
  if (domain && !domain->isEntity()) {
    VELL.error("usedin() search only allowed for entity types.");
    return nullptr;
  }
  // The search needs a generation of its own for its visit marks, which it can't have while
  // another traversal is using them.
  if (inTraversal()) {
    VELL.error("usedin() not allowed within a traversal block.");
    return nullptr;
  }
  if (!list) list = new ListOfVellObject();
  // The structure type may have no domain; the loop below then falls back on the type test, so all
  // structures are still admitted.
  if (!domain) domain = resolveTypePtr(&vellStructureType)->findDomain();
  if (!design) return list;
  VellTraversalGuard traversal;
  if (!traversal.started()) return list;
  UsedinSearch search(target, traversalGeneration());
  std::vector<VellObject *> candidates;
  for (VellDesignSection *s = design->firstSection(); s; s = s->next()) {
    if (s->kind() != VellDesignSection::kData) continue;
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection()) {
      for (VellObject *o = e->firstObject(); o; o = o->nextInExtent()) {
        bool admitted = domain ? o->isa(domain) : o->isKindOf(&vellStructureType);
        if (admitted && o->visitMark() != traversalGeneration()) candidates.push_back(o);
      }
    }
  }
  for (VellObject *candidate : candidates) {
    VellDomain *own = candidate->domain();
    if (!own) continue;
    std::vector<VellAttribute *> tested;
    if (attribute) {
      // The attribute is mapped into each candidate's own domain. A candidate whose domain has no
      // counterpart gets an empty list and is passed over.
      if (VellAttribute *a = attribute->inDomain(own)) tested.push_back(a);
    } else {
      for (VellAttribute *a : own->allAttributes())
        if (a->isObject()) tested.push_back(a);
    }
    for (VellAttribute *a : tested) {
      if (!a->isObject() || !search.slotRefers(a, candidate->slotAddress(a, 0))) continue;
      // An object is added once however many of its attributes refer to the target. In the
      // attribute form each hit is added: three candidates referring through the same attribute of
      // one domain add it three times.
      if (!wantAttributes) {
        list->add(candidate);
        break;
      }
      list->add(a);
    }
  }
  return list;
}

}  // namespace

ListOfVellObject *VellObject::usedin(VellDesign *design, VellDomain *domain,
                                     VellAttribute *attribute, ListOfVellObject *list) {
  return runUsedin(this, design, domain, attribute, list, false);
}

// Searches the object's own design; an object outside any design gets a list with nothing added.
ListOfVellObject *VellObject::usedin(VellDomain *domain, VellAttribute *attribute,
                                     ListOfVellObject *list) {
  return runUsedin(this, design(), domain, attribute, list, false);
}

ListOfVellObject *VellObject::usedinAttributes(VellDesign *design, VellDomain *domain,
                                               VellAttribute *attribute, ListOfVellObject *list) {
  return runUsedin(this, design, domain, attribute, list, true);
}

ListOfVellObject *VellObject::usedinAttributes(VellDomain *domain, VellAttribute *attribute,
                                               ListOfVellObject *list) {
  return runUsedin(this, design(), domain, attribute, list, true);
}

bool VellObject::moveToDesign(VellDesign *design, int depth, bool followExternal) {
  // With depth 0 only this object moves. Otherwise the objects reached at depth - 1 move first and
  // this one last, each keeping its own domain.
  if (depth > 0) {
    // One list for every move, kept for the life of the process.
    static ListOfVellObject *reached = new ListOfVellObject();
    // The list outlives the call, so the results of the previous move have to go first.
    reached->clear();
    findObjects(reached, depth - 1, followExternal);
    // Copy first: moving an object may run code that uses the shared list.
    std::vector<VellObject *> objects;
    for (uint32_t i = 0, n = reached->count(); i < n; ++i)
      objects.push_back(static_cast<VellObject *>(static_cast<void **>(reached->data())[i]));
    for (VellObject *o : objects) VellExtent::moveToDesign(o, design, o->domain());
  }
  VellExtent::moveToDesign(this, design, domain());
  return true;
}

// ---- Managers ----

VellManager *VellObject::findManager(int kind) const {
  for (VellManager *m = managers_; m; m = m->next)
    if (m->kind() == kind) return m;
  return nullptr;
}

void VellObject::addManager(VellManager *manager) {
  // The object owns the manager from here on and deletes it in removeManager or its destructor.
  // Managers are appended, so findManager answers the earliest one of a kind. The next pointer is
  // cleared, so the manager must not be in another chain.
  if (!manager) return;
  manager->next = nullptr;
  VellManager **link = &managers_;
  while (*link) link = &(*link)->next;
  *link = manager;
}

void VellObject::removeManager(int kind) {
  // Walks the links rather than the managers, so removing the first needs no special case. Only
  // the first manager of the kind goes.
  for (VellManager **link = &managers_; *link; link = &(*link)->next) {
    if ((*link)->kind() == kind) {
      VellManager *manager = *link;
      *link = manager->next;
      delete manager;
      return;
    }
  }
}

void VellObject::addExternal(VellExternal *record) {
  if (!record) return;
  // The cast rests on the kind: whatever is added under kExternal must be a VellExternalManager.
  auto *manager = static_cast<VellExternalManager *>(findManager(VellManager::kExternal));
  if (!manager) {
    manager = new VellExternalManager();
    addManager(manager);
  }
  manager->add(this, record);
}

// putValue files its records under the attribute of this object's domain, so the attribute is
// mapped the same way before the lookup.
VellExternal *VellObject::findExternal(VellAttribute *attribute, uint32_t index) {
  auto *manager = static_cast<VellExternalManager *>(findManager(VellManager::kExternal));
  return manager ? manager->find(mapAttribute(attribute), index) : nullptr;
}

// ---- Typed get and put family ----

VellAttribute *VellObject::namedAttribute(const char *name) {
  // The lookup behind every access by name. A miss is reported here as 1001, so callers just
  // answer their failure value.
  VellAttribute *a = getAttribute(name);
  if (!a) {
    VellDomain *d = domain();
    VELL.error(1001, nameOrDefault(d ? d->name() : nullptr, ""), nameOrDefault(name, ""));
  }
  return a;
}

namespace {

// Copying the bytes makes no demand on the alignment of the address or on the type it was stored
// as.
template <class T>
T readValue(const void *at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
// BINARY is copied through its own copy constructor instead of byte by byte.
template <>
BINARY readValue<BINARY>(const void *at) {
  return *static_cast<const BINARY *>(at);
}
// The address may be the slot itself, so the marker is turned into null here and can't reach a
// caller as an object.
template <>
VellObject *readValue<VellObject *>(const void *at) {
  void *held = *static_cast<void *const *>(at);
  return vellIsUnresolved(held) ? nullptr : static_cast<VellObject *>(held);
}

// Never deleted, so a failed getBinary still has a value to copy while static objects are being
// destroyed at exit.
const BINARY &nullBinary() {
  static const BINARY *value = new BINARY();
  return *value;
}

// How a typed put hands its value to putValue: objects as themselves,
// everything else by address, floats narrowed first.
template <class T>
struct PutArgument {
  // Holds the value so that it has an address. That address is good only while the argument lives,
  // which the put functions ensure by keeping it as a local until putValue returns.
  explicit PutArgument(T v) : value(v) {}
  void *pointer() { return &value; }
  T value;
};
template <>
struct PutArgument<VellObject *> {
  // A null object therefore reaches putValue as a null value and clears the slot, whereas the
  // general form always passes a non-null address.
  explicit PutArgument(VellObject *v) : value(v) {}
  void *pointer() { return value; }
  VellObject *value;
};
template <>
struct PutArgument<const BINARY &> {
  explicit PutArgument(const BINARY &v) : value(&v) {}
  void *pointer() { return const_cast<BINARY *>(value); }
  const BINARY *value;
};
// The put takes a double, but its address is passed as a float's, so the value must really be a
// float in memory. Precision goes here: 0.1 is stored as about 0.100000001.
struct FloatPut {
  explicit FloatPut(double v) : value(static_cast<float>(v)) {}
  void *pointer() { return &value; }
  float value;
};

}  // namespace

// Makes three gets and three puts for one type, all ending in the attribute form. The form with
// only an index looks up the null name, meaning the sole attribute of a select or aggregate. A get
// answers `failure` when it can't read, which for numbers can't be told from a stored 0.
#define VELL_TYPED_ACCESS_DEFINE(Name, T, PutT, handle, failure, Arg)                 \
  T VellObject::get##Name(VellAttribute *attribute, uint32_t index) {                 \
    void *out = nullptr;                                                              \
    if (!getValue(attribute, index, &out, &handle) || !out) return failure;           \
    return readValue<T>(out);                                                         \
  }                                                                                   \
  T VellObject::get##Name(uint32_t index) {                                           \
    return get##Name(getAttribute(static_cast<const char *>(nullptr)), index);        \
  }                                                                                   \
  T VellObject::get##Name(const char *name, uint32_t index) {                         \
    VellAttribute *a = namedAttribute(name);                                          \
    return a ? get##Name(a, index) : failure;                                         \
  }                                                                                   \
  bool VellObject::put##Name(PutT value, VellAttribute *attribute, uint32_t index) {  \
    Arg argument(value);                                                              \
    return putValue(attribute, index, argument.pointer(), &handle);                   \
  }                                                                                   \
  bool VellObject::put##Name(PutT value, uint32_t index) {                            \
    return put##Name(value, getAttribute(static_cast<const char *>(nullptr)), index); \
  }                                                                                   \
  bool VellObject::put##Name(PutT value, const char *name, uint32_t index) {          \
    VellAttribute *a = namedAttribute(name);                                          \
    return a ? put##Name(value, a, index) : false;                                    \
  }

// The type handle, not the C++ type, sets the conversion: Integer and Long are both int32_t here
// but go through different handles. Only Float and Binary take a put argument of another type than
// they return.
VELL_TYPED_ACCESS_DEFINE(Object, VellObject *, VellObject *, vellObjectType, nullptr,
                         PutArgument<VellObject *>)
VELL_TYPED_ACCESS_DEFINE(Float, float, double, vellFloatType, 0.0f, FloatPut)
VELL_TYPED_ACCESS_DEFINE(Boolean, VellBoolean, VellBoolean, vellBooleanType, 0,
                         PutArgument<VellBoolean>)
VELL_TYPED_ACCESS_DEFINE(Logical, VellLogical, VellLogical, vellLogicalType, 0,
                         PutArgument<VellLogical>)
VELL_TYPED_ACCESS_DEFINE(OID, VellOID, VellOID, vellOIDType, 0u, PutArgument<VellOID>)
VELL_TYPED_ACCESS_DEFINE(String, const char *, const char *, vellStringType, nullptr,
                         PutArgument<const char *>)
VELL_TYPED_ACCESS_DEFINE(Byte, uint8_t, uint8_t, vellByteType, 0, PutArgument<uint8_t>)
VELL_TYPED_ACCESS_DEFINE(Char, int8_t, int8_t, vellCharType, 0, PutArgument<int8_t>)
VELL_TYPED_ACCESS_DEFINE(Double, double, double, vellDoubleType, 0.0, PutArgument<double>)
VELL_TYPED_ACCESS_DEFINE(Integer, int32_t, int32_t, vellIntType, 0, PutArgument<int32_t>)
VELL_TYPED_ACCESS_DEFINE(Long, int32_t, int32_t, vellLongType, 0, PutArgument<int32_t>)
VELL_TYPED_ACCESS_DEFINE(Short, int16_t, int16_t, vellShortType, 0, PutArgument<int16_t>)
VELL_TYPED_ACCESS_DEFINE(UInt, uint32_t, uint32_t, vellUIntType, 0u, PutArgument<uint32_t>)
VELL_TYPED_ACCESS_DEFINE(ULong, uint32_t, uint32_t, vellULongType, 0u, PutArgument<uint32_t>)
VELL_TYPED_ACCESS_DEFINE(UShort, uint16_t, uint16_t, vellUShortType, 0, PutArgument<uint16_t>)
VELL_TYPED_ACCESS_DEFINE(Binary, BINARY, const BINARY &, vellBinaryType, nullBinary(),
                         PutArgument<const BINARY &>)

#undef VELL_TYPED_ACCESS_DEFINE

// ---- Display ----

namespace {

// Formats under the "C" locale whatever the process locale is.
void printC(const char *format, double value) {
  // Made once and kept. uselocale switches the calling thread alone, unlike setlocale, and the
  // previous locale is put back after printing. In a locale with a decimal comma 1.5 would
  // otherwise come out as 1,5. If the locale can't be made, the current one is used.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  std::printf(format, value);
  if (cLocale) uselocale(previous);
}

// The index shows only from the second value on: index 0 prints "name: ", index 2 prints "name[2]:
// ".
void printLabelAndValue(VellObject *object, VellAttribute *a, uint32_t i) {
  const char *name = nameOrDefault(a->name(), "");
  if (i == 0)
    std::printf("%s: ", name);
  else
    std::printf("%s[%d]: ", name, static_cast<int>(i));
  int kind = a->domainNodeType();
  if (kind > 17) {
    // Reading through getObject may resolve an external reference, so displaying an object can
    // change its slots.
    VellObject *target = object->getObject(a, i);
    // The address is cut to an int and serves only to tell objects apart; on a 64-bit platform it
    // can't be turned back into a pointer.
    std::printf("%d\n", static_cast<int>(reinterpret_cast<intptr_t>(target)));
  } else if (kind == kVellInt) {
    std::printf("%d\n", object->getInteger(a, i));
  } else if (kind == kVellFloat) {
    printC("%G\n", object->getFloat(a, i));
  } else if (kind == kVellBoolean) {
    std::printf("%d\n", object->getBoolean(a, i));
  } else if (kind == kVellString) {
    std::printf("\"%s\"\n", nameOrDefault(object->getString(a, i), ""));
  }
}

VellObjectPrinter objectPrinter = nullptr;

}  // namespace

void setVellObjectPrinter(VellObjectPrinter printer) { objectPrinter = printer; }

// Persistent objects go to the installed printer, if there is one. All others, and persistent ones
// without a printer, are listed here: a select through its selected member, a structure or
// aggregate with every attribute at each index below count().
void VellObject::display() {
  if (isPersistent() && objectPrinter) {
    objectPrinter(this);
    return;
  }
  std::printf("[%s]\n", className());
  if (isKindOf(&vellUnionType)) {
    VellAttribute *member = getAttribute(static_cast<const char *>(nullptr));
    if (!member) return;
    for (uint32_t i = 0, n = count(); i < n; ++i) printLabelAndValue(this, member, i);
  } else if (isKindOf(&vellStructureType) || isKindOf(&vellAggregateType)) {
    VellDomain *d = domain();
    if (!d) return;
    for (uint32_t i = 0, n = count(); i < n; ++i)
      for (VellAttribute *a : d->allAttributes()) printLabelAndValue(this, a, i);
  } else {
    VELL.warning("Error: Can't display objects of type: %s\n", className());
  }
  std::fflush(stdout);
}

void vellDisplay(VellObject *object) {
  if (!object) {
    std::printf("<NULL>\n");
    std::fflush(stdout);
    return;
  }
  object->display();
}

// ---- Registration ----

namespace {

// This hook and the next call straight through the object and so need a non-null one;
// hookMarkModified accepts null.
void *hookMostDerived(VellObject *object) { return object->mostDerived(); }
VellTypePtr *hookTypePtr(VellObject *object) { return object->typePtr(); }
void hookMarkModified(VellObject *object) {
  if (object) object->markModified();
}
const char *hookCopyIntoDesign(VellObject *object, const char *text) {
  return copyIntoDesign(object, text);
}

// The section and domain go to operator new, and the constructor picks the resulting place up
// again. The last parameter is not used.
VellObject *createObject(VellDesignSection *section, VellDomain *domain, int) {
  return new (section, domain) VellObject();
}
VellObject *castToObject(void *object) { return static_cast<VellObject *>(object); }
VellType *describeObject(VellTypePtr *handle) {
  return resolveTypePtr(handle)->setIdAndKind(100, kVellObjectKind);
}

void installHooks(VellTypeRegistry &registry) {
  // Starts from the hooks already set and replaces two of them, so those installed by others stay
  // in force.
  VellTypeHooks hooks = registry.hooks();
  hooks.mostDerived = hookMostDerived;
  hooks.typePtr = hookTypePtr;
  registry.setHooks(hooks);
  setVellMarkModifiedHook(hookMarkModified);
  setVellCopyIntoDesignHook(hookCopyIntoDesign);
}

}  // namespace

void registerObjectType(VellTypeRegistry &registry) {
  // A static, because the registry is given its address and the object must outlast this call.
  static VellObject prototype;
  installHooks(registry);
  registry.registerType(&vellObjectType, "VellObject", sizeof(VellObject), &prototype, createObject,
                        describeObject, castToObject);
}
