// VellString is a shared, copy-on-write text handle for names and paths.
// Handles that share() one record see the same text until one of them writes:
// every access goes through unique(), which first gives a shared handle its
// own copy.  A null handle holds no text.
#pragma once

#include <cstddef>

class VellString {
 public:
  // A handle on a private copy of `text` (capacity length + 1); null text
  // gives a null handle.
  VellString(const char *text = nullptr);  // NOLINT: texts convert implicitly
  VellString(const VellString &other) { share(other); }
  VellString &operator=(const VellString &other) {
    share(other);
    return *this;
  }
  ~VellString() { release(); }

  // The text, made unique first (a shared record is copied with the same
  // capacity).  Null for a null handle.  Read and write through it.
  char *unique();
  // Capacity of at least n bytes (it never shrinks); n = 0 releases the text
  // and answers null.  Answers the text.
  char *reserve(size_t n);
  // Copies `text` into the handle's own buffer; null releases the handle.
  void assign(const char *text);
  // The first n characters of `text`, with a terminating null.
  void assignN(const char *text, size_t n);
  void assignN(const VellString &other, size_t n);
  // Shares the other handle's record (no copy).
  void share(const VellString &other);
  // Appends `text` (null does nothing); on a null handle it is assign().
  void append(const char *text);
  // Appends at most n characters of `text`.
  void appendN(const char *text, size_t n);

  bool isNull() const { return record_ == nullptr; }
  // Read-only view without unsharing (null for a null handle).
  const char *c_str() const;
  // Bytes allocated for the text, and the number of further handles sharing
  // the record (0 when this handle owns it alone); both 0 for a null handle.
  size_t capacity() const;
  int shares() const;

 private:
  struct Record {
    char *text;
    size_t capacity;
    int shares;
  };
  static Record *makeRecord(size_t capacity);
  void release();

  Record *record_ = nullptr;
};
