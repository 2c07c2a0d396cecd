// A relation whose line runs through 100,000 bend points: the route walks
// must neither exhaust the stack nor take time quadratic in the points.
// The diagram is written as a design file in the working text format,
// printed by pagewright, read back, cut by a page break, saved and read
// back again.
#if defined(VELL_PAGEWRIGHT)

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/VellInterface.h"
#include "diagram/PageBreaks.h"
#include "tests/support/LargeDiagram.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr int kBends = 100000;

int shell(const std::string &command) {
  int status = std::system(("cd '" + velltest::tempDir() + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

TEST(LongRoute, ReadsPrintsIsCutSavesAndReadsBack) {
  const bool wasQuiet = VELL.isQuiet();
  VELL.quiet(true);
  VELL.initialize();
  VellDesign *design = VELL.newDesign("longroute");
  ASSERT_NE(design, nullptr);
  velltest::DiagramBuilder builder(design);
  // A source at the top left, its attribute's type at the bottom left, and
  // a line between them that runs to and fro across about a hundred pages
  // in a hundred legs, a bend every 9 units: about fifty bends to a cell of
  // the spatial grid, whose cells are searched on every insertion.
  EntityBox *whole = builder.entity(builder.entityDef("whole"), 100, 100);
  EntityBox *piece = builder.entity(builder.entityDef("piece"), 100, 9300);
  std::vector<velltest::Bend> bends;
  for (int i = 0; i < kBends; ++i) {
    const int leg = i / 1000, step = leg % 2 == 0 ? i % 1000 : 999 - i % 1000;
    bends.push_back({300.0 + 9 * step, 200.0 + 90 * leg});
  }
  builder.attribute("part", builder.entityType("piece"), {whole, BOTTOM, 0.5}, bends,
                    {piece, TOP, 0.5});
  VELL.setFormatName("vell_r3.0", design);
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
  VELL.quiet(wasQuiet);
}

}  // namespace

#endif
