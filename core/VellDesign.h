// VellDesign is a named container of persistent objects: one design file or
// one schema.  Its objects live in its sections (data sections, one header
// and one system section); it owns them, their overflow blocks and the texts
// stored in them (its VellStorage).  It knows its schemas (the schema designs
// whose domains type its objects), a name table from names to objects (in a
// schema design every domain's name names the domain), the place of its file
// and its format, and whether it is being read, modified, locked or deleted.
//
// The design server, the facade, the format handlers and the header entities
// live in layers above this one; the design reaches them through
// VellDesignHooks.  With no hook installed a design works on its own: it is
// entered in no server, finds no other design by name, and a save fails.
//
// A design is never placed inside a section: all its allocation forms take
// plain heap storage.  Deleting a design deletes every section it has (data,
// header and system) with their objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/BINARY.h"
#include "core/VellStructure.h"
#include "core/VellType.h"

class VellAttribute;
class VellDesignSection;
class VellDomain;
class VellStorage;
class DictionaryOfString;
class DictionaryOfVellObject;
class ListOfVellDesign;
class ListOfVellDefType;
class VellOidAllocator;

// What designs need from the layers above them.  Every member may be null;
// a missing member answers null / false / nothing.
struct VellDesignHooks {
  // The design server: entering a design under its (new) name, its leaving
  // when deleted, finding a design by name (in memory, else read over the
  // search path), the designs in memory in the server's order, and saving
  // through the repository named `formatName` (null: the default) under
  // `name` (null: the design's own).  A save answers whether it succeeded.
  void (*enterDesign)(VellDesign *design) = nullptr;
  void (*leaveDesign)(VellDesign *design) = nullptr;
  // Told first when a design is deleted (the cursors walking it stop).
  void (*designDeleting)(VellDesign *design) = nullptr;
  VellDesign *(*findDesign)(const char *name) = nullptr;
  std::vector<VellDesign *> (*designsInMemory)() = nullptr;
  bool (*saveDesign)(VellDesign *design, const char *formatName, const char *name) = nullptr;
  // Whether the facade knows a repository of that format name.
  bool (*hasRepository)(const char *formatName) = nullptr;
  // Format handlers (opaque): the server's handler of a format name, the
  // extension registry's handler of an extension, a handler's default
  // extension.
  const void *(*formatHandler)(const char *formatName) = nullptr;
  const void *(*extensionHandler)(const char *extension) = nullptr;
  const char *(*defaultExtension)(const void *handler) = nullptr;
  // The search path: its first directory (empty when none), and the path of
  // the file `name`.`extension` found on it (empty when not found).
  std::string (*firstSearchDirectory)() = nullptr;
  std::string (*findOnSearchPath)(const char *name, const char *extension) = nullptr;
  // The facade: its reading flag, adding its default schemas to a new
  // design, the built-in schema design, the current design, and the object
  // of a design under an OID handle.
  bool (*isReading)() = nullptr;
  void (*addDefaultSchemas)(VellDesign *design) = nullptr;
  VellDesign *(*builtinSchema)() = nullptr;
  VellDesign *(*currentDesign)() = nullptr;
  VellObject *(*findObjectByOid)(VellDesign *design, uint32_t oid) = nullptr;
  // The facade's schema generation: the schema design of that name made from
  // the compiled classes (saved when `save`), or null.
  VellDesign *(*useSchema)(const char *name, bool save) = nullptr;
  // The header entities: a new file_description object in `section` (empty
  // description list, implementation level "1"), and a new file_name object
  // with the given name and time stamp.
  VellObject *(*newFileDescription)(VellDesignSection *section) = nullptr;
  VellObject *(*newFileName)(VellDesignSection *section, const char *name,
                             const char *timeStamp) = nullptr;
  // Printing a whole design (the server's object printer).
  void (*displayDesign)(VellDesign *design) = nullptr;
  // The defined types (exchange layer): the first of the design's own
  // defined types with that name ignoring case (its schemas are searched by
  // the design), and giving the first one of that name without a short name
  // the short name.
  VellObject *(*definedTypeIn)(VellDesign *design, const char *name) = nullptr;
  void (*setDefinedTypeShortName)(VellDesign *design, const char *fullName,
                                  const char *shortName) = nullptr;
  // The rest of a schema design's post-activation that needs defined types,
  // refinements and select type trees; run before the short names.
  void (*postActivateSchema)(VellDesign *design) = nullptr;
};

