// Diagrams that a reader accepts but that make no sense as drawings: far
// away, NaN or negative geometry, broken routes and references.  Building the
// document, drawing every page and labelling the page references must end,
// with bounded work, and without touching memory it does not own.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/GraphicGrid.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "expressg/expressg.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Cells = std::vector<std::pair<int, int>>;

Cells cellsOf(Graphic *graphic) {
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  Cells cells;
  for (uint32_t i = 0; i < columns.count() && i < rows.count(); ++i) {
    cells.emplace_back(columns.get(int(i)), rows.get(int(i)));
  }
  return cells;
}

// Every index is one a grid can hold, or one just beyond either side.
void expectBounded(const Cells &cells) {
  for (const auto &cell : cells) {
    EXPECT_GE(cell.first, -2);
    EXPECT_LE(cell.first, GraphicGrid::kMostCells);
    EXPECT_GE(cell.second, -2);
    EXPECT_LE(cell.second, GraphicGrid::kMostCells);
  }
}

// Draws every page of its document as a page writer's window does, while the
// view is being constructed, and remembers how many pages it drew.
class PageWindow : public velltest::SilentWindow {
 public:
  void show() override {
    View *shown = view();
    Workspace *document = shown ? shown->document() : nullptr;
    if (!document) return;
    for (int page = 0; page < document->pageCount(); ++page) {
      int column = 0, row = 0;
      document->pageGridPosition(page, column, row);
      shown->scrollTo(column * document->pageWidth(), row * document->pageHeight());
      shown->redrawAll();
      shown->repaint();
      ++pagesDrawn;
    }
  }
  void drawTextInBox(int, double, double, double, double, const char *text) override {
    texts.push_back(text ? text : "");
  }
  int pagesDrawn = 0;
  std::vector<std::string> texts;
};

class RobustnessTest : public velltest::DocumentFixture<> {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(newDocument("robust"));
  }

  template <class T>
  T *add(T *graphic) {
    document_->objects()->add(graphic);
    return graphic;
  }
  Box *box(double x, double y, double w, double h) {
    auto *made = add(new (design_) EntityBox());
    made->xloc(x);
    made->yloc(y);
    made->width(w);
    made->height(h);
    return made;
  }
  // Builds the document with a view on a page-drawing window; the pages it
  // drew, or -1 when no view opened.
  int buildAndDraw() {
    auto *window = new PageWindow;
    document_->buildDiagram(window);
    view_ = views_.last();
    return view_ ? window->pagesDrawn : -1;
  }
};

// ---- Grid cells of graphics far away ----

