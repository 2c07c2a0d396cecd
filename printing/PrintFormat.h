// Formatted output for the page writers.  Peers parse the numbers of a
// PostScript or HP-GL/2 document, so they are written with the "C" locale's
// decimal point whatever locale the process runs under.
#pragma once

#include <cstdio>

// fprintf under the "C" locale.  Stream errors are left to the caller.
void printC(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Truncates toward zero as a C cast does, saturating outside the int range
// (NaN gives 0) instead of leaving the result undefined.
int truncToInt(double value);
