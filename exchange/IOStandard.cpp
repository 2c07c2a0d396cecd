#include "exchange/IOStandard.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellObject.h"
#include "core/VellTraversal.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "exchange/VellServer.h"

namespace {

// A place for a value whose slot cannot be had: the value is still read
// (so that the file stays in step) or written as the kind's null.
union Scratch {
  double d;
  int64_t i;
  void *pointer;
  // At least 16 bytes and at least a union's whole value area, so an entry that fills such an area
  // stays inside the scratch.
  unsigned char bytes[VellUnion::kValueSize > 16 ? VellUnion::kValueSize : 16];
};

// The slot of an attribute in an object, or a zeroed scratch value.
void *slotOrScratch(VellAttribute *attribute, VellObject *object, Scratch &scratch) {
  void *slot = attribute ? attribute->slotAddress(object) : nullptr;
  if (slot) return slot;
  // Zeroing is what makes the writer see the kind's null here: a zero number, a null text (written
  // as an empty one) or a null object pointer.
  std::memset(&scratch, 0, sizeof scratch);
  return &scratch;
}

// Counts one level of object-value nesting for its scope.
class NestingScope {
 public:
  // The counter is the session's own, held by reference. The destructor also runs while IOAbandon
  // unwinds, so the count stays balanced on failure.
  explicit NestingScope(int &depth) : depth_(depth) { ++depth_; }
  ~NestingScope() { --depth_; }
  NestingScope(const NestingScope &) = delete;
  NestingScope &operator=(const NestingScope &) = delete;

 private:
  int &depth_;
};

// Restores the handler's session pointer on every way out of a read or a
// write, so that a read started from inside another (a schema design read
// to resolve a name) leaves the outer one intact.
template <class T>
class RestoreOnExit {
 public:
  // The member initializers save the old pointer before the body overwrites the slot. The reader
  // uses this for next_ and end_ as well as for session_.
  RestoreOnExit(T *&slot, T *value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~RestoreOnExit() { slot_ = saved_; }
  RestoreOnExit(const RestoreOnExit &) = delete;
  RestoreOnExit &operator=(const RestoreOnExit &) = delete;

 private:
  T *&slot_;
  T *saved_;
};

class ReadingFlagScope {
 public:
  // Remembers the former flag instead of clearing it at the end, since a read started inside
  // another may find it already set.
  ReadingFlagScope() : was_(vellIsReading()) { vellSetReading(true); }
  ~ReadingFlagScope() { vellSetReading(was_); }
  ReadingFlagScope(const ReadingFlagScope &) = delete;
  ReadingFlagScope &operator=(const ReadingFlagScope &) = delete;

