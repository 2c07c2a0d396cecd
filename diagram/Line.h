// The straight segments between neighbouring points of a relation's route
// are the schema class `line`; this header names the tolerance they share
// with the points.
#pragma once

#include "expressg/expressg.h"

// A click closer than this to a point or a segment hits it.
constexpr double kLineHitTolerance = 10.0;
