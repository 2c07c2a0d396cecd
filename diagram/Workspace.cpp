// The document a diagram's root becomes once loaded: page geometry, the page
// grid, the spatial grid and its membership, hit tests, the drag list,
// bookmarks and saving.
#include "diagram/Workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDictionaries.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellPlacement.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "exchange/VellPath.h"
#include "exchange/VellServer.h"
#include "express_parser/express_parser.h"

namespace {

constexpr double kDefaultFontSize = 7.0;
// More pages than any plotter or printer run; keeps page counts and page
// numbers inside int arithmetic whatever bounds a broken file gives.
constexpr double kMostPagesPerSide = 4096.0;

// The number of pages needed to reach `extent`: ceiling(extent / page),
// bounded so that a broken coordinate cannot overflow the page count.
int pagesToReach(double extent, double page) {
  // The negated tests also catch NaN, which fails every comparison. A page of zero or unknown size
  // yields no pages instead of a division that reaches the cast.
  if (!(page > 0.0)) return 0;
  double n = std::ceil(extent / page);
  if (!(n > 0.0)) return 0;
  // An infinite quotient also passes the test above and is cut to the limit here, because casting
  // a double too large for int is undefined. An extent of 800 on pages of 771.43 gives ceil(1.04),
  // so 2 pages.
  return static_cast<int>(std::min(n, kMostPagesPerSide));
}

// Creates the element list on first use, allocated in the design like the elements themselves, so
// callers need no null test. Code that only reads can use objects() and accept null.
ListOfGraphic *objectsOf(Workspace *document) {
  ListOfGraphic *objects = document->objects();
  if (!objects) {
    objects = new (document->design()) ListOfGraphic();
    document->objects(objects);
  }
  return objects;
}

// A copy, so that a view closed while the others are served does not
// invalidate the walk.
std::vector<View *> viewsOf(const Workspace *document) { return document->views(); }

// Without a GUI the text is dropped, so callers must not rely on the user having seen it.
void showMessage(const char *text) {
  if (GuiInterface *gui = currentGui()) gui->message(text);
}

// Whether `a` already has a segment to `b`.
bool linked(Point *a, Point *b) {
  // The two ends are compared in both orders. When two points name each other as neighbours, the
  // second one finds the segment made for the first and buildDiagram adds no double.
  ListOfline *lines = a->lines();
  for (uint32_t i = 0, n = lines->count(); i < n; ++i) {
    line *segment = lines->get(static_cast<int>(i));
    if (segment && ((segment->end1() == a && segment->end2() == b) ||
                    (segment->end1() == b && segment->end2() == a))) {
      return true;
    }
  }
  return false;
}

// Enters a graphic that no cell holds yet into the cells it reaches.  The
// build starts from empty cells and enters one graphic after another, so a
// cell that already holds this one (a graphic can list a cell twice) has it
// last: the cells are appended to without searching them, which on a large
// diagram costs more than all the rest of the build.
void enterNewGraphic(GraphicGrid *grid, Graphic *graphic, ListOfInteger &columns,
                     ListOfInteger &rows) {
  columns.clear();
  rows.clear();
  graphic->gridCells(&columns, &rows);
  for (uint32_t i = 0, n = std::min(columns.count(), rows.count()); i < n; ++i) {
    ListOfGraphic *cell =
        grid->cell(columns.get(static_cast<int>(i)), rows.get(static_cast<int>(i)));
    if (cell && cell->last() != graphic) cell->add(graphic);
  }
}

// The graphics the list holds more than once, sorted by address.
std::vector<Graphic *> graphicsListedTwice(ListOfGraphic *list) {
  std::vector<Graphic *> all;
  all.reserve(list->count());
  for (uint32_t i = 0, n = list->count(); i < n; ++i) {
    if (Graphic *graphic = list->get(static_cast<int>(i))) all.push_back(graphic);
  }
  std::sort(all.begin(), all.end(), std::less<Graphic *>());
  std::vector<Graphic *> twice;
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i] == all[i - 1] && (twice.empty() || twice.back() != all[i])) twice.push_back(all[i]);
  }
  return twice;
}

}  // namespace

// Frees the run-time helpers the document owns; those never created are null, which delete
// accepts. Views are not freed here: the last one to leave, in removeView, is what brings the
// document down.
Workspace::~Workspace() {
  delete grid_;
  delete fontServer_;
  delete shortNames_;
  delete bookmarks_;
  delete inheritanceRoots_;
  delete referenceRoots_;
  delete workingSet_;
}

