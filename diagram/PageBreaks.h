// Page breaks: a relation whose ends lie on different pages is cut at a bend
// point into two relations joined by a PageRefOther (where the line is cut)
// and a PageRefThis (where it continues towards the destination).  This
// header also holds the operations that undo such a cut, delete bend points
// and move a destination subtree back next to the cut ("Delete and Yank").
//
// Every operation takes what it changes out of the spatial grid and the
// document's objects list first and enters it again afterwards.  Refusals a
// user can cause are shown through the current GUI's message and change
// nothing; inconsistencies of the diagram graph end the program through
// fatalError.
#pragma once

#include "expressg/expressg.h"

class View;

// ---- Adding page breaks ----

// Appends to the list the points beyond the point's neighbour number i (in
// pointNeightbors order): that neighbour first, then every point reachable
// from it without passing through the point itself, up to and including
// the first fork on each path (forks are not passed).
void collectSide(Point *point, int i, ListOfPoint *list);

// A PageRefThis from which a relation of the relation's class (or a
// subclass), or any inheritance for an inheritance, already leads to the
// box: the continuation a new cut towards the box joins.  Null when none.
PageRefThis *findPageRefThis(Box *box, Relation *relation);

// Cuts the tack's relation at the tack: a PageRefOther takes the tack's
// place on the source side, and the destination side continues from a
// PageRefThis 30 units below it (an existing one on the destination box is
// reused, and the old destination route is then deleted).  The tack is
// deleted.  The source side is the one from which the relation's source is
// reached.  Answers 1 when the diagram changed, 0 when it refused with a
// message.
int addPageBreak(SingleTack *tack, View *view);

// Splits every branch that leaves the fork towards a destination: a bend
// point is inserted midway on the branch and cut there.  A branch whose cut
// would be refused shows the message and gets no bend point.
void addPageBreakAtPoint(ForkedTack *fork, View *view);

// What the add-page-break tool does with a single click on the hit graphic
// at (x, y): a segment gets a bend point there and is cut at it, a bend
// point is cut (unless it anchors its relation's label), a fork has its
// branches cut; anything else is left alone.  A cut that would be refused
// is refused before any bend point is inserted, so a refused click leaves
// the document as it was.  The GUI is busy meanwhile,
// and every view of the document is redrawn when something was split.
// Answers 1 when it split (for a fork: always), 0 otherwise.
int addPageBreakAt(Graphic *hit, double x, double y, View *view);

// ---- Removing page breaks and deleting ----

// Undoes the break of the reference: with its PageRefThis serving only it,
// the two relations become one again, with bend points where the two edge
// points were; with others left, only this side is undone and the relation
// is led straight to the destination box's bottom-left corner.  The list,
// when given, is a set the caller holds: deleted elements leave it, new
// ones join it.  The reference and its edge point are deleted.
void removePageBreak(PageRefOther *reference, ListOfGraphic *list);

// Takes the bend point out of its route, joining its two neighbours by one
// segment; a label anchored at it moves to its first neighbour.  The bend
// point is deleted.
void deleteBendPoint(SingleTack *tack);

// Removes the break and moves the destination box, with its subtree, so
// that the middle of its top side lies 25 units below the cut; the moved
// set becomes the view's selection and the joined line runs from the
// source through the cut straight to the destination.  When the subtree
// holds the source box, only the break is removed.
void deleteAndYank(PageRefOther *reference, View *view);

// Menu callbacks (View::MenuCallback) for the delete tool's two menus.
// The others menu of a PageRefThis (client data: the PageRefThis): item i
// removes the break of its i-th PageRefOther, then redraws every view.
void deletePageReferenceChosen(void *pageRefThis, int index, View *view);
// The deletion-method menu of a PageRefOther (client data: the
// PageRefOther): 0 "Delete Only" removes the break, 1 "Delete and Yank"
// yanks inside the GUI's busy state; either then redraws every view.
void deleteMethodChosen(void *pageRefOther, int index, View *view);
