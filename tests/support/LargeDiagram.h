// Diagrams made through the schema classes, as the diagram tools and the
// outside generator leave them: boxes that refer to their EXPRESS
// definitions, relations with their connection lists, edge points, bend
// points, forks and end points, and page breaks joined by a pair of
// page-reference boxes.  Used by the tests of whole programs and by the
// converters' benchmark, which writes what it builds to a design file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellPlacement.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "expressg/expressg.h"

namespace velltest {

// Where a relation meets a box.
struct BoxEnd {
  Box *box;
  SIDE side;
  double distance;
};

// A bend of a route, in diagram units.
struct Bend {
  double x, y;
};

// One branch of a forked inheritance: its bends after the fork and the
// subtype it arrives at.
struct Branch {
  std::vector<Bend> bends;
  BoxEnd to;
};

// The two relations and two boxes of a relation cut at a bend point.
struct PageBreak {
  Relation *cut = nullptr;           // the relation that now ends at `other`
  Relation *continuation = nullptr;  // made at the cut, leads to the old destination
  PageRefOther *other = nullptr;
  PageRefThis *reference = nullptr;
};

// Builds one Workspace in a design.  Every object is created in the design
// and appended to the Workspace's objects list in the order the text format
// writes them; nothing is attached to a document until buildDiagram.
class DiagramBuilder {
 public:
  DiagramBuilder(VellDesign *design, double fontsize = 7.0, double pagesizex = 7.5,
                 double pagesizey = 10.0, bool landscape = false)
      : design_(design) {
    // The Workspace first: its class is the one that brings in the schema.
    workspace_ = new (design_)
        Workspace(nullptr, nullptr, "Helvetica", fontsize, pagesizex, pagesizey, landscape ? 1 : 0);
    objects_ = new (design_) ListOfGraphic();
    workspace_->objects(objects_);
    design_->setRoot(workspace_);
  }

  Workspace *workspace() const { return workspace_; }
  VellDesign *design() const { return design_; }

  // The EXPRESS text the diagram was made from, kept with the diagram.
  void source(const std::vector<std::string> &lines) {
    ListOfString *list = new (design_) ListOfString();
    for (const std::string &line : lines) list->add(line.c_str());
    workspace_->sourceexpress(list);
  }

  // ---- EXPRESS definitions ----

  Class_Entity *entityDef(const char *name, bool abstract = false, int line = 0) {
    Class_Entity *entity = new (design_) Class_Entity();
    entity->symbol_name(name);
    entity->line(line);
    entity->entabstract(abstract ? 1 : 0);
    return entity;
  }
  void subtypeOf(Class_Entity *sub, Class_Entity *super) {
    if (!super->subtypes()) super->subtypes(new (design_) ListOfVellObject());
    super->subtypes()->add(sub);
    if (!sub->supertypes()) sub->supertypes(new (design_) ListOfVellObject());
    sub->supertypes()->add(super);
  }
  Class_Entity_Type *entityType(const char *name) {
    Class_Entity_Type *type = new (design_) Class_Entity_Type();
    type->symbol_name(name);
    return type;
  }
  Class_Variable *variable(const char *name, Class_Type *type, int line = 0) {
    Class_Variable *variable = new (design_) Class_Variable();
    variable->symbol_name(name);
    variable->vartype(type);
    variable->line(line);
    return variable;
  }
  Class_String_Type *stringType() { return new (design_) Class_String_Type(); }
  Class_Integer_Type *integerType() { return new (design_) Class_Integer_Type(); }
  Class_Real_Type *realType() { return new (design_) Class_Real_Type(); }

  // ---- Boxes ----

