// IOStandard reads and writes the binary design format "standard_3.0": the
// first line Format = "standard_3.0", then the design header, the design
// object's attributes and one record per top-level object, every value in a
// fixed big-endian encoding and without attribute names.  It is the server's
// default save format.
//
// The reader trusts nothing in the file: every length and count is checked
// against the bytes that are left, the end of the file and every malformed
// value abandon the file, nesting is bounded, and whatever a failed read
// made stays in a design that is not returned.
//
// One instance for the whole process (instance()); one read or write at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/IORoot.h"

class OIDBlock;
struct VellTypePtr;

class IOStandard : public IORoot {
 public:
  // Object-value markers of the format.
  enum Marker : uint8_t {
    kRecord = 0x01,
    kNull = 0x03,
    kWithDomain = 0x04,
    kOfAttributeDomain = 0x05,
    kExternalAlias = 0x06,
    kExternal = 0x07,
    kWrittenEarlier = 0x08,
  };
  // OID encodings: a block already bound in the file, or its first use.
  enum OidMarker : uint8_t { kOidBound = 0x01, kOidFirstUse = 0x02 };
  // Deeper nesting of object values than this abandons a read or a write:
  // it keeps the process's stack safe from crafted files and runaway graphs.
  static constexpr int kMaxNesting = 3000;

  // The process's handler (made on first use, never deleted).
  static IOStandard *instance();
  // Sets the kind-table entries of the binary encodings.
  IOStandard();

  const char *format() override { return "standard_3.0"; }
  // Writes the whole design; false when the file had to be abandoned (a
  // failed write to the stream among the reasons).
  bool write(FILE *file, VellDesign *design) override;
  // Reads the rest of the stream (after the first line) as a design named
  // `name`; null when the file was abandoned or holds no header.
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  void writeObject(FILE *, VellObject *) override {}
  int preWrite() override { return 1; }

  // ---- Kind-table entries ----
  void readLogical(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeLogical(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readInt(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeInt(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readFloat(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeFloat(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readDouble(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeDouble(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readText(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeText(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readOidValue(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeOidValue(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readObjectValue(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeObjectValue(IOFileContext &, void *, VellAttribute *, VellObject *, int);

 private:
  // What one read or write carries besides its file context.
  struct Session {
    // Reading: the bytes after the first line.
    std::unique_ptr<uint8_t[]> buffer;
    // A regular file is mapped instead (unmapped when the session ends).
    void *mapped = nullptr;
    size_t mappedSize = 0;
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    // Writing: the local number of every block used so far.
    std::unordered_map<const OIDBlock *, uint32_t> localNumbers;
    // Reading: what names of other designs resolved to.  Nearly every
    // record names its domain this way, so each (design, handle) is looked
    // up once per read; the object, and the domain it is when it is one.
    struct Named {
      std::string design;
      uint32_t handle = 0;
      VellObject *object = nullptr;
      VellDomain *domain = nullptr;
    };
    // Entries never move once made; the table finds them by handle, the
    // small direct-mapped cache in front of it spares most of its lookups.
    std::deque<Named> namedEntries;
    std::unordered_multimap<uint32_t, Named *> named;
    Named *recentNamed[64] = {};
    Named uncached;
    // Reading: how a reference of one class is cast to a slot type, as the
    // distance from its VellObject part, found once per pair (direct-mapped:
    // a pair that loses its entry is simply cast again).
    struct Cast {
      VellTypePtr *from = nullptr;
      VellTypePtr *to = nullptr;
      std::ptrdiff_t offset = 0;
    };
    Cast casts[64];
    // Reading: what is needed to fill an object of one domain, worked out
    // on its first object (see IOStandard::planOf).
    struct Step {
      VellAttribute *attribute;
      int kind;
      int offset;
      bool overflow;
      // Overflow bit strings live in objects of their own: their slots are
      // found by the attribute itself.
      bool general;
    };
    struct Plan {
      VellDomain *domain = nullptr;
      bool active = false;
      std::vector<Step> steps;
      // The class of the last object seen and how its select or aggregate
      // part lies from its VellObject part (-1 when it has none).
      VellTypePtr *partOf = nullptr;
      std::ptrdiff_t part = -1;
      // The cast of its objects into the slot type last met, as a distance.
      VellTypePtr *castTo = nullptr;
      std::ptrdiff_t castOffset = 0;
    };
    std::deque<Plan> planEntries;
    std::unordered_map<VellDomain *, Plan *> plans;
    Plan *recentPlans[64] = {};
    int blocksNumbered = 0;
    int recordsWritten = 0;
    int depth = 0;

    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session();
  };

  // Reports a format error (severity 3) and abandons the file.
  [[noreturn]] void fail(IOFileContext &context, const char *format, ...)
      __attribute__((format(printf, 3, 4)));

  // ---- Writing ----
  void putBytes(IOFileContext &context, const void *data, size_t size);
  void putByte(IOFileContext &context, uint8_t byte);
  void putUInt32(IOFileContext &context, uint32_t value);
  void putText(IOFileContext &context, const char *text, size_t size);
  void putOid(IOFileContext &context, uint32_t handle);
  void putObject(IOFileContext &context, VellObject *object, VellAttribute *attribute,
                 VellObject *owner, int index);
  void putBody(IOFileContext &context, VellObject *object, VellDomain *domain);
  void putAttributes(IOFileContext &context, VellObject *object, VellDomain *domain);

  // ---- Reading ----
  // Takes the rest of the stream into the session in one piece (a regular
  // file is mapped, anything else read); false when memory for it cannot be
  // had.
  static bool readRest(FILE *file, Session &session);
  size_t bytesLeft() const;
  const uint8_t *takeBytes(IOFileContext &context, size_t size);
  uint8_t takeByte(IOFileContext &context);
  uint32_t takeUInt32(IOFileContext &context);
  std::string takeText(IOFileContext &context);
  uint32_t takeOid(IOFileContext &context);
  VellObject *takeObject(IOFileContext &context, VellAttribute *attribute, VellObject *owner,
                         int index, void *place);
  VellObject *takeBody(IOFileContext &context, VellDomain *domain, uint32_t oid);
  void takeAttributes(IOFileContext &context, VellObject *object, VellDomain *domain);
  // The domain's plan for this read, made (or made again, once the domain
  // has been activated since) on demand.
  Session::Plan &planOf(VellDomain *domain);
  // planOf past its cache of recent plans.
  Session::Plan &findPlan(VellDomain *domain);
  // Reads one value of the step's kind into the slot.
  void takeValue(IOFileContext &context, const Session::Step &step, void *slot, VellObject *owner,
                 int index);
  // The object's select or aggregate part by the plan (dynamic_cast the
  // first time per class); null when it has none.
  template <class Part>
  Part *partOf(Session::Plan &plan, VellObject *object);
  // The object a name of another design and a handle stand for (cached for
  // the read); the file is abandoned when there is none.
  Session::Named &resolveReference(IOFileContext &context, const char *designName, size_t nameSize,
                                   uint32_t handle);
  // Reads a design name and an OID, and resolves them.
  Session::Named &takeReference(IOFileContext &context);
  // The object as the slot type `type` holds it (null, with the cast's
  // warning, when it is of another class).
  void *castForSlot(VellObject *object, VellTypePtr *type);

  Session *session_ = nullptr;
  // Reading: the next byte of the session's bytes and the end of them, kept
  // here rather than in the session as every value goes through them.
  const uint8_t *next_ = nullptr;
  const uint8_t *end_ = nullptr;
};
