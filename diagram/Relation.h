// Relations (attribute and subtype lines) are declared with the classes in
// the diagram schema; this header names what their labels are built from.
#pragma once

#include <string>

#include "expressg/expressg.h"

class Class_Type;

// The aggregate part of an attribute label: " L[1:?]" and the like for each
// anonymous aggregate level of the type, ending at a named one.
std::string aggregateSuffix(Class_Type *type);
