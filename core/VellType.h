// The run-time type registry.
//
// Every compiled persistent class and every built-in value type has one
// descriptor, a VellType, reached through one static handle per class, a
// VellTypePtr.  Classes register their handle, name, size, prototype and
// callbacks while static objects are initialised; nothing else happens then.
// The first resolution of any handle (or the first lookup by name) describes
// every registered class once, in registration order: it runs each class's
// description callback, then lays out the inherited attributes.  From then on
// the registry answers what a class is and converts values and object
// pointers between types (VellType::typecast).
//
// Registration order is visible outside the program (default schemas, the
// order of objects in generated schema files), so library code does not
// register from scattered static initialisers: each family of classes (the
// library's own table, a schema, the typed collections ...) hands the
// registry one ordered registration function with a fixed rank, and the
// registry runs the families in rank order just before it describes.  The
// order therefore never depends on link or initialisation order.
//
// Binding a type to its schema's VellDomain needs designs, domains and the
// design server, which live above this file.  They reach the registry
// through VellTypeHooks; with no hooks installed every binding query answers
// null.
//
// Single-threaded.  Types, records and handles of the process-wide registry
// live until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VellAvlTree.h"

class VellObject;
class VellDomain;
class VellDesign;
class VellDesignSection;
class VellType;
class VellTypeRegistry;
class ListOfVellSuperInfo;
class ListOfVellVarInfo;
class ListOfVellType;
class ListOfVellTypePtr;

// Makes a new instance of a class in `section` (null: outside any design)
// with `domain` (null: the class's own) and one constructor argument, and
// answers its VellObject part.
using VellCreator = VellObject *(*)(VellDesignSection *section, VellDomain *domain, int arg);
// Describes the class of `handle` through the VellType::add... calls and
// answers the type.
using VellDescription = VellType *(*)(struct VellTypePtr *handle);
// Answers the VellObject part of an object of the class.
using VellCast = VellObject *(*)(void *object);
// Converts the value at `value` to the type of `target` into `result` (or a
// static buffer when null) and answers the converted value's address, or
// null when the conversion is not possible.  `extra` is passed through.
using VellConverter = void *(*)(void *value, struct VellTypePtr *target, void *result, void *extra);

// The static handle of one class.  Zero at load (constant-initialised, so it
// may be used from any static initialiser); registration stores the class's
// VellType in it.  Read it through resolveTypePtr().  Handles are only ever
// static objects: allocating one with new reports error 1035 and gives none.
struct VellTypePtr {
  constexpr VellTypePtr() = default;
  VellTypePtr(const VellTypePtr &) = delete;
  VellTypePtr &operator=(const VellTypePtr &) = delete;

  static void *operator new(size_t size) noexcept;
  static void *operator new[](size_t size) noexcept;
  static void operator delete(void *) noexcept {}
  static void operator delete[](void *) noexcept {}

  // The type stored by registration, without describing anything; null for
  // a handle that was never registered.
  VellType *rawType() const { return type_; }

 private:
  friend class VellTypeRegistry;
  VellType *type_ = nullptr;
};

// One supertype record: `owner` names `super` as a supertype whose part lies
// `offset` bytes from the start of the owner's most derived object.
struct VellSuperInfo {
  VellTypePtr *super = nullptr;
  VellTypePtr *owner = nullptr;
  int offset = 0;
  uint8_t isVirtual = 0;  // 1 when `super` is a direct virtual base
};

// One attribute record (or enumerator): its name, the handle of its type
// (that of "int" for an enumerator) and the offset of its slot from the
// object's VellObject part (negative when the slot lies before it), or the
// enumerator's value.
struct VellVarInfo {
  std::string name;
  VellTypePtr *type = nullptr;
  int offset = 0;
};

