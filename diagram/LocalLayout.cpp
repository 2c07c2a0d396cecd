#include "diagram/LocalLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "diagram/Box.h"
#include "diagram/Graphic.h"
#include "diagram/GridBatch.h"
#include "diagram/GuiInterface.h"
#include "diagram/PageBreaks.h"
#include "diagram/Point.h"
#include "diagram/Tool.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"

namespace {

// Room left between stacked boxes, between boxes in a row, and between a
// box and the row fanned out from it.
constexpr double kStackGap = 11.0;
constexpr double kRowGap = 20.0;
constexpr double kFanDrop = 150.0;
// A box with attributes of its own is placed this much lower, and a
// reached box counts this high.
constexpr double kNestedDrop = 35.0;
// Page references feeding a box line up this far above its top.
constexpr double kReferenceRise = 85.0;
// Coordinates closer than this are the same for straightening.
constexpr double kAligned = 1e-6;

int traceLevel = 0;

// Writes the entry and exit lines of a traced operation when the trace
// level asks for them; every return leaves through the destructor.
class Trace {
 public:
  Trace(const char *name, int line) : name_(name), line_(line) {
    if (traceLevel > 2) std::fprintf(stderr, "Entering %s (%s : %d)\n", name_, "layoutTool", line_);
  }
  ~Trace() {
    if (traceLevel > 2) std::fprintf(stderr, "Leaving %s (%s : %d)\n", name_, "layoutTool", line_);
  }
  Trace(const Trace &) = delete;
  Trace &operator=(const Trace &) = delete;

 private:
  const char *name_;
  int line_;
};

// Takes graphics out of the spatial grid and the objects list as they are
// named and enters them again, in the order named, when it goes: what is
// changed in between is entered with its new geometry.  Each graphic once.
class GridLift {
 public:
  explicit GridLift(Workspace *document) : document_(document) {}
  ~GridLift() { land(); }
  GridLift(const GridLift &) = delete;
  GridLift &operator=(const GridLift &) = delete;

  void lift(Graphic *graphic) {
    if (!graphic || std::find(lifted_.begin(), lifted_.end(), graphic) != lifted_.end()) return;
    lifted_.push_back(graphic);
    if (document_) document_->removeFromGrid(graphic, true);
  }
  // A point with every segment that meets it.
  void liftPoint(Point *point) {
    if (!point) return;
    lift(point);
    ListOfline *segments = point->lines();
    for (uint32_t i = 0; i < segments->count(); ++i) lift(segments->get(int(i)));
  }
  // A box with its edge points, their segments and their relations.
  void liftBox(Box *box) {
    if (!box) return;
    lift(box);
    ListOfEdgePoint *points = box->edgePoints();
    for (uint32_t i = 0; i < points->count(); ++i) {
      EdgePoint *point = points->get(int(i));
      liftPoint(point);
      if (point) lift(point->relation());
    }
  }
  void land() {
    if (document_) {
      for (Graphic *graphic : lifted_) document_->addToGrid(graphic, true);
    }
    lifted_.clear();
  }

 private:
  Workspace *document_;
  std::vector<Graphic *> lifted_;
};

Workspace *documentOf(Graphic *graphic, View *view) {
  if (graphic && graphic->workspace()) return graphic->workspace();
  return view ? view->document() : nullptr;
}

EdgePoint *edgePointOf(Connection *connection) {
  return connection ? connection->edge_point() : nullptr;
}

Box *boxOf(Connection *connection) {
  EdgePoint *point = edgePointOf(connection);
  return point ? point->the_box() : nullptr;
}

Connection *firstOf(ListOfConnection *list) { return list ? list->first() : nullptr; }

bool listHasBox(ListOfConnection *list, Box *box) {
  if (!list || !box) return false;
  for (uint32_t i = 0; i < list->count(); ++i) {
    if (boxOf(list->get(int(i))) == box) return true;
  }
  return false;
}

// The edge point of the relation that sits on the box, searched in the
// source list and then in the destination list.
EdgePoint *endOn(Relation *relation, Box *box) {
  if (!relation || !box) return nullptr;
  for (ListOfConnection *list : {relation->source(), relation->destination()}) {
    if (!list) continue;
    for (uint32_t i = 0; i < list->count(); ++i) {
      Connection *connection = list->get(int(i));
      if (boxOf(connection) == box) return edgePointOf(connection);
    }
  }
  return nullptr;
}

// A distance along a side that keeps the point on it whatever the input.
double onSide(double distance) {
  if (!std::isfinite(distance)) return 0.5;
  return std::min(1.0, std::max(0.0, distance));
}

void placeOnSide(EdgePoint *point, int side, double distance) {
  if (!point) return;
  if (point->which_side() != side) point->which_side(side);
  const double d = onSide(distance);
  if (point->distance() != d) point->distance(d);
}

// The select tool's last collection would name graphics that layout moves
// or deletes.
void forgetSelection(View *view) {
  if (!view) return;
  if (tool *select = view->toolForMode(1)) select->reset();
}

}  // namespace