class VellDesign : public VellStructure {
 public:
  // Read states.
  enum ReadState : int { kIdle = 0, kReading = 1, kActivating = 2, kActiveState = 3 };

  // Names under which a schema design keeps its flag lists.
  static constexpr const char *kOptionals = "_____VELL_OPTIONALS";
  static constexpr const char *kComplex = "_____VELL_COMPLEX";
  static constexpr const char *kAbstract = "_____VELL_ABSTRACT";

  // An unnamed design without schemas.
  VellDesign();
  // Name, directory and extension from `path`.  With a schema that is the
  // only schema; without one, unless a file is being read, the facade's
  // default schemas.
  VellDesign(const char *path, VellDesign *schema);
  // Name, directory and extension from `path`, then setSchema(schemaName).
  VellDesign(const char *path, const char *schemaName);
  // Leaves the server, deletes every section with its objects, frees the
  // storage.
  ~VellDesign() override;

  // Every form takes plain heap storage.
  static void *operator new(size_t size);
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void operator delete(void *memory);
  static void operator delete(void *memory, VellDesignSection *, VellDomain *);
  static void operator delete(void *memory, VellDesignSection *);
  static void operator delete(void *memory, VellDesign *);

  void *mostDerived() override;
  VellTypePtr *typePtr() override;
  // The number of objects in the data sections.
  uint32_t size() override;
  // Prints the whole design (through the server; nothing without one).
  void display() override;
  // Hands every object of the data sections whose domain is `domain` or a
  // subtype to the list's add.
  void visitReferences(VellDomain *domain, VellAggregate *list, int depth, bool followExternal,
                       bool inTraversal) override;
  // Post-load: activates every object, binds header objects, clears flags.
  void activate() override;
  bool activates() const override { return true; }
  // Rebuild the schema flag lists, then save through the repository of the
  // format name.  False when nothing could save the design.
  virtual bool save();
  virtual bool save(const char *name);
  // Deletes the name table and every data section with its objects, and
  // clears the name table and root fields.  Header and system sections stay.
  virtual void empty();

  // ---- Naming ----
  const char *name() const { return name_; }
  // Null or empty gives "unnamed_<n>" (process-wide counter).  Marks the
  // design modified and enters it in the server under the name.
  void setName(const char *name);
  // An object in no extent that carries a design manager.
  static bool isDesign(VellObject *object);

  // ---- Objects and names ----
  VellObject *root() const { return root_; }
  void setRoot(VellObject *object);
  // The name table (an unresolved one is resolved first), or null before
  // the first name.
  DictionaryOfVellObject *nameTable() const;
  void setNameTable(DictionaryOfVellObject *dictionary);
  // Puts the name (an existing name gets the new object), making the table
  // in the system section on first use.  A null object is refused with the
  // dictionary's warning (and removes the name when it is present).
  void addName(const char *name, VellObject *object);
  // Removes the entry and answers its object, or null.
  VellObject *removeName(const char *name);
  // The object under the name (exact comparison); null for a null or empty
  // name, while the design is being read, or when there is no such name.
  VellObject *findObject(const char *name) const;
  // The same ignoring case (the lookup of findDomain).
  VellObject *findObjectNoCase(const char *name) const;
  // Number of names and name i in table order (for walkers and tests).
  int nameCount() const;
  const char *nameAt(int index) const;
  VellObject *findObjectByOid(uint32_t oid);
  // An object of the domain that findDomain finds; 1005 and null when no
  // domain has that name.
  VellObject *createObject(const char *domainName, int arg = 0);
  VellObject *createObject(VellDomain *domain, int arg = 0);

