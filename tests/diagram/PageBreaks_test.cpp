// Page breaks: cutting a relation by a pair of page references (new and
// reused continuations, forks, refusals), joining them again, deleting bend
// points, delete and yank, the delete tool's menu choices, and the text
// format round trip of a cut diagram.  After every change the whole diagram
// is checked: links both ways, segments between neighbours, connections,
// page-reference lists, and a spatial grid that lists exactly what the
// objects list holds, in the cells each graphic covers now.
#include "diagram/PageBreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/Box.h"
#include "diagram/Graphic.h"
#include "diagram/GraphicGrid.h"
#include "diagram/Line.h"
#include "diagram/ListOfView.h"
#include "diagram/Point.h"
#include "diagram/Tool.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/TestEnv.h"

namespace {

// Builds the regular expression a dying child process has to match on its error stream. The
// characters in the list are escaped, so dots and brackets in a message match themselves, and the
// caret ties the match to the start of the output. Nothing closes the pattern at the end, so a
// test may give just the beginning of a message.
std::string fatalPattern(const std::string &text) {
  std::string pattern = "^VELL: error: ";
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The statement runs in a child process of the death test. What it changes before it exits is
// lost, so one test can try several fatal calls on the same diagram. Messages are sent to stderr
// first, because that is the stream the pattern is matched against. Exit code 1 is required as
// well as the text.
#define EXPECT_FATAL(statement, text) \
  EXPECT_EXIT(                        \
      {                               \
        setVellMessageStream(stderr); \
        statement;                    \
      },                              \
      ::testing::ExitedWithCode(1), fatalPattern(text))

using RelationMaker = std::function<Relation *(VellDesign *)>;

// The points of one route as a test built it.
struct Route {
  // The bends are kept in order from source to destination. The pointers are those of the route as
  // first built: a cut or a join may delete some of them or hand them to another relation, and
  // nothing here is updated.
  Relation *relation = nullptr;
  EdgePoint *start = nullptr;
  std::vector<SingleTack *> bends;
  EdgePoint *end = nullptr;
};

// Fixture of the tests below. SetUp makes an empty diagram, the test adds graphics and links them
// by hand, build() turns them into a working diagram with a view, and only then are page breaks
// cut or removed. expectConsistent() needs the grid, so it belongs after build().
class PageBreaks : public ::testing::Test {
 protected:
  // The view list has to be current before build() creates a view, and the objects list has to
  // exist before add() is called, since add() appends to it without a check. The test's own name
  // becomes the design name, which keeps the saved files of different tests apart.
  void SetUp() override {
    wasQuiet_ = VELL.isQuiet();
    VELL.quiet(true);
    VELL.initialize();
    setCurrentViewList(&views_);
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    design_ = VELL.newDesign(name_.c_str(), "expressg");
    ASSERT_NE(design_, nullptr);
    // 72 units per inch: pages of 540 x 720 units, one column.
    doc_ = new (design_) Workspace(nullptr, nullptr, "Helvetica", 10.0, 7.5, 10.0, 0);
    doc_->objects(new (design_) ListOfGraphic());
    design_->setRoot(doc_);
  }
  // A test that never reached build() has no view to close. The view is closed while its list is
  // still the current one, and the list is withdrawn before the fixture's member is destroyed.
  void TearDown() override {
    if (view_) view_->close();
    setCurrentViewList(nullptr);
    VELL.quiet(wasQuiet_);
  }

  // The helpers above this point create points and relations but no segments, so findLine() and
  // segment() have something to find only after this call. Graphics added later are not covered by
  // it and must be entered in the grid separately.
  void build() {
    doc_->buildDiagram(nullptr);
    view_ = doc_->createView(new velltest::SilentWindow());
    ASSERT_NE(view_, nullptr);
  }

  // Appends to the objects list and returns the graphic with its own type, so that calls can be
  // nested in constructors. The order of the calls is the order in the list, which some tests
  // depend on. It does not touch the grid.
  template <class T>
  T *add(T *graphic) {
    doc_->objects()->add(graphic);
    return graphic;
  }

  // Boxes are 100 wide and 40 high. A box at x = 50 therefore has the middle of its top and bottom
  // sides at x = 100, which is why the bends of straight vertical routes are placed at x + 50.
  EntityBox *entity(const char *name, double x, double y) {
    Class_Entity *definition = new (design_) Class_Entity();
    definition->symbol_name(name);
    return add(new (design_) EntityBox(0, x, y, 100, 40, definition));
  }

  // A relation from one box to another through bend points, ending in an
  // end point.
  Route relate(Relation *relation, Box *from, int fromSide,
               std::vector<std::pair<double, double>> bends, Box *to, int toSide) {
    // Links are made in two steps. The constructor gives a new point its predecessor, and link()
    // then fills the forward slot of that predecessor, so both directions are set once the loop
    // has passed. Without bends, start and end become direct neighbours.
    Route route;
    route.relation = add(relation);
    route.start = add(new (design_) EdgePoint(0, relation, nullptr, fromSide, 0.5, from));
    Point *previous = route.start;
    // The forward slot differs by kind of point: an edge point has a single neighbour, a bend uses
    // its second one because its first already holds the predecessor. The cast holds because what
    // is passed is either the start or a bend made in the loop.
    auto link = [&route](Point *from, Point *next) {
      if (from == route.start) {
        route.start->neighbor(next);
      } else {
        static_cast<SingleTack *>(from)->neighbor2(next);
      }
    };
    for (const auto &bend : bends) {
      SingleTack *tack =
          add(new (design_) SingleTack(0, relation, bend.first, bend.second, previous, nullptr));
      link(previous, tack);
      route.bends.push_back(tack);
      previous = tack;
    }
    route.end = add(new (design_) EndPoint(0, relation, previous, toSide, 0.5, to));
    link(previous, route.end);
    // A relation is tied to its ends through connection lists as well as through the points'
    // links. The code under test tells source from destination by these lists, so both have to be
    // filled. Tests with forks add a further connection for the second branch.
    ListOfConnection *source = new (design_) ListOfConnection();
    source->add(new (design_) Connection(route.start));
    ListOfConnection *destination = new (design_) ListOfConnection();
    destination->add(new (design_) Connection(route.end));
    relation->source(source);
    relation->destination(destination);
    return route;
  }

  // Leaves the middle of the first box's bottom side and arrives at the middle of the second box's
  // top side.
  Route attribute(Box *from, std::vector<std::pair<double, double>> bends, Box *to) {
    return relate(new (design_) ExpressAttribute(), from, BOTTOM, bends, to, TOP);
  }

  // A snapshot in list order. Comparing two snapshots therefore notices a changed order as well as
  // an added or deleted graphic.
  std::vector<Graphic *> objects() {
    std::vector<Graphic *> out;
    for (uint32_t i = 0; i < doc_->objects()->count(); ++i)
      out.push_back(doc_->objects()->get(int(i)));
    return out;
  }
  bool listed(Graphic *graphic) { return doc_->objects()->contains(graphic); }
  template <class Predicate>
  std::vector<Graphic *> objectsWhere(Predicate keep) {
    std::vector<Graphic *> out;
    for (Graphic *g : objects()) {
      if (keep(g)) out.push_back(g);
    }
    return out;
  }
  // Returns the points collectRoute() gathers from the given one, which comes first itself. For a
  // plain route from its start, the last element is the far end.
  std::vector<Point *> routeFrom(Point *point) {
    ListOfPoint list;
    point->collectRoute(&list);
    std::vector<Point *> out;
    for (uint32_t i = 0; i < list.count(); ++i) out.push_back(list.get(int(i)));
    return out;
  }
  // A missing connection list counts as an empty one. The result keeps the order of the list, so
  // for a forked relation the first element belongs to the connection added first.
  std::vector<EdgePoint *> endsOf(ListOfConnection *connections) {
    std::vector<EdgePoint *> out;
    for (uint32_t i = 0; connections && i < connections->count(); ++i) {
      out.push_back(connections->get(int(i))->edge_point());
    }
    return out;
  }
  std::vector<PageRefOther *> othersOf(PageRefThis *box) {
    std::vector<PageRefOther *> out;
    for (uint32_t i = 0; box->others() && i < box->others()->count(); ++i) {
      out.push_back(box->others()->get(int(i)));
    }
    return out;
  }
  // The segment a tool would hit between two neighbouring points.
  line *segment(Point *a, Point *b) {
    // Segments are found from either of their points. The order of the arguments says nothing
    // about which of them is the segment's first end.
    line *found = a->findLine(b);
    EXPECT_NE(found, nullptr);
    return found;
  }

  // The whole diagram, checked as every operation must leave it.
  void expectConsistent() {
    const std::vector<Graphic *> all = objects();
    // Holds the listed graphics for membership tests. A pointer can be looked up here without
    // being followed, which is what lets the checks below ask about graphics that may have been
    // deleted.
    const std::set<Graphic *> known(all.begin(), all.end());
    EXPECT_EQ(known.size(), all.size()) << "an object is listed twice";
    auto in = [&known](Graphic *g) { return g && known.count(g) > 0; };
    GraphicGrid *grid = doc_->grid();
    ASSERT_NE(grid, nullptr);
    // First direction of the grid check: what a cell lists must still exist and must cover that
    // cell now. It finds entries left behind by a graphic that moved or went.
    for (int r = 0; r < grid->rows(); ++r) {
      for (int c = 0; c < grid->columns(); ++c) {
        ListOfGraphic *cell = grid->cell(c, r);
        for (uint32_t i = 0; i < cell->count(); ++i) {
          Graphic *g = cell->get(int(i));
          // This stops the check rather than going on, because the next lines call the graphic,
          // and that is no use if it is gone.
          ASSERT_TRUE(in(g)) << "cell " << c << "," << r << " lists a graphic that is gone";
          ListOfInteger columns, rows;
          g->gridCells(&columns, &rows);
          bool covers = false;
          // The two lists run in parallel: the k-th column and the k-th row together name one
          // cell. Negative positions are counted as 0, so a graphic reported at column -1, row 2
          // is expected in cell 0,2.
          for (uint32_t k = 0; k < columns.count(); ++k) {
            covers = covers ||
                     (std::max(columns.get(int(k)), 0) == c && std::max(rows.get(int(k)), 0) == r);
          }
          EXPECT_TRUE(covers) << "cell " << c << "," << r << " keeps a graphic that moved away";
        }
      }
    }
    // Second direction: a graphic must be found in the cells it covers. Positions for which the
    // grid has no cell are passed over. Together with the loop above, this makes grid and objects
    // list agree.
    for (Graphic *g : all) {
      ListOfInteger columns, rows;
      g->gridCells(&columns, &rows);
      for (uint32_t k = 0; k < columns.count(); ++k) {
        ListOfGraphic *cell = grid->cell(columns.get(int(k)), rows.get(int(k)));
        if (cell) {
          EXPECT_TRUE(cell->contains(g)) << "a graphic is missing from a cell it covers";
        }
      }
      if (g->isLine()) {
        line *s = static_cast<line *>(g);
        EXPECT_TRUE(in(s->end1()) && in(s->end2())) << "a segment ends at a point that is gone";
        EXPECT_TRUE(in(s->relation()));
        // The remaining checks concern points, boxes and relations, so a segment is finished here.
        continue;
      }
      if (g->isPoint()) {
        Point *p = static_cast<Point *>(g);
        EXPECT_TRUE(in(p->relation())) << "a point belongs to a relation that is gone";
        // Neighbours are collected into a list, whatever the kind of point: one for an edge point,
        // two for a bend, several for a fork. The same checks then hold for all three.
        ListOfPoint neighbours;
        p->pointNeightbors(&neighbours);
        // A route may run out at a point with an empty neighbour slot.
        neighbours.removeAll(nullptr);
        // Comparing the counts finds a segment too many; the loop below, which looks up one
        // segment for each neighbour, finds a missing one.
        EXPECT_EQ(p->lines()->count(), neighbours.count()) << "one segment per neighbour";
        for (uint32_t k = 0; k < neighbours.count(); ++k) {
          Point *n = neighbours.get(int(k));
          ASSERT_TRUE(in(n)) << "a point's neighbour is gone";
          ListOfPoint back;
          n->pointNeightbors(&back);
          EXPECT_TRUE(back.contains(p)) << "neighbours link both ways";
          line *s = p->findLine(n);
          ASSERT_TRUE(in(s)) << "no segment between neighbours";
          // The segment, the point and its neighbour must agree on their relation. A cut hands one
          // half of the route to a new relation, so a half that was only partly handed over is
          // caught here.
          EXPECT_EQ(s->relation(), p->relation());
          EXPECT_EQ(n->relation(), p->relation()) << "a route mixes relations";
        }
        if (p->isEdgePoint()) {
          EdgePoint *e = static_cast<EdgePoint *>(p);
          ASSERT_TRUE(in(e->the_box()));
          EXPECT_TRUE(e->the_box()->edgePoints()->contains(e));
          Relation *r = e->relation();
          // Counting over both lists together catches an edge point that no connection mentions as
          // well as one that is mentioned twice, be it in one list or once in each.
          const std::vector<EdgePoint *> a = endsOf(r->source()), b = endsOf(r->destination());
          EXPECT_TRUE(std::count(a.begin(), a.end(), e) + std::count(b.begin(), b.end(), e) == 1)
              << "an edge point ties its relation once";
        }
      }
      if (g->isBox()) {
        Box *b = static_cast<Box *>(g);
        // The reverse of the check on the edge point: the box must not keep an end that was
        // deleted, and the ends it keeps must name it as their box.
        for (uint32_t k = 0; k < b->edgePoints()->count(); ++k) {
          EdgePoint *e = b->edgePoints()->get(int(k));
          EXPECT_TRUE(in(e)) << "a box keeps an edge point that is gone";
          EXPECT_EQ(e->the_box(), b);
        }
        // A continuation lists the references that lead to it, and each of those points back to
        // it. After a removal both directions must have been updated.
        if (b->isPageRefThis()) {
          for (PageRefOther *o : othersOf(static_cast<PageRefThis *>(b))) {
            EXPECT_TRUE(in(o));
            EXPECT_EQ(o->thisBox(), b);
          }
        }
      }
      // What is left after excluding points, boxes and bookmarks may be a relation of any derived
      // class, so the kind is tested through the class handle before the cast.
      if (!g->isPoint() && !g->isBox() && !g->isBookmark() && g->isKindOf(&Relation::classHandle)) {
        Relation *r = static_cast<Relation *>(g);
        for (EdgePoint *e : endsOf(r->source())) EXPECT_TRUE(in(e) && e->relation() == r);
        for (EdgePoint *e : endsOf(r->destination())) EXPECT_TRUE(in(e) && e->relation() == r);
        // The label's anchor is optional, but when there is one it must still be listed. Deleting
        // a bend that served as anchor has to move it first.
        if (r->location()) {
          EXPECT_TRUE(in(r->location()));
        }
      }
    }
  }

  // The quiet setting belongs to the global VELL object, so it is saved here and put back in
  // TearDown for the tests that follow.
  bool wasQuiet_ = false;
  // Collects the messages shown to the user and counts the depth of the busy state, so tests can
  // check the exact texts and that the busy state was left again.
  velltest::RecordingGui gui_;
  ListOfView views_;
  // Design name and also the stem of the file a save writes: the tests read it back as
  // db/<name>.exg below the temporary directory.
  std::string name_;
  VellDesign *design_ = nullptr;
  Workspace *doc_ = nullptr;
  View *view_ = nullptr;
};

// What one finished cut looks like from the relation that was cut.
struct Cut {
  PageRefOther *reference = nullptr;
  EdgePoint *cutPoint = nullptr;
  PageRefThis *continuation = nullptr;
};

// Looks through the destinations of the relation for an edge point that sits on a PageRefOther and
// follows that box to its continuation. Without a cut the three pointers stay null. If several
// branches are cut, the last one in the list wins, so tests with forks look at the destinations
// themselves.
Cut cutOf(Relation *relation) {
  Cut cut;
  for (uint32_t i = 0; i < relation->destination()->count(); ++i) {
    EdgePoint *e = relation->destination()->get(int(i))->edge_point();
    if (e && e->the_box() && e->the_box()->isPageRefOther()) {
      cut.cutPoint = e;
      cut.reference = static_cast<PageRefOther *>(e->the_box());
      cut.continuation = cut.reference->thisBox();
    }
  }
  return cut;
}

// ---- Adding ----

TEST_F(PageBreaks, ASideRunsFromTheNeighbourUpToTheFirstForkOnEachPath) {
  // The route is a, bend, fork, and from the fork one branch straight to b and another through a
  // further bend to c. The fork's list holds the bend at 0, the end at b at 1 and the further bend
  // at 2; the neighbour numbers in the cases refer to these positions.
  Box *a = entity("a", 50, 50);
  Route route = attribute(a, {{100, 200}}, entity("b", 50, 900));
  SingleTack *bend = route.bends[0];
  ForkedTack *fork = add(new (design_) ForkedTack(0, route.relation, 100, 400, nullptr));
  SingleTack *beyond = add(new (design_) SingleTack(0, route.relation, 300, 500, fork, nullptr));
  EndPoint *far =
      add(new (design_) EndPoint(0, route.relation, beyond, TOP, 0.5, entity("c", 250, 900)));
  beyond->neighbor2(far);
  ListOfPoint *neighbours = new (design_) ListOfPoint();
  neighbours->add(bend).add(route.end).add(beyond);
  fork->neighbors(neighbours);
  // The helper had linked the bend and the end at b directly. Both are turned towards the fork
  // here, since a link set on one side only would break the route for a walk from the other side.
  bend->neighbor2(fork);
  route.end->neighbor(fork);
  build();

  struct Case {
    const char *what;
    Point *from;
    int neighbour;
    std::vector<Point *> side;
  };
  const std::vector<Case> cases = {
      {"back to the source", bend, 0, {route.start}},
      {"onto a fork, which is not passed", bend, 1, {fork}},
      {"out of a fork", fork, 2, {beyond, far}},
      {"from an end up to the fork", far, 0, {beyond, fork}},
  };
  // The collected side leaves out the point the walk starts from. It does contain the fork where
  // the walk stops: from the far end the result is the further bend and then the fork, but nothing
  // behind it.
  for (const Case &c : cases) {
    ListOfPoint side;
    collectSide(c.from, c.neighbour, &side);
    std::vector<Point *> got;
    for (uint32_t i = 0; i < side.count(); ++i) got.push_back(side.get(int(i)));
    EXPECT_EQ(got, c.side) << c.what;
    // The walk's marks are stale once it is over.
    for (Graphic *g : objects()) EXPECT_FALSE(g->isMarked()) << c.what;
  }
}

// One route per relation class is cut in the same diagram. The sides differ by class: an attribute
// ends on the right of its reference and continues from the left of the other, a subtype ends on
// the top and continues from the bottom.
TEST_F(PageBreaks, ClickingASegmentCutsItByAPairOfReferencesOfTheRightKind) {
  struct Case {
    const char *what;
    RelationMaker make;
    VellTypePtr *kind;
    int cutSide, continuationSide;
  };
  const std::vector<Case> cases = {
      {"attribute", [](VellDesign *d) { return new (d) ExpressAttribute(); },
       &ExpressAttribute::classHandle, RIGHT, LEFT},
      {"optional", [](VellDesign *d) { return new (d) OptionalAttribute(); },
       &OptionalAttribute::classHandle, RIGHT, LEFT},
      {"subtype", [](VellDesign *d) { return new (d) Inheritance(); }, &Inheritance::classHandle,
       TOP, BOTTOM},
      {"unique subtype", [](VellDesign *d) { return new (d) UniqueInheritance(); },
       &UniqueInheritance::classHandle, TOP, BOTTOM},
  };
  // The two attribute classes share this type, so that the loop can check that a continuation
  // takes over the type of the relation it continues. Inheritance has none to take over.
  Class_Type *type = new (design_) Class_Type();
  std::vector<Route> routes;
  double x = 50;
  for (const Case &c : cases) {
    Box *from = entity("from", x, 50);
    Box *to = entity("to", x, 900);  // the second page
    Relation *relation = c.make(design_);
    if (relation->isExpressAttribute()) static_cast<ExpressAttribute *>(relation)->dicttype(type);
    routes.push_back(relate(relation, from, BOTTOM, {{x + 50, 400}}, to, TOP));
    x += 120;
  }
  build();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const Route &route = routes[i];
    // The click lies on the vertical piece between the bottom of the upper box at y = 90 and the
    // bend at y = 400, so the new references are expected exactly at the clicked x.
    const double cx = route.start->xloc();
    // Reference numbers run on through the process, so the expected number is taken relative to
    // the highest one before the cut and not as a constant.
    const int before = highestReferenceNumber();
    ASSERT_EQ(addPageBreakAt(segment(route.start, route.bends[0]), cx, 250, view_), 1) << c.what;

    Cut cut = cutOf(route.relation);
    ASSERT_NE(cut.reference, nullptr) << c.what;
    ASSERT_NE(cut.continuation, nullptr) << c.what;
    PageRefOther *p = cut.reference;
    PageRefThis *q = cut.continuation;
    EXPECT_EQ(p->xloc(), cx) << c.what;
    EXPECT_EQ(p->yloc(), 250) << c.what;
    EXPECT_EQ(q->xloc(), cx) << c.what;
    // The continuation is placed 30 below the reference: 250 + 30 = 280. With a height of 25 the
    // two boxes do not overlap.
    EXPECT_EQ(q->yloc(), 280) << c.what;
    EXPECT_EQ(p->height(), 25) << c.what;
    EXPECT_EQ(q->height(), 25) << c.what;
    // Wide enough for the label between the curved ends: label plus height.
    EXPECT_EQ(q->label(), "1, " + std::to_string(before + 1) + " (1)") << c.what;
    // The expected width counts 5 units per character plus the height of 25. A label such as "1, 8
    // (1)" has 8 characters and gives 5 * 8 + 25 = 65.
    EXPECT_EQ(q->width(), 5.0 * q->label().size() + 25) << c.what;
    EXPECT_EQ(p->width(), 5.0 * p->label().size() + 25) << c.what;
    EXPECT_EQ(q->refnumber(), before + 1) << c.what;
    EXPECT_EQ(highestReferenceNumber(), before + 1) << c.what;
    EXPECT_EQ(othersOf(q), std::vector<PageRefOther *>{p}) << c.what;

    // The cut relation now ends in the middle of the reference's side.
    EdgePoint *u = cut.cutPoint;
    EXPECT_FALSE(u->isEndPoint()) << c.what;
    EXPECT_EQ(u->which_side(), c.cutSide) << c.what;
    EXPECT_EQ(u->distance(), 0.5) << c.what;
    EXPECT_EQ(u->neighbor(), route.start) << c.what;
    EXPECT_EQ(routeFrom(route.start), (std::vector<Point *>{route.start, u})) << c.what;

    // The continuation is a relation of the same class from the
    // PageRefThis to the old end, through the old bend point.
    ASSERT_EQ(q->edgePoints()->count(), 1u) << c.what;
    // The continuation box was made by this cut, so it has a single edge point, and that leads to
    // the new relation.
    EdgePoint *w = q->edgePoints()->first();
    Relation *rest = w->relation();
    ASSERT_NE(rest, route.relation) << c.what;
    EXPECT_EQ(rest->typePtr(), c.kind) << c.what;
    if (rest->isExpressAttribute()) {
      EXPECT_EQ(static_cast<ExpressAttribute *>(rest)->dicttype(), type) << c.what;
    }
    EXPECT_EQ(w->which_side(), c.continuationSide) << c.what;
    EXPECT_EQ(w->distance(), 0.5) << c.what;
    EXPECT_EQ(endsOf(rest->source()), std::vector<EdgePoint *>{w}) << c.what;
    EXPECT_EQ(endsOf(rest->destination()), std::vector<EdgePoint *>{route.end}) << c.what;
    EXPECT_EQ(routeFrom(w), (std::vector<Point *>{w, route.bends[0], route.end})) << c.what;
    // The old bend and the old end are kept as objects but must change their relation, together
    // with the links and connections already checked.
    EXPECT_EQ(route.bends[0]->relation(), rest) << c.what;
    EXPECT_EQ(route.end->relation(), rest) << c.what;
    // The label stays with the relation that was cut; the continuation starts without an anchor.
    EXPECT_EQ(rest->location(), nullptr) << c.what;
    // Only the two new edge points and the two references were added
    // among the points and boxes; the clicked bend is gone again.
    EXPECT_EQ(objectsWhere([](Graphic *g) { return g->isSingleTack(); }).size(), cases.size())
        << c.what;
  }
  expectConsistent();
}

TEST_F(PageBreaks, TheFirstCutOfADiagramNumbersOnFromTheHighestLoadedReference) {
  // The numbers are shared by the process; the loaded one is the highest.
  const int loaded = highestReferenceNumber() + 7;
  add(new (design_) PageRefThis(0, 400, 400, 60, 25, loaded, new (design_) ListOfPageRefOther()));
  Route route = attribute(entity("a", 50, 50), {{100, 400}}, entity("b", 50, 900));
  build();
  EXPECT_EQ(highestReferenceNumber(), loaded);
  ASSERT_EQ(addPageBreak(route.bends[0], view_), 1);
  EXPECT_EQ(cutOf(route.relation).continuation->refnumber(), loaded + 1);
  EXPECT_TRUE(gui_.messages.empty());
}

// Each case sets up a different reason to refuse a cut. The routes are damaged before build()
// where the damage is meant to be loaded with the diagram, and the one real cut is made after it.
TEST_F(PageBreaks, RefusalsShowTheirMessageAndChangeNothing) {
  Box *a = entity("a", 50, 50);
  Box *b = entity("b", 50, 900);
  Box *c = entity("c", 300, 900);
  Box *d = entity("d", 500, 900);
  // Cut below, then clicked again on either half.
  Route cut = attribute(a, {{100, 200}, {100, 400}}, b);
  // A fork between the click and the destinations.
  Route forked = attribute(a, {{300, 300}}, c);
  ForkedTack *fork = add(new (design_) ForkedTack(0, forked.relation, 300, 500, nullptr));
  {
    ListOfPoint *neighbours = new (design_) ListOfPoint();
    EndPoint *second = add(new (design_) EndPoint(0, forked.relation, fork, TOP, 0.5, d));
    neighbours->add(forked.bends[0]).add(forked.end).add(second);
    fork->neighbors(neighbours);
    // The bend already points at the old end and the end back at the bend. Both slots are
    // redirected so that the fork lies between them, and the second destination gets its own
    // connection.
    forked.bends[0]->neighbor2(fork);
    forked.end->neighbor(fork);
    forked.relation->destination()->add(new (design_) Connection(second));
  }
  // A route that runs out in a bend point without reaching any box.
  Route noEnd =
      relate(new (design_) ExpressAttribute(), c, BOTTOM, {{350, 1000}, {360, 1010}}, d, BOTTOM);
  // Takes the last point off the route: the bend's forward slot is emptied, the point leaves the
  // objects list, and its connection goes too. What is left starts at a box and stops at the
  // second bend with no destination.
  noEnd.bends[1]->neighbor2(nullptr);
  doc_->objects()->removeAll(noEnd.end);
  noEnd.relation->destination()->removeAt(0);
  Route twoEnds = relate(new (design_) ExpressAttribute(), b, RIGHT, {{400, 920}}, c, LEFT);
  {
    // Its start becomes an end point too.
    EndPoint *start =
        add(new (design_) EndPoint(0, twoEnds.relation, twoEnds.bends[0], RIGHT, 0.5, b));
    // The start is exchanged in place. The old one leaves the list, and both the bend and the
    // source connection are pointed at the new one, which the constructor has already linked to
    // the bend.
    doc_->objects()->removeAll(twoEnds.start);
    twoEnds.bends[0]->neighbor1(start);
    twoEnds.relation->source()->get(0)->edge_point(start);
    twoEnds.start = start;
  }
  PageRefOther *oval = add(new (design_) PageRefOther(0, 400, 300, 60, 25));
  Route toReference = relate(new (design_) ExpressAttribute(), d, TOP, {{450, 500}}, oval, BOTTOM);
  build();
  // The cut is made at the second bend, so the first one stays on the source half and can serve as
  // a point to click again.
  ASSERT_EQ(addPageBreak(cut.bends[1], view_), 1);
  gui_.messages.clear();
  SingleTack *sourceHalf = cut.bends[0];
  // A bend on the continuation, between the old end and the PageRefThis.
  SingleTack *continued = createSingleTack(cut.end, 100, 600, cut.end->neighbor());
  ASSERT_NE(continued, nullptr);

  const std::string already = "There is already a page break\nbetween these entites.";
  struct Case {
    const char *what;
    SingleTack *tack;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"source half of a cut", sourceHalf, already},
      {"continuation of a cut", continued, already},
      {"fork before the destination", forked.bends[0],
       "There can not be a forked tack between\n.the point clicked on and the destination."},
      {"no end point", noEnd.bends[0],
       "There are no end points on this relation,\npossible internal corruption."},
      {"two end points", twoEnds.bends[0],
       "There are two end points on this relation,\npossible internal error."},
      {"destination is a page reference", toReference.bends[0], already},
  };
  for (const Case &c : cases) {
    gui_.messages.clear();
    // The list is compared as a whole, with its order, and the bend must still belong to the same
    // relation. A refusal that comes after part of the work was done would show in one of the two.
    const std::vector<Graphic *> before = objects();
    const Relation *owner = c.tack->relation();
    EXPECT_EQ(addPageBreak(c.tack, view_), 0) << c.what;
    EXPECT_EQ(gui_.messages, std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(objects(), before) << c.what;
    EXPECT_EQ(c.tack->relation(), owner) << c.what;
  }
  expectConsistent();
}

// A fork between the clicked point and the destinations refuses with the
// fork's message whichever neighbour of the clicked bend the fork is, and
// whichever end the clicked segment starts at: the side the relation's
// source lies on is the source side.
TEST_F(PageBreaks, AForkBeforeTheDestinationsRefusesFromEitherNeighbour) {
  struct Forked {
    const char *what;
    // When set, the fork takes the bend's first neighbour slot and the source side its second, the
    // reverse of what relate() builds.
    bool forkFirst;
    EdgePoint *start = nullptr;
    SingleTack *bend = nullptr;
  };
  std::vector<Forked> routes = {{"source first", false}, {"fork first", true}};
  double x = 50;
  for (Forked &route : routes) {
    Relation *relation = new (design_) ExpressAttribute();
    Box *from = entity("from", x, 50);
    Box *left = entity("left", x, 900);
    Box *right = entity("right", x + 110, 900);
    // The points are created without add() so that their order in the objects list can be chosen
    // further down. Their links are set by hand for the same reason.
    ForkedTack *fork = new (design_) ForkedTack(0, relation, x + 50, 400, nullptr);
    EdgePoint *start = new (design_) EdgePoint(0, relation, nullptr, BOTTOM, 0.5, from);
    SingleTack *bend = new (design_) SingleTack(0, relation, x + 50, 200, nullptr, nullptr);
    bend->neighbor1(route.forkFirst ? static_cast<Point *>(fork) : start);
    bend->neighbor2(route.forkFirst ? static_cast<Point *>(start) : fork);
    start->neighbor(bend);
    EndPoint *toLeft = new (design_) EndPoint(0, relation, fork, TOP, 0.5, left);
    EndPoint *toRight = new (design_) EndPoint(0, relation, fork, TOP, 0.5, right);
    ListOfPoint *neighbours = new (design_) ListOfPoint();
    neighbours->add(bend).add(toLeft).add(toRight);
    fork->neighbors(neighbours);
    // A segment starts at the one of its ends listed first.
    std::vector<Graphic *> order = {start, bend, fork};
    if (route.forkFirst) std::reverse(order.begin(), order.end());
    for (Graphic *g : order) add(g);
    add(toLeft);
    add(toRight);
    add(relation);
    // The source list is what identifies the source side here. Neither the slot order in the bend
    // nor the direction of the segment can be relied on, and the two routes differ in both.
    ListOfConnection *source = new (design_) ListOfConnection();
    source->add(new (design_) Connection(start));
    ListOfConnection *destination = new (design_) ListOfConnection();
    destination->add(new (design_) Connection(toLeft)).add(new (design_) Connection(toRight));
    relation->source(source);
    relation->destination(destination);
    route.start = start;
    route.bend = bend;
    x += 250;
  }
  build();
  const std::vector<std::string> forkBefore = {
      "There can not be a forked tack between\n.the point clicked on and the destination."};
  addPgRefTool tool(view_);
  for (const Forked &route : routes) {
    line *towardsSource = segment(route.start, route.bend);
    // Checks the premise of the test. If both segments began at the same kind of point, the two
    // routes would no longer cover the two directions.
    ASSERT_EQ(towardsSource->end1(), route.forkFirst ? static_cast<Point *>(route.bend)
                                                     : static_cast<Point *>(route.start))
        << route.what;
    const double bx = route.bend->xloc(), by = route.bend->yloc();
    struct Click {
      const char *how;
      std::function<void()> run;
    };
    // The three ways to ask for a cut must give the same answer. The bend is at y = 200, so the
    // click on the segment at y = 150 lies between the box, which ends at 90, and the bend.
    const std::vector<Click> clicks = {
        {"addPageBreak", [&] { EXPECT_EQ(addPageBreak(route.bend, view_), 0); }},
        {"the tool on the bend", [&] { tool.press(route.bend, 1, 0, bx, by); }},
        {"the tool on the segment", [&] { tool.press(towardsSource, 1, 0, bx, by - 50); }},
    };
    for (const Click &click : clicks) {
      SCOPED_TRACE(std::string(route.what) + ", " + click.how);
      gui_.messages.clear();
      const std::vector<Graphic *> before = objects();
      click.run();
      EXPECT_EQ(gui_.messages, forkBefore);
      EXPECT_EQ(objects(), before);
    }
  }
  // Zero means that the busy state was ended as often as it was begun, although none of the clicks
  // led to a cut.
  EXPECT_EQ(gui_.busyDepth(), 0);
  expectConsistent();
}

// The tool decides a refusal before it inserts its bend point: the design
// saves to the same bytes after a refused click, and the objects list (in
// its order), the grid cells and the modified flag are as they were.
TEST_F(PageBreaks, ARefusedClickOfTheToolChangesNothing) {
  // Two bends again, so that after the cut at y = 400 a segment from the start to the first bend
  // remains on the source half to click on.
  Route cut = attribute(entity("a", 50, 50), {{100, 200}, {100, 400}}, entity("b", 50, 900));
  Route forked = attribute(entity("c", 250, 50), {{300, 300}}, entity("d", 250, 900));
  ForkedTack *fork = add(new (design_) ForkedTack(0, forked.relation, 300, 500, nullptr));
  {
    EndPoint *second =
        add(new (design_) EndPoint(0, forked.relation, fork, TOP, 0.5, entity("e", 400, 900)));
    ListOfPoint *neighbours = new (design_) ListOfPoint();
    neighbours->add(forked.bends[0]).add(forked.end).add(second);
    fork->neighbors(neighbours);
    forked.bends[0]->neighbor2(fork);
    forked.end->neighbor(fork);
    forked.relation->destination()->add(new (design_) Connection(second));
  }
  // A fork whose branches both arrive at page references.
  Route toOvals =
      attribute(entity("f", 450, 50), {}, add(new (design_) PageRefOther(0, 430, 500, 60, 25)));
  // The fork is put between the start and the two references. Both of its branches are cut already
  // in effect, so a click on it is refused once per branch, and the message is expected twice.
  ForkedTack *ovalFork = add(new (design_) ForkedTack(0, toOvals.relation, 500, 300, nullptr));
  {
    EndPoint *second =
        add(new (design_) EndPoint(0, toOvals.relation, ovalFork, TOP, 0.5,
                                   add(new (design_) PageRefOther(0, 530, 500, 60, 25))));
    ListOfPoint *neighbours = new (design_) ListOfPoint();
    neighbours->add(toOvals.start).add(toOvals.end).add(second);
    ovalFork->neighbors(neighbours);
    // Start and first end were direct neighbours, as the route has no bends. Both are given the
    // fork as neighbour instead.
    toOvals.start->neighbor(ovalFork);
    toOvals.end->neighbor(ovalFork);
    toOvals.relation->destination()->add(new (design_) Connection(second));
  }
  build();
  ASSERT_EQ(addPageBreak(cut.bends[1], view_), 1);

  const std::string already = "There is already a page break\nbetween these entites.";
  struct Click {
    const char *what;
    Graphic *hit;
    double x, y;
    std::vector<std::string> messages;
  };
  const std::vector<Click> clicks = {
      {"the source half of a cut", segment(cut.start, cut.bends[0]), 100, 150, {already}},
      {"a segment before a fork",
       segment(forked.start, forked.bends[0]),
       300,
       150,
       {"There can not be a forked tack between\n.the point clicked on and the destination."}},
      {"a fork whose branches arrive at page references", ovalFork, 500, 300, {already, already}},
  };
  // Copies the contents of the cells row by row, each in its own order. Comparing two copies finds
  // a graphic that was entered and taken out again if that changed its place in a cell.
  auto cells = [this] {
    std::vector<std::vector<Graphic *>> out;
    GraphicGrid *grid = doc_->grid();
    for (int r = 0; r < grid->rows(); ++r) {
      for (int c = 0; c < grid->columns(); ++c) {
        ListOfGraphic *cell = grid->cell(c, r);
        out.emplace_back();
        for (uint32_t i = 0; cell && i < cell->count(); ++i)
          out.back().push_back(cell->get(int(i)));
      }
    }
    return out;
  };
  const std::string file = velltest::tempDir() + "/db/" + name_ + ".exg";
  addPgRefTool tool(view_);
  for (const Click &c : clicks) {
    SCOPED_TRACE(c.what);
    // The save gives the bytes to compare with and clears the modified flag. Only from this state
    // does a flag that is set after the click prove that the click changed something.
    ASSERT_TRUE(doc_->save(name_.c_str()));
    const std::string saved = velltest::readFile(file);
    ASSERT_FALSE(saved.empty());
    ASSERT_FALSE(doc_->isModified());
    const std::vector<Graphic *> before = objects();
    const auto grid = cells();
    gui_.messages.clear();
    tool.press(c.hit, 1, 0, c.x, c.y);
    EXPECT_EQ(gui_.messages, c.messages);
    EXPECT_EQ(objects(), before);
    EXPECT_TRUE(cells() == grid);
    EXPECT_FALSE(doc_->isModified());
    // Saved once more and compared byte by byte. This also covers values that are written to the
    // file but do not show in the objects list or the grid.
    ASSERT_TRUE(doc_->save(name_.c_str()));
    EXPECT_TRUE(velltest::readFile(file) == saved) << "the design saves to other bytes";
  }
  expectConsistent();
}

// Find matches box labels, a continuation's reference among them.
TEST_F(PageBreaks, FindStopsAtTheReferenceOfACut) {
  Route route = attribute(entity("a", 50, 50), {{100, 400}}, entity("goal", 50, 900));
  build();
  ASSERT_EQ(addPageBreak(route.bends[0], view_), 1);
  Cut cut = cutOf(route.relation);
  ASSERT_NE(cut.reference, nullptr);
  Box *goal = route.end->the_box();
  // Each search goes on from the last match. The box comes first in the objects list, the cut's
  // reference follows because its label contains the name too, and the third search comes round to
  // the box again. The continuation's label has numbers but no box name, so it is not among the
  // matches.
  for (Box *expected : std::vector<Box *>{goal, cut.reference, goal}) {
    SCOPED_TRACE(expected->label());
    EXPECT_TRUE(view_->find("*goal"));
    EXPECT_TRUE(expected->isSelected());
  }
}

// A return of 0 without a change is expected for three kinds of hit: a bend that anchors the
// label, a box, and nothing at all.
TEST_F(PageBreaks, TheToolLeavesALabelAnchorAndAnythingButRoutesAlone) {
  Box *a = entity("a", 50, 50);
  Route route = attribute(a, {{100, 400}}, entity("b", 50, 900));
  route.relation->location(route.bends[0]);
  build();
  const std::vector<Graphic *> before = objects();
  EXPECT_EQ(addPageBreakAt(route.bends[0], 100, 400, view_), 0);
  EXPECT_EQ(addPageBreakAt(a, 100, 60, view_), 0);
  EXPECT_EQ(addPageBreakAt(nullptr, 0, 0, view_), 0);
  EXPECT_EQ(objects(), before);
  EXPECT_EQ(gui_.busyDepth(), 0);
}

// Two routes lead to one box in each case. The first cut creates the continuation, and the second
// must join it rather than create another.
TEST_F(PageBreaks, ASecondCutTowardsTheSameBoxReusesItsContinuation) {
  struct Case {
    const char *what;
    RelationMaker make;
  };
  const std::vector<Case> cases = {
      {"attribute", [](VellDesign *d) { return new (d) ExpressAttribute(); }},
      // The continuation's edge point sits on its bottom side here, so the
      // reference growing moves it: from left of x = 600 to right of it.
      {"subtype", [](VellDesign *d) { return new (d) Inheritance(); }},
  };
  // With a cut at x = 563 and a one-digit number, the continuation is 65 wide and its middle lies
  // at 563 + 32.5 = 595.5. The added ", 2" makes the label 11 characters and the box 80 wide,
  // which moves the middle to 603. The edge point must then change its place in the grid.
  const double starts[] = {50, 513};
  std::vector<std::pair<Route, Route>> pairs;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const double x = starts[i];
    Box *target = entity("target", x + 100, 1000);
    Route first =
        relate(c.make(design_), entity("one", x, 50), BOTTOM, {{x + 50, 400}}, target, TOP);
    // The cut is made at y = 800, which is on the second page because a page is 720 high. The bend
    // at 900 lies beyond it and shows what happens to the remainder of the old route.
    Route second = relate(c.make(design_), entity("two", x + 200, 50), BOTTOM,
                          {{x + 250, 800}, {x + 250, 900}}, target, TOP);
    pairs.push_back({first, second});
  }
  build();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Route &first = pairs[i].first;
    const Route &second = pairs[i].second;
    ASSERT_EQ(addPageBreak(first.bends[0], view_), 1) << cases[i].what;
    // Number and label are noted before the second cut, as that cut keeps the number but rewrites
    // the label.
    PageRefThis *q = cutOf(first.relation).continuation;
    const int number = q->refnumber();
    const std::string before = q->label();
    Box *target = first.end->the_box();

