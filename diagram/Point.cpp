// Points: where each kind lies, how neighbours are linked and replaced, how an
// edge point slides round its box, and how a route is walked and oriented.
#include "diagram/Point.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "diagram/DiagramHelpers.h"
#include "diagram/GraphicGrid.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"

namespace {

// Points and segments share one hit tolerance.
constexpr double kHitTolerance = 10.0;
constexpr double kCellSize = 200.0;

void addOnce(ListOfGraphic *list, Graphic *graphic) {
  if (list && graphic && !list->contains(graphic)) list->add(graphic);
}

// Brings v into [lo, lo + len]; -1 when it was at or below lo, 1 when at or
// above the far end, 0 when strictly between.
int clampStep(double &v, double lo, double len) {
  if (v <= lo) {
    v = lo;
    return -1;
  }
  if (v >= lo + len) {
    v = lo + len;
    return 1;
  }
  return 0;
}

}  // namespace

// ---- Point ----

// The segments that meet here must not keep pointing at a dead point.
Point::~Point() {
  for (uint32_t i = 0; i < lines_.count(); ++i) {
    if (line *segment = lines_.get(int(i))) segment->forgetEnd(this);
  }
  while (lines_.count() > 0) lines_.removeAt(lines_.count() - 1);
}

// A fork joins several strings and colours them all; any other point lies on
// one string, which its first segment colours end to end.
void Point::setColor(int color) {
  if (isForkedTack()) {
    for (uint32_t i = 0; i < lines_.count(); ++i) {
      if (line *segment = lines_.get(int(i))) segment->setColor(color);
    }
  } else if (line *segment = lines_.first()) {
    segment->setColor(color);
  }
}

double Point::xloc() { fatalError("Internal: Point::xloc() must be overloaded"); }
double Point::yloc() { fatalError("Internal: Point::yloc() must be overloaded"); }

void Point::location(double &x, double &y) {
  x = xloc();
  y = yloc();
}
void Point::resolveNext(Point *) { fatalError("Generic resolveNext called\n"); }
void Point::resolvePrev(Point *) { fatalError("Generic resolvePrev called\n"); }
void Point::pointNeightbors(ListOfPoint *) {
  fatalError("Internal: Point::pointNeightbors() must be overloaded");
}
int Point::listBreak() { fatalError("Point::listBreak: fn called"); }
void Point::replaceNeighbor(Point *, Point *) {
  fatalError("Internal: replaceNeighbor must be overloaded\n");
}

line *Point::findLine(Point *other) {
  for (uint32_t i = 0; i < lines_.count(); ++i) {
    line *segment = lines_.get(int(i));
    if (!segment) continue;
    Point *far = segment->end1() == this ? segment->end2() : segment->end1();
    if (far == other) return segment;
  }
  return nullptr;
}

bool Point::contains(double x, double y) {
  const double dx = x - xloc(), dy = y - yloc();
  return dx * dx + dy * dy < kHitTolerance * kHitTolerance;
}

bool Point::insideRect(double x, double y, double w, double h) {
  return pointInRect(xloc(), yloc(), x, y, w, h);
}

void Point::setWorkspace(Workspace *workspace) {
  Graphic::setWorkspace(workspace);
  resolved_ = 0;
}

void Point::gridCells(ListOfInteger *columns, ListOfInteger *rows) {
  if (!columns || !rows) return;
  columns->add(floorToInt(xloc() / kCellSize));
  rows->add(floorToInt(yloc() / kCellSize));
}

// The label travels with its anchor point, so the relation comes first.
void Point::collect(ListOfGraphic *list, int) {
  Relation *owner = relation();
  if (owner && owner->location() == this) addOnce(list, owner);
  addOnce(list, this);
}

void Point::center(double &x, double &y) {
  x = xloc();
  y = yloc();
}

bool Point::bounds(double &x, double &y, double &w, double &h) {
  double left = xloc(), top = yloc(), right = left, bottom = top;
  ListOfPoint neighbours;
  pointNeightbors(&neighbours);
  for (uint32_t i = 0; i < neighbours.count(); ++i) {
    Point *other = neighbours.get(int(i));
    if (!other) continue;
    left = std::min(left, other->xloc());
    right = std::max(right, other->xloc());
    top = std::min(top, other->yloc());
    bottom = std::max(bottom, other->yloc());
  }
  x = left;
  y = top;
  w = right - left;
  h = bottom - top;
  return true;
}

