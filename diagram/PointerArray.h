// PointerArray is the growable list of pointers that holds every set and list
// of the regular-expression engine (the position sets of its states).  It owns its
// buffer, never what the entries point to.  Room for 10 entries is made on
// the first append and doubled whenever the array is full.  Nothing here
// throws: an append that cannot get memory leaves the array unchanged and
// answers false.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

template <typename T>
class PointerArray {
 public:
  PointerArray() = default;

  int count() const { return static_cast<int>(items_.size()); }
  int capacity() const { return static_cast<int>(items_.capacity()); }
  bool empty() const { return items_.empty(); }

  // Adds the entry at the end; false only when no memory could be had.
  bool append(T *item) {
    if (!makeRoom()) return false;
    items_.push_back(item);
    return true;
  }

  // Adds the entry unless it is already there; true when it was added.
  bool appendIfAbsent(T *item) { return indexOf(item) < 0 && append(item); }

  // Entry `index`; null when the index is negative or at or past the count.
  T *at(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
  }

  // Index of the first occurrence of the entry, -1 when it is absent.
  int indexOf(const T *item) const {
    auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
  }

  // Removes entry `index`, shifting later entries down, and answers it; null
  // when the index is out of range.
  T *removeAt(int index) {
    T *item = at(index);
    if (index >= 0 && index < count()) items_.erase(items_.begin() + index);
    return item;
  }

  // Removes the first occurrence of the entry; false when it is absent.
  bool remove(const T *item) {
    int index = indexOf(item);
    if (index < 0) return false;
    items_.erase(items_.begin() + index);
    return true;
  }

  // Appends every entry of `other`, in its order (duplicates kept); stops and
  // answers false when memory runs out.
  bool appendAll(const PointerArray &other) {
    for (int i = 0, n = other.count(); i < n; ++i) {
      if (!append(other.items_[static_cast<size_t>(i)])) return false;
    }
    return true;
  }

  // Set union: appends each entry of `other` that is not yet here.
  bool appendAbsent(const PointerArray &other) {
    for (int i = 0, n = other.count(); i < n; ++i) {
      T *item = other.items_[static_cast<size_t>(i)];
      if (indexOf(item) < 0 && !append(item)) return false;
    }
    return true;
  }

  void clear() { items_.clear(); }

  T *const *begin() const { return items_.data(); }
  T *const *end() const { return items_.data() + items_.size(); }

 private:
  bool makeRoom() {
    if (items_.size() < items_.capacity()) return true;
    // The count is an int: refuse to grow past what it can index.
    size_t room = items_.capacity() == 0 ? 10 : items_.capacity() * 2;
    constexpr size_t kMostEntries = static_cast<size_t>(1) << 30;
    if (items_.capacity() >= kMostEntries) return false;
    try {
      items_.reserve(std::min(room, kMostEntries));
    } catch (const std::exception &) {
      return false;
    }
    return true;
  }

  std::vector<T *> items_;
};
