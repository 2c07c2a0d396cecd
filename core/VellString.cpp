/*
 * Implements a string handle whose text lives in a record that several handles can share, copied
 * only when one of them needs to write. The record counts the handles beyond the first, so a count
 * of 0 means a sole owner that may change or free the buffer. Methods that write into a text first
 * obtain an unshared record through unique, reserve or a fresh makeRecord. A handle without a
 * record stands for a null text, which differs from an empty one.
 */
#include "core/VellString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// The capacity includes the terminator and must be at least 1, since the first byte is written at
// once.
VellString::Record *VellString::makeRecord(size_t capacity) {
  Record *record = new Record;
  record->text = new char[capacity];
  record->text[0] = '\0';
  record->capacity = capacity;
  record->shares = 0;
  return record;
}

VellString::VellString(const char *text) {
  if (!text) return;
  size_t length = std::strlen(text);
  record_ = makeRecord(length + 1);
  std::memcpy(record_->text, text, length + 1);
}

void VellString::release() {
  if (!record_) return;
  // With three handles the count is 2; two releases bring it to 0 and the third frees the record.
  if (record_->shares == 0) {
    delete[] record_->text;
    delete record_;
  } else {
    --record_->shares;
  }
  record_ = nullptr;
}

const char *VellString::c_str() const { return record_ ? record_->text : nullptr; }
size_t VellString::capacity() const { return record_ ? record_->capacity : 0; }
int VellString::shares() const { return record_ ? record_->shares : 0; }

char *VellString::unique() {
  if (!record_) return nullptr;
  if (record_->shares > 0) {
    // The copy is made before the count drops, so a throwing allocation leaves this handle on its
    // old record.
    Record *copy = makeRecord(record_->capacity);
    std::memcpy(copy->text, record_->text, record_->capacity);
    --record_->shares;
    record_ = copy;
  }
  return record_->text;
}

char *VellString::reserve(size_t n) {
  if (n == 0) {
    release();
    return nullptr;
  }
  if (!record_) {
    record_ = makeRecord(n);
    return record_->text;
  }
  if (record_->shares > 0) {
    // Never shrinks: reserving 4 on a shared record of capacity 10 copies all 10 bytes into a new
    // record of 10.
    Record *copy = makeRecord(std::max(n, record_->capacity));
    std::memcpy(copy->text, record_->text, record_->capacity);
    --record_->shares;
    record_ = copy;
  } else if (record_->capacity < n) {
    char *text = new char[n];
    std::memcpy(text, record_->text, record_->capacity);
    delete[] record_->text;
    record_->text = text;
    record_->capacity = n;
  }
  return record_->text;
}

void VellString::assignN(const char *text, size_t n) {
  if (!text) {
    release();
    return;
  }
  // The text may lie inside this handle's own buffer: copy it out first.
  std::string source(text, strnlen(text, n));
  // n is an upper limit, and a terminator ends the text sooner: "abcdef" with n = 3 stores "abc"
  // and needs 4 bytes.
  size_t needed = source.size() + 1;
  // A sole owner reuses its buffer when it is large enough; a shared record is left untouched for
  // the other handles.
  if (record_ && record_->shares == 0) {
    if (record_->capacity < needed) {
      delete[] record_->text;
      record_->text = new char[needed];
      record_->capacity = needed;
    }
  } else {
    release();
    record_ = makeRecord(needed);
  }
  std::memcpy(record_->text, source.c_str(), needed);
}

void VellString::assign(const char *text) {
  if (!text) {
    release();
    return;
  }
  assignN(text, std::strlen(text));
}

// Works even if both handles share a record, because the text is copied out before anything is
// released.
void VellString::assignN(const VellString &other, size_t n) { assignN(other.c_str(), n); }

void VellString::share(const VellString &other) {
  // Without this test, sharing a sole owner with itself would free the record and then take it up
  // again, and handles already on one record would be needlessly recounted.
  if (&other == this || other.record_ == record_) return;
  release();
  record_ = other.record_;
  if (record_) ++record_->shares;
}

void VellString::append(const char *text) {
  if (!text) return;
  if (!record_) {
    assign(text);
    return;
  }
  std::string tail(text);  // may alias this handle's buffer
  size_t own = std::strlen(record_->text);
  unique();
  // Appending "de" to "abc" reserves 3 + 2 + 1 = 6 bytes, then copies 3 bytes, terminator
  // included, over the old terminator.
  reserve(own + tail.size() + 1);
  std::memcpy(record_->text + own, tail.c_str(), tail.size() + 1);
}

void VellString::appendN(const char *text, size_t n) {
  if (!text || n == 0) return;
  if (!record_) {
    assignN(text, n);
    return;
  }
  std::string tail(text, strnlen(text, n));
  size_t own = std::strlen(record_->text);
  // A count meant as "all of it" must not wrap the reservation.
  if (n > SIZE_MAX - own - 1) n = tail.size();
  unique();
  // Reserves for n rather than for the text found: "abc" plus "de" with n = 100 gives room for 104
  // bytes, of which 6 are used.
  reserve(own + 1 + n);
  std::memcpy(record_->text + own, tail.c_str(), tail.size() + 1);
}
