/*
 * Provides what the exchange formats share: the handler registries, the reading and writing of
 * single values, the file context and the forward references. readValue and writeValue pick an
 * entry from a table by the value's kind; many base entries convert through a string or an int and
 * call them again with that carrier kind, so a concrete handler has to install its own string
 * entries. References to objects not yet read wait in a vell_ioref, which fills the waiting places
 * once the object is known. Errors that end a file throw IOAbandon through abandonFile, while a
 * failed conversion or reference is reported and the work goes on.
 */
#include "exchange/IORoot.h"

#include <cstring>

#include "core/BINARY.h"
#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellObject.h"
#include "core/VellStorage.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "core/VellValueTypes.h"

// ---- Registries ----

void IORegistry::enter(const char *key, IORoot *handler) {
  // A null key is ignored. A known key keeps its position and gets the new handler, so registering
  // twice adds no second entry and keys() lists the keys in the order of their first entry.
  if (!key) return;
  for (auto &entry : entries_) {
    if (entry.first == key) {
      entry.second = handler;
      return;
    }
  }
  entries_.emplace_back(key, handler);
}

// Keys are compared exactly, including case; an unknown or null key gives null.
IORoot *IORegistry::find(const char *key) const {
  if (!key) return nullptr;
  for (const auto &entry : entries_) {
    if (entry.first == key) return entry.second;
  }
  return nullptr;
}

std::vector<std::string> IORegistry::keys() const {
  std::vector<std::string> result;
  for (const auto &entry : entries_) result.push_back(entry.first);
  return result;
}

// The registries are made on first use so that handlers may register from
// any static initialiser or description step.
IORegistry &IORoot::extensions() {
  // The registry is allocated and never deleted, so it is still there for code that runs while the
  // process exits.
  static IORegistry *registry = new IORegistry();
  return *registry;
}
IORegistry &IORoot::formatTags() {
  static IORegistry *registry = new IORegistry();
  return *registry;
}
IORegistry &IORoot::formatNames() {
  static IORegistry *registry = new IORegistry();
  return *registry;
}

void IORoot::registerExtension(IORoot *handler, const char *extension) {
  extensions().enter(extension, handler);
}
void IORoot::registerFormatTag(IORoot *handler, const char *tag) {
  formatTags().enter(tag, handler);
}
void IORoot::registerFormatName(IORoot *handler, const char *name) {
  formatNames().enter(name, handler);
}

IORoot *IORoot::baseInstance() {
  // A plain IORoot whose read gives null and whose write gives false. A caller that finds it in a
  // registry gets an ordinary failure and needs no special case.
  static IORoot *instance = new IORoot();
  return instance;
}

// ---- The handler base ----

IORoot::IORoot() {
  // Each kind starts with the entries that report it and abandon the file; the calls below replace
  // them for the kinds the base can convert. A derived constructor runs after this one, so its own
  // setKindHandlers calls win.
  for (int kind = 0; kind < kKinds; ++kind) {
    readTable_[kind] = &IORoot::readUnknown;
    writeTable_[kind] = &IORoot::writeUnknown;
  }
  setKindHandlers(kVellOid, &IORoot::readAsString, &IORoot::writeAsString);
  setKindHandlers(kVellBinary, &IORoot::readAsString, &IORoot::writeAsString);
  // This relies on the kinds from kVellByte to kVellChar being consecutive; a kind inserted
  // between them would be carried as an int too.
  for (int kind = kVellByte; kind <= kVellChar; ++kind) {
    setKindHandlers(kind, &IORoot::readAsInt, &IORoot::writeAsInt);
  }
  setKindHandlers(kVellEnumeration, &IORoot::readEnum, &IORoot::writeEnum);
  setKindHandlers(kVellMismatch, &IORoot::readConverted, &IORoot::writeConverted);
}

const char *IORoot::format() {
  VELL.error("format() is not defined!");
  return nullptr;
}

const char *IORoot::extension() { return "vell"; }

bool IORoot::write(FILE *, VellDesign *) { return false; }

VellDesign *IORoot::read(FILE *, VellRepository *, const char *) { return nullptr; }

