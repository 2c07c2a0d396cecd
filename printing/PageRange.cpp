/*
 * Turns the text of a page option into a first and last page, or into a refusal worded for the
 * calling program. readInteger consumes one number and leaves the pointer just behind it, so that
 * parsePageRange can test for the dash itself. The resulting status selects a text from the
 * program's message table, and readPageRangeOrExit is where that text is printed and the process
 * ended.
 */
#include "printing/PageRange.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool isScanfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One %d conversion at *p; on success *p moves past the digits.
bool readInteger(const char *&p, int &value) {
  // Scans with a copy, so a failed read leaves both p and value as they were.
  const char *q = p;
  while (isScanfSpace(*q)) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  const char *digits = q;
  while (*q >= '0' && *q <= '9') ++q;
  if (q == digits) return false;
  // from_chars takes no '+' sign; read the magnitude and apply the sign so
  // that INT_MIN stays reachable.
  long long magnitude = 0;
  auto result = std::from_chars(digits, q, magnitude);
  if (result.ec != std::errc()) return false;
  long long signedValue = negative ? -magnitude : magnitude;
  // A number such as 3000000000 fits the long long above and is refused here.
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  p = q;
  return true;
}

// The message tables hold a function instead of the stream itself, because stdout need not be a
// constant expression.
FILE *standardOutput() { return stdout; }
FILE *standardError() { return stderr; }

}  // namespace

const char kPageRangeReversedMessage[] =
    "The start page number must be less than the end page number.\n";

const PageRangeMessages &penwrightPageRangeMessages() {
  static const PageRangeMessages messages = {
      "For a page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-pages "
      "<page>\".\n",
      "For a Page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-pages "
      "<page>\".\n",
      standardOutput};
  return messages;
}

const PageRangeMessages &pagewrightPageRangeMessages() {
  static const PageRangeMessages messages = {
      "For a page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-page "
      "<page>\".\n",
      "For a Page range use \"-pages <minPage>-<maxPage>\".\nfor a single page use \"-page "
      "<page>\".\n",
      standardError};
  return messages;
}

PageRangeStatus parsePageRange(const char *text, PageRange &range) {
  range = PageRange();
  if (!text) return PageRangeStatus::kOk;
  size_t length = std::strlen(text);
  if (!std::strchr(text, '-')) {
    const char *p = text;
    int page = 0;
    if (!readInteger(p, page)) return PageRangeStatus::kBadPlainForm;
    // "5" selects the single page 5 as both ends.
    range.first = range.last = page;
    return PageRangeStatus::kOk;
  }

  const char *p = text;
  int first = 0;
  int last = 0;
  // "5-6" reads 5, steps over the dash and reads 6. "-6" is read whole as the number -6 with no
  // dash after it, so it falls to the branch below; the range is assigned after the full match, so
  // that -6 never reaches it.
  if (readInteger(p, first) && *p == '-' && (++p, readInteger(p, last))) {
    range.first = first;
    range.last = last;
  } else {
    // A text of neither shape below (such as "3-x") selects every page.
    if (text[0] == '-') {
      const char *rest = text + 1;
      if (!readInteger(rest, last)) return PageRangeStatus::kBadDashForm;
      range.last = last;
    }
    // The index is valid because a text that gets here holds at least one dash.
    if (text[length - 1] == '-') {
      const char *start = text;
      if (!readInteger(start, first) || *start != '-') return PageRangeStatus::kBadDashForm;
      range.first = first;
    }
  }
  // An open end is exempt: "5-" gives first 5 and last -1, which would otherwise count as
  // reversed.
  if (range.last != -1 && range.last < range.first) return PageRangeStatus::kReversed;
  return PageRangeStatus::kOk;
}

const char *pageRangeMessage(PageRangeStatus status, const PageRangeMessages &messages) {
  switch (status) {
    case PageRangeStatus::kOk:
      return nullptr;
    case PageRangeStatus::kBadDashForm:
      return messages.badDashForm;
    case PageRangeStatus::kBadPlainForm:
      return messages.badPlainForm;
    case PageRangeStatus::kReversed:
      return kPageRangeReversedMessage;
  }
  return nullptr;
}

PageRange readPageRangeOrExit(const char *text, const PageRangeMessages &messages) {
  PageRange range;
  const char *message = pageRangeMessage(parsePageRange(text, range), messages);
  if (message) {
    FILE *stream = messages.stream();
    std::fputs(message, stream);
    std::fflush(stream);
    std::exit(1);
  }
  return range;
}
