/*
 * Turns presses, drags and releases in a View into changes of the document and of what the view
 * shows. A press records the pointer position and the graphic hit; the select, add-point, resize
 * and tweak tools then grab the view with no list and set fresh_. Their first drag on a graphic
 * builds the list of what moves, grabs again with that list and clears fresh_, so a click without
 * motion drags nothing. Later drags report the motion since the previous event through dx and dy,
 * and release lets go of the view. The other tools do their work in the press, directly or through
 * a menu callback, and report zero motion.
 */
#include "diagram/Tool.h"

#include <algorithm>

#include "diagram/Box.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/Graphic.h"
#include "diagram/LocalLayout.h"
#include "diagram/PageBreaks.h"
#include "diagram/Point.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"

namespace {

// The mark on the graphic itself records that it is listed, so duplicates are skipped without
// searching the list and the first position is kept. The callers here open a GraphicWalk before
// adding, and one list has to be built within one walk.
void addOnce(Graphic *graphic, ListOfGraphic *list) {
  if (!graphic || graphic->isMarked()) return;
  graphic->mark();
  list->add(graphic);
}

// Every selected graphic of the objects list, then every selected bookmark.
template <class Visit>
void forEachSelected(Workspace *document, Visit visit) {
  // The loops go by index over the live lists, so visit must not add or remove entries there; a
  // removal would make the loop step over the next one.
  if (ListOfGraphic *objects = document->objects()) {
    for (uint32_t i = 0; i < objects->size(); ++i) {
      Graphic *graphic = objects->get(int(i));
      if (graphic && graphic->isSelected()) visit(graphic);
    }
  }
  if (ListOfBookmark *bookmarks = document->bookmarks()) {
    for (uint32_t i = 0; i < bookmarks->size(); ++i) {
      Bookmark *bookmark = bookmarks->get(int(i));
      if (bookmark && bookmark->isSelected()) visit(bookmark);
    }
  }
}

// Changes the flags without redrawing; the select tool redraws all afterwards.
void deselectEverything(Workspace *document) {
  forEachSelected(document, [](Graphic *graphic) { graphic->setSelected(false); });
}

// The graphic followed by what moves with it, as one drag list.
void dragListOf(Workspace *document, Graphic *graphic, ListOfGraphic *list) {
  // One walk spans both calls, so the marks set by the first also hold for the second.
  GraphicWalk walk(document);
  addOnce(graphic, list);
  addRelatedForDrag(graphic, list);
}

// Mirrors the box's edge points when a negative extent is made positive:
// the sides that exchange and the distance of the points on the two other
// sides.
void mirrorEdgePoints(Box *box, int sideA, int sideB) {
  // With LEFT and RIGHT given, a point on LEFT goes to RIGHT and the reverse, while a point on TOP
  // at distance 0.25 goes to 0.75. The distance is thus a fraction of the side's length, and the
  // point keeps its place on the drawing when the box's origin moves to the opposite edge.
  ListOfEdgePoint *points = box->edgePoints();
  for (uint32_t i = 0; i < points->size(); ++i) {
    EdgePoint *point = points->get(int(i));
    if (!point) continue;
    int side = point->which_side();
    if (side == -1) fatalError("Unanticipated case\n");
    if (side == sideA) {
      point->which_side(sideB);
    } else if (side == sideB) {
      point->which_side(sideA);
    } else if (side == TOP || side == LEFT || side == RIGHT || side == BOTTOM) {
      point->distance(1.0 - point->distance());
    }
  }
}

// Menu texts of the layout tool, null-terminated as the windows expect.
const char *const kBoxLayoutItems[] = {"All Attributes on the Left", "All Attributes on the Right",
                                       "Attributes Alternate Sides", nullptr};
// The first three entries repeat kBoxLayoutItems in the same order. Both menus answer through
// chooseLayout, which is not told which menu was shown, so the two lists have to stay in step.
const char *const kSelectLayoutItems[] = {"All Attributes on the Left",
                                          "All Attributes on the Right",
                                          "Attributes Alternate Sides",
                                          "Fan-out Below",
                                          "Fan-out Above",
                                          nullptr};
const char *const kLineLayoutItems[] = {"Lay out Entire Line", "Lay out Line Segment", nullptr};

// The cast relies on layoutTool::press, which opens these menus for a SelectType, EntityBox or
// DefinedType.
void chooseLayout(void *clientData, int code, View *view) {
  applyLayout(static_cast<Box *>(clientData), code, view);
}

// Opened for a point or a line, hence the cast to their common base.
void applyLineLayout(void *clientData, int code, View *view) {
  layOutLine(static_cast<Graphic *>(clientData), code, view);
}

// The select tool forgets its last collection before graphics are deleted,
// so that it never names one that is gone.
void forgetSelectPress(View *view) {
  if (tool *select = view->toolForMode(1)) select->reset();
}

// The reset is done here rather than in the delete tool's press, because nothing is removed until
// an entry of the menu is chosen.
void removeChosenReference(void *clientData, int index, View *view) {
  forgetSelectPress(view);
  deletePageReferenceChosen(clientData, index, view);
}

void deleteByChosenMethod(void *clientData, int index, View *view) {
  forgetSelectPress(view);
  deleteMethodChosen(clientData, index, view);
}

// The index counts along others(), so the menu's entries must follow the order of that list.
void centreOnOther(void *clientData, int index, View *view) {
  PageRefThis *box = static_cast<PageRefThis *>(clientData);
  ListOfPageRefOther *others = box->others();
  if (others) view->centreOn(others->get(index));
}

}  // namespace

