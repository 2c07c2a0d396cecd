// A relation whose line runs through 100,000 bend points: the route walks
// must neither exhaust the stack nor take time quadratic in the points.
// The diagram is written as a design file in the working text format,
// printed by pagewright, read back, cut by a page break, saved and read
// back again.  The edits that take a whole line out of the diagram (joining
// the cut again, yanking the destination back to it, laying out the entire
// line) finish too, and leave the spatial grid listing exactly what the
// objects list holds.
#if defined(VELL_PAGEWRIGHT)

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/VellInterface.h"
#include "diagram/Line.h"
#include "diagram/LocalLayout.h"
#include "diagram/PageBreaks.h"
#include "tests/support/LargeDiagram.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr auto shell = velltest::shellInTempDir;

constexpr int kBends = 100000;

// Prints the design with pagewright; answers the program's exit status.
int print(const std::string &design, const std::string &document) {
  return shell("VELL_AFM='" + velltest::afmDir() + "' '" + VELL_PAGEWRIGHT + "' -f " + document +
               " " + design + " >" + document + ".out 2>" + document + ".err");
}

size_t routeSize(Point *point) {
  ListOfPoint route;
  point->collectRoute(&route);
  return route.count();
}

// The first graphic of the document's objects that the predicate takes.
template <class G>
G *first(Workspace *document, bool (Graphic::*kind)()) {
  ListOfGraphic *objects = document->objects();
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && (graphic->*kind)()) return static_cast<G *>(graphic);
  }
  return nullptr;
}

// The design of the name read from its file and built as a document.
Workspace *readAndBuild(const char *name) {
  VellDesign *design = VELL.findDesign(name);
  if (!design || !design->root() || design->root()->typePtr() != &Workspace::classHandle) {
    return nullptr;
  }
  Workspace *document = static_cast<Workspace *>(design->root());
  document->buildDiagram(nullptr);
  return document;
}

// The grid lists every graphic of the objects list in exactly the cells
// its geometry names, and nothing else; an empty answer when it does.
std::string gridMismatch(Workspace *document) {
  std::map<Graphic *, std::set<std::pair<int, int>>> listed;
  GraphicGrid *grid = document->grid();
  for (int r = 0; r < grid->rows(); ++r) {
    for (int c = 0; c < grid->columns(); ++c) {
      ListOfGraphic *cell = grid->cell(c, r);
      for (uint32_t i = 0; cell && i < cell->count(); ++i) {
        if (!listed[cell->get(int(i))].insert({c, r}).second) return "a graphic twice in a cell";
      }
    }
  }
  ListOfGraphic *objects = document->objects();
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    ListOfInteger columns, rows;
    graphic->gridCells(&columns, &rows);
    std::set<std::pair<int, int>> named;
    for (uint32_t k = 0; k < columns.count(); ++k) {
      const int c = std::max(columns.get(int(k)), 0), r = std::max(rows.get(int(k)), 0);
      if (c < grid->columns() && r < grid->rows()) named.insert({c, r});
    }
    auto found = listed.find(graphic);
    if (found == listed.end() ? !named.empty() : found->second != named) {
      return "object " + std::to_string(i) + " is not in the cells it covers";
    }
    if (found != listed.end()) listed.erase(found);
  }
  return listed.empty() ? std::string() : "the grid lists graphics that are not objects";
}

Box *boxNamed(Workspace *document, const std::string &label) {
  ListOfGraphic *objects = document->objects();
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && graphic->isBox() && static_cast<Box *>(graphic)->label() == label) {
      return static_cast<Box *>(graphic);
    }
  }
  return nullptr;
}

class LongRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    wasQuiet_ = VELL.isQuiet();
    VELL.quiet(true);
    VELL.initialize();
  }
  void TearDown() override { VELL.quiet(wasQuiet_); }

  // A source at the top left, its attribute's type at the bottom left, and
  // a line between them that runs to and fro across about a hundred pages
  // in a hundred legs, a bend every 9 units: about fifty bends to a cell of
  // the spatial grid, whose cells are searched on every insertion.  With
  // a second source, a short line from it arrives at the type too.
  VellDesign *longRoute(const char *name, bool secondSource = false) {
    VellDesign *design = VELL.newDesign(name);
    if (!design) return nullptr;
    velltest::DiagramBuilder builder(design);
    EntityBox *whole = builder.entity(builder.entityDef("whole"), 100, 100);
    EntityBox *piece = builder.entity(builder.entityDef("piece"), 100, 9300);
    std::vector<velltest::Bend> bends;
    for (int i = 0; i < kBends; ++i) {
      const int leg = i / 1000, step = leg % 2 == 0 ? i % 1000 : 999 - i % 1000;
      bends.push_back({300.0 + 9 * step, 200.0 + 90 * leg});
    }
    builder.attribute("part", builder.entityType("piece"), {whole, BOTTOM, 0.5}, bends,
                      {piece, TOP, 0.5});
    if (secondSource) {
      EntityBox *other = builder.entity(builder.entityDef("other"), 400, 9400);
      builder.attribute("link", builder.entityType("piece"), {other, LEFT, 0.5},
                        {{300, 9415}, {250, 9415}, {250, 9360}}, {piece, RIGHT, 0.5});
    }
    VELL.setFormatName("vell_r3.0", design);
    return design;
  }

  // The long route built as a document and cut at its third bend, so that
  // nearly the whole line is on the destination side.
  Workspace *cutLongRoute(const char *name) {
    VellDesign *design = longRoute(name);
    if (!design) return nullptr;
    Workspace *document = static_cast<Workspace *>(design->root());
    document->buildDiagram(nullptr);
    EdgePoint *start = first<EdgePoint>(document, &Graphic::isEdgePoint);
    Point *bend = start ? start->neighbor() : nullptr;
    for (int i = 0; i < 2 && bend && bend->isSingleTack(); ++i) {
      bend = static_cast<SingleTack *>(bend)->neighbor2();
    }
    if (!bend || !bend->isSingleTack()) return nullptr;
    if (addPageBreak(static_cast<SingleTack *>(bend), nullptr) != 1) return nullptr;
    return document;
  }

  // Saves the document's design under the name, prints it with pagewright
  // and reads it back; the document read, or null.
  Workspace *saveAndPrint(Workspace *document, const char *name) {
    if (!VELL.saveDesign(name, document->design())) return nullptr;
    const std::string printed = std::string(name) + ".ps";
    EXPECT_EQ(print(name, printed), 0)
        << velltest::readFile(velltest::tempDir() + "/" + printed + ".err");
    EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/" + printed + ".err"), "");
    EXPECT_NE(velltest::readFile(velltest::tempDir() + "/" + printed).find("(part) "),
              std::string::npos);
    return readAndBuild(name);
  }

  bool wasQuiet_ = false;
};

TEST_F(LongRoute, ReadsPrintsIsCutSavesAndReadsBack) {
  VellDesign *design = longRoute("longroute");
  ASSERT_NE(design, nullptr);
  ASSERT_TRUE(VELL.saveDesign(design));

  ASSERT_EQ(print("longroute", "long.ps"), 0)
      << velltest::readFile(velltest::tempDir() + "/long.ps.err");
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/long.ps.err"), "");
  EXPECT_NE(velltest::readFile(velltest::tempDir() + "/long.ps").find("(part) "),
            std::string::npos);

  // Read back from the file under a name of its own, and cut at the third
  // bend: nearly the whole line is on the destination side.
  ASSERT_TRUE(VELL.saveDesign("longcopy", design));
  Workspace *document = readAndBuild("longcopy");
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->design(), design);
  EdgePoint *start = first<EdgePoint>(document, &Graphic::isEdgePoint);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(routeSize(start), size_t(kBends + 2));
  // Each bend was made with the point before it as its first neighbour.
  Point *bend = start->neighbor();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(bend && bend->isSingleTack());
    bend = static_cast<SingleTack *>(bend)->neighbor2();
  }
  ASSERT_TRUE(bend && bend->isSingleTack());
  ASSERT_EQ(addPageBreak(static_cast<SingleTack *>(bend), nullptr), 1);
  PageRefOther *other = first<PageRefOther>(document, &Graphic::isPageRefOther);
  PageRefThis *reference = first<PageRefThis>(document, &Graphic::isPageRefThis);
  ASSERT_TRUE(other && reference);
  EXPECT_EQ(other->originBox()->label(), "whole");
  EXPECT_EQ(reference->destinationBox()->label(), "piece");
  // The source side keeps two bends and ends on the cut; the continuation
  // runs through the rest.
  EXPECT_EQ(routeSize(start), size_t(4));
  EXPECT_EQ(routeSize(reference->edgePoints()->first()), size_t(kBends - 3 + 2));

  ASSERT_TRUE(VELL.saveDesign("longcut", document->design()));
  ASSERT_EQ(print("longcut", "cut.ps"), 0)
      << velltest::readFile(velltest::tempDir() + "/cut.ps.err");
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/cut.ps.err"), "");
  Workspace *again = readAndBuild("longcut");
  ASSERT_NE(again, nullptr);
  PageRefThis *readReference = first<PageRefThis>(again, &Graphic::isPageRefThis);
  PageRefOther *readOther = first<PageRefOther>(again, &Graphic::isPageRefOther);
  ASSERT_TRUE(readReference && readOther);
  EXPECT_EQ(readOther->originBox()->label(), "whole");
  EXPECT_EQ(routeSize(readOther->edgePoints()->first()), size_t(4));
  EXPECT_EQ(routeSize(readReference->edgePoints()->first()), size_t(kBends - 3 + 2));
}

