// Boxes: geometry and hit tests, the text and frame of every kind, and the
// list of edge points that sit on a box's sides.
#include "diagram/Box.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "diagram/DiagramHelpers.h"
#include "diagram/GraphicGrid.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"

namespace {

// Spatial-grid cells are this many diagram units square.
constexpr double kCellSize = 200.0;
// Bounds reach this far beyond the frame, so that a thick or highlighted
// frame is repainted with the box.
constexpr double kBoundsMargin = 3.0;
// Enumeration and select boxes carry a bar this far inside one side.
constexpr double kBarInset = 10.0;

// Changed only by raiseHighestReferenceNumber, and only upwards: after a page reference numbered
// 7, one numbered 3 leaves 7 in place.
int highestReference = 0;

// Turns null into an empty string, because constructing a std::string from a null pointer is
// undefined. The label code can then test for empty alone.
std::string text(const char *value) { return value ? std::string(value) : std::string(); }

std::string symbolName(Class_Symbol *symbol) {
  return symbol ? text(symbol->symbol_name()) : std::string();
}

}  // namespace

int highestReferenceNumber() { return highestReference; }

void raiseHighestReferenceNumber(int number) {
  if (number > highestReference) highestReference = number;
}

// ---- Geometry, common to every kind ----

bool Box::contains(double x, double y) {
  // The frame itself counts as part of the box, unlike in pointInRect, which excludes the border.
  // A box at x 10 with width 20 still contains x 30.
  return xloc() <= x && x <= xloc() + width() && yloc() <= y && y <= yloc() + height();
}

bool Box::insideRect(double x, double y, double w, double h) {
  const double left = xloc(), top = yloc(), right = xloc() + width(), bottom = yloc() + height();
  // All four corners must be strictly inside, so a box that touches the rectangle's border from
  // within is not counted.
  return pointInRect(left, top, x, y, w, h) && pointInRect(right, top, x, y, w, h) &&
         pointInRect(left, bottom, x, y, w, h) && pointInRect(right, bottom, x, y, w, h);
}

void Box::move(double dx, double dy) {
  xloc(xloc() + dx);
  yloc(yloc() + dy);
}

void Box::center(double &x, double &y) {
  x = xloc() + width() / 2;
  y = yloc() + height() / 2;
}

bool Box::bounds(double &x, double &y, double &w, double &h) {
  x = xloc() - kBoundsMargin;
  y = yloc() - kBoundsMargin;
  // Twice the margin, because the origin has already moved out by one: x 100 and width 50 become x
  // 97 and width 56, which ends at 153.
  w = width() + 2 * kBoundsMargin;
  h = height() + 2 * kBoundsMargin;
  return true;
}

// One cell more to the left and above than the bounds touch: the end circles
// and labels of the lines leaving the box reach past its frame.
void Box::gridCells(ListOfInteger *columns, ListOfInteger *rows) {
  // The two lists run in parallel: entry i of columns and entry i of rows together name one cell,
  // so they must be filled in step.
  if (!columns || !rows) return;
  double x, y, w, h;
  bounds(x, y, w, h);
  // Floor, not a cast, keeps negative coordinates in the right cell: -50 / 200 - 1 is -1.25 and
  // gives -2. For a box at x 450 with width 100 the bounds run from 447 to 553, which gives
  // columns 1 to 2.
  const int firstColumn = GraphicGrid::boundedIndex(floorToInt(x / kCellSize - 1));
  const int lastColumn = GraphicGrid::boundedIndex(floorToInt((x + w) / kCellSize));
  const int firstRow = GraphicGrid::boundedIndex(floorToInt(y / kCellSize - 1));
  const int lastRow = GraphicGrid::boundedIndex(floorToInt((y + h) / kCellSize));
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      columns->add(c);
      rows->add(r);
    }
  }
}

void Box::addEdgePoint(EdgePoint *point) {
  if (point) edgePoints_.add(point);
}