// ---- The base ----

void tool::reset() {}

// Stores the position from which the first drag measures its motion; overrides call this before
// their own work.
int tool::press(Graphic *, int, int, double x, double y) {
  lastX_ = x;
  lastY_ = y;
  return 0;
}

void tool::drawFeedback() {}

// Finds what has to follow a dragged graphic. Must run inside the caller's GraphicWalk, since it
// relies on the marks to leave out what is already listed.
void addRelatedForDrag(Graphic *graphic, ListOfGraphic *list) {
  if (!graphic || !list) return;
  if (graphic->isBox()) {
    Box *box = static_cast<Box *>(graphic);
    ListOfEdgePoint *points = box->edgePoints();
    for (uint32_t i = 0; i < points->size(); ++i) {
      EdgePoint *point = points->get(int(i));
      if (!point) continue;
      Relation *relation = point->relation();
      // A label's position is an offset from its anchor point, so the relation has to come along
      // when that anchor moves, and need not when the label hangs on another point.
      if (relation && relation->location() == point) addOnce(relation, list);
      // The edge point itself is not listed, just the line that leaves it; addOnce drops a null if
      // there is none.
      addOnce(point->lines()->first(), list);
    }
  } else if (graphic->isPoint()) {
    Point *point = static_cast<Point *>(graphic);
    Relation *relation = point->relation();
    if (relation && relation->location() == point) addOnce(relation, list);
    ListOfline *lines = point->lines();
    // All lines that meet at the point follow it. The points at their far ends are not added.
    for (uint32_t i = 0; i < lines->size(); ++i) addOnce(lines->get(int(i)), list);
  }
}

// ---- Select ----

selectTool::selectTool(View *view) : tool(view) {}

void selectTool::reset() { lastCollection_.clear(); }

// Bit 1 of modifiers is shift and bit 2 is control. The kind is later handed to Graphic::collect.
// Control works one click ahead: a plain double click gives kind 2 and a triple click 5, while
// with control a single click already gives 2 and a double click 5. A plain press with four or
// more clicks falls back to kReplace and kind 1.
void selectTool::classifyPress(int clicks, int modifiers, int &kind, Manner &manner) {
  const bool shift = modifiers & 1;
  const bool control = modifiers & 2;
  if (!shift && !control) {
    manner = clicks == 2 || clicks == 3 ? kReplaceOrAdd : kReplace;
    kind = clicks == 2 ? 2 : clicks == 3 ? 5 : 1;
  } else if (!shift) {
    manner = kReplaceOrAdd;
    kind = clicks >= 2 ? 5 : 2;
  } else if (!control) {
    manner = kToggle;
    kind = clicks >= 3 ? 5 : clicks == 2 ? 2 : 1;
  } else {
    manner = kToggle;
    kind = clicks >= 2 ? 5 : 2;
  }
}

void selectTool::deselectAll() { deselectEverything(view_->document()); }

