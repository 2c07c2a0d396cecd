#include "core/VellOID.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellObject.h"
#include "core/VellTraversal.h"

namespace {

constexpr int kDefaultCapacity = 200;
// Handles keep the block number in 20 bits.
constexpr size_t kMaxBlocks = size_t{1} << 20;
// Polls of the clock before a new stamp gives up (about three seconds with
// the default wait), so that a stopped clock cannot hang the process.
constexpr int kMaxClockPolls = 3000;
// Keys tried for one new block before giving up.
constexpr int kMaxKeyAttempts = 4 * 256;

const char kHexDigits[] = "0123456789ABCDEF";

// ---- The process-wide stamp state ----

bool haveStamp = false;
// These values describe the last stamp taken and mean something only while haveStamp is true. All
// allocators of the process share them, so blocks of different designs draw on one sequence.
time_t stampTime = 0;
uint32_t stampProcess = 0;
// Runs from 0 to 255 within one stamp, because buildKey stores it in a single byte.
int sequence = 0;

void defaultClockWait() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
void (*clockWait)() = defaultClockWait;

// A fresh stamp: a time that differs from the previous stamp's, so that two
// stamps of one process never share a second.  False, changing nothing,
// when the clock cannot be read or does not move on.
bool takeStamp() {
  for (int poll = 0; poll < kMaxClockPolls; ++poll) {
    time_t now = vellNow();
    // The first stamp takes whatever second the clock shows. Later ones wait until the second
    // differs, since the sequence restarts at 0 and the same second would produce the same keys
    // again.
    if (now != static_cast<time_t>(-1) && (!haveStamp || now != stampTime)) {
      haveStamp = true;
      stampTime = now;
      stampProcess = oidProcessNumber();
      sequence = 0;
      return true;
    }
    clockWait();
  }
  return false;
}

void putBigEndian(uint8_t *at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// Byte 0 is the format version, 1 to 4 the machine, 7 to 10 the time, 11 to 14 the process, 15 the
// sequence and 16 the kind. The other bytes stay zero; the low half of byte 18 and byte 19 must,
// because the text form puts the object's index there.
OIDKey buildKey(int kind) {
  OIDKey key{};
  key[0] = oidFormatVersion();
  putBigEndian(&key[1], oidMachineNumber());
  putBigEndian(&key[7], static_cast<uint32_t>(stampTime));
  putBigEndian(&key[11], stampProcess);
  key[15] = uint8_t(sequence);
  key[16] = uint8_t(kind);
  return key;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int allocatorKindOfSection(const VellDesignSection *section) {
  // Section kinds 1, 2 and 3 become allocator kinds 0, 1 and 2. A missing section or any other
  // kind falls back to 0.
  int kind = section ? section->kind() - 1 : 0;
  return kind >= 0 && kind <= 2 ? kind : 0;
}

VellDomain *objectDomain() {
  VellType *type = resolveTypePtr(&vellObjectType);
  return type ? type->findDomain() : nullptr;
}

// ---- The object layer's hooks ----

OIDHash *theIndex = nullptr;

void removeHook(VellDesign *design, uint32_t oid) { vellOidIndex()->unregisterObject(oid, design); }

bool enterHook(VellDesign *design, uint32_t oid, VellObject *object) {
  return vellOidIndex()->enterObject(oid, design, object);
}

uint32_t freshHook(VellDesign *design) { return vellOidIndex()->nextOid(design); }

bool toTextHook(VellOID handle, char *buffer) {
  return vellOidIndex()->handleToText(handle, buffer);
}

bool fromTextHook(const char *text, VellOID *handle) {
  return vellOidIndex()->handleFromText(text, handle);
}

VellObject *findObjectByOidHook(VellDesign *design, uint32_t oid) {
  VellObject *found = vellOidIndex()->findObject(oid, design);
  // The index may hold the unresolved marker for an OID. Callers of this hook get null instead, so
  // they never receive a pointer they must not dereference.
  return vellIsUnresolved(found) ? nullptr : found;
}

void designDeleted(VellDesign *design) {
  // Tests theIndex directly instead of calling vellOidIndex, so that deleting a design does not
  // create an index just to release nothing.
  if (theIndex) theIndex->releaseDesign(design);
}

}  // namespace

uint8_t oidFormatVersion() { return 1; }
uint32_t oidMachineNumber() { return 1234; }
uint32_t oidProcessNumber() { return 5678; }

void setOidClockWaitHook(void (*hook)()) { clockWait = hook ? hook : defaultClockWait; }

void resetOidStamp() {
  // With haveStamp false, the next block takes a fresh stamp and accepts the current second, even
  // one that was used before the reset.
  haveStamp = false;
  stampTime = 0;
  stampProcess = 0;
  sequence = 0;
}

// ---- Slot tables ----

VellObject *OIDSlotTable::get(uint32_t index) const {
  // The 12-bit index is split into three 4-bit steps: 0xA3C goes to levels_[10], leaf 3, entry 12.
  // Higher bits are dropped, so a whole handle would be cut down to its low 12 bits.
  index &= 0xFFFu;
  const Middle *middle = levels_[index >> 8].get();
  if (!middle) return nullptr;
  const Leaf *leaf = middle->leaves[(index >> 4) & 0xF].get();
  return leaf ? leaf->entries[index & 0xF] : nullptr;
}

bool OIDSlotTable::set(uint32_t index, VellObject *object) {
  index &= 0xFFFu;
  std::unique_ptr<Middle> &middle = levels_[index >> 8];
  if (!middle) {
    // Clearing a slot whose middle or leaf was never made succeeds at once, so removal allocates
    // no memory and cannot fail for lack of it.
    if (!object) return true;
    middle.reset(new (std::nothrow) Middle());
    if (!middle) {
      VELL.error(1028);
      return false;
    }
  }
  std::unique_ptr<Leaf> &leaf = middle->leaves[(index >> 4) & 0xF];
  if (!leaf) {
    if (!object) return true;
    leaf.reset(new (std::nothrow) Leaf());
    if (!leaf) {
      VELL.error(1028);
      return false;
    }
  }
  VellObject *&entry = leaf->entries[index & 0xF];
  // The count changes only when a slot turns from empty to filled or back; replacing one object
  // with another leaves it alone. The unresolved marker is not null, so it counts as filled.
  if (entry && !object) --count_;
  if (!entry && object) ++count_;
  entry = object;
  return true;
}

// ---- Allocators ----

VellOidAllocator::~VellOidAllocator() {
  while (OIDLink *link = links_) {
    links_ = link->nextInAllocator;
    // Each link sits in two lists, its allocator's and its block's. The block outlives the
    // allocator, so the link is taken out of the block's list before it is freed. The allocator's
    // own list needs no repair, as it is emptied from the head.
    if (link->previousInBlock) {
      link->previousInBlock->nextInBlock = link->nextInBlock;
    } else if (link->block && link->block->links == link) {
      link->block->links = link->nextInBlock;
    }
    if (link->nextInBlock) link->nextInBlock->previousInBlock = link->previousInBlock;
    delete link;
  }
}

// ---- The index ----

OIDHash::OIDHash(int capacity)
    : VellHash(capacity > 0 ? capacity : kDefaultCapacity, int(sizeof(Entry)), nullptr),
      capacity_(capacity > 0 ? capacity : kDefaultCapacity) {
  blocks_.reserve(size_t(capacity_));
  // Block 0 is reserved before any other, so that blocks used for allocation start above it. This
  // leaves handle 0 free to mean "no OID", which the other methods rely on.
  OIDBlock *reserved = findOrCreateBlock(OIDKey{});
  if (!reserved || reserved->number() != 0) VELL.error(1031);
}

OIDHash::~OIDHash() {
  // Allocators unlink themselves from the blocks, which go afterwards.
  lastDesign_ = nullptr;
  lastAllocators_ = nullptr;
  lastLink_ = nullptr;
  allocators_.clear();
}

int32_t OIDHash::hashKey(const void *key) {
  if (!key) return 1;
  const uint8_t *bytes = static_cast<const uint8_t *>(key);
  uint32_t sum = 0;
  // The sum wraps at 32 bits and ignores byte order, so keys with the same bytes in another order
  // collide; sameKey then tells them apart. A result of 0 is replaced by 1.
  for (size_t i = 0; i < kOidKeySize; ++i) sum += uint32_t(bytes[i]) * 12345u + 1u;
  int32_t hash = static_cast<int32_t>(sum);
  return hash == 0 ? 1 : hash;
}

bool OIDHash::sameKey(const void *storedKey, const void *key) {
  if (!storedKey || !key) return storedKey == key;
  return std::memcmp(storedKey, key, kOidKeySize) == 0;
}

OIDBlock *OIDHash::findBlock(const OIDKey &key) {
  VellHashEntry *entry = find(key.data());
  return isLive(entry) ? static_cast<Entry *>(entry)->block : nullptr;
}

OIDBlock *OIDHash::findOrCreateBlock(const OIDKey &key) {
  if (OIDBlock *found = findBlock(key)) return found;
  // The block number has to fit into a handle, so a full index refuses new keys here. Callers must
  // expect null.
  if (blocks_.size() >= kMaxBlocks) return nullptr;
  if (blocks_.size() >= size_t(capacity_)) {
    capacity_ = capacity_ + int(capacity_ * growth_);
    blocks_.reserve(size_t(capacity_));
  }
  auto block = std::unique_ptr<OIDBlock>(new (std::nothrow) OIDBlock());
  if (!block) {
    VELL.error(1028);
    return nullptr;
  }
  block->key = key;
  // A block's number is its position in blocks_, so the base is that position times kOidBlockSize.
  // Blocks are only appended; removing or reordering one would make existing handles point at the
  // wrong block.
  block->base = uint32_t(blocks_.size()) * kOidBlockSize;
  // The kind byte may come from parsed text. Values above 2 become 0 because the kind later
  // indexes a design's three allocators, but the key itself keeps the byte as read.
  block->kind = key[16] > 2 ? 0 : key[16];
  VellHashEntry *entry = insert(block->key.data());
  if (!entry) return nullptr;
  // The block joins blocks_ only once its hash entry exists. If the insertion fails, the
  // unique_ptr frees it and no number is used up.
  static_cast<Entry *>(entry)->block = block.get();
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

OIDBlock *OIDHash::blockOf(VellOID handle) {
  uint32_t number = oidBlockNumber(handle);
  return number < blocks_.size() ? blocks_[number].get() : nullptr;
}

// A new stamp is taken for the first block of the process, when the process
// number changed, or after sequence 255; otherwise the sequence rises.  A
// key that already exists (another process's file written in the same
// second with the same constant machine and process numbers) is skipped.
OIDBlock *OIDHash::makeBlock(int kind) {
  if (kind < 0 || kind > 2) kind = 0;
  // One stamp yields up to 256 sequence values, so the 1024 attempts cover about four stamps'
  // worth of keys before the call gives up.
  for (int attempt = 0; attempt < kMaxKeyAttempts; ++attempt) {
    // Sequence 254 still rises to 255; the next call takes a new stamp and starts again at 0.
    if (!haveStamp || stampProcess != oidProcessNumber() || sequence >= 255) {
      if (!takeStamp()) return nullptr;
    } else {
      ++sequence;
    }
    OIDKey key = buildKey(kind);
    if (!findBlock(key)) return findOrCreateBlock(key);
  }
  return nullptr;
}

OIDHash::Allocators *OIDHash::allocatorsOf(VellDesign *design, bool make) {
  if (!design) return nullptr;
  // Remembers the last design asked for, as calls tend to repeat it. The pointer stays usable
  // because releaseDesign clears it before erasing the design's entry. A failed lookup is not
  // remembered, so a later call with `make` can still create the entry.
  if (design == lastDesign_) return lastAllocators_;
  Allocators *found = nullptr;
  if (make) {
    found = &allocators_[design];
  } else {
    auto at = allocators_.find(design);
    if (at == allocators_.end()) return nullptr;
    found = &at->second;
  }
  lastDesign_ = design;
  lastAllocators_ = found;
  return found;
}

VellOidAllocator *OIDHash::allocatorOf(VellDesign *design, int kind) {
  if (!design || kind < 0 || kind > 2) return nullptr;
  std::unique_ptr<VellOidAllocator> &slot = (*allocatorsOf(design, true))[size_t(kind)];
  if (!slot) {
    // The allocator must go with its design.
    VellCursor::installHooks();
    slot.reset(new (std::nothrow) VellOidAllocator(design, kind));
    if (!slot) VELL.error(1028);
  }
  return slot.get();
}

void OIDHash::releaseDesign(VellDesign *design) {
  // The remembered pointers go first; otherwise a new design at the same address could match
  // lastDesign_ and be given freed allocators.
  if (design == lastDesign_) {
    lastDesign_ = nullptr;
    lastAllocators_ = nullptr;
  }
  // The design's links go with its allocators.
  if (lastLink_ && lastLink_->allocator->design() == design) lastLink_ = nullptr;
  allocators_.erase(design);
}

OIDLink *OIDHash::linkFor(OIDBlock *block, VellOidAllocator *allocator, bool make) {
  for (OIDLink *link = block->links; link; link = link->nextInBlock) {
    if (link->allocator != allocator) continue;
    // A link that is found moves to the head of its block's list, so repeated use finds it at
    // once: for A, B, C a request for C leaves C, A, B. The head itself has no predecessor and is
    // left in place.
    if (link != block->links) {
      link->previousInBlock->nextInBlock = link->nextInBlock;
      if (link->nextInBlock) link->nextInBlock->previousInBlock = link->previousInBlock;
      link->previousInBlock = nullptr;
      link->nextInBlock = block->links;
      block->links->previousInBlock = link;
      block->links = link;
    }
    return link;
  }
  if (!make) return nullptr;
  OIDLink *link = new (std::nothrow) OIDLink();
  if (!link) {
    VELL.error(1028);
    return nullptr;
  }
  link->allocator = allocator;
  link->block = block;
  link->nextInBlock = block->links;
  if (block->links) block->links->previousInBlock = link;
  block->links = link;
  // The new link also goes to the head of the allocator's list, which is why walks over an
  // allocator meet its newest block first.
  link->nextInAllocator = allocator->links_;
  if (allocator->links_) allocator->links_->previousInAllocator = link;
  allocator->links_ = link;
  return link;
}

uint32_t OIDHash::registerObject(VellOID handle, VellDesign *design, VellObject *object) {
  // The index is worked out first because it is answered in any case, even when nothing could be
  // registered.
  uint32_t idx = oidIndexOf(handle);
  OIDBlock *block = handle ? blockOf(handle) : nullptr;
  if (!block || !design) return idx;
  VellOidAllocator *allocator = nullptr;
  if (object) {
    allocator = allocatorOf(design, block->kind);
  } else {
    // Removing never makes an allocator: the design may be going away.
    if (Allocators *found = allocatorsOf(design, false)) allocator = (*found)[block->kind].get();
  }
  if (!allocator) return idx;
  // When removing, no link is made: without one, the object was never entered and there is nothing
  // to clear.
  if (OIDLink *link = linkFor(block, allocator, object != nullptr)) link->table.set(idx, object);
  return idx;
}

bool OIDHash::enterObject(VellOID handle, VellDesign *design, VellObject *object) {
  OIDBlock *block = handle ? blockOf(handle) : nullptr;
  // True means that no clash was found, not that something was stored. A handle without a known
  // block, a missing design or a failed allocation also answers true.
  if (!block || !design) return true;
  // Only the allocator of the block's kind ever holds links to the block
  // for this design, so its link is the one findObject would meet.
  if (!object) {
    // Entering null clears the place only if it is empty or holds the marker. A live object there
    // is kept and reported as false.
    VellObject *there = findObject(handle, design);
    if (there && !vellIsUnresolved(there)) return false;
    registerObject(handle, design, nullptr);
    return true;
  }
  VellOidAllocator *allocator = allocatorOf(design, block->kind);
  if (!allocator) return true;
  // Objects read or made one after another mostly share a block.
  OIDLink *link = lastLink_;
  // The remembered link serves only if both block and allocator match; otherwise linkFor finds or
  // makes the right one.
  if (!link || link->block != block || link->allocator != allocator) {
    link = linkFor(block, allocator, true);
    if (!link) return true;
    lastLink_ = link;
  }
  const uint32_t idx = oidIndexOf(handle);
  VellObject *there = link->table.get(idx);
  // Entering the same object twice is accepted, and a marker gives way to the real object. A
  // different live object keeps its place, and the caller learns of the clash.
  if (there && there != object && !vellIsUnresolved(there)) return false;
  link->table.set(idx, object);
  return true;
}

VellObject *OIDHash::findObject(VellOID handle, VellDesign *design) {
  OIDBlock *block = handle ? blockOf(handle) : nullptr;
  if (!block) return nullptr;
  // Several designs may have links to one block, so the same handle can mean a different object in
  // each; the design picks the table.
  for (OIDLink *link = block->links; link; link = link->nextInBlock)
    if (link->allocator->design() == design) return link->table.get(oidIndexOf(handle));
  return nullptr;
}

VellOID OIDHash::allocate(VellOidAllocator *allocator) {
  if (!allocator) return 0;
  // A base of 0 means that the allocator has no block yet, which works because block 0 is
  // reserved. If no new block can be had, the fields stay as they were and the next call tries
  // again.
  if (!allocator->currentBase_ || allocator->used_ >= kOidBlockSize) {
    OIDBlock *block = makeBlock(allocator->kind_);
    OIDLink *link = block ? linkFor(block, allocator, true) : nullptr;
    if (!link) {
      VELL.error(1033);
      return 0;
    }
    allocator->currentBase_ = block->base;
    allocator->used_ = 0;
  }
  // Handles of a block are given out in rising order and not reused: the first is the base itself,
  // the second base + 1.
  return allocator->currentBase_ + allocator->used_++;
}

VellOID OIDHash::nextOid(VellDesign *design) {
  // Objects made while a reader has switched the default section to the
  // header or system section belong to that section's allocator.
  return allocate(
      allocatorOf(design, design ? allocatorKindOfSection(design->defaultSectionIfAny()) : 0));
}

VellOID OIDHash::ensureOid(VellObject *object) {
  if (!object) return 0;
  if (object->oid()) return object->oid();
  VellDesign *design = object->design();
  if (!design) return 0;
  // The object's section picks the allocator, so objects of different section kinds get handles
  // from different blocks.
  VellOID handle = allocate(allocatorOf(design, allocatorKindOfSection(object->section())));
  if (!handle) return 0;
  object->setOid(handle);
  // Without the object layer's hooks setOid enters nothing.
  if (findObject(handle, design) != object) registerObject(handle, design, object);
  return handle;
}

void OIDHash::assignOids(VellDesign *design) {
  if (!design) return;
  // Sections are visited in their list order, each with its own cursor, and OIDs already set are
  // left alone, so a second call gives out no new numbers.
  for (VellDesignSection *section = design->firstSection(); section; section = section->next()) {
    VellCursor cursor;
    cursor.traverse(section);
    while (VellObject *object = cursor.next())
      if (!object->oid()) ensureOid(object);
  }
}

int OIDHash::objectCount(VellOidAllocator *allocator) {
  int count = 0;
  if (!allocator) return 0;
  for (OIDLink *link = allocator->links_; link; link = link->nextInAllocator)
    count += link->table.count();
  return count;
}

ListOfVellObject *OIDHash::collectObjects(VellOidAllocator *allocator, ListOfVellObject *list,
                                          VellDomain *domain) {
  if (!list) list = new ListOfVellObject();
  // Without an explicit domain, the list's own element domain serves as the filter, so the list is
  // offered only objects of its element type.
  if (!domain) {
    VellAttribute *element = list->elementAttribute();
    domain = element ? element->domain() : nullptr;
  }
  bool everything = !domain || domain == objectDomain();
  if (!allocator) return list;
  // Objects are gathered first and added afterwards, so that list->add never runs while a slot
  // table is being walked.
  std::vector<VellObject *> found;
  for (OIDLink *link = allocator->links_; link; link = link->nextInAllocator) {
    link->table.forEach([&](uint32_t, VellObject *object) {
      if (vellIsUnresolved(object)) return;
      if (everything || object->isa(domain)) found.push_back(object);
    });
  }
  for (VellObject *object : found) list->add(object);
  return list;
}

void OIDHash::markSchemasUsed(VellOidAllocator *allocator) {
  if (!allocator) return;
  uint16_t generation = traversalGeneration();
  for (OIDLink *link = allocator->links_; link; link = link->nextInAllocator) {
    link->table.forEach([&](uint32_t, VellObject *object) {
      if (vellIsUnresolved(object)) return;
      VellDomain *domain = object->domain();
      // The design that owns the object's domain, not the object's own design, is marked with the
      // current traversal generation.
      if (VellDesign *schema = domain ? domain->design() : nullptr)
        schema->setVisitMark(generation);
    });
  }
}

// ---- Text forms ----

bool OIDHash::parseOidText(const char *text, OIDKey *key, uint32_t *index) {
  if (!text || !key || !index) return false;
  while (isBlank(*text)) ++text;
  if (text[0] != '0' || text[1] != 'x') return false;
  text += 2;
  // Forty characters must follow the "0x" before any is read, so the digit loop cannot run past
  // the end. Text after the forty digits is ignored.
  if (strnlen(text, 2 * kOidKeySize) < 2 * kOidKeySize) return false;
  OIDKey read{};
  size_t bytes = 0;
  for (; bytes < kOidKeySize; ++bytes) {
    int high = hexValue(text[2 * bytes]);
    int low = high < 0 ? -1 : hexValue(text[2 * bytes + 1]);
    if (low < 0) break;
    read[bytes] = uint8_t(high * 16 + low);
  }
  *index = uint32_t(read[18] & 0x0F) * 256u + read[19];
  // The last three digits are the index, not part of the key: a text ending in A0B gives 10 * 256
  // + 11 = 2571. They are zeroed so that all objects of a block share one key.
  read[18] &= 0xF0;
  read[19] = 0;
  *key = read;
  return bytes == kOidKeySize;
}

OIDBlock *OIDHash::blockFromText(const char *text) {
  OIDKey key;
  uint32_t idx = 0;
  if (!parseOidText(text, &key, &idx)) return nullptr;
  // Text read from elsewhere may name a block this process has not met. It is created here and
  // gets a local number, whereas findObjectByText only searches and creates nothing.
  return findOrCreateBlock(key);
}

bool OIDHash::handleFromText(const char *text, VellOID *handle) {
  OIDKey key;
  uint32_t idx = 0;
  if (!handle || !parseOidText(text, &key, &idx)) return false;
  OIDBlock *block = findOrCreateBlock(key);
  if (!block) return false;
  *handle = block->base + idx;
  return true;
}

VellObject *OIDHash::findObjectByText(const char *text, VellDesign *design) {
  OIDKey key;
  uint32_t idx = 0;
  if (!parseOidText(text, &key, &idx)) return nullptr;
  OIDBlock *block = findBlock(key);
  return block ? findObject(block->base + idx, design) : nullptr;
}

bool OIDHash::prefixToText(const OIDBlock *block, char *buffer) {
  if (!block || !buffer) return false;
  buffer[0] = '0';
  buffer[1] = 'x';
  // Each key byte becomes two digits, high half first, starting after "0x". The buffer must hold
  // kOidTextSize characters, including the closing null.
  for (size_t i = 0; i < kOidKeySize; ++i) {
    buffer[2 + 2 * i] = kHexDigits[block->key[i] >> 4];
    buffer[3 + 2 * i] = kHexDigits[block->key[i] & 0xF];
  }
  buffer[kOidTextSize - 1] = '\0';
  return true;
}

bool OIDHash::handleToText(VellOID handle, char *buffer) {
  if (!prefixToText(blockOf(handle), buffer)) return false;
  uint32_t idx = oidIndexOf(handle);
  // The index overwrites the last three digits, which parseOidText reads back: 2571 is 0xA0B and
  // is written as A, 0, B.
  buffer[39] = kHexDigits[(idx >> 8) & 0xF];
  buffer[40] = kHexDigits[(idx >> 4) & 0xF];
  buffer[41] = kHexDigits[idx & 0xF];
  return true;
}

// ---- Numbering ----

void OIDHash::numberBlock(VellOID handle) {
  OIDBlock *block = handle ? blockOf(handle) : nullptr;
  // A block met again in the same pass keeps its first number, however many references lead to it.
  if (!block || block->pass == pass_) return;
  block->pass = pass_;
  // Save bases are multiples of kOidBlockSize in order of meeting: the first block gets 0, the
  // second kOidBlockSize.
  block->saveBase = counter_ * kOidBlockSize;
  ++counter_;
}

// For every allocator of the design (data, header, system) and each of its
// links, newest first: the registered objects are counted and the blocks
// they refer to numbered as met; a link with objects then numbers its own
// block, even one numbered earlier in this pass through a reference.
void OIDHash::numberBlocks(VellDesign *design, uint16_t pass) {
  // Starting a pass does not clear the blocks; they count as unnumbered because they carry another
  // pass value. The caller must therefore pass a value different from the last one, or referenced
  // blocks keep old save bases.
  pass_ = pass;
  counter_ = 0;
  if (!design) return;
  Allocators *found = allocatorsOf(design, false);
  if (!found) return;
  for (const std::unique_ptr<VellOidAllocator> &allocator : *found) {
    if (!allocator) continue;
    for (OIDLink *link = allocator->links_; link; link = link->nextInAllocator) {
      std::vector<VellObject *> objects;
      int count = 0;
      link->table.forEach([&](uint32_t, VellObject *object) {
        // Markers are counted but not followed, so a link holding nothing but markers still gets
        // its block numbered.
        ++count;
        if (!vellIsUnresolved(object)) objects.push_back(object);
      });
      // Numbering references may give objects of other designs OIDs, which
      // changes other slot tables only; the walk above is done first anyway.
      for (VellObject *object : objects)
        if (object->design()) numberReferences(object, design);
      if (count == 0) continue;
      OIDBlock *block = link->block;
      // Unlike numberBlock, this sets a new base without checking the pass. A block that got
      // number 0 through a reference may end up with number 2, and 0 is then not used again.
      block->pass = pass;
      block->saveBase = counter_ * kOidBlockSize;
      ++counter_;
    }
  }
}

void OIDHash::numberReferences(VellObject *object, VellDesign *design) {
  if (auto *externals =
          static_cast<VellExternalManager *>(object->findManager(VellManager::kExternal))) {
    for (VellExternal *record = externals->externals; record; record = record->next)
      if (!record->boundSlot()) numberBlock(record->targetOid());
  }
  VellDomain *domain = object->domain();
  if (!domain) return;
  switch (domain->nodeType()) {
    case kVellEntity:
      if (const std::vector<VellAttribute *> *attributes = object->attributes())
        for (VellAttribute *attribute : *attributes) numberValue(object, attribute, 0, design);
      break;
    case kVellSelect:
      if (VellAttribute *member = object->getAttribute(static_cast<const char *>(nullptr)))
        numberValue(object, member, 0, design);
      break;
    case kVellAggregateKind:
      if (VellAttribute *element = object->getAttribute(static_cast<const char *>(nullptr))) {
        // An aggregate has one element attribute for all its entries, so the index tells them
        // apart; entities and unions use index 0.
        uint32_t count = object->count();
        for (uint32_t i = 0; i < count; ++i) numberValue(object, element, i, design);
      }
      break;
    default:
      break;
  }
}

void OIDHash::numberValue(VellObject *holder, VellAttribute *attribute, uint32_t index,
                          VellDesign *design) {
  if (!attribute) return;
  int node = attribute->domainNodeType();
  if (node == kVellOid) {
    // An OID value names its target directly, so its block is numbered without looking for the
    // object.
    numberBlock(holder->getOID(attribute, index));
    return;
  }
  if (node <= kVellMismatch) return;
  void *slot = holder->slotAddress(attribute, index);
  if (!slot || vellIsSharedNullSlot(slot)) return;
  // The raw slot is checked before getObject, so an unresolved reference is passed over here; its
  // unbound external record has already supplied the target's OID.
  void *raw = *static_cast<void **>(slot);
  if (!raw || vellIsUnresolved(raw)) return;
  VellObject *value = holder->getObject(attribute, index);
  if (!value || vellIsUnresolved(value)) return;
  // References within the design need no extra block, as numberBlocks covers its own links. A
  // target in another design is given an OID if it has none, so that there is a block to number.
  VellDesign *home = value->design();
  if (!home || home == design) return;
  numberBlock(ensureOid(value));
}

// ---- The process's index ----

OIDHash *vellOidIndex() {
  // theIndex is set before the hooks are installed, so a hook that calls back here finds the index
  // instead of building a second one.
  if (!theIndex) {
    theIndex = new OIDHash(kDefaultCapacity);
    installOidHooks();
  }
  return theIndex;
}

void installOidHooks() {
  VellOidHooks objects;
  objects.remove = removeHook;
  objects.enter = enterHook;
  objects.fresh = freshHook;
  setVellOidHooks(objects);
  VellOidTextHooks texts;
  texts.toText = toTextHook;
  texts.fromText = fromTextHook;
  setVellOidTextHooks(texts);
  // The current design hooks are read, changed in one place and set again, so that others such as
  // findDesign stay installed.
  VellDesignHooks designs = VellDesign::hooks();
  designs.findObjectByOid = findObjectByOidHook;
  VellDesign::setHooks(designs);
  VellCursor::setDesignDeletedListener(designDeleted);
  VellCursor::installHooks();
}

void warnOidClash(VellDesign *design) {
  VellErrorContext *library = libraryMessages();
  const VellErrorEntry *row = library->findEntry(1032);
  if (!row) return;
  // The row is copied with 2 in its second field, leaving the library's own message table
  // unchanged.
  VellErrorEntry asWarning{row->code, 2, row->format};
  const char *name = design && design->name() ? design->name() : "";
  VELL.errorReporter()->report(library, &asWarning, name);
}