int layoutTraceLevel() { return traceLevel; }
void setLayoutTraceLevel(int level) { traceLevel = level; }

// ---- Records ----

boxInfo::boxInfo(Box *box, Box *parent, Relation *relation, View *view)
    : box_(box), parent_(parent), kind_(kReached), relation_(relation), view_(view) {
  if (!box_) {
    height_ = kNestedDrop;
    return;
  }
  x_ = box_->xloc();
  y_ = box_->yloc();
  if (noChildrenToPlace(box_, parent_)) {
    kind_ = kPlacedLeaf;
    box_->mark();
    width_ = box_->width();
    height_ = box_->height();
  } else if (box_->isMarked()) {
    kind_ = kReached;
    width_ = 0.0;
    height_ = kNestedDrop;
  } else {
    // Left open by the rules: a box with attributes of its own keeps its
    // size, so that it is stacked and spaced as a leaf would be.
    kind_ = kWithAttributes;
    width_ = box_->width();
    height_ = box_->height();
  }
}

ListOfboxInfo::~ListOfboxInfo() {
  for (uint32_t i = 0; i < count(); ++i) delete get(int(i));
}

namespace {
// The records' list is a typed collection like the library's other
// runtime-only lists, registered after them.
void registerRecordList(VellTypeRegistry &registry) {
  registerCollection<ListOfboxInfo>(registry, "ListOfboxInfo");
}
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellDiagramFamily + 20, registerRecordList);
}  // namespace

void boxInfo::moveTo(double x, double y) {
  const double dx = x - x_;
  const double dy = y - y_ + (kind_ == kWithAttributes ? kNestedDrop : 0.0);
  x_ = x;
  y_ = y;
  if (kind_ == kReached || !box_) {
    if (!bend_ || !bend_->isTack()) return;
    GridLift lift(bend_->workspace());
    lift.liftPoint(bend_);
    bend_->move(dx, dy);
    return;
  }
  GridLift lift(box_->workspace());
  lift.liftBox(box_);
  box_->move(dx, dy);
  // The bend points of the lines that arrive at the box keep their shape
  // relative to it.
  ListOfEdgePoint *points = box_->edgePoints();
  for (uint32_t i = 0; i < points->count(); ++i) {
    EdgePoint *point = points->get(int(i));
    Relation *relation = point ? point->relation() : nullptr;
    if (!relation || relation->isInheritance()) continue;
    if (edgePointOf(firstOf(relation->destination())) != point) continue;
    ListOfPoint route;
    point->collectRoute(&route);
    for (uint32_t k = 0; k < route.count(); ++k) {
      Point *routePoint = route.get(int(k));
      if (!routePoint || !routePoint->isTack()) continue;
      GridLift tackLift(box_->workspace());
      tackLift.liftPoint(routePoint);
      routePoint->move(dx, dy);
    }
  }
}