// What the registry needs from the layers above it.  Every member may be
// null.
struct VellTypeHooks {
  // The start of the full object, and the object's own class handle.  Without
  // them the registry takes a VellObject part to be the start of an object
  // of the static type it is reached through.
  void *(*mostDerived)(VellObject *object) = nullptr;
  VellTypePtr *(*typePtr)(VellObject *object) = nullptr;
  // The type's domain, found or generated in its schema design and bound
  // with VellType::setDomain; null when it cannot be had.
  VellDomain *(*findDomain)(VellType *type) = nullptr;
  // The schema design that holds (or will hold) the type's domain, or null.
  VellDesign *(*findSchemaDesign)(VellType *type) = nullptr;
  // The design's default data section (made on demand), or null.
  VellDesignSection *(*defaultDataSection)(VellDesign *design) = nullptr;
  // The name of a bound domain, for the debug printers.
  const char *(*domainName)(VellDomain *domain) = nullptr;
};

// The registered description of one class or value type.  Made by the
// registry; the description calls (setIdAndKind ... addEnumerator) each
// answer the type so that a description is one chain of calls.
class VellType : public NamedVellAvlTreeEntry {
 public:
  ~VellType() override;

  // ---- Description calls (run from description callbacks) ----

  // Sets the type id when `id` is not 0, the schema name "lintel3_0" when
  // none is set yet, and the node type always (0 included).
  VellType *setIdAndKind(int id, int nodeType);
  // Stores the pointer, not the text (null allowed).
  VellType *setSchemaName(const char *name);
  // Appends the record {super, owner, offset, not virtual} to this type's
  // supertypes and to the supertype's subtype records; nothing when owner
  // and super hold the same type, when that supertype is already listed, or
  // when `super` was never registered.
  VellType *addSuper(VellTypePtr *owner, VellTypePtr *super, int offset);
  // Marks every listed supertype record of handle `super` direct (and
  // virtual, or not): appends it to the immediate supertypes and to the
  // supertype's subtypes.
  VellType *addImmediateSuper(VellTypePtr *super);
  VellType *addVirtualImmediateSuper(VellTypePtr *super);
  // Declares an attribute whose slot in the prototype object is at `slot`;
  // the offset kept is `slot` minus the prototype's VellObject part.
  VellType *addAttribute(VellTypePtr *type, const char *name, const void *slot);
  // Declares an enumerator (of type "int") with its value; the node type
  // becomes 16.
  VellType *addEnumerator(const char *name, int value);
  // Appends a converter; typecast() tries the newest first.
  VellType *addConversionHook(VellConverter converter);
  // Does nothing: resolving a handle and touching its type forces the
  // one-time description at a chosen moment.
  void touch() {}

  // ---- Queries ----

  // The name, or "<NotYetNamed>".
  const char *name() const;
  int size() const { return size_; }
  void setSize(int size) { size_ = size; }
  const char *schemaName() const { return schemaName_; }
  int typeId() const { return typeId_; }
  void setTypeId(int id) { typeId_ = id; }
  // A VellNodeType code; 0 leaves it to the domain's first supertype.
  int nodeType() const { return nodeType_; }
  void setNodeType(int nodeType) { nodeType_ = nodeType; }
  // The start of the prototype's most derived object, or null.
  void *prototypeStart() const { return prototypeStart_; }
  void setPrototypeStart(void *start) { prototypeStart_ = start; }
  VellTypePtr *handle() const { return handle_; }
  void setHandle(VellTypePtr *handle) { handle_ = handle; }
  VellCreator creator() const { return creator_; }
  void setCreator(VellCreator creator) { creator_ = creator; }
  VellCast castCallback() const { return cast_; }
  void setCastCallback(VellCast cast) { cast_ = cast; }
  VellDescription description() const { return description_; }
  void setDescription(VellDescription description) { description_ = description; }
  const std::vector<VellConverter> &conversionHooks() const { return converters_; }
  // The registry that made the type.
  VellTypeRegistry *registry() const { return registry_; }

