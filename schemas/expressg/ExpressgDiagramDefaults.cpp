// The base bodies of the element operations that the diagram library owns:
// what an element answers before any drawing, hit-testing or routing
// behaviour is attached.  Nothing here draws or measures; the diagram
// library replaces these bodies with its own (and then this file goes).
#include "expressg/expressg.h"

// ---- Graphic ----

Graphic::~Graphic() = default;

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
void Graphic::clampMove(double &, double &) {}
void Graphic::spareHook() {}
void Graphic::setWorkspace(Workspace *workspace) {
  workspace_ = workspace;
  stamp_ = 0;
}
void Graphic::extendBounds(double &, double &, double &, double &) {}
void Graphic::gridCells(ListOfInteger *, ListOfInteger *) {}
bool Graphic::isSelectedIn(View *) { return false; }
void Graphic::center(double &, double &) {}
bool Graphic::bounds(double &, double &, double &, double &) { return false; }

// ---- Points ----

EdgePoint::~EdgePoint() = default;

// ---- Relations and segments ----

int Relation::lineStyle() { return 0; }
std::string Relation::label() { return std::string(); }
void Relation::moveLabel(double, double) {}
double Relation::labelWidth() { return 0.0; }
double Relation::labelHeight() { return 0.0; }
std::string ExpressAttribute::makeLabel() { return std::string(); }

// ---- Connections ----

void Connection::spareHook() {}
bool Connection::spareQuery() { return false; }
