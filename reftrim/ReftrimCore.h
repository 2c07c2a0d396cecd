// The arithmetic by which reftrim fits a page-reference box to its label,
// kept apart from the design so that it can be checked on plain numbers.
#pragma once

// Where a box ends up after trimming.  `narrowed` is false when the label
// needs the box's whole width or more; width and xloc are then the old ones.
struct RefTrimResult {
  bool narrowed = false;
  double width = 0.0;
  double xloc = 0.0;
};

// The side of the box's first edge point decides which part of the box stays
// put: TOP and BOTTOM keep the attachment at `distance` along the side, LEFT
// keeps the right edge, RIGHT, any other side and no edge point (side -1)
// keep the left edge.  Never widens a box.
RefTrimResult trimPageRef(double labelWidth, double xloc, double width, double height, int side,
                          double distance);
