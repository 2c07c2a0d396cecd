#include "core/VellStack.h"

#include <climits>
#include <new>

#include "core/VellInterface.h"

namespace {
// Library message "Out of memory, can not continue." (severity 4).
constexpr int kOutOfMemory = 1028;
}  // namespace

VellStack::~VellStack() { delete[] items_; }

void VellStack::push(void *item) {
  while (top_ >= capacity_) {
    int before = capacity_;
    grow(1);
    if (capacity_ <= before) return;  // only reached when the fatal report was intercepted
  }
  items_[top_++] = item;
}

void *VellStack::pop() {
  if (top_ == 0) return nullptr;
  return items_[--top_];
}

void VellStack::grow(int n) {
  long long wanted;
  if (capacity_ == 0) {
    wanted = 10;
  } else {
    long long twice = 2LL * capacity_;
    long long more = static_cast<long long>(capacity_) + n;
    wanted = twice > more ? twice : more;
  }
  // The count is an int: a stack that cannot be addressed by it is as fatal
  // as one that cannot be allocated.
  void **fresh = wanted <= INT_MAX ? new (std::nothrow) void *[wanted] : nullptr;
  if (!fresh) {
    VELL.error(kOutOfMemory);
    return;
  }
  for (int i = 0; i < top_; ++i) fresh[i] = items_[i];
  delete[] items_;
  items_ = fresh;
  capacity_ = static_cast<int>(wanted);
}

void *VellStack::at(int index) const {
  if (index < 0 || index >= top_) return nullptr;
  return items_[index];
}
