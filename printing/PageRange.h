// The -pages option of the two converters: reads a page range such as "5",
// "5-6", "-6" or "5-" into 1-based first and last pages.  Both programs share
// the reading and differ only in their messages and the stream they use.
#pragma once

#include <cstdio>

// 1-based pages; -1 means open (no bound on that side).
struct PageRange {
  int first = -1;
  int last = -1;
};

enum class PageRangeStatus {
  kOk,
  kBadDashForm,   // a text with a '-' of neither accepted shape
  kBadPlainForm,  // a text without a '-' that is no integer
  kReversed,      // the last page lies below the first
};

// How one program reports a refused range: the two shape texts (each with its
// own "-pages"/"-page" hint) and the stream they and the order text go to.
struct PageRangeMessages {
  const char *badDashForm;
  const char *badPlainForm;
  FILE *(*stream)();
};

// penwright writes on standard output and hints "-pages <page>".
const PageRangeMessages &penwrightPageRangeMessages();
// pagewright writes on standard error and hints "-page <page>".
const PageRangeMessages &pagewrightPageRangeMessages();

extern const char kPageRangeReversedMessage[];

// Reads the text (null reads as no -pages option: every page).  Integers are
// read as scanf's %d would: leading blanks and a sign are accepted and what
// follows the number is ignored, except a '-' that the shape requires.  A
// number beyond the int range is no integer.  `range` holds what was read
// even when the answer is not kOk.
PageRangeStatus parsePageRange(const char *text, PageRange &range);

// The text of a refusal for one program; null for kOk.
const char *pageRangeMessage(PageRangeStatus status, const PageRangeMessages &messages);

// Reads the text; a refused range is written to the program's stream and the
// process ends with status 1.
PageRange readPageRangeOrExit(const char *text, const PageRangeMessages &messages);
