#include "diagram/WindowInterface.h"

void WindowInterface::flush() {}
void WindowInterface::startPointerTracking() {}
void WindowInterface::stopPointerTracking() {}
void WindowInterface::setCursor(int) {}
void WindowInterface::setStatusText(const char *) {}
void WindowInterface::bell() {}
int WindowInterface::multiClickTime() { return 300; }
void WindowInterface::showBusy() {}
void WindowInterface::hideBusy() {}