    // Cut on the second page: the label lists that page too.
    ASSERT_EQ(addPageBreak(second.bends[0], view_), 1) << cases[i].what;
    Cut cut = cutOf(second.relation);
    ASSERT_NE(cut.reference, nullptr) << cases[i].what;
    EXPECT_EQ(cut.continuation, q) << cases[i].what;
    EXPECT_EQ(othersOf(q),
              (std::vector<PageRefOther *>{cutOf(first.relation).reference, cut.reference}))
        << cases[i].what;
    EXPECT_EQ(q->refnumber(), number) << cases[i].what;
    const int page = doc_->pageOfGraphic(cut.reference) + 1;
    EXPECT_NE(page, doc_->pageOfGraphic(cutOf(first.relation).reference) + 1) << cases[i].what;
    // The closing bracket is cut off and the new page put in before it: "1, 8 (1)" becomes "1, 8
    // (1, 2)".
    EXPECT_EQ(q->label(), before.substr(0, before.size() - 1) + ", " + std::to_string(page) + ")")
        << cases[i].what;
    EXPECT_EQ(q->width(), 5.0 * q->label().size() + 25) << cases[i].what;
    // The old route to the box is gone: the box keeps the first end only.
    EXPECT_FALSE(listed(second.bends[1])) << cases[i].what;
    EXPECT_FALSE(listed(second.end)) << cases[i].what;
    // The box is now reached through the first continuation alone, so the second relation's end
    // must be gone from the box as well as from the objects list.
    EXPECT_EQ(target->edgePoints()->count(), 1u) << cases[i].what;
    EXPECT_EQ(endsOf(second.relation->destination()), std::vector<EdgePoint *>{cut.cutPoint})
        << cases[i].what;
    EXPECT_EQ(routeFrom(second.start), (std::vector<Point *>{second.start, cut.cutPoint}))
        << cases[i].what;
    // One continuation for each pair handled so far; a second cut that made its own would give one
    // more.
    EXPECT_EQ(objectsWhere([](Graphic *g) { return g->isPageRefThis(); }).size(), i + 1)
        << cases[i].what;
  }
  expectConsistent();
}

