// Page breaks: cutting a relation into two joined by a pair of page
// references, joining them again, deleting bend points, and yanking a
// destination subtree back to the cut.
#include "diagram/PageBreaks.h"

#include <unordered_set>
#include <vector>

#include "diagram/Box.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/Graphic.h"
#include "diagram/GridBatch.h"
#include "diagram/GuiInterface.h"
#include "diagram/Line.h"
#include "diagram/Point.h"
#include "diagram/Tool.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"

namespace {

// Page references are made this size, before their width fits the label.
constexpr double kReferenceWidth = 100.0;
// fitWidth changes the width alone and adds the box's height to the text's width, so at this
// height a label 60 units wide gives a reference 85 units wide.
constexpr double kReferenceHeight = 25.0;
// The continuation starts this far below the cut.
constexpr double kContinuationDrop = 30.0;
// A yanked box's top side comes to lie this far below the cut.
constexpr double kYankDrop = 25.0;
// Selecting more than this many graphics shows the busy state.
constexpr uint32_t kBusySelection = 100;

// Used both when the box at an end of the line is a page reference already and when a plain edge
// point turns up on the destination side.
const char *const kAlreadyBroken = "There is already a page break\nbetween these entites.";
const char *const kTwoEnds = "There are two end points on this relation,\npossible internal error.";
const char *const kForkBefore =
    "There can not be a forked tack between\n.the point clicked on and the destination.";
const char *const kNoEnd =
    "There are no end points on this relation,\npossible internal corruption.";

// Without a GUI the message is dropped, so callers still have to report the refusal through their
// return value.
void tell(const char *text) {
  if (GuiInterface *gui = currentGui()) gui->message(text);
}

// The grid upkeep goes through the batch open for the document, if any.
void takeOut(Workspace *document, Graphic *graphic, bool alsoFromObjects = true) {
  if (!document || !graphic) return;
  if (GridBatch *batch = GridBatch::openFor(document)) {
    batch->takeOut(graphic, alsoFromObjects);
  } else {
    document->removeFromGrid(graphic, alsoFromObjects);
  }
}

void putBack(Workspace *document, Graphic *graphic, bool alsoToObjects = true) {
  if (!document || !graphic) return;
  if (GridBatch *batch = GridBatch::openFor(document)) {
    batch->putBack(graphic, alsoToObjects);
  } else {
    document->addToGrid(graphic, alsoToObjects);
  }
}

bool holds(ListOfPoint *list, Point *point) {
  for (uint32_t i = 0; i < list->count(); ++i) {
    if (list->get(int(i)) == point) return true;
  }
  return false;
}

// A page reference is reached through the first edge point in its list. Having none is treated as
// corruption and ends in fatalError, so callers use the result without a null test.
EdgePoint *firstEdgePoint(Box *box) {
  EdgePoint *point = box->edgePoints()->first();
  if (!point) fatalError("Page reference must be connected to a tack");
  return point;
}

// The connection of the list that ties the relation to the edge point.
Connection *connectionAt(ListOfConnection *connections, EdgePoint *point) {
  // A null list counts as empty and gives null. The match is by the edge point's identity, not by
  // its position.
  for (uint32_t i = 0; connections && i < connections->count(); ++i) {
    Connection *connection = connections->get(int(i));
    if (connection && connection->edge_point() == point) return connection;
  }
  return nullptr;
}

// A relation of the cut relation's exact class, joined to nothing yet.
Relation *continuationOf(Relation *relation, ListOfConnection *source,
                         ListOfConnection *destination) {
  // The two connection lists are handed over still empty; addPageBreak fills them afterwards,
  // because a Connection needs an edge point and the edge point needs this relation first.
  VellDesign *design = relation->design();
  VellTypePtr *kind = relation->typePtr();
  // The class handles are compared for identity, so a class derived from one of these four matches
  // none of them and reaches the fatalError below.
  if (kind == &UniqueInheritance::classHandle) {
    return new (design) UniqueInheritance(0, source, destination, nullptr, 0.0, 0.0);
  }
  if (kind == &ExpressAttribute::classHandle) {
    Class_Type *type = static_cast<ExpressAttribute *>(relation)->dicttype();
    return new (design) ExpressAttribute(0, source, destination, nullptr, 0.0, 0.0, type);
  }
  if (kind == &OptionalAttribute::classHandle) {
    Class_Type *type = static_cast<OptionalAttribute *>(relation)->dicttype();
    return new (design) OptionalAttribute(0, source, destination, nullptr, 0.0, 0.0, type);
  }
  if (kind == &Inheritance::classHandle) {
    return new (design) Inheritance(0, source, destination, nullptr, 0.0, 0.0);
  }
  // No value is returned after this call, so the function depends on fatalError not coming back. A
  // new relation class needs its own branch above before it can be cut.
  fatalError("AddPageBreak: unknown relation type encountered");
}

// The label's anchor follows the cut when it lay on what the cut moves away.
void moveLocationTo(Relation *relation, Point *cut, ListOfPoint *moved, Point *anchor) {
  // The old anchor is about to be deleted or given to the continuation, so the relation must not
  // keep pointing at it. A label anchored on the side that stays is left alone, offsets included.
  Point *location = relation->location();
  if (!location || (location != cut && !holds(moved, location))) return;
  relation->location(anchor);
  relation->xoffset(0.0);
  relation->yoffset(0.0);
}

// A page reference's width fits its label between the curved ends of the
// oval.
void fitWidth(Workspace *document, Box *box) {
  // Text can only be measured through a document; without one the box keeps the width it was made
  // with.
  if (!document) return;
  box->width(document->textWidth(box->label().c_str()) + box->height());
}

// The edge points on the box and the segments at them; the segments move
// when the box's width changes the points' positions.
void boxAttachments(Box *box, std::vector<Graphic *> &out) {
  // The output may contain null segments, which takeOut and putBack skip. The vector is appended
  // to, not cleared.
  ListOfEdgePoint *points = box->edgePoints();
  for (uint32_t i = 0; i < points->count(); ++i) {
    EdgePoint *point = points->get(int(i));
    if (!point) continue;
    out.push_back(point);
    ListOfline *lines = point->lines();
    for (uint32_t k = 0; k < lines->count(); ++k) out.push_back(lines->get(int(k)));
  }
}

// The box of the first (or last) edge point of the route other than the
// point given.
Box *boxOnRoute(ListOfPoint *route, Point *except, bool last) {
  // With last set, the loop runs on and each further edge point overwrites the result, so the
  // order of the route decides which box is answered. Null means no edge point was found, or that
  // the chosen one has no box.
  Box *found = nullptr;
  for (uint32_t i = 0; i < route->count(); ++i) {
    Point *point = route->get(int(i));
    if (!point || point == except || !point->isEdgePoint()) continue;
    found = static_cast<EdgePoint *>(point)->the_box();
    if (!last) return found;
  }
  return found;
}

// End points count as edge points here. Passing null for except excludes nothing, which is how
// addPageBreakAtPoint uses it.
EdgePoint *edgePointOnRoute(ListOfPoint *route, Point *except) {
  for (uint32_t i = 0; i < route->count(); ++i) {
    Point *point = route->get(int(i));
    if (point && point != except && point->isEdgePoint()) return static_cast<EdgePoint *>(point);
  }
  return nullptr;
}

// The new owner of a side of a route: its points and every segment at them.
void handOver(ListOfPoint *points, Relation *relation) {
  // The segment leading from the side's first point back to the cut hangs on that point too, so it
  // changes owner with the rest. A segment between two listed points is simply set twice.
  for (uint32_t i = 0; i < points->count(); ++i) {
    Point *point = points->get(int(i));
    if (!point) continue;
    point->relation(relation);
    ListOfline *lines = point->lines();
    for (uint32_t k = 0; k < lines->count(); ++k) {
      if (line *segment = lines->get(int(k))) segment->setRelation(relation);
    }
  }
}

// Every point of the list and every segment at them, each once, segments
// after points.
void routeGraphics(ListOfPoint *points, std::vector<Graphic *> &out) {
  std::vector<Graphic *> segments;
  std::unordered_set<line *> seen;
  for (uint32_t i = 0; i < points->count(); ++i) {
    Point *point = points->get(int(i));
    if (!point) continue;
    out.push_back(point);
    ListOfline *lines = point->lines();
    for (uint32_t k = 0; k < lines->count(); ++k) {
      line *segment = lines->get(int(k));
      if (segment && seen.insert(segment).second) segments.push_back(segment);
    }
  }
  out.insert(out.end(), segments.begin(), segments.end());
}

// Deletes the graphics, which the caller has taken out of the grid and the
// objects list.  A graphic whose cells went stale (a point that followed
// its box through a drag keeps the cells of where it was) could still sit
// in a cell it no longer names, so every cell is swept first: nothing the
// grid lists may dangle.  Segments go before points, each leaving its ends'
// lists as it goes; the tools forget what they remembered of the diagram.
// Within a batch all of it waits for the batch's close.
void discard(Workspace *document, const std::vector<Graphic *> &graphics) {
  std::vector<Graphic *> doomed;
  std::unordered_set<Graphic *> seen;
  for (Graphic *graphic : graphics) {
    if (graphic && seen.insert(graphic).second) doomed.push_back(graphic);
  }
  if (doomed.empty()) return;
  if (!document) {
    std::vector<Graphic *> points;
    for (Graphic *graphic : doomed) {
      if (graphic->isLine()) {
        delete graphic;
      } else {
        points.push_back(graphic);
      }
    }
    for (Graphic *graphic : points) delete graphic;
    return;
  }
  GridBatch batch(document);
  batch.discard(doomed);
}

}  // namespace