void IORoot::writeObject(FILE *, VellObject *) {}

VellDesign *IORoot::readContents(VellRepository *, FILE *, const char *) {
  VELL.error("readContents(FILE*,STR) is not defined!");
  return nullptr;
}

void IORoot::setKindHandlers(int kind, IOEntry reader, IOEntry writer) {
  // Kind 0 cannot be set and so stays with the unknown entries. It is what attributeKind gives for
  // a missing attribute, so reading a value by that kind abandons the file.
  if (kind < 1 || kind >= kKinds) return;
  readTable_[kind] = reader;
  writeTable_[kind] = writer;
}

IOEntry IORoot::readEntry(int kind) const {
  return kind >= 0 && kind < kKinds ? readTable_[kind] : nullptr;
}

IOEntry IORoot::writeEntry(int kind) const {
  return kind >= 0 && kind < kKinds ? writeTable_[kind] : nullptr;
}

void IORoot::readValue(int kind, IOFileContext &context, void *place, VellAttribute *attribute,
                       VellObject *owner, int index) {
  // Null comes back for a kind outside the table, or for one that was given a null entry; both end
  // in readUnknown. The entry is not told the kind, only the attribute, from which it has to work
  // the kind out again.
  IOEntry entry = readEntry(kind);
  if (!entry) entry = &IORoot::readUnknown;
  (this->*entry)(context, place, attribute, owner, index);
}

void IORoot::writeValue(int kind, IOFileContext &context, void *place, VellAttribute *attribute,
                        VellObject *owner, int index) {
  IOEntry entry = writeEntry(kind);
  if (!entry) entry = &IORoot::writeUnknown;
  (this->*entry)(context, place, attribute, owner, index);
}

namespace {

const char *typeNameOf(VellTypePtr *handle, const char *fallback) {
  VellType *type = handle ? resolveTypePtr(handle) : nullptr;
  return type ? type->name() : fallback;
}

const char *domainNameOf(VellObject *object, const char *fallback) {
  if (!object) return fallback;
  VellDomain *domain = object->domain();
  return domain && domain->name() ? domain->name() : fallback;
}

int attributeKind(VellAttribute *attribute) { return attribute ? attribute->domainNodeType() : 0; }

// Room for any value a carrier or a converted kind passes through: a
// double, a 32-bit value, a pointer or a bit string.
union Scratch {
  double d;
  int32_t i;
  const char *text;
  void *pointer;
  // At least 16 bytes, and more when a select's value needs more: a kValueSize of 8 gives 16, one
  // of 24 gives 24.
  unsigned char bytes[VellUnion::kValueSize > 16 ? VellUnion::kValueSize : 16];
};

// The value type of a kind that the base carries as another.
VellTypePtr *kindType(int kind) {
  // For a kind without a case the result is null, which readThroughCarrier reports as message 2015
  // without storing a value.
  switch (kind) {
    case kVellOid:
      return &vellOIDType;
    case kVellBinary:
      return &vellBinaryType;
    case kVellByte:
      return &vellByteType;
    case kVellShort:
      return &vellShortType;
    case kVellLong:
      return &vellLongType;
    case kVellUShort:
      return &vellUShortType;
    case kVellUInt:
      return &vellUIntType;
    case kVellULong:
      return &vellULongType;
    case kVellChar:
      return &vellCharType;
    default:
      return nullptr;
  }
}

// The value type of a place: the attribute's slot type, else the kind's.
VellTypePtr *valueTypeOf(VellAttribute *attribute, int kind) {
  // The slot's type comes first because it describes what the place really holds. The kind's type
  // serves values that have no attribute or no slot type.
  VellTypePtr *slot = attribute ? attribute->slotType() : nullptr;
  return slot ? slot : kindType(kind);
}

}  // namespace

void IORoot::readUnknown(IOFileContext &context, void *, VellAttribute *attribute,
                         VellObject *owner, int) {
  exchangeFileMessages()->error(
      2041, typeNameOf(attribute ? attribute->slotType() : nullptr, "<Null-Type>"),
      domainNameOf(owner, "<Null-Object>"),
      attribute && attribute->name() ? attribute->name() : "Null-Name", attributeKind(attribute));
  // This throws, so readUnknown does not return to its caller and nothing after the unreadable
  // value is read.
  abandonFile(context);
}