// Both branches of a fork lead to a box. A click on the fork cuts each of them and leaves the fork
// itself in place on the source half.
TEST_F(PageBreaks, ClickingAForkCutsEveryBranchThatLeadsToADestination) {
  Box *a = entity("a", 50, 50);
  Box *b = entity("b", 50, 900);
  Box *c = entity("c", 400, 900);
  Route route = attribute(a, {}, b);
  ForkedTack *fork = add(new (design_) ForkedTack(0, route.relation, 250, 400, nullptr));
  EndPoint *second = add(new (design_) EndPoint(0, route.relation, fork, TOP, 0.5, c));
  ListOfPoint *neighbours = new (design_) ListOfPoint();
  // The slot order matters for the checks below: 0 leads to the source, 1 to box b and 2 to box c.
  neighbours->add(route.start).add(route.end).add(second);
  fork->neighbors(neighbours);
  route.start->neighbor(fork);
  route.end->neighbor(fork);
  route.relation->destination()->add(new (design_) Connection(second));
  build();
  // An end point lies where the line towards its neighbour meets its
  // circle, so the midpoints are taken before the cut moves the ends.
  const double middles[2] = {(400 + route.end->yloc()) / 2, (400 + second->yloc()) / 2};

  // The result says whether something was cut and is 1 here although two cuts were made.
  EXPECT_EQ(addPageBreakAt(fork, 250, 400, view_), 1);
  EXPECT_TRUE(gui_.messages.empty());
  const std::vector<EdgePoint *> ends = endsOf(route.relation->destination());
  ASSERT_EQ(ends.size(), 2u);
  ListOfPoint now;
  fork->pointNeightbors(&now);
  ASSERT_EQ(now.count(), 3u);
  EXPECT_EQ(now.get(0), route.start);
  std::vector<Box *> continuedTo;
  for (int i = 0; i < 2; ++i) {
    EdgePoint *u = ends[size_t(i)];
    ASSERT_TRUE(u->the_box()->isPageRefOther());
    // The new cut points take the slots of the ends they replace, so the branches keep their order
    // in the fork.
    EXPECT_EQ(now.get(i + 1), u);
    PageRefThis *q = static_cast<PageRefOther *>(u->the_box())->thisBox();
    ASSERT_NE(q, nullptr);
    Relation *rest = q->edgePoints()->first()->relation();
    // Follows the continuation from its edge point to the box it ends at. This shows that the
    // branches were not exchanged and that each reference leads to the box its branch led to
    // before.
    continuedTo.push_back(endsOf(rest->destination())[0]->the_box());
    // Each cut happened midway between the fork and the branch's end.
    EXPECT_EQ(u->the_box()->yloc(), middles[i]);
  }
  EXPECT_EQ(continuedTo, (std::vector<Box *>{b, c}));
  expectConsistent();
}

