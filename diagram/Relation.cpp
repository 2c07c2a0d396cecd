// Relations: line styles, labels and their anchor, the attribute label built
// from the EXPRESS dictionary, and which end of a relation faces away from
// a box.
#include "diagram/Relation.h"

#include <cstdio>

#include "diagram/DiagramHelpers.h"
#include "diagram/GraphicGrid.h"
#include "diagram/Point.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"

namespace {

// A bound is written when it is an integer literal; a missing lower bound
// reads as 0 and any other upper bound as "?".
std::string bound(Class_Expression *expression, const char *otherwise) {
  auto *literal = dynamic_cast<Class_Integer_Literal *>(expression);
  if (!literal) return otherwise;
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(literal->intdata()));
  return text;
}

const char *aggregateLetter(Class_Aggregate_Type *type) {
  if (dynamic_cast<Class_Array_Type *>(type)) return "A";
  if (dynamic_cast<Class_Set_Type *>(type)) return "S";
  if (dynamic_cast<Class_Bag_Type *>(type)) return "B";
  if (dynamic_cast<Class_List_Type *>(type)) return "L";
  return "";
}

bool holds(ListOfConnection *connections, Box *box) {
  if (!connections || !box) return false;
  for (uint32_t i = 0; i < connections->count(); ++i) {
    Connection *connection = connections->get(int(i));
    EdgePoint *point = connection ? connection->edge_point() : nullptr;
    if (point && point->the_box() == box) return true;
  }
  return false;
}

uint32_t countOf(ListOfConnection *connections) { return connections ? connections->count() : 0; }

}  // namespace

std::string aggregateSuffix(Class_Type *type) {
  std::string text;
  // A type that names itself again would never end.
  for (int depth = 0; depth < 64; ++depth) {
    auto *aggregate = dynamic_cast<Class_Aggregate_Type *>(type);
    if (!aggregate) break;
    text += " ";
    text += aggregateLetter(aggregate);
    text += "[" + bound(aggregate->lower(), "0") + ":" + bound(aggregate->upper(), "?") + "]";
    type = aggregate->base_type();
    auto *next = dynamic_cast<Class_Aggregate_Type *>(type);
    const char *name = next ? next->symbol_name() : nullptr;
    if (!next || (name && *name)) break;
  }
  return text;
}

// ---- Relation ----

int Relation::lineStyle() { return 0; }
std::string Relation::label() { return std::string(); }

// The offset is kept relative to the anchor point, so the label follows the
// point when the point moves.
void Relation::moveLabel(double x, double y) {
  Point *anchor = location();
  if (!anchor) return;
  xoffset(x - anchor->xloc());
  yoffset(y - anchor->yloc());
}

ListOfConnection *Relation::otherEnds(Box *box) {
  if (countOf(destination()) < countOf(source())) {
    return holds(destination(), box) ? source() : destination();
  }
  return holds(source(), box) ? destination() : source();
}

// ---- Attributes ----

std::string ExpressAttribute::label() { return labelText_; }

void ExpressAttribute::setWorkspace(Workspace *workspace) {
  Relation::setWorkspace(workspace);
  labelText_ = makeLabel();
}

// Reads like "(DER)parts L[1:?] S[0:3]": the markers of a redeclared,
// derived or inverse attribute, its name, and the anonymous aggregate levels
// of its type.
std::string ExpressAttribute::makeLabel() {
  ListOfConnection *sources = source();
  auto *first = dynamic_cast<AttributeConnection *>(sources ? sources->first() : nullptr);
  Class_Variable *attribute = first ? first->dictattr() : nullptr;
  if (!attribute) return std::string();
  std::string text;
  EdgePoint *point = first->edge_point();
  auto *entityBox = dynamic_cast<EntityBox *>(point ? point->the_box() : nullptr);
  Class_Entity *entity = entityBox ? entityBox->dictentity() : nullptr;
  ListOfClass_Variable *redeclared = entity ? entity->redeclared_atts() : nullptr;
  if (redeclared && redeclared->contains(attribute)) text += "(RT)";
  if (attribute->initializer()) text += "(DER)";
  if (dynamic_cast<Class_Inverse *>(attribute)) text += "(INV)";
  if (const char *name = attribute->symbol_name()) text += name;
  return text + aggregateSuffix(dicttype());
}

int OptionalAttribute::lineStyle() { return 2; }

// ---- Inheritance ----

int Inheritance::lineStyle() { return 1; }

// A plain subtype line carries no label, so an anchor point loaded with it
// is dropped; a unique one keeps it for its "1".
void Inheritance::setWorkspace(Workspace *workspace) {
  Relation::setWorkspace(workspace);
  if (typePtr() == &Inheritance::classHandle && location()) location(nullptr);
}

std::string UniqueInheritance::label() { return "1"; }

// ---- Drawing ----