  // The six record lists (core/VellCollections.h), owned by the type; their
  // records live as long as the type.
  // Every supertype the description named, in the order named.
  ListOfVellSuperInfo &supers() const { return *supers_; }
  // The records marked direct, in the order marked.
  ListOfVellSuperInfo &immediateSupers() const { return *immediateSupers_; }
  // The attributes (enumerators) the class declares, in declaration order.
  ListOfVellVarInfo &immediateAttributes() const { return *immediateAttributes_; }
  // The declared attributes, then those of each supertype in registration
  // order, every offset relative to this class's VellObject part.
  ListOfVellVarInfo &attributes() const { return *attributes_; }
  // The records in which another type marked this one a direct supertype.
  ListOfVellSuperInfo &subtypes() const { return *subtypes_; }
  // Every record in which another type named this one a supertype.
  ListOfVellSuperInfo &subtypeRecords() const { return *subtypeRecords_; }

  // True when the type has no cast callback: built-in value types,
  // enumerations and the registry's own record types.
  bool isPrimitive() const { return cast_ == nullptr; }

  // The prototype's VellObject part; for a type registered without one it is
  // computed once from the prototype start.  No prototype at all: error
  // 1029 and null.
  VellObject *prototype();
  // The VellObject part of an object of this class.  Null and the
  // unresolved marker pass unchanged; a primitive type answers null.
  VellObject *castToObject(void *object) const;

  // A new instance made by the creator in the design's default data section
  // (outside any design when `design` is null).  No creator: error 1024 and
  // null.
  VellObject *createInstance(VellDesign *design, VellDomain *domain, int arg);
  VellObject *createInstanceIn(VellDesignSection *section, VellDomain *domain, int arg);

  // Whether this type is `handle`'s type or names it among its supertypes.
  bool isSubtypeOf(VellTypePtr *handle);
  // The offset of `handle`'s part in an object of this type; 0 for this
  // type itself and for types it does not name.
  int superOffset(VellTypePtr *handle);
  // The same with a type name; a name the registry does not know reports
  // warning 1004 and answers false / 0.
  bool isSubtypeOf(const char *typeName);
  int superOffset(const char *typeName);

  // The attribute whose name equals `name` ignoring case, or null.
  VellVarInfo *findVar(const char *name) const;
  // The first attribute whose offset is `value` (the enumerator of that
  // value), or null.
  VellVarInfo *findVarByValue(int value) const;

  // Converts `value` (a value or an object of this type) to the type of
  // `target`.  Answers the converted value's address (class casts: the cast
  // pointer itself), or null with a warning when it cannot be done.  Results
  // in static buffers (when `result` is null) stay valid only until the next
  // conversion.
  void *typecast(void *value, VellTypePtr *target, void *result = nullptr, void *extra = nullptr);
  // The same with the target named; an unknown name reports warning 1004 and
  // answers null.
  void *typecastToName(void *value, const char *name, void *result = nullptr,
                       void *extra = nullptr);

  // The bound domain, found or generated on first call through the binding
  // hook; null while there is none.
  VellDomain *findDomain();
  // The schema design of the type, through the binding hook; null without.
  VellDesign *findSchemaDesign();
  // The bound domain without looking for one.
  VellDomain *domain() const { return domain_; }
  // Binds the domain (done by the binding layer; once bound never unbound).
  void setDomain(VellDomain *domain) { domain_ = domain; }

  // ---- Debug printers (standard output by default) ----

  // " name [size] \tDomain: name " on one line, no newline.
  void printLine(FILE *out = stdout);
  // The class header, its subtype tree, immediate and all records.
  void printClass(FILE *out = stdout);
  // Every supertype record and every attribute record.
  void printHierarchy(FILE *out = stdout);
  // The immediate supertype and attribute records, with their counts.
  void printImmediate(FILE *out = stdout);
  // This type indented by `indent`, then its direct subtypes, 5 further in.
  void printTree(int indent, FILE *out = stdout);
  using NamedVellAvlTreeEntry::printTree;

  // Tree entry printing shows the type.
  void print(FILE *out = stdout) override { printLine(out); }
  void visit(FILE *out = stdout) override { printClass(out); }

 private:
  friend class VellTypeRegistry;
  explicit VellType(VellTypeRegistry *registry);

  VellType *resolved(VellTypePtr *handle) const;
  VellSuperInfo *findSuper(VellType *type) const;
  VellType *markImmediate(VellTypePtr *super, uint8_t isVirtual);
  void *castClass(void *value, VellTypePtr *target, VellType *targetType);
  void *castEnumeration(void *value, VellTypePtr *target, VellType *targetType, void *result,
                        void *extra);
  void *castToEnumeration(void *value, VellType *targetType, void *result);

