#include "diagram/View.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/VellDictionaries.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/FontSrv.h"
#include "diagram/Graphic.h"
#include "diagram/GraphicGrid.h"
#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/Regexp.h"
#include "diagram/Tool.h"
#include "diagram/WindowInterface.h"
#include "diagram/Workspace.h"
#include "expressg/expressg.h"

namespace {

// Side of a grid cell in diagram units. damageRect divides by the same 200 written out, so the two
// have to change together.
constexpr double kCell = 200.0;

// The paint generation advances around every pass, so stamps of the pass go
// stale at once without visiting any graphic again.
class PaintPass {
 public:
  explicit PaintPass(Workspace *document) : document_(document) { document_->beginPaintPass(); }
  ~PaintPass() { document_->endPaintPass(); }
  PaintPass(const PaintPass &) = delete;
  PaintPass &operator=(const PaintPass &) = delete;

 private:
  Workspace *document_;
};

// The cache lines of size bytes from offset on, and the object's first one
// (its class, for the virtual calls).  A class's own fields follow the part
// of its base, so that the sizes of the classes tell where they lie.
void prefetchPart(const void *object, size_t offset, size_t size) {
  const char *at = static_cast<const char *>(object);
  __builtin_prefetch(at);
  for (size_t k = 0; k < size; k += 64) __builtin_prefetch(at + offset + k);
  __builtin_prefetch(at + offset + size - 1);
}

// What a point's drawing reads follows the Point part: where a bend point
// lies, which box an edge point sits on and its neighbour.
void prefetchPoint(Point *point) {
  if (point) prefetchPart(point, sizeof(Point), sizeof(EdgePoint) - sizeof(Point));
}

// An edge point lies on its box's side: its position reads the box's
// geometry, the four numbers after the Graphic part.
void prefetchBoxOf(Point *point) {
  if (!point || !point->isEdgePoint()) return;
  if (Box *box = static_cast<EdgePoint *>(point)->the_box()) {
    prefetchPart(box, sizeof(Graphic), 4 * sizeof(double));
  }
}

// How a staged walk treats a graphic: a segment is drawn directly, a point
// or anything else through its class; kSkip draws nothing.
enum class PaintKind : uint8_t { kSkip, kSegment, kPoint, kOther };

// No class derives from line: its class handle is the whole kind (as
// isEntityBoxClass tells an entity box).
bool isSegmentClass(VellTypePtr *type) { return type == &line::classHandle; }

// Draws count graphics, at(i) the i-th, in their order, as kindOf tells:
// kindOf is asked once per graphic and in order too, some graphics ahead
// of the drawing, and may keep the graphic back (answering kSkip).  The
// walk waits on memory, not on work: a graphic it passes over takes a few
// instructions, a read from memory some hundred cycles.  So it runs in
// stages, each some graphics behind the one before: fetch the graphic,
// then tell its kind and fetch the points it reads, then the boxes of
// those points, and last draw it.
template <typename At, typename KindOf>
void drawStaged(View *view, size_t count, At at, KindOf kindOf) {
  constexpr size_t kFetch = 48, kKind = 24, kBoxes = 12, kRing = 64, kShortWalk = 16384;
  static_assert(kFetch < kRing && (kRing & (kRing - 1)) == 0, "the ring holds every stage");
  struct Ahead {
    Graphic *graphic;
    PaintKind kind;
  };
  auto draw = [view](Graphic *graphic, PaintKind kind) {
    if (kind == PaintKind::kSegment) {
      static_cast<line *>(graphic)->line::draw(view);
    } else if (kind != PaintKind::kSkip) {
      graphic->draw(view);
    }
  };
  // A short walk, as at scale 1, finds its graphics in the cache: the
  // stages would only cost their own work.
  if (count < kShortWalk) {
    for (size_t i = 0; i < count; ++i) {
      if (Graphic *graphic = at(i)) draw(graphic, kindOf(graphic));
    }
    return;
  }
  // Slots start empty, so that the middle stages find nothing before the
  // fetch reaches them; past the end the fetch puts nulls.
  Ahead ring[kRing] = {};
  for (size_t next = 0; next < count + kFetch; ++next) {
    Ahead &fetched = ring[next % kRing];
    fetched = {next < count ? at(next) : nullptr, PaintKind::kSkip};
    // The Graphic part and, before the class is known, where a segment's
    // ends and a box's geometry lie.
    if (fetched.graphic) {
      prefetchPart(fetched.graphic, sizeof(VellStructure),
                   sizeof(Graphic) + 4 * sizeof(double) - sizeof(VellStructure));
    }
    Ahead &told = ring[(next - (kFetch - kKind)) % kRing];
    if (told.graphic) {
      told.kind = kindOf(told.graphic);
      if (told.kind == PaintKind::kSegment) {
        line *segment = static_cast<line *>(told.graphic);
        prefetchPoint(segment->end1());
        prefetchPoint(segment->end2());
      } else if (told.kind == PaintKind::kPoint) {
        prefetchPoint(static_cast<Point *>(told.graphic));
      }
    }
    const Ahead &ends = ring[(next - (kFetch - kBoxes)) % kRing];
    if (ends.kind == PaintKind::kSegment) {
      line *segment = static_cast<line *>(ends.graphic);
      prefetchBoxOf(segment->end1());
      prefetchBoxOf(segment->end2());
    } else if (ends.kind == PaintKind::kPoint) {
      prefetchBoxOf(static_cast<Point *>(ends.graphic));
    }
    if (next < kFetch) continue;
    const Ahead &drawn = ring[(next - kFetch) % kRing];
    draw(drawn.graphic, drawn.kind);
  }
}

}  // namespace

// The tools receive this view while it is still being constructed, so a tool's constructor should
// do no more than keep the pointer. The scrollbars need both the document and the window, which
// the initialiser list has set by then.
View::View(Workspace *document, WindowInterface *window) : window_(window), document_(document) {
  if (currentViewList()) currentViewList()->append(this);
  makeTools();
  window_->attach(this);
  updateScrollbars();
  document_->addView(this);
  window_->show();
}

View::~View() {
  // A view closed in the middle of a drag puts the dragged graphics back,
  // so that they stay in the grid for the document's other views.
  if (currentTool_) document_->endDrag();
  currentTool_ = nullptr;
  // The document may go with its last view: it is not touched after this.
  document_->removeView(this);
  ListOfView *views = currentViewList();
  if (views && views->contains(this)) views->remove(this);
  damagedColumns_.clear();
  damagedRows_.clear();
  damagedCells_.clear();
}

// Ends in delete this, so the view must have been made with new and the caller must not touch it
// afterwards. The window goes first; the destructor's own code therefore keeps to the document and
// the view list and must not start using window_.
void View::close() {
  delete window_;
  window_ = nullptr;
  delete this;
}

// ---- Conversions ----

double View::toWorldX(double deviceX) const { return originX_ + deviceX / scale(); }
// The origin is the diagram point at the window's top left corner. With origin 100 and scale 0.5,
// device position 50 is 100 + 50 / 0.5 = 200 in the diagram.
double View::toWorldY(double deviceY) const { return originY_ + deviceY / scale(); }
// Inverse of toWorldX: with origin 100 and scale 0.5, diagram position 200 gives 0.5 * (200 - 100)
// = 50.
double View::toDeviceX(double worldX) const { return scale() * (worldX - originX_); }
double View::toDeviceY(double worldY) const { return scale() * (worldY - originY_); }
// Lengths take the scale but not the origin; running a width through toDeviceX would shift it by
// the scroll position.
double View::toDeviceLength(double length) const { return scale() * length; }
double View::toWorldLength(double length) const { return length / scale(); }
double View::visibleWidth() const { return window_->width() / scale(); }
double View::visibleHeight() const { return window_->height() / scale(); }

