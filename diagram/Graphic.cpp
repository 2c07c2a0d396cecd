// The common body of every diagram element: colour, selection, traversal
// marks, the clamp that keeps a move inside the page grid, and the bookmark.
#include "diagram/Graphic.h"

#include "diagram/View.h"

// ---- Graphic ----

// The colour goes through setColor so that the overrides that colour a whole
// connection string see the reset too.
Graphic::~Graphic() {
  setColor(0);
  selected_ = 0;
}

void Graphic::setColor(int color) {
  if (color == mycolor()) return;
  mycolor(color);
}

void Graphic::setSelected(int flag) { selected_ = static_cast<uint8_t>(flag); }

bool Graphic::contains(double, double) { return false; }
bool Graphic::insideRect(double, double, double, double) { return false; }
void Graphic::draw(View *) {}
void Graphic::redraw(View *) {}
void Graphic::drawOutline(View *) {}

// The right and bottom tests come last so that an element larger than the
// page grid ends flush with its far edges rather than its near ones.
void Graphic::clampMove(double &dx, double &dy) {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  if (!bounds(x, y, w, h)) return;
  Workspace *document = workspace();
  double gridWidth = document ? document->width() : 0.0;
  double gridHeight = document ? document->height() : 0.0;
  if (x + dx < 0.0) dx = -x;
  if (gridWidth < x + dx + w) dx = gridWidth - (x + w);
  if (y + dy < 0.0) dy = -y;
  if (gridHeight < y + dy + h) dy = gridHeight - (y + h);
}

void Graphic::spareHook() {}

void Graphic::setWorkspace(Workspace *workspace) {
  workspace_ = workspace;
  stamp_ = 0;
}

void Graphic::extendBounds(double &, double &, double &, double &) {}
void Graphic::gridCells(ListOfInteger *, ListOfInteger *) {}

bool Graphic::isSelectedIn(View *view) {
  Workspace *document = view ? view->document() : nullptr;
  return document && document->dragList()->contains(this);
}

void Graphic::center(double &, double &) {}
bool Graphic::bounds(double &, double &, double &, double &) { return false; }

bool Graphic::isMarked() const { return workspace_ && stamp_ == workspace_->paintGeneration(); }

void Graphic::mark() {
  if (workspace_) stamp_ = workspace_->paintGeneration();
}

// ---- Bookmark ----

// A hidden bookmark (tag 0: being dragged, or deleted) is not drawn.
void Bookmark::draw(View *view) {
  if (view && tag() != 0) view->drawBookmark(xloc(), yloc(), note(), isSelected());
}

void Bookmark::drawOutline(View *view) {
  if (view) view->drawBookmarkOutline(xloc(), yloc(), note());
}

void Bookmark::move(double dx, double dy) {
  xloc(xloc() + dx);
  yloc(yloc() + dy);
}
