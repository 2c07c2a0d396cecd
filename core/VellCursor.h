// VellCursor walks the persistent objects of a design, or of one design
// section, section by section and extent by extent, optionally only those of
// a domain (exactly, or with its subtypes), of sections of one kind, or of
// sections governed by one schema.
//
// Every live cursor is in one process-wide list so that the extent and
// section operations can repair it while objects move, extents disappear
// and sections or designs go: a cursor never stands on an object that has
// left it, and never keeps a pointer to a design or section that is gone.
// Declare one on the stack for the length of a loop.  Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VellDesign;
class VellDesignSection;
class VellDomain;
class VellExtent;
class VellObject;

class VellCursor {
 public:
  // Before the start, walking nothing, section kind 1 (data); joins the
  // head of the list of live cursors.
  VellCursor();
  // Leaves the list of live cursors.
  ~VellCursor();
  VellCursor(const VellCursor &) = delete;
  VellCursor &operator=(const VellCursor &) = delete;

  // ---- Settings (each also rewinds) ----
  // Every admitted section of the design (null: nothing at all).
  void traverse(VellDesign *design);
  // Only that section, whatever its kind and schema.
  void traverse(VellDesignSection *section);
  // Objects of the domain and its subtypes / of the domain only (null: any).
  void domain(VellDomain *domain);
  void domainExact(VellDomain *domain);
  // Sections of that kind only (1 data, 2 header, 3 system; 0 any).
  void sectionKind(int kind);
  // Sections governed by that schema design only (null: any).
  void schema(VellDesign *schemaDesign);
  // Before the start again.
  void rewind();

  // ---- Stepping ----
  // The next admitted object; null past the last (and on every later call
  // until a rewind or setting).
  VellObject *next();
  // The same walk backwards; from past the end the last object; stepping
  // back before the first answers null and leaves the cursor before the
  // start.
  VellObject *previous();
  // next() skipping objects whose visit mark equals / differs from the
  // current traversal generation.
  VellObject *nextUnvisited();
  VellObject *nextVisited();
  // The first admitted object of the extents after the current object's,
  // passing over the rest of its extent; from before the start or past the
  // end, next().
  VellObject *nextExtent();
  // The number of objects in every extent the filters admit.
  int extentObjectCount();

  // ---- State ----
  VellObject *current() const { return current_; }
  VellDesign *design() const { return design_; }
  VellDesignSection *section() const { return section_; }
  VellDomain *domain() const { return domain_; }
  int sectionKind() const { return sectionKind_; }
  VellDesign *schema() const { return schema_; }
  bool isExact() const { return exact_ != 0; }
  bool isAtEnd() const { return atEnd_ != 0; }
  // Whether the extent / section is one this cursor walks.
  bool admitsSection(VellDesignSection *section) const;
  bool admitsExtent(VellExtent *extent) const;

  // ---- Repair hooks over every live cursor ----
  // Cursors on `object` step past it (their next step answers the object
  // they moved to).
  static void objectLeaving(VellObject *object);
  // Cursors on an object of the extent move to the first object of the next
  // admitted extent, or stop.
  static void extentDeleted(VellExtent *extent);
  // Cursors on an object of the section move to the first object of the
  // next admitted section, or stop; cursors walking only that section stop.
  static void sectionLeaving(VellDesignSection *section);
  // Cursors walking the design (or a section of it, or filtering on it as
  // schema or on one of its domains) walk nothing from now on and stand
  // past the end.
  static void designDeleted(VellDesign *design);
  // Called after the cursors whenever a design is deleted (the OID index
  // uses it to drop the design's allocators).  Null: none.
  static void setDesignDeletedListener(void (*listener)(VellDesign *design));
  // (Re)installs the hooks above into the extents, sections and designs.
  // Every constructor does it, so a cursor is never left unrepaired.
  static void installHooks();

  // The newest live cursor; with nextLive() the whole list.
  static VellCursor *firstLive();
  VellCursor *nextLive() const { return next_; }

 private:
  VellDesignSection *firstSection() const;
  VellDesignSection *nextSection(VellDesignSection *section) const;
  VellDesignSection *previousSection(VellDesignSection *section) const;
  VellDesignSection *lastSection() const;
  // The first object of the first admitted extent from `extent` on in
  // `section`, then in the admitted sections after it.
  VellObject *firstFrom(VellDesignSection *section, VellExtent *extent) const;
  VellObject *firstAfterExtent(VellExtent *extent) const;
  VellObject *firstAfterSection(VellDesignSection *section) const;
  VellObject *lastBeforeExtent(VellExtent *extent) const;
  VellObject *lastIn(VellDesignSection *section) const;
  void stop();
  void walkNothing();

  VellCursor *next_ = nullptr;
  VellCursor *previous_ = nullptr;
  VellObject *current_ = nullptr;
  VellDomain *domain_ = nullptr;
  VellDesign *design_ = nullptr;
  VellDesignSection *section_ = nullptr;
  int sectionKind_ = 1;
  VellDesign *schema_ = nullptr;
  uint8_t exact_ = 0;
  uint8_t advanced_ = 0;
  uint8_t atEnd_ = 0;
};

// A cursor together with the domains it meets, so that a writer can visit
// the objects grouped by domain.
class VellDomainCursor {
 public:
  VellCursor &cursor() { return cursor_; }
  // Rewinds the cursor and lists once each domain of every admitted extent
  // that holds objects, in walking order.
  void collectDomains();
  bool hasDomain(VellDomain *domain) const;
  // Makes the next listed domain the cursor's exact filter and answers it;
  // null after the last.
  VellDomain *nextDomain();
  VellDomain *currentDomain() const { return currentDomain_; }
  const std::vector<VellDomain *> &domains() const { return domains_; }

 private:
  VellCursor cursor_;
  std::vector<VellDomain *> domains_;
  size_t index_ = 0;
  VellDomain *currentDomain_ = nullptr;
};