void IORoot::writeUnknown(IOFileContext &context, void *, VellAttribute *attribute,
                          VellObject *owner, int) {
  exchangeFileMessages()->error(
      2041, typeNameOf(attribute ? attribute->slotType() : nullptr, "<no-type>"),
      domainNameOf(owner, "<no-object>"),
      attribute && attribute->name() ? attribute->name() : "<no-name>", attributeKind(attribute));
  abandonFile(context);
}

void IORoot::readThroughCarrier(int carrierKind, VellTypePtr *carrierType, VellTypePtr *valueType,
                                IOFileContext &context, void *place, VellAttribute *attribute,
                                VellObject *owner, int index) {
  // The value is read in two steps. For a short slot, readValue with kVellInt puts a 32-bit number
  // into the scratch, then the int type converts it to a short in the place. The recursion ends
  // only if the carrier kind has an entry that reads directly.
  Scratch scratch{};
  readValue(carrierKind, context, &scratch, attribute, owner, index);
  VellType *carrier = resolveTypePtr(carrierType);
  // Converted straight into the place: a bit string there is a live
  // object that the conversion assigns to, not bytes to overwrite.
  void *result = carrier && valueType ? carrier->typecast(&scratch, valueType, place) : nullptr;
  // The carrier's text has already been taken from the file at this point, so after the message
  // reading goes on behind it.
  if (!result) {
    exchangeFileMessages()->error(2015, domainNameOf(owner, "<no-object>"),
                                  typeNameOf(carrierType, ""), typeNameOf(valueType, ""));
    return;
  }
  // A conversion may answer with a pointer of its own instead of the place it was offered; only
  // then is there something left to copy.
  if (result == place) return;
  // A bit string is assigned as an object, since copying its bytes would leave two objects sharing
  // the same insides. The place must therefore already hold a constructed BINARY.
  if (valueType == &vellBinaryType) {
    *static_cast<BINARY *>(place) = *static_cast<BINARY *>(result);
    return;
  }
  VellType *value = resolveTypePtr(valueType);
  // The copy takes the value type's own size, so a type of size 2 touches two bytes and leaves its
  // neighbours alone. A type without a size counts as 4 bytes, and nothing larger than a Scratch
  // is copied.
  size_t width = value && value->size() > 0 ? size_t(value->size()) : sizeof(int32_t);
  if (width > sizeof(Scratch)) width = sizeof(Scratch);
  std::memcpy(place, result, width);
}

void IORoot::writeThroughCarrier(int carrierKind, VellTypePtr *carrierType, VellTypePtr *valueType,
                                 IOFileContext &context, void *place, VellAttribute *attribute,
                                 VellObject *owner, int index) {
  // The reverse order of reading: the value is converted first and handed to the carrier's writer
  // afterwards. When the conversion fails, message 2015 is given and nothing is written for this
  // value.
  VellType *value = resolveTypePtr(valueType);
  Scratch scratch{};
  void *result = value && carrierType ? value->typecast(place, carrierType, &scratch) : nullptr;
  if (!result) {
    exchangeFileMessages()->error(2015, domainNameOf(owner, "<no-object>"),
                                  typeNameOf(valueType, ""), typeNameOf(carrierType, ""));
    return;
  }
  // The result may point into the local scratch, so the carrier's writer must be done with it
  // before it returns.
  writeValue(carrierKind, context, result, attribute, owner, index);
}

void IORoot::readAsString(IOFileContext &context, void *place, VellAttribute *attribute,
                          VellObject *owner, int index) {
  // Without an attribute the kind is 0 and the value is taken for an OID. With one, a slot type
  // decides, and the kind counts only when there is none.
  int kind = attributeKind(attribute);
  readThroughCarrier(kVellString, &vellStringType, valueTypeOf(attribute, kind ? kind : kVellOid),
                     context, place, attribute, owner, index);
}