// The caller owns the new list object. Connections follow edge-point order and are not tested
// before they are added, so readers check each entry for null, as collectSubtree does.
std::unique_ptr<ListOfConnection> Box::connections() {
  auto list = std::make_unique<ListOfConnection>();
  for (uint32_t i = 0; i < edgePoints_.count(); ++i) {
    if (EdgePoint *point = edgePoints_.get(int(i))) list->add(point->connection());
  }
  return list;
}

// ---- Texts and frames of the kinds ----

// A kind whose dictionary object is missing shows the generic text, so that
// a broken reference stays visible in the diagram.

std::string EntityBox::label() {
  Class_Entity *entity = dictentity();
  if (!entity) return Box::label();
  // Only the exact value 1 marks an entity as abstract; an abstract entity shape reads
  // "(ABS)shape". stripNamePrefix removes this prefix again where the bare name is wanted.
  std::string result = entity->entabstract() == 1 ? "(ABS)" : "";
  return result + symbolName(entity);
}

std::string DefinedType::label() { return dicttype() ? symbolName(dicttype()) : Box::label(); }
int DefinedType::lineStyle() { return 2; }

std::string EnumerationType::label() {
  return dictenumeration() ? symbolName(dictenumeration()) : Box::label();
}
int EnumerationType::lineStyle() { return 2; }
bool EnumerationType::rightBar() { return true; }

std::string SelectType::label() { return dictselect() ? symbolName(dictselect()) : Box::label(); }
int SelectType::lineStyle() { return 2; }
// Enumerations and selects share line style 2, so the side of the bar is what tells their frames
// apart.
bool SelectType::leftBar() { return true; }

// A simple type shows the word its dictionary class is named after:
// Class_String_Type shows String.
std::string PrimitiveBox::label() {
  Class_Type *type = dictprimitive();
  if (!type) return Box::label();
  const std::string name = text(type->className());
  // In Class_String_Type the underscores are at 5 and 12, so the label is the 6 characters from
  // position 6. A class name without any underscore gives an empty label, and one with a single
  // underscore gives everything after it.
  const size_t first = name.find('_');
  if (first == std::string::npos) return std::string();
  const size_t second = name.find('_', first + 1);
  return name.substr(first + 1,
                     second == std::string::npos ? std::string::npos : second - first - 1);
}
bool PrimitiveBox::rightBar() { return true; }

std::string SchemaBox::label() {
  std::fputs("-----------------------\nSchemaBox not implemented\n", stderr);
  return "SCHEMA BOX";
}

std::string InterschemaRefBox::label() {
  const std::string schema = text(otherschemaname());
  const std::string entity = text(otherentityname());
  const std::string alias = text(newname());
  // An alias is shown only when it differs from the entity's own name. For entity point in schema
  // geometry, the alias pt gives "pt", while the alias point, or none, gives "geometry.point".
  if (!alias.empty() && alias != entity) return alias;
  if (!schema.empty()) return schema + "." + entity;
  return entity.empty() ? "Unknown" : entity;
}

int InterschemaRefBox::frameStyle() { return 0; }
// Affects the outer frame only: InterschemaRefBox::draw passes this to drawRect, but draws the
// oval with a fixed style 0.
int ReferenceInterschemaRefBox::frameStyle() { return 2; }

// ---- Drawing ----

void Box::draw(View *view) {
  if (!view) return;
  const double x = xloc(), y = yloc(), w = width(), h = height();
  const int colour = mycolor(), style = lineStyle();
  view->eraseRect(x, y, w, h);
  view->drawRect(style, colour, isSelected(), x, y, w, h);
  double textX = x, textWidth = w;
  if (rightBar()) {
    view->drawLine(style, colour, false, x + w - kBarInset, y, x + w - kBarInset, y + h);
    textWidth -= kBarInset;
  }
  if (leftBar()) {
    view->drawLine(style, colour, false, x + kBarInset, y, x + kBarInset, y + h);
    textX += kBarInset;
    textWidth -= kBarInset;
  }
  // A label too small to draw is not even made.
  if (view->drawsBoxText()) view->drawText(colour, textX, y, textWidth, h, label().c_str());
}

