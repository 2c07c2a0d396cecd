// The bodies that the diagram schema's classes give themselves: the kind
// predicates, the generic box's label and frame, the line ends of a point,
// the bookmark's tag, and the small navigation helpers.  Drawing, hit tests
// and routing are the diagram library's.
#include "expressg/expressg.h"

// ---- Graphic: an element that neither moves nor collects anything ----

void Graphic::move(double, double) {}
void Graphic::collect(ListOfGraphic *, int) {}

bool Graphic::isPoint() { return false; }
bool Graphic::isLine() { return false; }
bool Graphic::isBox() { return false; }
bool Graphic::isInheritance() { return false; }
bool Graphic::isPageRefThis() { return false; }
bool Graphic::isPageRefOther() { return false; }
bool Graphic::isSpareKind() { return false; }
bool Graphic::isEndPoint() { return false; }
bool Graphic::isEdgePoint() { return false; }
bool Graphic::isForkedTack() { return false; }
bool Graphic::isSingleTack() { return false; }
bool Graphic::isTack() { return false; }
bool Graphic::isExpressAttribute() { return false; }
bool Graphic::isOptionalAttribute() { return false; }
bool Graphic::isPageRefBox() { return false; }
bool Graphic::isBookmark() { return false; }

// ---- Boxes ----

bool Box::isBox() { return true; }
// The box kinds replace the label and the frame; a box of no kind says so.
std::string Box::label() { return "Generic Box\n"; }
int Box::lineStyle() { return 0; }
bool Box::leftBar() { return false; }
bool Box::rightBar() { return false; }

bool PageRefBox::isPageRefBox() { return true; }
bool PageRefOther::isPageRefOther() { return true; }
bool PageRefThis::isPageRefThis() { return true; }

// ---- Points ----

bool Point::isPoint() { return true; }
// A point is drawn with the segments that meet at it, never on its own.
void Point::redraw(View *) {}
// Through the virtual position, so that a point that moves its line ends
// (an end point draws a circle) only overrides these two.
double Point::lineEndX() { return xloc(); }
double Point::lineEndY() { return yloc(); }

bool EdgePoint::isEdgePoint() { return true; }

double EdgePoint::boxX() {
  Box *box = the_box();
  return box ? box->xloc() : 0.0;
}
double EdgePoint::boxY() {
  Box *box = the_box();
  return box ? box->yloc() : 0.0;
}
double EdgePoint::boxWidth() {
  Box *box = the_box();
  return box ? box->width() : 0.0;
}
double EdgePoint::boxHeight() {
  Box *box = the_box();
  return box ? box->height() : 0.0;
}

bool EndPoint::isEndPoint() { return true; }
bool Tack::isTack() { return true; }
bool SingleTack::isSingleTack() { return true; }
bool ForkedTack::isForkedTack() { return true; }

// ---- Relations ----

namespace {

Box *firstBox(ListOfConnection *connections) {
  Connection *connection = connections ? connections->first() : nullptr;
  EdgePoint *point = connection ? connection->edge_point() : nullptr;
  return point ? point->the_box() : nullptr;
}

}  // namespace

bool ExpressAttribute::isExpressAttribute() { return true; }
Box *ExpressAttribute::sourceBox() { return firstBox(source()); }
Box *ExpressAttribute::destinationBox() { return firstBox(destination()); }
bool OptionalAttribute::isOptionalAttribute() { return true; }
bool Inheritance::isInheritance() { return true; }

bool line::isLine() { return true; }

// ---- Bookmarks ----

// Whatever is being collected, a bookmark gives only itself.
void Bookmark::collect(ListOfGraphic *list, int) {
  if (list) list->appendObject(static_cast<Graphic *>(this), &Graphic::classHandle);
}
bool Bookmark::isBookmark() { return true; }
void Bookmark::setTag(int value) { tag_ = static_cast<int8_t>(static_cast<uint8_t>(value)); }
int Bookmark::tag() { return tag_; }
