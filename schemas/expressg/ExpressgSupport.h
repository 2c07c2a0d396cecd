// What the classes of the diagram schema need before they are declared: the
// diagram library's classes they only point to, and the two runtime-only
// lists that boxes and points embed (the edge points on a box's sides, the
// segments that meet at a point).  These lists are never stored: they hold
// raw pointers, resolve nothing and mark nothing modified.
#pragma once

#include <string>

#include "core/VellCollections.h"

class EdgePoint;
class ListOfView;
class View;
class Workspace;
class line;

class ListOfEdgePoint final : public VellRuntimeList<ListOfEdgePoint, EdgePoint> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

class ListOfline final : public VellRuntimeList<ListOfline, line> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// Registers the two runtime-only lists (the diagram library's family).
void registerExpressgRuntimeLists(VellTypeRegistry &registry);