// ---- Adding page breaks ----

PageRefThis *findPageRefThis(Box *box, Relation *relation) {
  // Looks for a continuation that already feeds the box with the same kind of relation, so that a
  // further cut can share it instead of making a second reference.
  if (!box || !relation) return nullptr;
  ListOfEdgePoint *points = box->edgePoints();
  for (uint32_t i = 0; i < points->count(); ++i) {
    EdgePoint *point = points->get(int(i));
    Relation *other = point ? point->relation() : nullptr;
    if (!other) continue;
    // The two inheritance classes count as one kind here, while an attribute must match the
    // relation's own class or derive from it.
    const bool sameKind = other->isKindOf(relation->typePtr()) ||
                          (other->isInheritance() && relation->isInheritance());
    if (!sameKind) continue;
    // A continuation arrives at the box from its PageRefThis: that is the
    // relation's source end.
    ListOfConnection *starts = other->source();
    Connection *start = starts ? starts->first() : nullptr;
    EdgePoint *far = start ? start->edge_point() : nullptr;
    Box *target = far ? far->the_box() : nullptr;
    if (target && target->isPageRefThis()) return static_cast<PageRefThis *>(target);
  }
  return nullptr;
}

namespace {

// Where a cut falls: at a bend point of the route, or between two
// neighbouring points where the tool is about to insert one.  The refusals
// are decided on the site before anything is inserted, so that a refused
// click leaves the diagram exactly as it was.
struct CutSite {
  Point *tack = nullptr;  // null: the cut lies between ends[0] and ends[1]
  Point *ends[2] = {nullptr, nullptr};
  Relation *relation = nullptr;

