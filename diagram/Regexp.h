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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/VellErrorReporter.h"
#include "diagram/PointerArray.h"

class regexp;
class regexpChar;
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
// expression (also one whose groups nest more than 1,000 deep) is reported
// once through the facade's warning, with the prefix "Regular expression: ",
// and then matches nothing.  Every other expression matches: its automaton
// is built at once while it is small, and otherwise state by state as texts
// need them, in a cache of fixed size, so that memory stays in proportion to
// the pattern and a match costs at worst the text's length times the
// pattern's.  Nothing here throws.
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
  bool isValid() const { return valid_; }
  // The reason of the last failure: 1 a range given max to min, 2 a repeat
  // without operand, 0 anything else (also when the expression is valid).
  int errorCode() const { return errorCode_; }
  bool exact() const { return exact_; }
  // Number of automaton states built so far: the whole automaton when it
  // was small enough to be built at once; 0 when invalid.
  int stateCount() const { return static_cast<int>(states_.size()); }

 private:
  using Positions = PointerArray<regexpChar>;

  void compile(std::string_view text);
  // The union of the follow sets of the positions of `from` that take the
  // character c; false when none takes it.
  bool advance(const Positions &from, unsigned c, Positions &to) const;
  // The first positions of the nodes flagged in first_, after adding the
  // follow contributions of the positions flagged in last_ when `follow`.
  void spread(bool follow, Positions &to) const;
  // The cached state of the positions (taken over when a new state is made);
  // -3 when they do not fit in the cache, which is flushed to make room
  // only when `mayFlush`.
  int32_t stateFor(Positions &positions, bool mayFlush) const;
  void flush() const;

  std::vector<std::unique_ptr<regexp>> nodes_;  // children before parents
  std::vector<regexpChar *> leaves_;            // in pattern order, the end marker last
  Positions startPositions_;
  std::vector<uint16_t> classOf_;          // each character's transition slot
  std::vector<unsigned char> classFirst_;  // the first character of each slot
  bool valid_ = false;
  bool exact_;
  int errorCode_ = 0;
  // The states built so far; match() adds to them.
  mutable std::vector<std::unique_ptr<regexpState>> states_;
  mutable std::unordered_multimap<uint64_t, int32_t> byHash_;
  mutable size_t cacheWords_ = 0;
  mutable uint64_t flushes_ = 0;
  mutable int32_t start_ = -1;
  // One flag per node for the passes over the tree.
  mutable std::vector<uint8_t> last_;
  mutable std::vector<uint8_t> first_;
  VellErrorNamedTrace trace_{"Regular expression"};
};
