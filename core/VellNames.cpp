/*
 * Folds, compares, hashes and centres text byte by byte, with two ASCII folding helpers underneath
 * all the case handling.
 */
#include "core/VellNames.h"

#include <cstring>

namespace {

inline unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// The folding direction decides the order of characters lying between the alphabets: '_' (95)
// against 'B' gives 95 - 98 = -3 with lower, but 95 - 66 = 29 with upper.
template <unsigned char (*Fold)(unsigned char)>
int compareFolded(const char *a, const char *b, size_t limit) {
  if (!a) a = "";
  if (!b) b = "";
  for (size_t i = 0; i < limit; ++i) {
    unsigned char ca = Fold(static_cast<unsigned char>(a[i]));
    unsigned char cb = Fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return static_cast<signed char>(ca) - static_cast<signed char>(cb);
    // Both bytes are equal here, so a zero ends both texts; stopping keeps the loop from reading
    // past them.
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

int compareNoCase(const char *a, const char *b) { return compareFolded<lower>(a, b, SIZE_MAX); }

int compareNoCaseUpper(const char *a, const char *b) {
  return compareFolded<upper>(a, b, SIZE_MAX);
}

int compareNoCaseN(const char *a, const char *b, size_t n) { return compareFolded<lower>(a, b, n); }

uint32_t hashNoCase(const char *text) {
  uint32_t sum = 0;
  if (text) {
    // Being a plain sum, the hash ignores letter order: "ab" and "ba" collide, so equal hashes
    // still need a name comparison.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
      sum += static_cast<uint32_t>(lower(*p)) * 12345u + 1u;
  }
  return sum == 0 ? 1 : sum;
}

char *toUpperInPlace(char *text) {
  if (!text) return nullptr;
  for (char *p = text; *p; ++p) *p = static_cast<char>(upper(static_cast<unsigned char>(*p)));
  return text;
}

char *toLowerInPlace(char *text) {
  if (!text) return nullptr;
  for (char *p = text; *p; ++p) *p = static_cast<char>(lower(static_cast<unsigned char>(*p)));
  return text;
}

std::string centerText(const char *text, int width) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  std::string out;
  // Width 9 and length 4 give (9 - 4) / 2 = 2 blanks; nothing is added on the right.
  if (width > 0 && length < static_cast<size_t>(width)) out.assign((width - length) / 2, ' ');
  out += text;
  return out;
}
