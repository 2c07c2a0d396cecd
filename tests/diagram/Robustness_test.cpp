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
#include "core/VellInterface.h"
#include "diagram/GraphicGrid.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "expressg/expressg.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"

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
