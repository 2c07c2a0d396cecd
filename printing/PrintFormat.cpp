/*
 * Printing switches the calling thread to a cached "C" locale and back, so other threads keep
 * theirs; narrowing tests NaN and both limits before it casts.
 */
#include "printing/PrintFormat.h"

#include <locale.h>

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
