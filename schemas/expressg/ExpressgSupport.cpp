/*
 * Adds the two runtime lists to the global registry's diagram family from a static initializer, so
 * no caller has to.
 */
#include "schemas/expressg/ExpressgSupport.h"

void registerExpressgRuntimeLists(VellTypeRegistry &registry) {
  registerCollection<ListOfEdgePoint>(registry, "ListOfEdgePoint");
  registerCollection<ListOfline>(registry, "ListOfline");
}

namespace {
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellDiagramFamily, registerExpressgRuntimeLists);
}  // namespace