// ---- Primitives ----

void View::drawRect(int style, int colour, bool highlight, double x, double y, double w, double h) {
  double dw = toDeviceLength(w), dh = toDeviceLength(h);
  // Far out, a rectangle is dropped only when it is tiny in both directions. At scale 0.05 a box
  // of 90 by 60 becomes 4.5 by 3 and is skipped, while one of 120 by 60 becomes 6 by 3 and is
  // drawn.
  if (scale() < 0.1 && dw < 5 && dh < 5) return;
  window_->drawRect(style, colour, toDeviceX(x), toDeviceY(y), dw, dh);
  // Style 5 is the feedback style, removed by drawing it a second time. A highlight frame in style
  // 3 would not go away with it, so feedback gets none. The frame lies 2 diagram units outside the
  // shape and grows with the scale.
  if (highlight && style != 5) {
    window_->drawRect(3, document_->highlightColour(), toDeviceX(x - 2), toDeviceY(y - 2),
                      toDeviceLength(w + 4), toDeviceLength(h + 4));
  }
}

void View::drawOval(int style, int colour, bool highlight, double x, double y, double w, double h) {
  double dw = toDeviceLength(w), dh = toDeviceLength(h);
  if (scale() < 0.1 && dw < 10 && dh < 5) return;
  window_->drawOval(style, colour, toDeviceX(x), toDeviceY(y), dw, dh);
  if (highlight && style != 5) {
    window_->drawOval(3, document_->highlightColour(), toDeviceX(x - 2), toDeviceY(y - 2),
                      toDeviceLength(w + 4), toDeviceLength(h + 4));
  }
}

bool View::skipsLine(double x1, double y1, double x2, double y2) const {
  return scale() < 0.1 && std::fabs(toDeviceLength(x2 - x1)) < 3 &&
         std::fabs(toDeviceLength(y2 - y1)) < 3;
}

void View::drawLine(int style, int colour, bool highlight, double x1, double y1, double x2,
                    double y2) {
  if (!skipsLine(x1, y1, x2, y2)) drawShownLine(style, colour, highlight, x1, y1, x2, y2);
}

void View::drawShownLine(int style, int colour, bool highlight, double x1, double y1, double x2,
                         double y2) {
  window_->drawLine(style, colour, toDeviceX(x1), toDeviceY(y1), toDeviceX(x2), toDeviceY(y2));
  if (!highlight || style == 5) return;
  double length = std::hypot(x1 - x2, y1 - y2);
  // A segment of no length has no direction to draw parallels along.
  if (length == 0) return;
  double nx = (x1 - x2) / length, ny = (y1 - y2) / length;
  double d = style == 1 ? 4 : 3;
  int colourH = document_->highlightColour();
  window_->drawLine(3, colourH, toDeviceX(x1 + d * ny), toDeviceY(y1 - d * nx),
                    toDeviceX(x2 + d * ny), toDeviceY(y2 - d * nx));
  window_->drawLine(3, colourH, toDeviceX(x1 - d * ny), toDeviceY(y1 + d * nx),
                    toDeviceX(x2 - d * ny), toDeviceY(y2 + d * nx));
}

// c is the vertical centre of the line of text, not the top of a box: drawText starts from y + h /
// 2 and moves c by one line height per piece.
void View::drawTextLine(int colour, double x, double c, double w, double h, const char *text) {
  window_->drawTextInBox(colour, toDeviceX(x), toDeviceY(c), scale() * w, scale() * h, text);
}

void View::drawText(int colour, double x, double y, double w, double h, const char *text) {
  double s = scale();
  if (!drawsBoxText() || !text) return;
  FontSrv *font = document_->fontServer();
  double c = y + h / 2;
  // Without metrics there is nothing to break by.
  double tw = font ? std::trunc(font->textWidth(text, 10 * s)) : 0.0;
  if (!font || w >= tw) {
    drawTextLine(colour, x, c, w, h, text);
    return;
  }
  double lh = font->fontHeight(10 * s);
  std::string rest(text);
  if (rest.find('_') != std::string::npos) {
    // Pieces end after each "_" and ")"; the block is centred on the box,
    // but never starts above its top plus half a line.
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
      if (rest[i] == '_' || rest[i] == ')') c -= lh / 2;
    }
    c = std::max(c, y + lh / 2);
    size_t start = 0;
    while (start < rest.size()) {
      size_t end = rest.find_first_of("_)", start);
      end = end == std::string::npos ? rest.size() : end + 1;
      drawTextLine(colour, x, c, w, h, rest.substr(start, end - start).c_str());
      c += lh;
      start = end;
    }
    return;
  }
  if (rest.find(',') != std::string::npos) {
    double length = double(rest.size());
    // A NaN or negative width (only a broken file has one) breaks as the
    // narrowest box does; converting it to int would be undefined.
    double fit = length * w / tw / 1.1;
    int n = fit > 5 ? (fit < INT_MAX ? int(fit) : INT_MAX) : 5;
    c -= (length / (n - 2.5)) * lh / 2;
    c = std::max(c, y + lh / 2);
    size_t un = size_t(n);
    while (!rest.empty()) {
      size_t cut;
      if (rest.size() <= un) {
        cut = rest.size();
      } else {
        size_t comma = rest.rfind(',', un);
        if (comma == std::string::npos || comma == 0) comma = rest.find(',');
        cut = comma == std::string::npos ? rest.size() : comma + 1;
      }
      drawTextLine(colour, x, c, w, h, rest.substr(0, cut).c_str());
      c += lh;
      rest.erase(0, cut);
    }
    return;
  }
  drawTextLine(colour, x, c, w, h, text);
}

void View::drawTextAt(int colour, double x, double y, const char *text) {
  if (drawsRelationText()) window_->drawTextAt(colour, toDeviceX(x), toDeviceY(y), text);
}

void View::drawCircle(int style, int colour, double x, double y, double radius) {
  window_->drawCircle(style, colour, toDeviceX(x), toDeviceY(y), toDeviceLength(radius));
}

void View::fillCircle(int style, int colour, double x, double y, double radius) {
  window_->fillCircle(style, colour, toDeviceX(x), toDeviceY(y), toDeviceLength(radius));
}

void View::eraseCircle(double x, double y, double radius) {
  window_->eraseCircle(toDeviceX(x), toDeviceY(y), toDeviceLength(radius));
}

void View::eraseRect(double x, double y, double w, double h) {
  window_->eraseRect(toDeviceX(x), toDeviceY(y), toDeviceLength(w), toDeviceLength(h));
}

// A column counts along x and a row along y: cell (2, 1) covers x from 400 to 600 and y from 200
// to 400.
void View::eraseCell(int column, int row) { eraseRect(kCell * column, kCell * row, kCell, kCell); }

// A bookmark placed at a negative position is shown at the diagram's edge. drawBookmarkOutline
// limits the position in the same way, so the drag outline and the bookmark agree.
void View::drawBookmark(double x, double y, const char *note, bool selected) {
  window_->drawBookmark(toDeviceX(std::max(x, 0.0)), toDeviceY(std::max(y, 0.0)), note, selected);
}

