// The library's one traversal at a time.  Operations that visit object
// graphs (findObjects, usedin, resolveReferences, the writers) bracket their
// work with beginTraversal/endTraversal; an object counts as visited when its
// visit mark equals the current generation, so no mark is ever cleared.
// The facade forwards its traversal operations here.
#pragma once

#include <cstdint>

// Starts a traversal: the generation rises by one (16 bits, wrapping past 0,
// which is the mark of objects never visited).  A
// traversal already running is error 1021 (severity 3: by default the
// process ends); when the exit level lets it return, nothing changes and the
// answer is false.
bool beginTraversal();
// Ends the running traversal (nothing when none runs).
void endTraversal();
// The generation of the running (or last) traversal.
uint16_t traversalGeneration();
// Whether a traversal is running.
bool inTraversal();

// Begins a traversal on construction and ends it on destruction, when it
// began one.
class VellTraversalGuard {
 public:
  VellTraversalGuard() : started_(beginTraversal()) {}
  ~VellTraversalGuard() {
    if (started_) endTraversal();
  }
  VellTraversalGuard(const VellTraversalGuard &) = delete;
  VellTraversalGuard &operator=(const VellTraversalGuard &) = delete;
  // Whether this guard owns the running traversal.
  bool started() const { return started_; }

 private:
  bool started_;
};