// Joining the cut again hands every point of the continuation back to the
// relation, which then runs from the source through all its bends again:
// the cut bend is now a pair of bends, one where each reference was.
TEST_F(LongRoute, RemovingTheCutJoinsTheWholeLineAgain) {
  Workspace *document = cutLongRoute("longjoin");
  ASSERT_NE(document, nullptr);
  PageRefOther *other = first<PageRefOther>(document, &Graphic::isPageRefOther);
  ASSERT_NE(other, nullptr);
  const uint32_t objects = document->objects()->count();
  removePageBreak(other, nullptr);

  EXPECT_EQ(first<Box>(document, &Graphic::isPageRefBox), nullptr);
  // Gone: both references, their edge points and the continuation; new:
  // the two bends and the segment between them.
  EXPECT_EQ(document->objects()->count(), objects - 5 + 3);
  EdgePoint *start = first<EdgePoint>(document, &Graphic::isEdgePoint);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(routeSize(start), size_t(kBends - 1 + 2 + 2));
  EXPECT_EQ(gridMismatch(document), "");

  Workspace *again = saveAndPrint(document, "longjoined");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(first<Box>(again, &Graphic::isPageRefBox), nullptr);
  EXPECT_EQ(routeSize(first<EdgePoint>(again, &Graphic::isEdgePoint)), size_t(kBends + 3));
}

// A cut towards a box that a continuation reaches already reuses it: the
// 100,000 bends of the old line to the box go.
TEST_F(LongRoute, ACutThatReusesAContinuationDropsTheWholeOldLine) {
  VellDesign *design = longRoute("longreuse", true);
  ASSERT_NE(design, nullptr);
  Workspace *document = static_cast<Workspace *>(design->root());
  document->buildDiagram(nullptr);
  Box *other = boxNamed(document, "other");
  ASSERT_NE(other, nullptr);
  EdgePoint *link = other->edgePoints()->first();
  ASSERT_TRUE(link && link->neighbor() && link->neighbor()->isSingleTack());
  ASSERT_EQ(addPageBreak(static_cast<SingleTack *>(link->neighbor()), nullptr), 1);
  PageRefThis *reference = first<PageRefThis>(document, &Graphic::isPageRefThis);
  ASSERT_NE(reference, nullptr);
  const uint32_t objects = document->objects()->count();

  EdgePoint *start = boxNamed(document, "whole")->edgePoints()->first();
  ASSERT_NE(start, nullptr);
  Point *bend = start->neighbor();
  for (int i = 0; i < 2; ++i) bend = static_cast<SingleTack *>(bend)->neighbor2();
  ASSERT_EQ(addPageBreak(static_cast<SingleTack *>(bend), nullptr), 1);

  EXPECT_EQ(first<PageRefThis>(document, &Graphic::isPageRefThis), reference);
  ASSERT_NE(reference->others(), nullptr);
  EXPECT_EQ(reference->others()->count(), 2u);
  EXPECT_EQ(routeSize(start), size_t(4));
  // Gone: the cut bend and the kBends - 3 after it, their kBends - 2
  // segments and the end point; new: the reference and its edge point.
  EXPECT_EQ(document->objects()->count(), objects - (kBends - 2) - (kBends - 2) - 1 + 2);
  EXPECT_EQ(gridMismatch(document), "");
}