void View::drawBookmarkOutline(double x, double y, const char *note) {
  window_->drawBookmarkOutline(toDeviceX(std::max(x, 0.0)), toDeviceY(std::max(y, 0.0)), note);
}

bool View::itemInRect(Bookmark *bookmark, double x, double y, double w, double h) {
  // Hidden bookmarks can't be hit, whatever the window would answer.
  if (!showBookmarks_) return false;
  return window_->itemInRect(bookmark, toDeviceX(x), toDeviceY(y), toDeviceLength(w),
                             toDeviceLength(h));
}

// ---- Damage ----

void View::recordCell(int column, int row) {
  // Lists emptied behind the view's back start the record afresh.
  if (damagedColumns_.size() == 0) damagedCells_.clear();
  const uint64_t key = uint64_t(uint32_t(column)) << 32 | uint32_t(row);
  if (!damagedCells_.insert(key).second) return;
  damagedColumns_.add(column);
  damagedRows_.add(row);
}

void View::damageRect(double x, double y, double w, double h) {
  // The erasing reaches the window at once, while the drawing waits for the next repaint.
  eraseRect(x, y, w, h);
  // Single precision, as the cells were always computed.
  float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
  int c0 = floorToInt(fx / 200), r0 = floorToInt(fy / 200);
  // The last cell is included, and an edge exactly on a cell border takes in the cell beyond it.
  // With x = 150 and w = 100 the right edge at 250 gives columns 0 and 1; with w = 50 the edge at
  // 200 gives the same two.
  int c1 = floorToInt((fx + fw) / 200), r1 = floorToInt((fy + fh) / 200);
  ListOfInteger columns, rows;
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      columns.add(c);
      rows.add(r);
    }
  }
  damageCells(&columns, &rows);
}

// Takes device units, unlike damageRect, and converts them with the current origin and scale, so
// these must be up to date before the call.
void View::expose(double x, double y, double w, double h) {
  double wx = toWorldX(x), wy = toWorldY(y);
  double ww = toWorldLength(w), wh = toWorldLength(h);
  double width = document_->width(), height = document_->height();
  // Nothing lies beyond the document, so the area is cut to 5 units past its edge. With width
  // 1000, an area from 900 that is 300 wide shrinks to 105.
  if (wx + ww > width) ww = width - wx + 5;
  if (wy + wh > height) wh = height - wy + 5;
  damageRect(wx, wy, ww, wh);
}

void View::damageGraphic(Graphic *graphic) {
  if (!graphic) return;
  ListOfInteger columns, rows;
  graphic->gridCells(&columns, &rows);
  damageCells(&columns, &rows);
}

void View::damageGraphics(ListOfGraphic *list) {
  if (!list) return;
  BusyScope busy(list->size() > 100);
  ListOfInteger columns, rows;
  for (uint32_t i = 0; i < list->size(); ++i) {
    if (Graphic *graphic = list->get(int(i))) graphic->gridCells(&columns, &rows);
  }
  // The cells of the whole list are handed over together; graphics sharing a cell may name it
  // several times, and recordCell drops the repeats.
  damageCells(&columns, &rows);
}

void View::damageCells(ListOfInteger *columns, ListOfInteger *rows) {
  statusDirty_ = true;
  // With a full repaint pending, single cells are not worth recording: paintStep will expose the
  // whole window anyway. The status is marked dirty before this test, so it is updated in either
  // case.
  if (fullRepaint_ || !columns || !rows) return;
  uint32_t n = std::min(columns->size(), rows->size());
  BusyScope busy(n > 1000);
  for (uint32_t i = 0; i < n; ++i) recordCell(columns->get(int(i)), rows->get(int(i)));
}

// Only sets flags; the work happens in the next repaint, so several calls in a row cost one
// redraw.
void View::redrawAll() {
  fullRepaint_ = true;
  statusDirty_ = true;
}

// ---- Repaint ----

void View::repaint() {
  if (originX_ != paintedX_ || originY_ != paintedY_) {
    statusDirty_ = true;
    scrollStep();
  }
  if (damagedColumns_.size() != 0 || fullRepaint_) {
    statusDirty_ = true;
    paintStep();
    // A back end may hold drawing back to send it in bulk: the picture is
    // complete when the repaint returns.
    window_->flush();
  }
  damagedColumns_.clear();
  damagedRows_.clear();
  damagedCells_.clear();
}

void View::scrollStep() {
  double gridWidth = document_->width(), gridHeight = document_->height();
  // Pulls the origin back so that the window doesn't look past the end of the document. With width
  // 1000 and 400 visible, an origin of 700 becomes 600; if the window shows more than the whole
  // document, it becomes 0.
  if (originX_ + visibleWidth() > gridWidth) originX_ = std::max(gridWidth - visibleWidth(), 0.0);
  if (originY_ + visibleHeight() > gridHeight) {
    originY_ = std::max(gridHeight - visibleHeight(), 0.0);
  }
  double s = scale();
  double dx = 0, dy = 0;
  window_->scrollContents(s * paintedX_, s * paintedY_, s * originX_, s * originY_, dx, dy,
                          !fullRepaint_);
  // The origin is taken from the distance the window reports, not from the one asked for, so that
  // coordinates match the shifted picture. At scale 0.5 a painted origin of 100 and dx = -10 give
  // 120.
  originX_ = paintedX_ = paintedX_ - dx / s;
  originY_ = paintedY_ = paintedY_ - dy / s;
  double width = window_->width(), height = window_->height();
  // Contents that moved right by dx leave a strip of that width open on the left, and contents
  // that moved left leave one on the right. expose converts with the origin, so these calls must
  // follow its update above.
  if (dx > 0) expose(0, 0, dx, height);
  if (dx < 0) expose(width + dx, 0, -dx, height);
  if (dy > 0) expose(0, 0, width, dy);
  if (dy < 0) expose(0, height + dy, width, -dy);
  updateScrollbars();
}

