// Placing new objects inside designs, and deleting them through the Trash.
//
// A persistent object is made with an allocation form that takes a design
// (or a section, and optionally a domain), then its ordinary constructor.
// Allocation cannot link an object that does not exist yet, so it records
// the extent the object will join on a process-wide pending stack; the
// VellObject constructor, which runs first among the constructors, takes
// its entry and links itself.  Placements nest when constructor arguments
// themselves make persistent objects: C++17 evaluates operator new before
// the arguments, so the inner allocations push and pop above the outer one.
// A constructor must therefore run right after its allocation.
//
// Deleted objects are moved into the Trash design; designs are flagged
// deleted.  Emptying the Trash clears every reference into them from the
// surviving designs (forwarding references to substitutes), then frees them.
#pragma once

#include <cstddef>
#include <cstdint>

class VellDesign;
class VellDesignSection;
class VellDomain;
class VellExtent;
class VellObject;
struct VellTypePtr;

// The most placements that may be pending at once.
constexpr int kVellMaxPendingPlacements = 256;

// Heap memory for a new object of the class of `type`, placed in `section`
// under `domain` (null: the class's domain).  A null section, or memory that
// cannot be had, gives memory without a placement (the object will not be
// persistent).  Too many pending placements report "New operator nesting too
// deep (%d levels)\n" (severity 3) and place nothing.  Null only when no
// memory could be had.
void *newInSection(size_t size, VellDesignSection *section, VellDomain *domain, VellTypePtr *type);
// The same in the design's default data section (made on demand); a null
// design gives memory without a placement.
void *newInDesign(size_t size, VellDesign *design, VellDomain *domain, VellTypePtr *type);

// The number of placements whose constructors have not started.
int vellPendingPlacements();
// Called by the VellObject constructor: when the top pending placement is
// for `self`, pops it and answers its extent; null otherwise (nothing popped).
VellExtent *vellTakePendingPlacement(VellObject *self);

// A copy of `text` in the string storage of the object's design (on the heap
// for an object outside any design, never freed); null text gives null.
const char *copyIntoDesign(VellObject *object, const char *text);

// Makes every domain of the schema design that has a compiled class the
// domain of that class, reporting "class %s: create as schema %s
// (originally %s)".  Designs that are not schemas are ignored.
void bindIntegratedSchemaClasses(VellDesign *schemaDesign);
// bindIntegratedSchemaClasses for each schema of the design, last first.
void bindIntegratedSchemas(VellDesign *design);

// The Trash design ("Trash", deleted flag set), made on first use.
VellDesign *trashDesign();
// Moves a persistent object alone into the Trash; references to it are
// cleared when the Trash is emptied.
void moveToTrash(VellObject *object);
// Flags a design deleted; a schema design is refused with the warning
// "Schema designs can not be deleted".  Null is ignored.
void markDesignDeleted(VellDesign *design);
// From the next emptyTrash on, references to `object` refer to
// `replacement`.  Nothing when either is null.
void substitute(VellObject *object, VellObject *replacement);
// Clears in every surviving design the references into the Trash and into
// designs flagged deleted, deletes the Trash's objects, then the flagged
// designs.
void emptyTrash();
// Whether a Trash design exists.
bool hasTrashDesign();
