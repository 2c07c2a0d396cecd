// Formatted output for the page writers.  Peers parse the numbers of a
// PostScript or HP-GL/2 document, so they are written with the "C" locale's
// decimal point whatever locale the process runs under.
#pragma once

#include <cstdio>
#include <string>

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
  OutputText &text(const char *text) {
    buffer_ += text;
    return *this;
  }
  OutputText &text(const std::string &text) {
    buffer_ += text;
    return *this;
  }
  OutputText &character(char c) {
    buffer_ += c;
    return *this;
  }
  // As "%d".
  OutputText &integer(int value);
  // As "%f".
  OutputText &fixed(double value);

  const std::string &str() const { return buffer_; }
  // Writes what was built and starts again empty.  Stream errors are left
  // to the caller, as with printC.
  void writeTo(FILE *stream);

 private:
  std::string buffer_;
};
