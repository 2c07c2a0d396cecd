// A VellDesignSection is one part of a design: a data section, the header
// section (the exchange-file header objects) or the system section (the
// design's own bookkeeping).  A section keeps the head of its list of
// extents; its objects live in those extents.  Sections are chained in
// creation order in their design.
#pragma once

#include <string>
#include <vector>

class VellDesign;
class VellExtent;

class VellDesignSection {
 public:
  enum Kind : int { kData = 1, kHeader = 2, kSystem = 3 };

  // Appended at the end of `design`'s section chain (none when null).
  VellDesignSection(VellDesign *design, int kind);
  // Deletes its extents with their objects, then leaves its design.
  ~VellDesignSection();
  VellDesignSection(const VellDesignSection &) = delete;
  VellDesignSection &operator=(const VellDesignSection &) = delete;

  // Null for an unnamed section (only the exchange formats name sections).
  const char *name() const { return hasName_ ? name_.c_str() : nullptr; }
  void setName(const char *text);

  VellDesign *design() const { return design_; }
  // Leaves the old design's chain (clearing any default-section field of it
  // that named this section) and joins the end of the new design's chain.
  void setDesign(VellDesign *design);
  VellDesignSection *previous() const { return previous_; }
  VellDesignSection *next() const { return next_; }
  int kind() const { return kind_; }

  // Head of the section's extent list (kept by the extent operations).
  VellExtent *firstExtent() const { return firstExtent_; }
  void setFirstExtent(VellExtent *extent) { firstExtent_ = extent; }

  // Its own schema, or for a data section the design's data schema.
  VellDesign *schema() const;
  void setSchema(VellDesign *schema) { schema_ = schema; }
  // The sum of its extents' object counts.
  int objectCount() const;

  // Deletes every extent of the sections with its objects.  An extent goes
  // before the extent that holds its domain, and a domain that lies in its
  // own extent (the domain of domains) goes last, so no extent ever names a
  // freed domain.
  static void deleteExtentsOf(const std::vector<VellDesignSection *> &sections);

  // Called when a section is about to leave its design (moved or deleted),
  // so that the cursors walking it can move on.  Null: nothing is told.
  static void setLeavingHook(void (*hook)(VellDesignSection *section));

 private:
  void unlink();
  void link(VellDesign *design);

  std::string name_;
  bool hasName_ = false;
  VellDesign *design_ = nullptr;
  VellDesignSection *previous_ = nullptr;
  VellDesignSection *next_ = nullptr;
  int kind_;
  VellExtent *firstExtent_ = nullptr;
  VellDesign *schema_ = nullptr;
};
