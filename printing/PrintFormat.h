// Formatted output for the page writers.  Peers parse the numbers of a
// PostScript or HP-GL/2 document, so they are written with the "C" locale's
// decimal point whatever locale the process runs under.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// fprintf under the "C" locale.  Stream errors are left to the caller.
void printC(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Truncates toward zero as a C cast does, saturating outside the int range
// (NaN gives 0) instead of leaving the result undefined.
int truncToInt(double value);

// One command of a document built in memory and written at once.  The
// numbers come out byte for byte as printf's "%d" and "%f" write them under
// the "C" locale (6 decimals, rounded to nearest from the exact binary value,
// "-0.000000", "inf" and "-nan" included), without printf's cost per number,
// which dominates a large document.
class OutputText {
 public:
  OutputText &text(const char *text) { return bytes(text, std::strlen(text)); }
  OutputText &text(const std::string &text) { return bytes(text.data(), text.size()); }
  OutputText &character(char c) {
    room(1);
    data_[size_++] = c;
    return *this;
  }
  // As "%d".
  OutputText &integer(int value);
  // As "%f".
  OutputText &fixed(double value);

  std::string str() const { return std::string(data_.data(), size_); }
  // Writes what was built and starts again empty.  Stream errors are left
  // to the caller, as with printC.
  void writeTo(FILE *stream);

 private:
  // At least n more bytes after the text built so far.
  void room(size_t n) {
    if (data_.size() - size_ < n) data_.resize(2 * (size_ + n));
  }
  OutputText &bytes(const char *text, size_t length) {
    room(length);
    std::memcpy(data_.data() + size_, text, length);
    size_ += length;
    return *this;
  }

  std::vector<char> data_;
  size_t size_ = 0;
};