// ---- Building and views ----

void Workspace::buildDiagram(WindowInterface *window) {
  // A second open of the same design shows the document already built:
  // splitting and linking again would lose the bookmarks and double every
  // line, so only the new view is added.
  if (isBuilt()) {
    if (window) createView(window);
    return;
  }
  views_.clear();
  columns_ = 0;
  rows_ = 0;
  paintGeneration_ = 1;
  highlightColour_ = 1;
  shortNames_ = nullptr;
  inheritanceRoots_ = nullptr;
  referenceRoots_ = nullptr;
  workingSet_ = nullptr;
  if (!bookmarks_) bookmarks_ = new ListOfBookmark();
  bookmarks_->clear();

  const char *font = fontname();
  if (!font || !*font) {
    fontname("Helvetica");
    fontsize(kDefaultFontSize);
    pagesizex(7.5);
    pagesizey(10.0);
    landscapemode(0);
  }
  delete fontServer_;
  fontServer_ = nullptr;
  if (GuiInterface *gui = currentGui()) fontServer_ = gui->createFontServer(fontname()).release();
  computePageSize();

  ListOfGraphic *list = objectsOf(this);
  for (int i = static_cast<int>(list->count()) - 1; i >= 0; --i) {
    Graphic *graphic = list->get(i);
    if (!graphic || !graphic->isBookmark()) break;
    Bookmark *bookmark = static_cast<Bookmark *>(graphic);
    bookmark->setTag(1);
    bookmark->setWorkspace(this);
    bookmarks_->add(bookmark);
    list->removeAt(static_cast<uint32_t>(i));
  }
  // Each graphic joins the document, and each point gets a line to every
  // neighbour it has none to yet, in one pass: linking a point needs nothing
  // of the graphics after it, and a second pass would fetch every graphic
  // from memory again.  Only the elements present before the first line is
  // appended are looked at; the lines themselves are not points.  One list
  // serves every point.
  ListOfPoint neighbours;
  for (uint32_t i = 0, n = list->count(); i < n; ++i) {
    Graphic *graphic = list->get(static_cast<int>(i));
    if (!graphic) continue;
    graphic->setWorkspace(this);
    if (!graphic->isPoint()) continue;
    Point *point = static_cast<Point *>(graphic);
    neighbours.clear();
    point->pointNeightbors(&neighbours);
    for (uint32_t k = 0, m = neighbours.count(); k < m; ++k) {
      Point *other = neighbours.get(static_cast<int>(k));
      if (!other || other == point || linked(point, other)) continue;
      line *segment = new (design()) line(point->relation(), point, other);
      list->add(segment);
      segment->setWorkspace(this);
    }
  }

  for (uint32_t i = 0, n = list->count(); i < n; ++i) {
    Graphic *graphic = list->get(static_cast<int>(i));
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
    if (!graphic || !graphic->bounds(x, y, w, h)) x = y = w = h = 0.0;
    extendColumnsTo(x + w);
    extendRowsTo(y + h);
  }

  grid_ = new (std::nothrow) GraphicGrid(width(), height());
  if (!grid_ || !grid_->made()) fatalError("couldn't create grid");
  loadShortNames();
  // A file may list an object twice; only its first listing enters it.
  // Those objects are found by sorting a copy of the list, which costs far
  // less than looking up every graphic as it enters.
  std::vector<Graphic *> listedTwice = graphicsListedTwice(list);
  std::unordered_set<Graphic *> enteredTwiceListed;
  ListOfInteger columns, rows;
  for (uint32_t i = 0, n = list->count(); i < n; ++i) {
    Graphic *graphic = list->get(static_cast<int>(i));
    if (!graphic) continue;
    if (!listedTwice.empty() &&
        std::binary_search(listedTwice.begin(), listedTwice.end(), graphic,
                           std::less<Graphic *>()) &&
        !enteredTwiceListed.insert(graphic).second) {
      continue;
    }
    enterNewGraphic(grid_, graphic, columns, rows);
  }
  modified_ = 0;
  if (window) createView(window);
}

// The caller gets the bare pointer. Entry into views_ is the work of addView, not of this method.
View *Workspace::createView(WindowInterface *window) { return new View(this, window); }

// Null and repeated views are ignored. A view entered twice would be served twice, and removeView,
// which erases one entry, would leave the other dangling.
void Workspace::addView(View *view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) {
    views_.push_back(view);
  }
}

