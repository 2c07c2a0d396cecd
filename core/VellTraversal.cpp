#include "core/VellTraversal.h"

#include "core/VellInterface.h"

namespace {

uint16_t generation = 0;
bool running = false;

}  // namespace

bool beginTraversal() {
  if (running) {
    VELL.error(1021);
    return false;
  }
  running = true;
  ++generation;
  return true;
}

void endTraversal() { running = false; }

uint16_t traversalGeneration() { return generation; }

bool inTraversal() { return running; }
