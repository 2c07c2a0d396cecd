// VellStorage is the allocation pool of one design: objects take their
// overflow blocks from it and strings stored in objects are copied into it.
// Memory is carved from large blocks and never given back singly; the whole
// pool goes at once when the storage (and so its design) is destroyed.
//
// Each pool chains its blocks newest first through a pointer-sized link at
// the start of the block.  Object blocks are counted in 8-byte units (the
// link takes the first unit); string blocks in bytes.
#pragma once

#include <cstddef>

class VellDesign;

class VellStorage {
 public:
  static constexpr size_t kUnit = 8;
  static constexpr size_t kLink = sizeof(void *);

  // One block of each pool is made at once.  An object block size of 0
  // becomes 1 unit; a string block size below the link size becomes the
  // link size.  `design` is used for messages only.
  VellStorage(VellDesign *design, int objectUnits, int stringBytes);
  ~VellStorage();
  VellStorage(const VellStorage &) = delete;
  VellStorage &operator=(const VellStorage &) = delete;

  // ceil(bytes / 8) units, zero-filled, 8-byte aligned.  When a block cannot
  // be had the error "Could not allocate storage for object %s" (the
  // design's name) is reported and null is answered.
  void *allocateObject(size_t bytes);
  // `bytes` bytes, not filled, not aligned; on failure "Could not allocate
  // string storage for %s" and null.
  char *allocateString(size_t bytes);

  VellDesign *design() const { return design_; }
  size_t objectBlockUnits() const { return objectUnits_; }
  int objectBlockCount() const { return objectBlocks_; }
  size_t stringBlockBytes() const { return stringBytes_; }
  int stringBlockCount() const { return stringBlocks_; }
  // Room left in the current blocks.
  size_t objectRoom() const { return static_cast<size_t>(objectEnd_ - objectNext_); }
  size_t stringRoom() const { return static_cast<size_t>(stringEnd_ - stringNext_); }

  // The design layer installs the function that names a design in messages;
  // without one the name is empty.
  static void setDesignNameHook(const char *(*hook)(const VellDesign *design));

 private:
  bool newObjectBlock(size_t units);
  bool newStringBlock(size_t bytes);
  const char *designName() const;

  VellDesign *design_;
  // Object pool.
  char *objectEnd_ = nullptr;
  char *objectNext_ = nullptr;
  char *objectBlock_ = nullptr;
  size_t objectUnits_;
  int objectBlocks_ = 0;
  // String pool.
  char *stringEnd_ = nullptr;
  char *stringNext_ = nullptr;
  char *stringBlock_ = nullptr;
  size_t stringBytes_;
  int stringBlocks_ = 0;
};
