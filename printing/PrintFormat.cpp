#include "printing/PrintFormat.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>

namespace {

locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

void printC(FILE *stream, const char *format, ...) {
  if (!stream) return;
  locale_t c = cLocale();
  // If newlocale failed, the text is still written, under the current locale.
  locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
  va_list args;
  va_start(args, format);
  vfprintf(stream, format, args);
  va_end(args);
  if (c) uselocale(previous);
}

int truncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

OutputText &OutputText::integer(int value) {
  room(11);  // "-2147483648"
  auto result = std::to_chars(data_.data() + size_, data_.data() + data_.size(), value);
  size_ = static_cast<size_t>(result.ptr - data_.data());
  return *this;
}

OutputText &OutputText::fixed(double value) {
  // The largest double has 309 integer digits; with the sign, the point and
  // 6 decimals that leaves room to spare.
  room(400);
  auto result = std::to_chars(data_.data() + size_, data_.data() + data_.size(), value,
                              std::chars_format::fixed, 6);
  size_ = static_cast<size_t>(result.ptr - data_.data());
  return *this;
}

void OutputText::writeTo(FILE *stream) {
  // The page writers run on one thread: the stream's lock buys nothing.
  if (stream && size_) fwrite_unlocked(data_.data(), 1, size_, stream);
  size_ = 0;
}
