// The unresolved marker: an object-valued slot holding all bits set refers
// to an object that is not loaded yet or lives in another design.  It is
// made and tested only here, and never dereferenced: a reader that meets it
// resolves the reference through the holder's VellExternal records first.
#pragma once

#include <cstdint>

// The marker as a pointer of any type.
template <class T = void>
inline T *vellUnresolvedMarker() {
  return reinterpret_cast<T *>(~uintptr_t{0});
}

// Whether `p` is the marker.
inline bool vellIsUnresolved(const volatile void *p) {
  return reinterpret_cast<uintptr_t>(p) == ~uintptr_t{0};
}

// Whether the pointer-sized slot at `slot` holds the marker (null: false).
inline bool vellSlotIsUnresolved(const void *slot) {
  return slot && vellIsUnresolved(*static_cast<void *const *>(slot));
}

// Writes the marker into the pointer-sized slot at `slot`.
inline void vellMarkUnresolved(void *slot) {
  if (slot) *static_cast<void **>(slot) = vellUnresolvedMarker();
}