// Decides between three cases: an empty place starts a selection rectangle, a plain click on a
// selected graphic starts a move, and anything else changes the selection first and may then go on
// as a move.
int selectTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  Workspace *document = view_->document();
  document->setHighlightColour(1);
  hit_ = hit;
  int kind = 1;
  Manner manner = kReplace;
  classifyPress(clicks, modifiers, kind, manner);

  if (!hit) {
    // When toggling, the present selection stays and the rectangle will act on top of it;
    // otherwise it is cleared now, before the rectangle is drawn.
    if (manner == kToggle) {
      extend_ = true;
    } else {
      deselectAll();
      view_->redrawAll();
      view_->setRefreshAfterErase(false);
      extend_ = false;
    }
    // Both corners start at the press, so a release without a drag tests an empty rectangle here
    // and not the one left from the previous use.
    x0_ = x1_ = x;
    y0_ = y1_ = y;
    view_->grabTool(nullptr, this);
    fresh_ = true;
    return 0;
  }

  // A double click gets past the next test although its first click has selected the graphic,
  // because its manner is kReplaceOrAdd; it goes on to widen the selection.
  const bool selected = hit->isSelected();
  if (manner == kReplace && selected) {
    // Pressing on the selection starts moving it as it is.
    lastCollection_.clear();
    view_->grabTool(nullptr, this);
    fresh_ = true;
    return 0;
  }
  if (manner == kToggle) {
    lastCollection_.clear();
    extend_ = true;
  } else if (!selected) {
    // The graphic was not selected and nothing is toggled, so the selection starts afresh. In the
    // remaining case, a repeated click on a selected graphic, lastCollection_ is kept for the
    // filter below.
    deselectAll();
    lastCollection_.clear();
    extend_ = false;
  } else {
    extend_ = false;
  }

  ListOfGraphic collection;
  hit->collect(&collection, kind);
  ListOfGraphic candidates;
  for (uint32_t i = 0; i < collection.size(); ++i) {
    Graphic *graphic = collection.get(int(i));
    // By address: the last collection may name graphics deleted since.
    if (!graphic || lastCollection_.findPointer(graphic) != -1) continue;
    // Without extend_, graphics already selected are left out, as toggling would turn them off.
    // Say a double click collects A, B and C, the first click collected A, and C was selected
    // earlier: A is skipped by lastCollection_, C by this test, and B alone is toggled.
    if (!graphic->isSelected() || extend_) candidates.add(graphic);
  }
  // Remembers the whole collection, not just the candidates, so that the next click of a series
  // passes over everything this one covered.
  copyGraphicList(&lastCollection_, &collection);
  view_->toggleSelection(&candidates);
  view_->redrawAll();
  view_->setRefreshAfterErase(false);
  view_->grabTool(nullptr, this);
  fresh_ = true;
  return 0;
}

void selectTool::drag(double x, double y, double &dx, double &dy) {
  if (!hit_) {
    dx = dy = 0;
    // lastX_ and lastY_ stay at the press and act as the fixed corner; min and max keep the
    // rectangle's extents from going negative. A press at (300, 200) dragged to (100, 250) gives x
    // from 100 to 300 and y from 200 to 250.
    x0_ = std::min(lastX_, x);
    x1_ = std::max(lastX_, x);
    y0_ = std::min(lastY_, y);
    y1_ = std::max(lastY_, y);
    return;
  }
  if (fresh_) {
    Workspace *document = view_->document();
    ListOfGraphic moving;
    {
      GraphicWalk walk(document);
      forEachSelected(document, [&moving](Graphic *graphic) { addOnce(graphic, &moving); });
      // The count is taken before the loop because addRelatedForDrag appends to the same list;
      // what it appends is not expanded in turn.
      const uint32_t selected = moving.size();
      for (uint32_t i = 0; i < selected; ++i) addRelatedForDrag(moving.get(int(i)), &moving);
    }
    view_->grabTool(&moving, this);
    fresh_ = false;
  }
  // The motion is counted from the previous event, so the stored position has to be advanced after
  // each step or earlier motion would be applied again.
  dx = x - lastX_;
  dy = y - lastY_;
  lastX_ = x;
  lastY_ = y;
  // An edge point is held as a side of its box and a distance along it, so it is placed from the
  // pointer's position itself.
  if (hit_->isEdgePoint()) static_cast<EdgePoint *>(hit_)->moveTo(x, y);
}

