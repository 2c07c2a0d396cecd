// IORoot is the base of every exchange-format handler.  A handler reads and
// writes whole designs and single objects; it goes through two tables of
// per-kind entries (one read, one write entry per VellNodeType code) for
// each value it meets, and the base fills the entries of the kinds that a
// format carries as another kind (OIDs and bit strings as texts, the small
// integers as int, enumerations by name, converted attributes).
//
// Handlers are found through three process-wide registries: by file
// extension, by the format tag written in a file, and by the format names a
// user (or a design) may give.  Keys are compared exactly and kept in the
// order of entry.
//
// IOFileContext is what one read or write of the working or binary format
// carries: the stream, the design, the repository and the table from the
// file's local OID block numbers to the blocks of the process.  A reader or
// writer that must give up on a file calls abandonFile, which throws
// IOAbandon; the reader's or writer's entry point catches it.  Nothing else
// here throws.
//
// vell_ioref and vell_udef are the readers' forward references: places
// waiting for an object that a later part of the file defines.
//
// Single-threaded: one read or write at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/VellAvlTree.h"
#include "core/VellCollections.h"
#include "core/VellDictionaries.h"

class IOFileContext;
class IORoot;
class OIDBlock;
class VellAttribute;
class VellDesign;
class VellDomain;
class VellObject;
class VellRepository;
struct VellTypePtr;

// One table entry: a bound operation of the handler (possibly virtual),
// called with the file context, the place of the value, the attribute that
// describes it (null for a bare value), the object that holds the place and
// the element index inside an aggregate (0 otherwise).
using IOEntry = void (IORoot::*)(IOFileContext &context, void *place, VellAttribute *attribute,
                                 VellObject *owner, int index);

// Thrown by abandonFile; caught by the entry point of the read or write.
struct IOAbandon {};

// An ordered registry from key text to handler.
class IORegistry {
 public:
  // Enters or replaces the handler under the key (an existing key keeps its
  // place).  A null key is ignored.
  void enter(const char *key, IORoot *handler);
  // The handler under the exact key, or null.
  IORoot *find(const char *key) const;
  // Keys and handlers in the order of entry.
  const std::vector<std::pair<std::string, IORoot *>> &entries() const { return entries_; }
  std::vector<std::string> keys() const;

 private:
  std::vector<std::pair<std::string, IORoot *>> entries_;
};

// The format registry's members of the typed collection family: handlers
// are never stored, so these are runtime-only (pointers compared, nothing
// resolved).  The format registry keeps its own IORegistry tables.
class ListOfIORoot final : public VellRuntimeList<ListOfIORoot, IORoot> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class DictionaryOfIORoot final : public VellTypedDictionary<DictionaryOfIORoot, ListOfIORoot, 0> {};

// Registers the list, then the dictionary.
void registerFormatCollections(VellTypeRegistry &registry);

class IORoot {
 public:
  static constexpr int kKinds = 32;

  // A handler whose tables hold the base entries (see the top of the file).
  IORoot();
  virtual ~IORoot() = default;
  IORoot(const IORoot &) = delete;
  IORoot &operator=(const IORoot &) = delete;

  // ---- The virtual interface, in slot order ----
  // The format tag.  Base: the error "format() is not defined!" and null.
  virtual const char *format();
  // The default file extension.  Base: "vell".
  virtual const char *extension();
  // Writes a whole design; answers whether every byte was written.  Base:
  // false.
  virtual bool write(FILE *file, VellDesign *design);
  // Reads a whole design that will bear `name`; null on failure.  Base: null.
  virtual VellDesign *read(FILE *file, VellRepository *repository, const char *name);
  // Writes one object.  Base: nothing.
  virtual void writeObject(FILE *file, VellObject *object);
  // Kept free; never called.
  virtual int spare() { return 0; }
  // Reads a design from an open file and records in it the format it was
  // read in.  Base: the error "readContents(FILE*,STR) is not defined!" and
  // null.
  virtual VellDesign *readContents(VellRepository *repository, FILE *file, const char *name);
  // Called before the file to be written is opened; the result is unused.
  virtual int preWrite() { return 0; }