void Box::redraw(View *view) { draw(view); }

void Box::drawOutline(View *view) {
  if (view) view->drawRect(5, 0, false, xloc(), yloc(), width(), height());
}

void PrimitiveBox::draw(View *view) {
  // With primitives hidden, not even the erase happens, so whatever lies beneath stays visible.
  // contains and gridCells do not consult this setting.
  if (view && !view->hidePrimitives()) Box::draw(view);
}

void SchemaBox::draw(View *view) {
  if (!view) return;
  Box::draw(view);
  // Its label writes the notice each time it is drawn, also when the label
  // itself is too small to show.
  if (!view->drawsBoxText()) label();
  view->drawRect(lineStyle(), mycolor(), isSelected(), xloc(), yloc(), width(), height() / 2);
}

// The frame with the qualified name in an oval across the middle band and
// the alias below it.
void InterschemaRefBox::draw(View *view) {
  if (!view) return;
  const double x = xloc(), y = yloc(), w = width(), h = height();
  const int colour = mycolor();
  const std::string entity = text(otherentityname());
  std::string alias = text(newname());
  // An alias equal to the entity name would only repeat the oval's text, so the bottom band is
  // left empty, in line with label().
  if (alias == entity) alias.clear();
  view->eraseRect(x, y, w, h);
  view->drawRect(frameStyle(), colour, isSelected(), x, y, w, h);
  // The height is split into thirds: at height 90 the oval and qualified name take 30 to 60, the
  // alias takes 60 to 90, and the top 30 stay blank.
  view->drawOval(0, colour, false, x, y + h / 3, w, h / 3);
  const std::string qualified = text(otherschemaname()) + "." + entity;
  view->drawText(colour, x, y + h / 3, w, h / 3, qualified.c_str());
  view->drawText(colour, x, y + 2 * h / 3, w, h / 3, alias.c_str());
}

void PageRefBox::draw(View *view) {
  if (!view) return;
  const double x = xloc(), y = yloc(), w = width(), h = height();
  const int colour = mycolor();
  view->eraseRect(x, y, w, h);
  view->drawOval(lineStyle(), colour, isSelected(), x, y, w, h);
  if (view->drawsBoxText()) view->drawText(colour, x + h / 2, y, w - h, h, label().c_str());
}

// ---- Page references ----

namespace {

// Never returns null, since fatalError ends the process; the callers therefore use the result
// unchecked. A page reference must have its edge point before its label, origin or destination is
// asked for.
EdgePoint *firstEdgePoint(Box *box) {
  EdgePoint *point = box->edgePoints()->first();
  if (!point) fatalError("Page reference must be connected to a tack");
  return point;
}

// Pages count from 1 in every text the user sees.
int shownPage(Graphic *graphic) {
  Workspace *document = graphic ? graphic->workspace() : nullptr;
  // pageOfGraphic counts from 0. A missing graphic, or one without a workspace, falls back to 0
  // and so is shown as page 1.
  const int page = document ? document->pageOfGraphic(graphic) : 0;
  // A box far beyond every page is on the last page there is.
  return page < INT_MAX ? page + 1 : page;
}

}  // namespace

// Follows only the first edge point and the first destination of its relation. A gap anywhere on
// the way gives null, which callers must expect.
Box *PageRefBox::destinationBox() {
  Relation *relation = firstEdgePoint(this)->relation();
  ListOfConnection *ends = relation ? relation->destination() : nullptr;
  Connection *end = ends ? ends->first() : nullptr;
  EdgePoint *point = end ? end->edge_point() : nullptr;
  return point ? point->the_box() : nullptr;
}