void boxInfo::routeSide(bool toLeft) {
  if (!relation_ || !box_ || !parent_) return;
  EdgePoint *a = endOn(relation_, box_);
  EdgePoint *b = endOn(relation_, parent_);
  if (!a || !b) return;
  {
    GridLift lift(box_->workspace());
    lift.liftPoint(a);
    lift.liftPoint(b);
    lift.lift(relation_);
    const int parentSide = toLeft ? LEFT : RIGHT;
    if (kind_ == kPlacedLeaf) {
      if (relation_->location()) {
        relation_->location(toLeft ? static_cast<Point *>(a) : b);
        relation_->xoffset(10.0);
        relation_->yoffset(0.0);
      }
      placeOnSide(b, parentSide, b->distance());
      placeOnSide(a, toLeft ? RIGHT : LEFT, 0.5);
      const double height = parent_->height();
      const double level = (a->lineEndY() - parent_->yloc()) / height;
      placeOnSide(b, parentSide, height > 0.0 ? level : 0.5);
    } else {
      // The box has lines of its own on its sides: its end leaves from the
      // top or the bottom, towards the parent's end in the middle of its
      // side.
      placeOnSide(b, parentSide, 0.5);
      const bool below = b->lineEndY() > a->lineEndY();
      placeOnSide(a, below ? BOTTOM : TOP, 0.5);
      if (relation_->location()) {
        relation_->location(toLeft ? static_cast<Point *>(a) : b);
        relation_->xoffset(10.0);
        relation_->yoffset(below ? 10.0 : 10.0 - relation_->labelHeight());
      }
    }
  }
  layOutLine(b, kEntireLine, view_);
}

void boxInfo::routeFan(int side) {
  if (!relation_) return;
  EdgePoint *source = edgePointOf(firstOf(relation_->source()));
  EdgePoint *destination = edgePointOf(firstOf(relation_->destination()));
  if (!source || !destination) return;
  {
    GridLift lift(source->workspace());
    lift.liftPoint(source);
    lift.liftPoint(destination);
    lift.lift(relation_);
    placeOnSide(source, side, 0.5);
    placeOnSide(destination, side == TOP ? BOTTOM : TOP, 0.5);
  }
  layOutLine(source, kEntireLine, view_);
}

// ---- The test of a box that needs no placing of its own ----

bool attributesOnlyToParent(Box *box, Box *parent) {
  Trace trace("noChildrenToPlace", __LINE__);
  if (!box) return true;
  int attributes = 0;
  ListOfEdgePoint *points = box->edgePoints();
  for (uint32_t i = 0; i < points->count(); ++i) {
    EdgePoint *point = points->get(int(i));
    Relation *relation = point ? point->relation() : nullptr;
    if (!relation || !relation->isExpressAttribute()) continue;
    ++attributes;
    const bool joins =
        (listHasBox(relation->source(), box) && listHasBox(relation->destination(), parent)) ||
        (listHasBox(relation->source(), parent) && listHasBox(relation->destination(), box));
    if (!joins) return false;
  }
  return attributes <= 1;
}

void installLocalLayoutTest() { setNoChildrenToPlaceTest(attributesOnlyToParent); }

namespace {
// Subtree collections for layout consult the test from the first use of
// the library on.
[[maybe_unused]] const bool installed = (installLocalLayoutTest(), true);
}  // namespace

// ---- Arranging the attributes of a box ----

