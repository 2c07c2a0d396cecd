// The editing tools of a View.  Every pointer press in a view goes to the
// tool of the current mode; a tool that wants the following motion grabs
// the pointer (View::grabTool), is then fed the clamped pointer position by
// View::pointerMoved, returns the displacement by which the view moves the
// document's drag list, draws its feedback and finally gets the release.
//
// A View makes its nine tools in its constructor (each tool's constructor
// takes the view) and owns them for its life; a tool only uses its view and
// never outlives it.
#pragma once

#include "expressg/expressg.h"

class View;

// The base of every tool: the owning view, the object hit by the last
// press, the press point (then the last drag point) and the fresh flag that
// a press sets and the first drag after it clears.
class tool {
 public:
  explicit tool(View *view) : view_(view) {}
  virtual ~tool() = default;
  tool(const tool &) = delete;
  tool &operator=(const tool &) = delete;

  // Forgets what the tool remembers between presses; the base has nothing.
  virtual void reset();
  // hit: the graphic under the pointer, null on empty space; clicks: 1
  // single, 2 double, ...; modifiers: 0 none, 1 Shift, 2 Control, 3 both;
  // x, y in diagram units.  The base records x and y as the last point.
  virtual int press(Graphic *hit, int clicks, int modifiers, double x, double y);
  // Draws what the tool shows while it holds the grab (style 5, so that a
  // second drawing removes it); the base draws nothing.
  virtual void drawFeedback();
  // Called with the clamped pointer position while the tool holds the grab;
  // answers the displacement by which the view moves the drag list.
  virtual void drag(double x, double y, double &dx, double &dy) = 0;
  // The view passes 0.  Tools that grab end the grab here.
  virtual int release(int code) = 0;

  View *view() const { return view_; }
  Graphic *hit() const { return hit_; }
  double lastX() const { return lastX_; }
  double lastY() const { return lastY_; }
  bool fresh() const { return fresh_; }

 protected:
  View *view_;
  Graphic *hit_ = nullptr;
  double lastX_ = 0.0;
  double lastY_ = 0.0;
  bool fresh_ = false;
};

// Appends to the list what must move with the graphic: for a box, the
// relation of each edge point that is that relation's label location and
// the first segment at each edge point; for a point, its relation when the
// point is the label location and every segment at it.  Each element is
// added once per traversal pass (the caller holds the pass, GraphicWalk);
// elements already marked are skipped, added ones are marked.
void addRelatedForDrag(Graphic *graphic, ListOfGraphic *list);

// Mode 1: selection by click (with the collection kinds of Graphic::collect)
// and by rubber band, and moving the selection by dragging a selected
// graphic.
class selectTool : public tool {
 public:
  explicit selectTool(View *view);
  // Forgets the last collection.
  void reset() override;
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  // The rubber band while dragging on empty space, limited to the page grid.
  void drawFeedback() override;
  void drag(double x, double y, double &dx, double &dy) override;
  // Ends the grab; on empty space toggles what the band encloses.
  int release(int code) override;

  // The collection kind and manner a press gets from its click count and
  // modifiers.  Manner: 0 replace, 1 replace or add, 2 toggle.
  enum Manner { kReplace = 0, kReplaceOrAdd = 1, kToggle = 2 };
  static void classifyPress(int clicks, int modifiers, int &kind, Manner &manner);

  ListOfGraphic *lastCollection() { return &lastCollection_; }
  double bandX0() const { return x0_; }
  double bandY0() const { return y0_; }
  double bandX1() const { return x1_; }
  double bandY1() const { return y1_; }
  bool extend() const { return extend_; }

 private:
  void deselectAll();
  ListOfGraphic lastCollection_;
  double x0_ = 0.0;
  double y0_ = 0.0;
  double x1_ = 0.0;
  double y1_ = 0.0;
  bool extend_ = false;
};

// Mode 2: dragging a segment or a point inserts a bend point (SingleTack)
// under the pointer, in the colour of the segment it splits, and the bend
// then follows the pointer.
class addPointTool : public tool {
 public:
  explicit addPointTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};

// Mode 3: dragging a box sets its width and height (at least 10 each)
// from its top left corner to the pointer.
class resizeTool : public tool {
 public:
  explicit resizeTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  // Mends a negative size (from stored data) by mirroring the box and its
  // edge points; an edge point without a side is fatal.
  int release(int code) override;
};

// Mode 4: local layout of a box's attributes, of a line, of the page
// references feeding a box, or the working-set menu on empty space.  It
// never grabs.
class layoutTool : public tool {
 public:
  explicit layoutTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};

// Mode 5: moves the label of a relation, first anchoring it at the pressed
// point of its route.
class tweakTool : public tool {
 public:
  explicit tweakTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};

// Mode 6: each press swaps the view's two scales and centres on the hit
// graphic or the pressed point.  It never grabs.
class zoomTool : public tool {
 public:
  explicit zoomTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};

// Mode 7: navigation menus: Roots on empty space, the page references of a
// PageRefThis, the reference of a PageRefOther, an entity's or select's
// navigation menu.  It never grabs.
class pgRefNavTool : public tool {
 public:
  explicit pgRefNavTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};

// Mode 8: splits a relation at the clicked segment, bend point or fork by
// a pair of page-reference boxes.  It never grabs.
class addPgRefTool : public tool {
 public:
  explicit addPgRefTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};

// Mode 9: removes page breaks (through the page references' menus), bend
// points and bookmarks.  It never grabs.
class deleteTool : public tool {
 public:
  explicit deleteTool(View *view) : tool(view) {}
  int press(Graphic *hit, int clicks, int modifiers, double x, double y) override;
  void drag(double x, double y, double &dx, double &dy) override;
  int release(int code) override;
};
