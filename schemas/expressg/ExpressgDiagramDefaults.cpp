// The base bodies of the element operations that the diagram library owns:
// what an element answers before any drawing, hit-testing or routing
// behaviour is attached.  Nothing here draws or measures; the diagram
// library replaces these bodies with its own (and then this file goes).
#include "expressg/expressg.h"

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