void IORoot::writeAsString(IOFileContext &context, void *place, VellAttribute *attribute,
                           VellObject *owner, int index) {
  int kind = attributeKind(attribute);
  writeThroughCarrier(kVellString, &vellStringType, valueTypeOf(attribute, kind ? kind : kVellOid),
                      context, place, attribute, owner, index);
}

void IORoot::readAsInt(IOFileContext &context, void *place, VellAttribute *attribute,
                       VellObject *owner, int index) {
  // The same rule as for strings, but a value without an attribute is taken for a kVellLong.
  int kind = attributeKind(attribute);
  readThroughCarrier(kVellInt, &vellIntType, valueTypeOf(attribute, kind ? kind : kVellLong),
                     context, place, attribute, owner, index);
}

void IORoot::writeAsInt(IOFileContext &context, void *place, VellAttribute *attribute,
                        VellObject *owner, int index) {
  int kind = attributeKind(attribute);
  writeThroughCarrier(kVellInt, &vellIntType, valueTypeOf(attribute, kind ? kind : kVellLong),
                      context, place, attribute, owner, index);
}

void IORoot::readEnum(IOFileContext &context, void *place, VellAttribute *attribute,
                      VellObject *owner, int index) {
  // The attribute is needed for its slot type, which knows both the enumerators and the width.
  // abandonFile throws, so the uses of the attribute below never see null.
  if (!attribute) {
    exchangeFileMessages()->error(2027);
    abandonFile(context);
  }
  Scratch text{};
  readValue(kVellString, context, &text, attribute, owner, index);
  VellTypePtr *slotHandle = attribute->slotType();
  VellType *slot = slotHandle ? resolveTypePtr(slotHandle) : nullptr;
  int width = slot ? slot->size() : 0;
  // The stores below know only these three widths. A slot without a type counts as width 0 and
  // abandons the file too.
  if (width != 1 && width != 2 && width != 4) {
    exchangeFileMessages()->error(2022, width, 1, 2, 4);
    abandonFile(context);
  }
  // This value stays when there is no text or the text names no enumerator. It is stored in the
  // slot's width, so a one-byte slot then holds 0xFF, which reads back as -1.
  int32_t value = -1;
  VellType *string = resolveTypePtr(&vellStringType);
  Scratch converted{};
  if (text.text && string) {
    if (void *result = string->typecast(&text, slotHandle, &converted)) {
      // The conversion answers the enumerator's index in the slot's width.
      if (width == 1) {
        value = *static_cast<int8_t *>(result);
      } else if (width == 2) {
        value = *static_cast<int16_t *>(result);
      } else {
        value = *static_cast<int32_t *>(result);
      }
    }
  }
  if (width == 1) {
    // Narrowing first puts the right bytes in front whatever the machine's byte order; copying the
    // first byte of the 32-bit value would work only on little-endian machines.
    int8_t narrow = static_cast<int8_t>(value);
    std::memcpy(place, &narrow, 1);
  } else if (width == 2) {
    int16_t narrow = static_cast<int16_t>(value);
    std::memcpy(place, &narrow, 2);
  } else {
    std::memcpy(place, &value, 4);
  }
}

void IORoot::writeEnum(IOFileContext &context, void *place, VellAttribute *attribute,
                       VellObject *owner, int index) {
  if (!attribute) {
    exchangeFileMessages()->error(2027);
    abandonFile(context);
  }
  // No width check is needed on this side, because the slot's own type reads the value when it
  // converts it to text.
  writeThroughCarrier(kVellString, &vellStringType, attribute->slotType(), context, place,
                      attribute, owner, index);
}

