// The schema records of schema "lintel_extensions": the EXPRESS defined types
// through which a schema's attributes and SELECT members were declared
// (VellDefType), and the attribute redeclarations of subtypes (VellRefined).
// Both are persistent objects of schema designs and follow the pattern of the
// generated schema classes: slots in layout order, a constructor without
// values and one with every attribute, an inline read and write per
// attribute (a write marks the design modified and copies texts into it; a
// read resolves the unresolved marker first), the allocation forms and the
// registry callbacks.  They are written here by hand because their
// attributes refer to the library's own domain and attribute classes.
//
// Activating a schema design also gives its SELECT domains their type trees
// and its attributes their defined types and refinements; the design reaches
// that through the hooks installVellDefTypeHooks() puts in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/VellCollections.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellStructure.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"

class VellAttribute;
class VellDesign;
class VellDomain;
class VellDefType;
class VellRefined;
class ListOfVellDefType;

// Registers VellDefType, VellRefined and their lists, in that order.  Runs as
// a family of the process-wide registry, after the server's classes.
void registerLintelExtensionsClasses(VellTypeRegistry &registry);

// A defined type: TYPE name = underlying;  (or = another defined type).
class VellDefType : public VellStructure {
 public:
  static VellTypePtr classHandle;
  static VellDefType *prototype;
  static VellTypePtr *handle() { return &classHandle; }

  VellDefType() = default;
  // Stores every attribute, marking the design modified; the name is copied
  // into the design.
  VellDefType(const char *name, VellDomain *vell_def, VellDefType *express_def);
  // Frees the list of the defined types declared as this one.
  ~VellDefType() override;

  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &classHandle; }
  // Enters the record in the list of the defined type it is declared as.
  void activate() override;
  bool activates() const override { return true; }

  // Attributes.
  inline const char *name();
  inline void name(const char *value);
  // The underlying domain.
  inline VellDomain *vell_def();
  inline void vell_def(VellDomain *value);
  // The defined type this one is declared as; null when it is declared as a
  // domain.
  inline VellDefType *express_def();
  inline void express_def(VellDefType *value);

  // The defined types declared as this one, in activation order; made on
  // first use, outside any design, never null.
  ListOfVellDefType *declaredAsThis();
  // The short name from the schema's short-name file; empty when none.
  const std::string &shortName() const { return shortName_; }
  void setShortName(const char *name) { shortName_ = name ? name : ""; }

  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
    return newInSection(size, section, domain, &classHandle);
  }
  static void *operator new(size_t size, VellDesignSection *section) {
    return newInSection(size, section, nullptr, &classHandle);
  }
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &classHandle);
  }
  static void *operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void *memory) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesignSection *, VellDomain *) {
    ::operator delete(memory);
  }
  static void operator delete(void *memory, VellDesignSection *) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesign *) { ::operator delete(memory); }

  static VellObject *newInstance(VellDesignSection *section, VellDomain *domain, int);
  static VellObject *cast(void *object);
  static VellType *describe(VellTypePtr *handle);

 protected:
  const char *name_ = nullptr;
  VellDomain *vell_def_ = nullptr;
  VellDefType *express_def_ = nullptr;
  ListOfVellDefType *declaredAs_ = nullptr;
  std::string shortName_;
};

// An attribute redeclared in a subtype.
class VellRefined : public VellStructure {
 public:
  static VellTypePtr classHandle;
  static VellRefined *prototype;
  static VellTypePtr *handle() { return &classHandle; }

  VellRefined() = default;
  VellRefined(VellAttribute *refined_att, VellDomain *refined_by, VellDomain *refined_to);
  ~VellRefined() override = default;

  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &classHandle; }
  // Enters the record in the refinements of the redeclaring domain.
  void activate() override;
  bool activates() const override { return true; }

  // Attributes.
  inline VellAttribute *refined_att();
  inline void refined_att(VellAttribute *value);
  // The subtype that redeclares the attribute.
  inline VellDomain *refined_by();
  inline void refined_by(VellDomain *value);
  // The new type; null when the attribute is redeclared as derived.
  inline VellDomain *refined_to();
  inline void refined_to(VellDomain *value);

  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
    return newInSection(size, section, domain, &classHandle);
  }
  static void *operator new(size_t size, VellDesignSection *section) {
    return newInSection(size, section, nullptr, &classHandle);
  }
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &classHandle);
  }
  static void *operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void *memory) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesignSection *, VellDomain *) {
    ::operator delete(memory);
  }
  static void operator delete(void *memory, VellDesignSection *) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesign *) { ::operator delete(memory); }

  static VellObject *newInstance(VellDesignSection *section, VellDomain *domain, int);
  static VellObject *cast(void *object);
  static VellType *describe(VellTypePtr *handle);

 protected:
  VellAttribute *refined_att_ = nullptr;
  VellDomain *refined_by_ = nullptr;
  VellDomain *refined_to_ = nullptr;
};

// The typed lists of both (registered under their class names; their schema
// is their element's).
class ListOfVellDefType final
    : public VellTypedList<ListOfVellDefType, VellDefType, &VellDefType::handle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class ListOfVellRefined final
    : public VellTypedList<ListOfVellRefined, VellRefined, &VellRefined::handle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// Whether `q` is `p` or is reached from `p` by following express_def (a
// cycle of defined types ends the walk).
bool isDeclaredAs(VellDefType *p, VellDefType *q);

// The first defined type of the design's own data sections whose name
// equals `name` ignoring case (the design's schemas are not searched), or
// null.
VellDefType *definedTypeNamed(VellDesign *design, const char *name);

// Installs into the designs the defined-type lookup, the short names of
// defined types and the schema post-activation (defined types of select
// members, refinements, type trees), and the test of a derived
// redeclaration.  Done when these classes register.
void installVellDefTypeHooks();

// ---- Inline accessors ----

inline const char *VellDefType::name() { return name_; }
inline void VellDefType::name(const char *value) { storeString(this, &name_, value); }
inline VellDomain *VellDefType::vell_def() {
  if (vellIsUnresolved(vell_def_) && !resolveSlot(&vell_def_)) return nullptr;
  return vell_def_;
}
inline void VellDefType::vell_def(VellDomain *value) { storeReference(&vell_def_, value); }
inline VellDefType *VellDefType::express_def() {
  if (vellIsUnresolved(express_def_) && !resolveSlot(&express_def_)) return nullptr;
  return express_def_;
}
inline void VellDefType::express_def(VellDefType *value) { storeReference(&express_def_, value); }

inline VellAttribute *VellRefined::refined_att() {
  if (vellIsUnresolved(refined_att_) && !resolveSlot(&refined_att_)) return nullptr;
  return refined_att_;
}
inline void VellRefined::refined_att(VellAttribute *value) { storeReference(&refined_att_, value); }
inline VellDomain *VellRefined::refined_by() {
  if (vellIsUnresolved(refined_by_) && !resolveSlot(&refined_by_)) return nullptr;
  return refined_by_;
}
inline void VellRefined::refined_by(VellDomain *value) { storeReference(&refined_by_, value); }
inline VellDomain *VellRefined::refined_to() {
  if (vellIsUnresolved(refined_to_) && !resolveSlot(&refined_to_)) return nullptr;
  return refined_to_;
}
inline void VellRefined::refined_to(VellDomain *value) { storeReference(&refined_to_, value); }