void View::paintStep() {
  uint32_t n = damagedColumns_.size();
  BusyScope busy(n > 100);
  bool wasFull = fullRepaint_;
  double width = window_->width(), height = window_->height();
  if (wasFull) {
    fullRepaint_ = false;
    window_->eraseRect(0, 0, width, height);
    if (refreshAfterErase_) window_->refresh();
    if (scale() < 0.1) {
      // Zoomed far out only the entities and the lines between them carry
      // meaning; drawing everything else would only cost time.
      ListOfGraphic *objects = document_->objects();
      if (objects) {
        BusyScope many(objects->size() > 100);
        drawStaged(
            this, objects->size(), [objects](size_t i) { return objects->get(int(i)); },
            [](Graphic *graphic) {
              VellTypePtr *type = graphic->typePtr();
              if (isSegmentClass(type)) return PaintKind::kSegment;
              return isEntityBoxClass(type) ? PaintKind::kOther : PaintKind::kSkip;
            });
      }
      if (showPageBreaks_) drawPageBreaks();
      drawBookmarks();
      return;
    }
    expose(0, 0, width, height);
  }
  updateScrollbars();

  // Cells wholly outside the visible area widened by one cell need nothing.
  double vw = visibleWidth(), vh = visibleHeight();
  std::vector<std::pair<int, int>> cells;
  cells.reserve(damagedColumns_.size());
  for (uint32_t i = 0; i < damagedColumns_.size(); ++i) {
    int c = damagedColumns_.get(int(i)), r = damagedRows_.get(int(i));
    if (kCell * (c - 1) > originX_ + vw || originX_ > kCell * (c + 2)) continue;
    if (kCell * (r - 1) > originY_ + vh || originY_ > kCell * (r + 2)) continue;
    cells.emplace_back(c, r);
  }
  if (!wasFull) {
    for (const auto &cell : cells) eraseCell(cell.first, cell.second);
  }

  GraphicGrid *grid = document_->grid();
  {
    PaintPass pass(document_);
    // Boxes last, so that they cover the lines and points that reach them.
    // One walk over the cells marks every graphic at its first listing and
    // draws the others at once: a graphic listed in many cells is looked at
    // once, and the boxes come out in the order a walk of their own would
    // find them.  The listings are gathered first, so that each graphic can
    // be fetched from memory well before it is looked at.
    std::vector<Graphic *> &listed = paintListed_;
    listed.clear();
    for (const auto &at : cells) {
      ListOfGraphic *cell = grid ? grid->cell(at.first, at.second) : nullptr;
      for (uint32_t j = 0, count = cell ? cell->size() : 0; j < count; ++j) {
        if (Graphic *graphic = cell->get(int(j))) listed.push_back(graphic);
      }
    }
    std::vector<Graphic *> &boxes = paintBoxes_;
    boxes.clear();
    drawStaged(
        this, listed.size(), [&listed](size_t i) { return listed[i]; },
        [&boxes](Graphic *graphic) {
          if (graphic->isMarked()) return PaintKind::kSkip;
          graphic->mark();
          if (isSegmentClass(graphic->typePtr())) return PaintKind::kSegment;
          if (graphic->isBox()) {
            boxes.push_back(graphic);
            return PaintKind::kSkip;
          }
          return graphic->isPoint() ? PaintKind::kPoint : PaintKind::kOther;
        });
    drawStaged(
        this, boxes.size(), [&boxes](size_t i) { return boxes[i]; },
        [](Graphic *) { return PaintKind::kOther; });
  }
  if (showPageBreaks_) drawPageBreaks();
  drawBookmarks();
  updateScrollbars();
}

void View::drawBookmarks() {
  if (!showBookmarks_) return;
  ListOfBookmark *bookmarks = document_->bookmarks();
  if (!bookmarks) return;
  for (uint32_t i = 0; i < bookmarks->size(); ++i) {
    if (Bookmark *bookmark = bookmarks->get(int(i))) bookmark->draw(this);
  }
}

void View::drawPageBreaks() {
  if (!showPageBreaks_) return;
  double pw = document_->pageWidth(), ph = document_->pageHeight();
  int columns = document_->columns(), rows = document_->rows();
  double vw = visibleWidth(), vh = visibleHeight();
  if (pw > 0) {
    // k is the page border nearest to the left edge. With pages 800 wide and an origin of 1000 it
    // is 1, so the first line falls at 800, just outside the window, and the next at 1600. The
    // loop goes one page past the visible width to make up for such a start.
    int k = roundToInt(originX_ / pw);
    for (int i = 0; i <= vw / pw + 1; ++i) {
      // Skips borders to the right of the last page column, and all of them when the page grid
      // ends above the window. Border number columns itself is drawn, as the right edge of the
      // last page.
      if (k + i > columns || rows * ph < originY_) continue;
      double x = (k + i) * pw;
      double end = std::min(originY_ + vh, rows * ph);
      drawLine(4, 0, false, x, originY_, x, end);
      drawLine(6, 4, false, x, originY_, x, end);
    }
  }
  if (ph > 0) {
    int m = roundToInt(originY_ / ph);
    for (int i = 0; i <= vh / ph + 1; ++i) {
      if (m + i > rows || columns * pw < originX_) continue;
      double y = (m + i) * ph;
      double end = std::min(originX_ + vw, columns * pw);
      drawLine(4, 0, false, originX_, y, end, y);
      drawLine(6, 4, false, originX_, y, end, y);
    }
  }
}

// ---- Scrollbars and origin ----

void View::updateScrollbars() {
  window_->setHScrollbar(document_->columns() * document_->pageWidth(), visibleWidth(), originX_);
  window_->setVScrollbar(document_->rows() * document_->pageHeight(), visibleHeight(), originY_);
}

void View::resized() { updateScrollbars(); }

void View::afterSetOffset() {}

// Answers device units relative to the window, so a page scrolled out to the left or top gets a
// negative position.
void View::pageRectOnDevice(int page, double &x, double &y, double &w, double &h) {
  double px = 0, py = 0, pw = 0, ph = 0;
  document_->pageRect(page, px, py, pw, ph);
  x = toDeviceX(px);
  y = toDeviceY(py);
  w = toDeviceLength(pw);
  h = toDeviceLength(ph);
}

// Records the wanted origin only; the picture moves when repaint finds that it differs from the
// painted one. The far end is not checked here but in scrollStep.
void View::scrollTo(double x, double y) {
  originX_ = x;
  originY_ = y;
  statusDirty_ = true;
  updateScrollbars();
}

void View::scrollX(double x) { scrollTo(x, originY_); }
void View::scrollY(double y) { scrollTo(originX_, y); }

// ---- Tools and pointer input ----

namespace {

// Tool modes as the back ends pass them.
enum {
  kSelectMode = 1,
  kAddPointMode,
  kResizeMode,
  kLayoutMode,
  kTweakMode,
  kZoomMode,
  kNavigationMode,
  kAddPageBreakMode,
  kDeleteMode
};

// Slots of View::tools_, in the order the tools are made.
enum { kSelect, kAddPoint, kTweak, kAddPgRef, kPgRefNav, kResize, kZoom, kDelete, kLayout };

}  // namespace

void View::makeTools() {
  tools_[kSelect] = std::make_unique<selectTool>(this);
  tools_[kAddPoint] = std::make_unique<addPointTool>(this);
  tools_[kTweak] = std::make_unique<tweakTool>(this);
  tools_[kAddPgRef] = std::make_unique<addPgRefTool>(this);
  tools_[kPgRefNav] = std::make_unique<pgRefNavTool>(this);
  tools_[kResize] = std::make_unique<resizeTool>(this);
  tools_[kZoom] = std::make_unique<zoomTool>(this);
  tools_[kDelete] = std::make_unique<deleteTool>(this);
  tools_[kLayout] = std::make_unique<layoutTool>(this);
}

// The only bridge between the two numberings, which differ: resizing is mode 3 but sits in slot 5.
// An unknown mode gets no tool, and the press then has no effect beyond the hit test.
tool *View::toolForMode(int mode) {
  switch (mode) {
    case kSelectMode:
      return tools_[kSelect].get();
    case kAddPointMode:
      return tools_[kAddPoint].get();
    case kResizeMode:
      return tools_[kResize].get();
    case kLayoutMode:
      return tools_[kLayout].get();
    case kTweakMode:
      return tools_[kTweak].get();
    case kZoomMode:
      return tools_[kZoom].get();
    case kNavigationMode:
      return tools_[kPgRefNav].get();
    case kAddPageBreakMode:
      return tools_[kAddPgRef].get();
    case kDeleteMode:
      return tools_[kDelete].get();
    default:
      return nullptr;
  }
}

void View::resetTools() {
  // The layout tool keeps what it was last asked to do across resets.
  for (int i = 0; i < 9; ++i) {
    if (i != kLayout && tools_[i]) tools_[i]->reset();
  }
}