Box *PageRefBox::originBox() {
  ListOfPoint route;
  firstEdgePoint(this)->collectRoute(&route);
  for (uint32_t i = 0; i < route.count(); ++i) {
    Point *point = route.get(int(i));
    // Looks for where the line leaves a box, so end points are passed over; PageRefOther::label
    // picks out exactly those instead. The isEdgePoint test is also what makes the cast below
    // valid.
    if (!point || !point->isEdgePoint() || point->isEndPoint()) continue;
    Box *box = static_cast<EdgePoint *>(point)->the_box();
    if (box != this) return box;
  }
  return nullptr;
}

// "1, 3 (2, 5)": this box's page and number, then the pages of the boxes
// that refer to it.
std::string PageRefThis::label() {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d, %d", shownPage(this), int(refnumber()));
  std::string result = buffer;
  ListOfPageRefOther *list = others();
  std::string pages;
  for (uint32_t i = 0; list && i < list->count(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%d, ", shownPage(list->get(int(i))));
    pages += buffer;
  }
  // This test must come before the trim: size() - 2 on an empty string would wrap around to a huge
  // length.
  if (pages.empty()) return result;
  pages.resize(pages.size() - 2);
  return result + " (" + pages + ")";
}

void PageRefThis::setWorkspace(Workspace *workspace) {
  Box::setWorkspace(workspace);
  ListOfPageRefOther *list = others();
  for (uint32_t i = 0; list && i < list->count(); ++i) {
    // Restores the link back from each far end, which PageRefOther::label and throughPageBreak
    // read through thisBox().
    if (PageRefOther *other = list->get(int(i))) other->setThisBox(this);
  }
  // Keeps later numbers distinct: once a document with reference 12 is attached, the next new
  // reference gets at least 13.
  raiseHighestReferenceNumber(refnumber());
}

namespace {

// A crafted file can lead a continuation into a page reference whose own
// continuation leads back; the names nest only this deep.
constexpr int kLabelNesting = 16;
int labelNesting = 0;

}  // namespace

// "2, 3, part": the page and number of the continuation, and the box the
// continuation leads to.  Labels are asked for while drawing: a
// continuation that lost its line shows no name rather than ending the
// program.
std::string PageRefOther::label() {
  PageRefThis *reference = thisBox();
  if (!reference) return "??????";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d, %d, ", shownPage(reference),
                int(reference->refnumber()));
  Box *target = reference->edgePoints()->first() ? reference->destinationBox() : nullptr;
  if (!target || labelNesting >= kLabelNesting) return buffer + std::string("??????");
  ++labelNesting;
  const std::string name = target->label();
  --labelNesting;
  return buffer + name;
}

// ---- Collecting a box's subtree ----

namespace {

NoChildrenToPlaceTest childrenTest = nullptr;

void addOnce(ListOfGraphic *list, Graphic *graphic) {
  // The mark alone decides, and the list is not searched. This only works between beginPaintPass
  // and endPaintPass, which Box::collect puts around the whole walk.
  if (!graphic || graphic->isMarked()) return;
  graphic->mark();
  list->add(graphic);
}

Box *firstBoxOf(ListOfConnection *connections) {
  Connection *connection = connections ? connections->first() : nullptr;
  EdgePoint *point = connection ? connection->edge_point() : nullptr;
  return point ? point->the_box() : nullptr;
}

Box *boxOf(Connection *connection) {
  EdgePoint *point = connection ? connection->edge_point() : nullptr;
  return point ? point->the_box() : nullptr;
}

}  // namespace

void setNoChildrenToPlaceTest(NoChildrenToPlaceTest test) { childrenTest = test; }

bool noChildrenToPlace(Box *box, Box *parent) {
  // Without an installed test the answer is true, so collections of kind 2 then follow every
  // attribute that passes the other checks.
  return childrenTest ? childrenTest(box, parent) : true;
}

// Kinds 2, 4 and 5 take the subtree (layout, and the two selections that
// carry children along); every other kind takes the box alone.
void Box::collect(ListOfGraphic *list, int kind) {
  if (!list) return;
  Workspace *document = workspace();
  // Without a workspace there is no paint pass and so no usable marks. The box is then added
  // alone, whatever the kind.
  if (!document) {
    if (!list->contains(this)) list->add(this);
    return;
  }
  document->beginPaintPass();
  if (kind == 2 || kind == 4 || kind == 5) {
    collectSubtree(list, kind);
  } else if (!list->contains(this)) {
    list->add(this);
  }
  document->endPaintPass();
}

