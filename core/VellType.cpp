#include "core/VellType.h"

#include <algorithm>
#include <cstring>

#include "core/VellCollections.h"
#include "core/VellInterface.h"
#include "core/VellNames.h"

VellTypePtr vellSuperInfoType;
VellTypePtr vellVarInfoType;
VellTypePtr vellTypeType;
VellTypePtr vellTypePtrType;

namespace {

// The word that stands for an object not yet loaded.
VellObject *const kUnresolved = reinterpret_cast<VellObject *>(~uintptr_t{0});

// Steps 3 and 4 of typecast() answer here when the caller gave no result area.
alignas(8) unsigned char enumResult[8];

// Widens a 1, 2 or 4 byte integer to 64 bits; another size answers false and leaves `out`
// untouched. Signedness matters for the top bit: the byte 0xFF reads as -1 when signed and as 255
// when unsigned.
bool readSized(const void *value, int size, bool isSigned, int64_t *out) {
  switch (size) {
    case 1:
      *out = isSigned ? int64_t{*static_cast<const int8_t *>(value)}
                      : int64_t{*static_cast<const uint8_t *>(value)};
      return true;
    case 2: {
      if (isSigned) {
        // Copied rather than dereferenced, because the value's address need not be aligned for its
        // size.
        int16_t v;
        std::memcpy(&v, value, 2);
        *out = v;
      } else {
        uint16_t v;
        std::memcpy(&v, value, 2);
        *out = v;
      }
      return true;
    }
    case 4: {
      if (isSigned) {
        int32_t v;
        std::memcpy(&v, value, 4);
        *out = v;
      } else {
        uint32_t v;
        std::memcpy(&v, value, 4);
        *out = v;
      }
      return true;
    }
    default:
      return false;
  }
}

// Stores the low bytes of the value, so -1 becomes 0xFF in one byte and reads back as -1 through a
// signed readSized(). Sizes other than 1, 2 and 4 write nothing.
bool writeSized(void *result, int size, int64_t value) {
  switch (size) {
    case 1: {
      uint8_t v = static_cast<uint8_t>(value);
      std::memcpy(result, &v, 1);
      return true;
    }
    case 2: {
      uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(result, &v, 2);
      return true;
    }
    case 4: {
      uint32_t v = static_cast<uint32_t>(value);
      std::memcpy(result, &v, 4);
      return true;
    }
    default:
      return false;
  }
}

// The integer value types that convert to enumerations; 1 signed, 0 unsigned,
// -1 neither.
int integerSignedness(const char *name) {
  static const char *const kSigned[] = {"char", "short", "int", "long"};
  static const char *const kUnsigned[] = {"byte", "ushort", "uint", "ulong"};
  for (const char *n : kSigned)
    if (std::strcmp(name, n) == 0) return 1;
  for (const char *n : kUnsigned)
    if (std::strcmp(name, n) == 0) return 0;
  return -1;
}

// The enumerator of `type` with `value`: the record at that index when it
// carries the value, else the first record that does.
VellVarInfo *enumeratorOf(const VellType *type, int64_t value) {
  ListOfVellVarInfo &records = type->attributes();
  if (value >= 0 && value < static_cast<int64_t>(records.count()) &&
      records.elementAt(static_cast<int>(value))->offset == value)
    return records.elementAt(static_cast<int>(value));
  for (VellVarInfo *record : records)
    if (record->offset == value) return record;
  return nullptr;
}

// Addresses are subtracted as integers because the two pointers may have unrelated types.
intptr_t address(const void *p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

// ---------------------------------------------------------------- VellTypePtr

void *VellTypePtr::operator new(size_t) noexcept {
  // Since the operator is noexcept, a new expression checks for the null answer and skips the
  // constructor, so the caller simply receives null after the error.
  VELL.error(1035);
  return nullptr;
}

void *VellTypePtr::operator new[](size_t) noexcept {
  VELL.error(1035);
  return nullptr;
}

// ------------------------------------------------------------------- VellType

VellType::VellType(VellTypeRegistry *registry)
    : supers_(std::make_unique<ListOfVellSuperInfo>()),
      immediateSupers_(std::make_unique<ListOfVellSuperInfo>()),
      immediateAttributes_(std::make_unique<ListOfVellVarInfo>()),
      attributes_(std::make_unique<ListOfVellVarInfo>()),
      subtypes_(std::make_unique<ListOfVellSuperInfo>()),
      subtypeRecords_(std::make_unique<ListOfVellSuperInfo>()),
      registry_(registry) {}

VellType::~VellType() = default;

VellType *VellType::resolved(VellTypePtr *handle) const {
  return handle ? registry_->resolve(handle) : nullptr;
}

const char *VellType::name() const {
  const char *text = NamedVellAvlTreeEntry::name();
  return text ? text : "<NotYetNamed>";
}

// An id of 0 keeps the present id and an existing schema name is kept, but the kind is always
// replaced. In this file, kind 16 selects the enumeration conversions and kind 5 the conversion of
// an enumerator to its text.
VellType *VellType::setIdAndKind(int id, int nodeType) {
  if (id != 0) typeId_ = id;
  if (!schemaName_) schemaName_ = "lintel3_0";
  nodeType_ = nodeType;
  return this;
}

VellType *VellType::setSchemaName(const char *name) {
  schemaName_ = name;
  return this;
}

VellSuperInfo *VellType::findSuper(VellType *type) const {
  for (VellSuperInfo *record : *supers_)
    if (record->super->rawType() == type) return record;
  return nullptr;
}

VellType *VellType::addSuper(VellTypePtr *owner, VellTypePtr *super, int offset) {
  VellType *superType = resolved(super);
  // A supertype that never registered has no type to hold the subtype
  // record; naming it would leave a record that every walk trips over.
  if (!superType) return this;
  if (resolved(owner) == superType) return this;
  if (findSuper(superType)) return this;
  ownedSupers_.push_back(std::make_unique<VellSuperInfo>());
  VellSuperInfo *record = ownedSupers_.back().get();
  record->super = super;
  record->owner = owner;
  record->offset = offset;
  record->isVirtual = 0;
  supers_->add(record);
  superType->subtypeRecords_->add(record);
  return this;
}

VellType *VellType::markImmediate(VellTypePtr *super, uint8_t isVirtual) {
  for (VellSuperInfo *record : *supers_) {
    if (record->super != super) continue;
    immediateSupers_->add(record);
    if (VellType *superType = super->rawType()) superType->subtypes_->add(record);
    record->isVirtual = isVirtual;
  }
  return this;
}

VellType *VellType::addImmediateSuper(VellTypePtr *super) { return markImmediate(super, 0); }

VellType *VellType::addVirtualImmediateSuper(VellTypePtr *super) { return markImmediate(super, 1); }

VellType *VellType::addAttribute(VellTypePtr *type, const char *name, const void *slot) {
  VellObject *object = prototype();
  if (!object) return this;
  ownedVars_.push_back(std::make_unique<VellVarInfo>());
  VellVarInfo *record = ownedVars_.back().get();
  record->name = name ? name : "";
  record->type = type;
  record->offset = static_cast<int>(address(slot) - address(object));
  immediateAttributes_->add(record);
  attributes_->add(record);
  return this;
}

VellType *VellType::addEnumerator(const char *name, int value) {
  nodeType_ = 16;
  ownedVars_.push_back(std::make_unique<VellVarInfo>());
  VellVarInfo *record = ownedVars_.back().get();
  record->name = name ? name : "";
  record->type = registry_->intType() ? registry_->intType()->handle() : nullptr;
  record->offset = value;
  immediateAttributes_->add(record);
  attributes_->add(record);
  return this;
}

VellType *VellType::addConversionHook(VellConverter converter) {
  if (converter) converters_.push_back(converter);
  return this;
}

// Without a stored object, the prototype is derived from its start address through the cast and
// then kept. If that also fails, error 1029 names the type and the answer is null.
VellObject *VellType::prototype() {
  if (!prototype_ && prototypeStart_) prototype_ = castToObject(prototypeStart_);
  if (!prototype_) VELL.error(1029, name());
  return prototype_;
}

VellObject *VellType::castToObject(void *object) const {
  // The unresolved marker is not an address. Running it through a cast that shifts pointers would
  // change it, and later comparisons would no longer recognise it.
  if (!object || object == kUnresolved) return static_cast<VellObject *>(object);
  if (!cast_) return nullptr;
  return cast_(object);
}

VellObject *VellType::createInstance(VellDesign *design, VellDomain *domain, int arg) {
  VellDesignSection *section = nullptr;
  if (design) {
    const VellTypeHooks &hooks = registry_->hooks();
    section = hooks.defaultDataSection ? hooks.defaultDataSection(design) : nullptr;
    // Without a section the object would silently land outside the design.
    if (!section) return nullptr;
  }
  return createInstanceIn(section, domain, arg);
}

VellObject *VellType::createInstanceIn(VellDesignSection *section, VellDomain *domain, int arg) {
  if (!creator_) {
    VELL.error(1024, name());
    return nullptr;
  }
  return creator_(section, domain, arg);
}

bool VellType::isSubtypeOf(VellTypePtr *handle) {
  VellType *type = resolved(handle);
  if (!type) return false;
  return type == this || findSuper(type) != nullptr;
}

// The answer is 0 for the type itself and for a supertype at the start, but also for an unrelated
// type, so isSubtypeOf() is needed to tell these apart.
int VellType::superOffset(VellTypePtr *handle) {
  VellType *type = resolved(handle);
  if (!type || type == this) return 0;
  VellSuperInfo *record = findSuper(type);
  return record ? record->offset : 0;
}

bool VellType::isSubtypeOf(const char *typeName) {
  VellType *type = registry_->findType(typeName);
  if (!type) {
    VELL.error(1004, typeName ? typeName : "");
    return false;
  }
  return isSubtypeOf(type->handle());
}

int VellType::superOffset(const char *typeName) {
  VellType *type = registry_->findType(typeName);
  if (!type) {
    VELL.error(1004, typeName ? typeName : "");
    return 0;
  }
  return superOffset(type->handle());
}

VellVarInfo *VellType::findVar(const char *name) const {
  for (VellVarInfo *record : *attributes_)
    if (compareNoCase(record->name.c_str(), name) == 0) return record;
  return nullptr;
}

VellVarInfo *VellType::findVarByValue(int value) const {
  for (VellVarInfo *record : *attributes_)
    if (record->offset == value) return record;
  return nullptr;
}

void *VellType::typecast(void *value, VellTypePtr *target, void *result, void *extra) {
  // The newest hook is asked first, so a later one can override an earlier one. Hooks also see
  // null values and any target, and a null answer means that the next one is tried.
  for (auto hook = converters_.rbegin(); hook != converters_.rend(); ++hook) {
    if (void *answer = (*hook)(value, target, result, extra)) return answer;
  }
  VellType *targetType = resolved(target);
  const char *targetName = targetType ? targetType->name() : "<NotYetNamed>";
  // Having a cast function is what marks a class here. This comes before the null test because
  // castClass() deals with null and unresolved references itself.
  if (cast_) return castClass(value, target, targetType);
  // No value to read: nothing to convert (the converters say the same).
  if (!value) return nullptr;
  if (nodeType_ == 16) return castEnumeration(value, target, targetType, result, extra);
  if (targetType && targetType->nodeType_ == 16 && integerSignedness(name()) >= 0)
    return castToEnumeration(value, targetType, result);
  VELL.warning("Cannot typecast primitive type: '%s' to '%s'", name(), targetName);
  return nullptr;
}

// Converts by the object's actual type, not the type the caller holds, so casts towards a derived
// class or across to another base work too. The value is first brought to its VellObject part,
// then to the start of the whole object, and the supertype's offset is added there: a start at
// 3000 and an offset of 16 give 3016.
void *VellType::castClass(void *value, VellTypePtr *target, VellType *targetType) {
  (void)target;
  if (targetType == this) return value;
  if (!targetType || !targetType->cast_) {
    VELL.warning("Cannot typecast object to %s", targetType ? targetType->name() : "<NotYetNamed>");
    return nullptr;
  }
  VellObject *object = castToObject(value);
  // An unresolved reference stays one: there is no object to look into.
  if (!object || object == kUnresolved || targetType == registry_->objectType()) return object;
  const VellTypeHooks &hooks = registry_->hooks();
  void *start = hooks.mostDerived ? hooks.mostDerived(object) : static_cast<void *>(object);
  // Without the hook the actual type is unknown, and this type's own supertype list is used
  // instead.
  VellType *own = hooks.typePtr ? resolved(hooks.typePtr(object)) : this;
  if (own == targetType) return start;
  if (own) {
    if (VellSuperInfo *record = own->findSuper(targetType))
      return static_cast<char *>(start) + record->offset;
  }
  VELL.warning("Cannot typecast object of type: '%s' to '%s'", name(), targetType->name());
  return nullptr;
}

void *VellType::castEnumeration(void *value, VellTypePtr *target, VellType *targetType,
                                void *result, void *extra) {
  int64_t v = 0;
  // Read as signed whatever the enumerators are, so that an unset value of -1 is recognised in
  // each of the three sizes.
  if (!readSized(value, size_, true, &v)) {
    VELL.error(1010, size_, 1, 2, 4);
    return nullptr;
  }
  if (!targetType || targetType->nodeType_ != 5) {
    VellType *intType = registry_->intType();
    if (!intType) return nullptr;
    // Targets other than text are reached through the int type and its conversion hooks, so an
    // enumeration needs none of its own for them.
    int32_t asInt = static_cast<int32_t>(v);
    return intType->typecast(&asInt, target, result, extra);
  }
  const char *text = nullptr;
  // An unset enumeration converts to empty text, which counts as success. A value without an
  // enumerator leaves a null text and the whole conversion answers null.
  if (v == -1) {
    text = "";
  } else if (VellVarInfo *record = enumeratorOf(this, v)) {
    text = record->name.c_str();
  }
  // Callers that pass no result area share one static buffer, so the answer must be used before
  // the next enumeration conversion overwrites it. What is stored is a pointer to the text, not
  // its characters.
  if (!result) result = enumResult;
  std::memcpy(result, &text, sizeof text);
  return text ? result : nullptr;
}

// Accepts a value only if the enumeration has it, or if it is -1 for unset. A signed char holding
// 0xFF reads as -1 and passes, while a byte with the same bits reads as 255 and needs an
// enumerator of that value. The result area is written only after these checks.
void *VellType::castToEnumeration(void *value, VellType *targetType, void *result) {
  int64_t v = 0;
  bool isSigned = integerSignedness(name()) == 1;
  if (!readSized(value, size_, isSigned, &v)) {
    VELL.error(1011, size_, 1, 2, 4);
    return nullptr;
  }
  if (isSigned && v < -1) {
    VELL.warning("Cannot typecast negative primitive '%s' to an enumeration of type '%s'.", name(),
                 targetType->name());
    return nullptr;
  }
  if (v != -1 && !enumeratorOf(targetType, v)) return nullptr;
  if (!result) result = enumResult;
  if (!writeSized(result, targetType->size_, v)) {
    VELL.error(1010, targetType->size_, 1, 2, 4);
    return nullptr;
  }
  return result;
}

void *VellType::typecastToName(void *value, const char *name, void *result, void *extra) {
  VellType *target = registry_->findType(name);
  if (!target) {
    VELL.error(1004, name ? name : "");
    return nullptr;
  }
  return typecast(value, target->handle(), result, extra);
}

// A domain found through the hook is not stored here, so the hook is asked again on each call
// until domain_ is set.
VellDomain *VellType::findDomain() {
  if (domain_) return domain_;
  const VellTypeHooks &hooks = registry_->hooks();
  return hooks.findDomain ? hooks.findDomain(this) : nullptr;
}

VellDesign *VellType::findSchemaDesign() {
  const VellTypeHooks &hooks = registry_->hooks();
  return hooks.findSchemaDesign ? hooks.findSchemaDesign(this) : nullptr;
}

void VellType::printLine(FILE *out) {
  std::fprintf(out, " %s [%d] ", name(), size_);
  const VellTypeHooks &hooks = registry_->hooks();
  const char *domainName = domain_ && hooks.domainName ? hooks.domainName(domain_) : nullptr;
  if (domainName)
    std::fprintf(out, "\tDomain: %s ", domainName);
  else
    std::fprintf(out, "\tDomain: NULL ");
}

namespace {

const char *handleName(VellTypePtr *handle) {
  return handle && handle->rawType() ? handle->rawType()->name() : "<NotYetNamed>";
}

// The line reads from subtype to supertype: the owner, the supertype's offset within it, then the
// supertype and whether the link is virtual.
void printSuperRecord(FILE *out, const VellSuperInfo *record) {
  std::fprintf(out, "\t\t%s [%d] =    \t%s \t%s\n", handleName(record->owner), record->offset,
               handleName(record->super), record->isVirtual ? "(virtual)" : "");
}

void printVarRecord(FILE *out, VellVarInfo *record) {
  const char *typeName =
      record->type && record->type->rawType() ? record->type->rawType()->name() : "<unknown-type>";
  const char *name = record->name.c_str();
  std::fprintf(out, "\t\t[at %d]   \t%s \t%s\n", record->offset, typeName, name ? name : "");
}

}  // namespace

void VellType::printClass(FILE *out) {
  std::fprintf(out, "Class %s [size: %d]: \n", name(), size_);
  printTree(10, out);
  printImmediate(out);
  printHierarchy(out);
}

void VellType::printHierarchy(FILE *out) {
  if (supers_->count() != 0) std::fprintf(out, "\tHierarchy:\n");
  for (const VellSuperInfo *record : *supers_) printSuperRecord(out, record);
  if (attributes_->count() != 0) std::fprintf(out, "\tAll Variables:\n");
  for (VellVarInfo *record : *attributes_) printVarRecord(out, record);
}

void VellType::printImmediate(FILE *out) {
  if (immediateSupers_->count() != 0)
    std::fprintf(out, "\tImmediate Supers(%d):\n", static_cast<int>(immediateSupers_->count()));
  for (const VellSuperInfo *record : *immediateSupers_) printSuperRecord(out, record);
  if (immediateAttributes_->count() != 0)
    std::fprintf(out, "\tImmediate Variables (%d):\n",
                 static_cast<int>(immediateAttributes_->count()));
  for (VellVarInfo *record : *immediateAttributes_) printVarRecord(out, record);
}

void VellType::printTree(int indent, FILE *out) {
  std::fprintf(out, "%*s", indent, "");
  printLine(out);
  std::fprintf(out, "\n");
  for (int i = static_cast<int>(subtypes_->count()) - 1; i >= 0; --i) {
    if (VellType *owner = subtypes_->elementAt(i)->owner->rawType()) {
      owner->printTree(indent + 5, out);
    }
  }
}

// ----------------------------------------------------------- VellTypeRegistry

VellTypeRegistry::VellTypeRegistry()
    : handles_(std::make_unique<ListOfVellTypePtr>()),
      typeList_(std::make_unique<ListOfVellType>()) {}

VellTypeRegistry::~VellTypeRegistry() {
  // Handles are static objects that may outlive a test's registry: leave
  // none pointing at a freed type.
  for (VellTypePtr *handle : *handles_)
    if (handle->type_ && handle->type_->registry_ == this) handle->type_ = nullptr;
}

VellTypeRegistry &VellTypeRegistry::global() {
  // Made on first use, so that a class may register from any static
  // initialiser, and never destroyed, so that prototypes destroyed at exit
  // still find their types.
  static VellTypeRegistry *registry = new VellTypeRegistry;
  return *registry;
}

VellType *VellTypeRegistry::enter(VellTypePtr *handle, const char *name, int size) {
  const int found = handles_->find(handle);
  VellType *type;
  if (found != -1) {
    // Registered before: listing it twice would run its description twice
    // and give it every attribute twice; its name keys the name tree and
    // stays.
    type = typeList_->elementAt(found);
  } else {
    owned_.push_back(std::unique_ptr<VellType>(new VellType(this)));
    type = owned_.back().get();
    handles_->add(handle);
    typeList_->add(type);
    order_.push_back(handle);
    type->handle_ = handle;
    type->setName(name);
    nameTree_ = VellAvlTreeEntry::insert(nameTree_, type);
    if (name) {
      if (!intType_ && std::strcmp(name, "int") == 0) intType_ = type;
      if (!enumType_ && std::strcmp(name, "VellEnum") == 0) enumType_ = type;
      if (!objectType_ && std::strcmp(name, "VellObject") == 0) objectType_ = type;
    }
  }
  handle->type_ = type;
  type->size_ = size;
  type->typeId_ = 0;
  type->nodeType_ = 0;
  return type;
}

VellTypePtr *VellTypeRegistry::registerType(VellTypePtr *handle, const char *name, int size,
                                            VellObject *prototype, VellCreator creator,
                                            VellDescription description, VellCast cast) {
  if (!handle) return nullptr;
  // Checked before anything is recorded, so that a refused class leaves no
  // trace in the registration order.
  if (facadeInitialized_) {
    VELL.error(1034);
    return handle;
  }
  VellType *type = enter(handle, name, size);
  type->prototype_ = prototype;
  // Remembers that the prototype came from the caller rather than from prototype(), so that
  // describe() knows which starts to take again.
  type->prototypeGiven_ = prototype != nullptr;
  type->prototypeStart_ = nullptr;
  if (prototype)
    type->prototypeStart_ = hooks_.mostDerived ? hooks_.mostDerived(prototype) : prototype;
  type->creator_ = creator;
  type->description_ = description;
  type->cast_ = cast;
  return handle;
}

VellTypePtr *VellTypeRegistry::registerPrimitiveType(VellTypePtr *handle, const char *name,
                                                     int size, VellDescription description,
                                                     VellConverter converter) {
  if (!handle) return nullptr;
  if (facadeInitialized_) {
    VELL.error(1034);
    return handle;
  }
  VellType *type = enter(handle, name, size);
  type->prototype_ = nullptr;
  type->prototypeGiven_ = false;
  type->prototypeStart_ = nullptr;
  type->creator_ = nullptr;
  type->description_ = description;
  // A null cast sends typecast() down the value path instead of the class path. The converters are
  // cleared next so that registering again replaces the hook rather than stacking a second one.
  type->cast_ = nullptr;
  type->converters_.clear();
  type->addConversionHook(converter);
  return handle;
}

// Before the types are described a family only waits in the queue; afterwards it registers at
// once. The constant answer allows a call from a static initialiser.
bool VellTypeRegistry::addFamily(int rank, void (*registerAll)(VellTypeRegistry &)) {
  if (!registerAll) return true;
  if (described_)
    registerAll(*this);
  else
    families_.push_back(Family{rank, registerAll});
  return true;
}

void VellTypeRegistry::runFamilies() {
  // Taken out first: a family that resolves a handle re-enters describe().
  std::vector<Family> pending;
  pending.swap(families_);
  // Static initialisers in different source files have no fixed order, so the rank decides.
  // Families of equal rank keep the order in which they were added.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Family &a, const Family &b) { return a.rank < b.rank; });
  for (const Family &family : pending) family.registerAll(*this);
}

void VellTypeRegistry::describe() {
  if (described_) return;
  runFamilies();
  if (order_.empty()) return;
  described_ = true;
  // Prototype starts are taken again now: the object layer's hooks may have
  // been installed after some classes registered.
  if (hooks_.mostDerived) {
    for (VellType *type : *typeList_)
      if (type->prototypeGiven_) type->prototypeStart_ = hooks_.mostDerived(type->prototype_);
  }
  // Indexes, not iterators: a description may register further types.
  for (size_t i = 0; i < order_.size(); ++i) {
    VellType *type = order_[i]->type_;
    if (type && type->description_) type->description_(order_[i]);
  }
  for (size_t i = 0; i < order_.size(); ++i) {
    VellType *type = order_[i]->type_;
    if (!type) continue;
    for (uint32_t r = 0; r < type->subtypeRecords_->count(); ++r)
      inherit(type, type->subtypeRecords_->elementAt(static_cast<int>(r)));
  }
}

void VellTypeRegistry::inherit(VellType *super, VellSuperInfo *record) {
  VellType *sub = record->owner ? record->owner->type_ : nullptr;
  if (!sub) return;
  bool enumeration =
      enumType_ && sub->supers_->count() != 0 && sub->supers_->first()->super->type_ == enumType_;
  if (enumeration) sub->nodeType_ = 16;
  // Nothing to copy: a class without attributes needs no prototype either.
  if (super->immediateAttributes_->count() == 0) return;
  int shift = 0;
  if (!enumeration) {
    VellObject *superObject = super->prototype();
    VellObject *subObject = sub->prototype();
    if (!superObject || !subObject) return;
    shift = static_cast<int>((address(superObject) - address(super->prototypeStart_)) +
                             record->offset + (address(sub->prototypeStart_) - address(subObject)));
  }
  for (VellVarInfo *attribute : *super->immediateAttributes_) {
    sub->ownedVars_.push_back(std::make_unique<VellVarInfo>());
    VellVarInfo *copy = sub->ownedVars_.back().get();
    copy->name = attribute->name;
    copy->type = attribute->type;
    copy->offset = attribute->offset + shift;
    sub->attributes_->add(copy);
  }
}

VellType *VellTypeRegistry::findType(const char *name) {
  // The waiting families must register first, or their names would not be in the tree yet.
  describe();
  if (!nameTree_ || !name) return nullptr;
  return static_cast<VellType *>(nameTree_->find(name));
}

VellType *VellTypeRegistry::findTypeNoCase(const char *name) {
  describe();
  if (!nameTree_ || !name) return nullptr;
  return static_cast<VellType *>(nameTree_->find_insensitive(name));
}

// Starts from the object's actual type and its outermost address, which belong together:
// typecast() expects a pointer to the start of the type it is called on. Without the type hook the
// answer is null.
void *VellTypeRegistry::castObject(VellObject *object, VellTypePtr *target) {
  if (!object) return nullptr;
  if (!hooks_.typePtr) return nullptr;
  VellType *type = resolve(hooks_.typePtr(object));
  if (!type) return nullptr;
  void *start = hooks_.mostDerived ? hooks_.mostDerived(object) : static_cast<void *>(object);
  return type->typecast(start, target);
}

// Prints the tree as it stands and does not call describe(), so families still waiting in the
// queue are not shown.
void VellTypeRegistry::printAllTypes(FILE *out) {
  if (!nameTree_) {
    std::fprintf(out, "Tree is Empty\n");
    return;
  }
  nameTree_->walk(0, 0, out);
}

// ------------------------------------------------- process-wide entry points

VellTypePtr *registerType(VellTypePtr *handle, const char *name, int size, VellObject *prototype,
                          VellCreator creator, VellDescription description, VellCast cast) {
  // The process-wide functions forward to the one global registry, which the first call creates.
  return VellTypeRegistry::global().registerType(handle, name, size, prototype, creator,
                                                 description, cast);
}

VellTypePtr *registerPrimitiveType(VellTypePtr *handle, const char *name, int size,
                                   VellDescription description, VellConverter converter) {
  return VellTypeRegistry::global().registerPrimitiveType(handle, name, size, description,
                                                          converter);
}

VellType *findVellType(const char *name) { return VellTypeRegistry::global().findType(name); }

void *castObject(VellObject *object, VellTypePtr *target) {
  return VellTypeRegistry::global().castObject(object, target);
}

void printAllTypes(FILE *out) { VellTypeRegistry::global().printAllTypes(out); }
