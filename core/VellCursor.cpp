#include "core/VellCursor.h"

#include <algorithm>

#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellExtent.h"
#include "core/VellObject.h"
#include "core/VellTraversal.h"

namespace {

VellCursor *liveHead = nullptr;
void (*designDeletedListener)(VellDesign *design) = nullptr;
// Whatever design-deletion hook was installed before ours; still told.
void (*earlierDesignDeleting)(VellDesign *design) = nullptr;

void onObjectLeaving(VellObject *object, VellExtent *) { VellCursor::objectLeaving(object); }
void onExtentDeleting(VellExtent *extent) { VellCursor::extentDeleted(extent); }
void onSectionLeaving(VellDesignSection *section) { VellCursor::sectionLeaving(section); }
void onDesignDeleting(VellDesign *design) {
  VellCursor::designDeleted(design);
  if (designDeletedListener) designDeletedListener(design);
  // Comparing with this function keeps it from calling itself without end.
  if (earlierDesignDeleting && earlierDesignDeleting != onDesignDeleting)
    earlierDesignDeleting(design);
}

}  // namespace

void VellCursor::installHooks() {
  const VellExtentHooks &extents = VellExtent::hooks();
  if (extents.objectLeaving != onObjectLeaving || extents.extentDeleting != onExtentDeleting) {
    // Copying first keeps whatever else the struct holds.
    VellExtentHooks hooks = extents;
    hooks.objectLeaving = onObjectLeaving;
    hooks.extentDeleting = onExtentDeleting;
    VellExtent::setHooks(hooks);
  }
  // The section hook cannot be read back; setting it again is harmless.
  VellDesignSection::setLeavingHook(onSectionLeaving);
  const VellDesignHooks &designs = VellDesign::hooks();
  // Once our hook is in place nothing is saved again; otherwise our own function would overwrite
  // the earlier hook and that one would no longer be told.
  if (designs.designDeleting != onDesignDeleting) {
    VellDesignHooks hooks = designs;
    earlierDesignDeleting = hooks.designDeleting;
    hooks.designDeleting = onDesignDeleting;
    VellDesign::setHooks(hooks);
  }
}

void VellCursor::setDesignDeletedListener(void (*listener)(VellDesign *design)) {
  designDeletedListener = listener;
}

VellCursor *VellCursor::firstLive() { return liveHead; }

VellCursor::VellCursor() {
  installHooks();
  next_ = liveHead;
  if (liveHead) liveHead->previous_ = this;
  liveHead = this;
}

VellCursor::~VellCursor() {
  // A cursor without a predecessor is the head, so the head moves on instead. Cursors may thus be
  // destroyed in any order.
  if (previous_) {
    previous_->next_ = next_;
  } else if (liveHead == this) {
    liveHead = next_;
  }
  if (next_) next_->previous_ = previous_;
}

// ---- Settings ----

void VellCursor::traverse(VellDesign *design) {
  // Design and section exclude each other: each traverse() clears the other pointer, because a
  // leftover section_ would take precedence over design_ in every search.
  design_ = design;
  section_ = nullptr;
  rewind();
}

void VellCursor::traverse(VellDesignSection *section) {
  section_ = section;
  design_ = nullptr;
  rewind();
}

void VellCursor::domain(VellDomain *domain) {
  domain_ = domain;
  exact_ = 0;
  rewind();
}

void VellCursor::domainExact(VellDomain *domain) {
  domain_ = domain;
  exact_ = 1;
  rewind();
}

void VellCursor::sectionKind(int kind) {
  sectionKind_ = kind;
  rewind();
}

void VellCursor::schema(VellDesign *schemaDesign) {
  schema_ = schemaDesign;
  rewind();
}

void VellCursor::rewind() {
  // A null current_ has two meanings, told apart by atEnd_: 0 is before the start, 1 is past the
  // end.
  current_ = nullptr;
  atEnd_ = 0;
  advanced_ = 0;
}

// ---- What is walked ----

bool VellCursor::admitsSection(VellDesignSection *section) const {
  if (!section) return false;
  if (section_) return section == section_;
  if (!design_ || section->design() != design_) return false;
  // A section without extents is passed over in a design walk, though a section chosen directly is
  // admitted even when empty.
  if (!section->firstExtent()) return false;
  if (sectionKind_ != 0 && section->kind() != sectionKind_) return false;
  return !schema_ || section->schema() == schema_;
}

bool VellCursor::admitsExtent(VellExtent *extent) const {
  if (!extent) return false;
  // Without a domain filter exact_ has no effect, and even an extent with no domain is admitted;
  // with a filter such an extent is refused.
  if (!domain_) return true;
  VellDomain *own = extent->domain();
  if (exact_) return own == domain_;
  return own && own->isa(domain_);
}