 private:
  bool was_;
};

// The design of that name as the server (or the designs' own lookup) finds
// it; an empty name is the design being read.  A name is never a path: one
// holding "/" finds nothing, so that no file outside the search path is
// read for it.
VellDesign *designNamed(IOFileContext &context, const std::string &name) {
  if (name.empty()) return context.design();
  if (!VellServer::isDesignName(name.c_str())) return nullptr;
  if (VellRepository *repository = context.repository()) {
    return repository->findDesign(name.c_str());
  }
  const VellDesignHooks &hooks = VellDesign::hooks();
  return hooks.findDesign ? hooks.findDesign(name.c_str()) : nullptr;
}

// The position of `member` among the select domain's layout attributes,
// from 1; 0 when it is not one of them.
uint32_t memberNumber(VellDomain *domain, VellAttribute *member) {
  const std::vector<VellAttribute *> &members = domain->layoutAttributes();
  for (size_t i = 0; i < members.size(); ++i) {
    // Two attribute objects count as the same member when they share a source, so a selected
    // attribute that is not the layout's own object still gets its number. Numbers start at 1
    // because 0 in the file means that nothing is selected.
    if (members[i] == member || members[i]->source() == member->source()) return uint32_t(i + 1);
  }
  return 0;
}

// Serves the warning text in putObject. The owner of the attribute's source is preferred, and the
// attribute's own owner is the fallback.
const char *declaringDomainName(VellAttribute *attribute) {
  if (!attribute) return "<Unknown Field>";
  VellDomain *owner = attribute->source()->owner();
  if (!owner) owner = attribute->owner();
  return owner && owner->name() ? owner->name() : "";
}

// The block key as its text form, the form the file context binds by.
std::string keyText(const uint8_t *key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (size_t i = 0; i < kOidKeySize; ++i) {
    // The high half of the byte comes first: 0xA7 gives "A7".
    text += digits[key[i] >> 4];
    text += digits[key[i] & 0xf];
  }
  return text;
}

}  // namespace

// Made on first use and never deleted: registries and designs keep
// pointers to it for the whole process.
IOStandard *IOStandard::instance() {
  static IOStandard *handler = new IOStandard();
  return handler;
}

IOStandard::IOStandard() {
  setKindHandlers(kVellBoolean, static_cast<IOEntry>(&IOStandard::readLogical),
                  static_cast<IOEntry>(&IOStandard::writeLogical));
  setKindHandlers(kVellLogical, static_cast<IOEntry>(&IOStandard::readLogical),
                  static_cast<IOEntry>(&IOStandard::writeLogical));
  setKindHandlers(kVellInt, static_cast<IOEntry>(&IOStandard::readInt),
                  static_cast<IOEntry>(&IOStandard::writeInt));
  setKindHandlers(kVellFloat, static_cast<IOEntry>(&IOStandard::readFloat),
                  static_cast<IOEntry>(&IOStandard::writeFloat));
  setKindHandlers(kVellDouble, static_cast<IOEntry>(&IOStandard::readDouble),
                  static_cast<IOEntry>(&IOStandard::writeDouble));
  setKindHandlers(kVellString, static_cast<IOEntry>(&IOStandard::readText),
                  static_cast<IOEntry>(&IOStandard::writeText));
  setKindHandlers(kVellOid, static_cast<IOEntry>(&IOStandard::readOidValue),
                  static_cast<IOEntry>(&IOStandard::writeOidValue));
  for (int kind = kVellEntity; kind <= kVellObjectKind; ++kind) {
    setKindHandlers(kind, static_cast<IOEntry>(&IOStandard::readObjectValue),
                    static_cast<IOEntry>(&IOStandard::writeObjectValue));
  }
}

void IOStandard::fail(IOFileContext &context, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  va_start(args, format);
  std::vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  VELL.error("%s", text.c_str());
  abandonFile(context);
}

// ---- Writing ----

void IOStandard::putBytes(IOFileContext &context, const void *data, size_t size) {
  if (size && std::fwrite(data, 1, size, context.file()) != size) abandonFile(context);
}

void IOStandard::putByte(IOFileContext &context, uint8_t byte) { putBytes(context, &byte, 1); }

void IOStandard::putUInt32(IOFileContext &context, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                            uint8_t(value)};
  putBytes(context, bytes, 4);
}

void IOStandard::putText(IOFileContext &context, const char *text, size_t size) {
  // The length field is four bytes; a longer text cannot be written.
  if (size > 0xffffffffu) abandonFile(context);
  putUInt32(context, uint32_t(size));
  putBytes(context, text, size);
}

void IOStandard::putOid(IOFileContext &context, uint32_t handle) {
  if (handle == 0) {
    putByte(context, kOidBound);
    putUInt32(context, 0);
    return;
  }
  OIDBlock *block = vellOidIndex()->blockOf(handle);
  if (!block) fail(context, "Corrupted Object Identifier");
  auto found = session_->localNumbers.find(block);
  if (found != session_->localNumbers.end()) {
    putByte(context, kOidBound);
    putUInt32(context, (found->second << 12) | oidIndexOf(handle));
    return;
  }
  uint32_t local = uint32_t(session_->blocksNumbered++);
  session_->localNumbers.emplace(block, local);
  OIDKey key = block->key;
  key[18] = uint8_t((key[18] & 0xf0) | ((oidIndexOf(handle) >> 8) & 0x0f));
  key[19] = uint8_t(oidIndexOf(handle) & 0xff);
  putByte(context, kOidFirstUse);
  putBytes(context, key.data(), key.size());
}

void IOStandard::writeLogical(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                              int) {
  uint8_t value = *static_cast<const uint8_t *>(place);
  putByte(context, value <= 1 ? value : 2);
}

void IOStandard::writeInt(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  uint32_t value;
  std::memcpy(&value, place, 4);
  putUInt32(context, value);
}

void IOStandard::writeFloat(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                            int) {
  uint32_t bits;
  std::memcpy(&bits, place, 4);
  putUInt32(context, bits);
}

