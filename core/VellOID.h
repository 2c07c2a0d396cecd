// World-unique object identities.  An OID is a 20-byte block key naming a
// block of 4096 identities plus a 12-bit index; in memory an object holds
// only a 32-bit handle, block number x 4096 + index, where the block number
// is the block's place in the process's one OID index (OIDHash).  Handle 0
// means "no OID": block 0 is the reserved block of the all-zero key.
//
// The index maps keys to blocks, numbers blocks, and keeps for every
// (block, design allocator) a slot table of the objects registered under
// each handle.  Each design has three allocators (data, header, system)
// that hand out fresh handles block by block.
//
// Block keys are made from vellNow() (core/VellEnvironment.h) and the
// library's constant machine and process numbers, so tests can pin them.
// Single-threaded; nothing here throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/VellHash.h"
#include "core/VellValueTypes.h"

class VellAttribute;
class VellDesign;
class VellDomain;
class VellObject;
class ListOfVellObject;
class OIDBlock;
class VellOidAllocator;

// Identities per block, and the split of a handle.
constexpr uint32_t kOidBlockSize = 4096;
inline uint32_t oidBlockNumber(VellOID handle) { return handle >> 12; }
inline uint32_t oidIndexOf(VellOID handle) { return handle & 0xFFFu; }

// A block key, 20 bytes, multi-byte fields big-endian.
constexpr size_t kOidKeySize = 20;
using OIDKey = std::array<uint8_t, kOidKeySize>;
// "0x", 40 hexadecimal digits and the terminating null.
constexpr size_t kOidTextSize = 43;

// The constants written into every new key.
uint8_t oidFormatVersion();   // 1
uint32_t oidMachineNumber();  // 1234
uint32_t oidProcessNumber();  // 5678

// The objects registered under the 4096 indices of one block for one
// allocator: a three-level radix table (index bits 8-11, 4-7, 0-3) whose
// levels are made on demand.  An entry is an object, null, or the
// unresolved marker while a reader knows the handle but not yet the object.
class OIDSlotTable {
 public:
  OIDSlotTable() = default;
  OIDSlotTable(const OIDSlotTable &) = delete;
  OIDSlotTable &operator=(const OIDSlotTable &) = delete;

  // The entry at `index` (0-4095); null when nothing is there.
  VellObject *get(uint32_t index) const;
  // Stores the entry (null clears it).  False when a level could not be
  // made (error 1028 has been reported).
  bool set(uint32_t index, VellObject *object);
  // Number of non-null entries.
  int count() const { return count_; }
  // Calls f(index, entry) for every non-null entry in index order.  `f` must
  // not change this table.
  template <class F>
  void forEach(F f) const {
    for (uint32_t a = 0; a < 16; ++a) {
      if (!levels_[a]) continue;
      for (uint32_t b = 0; b < 16; ++b) {
        const Leaf *leaf = levels_[a]->leaves[b].get();
        if (!leaf) continue;
        for (uint32_t c = 0; c < 16; ++c)
          if (leaf->entries[c]) f((a << 8) | (b << 4) | c, leaf->entries[c]);
      }
    }
  }

 private:
  struct Leaf {
    VellObject *entries[16] = {};
  };
  struct Middle {
    std::unique_ptr<Leaf> leaves[16];
  };
  std::unique_ptr<Middle> levels_[16];
  int count_ = 0;
};

// The tie between one block and one allocator, owning their slot table.  It
// sits in two lists: the allocator's (newest first) and the block's (most
// recently used first).
struct OIDLink {
  VellOidAllocator *allocator = nullptr;
  OIDLink *previousInAllocator = nullptr;
  OIDLink *nextInAllocator = nullptr;
  OIDBlock *block = nullptr;
  OIDLink *previousInBlock = nullptr;
  OIDLink *nextInBlock = nullptr;
  OIDSlotTable table;
};

// One block key known to the process.  Blocks are never removed.
class OIDBlock {
 public:
  OIDKey key{};
  // Block number x 4096.
  uint32_t base = 0;
  // Save number x 4096, set by the last numbering.
  uint32_t saveBase = 0;
  // The numbering pass that last numbered the block (0 at creation).
  uint16_t pass = 0;
  // Byte 16 of the key; values above 2 are taken as 0 (data).
  uint8_t kind = 0;
  // Head of the block's links, most recently used first.
  OIDLink *links = nullptr;