namespace {

// A box of collectSubtree whose connections are being gone through: the
// walk keeps these on a stack of its own, so that a subtree of any depth
// takes no more of the call stack than a leaf.
struct SubtreeVisit {
  Box *box;
  int kind;
  std::unique_ptr<ListOfConnection> mine;
  uint32_t next = 0;
  // The inheritance whose children are being collected: its connection at
  // the box, its far ends and the next of them.
  bool inChildren = false;
  Connection *at = nullptr;
  Relation *relation = nullptr;
  ListOfConnection *far = nullptr;
  Box *firstFar = nullptr;
  uint32_t farCount = 0;
  uint32_t nextChild = 0;
};

}  // namespace

// Depth first: a box's subtree is complete before its next connection is
// looked at, as a call per box would have it.
void Box::collectSubtree(ListOfGraphic *list, int kind) {
  if (!list) return;
  std::vector<SubtreeVisit> stack;
  auto enter = [&](Box *box, int boxKind) {
    addOnce(list, box);
    stack.push_back(SubtreeVisit{box, boxKind, box->connections()});
  };
  enter(this, kind);
  while (!stack.empty()) {
    SubtreeVisit &visit = stack.back();
    Box *const box = visit.box;
    const int boxKind = visit.kind;
    if (visit.inChildren) {
      Relation *r = visit.relation;
      if (visit.nextChild < visit.farCount) {
        Connection *d = visit.far->get(int(visit.nextChild++));
        r->addRouteBetween(visit.at, d, list);
        Box *child = boxOf(d);
        if (child && !child->isMarked()) enter(child, boxKind == 4 ? 2 : 5);
        continue;
      }
      visit.inChildren = false;
      ++visit.next;
      if (visit.farCount == 1 && visit.firstFar && visit.firstFar->isPageRefThis()) {
        addOnce(list, r);
        addOnce(list, visit.firstFar);
        r->addRouteBetween(visit.at, visit.far->first(), list);
      }
      continue;
    }
    if (visit.next >= visit.mine->count()) {
      stack.pop_back();
      continue;
    }
    Connection *c = visit.mine->get(int(visit.next));
    EdgePoint *point = c ? c->edge_point() : nullptr;
    Relation *r = point ? point->relation() : nullptr;
    if (!r) {
      ++visit.next;
      continue;
    }
    ListOfConnection *far = r->otherEnds(box);
    const uint32_t farCount = far ? far->count() : 0;
    Box *e = firstBoxOf(far);
    if (!r->isInheritance()) {
      ++visit.next;
      // Attributes are followed downstream only, or back to a page reference.
      if (far == r->source() && !(e && e->isPageRefThis())) continue;
      if (farCount > 1) continue;
      if (boxKind != 2 || noChildrenToPlace(e, box)) {
        addOnce(list, r);
        r->addRouteBetween(c, far ? far->first() : nullptr, list);
        if (e && !e->isMarked()) enter(e, boxKind);
      }
      continue;
    }
    if (boxKind != 2 && far == r->destination()) {
      addOnce(list, r);
      visit.inChildren = true;
      visit.at = c;
      visit.relation = r;
      visit.far = far;
      visit.firstFar = e;
      visit.farCount = farCount;
      visit.nextChild = 0;
      continue;
    }
    ++visit.next;
    if (farCount == 1 && e && e->isPageRefThis()) {
      addOnce(list, r);
      addOnce(list, e);
      r->addRouteBetween(c, far->first(), list);
    }
  }
}

// ---- Menus of page references and entities ----