void IOStandard::writeDouble(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                             int) {
  uint64_t bits;
  std::memcpy(&bits, place, 8);
  putUInt32(context, uint32_t(bits >> 32));
  putUInt32(context, uint32_t(bits));
}

void IOStandard::writeText(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                           int) {
  const char *text;
  std::memcpy(&text, place, sizeof text);
  if (!text) text = "";
  putText(context, text, std::strlen(text));
}

void IOStandard::writeOidValue(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                               int) {
  uint32_t handle;
  std::memcpy(&handle, place, 4);
  putOid(context, handle);
}

void IOStandard::writeObjectValue(IOFileContext &context, void *place, VellAttribute *attribute,
                                  VellObject *owner, int index) {
  void *pointer;
  std::memcpy(&pointer, place, sizeof pointer);
  if (vellIsUnresolved(pointer)) {
    VellExternal *external = owner ? owner->findExternal(attribute, uint32_t(index)) : nullptr;
    if (!external) fail(context, "Could not find unresolved reference.");
    const char *name = external->designName() ? external->designName() : "";
    putByte(context, kExternal);
    putText(context, name, std::strlen(name));
    putOid(context, external->targetOid());
    return;
  }
  VellObject *object =
      attribute ? attribute->castValue(pointer) : static_cast<VellObject *>(pointer);
  putObject(context, object, attribute, owner, index);
}

void IOStandard::putObject(IOFileContext &context, VellObject *object, VellAttribute *attribute,
                           VellObject *, int) {
  if (!object) {
    putByte(context, kNull);
    return;
  }
  VellDesign *design = object->design();
  if (!design || design->isDeleted()) {
    if (VellDesign::isDesign(object)) {
      const char *name = static_cast<VellDesign *>(object)->name();
      if (!name) name = "";
      putByte(context, kExternal);
      putText(context, name, std::strlen(name));
      putOid(context, 0);
      return;
    }
    VELL.warning("%s.%s: Deleted or non-persistant object, written as NULL.",
                 declaringDomainName(attribute),
                 attribute && attribute->name() ? attribute->name() : "");
    putByte(context, kNull);
    return;
  }
  if (design != context.design()) {
    const char *name = design->name() ? design->name() : "";
    putByte(context, kExternal);
    putText(context, name, std::strlen(name));
    putOid(context, vellOidIndex()->ensureOid(object));
    return;
  }
  if (object->visitMark() == pass()) {
    putByte(context, kWrittenEarlier);
    putOid(context, object->oid());
    return;
  }
  NestingScope nesting(session_->depth);
  if (session_->depth > kMaxNesting) fail(context, "Objects nested too deeply.");
  object->setVisitMark(pass());
  ++session_->recordsWritten;
  VellDomain *domain = object->domain();
  if (!domain) fail(context, "Unknown object type.");
  VellDomain *attributeDomain = attribute ? attribute->domain() : nullptr;
  bool domainUnwritten = domain->design() == context.design() && domain->visitMark() != pass();
  if (!attribute || domain != attributeDomain || domainUnwritten) {
    putByte(context, kWithDomain);
    putObject(context, domain, nullptr, nullptr, 0);
  } else {
    putByte(context, kOfAttributeDomain);
  }
  putOid(context, vellOidIndex()->ensureOid(object));
  putBody(context, object, domain);
}

void IOStandard::putAttributes(IOFileContext &context, VellObject *object, VellDomain *domain) {
  for (VellAttribute *attribute : domain->layoutAttributes()) {
    Scratch scratch;
    void *slot = slotOrScratch(attribute, object, scratch);
    writeValue(attribute->nodeType(), context, slot, attribute, object, 0);
  }
}