TEST_F(RobustnessTest, BoxListsTheCellsItCoversAndNoneBeyondTheGrid) {
  EXPECT_EQ(cellsOf(box(10, 20, 100, 30)), (Cells{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}));
  struct Case {
    const char *name;
    double x, y, w, h;
  };
  const Case cases[] = {
      {"huge width", 10, 20, 1e300, 30},
      {"infinite height", 10, 20, 100, kInf},
      {"far right", 1e300, 20, 100, 30},
      {"far left and wide", -1e300, 20, 1e300, 30},
      {"NaN position", kNaN, kNaN, 100, 30},
      {"negative size", 10, 20, -1e300, -50},
      {"at INT_MAX cells", 200.0 * INT_MAX, 200.0 * INT_MAX, 100, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Cells cells = cellsOf(box(c.x, c.y, c.w, c.h));
    expectBounded(cells);
    EXPECT_LE(cells.size(), size_t(GraphicGrid::kMostCells + 3) * 4);
  }
}

TEST_F(RobustnessTest, SegmentAndEndPointListBoundedCells) {
  Box *near = box(10, 20, 100, 30);
  auto *relation = add(new (design_) Inheritance());
  auto *tack = add(new (design_) SingleTack());
  tack->relation(relation);
  tack->xloc(-1e300);
  tack->yloc(kNaN);
  auto *end = add(new (design_) EndPoint());
  end->relation(relation);
  end->the_box(near);
  end->which_side(TOP);
  end->distance(1e300);
  end->neighbor(tack);
  tack->neighbor1(end);
  auto *segment = new (design_) line(relation, end, tack);
  for (Graphic *graphic : {static_cast<Graphic *>(segment), static_cast<Graphic *>(end)}) {
    Cells cells = cellsOf(graphic);
    EXPECT_FALSE(cells.empty());
    expectBounded(cells);
  }
}

// ---- Whole documents ----

TEST_F(RobustnessTest, DocumentOfFarAwayBoxesIsBuiltAndEveryPageDrawn) {
  box(10, 20, 100, 30);
  box(1e5, 20, 100, 30);
  box(kNaN, 20, kNaN, 30);
  box(10, 20, 1e300, 30);
  box(-1e300, -1e300, 100, 30);
  int pages = buildAndDraw();
  ASSERT_GT(pages, 0);
  EXPECT_EQ(pages, document_->pageCount());
}

TEST_F(RobustnessTest, PageReferenceBeyondEveryPageShowsTheLastPageNumber) {
  auto *reference = add(new (design_) PageRefThis());
  reference->xloc(1e300);
  reference->yloc(20);
  reference->width(60);
  reference->height(25);
  reference->refnumber(3);
  ASSERT_GT(buildAndDraw(), 0);
  EXPECT_EQ(reference->label(), std::to_string(INT_MAX) + ", 3");
}

// A label with commas is broken into lines by the box width; a NaN or
// negative width breaks it as the narrowest box does, losing nothing.
TEST_F(RobustnessTest, TextInABoxOfNoSensibleWidthIsDrawnWhole) {
  buildDocument(1, 1);
  auto *window = new PageWindow;
  ASSERT_NO_FATAL_FAILURE(openView(window));
  const std::string text = "first, second, third, fourth";
  for (double width : {kNaN, -1e300, -kInf}) {
    SCOPED_TRACE(width);
    window->texts.clear();
    view_->drawText(0, 10, 20, width, 25, text.c_str());
    std::string drawn;
    for (const std::string &line : window->texts) drawn += line;
    EXPECT_EQ(drawn, text);
    EXPECT_GT(window->texts.size(), 1u);
  }
}

// The same through a whole document: a page reference of NaN width.
TEST_F(RobustnessTest, PageReferenceOfNaNWidthIsDrawnWithItsWholeLabel) {
  auto *reference = add(new (design_) PageRefThis());
  reference->xloc(10);
  reference->yloc(20);
  reference->width(kNaN);
  reference->height(25);
  reference->refnumber(4);
  auto *others = new (design_) ListOfPageRefOther();
  for (int i = 0; i < 3; ++i) others->add(new (design_) PageRefOther());
  reference->others(others);
  // Such a box reaches no page: draw the first one all the same.
  buildDocument(1, 1);
  auto *window = new PageWindow;
  ASSERT_NO_FATAL_FAILURE(openView(window));
  ASSERT_EQ(window->pagesDrawn, 1);
  std::string drawn;
  for (const std::string &text : window->texts) drawn += text;
  EXPECT_EQ(drawn, "1, 4 (1, 1, 1)");
}

}  // namespace