// Saves a diagram with two cuts, reads the bytes back as another design and compares the two
// object by object. The second route goes to the same box, so two references share one
// continuation.
TEST_F(PageBreaks, ACutDiagramReadsBackAsItWasWritten) {
  Route first = attribute(entity("a", 50, 50), {{100, 400}}, entity("b", 50, 900));
  Route second = attribute(entity("c", 250, 50), {{300, 600}}, first.end->the_box());
  build();
  ASSERT_EQ(addPageBreak(first.bends[0], view_), 1);
  ASSERT_EQ(addPageBreak(second.bends[0], view_), 1);

  // Everything but the segments, which are never written, with every
  // reference given as a position in that order.
  auto describe = [](Workspace *w) {
    // Pointers differ between the two designs, so the description uses positions in this filtered
    // list. Leaving the segments out keeps the positions equal, since the design read back has
    // none before it is built.
    std::vector<Graphic *> order;
    for (uint32_t i = 0; i < w->objects()->count(); ++i) {
      if (!w->objects()->get(int(i))->isLine()) order.push_back(w->objects()->get(int(i)));
    }
    // A null pointer, or one that is not in the list, gives the length of the list. A missing
    // label anchor is therefore described the same way in both designs and does not pass for a
    // valid position.
    auto at = [&order](VellObject *o) {
      return int(std::find(order.begin(), order.end(), o) - order.begin());
    };
    auto ends = [&at](ListOfConnection *list) {
      std::string s;
      for (uint32_t i = 0; list && i < list->count(); ++i) {
        s += " " + std::to_string(at(list->get(int(i))->edge_point()));
      }
      return s;
    };
    std::vector<std::string> out;
    for (Graphic *g : order) {
      // One line of text for each object. Boxes are described by place and size, points by
      // relation, neighbours and place on the box, relations by their ends and label anchor.
      std::ostringstream s;
      s << g->typePtr() << ":";
      if (g->isBox()) {
        Box *b = static_cast<Box *>(g);
        s << b->xloc() << "," << b->yloc() << "," << b->width() << "," << b->height();
        if (g->isPageRefThis()) {
          PageRefThis *q = static_cast<PageRefThis *>(g);
          s << " ref " << q->refnumber() << " others";
          for (uint32_t i = 0; i < q->others()->count(); ++i)
            s << " " << at(q->others()->get(int(i)));
        }
      } else if (g->isPoint()) {
        s << "rel " << at(static_cast<Point *>(g)->relation());
        if (g->isEdgePoint()) {
          EdgePoint *e = static_cast<EdgePoint *>(g);
          s << " n " << at(e->neighbor()) << " side " << e->which_side() << " d " << e->distance()
            << " box " << at(e->the_box());
        } else if (g->isSingleTack()) {
          SingleTack *t = static_cast<SingleTack *>(g);
          s << " at " << t->xloc() << "," << t->yloc() << " n " << at(t->neighbor1()) << " "
            << at(t->neighbor2());
        }
      } else {
        Relation *r = static_cast<Relation *>(g);
        s << "from" << ends(r->source()) << " to" << ends(r->destination()) << " label "
          << at(r->location());
      }
      out.push_back(s.str());
    }
    return out;
  };
  // Taken before the save, so that a change the save itself might make to the diagram would show
  // up as a difference.
  const std::vector<std::string> written = describe(doc_);
  doc_->setModified();
  doc_->save(nullptr);
  const std::string bytes = velltest::readFile(velltest::tempDir() + "/db/" + name_ + ".exg");
  ASSERT_FALSE(bytes.empty());
  // The bytes are stored under a second name because the first design is still open. Looking that
  // name up leads to the copy in the file.
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/db/" + name_ + "Copy.exg", bytes));
  VellDesign *copy = VELL.findDesign((name_ + "Copy").c_str());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->root(), nullptr);
  Workspace *read = static_cast<Workspace *>(copy->root());
  // Compared before buildDiagram(): the stored values alone must agree, without help from what
  // building would put right.
  EXPECT_EQ(describe(read), written);
  // Built again, the references know each other and read as before.
  auto labels = [](Workspace *w) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < w->objects()->count(); ++i) {
      Graphic *g = w->objects()->get(int(i));
      if (g->isPageRefBox()) out.push_back(static_cast<Box *>(g)->label());
    }
    return out;
  };
  const std::vector<std::string> shown = labels(doc_);
  // The labels depend on how the references are tied to each other, and those ties are set up by
  // the build. They are therefore compared in this second step.
  read->buildDiagram(nullptr);
  EXPECT_EQ(labels(read), shown);
  // Two references and the continuation they share. A third cut half or a second continuation
  // would raise the number.
  EXPECT_EQ(objectsWhere([](Graphic *g) { return g->isPageRefBox(); }).size(), 3u);
}