void IOStandard::putBody(IOFileContext &context, VellObject *object, VellDomain *domain) {
  switch (domain->nodeType()) {
    case kVellEntity:
      putAttributes(context, object, domain);
      return;
    case kVellSelect: {
      auto *select = dynamic_cast<VellUnion *>(object);
      if (!select) fail(context, "Unknown object type.");
      VellAttribute *member = select->selected();
      if (!member) {
        putUInt32(context, 0);
        return;
      }
      uint32_t number = memberNumber(domain, member);
      if (!number) fail(context, "Unknown type for OR Attribute.");
      VellAttribute *layout = domain->layoutAttributes()[number - 1];
      putUInt32(context, number);
      writeValue(layout->nodeType(), context, select->value(), layout, select, 0);
      return;
    }
    case kVellAggregateKind: {
      auto *aggregate = dynamic_cast<VellAggregate *>(object);
      if (!aggregate) fail(context, "Unknown object type.");
      uint32_t count = aggregate->count();
      const std::vector<VellAttribute *> &layout = domain->layoutAttributes();
      if (count && layout.empty()) fail(context, "Unknown object type.");
      putUInt32(context, count);
      for (uint32_t i = 0; i < count; ++i) {
        void *element = aggregate->slotAddress(layout[0], i);
        writeValue(layout[0]->nodeType(), context, element, layout[0], aggregate, int(i));
      }
      return;
    }
    case kVellObjectKind:
      return;
    default:
      fail(context, "Unknown object type.");
  }
}

bool IOStandard::write(FILE *file, VellDesign *design) {
  if (!file || !design) return false;
  IOFileContext context(file, nullptr, design);
  Session session;
  RestoreOnExit<Session> current(session_, &session);
  VellCursor cursor;
  vellOidIndex()->assignOids(design);
  VellErrorNamedTrace trace(design->name());
  VellTraceScope traceScope(&trace);
  VellTraversalGuard traversal;
  if (!traversal.started()) return false;
  setPass(traversalGeneration());
  try {
    if (std::fprintf(file, "Format = \"%s\"\n", format()) < 0) abandonFile(context);
    VellDomain *domain = design->domain();
    if (!domain) fail(context, "Unknown object type.");
    if (domain->design() == design) {
      fail(context, "The domain of [%s] must be in a different design",
           design->name() ? design->name() : "");
    }
    VellDesign *schema = domain->design();
    const char *schemaName = schema && schema->name() ? schema->name() : "";
    putByte(context, kRecord);
    putByte(context, kWithDomain);
    putByte(context, kExternal);
    putText(context, schemaName, std::strlen(schemaName));
    putOid(context, vellOidIndex()->ensureOid(domain));
    putAttributes(context, design, domain);
    cursor.traverse(design);
    while (VellObject *object = cursor.nextUnvisited()) {
      putByte(context, kRecord);
      putObject(context, object, nullptr, nullptr, 0);
    }
    if (std::fflush(file) != 0 || std::ferror(file)) abandonFile(context);
  } catch (const IOAbandon &) {
    return false;
  }
  return true;
}

// ---- Reading ----

IOStandard::Session::~Session() {
  if (mapped) munmap(mapped, mappedSize);
}

bool IOStandard::readRest(FILE *file, Session &session) {
  // A regular file is mapped whole: no copy, and no heap left behind that
  // the design's objects would have to share.
  struct stat status;
  const off_t here = ftello(file);
  const int descriptor = fileno(file);
  if (here >= 0 && descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size > here) {
    const size_t length = size_t(status.st_size);
    void *map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    if (map != MAP_FAILED) {
      session.mapped = map;
      session.mappedSize = length;
      session.bytes = static_cast<const uint8_t *>(map) + here;
      session.size = length - size_t(here);
      // The stream ends up where reading it through would leave it.
      std::fseek(file, 0, SEEK_END);
      return true;
    }
  }
  // Anything else is read in pieces, room doubling with what is really there.
  size_t capacity = 1 << 16;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
  if (!buffer) return false;
  size_t size = 0;
  for (;;) {
    size += std::fread(buffer.get() + size, 1, capacity - size, file);
    if (size < capacity) break;
    if (capacity > std::numeric_limits<size_t>::max() / 2) return false;
    std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[capacity * 2]);
    if (!larger) return false;
    std::memcpy(larger.get(), buffer.get(), size);
    buffer = std::move(larger);
    capacity *= 2;
  }
  session.buffer = std::move(buffer);
  session.bytes = session.buffer.get();
  session.size = size;
  return true;
}

size_t IOStandard::bytesLeft() const { return size_t(end_ - next_); }

const uint8_t *IOStandard::takeBytes(IOFileContext &context, size_t size) {
  if (size > bytesLeft()) fail(context, "Unexpected end of file.");
  const uint8_t *data = next_;
  next_ += size;
  return data;
}