  // ---- Schemas ----
  ListOfVellDesign *schemas();
  void setSchemas(ListOfVellDesign *list);
  // Number of schemas and schema i (null outside).
  int schemaCount();
  VellDesign *schemaAt(int index);
  // Empties the schemas list (made in the system section when missing) and
  // appends the design.
  void setSchema(VellDesign *schema);
  // Appends unless already listed.
  void addSchema(VellDesign *schema);
  // The design of that name from the server; 1008 when none for a non-empty
  // name.
  void setSchema(const char *name);
  void addSchema(const char *name);
  // The first schema, else the built-in schema design.
  VellDesign *primarySchema();
  // Adds every schema design that holds the domain of an object of the data
  // sections (in the server's order) to the schemas list.
  void computeSchemasUsed();
  // The domain of that name ignoring case: from this design and its schemas
  // (depth first, in list order; not while the design is being read), then
  // the built-in schema design, then the compiled class of that name.  Null
  // for a null or empty name or when none answers.
  VellDomain *findDomain(const char *name);
  // The same without the last step: only a domain that this design, its
  // schemas or the built-in schema design holds.  Readers of outside files
  // bind names through it, so that a name no schema declares stays unknown.
  VellDomain *findDeclaredDomain(const char *name);
  // The defined type of that name ignoring case, from this design and its
  // schemas in the same order; null when none has it.
  VellObject *findDefinedType(const char *name);
  // The domain of an AND/OR combination of entity domains, or null.
  VellDomain *findComplexDomain(const std::vector<VellDomain *> &domains);
  ListOfVellDefType *definedTypes() const { return definedTypes_; }

  // ---- Sections ----
  // The default section of its kind: the one set, else the first of that
  // kind, else a new one.
  VellDesignSection *dflt_section();
  // The default section when one is set or found already; null otherwise
  // (the first data section is made only when an object needs it).
  const VellDesignSection *defaultSectionIfAny() const { return dfltSection_; }
  VellDesignSection *header_section();
  VellDesignSection *system_section();
  // A section of another design reports 1052 and changes nothing; null is
  // accepted.
  void dflt_section(VellDesignSection *section);
  void header_section(VellDesignSection *section);
  void system_section(VellDesignSection *section);
  VellDesignSection *firstSection() const { return firstSection_; }

  // ---- File place and format ----
  // Null means the server's default.
  const char *formatName() const { return hasFormatName_ ? formatName_.c_str() : nullptr; }
  // Accepted when the facade knows a repository of that name, else 1026.
  void setFormatName(const char *name);
  // Its own, else the search path's first directory, else ".".
  std::string directory() const;
  void setDirectory(const char *text) { directory_ = text ? text : ""; }
  // The extension for the design's file: "vell" without a format handler;
  // its own when it has one that the format's handler owns or no handler
  // claims; else the format handler's default.
  std::string extension() const;
  const std::string &ownExtension() const { return extension_; }
  void setExtension(const char *text) { extension_ = text ? text : ""; }

  // ---- Reading and activation ----
  void beginReading();
  void endReading();
  int readState() const { return readState_; }
  // Empties each flag list, then refills them from the attributes and
  // domains of the data sections.  Only for a schema design whose
  // schema-flags-changed flag is set.
  void rebuildSchemaFlags();
  // Reads the short-name file of the design's name when one is on the
  // search path, and applies it.
  void readShortNames();
  // Reads short names from an open text file into the table.
  void readShortNames(FILE *file);
  // Gives each domain (else defined type) of a full name its short name when
  // it has none.
  void applyShortNames();
  // The short-name table in table order.
  const std::vector<std::pair<std::string, std::string>> &shortNames() const { return shortNames_; }

