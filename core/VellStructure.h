// VellStructure is the base of every entity-like persistent class: the
// schema classes and the library's domains, attributes, designs and
// dictionaries.  It adds no data to VellObject; it gives the generic
// attribute access its structure meaning (attributes live at offsets of the
// object or in its overflow block) and finds the object's references by
// walking its domain's object-valued attributes.
#pragma once

#include <cstdint>

#include "core/VellObject.h"

extern VellTypePtr vellStructureType;

class VellStructure : public VellObject {
 public:
  VellStructure() = default;
  ~VellStructure() override;

  // Inline beside its delete, so that the pair is seen as one.
  static void *operator new(size_t size) { return ::operator new(size); }
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void operator delete(void *p) { ::operator delete(p); }

  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellStructureType; }
  // The first non-overflow attribute of the (active) domain whose offset is
  // that of the address from the VellObject part; none: an ad-hoc error
  // and null.  A domain without attributes gives null silently.
  VellAttribute *getAttribute(void *slotAddress) override;
  VellAttribute *getAttribute(const char *name) override;
  // Appends to `list` every object of `domain` this object refers to,
  // descending `depth` levels; unless `followExternal`, references into
  // other designs and unresolved ones are not followed.
  void visitReferences(VellDomain *domain, VellAggregate *list, int depth, bool followExternal,
                       bool inTraversal) override;
  // The attribute's slot in this object (or its overflow block).  A null
  // attribute (1023) and an overflow attribute of an object outside any
  // design (ad-hoc error) give the shared null slot.
  void *slotAddress(VellAttribute *attribute, uint32_t index) override;
};

// Visits the object held by `holder`'s object-valued attribute at `index`:
// appends it to `list` when it is of `domain`, and descends into it while
// `depth` is above 0.  Shared by structures, select values and aggregates.
void vellVisitReferenceValue(VellObject *holder, VellAttribute *attribute, uint32_t index,
                             VellDomain *domain, VellAggregate *list, int depth,
                             bool followExternal, bool inTraversal);

// Whether `object` should be skipped by a reference visit (already visited
// in this traversal, or outside any design and already in `list`); marks it
// visited otherwise.  Nothing is skipped or marked when `inTraversal`.
bool vellSkipVisited(VellObject *object, VellAggregate *list, bool inTraversal);

// Registers VellStructure with the registry (library table order).
void registerStructureType(VellTypeRegistry &registry);