PointerResult View::pointerEvent(int mode, int clicks, int modifiers, double deviceX,
                                 double deviceY) {
  const double x = toWorldX(deviceX), y = toWorldY(deviceY);
  document_->setModified();
  Graphic *hit = nullptr;
  // Bookmarks are picked by the window and win over the graphics of the diagram. The answer is an
  // index into the document's bookmark list, or -1 when none is under the pointer.
  const int item = window_->pickItem(deviceX, deviceY);
  if (item != -1) {
    ListOfBookmark *bookmarks = document_->bookmarks();
    hit = bookmarks ? bookmarks->get(item) : nullptr;
  } else {
    hit = document_->hitTest(x, y, &Graphic::classHandle);
  }
  PointerResult result;
  // A positive click count is a press and goes to the tool of the mode. Zero means a release,
  // which goes to the tool holding the grab whatever the mode is now; without a grab the caller
  // just learns what lies under the pointer.
  if (clicks > 0) {
    if (tool *t = toolForMode(mode)) result.code = t->press(hit, clicks, modifiers, x, y);
    return result;
  }
  if (currentTool_) {
    result.code = currentTool_->release(0);
  } else {
    result.hit = hit;
  }
  return result;
}

void View::pointerMoved(double deviceX, double deviceY) {
  const double width = document_->width(), height = document_->height();
  const double x = std::min(std::max(toWorldX(deviceX), 0.0), width);
  const double y = std::min(std::max(toWorldY(deviceY), 0.0), height);
  if (!currentTool_) return;
  window_->grabDisplay();
  // Draws the old feedback a second time, which removes it. This must come before the drag, the
  // move and the scroll: once positions or origin have changed, the drawing would land elsewhere
  // and the old outline would stay on the screen.
  drawToolFeedback();

  // A drag that leaves the window takes the view along, as far as the page
  // grid reaches.
  const double vw = visibleWidth(), vh = visibleHeight();
  double newX = originX_, newY = originY_;
  bool scroll = false;
  // The view follows just far enough to put the pointer on its edge. With origin 100 and 400
  // visible, a pointer at 60 gives 60 and one at 530 gives 130, the latter limited so that the
  // view ends with the document.
  if (originX_ > x) {
    newX = x;
    scroll = true;
  } else if (originX_ + vw < x) {
    newX = std::min(x - vw, width - vw);
    scroll = true;
  }
  if (originY_ > y) {
    newY = y;
    scroll = true;
  } else if (originY_ + vh < y) {
    newY = std::min(y - vh, height - vh);
    scroll = true;
  }

  double dx = 0, dy = 0;
  currentTool_->drag(x, y, dx, dy);
  ListOfGraphic *dragged = document_->dragList();
  // Each dragged graphic gets to limit the displacement before the first one moves, so that the
  // group moves by one common amount. In a single loop the earlier graphics could go further than
  // the later ones and the group would lose its shape.
  for (uint32_t i = 0; i < dragged->count(); ++i) {
    if (Graphic *graphic = dragged->get(int(i))) graphic->clampMove(dx, dy);
  }
  for (uint32_t i = 0; i < dragged->count(); ++i) {
    if (Graphic *graphic = dragged->get(int(i))) graphic->move(dx, dy);
  }
  if (scroll) {
    scrollY(newY);
    scrollX(newX);
    updateScrollbars();
  }
  drawToolFeedback();
  window_->releaseDisplay();
}

void View::grabTool(ListOfGraphic *dragList, tool *grabber) {
  // Only one tool holds the grab: another tool's drag is ended completely, its graphics put back,
  // before the new one starts.
  if (currentTool_ && currentTool_ != grabber) {
    releaseTool();
  } else if (currentTool_) {
    // The same tool grabbing again with its real drag list: what it dragged
    // so far goes back into the grid first, so nothing drops out of it.
    document_->endDrag();
  }
  // Has to follow the release above, which sets the cursor back to 0.
  window_->setCursor(1);
  currentTool_ = grabber;
  document_->beginDrag(dragList);
  window_->beginDrag();
  window_->startPointerTracking();
}

// Takes back what grabTool set up. The document ends the drag, and with currentTool_ cleared
// further pointer motion and feedback calls do nothing.
void View::releaseTool() {
  window_->setCursor(0);
  document_->endDrag();
  currentTool_ = nullptr;
  window_->stopPointerTracking();
  window_->endDrag();
}

// Works as a switch: one call shows the feedback and the next removes it, as long as nothing has
// moved in between. Callers have to keep the calls paired.
void View::drawToolFeedback() {
  if (!currentTool_) return;
  currentTool_->drawFeedback();
  ListOfGraphic *dragged = document_->dragList();
  for (uint32_t i = 0; i < dragged->count(); ++i) {
    if (Graphic *graphic = dragged->get(int(i))) graphic->drawOutline(this);
  }
}

bool View::isDragged(Graphic *graphic) {
  return graphic && document_->dragList()->contains(graphic);
}

void View::toggleSelection(ListOfGraphic *list) {
  if (!list) return;
  BusyScope busy(list->count() > 100);
  for (uint32_t i = 0; i < list->count(); ++i) {
    // A graphic listed twice would flip back to where it was, so the lists passed in should hold
    // each one once. Nothing is marked for repainting here; the caller sees to that.
    if (Graphic *graphic = list->get(int(i))) graphic->setSelected(graphic->isSelected() ? 0 : 1);
  }
}

// ---- Centring and scales ----

void View::centreOn(Graphic *graphic) {
  if (!graphic) return;
  double x = 0, y = 0;
  graphic->center(x, y);
  centreOnPoint(x, y, graphic);
}

// Clears the whole selection, bookmarks included, then selects the graphic, if given, with what it
// collects under kind 1, and finally moves the origin so that the point lies in the middle of the
// window.
void View::centreOnPoint(double x, double y, Graphic *graphic) {
  ListOfGraphic deselected;
  ListOfGraphic *objects = document_->objects();
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
    Graphic *g = objects->get(int(i));
    if (g && g->isSelected()) deselected.add(g);
  }
  if (ListOfBookmark *bookmarks = document_->bookmarks()) {
    for (uint32_t i = 0; i < bookmarks->count(); ++i) {
      Bookmark *b = bookmarks->get(int(i));
      if (b && b->isSelected()) deselected.add(b);
    }
  }
  for (uint32_t i = 0; i < deselected.count(); ++i) deselected.get(int(i))->setSelected(0);
  // The selection belongs to the document, so its other views have to repaint the deselected
  // graphics too; this view is redrawn entirely below.
  document_->damageGraphicsInViews(&deselected);

  if (graphic) {
    ListOfGraphic related;
    graphic->collect(&related, 1);
    // Everything was deselected above, so toggling amounts to selecting. The graphic must be in
    // the list exactly once: missing it would stay unselected, and twice it would be switched on
    // and off again.
    if (!related.contains(graphic)) related.add(graphic);
    toggleSelection(&related);
    document_->setHighlightColour(3);
  }
  double newX = x - visibleWidth() / 2, newY = y - visibleHeight() / 2;
  // Near the top or left border the point can't be centred. With x = 300 and 800 visible the
  // result is -100, and the origin becomes 1.
  if (newX <= 0) newX = 1.0;
  if (newY <= 0) newY = 1.0;
  scrollTo(newX, newY);
  redrawAll();
}