  bool crosses(Point *from, Point *to) const {
    if (tack) return to == tack;
    return (from == ends[0] && to == ends[1]) || (from == ends[1] && to == ends[0]);
  }
};

// The points beyond end i of the site, depth first; forks are not passed
// unless asked to.  Walks with its own set, so the marks of the passes
// around it stay untouched.
void sideOf(const CutSite &site, int i, ListOfPoint *list, bool throughForks) {
  Point *first = site.ends[i];
  if (!first) return;
  std::unordered_set<Point *> seen{first};
  if (site.tack) seen.insert(site.tack);
  list->add(first);
  if (first->isForkedTack() && !throughForks) return;
  std::vector<Point *> stack{first};
  while (!stack.empty()) {
    Point *top = stack.back();
    stack.pop_back();
    ListOfPoint next;
    top->pointNeightbors(&next);
    for (uint32_t k = 0; k < next.count(); ++k) {
      Point *other = next.get(int(k));
      if (!other || seen.count(other) || site.crosses(top, other)) continue;
      seen.insert(other);
      list->add(other);
      if (throughForks || !other->isForkedTack()) stack.push_back(other);
    }
  }
}

}  // namespace

void collectSide(Point *point, int i, ListOfPoint *list) {
  if (!point || !list) return;
  ListOfPoint neighbours;
  point->pointNeightbors(&neighbours);
  CutSite site;
  site.tack = point;
  site.ends[0] = neighbours.get(i);
  sideOf(site, 0, list, false);
}

