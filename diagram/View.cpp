#include "diagram/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "diagram/DiagramHelpers.h"
#include "diagram/FontSrv.h"
#include "diagram/GraphicGrid.h"
#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/WindowInterface.h"
#include "diagram/Workspace.h"
#include "expressg/expressg.h"

namespace {

constexpr double kCell = 200.0;

// Busy feedback for long stretches of work; only the outermost pair shows.
class BusyGuard {
 public:
  explicit BusyGuard(bool busy) : gui_(busy ? currentGui() : nullptr) {
    if (gui_) gui_->beginBusy();
  }
  ~BusyGuard() {
    if (gui_) gui_->endBusy();
  }
  BusyGuard(const BusyGuard &) = delete;
  BusyGuard &operator=(const BusyGuard &) = delete;

 private:
  GuiInterface *gui_;
};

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

}  // namespace

View::View(Workspace *document, WindowInterface *window) : window_(window), document_(document) {
  if (currentViewList()) currentViewList()->append(this);
  window_->attach(this);
  updateScrollbars();
  document_->addView(this);
  window_->show();
}

View::~View() {
  // The document may go with its last view: it is not touched after this.
  document_->removeView(this);
  ListOfView *views = currentViewList();
  if (views && views->contains(this)) views->remove(this);
  damagedColumns_.clear();
  damagedRows_.clear();
}

void View::close() {
  delete window_;
  window_ = nullptr;
  delete this;
}

// ---- Conversions ----

double View::toWorldX(double deviceX) const { return originX_ + deviceX / scale(); }
double View::toWorldY(double deviceY) const { return originY_ + deviceY / scale(); }
double View::toDeviceX(double worldX) const { return scale() * (worldX - originX_); }
double View::toDeviceY(double worldY) const { return scale() * (worldY - originY_); }
double View::toDeviceLength(double length) const { return scale() * length; }
double View::toWorldLength(double length) const { return length / scale(); }
double View::visibleWidth() const { return window_->width() / scale(); }
double View::visibleHeight() const { return window_->height() / scale(); }

// ---- Primitives ----

