// Managers are small records chained to a persistent object to give it
// optional behaviour without widening VellObject: the mark that an object is
// a design, the object that substitutes it, its external references and the
// copy made of it.  An object owns its chain: its destructor deletes every
// manager.  VellExternal describes one unresolved reference (a slot holding
// the marker of core/VellMarker.h): the design and the object it means.
#pragma once

#include <cstdint>
#include <string>

class VellAttribute;
class VellDesign;
class VellObject;
struct VellTypePtr;

extern VellTypePtr vellExternalType;

class VellManager {
 public:
  VellManager() = default;
  virtual ~VellManager() = default;
  VellManager(const VellManager &) = delete;
  VellManager &operator=(const VellManager &) = delete;

  // 0 for the base; see the kinds below.
  virtual int kind() { return kBase; }

  // A new kind number from a process-wide counter (6, 7, ...).
  static int newKind();

  enum Kind : int { kBase = 0, kDesign = 2, kSubstitute = 3, kExternal = 4, kCopy = 5 };

  // The next manager of the same object.
  VellManager *next = nullptr;
};

// Marks its object as a design (every VellDesign attaches one).
class VellDesignManager : public VellManager {
 public:
  int kind() override { return kDesign; }
};

// Its object is replaced by `replacement` when the Trash is emptied.
class VellSubstituteManager : public VellManager {
 public:
  explicit VellSubstituteManager(VellObject *replacementObject = nullptr)
      : replacement(replacementObject) {}
  int kind() override { return kSubstitute; }
  VellObject *replacement;
};

// The copy made of its object.
class VellCopyManager : public VellManager {
 public:
  explicit VellCopyManager(VellObject *copyObject = nullptr) : copy(copyObject) {}
  int kind() override { return kCopy; }
  VellObject *copy;
};

// One unresolved reference of an object: the slot of (attribute, index) in
// the owning object refers to the object `targetOid` of design `designName`
// (the design itself when `targetOid` is 0).  The record keeps its own copy
// of the design name.
class VellExternal {
 public:
  // A record bound to no slot.
  VellExternal(VellAttribute *attribute, const char *designName, uint32_t targetOid,
               uint32_t index);
  // Copies the four descriptive fields; the copy is in no list, bound to no
  // slot and has no owner.
  VellExternal(const VellExternal &other);
  VellExternal &operator=(const VellExternal &) = delete;
  ~VellExternal() = default;

  // Each sets its field and unbinds the record.
  void setDesignName(const char *name);
  void setTargetOid(uint32_t oid);
  void setAttribute(VellAttribute *attribute);
  void setIndex(uint32_t index);

  // Unbinds the record: the owner's slot for (attribute, index), worked out
  // again, gets the marker back when it still holds the object this record
  // resolved into.  Answers that slot (null when the record was not bound).
  void *unbind();
  // The referenced object's VellObject part: when bound, the object now in
  // the slot (a slot holding the marker again warns "What to do with an
  // external reference?\n" and answers null); otherwise looked up as in
  // resolution, without storing it.  Null when it cannot be had.
  VellObject *target();
  // Looks the target up: the design of `designName` (error 1025 when it
  // cannot be had), then its object under `targetOid`.  Null when absent.
  VellObject *lookUpTarget() const;

  // Whether the record describes (attribute, index) of its owner; attributes
  // are compared through the declared attribute they stand for.
  bool matches(VellAttribute *attribute, uint32_t index) const;

  const char *designName() const { return hasDesignName_ ? designName_.c_str() : nullptr; }
  uint32_t targetOid() const { return targetOid_; }
  VellAttribute *attribute() const { return attribute_; }
  uint32_t index() const { return index_; }
  void *boundSlot() const { return boundSlot_; }
  VellObject *owner() const { return owner_; }

  // The next record of the same object.
  VellExternal *next = nullptr;

 private:
  friend class VellExternalManager;

  // The owner's slot for (attribute, index) as it is now, or null.
  void *currentSlot() const;

  std::string designName_;
  bool hasDesignName_ = false;
  uint32_t targetOid_ = 0;
  VellAttribute *attribute_ = nullptr;
  uint32_t index_ = 0;
  void *boundSlot_ = nullptr;
  // The object this record last stored into its slot, and the object that
  // holds the slot (set when the record is attached).
  VellObject *boundTarget_ = nullptr;
  VellObject *owner_ = nullptr;
};

// Holds an object's VellExternal records and frees them with itself.
class VellExternalManager : public VellManager {
 public:
  VellExternalManager() = default;
  ~VellExternalManager() override;
  int kind() override { return kExternal; }

  // Puts the record at the head of the list, owned by `owner` from now on.
  void add(VellObject *owner, VellExternal *record);
  // Unlinks the record (not freed; the caller owns it again).
  void removeExternal(VellExternal *record);
  // The record for (attribute, index), or null.
  VellExternal *find(VellAttribute *attribute, uint32_t index) const;
  // Resolves the reference of (attribute, index): the first matching
  // record's target, stored into `slot` cast to the attribute's slot type.
  // The record is bound to the slot even when no target was found.  Null
  // when no record matches or no target can be had (the slot then keeps
  // what it held).
  VellObject *resolve(void *slot, VellAttribute *attribute, uint32_t index);

  VellExternal *externals = nullptr;
};

// The copy made of `object` (through its copy manager), or null.
VellObject *copyOf(VellObject *object);
// Records `copy` as the copy of `object`, making its copy manager on demand.
void setCopy(VellObject *object, VellObject *copy);

// Registers "VellExternal" with the registry (library table order).
class VellTypeRegistry;
void registerExternalType(VellTypeRegistry &registry);