std::unique_ptr<ListOfboxInfo> LayoutAttributes2(Box *box, int code, View *view) {
  Trace trace("LayoutAttributes2", __LINE__);
  auto records = std::make_unique<ListOfboxInfo>();
  if (!box || code < kLayoutLeft || code > kFanOutAbove) return records;
  Workspace *document = documentOf(box, view);

  box->mark();
  std::unique_ptr<ListOfConnection> connections = box->connections();
  for (uint32_t i = 0; i < connections->count(); ++i) {
    EdgePoint *point = edgePointOf(connections->get(int(i)));
    Relation *relation = point ? point->relation() : nullptr;
    if (!relation || !relation->isExpressAttribute()) continue;
    Box *child = boxOf(firstOf(relation->destination()));
    if (!child || child == box || child->edgePoints()->count() > 1 || child->isMarked()) continue;
    records->add(new boxInfo(child, box, relation, view));
  }

  std::vector<boxInfo *> left, right, above, below;
  for (uint32_t i = 0; i < records->count(); ++i) {
    boxInfo *record = records->get(int(i));
    const bool odd = i % 2 == 1;
    if (code == kLayoutRight || (code == kLayoutAlternate && odd)) right.push_back(record);
    if (code == kLayoutLeft || (code == kLayoutAlternate && !odd)) left.push_back(record);
    if (code == kFanOutAbove) above.push_back(record);
    if (code == kFanOutBelow) below.push_back(record);
  }
  auto widestNeed = [](const std::vector<boxInfo *> &group) {
    double need = 0.0;
    for (boxInfo *record : group) {
      need = std::max(need, record->relation()->labelWidth() + record->width());
    }
    return need;
  };
  auto stackedHeight = [](const std::vector<boxInfo *> &group) {
    double height = 0.0;
    for (size_t i = 0; i < group.size(); ++i) height += group[i]->height() + (i ? kStackGap : 0.0);
    return height;
  };
  auto rowWidth = [](const std::vector<boxInfo *> &group) {
    double width = 0.0;
    for (size_t i = 0; i < group.size(); ++i) width += group[i]->width() + (i ? kRowGap : 0.0);
    return width;
  };
  const double needLeft = widestNeed(left);
  const double needRight = widestNeed(right);
  const double rowAbove = rowWidth(above);
  const double rowBelow = rowWidth(below);
  double rise = 0.0;
  for (boxInfo *record : above) rise = std::max(rise, record->height() + kFanDrop);

  {
    GridLift lift(document);
    lift.liftBox(box);
    double height = (document ? document->textHeight(box->label().c_str()) : 0.0) + 20.0;
    if (!left.empty()) height = stackedHeight(left);
    if (stackedHeight(right) > height) height = stackedHeight(right);
    box->height(height);
  }

  const double x0 = box->xloc();
  const double y0 = box->yloc();
  const double w = box->width();
  const double h = box->height();
  double x = x0 + w / 2 - rowAbove / 2;
  for (boxInfo *record : above) {
    record->moveTo(x, y0 - rise);
    x += record->width() + kRowGap;
  }
  double y = y0;
  for (boxInfo *record : left) {
    record->moveTo(x0 - needLeft, y);
    y += record->height() + kStackGap;
  }
  y = y0;
  for (boxInfo *record : right) {
    record->moveTo(x0 + w + needRight - record->width(), y);
    y += record->height() + kStackGap;
  }
  x = x0 + w / 2 - rowBelow / 2;
  for (boxInfo *record : below) {
    record->moveTo(x, y0 + h + kFanDrop);
    x += record->width() + kRowGap;
  }

  for (boxInfo *record : above) record->routeFan(TOP);
  for (boxInfo *record : left) record->routeSide(true);
  for (boxInfo *record : right) record->routeSide(false);
  for (boxInfo *record : below) record->routeFan(BOTTOM);
  return records;
}

void applyLayout(Box *box, int code, View *view) {
  if (!box) return;
  BusyScope busy;
  forgetSelection(view);
  Workspace *document = documentOf(box, view);
  {
    GraphicWalk walk(document);
    LayoutAttributes2(box, code, view);
  }
  if (document) document->redrawAllViews();
}

// ---- Page references feeding a box ----