  EntityBox *entity(Class_Entity *def, double x, double y, double w = 100, double h = 30,
                    int colour = 0) {
    return add(new (design_) EntityBox(colour, x, y, w, h, def));
  }
  DefinedType *definedType(const char *name, Class_Type *source, double x, double y, double w = 100,
                           double h = 30, int colour = 0) {
    Class_Defined_Type *def = new (design_) Class_Defined_Type();
    def->symbol_name(name);
    def->source_type(source);
    return add(new (design_) DefinedType(colour, x, y, w, h, def));
  }
  EnumerationType *enumeration(const char *name, double x, double y, double w = 100, double h = 30,
                               int colour = 0) {
    Class_Enumeration_Type *def = new (design_) Class_Enumeration_Type();
    def->symbol_name(name);
    return add(new (design_) EnumerationType(colour, x, y, w, h, def));
  }
  SelectType *select(const char *name, double x, double y, double w = 100, double h = 30,
                     int colour = 0) {
    Class_Select_Type *def = new (design_) Class_Select_Type();
    def->symbol_name(name);
    return add(new (design_) SelectType(colour, x, y, w, h, def));
  }
  PrimitiveBox *primitive(Class_Type *type, double x, double y, double w = 60, double h = 30,
                          int colour = 0) {
    return add(new (design_) PrimitiveBox(colour, x, y, w, h, type));
  }
  SchemaBox *schema(const char *name, double x, double y, double w = 100, double h = 40,
                    int colour = 0) {
    Class_Schema *def = new (design_) Class_Schema();
    def->symbol_name(name);
    return add(new (design_) SchemaBox(colour, x, y, w, h, def));
  }
  // kind 0 plain, 1 referenced, 2 used from the other schema.
  InterschemaRefBox *interschema(int kind, const char *schemaName, const char *entityName,
                                 const char *alias, double x, double y, double w = 120,
                                 double h = 45, int colour = 0) {
    if (kind == 1) {
      return add(new (design_) ReferenceInterschemaRefBox(colour, x, y, w, h, nullptr, nullptr,
                                                          schemaName, entityName, alias));
    }
    if (kind == 2) {
      return add(new (design_) UseInterschemaRefBox(colour, x, y, w, h, nullptr, nullptr,
                                                    schemaName, entityName, alias));
    }
    return add(new (design_) InterschemaRefBox(colour, x, y, w, h, nullptr, nullptr, schemaName,
                                               entityName, alias));
  }

  // ---- Relations ----

  // An attribute line from the entity (or select) to the box of its type,
  // labelled at its source edge point.  A null name gives the unlabelled
  // line of a select to one of its members.
  ExpressAttribute *attribute(const char *name, Class_Type *type, BoxEnd from,
                              const std::vector<Bend> &bends, BoxEnd to, bool optional = false,
                              int colour = 0, double labelDx = 20, double labelDy = -8) {
    ExpressAttribute *relation =
        optional ? new (design_) OptionalAttribute() : new (design_) ExpressAttribute();
    relation->mycolor(colour);
    relation->dicttype(type);
    Connection *start = nullptr;
    EdgePoint *edge =
        new (design_) EdgePoint(colour, relation, nullptr, from.side, from.distance, from.box);
    if (name) {
      start = new (design_) AttributeConnection(edge, variable(name, type));
      relation->location(edge);
      relation->xoffset(labelDx);
      relation->yoffset(labelDy);
    } else {
      start = new (design_) Connection(edge);
    }
    route(relation, start, edge, bends, to);
    return relation;
  }

  // A subtype line from the supertype to one subtype.
  Inheritance *inheritance(BoxEnd from, const std::vector<Bend> &bends, BoxEnd to,
                           bool unique = false, int colour = 0) {
    Inheritance *relation =
        unique ? new (design_) UniqueInheritance() : new (design_) Inheritance();
    relation->mycolor(colour);
    EdgePoint *edge =
        new (design_) EdgePoint(colour, relation, nullptr, from.side, from.distance, from.box);
    if (unique) {
      relation->location(edge);
      relation->xoffset(6);
      relation->yoffset(12);
    }
    route(relation, new (design_) Connection(edge), edge, bends, to);
    return relation;
  }