// ---- Removing ----

TEST_F(PageBreaks, RemovingTheOnlyReferenceJoinsTheTwoRelationsAgain) {
  // Two bends: the first is used up by the cut, the second stays on the continuation and must come
  // back into the joined route.
  Route route = attribute(entity("a", 50, 50), {{100, 400}, {100, 700}}, entity("b", 50, 900));
  route.relation->location(route.start);
  build();
  ASSERT_EQ(addPageBreak(route.bends[0], view_), 1);
  Cut cut = cutOf(route.relation);
  EdgePoint *w = cut.continuation->edgePoints()->first();
  Relation *rest = w->relation();
  // The places of both cut ends are noted now because the two edge points are deleted by the join,
  // and bends are expected exactly where they were.
  const double ux = cut.cutPoint->xloc(), uy = cut.cutPoint->yloc();
  const double wx = w->xloc(), wy = w->yloc();
  Box *unrelated = entity("c", 400, 400);
  // The box was added after build(), so it has to be entered in the grid here. Otherwise the final
  // check would miss it in the cells it covers.
  doc_->addToGrid(unrelated, true);
  // The caller's set: what goes leaves it, the new segment and far bend
  // join it.
  ListOfGraphic held;
  held.add(cut.cutPoint).add(cut.reference).add(w).add(cut.continuation).add(rest).add(unrelated);

  removePageBreak(cut.reference, &held);
  EXPECT_TRUE(objectsWhere([](Graphic *g) { return g->isPageRefBox(); }).empty());
  EXPECT_FALSE(listed(rest));
  const std::vector<Point *> joined = routeFrom(route.start);
  // Start, a bend at the old cut point, a bend at the start of the continuation, the old second
  // bend and the old end make five points.
  ASSERT_EQ(joined.size(), 5u);
  EXPECT_EQ(joined[3], route.bends[1]);
  EXPECT_EQ(joined[4], route.end);
  ASSERT_TRUE(joined[1]->isSingleTack() && joined[2]->isSingleTack());
  EXPECT_EQ(joined[1]->xloc(), ux);
  EXPECT_EQ(joined[1]->yloc(), uy);
  EXPECT_EQ(joined[2]->xloc(), wx);
  EXPECT_EQ(joined[2]->yloc(), wy);
  // The continuation relation is gone, so the points it had taken over must belong to the first
  // relation again.
  for (Point *p : joined) EXPECT_EQ(p->relation(), route.relation);
  EXPECT_EQ(endsOf(route.relation->destination()), std::vector<EdgePoint *>{route.end});
  EXPECT_EQ(route.relation->location(), route.start);
  line *bridge = joined[1]->findLine(joined[2]);
  ASSERT_NE(bridge, nullptr);
  std::vector<Graphic *> kept;
  for (uint32_t i = 0; i < held.count(); ++i) kept.push_back(held.get(int(i)));
  // Five of the six entries were deleted and have left the set. The unrelated box keeps its place,
  // and the new segment and the bend at the far side are added behind it; the near bend is not.
  EXPECT_EQ(kept, (std::vector<Graphic *>{unrelated, bridge, joined[2]}));
  expectConsistent();
}

