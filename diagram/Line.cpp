// Segments: construction and re-linking, the hit test that gives way to the
// end points, colouring a whole connection string, bounds and grid cells.
#include "diagram/Line.h"

#include <algorithm>
#include <cmath>

#include "diagram/DiagramHelpers.h"
#include "diagram/GraphicGrid.h"
#include "diagram/Point.h"
#include "diagram/View.h"

namespace {

constexpr double kCellSize = 200.0;

void addCell(ListOfInteger *columns, ListOfInteger *rows, int c, int r) {
  columns->add(c);
  rows->add(r);
}

// The cells a copy of the segment runs through, traced from its left end to
// its right end.
void traceCells(double x1, double y1, double x2, double y2, ListOfInteger *columns,
                ListOfInteger *rows) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int firstColumn = GraphicGrid::boundedIndex(floorToInt(x1 / kCellSize));
  const int lastColumn = GraphicGrid::boundedIndex(floorToInt(x2 / kCellSize));
  const int topRow = GraphicGrid::boundedIndex(floorToInt(std::min(y1, y2) / kCellSize));
  const int bottomRow = GraphicGrid::boundedIndex(floorToInt(std::max(y1, y2) / kCellSize));
  addCell(columns, rows, firstColumn, floorToInt(y1 / kCellSize));
  addCell(columns, rows, lastColumn, floorToInt(y2 / kCellSize));
  if (x1 != x2) {
    for (int k = firstColumn + 1; k <= lastColumn; ++k) {
      const double y = y1 + (k * kCellSize - x1) / (x2 - x1) * (y2 - y1);
      addCell(columns, rows, k - 1, std::clamp(floorToInt(y / kCellSize), topRow, bottomRow));
    }
  }
  if (y1 != y2) {
    for (int m = topRow + 1; m <= bottomRow; ++m) {
      const double x = x1 + (m * kCellSize - y1) / (y2 - y1) * (x2 - x1);
      addCell(columns, rows, std::clamp(floorToInt(x / kCellSize), firstColumn, lastColumn), m - 1);
    }
  }
}

// Follows the string from `at`, reached from `from`, colouring bend points,
// their segments and the edge point it ends at; a fork ends it uncoloured.
void colourFrom(Point *at, Point *from, int color) {
  RouteMarks seen;
  while (at && !at->isForkedTack()) {
    if (at->isEdgePoint()) {
      at->Graphic::setColor(color);
      return;
    }
    if (!at->isSingleTack()) fatalError("Unexpected point while following connection string\n");
    // A corrupt string that closes on itself is coloured once round.
    if (!seen.reach(at)) return;
    SingleTack *tack = static_cast<SingleTack *>(at);
    Point *next = tack->neighbor1() != from ? tack->neighbor1() : tack->neighbor2();
    if (line *segment = tack->findLine(next)) segment->Graphic::setColor(color);
    tack->Graphic::setColor(color);
    from = at;
    at = next;
  }
}

}  // namespace

line::line(Relation *relation, Point *end1, Point *end2)
    : end1_(end1), end2_(end2), relation_(relation) {
  if (end1) end1->lines()->addIfAbsent(this);
  if (end2) end2->lines()->addIfAbsent(this);
  if (!end1 || !end2) return;
  // A fork has no colour of its own: the segment takes that of its branch.
  if (end1->mycolor() == end2->mycolor()) {
    Graphic::setColor(end1->mycolor());
  } else if (end1->isForkedTack()) {
    Graphic::setColor(end2->mycolor());
  } else if (end2->isForkedTack()) {
    Graphic::setColor(end1->mycolor());
  }
}

line::~line() {
  if (end1_) end1_->lines()->removeAll(this);
  if (end2_) end2_->lines()->removeAll(this);
  end1_ = end2_ = nullptr;
}

void line::replaceEnd(Point *oldEnd, Point *newEnd) {
  if (end1_ == oldEnd) {
    end1_ = newEnd;
  } else if (end2_ == oldEnd) {
    end2_ = newEnd;
  } else {
    return;
  }
  if (oldEnd && oldEnd != end1_ && oldEnd != end2_) oldEnd->lines()->removeAll(this);
  if (newEnd) newEnd->lines()->addIfAbsent(this);
}

