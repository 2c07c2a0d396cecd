#include "core/VellExtent.h"

#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellOID.h"
#include "core/VellObject.h"

namespace {

VellExtentHooks extentHooks;

// The extent get() answered last: objects are mostly placed many of one
// domain in a row.  An extent that goes clears it.
VellExtent *lastExtent = nullptr;

}  // namespace

const VellExtentHooks &VellExtent::hooks() { return extentHooks; }
void VellExtent::setHooks(const VellExtentHooks &hooks) { extentHooks = hooks; }

VellExtent::VellExtent(VellDesignSection *section, VellDomain *domain)
    : domain_(domain), section_(section) {
  nextInSection_ = section->firstExtent();
  if (nextInSection_) nextInSection_->previousInSection_ = this;
  section->setFirstExtent(this);
  if (domain) {
    nextInDomain_ = domain->firstExtent();
    if (nextInDomain_) nextInDomain_->previousInDomain_ = this;
    domain->setFirstExtent(this);
  }
}

VellExtent *VellExtent::get(VellDesignSection *section, VellDomain *domain) {
  if (!section) return nullptr;
  // There is at most one extent per (section, domain).
  if (lastExtent && lastExtent->section_ == section && lastExtent->domain_ == domain)
    return lastExtent;
  VellExtent *found = nullptr;
  if (domain) {
    for (VellExtent *e = domain->firstExtent(); e && !found; e = e->nextInDomain_)
      if (e->section_ == section) found = e;
  } else {
    // Objects whose class has no domain yet share one extent per section.
    for (VellExtent *e = section->firstExtent(); e && !found; e = e->nextInSection_)
      if (!e->domain_) found = e;
  }
  lastExtent = found ? found : new VellExtent(section, domain);
  return lastExtent;
}

VellDesign *VellExtent::design() const { return section_ ? section_->design() : nullptr; }

VellExtent::~VellExtent() {
  if (lastExtent == this) lastExtent = nullptr;
  dying_ = true;
  if (firstObject_ && extentHooks.extentDeleting) extentHooks.extentDeleting(this);
  // Leave both lists before any object goes: the domain may be one of the
  // objects deleted below, and an object deleted meanwhile that places
  // another one must not find this extent.
  if (previousInDomain_)
    previousInDomain_->nextInDomain_ = nextInDomain_;
  else if (domain_ && domain_->firstExtent() == this)
    domain_->setFirstExtent(nextInDomain_);
  if (nextInDomain_) nextInDomain_->previousInDomain_ = previousInDomain_;
  if (previousInSection_)
    previousInSection_->nextInSection_ = nextInSection_;
  else if (section_ && section_->firstExtent() == this)
    section_->setFirstExtent(nextInSection_);
  if (nextInSection_) nextInSection_->previousInSection_ = previousInSection_;
  previousInDomain_ = nextInDomain_ = previousInSection_ = nextInSection_ = nullptr;
  if (!firstObject_) return;
  VellDesign *d = design();
  if (d) d->setModified(true);
  const VellOidHooks &oids = vellOidHooks();
  // Take the head again each round: deleting one object may delete or move
  // others of this extent.
  while (VellObject *object = firstObject_) {
    // The index must not keep a handle to an object that is about to go.
    if (d && object->oid() && oids.remove) oids.remove(d, object->oid());
    unlink(object);
    object->extent_ = nullptr;
    object->previousInExtent_ = object->nextInExtent_ = nullptr;
    delete object;
  }
}

void VellExtent::moveToHead() {
  if (section_ && section_->firstExtent() != this) {
    if (previousInSection_) previousInSection_->nextInSection_ = nextInSection_;
    if (nextInSection_) nextInSection_->previousInSection_ = previousInSection_;
    previousInSection_ = nullptr;
    nextInSection_ = section_->firstExtent();
    if (nextInSection_) nextInSection_->previousInSection_ = this;
    section_->setFirstExtent(this);
  }
  if (domain_ && domain_->firstExtent() != this) {
    if (previousInDomain_) previousInDomain_->nextInDomain_ = nextInDomain_;
    if (nextInDomain_) nextInDomain_->previousInDomain_ = previousInDomain_;
    previousInDomain_ = nullptr;
    nextInDomain_ = domain_->firstExtent();
    if (nextInDomain_) nextInDomain_->previousInDomain_ = this;
    domain_->setFirstExtent(this);
  }
}

void VellExtent::append(VellObject *object) {
  object->extent_ = this;
  object->previousInExtent_ = lastObject_;
  object->nextInExtent_ = nullptr;
  if (lastObject_)
    lastObject_->nextInExtent_ = object;
  else
    firstObject_ = object;
  lastObject_ = object;
  ++objectCount_;
}

void VellExtent::unlink(VellObject *object) {
  if (object->previousInExtent_)
    object->previousInExtent_->nextInExtent_ = object->nextInExtent_;
  else
    firstObject_ = object->nextInExtent_;
  if (object->nextInExtent_)
    object->nextInExtent_->previousInExtent_ = object->previousInExtent_;
  else
    lastObject_ = object->previousInExtent_;
  --objectCount_;
}

void VellExtent::moveToSection(VellObject *object, VellDesignSection *section, VellDomain *domain) {
  if (!object) return;
  if (!section) {
    object->setExtent(nullptr);
    return;
  }
  if (!domain) domain = object->domain();
  object->setExtent(get(section, domain));
}

void VellExtent::moveToDesign(VellObject *object, VellDesign *design, VellDomain *domain) {
  if (!object) return;
  moveToSection(object, design ? design->dflt_section() : nullptr, domain);
}

// ---- Moving an object between extents ----

void VellObject::setExtent(VellExtent *extent) {
  visitMark_ = 0;
  VellExtent *old = extent_;
  if (old == extent) return;
  VellDesign *oldDesign = old ? old->design() : nullptr;
  VellDesign *newDesign = extent ? extent->design() : nullptr;
  if (old) {
    if (extentHooks.objectLeaving) extentHooks.objectLeaving(this, old);
    old->unlink(this);
    extent_ = nullptr;
    previousInExtent_ = nextInExtent_ = nullptr;
    if (!old->firstObject_ && !old->dying_) delete old;
  }
  if (extent) extent->append(this);
  if (newDesign) newDesign->setModified(true);
  if (oldDesign) oldDesign->setModified(true);
  if (oid_ && oldDesign != newDesign) {
    const VellOidHooks &oids = vellOidHooks();
    if (oldDesign && oids.remove) oids.remove(oldDesign, oid_);
    if (newDesign && oids.enter && !oids.enter(newDesign, oid_, this)) {
      // A clash while moving is not fatal: the object takes a fresh OID.
      warnOidClash(newDesign);
      oid_ = oids.fresh ? oids.fresh(newDesign) : 0;
      if (oid_) oids.enter(newDesign, oid_, this);
    }
  }
}