// s becomes the active scale and t the one swapScales returns to; both are held between 0.01 and
// 100. If s equals the last scale set, nothing happens and t is ignored too.
void View::setZoom(double s, double t) {
  // A scale typed as "nan" would poison every conversion: it is no scale.
  if (std::isnan(s)) return;
  if (std::isnan(t)) t = otherScale();
  s = std::min(std::max(s, 0.01), 100.0);
  t = std::min(std::max(t, 0.01), 100.0);
  if (s == lastScaleSet_) return;
  // The middle must be worked out before the scales change. At scale 1 a window 400 wide with
  // origin 100 has its middle at 300; at scale 2 it shows 200 units, so the origin moves to 200
  // and the middle stays put.
  const double centreX = originX_ + visibleWidth() / 2;
  const double centreY = originY_ + visibleHeight() / 2;
  // Each scale keeps its slot while swapping. With A = 1 active and B = 0.5, a swap asks for 0.5,
  // which is not A, so B becomes active and both values stay; the next swap asks for 1 and finds A
  // again.
  scaleAActive_ = scaleA_ == s;
  if (scaleAActive_) {
    scaleA_ = s;
    scaleB_ = t;
  } else {
    scaleB_ = s;
    scaleA_ = t;
  }
  lastScaleSet_ = s;
  const double newX = std::max(centreX - visibleWidth() / 2, 0.0);
  const double newY = std::max(centreY - visibleHeight() / 2, 0.0);
  scrollTo(newX, newY);
  redrawAll();
}

// Keeps scale A as the partner of a new scale, which then lands in slot B. If s is A itself, B
// stays the partner.
void View::setScale(double s) { setZoom(s, scaleA_ == s ? scaleB_ : scaleA_); }

void View::swapScales() { setZoom(otherScale(), scale()); }

void View::fitAll() {
  const double across = window_->width() / (document_->columns() * document_->pageWidth());
  const double down = window_->height() / (document_->rows() * document_->pageHeight());
  // The smaller ratio lets both directions fit: a window of 800 by 600 over a grid of 2000 by 3000
  // gives 0.4 and 0.2, so 0.2 is used. setZoom limits an infinite ratio, from a page size of zero,
  // to 100.
  double s = std::min(across, down);
  // An empty page grid fits at any scale: it takes the largest.
  if (std::isnan(s)) s = std::isnan(across) ? down : across;
  if (std::isnan(s)) s = 100.0;
  setScale(s);
}

// ---- Find ----

namespace {

// One search for the whole process: a repeated pattern moves on from the
// box found last.
struct FindState {
  std::string lastPattern = " ";
  std::unique_ptr<regularExpression> compiled;
  // Indexes, not pointers: lastHit counts in the object list and lastAlias among the short names,
  // with -1 for none. An index left over from another document can be out of range but can't
  // dangle.
  int lastHit = -1;
  int lastAlias = -1;
};

FindState &findState() {
  static FindState state;
  return state;
}

bool labelMatches(Graphic *graphic, const regularExpression &pattern) {
  if (!graphic || !graphic->isBox()) return false;
  const std::string label = static_cast<Box *>(graphic)->label();
  return pattern.match(stripNamePrefix(label.c_str()));
}

}  // namespace

// Looks for a matching box label after the last hit, then from the start of the list, and only if
// no label matches at all does it try the short names. A hit is centred and selected; a failure
// rings the bell and leaves the view where it is.
bool View::find(const char *pattern) {
  if (!pattern) pattern = "";
  FindState &state = findState();
  if (compareNames(pattern, state.lastPattern.c_str()) != 0 || !state.compiled) {
    state.compiled.reset();
    state.lastPattern = pattern;
    state.compiled =
        std::make_unique<regularExpression>(wildcardToRegex(state.lastPattern).c_str(), false);
    state.lastHit = -1;
    state.lastAlias = -1;
  }
  const regularExpression &compiled = *state.compiled;
  ListOfGraphic *objects = document_->objects();
  const int count = objects ? int(objects->count()) : 0;
  // A last hit from a longer list of another document starts over.
  const int from = std::min(state.lastHit + 1, count);
  // The second pass runs over the whole list, the last hit included, so a pattern with a single
  // match finds the same box every time.
  for (int pass = 0; pass < 2; ++pass) {
    const int begin = pass == 0 ? from : 0;
    for (int i = begin; i < count; ++i) {
      Graphic *graphic = objects->get(i);
      if (!labelMatches(graphic, compiled)) continue;
      centreOn(graphic);
      state.lastHit = i;
      return true;
    }
  }
  state.lastHit = -1;

  if (DictionaryOfString *aliases = document_->shortNames()) {
    ListOfString *keys = aliases->listOfKeys();
    ListOfString *names = aliases->listOfValues();
    const int n = int(keys->size());
    // A short name counts only if a box carries the full name it stands for. When none does, the
    // search moves on to the next short name.
    auto tryAlias = [&](int i) {
      if (!compiled.match(keys->get(i))) return false;
      const char *full = names->get(i);
      for (int j = 0; j < count; ++j) {
        Graphic *graphic = objects->get(j);
        if (!graphic || !graphic->isBox()) continue;
        const std::string label = static_cast<Box *>(graphic)->label();
        if (compareNames(stripNamePrefix(label.c_str()), full) != 0) continue;
        centreOn(graphic);
        state.lastAlias = i;
        return true;
      }
      return false;
    };
    const int previous = state.lastAlias;
    // Continues after the short name found last and then wraps to the beginning: with the last one
    // at 2 of 5, the order is 3, 4, 0, 1.
    for (int i = previous + 1; i < n; ++i) {
      if (tryAlias(i)) return true;
    }
    for (int i = 0; i < previous && i < n; ++i) {
      if (tryAlias(i)) return true;
    }
  }
  window_->bell();
  return false;
}

// ---- Menus ----

void View::popupMenu(void *clientData, const char *title, const char *const *items,
                     MenuCallback callback) {
  // A view remembers one pending menu; opening another replaces its data and callback. Both are
  // stored before the window shows the menu, because the choice comes back through menuSelected,
  // and the client data must still exist then.
  menuClientData_ = clientData;
  menuCallback_ = callback;
  window_->popupMenu(title, items);
}

void View::popupChoice(void *clientData, int a, int b, int c, MenuCallback callback) {
  menuClientData_ = clientData;
  menuCallback_ = callback;
  window_->popupChoice(a, b, c);
}

void View::menuSelected(int index) {
  if (!menuCallback_) fatalError("Internal: No menu fn registered\n");
  menuCallback_(menuClientData_, index, this);
}

