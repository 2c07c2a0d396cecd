// The points of a relation's route (edge points on box sides, end points with
// their circle, bend points and forks) are declared with the classes in the
// diagram schema; this header adds the route operations that are not members.
#pragma once

#include "expressg/expressg.h"

// The radius of an end point's open circle, and how far its centre lies
// outside the box side.
constexpr double kEndCircleRadius = 5.0;

// Inserts a new bend point at (x, y) into the segment between the adjacent
// points a and b: the segment now ends at the bend, and a new one joins the
// bend and b.  Everything touched leaves the spatial grid and the objects
// list first and enters both again afterwards.  Returns the bend point.
SingleTack *createSingleTack(Point *a, double x, double y, Point *b);
