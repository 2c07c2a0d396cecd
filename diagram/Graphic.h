// The element base of the diagram library.  Every drawable element is one of
// the generated classes of the "expressg" schema (expressg/expressg.h); this
// header adds what the library's walkers need besides the element interface
// declared there.
#pragma once

#include "expressg/expressg.h"

// Whether a class handle, or a graphic, is of an entity box, told by the
// handle instead of a dynamic cast: the far-out repaint asks it of every
// graphic.  The schema derives no class from EntityBox, so the class itself
// is the whole kind.
inline bool isEntityBoxClass(VellTypePtr *type) { return type == &EntityBox::classHandle; }
inline bool isEntityBox(Graphic *graphic) {
  return graphic && isEntityBoxClass(graphic->typePtr());
}

// Marks one walk over the diagram graph: the document's generation advances
// on entry and again on exit, so that the stamps set during the walk are all
// stale at once and no element has to be visited to be unmarked.  A null
// document makes a guard that does nothing.
class GraphicWalk {
 public:
  explicit GraphicWalk(Workspace *document) : document_(document) {
    if (document_) document_->beginPaintPass();
  }
  ~GraphicWalk() {
    if (document_) document_->endPaintPass();
  }
  GraphicWalk(const GraphicWalk &) = delete;
  GraphicWalk &operator=(const GraphicWalk &) = delete;

 private:
  Workspace *document_;
};
