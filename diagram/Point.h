// The points of a relation's route (edge points on box sides, end points with
// their circle, bend points and forks) are declared with the classes in the
// diagram schema; this header adds the route operations that are not members.
#pragma once

#include <cstdint>

#include "expressg/expressg.h"

// The radius of an end point's open circle, and how far its centre lies
// outside the box side.
constexpr double kEndCircleRadius = 5.0;

// Inserts a new bend point at (x, y) into the segment between the adjacent
// points a and b: the segment now ends at the bend, and a new one joins the
// bend and b.  Everything touched leaves the spatial grid and the objects
// list first and enters both again afterwards.  Returns the bend point.
SingleTack *createSingleTack(Point *a, double x, double y, Point *b);

// Which points a route walk has reached, kept apart from the traversal
// marks (Graphic::mark), so that a walk inside a pass of those (collecting
// a subtree, a side of a cut) leaves the pass's marks as they are.  Each
// walk takes a stamp of its own; a new walk forgets every point reached by
// the ones before it without visiting them.  Walks do not nest: an inner
// one would make the outer one forget.  Points need no document.
class RouteMarks {
 public:
  RouteMarks();
  RouteMarks(const RouteMarks &) = delete;
  RouteMarks &operator=(const RouteMarks &) = delete;

  bool reached(const Point *point) const { return point->routeMark() == stamp_; }
  // Marks the point; answers false when this walk had reached it already.
  bool reach(Point *point) {
    if (reached(point)) return false;
    point->setRouteMark(stamp_);
    return true;
  }

 private:
  uint64_t stamp_;
};
