// The Workspace document.  The class itself is generated from the diagram
// schema (expressg/expressg.h): the stored root of a diagram with the
// document's run-time state and operations declared there.  This header
// brings in what callers of those operations need besides: the spatial grid
// and the font server the document keeps.
#pragma once

#include "diagram/FontSrv.h"
#include "diagram/GraphicGrid.h"
#include "expressg/expressg.h"
