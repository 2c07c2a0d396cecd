/*
 * Gives new objects their place in a design, copies texts into design storage, binds schema
 * domains to classes, and deletes by way of a Trash design. newInSection and
 * vellTakePendingPlacement share one process-wide stack: the first pushes an address and an
 * extent, the second pops them when the object at that address starts construction. Deletion runs
 * in two stages: moveToTrash, markDesignDeleted and substitute only record what is to happen, and
 * emptyTrash later rewrites slots in the surviving designs before it frees anything.
 */
#include "core/VellPlacement.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellObject.h"
#include "core/VellStorage.h"
#include "core/VellType.h"
#include "core/VellUnion.h"

namespace {

// Entry 0 is a sentinel that never matches an object, so the constructor's
// test needs no depth check.
struct PendingPlacement {
  // Where the object's VellObject part will lie, which need not be the start of the allocated
  // block.
  const void *address;
  VellExtent *extent;
};
PendingPlacement pending[kVellMaxPendingPlacements + 1];
// Both the number of pending entries and the index of the top one, so live entries occupy 1 to
// pendingDepth.
int pendingDepth = 0;

// The VellObject part's offset in objects of the class, or -1 when the class
// has no prototype (error 1029 already reported).
long objectPartOffset(VellType *type) {
  // The prototype serves as a sample of the class layout. If its complete object starts at 1000
  // and its VellObject part at 1016, the answer is 16, which holds for each object of that class.
  VellObject *prototype = type->prototype();
  if (!prototype) return -1;
  return static_cast<const char *>(static_cast<const void *>(prototype)) -
         static_cast<const char *>(prototype->mostDerived());
}

}  // namespace

void *newInSection(size_t size, VellDesignSection *section, VellDomain *domain,
                   VellTypePtr *typeHandle) {
  void *memory = ::operator new(size, std::nothrow);
  if (!memory || !section) return memory;
  VellType *type = resolveTypePtr(typeHandle);
  if (!type) return memory;
  if (!domain) domain = type->findDomain();
  long offset = objectPartOffset(type);
  if (offset < 0) return memory;
  VellExtent *extent = VellExtent::get(section, domain);
  // With 256 entries pending, the next request is refused. The caller still gets its memory, but
  // the object's constructor will find no entry for it.
  if (pendingDepth >= kVellMaxPendingPlacements) {
    VELL.error("New operator nesting too deep (%d levels)\n", pendingDepth);
    return memory;
  }
  ++pendingDepth;
  // The offset makes this address equal to the pointer the VellObject constructor passes as self;
  // the bare block address would not match when the offset is not 0.
  pending[pendingDepth] = {static_cast<char *>(memory) + offset, extent};
  return memory;
}

void *newInDesign(size_t size, VellDesign *design, VellDomain *domain, VellTypePtr *type) {
  // A null design places nothing, as a null section does.
  return newInSection(size, design ? design->dflt_section() : nullptr, domain, type);
}

int vellPendingPlacements() { return pendingDepth; }

// Only the top entry is compared, so an object made without a placement gets null and leaves an
// outer entry waiting. If A is pending at 1 and its argument allocates B at 2, B's constructor
// pops 2 and A's then matches 1.
VellExtent *vellTakePendingPlacement(VellObject *self) {
  if (pendingDepth == 0 || pending[pendingDepth].address != self) return nullptr;
  VellExtent *extent = pending[pendingDepth].extent;
  pending[pendingDepth] = {nullptr, nullptr};
  --pendingDepth;
  return extent;
}

