/*
 * Registers the trimmer's two list types through a static initialiser that adds
 * registerReftrimLists to the global registry, so main needs no call.
 */
#include "reftrim/ReftrimLists.h"

void registerReftrimLists(VellTypeRegistry &registry) {
  registerCollection<ListOfWorkspace>(registry, "ListOfWorkspace");
  registerCollection<ListOfPageRefBox>(registry, "ListOfPageRefBox");
}

namespace {
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellProgramFamily, registerReftrimLists);
}  // namespace
