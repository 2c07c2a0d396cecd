// The pattern matching behind find: a wildcard pattern is turned into a
// regular expression, which is compiled once into a deterministic automaton
// (built from the syntax tree by positions) and then matched against whole
// names.
//
// Syntax: "|" alternation, "(" ")" groups, "." any character but newline,
// "[...]" classes ("^" negates, "a-z" ranges, "]" and "-" literal at the
// start), "\" quotes the next character, "*" "+" "?" repeat the operand
// before them.  A ")" that closes no group ends the expression.  Matching is
// byte-wise; without `exact`, lower-case ASCII letters fold to upper case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/VellErrorReporter.h"

class regexp;
struct regexpState;

// The wildcard pattern in regular-expression syntax: "*" becomes ".*", "?"
// becomes ".", "." a quoted point; "[...]" (a missing "]" supplied) and
// "(...)" (to the matching ")" or the end) are copied unchanged, as is every
// other character.  Null gives an empty text.
std::string wildcardToRegex(const char *pattern);
inline std::string wildcardToRegex(const std::string &pattern) {
  return wildcardToRegex(pattern.c_str());
}

// A compiled regular expression.  The text ends at its first NUL.  An invalid
// expression, or one whose automaton would grow past the engine's limits, is
// reported once through the facade's warning, with the prefix
// "Regular expression: ", and then matches nothing.  Nothing here throws.
class regularExpression {
 public:
  regularExpression(std::string_view text, bool exact);
  // Null reads as an empty expression.
  regularExpression(const char *text, bool exact);
  ~regularExpression();
  regularExpression(const regularExpression &) = delete;
  regularExpression &operator=(const regularExpression &) = delete;

  // True when the whole text matches.  An empty (or null) text never matches,
  // and neither does a text that holds a NUL byte.
  bool match(std::string_view text) const;
  bool match(const char *text) const { return text != nullptr && match(std::string_view(text)); }

  // False when the expression could not be compiled.
  bool isValid() const { return start_ != nullptr; }
  // The reason of the last failure: 1 a range given max to min, 2 a repeat
  // without operand, 0 anything else (also when the expression is valid).
  int errorCode() const { return errorCode_; }
  bool exact() const { return exact_; }
  // Number of automaton states; 0 when invalid.
  int stateCount() const { return static_cast<int>(states_.size()); }

 private:
  void compile(std::string_view text);

  std::vector<std::unique_ptr<regexpState>> states_;
  std::vector<std::unique_ptr<regexp>> nodes_;
  regexpState *start_ = nullptr;
  bool exact_;
  int errorCode_ = 0;
  VellErrorNamedTrace trace_{"Regular expression"};
};