// Clips the drawn rectangle to the document: with a width of 1000, corners at 900 and 1200 are
// drawn from 900 to 1000. The stored corners are left alone, so release still tests the full
// rectangle.
void selectTool::drawFeedback() {
  if (hit_) return;
  Workspace *document = view_->document();
  const double width = document->width();
  const double height = document->height();
  const double x0 = std::min(x0_, width);
  const double x1 = std::min(x1_, width);
  const double y0 = std::min(y0_, height);
  const double y1 = std::min(y1_, height);
  view_->drawRect(5, 0, false, x0, y0, x1 - x0, y1 - y0);
}

int selectTool::release(int) {
  view_->releaseTool();
  // With a graphic hit, press has already settled the selection; what follows is for the
  // rectangle.
  if (hit_) return 0;
  drawFeedback();

  Workspace *document = view_->document();
  const double w = x1_ - x0_;
  const double h = y1_ - y0_;
  ListOfGraphic chosen;
  if (GraphicGrid *grid = document->grid()) {
    ListOfGraphic gathered;
    {
      GraphicWalk walk(document);
      // Grid cells are 200 units wide and high, so x from 150 to 450 covers columns 0 to 2. A
      // graphic can be listed in several cells, and the marks keep it from being gathered twice.
      for (int row = floorToInt(y0_ / 200); row <= floorToInt(y1_ / 200); ++row) {
        for (int column = floorToInt(x0_ / 200); column <= floorToInt(x1_ / 200); ++column) {
          ListOfGraphic *cell = grid->cell(column, row);
          if (!cell) continue;
          for (uint32_t i = 0; i < cell->size(); ++i) addOnce(cell->get(int(i)), &gathered);
        }
      }
    }
    for (uint32_t i = 0; i < gathered.size(); ++i) {
      Graphic *graphic = gathered.get(int(i));
      // Sharing a cell is just a rough test; this one compares with the rectangle itself.
      if (!graphic->insideRect(x0_, y0_, w, h)) continue;
      chosen.addIfAbsent(graphic);
      if (graphic->isPoint()) {
        Relation *relation = static_cast<Point *>(graphic)->relation();
        // A relation is chosen along with its anchor point, even if its own label lies outside. It
        // may also arrive by itself from the grid, hence addIfAbsent, as the walk with its marks
        // has ended.
        if (relation && relation->location() == graphic) chosen.addIfAbsent(relation);
      }
    }
  }
  if (ListOfBookmark *bookmarks = document->bookmarks()) {
    for (uint32_t i = 0; i < bookmarks->size(); ++i) {
      Bookmark *bookmark = bookmarks->get(int(i));
      if (bookmark && view_->itemInRect(bookmark, x0_, y0_, w, h)) chosen.addIfAbsent(bookmark);
    }
  }
  // After a plain press the selection was cleared, so this selects what was caught; after a
  // toggling press it also turns off caught graphics that were selected.
  view_->toggleSelection(&chosen);
  view_->redrawAll();
  view_->setRefreshAfterErase(false);
  return 0;
}

// ---- Add point ----

int addPointTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  // The bend is not created until the first drag, so a mere click leaves the line unchanged.
  if (clicks != 1 || !hit) return 0;
  hit_ = hit;
  view_->grabTool(nullptr, this);
  fresh_ = true;
  return 0;
}

void addPointTool::drag(double x, double y, double &dx, double &dy) {
  dx = dy = 0;
  if (!hit_) return;
  if (fresh_) {
    Point *a = nullptr;
    Point *b = nullptr;
    if (hit_->isLine()) {
      line *segment = static_cast<line *>(hit_);
      a = segment->end1();
      b = segment->end2();
    } else if (hit_->isPoint()) {
      // A press on a point stands for the segment to its first neighbour.
      a = static_cast<Point *>(hit_);
      ListOfPoint neighbours;
      a->pointNeightbors(&neighbours);
      b = neighbours.first();
    }
    line *segment = a && b ? a->findLine(b) : nullptr;
    // Leaves fresh_ set and reports no motion, so the document stays as it was.
    if (!segment) return;
    // Taken before the bend is put between the two ends, then given to the bend and its lines so
    // that the divided line keeps its look.
    const int colour = segment->mycolor();
    SingleTack *bend = createSingleTack(a, x, y, b);
    ListOfGraphic moving;
    dragListOf(view_->document(), bend, &moving);
    view_->grabTool(&moving, this);
    bend->setColor(colour);
    ListOfline *lines = bend->lines();
    for (uint32_t i = 0; i < lines->size(); ++i) lines->get(int(i))->setColor(colour);
    fresh_ = false;
    // The bend is made under the pointer; only the motion after it moves it.
    lastX_ = x;
    lastY_ = y;
  }
  dx = x - lastX_;
  dy = y - lastY_;
  lastX_ = x;
  lastY_ = y;
}