namespace {

// The page-reference and navigation menus list at most this many boxes.
constexpr uint32_t kMaxMenuBoxes = 50;
// Navigation walks stop growing at this many entries, the box itself
// included, and recurse no deeper than this.
constexpr size_t kMaxNavigationEntries = 50;
constexpr int kMaxNavigationDepth = 28;

std::string format(const char *pattern, int indent, const std::string &a,
                   const std::string &b = std::string(), const std::string &c = std::string()) {
  // The first call only measures. Patterns start with "%*s", which pads the empty string to indent
  // spaces; patterns using fewer than three texts ignore the rest. Indent 4 with "%*s= %s%s" and
  // Colour gives 12 characters, four of them leading spaces.
  const int n = std::snprintf(nullptr, 0, pattern, indent, "", a.c_str(), b.c_str(), c.c_str());
  if (n <= 0) return std::string();
  // One more than the length, for the terminating zero that snprintf writes; the resize below
  // drops it again.
  std::string result(size_t(n) + 1, '\0');
  std::snprintf(&result[0], result.size(), pattern, indent, "", a.c_str(), b.c_str(), c.c_str());
  result.resize(size_t(n));
  return result;
}

bool isEntityOrSelect(Box *box) {
  return box && (dynamic_cast<EntityBox *>(box) || dynamic_cast<SelectType *>(box));
}

Box *firstSourceBox(Relation *relation) { return firstBoxOf(relation->source()); }

// A page break's far end stands for the box its continuation reaches.
Box *throughPageBreak(Box *box) {
  // Other boxes, null included, pass through unchanged. The result may be null, so callers test
  // it.
  if (!box || !box->isPageRefOther()) return box;
  PageRefThis *reference = static_cast<PageRefOther *>(box)->thisBox();
  return reference ? reference->destinationBox() : nullptr;
}

// The walk of one navigation choice: entry 0 is the box the menu belongs
// to, the others carry the texts shown.
struct NavigationEntry {
  Box *box;
  std::string text;
};

struct NavigationWalk {
  std::vector<NavigationEntry> entries;
  int kind = 0;

