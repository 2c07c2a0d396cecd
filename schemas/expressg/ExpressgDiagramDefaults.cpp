// The base bodies of the element operations that the diagram library owns:
// what an element answers before any drawing, hit-testing or routing
// behaviour is attached.  Nothing here draws or measures; the diagram
// library replaces these bodies with its own (and then this file goes).
#include "expressg/expressg.h"

// ---- Points ----

EdgePoint::~EdgePoint() = default;

// ---- Connections ----

void Connection::spareHook() {}
bool Connection::spareQuery() { return false; }
