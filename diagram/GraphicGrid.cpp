#include "diagram/GraphicGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "diagram/DiagramHelpers.h"

// Diagrams of kMostCells cells each way are far beyond any printed page
// grid; the bound keeps columns x rows inside the index range.
int GraphicGrid::cellsFor(double size) {
  double n = size / 200.0 + 1.0;
  if (!(n >= 1.0)) return 1;  // negative sizes and NaN: one cell
  return n >= kMostCells ? kMostCells : static_cast<int>(n);
}

GraphicGrid::GraphicGrid(double width, double height)
    : columns_(cellsFor(width)), rows_(cellsFor(height)) {
  try {
    cells_.resize(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
  } catch (const std::exception &) {
    columns_ = rows_ = 0;
    cells_.clear();
  }
}

GraphicGrid::~GraphicGrid() = default;

ListOfGraphic *GraphicGrid::cell(int column, int row) {
  column = std::max(column, 0);
  row = std::max(row, 0);
  if (column >= columns_ || row >= rows_) return nullptr;
  auto &entry = cells_[static_cast<size_t>(column) + static_cast<size_t>(row) * columns_];
  if (!entry) entry = std::make_unique<ListOfGraphic>();
  return entry.get();
}

ListOfGraphic *GraphicGrid::cellAt(double x, double y) {
  return cell(floorToInt(x / 200.0), floorToInt(y / 200.0));
}

void GraphicGrid::grow(double width, double height) {
  int n = cellsFor(width);
  int m = cellsFor(height);
  if (n < columns_ && m < rows_) return;
  n = std::max(n, columns_);
  m = std::max(m, rows_);
  if (n == columns_ && m == rows_) return;
  std::vector<std::unique_ptr<ListOfGraphic>> moved;
  try {
    moved.resize(static_cast<size_t>(n) * m);
  } catch (const std::exception &) {
    return;  // no memory for the larger array: the grid keeps its size
  }
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      moved[static_cast<size_t>(c) + static_cast<size_t>(r) * n] =
          std::move(cells_[static_cast<size_t>(c) + static_cast<size_t>(r) * columns_]);
    }
  }
  cells_ = std::move(moved);
  columns_ = n;
  rows_ = m;
}