void Workspace::removeView(View *view) {
  auto found = std::find(views_.begin(), views_.end(), view);
  // An unknown view stops here, so it cannot trigger the deletion below while views_ happens to be
  // empty.
  if (found == views_.end()) return;
  views_.erase(found);
  ListOfView *open = currentViewList();
  if (open && open->contains(view)) open->remove(view);
  // The document lives inside its design: nothing of this object may be
  // touched once the design is gone.
  if (views_.empty()) delete design();
}

void Workspace::redrawAllViews() {
  for (View *view : viewsOf(this)) view->redrawAll();
}

void Workspace::damageGraphicInViews(Graphic *graphic) {
  for (View *view : viewsOf(this)) view->damageGraphic(graphic);
}

void Workspace::damageGraphicsInViews(ListOfGraphic *list) {
  for (View *view : viewsOf(this)) view->damageGraphics(list);
}

void Workspace::damageCellsInViews(ListOfInteger *columns, ListOfInteger *rows) {
  for (View *view : viewsOf(this)) view->damageCells(columns, rows);
}

// ---- Pages ----

double Workspace::unitsPerInch() {
  // A size that is zero, negative, NaN or infinite is replaced, since it would make the result
  // infinite, negative, zero or NaN and spoil every page position derived from it.
  double size = fontsize();
  if (!(size > 0.0) || !std::isfinite(size)) size = kDefaultFontSize;
  return 72.0 / (size / 10.0);
}

// Turns the stored page size from inches into drawing units and caches it. With the default
// settings a page is about 771.43 by 1028.57 units. Landscape swaps the two cached values and
// leaves the stored ones alone, so this has to run again after a change of font size, page size or
// orientation.
void Workspace::computePageSize() {
  double perInch = unitsPerInch();
  pageWidth_ = perInch * pagesizex();
  pageHeight_ = perInch * pagesizey();
  if (landscapemode() == 1) std::swap(pageWidth_, pageHeight_);
  pageSizeKnown_ = true;
}

double Workspace::pageWidth() { return pageSizeKnown_ ? pageWidth_ : unitsPerInch() * pagesizex(); }

double Workspace::pageHeight() {
  return pageSizeKnown_ ? pageHeight_ : unitsPerInch() * pagesizey();
}

// Only ever raises the count; pages are taken away by deletePageColumn alone. The views are told
// only when the count really changed, which spares buildDiagram a round of updates per element.
void Workspace::extendColumnsTo(double x) {
  int n = pagesToReach(x, pageWidth());
  if (n <= columns_) return;
  columns_ = n;
  for (View *view : viewsOf(this)) view->updateScrollbars();
}

void Workspace::extendRowsTo(double y) {
  int n = pagesToReach(y, pageHeight());
  if (n <= rows_) return;
  rows_ = n;
  for (View *view : viewsOf(this)) view->updateScrollbars();
}

// Pages are numbered from 0, row by row. With 3 columns, a point in the second column and third
// row is on page 1 + 3 * 2 = 7. The sum is made in 64 bits and then bounded, so that far
// coordinates cannot overflow it.
int Workspace::pageAt(double x, double y) {
  int64_t page = static_cast<int64_t>(floorToInt(x / pageWidth())) +
                 static_cast<int64_t>(columns_) * floorToInt(y / pageHeight());
  return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, page)));
}

int Workspace::pageOfGraphic(Graphic *graphic) {
  double x = 0.0, y = 0.0;
  // A null graphic is looked up at the origin.
  if (graphic) graphic->center(x, y);
  return pageAt(x, y);
}

void Workspace::pageGridPosition(int page, int &column, int &row) const {
  // With no columns yet there is nothing to divide by, so the pages are taken as one column.
  // Otherwise this reverses pageAt: page 7 with 3 columns is column 1, row 2.
  if (columns_ == 0) {
    column = 0;
    row = page;
    return;
  }
  column = page % columns_;
  row = page / columns_;
}

void Workspace::pageRect(int page, double &x, double &y, double &w, double &h) {
  int column = 0, row = 0;
  pageGridPosition(page, column, row);
  w = pageWidth();
  h = pageHeight();
  x = column * w;
  y = row * h;
}