// Grows the rectangle to take in the point and its neighbours.
void Point::extendBounds(double &x, double &y, double &w, double &h) {
  double px, py, pw, ph;
  if (!bounds(px, py, pw, ph)) return;
  const double right = std::max(x + w, px + pw), bottom = std::max(y + h, py + ph);
  x = std::min(x, px);
  y = std::min(y, py);
  w = right - x;
  h = bottom - y;
}

namespace {

uint64_t lastRouteStamp = 0;

}  // namespace

RouteMarks::RouteMarks() : stamp_(++lastRouteStamp) {}

// Depth first as a recursion over the neighbours would go, with the
// recursion's frames on the heap: each frame is the run of a point's
// neighbours in `pending` and how far the walk has gone through it.  A
// neighbour is tested when the walk comes to it, so one reached meanwhile
// through another branch is not entered again.
void Point::collectRoute(ListOfPoint *list) {
  if (!list) return;
  RouteMarks reached;
  for (uint32_t i = 0; i < list->count(); ++i) {
    if (Point *held = list->get(int(i))) reached.reach(held);
  }
  struct Frame {
    size_t begin, next;
  };
  std::vector<Point *> pending;
  std::vector<Frame> frames;
  ListOfPoint neighbours;
  auto enter = [&](Point *point) {
    reached.reach(point);
    list->add(point);
    neighbours.clear();
    point->pointNeightbors(&neighbours);
    const size_t begin = pending.size();
    for (uint32_t i = 0; i < neighbours.count(); ++i) pending.push_back(neighbours.get(int(i)));
    frames.push_back({begin, begin});
  };
  enter(this);
  while (!frames.empty()) {
    Frame &top = frames.back();
    if (top.next == pending.size()) {
      pending.resize(top.begin);
      frames.pop_back();
      continue;
    }
    Point *other = pending[top.next++];
    if (other && !reached.reached(other)) enter(other);
  }
}

namespace {

// Resolution goes on from point to point, each handing on at most once and
// as its last step.  The first hand-over runs every later one in a loop, so
// that a route of any length is oriented at a constant depth of the stack.
struct Resolution {
  bool running = false;
  Point *next = nullptr;
  Point *from = nullptr;
  bool forward = false;
};
Resolution resolution;

void handOn(Point *next, Point *from, bool forward) {
  if (!next) return;
  resolution.next = next;
  resolution.from = from;
  resolution.forward = forward;
  if (resolution.running) return;
  struct Running {
    Running() { resolution.running = true; }
    ~Running() {
      resolution.running = false;
      resolution.next = nullptr;
    }
  } running;
  while (Point *point = resolution.next) {
    resolution.next = nullptr;
    if (resolution.forward) {
      point->resolveNext(resolution.from);
    } else {
      point->resolvePrev(resolution.from);
    }
  }
}

}  // namespace

void Point::markResolved() {
  if (resolved_) fatalError("Point::markResolved: already resolved");
  resolved_ = 1;
}

// ---- EdgePoint ----

double EdgePoint::xloc() {
  switch (which_side()) {
    case TOP:
    case BOTTOM:
      return boxX() + boxWidth() * distance();
    case LEFT:
      return boxX();
    case RIGHT:
      return boxX() + boxWidth();
    case -1:
      fatalError("Unanticipated case\n");
    default:
      return 0.0;
  }
}

double EdgePoint::yloc() {
  switch (which_side()) {
    case TOP:
      return boxY();
    case BOTTOM:
      return boxY() + boxHeight();
    case LEFT:
    case RIGHT:
      return boxY() + boxHeight() * distance();
    case -1:
      fatalError("Unanticipated case\n");
    default:
      return 0.0;
  }
}

// The box is fetched once for both coordinates; the sums are those of
// xloc and yloc, so the drawn segments end where those answers say.
void EdgePoint::location(double &x, double &y) {
  Box *box = the_box();
  const double bx = box ? box->xloc() : 0.0, by = box ? box->yloc() : 0.0;
  const double bw = box ? box->width() : 0.0, bh = box ? box->height() : 0.0;
  switch (which_side()) {
    case TOP:
      x = bx + bw * distance();
      y = by;
      return;
    case BOTTOM:
      x = bx + bw * distance();
      y = by + bh;
      return;
    case LEFT:
      x = bx;
      y = by + bh * distance();
      return;
    case RIGHT:
      x = bx + bw;
      y = by + bh * distance();
      return;
    case -1:
      fatalError("Unanticipated case\n");
    default:
      x = y = 0.0;
  }
}

// Edge points move with their box, or along it through moveTo.
void EdgePoint::move(double, double) {}

