/*
 * Hooks the five collection types into the global type registry through a static initialiser, and
 * supplies the element handles the two grid arrays are templated on.
 */
#include "diagram/DiagramLists.h"

// Gives the handle's address, so callers see whatever it holds when they read it.
VellTypePtr *listOfGraphicHandle() { return &ListOfGraphic::classHandle; }
VellTypePtr *arrayOfListOfGraphicHandle() { return &ArrayOfListOfGraphic::classHandle; }

void registerDiagramLists(VellTypeRegistry &registry) {
  registerCollection<ListOfRelation>(registry, "ListOfRelation");
  registerCollection<ListOfGridCoord>(registry, "ListOfGridCoord");
  registerCollection<ListOfBox>(registry, "ListOfBox");
  registerCollection<ArrayOfListOfGraphic>(registry, "ArrayOfListOfGraphic");
  registerCollection<ArrayOfArrayOfListOfGraphic>(registry, "ArrayOfArrayOfListOfGraphic");
}

namespace {
// Nothing reads this constant; its initialiser runs for the side effect of adding the function.
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellDiagramFamily + 30, registerDiagramLists);
}  // namespace
