// A VellExtent is the list of the objects of one domain inside one design
// section.  Being in an extent is what makes an object persistent and gives
// it its section, design and domain; cursors walk extents.  An extent exists
// only while it holds objects: the first placement into (section, domain)
// makes it, and it goes when its last object leaves or its section is
// destroyed.
#pragma once

#include <cstdint>

class VellDesign;
class VellDesignSection;
class VellDomain;
class VellObject;
class VellExtent;

// What extents tell the cursors (which live above this file).  Both may be
// null.
struct VellExtentHooks {
  // `object` is about to leave `extent`: cursors positioned on it move past.
  void (*objectLeaving)(VellObject *object, VellExtent *extent) = nullptr;
  // `extent` is about to be deleted: cursors on it move off.
  void (*extentDeleting)(VellExtent *extent) = nullptr;
};

class VellExtent {
 public:
  // The domain's extent for `section`, found along the domain's extent list
  // or made empty at the head of the section's and the domain's lists.  A
  // null section answers null.
  static VellExtent *get(VellDesignSection *section, VellDomain *domain);

  // Moves `object` into the extent of `domain` (null: the object's own) in
  // the design's default data section; a null design takes the object out of
  // any design.  Null objects are ignored.
  static void moveToDesign(VellObject *object, VellDesign *design, VellDomain *domain = nullptr);
  // The same for a given section.
  static void moveToSection(VellObject *object, VellDesignSection *section,
                            VellDomain *domain = nullptr);

  // Puts the extent first in its section's and its domain's lists, as if it
  // had just been made; its objects stay as they are.  Readers keep the
  // order of a file through it.
  void moveToHead();

  // Deletes every object still in the extent (first to last; the design is
  // marked modified), then leaves the domain's and the section's lists.
  ~VellExtent();
  VellExtent(const VellExtent &) = delete;
  VellExtent &operator=(const VellExtent &) = delete;

  VellDomain *domain() const { return domain_; }
  VellDesignSection *section() const { return section_; }
  // The section's design, or null.
  VellDesign *design() const;
  VellObject *firstObject() const { return firstObject_; }
  VellObject *lastObject() const { return lastObject_; }
  int objectCount() const { return objectCount_; }
  VellExtent *previousInDomain() const { return previousInDomain_; }
  VellExtent *nextInDomain() const { return nextInDomain_; }
  VellExtent *previousInSection() const { return previousInSection_; }
  VellExtent *nextInSection() const { return nextInSection_; }

  // The cursors' hooks.
  static const VellExtentHooks &hooks();
  static void setHooks(const VellExtentHooks &hooks);

 private:
  friend class VellObject;

  VellExtent(VellDesignSection *section, VellDomain *domain);
  void append(VellObject *object);
  void unlink(VellObject *object);

  VellDomain *domain_;
  VellDesignSection *section_;
  VellObject *firstObject_ = nullptr;
  VellObject *lastObject_ = nullptr;
  int objectCount_ = 0;
  VellExtent *previousInDomain_ = nullptr;
  VellExtent *nextInDomain_ = nullptr;
  VellExtent *previousInSection_ = nullptr;
  VellExtent *nextInSection_ = nullptr;
  // Set while the extent deletes its objects, so that objects leaving it
  // meanwhile do not delete it a second time.
  bool dying_ = false;
};
