// Case-insensitive name routines used for every name lookup of the library.
// All of them treat a null text as the empty text; the letters are the
// unaccented ASCII letters only, so the results never depend on the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 0 when equal after folding upper case to lower case; otherwise the
// difference of the first two differing (folded) characters taken as signed
// 8-bit values (the terminating null counts as a character).
int compareNoCase(const char *a, const char *b);
// The same, folding lower case to upper case (differs from compareNoCase for
// the characters between the two alphabets, such as '_').
int compareNoCaseUpper(const char *a, const char *b);
// compareNoCase over at most n characters; n = 0 compares equal.
int compareNoCaseN(const char *a, const char *b, size_t n);
// Sum of (c * 12345 + 1) over the lower-cased bytes, wrapping at 32 bits; a
// sum of 0 (only the empty text) becomes 1, so a hash is never 0.
uint32_t hashNoCase(const char *text);
// Change the letters in place and answer the text; null answers null.
char *toUpperInPlace(char *text);
char *toLowerInPlace(char *text);
// The text preceded by (width - length) / 2 blanks; no blanks when the text is
// at least as long as the width.
std::string centerText(const char *text, int width);
