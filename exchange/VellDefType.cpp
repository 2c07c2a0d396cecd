/*
 * Links the defined types and attribute redeclarations of a schema design to the domains and
 * attributes they concern. Activating a record enters it in a list on the object it refers to: a
 * VellDefType at the type it is declared as, a VellRefined at its redeclaring domain.
 * hookPostActivateSchema then walks the whole design, hands defined types to select members and
 * refinement records to attributes, and builds the type trees last. It reads the refinement lists,
 * so the records must have been activated by then. Registration installs that hook and makes each
 * prototype before passing its class to the registry.
 */
#include "exchange/VellDefType.h"

#include <new>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellNames.h"
#include "exchange/typetree.h"

VellTypePtr VellDefType::classHandle;
VellDefType *VellDefType::prototype = nullptr;
VellTypePtr VellRefined::classHandle;
VellRefined *VellRefined::prototype = nullptr;

// ---- VellDefType ----

VellDefType::VellDefType(const char *name, VellDomain *vell_def, VellDefType *express_def) {
  // `this->` is needed here because the parameters hide the setters of the same names.
  this->name(name);
  this->vell_def(vell_def);
  this->express_def(express_def);
}

// The list is null until declaredAsThis() is first called, and deleting null does nothing.
VellDefType::~VellDefType() { delete declaredAs_; }

ListOfVellDefType *VellDefType::declaredAsThis() {
  if (!declaredAs_) declaredAs_ = new ListOfVellDefType(0u);
  return declaredAs_;
}

void VellDefType::activate() {
  // The design's own list of its defined types is the walk of its data
  // sections (definedTypeNamed), so only the reverse link is kept here.
  VellDefType *base = express_def();
  // A type declared as a plain domain has no base and is skipped. A type that names itself stays
  // out of its own list, and find() keeps a repeated activation from entering the record twice.
  if (base && base != this && base->declaredAsThis()->find(this) == -1) {
    base->declaredAsThis()->add(this);
  }
}

VellObject *VellDefType::newInstance(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellDefType), section, domain, &classHandle);
  if (!memory) return nullptr;
  // The leading `::` matters: the class's own operator new forms hide the global placement form.
  return ::new (memory) VellDefType();
}

VellObject *VellDefType::cast(void *object) {
  // `object` must be the address of the VellDefType itself, as mostDerived() returns it. The outer
  // cast then adjusts the pointer to the base, which a direct cast from void* would not do.
  return static_cast<VellObject *>(static_cast<VellDefType *>(object));
}

VellType *VellDefType::describe(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  type->addSuper(handle, &VellDefType::classHandle, 0);
  type->setSchemaName("lintel_extensions");
  type->addImmediateSuper(&vellStructureType);
  // The slot addresses are taken inside the prototype, so it must exist before this function runs.
  type->addAttribute(&vellStringType, "name", &prototype->name_);
  type->addAttribute(&vellDomainType, "vell_def", &prototype->vell_def_);
  type->addAttribute(&VellDefType::classHandle, "express_def", &prototype->express_def_);
  return type;
}

bool isDeclaredAs(VellDefType *p, VellDefType *q) {
  // Keeping every visited type also catches a cycle that does not lead back to `p`. With A -> B ->
  // C -> B and `q` = D, the walk visits A, B and C, meets B again and answers false. `q` is
  // compared first, so `p` counts as declared as itself; a null `p` or `q` gives false.
  std::vector<VellDefType *> seen;
  for (VellDefType *t = p; t; t = t->express_def()) {
    if (t == q) return true;
    for (VellDefType *s : seen) {
      if (s == t) return false;
    }
    seen.push_back(t);
  }
  return false;
}

// ---- VellRefined ----

VellRefined::VellRefined(VellAttribute *refined_att, VellDomain *refined_by,
                         VellDomain *refined_to) {
  this->refined_att(refined_att);
  this->refined_by(refined_by);
  this->refined_to(refined_to);
}

void VellRefined::activate() {
  VellDomain *by = refined_by();
  // A record without a redeclaring domain has no list to enter. Otherwise the first record of a
  // domain creates its list, which applyRefinements reads later.
  if (!by) return;
  ListOfVellRefined *list = by->refinements();
  if (!list) {
    list = new ListOfVellRefined(0u);
    by->setRefinements(list);
  }
  if (list->find(this) == -1) list->add(this);
}

VellObject *VellRefined::newInstance(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(VellRefined), section, domain, &classHandle);
  if (!memory) return nullptr;
  return ::new (memory) VellRefined();
}

VellObject *VellRefined::cast(void *object) {
  return static_cast<VellObject *>(static_cast<VellRefined *>(object));
}

VellType *VellRefined::describe(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  type->addSuper(handle, &VellRefined::classHandle, 0);
  type->setSchemaName("lintel_extensions");
  type->addImmediateSuper(&vellStructureType);
  type->addAttribute(&vellAttributeType, "refined_att", &prototype->refined_att_);
  type->addAttribute(&vellDomainType, "refined_by", &prototype->refined_by_);
  type->addAttribute(&vellDomainType, "refined_to", &prototype->refined_to_);
  return type;
}

// ---- What designs ask of this layer ----

VellDefType *definedTypeNamed(VellDesign *design, const char *name) {
  if (!design || !name) return nullptr;
  VellCursor cursor;
  cursor.traverse(design);
  while (VellObject *object = cursor.next()) {
    auto *definedType = dynamic_cast<VellDefType *>(object);
    if (definedType && compareNoCase(definedType->name(), name) == 0) return definedType;
  }
  return nullptr;
}