  uint32_t number() const { return base / kOidBlockSize; }
};

// One of a design's three handle sources (kind 0 data, 1 header, 2 system).
class VellOidAllocator {
 public:
  VellOidAllocator(VellDesign *design, int kind) : design_(design), kind_(kind) {}
  // Unlinks and frees its links with their slot tables.
  ~VellOidAllocator();
  VellOidAllocator(const VellOidAllocator &) = delete;
  VellOidAllocator &operator=(const VellOidAllocator &) = delete;

  VellDesign *design() const { return design_; }
  int kind() const { return kind_; }
  // Head of its links, newest first.
  OIDLink *links() const { return links_; }
  // Base of the current block (0 when none) and indices used in it.
  uint32_t currentBase() const { return currentBase_; }
  uint32_t used() const { return used_; }

 private:
  friend class OIDHash;

  VellDesign *design_;
  OIDLink *links_ = nullptr;
  int kind_;
  uint32_t currentBase_ = 0;
  uint32_t used_ = 0;
};

// The process's OID index.  Its hash part maps a block key (the key bytes
// of the block) to the block.
class OIDHash : public VellHash {
 public:
  // Room for `capacity` blocks (0 means 200); makes the reserved block 0 of
  // the all-zero key (error 1031 when it does not get number 0).
  explicit OIDHash(int capacity = 0);
  ~OIDHash() override;

  // Sum over the 20 key bytes of byte x 12345 + 1 (32-bit wrapping), 0
  // taken as 1.
  int32_t hashKey(const void *key) override;
  // The 20 bytes are equal.
  bool sameKey(const void *storedKey, const void *key) override;

  // ---- Handles and objects ----
  // Enters `object` (null removes, the unresolved marker reserves) under the
  // handle in the slot table of (its block, the design's allocator of the
  // block's kind).  Handle 0 and unknown blocks are ignored.  Answers the
  // handle's index.
  uint32_t registerObject(VellOID handle, VellDesign *design, VellObject *object);
  uint32_t unregisterObject(VellOID handle, VellDesign *design) {
    return registerObject(handle, design, nullptr);
  }
  // Enters `object` under the handle as registerObject does, unless another
  // object (not the unresolved marker) already holds it in the design: then
  // nothing changes and the answer is false.  Handle 0, unknown blocks and a
  // null design are ignored (true).
  bool enterObject(VellOID handle, VellDesign *design, VellObject *object);
  // The design's entry for the handle (possibly the unresolved marker);
  // null when absent or unknown.
  VellObject *findObject(VellOID handle, VellDesign *design);
  // A fresh handle from the design's data allocator (0 on failure).
  VellOID nextOid(VellDesign *design);
  // A fresh handle from the allocator, opening a new block when it has none
  // or has used all 4096 indices.  When no block can be made: error 1033
  // ("Could not generate unique OID.") and 0.
  VellOID allocate(VellOidAllocator *allocator);
  // The object's handle, first giving a persistent object without one a
  // handle from the allocator of its section's kind.  0 for null or an
  // object outside any design that has none.
  VellOID ensureOid(VellObject *object);
  // Gives every object of every section of the design that has no OID one.
  void assignOids(VellDesign *design);

  // ---- Allocators ----
  // The design's allocator of `kind` (0-2; others answer null), made on
  // first use.  Null design: null.
  VellOidAllocator *allocatorOf(VellDesign *design, int kind);
  // Frees the design's allocators with their slot tables (a deleted design
  // leaves nothing behind in the index).
  void releaseDesign(VellDesign *design);
  // Number of entries registered through all links of the allocator.
  int objectCount(VellOidAllocator *allocator);
  // Appends to `list` (made when null) every registered object of the
  // allocator whose domain is `domain` or a subtype (the domain of
  // VellObject: every object; null: the list's element domain).  Answers
  // the list.
  ListOfVellObject *collectObjects(VellOidAllocator *allocator, ListOfVellObject *list,
                                   VellDomain *domain);
  // Sets the visit mark of the schema design of every registered object's
  // domain to the current traversal generation.
  void markSchemasUsed(VellOidAllocator *allocator);

