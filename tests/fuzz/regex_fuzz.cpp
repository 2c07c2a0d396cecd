// Compiles arbitrary bytes as a regular expression and matches it against
// arbitrary text: nothing may crash, hang, leak or grow without bound.  The
// input is the pattern, a NUL, then the subject; the first byte's low bit
// picks exact matching, and the pattern is also tried as a wildcard.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/Regexp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Thousands of refusals per second would drown the fuzzer's own output.
  static const bool silenced = [] {
    VELL.errorReporter()->setReportLevel(5);
    return true;
  }();
  (void)silenced;
  std::string_view input(reinterpret_cast<const char *>(data), size);
  bool exact = size > 0 && (data[0] & 1) != 0;
  size_t split = input.find('\0');
  std::string_view pattern = input.substr(0, split);
  std::string_view subject =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  regularExpression expression(pattern, exact);
  expression.match(subject);
  expression.match(pattern);

  regularExpression wildcard(wildcardToRegex(std::string(pattern)), exact);
  wildcard.match(subject);
  wildcard.match(pattern);
  return 0;
}