namespace {

// Erases the cells (first column .. last column) x (first row .. last row)
// in the view and damages them for its next repaint.
void refreshCells(View *view, int firstColumn, int lastColumn, int firstRow, int lastRow) {
  // The two lists run in parallel: entry i of each together names one cell. Columns 0 to 1 in row
  // 3 give columns 0, 1 and rows 3, 3.
  ListOfInteger columns, rows;
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      view->eraseCell(c, r);
      columns.add(c);
      rows.add(r);
    }
  }
  view->damageCells(&columns, &rows);
}

}  // namespace

// The count goes up first, then the grid grows, then the views are refreshed, so that the cells of
// the new row exist before a view repaints them.
void Workspace::addPageRow() {
  ++rows_;
  if (grid_) grid_->grow(width(), height());
  for (View *view : viewsOf(this)) {
    view->updateScrollbars();
    // Cells are 200 units wide and high here, and both ends are inclusive. Going from one row to
    // two with pages 1028.57 high refreshes cell rows 5 to 10; row 5 straddles the border between
    // the pages.
    refreshCells(view, 0, floorToInt(columns_ * pageWidth() / 200.0),
                 floorToInt((rows_ - 1) * pageHeight() / 200.0),
                 floorToInt(rows_ * pageHeight() / 200.0));
  }
}

void Workspace::addPageColumn() {
  ++columns_;
  if (grid_) grid_->grow(width(), height());
  for (View *view : viewsOf(this)) {
    view->updateScrollbars();
    // The strip runs from the left edge of the new last column to its right edge, over the whole
    // height of the diagram.
    refreshCells(view, floorToInt((columns_ - 1) * pageWidth() / 200.0),
                 floorToInt(columns_ * pageWidth() / 200.0), 0,
                 floorToInt(rows_ * pageHeight() / 200.0));
  }
}

void Workspace::deletePageColumn() {
  // A diagram keeps at least one column of pages.
  if (columns_ <= 1) {
    showMessage("This is the last column of pages\nIt can not be deleted.");
    return;
  }
  BusyScope busy;
  int n = columns_ - 1;
  // The left edge of the last column. With two columns 771.43 wide, an element at x 700 and 80
  // wide reaches 780 and blocks the deletion, while one that ends exactly on the edge does not.
  // Elements without bounds block nothing.
  double limit = n * pageWidth();
  ListOfGraphic *list = objectsOf(this);
  for (uint32_t i = 0, count = list->count(); i < count; ++i) {
    Graphic *graphic = list->get(static_cast<int>(i));
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
    if (graphic && graphic->bounds(x, y, w, h) && x + w > limit) {
      showMessage("There are objects in the column to be deleted\nPlease move them and try again.");
      return;
    }
  }
  // The whole list has been checked by now, so a refusal leaves the count and the views as they
  // were. The strip refreshed below is the one that has just stopped being a page.
  columns_ = n;
  for (View *view : viewsOf(this)) {
    view->updateScrollbars();
    refreshCells(view, floorToInt(n * pageWidth() / 200.0),
                 floorToInt((n + 1) * pageWidth() / 200.0), 0,
                 floorToInt(rows_ * pageHeight() / 200.0));
  }
}

void Workspace::deletePageRow() {
  // A diagram keeps at least one row of pages.
  if (rows_ <= 1) {
    showMessage("This is the last row of pages\nIt can not be deleted.");
    return;
  }
  BusyScope busy;
  int n = rows_ - 1;
  // The same test as for columns, on the bottom edge of each element against the top edge of the
  // last row.
  double limit = n * pageHeight();
  ListOfGraphic *list = objectsOf(this);
  for (uint32_t i = 0, count = list->count(); i < count; ++i) {
    Graphic *graphic = list->get(static_cast<int>(i));
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
    if (graphic && graphic->bounds(x, y, w, h) && y + h > limit) {
      showMessage("There are objects in the row to be deleted\nPlease move them and try again.");
      return;
    }
  }
  rows_ = n;
  for (View *view : viewsOf(this)) {
    view->updateScrollbars();
    refreshCells(view, 0, floorToInt(columns_ * pageWidth() / 200.0),
                 floorToInt(n * pageHeight() / 200.0), floorToInt((n + 1) * pageHeight() / 200.0));
  }
}

// ---- Graphics, text and colour ----

