// The batch of grid upkeep: an edit named to a batch leaves the objects
// list and the cells exactly as the same edit made by the single calls of
// the document, stale cells included, and a discarded graphic leaves every
// cell it sits in.
#include "diagram/GridBatch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "diagram/Line.h"
#include "tests/diagram/DocumentFixture.h"

namespace {

// One step of an edit: take a graphic out, put it back (with or without
// the objects list), or move a point by (dx, dy) without telling the grid.
struct Step {
  enum Kind { kOut, kIn, kMove } kind;
  int graphic;
  bool objects = true;
  double dx = 0, dy = 0;
};

// Five points in a row across the cells, the middle three joined by two
// segments: graphics 0-4 are the points, 5 and 6 the segments.
struct Diagram {
  Workspace *document = nullptr;
  std::vector<Graphic *> graphics;

  explicit Diagram(VellDesign *design) {
    document = velltest::newEmptyDocument(design);
    design->setRoot(document);
    for (int i = 0; i < 5; ++i) {
      graphics.push_back(
          new (design) SingleTack(0, nullptr, 90.0 + 150 * i, 100.0 + 70 * i, nullptr, nullptr));
    }
    auto *a = static_cast<Point *>(graphics[1]);
    auto *b = static_cast<Point *>(graphics[2]);
    auto *c = static_cast<Point *>(graphics[3]);
    graphics.push_back(new (design) line(nullptr, a, b));
    graphics.push_back(new (design) line(nullptr, b, c));
    for (Graphic *graphic : graphics) document->objects()->add(graphic);
    document->buildDiagram(nullptr);
  }

  int indexOf(Graphic *graphic) const {
    for (size_t i = 0; i < graphics.size(); ++i) {
      if (graphics[i] == graphic) return int(i);
    }
    return -1;
  }
  // The objects list and every cell that lists something, by graphic.
  std::string state() const {
    std::string text = "objects";
    ListOfGraphic *objects = document->objects();
    for (uint32_t i = 0; i < objects->count(); ++i) {
      text += " " + std::to_string(indexOf(objects->get(int(i))));
    }
    GraphicGrid *grid = document->grid();
    for (int r = 0; r < grid->rows(); ++r) {
      for (int c = 0; c < grid->columns(); ++c) {
        ListOfGraphic *cell = grid->cell(c, r);
        if (!cell || cell->count() == 0) continue;
        text += "\n(" + std::to_string(c) + "," + std::to_string(r) + ")";
        for (uint32_t i = 0; i < cell->count(); ++i) {
          text += " " + std::to_string(indexOf(cell->get(int(i))));
        }
      }
    }
    return text;
  }
  void apply(const Step &step, GridBatch *batch) {
    Graphic *graphic = graphics[size_t(step.graphic)];
    if (step.kind == Step::kMove) {
      graphic->move(step.dx, step.dy);
    } else if (step.kind == Step::kOut) {
      batch ? batch->takeOut(graphic, step.objects)
            : document->removeFromGrid(graphic, step.objects);
    } else {
      batch ? batch->putBack(graphic, step.objects) : document->addToGrid(graphic, step.objects);
    }
  }
};

class GridBatchTest : public velltest::DocumentFixture<> {
 protected:
  VellDesign *design(const std::string &name) { return VELL.newDesign(name.c_str(), "expressg"); }
};

TEST_F(GridBatchTest, AnEditLeavesWhatTheSingleCallsLeave) {
  using S = Step;
  const std::vector<std::pair<const char *, std::vector<Step>>> edits = {
      {"out and in again in another order", {{S::kOut, 1}, {S::kOut, 3}, {S::kIn, 3}, {S::kIn, 1}}},
      {"in while in already", {{S::kIn, 2}, {S::kIn, 6}}},
      {"out for good", {{S::kOut, 0}, {S::kOut, 5}}},
      {"moved while out, segments follow",
       {{S::kOut, 2},
        {S::kOut, 5},
        {S::kOut, 6},
        {S::kMove, 2, true, 420, 390},
        {S::kIn, 6},
        {S::kIn, 2},
        {S::kIn, 5}}},
      {"out and in several times, moving in between",
       {{S::kOut, 3},
        {S::kIn, 3},
        {S::kOut, 3},
        {S::kMove, 3, true, -300, 0},
        {S::kIn, 3},
        {S::kOut, 4},
        {S::kIn, 4}}},
      {"the grid alone", {{S::kOut, 1, false}, {S::kIn, 1, false}, {S::kOut, 4, false}}},
      {"a stale cell: moved while in the grid",
       {{S::kMove, 1, true, 0, 400}, {S::kOut, 1}, {S::kOut, 5}, {S::kIn, 5}, {S::kIn, 1}}},
  };
  int n = 0;
  for (const auto &[name, steps] : edits) {
    Diagram single(design("single" + std::to_string(n)));
    Diagram batched(design("batched" + std::to_string(n)));
    ++n;
    ASSERT_EQ(single.state(), batched.state());
    for (const Step &step : steps) single.apply(step, nullptr);
    {
      GridBatch batch(batched.document);
      // A batch opened inside another hands its calls to the outer one.
      GridBatch inner(batched.document);
      EXPECT_EQ(GridBatch::openFor(batched.document), &batch) << name;
      for (const Step &step : steps) batched.apply(step, &inner);
    }
    EXPECT_EQ(GridBatch::openFor(batched.document), nullptr) << name;
    EXPECT_EQ(batched.state(), single.state()) << name;
  }
}

TEST_F(GridBatchTest, ADiscardedGraphicLeavesEveryCellAndTheObjectsList) {
  Diagram diagram(design("discarded"));
  const std::string before = diagram.state();
  // Point 4 is moved without telling the grid: it still sits in its old
  // cell, which its geometry no longer names.
  diagram.graphics[4]->move(600, 600);
  diagram.graphics[0]->move(0, 500);
  {
    GridBatch batch(diagram.document);
    batch.takeOut(diagram.graphics[0], true);
    batch.discard({diagram.graphics[4], diagram.graphics[4]});
    batch.putBack(diagram.graphics[0], true);
    // Discarded graphics live until the close.
    EXPECT_EQ(diagram.document->objects()->count(), 7u);
  }
  diagram.graphics[4] = nullptr;
  const std::string after = diagram.state();
  EXPECT_EQ(after.find(" -1"), std::string::npos) << after;
  EXPECT_EQ(diagram.document->objects()->count(), 6u);
  EXPECT_EQ(diagram.document->objects()->last(), diagram.graphics[0]);
  EXPECT_NE(after, before);
}

}  // namespace