  VellDomain *domain_ = nullptr;
  int size_ = 0;
  const char *schemaName_ = nullptr;
  int typeId_ = 0;
  int nodeType_ = 0;
  void *prototypeStart_ = nullptr;
  std::unique_ptr<ListOfVellSuperInfo> supers_;
  std::unique_ptr<ListOfVellSuperInfo> immediateSupers_;
  std::unique_ptr<ListOfVellVarInfo> immediateAttributes_;
  std::unique_ptr<ListOfVellVarInfo> attributes_;
  std::unique_ptr<ListOfVellSuperInfo> subtypes_;
  std::unique_ptr<ListOfVellSuperInfo> subtypeRecords_;
  VellTypePtr *handle_ = nullptr;
  VellObject *prototype_ = nullptr;
  std::vector<VellConverter> converters_;
  VellCreator creator_ = nullptr;
  VellCast cast_ = nullptr;
  VellDescription description_ = nullptr;

  VellTypeRegistry *registry_;
  bool prototypeGiven_ = false;  // registered with a prototype object
  // Records this type made (its supertype records and attribute records,
  // inherited copies included); the lists above only point into them.
  std::vector<std::unique_ptr<VellSuperInfo>> ownedSupers_;
  std::vector<std::unique_ptr<VellVarInfo>> ownedVars_;
};

// Ranks of the families of registrations: families run in increasing rank.
// Gaps leave room for families that are still to come.
enum VellTypeFamilyRank : int {
  kVellLibraryFamily = 100,        // value types, hash entries, the library's own classes
  kVellCollectionFamily = 200,     // the library's typed collections and dictionaries
  kVellExchangeFamily = 300,       // server, repositories, format handlers, defined types
  kVellExpressgFamily = 400,       // the "expressg" schema classes and their lists
  kVellExpressParserFamily = 500,  // the "express_parser" schema classes and lists
  kVellDiagramFamily = 600,        // the diagram library's runtime-only lists
  kVellProgramFamily = 700,        // classes of one program (editor, converters, reftrim)
};

// The registry: registration, the one-time description, lookup and the
// debug listing.  The process has one (global()); tests may build their own.
class VellTypeRegistry {
 public:
  // An empty registry with no hooks.
  VellTypeRegistry();
  // Frees every type it made.  The global registry is never destroyed.
  ~VellTypeRegistry();
  VellTypeRegistry(const VellTypeRegistry &) = delete;
  VellTypeRegistry &operator=(const VellTypeRegistry &) = delete;

  // The process-wide registry, made on first use (also from static
  // initialisers) and never destroyed.
  static VellTypeRegistry &global();

  // Registers a class and answers the handle.  A handle registered again
  // keeps its type, its name and its place in the order and takes the new
  // size, prototype and callbacks.  Refused with error 1034 (and nothing
  // kept) once the facade has started.
  VellTypePtr *registerType(VellTypePtr *handle, const char *name, int size, VellObject *prototype,
                            VellCreator creator, VellDescription description, VellCast cast);
  // Registers a value type: no prototype, creator or cast callback; a
  // non-null converter becomes its only conversion hook.
  VellTypePtr *registerPrimitiveType(VellTypePtr *handle, const char *name, int size,
                                     VellDescription description, VellConverter converter);
  // Hands the registry one family's ordered registration function, run at
  // the first resolution in rank order (families of equal rank in the order
  // added).  Once the registry is described a family runs at once and its
  // classes stay undescribed.  Answers true so that it can initialise a
  // static.
  bool addFamily(int rank, void (*registerAll)(VellTypeRegistry &registry));

  // The type held by the handle, describing every registered type first the
  // first time anything is resolved.  Null for a null or unregistered
  // handle.
  VellType *resolve(VellTypePtr *handle) {
    if (!described_) describe();
    return handle ? handle->type_ : nullptr;
  }
  // Runs the pending families and the one-time description (once).
  void describe();
  bool isDescribed() const { return described_; }

