// The spatial grid: its size in cells, cell lookup at and beyond the edges,
// and growing without losing or moving any cell's list.
#include "diagram/GraphicGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphicGrid, HasOneCellMoreThanTheWholeCellsOfItsSize) {
  const struct {
    double width, height;
    int columns, rows;
  } cases[] = {
      {1000.0, 199.0, 6, 1},   {0.0, 0.0, 1, 1},     {199.99, 200.0, 1, 2},
      {771.43, 1028.57, 4, 6}, {-50.0, 400.0, 1, 3},  // a negative size still has a cell to look up
  };
  for (const auto &c : cases) {
    GraphicGrid grid(c.width, c.height);
    EXPECT_EQ(grid.columns(), c.columns) << c.width;
    EXPECT_EQ(grid.rows(), c.rows) << c.height;
  }
}

TEST(GraphicGrid, ClampsNegativeIndexesAndHasNoCellBeyondItsFarEdges) {
  GraphicGrid grid(1000.0, 199.0);
  ListOfGraphic *origin = grid.cell(0, 0);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->count(), 0u);
  EXPECT_EQ(grid.cell(-5, 0), origin);
  EXPECT_EQ(grid.cell(0, -1), origin);
  EXPECT_EQ(grid.cell(grid.columns(), 0), nullptr);
  EXPECT_EQ(grid.cell(0, grid.rows()), nullptr);
  EXPECT_NE(grid.cell(5, 0), nullptr);
  EXPECT_NE(grid.cell(5, 0), origin);
  // Points left of or above the diagram land in the first cells.
  EXPECT_EQ(grid.cellAt(-10.0, -10.0), origin);
  EXPECT_EQ(grid.cellAt(1199.0, 10.0), grid.cell(5, 0));
  EXPECT_EQ(grid.cellAt(1200.0, 10.0), nullptr);
  EXPECT_EQ(grid.cellX(3), 600.0);
  EXPECT_EQ(grid.cellY(2), 400.0);
  EXPECT_EQ(grid.cellWidth(), 200.0);
  EXPECT_EQ(grid.cellHeight(), 200.0);
}

TEST(GraphicGrid, GrowsButNeverShrinksAndKeepsEachListUnderItsCell) {
  GraphicGrid grid(400.0, 400.0);  // 3 x 3
  ListOfGraphic *corner = grid.cell(2, 2);
  ListOfGraphic *middle = grid.cell(1, 1);

  grid.grow(100.0, 100.0);
  EXPECT_EQ(grid.columns(), 3);
  EXPECT_EQ(grid.rows(), 3);
  EXPECT_EQ(grid.cell(2, 2), corner);

  grid.grow(1000.0, 0.0);  // wider only: the rows stay
  EXPECT_EQ(grid.columns(), 6);
  EXPECT_EQ(grid.rows(), 3);
  EXPECT_EQ(grid.cell(2, 2), corner);
  EXPECT_EQ(grid.cell(1, 1), middle);
  EXPECT_NE(grid.cell(5, 2), nullptr);
  EXPECT_EQ(grid.cell(0, 3), nullptr);

  grid.grow(0.0, 800.0);  // taller only: the columns stay
  EXPECT_EQ(grid.columns(), 6);
  EXPECT_EQ(grid.rows(), 5);
  EXPECT_EQ(grid.cell(2, 2), corner);
  EXPECT_EQ(grid.cell(1, 1), middle);
}

}  // namespace