  bool full() const { return entries.size() >= kMaxNavigationEntries; }
  // Entry 0 counts too, so an entity that refers to itself is shown as "(above)".
  bool listed(Box *box) const {
    for (const NavigationEntry &entry : entries) {
      if (entry.box == box) return true;
    }
    return false;
  }
  // Appends the entry; recurses into its box unless it was listed already
  // or the walk is deep enough.
  void add(Box *box, const std::string &text, bool above, int depth) {
    if (full()) return;
    entries.push_back({box, text});
    // Recursing straight after the append puts a box's own references directly below it. Entries
    // marked above are not expanded, which ends cycles; subtypes and supertypes always pass false
    // and rely on the entry and depth limits instead.
    if (!above && depth <= kMaxNavigationDepth) walk(box, depth + 1);
  }
  void walk(Box *box, int depth);
  void forward(Box *box, int depth);
  void backward(Box *box, int depth);
  void subtypes(Box *box, int depth);
  void supertypes(Box *box, int depth);
};

const char *const kNavigationItems[] = {"Forward Entity References", "Backward Entity References",
                                        "Supertypes", "Subtypes", nullptr};

void NavigationWalk::walk(Box *box, int depth) {
  // The kind is the index into kNavigationItems, so the cases must stay in the order of that
  // array.
  switch (kind) {
    case 0:
      forward(box, depth);
      break;
    case 1:
      backward(box, depth);
      break;
    case 2:
      supertypes(box, depth);
      break;
    default:
      subtypes(box, depth);
      break;
  }
}

// The relation at each edge point of the box, in edge-point order.
template <class Visit>
void forEachRelation(Box *box, Visit visit) {
  // A relation that touches the box at two edge points is visited twice.
  ListOfEdgePoint *points = box->edgePoints();
  for (uint32_t i = 0; i < points->count(); ++i) {
    EdgePoint *point = points->get(int(i));
    if (Relation *relation = point ? point->relation() : nullptr) visit(relation);
  }
}

void NavigationWalk::forward(Box *box, int depth) {
  const bool fromEntity = dynamic_cast<EntityBox *>(box) != nullptr;
  forEachRelation(box, [&](Relation *relation) {
    // Returning leaves only this visit and the loop goes on, so full() is tested again for each
    // relation.
    if (full() || !relation->isExpressAttribute()) return;
    auto *attribute = static_cast<ExpressAttribute *>(relation);
    if (attribute->sourceBox() != box) return;
    Box *target = throughPageBreak(attribute->destinationBox());
    if (!isEntityOrSelect(target)) return;
    // Must be worked out before add, which appends the target and would make it count as listed.
    // At depth 1 an entity's line reads "  .centre -> point (above)"; a select has no attribute
    // name to show and uses "= ".
    const bool above = listed(target);
    const std::string tail = above ? " (above)" : "";
    add(target,
        fromEntity ? format("%*s.%s -> %s%s", 2 * depth, attribute->label(), target->label(), tail)
                   : format("%*s= %s%s", 2 * depth, target->label(), tail),
        above, depth);
  });
}

void NavigationWalk::backward(Box *box, int depth) {
  forEachRelation(box, [&](Relation *relation) {
    if (full() || !relation->isExpressAttribute()) return;
    auto *attribute = static_cast<ExpressAttribute *>(relation);
    if (attribute->destinationBox() != box) return;
    // Through a page break: the attributes that arrive at its far ends.
    std::vector<ExpressAttribute *> arriving;
    Box *source = attribute->sourceBox();
    // A PageRefThis as source means that the line comes from other pages. The real attributes are
    // those ending at its PageRefOther boxes, and one break can stand for several.
    if (source && source->isPageRefThis()) {
      ListOfPageRefOther *others = static_cast<PageRefThis *>(source)->others();
      for (uint32_t i = 0, n = others ? others->count() : 0; i < n; ++i) {
        PageRefOther *other = others->get(int(i));
        if (!other) continue;
        forEachRelation(other, [&](Relation *incoming) {
          if (!incoming->isExpressAttribute()) return;
          auto *in = static_cast<ExpressAttribute *>(incoming);
          if (in->destinationBox() == other) arriving.push_back(in);
        });
      }
    } else {
      arriving.push_back(attribute);
    }
    for (ExpressAttribute *in : arriving) {
      Box *from = in->sourceBox();
      if (full() || !isEntityOrSelect(from)) continue;
      const bool above = listed(from);
      const std::string tail = above ? " (above)" : "";
      add(from,
          dynamic_cast<EntityBox *>(from)
              ? format("%*s<- %s.%s%s", 2 * depth, from->label(), in->label(), tail)
              : format("%*s= %s%s", 2 * depth, from->label(), tail),
          above, depth);
    }
  });
}

void NavigationWalk::subtypes(Box *box, int depth) {
  forEachRelation(box, [&](Relation *relation) {
    if (full() || !relation->isInheritance() || firstSourceBox(relation) != box) return;
    ListOfConnection *ends = relation->destination();
    for (uint32_t i = 0, n = ends ? ends->count() : 0; i < n && !full(); ++i) {
      Box *subtype = throughPageBreak(boxOf(ends->get(int(i))));
      // The cast of a null pointer gives null, so this also drops missing boxes and page breaks
      // that lead nowhere.
      if (!dynamic_cast<EntityBox *>(subtype)) continue;
      add(subtype, format("%*s%s=> %s", 2 * depth, relation->label(), subtype->label()), false,
          depth);
    }
  });
}

void NavigationWalk::supertypes(Box *box, int depth) {
  forEachRelation(box, [&](Relation *relation) {
    if (full() || !relation->isInheritance()) return;
    ListOfConnection *ends = relation->destination();
    // The box can be any one of several subtypes on the relation, so all destinations are searched
    // and not just the first.
    bool amongDestinations = false;
    for (uint32_t i = 0, n = ends ? ends->count() : 0; i < n; ++i) {
      if (boxOf(ends->get(int(i))) == box) amongDestinations = true;
    }
    if (!amongDestinations) return;
    std::vector<Box *> supers;
    ListOfConnection *sources = relation->source();
    for (uint32_t i = 0, n = sources ? sources->count() : 0; i < n; ++i) {
      Box *source = boxOf(sources->get(int(i)));
      if (source && source->isPageRefThis()) {
        ListOfPageRefOther *others = static_cast<PageRefThis *>(source)->others();
        for (uint32_t k = 0, m = others ? others->count() : 0; k < m; ++k) {
          // originBox may give null; the cast in the loop below filters that out together with
          // boxes that are not entities.
          if (PageRefOther *other = others->get(int(k))) supers.push_back(other->originBox());
        }
      } else {
        supers.push_back(source);
      }
    }
    for (Box *super : supers) {
      if (full() || !dynamic_cast<EntityBox *>(super)) continue;
      add(super, format("%*s%s<= %s", 2 * depth, relation->label(), super->label()), false, depth);
    }
  });
}

// The walk shown last; a menu answers before the next one opens.
NavigationWalk &shownWalk() {
  // Static, because popupMenu receives the walk's address as client data and navigationEntryChosen
  // reads it after the choice; a local walk could be gone by then.
  static NavigationWalk walk;
  return walk;
}

void navigationEntryChosen(void *clientData, int index, View *view) {
  auto *walk = static_cast<NavigationWalk *>(clientData);
  // Menu index 0 is entry 1, since entry 0 is the box itself and is not listed. With 4 entries the
  // valid indices are 0 to 2.
  if (!walk || index < 0 || size_t(index) + 1 >= walk->entries.size()) return;
  view->centreOn(walk->entries[size_t(index) + 1].box);
}

void navigationChosen(void *clientData, int index, View *view) {
  Box *box = static_cast<Box *>(clientData);
  if (!box || index < 0 || index > 3) return;
  NavigationWalk &walk = shownWalk();
  walk.entries.clear();
  walk.kind = index;
  // The box goes in before the walk starts, so that it counts as listed and the + 1 in
  // navigationEntryChosen holds.
  walk.entries.push_back({box, box->label()});
  walk.walk(box, 0);
  MenuItems items;
  for (size_t i = 1; i < walk.entries.size(); ++i) items.add(walk.entries[i].text);
  // A size of 1 means that the walk found nothing, which gives a title such as "circle : No
  // Subtypes".
  const std::string title =
      box->label() + " : " + (walk.entries.size() == 1 ? "No " : "") + kNavigationItems[index];
  view->popupMenu(&walk, title.c_str(), items.items(), &navigationEntryChosen);
}

}  // namespace

