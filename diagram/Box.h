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