namespace {

// Whether an edge point of one of the relation's source connections lies
// beyond end i, walking through bends and forks.
bool sourceBeyond(const CutSite &site, int i) {
  ListOfConnection *starts = site.relation->source();
  std::unordered_set<Point *> sources;
  for (uint32_t k = 0; starts && k < starts->count(); ++k) {
    Connection *start = starts->get(int(k));
    if (start && start->edge_point()) sources.insert(start->edge_point());
  }
  if (sources.empty()) return false;
  ListOfPoint reached;
  sideOf(site, i, &reached, true);
  for (uint32_t k = 0; k < reached.count(); ++k) {
    if (sources.count(reached.get(int(k)))) return true;
  }
  return false;
}

// The two sides of a cut, which of them leads to the destination, and the
// end point there; refusal is the message when the cut must not be made.
struct CutPlan {
  ListOfPoint sides[2];
  int destination = 1;
  EndPoint *end = nullptr;
  Box *target = nullptr;
  const char *refusal = nullptr;
};

void planCut(const CutSite &site, CutPlan &plan) {
  sideOf(site, 0, &plan.sides[0], false);
  sideOf(site, 1, &plan.sides[1], false);
  // The source side is where the relation's source lies: a fork next to
  // the cut on the destination side must not make it look like the source
  // side.  Only a route that reaches no source falls back on the end point.
  if (sourceBeyond(site, 0)) {
    plan.destination = 1;
  } else if (sourceBeyond(site, 1)) {
    plan.destination = 0;
  } else {
    bool firstEnds = false;
    for (uint32_t i = 0; i < plan.sides[0].count(); ++i)
      firstEnds = firstEnds || plan.sides[0].get(int(i))->isEndPoint();
    plan.destination = firstEnds ? 0 : 1;
  }
  ListOfPoint &source = plan.sides[1 - plan.destination];
  ListOfPoint &destination = plan.sides[plan.destination];

  bool sourceBroken = false, sourceForks = false;
  for (uint32_t i = 0; i < source.count(); ++i) {
    Point *point = source.get(int(i));
    if (point->isEndPoint()) {
      plan.refusal = kTwoEnds;
      return;
    }
    if (point->isEdgePoint()) {
      Box *box = static_cast<EdgePoint *>(point)->the_box();
      if (box && box->isPageRefBox()) sourceBroken = true;
    }
    if (point->isForkedTack()) sourceForks = true;
  }
  if (sourceBroken && !sourceForks) {
    plan.refusal = kAlreadyBroken;
    return;
  }

  for (uint32_t i = 0; i < destination.count(); ++i) {
    Point *point = destination.get(int(i));
    if (point->isForkedTack() || (point->isEndPoint() && plan.end)) {
      plan.refusal = kForkBefore;
      return;
    }
    if (point->isEndPoint()) {
      plan.end = static_cast<EndPoint *>(point);
      plan.target = plan.end->the_box();
      if (plan.target && plan.target->isPageRefBox()) {
        plan.refusal = kAlreadyBroken;
        return;
      }
    } else if (point->isEdgePoint()) {
      plan.refusal = kAlreadyBroken;
      return;
    }
  }
  if (!plan.end) plan.refusal = kNoEnd;
}

// Tells the refusal of a cut between the two points, which the tool is
// about to make by inserting a bend point there; true when it refused.
bool refusesBetween(Point *a, Point *b) {
  CutSite site;
  site.ends[0] = a;
  site.ends[1] = b;
  site.relation = a->relation();
  if (!site.relation) return true;
  CutPlan plan;
  planCut(site, plan);
  if (!plan.refusal) return false;
  tell(plan.refusal);
  return true;
}

}  // namespace

