// The trimmer's two lists: the Workspace objects of the design it trims and
// the page-reference boxes of the first one.  Typed members of the
// collection family whose domains go with their elements into the "expressg"
// schema.  Both are local to one run and hold, never own, their objects.
#pragma once

#include "core/VellCollections.h"
#include "expressg/expressg.h"

class ListOfWorkspace final : public VellTypedList<ListOfWorkspace, Workspace, &Workspace::handle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

class ListOfPageRefBox final
    : public VellTypedList<ListOfPageRefBox, PageRefBox, &PageRefBox::handle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// Registers the two lists (the program's family).
void registerReftrimLists(VellTypeRegistry &registry);
