// VellUnion is the value of an EXPRESS SELECT type: an object that holds at
// most one member value together with the attribute of the select's domain
// that names the chosen member.  The exchange formats read and write select
// values through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/BINARY.h"
#include "core/VellObject.h"

extern VellTypePtr vellUnionType;

class VellUnion : public VellObject {
 public:
  // Room for the largest member value: a double, a 32-bit value, a
  // reference or a BINARY.
  static constexpr size_t kValueSize = sizeof(BINARY) > 8 ? sizeof(BINARY) : 8;

  // No selection, the whole value area zero.
  VellUnion();
  // The same selection and a copy of the value (a bit string of its own).
  VellUnion(const VellUnion &other);
  // Destroys a BINARY member value.
  ~VellUnion() override;

  static void *operator new(size_t size);
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void operator delete(void *p) { ::operator delete(p); }

  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellUnionType; }
  // The selected member, whatever the address.
  VellAttribute *getAttribute(void *slotAddress) override;
  // A null name gives the selected member; any other name the select
  // domain's attribute of that name.
  VellAttribute *getAttribute(const char *name) override;
  // Visits the selected member's value when it is object-valued.
  void visitReferences(VellDomain *domain, VellAggregate *list, int depth, bool followExternal,
                       bool inTraversal) override;
  // The address of the selected-member field, where the union's data start.
  void *data() override { return &selected_; }
  // The value area, for every attribute and index (also kept in a
  // process-wide cell).
  void *slotAddress(VellAttribute *attribute, uint32_t index) override;
  // Stores through VellObject::putValue; on success the member becomes the
  // attribute (a new member starts from a cleared value).  A failed put
  // leaves member and value as they were.
  bool putValue(VellAttribute *attribute, uint32_t index, void *value,
                VellTypePtr *valueType) override;

  // Selects the member named `name` (ignoring case); null, "$" and "NULL"
  // clear the selection.  An unknown name: error 1001, false, nothing
  // changed.  A change of member clears the value.
  virtual bool selectTypeNamed(const char *name);
  // Selects `member` (null clears).  A member the select's domain does not
  // have: error 1001, false.  Selecting the current member keeps the value.
  virtual bool selectType(VellAttribute *member);

  VellAttribute *selected() const { return selected_; }
  // The value area.
  void *value() { return value_; }
  // The most recent slotAddress() answer of any select value.
  static void *lastSlotAddress();

 private:
  // Destroys the old member's value, zeroes the area and prepares it for
  // `member` (a BINARY member gets an empty bit string).
  void resetValue(VellAttribute *member);
  bool memberIsBinary(VellAttribute *member) const;

  VellAttribute *selected_ = nullptr;
  alignas(8) unsigned char value_[kValueSize];
};

// Registers VellUnion with the registry (library table order).
void registerUnionType(VellTypeRegistry &registry);
