// The diagram library's further members of the typed collection family:
// lists of relations, grid-cell coordinates and boxes, and the two arrays
// that can hold a graphic grid as rows of cell lists.  The document and its
// grid keep their own containers; these are for code that hands such
// collections around.
#pragma once

#include <cstdint>

#include "core/VellCollections.h"
#include "expressg/expressg.h"

// A grid cell's coordinates, made on the heap by whoever lists them.
struct GridCoord {
  int32_t column = 0;
  int32_t row = 0;
};

// Runtime-only: raw pointers, nothing resolved, never stored.
class ListOfRelation final : public VellRuntimeList<ListOfRelation, Relation> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class ListOfGridCoord final : public VellRuntimeList<ListOfGridCoord, GridCoord> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// Typed: its domain goes with Box into the "expressg" schema.
class ListOfBox final : public VellTypedList<ListOfBox, Box, &Box::handle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// One row of cell lists, and the rows: each registers an element attribute
// typed by what it holds (so its domain goes where ListOfGraphic's goes) and
// resolves unresolved elements when they are read, but compares and stores
// raw pointers.  Made at their full size with null elements.
VellTypePtr *listOfGraphicHandle();
class ArrayOfListOfGraphic final
    : public VellGridArray<ArrayOfListOfGraphic, ListOfGraphic, listOfGraphicHandle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
VellTypePtr *arrayOfListOfGraphicHandle();
class ArrayOfArrayOfListOfGraphic final
    : public VellGridArray<ArrayOfArrayOfListOfGraphic, ArrayOfListOfGraphic,
                           arrayOfListOfGraphicHandle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};

// Registers the five in the order above, after the diagram library's other
// lists.
void registerDiagramLists(VellTypeRegistry &registry);