  // ---- Blocks and keys ----
  OIDBlock *findBlock(const OIDKey &key);
  // Made when missing (the table grows when full).  Null only when memory
  // runs out.
  OIDBlock *findOrCreateBlock(const OIDKey &key);
  // The block of the handle's number, null when beyond the table.
  OIDBlock *blockOf(VellOID handle);
  // A new block for an allocator kind under a fresh key (see the .cpp for
  // the stamp rules).  A key that is already known is not an error: the
  // sequence advances and the next key is tried.  Null only when no fresh
  // key can be had (the clock cannot be read or does not move on).
  OIDBlock *makeBlock(int kind);
  int blockCount() const { return static_cast<int>(blocks_.size()); }
  int capacity() const { return capacity_; }

  // ---- Text forms ----
  // "0x" and 40 hexadecimal digits (either case) after optional white
  // space: the key with the index bits cleared, and the index.  False for a
  // text that does not start so or has fewer than 40 digits.
  static bool parseOidText(const char *text, OIDKey *key, uint32_t *index);
  // The block named by an OID text (made when missing); null when invalid.
  OIDBlock *blockFromText(const char *text);
  // The handle of an OID text (its block made when missing); false when
  // invalid, leaving *handle unchanged.
  bool handleFromText(const char *text, VellOID *handle);
  // The design's entry under an OID text; null when invalid or absent.
  VellObject *findObjectByText(const char *text, VellDesign *design);
  // Writes "0x", the 40 upper-case digits of the key and a null into
  // `buffer` (kOidTextSize bytes).  False for a null block.
  static bool prefixToText(const OIDBlock *block, char *buffer);
  // The same with the index in the last three digits.  False when the
  // handle's block is unknown.
  bool handleToText(VellOID handle, char *buffer);

  // ---- Numbering for the writers ----
  // Numbers the blocks the design's objects use or refer to, in pass `pass`
  // (the running traversal's generation): save numbers from 0 in the order
  // met; see the .cpp.
  void numberBlocks(VellDesign *design, uint16_t pass);
  // Numbers one block in the current pass unless already numbered in it.
  void numberBlock(VellOID handle);
  uint16_t currentPass() const { return pass_; }
  uint32_t numberingCounter() const { return counter_; }

 private:
  struct Entry : VellHashEntry {
    OIDBlock *block;
  };

  OIDLink *linkFor(OIDBlock *block, VellOidAllocator *allocator, bool make);
  void numberReferences(VellObject *object, VellDesign *design);
  void numberValue(VellObject *holder, VellAttribute *attribute, uint32_t index,
                   VellDesign *design);

  std::vector<std::unique_ptr<OIDBlock>> blocks_;
  int capacity_;
  double growth_ = 1.5;
  uint32_t counter_ = 0;
  uint16_t pass_ = 0;
  using Allocators = std::array<std::unique_ptr<VellOidAllocator>, 3>;
  // The design's allocators, made on demand (null design: null).
  Allocators *allocatorsOf(VellDesign *design, bool make);

  std::unordered_map<VellDesign *, Allocators> allocators_;
  // The last design looked up and its entry: objects are made and found
  // design by design, so this spares most hash lookups.  Map nodes stay put
  // until erased, which clears the cache.
  VellDesign *lastDesign_ = nullptr;
  Allocators *lastAllocators_ = nullptr;
  // The link enterObject used last; links live as long as their allocator.
  OIDLink *lastLink_ = nullptr;
};

// The process's index, made with capacity 200 on first use (until the
// facade holds it).  Making it installs the object layer's OID hooks and the
// value types' text hooks.
OIDHash *vellOidIndex();
// (Re)installs the hooks that tie VellObject, the value types and design
// deletion to vellOidIndex().
void installOidHooks();

// Reports 1032 for `design` as a warning: an OID clash while moving an
// object is mended by a fresh OID and need not end the process.
void warnOidClash(VellDesign *design);

// Tests only: called while a new time stamp waits for the clock to move on
// (default: a short sleep).  Null restores the default.
void setOidClockWaitHook(void (*hook)());
// Tests only: forgets the stamp state, as in a fresh process.
void resetOidStamp();