int addPointTool::release(int) {
  view_->releaseTool();
  return 0;
}

// ---- Resize ----

int resizeTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  if (clicks != 1) return 0;
  hit_ = hit;
  if (hit && hit->isBox()) view_->grabTool(nullptr, this);
  fresh_ = true;
  return 0;
}

void resizeTool::drag(double x, double y, double &dx, double &dy) {
  dx = dy = 0;
  if (!hit_ || !hit_->isBox()) return;
  Box *box = static_cast<Box *>(hit_);
  if (fresh_) {
    ListOfGraphic moving;
    dragListOf(view_->document(), box, &moving);
    view_->grabTool(&moving, this);
    fresh_ = false;
  }
  // The top left corner stays put, so dx and dy remain zero and the size follows the pointer. For
  // a box at x 100, a pointer at 180 gives a width of 80, and one at 105 gives the minimum of 10.
  box->width(std::max(x - box->xloc(), 10.0));
  box->height(std::max(y - box->yloc(), 10.0));
}

int resizeTool::release(int) {
  if (hit_ && hit_->isBox()) {
    Box *box = static_cast<Box *>(hit_);
    // Turns a negative extent into a positive one over the same area: x 100 with width -40 becomes
    // x 60 with width 40. The edge points are mirrored to match the new origin.
    if (box->width() < 0) {
      const double width = -box->width();
      box->width(width);
      box->xloc(box->xloc() - width);
      mirrorEdgePoints(box, LEFT, RIGHT);
    }
    if (box->height() < 0) {
      const double height = -box->height();
      box->height(height);
      box->yloc(box->yloc() - height);
      mirrorEdgePoints(box, TOP, BOTTOM);
    }
  }
  view_->releaseTool();
  return 0;
}

// ---- Layout ----

int layoutTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  hit_ = hit;
  if (clicks != 1) return 0;
  fresh_ = true;
  // Opening a menu does not lay anything out yet; the callback given with it does so once an entry
  // is chosen. A page reference has no choice to offer and is laid out at once.
  if (!hit) {
    view_->showWorkingSetMenu();
  } else if (dynamic_cast<SelectType *>(hit)) {
    view_->popupMenu(hit, "Select New Layout", kSelectLayoutItems, &chooseLayout);
  } else if (dynamic_cast<EntityBox *>(hit) || dynamic_cast<DefinedType *>(hit)) {
    view_->popupMenu(hit, "Select New Layout", kBoxLayoutItems, &chooseLayout);
  } else if (hit->isPoint() || hit->isLine()) {
    view_->popupMenu(hit, "Select Extent of Layout", kLineLayoutItems, &applyLineLayout);
  } else if (hit->isPageRefThis()) {
    LayoutPageRefThis(static_cast<PageRefThis *>(hit)->destinationBox(), view_);
  }
  return 0;
}

void layoutTool::drag(double, double, double &dx, double &dy) { dx = dy = 0; }

int layoutTool::release(int) { return 0; }

// ---- Tweak ----

int tweakTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  fresh_ = true;
  if (clicks != 1) return 0;
  hit_ = hit;
  if (!hit || !hit->isPoint()) return 0;
  Point *point = static_cast<Point *>(hit);
  Relation *relation = point->relation();
  Point *location = relation ? relation->location() : nullptr;
  // A relation without an anchor point has no label to place, so the view is not grabbed.
  if (!location) return 0;
  if (location != point) {
    // The label is anchored at the pressed point first, so that the drag
    // places it relative to where the user took hold of the line.
    Workspace *document = view_->document();
    ListOfInteger columns;
    ListOfInteger rows;
    // The cells have to be collected, and the relation taken out of the grid, while the old anchor
    // and offset still stand, since gridCells works from them.
    relation->gridCells(&columns, &rows);
    document->removeFromGrid(relation, true);
    // gridCells adds to both lists together, so entry i of each names one cell.
    for (uint32_t i = 0; i < columns.size() && i < rows.size(); ++i) {
      view_->eraseCell(columns.get(int(i)), rows.get(int(i)));
    }
    relation->location(point);
    // A zero offset puts the label right on its new anchor, and just then is it entered in the
    // grid again.
    relation->xoffset(0.0);
    relation->yoffset(0.0);
    document->addToGrid(relation, true);
    document->damageCellsInViews(&columns, &rows);
    document->damageGraphicInViews(point);
  }
  view_->grabTool(nullptr, this);
  return 0;
}