  // A subtype tree: one line leaves the supertype, splits at the fork and
  // arrives at every subtype.
  Inheritance *inheritanceTree(BoxEnd from, Bend fork, const std::vector<Branch> &branches,
                               int colour = 0) {
    Inheritance *relation = new (design_) Inheritance();
    relation->mycolor(colour);
    ListOfConnection *sources = new (design_) ListOfConnection();
    ListOfConnection *destinations = new (design_) ListOfConnection();
    relation->source(sources);
    relation->destination(destinations);
    EdgePoint *edge =
        new (design_) EdgePoint(colour, relation, nullptr, from.side, from.distance, from.box);
    sources->add(new (design_) Connection(edge));
    ListOfPoint *neighbours = new (design_) ListOfPoint();
    ForkedTack *tack = new (design_) ForkedTack(colour, relation, fork.x, fork.y, neighbours);
    edge->neighbor(tack);
    neighbours->add(edge);
    add(edge);
    std::vector<Graphic *> later;
    for (const Branch &branch : branches) {
      Point *previous = tack;
      std::vector<SingleTack *> tacks = bendsAfter(relation, tack, branch.bends, colour);
      for (SingleTack *bend : tacks) later.push_back(bend);
      if (!tacks.empty()) previous = tacks.back();
      EndPoint *end = new (design_)
          EndPoint(colour, relation, previous, branch.to.side, branch.to.distance, branch.to.box);
      if (tacks.empty()) {
        neighbours->add(end);
      } else {
        neighbours->add(tacks.front());
        tacks.back()->neighbor2(end);
      }
      destinations->add(new (design_) Connection(end));
      later.push_back(end);
    }
    add(tack);
    for (Graphic *graphic : later) add(graphic);
    add(relation);
    return relation;
  }

  // Cuts the relation at bend number `bend` of its source's route, as the
  // page-break tool does: a PageRefOther where the bend was, and a
  // PageRefThis (new, at `at`, or `reuse`) from which a relation of the
  // same class continues to the old destination.  The relation must have
  // been made by `attribute` or `inheritance` with the bend among its bends.
  PageBreak pageBreak(Relation *relation, int bend, Bend at, int refnumber,
                      PageRefThis *reuse = nullptr) {
    PageBreak result;
    result.cut = relation;
    std::vector<Point *> points = routeOf(relation);
    SingleTack *t = static_cast<SingleTack *>(points[size_t(bend) + 1]);
    Point *s = points[size_t(bend)];
    Point *i = points[size_t(bend) + 2];
    EndPoint *h = static_cast<EndPoint *>(points.back());
    const bool inheritance = relation->isInheritance();
    const int colour = relation->mycolor();

    result.other = new (design_) PageRefOther(0, t->xloc(), t->yloc(), 100, 25);
    PageRefThis *q = reuse;
    if (!q) {
      q = new (design_)
          PageRefThis(0, at.x, at.y, 100, 25, refnumber, new (design_) ListOfPageRefOther());
    }
    result.reference = q;
    q->others()->add(result.other);
    EdgePoint *u =
        new (design_) EdgePoint(colour, relation, s, inheritance ? TOP : RIGHT, 0.5, result.other);
    replaceNeighbour(s, t, u);
    relation->destination()->get(0)->edge_point(u);
    if (relation->location() == t) {
      relation->location(u);
      relation->xoffset(0);
      relation->yoffset(0);
    }
    // The points beyond the cut move to the continuation, or go when an
    // existing reference already leads there.
    std::vector<Point *> beyond(points.begin() + bend + 2, points.end());
    if (!reuse) {
      Relation *next = sameClass(relation);
      next->mycolor(colour);
      ListOfConnection *sources = new (design_) ListOfConnection();
      ListOfConnection *destinations = new (design_) ListOfConnection();
      next->source(sources);
      next->destination(destinations);
      EdgePoint *w = new (design_) EdgePoint(colour, next, i, inheritance ? BOTTOM : LEFT, 0.5, q);
      replaceNeighbour(i, t, w);
      sources->add(new (design_) Connection(w));
      destinations->add(new (design_) Connection(h));
      for (Point *point : beyond) point->relation(next);
      result.continuation = next;
      insertBefore(relation, {w, next});
    } else {
      for (Point *point : beyond) discard(point);
    }
    discard(t);
    insertBefore(relation, {result.other, u});
    if (!reuse) insertBefore(relation, {q});
    return result;
  }

  // Appends a graphic to the objects list; answers it.
  template <class G>
  G *add(G *graphic) {
    objects_->add(graphic);
    return graphic;
  }

 private:
  std::vector<SingleTack *> bendsAfter(Relation *relation, Point *first,
                                       const std::vector<Bend> &bends, int colour) {
    std::vector<SingleTack *> tacks;
    Point *previous = first;
    for (const Bend &bend : bends) {
      SingleTack *tack =
          new (design_) SingleTack(colour, relation, bend.x, bend.y, previous, nullptr);
      if (!tacks.empty()) tacks.back()->neighbor2(tack);
      tacks.push_back(tack);
      previous = tack;
    }
    return tacks;
  }