  // The type of that exact name (after describing), or null.
  VellType *findType(const char *name);
  // The first type whose name equals `name` ignoring case, or null.
  VellType *findTypeNoCase(const char *name);

  // Casts an object to the class of `target`: null for a null object, else
  // the typecast of its most derived object from its own class.  Needs the
  // typePtr hook to know the object's class; null without it.
  void *castObject(VellObject *object, VellTypePtr *target);

  // Handles in registration order (each once).
  const std::vector<VellTypePtr *> &registrationOrder() const { return order_; }
  // The parallel lists of registered handles and of the types made for them
  // (core/VellCollections.h), owned by the registry.
  ListOfVellTypePtr &handles() const { return *handles_; }
  ListOfVellType &types() const { return *typeList_; }

  // Every type in name-tree order, as VellType::printClass, or "Tree is
  // Empty\n".
  void printAllTypes(FILE *out = stdout);

  // Registration is refused (1034) while this is set; the facade sets it
  // when it has started.
  void setFacadeInitialized(bool initialized) { facadeInitialized_ = initialized; }
  bool facadeInitialized() const { return facadeInitialized_; }

  const VellTypeHooks &hooks() const { return hooks_; }
  void setHooks(const VellTypeHooks &hooks) { hooks_ = hooks; }

  // The types that the registry's own rules name, once registered under
  // these names: "int" (the enumerator type), "VellEnum" (base of every
  // enumeration) and "VellObject"; null before.
  VellType *intType() const { return intType_; }
  VellType *enumType() const { return enumType_; }
  VellType *objectType() const { return objectType_; }

 private:
  struct Family {
    int rank;
    void (*registerAll)(VellTypeRegistry &registry);
  };

  VellType *enter(VellTypePtr *handle, const char *name, int size);
  void runFamilies();
  void inherit(VellType *super, VellSuperInfo *record);

  std::vector<VellTypePtr *> order_;
  std::unique_ptr<ListOfVellTypePtr> handles_;
  std::unique_ptr<ListOfVellType> typeList_;
  std::vector<std::unique_ptr<VellType>> owned_;
  std::vector<Family> families_;
  VellAvlTreeEntry *nameTree_ = nullptr;
  bool described_ = false;
  bool facadeInitialized_ = false;
  VellTypeHooks hooks_;
  VellType *intType_ = nullptr;
  VellType *enumType_ = nullptr;
  VellType *objectType_ = nullptr;
};

// ---- The process-wide registry's entry points ----

// VellTypeRegistry::global().registerType / registerPrimitiveType.
VellTypePtr *registerType(VellTypePtr *handle, const char *name, int size, VellObject *prototype,
                          VellCreator creator, VellDescription description, VellCast cast);
VellTypePtr *registerPrimitiveType(VellTypePtr *handle, const char *name, int size,
                                   VellDescription description, VellConverter converter);

// The type held by `handle`, describing the registry that made it first if
// it is not yet described (the process-wide one for a handle never
// registered).  One flag test and one load once described.
inline VellType *resolveTypePtr(VellTypePtr *handle);

// The type of that exact name in the process-wide registry, or null.
VellType *findVellType(const char *name);

// VellTypeRegistry::global().castObject().
void *castObject(VellObject *object, VellTypePtr *target);

// VellTypeRegistry::global().printAllTypes().
void printAllTypes(FILE *out = stdout);

// Handles of the registry's own record types ("VellSuperInfo",
// "VellVarInfo", "VellType", "VellTypePtr"), registered as value types by the
// library's class table.
extern VellTypePtr vellSuperInfoType;
extern VellTypePtr vellVarInfoType;
extern VellTypePtr vellTypeType;
extern VellTypePtr vellTypePtrType;

inline VellType *resolveTypePtr(VellTypePtr *handle) {
  VellType *type = handle ? handle->rawType() : nullptr;
  VellTypeRegistry *registry = type ? type->registry() : &VellTypeRegistry::global();
  if (!registry->isDescribed()) registry->describe();
  return handle ? handle->rawType() : nullptr;
}