Graphic *Workspace::hitTest(double x, double y, VellTypePtr *type) {
  // Only the elements entered in the cell under the point are examined, so an element taken out of
  // the grid, as during a drag, cannot be hit.
  ListOfGraphic *cell = grid_ ? grid_->cellAt(x, y) : nullptr;
  if (!cell) return nullptr;
  auto topmost = [&](auto belongs) -> Graphic * {
    // Later entries lie on top, so the walk starts at the end and the first match wins.
    for (int i = static_cast<int>(cell->count()) - 1; i >= 0; --i) {
      Graphic *graphic = cell->get(i);
      if (graphic && belongs(graphic) && graphic->contains(x, y)) return graphic;
    }
    return nullptr;
  };
  // Asked for any graphic, the search ranks kinds before stacking: a box wins over a point and a
  // point over a line, even when the line was added last. Other types are searched purely from the
  // top down.
  if (type == &Graphic::classHandle) {
    if (Graphic *box = topmost([](Graphic *g) { return g->isBox(); })) return box;
    if (Graphic *point = topmost([](Graphic *g) { return g->isPoint(); })) return point;
    return topmost([](Graphic *g) { return g->isLine(); });
  }
  return topmost([type](Graphic *g) { return g->isKindOf(type); });
}

double Workspace::textWidth(const char *text) {
  return fontServer_ ? fontServer_->textWidth(text, 10) : 0.0;
}

double Workspace::textHeight(const char *text) {
  return fontServer_ ? fontServer_->textHeight(text, 1) : 0.0;
}

double Workspace::fontHeight() { return fontServer_ ? fontServer_->fontHeight(1) : 0.0; }

void Workspace::setSelectedColour(int colour) {
  // Reads the list without creating one; a document with no elements is just redrawn.
  ListOfGraphic *list = objects();
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i) {
    Graphic *graphic = list->get(static_cast<int>(i));
    if (graphic && graphic->isSelected()) graphic->setColor(colour);
  }
  redrawAllViews();
}

int Workspace::colourOf(Graphic *graphic) { return graphic ? graphic->mycolor() : 0; }

void Workspace::setColourOf(Graphic *graphic, int colour) {
  if (graphic) graphic->mycolor(colour);
}

// ---- Drag list ----

void Workspace::beginDrag(ListOfGraphic *list) {
  dragList_.clear();
  if (!list || list->count() == 0) return;
  for (uint32_t i = 0, n = list->count(); i < n; ++i) {
    if (Graphic *graphic = list->get(static_cast<int>(i))) dragList_.add(graphic);
  }
  for (uint32_t i = 0, n = dragList_.count(); i < n; ++i) {
    Graphic *graphic = dragList_.get(static_cast<int>(i));
    if (graphic->isBookmark()) {
      // Hidden for the drag only: the bookmark stays in bookmarks_ and does not go to the trash.
      hideBookmark(static_cast<Bookmark *>(graphic), false);
    } else {
      removeFromGrid(graphic, false);
    }
  }
  damageGraphicsInViews(&dragList_);
  for (View *view : viewsOf(this)) {
    view->redrawAll();
    // The view's setting is saved, switched off for this one repaint and put back, so that the
    // drag leaves it unchanged.
    bool refresh = view->refreshAfterErase();
    view->setRefreshAfterErase(false);
    view->repaint();
    view->setRefreshAfterErase(refresh);
    view->showStatus();
    view->drawToolFeedback();
  }
}

// Puts the elements back where they are now, the counterpart of beginDrag. They never left the
// element list, so only grid cells and bookmark tags are restored. With nothing being dragged it
// does nothing.
void Workspace::endDrag() {
  for (uint32_t i = 0, n = dragList_.count(); i < n; ++i) {
    Graphic *graphic = dragList_.get(static_cast<int>(i));
    if (!graphic) continue;
    if (graphic->isBookmark()) {
      showBookmark(static_cast<Bookmark *>(graphic), false);
    } else {
      addToGrid(graphic, false);
    }
    damageGraphicInViews(graphic);
  }
  dragList_.clear();
}

// ---- Grid membership ----

void Workspace::addToGrid(Graphic *graphic, bool addToObjects, ListOfInteger *columns,
                          ListOfInteger *rows) {
  // Callers who do not want the cells may pass null. Lists that are passed are emptied first, even
  // for a null graphic, so they never hold cells of an earlier call.
  ListOfInteger ownColumns, ownRows;
  if (!columns) columns = &ownColumns;
  if (!rows) rows = &ownRows;
  columns->clear();
  rows->clear();
  if (!graphic) return;
  if (addToObjects) objectsOf(this)->addIfAbsent(graphic);
  // The cells are worked out before the grid is tested, so the caller gets them even when there is
  // no grid.
  graphic->gridCells(columns, rows);
  if (!grid_) return;
  for (uint32_t i = 0, n = std::min(columns->count(), rows->count()); i < n; ++i) {
    ListOfGraphic *cell =
        grid_->cell(columns->get(static_cast<int>(i)), rows->get(static_cast<int>(i)));
    if (cell) cell->addIfAbsent(graphic);
  }
}