// Yanking brings the destination box to just below the cut and joins the
// line straight to it: of its 100,000 bends only the one at the cut stays.
TEST_F(LongRoute, YankingTheDestinationBackLeavesOneBend) {
  Workspace *document = cutLongRoute("longyank");
  ASSERT_NE(document, nullptr);
  PageRefOther *other = first<PageRefOther>(document, &Graphic::isPageRefOther);
  ASSERT_NE(other, nullptr);
  EdgePoint *cut = other->edgePoints()->first();
  ASSERT_NE(cut, nullptr);
  const double x0 = cut->xloc(), y0 = cut->yloc();
  deleteAndYank(other, nullptr);

  EXPECT_EQ(first<Box>(document, &Graphic::isPageRefBox), nullptr);
  Box *piece = boxNamed(document, "piece");
  ASSERT_NE(piece, nullptr);
  EXPECT_DOUBLE_EQ(piece->xloc() + piece->width() / 2, x0);
  EXPECT_DOUBLE_EQ(piece->yloc(), y0 + 25);
  EdgePoint *start = first<EdgePoint>(document, &Graphic::isEdgePoint);
  ASSERT_NE(start, nullptr);
  ListOfPoint route;
  start->collectRoute(&route);
  ASSERT_EQ(route.count(), 3u);
  EXPECT_TRUE(route.get(1)->isSingleTack());
  EXPECT_EQ(route.get(1)->xloc(), x0);
  EXPECT_EQ(route.get(1)->yloc(), y0);
  EXPECT_TRUE(route.get(2)->isEndPoint());
  // The two boxes, the two edge points, the bend, two segments and the
  // relation.
  EXPECT_EQ(document->objects()->count(), 8u);
  EXPECT_EQ(gridMismatch(document), "");

  Workspace *again = saveAndPrint(document, "longyanked");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(routeSize(first<EdgePoint>(again, &Graphic::isEdgePoint)), size_t(3));
}

// Laying out the entire line removes every bend and then straightens what
// is left into horizontal and vertical legs.
TEST_F(LongRoute, LayingOutTheEntireLineLeavesStraightLegs) {
  VellDesign *design = longRoute("longlayout");
  ASSERT_NE(design, nullptr);
  Workspace *document = static_cast<Workspace *>(design->root());
  document->buildDiagram(nullptr);
  EdgePoint *start = first<EdgePoint>(document, &Graphic::isEdgePoint);
  ASSERT_NE(start, nullptr);
  layOutLine(start, kEntireLine, nullptr);

  ListOfPoint route;
  start->collectRoute(&route);
  ASSERT_GE(route.count(), 2u);
  EXPECT_LE(route.count(), 4u);
  EXPECT_TRUE(route.last()->isEndPoint());
  ListOfGraphic *objects = document->objects();
  uint32_t segments = 0;
  for (uint32_t i = 0; i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (!graphic->isLine()) continue;
    ++segments;
    line *segment = static_cast<line *>(graphic);
    // A line end placed by a fraction along a box side may miss the other
    // end's coordinate by a rounding error.
    const bool straight =
        std::fabs(segment->end1()->lineEndX() - segment->end2()->lineEndX()) < 1e-6 ||
        std::fabs(segment->end1()->lineEndY() - segment->end2()->lineEndY()) < 1e-6;
    EXPECT_TRUE(straight) << "segment " << segments;
  }
  EXPECT_EQ(segments, route.count() - 1);
  EXPECT_EQ(gridMismatch(document), "");

  Workspace *again = saveAndPrint(document, "longlaidout");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(routeSize(first<EdgePoint>(again, &Graphic::isEdgePoint)), size_t(route.count()));
}

}  // namespace

#endif
