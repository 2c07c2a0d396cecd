// VellStack is a growable stack of untyped pointers (trace stacks, parser
// stacks, registration lists).  It owns its array, never what the entries
// point to.
#pragma once

class VellStack {
 public:
  constexpr VellStack() = default;
  ~VellStack();
  VellStack(const VellStack &) = delete;
  VellStack &operator=(const VellStack &) = delete;

  // Stores `item` on top, growing first when full.  Running out of memory is
  // fatal (library message 1028).
  void push(void *item);
  // Removes and answers the top entry; null when empty.
  void *pop();
  // The top entry; null when empty.
  void *top() const { return top_ > 0 ? items_[top_ - 1] : nullptr; }

  // Enlarges the array: to 10 entries when there is none yet, else to the
  // larger of twice the capacity and capacity + n.  Entries are kept.
  void grow(int n);

  // Number of entries, the allocated room, and entry `index` counted from the
  // bottom (null when out of range).
  int count() const { return top_; }
  int capacity() const { return capacity_; }
  void *at(int index) const;

 private:
  void **items_ = nullptr;
  int capacity_ = 0;
  int top_ = 0;
};