namespace {

// The six texts of the converted-attribute warnings.
struct ConvertedNames {
  const char *slotType;
  const char *domain;
  const char *attribute;
  const char *memberType;
  const char *className;
  const char *member;
};

// The type of the attribute's domain (the slot holds the member's type).
VellTypePtr *domainTypeOf(VellAttribute *attribute) {
  VellDomain *domain = attribute ? attribute->domain() : nullptr;
  return domain ? domain->boundType() : nullptr;
}

ConvertedNames convertedNames(VellAttribute *attribute, VellObject *owner) {
  VellVarInfo *var = attribute ? attribute->varInfo() : nullptr;
  // The pointers are borrowed from the types, the domain, the owner and the variable's record, so
  // the result is good only for immediate use in a message.
  return {typeNameOf(domainTypeOf(attribute), "<no-type>"),
          domainNameOf(owner, "<no-object>"),
          attribute && attribute->name() ? attribute->name() : "<no-name>",
          typeNameOf(var ? var->type : nullptr, "<no-type>"),
          owner ? owner->className() : "<no-object>",
          var ? var->name.c_str() : "<no-name>"};
}

}  // namespace

void IORoot::readConverted(IOFileContext &context, void *place, VellAttribute *attribute,
                           VellObject *owner, int index) {
  ConvertedNames n = convertedNames(attribute, owner);
  // The message is sent for each such value, before it is known whether the conversion works.
  exchangeFileMessages()->error(2038, n.slotType, n.domain, n.attribute, n.memberType, n.className,
                                n.member);
  VellVarInfo *var = attribute ? attribute->varInfo() : nullptr;
  VellTypePtr *domainType = domainTypeOf(attribute);
  // The kind comes from the domain and not from the attribute, whose own kind led here. If the
  // domain's kind were kVellMismatch as well, readValue would call this method again without end,
  // so that case goes to readUnknown.
  int kind = attribute && attribute->domain() ? attribute->domain()->nodeType() : 0;
  if (!var || !domainType || kind == kVellMismatch) {
    readUnknown(context, place, attribute, owner, index);
    return;
  }
  // The file holds the value as the schema declares it, so the domain's type is the carrier. With
  // an integer domain and a double member, an integer is read and then converted to a double.
  readThroughCarrier(kind, domainType, var->type, context, place, attribute, owner, index);
}

void IORoot::writeConverted(IOFileContext &context, void *place, VellAttribute *attribute,
                            VellObject *owner, int index) {
  ConvertedNames n = convertedNames(attribute, owner);
  exchangeFileMessages()->error(2042, n.slotType, n.domain, n.attribute, n.memberType, n.className,
                                n.member);
  VellVarInfo *var = attribute ? attribute->varInfo() : nullptr;
  VellTypePtr *domainType = domainTypeOf(attribute);
  int kind = attribute && attribute->domain() ? attribute->domain()->nodeType() : 0;
  if (!var || !domainType || kind == kVellMismatch) {
    writeUnknown(context, place, attribute, owner, index);
    return;
  }
  // The member's value is converted to the domain's type and written by the domain's kind, so the
  // file follows the schema and not the C++ member.
  writeThroughCarrier(kind, domainType, var->type, context, place, attribute, owner, index);
}

// ---- File context ----

namespace {

// Until setContextServerHook supplies a function, a context made without a repository has a null
// one. The hook is asked at each such construction, so setting it later does not change existing
// contexts.
VellRepository *(*serverRepository)() = nullptr;

}  // namespace

void setContextServerHook(VellRepository *(*server)()) { serverRepository = server; }

IOFileContext::IOFileContext(FILE *file, VellRepository *repository, VellDesign *design)
    : file_(file), design_(design), repository_(repository), blocks_(kInitialBlocks, 0) {}

IOFileContext::IOFileContext(FILE *file, VellDesign *design)
    : IOFileContext(file, serverRepository ? serverRepository() : nullptr, design) {}

OIDBlock *IOFileContext::addOidBlock(int localNumber, const char *keyText) {
  // A null key text, a text the index gives no block for, or a negative number yields message 2009
  // and null, and the table stays as it was.
  OIDBlock *block = keyText ? vellOidIndex()->blockFromText(keyText) : nullptr;
  if (!block || localNumber < 0) {
    exchangeFileMessages()->error(2009);
    return nullptr;
  }
  // One step may not be enough: from 400 slots, number 1200 takes two, to 1000 and then 2500. The
  // size must not start at 0, since 0 would never grow.
  while (size_t(localNumber) >= blocks_.size()) {
    // 400, 1000, 2500 ...
    blocks_.resize(blocks_.size() * 5 / 2, 0);
  }
  // The count is the highest number entered plus one, not how many were entered. If 7 is entered
  // first, the count is 8 and nextOidBlock goes on with 8. Entering a number again replaces its
  // block.
  if (localNumber >= count_) count_ = localNumber + 1;
  blocks_[size_t(localNumber)] = block->base;
  return block;
}

