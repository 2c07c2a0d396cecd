#include "core/VellTraversal.h"

#include "core/VellInterface.h"

namespace {

// Objects start with visit mark 0, so 0 is never a generation: an untouched
// object must not count as visited, neither before the first traversal nor
// after the counter wraps.
uint16_t generation = 1;
bool running = false;

}  // namespace

bool beginTraversal() {
  if (running) {
    VELL.error(1021);
    return false;
  }
  running = true;
  if (++generation == 0) generation = 1;
  return true;
}

void endTraversal() { running = false; }

uint16_t traversalGeneration() { return generation; }

bool inTraversal() { return running; }