void EdgePoint::setWorkspace(Workspace *workspace) {
  Point::setWorkspace(workspace);
  if (Box *box = the_box()) box->addEdgePoint(this);
}

void EdgePoint::resolveNext(Point *) {
  if (!isResolved()) markResolved();
}
void EdgePoint::resolvePrev(Point *) {
  if (!isResolved()) markResolved();
}

// A page reference on the far side of a break is where the route arrives,
// so the walk from it runs backwards.
void EdgePoint::resolve() {
  if (isResolved()) return;
  markResolved();
  Point *next = neighbor();
  if (!next) return;
  Box *box = the_box();
  handOn(next, this, !(box && box->isPageRefOther()));
}

void EdgePoint::pointNeightbors(ListOfPoint *list) {
  if (list) list->add(neighbor());
}

int EdgePoint::listBreak() { return 1; }

void EdgePoint::replaceNeighbor(Point *oldPoint, Point *newPoint) {
  if (neighbor() != oldPoint)
    fatalError("INTERNAL: EdgePoint::replaceNeighbor neighbor point not found");
  neighbor(newPoint);
}

Connection *EdgePoint::connection() {
  Relation *owner = relation();
  ListOfConnection *lists[2] = {owner ? owner->source() : nullptr,
                                owner ? owner->destination() : nullptr};
  for (ListOfConnection *connections : lists) {
    if (!connections) continue;
    for (uint32_t i = 0; i < connections->count(); ++i) {
      Connection *candidate = connections->get(int(i));
      if (candidate && candidate->edge_point() == this) return candidate;
    }
  }
  fatalError("Can't find edge point in it's relation -- Internal Corruption.\n");
}

void EdgePoint::detach() {
  if (Box *box = the_box()) box->edgePoints()->removeAll(this);
}

// The pointer's coordinate along the side picks the distance; running off
// either end of the side carries the point round the corner onto the next
// side, where the other coordinate takes over.
void EdgePoint::moveTo(double x, double y) {
  const double bx = boxX(), by = boxY(), bw = boxWidth(), bh = boxHeight();
  int side = which_side();
  double v = 0.0;
  int step = 0;
  switch (side) {
    case TOP:
    case BOTTOM:
      v = x;
      step = clampStep(v, bx, bw);
      if (step == -1) side = LEFT;
      if (step == 1) side = RIGHT;
      if (step != 0) v = y;
      break;
    case LEFT:
    case RIGHT:
      v = y;
      step = clampStep(v, by, bh);
      if (step == -1) side = TOP;
      if (step == 1) side = BOTTOM;
      if (step != 0) v = x;
      break;
    case -1:
      fatalError("Unanticipated case\n");
    default:
      return;
  }
  if (step < -1 || step > 1) fatalError("Illegal case from calcMove");
  const bool vertical = side == LEFT || side == RIGHT;
  const double origin = vertical ? by : bx, extent = vertical ? bh : bw;
  // A box without extent along the side has only the one position.
  double fraction = extent != 0.0 ? (v - origin) / extent : 0.0;
  fraction = std::min(1.0, std::max(0.0, fraction));
  if (side != which_side()) which_side(side);
  if (fraction != distance()) distance(fraction);
}

// ---- EndPoint ----

double EndPoint::lineEndX() {
  switch (which_side()) {
    case LEFT:
      return boxX() - kEndCircleRadius;
    case RIGHT:
      return boxX() + boxWidth() + kEndCircleRadius;
    case -1:
      fatalError("Unanticipated case\n");
    default:
      return EdgePoint::xloc();
  }
}

double EndPoint::lineEndY() {
  switch (which_side()) {
    case TOP:
      return boxY() - kEndCircleRadius;
    case BOTTOM:
      return boxY() + boxHeight() + kEndCircleRadius;
    case -1:
      fatalError("Unanticipated case\n");
    default:
      return EdgePoint::yloc();
  }
}