const char *copyIntoDesign(VellObject *object, const char *text) {
  if (!text) return nullptr;
  size_t bytes = std::strlen(text) + 1;
  VellDesign *design = object ? object->design() : nullptr;
  char *copy = nullptr;
  // A design that has no storage takes the heap path too, just like an object without a design.
  if (design && design->storage()) {
    copy = static_cast<char *>(design->storage()->allocateString(bytes));
  } else {
    // Texts of objects outside any design live as long as the process, as a
    // design's texts live as long as the design; keeping them reachable here
    // says so.
    static auto *heapTexts = new std::vector<std::unique_ptr<char[]>>;
    // A failed allocation adds a null entry and the function answers null. The vector itself is
    // never deleted, so the texts outlast static destruction.
    heapTexts->emplace_back(new (std::nothrow) char[bytes]);
    copy = heapTexts->back().get();
  }
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

// ---- Integrated schemas ----

void bindIntegratedSchemaClasses(VellDesign *schemaDesign) {
  if (!schemaDesign || !schemaDesign->isSchemaDesign()) return;
  // Domains are gathered before any is bound, so the extent walk is finished by the time setDomain
  // runs.
  std::vector<VellDomain *> domains;
  for (VellDesignSection *s = schemaDesign->firstSection(); s; s = s->next()) {
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection()) {
      for (VellObject *o = e->firstObject(); o; o = o->nextInExtent()) {
        if (!o->isKindOf(&vellDomainType)) continue;
        domains.push_back(static_cast<VellDomain *>(castObject(o, &vellDomainType)));
      }
    }
  }
  for (VellDomain *domain : domains) {
    // Best-fit domains borrow a class that is not theirs; inactive ones have
    // none yet.
    if (!domain || domain->isBestFit()) continue;
    VellType *type = resolveTypePtr(domain->boundType());
    if (!type) continue;
    type->setDomain(domain);
    VELL.message("class %s: create as schema %s (originally %s)", type->name(),
                 nameOrDefault(schemaDesign->name(), ""),
                 nameOrDefault(type->schemaName(), "<null>"));
  }
}

void bindIntegratedSchemas(VellDesign *design) {
  if (!design) return;
  // When several schemas bind the same class, the setDomain call for schema 0 comes last.
  for (int i = design->schemaCount() - 1; i >= 0; --i)
    bindIntegratedSchemaClasses(design->schemaAt(i));
}

// ---- Deletion through the Trash ----

namespace {

VellDesign *trash = nullptr;

// Bounds the substitute chain followed for one slot, so a cycle such as A to B and back to A ends
// with a warning.
constexpr int kMaxForwarding = 12;

// Clears or forwards one object-valued slot (see emptyTrash); answers
// whether the slot changed.
bool fixSlot(void *slot, VellAttribute *attribute) {
  if (!slot || vellIsSharedNullSlot(slot)) return false;
  void **cell = static_cast<void **>(slot);
  // An unresolved value is left as it is and never handed to castValue as if it were an object.
  if (!*cell || vellIsUnresolved(*cell)) return false;
  void *before = *cell;
  VellTypePtr *slotType = attribute->slotType();
  VellObject *object = attribute->castValue(*cell);
  // Follows substitutes to the end of the chain: with A replaced by B and B by C, a slot holding A
  // ends up holding C. This happens before the deleted test, so references to a substituted object
  // are forwarded even if that object is not deleted.
  for (int forwarded = 0; object;) {
    auto *manager =
        static_cast<VellSubstituteManager *>(object->findManager(VellManager::kSubstitute));
    if (!manager) break;
    // Reached when the object found after 12 steps has a substitute as well; the slot then keeps
    // that twelfth replacement.
    if (forwarded == kMaxForwarding) {
      VELL.warning("Object forwarding too deep");
      break;
    }
    ++forwarded;
    object = manager->replacement;
    *cell = object && slotType ? castObject(object, slotType) : object;
  }
  // The slot is empty here if the replacement is null or castObject gave null for the slot's type.
  if (!*cell) return before != nullptr;
  object = attribute->castValue(*cell);
  VellDesign *design = object ? object->design() : nullptr;
  // An object without a design is either a design itself, judged below by its own deleted flag, or
  // lies outside every design, in which case the reference is dropped.
  if (!design && object) {
    if (!VellDesign::isDesign(object)) {
      *cell = nullptr;
      return true;
    }
    design = static_cast<VellDesign *>(castObject(object, &vellDesignType));
  }
  // The Trash carries the deleted flag as well, so this single test covers trashed objects and the
  // contents of flagged designs.
  if (design && design->isDeleted()) *cell = nullptr;
  return *cell != before;
}

// Every object of every section of the design, gathered first so that the
// passes may change what they walk.
std::vector<VellObject *> objectsOf(VellDesign *design) {
  std::vector<VellObject *> objects;
  for (VellDesignSection *s = design->firstSection(); s; s = s->next())
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection())
      for (VellObject *o = e->firstObject(); o; o = o->nextInExtent()) objects.push_back(o);
  return objects;
}