namespace {

VellObject *hookDefinedTypeIn(VellDesign *design, const char *name) {
  return definedTypeNamed(design, name);
}

void hookSetDefinedTypeShortName(VellDesign *design, const char *fullName, const char *shortName) {
  VellCursor cursor;
  cursor.traverse(design);
  while (VellObject *object = cursor.next()) {
    auto *definedType = dynamic_cast<VellDefType *>(object);
    if (!definedType || compareNoCase(definedType->name(), fullName) != 0) continue;
    // A short name already present is kept. The walk ends at the first match either way, so a
    // later type of the same name is not touched.
    if (definedType->shortName().empty()) definedType->setShortName(shortName);
    return;
  }
}

bool isRedeclaredAsDerived(VellRefined *record) { return record && !record->refined_to(); }

// The refinement records of an entity reach the attribute they redeclare,
// in the domain and in each of its subtypes, unless a subtype holds a more
// specific redeclaration already.
void applyRefinements(VellDomain *domain) {
  ListOfVellRefined *records = domain->refinements();
  // No list means that no activated record names this domain as its redeclaring one.
  if (!records) return;
  for (uint32_t i = 0; i < records->size(); ++i) {
    VellRefined *record = records->get(int(i));
    VellAttribute *refined = record ? record->refined_att() : nullptr;
    if (!refined) continue;
    // The domain's own attribute takes the record whatever it held before; the test for a more
    // specific one applies to the subtypes only.
    if (VellAttribute *own = domain->typeAttribute(refined)) own->setRefinement(record);
    for (VellDomain *subtype : domain->subtypes()) {
      VellAttribute *theirs = subtype->typeAttribute(refined);
      if (!theirs) continue;
      VellRefined *held = theirs->refinement();
      VellDomain *by = held ? held->refined_by() : nullptr;
      // This makes the result independent of the order of domains. Let B be a subtype of A, C a
      // subtype of both, and let A and B redeclare the same attribute. If B comes first, C holds
      // B's record, and A leaves it because B is among A's subtypes. If A comes first, B replaces
      // A's record in C, since A is no subtype of B.
      if (by && (by == domain || domain->hasSubtype(by))) continue;
      theirs->setRefinement(record);
    }
  }
}

// Select members whose domain is no entity were declared through the
// defined type named like the member without its first character.
void applyMemberDefinedTypes(VellDomain *select) {
  VellDesign *design = select->design();
  if (!design) return;
  for (int i = 0; i < select->declaredAttributeCount(); ++i) {
    VellAttribute *member = select->declaredAttribute(i);
    const char *name = member ? member->name() : nullptr;
    VellDomain *type = member ? member->domain() : nullptr;
    // An empty name must be skipped, because `name + 1` would point past its terminator. A member
    // without any domain is still looked up.
    if (!name || !*name || (type && type->isEntity())) continue;
    // A member named "_label" is looked up as "label".
    auto *definedType = dynamic_cast<VellDefType *>(design->findDefinedType(name + 1));
    if (definedType) member->setDefinedType(definedType);
  }
}

void hookPostActivateSchema(VellDesign *design) {
  // The domains are collected first, so the cursor has finished its walk before anything in the
  // design is changed.
  std::vector<VellDomain *> domains;
  VellCursor cursor;
  cursor.traverse(design);
  while (VellObject *object = cursor.next()) {
    if (auto *domain = dynamic_cast<VellDomain *>(object)) domains.push_back(domain);
  }
  for (VellDomain *domain : domains) {
    if (domain->isSelect()) {
      applyMemberDefinedTypes(domain);
    } else if (domain->isEntity()) {
      applyRefinements(domain);
    }
  }
  // A second pass, so that each tree is built after all select members and refinements of the
  // design are settled. A select that already has a tree keeps it, which makes a repeated run
  // harmless to existing trees.
  for (VellDomain *domain : domains) {
    if (domain->isSelect() && !domain->typetree()) domain->setTypetree(new typetree(domain));
  }
}

}  // namespace

void installVellDefTypeHooks() {
  // Starts from the hooks in force and replaces three of them, so that the others stay as they
  // were.
  VellDesignHooks hooks = VellDesign::hooks();
  hooks.definedTypeIn = hookDefinedTypeIn;
  hooks.setDefinedTypeShortName = hookSetDefinedTypeShortName;
  hooks.postActivateSchema = hookPostActivateSchema;
  VellDesign::setHooks(hooks);
  vellSetRefinementDerivedTest(isRedeclaredAsDerived);
}

// ---- Registration ----

void registerLintelExtensionsClasses(VellTypeRegistry &registry) {
  installVellDefTypeHooks();
  // An existing prototype is reused when registration runs again. It is made by the plain operator
  // new and so lies in no design.
  if (!VellDefType::prototype) VellDefType::prototype = new VellDefType();
  registry.registerType(&VellDefType::classHandle, "VellDefType", int(sizeof(VellDefType)),
                        VellDefType::prototype, &VellDefType::newInstance, &VellDefType::describe,
                        &VellDefType::cast);
  if (!VellRefined::prototype) VellRefined::prototype = new VellRefined();
  registry.registerType(&VellRefined::classHandle, "VellRefined", int(sizeof(VellRefined)),
                        VellRefined::prototype, &VellRefined::newInstance, &VellRefined::describe,
                        &VellRefined::cast);
  registerCollection<ListOfVellDefType>(registry, "ListOfVellDefType");
  registerCollection<ListOfVellRefined>(registry, "ListOfVellRefined");
}

namespace {

// After the server's classes, before the header-section entities.
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellExchangeFamily + 5, registerLintelExtensionsClasses);

}  // namespace