uint8_t IOStandard::takeByte(IOFileContext &context) { return *takeBytes(context, 1); }

uint32_t IOStandard::takeUInt32(IOFileContext &context) {
  const uint8_t *b = takeBytes(context, 4);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

std::string IOStandard::takeText(IOFileContext &context) {
  uint32_t size = takeUInt32(context);
  const uint8_t *data = takeBytes(context, size);
  return std::string(reinterpret_cast<const char *>(data), size);
}

uint32_t IOStandard::takeOid(IOFileContext &context) {
  uint8_t marker = takeByte(context);
  if (marker == kOidBound) {
    uint32_t value = takeUInt32(context);
    // The writer's form of the handle 0: no object has it, whatever block
    // happens to hold local number 0.
    if (value == 0) return 0;
    uint32_t local = value >> 12;
    if (local >= uint32_t(context.blockCount())) fail(context, "Bad Object Identifier.");
    return context.handle(int(local), value & 0xfff);
  }
  if (marker != kOidFirstUse) fail(context, "Could not read object identifier.");
  OIDKey key;
  std::memcpy(key.data(), takeBytes(context, kOidKeySize), kOidKeySize);
  uint32_t index = (uint32_t(key[18] & 0x0f) << 8) | key[19];
  key[18] &= 0xf0;
  key[19] = 0;
  OIDBlock *block = context.nextOidBlock(keyText(key.data()).c_str());
  if (!block) fail(context, "Could not read object identifier.");
  return block->base | index;
}

void IOStandard::readLogical(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                             int) {
  uint8_t value = takeByte(context);
  std::memcpy(place, &value, 1);
}

void IOStandard::readInt(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  uint32_t value = takeUInt32(context);
  std::memcpy(place, &value, 4);
}

void IOStandard::readFloat(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                           int) {
  uint32_t bits = takeUInt32(context);
  std::memcpy(place, &bits, 4);
}

void IOStandard::readDouble(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                            int) {
  uint64_t high = takeUInt32(context);
  uint64_t bits = (high << 32) | takeUInt32(context);
  std::memcpy(place, &bits, 8);
}

void IOStandard::readText(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  uint32_t size = takeUInt32(context);
  const uint8_t *data = takeBytes(context, size);
  char *text = allocateText(context, size);
  std::memcpy(text, data, size);
  text[size] = '\0';
  std::memcpy(place, &text, sizeof text);
}

void IOStandard::readOidValue(IOFileContext &context, void *place, VellAttribute *, VellObject *,
                              int) {
  uint32_t handle = takeOid(context);
  std::memcpy(place, &handle, 4);
}

void IOStandard::readObjectValue(IOFileContext &context, void *place, VellAttribute *attribute,
                                 VellObject *owner, int index) {
  takeObject(context, attribute, owner, index, place);
}

inline IOStandard::Session::Plan &IOStandard::planOf(VellDomain *domain) {
  Session::Plan *recent = session_->recentPlans[(reinterpret_cast<uintptr_t>(domain) >> 4) & 63];
  if (recent && recent->domain == domain && recent->active == domain->isActive()) return *recent;
  return findPlan(domain);
}

IOStandard::Session::Named &IOStandard::resolveReference(IOFileContext &context,
                                                         const char *designName, size_t nameSize,
                                                         uint32_t handle) {
  auto sameName = [&](const Session::Named &entry) {
    return entry.design.size() == nameSize &&
           std::memcmp(entry.design.data(), designName, nameSize) == 0;
  };
  // The empty name is the design being read, which the header replaces:
  // it is never taken from the cache.
  const bool cacheable = nameSize > 0;
  Session::Named *&recent = session_->recentNamed[(handle ^ (handle >> 12)) & 63];
  if (cacheable) {
    if (recent && recent->handle == handle && sameName(*recent)) return *recent;
    auto range = session_->named.equal_range(handle);
    for (auto at = range.first; at != range.second; ++at) {
      if (sameName(*at->second)) {
        recent = at->second;
        return *recent;
      }
    }
  }
  const std::string name(designName, nameSize);
  VellDesign *design = designNamed(context, name);
  VellObject *object = nullptr;
  if (design) object = handle ? design->findObjectByOid(handle) : design;
  if (!object || vellIsUnresolved(object)) {
    fail(context, "Could not resolve reference to \"%s\" #%d.", name.c_str(), int(handle));
  }
  Session::Named *entry = &session_->uncached;
  if (cacheable) {
    session_->namedEntries.emplace_back();
    entry = &session_->namedEntries.back();
    session_->named.emplace(handle, entry);
    recent = entry;
  }
  entry->design = name;
  entry->handle = handle;
  entry->object = object;
  entry->domain = dynamic_cast<VellDomain *>(object);
  return *entry;
}

IOStandard::Session::Named &IOStandard::takeReference(IOFileContext &context) {
  const uint32_t size = takeUInt32(context);
  const char *name = reinterpret_cast<const char *>(takeBytes(context, size));
  return resolveReference(context, name, size, takeOid(context));
}

void *IOStandard::castForSlot(VellObject *object, VellTypePtr *type) {
  VellTypePtr *from = object->typePtr();
  const uintptr_t key =
      (reinterpret_cast<uintptr_t>(from) >> 4) ^ (reinterpret_cast<uintptr_t>(type) >> 7);
  Session::Cast &cached = session_->casts[key & 63];
  if (cached.from == from && cached.to == type && from) {
    return reinterpret_cast<char *>(object) + cached.offset;
  }
  void *cast = castObject(object, type);
  // A class with conversion hooks may answer differently per object, and a
  // refused cast must warn every time.
  VellType *own = resolveTypePtr(from);
  if (cast && own && own->conversionHooks().empty()) {
    cached.from = from;
    cached.to = type;
    cached.offset = static_cast<char *>(cast) - reinterpret_cast<char *>(object);
  }
  return cast;
}

VellObject *IOStandard::takeObject(IOFileContext &context, VellAttribute *attribute,
                                   VellObject *owner, int index, void *place) {
  NestingScope nesting(session_->depth);
  if (session_->depth > kMaxNesting) fail(context, "Objects nested too deeply.");
  VellObject *object = nullptr;
  uint8_t marker = takeByte(context);
  switch (marker) {
    case kNull:
      break;
    case kWithDomain:
    case kOfAttributeDomain: {
      VellDomain *domain = nullptr;
      if (marker == kWithDomain) {
        const uint8_t next = bytesLeft() ? *next_ : 0;
        if (next == kExternal || next == kExternalAlias) {
          // The usual case: the domain named in its schema design.
          ++next_;
          domain = takeReference(context).domain;
        } else {
          domain = dynamic_cast<VellDomain *>(takeObject(context, nullptr, nullptr, 0, nullptr));
        }
      } else if (attribute) {
        domain = attribute->domain();
      }
      if (!domain) fail(context, "Domain not specified.");
      uint32_t oid = takeOid(context);
      object = takeBody(context, domain, oid);
      if (place && attribute) {
        // Every object made for the domain in this read is of one class, so
        // its plan keeps the cast into the slot type it is usually held by.
        Session::Plan &plan = planOf(domain);
        VellTypePtr *slotType = attribute->slotType();
        void *stored;
        if (plan.castTo == slotType && slotType) {
          stored = reinterpret_cast<char *>(object) + plan.castOffset;
        } else {
          stored = castForSlot(object, slotType);
          VellType *own = stored ? resolveTypePtr(object->typePtr()) : nullptr;
          if (own && own->conversionHooks().empty()) {
            plan.castTo = slotType;
            plan.castOffset = static_cast<char *>(stored) - reinterpret_cast<char *>(object);
          }
        }
        std::memcpy(place, &stored, sizeof stored);
        return object;
      }
      break;
    }
    case kExternalAlias:
    case kExternal: {
      std::string name = takeText(context);
      uint32_t handle = takeOid(context);
      if (attribute) {
        if (owner) {
          owner->addExternal(new VellExternal(attribute, name.c_str(), handle, uint32_t(index)));
          vellMarkUnresolved(place);
        } else if (place) {
          std::memset(place, 0, sizeof(void *));
        }
        return nullptr;
      }
      object = resolveReference(context, name.data(), name.size(), handle).object;
      break;
    }
    case kWrittenEarlier: {
      uint32_t handle = takeOid(context);
      VellDesign *design = context.design();
      object = design && handle ? design->findObjectByOid(handle) : nullptr;
      if (!object || vellIsUnresolved(object)) {
        fail(context, "Could not resolve reference to \"%s\" #%d.", "", int(handle));
      }
      break;
    }
    default:
      fail(context, "Unknown object marker.");
  }
  if (place) {
    // A reference to an object of another type than the slot's is refused
    // by the cast (with its warning) and leaves the slot null.
    void *stored = attribute && object ? castForSlot(object, attribute->slotType()) : object;
    std::memcpy(place, &stored, sizeof stored);
  }
  return object;
}

IOStandard::Session::Plan &IOStandard::findPlan(VellDomain *domain) {
  Session::Plan *&recent = session_->recentPlans[(reinterpret_cast<uintptr_t>(domain) >> 4) & 63];
  Session::Plan *plan = nullptr;
  auto found = session_->plans.find(domain);
  if (found != session_->plans.end()) plan = found->second;
  // Activation settles where the slots lie: a plan made before it is
  // replaced, never changed, as a read further up may be going through it.
  const bool active = domain->isActive();
  if (!plan || plan->active != active) {
    session_->planEntries.emplace_back();
    plan = &session_->planEntries.back();
    plan->domain = domain;
    plan->active = active;
    for (VellAttribute *attribute : domain->layoutAttributes()) {
      const bool overflow = attribute->isOverflow();
      plan->steps.push_back({attribute, attribute->nodeType(), attribute->offset(), overflow,
                             overflow && attribute->isBinary()});
    }
    session_->plans[domain] = plan;
  }
  recent = plan;
  return *plan;
}

template <class Part>
Part *IOStandard::partOf(Session::Plan &plan, VellObject *object) {
  VellTypePtr *type = object->typePtr();
  if (type != plan.partOf || !type) {
    Part *part = dynamic_cast<Part *>(object);
    plan.partOf = type;
    plan.part = part ? reinterpret_cast<char *>(part) - reinterpret_cast<char *>(object) : -1;
    return part;
  }
  return plan.part < 0 ? nullptr
                       : reinterpret_cast<Part *>(reinterpret_cast<char *>(object) + plan.part);
}

void IOStandard::takeValue(IOFileContext &context, const Session::Step &step, void *slot,
                           VellObject *owner, int index) {
  // The binary encodings of this handler's own kind-table entries, decoded
  // in place; every other kind goes through the table.
  switch (step.kind) {
    case kVellInt:
    case kVellFloat: {
      const uint32_t value = takeUInt32(context);
      std::memcpy(slot, &value, 4);
      return;
    }
    case kVellBoolean:
    case kVellLogical: {
      const uint8_t value = takeByte(context);
      std::memcpy(slot, &value, 1);
      return;
    }
    case kVellDouble:
      readDouble(context, slot, step.attribute, owner, index);
      return;
    case kVellString:
      readText(context, slot, step.attribute, owner, index);
      return;
    case kVellOid:
      readOidValue(context, slot, step.attribute, owner, index);
      return;
    case kVellEntity:
    case kVellSelect:
    case kVellAggregateKind:
    case kVellDesignKind:
    case kVellObjectKind:
      takeObject(context, step.attribute, owner, index, slot);
      return;
    default:
      readValue(step.kind, context, slot, step.attribute, owner, index);
  }
}

void IOStandard::takeAttributes(IOFileContext &context, VellObject *object, VellDomain *domain) {
  Session::Plan &plan = planOf(domain);
  // Where VellAttribute::slotAddress would look, found once per object.
  char *base = reinterpret_cast<char *>(object);
  char *overflow = object->design() ? static_cast<char *>(object->overflowBlock()) : nullptr;
  for (const Session::Step &step : plan.steps) {
    Scratch scratch;
    void *slot;
    if (step.general)
      slot = slotOrScratch(step.attribute, object, scratch);
    else if (!step.overflow)
      slot = base + step.offset;
    else if (overflow)
      slot = overflow + step.offset;
    else
      slot = slotOrScratch(step.attribute, object, scratch);
    takeValue(context, step, slot, object, 0);
  }
}

VellObject *IOStandard::takeBody(IOFileContext &context, VellDomain *domain, uint32_t oid) {
  switch (domain->nodeType()) {
    case kVellEntity: {
      VellObject *object = createObjectForRead(context, domain, oid, 0);
      takeAttributes(context, object, domain);
      return object;
    }
    case kVellSelect: {
      VellObject *object = createObjectForRead(context, domain, oid, 0);
      Session::Plan &plan = planOf(domain);
      auto *select = partOf<VellUnion>(plan, object);
      if (!select) fail(context, "Unknown object type.");
      uint32_t number = takeUInt32(context);
      if (number == 0) return object;
      if (number > plan.steps.size()) fail(context, "Unknown type for OR Attribute.");
      const Session::Step &member = plan.steps[number - 1];
      if (!select->selectType(member.attribute)) fail(context, "Unknown type for OR Attribute.");
      takeValue(context, member, select->value(), select, 0);
      return object;
    }
    case kVellAggregateKind: {
      uint32_t count = takeUInt32(context);
      // Every element takes at least one byte, so a count beyond the bytes
      // left cannot be true; the buffer starts small and grows with what is
      // actually read.
      if (count > bytesLeft()) fail(context, "Unexpected end of file.");
      if (count && domain->layoutAttributes().empty()) fail(context, "Unknown object type.");
      VellObject *object = createObjectForRead(context, domain, oid, int(count < 64 ? count : 64));
      Session::Plan &plan = planOf(domain);
      auto *aggregate = partOf<VellAggregate>(plan, object);
      if (!aggregate) fail(context, "Unknown object type.");
      if (count && plan.steps.empty()) fail(context, "Unknown object type.");
      for (uint32_t i = 0; i < count; ++i) {
        void *element = aggregate->putSlot(i);
        if (!element) fail(context, "Unknown object type.");
        takeValue(context, plan.steps[0], element, aggregate, int(i));
      }
      if (aggregate->count() != count) aggregate->size(count, -1);
      return object;
    }
    case kVellObjectKind:
      return createObjectForRead(context, domain, oid, 0);
    default:
      fail(context, "Unknown object type.");
  }
}

VellDesign *IOStandard::read(FILE *file, VellRepository *repository, const char *name) {
  if (!file) return nullptr;
  Session session;
  // The whole rest of the stream, so that every length can be checked
  // against what is really there.
  if (!readRest(file, session)) return nullptr;
  RestoreOnExit<Session> current(session_, &session);
  RestoreOnExit<const uint8_t> start(next_, session.bytes);
  RestoreOnExit<const uint8_t> end(end_, session.bytes + session.size);
  const VellDesignHooks &hooks = VellDesign::hooks();
  IOFileContext context(file, repository, hooks.builtinSchema ? hooks.builtinSchema() : nullptr);
  VellErrorNamedTrace trace(name);
  VellTraceScope traceScope(&trace);
  VellDesign *design = nullptr;
  try {
    while (next_ < end_ && *next_ != kRecord) ++next_;
    if (next_ >= end_) return nullptr;
    ++next_;
    if (takeByte(context) != kWithDomain) fail(context, "Unknown object marker.");
    // Until the design object exists there is no design to make objects
    // in: the domain can only be named, never written here in full.
    if (bytesLeft() && *next_ != kExternal && *next_ != kExternalAlias) {
      fail(context, "Could not find the design's domain.");
    }
    auto *domain = dynamic_cast<VellDomain *>(takeObject(context, nullptr, nullptr, 0, nullptr));
    if (!domain) fail(context, "Could not find the design's domain.");
    VellTypePtr *bound = domain->boundType();
    VellType *type = bound ? resolveTypePtr(bound) : nullptr;
    VellObject *made = nullptr;
    if (type && type->creator()) {
      ReadingFlagScope reading;
      made = type->createInstance(nullptr, domain, 0);
    }
    design = dynamic_cast<VellDesign *>(made);
    if (!design) {
      delete made;
      fail(context, "Could not find the design's domain.");
    }
    design->setName(name);
    context.setDesign(design);
    design->beginReading();
    takeAttributes(context, design, domain);
    // The file's own copy of the name must not rename the design: it bears
    // the name it was read as.
    if (name && *name && (!design->name() || std::strcmp(design->name(), name) != 0)) {
      design->setName(name);
    }
    while (next_ < end_ && *next_ == kRecord) {
      ++next_;
      takeObject(context, nullptr, nullptr, 0, nullptr);
    }
    design->endReading();
  } catch (const IOAbandon &) {
    // What was read so far is of no use to anyone: the design goes, and
    // with it its entry in the server.
    delete design;
    return nullptr;
  }
  return design;
}