  // ---- The per-kind tables ----
  // Kinds 1 to 31 are accepted; others are ignored.
  void setKindHandlers(int kind, IOEntry reader, IOEntry writer);
  // The entry of a kind; null outside 0 to 31.
  IOEntry readEntry(int kind) const;
  IOEntry writeEntry(int kind) const;
  // Calls the kind's entry (kinds outside the table: the unknown entry).
  void readValue(int kind, IOFileContext &context, void *place, VellAttribute *attribute,
                 VellObject *owner, int index);
  void writeValue(int kind, IOFileContext &context, void *place, VellAttribute *attribute,
                  VellObject *owner, int index);

  // The traversal generation of the write in progress.
  uint16_t pass() const { return pass_; }
  void setPass(uint16_t pass) { pass_ = pass; }

  // ---- The registries ----
  static void registerExtension(IORoot *handler, const char *extension);
  static void registerFormatTag(IORoot *handler, const char *tag);
  static void registerFormatName(IORoot *handler, const char *name);
  static IORegistry &extensions();
  static IORegistry &formatTags();
  static IORegistry &formatNames();
  // The base instance ("unknown" in the tag and name registries).
  static IORoot *baseInstance();

  // The base's entries, public so that handlers may name them.
  void readUnknown(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeUnknown(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readAsString(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeAsString(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readAsInt(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeAsInt(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readEnum(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeEnum(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readConverted(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeConverted(IOFileContext &, void *, VellAttribute *, VellObject *, int);

 protected:
  // Reads with `carrierKind`'s entry into a scratch value and converts it
  // to `valueType` into the place (2015 when that fails; the place is kept).
  void readThroughCarrier(int carrierKind, VellTypePtr *carrierType, VellTypePtr *valueType,
                          IOFileContext &context, void *place, VellAttribute *attribute,
                          VellObject *owner, int index);
  // Converts the value at the place to the carrier type and writes that
  // with the carrier's entry (2015 and nothing written when that fails).
  void writeThroughCarrier(int carrierKind, VellTypePtr *carrierType, VellTypePtr *valueType,
                           IOFileContext &context, void *place, VellAttribute *attribute,
                           VellObject *owner, int index);

 private:
  uint16_t pass_ = 0;
  int work1_ = 0;
  int work2_ = 0;
  IOEntry writeTable_[kKinds];
  IOEntry readTable_[kKinds];
};

// One read or write of the working or binary format.
class IOFileContext {
 public:
  static constexpr int kInitialBlocks = 400;

  // For a reader or the binary writer.
  IOFileContext(FILE *file, VellRepository *repository, VellDesign *design);
  // For the working-format writer: the repository is the design server.
  IOFileContext(FILE *file, VellDesign *design);
  IOFileContext(const IOFileContext &) = delete;
  IOFileContext &operator=(const IOFileContext &) = delete;

  FILE *file() const { return file_; }
  VellDesign *design() const { return design_; }
  void setDesign(VellDesign *design) { design_ = design; }
  VellRepository *repository() const { return repository_; }

  // Binds local block `localNumber` to the block named by the key text
  // (made when missing); an invalid text gives 2009 and null, as does a
  // negative number.
  OIDBlock *addOidBlock(int localNumber, const char *keyText);
  // The same for the next free local number.
  OIDBlock *nextOidBlock(const char *keyText);
  // blocks[localNumber] | (index & 0xfff); 0 for a number not bound below
  // count.
  uint32_t handle(int localNumber, uint32_t index) const;
  int blockCapacity() const { return static_cast<int>(blocks_.size()); }
  int blockCount() const { return count_; }

 private:
  FILE *file_;
  VellDesign *design_;
  VellRepository *repository_;
  std::vector<uint32_t> blocks_;
  int count_ = 0;
};

// An object of the domain made in the context's design by its class's
// creator while the facade's reading flag is set, then given the OID (0:
// none).  Failure: 2033 and the file is abandoned.
VellObject *createObjectForRead(IOFileContext &context, VellDomain *domain, uint32_t oid,
                                int capacity);
// length + 1 bytes of the design's string storage; failure: 2033 and the
// file is abandoned.
char *allocateText(IOFileContext &context, size_t length);
// Leaves the file: throws IOAbandon.
[[noreturn]] void abandonFile(IOFileContext &context);

// The repository a working-format writer's context names (the server
// installs itself).
void setContextServerHook(VellRepository *(*server)());

// The facade's reading flag, as the readers see it.  The facade installs
// its own flag; without one a flag of this layer serves.
void setReadingFlagHooks(bool (*get)(), void (*set)(bool));
bool vellIsReading();
void vellSetReading(bool flag);

// ---- Forward references ----

class vell_udef {
 public:
  vell_udef(int line, VellObject *owner) : line_(line), owner_(owner) {}
  virtual ~vell_udef() = default;
  // Only the select variant does anything.
  virtual void resolve(VellObject *object, int key);
  // The address the object's pointer goes to; null for the select variant.
  virtual void *place() = 0;

  int line() const { return line_; }
  VellObject *owner() const { return owner_; }
  vell_udef *next = nullptr;

 private:
  int line_;
  VellObject *owner_;
};

class vell_udef_single : public vell_udef {
 public:
  vell_udef_single(void *place, int line, VellObject *owner)
      : vell_udef(line, owner), place_(place) {}
  void *place() override { return place_; }

 private:
  void *place_;
};

class vell_udef_agg : public vell_udef {
 public:
  vell_udef_agg(VellObject *aggregate, uint32_t index, int line)
      : vell_udef(line, aggregate), index_(index) {}
  // The element's address, growing the aggregate to the index.
  void *place() override;

 private:
  uint32_t index_;
};

class vell_udef_select : public vell_udef {
 public:
  vell_udef_select(VellObject *owner, VellAttribute *attribute, uint32_t index, int line)
      : vell_udef(line, owner), attribute_(attribute), index_(index) {}
  void resolve(VellObject *object, int key) override;
  void *place() override { return nullptr; }

 private:
  VellAttribute *attribute_;
  uint32_t index_;
};

// The chain of select domains from `select` down to `target` (outermost
// first, `select` included), answered by the select-type tree of the
// exchange layer.  Without a finder no path exists.
using IOSelectPathFinder = std::vector<VellDomain *> (*)(VellDomain *select, VellDomain *target);
void setSelectPathFinder(IOSelectPathFinder finder);

class vell_ioref : public VellAvlTreeEntry {
 public:
  // The key of the group of select records.
  static VellTypePtr *selectKey();

  explicit vell_ioref(int32_t key);
  // Frees what is still pending.
  ~vell_ioref() override;

  int32_t number() const { return number_; }
  // The object once read; the unresolved marker until then; null when the
  // read ended without it.
  VellObject *object() const { return object_; }
  bool isResolved() const;

  // A place of `owner` waiting for the object: a single place for an
  // entity, select or design owner, an element for an aggregate owner
  // (2010 for any other).  Nothing when the attribute is null.
  void addPending(void *place, VellAttribute *attribute, VellObject *owner, uint32_t elementIndex,
                  int line);
  // A place whose value must be wrapped in a select path first.
  void addPendingSelect(VellObject *selectValue, VellAttribute *attribute, uint32_t index,
                        int line);
  // Fills every pending place with the object (at most once); null frees
  // them unfilled.
  void resolve(VellObject *object);
  // The number of records still pending.
  int pendingCount() const;

 private:
  struct Group {
    VellTypePtr *type;
    vell_udef *records = nullptr;
    Group *next = nullptr;
  };
  Group *groupFor(VellTypePtr *type);
  void freeGroups();

  int32_t number_;
  VellObject *object_;
  Group *groups_ = nullptr;
};