namespace {

// The circle centre, lineEndX and lineEndY at once.
void circleCentre(EndPoint *point, double &cx, double &cy) {
  Box *box = point->the_box();
  const double bx = box ? box->xloc() : 0.0, by = box ? box->yloc() : 0.0;
  const double bw = box ? box->width() : 0.0, bh = box ? box->height() : 0.0;
  switch (point->which_side()) {
    case TOP:
      cx = bx + bw * point->distance();
      cy = by - kEndCircleRadius;
      return;
    case BOTTOM:
      cx = bx + bw * point->distance();
      cy = by + bh + kEndCircleRadius;
      return;
    case LEFT:
      cx = bx - kEndCircleRadius;
      cy = by + bh * point->distance();
      return;
    case RIGHT:
      cx = bx + bw + kEndCircleRadius;
      cy = by + bh * point->distance();
      return;
    case -1:
      fatalError("Unanticipated case\n");
    default:
      cx = cy = 0.0;
  }
}

// Where the segment towards the neighbour crosses the end circle.  Another
// end point is aimed at through its circle centre, since its own position
// depends on this one.  Without a distinct neighbour the centre serves.
void circleCrossing(EndPoint *point, double &x, double &y) {
  double cx, cy;
  circleCentre(point, cx, cy);
  x = cx;
  y = cy;
  Point *next = point->neighbor();
  if (!next) return;
  double nx, ny;
  if (next->isEndPoint()) {
    circleCentre(static_cast<EndPoint *>(next), nx, ny);
  } else {
    next->location(nx, ny);
  }
  const double length = std::hypot(nx - cx, ny - cy);
  if (length == 0.0) return;
  x = cx + kEndCircleRadius * (nx - cx) / length;
  y = cy + kEndCircleRadius * (ny - cy) / length;
}

}  // namespace

double EndPoint::xloc() {
  Box *box = the_box();
  if (box && box->isPageRefOther()) return EdgePoint::xloc();
  double x, y;
  circleCrossing(this, x, y);
  return x;
}

double EndPoint::yloc() {
  Box *box = the_box();
  if (box && box->isPageRefOther()) return EdgePoint::yloc();
  double x, y;
  circleCrossing(this, x, y);
  return y;
}

// One crossing for both coordinates, where xloc and yloc work it out each.
void EndPoint::location(double &x, double &y) {
  Box *box = the_box();
  if (box && box->isPageRefOther()) {
    EdgePoint::location(x, y);
    return;
  }
  circleCrossing(this, x, y);
}

void EndPoint::resolve() {
  if (isResolved()) return;
  markResolved();
  handOn(neighbor(), this, false);
}

void EndPoint::resolvePrev(Point *) { fatalError("EndPoint::resolvePrev called"); }

int EndPoint::listBreak() { return 0; }

void EndPoint::gridCells(ListOfInteger *columns, ListOfInteger *rows) {
  if (!columns || !rows) return;
  Point::gridCells(columns, rows);
  Box *box = the_box();
  if (box && box->isPageRefOther()) return;
  const double cx = lineEndX(), cy = lineEndY();
  const int firstColumn = GraphicGrid::boundedIndex(floorToInt((cx - 5 - kCellSize) / kCellSize));
  const int lastColumn = GraphicGrid::boundedIndex(floorToInt((cx + 10 - kCellSize) / kCellSize));
  const int firstRow = GraphicGrid::boundedIndex(floorToInt((cy - 5 - kCellSize) / kCellSize));
  const int lastRow = GraphicGrid::boundedIndex(floorToInt((cy + 10 - kCellSize) / kCellSize));
  for (int c = firstColumn; c <= lastColumn; ++c) {
    for (int r = firstRow; r <= lastRow; ++r) {
      columns->add(c);
      rows->add(r);
    }
  }
}

// ---- Tacks ----

void Tack::location(double &x, double &y) {
  x = Tack::xloc();
  y = Tack::yloc();
}

void Tack::move(double dx, double dy) {
  xloc(xloc() + dx);
  yloc(yloc() + dy);
}

void SingleTack::resolveNext(Point *from) {
  if (isResolved()) return;
  if (from == neighbor2()) {
    neighbor2(neighbor1());
    neighbor1(from);
  } else if (from != neighbor1()) {
    fatalError("SingleTack::resolveNext: point not found");
  }
  markResolved();
  handOn(neighbor2(), this, true);
}

void SingleTack::resolvePrev(Point *from) {
  if (isResolved()) return;
  if (from == neighbor1()) {
    neighbor1(neighbor2());
    neighbor2(from);
  } else if (from != neighbor2()) {
    fatalError("SingleTack::resolveNext: point not found");
  }
  markResolved();
  handOn(neighbor1(), this, false);
}

void SingleTack::pointNeightbors(ListOfPoint *list) {
  if (!list) return;
  list->add(neighbor1());
  list->add(neighbor2());
}

int SingleTack::listBreak() { return 1; }