void View::drawRect(int style, int colour, bool highlight, double x, double y, double w, double h) {
  double dw = toDeviceLength(w), dh = toDeviceLength(h);
  if (scale() < 0.1 && dw < 5 && dh < 5) return;
  window_->drawRect(style, colour, toDeviceX(x), toDeviceY(y), dw, dh);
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

void View::drawLine(int style, int colour, bool highlight, double x1, double y1, double x2,
                    double y2) {
  if (scale() < 0.1 && std::fabs(toDeviceLength(x2 - x1)) < 3 &&
      std::fabs(toDeviceLength(y2 - y1)) < 3) {
    return;
  }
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

void View::drawTextLine(int colour, double x, double c, double w, double h, const char *text) {
  window_->drawTextInBox(colour, toDeviceX(x), toDeviceY(c), scale() * w, scale() * h, text);
}

void View::drawText(int colour, double x, double y, double w, double h, const char *text) {
  double s = scale();
  if (s < 0.3 || !text) return;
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
    int n = std::max(5, int(length * w / tw / 1.1));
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
  if (scale() > 0.3) window_->drawTextAt(colour, toDeviceX(x), toDeviceY(y), text);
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

void View::eraseCell(int column, int row) { eraseRect(kCell * column, kCell * row, kCell, kCell); }

void View::drawBookmark(double x, double y, const char *note, bool selected) {
  window_->drawBookmark(toDeviceX(std::max(x, 0.0)), toDeviceY(std::max(y, 0.0)), note, selected);
}

void View::drawBookmarkOutline(double x, double y, const char *note) {
  window_->drawBookmarkOutline(toDeviceX(std::max(x, 0.0)), toDeviceY(std::max(y, 0.0)), note);
}

bool View::itemInRect(Bookmark *bookmark, double x, double y, double w, double h) {
  if (!showBookmarks_) return false;
  return window_->itemInRect(bookmark, toDeviceX(x), toDeviceY(y), toDeviceLength(w),
                             toDeviceLength(h));
}

// ---- Damage ----

void View::recordCell(int column, int row) {
  for (uint32_t i = 0; i < damagedColumns_.size(); ++i) {
    if (damagedColumns_.get(int(i)) == column && damagedRows_.get(int(i)) == row) return;
  }
  damagedColumns_.add(column);
  damagedRows_.add(row);
}

void View::damageRect(double x, double y, double w, double h) {
  eraseRect(x, y, w, h);
  // Single precision, as the cells were always computed.
  float fx = float(x), fy = float(y), fw = float(w), fh = float(h);
  int c0 = floorToInt(fx / 200), r0 = floorToInt(fy / 200);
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

void View::expose(double x, double y, double w, double h) {
  double wx = toWorldX(x), wy = toWorldY(y);
  double ww = toWorldLength(w), wh = toWorldLength(h);
  double width = document_->width(), height = document_->height();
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
  BusyGuard busy(list->size() > 100);
  ListOfInteger columns, rows;
  for (uint32_t i = 0; i < list->size(); ++i) {
    if (Graphic *graphic = list->get(int(i))) graphic->gridCells(&columns, &rows);
  }
  damageCells(&columns, &rows);
}

void View::damageCells(ListOfInteger *columns, ListOfInteger *rows) {
  statusDirty_ = true;
  if (fullRepaint_ || !columns || !rows) return;
  uint32_t n = std::min(columns->size(), rows->size());
  BusyGuard busy(n > 1000);
  for (uint32_t i = 0; i < n; ++i) recordCell(columns->get(int(i)), rows->get(int(i)));
}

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
  }
  damagedColumns_.clear();
  damagedRows_.clear();
}

void View::scrollStep() {
  double gridWidth = document_->width(), gridHeight = document_->height();
  if (originX_ + visibleWidth() > gridWidth) originX_ = std::max(gridWidth - visibleWidth(), 0.0);
  if (originY_ + visibleHeight() > gridHeight) {
    originY_ = std::max(gridHeight - visibleHeight(), 0.0);
  }
  double s = scale();
  double dx = 0, dy = 0;
  window_->scrollContents(s * paintedX_, s * paintedY_, s * originX_, s * originY_, dx, dy,
                          !fullRepaint_);
  originX_ = paintedX_ = paintedX_ - dx / s;
  originY_ = paintedY_ = paintedY_ - dy / s;
  double width = window_->width(), height = window_->height();
  if (dx > 0) expose(0, 0, dx, height);
  if (dx < 0) expose(width + dx, 0, -dx, height);
  if (dy > 0) expose(0, 0, width, dy);
  if (dy < 0) expose(0, height + dy, width, -dy);
  updateScrollbars();
}

void View::paintStep() {
  uint32_t n = damagedColumns_.size();
  BusyGuard busy(n > 100);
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
      uint32_t count = objects ? objects->size() : 0;
      {
        BusyGuard many(count > 100);
        for (uint32_t i = 0; i < count; ++i) {
          Graphic *graphic = objects->get(int(i));
          if (graphic && (dynamic_cast<EntityBox *>(graphic) || graphic->isLine())) {
            graphic->draw(this);
          }
        }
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
  ListOfInteger columns, rows;
  for (uint32_t i = 0; i < damagedColumns_.size(); ++i) {
    int c = damagedColumns_.get(int(i)), r = damagedRows_.get(int(i));
    if (kCell * (c - 1) > originX_ + vw || originX_ > kCell * (c + 2)) continue;
    if (kCell * (r - 1) > originY_ + vh || originY_ > kCell * (r + 2)) continue;
    columns.add(c);
    rows.add(r);
  }
  if (!wasFull) {
    for (uint32_t i = 0; i < columns.size(); ++i) eraseCell(columns.get(int(i)), rows.get(int(i)));
  }

  GraphicGrid *grid = document_->grid();
  {
    PaintPass pass(document_);
    // Boxes last, so that they cover the lines and points that reach them.
    for (int boxes = 0; boxes < 2 && grid; ++boxes) {
      for (uint32_t i = 0; i < columns.size(); ++i) {
        ListOfGraphic *cell = grid->cell(columns.get(int(i)), rows.get(int(i)));
        if (!cell) continue;
        for (uint32_t j = 0; j < cell->size(); ++j) {
          Graphic *graphic = cell->get(int(j));
          if (!graphic || graphic->isBox() != (boxes == 1) || graphic->isMarked()) continue;
          graphic->mark();
          graphic->draw(this);
        }
      }
    }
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
    int k = roundToInt(originX_ / pw);
    for (int i = 0; i <= vw / pw + 1; ++i) {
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

void View::pageRectOnDevice(int page, double &x, double &y, double &w, double &h) {
  double px = 0, py = 0, pw = 0, ph = 0;
  document_->pageRect(page, px, py, pw, ph);
  x = toDeviceX(px);
  y = toDeviceY(py);
  w = toDeviceLength(pw);
  h = toDeviceLength(ph);
}

void View::scrollTo(double x, double y) {
  originX_ = x;
  originY_ = y;
  statusDirty_ = true;
  updateScrollbars();
}

void View::scrollX(double x) { scrollTo(x, originY_); }
void View::scrollY(double y) { scrollTo(originX_, y); }
