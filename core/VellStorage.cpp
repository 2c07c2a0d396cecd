/*
 * Hands out memory by advancing a pointer through the current block of one of two separate pools,
 * objects and strings. When a request does not fit, a new block is put at the head of the chain
 * and becomes current; whatever room the former block had left is not used again. The destructor
 * follows the links to free the blocks.
 */
#include "core/VellStorage.h"

#include <cstring>
#include <limits>
#include <new>

#include "core/VellInterface.h"

namespace {
// One hook serves all storages; designName turns a missing hook or a null name into an empty
// string.
const char *(*designNameHook)(const VellDesign *) = nullptr;

// Blocks are plain arrays of 8-byte units so that object space stays aligned.
char *allocateUnits(size_t units) {
  // The division keeps units * 8 from overflowing; zero units count as failure.
  if (units == 0 || units > std::numeric_limits<size_t>::max() / VellStorage::kUnit) return nullptr;
  return reinterpret_cast<char *>(new (std::nothrow) unsigned long long[units]);
}

// The cast must name the element type used by new[] in allocateUnits, or the delete[] is
// undefined.
void freeBlock(char *block) { delete[] reinterpret_cast<unsigned long long *>(block); }

char *linkOf(char *block) {
  char *previous;
  std::memcpy(&previous, block, sizeof previous);
  return previous;
}

void setLink(char *block, char *previous) { std::memcpy(block, &previous, sizeof previous); }

}  // namespace

void VellStorage::setDesignNameHook(const char *(*hook)(const VellDesign *)) {
  designNameHook = hook;
}

const char *VellStorage::designName() const {
  const char *name = designNameHook ? designNameHook(design_) : nullptr;
  return name ? name : "";
}

VellStorage::VellStorage(VellDesign *design, int objectUnits, int stringBytes)
    : design_(design),
      objectUnits_(objectUnits > 0 ? static_cast<size_t>(objectUnits) : 1),
      stringBytes_(stringBytes > static_cast<int>(kLink) ? static_cast<size_t>(stringBytes)
                                                         : kLink) {
  // If a first block cannot be had, its pool's block pointer stays null and the next allocation
  // from that pool tries again.
  newObjectBlock(objectUnits_);
  newStringBlock(stringBytes_);
}

VellStorage::~VellStorage() {
  for (char *block = objectBlock_; block;) {
    // The link lies inside the block, so it must be read before the block is freed.
    char *previous = linkOf(block);
    freeBlock(block);
    block = previous;
  }
  for (char *block = stringBlock_; block;) {
    char *previous = linkOf(block);
    freeBlock(block);
    block = previous;
  }
}

bool VellStorage::newObjectBlock(size_t units) {
  char *block = allocateUnits(units);
  if (!block) {
    VELL.error("Could not allocate storage for object %s", designName());
    return false;
  }
  // Zeroing the whole block here is what lets allocateObject promise zero-filled memory; the link
  // has to be written afterwards.
  std::memset(block, 0, units * kUnit);
  setLink(block, objectBlock_);
  objectBlock_ = block;
  objectNext_ = block + kUnit;
  objectEnd_ = block + units * kUnit;
  ++objectBlocks_;
  return true;
}

bool VellStorage::newStringBlock(size_t bytes) {
  // Rounds up to whole units after ruling out overflow: 100 bytes take 13 units, yet stringEnd_ is
  // still set at byte 100.
  char *block = bytes <= std::numeric_limits<size_t>::max() - kUnit
                    ? allocateUnits((bytes + kUnit - 1) / kUnit)
                    : nullptr;
  if (!block) {
    VELL.error("Could not allocate string storage for %s", designName());
    return false;
  }
  setLink(block, stringBlock_);
  stringBlock_ = block;
  stringNext_ = block + kLink;
  stringEnd_ = block + bytes;
  ++stringBlocks_;
  return true;
}

void *VellStorage::allocateObject(size_t bytes) {
  // Rounds up without an addition that could overflow: 20 bytes give 2 + 1 = 3 units.
  size_t units = bytes / kUnit + (bytes % kUnit != 0);
  if (objectBlock_ == nullptr || units > objectRoom() / kUnit) {
    // One unit of the new block is the link.
    size_t blockUnits = units < objectUnits_ ? objectUnits_ : objectUnits_ + units;
    // A sum below objectUnits_ means the addition wrapped. A request equal to the block size also
    // gets the larger block, because the link leaves one unit too few: 100 units with a block size
    // of 100 make a block of 200.
    if (blockUnits < objectUnits_ || !newObjectBlock(blockUnits)) return nullptr;
  }
  char *result = objectNext_;
  objectNext_ += units * kUnit;
  return result;
}

char *VellStorage::allocateString(size_t bytes) {
  if (stringBlock_ == nullptr || bytes > stringRoom()) {
    size_t blockBytes;
    // The constructor keeps stringBytes_ at kLink or more, so this cannot wrap. With 1000-byte
    // blocks and an 8-byte link, 992 bytes fit a standard block, while 993 get one of 1993.
    if (bytes <= stringBytes_ - kLink)
      blockBytes = stringBytes_;
    else if (bytes > std::numeric_limits<size_t>::max() - stringBytes_)
      blockBytes = 0;
    else
      blockBytes = stringBytes_ + bytes;
    if (blockBytes == 0 || !newStringBlock(blockBytes)) {
      // Only the overflow case is reported here, as newStringBlock has already reported its own
      // failure.
      if (blockBytes == 0) VELL.error("Could not allocate string storage for %s", designName());
      return nullptr;
    }
  }
  char *result = stringNext_;
  stringNext_ += bytes;
  return result;
}