// A drag moves an edge point along with its box without listing it as a dragged object. The grid
// then holds an entry for its old cell, which the removal has to find although the point no longer
// covers that cell.
TEST_F(PageBreaks, AReferenceDraggedElsewhereLeavesNothingBehindInTheGrid) {
  Route route = attribute(entity("a", 50, 50), {{100, 400}, {100, 700}}, entity("b", 50, 900));
  build();
  ASSERT_EQ(addPageBreak(route.bends[0], view_), 1);
  Cut cut = cutOf(route.relation);
  // Dragged as the select tool drags it: the box with its related elements,
  // its edge point following by itself.
  ListOfGraphic dragged;
  dragged.add(cut.reference);
  {
    // The marks that keep a graphic from being collected twice last as long as this walk, hence
    // the inner block. The reference is marked first because it is in the list already.
    GraphicWalk walk(doc_);
    cut.reference->mark();
    addRelatedForDrag(cut.reference, &dragged);
  }
  doc_->beginDrag(&dragged);
  for (uint32_t i = 0; i < dragged.count(); ++i) dragged.get(int(i))->move(300, 0);
  doc_->endDrag();

  // The edge point stayed listed where it was; a cell must not keep it
  // once it is deleted (the next graphic entered there would touch it).
  removePageBreak(cut.reference, nullptr);
  EXPECT_TRUE(objectsWhere([](Graphic *g) { return g->isPageRefBox(); }).empty());
  expectConsistent();
}