namespace {

// The menus of roots and of the working set show at most this many boxes.
constexpr uint32_t kMaxRootItems = 50;

void centreOnListed(void *clientData, int index, View *view) {
  ListOfGraphic *list = static_cast<ListOfGraphic *>(clientData);
  if (list && index >= 0) view->centreOn(list->get(index));
}

// The client data is the document rather than the list, so the roots are fetched when the choice
// is made. centreOnListed ignores a null list and a negative index.
void centreOnInheritanceRoot(void *clientData, int index, View *view) {
  Workspace *document = static_cast<Workspace *>(clientData);
  if (document) centreOnListed(document->inheritanceRoots(), index, view);
}

void centreOnReferenceRoot(void *clientData, int index, View *view) {
  Workspace *document = static_cast<Workspace *>(clientData);
  if (document) centreOnListed(document->referenceRoots(), index, view);
}

// The indexes follow the order of the items in showRootsMenu; index 2, Cancel, matches neither
// test and does nothing.
void rootsChosen(void *clientData, int index, View *) {
  View *view = static_cast<View *>(clientData);
  if (index == 0) view->showInheritanceRoots();
  if (index == 1) view->showReferenceRoots();
}

Box *boxOfConnection(Connection *connection) {
  EdgePoint *point = connection ? connection->edge_point() : nullptr;
  return point ? point->the_box() : nullptr;
}

// No inheritance leads up from the box: in every inheritance at its edge
// points, every source connection lies on the box itself.
bool isInheritanceRoot(Box *box) {
  ListOfEdgePoint *points = box->edgePoints();
  for (uint32_t i = 0; i < points->count(); ++i) {
    EdgePoint *point = points->get(int(i));
    Relation *relation = point ? point->relation() : nullptr;
    if (!relation || !relation->isInheritance()) continue;
    ListOfConnection *sources = relation->source();
    for (uint32_t k = 0, n = sources ? sources->count() : 0; k < n; ++k) {
      // An inheritance whose source is another box means that this box has a supertype. One whose
      // sources are the box itself leads down to its subtypes and doesn't count.
      if (boxOfConnection(sources->get(int(k))) != box) return false;
    }
  }
  return true;
}

// The boxes that are reference roots: no box reached from them through
// supertypes (the sources of inheritances in which the box is not a source)
// and page references (a PageRefThis's others) has an attribute ending at
// it.  One walk finds the boxes and relations reached from the candidates,
// a second one goes backwards from the boxes where attributes end; each
// box and relation is met once, so cycles and shared supertypes cost
// nothing more.
std::unordered_set<Box *> referencedBoxes(const std::vector<Box *> &candidates) {
  // Boxes and inheritance relations are the nodes; a box leads to the
  // relations it is a subtype in, a relation to its source boxes.
  std::unordered_map<const void *, int> ids;
  std::vector<Box *> boxes;                 // null for a relation's node
  std::vector<std::vector<int>> leadsFrom;  // the nodes that lead to each node
  std::vector<char> attributeEnds;
  std::vector<int> pending;
  auto nodeOf = [&](const void *key, Box *box) {
    auto [it, added] = ids.emplace(key, int(boxes.size()));
    if (added) {
      boxes.push_back(box);
      leadsFrom.emplace_back();
      attributeEnds.push_back(0);
      pending.push_back(it->second);
    }
    return it->second;
  };
  std::unordered_map<Relation *, std::unordered_set<Box *>> sourcesOf;
  for (Box *candidate : candidates) nodeOf(candidate, candidate);
  while (!pending.empty()) {
    int node = pending.back();
    pending.pop_back();
    Box *box = boxes[size_t(node)];
    // A relation's sources were taken when the relation was met.
    if (!box) continue;
    if (box->isPageRefThis()) {
      ListOfPageRefOther *others = static_cast<PageRefThis *>(box)->others();
      for (uint32_t i = 0, n = others ? others->count() : 0; i < n; ++i) {
        PageRefOther *other = others->get(int(i));
        if (other) leadsFrom[size_t(nodeOf(other, other))].push_back(node);
      }
      continue;
    }
    ListOfEdgePoint *points = box->edgePoints();
    for (uint32_t i = 0, n = points ? points->count() : 0; i < n; ++i) {
      EdgePoint *point = points->get(int(i));
      Relation *relation = point ? point->relation() : nullptr;
      if (relation && relation->isExpressAttribute() && point->isEndPoint()) {
        attributeEnds[size_t(node)] = 1;
      }
    }
    // What leads on from a box with an attribute ending at it cannot change
    // the answer of any box that reaches it.
    if (attributeEnds[size_t(node)]) continue;
    for (uint32_t i = 0, n = points ? points->count() : 0; i < n; ++i) {
      EdgePoint *point = points->get(int(i));
      Relation *relation = point ? point->relation() : nullptr;
      if (!relation || !relation->isInheritance()) continue;
      auto [found, first] = sourcesOf.try_emplace(relation);
      if (first) {
        ListOfConnection *sources = relation->source();
        for (uint32_t k = 0, m = sources ? sources->count() : 0; k < m; ++k) {
          if (Box *source = boxOfConnection(sources->get(int(k)))) found->second.insert(source);
        }
      }
      if (found->second.count(box)) continue;
      bool known = ids.count(relation) != 0;
      int through = nodeOf(relation, nullptr);
      std::vector<int> &from = leadsFrom[size_t(through)];
      // A box at several edge points of one relation leads to it once.
      if (from.empty() || from.back() != node) from.push_back(node);
      if (known) continue;
      for (Box *source : found->second)
        leadsFrom[size_t(nodeOf(source, source))].push_back(through);
    }
  }
  std::vector<char> referenced(boxes.size(), 0);
  std::vector<int> walk;
  for (size_t node = 0; node < boxes.size(); ++node) {
    if (attributeEnds[node]) {
      referenced[node] = 1;
      walk.push_back(int(node));
    }
  }
  while (!walk.empty()) {
    int node = walk.back();
    walk.pop_back();
    for (int before : leadsFrom[size_t(node)]) {
      if (referenced[size_t(before)]) continue;
      referenced[size_t(before)] = 1;
      walk.push_back(before);
    }
  }
  std::unordered_set<Box *> result;
  for (size_t node = 0; node < boxes.size(); ++node) {
    if (referenced[node] && boxes[node]) result.insert(boxes[node]);
  }
  return result;
}

void showRootList(View *view, ListOfGraphic *roots, const char *title, View::MenuCallback chosen) {
  MenuItems items;
  // Only the menu stops at the limit; the list kept by the document holds all the roots.
  for (uint32_t i = 0; i < roots->count() && i < kMaxRootItems; ++i) {
    Graphic *graphic = roots->get(int(i));
    // A graphic that is not a box still gets an empty item, since the chosen menu index is used
    // directly as the index into the list.
    items.add(graphic && graphic->isBox() ? static_cast<Box *>(graphic)->label() : "");
  }
  view->popupMenu(view->document(), title, items.items(), chosen);
}

// A working-set name: the label after its last ".", or without a leading
// "(ABS)" when it holds no ".".
std::string workingSetName(Box *box) {
  std::string label = box->label();
  // The part up to the last dot takes a leading "(ABS)" with it: "(ABS)a.b" gives "b". Only a
  // label without a dot needs the prefix removed on its own, so "(ABS)wheel" gives "wheel".
  const size_t dot = label.rfind('.');
  if (dot != std::string::npos) return label.substr(dot + 1);
  if (label.compare(0, 5, "(ABS)") == 0) label.erase(0, 5);
  return label;
}

void workingSetChosen(void *clientData, int index, View *view) {
  ListOfGraphic *set = static_cast<ListOfGraphic *>(clientData);
  if (!set) return;
  if (index > 0) {
    // Item 0 is the entry that writes the set, so item i stands for element i - 1.
    view->centreOn(set->get(index - 1));
    return;
  }
  if (index != 0) return;
  // An unwritable file is no reason to bother the user.
  std::FILE *file = std::fopen("workingset", "w");
  if (!file) return;
  for (uint32_t i = 0; i < set->count(); ++i) {
    Graphic *graphic = set->get(int(i));
    if (graphic && graphic->isBox()) {
      std::fprintf(file, "%s\n", workingSetName(static_cast<Box *>(graphic)).c_str());
    }
  }
  std::fclose(file);
}

}  // namespace

void View::showRootsMenu() {
  static const char *const items[] = {"Inheritance Roots", "Reference Roots", "Cancel", nullptr};
  popupMenu(this, "Roots", items, &rootsChosen);
}