namespace {

// The leader from the anchor point to the label and two short strokes
// along the label's top and left side.
void drawLeader(View *view, Relation *relation, int style, int colour) {
  Point *anchor = relation->location();
  const double ax = anchor->xloc() + relation->xoffset();
  const double ay = anchor->yloc() + relation->yoffset();
  view->drawLine(style, colour, false, anchor->xloc(), anchor->yloc(), ax, ay);
  view->drawLine(style, colour, false, ax, ay, ax + 30, ay);
  view->drawLine(style, colour, false, ax, ay, ax, ay + 10);
}

}  // namespace

// The line itself is drawn by its segments; the relation draws its label,
// except while the anchor is being dragged, when the outline stands for it.
void Relation::draw(View *view) {
  Point *anchor = location();
  if (!view || !anchor || anchor->isSelectedIn(view)) return;
  if (view->drawsRelationText()) {
    view->drawTextAt(mycolor(), anchor->xloc() + xoffset(), anchor->yloc() + yoffset(),
                     label().c_str());
  }
  if (isSelected()) drawLeader(view, this, 3, 1);
}

void Relation::drawOutline(View *view) {
  if (view && location()) drawLeader(view, this, 5, 0);
}

void Relation::redraw(View *view) {
  draw(view);
  ListOfConnection *sources = source();
  Connection *first = sources ? sources->first() : nullptr;
  EdgePoint *start = first ? first->edge_point() : nullptr;
  if (!view || !start) return;
  ListOfPoint route;
  start->collectRoute(&route);
  for (uint32_t i = 0; i < route.count(); ++i) {
    if (Point *point = route.get(int(i))) point->draw(view);
  }
}

// ---- Label extent ----

namespace {

// The label's text measured in the document's font; 0 without a document.
void measure(Relation *relation, const std::string &text, double &w, double &h) {
  Workspace *document = relation->workspace();
  w = document && !text.empty() ? document->textWidth(text.c_str()) : 0.0;
  h = document && !text.empty() ? document->textHeight(text.c_str()) : 0.0;
}

constexpr double kCellSize = 200.0;

}  // namespace

// With room for the leader strokes round the text.
double Relation::labelWidth() {
  const std::string text = label();
  double w, h;
  measure(this, text, w, h);
  return text.empty() ? 0.0 : w + 30;
}

double Relation::labelHeight() {
  const std::string text = label();
  double w, h;
  measure(this, text, w, h);
  return text.empty() ? 0.0 : h + 20;
}

bool Relation::bounds(double &x, double &y, double &w, double &h) {
  Point *anchor = location();
  if (!anchor) return false;
  x = anchor->xloc() + xoffset();
  y = anchor->yloc() + yoffset();
  measure(this, label(), w, h);
  return true;
}

void Relation::gridCells(ListOfInteger *columns, ListOfInteger *rows) {
  if (!columns || !rows || !location() || label().empty()) return;
  double x, y, w, h;
  bounds(x, y, w, h);
  const int lastColumn = GraphicGrid::boundedIndex(floorToInt((x + w) / kCellSize));
  const int lastRow = GraphicGrid::boundedIndex(floorToInt((y + h) / kCellSize));
  for (int c = GraphicGrid::boundedIndex(floorToInt(x / kCellSize)); c <= lastColumn; ++c) {
    for (int r = GraphicGrid::boundedIndex(floorToInt(y / kCellSize)); r <= lastRow; ++r) {
      columns->add(c);
      rows->add(r);
    }
  }
}

// ---- The route between two ends ----

namespace {

void addOnce(ListOfGraphic *list, Graphic *graphic) {
  if (!graphic || graphic->isMarked()) return;
  graphic->mark();
  list->add(graphic);
}

// Walks from the edge point through its bend points, adding each with the
// segment that reaches it; `last` and `at` end as the last two points.
void walkBends(EdgePoint *start, ListOfGraphic *list, Point *&last, Point *&at) {
  last = start;
  at = start ? start->neighbor() : nullptr;
  RouteMarks seen;
  while (at && at->isSingleTack()) {
    // A corrupt route that closes on itself is walked once round.
    if (!seen.reach(at)) break;
    addOnce(list, last->findLine(at));
    addOnce(list, at);
    SingleTack *tack = static_cast<SingleTack *>(at);
    Point *next = tack->neighbor1() != last ? tack->neighbor1() : tack->neighbor2();
    last = at;
    at = next;
  }
}

}  // namespace

void Relation::addRouteBetween(Connection *a, Connection *b, ListOfGraphic *list) {
  if (!list) return;
  EdgePoint *fromA = a ? a->edge_point() : nullptr;
  EdgePoint *fromB = b ? b->edge_point() : nullptr;
  addOnce(list, fromA);
  addOnce(list, fromB);
  if (!fromA) return;
  Point *last = nullptr, *at = nullptr;
  walkBends(fromA, list, last, at);
  if (!at) return;
  if (!at->isForkedTack()) {
    addOnce(list, last->findLine(at));
    return;
  }
  // At a fork the branch of b is walked too, up to the fork.
  addOnce(list, at);
  if (!fromB) return;
  walkBends(fromB, list, last, at);
  if (at && at->isForkedTack()) addOnce(list, last->findLine(at));
}