  // One unbranched route from the edge point through the bends to an end
  // point on the destination box.
  void route(Relation *relation, Connection *start, EdgePoint *edge, const std::vector<Bend> &bends,
             BoxEnd to) {
    const int colour = relation->mycolor();
    std::vector<SingleTack *> tacks = bendsAfter(relation, edge, bends, colour);
    Point *last = tacks.empty() ? static_cast<Point *>(edge) : tacks.back();
    EndPoint *end = new (design_) EndPoint(colour, relation, last, to.side, to.distance, to.box);
    edge->neighbor(tacks.empty() ? static_cast<Point *>(end) : tacks.front());
    if (!tacks.empty()) tacks.back()->neighbor2(end);
    ListOfConnection *sources = new (design_) ListOfConnection();
    sources->add(start);
    ListOfConnection *destinations = new (design_) ListOfConnection();
    destinations->add(new (design_) Connection(end));
    relation->source(sources);
    relation->destination(destinations);
    add(edge);
    add(end);
    add(relation);
    for (SingleTack *tack : tacks) add(tack);
  }

  // The points of an unbranched route, from the source edge point on.
  static std::vector<Point *> routeOf(Relation *relation) {
    std::vector<Point *> points;
    Point *point = relation->source()->get(0)->edge_point();
    Point *previous = nullptr;
    while (point) {
      points.push_back(point);
      Point *next = nullptr;
      if (point->isSingleTack()) {
        SingleTack *tack = static_cast<SingleTack *>(point);
        next = tack->neighbor1() == previous ? tack->neighbor2() : tack->neighbor1();
      } else if (!previous) {
        next = static_cast<EdgePoint *>(point)->neighbor();
      }
      previous = point;
      point = next;
    }
    return points;
  }

  static void replaceNeighbour(Point *point, Point *old, Point *now) {
    if (point->isSingleTack()) {
      SingleTack *tack = static_cast<SingleTack *>(point);
      if (tack->neighbor1() == old) {
        tack->neighbor1(now);
      } else {
        tack->neighbor2(now);
      }
    } else {
      static_cast<EdgePoint *>(point)->neighbor(now);
    }
  }

  Relation *sameClass(Relation *relation) {
    VellTypePtr *type = relation->typePtr();
    if (type == &UniqueInheritance::classHandle) return new (design_) UniqueInheritance();
    if (type == &Inheritance::classHandle) return new (design_) Inheritance();
    ExpressAttribute *attribute = static_cast<ExpressAttribute *>(relation);
    ExpressAttribute *next = type == &OptionalAttribute::classHandle
                                 ? new (design_) OptionalAttribute()
                                 : new (design_) ExpressAttribute();
    next->dicttype(attribute->dicttype());
    return next;
  }

  int indexOf(Graphic *graphic) const { return objects_->find(graphic); }
  // Out of the diagram and out of the design, as the tool deletes it.
  void discard(Graphic *graphic) {
    objects_->removeAll(graphic);
    moveToTrash(graphic);
  }
  void insertBefore(Graphic *anchor, const std::vector<Graphic *> &graphics) {
    int at = indexOf(anchor);
    for (Graphic *graphic : graphics) {
      if (at < 0) {
        objects_->add(graphic);
      } else {
        objects_->insert(graphic, at++);
      }
    }
  }

