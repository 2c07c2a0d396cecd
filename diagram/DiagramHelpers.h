// Small free functions shared by the whole diagram library and its back ends:
// the fatal-error exit, the name helpers of find, rectangle and segment
// predicates, number parsing and the two double-to-int conversions that every
// device-unit computation goes through.
#pragma once

#include <climits>
#include <cmath>

class ListOfGraphic;

// Reports the text as an error through the library facade (its reporter's
// prefix and "error: " label) and ends the process with status 1, also when
// the reporter's exit level was raised.
[[noreturn]] void fatalError(const char *text);

// The text after the last ")" of the name, or the whole name when it has no
// ")": drops a leading "(ABS)" or other parenthesised prefix.  Points into the
// same string; null gives null.
const char *stripNamePrefix(const char *name);

// 0 when the names are equal ignoring letter case; otherwise compareNoCase's
// difference of the first differing characters.  A null name counts as an
// empty one.
int compareNames(const char *a, const char *b);

// True when (px, py) lies strictly inside the rectangle: a point on the
// border is outside, and a zero-size rectangle contains nothing.
bool pointInRect(double px, double py, double x, double y, double w, double h);

// True when a corner of either rectangle lies strictly inside the other, or
// when the two cross like a plus sign.  Rectangles that only touch along an
// edge, or that are equal, do not overlap.
bool rectsOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2,
                  double h2);

// True when v lies between a and b, both included, whichever is smaller.
bool inClosedRange(double v, double a, double b);

// True when the closed segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4)
// share a point.
bool segmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4);

// Converts the text as strtod does in the "C" locale (whatever the process
// locale is) and stores the result in *value in every case.  False only when
// the conversion set errno (overflow) and characters were left unconverted.
// A null text reads as an empty one.
bool parseDouble(const char *text, double *value);

// The value as an int, saturated: casting a double outside the int range is
// undefined, so values beyond it give INT_MIN or INT_MAX, and NaN gives 0.
inline int toIntSaturated(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// The largest integer not greater than the value, saturated as above.
// Inline: the editor converts every drawn coordinate through it.
inline int floorToInt(double value) { return toIntSaturated(std::floor(value)); }

// The nearest integer, a fraction of exactly one half rounding down (2.5
// gives 2, -2.5 gives -3).  Out-of-range values as floorToInt.
int roundToInt(double value);

// Empties the destination and appends every element of the source, in order
// (a null source leaves it empty).  Answers the destination; null gives null,
// and a list copied onto itself stays as it is.
ListOfGraphic *copyGraphicList(ListOfGraphic *destination, ListOfGraphic *source);