// Three relations share one continuation and the middle one is released. The other two must stay
// cut, so their relation to the box cannot be handed back; the released one gets a new end of its
// own.
TEST_F(PageBreaks, RemovingOneOfSeveralReferencesLeadsItsRelationToTheBoxCorner) {
  Box *target = entity("target", 50, 1000);
  std::vector<Route> routes;
  for (int i = 0; i < 3; ++i) {
    const double x = 50 + 150 * i;
    // The cuts lie on pages 1, 2 and 1.
    routes.push_back(attribute(entity("from", x, 50), {{x + 50, i == 1 ? 800 : 300}}, target));
  }
  build();
  for (const Route &r : routes) ASSERT_EQ(addPageBreak(r.bends[0], view_), 1);
  PageRefThis *q = cutOf(routes[0].relation).continuation;
  ASSERT_EQ(othersOf(q).size(), 3u);
  Cut middle = cutOf(routes[1].relation);
  const double ux = middle.cutPoint->xloc(), uy = middle.cutPoint->yloc();

  removePageBreak(middle.reference, nullptr);
  // The remaining references keep their order. The label loses the page of the removed one: from
  // (1, 2, 1) the 2 goes and (1, 1) is left.
  EXPECT_EQ(othersOf(q), (std::vector<PageRefOther *>{cutOf(routes[0].relation).reference,
                                                      cutOf(routes[2].relation).reference}));
  EXPECT_EQ(q->label(), "1, " + std::to_string(q->refnumber()) + " (1, 1)");
  const std::vector<Point *> joined = routeFrom(routes[1].start);
  // Start, a bend at the old cut point and a new end point.
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_TRUE(joined[1]->isSingleTack());
  EXPECT_EQ(joined[1]->xloc(), ux);
  EXPECT_EQ(joined[1]->yloc(), uy);
  ASSERT_TRUE(joined[2]->isEndPoint());
  EndPoint *corner = static_cast<EndPoint *>(joined[2]);
  EXPECT_EQ(corner->the_box(), target);
  EXPECT_EQ(corner->which_side(), BOTTOM);
  // Distance 0 on the bottom side is the left corner of the box at x = 50. The bottom edge is at
  // 1000 + 40 = 1040, and the line ends 5 further out at 1045.
  EXPECT_EQ(corner->distance(), 0.0);
  EXPECT_EQ(corner->lineEndX(), 50);
  EXPECT_EQ(corner->lineEndY(), 1045);
  EXPECT_EQ(endsOf(routes[1].relation->destination()), std::vector<EdgePoint *>{corner});
  EXPECT_EQ(objectsWhere([](Graphic *g) { return g->isPageRefOther(); }).size(), 2u);
  expectConsistent();
}

// Two broken states are tried one after the other. As the fatal calls run in child processes, the
// second starts from the diagram as it stands here.
TEST_F(PageBreaks, RemovingFromAReferenceWithoutCounterpartsEndsTheProgram) {
  PageRefThis *q =
      add(new (design_) PageRefThis(0, 300, 300, 60, 25, 1, new (design_) ListOfPageRefOther()));
  PageRefOther *lonely = add(new (design_) PageRefOther(0, 100, 100, 60, 25));
  build();
  // The link is made in one direction: the reference names its counterpart, but the counterpart's
  // list is empty.
  lonely->setThisBox(q);
  EXPECT_FATAL(removePageBreak(lonely, nullptr),
               "removePageBreak: page ref has NO connectd values\n");
  // Listed by its counterpart but tied to no line.
  q->others()->add(lonely);
  EXPECT_FATAL(removePageBreak(lonely, nullptr), "Page reference must be connected to a tack");
}