  VellDesign *design_;
  ListOfGraphic *objects_;
  Workspace *workspace_;
};

// The size of a synthetic diagram: a grid of pages, each holding the same
// pattern of 25 boxes and 50 relations.
struct LargeDiagramShape {
  int pages = 200;
  int columns = 20;
};

// Counts of what `buildLargeDiagram` made.
struct LargeDiagramCounts {
  int boxes = 0;
  int relations = 0;
  int pages = 0;
};

// Fills the builder's Workspace with a synthetic diagram of `shape.pages`
// pages.  Each page holds a 5 x 5 grid of boxes of every common kind (the
// first box a PageRefThis continuing the last box of the page before, a
// PageRefOther), joined by attribute, optional-attribute and inheritance
// lines to the right and downwards, with bend points, and by ten diagonal
// lines with two bends each.
inline LargeDiagramCounts buildLargeDiagram(DiagramBuilder &b, const LargeDiagramShape &shape) {
  LargeDiagramCounts counts;
  Workspace *w = b.workspace();
  const double unitsPerInch = 72.0 / (w->fontsize() / 10.0);
  const double pageWidth = unitsPerInch * (w->landscapemode() ? w->pagesizey() : w->pagesizex());
  const double pageHeight = unitsPerInch * (w->landscapemode() ? w->pagesizex() : w->pagesizey());
  Class_String_Type *text = b.stringType();
  Class_Integer_Type *count = b.integerType();
  PageRefOther *previousOther = nullptr;
  char name[64];
  for (int page = 0; page < shape.pages; ++page) {
    const double px = (page % shape.columns) * pageWidth;
    const double py = (page / shape.columns) * pageHeight;
    Box *grid[5][5];
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        const double x = px + 40 + c * 145, y = py + 40 + r * 190;
        const int kind = (r * 5 + c + page) % 7;
        const int colour = (r + c + page) % 6;
        std::snprintf(name, sizeof name, "e%d_%d_%d", page, r, c);
        Box *box = nullptr;
        if (r == 0 && c == 0) {
          PageRefThis *reference = new (b.design())
              PageRefThis(0, x, y, 100, 25, page + 1, new (b.design()) ListOfPageRefOther());
          if (previousOther) reference->others()->add(previousOther);
          box = b.add(reference);
        } else if (r == 4 && c == 4) {
          previousOther = b.add(new (b.design()) PageRefOther(0, x, y, 100, 25));
          box = previousOther;
        } else if (kind == 1) {
          box = b.definedType(name, count, x, y, 100, 30, colour);
        } else if (kind == 2) {
          box = b.select(name, x, y, 100, 30, colour);
        } else if (kind == 3) {
          box = b.enumeration(name, x, y, 100, 30, colour);
        } else if (kind == 4) {
          box = b.primitive(text, x, y, 60, 30, colour);
        } else {
          box = b.entity(b.entityDef(name, kind == 5), x, y, 100, 30, colour);
        }
        grid[r][c] = box;
        ++counts.boxes;
      }
    }
    int made = 0;
    auto attributeName = [&](int r, int c, const char *what) {
      std::snprintf(name, sizeof name, "%s%d_%d", what, r, c);
      return name;
    };
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        Box *from = grid[r][c];
        const double x = from->xloc(), y = from->yloc();
        const int colour = (r * 3 + c + page) % 5;
        if (c < 4) {
          Box *to = grid[r][c + 1];
          const double midX = (x + from->width() + to->xloc()) / 2;
          b.attribute(attributeName(r, c, "a"), text, {from, RIGHT, 0.5},
                      {{midX, y + 15}, {midX, to->yloc() + 10}}, {to, LEFT, 0.33}, (r + c) % 3 == 0,
                      colour);
          ++made;
        }
        if (r < 4) {
          Box *to = grid[r + 1][c];
          if ((r + c + page) % 2 == 0) {
            b.inheritance({from, BOTTOM, 0.5}, {{x + 50, y + 110}}, {to, TOP, 0.5},
                          (r + c) % 4 == 1, colour);
          } else {
            b.attribute(attributeName(r, c, "d"), count, {from, BOTTOM, 0.25},
                        {{x + 25, y + 110}, {to->xloc() + 20, y + 110}}, {to, TOP, 0.2}, false,
                        colour);
          }
          ++made;
        }
      }
    }
    // Ten diagonals, each with two bends.
    for (int k = 0; k < 10; ++k) {
      const int r = k / 4, c = k % 4;
      Box *from = grid[r][c];
      Box *to = grid[r + 1][c + 1];
      const double x = from->xloc() + from->width() * 0.8, y = from->yloc() + from->height();
      b.attribute(attributeName(r, c, "x"), text, {from, BOTTOM, 0.8},
                  {{x, y + 60}, {to->xloc() - 20, y + 60}}, {to, TOP, 0.1}, k % 2 == 1,
                  (k + page) % 6);
      ++made;
    }
    counts.relations += made;
    ++counts.pages;
  }
  return counts;
}

}  // namespace velltest
