// GraphicGrid is a document's spatial index: the diagram area cut into square
// cells of 200 x 200 diagram units, each listing the graphics whose bounds
// reach into it, in drawing order (the last is on top).  It lives in memory
// only, owns its cell lists (never the graphics) and never shrinks.
#pragma once

#include <memory>
#include <vector>

#include "expressg/expressg.h"

class GraphicGrid {
 public:
  // No grid has more cells than this each way.
  static constexpr int kMostCells = 1 << 12;
  // The index clamped to -2 .. kMostCells: every cell before the first is
  // the first one and none exists from the limit on, so a graphic of any
  // extent (or of NaN or overflowing coordinates) lists a bounded number of
  // cells, while one at the diagram's edge still lists the cell before it
  // that its margin reaches.
  static int boundedIndex(int index) {
    return index < -2 ? -2 : (index > kMostCells ? kMostCells : index);
  }

  // A grid covering width x height units: integer part of (size / 200 + 1)
  // cells each way (at most 4096), all empty.  Without memory for the cell
  // array the grid has no cells (see made()).
  GraphicGrid(double width, double height);
  ~GraphicGrid();
  GraphicGrid(const GraphicGrid &) = delete;
  GraphicGrid &operator=(const GraphicGrid &) = delete;

  // The list of cell (column, row), made empty on first access.  A negative
  // column or row counts as 0; one at or beyond the grid's size gives null.
  ListOfGraphic *cell(int column, int row);
  // The cell under a diagram point (floor of coordinate / 200); null beyond
  // the far edges.
  ListOfGraphic *cellAt(double x, double y);
  // Widens the grid to cover width x height when either way is larger; the
  // cell lists keep their (column, row).  Without memory it stays as it is.
  void grow(double width, double height);

  // False when the cell array could not be made.
  bool made() const { return columns_ > 0; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  double cellX(int column) const { return 200.0 * column; }
  double cellY(int row) const { return 200.0 * row; }
  double cellWidth() const { return 200.0; }
  double cellHeight() const { return 200.0; }

 private:
  static int cellsFor(double size);

  int columns_ = 0;
  int rows_ = 0;
  // Row-major: cell (c, r) is entry c + r x columns; null until first used.
  std::vector<std::unique_ptr<ListOfGraphic>> cells_;
};