void SingleTack::replaceNeighbor(Point *oldPoint, Point *newPoint) {
  if (neighbor1() == oldPoint) {
    neighbor1(newPoint);
  } else if (neighbor2() == oldPoint) {
    neighbor2(newPoint);
  } else {
    fatalError("INTERNAL: SingleTack::replaceNeighbor neighbor point not found");
  }
}

namespace {

// A fork goes on once every neighbour but one has reached it, into that
// one.  Arrivals of forward walks are the branches that face the relation's
// source; once one has come, the branch left over lies downstream and is
// walked forwards, otherwise it leads back towards the source.
void resolveFork(ForkedTack *fork, Point *from, bool forward, int32_t &sourceCount) {
  if (fork->isResolved()) fatalError("ForkedTack::doResolve: already fully resolved");
  ListOfPoint *neighbours = fork->neighbors();
  if (!neighbours) return;
  if (forward && from) ++sourceCount;
  Point *remaining = nullptr;
  int open = 0;
  for (uint32_t i = 0; i < neighbours->count(); ++i) {
    Point *other = neighbours->get(int(i));
    if (other && other != from && !other->isResolved()) {
      remaining = other;
      ++open;
    }
  }
  if (open > 1) return;
  fork->markResolved();
  handOn(remaining, fork, sourceCount > 0);
}

}  // namespace

void ForkedTack::resolveNext(Point *from) { resolveFork(this, from, true, sourceCount_); }
void ForkedTack::resolvePrev(Point *from) { resolveFork(this, from, false, sourceCount_); }

void ForkedTack::pointNeightbors(ListOfPoint *list) {
  ListOfPoint *neighbours = neighbors();
  if (!list || !neighbours) return;
  for (uint32_t i = 0; i < neighbours->count(); ++i) list->add(neighbours->get(int(i)));
}

int ForkedTack::listBreak() { return sourceCount_; }

void ForkedTack::replaceNeighbor(Point *oldPoint, Point *newPoint) {
  ListOfPoint *neighbours = neighbors();
  const int index = neighbours ? neighbours->find(oldPoint) : -1;
  if (index == -1) fatalError("Internal: ForkedTack::replaceNeighbor point not found!");
  neighbours->put(newPoint, index);
}

// ---- Drawing ----

// A point shows only while selected, as a filled dot in the highlight colour.
void Point::draw(View *view) {
  if (!view || !isSelected()) return;
  Workspace *document = workspace();
  const int colour = document ? document->highlightColour() : 1;
  double x, y;
  location(x, y);
  view->fillCircle(0, colour, x, y, kEndCircleRadius);
}

// The open circle of the notation, just outside the box side; at the far
// side of a page break there is none.
void EndPoint::draw(View *view) {
  Box *box = the_box();
  if (!view || (box && box->isPageRefOther())) {
    Point::draw(view);
    return;
  }
  const double cx = lineEndX(), cy = lineEndY();
  view->eraseCircle(cx, cy, kEndCircleRadius);
  view->drawCircle(0, mycolor(), cx, cy, kEndCircleRadius);
}

// ---- Inserting a bend point ----

SingleTack *createSingleTack(Point *a, double x, double y, Point *b) {
  if (!a || !b) return nullptr;
  SingleTack *tack = new (b->design()) SingleTack();
  if (!tack) fatalError("Could not create Single Tack");
  Workspace *document = a->workspace();
  line *segment = a->findLine(b);
  if (document) {
    document->removeFromGrid(a, true);
    document->removeFromGrid(b, true);
    if (segment) document->removeFromGrid(segment, true);
  }
  Relation *relation = a->relation();
  tack->relation(relation);
  tack->neighbor1(a);
  tack->neighbor2(b);
  tack->xloc(x);
  tack->yloc(y);
  tack->setWorkspace(document);
  if (a->mycolor() == b->mycolor()) tack->Graphic::setColor(a->mycolor());
  a->replaceNeighbor(b, tack);
  b->replaceNeighbor(a, tack);
  // Without a segment to split, the bend still gets one towards a.
  if (segment) {
    segment->replaceEnd(b, tack);
  } else {
    segment = new (b->design()) line(relation, a, tack);
    segment->setWorkspace(document);
  }
  line *added = new (b->design()) line(relation, b, tack);
  added->setWorkspace(document);
  if (document) {
    for (Graphic *graphic :
         {static_cast<Graphic *>(segment), static_cast<Graphic *>(added),
          static_cast<Graphic *>(tack), static_cast<Graphic *>(a), static_cast<Graphic *>(b)}) {
      document->addToGrid(graphic, true);
    }
  }
  return tack;
}
