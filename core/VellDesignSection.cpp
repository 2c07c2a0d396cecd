/*
 * Keeps a design's doubly linked chain of sections consistent and tears down the extents a section
 * holds. Both constructor and setDesign join a chain through link, and both destructor and
 * setDesign leave it through unlink, so the neighbours' pointers and the design's own fields
 * change in those two places. The destructor empties the extents first, while the section still
 * belongs to its design.
 */
#include "core/VellDesignSection.h"

#include <algorithm>

#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellExtent.h"

namespace {

void (*leavingHook)(VellDesignSection *section) = nullptr;

}  // namespace

void VellDesignSection::setLeavingHook(void (*hook)(VellDesignSection *section)) {
  leavingHook = hook;
}

VellDesignSection::VellDesignSection(VellDesign *design, int kind) : kind_(kind) { link(design); }

VellDesignSection::~VellDesignSection() {
  deleteExtentsOf({this});
  unlink();
}

void VellDesignSection::deleteExtentsOf(const std::vector<VellDesignSection *> &sections) {
  // Deleting objects may delete or move others, so the extents are gathered
  // again after every deletion instead of walking links that it frees.
  auto gather = [&sections] {
    std::vector<VellExtent *> extents;
    for (VellDesignSection *s : sections) {
      for (VellExtent *e = s->firstExtent_; e; e = e->nextInSection()) extents.push_back(e);
    }
    return extents;
  };
  for (std::vector<VellExtent *> extents = gather(); !extents.empty(); extents = gather()) {
    VellExtent *pick = nullptr;
    for (VellExtent *g : extents) {
      bool holdsAnotherDomain = false;
      // Looks for an extent whose own objects serve no other gathered extent as domain. With A
      // holding the domain of B, and the order A, B, A is passed over, B is deleted, and the next
      // round takes A.
      for (VellExtent *f : extents) {
        if (f != g && f->domain() && f->domain()->extent() == g) {
          holdsAnotherDomain = true;
          break;
        }
      }
      if (!holdsAnotherDomain) {
        pick = g;
        break;
      }
    }
    // An extent holding only its own domain is safe to pick: it leaves the
    // domain's list before it deletes the domain with its other objects.
    if (!pick) pick = extents.front();
    delete pick;
  }
}

void VellDesignSection::setName(const char *text) {
  hasName_ = text != nullptr;
  name_ = text ? text : "";
}

void VellDesignSection::setDesign(VellDesign *design) {
  // Returning early keeps the section's place in the chain and leaves the hook uncalled.
  if (design == design_) return;
  unlink();
  link(design);
}

void VellDesignSection::unlink() {
  if (!design_) return;
  // Must run before the links are cleared: the hook can still read next() and design().
  if (leavingHook) leavingHook(this);
  if (design_->dfltSection_ == this) design_->dfltSection_ = nullptr;
  if (design_->headerSection_ == this) design_->headerSection_ = nullptr;
  if (design_->systemSection_ == this) design_->systemSection_ = nullptr;
  if (previous_) {
    previous_->next_ = next_;
  } else {
    design_->firstSection_ = next_;
  }
  if (next_) next_->previous_ = previous_;
  previous_ = next_ = nullptr;
  design_ = nullptr;
}

// Expects a section that is in no chain, since the old neighbours are overwritten without being
// told.
void VellDesignSection::link(VellDesign *design) {
  design_ = design;
  if (!design) return;
  VellDesignSection *last = design->firstSection_;
  while (last && last->next_) last = last->next_;
  previous_ = last;
  next_ = nullptr;
  if (last) {
    last->next_ = this;
  } else {
    design->firstSection_ = this;
  }
}

VellDesign *VellDesignSection::schema() const {
  if (schema_) return schema_;
  // A header or system section without its own schema gives null.
  return kind_ == kData && design_ ? design_->dataSchema() : nullptr;
}

int VellDesignSection::objectCount() const {
  int count = 0;
  for (VellExtent *extent = firstExtent_; extent; extent = extent->nextInSection()) {
    count += extent->objectCount();
  }
  return count;
}