namespace {

// ---- Files from outside ----

class RobustFileTest : public velltest::DocumentFixture<> {
 protected:
  // The example diagram under the design name, with each (from, to) edit
  // made once; false when an edit does not apply.
  bool writeVariant(const std::string &name,
                    const std::vector<std::pair<std::string, std::string>> &edits) {
    std::string text = velltest::readFile(velltest::sourceDir() + "/examples/example.vell");
    std::vector<std::pair<std::string, std::string>> all = edits;
    all.insert(all.begin(), {"name: \"example\"", "name: \"" + name + "\""});
    for (const auto &edit : all) {
      size_t at = text.find(edit.first);
      if (at == std::string::npos) return false;
      text.replace(at, edit.first.size(), edit.second);
    }
    return velltest::writeFile(velltest::tempDir() + "/db/" + name + ".vell", text);
  }
  // Opens the file with a page-drawing view; the window, or null.
  PageWindow *openFile(const std::string &name) {
    auto *window = new PageWindow;
    if (!views_.open(name.c_str(), window)) {
      delete window;
      return nullptr;
    }
    view_ = views_.last();
    return window;
  }
};

// Setting a page reference's back link on whatever its others list holds
// would write into objects of other classes.
TEST_F(RobustFileTest, OthersListOfTheWrongClassesIsNotTakenForPageReferences) {
  ASSERT_TRUE(
      writeVariant("others", {{"others: (<1-114> ListOfPageRefOther\n\t\t\t\t\t\t\t\t\t\t<1-105>)",
                               "others: (<1-114> ListOfPageRefOther\n\t\t\t\t\t\t\t\t\t\t<1-113>\n"
                               "\t\t\t\t\t\t\t\t\t\t<1-3>\n\t\t\t\t\t\t\t\t\t\t<1-105>)"}}));
  PageWindow *window = openFile("others");
  ASSERT_NE(window, nullptr);
  Workspace *root = views_.lastRoot();
  ASSERT_NE(root, nullptr);
  ListOfGraphic *objects = root->objects();
  PageRefThis *reference = nullptr;
  for (uint32_t i = 0; i < objects->count() && !reference; ++i) {
    if (objects->get(int(i))->isPageRefThis())
      reference = static_cast<PageRefThis *>(objects->get(int(i)));
  }
  ASSERT_NE(reference, nullptr);
  ListOfPageRefOther *others = reference->others();
  ASSERT_NE(others, nullptr);
  for (uint32_t i = 0; i < others->count(); ++i) {
    Graphic *other = others->get(int(i));
    if (other) {
      EXPECT_TRUE(other->isPageRefOther()) << i;
    }
  }
  // The box that really is one is still there, and labelling walks them all.
  EXPECT_EQ(others->count(), 3u);
  EXPECT_NE(others->get(2), nullptr);
  EXPECT_FALSE(reference->label().empty());
}

// Files whose objects make no sense as a diagram: each opens, and every page
// of it is drawn.
TEST_F(RobustFileTest, BrokenDiagramsOpenAndDrawEveryPage) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> edits;
  };
  const std::string tabs9 = std::string(9, '\t');
  const std::string tabs10 = std::string(10, '\t');
  const Case cases[] = {
      {"null neighbour", {{"neighbor: <1-79>", "neighbor: $"}}},
      {"neighbour is a box", {{"neighbor: <1-79>", "neighbor: <1-3>"}}},
      {"neighbour is itself", {{"neighbor: <1-79>", "neighbor: <1-71>"}}},
      {"one-sided link", {{"neighbor1: <1-71>", "neighbor1: <1-80>"}}},
      {"cyclic route", {{"neighbor1: <1-110>", "neighbor1: <1-112>"}}},
      {"null box", {{"the_box: <1-16>", "the_box: $"}}},
      {"box is a relation", {{"the_box: <1-16>", "the_box: <1-41>"}}},
      {"tack without relation",
       {{"relation: <1-49>\n" + tabs9 + "xloc: 60", "relation: $\n" + tabs9 + "xloc: 60"}}},
      {"tack of another relation",
       {{"relation: <1-72>\n" + tabs9 + "xloc: 85", "relation: <1-49>\n" + tabs9 + "xloc: 85"}}},
      {"source of another relation", {{"edge_point: <1-48>)", "edge_point: <1-71>)"}}},
      {"connection without point", {{"edge_point: <1-48>)", "edge_point: $)"}}},
      {"fork lists itself and null",
       {{"<1-48>\n" + tabs10 + "<1-54>\n", "<1-55>\n" + tabs10 + "$\n" + tabs10 + "<1-54>\n"}}},
      {"label anchored on a box", {{"location: <1-40>", "location: <1-3>"}}},
      {"objects hold a non-graphic and null",
       {{"\t\t\t<1-47>\n\t\t\t<1-41>\n", "\t\t\t<1-4>\n\t\t\t$\n\t\t\t<1-47>\n\t\t\t<1-41>\n"}}},
      {"zero font and NaN page",
       {{"fontsize: 7", "fontsize: 0"}, {"pagesizex: 7.5", "pagesizex: nan"}}},
      {"pages of size 0", {{"pagesizex: 7.5", "pagesizex: 0"}, {"pagesizey: 10", "pagesizey: 0"}}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "variant" + std::to_string(++n);
    ASSERT_TRUE(writeVariant(name, c.edits));
    PageWindow *window = openFile(name);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pagesDrawn, views_.lastRoot()->pageCount());
    view_->close();
    view_ = nullptr;
  }
}

// An edge point on no side of its box is an impossible state: a controlled
// end with the library's message, not a crash.
TEST_F(RobustFileTest, EdgePointOnNoSideEndsTheProgramWithAMessage) {
  ASSERT_TRUE(writeVariant("noside", {{"which_side: \"TOP\"", "which_side: $"}}));
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        openFile("noside");
      },
      ::testing::ExitedWithCode(1), velltest::fatalPattern("Unanticipated case\n"));
}

}  // namespace
