/*
 * Supplies the optional window operations' defaults and forwards scrollbar moves; the forwarding
 * sits here because the header only forward-declares View.
 */
#include "diagram/WindowInterface.h"

#include "diagram/View.h"

void WindowInterface::flush() {}
void WindowInterface::startPointerTracking() {}
void WindowInterface::stopPointerTracking() {}
void WindowInterface::setCursor(int) {}
void WindowInterface::setStatusText(const char *) {}
void WindowInterface::bell() {}
int WindowInterface::multiClickTime() { return 300; }
void WindowInterface::showBusy() {}
void WindowInterface::hideBusy() {}

void WindowInterface::scrollToX(double x) {
  // Until setView has run, view_ is null and the move is dropped.
  if (view_) view_->scrollX(x);
}

void WindowInterface::scrollToY(double y) {
  if (view_) view_->scrollY(y);
}