void Box::showNavigationMenu(View *view) {
  if (!view) return;
  const std::string title = label() + "  Navigation";
  view->popupMenu(this, title.c_str(), kNavigationItems, &navigationChosen);
}

// "10     name": the page, padded so that pages up to 10 line up with the
// longer numbers, and the box the route comes from.
void PageRefThis::showOthersMenu(void (*callback)(void *, int, View *), const char *title,
                                 View *view) {
  if (!view) return;
  MenuItems items;
  ListOfPageRefOther *list = others();
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n && i < kMaxMenuBoxes; ++i) {
    PageRefOther *other = list->get(int(i));
    if (!other) continue;
    const int page = shownPage(other);
    Box *origin = other->originBox();
    const std::string name = origin ? origin->label() : "??????";
    char number[32];
    // Page 7 is followed by five spaces and page 12 by four, so both names start in the same
    // column.
    std::snprintf(number, sizeof number, "%d  %s  ", page, page <= 10 ? " " : "");
    items.add(number + name);
  }
  view->popupMenu(this, title, items.items(), callback);
}

void PageRefOther::showDeleteMenu(void (*callback)(void *, int, View *), const char *title,
                                  View *view) {
  static const char *const items[] = {"Delete Only", "Delete and Yank", nullptr};
  // The callback receives this as a void pointer made from a PageRefOther and must cast it back to
  // that same type.
  if (view) view->popupMenu(this, title, items, callback);
}
