// The common element behaviour: colour changes and the modified flag, the
// clamp that keeps a move on the page grid, traversal marks, and the
// bookmark's move.
#include "diagram/Graphic.h"

#include <gtest/gtest.h>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "core/VellType.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/Workspace.h"

namespace {

class GraphicBase : public ::testing::Test {
 protected:
  void SetUp() override {
    design_ = new VellDesign();
    // One portrait letter page at font size 10: 612 x 792 units.
    document_ = new (design_) Workspace(nullptr, nullptr, "Helvetica", 10.0, 8.5, 11.0, 0);
    document_->computePageSize();
    document_->setColumns(1);
    document_->setRows(1);
  }
  void TearDown() override { delete design_; }
  // Box bounds reach 3 units beyond the box on every side.
  EntityBox *box(double x, double y, double w, double h) {
    EntityBox *b = new (design_) EntityBox();
    b->xloc(x);
    b->yloc(y);
    b->width(w);
    b->height(h);
    b->setWorkspace(document_);
    return b;
  }
  VellDesign *design_ = nullptr;
  Workspace *document_ = nullptr;
};

TEST_F(GraphicBase, SetColorMarksTheDesignOnlyWhenTheColourChanges) {
  EntityBox *b = box(10, 10, 50, 20);
  b->mycolor(2);
  design_->setModified(false);
  b->setColor(2);
  EXPECT_FALSE(design_->isModified());
  b->setColor(4);
  EXPECT_TRUE(design_->isModified());
  EXPECT_EQ(b->mycolor(), 4);
}

TEST_F(GraphicBase, ClampMoveKeepsTheBoundsOnThePageGrid) {
  const struct {
    double width, height, dx, dy, clampedX, clampedY;
  } cases[] = {
      {100, 30, 5, 5, 5, 5},        // inside: unchanged
      {100, 30, -20, 0, -7, 0},     // the left bound stops at 0
      {100, 30, 600, 0, 499, 0},    // the right bound stops at 612
      {100, 30, 0, -50, 0, -7},     // the top bound stops at 0
      {100, 30, 0, 1000, 0, 749},   // the bottom bound stops at 792
      {700, 30, -20, 0, -101, 0},   // wider than the grid: the right edge wins
      {100, 900, 0, -20, 0, -121},  // taller than the grid: the bottom edge wins
  };
  for (const auto &c : cases) {
    EntityBox *b = box(10, 10, c.width, c.height);
    double dx = c.dx, dy = c.dy;
    b->clampMove(dx, dy);
    EXPECT_DOUBLE_EQ(dx, c.clampedX) << c.width << " " << c.dx;
    EXPECT_DOUBLE_EQ(dy, c.clampedY) << c.height << " " << c.dy;
  }
  // An element without bounds is not clamped.
  Bookmark *mark = new (design_) Bookmark();
  mark->setWorkspace(document_);
  double dx = -500, dy = 5000;
  mark->clampMove(dx, dy);
  EXPECT_EQ(dx, -500);
  EXPECT_EQ(dy, 5000);
}

TEST_F(GraphicBase, EachWalkStartsWithNothingMarked) {
  EntityBox *a = box(10, 10, 50, 20);
  EntityBox *b = box(100, 10, 50, 20);
  {
    GraphicWalk walk(document_);
    EXPECT_FALSE(a->isMarked());
    a->mark();
    b->mark();
    EXPECT_TRUE(a->isMarked());
    EXPECT_TRUE(b->isMarked());
  }
  EXPECT_FALSE(a->isMarked());
  {
    GraphicWalk walk(document_);
    EXPECT_FALSE(a->isMarked());
    EXPECT_FALSE(b->isMarked());
    b->mark();
    EXPECT_TRUE(b->isMarked());
    // Attaching to a document again forgets the mark.
    b->setWorkspace(document_);
    EXPECT_FALSE(b->isMarked());
  }
  // An element outside any document is never marked.
  EntityBox *loose = new (design_) EntityBox();
  loose->mark();
  EXPECT_FALSE(loose->isMarked());
}

TEST_F(GraphicBase, ABookmarkMovesByTheDistanceAndMarksTheDesign) {
  Bookmark *mark = new (design_) Bookmark();
  mark->xloc(10);
  mark->yloc(20);
  design_->setModified(false);
  mark->move(5, -7.5);
  EXPECT_EQ(mark->xloc(), 15);
  EXPECT_EQ(mark->yloc(), 12.5);
  EXPECT_TRUE(design_->isModified());
}

TEST_F(GraphicBase, CopyingAGraphicListReplacesTheDestinationInOrder) {
  EntityBox *a = box(10, 10, 5, 5);
  EntityBox *b = box(20, 10, 5, 5);
  Bookmark *c = new (design_) Bookmark();
  ListOfGraphic source, destination;
  source.add(b);
  source.add(c);
  source.add(a);
  destination.add(a);
  EXPECT_EQ(copyGraphicList(&destination, &source), &destination);
  ASSERT_EQ(destination.count(), 3u);
  EXPECT_EQ(destination.get(0), b);
  EXPECT_EQ(destination.get(1), c);
  EXPECT_EQ(destination.get(2), a);

  EXPECT_EQ(copyGraphicList(&source, &source), &source);
  EXPECT_EQ(source.count(), 3u);
  EXPECT_EQ(copyGraphicList(&destination, nullptr), &destination);
  EXPECT_EQ(destination.count(), 0u);
  EXPECT_EQ(copyGraphicList(nullptr, &source), nullptr);
}

// The far-out repaint tells entity boxes by their class handle: a schema
// class derived from EntityBox would have its boxes left out.
TEST(GraphicKinds, IsEntityBoxHoldsForTheEntityBoxClassAlone) {
  // The library's start registers every schema's classes.
  const bool wasQuiet = VELL.isQuiet();
  VELL.quiet(true);
  VELL.initialize();
  VELL.quiet(wasQuiet);
  int graphics = 0, entities = 0;
  for (VellType *type : VellTypeRegistry::global().types()) {
    if (!type || type->isPrimitive()) continue;
    auto *graphic = dynamic_cast<Graphic *>(type->prototype());
    if (!graphic) continue;
    ++graphics;
    const bool entity = dynamic_cast<EntityBox *>(graphic) != nullptr;
    entities += entity ? 1 : 0;
    EXPECT_EQ(isEntityBox(graphic), entity) << type->name();
  }
  EXPECT_GT(graphics, 20);
  EXPECT_EQ(entities, 1);
  EXPECT_FALSE(isEntityBox(nullptr));
}

}  // namespace