int addPageBreak(SingleTack *tack, View *) {
  if (!tack) return 0;
  Relation *relation = tack->relation();
  if (!relation) return 0;
  CutSite site;
  site.tack = tack;
  site.ends[0] = tack->neighbor1();
  site.ends[1] = tack->neighbor2();
  site.relation = relation;
  if (!site.ends[0] || !site.ends[1]) return 0;
  CutPlan plan;
  planCut(site, plan);
  if (plan.refusal) {
    tell(plan.refusal);
    return 0;
  }
  ListOfPoint *destination = &plan.sides[plan.destination];
  Point *inner = site.ends[plan.destination];
  Point *outer = site.ends[1 - plan.destination];
  line *innerSegment = tack->findLine(inner);
  line *outerSegment = tack->findLine(outer);
  EndPoint *end = plan.end;
  Box *target = plan.target;
  Connection *arrival = connectionAt(relation->destination(), end);
  if (!arrival) fatalError("addPageBreak: internal corruption 1\n");

  Workspace *document = tack->workspace();
  VellDesign *design = tack->design();
  for (Graphic *graphic :
       std::vector<Graphic *>{tack, relation, inner, outer, innerSegment, outerSegment}) {
    takeOut(document, graphic);
  }
  const double x = tack->xloc(), y = tack->yloc();
  PageRefOther *cut = new (design) PageRefOther(0, x, y, kReferenceWidth, kReferenceHeight);

  PageRefThis *continuation = findPageRefThis(target, relation);
  Relation *rest = nullptr;
  ListOfConnection *restSource = nullptr, *restDestination = nullptr;
  // A reused reference may grow, moving the points on it with their
  // segments: they leave the grid with it.
  std::vector<Graphic *> reusedAttachments;
  if (continuation) {
    takeOut(document, continuation);
    boxAttachments(continuation, reusedAttachments);
    for (Graphic *graphic : reusedAttachments) takeOut(document, graphic);
  } else {
    ListOfPageRefOther *others = new (design) ListOfPageRefOther();
    continuation = new (design) PageRefThis(0, x, y + kContinuationDrop, kReferenceWidth,
                                            kReferenceHeight, highestReferenceNumber() + 1, others);
    restSource = new (design) ListOfConnection();
    restDestination = new (design) ListOfConnection();
    rest = continuationOf(relation, restSource, restDestination);
  }
  if (!continuation->others()) continuation->others(new (design) ListOfPageRefOther());
  continuation->others()->add(cut);

  const bool inheritance = relation->isInheritance();
  const int cutSide = inheritance ? TOP : RIGHT;
  const int continuationSide = inheritance ? BOTTOM : LEFT;
  EdgePoint *cutPoint = new (design) EdgePoint(0, relation, outer, cutSide, 0.5, cut);
  EdgePoint *restPoint = nullptr;
  if (rest) {
    restPoint = new (design) EdgePoint(0, rest, inner, continuationSide, 0.5, continuation);
    restSource->add(new (design) Connection(restPoint));
    restDestination->add(new (design) Connection(end));
    restPoint->setWorkspace(document);
    rest->setWorkspace(document);
  }
  cut->setWorkspace(document);
  continuation->setWorkspace(document);
  cutPoint->setWorkspace(document);

  outer->replaceNeighbor(tack, cutPoint);
  if (outerSegment) outerSegment->replaceEnd(tack, cutPoint);
  if (rest) {
    handOver(destination, rest);
    inner->replaceNeighbor(tack, restPoint);
    if (innerSegment) innerSegment->replaceEnd(tack, restPoint);
  }
  Connection *held = connectionAt(relation->destination(), end);
  if (!held) fatalError("AddPageBreak: internal corruption 2\n");
  held->edge_point(cutPoint);
  moveLocationTo(relation, tack, destination, cutPoint);
  if (!rest) {
    // The old route to the destination box goes: the reused reference
    // carries the line from here on.
    GridBatch batch(document);
    std::vector<Graphic *> doomed;
    routeGraphics(destination, doomed);
    for (Graphic *graphic : doomed) takeOut(document, graphic);
    for (uint32_t i = 0; i < destination->count(); ++i) {
      Point *point = destination->get(int(i));
      if (point->isEdgePoint()) static_cast<EdgePoint *>(point)->detach();
    }
    doomed.push_back(tack);
    discard(document, doomed);
  } else {
    discard(document, {tack});
  }

  fitWidth(document, continuation);
  fitWidth(document, cut);

  for (Graphic *graphic :
       std::vector<Graphic *>{continuation, cut, cutPoint, relation, outer, outerSegment}) {
    putBack(document, graphic);
  }
  for (Graphic *graphic : reusedAttachments) putBack(document, graphic);
  if (rest) {
    for (Graphic *graphic : std::vector<Graphic *>{restPoint, rest, inner, innerSegment}) {
      putBack(document, graphic);
    }
  }
  return 1;
}

