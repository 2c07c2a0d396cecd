/*
 * Shrinks a box to 1.1 times the sum of its label width and height, then shifts it to keep its
 * attachment in place.
 */
#include "reftrim/ReftrimCore.h"

namespace {

// The sides as the diagram schema numbers them.
constexpr int kTop = 0;
constexpr int kLeft = 1;
constexpr int kBottom = 3;

}  // namespace

RefTrimResult trimPageRef(double labelWidth, double xloc, double width, double height, int side,
                          double distance) {
  RefTrimResult result;
  result.width = width;
  result.xloc = xloc;
  double wanted = (labelWidth + height) * 1.1;
  if (!(wanted < width)) return result;
  result.narrowed = true;
  result.width = wanted;
  double lost = width - wanted;
  // Cutting width 100 to 60 at distance 0.25 moves xloc by 10; the attachment stays 25 from the
  // old xloc, as 10 + 0.25 * 60.
  if (side == kTop || side == kBottom) {
    result.xloc = xloc + lost * distance;
  } else if (side == kLeft) {
    result.xloc = xloc + lost;
  }
  return result;
}