VellDesignSection *VellCursor::firstSection() const {
  VellDesignSection *s = section_ ? section_ : design_ ? design_->firstSection() : nullptr;
  while (s && !admitsSection(s)) s = s->next();
  return s;
}

VellDesignSection *VellCursor::nextSection(VellDesignSection *section) const {
  // A walk over a single section has no neighbours, which is what ends firstFrom() and
  // lastBeforeExtent() there.
  if (section_ || !section) return nullptr;
  VellDesignSection *s = section->next();
  while (s && !admitsSection(s)) s = s->next();
  return s;
}

VellDesignSection *VellCursor::previousSection(VellDesignSection *section) const {
  if (section_ || !section) return nullptr;
  VellDesignSection *s = section->previous();
  while (s && !admitsSection(s)) s = s->previous();
  return s;
}

VellDesignSection *VellCursor::lastSection() const {
  if (section_) return section_;
  VellDesignSection *s = design_ ? design_->firstSection() : nullptr;
  // Found by running forward through the whole list and keeping the latest match, so the cost
  // grows with the number of sections.
  VellDesignSection *last = nullptr;
  for (; s; s = s->next())
    if (admitsSection(s)) last = s;
  return last;
}

VellObject *VellCursor::firstFrom(VellDesignSection *section, VellExtent *extent) const {
  while (section) {
    // A null extent is allowed and means this section is used up, so the search goes on in the
    // next admitted one. Extents without objects are skipped, so a non-null answer is a real
    // object.
    for (VellExtent *e = extent; e; e = e->nextInSection())
      if (e->firstObject() && admitsExtent(e)) return e->firstObject();
    section = nextSection(section);
    extent = section ? section->firstExtent() : nullptr;
  }
  return nullptr;
}

VellObject *VellCursor::firstAfterExtent(VellExtent *extent) const {
  VellDesignSection *section = extent->section();
  return firstFrom(section, extent->nextInSection());
}

VellObject *VellCursor::firstAfterSection(VellDesignSection *section) const {
  VellDesignSection *s = nextSection(section);
  return s ? firstFrom(s, s->firstExtent()) : nullptr;
}

VellObject *VellCursor::lastIn(VellDesignSection *section) const {
  VellObject *last = nullptr;
  for (VellExtent *e = section->firstExtent(); e; e = e->nextInSection())
    if (e->lastObject() && admitsExtent(e)) last = e->lastObject();
  return last;
}

VellObject *VellCursor::lastBeforeExtent(VellExtent *extent) const {
  for (VellExtent *e = extent->previousInSection(); e; e = e->previousInSection())
    if (e->lastObject() && admitsExtent(e)) return e->lastObject();
  // Nothing earlier in this section, so take the last object of the nearest earlier section that
  // has one.
  for (VellDesignSection *s = previousSection(extent->section()); s; s = previousSection(s))
    if (VellObject *last = lastIn(s)) return last;
  return nullptr;
}

// ---- Stepping ----

VellObject *VellCursor::next() {
  // A repair has already moved the cursor, so answer that object once without stepping. With A, B,
  // C and the cursor on A, removing A puts it on B; next() then answers B, and the call after that
  // C.
  if (current_ && advanced_) {
    advanced_ = 0;
    return current_;
  }
  advanced_ = 0;
  if (current_) {
    VellObject *following = current_->nextInExtent();
    if (!following && current_->extent()) following = firstAfterExtent(current_->extent());
    current_ = following;
    if (!following) atEnd_ = 1;
    return current_;
  }
  // Without this check, a call after the end would start the walk over.
  if (atEnd_) return nullptr;
  VellDesignSection *s = firstSection();
  current_ = s ? firstFrom(s, s->firstExtent()) : nullptr;
  if (!current_) atEnd_ = 1;
  return current_;
}

VellObject *VellCursor::nextExtent() {
  if (!current_ || advanced_ || !current_->extent()) return next();
  current_ = firstAfterExtent(current_->extent());
  if (!current_) atEnd_ = 1;
  return current_;
}

VellObject *VellCursor::previous() {
  // A pending repair move is dropped, since the object before the new position is also the one
  // before the departed object.
  advanced_ = 0;
  if (current_) {
    VellObject *before = current_->previousInExtent();
    if (!before && current_->extent()) before = lastBeforeExtent(current_->extent());
    current_ = before;
    atEnd_ = 0;
    return current_;
  }
  if (!atEnd_) return nullptr;
  atEnd_ = 0;
  VellDesignSection *s = lastSection();
  // The last admitted section may hold no admitted object, so go back until one does.
  while (s && !current_) {
    current_ = lastIn(s);
    if (!current_) s = previousSection(s);
  }
  return current_;
}

VellObject *VellCursor::nextUnvisited() {
  // Read once, so the whole skip compares against the same generation.
  uint16_t generation = traversalGeneration();
  VellObject *object = next();
  while (object && object->visitMark() == generation) object = next();
  return object;
}