void addPageBreakAtPoint(ForkedTack *fork, View *view) {
  if (!fork) return;
  ListOfPoint start;
  fork->pointNeightbors(&start);
  for (uint32_t i = 0; i < start.count(); ++i) {
    ListOfPoint side;
    collectSide(fork, int(i), &side);
    EdgePoint *first = edgePointOnRoute(&side, nullptr);
    if (!first) continue;
    Relation *relation = first->relation();
    Connection *connection = first->connection();
    if (!relation || (connection && connectionAt(relation->source(), first) == connection)) {
      continue;
    }
    ListOfPoint current;
    fork->pointNeightbors(&current);
    Point *neighbour = current.get(int(i));
    if (!neighbour || refusesBetween(fork, neighbour)) continue;
    SingleTack *tack = createSingleTack(fork, (fork->xloc() + neighbour->xloc()) / 2,
                                        (fork->yloc() + neighbour->yloc()) / 2, neighbour);
    addPageBreak(tack, view);
  }
}

int addPageBreakAt(Graphic *hit, double x, double y, View *view) {
  if (!hit) return 0;
  Workspace *document = hit->workspace();
  BusyScope busy;
  int split = 0;
  if (hit->isLine()) {
    line *segment = static_cast<line *>(hit);
    if (segment->end1() && segment->end2() && !refusesBetween(segment->end1(), segment->end2())) {
      split = addPageBreak(createSingleTack(segment->end1(), x, y, segment->end2()), view);
    }
  } else if (hit->isSingleTack()) {
    SingleTack *tack = static_cast<SingleTack *>(hit);
    Relation *relation = tack->relation();
    if (!relation || relation->location() != tack) split = addPageBreak(tack, view);
  } else if (hit->isForkedTack()) {
    addPageBreakAtPoint(static_cast<ForkedTack *>(hit), view);
    split = 1;
  }
  if (split && document) document->redrawAllViews();
  return split;
}

// ---- Removing page breaks and deleting ----

void removePageBreak(PageRefOther *reference, ListOfGraphic *list) {
  if (!reference) return;
  PageRefThis *target = reference->thisBox();
  // A reference whose counterpart was never attached has nothing to join.
  if (!target) return;
  ListOfPageRefOther *others = target->others();
  const uint32_t count = others ? others->count() : 0;
  if (count == 0) fatalError("removePageBreak: page ref has NO connectd values\n");
  // Joining for a reference the counterpart does not list would delete a
  // counterpart that others still refer to.
  if (others->find(reference) == -1) return;

  Workspace *document = reference->workspace();
  VellDesign *design = reference->design();
  EdgePoint *cutPoint = firstEdgePoint(reference);
  Relation *relation = cutPoint->relation();
  Point *outer = cutPoint->neighbor();
  line *outerSegment = cutPoint->findLine(outer);
  EdgePoint *restPoint = firstEdgePoint(target);
  Relation *rest = restPoint->relation();
  Point *inner = restPoint->neighbor();
  line *innerSegment = restPoint->findLine(inner);
  if (!relation || !outer) return;

  ListOfPoint route;
  restPoint->collectRoute(&route);

  if (count < 2) {
    ListOfConnection *restEnds = rest ? rest->destination() : nullptr;
    Connection *restEnd = restEnds ? restEnds->first() : nullptr;
    EdgePoint *end = restEnd ? restEnd->edge_point() : nullptr;
    ListOfConnection *restStarts = rest ? rest->source() : nullptr;
    Connection *restStart = restStarts ? restStarts->first() : nullptr;
    {
      // Every point of the continuation leaves the grid and comes back: one
      // batch for the whole line.
      GridBatch batch(document);
      std::vector<Graphic *> changed{cutPoint, reference, restPoint,    target,       rest,
                                     outer,    inner,     outerSegment, innerSegment, relation};
      routeGraphics(&route, changed);
      for (Graphic *graphic : changed) takeOut(document, graphic);

      SingleTack *near =
          new (design) SingleTack(0, relation, cutPoint->xloc(), cutPoint->yloc(), outer, nullptr);
      SingleTack *far =
          new (design) SingleTack(0, relation, restPoint->xloc(), restPoint->yloc(), inner, near);
      near->neighbor2(far);
      line *bridge = new (design) line(relation, near, far);
      near->setWorkspace(document);
      far->setWorkspace(document);
      bridge->setWorkspace(document);

      if (outerSegment) outerSegment->replaceEnd(cutPoint, near);
      if (innerSegment) innerSegment->replaceEnd(restPoint, far);
      handOver(&route, relation);
      Connection *held = connectionAt(relation->destination(), cutPoint);
      if (held && end) held->edge_point(end);
      if (relation->location() == cutPoint) relation->location(near);
      outer->replaceNeighbor(cutPoint, near);
      if (inner) inner->replaceNeighbor(restPoint, far);
      if (list) {
        for (Graphic *graphic :
             std::vector<Graphic *>{cutPoint, reference, restPoint, target, rest}) {
          list->removeAll(graphic);
        }
        list->add(bridge);
        list->add(far);
      }

      const std::vector<Graphic *> gone{reference, cutPoint, target, restPoint, rest};
      std::vector<Graphic *> survivors;
      for (Graphic *graphic : changed) {
        bool going = false;
        for (Graphic *other : gone) going = going || other == graphic;
        if (!going) survivors.push_back(graphic);
      }
      cutPoint->detach();
      restPoint->detach();
      discard(document, gone);
      for (Graphic *graphic : survivors) putBack(document, graphic);
      for (Graphic *graphic : std::vector<Graphic *>{near, far, bridge}) putBack(document, graphic);
    }
    // The lists of the continuation go after the graphics that name them.
    delete others;
    delete restStart;
    delete restEnd;
    delete restStarts;
    delete restEnds;
    return;
  }

  // Other references still lead to the continuation: only this side is
  // undone, and the relation goes straight to the destination box.
  Box *box = boxOnRoute(&route, restPoint, true);
  for (Graphic *graphic :
       std::vector<Graphic *>{cutPoint, reference, outer, outerSegment, relation, target}) {
    takeOut(document, graphic);
  }
  SingleTack *near =
      new (design) SingleTack(0, relation, cutPoint->xloc(), cutPoint->yloc(), outer, nullptr);
  EndPoint *end = new (design) EndPoint(0, relation, near, BOTTOM, 0.0, box);
  near->neighbor2(end);
  line *bridge = new (design) line(relation, near, end);
  near->setWorkspace(document);
  end->setWorkspace(document);
  bridge->setWorkspace(document);

  if (Connection *held = connectionAt(relation->destination(), cutPoint)) held->edge_point(end);
  if (relation->location() == cutPoint) relation->location(near);
  outer->replaceNeighbor(cutPoint, near);
  if (outerSegment) outerSegment->replaceEnd(cutPoint, near);
  others->removeAll(reference);
  if (list) {
    list->removeAll(cutPoint);
    list->removeAll(reference);
    list->add(bridge);
    list->add(end);
  }
  cutPoint->detach();
  discard(document, {reference, cutPoint});

  for (Graphic *graphic :
       std::vector<Graphic *>{relation, outer, outerSegment, target, near, end, bridge}) {
    putBack(document, graphic);
  }
}

