// The behaviour of the box kinds (their geometry, labels, frames and
// edge-point lists) is declared with the classes in the diagram schema; this
// header adds what is shared by every document of the process.
#pragma once

#include "expressg/expressg.h"

// The highest page-reference number any document of the process has shown;
// starts at 0.  A new page reference takes this plus 1.
int highestReferenceNumber();
// Raises the highest number to the value when that is larger.
void raiseHighestReferenceNumber(int number);

// Whether the box's children need no placing by local layout (collections
// of kind 2 follow only such boxes).  Local layout installs its test when
// the library starts; without one every box counts as having none.
using NoChildrenToPlaceTest = bool (*)(Box *box, Box *parent);
void setNoChildrenToPlaceTest(NoChildrenToPlaceTest test);
bool noChildrenToPlace(Box *box, Box *parent);
