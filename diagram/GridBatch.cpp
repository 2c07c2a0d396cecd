#include "diagram/GridBatch.h"

#include <algorithm>
#include <unordered_set>

#include "diagram/Graphic.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"

namespace {

// The batches open, one for each document at most; the edits that open
// them run to their end on the thread of the diagram.
std::vector<std::pair<const Workspace *, GridBatch *>> &openBatches() {
  static std::vector<std::pair<const Workspace *, GridBatch *>> batches;
  return batches;
}

// The cells the graphic's geometry names now, each once, in the order the
// graphic lists them.
std::vector<ListOfGraphic *> cellsOf(GraphicGrid *grid, Graphic *graphic) {
  std::vector<ListOfGraphic *> cells;
  if (!grid) return cells;
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  for (uint32_t i = 0, n = std::min(columns.count(), rows.count()); i < n; ++i) {
    ListOfGraphic *cell = grid->cell(columns.get(int(i)), rows.get(int(i)));
    if (cell && std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
  }
  return cells;
}

void rewrite(ListOfGraphic *list, const std::vector<Graphic *> &contents) {
  list->clear();
  for (Graphic *graphic : contents) list->add(graphic);
}

}  // namespace

GridBatch::GridBatch(Workspace *document) : document_(document) {
  if (!document_ || openFor(document_)) return;
  owner_ = true;
  openBatches().emplace_back(document_, this);
}

GridBatch::~GridBatch() {
  if (!owner_) return;
  auto &batches = openBatches();
  batches.erase(std::find(batches.begin(), batches.end(),
                          std::make_pair(static_cast<const Workspace *>(document_), this)));
  close();
}

GridBatch *GridBatch::openFor(const Workspace *document) {
  for (const auto &[open, batch] : openBatches()) {
    if (document && open == document) return batch;
  }
  return nullptr;
}

void GridBatch::takeOut(Graphic *graphic, bool alsoFromObjects) {
  if (!graphic || !document_) return;
  if (!owner_) {
    if (GridBatch *outer = openFor(document_)) outer->takeOut(graphic, alsoFromObjects);
    return;
  }
  Entry &entry = entries_[graphic];
  if (entry.grid == State::kGone) return;
  // Until it enters again, a graphic sits where it sat when it first left:
  // those are the cells it leaves.
  if (!entry.gridLeft) {
    entry.gridLeft = true;
    entry.leftCells = cellsOf(document_->grid(), graphic);
  }
  entry.grid = State::kOut;
  if (alsoFromObjects) {
    entry.objectsLeft = true;
    entry.objects = State::kOut;
  }
}

void GridBatch::putBack(Graphic *graphic, bool alsoToObjects) {
  if (!graphic || !document_) return;
  if (!owner_) {
    if (GridBatch *outer = openFor(document_)) outer->putBack(graphic, alsoToObjects);
    return;
  }
  Entry &entry = entries_[graphic];
  if (entry.grid == State::kGone) return;
  // A graphic that is in already stays where it is, as addIfAbsent leaves
  // it; the close sees whether one that was never taken out is listed.
  if (entry.grid != State::kIn) {
    entry.grid = State::kIn;
    entry.gridStamp = ++clock_;
    gridEntries_.emplace_back(graphic, entry.gridStamp);
  }
  if (alsoToObjects && entry.objects != State::kIn) {
    entry.objects = State::kIn;
    entry.objectsStamp = ++clock_;
    objectEntries_.emplace_back(graphic, entry.objectsStamp);
  }
}

void GridBatch::discard(const std::vector<Graphic *> &graphics) {
  if (!document_) return;
  if (!owner_) {
    if (GridBatch *outer = openFor(document_)) outer->discard(graphics);
    return;
  }
  std::vector<Graphic *> doomed;
  for (Graphic *graphic : graphics) {
    if (!graphic) continue;
    Entry &entry = entries_[graphic];
    if (entry.grid == State::kGone) continue;
    entry.grid = State::kGone;
    entry.objects = State::kGone;
    doomed.push_back(graphic);
  }
  if (!doomed.empty()) discarded_.push_back(std::move(doomed));
}

void GridBatch::close() {
  if (entries_.empty()) return;
  rewriteCells();
  rewriteObjects();
  if (discarded_.empty()) return;
  for (View *view : document_->views()) {
    if (view) view->resetTools();
  }
  for (const std::vector<Graphic *> &group : discarded_) {
    // Segments first: each leaves its ends' lists as it goes.
    std::vector<Graphic *> points;
    for (Graphic *graphic : group) {
      if (graphic->isLine()) {
        delete graphic;
      } else {
        points.push_back(graphic);
      }
    }
    for (Graphic *graphic : points) delete graphic;
  }
}

void GridBatch::rewriteCells() {
  GraphicGrid *grid = document_->grid();
  if (!grid) return;
  // What leaves each cell, and what enters it in the order of entry; a
  // graphic enters the cells of its geometry at the close, which is the
  // geometry it had when it last entered.
  std::unordered_map<ListOfGraphic *, std::unordered_set<Graphic *>> leaving;
  std::unordered_map<ListOfGraphic *, std::vector<Graphic *>> entering;
  std::vector<ListOfGraphic *> order;
  auto touch = [&](ListOfGraphic *cell) {
    if (!leaving.count(cell) && !entering.count(cell)) order.push_back(cell);
  };
  for (auto &[graphic, entry] : entries_) {
    if (entry.grid == State::kGone || !entry.gridLeft) continue;
    for (ListOfGraphic *cell : entry.leftCells) {
      touch(cell);
      leaving[cell].insert(graphic);
    }
  }
  for (const auto &[graphic, stamp] : gridEntries_) {
    const Entry &entry = entries_[graphic];
    if (entry.grid != State::kIn || entry.gridStamp != stamp) continue;
    for (ListOfGraphic *cell : cellsOf(grid, graphic)) {
      touch(cell);
      entering[cell].push_back(graphic);
    }
  }

  auto gone = [this](Graphic *graphic) {
    auto found = entries_.find(graphic);
    return found != entries_.end() && found->second.grid == State::kGone;
  };
  std::vector<Graphic *> contents;
  auto redo = [&](ListOfGraphic *cell, bool sweep) {
    auto left = leaving.find(cell);
    auto enters = entering.find(cell);
    const bool leaves = left != leaving.end();
    const bool adds = enters != entering.end();
    if (!leaves && !adds && !sweep) return;
    contents.clear();
    bool changed = false;
    for (uint32_t i = 0, n = cell->count(); i < n; ++i) {
      Graphic *graphic = cell->get(int(i));
      if ((sweep && gone(graphic)) || (leaves && left->second.count(graphic))) {
        changed = true;
        continue;
      }
      contents.push_back(graphic);
    }
    if (adds) {
      std::unordered_set<Graphic *> present(contents.begin(), contents.end());
      for (Graphic *graphic : enters->second) {
        if (present.insert(graphic).second) {
          contents.push_back(graphic);
          changed = true;
        }
      }
    }
    if (changed) rewrite(cell, contents);
  };
  if (!discarded_.empty()) {
    // A discarded graphic may still sit in a cell it no longer names: every
    // cell is swept, so that nothing the grid lists dangles.
    for (int r = 0; r < grid->rows(); ++r) {
      for (int c = 0; c < grid->columns(); ++c) {
        ListOfGraphic *cell = grid->cell(c, r);
        if (cell && (cell->count() > 0 || entering.count(cell))) redo(cell, true);
      }
    }
  } else {
    for (ListOfGraphic *cell : order) redo(cell, false);
  }
}

void GridBatch::rewriteObjects() {
  ListOfGraphic *objects = document_->objects();
  std::vector<Graphic *> contents, leaving, entering;
  bool unresolved = false;
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
    Graphic *graphic = objects->get(int(i));
    unresolved = unresolved || !graphic;
    auto found = entries_.find(graphic);
    if (found != entries_.end()) {
      Entry &entry = found->second;
      if (entry.objects == State::kGone || entry.objectsLeft) {
        leaving.push_back(graphic);
        continue;
      }
      entry.listed = true;
    }
    contents.push_back(graphic);
  }
  for (const auto &[graphic, stamp] : objectEntries_) {
    Entry &entry = entries_[graphic];
    if (entry.objects != State::kIn || entry.objectsStamp != stamp || entry.listed) continue;
    entry.listed = true;
    entering.push_back(graphic);
  }
  if (leaving.empty() && entering.empty()) return;
  if (!objects) {
    objects = new (document_->design()) ListOfGraphic();
    document_->objects(objects);
  }
  if (unresolved) {
    // A reference that does not resolve cannot be written back: the list
    // keeps it, and changes one graphic at a time.
    for (Graphic *graphic : leaving) objects->removeAll(graphic);
    for (Graphic *graphic : entering) objects->add(graphic);
    return;
  }
  contents.insert(contents.end(), entering.begin(), entering.end());
  rewrite(objects, contents);
}