// Leaves the cells the graphic reports now. It must run before any change to its geometry, or
// entries would remain in the cells of the old place.
void Workspace::removeFromGrid(Graphic *graphic, bool alsoFromObjects) {
  if (!graphic) return;
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  if (grid_) {
    for (uint32_t i = 0, n = std::min(columns.count(), rows.count()); i < n; ++i) {
      ListOfGraphic *cell =
          grid_->cell(columns.get(static_cast<int>(i)), rows.get(static_cast<int>(i)));
      if (cell) cell->removeAll(graphic);
    }
  }
  if (alsoFromObjects && objects()) objects()->removeAll(graphic);
}

// Position 0 is the back, both in the element list and in each cell, so hitTest comes to this
// graphic last. No check is made for an entry already present; lowerGraphic removes the graphic
// first.
void Workspace::insertAtBack(Graphic *graphic) {
  if (!graphic) return;
  objectsOf(this)->insert(graphic, 0);
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  if (!grid_) return;
  for (uint32_t i = 0, n = std::min(columns.count(), rows.count()); i < n; ++i) {
    ListOfGraphic *cell =
        grid_->cell(columns.get(static_cast<int>(i)), rows.get(static_cast<int>(i)));
    if (cell) cell->insert(graphic, 0);
  }
}

// The removal has to come first: addToGrid adds only what is absent, so a graphic still in the
// lists would keep its old place instead of going to the top.
void Workspace::raiseGraphic(Graphic *graphic) {
  removeFromGrid(graphic, true);
  addToGrid(graphic, true);
}

void Workspace::lowerGraphic(Graphic *graphic) {
  removeFromGrid(graphic, true);
  insertAtBack(graphic);
}

bool Workspace::isTopmost(Graphic *graphic) {
  ListOfGraphic *list = objects();
  return graphic && list && list->last() == graphic;
}

// Judged by the whole element list, not by overlap: the last element goes to the back, any other
// comes to the front.
void Workspace::toggleRaise(Graphic *graphic) {
  if (!graphic) return;
  if (isTopmost(graphic)) {
    lowerGraphic(graphic);
  } else {
    raiseGraphic(graphic);
  }
  damageGraphicInViews(graphic);
}

// ---- Bookmarks ----

void Workspace::showBookmark(Bookmark *bookmark, bool add) {
  if (!bookmark) return;
  bookmark->setTag(1);
  if (add && bookmarks_) bookmarks_->addIfAbsent(bookmark);
}

void Workspace::hideBookmark(Bookmark *bookmark, bool remove) {
  if (!bookmark) return;
  bookmark->setTag(0);
  if (remove) {
    // The list lets go of the bookmark before it is moved to the trash, so that a later save does
    // not write it back.
    if (bookmarks_) bookmarks_->removeAll(bookmark);
    moveToTrash(bookmark);
  }
}