void LayoutPageRefThis(Box *box, View *view) {
  Trace trace("LayoutPageRefThis", __LINE__);
  if (!box) return;
  Workspace *document = documentOf(box, view);
  ListOfboxInfo records;
  std::vector<EdgePoint *> arrivals;
  {
    GraphicWalk walk(document);
    ListOfEdgePoint *points = box->edgePoints();
    for (uint32_t i = 0; i < points->count(); ++i) {
      EdgePoint *point = points->get(int(i));
      Relation *relation = point ? point->relation() : nullptr;
      if (!relation) continue;
      Box *from = boxOf(firstOf(relation->source()));
      if (!from || !from->isPageRefThis()) continue;
      const bool feeds =
          relation->isInheritance() ||
          (relation->isExpressAttribute() && boxOf(firstOf(relation->destination())) == box);
      if (!feeds) continue;
      records.add(new boxInfo(from, box, relation, view));
      arrivals.push_back(point);
    }
  }
  const uint32_t n = records.count();
  double row = 0.0;
  for (uint32_t i = 0; i < n; ++i) row += records.get(int(i))->width() + (i ? kRowGap : 0.0);
  double x = box->xloc() + box->width() / 2 - row / 2;
  for (uint32_t i = 0; i < n; ++i) {
    boxInfo *record = records.get(int(i));
    record->moveTo(x, box->yloc() - kReferenceRise);
    x += record->width() + kRowGap;
  }
  for (uint32_t i = 0; i < n; ++i) {
    Relation *relation = records.get(int(i))->relation();
    EdgePoint *source = edgePointOf(firstOf(relation->source()));
    EdgePoint *arrival = arrivals[i];
    {
      GridLift lift(document);
      lift.liftPoint(source);
      lift.liftPoint(arrival);
      lift.lift(relation);
      placeOnSide(source, BOTTOM, 0.5);
      placeOnSide(arrival, TOP, (i + 0.5) / n);
    }
    layOutLine(source, kEntireLine, view);
  }
  if (document) document->redrawAllViews();
}

// ---- Straightening lines ----

SingleTack *insertBend(double x, double y, Point *a, Point *b) {
  if (!a || !b) return nullptr;
  line *segment = a->findLine(b);
  const int colour = segment ? segment->mycolor() : 0;
  SingleTack *bend = createSingleTack(a, x, y, b);
  if (!bend) return nullptr;
  bend->setColor(colour);
  ListOfline *segments = bend->lines();
  for (uint32_t i = 0; i < segments->count(); ++i) {
    if (line *s = segments->get(int(i))) s->setColor(colour);
  }
  return bend;
}

namespace {

// Which way an edge point wants its line to leave: vertically from the top
// or the bottom, horizontally from the sides.
bool wantsVertical(EdgePoint *point) {
  const int side = point->which_side();
  return side == TOP || side == BOTTOM;
}

bool holdsFirstSource(EdgePoint *point) {
  Relation *relation = point->relation();
  return relation && edgePointOf(firstOf(relation->source())) == point;
}

}  // namespace

void straightenSegment(line *segment) {
  if (!segment) return;
  Point *p = segment->end1();
  Point *q = segment->end2();
  if (!p || !q || p == q) return;
  double px = p->lineEndX(), py = p->lineEndY();
  double qx = q->lineEndX(), qy = q->lineEndY();
  // A line end placed by a fraction along a box side may miss the other
  // end's coordinate by a rounding error; such a leg counts as straight.
  if (std::fabs(px - qx) < kAligned || std::fabs(py - qy) < kAligned) return;
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(qx) || !std::isfinite(qy)) return;
  if (q->isForkedTack()) {
    std::swap(p, q);
    std::swap(px, qx);
    std::swap(py, qy);
  }
  const bool steep = std::fabs(px - qx) < std::fabs(py - qy);
  bool vertical = true;
  bool twoBends = true;
  const bool pPlain = p->isEdgePoint() || p->isSingleTack();
  const bool qPlain = q->isEdgePoint() || q->isSingleTack();
  if (pPlain && qPlain) {
    const bool pEdge = p->isEdgePoint();
    const bool qEdge = q->isEdgePoint();
    if (pEdge && qEdge) {
      const bool pWish = wantsVertical(static_cast<EdgePoint *>(p));
      const bool qWish = wantsVertical(static_cast<EdgePoint *>(q));
      vertical = pWish;
      twoBends = pWish == qWish;
    } else if (pEdge || qEdge) {
      vertical = wantsVertical(static_cast<EdgePoint *>(pEdge ? p : q));
    } else {
      vertical = steep;
    }
  } else if (q->isSingleTack()) {
    vertical = steep;
  } else if (q->isEdgePoint()) {
    EdgePoint *edge = static_cast<EdgePoint *>(q);
    vertical = !wantsVertical(edge);
    twoBends = holdsFirstSource(edge);
    if (twoBends) vertical = !vertical;
  } else {
    vertical = true;
    twoBends = false;
  }
  if (!twoBends) {
    if (vertical) {
      insertBend(px, qy, p, q);
    } else {
      insertBend(qx, py, p, q);
    }
    return;
  }
  SingleTack *first =
      vertical ? insertBend(px, (py + qy) / 2, p, q) : insertBend((px + qx) / 2, py, p, q);
  if (!first) return;
  if (vertical) {
    insertBend(qx, (py + qy) / 2, first, q);
  } else {
    insertBend((px + qx) / 2, qy, first, q);
  }
}