VellObject *VellCursor::nextVisited() {
  uint16_t generation = traversalGeneration();
  VellObject *object = next();
  while (object && object->visitMark() != generation) object = next();
  return object;
}

int VellCursor::extentObjectCount() {
  // Adds up the extents' own counts without moving the cursor: extents of 3, 0 and 5 objects give
  // 8.
  int count = 0;
  for (VellDesignSection *s = firstSection(); s; s = nextSection(s))
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection())
      if (admitsExtent(e)) count += e->objectCount();
  return count;
}

void VellCursor::stop() {
  current_ = nullptr;
  advanced_ = 0;
  atEnd_ = 1;
}

void VellCursor::walkNothing() {
  // With neither design nor section set, even a later rewind() finds nothing until traverse() is
  // called again. The kind and exact settings stay.
  design_ = nullptr;
  section_ = nullptr;
  schema_ = nullptr;
  domain_ = nullptr;
  stop();
}

// ---- Repairs ----

void VellCursor::objectLeaving(VellObject *object) {
  if (!object) return;
  for (VellCursor *c = liveHead; c; c = c->next_) {
    if (c->current_ != object) continue;
    // A cursor that was already moved onto this object by an earlier
    // departure must still step on, not answer the leaving object.
    c->advanced_ = 0;
    // Steps by the leaving object's own links. If it was the last one, the cursor ends up past the
    // end and advanced_ stays 0.
    c->next();
    c->advanced_ = c->current_ ? 1 : 0;
  }
}

void VellCursor::extentDeleted(VellExtent *extent) {
  if (!extent) return;
  for (VellCursor *c = liveHead; c; c = c->next_) {
    if (!c->current_ || c->current_->extent() != extent) continue;
    // Calling next() here could land on another object of the same extent, so the search starts
    // behind the extent.
    VellObject *following = c->firstAfterExtent(extent);
    if (following) {
      c->current_ = following;
      c->advanced_ = 1;
    } else {
      c->stop();
    }
  }
}

void VellCursor::sectionLeaving(VellDesignSection *section) {
  if (!section) return;
  for (VellCursor *c = liveHead; c; c = c->next_) {
    // Tested before the position, since a cursor bound to this section has no following section to
    // move to. If the section still has extents the pointer is kept, and a rewind() can walk it
    // again.
    if (c->section_ == section) {
      // A section without extents that leaves its design is most likely
      // being destroyed: forget it so nothing dangles.
      if (!section->firstExtent()) c->section_ = nullptr;
      c->stop();
      continue;
    }
    if (!c->current_ || c->current_->section() != section) continue;
    VellObject *following = c->firstAfterSection(section);
    if (following) {
      c->current_ = following;
      c->advanced_ = 1;
    } else {
      c->stop();
    }
  }
}

void VellCursor::designDeleted(VellDesign *design) {
  if (!design) return;
  for (VellCursor *c = liveHead; c; c = c->next_) {
    // The tests read through the cursor's section, domain and object, so these must still be
    // readable when the design hook runs.
    bool affected = c->design_ == design || c->schema_ == design ||
                    (c->section_ && c->section_->design() == design) ||
                    (c->domain_ && c->domain_->design() == design) ||
                    (c->current_ && c->current_->design() == design);
    if (affected) c->walkNothing();
  }
}

// ---- Domain lists ----

void VellDomainCursor::collectDomains() {
  domains_.clear();
  index_ = 0;
  currentDomain_ = nullptr;
  cursor_.rewind();
  VellDesign *design = cursor_.design();
  VellDesignSection *only = cursor_.section();
  // A chosen section gives a single pass; otherwise the design's whole section list is tried.
  for (VellDesignSection *s = only     ? only
                              : design ? design->firstSection()
                                       : nullptr;
       s; s = only ? nullptr : s->next()) {
    if (!cursor_.admitsSection(s)) continue;
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection()) {
      // The cursor's current domain filter applies here too, and nextDomain() replaces that
      // filter, so a second collection sees only the domain set last unless the filter is set
      // again.
      if (!e->firstObject() || !cursor_.admitsExtent(e)) continue;
      // Extents of domains X, Y, X give the list X, Y.
      if (!hasDomain(e->domain())) domains_.push_back(e->domain());
    }
  }
}

bool VellDomainCursor::hasDomain(VellDomain *domain) const {
  return std::find(domains_.begin(), domains_.end(), domain) != domains_.end();
}

VellDomain *VellDomainCursor::nextDomain() {
  if (index_ >= domains_.size()) {
    currentDomain_ = nullptr;
    return nullptr;
  }
  currentDomain_ = domains_[index_++];
  // Setting the filter also rewinds, so the caller can loop over cursor().next() straight away for
  // this domain's objects.
  cursor_.domainExact(currentDomain_);
  return currentDomain_;
}