void tweakTool::drag(double x, double y, double &dx, double &dy) {
  dx = dy = 0;
  if (!hit_ || !hit_->isPoint()) return;
  Relation *relation = static_cast<Point *>(hit_)->relation();
  if (!relation) return;
  if (fresh_) {
    ListOfGraphic moving;
    // The relation alone is listed, so the label moves and the line keeps its course.
    moving.add(relation);
    view_->grabTool(&moving, this);
    fresh_ = false;
  }
  dx = x - lastX_;
  dy = y - lastY_;
  lastX_ = x;
  lastY_ = y;
  // The offset is set from the pointer: an anchor at (100, 100) and a pointer at (130, 90) store
  // 30 and -10.
  if (relation->location()) relation->moveLabel(x, y);
}

int tweakTool::release(int) {
  view_->releaseTool();
  return 0;
}

// ---- Zoom ----

int zoomTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  hit_ = hit;
  // Swapped before centring, so that the view is centred at the new scale.
  view_->swapScales();
  if (hit) {
    view_->centreOn(hit);
  } else {
    view_->centreOnPoint(x, y, nullptr);
  }
  fresh_ = true;
  return 0;
}

void zoomTool::drag(double, double, double &dx, double &dy) { dx = dy = 0; }

int zoomTool::release(int) { return 0; }

// ---- Page-reference navigation ----

int pgRefNavTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  // Tested first, so the further clicks of a series leave the stored position and graphic alone.
  if (clicks != 1) return 0;
  tool::press(hit, clicks, modifiers, x, y);
  hit_ = hit;
  if (!hit) {
    view_->showRootsMenu();
  } else if (hit->isPageRefThis()) {
    static_cast<PageRefThis *>(hit)->showOthersMenu(&centreOnOther, "Page References", view_);
  } else if (hit->isPageRefOther()) {
    view_->centreOn(static_cast<PageRefOther *>(hit)->thisBox());
  } else if (dynamic_cast<EntityBox *>(hit) || dynamic_cast<SelectType *>(hit)) {
    static_cast<Box *>(hit)->showNavigationMenu(view_);
  }
  fresh_ = true;
  return 0;
}

void pgRefNavTool::drag(double, double, double &dx, double &dy) { dx = dy = 0; }

int pgRefNavTool::release(int) { return 0; }

// ---- Add page break ----

int addPgRefTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  hit_ = hit;
  if (clicks != 1) return 0;
  fresh_ = true;
  // Done before the document changes, as the select tool's last collection holds plain addresses.
  if (hit) forgetSelectPress(view_);
  addPageBreakAt(hit, x, y, view_);
  return 0;
}

void addPgRefTool::drag(double, double, double &dx, double &dy) { dx = dy = 0; }

int addPgRefTool::release(int) { return 0; }

// ---- Delete ----

int deleteTool::press(Graphic *hit, int clicks, int modifiers, double x, double y) {
  tool::press(hit, clicks, modifiers, x, y);
  hit_ = hit;
  if (clicks != 1) return 0;
  fresh_ = true;
  if (!hit) return 0;
  if (hit->isPageRefThis()) {
    static_cast<PageRefThis *>(hit)->showOthersMenu(&removeChosenReference, "Delete Page Reference",
                                                    view_);
  } else if (hit->isPageRefOther()) {
    static_cast<PageRefOther *>(hit)->showDeleteMenu(&deleteByChosenMethod,
                                                     "Select Deletion Method", view_);
  } else if (hit->isSingleTack()) {
    // A bend is removed at once, so the select tool is reset here; for page references the
    // callbacks do it. A bookmark is merely hidden and needs no reset.
    forgetSelectPress(view_);
    deleteBendPoint(static_cast<SingleTack *>(hit));
    view_->document()->redrawAllViews();
  } else if (hit->isBookmark()) {
    view_->document()->hideBookmark(static_cast<Bookmark *>(hit), true);
  }
  return 0;
}

// Must not look at hit_, which may name a bend that the press has removed.
void deleteTool::drag(double, double, double &dx, double &dy) { dx = dy = 0; }

int deleteTool::release(int) { return 0; }