// A bare Relation belongs to none of the classes that have a rule for their sides. The second
// route looks whole when followed from point to point, but its destination connection names the
// start.
TEST_F(PageBreaks, CorruptRoutesEndTheProgramWhenCut) {
  Route plain = relate(new (design_) Relation(), entity("a", 50, 50), BOTTOM, {{100, 400}},
                       entity("b", 50, 900), TOP);
  Route astray = attribute(entity("c", 300, 50), {{350, 400}}, entity("d", 300, 900));
  // Its end is not among its destination connections.
  astray.relation->destination()->get(0)->edge_point(astray.start);
  build();
  EXPECT_FATAL(addPageBreak(plain.bends[0], view_),
               "AddPageBreak: unknown relation type encountered");
  EXPECT_FATAL(addPageBreak(astray.bends[0], view_), "addPageBreak: internal corruption 1\n");
}

// ---- Deleting bend points ----

TEST_F(PageBreaks, DeletingABendPointJoinsItsNeighbours) {
  // Two equal routes with two bends each, one for each case. They differ in whether the deleted
  // bend is the one the label is anchored to.
  struct Case {
    const char *what;
    int anchor;  // index of the bend that anchors the label, -1 the start
    int deleted;
  };
  const std::vector<Case> cases = {
      {"the label's anchor", 0, 0},
      {"an ordinary bend", -1, 1},
  };
  std::vector<Route> routes;
  double x = 50;
  for (size_t i = 0; i < cases.size(); ++i) {
    routes.push_back(
        attribute(entity("a", x, 50), {{x + 50, 300}, {x + 80, 500}}, entity("b", x, 900)));
    x += 200;
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    Route &r = routes[i];
    r.relation->location(cases[i].anchor < 0 ? static_cast<Point *>(r.start)
                                             : r.bends[size_t(cases[i].anchor)]);
  }
  build();
  for (size_t i = 0; i < cases.size(); ++i) {
    Route &r = routes[i];
    SingleTack *gone = r.bends[size_t(cases[i].deleted)];
    // The neighbours have to be read before the deletion, as they are what the checks below are
    // about.
    Point *first = gone->neighbor1();
    Point *second = gone->neighbor2();
    const size_t segments = objectsWhere([](Graphic *g) { return g->isLine(); }).size();
    deleteBendPoint(gone);
    EXPECT_FALSE(listed(gone)) << cases[i].what;
    // Two segments met at the bend and one new segment takes their place, so the total falls by
    // one.
    EXPECT_EQ(objectsWhere([](Graphic *g) { return g->isLine(); }).size(), segments - 1)
        << cases[i].what;
    ListOfPoint a, b;
    first->pointNeightbors(&a);
    second->pointNeightbors(&b);
    EXPECT_TRUE(a.contains(second)) << cases[i].what;
    EXPECT_TRUE(b.contains(first)) << cases[i].what;
    EXPECT_NE(first->findLine(second), nullptr) << cases[i].what;
    // If the anchor was the deleted bend, it moves to that bend's first neighbour, which is the
    // start in this case. An anchor elsewhere on the route stays where it is.
    EXPECT_EQ(r.relation->location(),
              cases[i].anchor == cases[i].deleted ? first : static_cast<Point *>(r.start))
        << cases[i].what;
  }
  expectConsistent();
}

// ---- Delete and yank ----

TEST_F(PageBreaks, YankingMovesTheDestinationSubtreeBelowTheCut) {
  // Box b is the destination of the cut relation and c hangs below it, so both belong to what is
  // moved. Box a is the source and stays.
  Box *a = entity("a", 50, 50);
  Box *b = entity("b", 300, 900);
  Box *c = entity("c", 300, 1200);
  Route route = attribute(a, {{100, 400}, {350, 600}}, b);
  Route below = attribute(b, {{360, 1100}}, c);
  build();
  ASSERT_EQ(addPageBreak(route.bends[0], view_), 1);
  Cut cut = cutOf(route.relation);
  const double x0 = cut.cutPoint->xloc(), y0 = cut.cutPoint->yloc();
  // Selected beforehand to show that the yank replaces the selection and does not add to it.
  a->setSelected(1);
  // The shift of the whole subtree follows from box b. Its top middle is at 300 + 50 = 350 and
  // goes to x0, and its top edge is at 900 and goes to y0 + 25.
  const double dx = x0 - 300 - 50, dy = y0 - 900 + 25;

  deleteAndYank(cut.reference, view_);
  // The middle of the box's top side lies 25 below the cut.
  EXPECT_EQ(b->xloc() + b->width() / 2, x0);
  EXPECT_EQ(b->yloc(), y0 + 25);
  EXPECT_EQ(c->xloc(), 300 + dx);
  EXPECT_EQ(c->yloc(), 1200 + dy);
  EXPECT_EQ(below.bends[0]->xloc(), 360 + dx);
  EXPECT_EQ(below.bends[0]->yloc(), 1100 + dy);
  // The moved set is the selection.
  EXPECT_FALSE(a->isSelected());
  for (Graphic *g : std::vector<Graphic *>{b, c, below.relation, below.bends[0], below.end}) {
    EXPECT_TRUE(g->isSelected());
  }
  // From the source through the cut straight to the moved box.
  const std::vector<Point *> joined = routeFrom(route.start);
  // The bend at (350, 600) lay between the cut and the box. It is dropped, so start, cut bend and
  // end are what remains.
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_TRUE(joined[1]->isSingleTack());
  EXPECT_EQ(joined[1]->xloc(), x0);
  EXPECT_EQ(joined[1]->yloc(), y0);
  EXPECT_EQ(joined[2], route.end);
  EXPECT_EQ(endsOf(route.relation->destination()), std::vector<EdgePoint *>{route.end});
  EXPECT_TRUE(objectsWhere([](Graphic *g) { return g->isPageRefBox(); }).empty());
  EXPECT_EQ(gui_.busyDepth(), 0);
  expectConsistent();
}

// Box a is below b through the second relation and above it through the first. Moving the subtree
// of b would take the source along, so the boxes stay where they are and the two halves are just
// joined.
TEST_F(PageBreaks, YankingASubtreeThatHoldsTheSourceOnlyRemovesTheBreak) {
  Box *a = entity("a", 50, 50);
  Box *b = entity("b", 50, 900);
  Route route = attribute(a, {{100, 400}}, b);
  attribute(b, {{400, 500}}, a);  // a hangs below b too
  build();
  ASSERT_EQ(addPageBreak(route.bends[0], view_), 1);
  deleteAndYank(cutOf(route.relation).reference, view_);
  EXPECT_EQ(b->xloc(), 50);
  EXPECT_EQ(b->yloc(), 900);
  EXPECT_TRUE(objectsWhere([](Graphic *g) { return g->isPageRefBox(); }).empty());
  // The cut relation must reach its old end again, even though nothing was moved.
  EXPECT_EQ(routeFrom(route.start).back(), route.end);
  expectConsistent();
}

// ---- The delete tool's menus ----

TEST_F(PageBreaks, TheDeleteMenusRunTheChosenRemoval) {
  // Three relations are cut towards one box and share a continuation. The menus then take the
  // references away one after another until none is left.
  Box *target = entity("target", 300, 1000);
  std::vector<Route> routes;
  for (int i = 0; i < 3; ++i) {
    routes.push_back(attribute(entity("from", 50 + 150 * i, 50), {{100 + 150 * i, 300}}, target));
  }
  build();
  for (const Route &r : routes) ASSERT_EQ(addPageBreak(r.bends[0], view_), 1);
  PageRefThis *q = cutOf(routes[0].relation).continuation;
  const std::vector<PageRefOther *> refs = othersOf(q);

  // A choice outside the menu must leave the references as they are. Three references give the
  // items 0 to 2, and the methods used below are 0 and 1.
  deletePageReferenceChosen(q, 7, view_);  // no such item
  deleteMethodChosen(refs[0], 2, view_);   // no such method
  EXPECT_EQ(othersOf(q), refs);

  // Item numbers start at 0 and follow the order of the continuation's list, so item 1 takes away
  // the second reference.
  deletePageReferenceChosen(q, 1, view_);
  EXPECT_EQ(othersOf(q), (std::vector<PageRefOther *>{refs[0], refs[2]}));
  // Method 0 removes the break without moving anything; method 1, used on the last reference, also
  // yanks the destination box below the cut.
  deleteMethodChosen(refs[2], 0, view_);
  EXPECT_EQ(othersOf(q), std::vector<PageRefOther *>{refs[0]});
  // Noted before the yank, which deletes the cut point this value is read from.
  const double x0 = cutOf(routes[0].relation).cutPoint->xloc();
  deleteMethodChosen(refs[0], 1, view_);
  EXPECT_TRUE(objectsWhere([](Graphic *g) { return g->isPageRefBox(); }).empty());
  EXPECT_EQ(target->xloc() + target->width() / 2, x0);
  EXPECT_EQ(gui_.busyDepth(), 0);
  expectConsistent();
}

}  // namespace