void deleteBendPoint(SingleTack *tack) {
  if (!tack) return;
  Workspace *document = tack->workspace();
  Point *first = tack->neighbor1();
  Point *second = tack->neighbor2();
  if (!first || !second) return;
  line *kept = tack->findLine(first);
  line *dropped = tack->findLine(second);
  Relation *relation = tack->relation();
  if (relation && relation->location() == tack) {
    takeOut(document, relation, false);
    relation->location(first);
    putBack(document, relation, false);
  }
  for (Graphic *graphic : std::vector<Graphic *>{first, second, kept, dropped, tack}) {
    takeOut(document, graphic);
  }
  if (kept) {
    kept->replaceEnd(tack, second);
  } else {
    kept = new (tack->design()) line(relation, first, second);
    kept->setWorkspace(document);
  }
  if (dropped) {
    dropped->replaceEnd(tack, nullptr);
    dropped->replaceEnd(second, nullptr);
  }
  first->replaceNeighbor(tack, second);
  second->replaceNeighbor(tack, first);
  for (Graphic *graphic : std::vector<Graphic *>{kept, first, second}) putBack(document, graphic);
  discard(document, {tack, dropped});
}

void deleteAndYank(PageRefOther *reference, View *view) {
  if (!reference) return;
  PageRefThis *target = reference->thisBox();
  if (!target) return;
  Workspace *document = reference->workspace();
  EdgePoint *cutPoint = firstEdgePoint(reference);
  const double x0 = cutPoint->xloc(), y0 = cutPoint->yloc();
  ListOfPoint route;
  cutPoint->collectRoute(&route);
  EdgePoint *start = edgePointOnRoute(&route, cutPoint);
  Box *origin = start ? start->the_box() : nullptr;

  EdgePoint *restPoint = firstEdgePoint(target);
  ListOfPoint restRoute;
  restPoint->collectRoute(&restRoute);
  Box *box = boxOnRoute(&restRoute, restPoint, true);
  if (!box) {
    removePageBreak(reference, nullptr);
    return;
  }

  ListOfGraphic moved;
  box->collect(&moved, 5);
  if (origin && moved.contains(origin)) {
    removePageBreak(reference, nullptr);
    return;
  }
  const double dx = x0 - box->xloc() - box->width() / 2;
  const double dy = y0 - box->yloc() + kYankDrop;
  removePageBreak(reference, &moved);

  const uint32_t count = moved.count();
  {
    // The moved subtree takes the whole continuation along: it leaves the
    // grid and comes back in one batch.
    GridBatch batch(document);
    {
      GraphicWalk walk(document);
      for (uint32_t i = 0; i < count; ++i) {
        if (Graphic *graphic = moved.get(int(i))) graphic->mark();
      }
      for (uint32_t i = 0; i < moved.count(); ++i) {
        Graphic *graphic = moved.get(int(i));
        if (!graphic) continue;
        takeOut(document, graphic);
        addRelatedForDrag(graphic, &moved);
      }
    }
    // The points on the moved boxes follow them by themselves; they leave
    // the grid too, so that they are listed where they come to lie.
    std::vector<Graphic *> riders;
    for (uint32_t i = 0; i < count; ++i) {
      Graphic *graphic = moved.get(int(i));
      if (graphic && graphic->isBox()) boxAttachments(static_cast<Box *>(graphic), riders);
    }
    for (Graphic *graphic : riders) takeOut(document, graphic);
    for (uint32_t i = 0; i < count; ++i) {
      Graphic *graphic = moved.get(int(i));
      if (graphic && (graphic->isTack() || graphic->isBox())) graphic->move(dx, dy);
    }
    for (uint32_t i = 0; i < moved.count(); ++i) putBack(document, moved.get(int(i)));
    for (Graphic *graphic : riders) putBack(document, graphic);
  }

  if (document) {
    ListOfGraphic *objects = document->objects();
    for (uint32_t i = 0; objects && i < objects->count(); ++i) {
      if (Graphic *graphic = objects->get(int(i))) graphic->setSelected(0);
    }
    ListOfBookmark *marks = document->bookmarks();
    for (uint32_t i = 0; marks && i < marks->count(); ++i) {
      if (Bookmark *mark = marks->get(int(i))) mark->setSelected(0);
    }
  }
  if (view) {
    BusyScope busy(moved.count() > kBusySelection);
    view->toggleSelection(&moved);
  }

  // The joined line runs from the source through the cut straight to the
  // moved box: every other bend point goes.
  if (!start) return;
  ListOfPoint joined;
  start->collectRoute(&joined);
  GridBatch batch(document);
  bool keptOne = false;
  for (uint32_t i = 0; i < joined.count(); ++i) {
    Point *point = joined.get(int(i));
    if (!point || !point->isSingleTack()) continue;
    if (!keptOne && point->xloc() == x0 && point->yloc() == y0) {
      keptOne = true;
      continue;
    }
    deleteBendPoint(static_cast<SingleTack *>(point));
  }
}