void line::forgetEnd(Point *point) {
  if (!point) return;
  if (end1_ == point) end1_ = nullptr;
  if (end2_ == point) end2_ = nullptr;
}

void line::setColor(int color) {
  Graphic::setColor(color);
  colourFrom(end1_, end2_, color);
  colourFrom(end2_, end1_, color);
}

// Near either end the distance counts as twice the tolerance, so that a
// click there picks the point rather than its segments.
bool line::contains(double x, double y) {
  if (!end1_ || !end2_) return false;
  const double px = end1_->xloc(), py = end1_->yloc();
  const double dx = end2_->xloc() - px, dy = end2_->yloc() - py;
  const double lengthSquared = dx * dx + dy * dy;
  double s = lengthSquared > 0.0 ? ((x - px) * dx + (y - py) * dy) / lengthSquared : 0.0;
  s = std::clamp(s, 0.0, 1.0);
  const double nx = px + s * dx, ny = py + s * dy;
  const double distance = end1_->contains(nx, ny) || end2_->contains(nx, ny)
                              ? 2 * kLineHitTolerance
                              : std::hypot(x - nx, y - ny);
  return distance < kLineHitTolerance;
}

bool line::insideRect(double x, double y, double w, double h) {
  if (!end1_ || !end2_) return false;
  return pointInRect(end1_->xloc(), end1_->yloc(), x, y, w, h) &&
         pointInRect(end2_->xloc(), end2_->yloc(), x, y, w, h);
}

// Two copies, shifted to either side by about half the drawn line width,
// so that the cells of a thick line's edges are repainted too.
void line::gridCells(ListOfInteger *columns, ListOfInteger *rows) {
  if (!columns || !rows || !end1_ || !end2_) return;
  const double shift = relation_ && relation_->isInheritance() ? 4.5 : 3.5;
  const double x1 = end1_->xloc(), y1 = end1_->yloc(), x2 = end2_->xloc(), y2 = end2_->yloc();
  const double length = std::hypot(x2 - x1, y2 - y1);
  const double nx = length > 0.0 ? -(y2 - y1) / length * shift : 0.0;
  const double ny = length > 0.0 ? (x2 - x1) / length * shift : 0.0;
  traceCells(x1 + nx, y1 + ny, x2 + nx, y2 + ny, columns, rows);
  traceCells(x1 - nx, y1 - ny, x2 - nx, y2 - ny, columns, rows);
}

void line::collect(ListOfGraphic *list, int) {
  if (list && !list->contains(this)) list->add(this);
}

void line::center(double &x, double &y) {
  if (!end1_ || !end2_) return;
  x = (end1_->xloc() + end2_->xloc()) / 2;
  y = (end1_->yloc() + end2_->yloc()) / 2;
}

bool line::bounds(double &x, double &y, double &w, double &h) {
  if (!end1_ || !end2_) return false;
  const double x1 = end1_->xloc(), y1 = end1_->yloc(), x2 = end2_->xloc(), y2 = end2_->yloc();
  x = std::min(x1, x2);
  y = std::min(y1, y2);
  w = std::fabs(x2 - x1);
  h = std::fabs(y2 - y1);
  return true;
}

// ---- Drawing ----

void line::draw(View *view) {
  if (!view || !end1_ || !end2_) return;
  double x1, y1, x2, y2;
  end1_->location(x1, y1);
  end2_->location(x2, y2);
  // Far out most segments are too short to see: the relation is not even
  // asked for its style then.
  if (view->skipsLine(x1, y1, x2, y2)) return;
  const int style = relation_ ? relation_->lineStyle() : 0;
  view->drawShownLine(style, mycolor(), isSelected(), x1, y1, x2, y2);
}

void line::redraw(View *view) { draw(view); }

void line::drawOutline(View *view) {
  if (!view || !end1_ || !end2_) return;
  double x1, y1, x2, y2;
  end1_->location(x1, y1);
  end2_->location(x2, y2);
  view->drawLine(5, 0, false, x1, y1, x2, y2);
}