void View::showInheritanceRoots() {
  // The roots are worked out once and then kept by the document, which shares them among its
  // views. An empty result is still a list and is not computed again.
  if (!document_->inheritanceRoots()) {
    auto *roots = new ListOfGraphic();
    ListOfGraphic *objects = document_->objects();
    for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
      Graphic *graphic = objects->get(int(i));
      EntityBox *box = dynamic_cast<EntityBox *>(graphic);
      if (box && isInheritanceRoot(box)) roots->add(box);
    }
    document_->setInheritanceRoots(roots);
  }
  showRootList(this, document_->inheritanceRoots(), "Inheritance Roots", &centreOnInheritanceRoot);
}

void View::showReferenceRoots() {
  if (!document_->referenceRoots()) {
    auto *roots = new ListOfGraphic();
    ListOfGraphic *objects = document_->objects();
    std::vector<Box *> candidates;
    for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
      Graphic *graphic = objects->get(int(i));
      if (graphic && graphic->isBox() && !graphic->isPageRefBox()) {
        candidates.push_back(static_cast<Box *>(graphic));
      }
    }
    const std::unordered_set<Box *> referenced = referencedBoxes(candidates);
    for (Box *box : candidates) {
      if (!referenced.count(box)) roots->add(box);
    }
    document_->setReferenceRoots(roots);
  }
  showRootList(this, document_->referenceRoots(), "Reference Roots", &centreOnReferenceRoot);
}

void View::showWorkingSetMenu() {
  ListOfGraphic *set = document_->workingSet();
  if (!set) {
    set = new ListOfGraphic();
    document_->setWorkingSet(set);
  }
  // The set is collected afresh each time the menu opens, into the same list object, so the
  // pointer given to the menu as client data remains the document's own list.
  set->clear();
  ListOfGraphic *objects = document_->objects();
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
    Graphic *graphic = objects->get(int(i));
    // Membership is carried by the colour alone: a box with colour 5 belongs to the set. Only
    // boxes get in, which the casts to Box further down rely on.
    if (graphic && graphic->isBox() && !graphic->isPageRefBox() && graphic->mycolor() == 5) {
      set->add(graphic);
    }
  }
  MenuItems items;
  items.add("  Create this working set: ");
  for (uint32_t i = 0; i < set->count(); ++i) {
    items.add(workingSetName(static_cast<Box *>(set->get(int(i)))));
  }
  popupMenu(set, "Current Working Set", items.items(), &workingSetChosen);
}

// ---- Status and selection ----

void View::showStatus() {
  if (statusDirty_) {
    window_->refresh();
    // The feedback is drawn once here, not as a pair, so that it is visible again after the
    // refresh and the first drawing in the next pointerMoved removes it.
    if (currentTool_) {
      window_->grabDisplay();
      drawToolFeedback();
      window_->releaseDisplay();
    }
    // The page shown is the one at the view's top left corner. Page, column and row count from 0
    // inside and from 1 in the text.
    const int page = document_->pageAt(originX_, originY_);
    int column = 0, row = 0;
    document_->pageGridPosition(page, column, row);
    char text[96];
    std::snprintf(text, sizeof text, "Page Number: %-4d Grid Location: (%2d,%2d)", page + 1,
                  column + 1, row + 1);
    window_->setStatusText(text);
  }
  statusDirty_ = false;
}

namespace {

// Grows (x0, y0)-(x1, y1) by the rectangle; the first rectangle sets it.
void extend(bool &any, double &x0, double &y0, double &x1, double &y1, double x, double y, double w,
            double h) {
  // The first rectangle replaces the zeros the callers start with; merging it with them would pin
  // the corner to (0, 0). After 10, 10, 20, 20 a second rectangle 25, 5, 10, 10 gives the corners
  // (10, 5) and (35, 30).
  if (!any) {
    x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    any = true;
    return;
  }
  x0 = std::min(x0, x);
  y0 = std::min(y0, y);
  x1 = std::max(x1, x + w);
  y1 = std::max(y1, y + h);
}

}  // namespace

bool View::selectionExtent(double &x, double &y, double &w, double &h) {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ListOfGraphic *objects = document_->objects();
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
    Graphic *graphic = objects->get(int(i));
    double gx, gy, gw, gh;
    if (graphic && graphic->isSelected() && graphic->bounds(gx, gy, gw, gh)) {
      extend(any, x0, y0, x1, y1, gx, gy, gw, gh);
    }
  }
  if (ListOfBookmark *bookmarks = document_->bookmarks()) {
    for (uint32_t i = 0; i < bookmarks->count(); ++i) {
      Bookmark *bookmark = bookmarks->get(int(i));
      if (!bookmark || !bookmark->isSelected()) continue;
      double bx = 0, by = 0, bw = 0, bh = 0;
      // A bookmark's size is asked of the window, which draws it, while the other graphics know
      // their own bounds.
      window_->itemExtent(bookmark, bx, by, bw, bh);
      extend(any, x0, y0, x1, y1, bx, by, bw, bh);
    }
  }
  x = x0, y = y0, w = x1 - x0, h = y1 - y0;
  // False when nothing with an extent is selected, and also when the left edge is not right of 0.
  // The four results are written in either case, so callers must look at the answer first.
  return any && x0 > 0;
}

// Like selectionExtent but for boxes only: selected lines, points and bookmarks do not widen the
// area.
bool View::selectedBoxesExtent(double &x, double &y, double &w, double &h) {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ListOfGraphic *objects = document_->objects();
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
    Graphic *graphic = objects->get(int(i));
    double gx, gy, gw, gh;
    if (graphic && graphic->isBox() && graphic->isSelected() && graphic->bounds(gx, gy, gw, gh)) {
      extend(any, x0, y0, x1, y1, gx, gy, gw, gh);
    }
  }
  x = x0, y = y0, w = x1 - x0, h = y1 - y0;
  return any && x0 > 0;
}

// Draws straight into the window in the order of the object list, without erasing or recording
// damage. Where the order between lines and boxes matters, drawSelectedLinesFirst is the one to
// use.
void View::drawSelected() {
  ListOfGraphic *objects = document_->objects();
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && graphic->isSelected()) graphic->draw(this);
  }
  if (ListOfBookmark *bookmarks = document_->bookmarks()) {
    for (uint32_t i = 0; i < bookmarks->count(); ++i) {
      Bookmark *bookmark = bookmarks->get(int(i));
      if (bookmark && bookmark->isSelected()) bookmark->draw(this);
    }
  }
}

void View::drawSelectedLinesFirst() {
  ListOfGraphic *objects = document_->objects();
  const uint32_t n = objects ? objects->count() : 0;
  // Two rounds over the objects: the first takes the lines, the second the rest, so that boxes
  // cover the line ends that reach into them, as in paintStep. Bookmarks come last and lie on top.
  for (int lines = 1; lines >= 0; --lines) {
    for (uint32_t i = 0; i < n; ++i) {
      Graphic *graphic = objects->get(int(i));
      if (graphic && graphic->isSelected() && graphic->isLine() == (lines == 1)) {
        graphic->draw(this);
      }
    }
  }
  if (ListOfBookmark *bookmarks = document_->bookmarks()) {
    for (uint32_t i = 0; i < bookmarks->count(); ++i) {
      Bookmark *bookmark = bookmarks->get(int(i));
      if (bookmark && bookmark->isSelected()) bookmark->draw(this);
    }
  }
}