// Works in three passes, over the attributes of structures, the elements of aggregates and the
// selected members of unions. An object is marked modified only if one of its slots or its element
// count changed.
void clearReferences(VellDesign *design) {
  std::vector<VellObject *> objects = objectsOf(design);
  for (VellObject *o : objects) {
    if (!o->isKindOf(&vellStructureType)) continue;
    VellDomain *domain = o->domain();
    if (!domain) continue;
    bool changed = false;
    for (VellAttribute *a : domain->allAttributes()) {
      if (a->isObject() && fixSlot(o->slotAddress(a, 0), a)) changed = true;
    }
    if (changed) o->markModified();
  }
  for (VellObject *o : objects) {
    if (!o->isKindOf(&vellAggregateType)) continue;
    auto *aggregate = static_cast<VellAggregate *>(castObject(o, &vellAggregateType));
    VellAttribute *element = aggregate ? aggregate->elementAttribute() : nullptr;
    if (!element || !element->isObject()) continue;
    uint32_t count = aggregate->count();
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i)
      if (fixSlot(aggregate->slotAddress(element, i), element)) changed = true;
    // Arrays keep their null elements, since closing the gaps would shift the indexes of the
    // others. Other aggregates are compacted in order: a, null, b, null moves b from index 2 to 1
    // and shrinks the count from 4 to 2. Elements that were null beforehand are squeezed out too.
    if (!o->isKindOf(&vellArrayType)) {
      uint32_t kept = 0;
      for (uint32_t i = 0; i < count; ++i) {
        void **from = static_cast<void **>(aggregate->slotAddress(element, i));
        if (!*from) continue;
        if (kept != i) *static_cast<void **>(aggregate->slotAddress(element, kept)) = *from;
        ++kept;
      }
      if (kept != count) {
        aggregate->size(kept, -1);
        changed = true;
      }
    }
    if (changed) o->markModified();
  }
  for (VellObject *o : objects) {
    if (!o->isKindOf(&vellUnionType)) continue;
    auto *value = static_cast<VellUnion *>(castObject(o, &vellUnionType));
    // Only the selected member is examined; the slot is not read through any other member.
    VellAttribute *member = value ? value->selected() : nullptr;
    if (member && member->isObject() && fixSlot(value->slotAddress(member, 0), member))
      o->markModified();
  }
}

}  // namespace

VellDesign *trashDesign() {
  if (!trash) {
    const VellDesignHooks &hooks = VellDesign::hooks();
    VellDesign *schema = hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
    trash = new VellDesign("Trash", schema);
    // Set directly, not through markDesignDeleted; fixSlot relies on this flag to clear references
    // into the Trash.
    trash->setDeleted(true);
  }
  return trash;
}

bool hasTrashDesign() { return trash != nullptr; }

void moveToTrash(VellObject *object) {
  if (!object || !object->isPersistent()) return;
  object->moveToDesign(trashDesign(), 0, false);
}

void markDesignDeleted(VellDesign *design) {
  if (!design) return;
  if (design->isSchemaDesign()) {
    VELL.warning("Schema designs can not be deleted");
    return;
  }
  design->setDeleted(true);
}

// No reference changes yet: the manager added here is what fixSlot looks up during emptyTrash.
void substitute(VellObject *object, VellObject *replacement) {
  if (object && replacement) object->addManager(new VellSubstituteManager(replacement));
}

void emptyTrash() {
  const VellDesignHooks &hooks = VellDesign::hooks();
  VellDesign *builtin = hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
  std::vector<VellDesign *> designs;
  if (hooks.designsInMemory) designs = hooks.designsInMemory();
  std::vector<VellDesign *> doomed;
  for (VellDesign *design : designs) {
    // The built-in schema is neither scanned nor deleted, and the Trash is emptied separately
    // below.
    if (!design || design == builtin || design == trash) continue;
    // Doomed designs are only collected here, because fixSlot still reads the design and managers
    // of objects inside them while survivors are being cleared. Their own references need no
    // clearing, as they are deleted whole.
    if (design->isDeleted())
      doomed.push_back(design);
    else
      clearReferences(design);
  }
  // Freeing starts only after every surviving design has been walked. The Trash design itself
  // stays and is used again.
  if (trash) trash->empty();
  for (VellDesign *design : doomed) delete design;
}
