#include "diagram/DiagramHelpers.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/VellInterface.h"
#include "core/VellNames.h"
#include "expressg/expressg.h"

namespace {

// The X toolkit may set a process locale with a decimal comma; numbers in
// diagrams always use the point.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// V is vertical at abscissa a from ordinate b to c; U runs from (d, e) to (f, g).
bool verticalIntersects(double a, double b, double c, double d, double e, double f, double g) {
  if (d == f) {
    return d == a && (inClosedRange(e, b, c) || inClosedRange(g, b, c) || inClosedRange(b, e, g) ||
                      inClosedRange(c, e, g));
  }
  if (!inClosedRange(a, d, f)) return false;
  double y = e + (e - g) / (d - f) * (a - d);
  return inClosedRange(y, b, c);
}

bool inUnitRange(double t) { return t >= 0.0 && t <= 1.0; }

}  // namespace

void fatalError(const char *text) {
  VELL.error("%s", text ? text : "");
  // The reporter ends the process at its exit level; a raised level must not
  // let an inconsistent diagram carry on.
  std::exit(1);
}

const char *stripNamePrefix(const char *name) {
  if (!name) return nullptr;
  const char *rest = name;
  for (const char *p = name; *p; ++p) {
    if (*p == ')') rest = p + 1;
  }
  return rest;
}

int compareNames(const char *a, const char *b) { return compareNoCase(a, b); }

bool pointInRect(double px, double py, double x, double y, double w, double h) {
  return x < px && px < x + w && y < py && py < y + h;
}

bool rectsOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2,
                  double h2) {
  const double cornersA[4][2] = {{x1, y1}, {x1 + w1, y1}, {x1 + w1, y1 + h1}, {x1, y1 + h1}};
  for (const auto &c : cornersA) {
    if (pointInRect(c[0], c[1], x2, y2, w2, h2)) return true;
  }
  const double cornersB[4][2] = {{x2, y2}, {x2 + w2, y2}, {x2 + w2, y2 + h2}, {x2, y2 + h2}};
  for (const auto &c : cornersB) {
    if (pointInRect(c[0], c[1], x1, y1, w1, h1)) return true;
  }
  if (x1 > x2 && x1 + w1 < x2 + w2 && y1 < y2 && y2 + h2 < y1 + h1) return true;
  return x1 < x2 && x1 + w1 > x2 + w2 && y1 > y2 && y1 + h1 < y2 + h2;
}

bool inClosedRange(double v, double a, double b) {
  if (a > b) std::swap(a, b);
  return a <= v && v <= b;
}

bool segmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y3 > y4) {
    std::swap(x3, x4);
    std::swap(y3, y4);
  }
  if (x1 == x2) return verticalIntersects(x1, y1, y2, x3, y3, x4, y4);
  if (x3 == x4) return verticalIntersects(x3, y3, y4, x1, y1, x2, y2);

  double mS = (y2 - y1) / (x2 - x1);
  double mT = (y4 - y3) / (x4 - x3);
  if (mS != mT) {
    double x = (y1 - y3 + mT * x3 - mS * x1) / (mT - mS);
    return inUnitRange((x - x1) / (x2 - x1)) && inUnitRange((x - x3) / (x4 - x3));
  }
  if (y1 != y3 + mT * (x1 - x3)) return false;
  // One line: they meet when an end point of either lies on the other.
  return inUnitRange((x3 - x1) / (x2 - x1)) || inUnitRange((x4 - x1) / (x2 - x1)) ||
         inUnitRange((x1 - x3) / (x4 - x3)) || inUnitRange((x2 - x3) / (x4 - x3));
}

bool parseDouble(const char *text, double *value) {
  if (!text) text = "";
  char *end = nullptr;
  errno = 0;
  double result = strtod_l(text, &end, cLocale());
  bool failed = errno != 0 && *end != '\0';
  if (value) *value = result;
  return !failed;
}

int roundToInt(double value) {
  double f = std::floor(value);
  return toIntSaturated(value - f > 0.5 ? f + 1.0 : f);
}

ListOfGraphic *copyGraphicList(ListOfGraphic *destination, ListOfGraphic *source) {
  if (!destination || destination == source) return destination;
  destination->clear();
  for (uint32_t i = 0, n = source ? source->count() : 0; i < n; ++i) {
    destination->add(source->get(static_cast<int>(i)));
  }
  return destination;
}
