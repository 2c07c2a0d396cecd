// GridBatch gathers the grid and objects-list upkeep of an edit that takes
// many graphics out and enters them again (joining a long line at a page
// break, deleting every bend of a line, yanking a subtree), so that the
// whole edit costs one pass over the objects list and over the cells it
// touches instead of a search of the objects list and of every cell per
// graphic.
//
// While a batch is open for a document, the edit names its graphics to it
// instead of calling Workspace::removeFromGrid and addToGrid; the objects
// list and the cells are rewritten when the batch closes, in the order the
// single calls would have left them: what the edit never touched keeps its
// place, and what it entered again follows in the order of the last entry.
// A graphic that is in a cell its geometry no longer names (a point that
// followed its box through a drag) stays there unless it is discarded, as
// with the single calls.  In between, the objects list and the cells are
// not to be read: the edit works on the routes, not on the grid.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "expressg/expressg.h"

class GridBatch {
 public:
  // Opens a batch for the document, or joins the one already open for it
  // (the outer one then does the work).  A null document gives a batch
  // that does nothing.
  explicit GridBatch(Workspace *document);
  // Closes the batch: rewrites the objects list and the cells, tells the
  // views' tools to forget the diagram when something was discarded, and
  // deletes what was discarded.
  ~GridBatch();
  GridBatch(const GridBatch &) = delete;
  GridBatch &operator=(const GridBatch &) = delete;

  // The batch open for the document, or null.
  static GridBatch *openFor(const Workspace *document);

  // Workspace::removeFromGrid and addToGrid, deferred to the close.
  void takeOut(Graphic *graphic, bool alsoFromObjects);
  void putBack(Graphic *graphic, bool alsoToObjects);
  // The graphics leave every cell and the objects list, and are deleted at
  // the close, segments before points for each call; each graphic once.
  // The caller has detached them from what stays.
  void discard(const std::vector<Graphic *> &graphics);

 private:
  enum class State : uint8_t { kAsFound, kOut, kIn, kGone };
  struct Entry {
    State grid = State::kAsFound;
    State objects = State::kAsFound;
    bool gridLeft = false;     // taken out of the cells below at least once
    bool objectsLeft = false;  // taken out of the objects list at least once
    bool listed = false;       // kept in the objects list at its old place
    uint64_t gridStamp = 0;
    uint64_t objectsStamp = 0;
    std::vector<ListOfGraphic *> leftCells;
  };

  void close();
  void rewriteCells();
  void rewriteObjects();

  Workspace *document_ = nullptr;
  bool owner_ = false;
  uint64_t clock_ = 0;
  std::unordered_map<Graphic *, Entry> entries_;
  // Each entry again, with its stamp: the last one of a graphic counts.
  std::vector<std::pair<Graphic *, uint64_t>> gridEntries_;
  std::vector<std::pair<Graphic *, uint64_t>> objectEntries_;
  std::vector<std::vector<Graphic *>> discarded_;
};