// ---- The delete tool's menus ----

void deletePageReferenceChosen(void *pageRefThis, int index, View *view) {
  // The pointer must really be a PageRefThis, as the cast checks nothing. The index is a position
  // in its list of cuts, and one that yields no reference changes nothing.
  PageRefThis *target = static_cast<PageRefThis *>(pageRefThis);
  if (!target || index < 0) return;
  // Fetched before the removal, because the continuation is deleted along with its last cut.
  Workspace *document = view ? view->document() : target->workspace();
  ListOfPageRefOther *others = target->others();
  PageRefOther *reference = others ? others->get(index) : nullptr;
  if (!reference) return;
  removePageBreak(reference, nullptr);
  if (document) document->redrawAllViews();
}

void deleteMethodChosen(void *pageRefOther, int index, View *view) {
  PageRefOther *reference = static_cast<PageRefOther *>(pageRefOther);
  if (!reference) return;
  Workspace *document = view ? view->document() : reference->workspace();
  // Choice 0 joins the line where it lies, choice 1 also pulls the destination boxes back to the
  // cut, and any other index returns without a redraw.
  if (index == 0) {
    removePageBreak(reference, nullptr);
  } else if (index == 1) {
    BusyScope busy;
    deleteAndYank(reference, view);
  } else {
    return;
  }
  if (document) document->redrawAllViews();
}