OIDBlock *IOFileContext::nextOidBlock(const char *keyText) { return addOidBlock(count_, keyText); }

uint32_t IOFileContext::handle(int localNumber, uint32_t index) const {
  if (localNumber < 0 || localNumber >= count_) return 0;
  // The low 12 bits come from the index and the rest from the block, whose base must have those
  // bits clear. Base 0x12345000 with index 0x1007 gives 0x12345007: higher index bits are dropped
  // and do not spill into the base.
  return blocks_[size_t(localNumber)] | (index & 0xfff);
}

// ---- Reading helpers ----

namespace {

bool readingFlag = false;
bool ownIsReading() { return readingFlag; }
void ownSetReading(bool flag) { readingFlag = flag; }
bool (*getReading)() = ownIsReading;
void (*putReading)(bool) = ownSetReading;

// Sets the reading flag for one scope.
class ReadingScope {
 public:
  // The old state is saved before the flag is raised and comes back in the destructor. Nested
  // scopes thus keep the flag up until the outermost ends, and an exception restores it too.
  ReadingScope() : was_(vellIsReading()) { vellSetReading(true); }
  ~ReadingScope() { vellSetReading(was_); }

 private:
  bool was_;
};

}  // namespace

void setReadingFlagHooks(bool (*get)(), void (*set)(bool)) {
  // Null brings back the flag kept here. The two are replaced separately, so pass both or neither;
  // otherwise vellSetReading changes one flag while vellIsReading looks at another.
  getReading = get ? get : ownIsReading;
  putReading = set ? set : ownSetReading;
}
bool vellIsReading() { return getReading(); }
void vellSetReading(bool flag) { putReading(flag); }

VellObject *createObjectForRead(IOFileContext &context, VellDomain *domain, uint32_t oid,
                                int capacity) {
  VellObject *object = nullptr;
  VellTypePtr *bound = domain ? domain->boundType() : nullptr;
  VellType *type = bound ? resolveTypePtr(bound) : nullptr;
  // A type that has no creator leaves the object null, which abandons the file below; the caller
  // therefore never gets null.
  if (type && type->creator()) {
    // The flag is up only while the instance is being made, so code run by its creation can tell
    // reading from ordinary construction.
    ReadingScope reading;
    object = type->createInstance(context.design(), domain, capacity);
  }
  if (!object) {
    exchangeFileMessages()->error(2033);
    abandonFile(context);
  }
  // An OID of 0 means that none was given, and the object keeps what its creation set.
  if (oid) object->setOid(oid);
  return object;
}

char *allocateText(IOFileContext &context, size_t length) {
  VellDesign *design = context.design();
  char *text = nullptr;
  // The extra byte is for the terminating zero; the length test keeps length + 1 from wrapping
  // round to 0. The text comes from the design's storage, so a context without a design abandons
  // the file.
  if (design && design->storage() && length < size_t(-1)) {
    text = design->storage()->allocateString(length + 1);
  }
  if (!text) {
    exchangeFileMessages()->error(2033);
    abandonFile(context);
  }
  return text;
}

// Callers rely on this not returning: several go straight on to use a pointer they have just found
// to be null.
void abandonFile(IOFileContext &) { throw IOAbandon(); }

// ---- Forward references ----