namespace {

bool readable(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// The first file of that base name and extension along the search path;
// empty when there is none.
std::string findOnSearchPath(const char *base, const char *extension) {
  // Directories are tried in the order of the path list and the first readable file wins. Without
  // a server there is no path, and the result is empty.
  VellServer *server = VELL.server();
  ListOfString *directories = server ? server->pathList() : nullptr;
  for (uint32_t i = 0, n = directories ? directories->count() : 0; i < n; ++i) {
    std::string path = buildPath(directories->get(static_cast<int>(i)), base, extension);
    if (readable(path)) return path;
  }
  return std::string();
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One line of a short-name file, as the scan "%[^, \t\n] , %s" reads it:
// the alias up to the first comma, blank, tab or newline (at least one
// character, no leading blanks skipped), a comma with optional white space
// around it, and the full name up to the next white space.
bool parseAlias(const std::string &text, std::string &alias, std::string &name) {
  size_t at = 0, end = text.size();
  while (at < end && text[at] != ',' && text[at] != ' ' && text[at] != '\t' && text[at] != '\n') {
    ++at;
  }
  // "ACT , action more" gives the alias ACT and the name action, and the rest is ignored. "
  // ACT,action" fails here for its leading blank, and "ACT action" fails below for want of a
  // comma.
  if (at == 0) return false;
  alias.assign(text, 0, at);
  while (at < end && isBlank(text[at])) ++at;
  if (at == end || text[at] != ',') return false;
  ++at;
  while (at < end && isBlank(text[at])) ++at;
  size_t start = at;
  while (at < end && !isBlank(text[at])) ++at;
  if (at == start) return false;
  name.assign(text, start, at - start);
  return true;
}

}  // namespace

// Looks for a file named after each schema in this design and gathers the aliases of all of them
// in one dictionary. A schema without a name or a file is passed over.
void Workspace::loadShortNames() {
  VellDesign *own = design();
  VellType *schemaType = resolveTypePtr(&Class_Schema::classHandle);
  VellDomain *domain = schemaType ? schemaType->findDomain() : nullptr;
  if (!own || !domain) return;
  ListOfVellObject schemas;
  VELL.findObjects(domain, &schemas, own);
  for (uint32_t i = 0, n = schemas.count(); i < n; ++i) {
    VellObject *object = schemas.get(static_cast<int>(i));
    if (!object || !object->isKindOf(&Class_Schema::classHandle)) continue;
    const char *schemaName = static_cast<Class_Schema *>(object)->symbol_name();
    if (!schemaName || !*schemaName) continue;
    std::string path = findOnSearchPath(schemaName, "nam");
    if (path.empty()) continue;
    // Created only when a file has been found, so shortNames_ stays null for a diagram without
    // one. Case is switched off before the first entry goes in.
    if (!shortNames_) {
      shortNames_ = new DictionaryOfString();
      shortNames_->setCaseSensitive(false);
    }
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file) {
      VELL.message("Unable to open short name file: %s.", path.c_str());
      continue;
    }
    std::string text;
    int lineNumber = 0;
    // A last line without a newline still counts: the end of the file closes pending text just as
    // a newline would, and ends the loop only when nothing is pending. A line that cannot be
    // parsed, even an empty one, is reported and reading goes on.
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
      if (c != EOF && c != '\n') {
        text.push_back(static_cast<char>(c));
        continue;
      }
      if (c == EOF && text.empty()) break;
      std::string alias, name;
      if (parseAlias(text, alias, name)) {
        shortNames_->put(alias.c_str(), name.c_str());
      } else {
        VELL.message("Error reading alias file: %s\nat line %d.", path.c_str(), lineNumber);
      }
      ++lineNumber;
      text.clear();
      if (c == EOF) break;
    }
    std::fclose(file);
  }
}

// ---- Saving ----

bool Workspace::save(const char *name) {
  if (!isModified() && !name) return true;
  VellDesign *own = design();
  if (!own) return false;
  if (!name) name = own->name();
  BusyScope busy;
  ListOfGraphic *list = objectsOf(this);
  std::vector<Graphic *> lines;
  for (int i = 0; i < static_cast<int>(list->count());) {
    Graphic *graphic = list->get(i);
    if (graphic && graphic->isLine()) {
      lines.push_back(graphic);
      list->removeAt(static_cast<uint32_t>(i));
    } else {
      ++i;
    }
  }
  uint32_t kept = list->count();
  for (uint32_t i = 0, n = bookmarks_ ? bookmarks_->count() : 0; i < n; ++i) {
    list->add(bookmarks_->get(static_cast<int>(i)));
  }
  // A font file without a name must not leave the diagram without a font:
  // the next build would take that for a diagram without page settings.
  const char *loaded = fontServer_ ? fontServer_->fontName() : nullptr;
  if (loaded && *loaded) fontname(loaded);
  // The segments live in the design like every element, but exist only in
  // memory: the writer writes every object of a design, so they leave it for
  // the save and come back afterwards.
  for (Graphic *graphic : lines) VellExtent::moveToDesign(graphic, nullptr);
  // A save that failed leaves the document modified, so that closing or
  // leaving still asks and the edit is not lost.
  VellServer *server = VELL.server();
  bool saved = server && server->save(own, name, "exg");
  if (saved) modified_ = 0;
  for (Graphic *graphic : lines) VellExtent::moveToDesign(graphic, own);
  while (list->count() > kept) list->removeAt(list->count() - 1);
  for (Graphic *graphic : lines) list->add(graphic);
  return saved;
}