namespace {

// Whether the bend point can go without leaving a segment that joins a
// point to itself: its two neighbours must be distinct points other than
// itself (routes that loop back on themselves keep their last bends).
bool removableBend(SingleTack *bend) {
  Point *n1 = bend->neighbor1();
  Point *n2 = bend->neighbor2();
  return n1 && n2 && n1 != n2 && n1 != bend && n2 != bend;
}

// Removes the bend point and answers the segment that now joins its two
// former neighbours (null when none does).  The segment that went with the
// bend point leaves both lists, so that no deleted segment is straightened.
line *removeBend(SingleTack *bend, std::vector<line *> &pending, std::vector<line *> &done) {
  Point *n1 = bend->neighbor1();
  Point *n2 = bend->neighbor2();
  line *toFirst = bend->findLine(n1);
  line *toSecond = bend->findLine(n2);
  deleteBendPoint(bend);
  // Only addresses are compared: one of the two segments is gone, and the
  // survivor is the one still listed at a former neighbour.  Asking the
  // neighbours for the segment between them could answer another one where
  // a route loops back on itself.
  auto alive = [&](line *segment) {
    return segment && (n1->lines()->contains(segment) || n2->lines()->contains(segment));
  };
  line *joined = alive(toFirst) ? toFirst : alive(toSecond) ? toSecond : n1->findLine(n2);
  for (line *segment : {toFirst, toSecond}) {
    if (!segment || alive(segment)) continue;
    for (std::vector<line *> *list : {&pending, &done}) {
      list->erase(std::remove(list->begin(), list->end(), segment), list->end());
    }
  }
  return joined;
}

// The bend point at either end of the segment (the first end first), or
// null when neither end is one that can be removed.
SingleTack *bendAtEnd(line *segment) {
  for (Point *end : {segment->end1(), segment->end2()}) {
    if (end && end->isSingleTack() && removableBend(static_cast<SingleTack *>(end))) {
      return static_cast<SingleTack *>(end);
    }
  }
  return nullptr;
}

}  // namespace

void layOutLine(Graphic *graphic, int extent, View *view) {
  if (!graphic) return;
  BusyScope busy;
  forgetSelection(view);
  Workspace *document = documentOf(graphic, view);
  std::vector<line *> pending;
  std::vector<line *> segments;
  {
    // Laying out a whole line may delete every bend of it: the grid and the
    // objects list follow once, when the bends are gone.
    GridBatch batch(document);
    if (graphic->isForkedTack()) {
      ListOfline *at = static_cast<Point *>(graphic)->lines();
      for (uint32_t i = 0; i < at->count(); ++i) pending.push_back(at->get(int(i)));
    } else if (graphic->isSingleTack()) {
      SingleTack *bend = static_cast<SingleTack *>(graphic);
      if (removableBend(bend)) {
        if (line *joined = removeBend(bend, pending, segments)) pending.push_back(joined);
      }
    } else if (graphic->isEdgePoint()) {
      if (line *first = static_cast<Point *>(graphic)->lines()->first()) pending.push_back(first);
    } else if (graphic->isLine()) {
      pending.push_back(static_cast<line *>(graphic));
    }
    while (!pending.empty()) {
      line *segment = pending.front();
      pending.erase(pending.begin());
      // Each removal takes one bend point away, so the walk ends.
      while (segment && extent == kEntireLine) {
        SingleTack *bend = bendAtEnd(segment);
        if (!bend) break;
        segment = removeBend(bend, pending, segments);
      }
      if (segment && std::find(segments.begin(), segments.end(), segment) == segments.end()) {
        segments.push_back(segment);
      }
    }
  }
  for (line *segment : segments) straightenSegment(segment);
  if (document) document->redrawAllViews();
}