namespace {

IOSelectPathFinder selectPathFinder = nullptr;

// A handle no class has: the key of the select group.
VellTypePtr selectGroupKey;

// Stores `object` in the select value under the member whose domain is
// the object's domain or has it as a direct subtype.
bool putInSelect(VellUnion *select, VellObject *object) {
  VellDomain *selectDomain = select ? select->domain() : nullptr;
  VellDomain *objectDomain = object ? object->domain() : nullptr;
  VellAttribute *member =
      selectDomain && objectDomain ? selectDomain->findAttributeByDomain(objectDomain) : nullptr;
  // When no member fits or it cannot be selected, the value is left as it was and the caller is
  // told by false.
  if (!member || !select->selectType(member)) return false;
  // The cast may change the address, as a base class need not start where the object does, so the
  // pointer is converted to the member's type before its bytes are stored.
  void *cast = member->slotType() ? castObject(object, member->slotType()) : object;
  std::memcpy(select->value(), &cast, sizeof cast);
  select->markModified();
  return true;
}

}  // namespace

void setSelectPathFinder(IOSelectPathFinder finder) { selectPathFinder = finder; }

// The base does nothing, because records with a place are filled by vell_ioref::resolve itself.
// Select records override this, since they need more than a pointer stored.
void vell_udef::resolve(VellObject *, int) {}

void *vell_udef_agg::place() {
  // The slot is looked up when the reference is resolved, so no address is kept while the
  // aggregate may still grow.
  auto *aggregate = dynamic_cast<VellAggregate *>(owner());
  return aggregate ? aggregate->putSlot(index_) : nullptr;
}

void vell_udef_select::resolve(VellObject *object, int key) {
  VellObject *holder = owner();
  // Without an attribute the holder is itself the select value, and the object goes straight into
  // it. With one, the attribute's domain is a select type and the select values still have to be
  // made.
  if (!attribute_) {
    putInSelect(dynamic_cast<VellUnion *>(holder), object);
    return;
  }
  VellDomain *selectDomain = attribute_->domain();
  VellDomain *target = object ? object->domain() : nullptr;
  std::vector<VellDomain *> path;
  if (selectPathFinder && selectDomain && target) path = selectPathFinder(selectDomain, target);
  // The path is also empty when no path finder is set or the object is null or has no domain; each
  // case is reported as a bad reference, and the place is not written.
  if (path.empty()) {
    exchangeFileMessages()->error("Bad reference on line %d (#%d not compatible with %s)", line(),
                                  key,
                                  selectDomain && selectDomain->name() ? selectDomain->name() : "");
    return;
  }
  VellDesign *design = holder ? holder->design() : nullptr;
  // Innermost first: each select holds the next one inward, the last the
  // object itself.
  VellObject *inner = object;
  // For a path of A then B, a B is made around the object first and then an A around that B; the A
  // is what ends up in the holder.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    VellObject *made = (*it)->createObject(design, 0);
    auto *select = dynamic_cast<VellUnion *>(made);
    if (!select || !putInSelect(select, inner)) return;
    inner = select;
  }
  void *cast = attribute_->slotType() ? castObject(inner, attribute_->slotType()) : inner;
  void *place = nullptr;
  VellDomain *ownerDomain = holder ? holder->domain() : nullptr;
  // The holder's kind decides where the pointer goes: the value of a select, the slot at index_ of
  // an aggregate, or the attribute's slot in another object.
  int kind = ownerDomain ? ownerDomain->nodeType() : 0;
  if (kind == kVellSelect) {
    place = static_cast<VellUnion *>(dynamic_cast<VellUnion *>(holder))->value();
  } else if (kind == kVellAggregateKind) {
    auto *aggregate = dynamic_cast<VellAggregate *>(holder);
    place = aggregate ? aggregate->putSlot(index_) : nullptr;
  } else if (holder) {
    place = attribute_->slotAddress(holder);
  }
  if (place) std::memcpy(place, &cast, sizeof cast);
}

// Only the handle's address matters. No attribute has it as slot type, so select records get a
// group apart from those that are filled by a plain cast.
VellTypePtr *vell_ioref::selectKey() { return &selectGroupKey; }

// The object starts as a marker and not as null, so that a reference resolved to nothing can be
// told from one still waiting.
vell_ioref::vell_ioref(int32_t key) : number_(key), object_(vellUnresolvedMarker<VellObject>()) {
  setKey(static_cast<uint32_t>(key));
}

// Records still waiting are deleted without being resolved, and their places keep what they hold.
vell_ioref::~vell_ioref() { freeGroups(); }

