/*
 * Holds the process-wide GUI pointer and the window walker, and turns nested busy calls into one
 * show and one hide per window. The walker receives a plain function to call, so nothing here
 * needs to know how a views list is stored.
 */
#include "diagram/GuiInterface.h"

#include <cstdio>

#include "diagram/WindowInterface.h"

namespace {
// Constant-initialised so that a GUI made from a static initialiser is safe.
GuiInterface *current = nullptr;
ViewWindowWalker windowWalker = nullptr;

void showBusyOn(WindowInterface *window) {
  if (window) window->showBusy();
}

void hideBusyOn(WindowInterface *window) {
  if (window) window->hideBusy();
}
}  // namespace

GuiInterface::GuiInterface() { current = this; }

GuiInterface::~GuiInterface() {
  if (current == this) current = nullptr;
}

GuiInterface *currentGui() { return current; }

void setViewWindowWalker(ViewWindowWalker walker) { windowWalker = walker; }

void GuiInterface::message(const char *text) {
  if (text) std::fprintf(stderr, "%s", text);
}

void GuiInterface::beginBusy() {
  if (busyDepth_ == 0 && views_ && windowWalker) windowWalker(views_, showBusyOn);
  ++busyDepth_;
}

void GuiInterface::endBusy() {
  // Tested before the decrement: as the depth goes 0, 1, 2, 1, 0, only the last step hides.
  if (busyDepth_ == 1 && views_ && windowWalker) windowWalker(views_, hideBusyOn);
  --busyDepth_;
}

void GuiInterface::viewsChanged() {}
