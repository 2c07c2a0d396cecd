// Local layout: tidies one neighbourhood of a diagram at a time.  It puts
// the attribute boxes of an entity, defined type or select beside it (left,
// right or alternating), fans the members of a select out below or above
// it, lines up the page references that feed a box, and straightens a
// relation's line into horizontal and vertical legs.  The layout tool's menu
// choices run these operations; each takes what it changes out of the
// spatial grid and the objects list first and enters it again afterwards.
#pragma once

#include <memory>

#include "core/VellCollections.h"
#include "expressg/expressg.h"

class View;

// The items of the "Select New Layout" menu, in menu order.
enum LayoutCode {
  kLayoutLeft = 0,       // "All Attributes on the Left"
  kLayoutRight = 1,      // "All Attributes on the Right"
  kLayoutAlternate = 2,  // "Attributes Alternate Sides"
  kFanOutBelow = 3,      // "Fan-out Below"
  kFanOutAbove = 4,      // "Fan-out Above"
};

// The items of the "Select Extent of Layout" menu.
enum LineExtent {
  kEntireLine = 0,   // "Lay out Entire Line"
  kLineSegment = 1,  // "Lay out Line Segment"
};

// One box being placed around its parent.  The record remembers the box's
// position (and, for a leaf, its size) when it was made, so that placing it
// is a move by the difference.  Not persistent.
class boxInfo {
 public:
  enum Kind {
    kPlacedLeaf = 1,      // the box hangs on the parent alone
    kWithAttributes = 2,  // the box has further attributes of its own
    kReached = 3,         // the box was reached by this layout already
  };

  // Makes the record of box for parent: a leaf when noChildrenToPlace(box,
  // parent) holds (the box is then marked, so the caller holds a traversal
  // pass), else kReached when the box is marked already (width 0, height
  // 35), else kWithAttributes.  Null boxes make a kReached record at (0, 0).
  boxInfo(Box *box, Box *parent, Relation *relation, View *view);

  // Moves the box so that its top left corner comes to (x, y) (35 units
  // lower for kWithAttributes), taking its edge points, their segments,
  // their relations and the bend points of the routes that end at the box
  // along.  A kReached record moves only its bend point, if it has one.
  // The record then holds (x, y) as the box's position.
  void moveTo(double x, double y);
  // Joins parent and box by a horizontal line: the parent's end on its LEFT
  // (toLeft) or RIGHT side, the box's end in the middle of the facing side,
  // the label 10 units right of the line's left end; then straightens the
  // whole line.  For records that are not leaves the box's end goes to its
  // TOP or BOTTOM instead, towards the parent.  Does nothing when the
  // relation has no end on the box or on the parent.
  void routeSide(bool toLeft);
  // Puts the relation's first source edge point in the middle of the side
  // (TOP or BOTTOM) and its first destination edge point in the middle of
  // the opposite side, then straightens the whole line.
  void routeFan(int side);

  Box *box() const { return box_; }
  Box *parent() const { return parent_; }
  int kind() const { return kind_; }
  Relation *relation() const { return relation_; }
  View *view() const { return view_; }
  double x() const { return x_; }
  double y() const { return y_; }
  double width() const { return width_; }
  double height() const { return height_; }
  // The bend point a kReached record moves along (not owned; null: none).
  Point *bend() const { return bend_; }
  void setBend(Point *point) { bend_ = point; }

 private:
  Box *box_;
  Box *parent_;
  int kind_;
  Relation *relation_;
  View *view_;
  double x_ = 0.0;
  double y_ = 0.0;
  double width_ = 0.0;
  double height_ = 0.0;
  Point *bend_ = nullptr;
};

// The records of one layout, in the order they were made.  The list owns its
// records and deletes them with itself; a record taken out of the list is the
// taker's.  Registered as a runtime-only typed list.
class ListOfboxInfo final : public VellRuntimeList<ListOfboxInfo, boxInfo> {
 public:
  using VellObjectCollection::VellObjectCollection;
  ~ListOfboxInfo() override;
};

// Arranges the attribute boxes of the box by the layout code (LayoutCode):
// the box's height is fitted to its label or to the column of boxes beside
// it, the boxes are placed and their lines routed.  Answers the records it
// made (empty for a null box or an unknown code: then nothing moves).  The
// caller holds a traversal pass around the call (applyLayout does).
std::unique_ptr<ListOfboxInfo> LayoutAttributes2(Box *box, int code, View *view);

// What the layout tool's "Select New Layout" choice runs: inside the GUI's
// busy state, forgets the view's selection, runs LayoutAttributes2 inside one
// traversal pass and redraws every view of the document.
void applyLayout(Box *box, int code, View *view);

// Lines up the PageRefThis boxes whose lines feed the box in a row 85 units
// above it, each line joining the middle of its reference's bottom to the
// box's top, then redraws every view.
void LayoutPageRefThis(Box *box, View *view);

// True when every ExpressAttribute or OptionalAttribute at the box joins it
// with the parent (the box at either end) and there is at most one of them;
// other relations do not count.  Installed as Box.h's noChildrenToPlace test
// when the library starts; installLocalLayoutTest installs it again.
bool attributesOnlyToParent(Box *box, Box *parent);
void installLocalLayoutTest();

// Straightens a relation's line into horizontal and vertical legs.  From an
// edge point: its first segment; from a fork: all its segments; from a bend
// point: it is removed first and the segment joining its two neighbours is
// taken; from a segment: that one.  With kEntireLine every bend point up to
// the next edge point or fork is removed first.  Inside the GUI's busy
// state; redraws every view of the document.  Null does nothing.
void layOutLine(Graphic *graphic, int extent, View *view);

// Makes the segment's two ends meet by one or two right-angle bends (bend
// points inserted into it); does nothing when the segment is already
// horizontal or vertical.
void straightenSegment(line *segment);

// Inserts a bend point at (x, y) between the neighbouring points a and b;
// the new bend point and both its segments take the colour of the segment
// a-b.  Answers the bend point (null when a or b is null).
SingleTack *insertBend(double x, double y, Point *a, Point *b);

// Above 2, LayoutAttributes2, LayoutPageRefThis and attributesOnlyToParent
// write "Entering ..." and "Leaving ..." lines to standard error.  0 by
// default.
int layoutTraceLevel();
void setLayoutTraceLevel(int level);