bool vell_ioref::isResolved() const { return !vellIsUnresolved(object_); }

vell_ioref::Group *vell_ioref::groupFor(VellTypePtr *type) {
  // Types are compared by the address of their handle. With one group for each slot type, resolve
  // casts the object once per type, however many places wait for it.
  for (Group *group = groups_; group; group = group->next) {
    if (group->type == type) return group;
  }
  Group *group = new Group{type};
  group->next = groups_;
  groups_ = group;
  return group;
}

void vell_ioref::addPending(void *place, VellAttribute *attribute, VellObject *owner,
                            uint32_t elementIndex, int line) {
  if (!attribute) return;
  VellDomain *domain = owner ? owner->domain() : nullptr;
  int kind = domain ? domain->nodeType() : 0;
  vell_udef *record = nullptr;
  // The first kind of record is given the address itself, so the owner must stay where it is until
  // the reference is resolved. An aggregate's record takes the owner and the element's index
  // instead.
  if (kind == kVellEntity || kind == kVellSelect || kind == kVellDesignKind) {
    record = new vell_udef_single(place, line, owner);
  } else if (kind == kVellAggregateKind) {
    record = new vell_udef_agg(owner, elementIndex, line);
  } else {
    exchangeFileMessages()->error(2010, domain && domain->name() ? domain->name() : "", kind);
    return;
  }
  Group *group = groupFor(attribute->slotType());
  // Records are added at the front, so the last one added is resolved first.
  record->next = group->records;
  group->records = record;
}

void vell_ioref::addPendingSelect(VellObject *selectValue, VellAttribute *attribute, uint32_t index,
                                  int line) {
  Group *group = groupFor(selectKey());
  vell_udef *record = new vell_udef_select(selectValue, attribute, index, line);
  record->next = group->records;
  group->records = record;
}

void vell_ioref::resolve(VellObject *object) {
  // Only the first call counts; a later one, even with another object, changes nothing. A null
  // first object stores nothing in the waiting places but still frees the records.
  if (isResolved()) return;
  if (object) {
    for (Group *group = groups_; group; group = group->next) {
      if (group->type == selectKey()) {
        for (vell_udef *r = group->records; r; r = r->next) r->resolve(object, number_);
        continue;
      }
      // A group without a type takes the object's address unchanged.
      void *cast = group->type ? castObject(object, group->type) : object;
      for (vell_udef *r = group->records; r; r = r->next) {
        // The message is given once for each waiting place, since each record knows its own line,
        // and that place is not written.
        if (!cast) {
          exchangeFileMessages()->error("Bad reference on line %d (#%d not compatable with %s)",
                                        r->line(), number_, typeNameOf(group->type, ""));
          continue;
        }
        if (void *place = r->place()) std::memcpy(place, &cast, sizeof cast);
      }
    }
  }
  // The records have served their purpose, and pendingCount gives 0 from here on.
  freeGroups();
  object_ = object;
}

int vell_ioref::pendingCount() const {
  int n = 0;
  for (Group *group = groups_; group; group = group->next) {
    for (vell_udef *r = group->records; r; r = r->next) ++n;
  }
  return n;
}

void vell_ioref::freeGroups() {
  // The groups own their records. Each link is taken out before its node is deleted, so the lists
  // never point at freed memory.
  while (groups_) {
    Group *group = groups_;
    groups_ = group->next;
    while (group->records) {
      vell_udef *record = group->records;
      group->records = record->next;
      delete record;
    }
    delete group;
  }
}

void registerFormatCollections(VellTypeRegistry &registry) {
  // This step is called by the type registry: the initialiser of collectionsRegistered below hands
  // it over while static objects are set up.
  registerCollection<ListOfIORoot>(registry, "ListOfIORoot");
  registerDictionary<DictionaryOfIORoot>(registry, "DictionaryOfIORoot");
}

namespace {
// After the server's collections.
[[maybe_unused]] const bool collectionsRegistered =
    VellTypeRegistry::global().addFamily(kVellExchangeFamily + 8, registerFormatCollections);
}  // namespace