  // ---- Flags ----
  bool isLocked() const { return locked_ != 0; }
  void setLocked(bool flag) { locked_ = flag; }
  bool isModified() const { return modified_ != 0; }
  void setModified(bool flag) { modified_ = flag; }
  bool schemaFlagsChanged() const { return schemaFlagsChanged_ != 0; }
  void setSchemaFlagsChanged(bool flag) { schemaFlagsChanged_ = flag; }
  bool isDeleted() const { return deleted_ != 0; }
  void setDeleted(bool flag) { deleted_ = flag; }
  // Set when the design holds domains.
  bool isSchemaDesign() const { return schemaFlag_ != 0; }
  void setSchemaFlag(bool flag) { schemaFlag_ = flag; }
  VellDesign *dataSchema() const { return dataSchema_; }
  void setDataSchema(VellDesign *schema) { dataSchema_ = schema; }

  // ---- Header objects ----
  VellObject *fileDescription() const { return fileDescription_; }
  VellObject *fileName() const { return fileName_; }
  // Makes the missing header objects in the header section (needs the
  // header-entity hooks; nothing without them).
  void createHeader();

  // The design's allocation pool.
  VellStorage *storage() const { return storage_.get(); }
  // An empty bit string for an overflow slot of one of the design's
  // objects.  Overflow blocks are raw storage and are never destroyed one by
  // one, so their bit strings live as the blocks do: until the design goes.
  BINARY *newStoredBinary();

  // The hooks into the layers above.
  static const VellDesignHooks &hooks();
  static void setHooks(const VellDesignHooks &hooks);

  static void registerClass(VellTypeRegistry &registry);

 private:
  friend class VellDesignSection;
  friend class VellDesignDescription;

  void initialize(const char *path);
  VellDesignSection *defaultSection(VellDesignSection *&field, int kind);
  void setDefaultSection(VellDesignSection *&field, VellDesignSection *section, const char *what);
  VellDomain *findDomainHere(const char *name, int depth);
  VellObject *flagList(const char *name, bool make);
  void postActivate();
  void bindHeaderObjects();
  void deleteSections(bool dataOnly);

  // Persistent fields.
  char *name_ = nullptr;
  VellObject *root_ = nullptr;
  DictionaryOfString *keywordTable_ = nullptr;
  DictionaryOfVellObject *nameTable_ = nullptr;
  ListOfVellDesign *schemas_ = nullptr;

  // Run-time fields.
  VellObject *fileDescription_ = nullptr;
  VellObject *fileName_ = nullptr;
  ListOfVellDefType *definedTypes_ = nullptr;
  uint8_t schemaFlag_ = 0;
  std::vector<std::pair<std::string, std::string>> shortNames_;
  std::string formatName_;
  bool hasFormatName_ = false;
  std::unique_ptr<VellStorage> storage_;
  std::vector<std::unique_ptr<BINARY>> storedBits_;
  std::string directory_;
  std::string extension_;
  uint8_t locked_ = 0;
  uint8_t modified_ = 0;
  uint8_t schemaFlagsChanged_ = 0;
  int readState_ = kIdle;
  uint8_t deleted_ = 0;
  VellDesignSection *firstSection_ = nullptr;
  VellDesignSection *dfltSection_ = nullptr;
  VellDesignSection *headerSection_ = nullptr;
  VellDesignSection *systemSection_ = nullptr;
  VellOidAllocator *oidAllocators_[3] = {nullptr, nullptr, nullptr};
  VellDesign *dataSchema_ = nullptr;

  // Making the name table and its lists may generate the domains of their
  // classes in this very design, which name themselves here: while it is
  // being made, such names wait in order and are put once it exists.
  bool makingNameTable_ = false;
  std::vector<std::pair<std::string, VellObject *>> waitingNames_;
  VellObject *findWaitingName(const char *name, bool ignoreCase) const;
};

// The library class table's step for VellDesign.
void registerDesignType(VellTypeRegistry &registry);
