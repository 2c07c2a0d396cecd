#include "diagram/Regexp.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/VellInterface.h"
#include "diagram/PointerArray.h"

using regexpPositions = PointerArray<regexpChar>;

namespace {

// The parser recurses once per group level.
constexpr int kMostGroupLevels = 1000;
// States are built at once while the whole automaton fits in the cache and
// costs at most this many node visits; past that they are built as texts
// reach them.  The cache is flushed when it is full, so that a pattern whose
// automaton is exponential in its length still needs no more memory than
// the pattern and the cache.
constexpr int64_t kMostEagerWork = int64_t(1) << 22;
constexpr size_t kCacheWords = size_t(1) << 20;  // positions and transition slots kept
constexpr size_t kStateWords = 16;               // what a state costs besides those

constexpr int kGenericError = 0;
constexpr int kRangeError = 1;
constexpr int kRepeatError = 2;

// Transition slots that name no state.
constexpr int32_t kUnknown = -1;
constexpr int32_t kDead = -2;
// What stateFor answers for a set that does not fit in the cache.
constexpr int32_t kUncached = -3;

// Leaves the compilation; caught in the constructor only.
struct regexpFailure {
  int code;
};

// Case folding uses the POSIX locale's ASCII rules whatever the process
// locale is.
bool isLower(unsigned c) { return c >= 'a' && c <= 'z'; }
unsigned toUpper(unsigned c) { return isLower(c) ? c - ('a' - 'A') : c; }

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

// A node of the syntax tree.  Position sets are not stored in the nodes: the
// follow sets alone can be quadratic in the pattern.  Instead one pass over
// the tree answers, for a set of matched positions, the union of their
// follow sets, with one flag per node: bottom-up, whether the node's last
// positions hold a matched one; top-down, whether the node's first positions
// belong to the result.  Children always come before their parent in the
// expression's node list, so both passes are loops, however deep the tree.
class regexp {
 public:
  regexp(int id, bool nullable) : id_(id), nullable_(nullable) {}
  virtual ~regexp() = default;

  int id() const { return id_; }
  bool nullable() const { return nullable_; }

  // Bottom-up: sets flags[id] when a matched position (flagged beforehand on
  // the leaves) is among this node's last positions.
  virtual void lastPositions(std::vector<uint8_t> &last) const = 0;
  // Top-down: flags the nodes whose first positions this node adds to the
  // follow sets of the matched positions.
  virtual void computeFollow(const std::vector<uint8_t> &last,
                             std::vector<uint8_t> &first) const = 0;
  // Top-down: when this node's first positions are wanted, wants them from
  // the children that give them.
  virtual void firstPositions(std::vector<uint8_t> &first) const = 0;

 protected:
  int id_;
  bool nullable_;
};

// A leaf: the characters lo..hi.  The range 0..0 is the end marker.
class regexpChar : public regexp {
 public:
  regexpChar(int id, unsigned lo, unsigned hi, int index)
      : regexp(id, false), lo_(lo), hi_(hi), index_(index) {}

  void lastPositions(std::vector<uint8_t> &) const override {}
  void computeFollow(const std::vector<uint8_t> &, std::vector<uint8_t> &) const override {}
  void firstPositions(std::vector<uint8_t> &) const override {}

  unsigned lo() const { return lo_; }
  unsigned hi() const { return hi_; }
  bool takes(unsigned c) const { return c >= lo_ && c <= hi_; }
  // The leaf's place among the expression's leaves, in pattern order.
  int index() const { return index_; }

 private:
  unsigned lo_;
  unsigned hi_;
  int index_;
};

class regexpConcat : public regexp {
 public:
  regexpConcat(int id, regexp *left, regexp *right)
      : regexp(id, left->nullable() && right->nullable()), left_(left), right_(right) {}

  void lastPositions(std::vector<uint8_t> &last) const override {
    last[id()] = last[right_->id()] || (right_->nullable() && last[left_->id()]);
  }
  void computeFollow(const std::vector<uint8_t> &last, std::vector<uint8_t> &first) const override {
    if (last[left_->id()]) first[right_->id()] = 1;
  }
  void firstPositions(std::vector<uint8_t> &first) const override {
    if (!first[id()]) return;
    first[left_->id()] = 1;
    if (left_->nullable()) first[right_->id()] = 1;
  }

 private:
  regexp *left_;
  regexp *right_;
};

class regexpOr : public regexp {
 public:
  regexpOr(int id, regexp *left, regexp *right)
      : regexp(id, left->nullable() || right->nullable()), left_(left), right_(right) {}

  void lastPositions(std::vector<uint8_t> &last) const override {
    last[id()] = last[left_->id()] || last[right_->id()];
  }
  void computeFollow(const std::vector<uint8_t> &, std::vector<uint8_t> &) const override {}
  void firstPositions(std::vector<uint8_t> &first) const override {
    if (!first[id()]) return;
    first[left_->id()] = 1;
    first[right_->id()] = 1;
  }

 private:
  regexp *left_;
  regexp *right_;
};

// The operator is '*', '+' or '?'.
class regexpRepeat : public regexp {
 public:
  regexpRepeat(int id, regexp *child, char op)
      : regexp(id, op != '+' || child->nullable()), child_(child), op_(op) {}

  // A repeat applied to this one.  Repeating a repeat gives the same first,
  // last and follow sets as one repeat that loops when either loops and may
  // be left out when either may, so a run of operators costs one node.
  void repeatAgain(char op) {
    bool loops = op_ != '?' || op != '?';
    bool optional = op_ != '+' || op != '+';
    op_ = loops ? (optional ? '*' : '+') : '?';
    nullable_ = op_ != '+' || child_->nullable();
  }

  void lastPositions(std::vector<uint8_t> &last) const override { last[id()] = last[child_->id()]; }
  void computeFollow(const std::vector<uint8_t> &last, std::vector<uint8_t> &first) const override {
    if (op_ != '?' && last[child_->id()]) first[child_->id()] = 1;
  }
  void firstPositions(std::vector<uint8_t> &first) const override {
    if (first[id()]) first[child_->id()] = 1;
  }

 private:
  regexp *child_;
  char op_;
};

// A state of the automaton: its positions, in pattern order, and its
// transitions, one slot per class of characters that every leaf takes alike.
struct regexpState {
  regexpPositions positions;
  std::vector<int32_t> next;  // a state's index, kUnknown or kDead
  bool accepting = false;
};

namespace {

bool isRepeat(unsigned char c) { return c == '*' || c == '+' || c == '?'; }

// Recursive descent over the text; every error leaves by regexpFailure.
class regexpParser {
 public:
  regexpParser(std::string_view text, bool exact, std::vector<std::unique_ptr<regexp>> &nodes,
               std::vector<regexpChar *> &leaves)
      : text_(text), exact_(exact), nodes_(nodes), leaves_(leaves) {}

  // The whole expression; null when it is empty.  Text after a ")" that
  // closes no group is ignored.
  regexp *parse() { return alternation(0); }

  regexpChar *leaf(unsigned lo, unsigned hi) {
    regexpChar *leaf = make<regexpChar>(lo, hi, static_cast<int>(leaves_.size()));
    leaves_.push_back(leaf);
    return leaf;
  }
  // Nodes are made after their children, which keeps the list in the order
  // that the passes over the tree need.
  template <typename Node, typename... Args>
  Node *make(Args &&...args) {
    int id = static_cast<int>(nodes_.size());
    nodes_.push_back(std::make_unique<Node>(id, std::forward<Args>(args)...));
    return static_cast<Node *>(nodes_.back().get());
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  regexp *alternation(int level) {
    if (level > kMostGroupLevels) throw regexpFailure{kGenericError};
    regexp *e = concatenation(level);
    while (!atEnd() && peek() == '|') {
      ++pos_;
      regexp *next = concatenation(level);
      // The tree has no empty node: an empty alternative cannot be built.
      if (e == nullptr || next == nullptr) throw regexpFailure{kGenericError};
      e = make<regexpOr>(e, next);
    }
    return e;
  }

  regexp *concatenation(int level) {
    regexp *e = nullptr;
    while (!atEnd()) {
      unsigned char c = peek();
      if (c == '|' || c == ')') break;
      if (isRepeat(c)) throw regexpFailure{kRepeatError};
      regexp *x = operand(level);
      if (x == nullptr) continue;  // a backslash at the very end
      while (!atEnd() && isRepeat(peek())) {
        char op = static_cast<char>(peek());
        if (auto *repeat = dynamic_cast<regexpRepeat *>(x)) {
          repeat->repeatAgain(op);
        } else {
          x = make<regexpRepeat>(x, op);
        }
        ++pos_;
      }
      e = e ? make<regexpConcat>(e, x) : x;
    }
    return e;
  }

  regexp *operand(int level) {
    unsigned char c = peek();
    ++pos_;
    switch (c) {
      case '(': {
        regexp *e = alternation(level + 1);
        if (atEnd() || peek() != ')' || e == nullptr) throw regexpFailure{kGenericError};
        ++pos_;
        return e;
      }
      case '.': {
        std::bitset<256> any;
        for (unsigned k = 1; k < 256; ++k) any.set(k);
        any.reset('\n');
        return ranges(any);
      }
      case '[':
        return charClass();
      case '\\':
        if (atEnd()) return nullptr;
        c = peek();
        ++pos_;
        return literal(c);
      default:
        return literal(c);
    }
  }

  regexp *literal(unsigned c) {
    if (!exact_) c = toUpper(c);
    return leaf(c, c);
  }

  regexp *charClass() {
    std::bitset<256> members;
    bool negate = false;
    if (!atEnd() && peek() == '^') {
      negate = true;
      ++pos_;
    }
    if (!atEnd() && peek() == ']') {
      members.set(']');
      ++pos_;
    }
    if (!atEnd() && peek() == '-') {
      members.set('-');
      ++pos_;
    }
    for (;;) {
      if (atEnd()) throw regexpFailure{kGenericError};
      unsigned lo = peek();
      if (lo == ']') {
        ++pos_;
        break;
      }
      // A "-" just before the closing "]" is a member, not a range.
      if (pos_ + 2 < text_.size() && text_[pos_ + 1] == '-' && text_[pos_ + 2] != ']') {
        unsigned hi = static_cast<unsigned char>(text_[pos_ + 2]);
        if (hi < lo) throw regexpFailure{kRangeError};
        for (unsigned k = lo; k <= hi; ++k) members.set(k);
        pos_ += 3;
      } else {
        members.set(lo);
        ++pos_;
      }
    }
    if (negate) {
      // Folding the complement would bring back the upper case of every
      // lower-case letter listed: under folding a negated class leaves out
      // both cases of each letter it names.
      if (!exact_) {
        for (unsigned k = 'a'; k <= 'z'; ++k) {
          unsigned upper = toUpper(k);
          if (members.test(k) || members.test(upper)) {
            members.set(k);
            members.set(upper);
          }
        }
      }
      members.flip();
      members.reset(0);
    }
    return ranges(members);
  }

  // An alternation of the runs of neighbouring members, folded first unless
  // exact.
  regexp *ranges(std::bitset<256> members) {
    if (!exact_) {
      for (unsigned k = 'a'; k <= 'z'; ++k) {
        if (members.test(k)) {
          members.reset(k);
          members.set(toUpper(k));
        }
      }
    }
    regexp *e = nullptr;
    for (unsigned k = 1; k < 256;) {
      if (!members.test(k)) {
        ++k;
        continue;
      }
      unsigned hi = k;
      while (hi + 1 < 256 && members.test(hi + 1)) ++hi;
      regexp *range = leaf(k, hi);
      e = e ? make<regexpOr>(e, range) : range;
      k = hi + 1;
    }
    // A class that holds no character: the tree cannot express it.
    if (e == nullptr) throw regexpFailure{kGenericError};
    return e;
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool exact_;
  std::vector<std::unique_ptr<regexp>> &nodes_;
  std::vector<regexpChar *> &leaves_;
};

void appendOrThrow(regexpPositions &set, regexpChar *leaf) {
  if (!set.append(leaf)) throw std::bad_alloc();
}

}  // namespace

std::string wildcardToRegex(const char *pattern) {
  std::string regex;
  if (pattern == nullptr) return regex;
  size_t length = std::strlen(pattern);
  regex.reserve(2 * length);
  for (size_t i = 0; i < length;) {
    char c = pattern[i];
    if (c == '*') {
      regex += ".*";
      ++i;
    } else if (c == '?') {
      regex += '.';
      ++i;
    } else if (c == '.') {
      regex += "\\.";
      ++i;
    } else if (c == '[') {
      size_t close = i + 1;
      while (close < length && pattern[close] != ']') ++close;
      regex.append(pattern + i, close - i);
      regex += ']';
      i = close < length ? close + 1 : close;
    } else if (c == '(') {
      size_t end = i;
      int open = 0;
      do {
        if (pattern[end] == '(') {
          ++open;
        } else if (pattern[end] == ')') {
          --open;
        }
        ++end;
      } while (end < length && open > 0);
      regex.append(pattern + i, end - i);
      i = end;
    } else {
      regex += c;
      ++i;
    }
  }
  return regex;
}

regularExpression::regularExpression(std::string_view text, bool exact) : exact_(exact) {
  compile(text.substr(0, text.find('\0')));
}

regularExpression::regularExpression(const char *text, bool exact) : exact_(exact) {
  compile(text ? std::string_view(text) : std::string_view());
}

regularExpression::~regularExpression() = default;

void regularExpression::compile(std::string_view text) {
  VellTraceScope scope(&trace_);
  try {
    regexpParser parser(text, exact_, nodes_, leaves_);
    regexp *root = parser.parse();
    regexpChar *endMarker = parser.leaf(0, 0);
    root = root ? static_cast<regexp *>(parser.make<regexpConcat>(root, endMarker)) : endMarker;
    last_.assign(nodes_.size(), 0);
    first_.assign(nodes_.size(), 0);

    // Characters that every leaf takes alike share one transition slot.
    // Under folding no leaf takes a lower-case letter, which match() reads
    // in upper case.
    std::bitset<257> bounds;
    for (const regexpChar *leaf : leaves_) {
      bounds.set(leaf->lo());
      bounds.set(leaf->hi() + 1);
    }
    classOf_.assign(256, 0);
    classFirst_.clear();
    for (unsigned c = 0; c < 256; ++c) {
      if (bounds.test(c)) classFirst_.push_back(static_cast<unsigned char>(c));
      classOf_[c] = static_cast<uint16_t>(classFirst_.size() - 1);
    }

    first_[root->id()] = 1;
    spread(false, startPositions_);
    valid_ = true;
    errorCode_ = 0;

    // The whole automaton at once while it stays small, as the states are
    // discovered; a state left unfinished is finished when a text needs it.
    regexpPositions start = startPositions_;
    start_ = stateFor(start, false);
    int64_t work = 0;
    const int64_t pass = static_cast<int64_t>(nodes_.size());
    for (size_t i = 0; start_ >= 0 && i < states_.size(); ++i) {
      for (size_t k = 1; k < classFirst_.size(); ++k) {
        regexpState &state = *states_[i];
        work += state.positions.count();
        if (work > kMostEagerWork) return;
        regexpPositions to;
        if (!advance(state.positions, classFirst_[k], to)) {
          state.next[k] = kDead;
          continue;
        }
        work += pass;
        int32_t target = stateFor(to, false);
        if (target < 0) return;
        states_[i]->next[k] = target;
      }
    }
    return;
  } catch (const regexpFailure &failure) {
    errorCode_ = failure.code;
  } catch (const std::exception &) {
    errorCode_ = kGenericError;
  }
  valid_ = false;
  flush();
  nodes_.clear();
  leaves_.clear();
  startPositions_.clear();
  switch (errorCode_) {
    case kRangeError:
      VELL.warning("%s", "Sorry but a range (such as a-z) must be min to max.\n");
      break;
    case kRepeatError:
      VELL.warning("%s", "Sorry but '*' '+' and '?' must follow a regular expression\n");
      break;
    default:
      VELL.warning("%s", "Sorry but I was unable to parse your regular expression\n");
      break;
  }
}

void regularExpression::spread(bool follow, regexpPositions &to) const {
  for (size_t i = nodes_.size(); i-- > 0;) {
    if (follow) nodes_[i]->computeFollow(last_, first_);
    nodes_[i]->firstPositions(first_);
  }
  to.clear();
  for (regexpChar *leaf : leaves_) {
    if (first_[leaf->id()]) appendOrThrow(to, leaf);
  }
}

bool regularExpression::advance(const regexpPositions &from, unsigned c,
                                regexpPositions &to) const {
  bool taken = false;
  for (const regexpChar *leaf : from) {
    if (leaf->takes(c)) taken = true;
  }
  if (!taken) return false;
  std::fill(last_.begin(), last_.end(), 0);
  for (const regexpChar *leaf : from) {
    if (leaf->takes(c)) last_[leaf->id()] = 1;
  }
  for (const auto &node : nodes_) node->lastPositions(last_);
  std::fill(first_.begin(), first_.end(), 0);
  spread(true, to);
  return true;
}

int32_t regularExpression::stateFor(regexpPositions &positions, bool mayFlush) const {
  uint64_t hash = 0;
  for (const regexpChar *leaf : positions) hash = mix(hash ^ static_cast<uint64_t>(leaf->index()));
  auto [from, to] = byHash_.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    const regexpPositions &known = states_[static_cast<size_t>(it->second)]->positions;
    // Both sets are in pattern order, so equal sets are equal lists.
    if (known.count() == positions.count() &&
        std::equal(known.begin(), known.end(), positions.begin()))
      return it->second;
  }
  size_t words = static_cast<size_t>(positions.count()) + classFirst_.size() + kStateWords;
  if (words > kCacheWords) return kUncached;
  if (cacheWords_ + words > kCacheWords) {
    if (!mayFlush) return kUncached;
    flush();
  }
  auto state = std::make_unique<regexpState>();
  // The end marker is the last leaf: a set that holds it ends with it.
  state->accepting = !positions.empty() && positions.at(positions.count() - 1) == leaves_.back();
  state->positions = std::move(positions);
  state->next.assign(classFirst_.size(), kUnknown);
  // No text character is the end marker's.
  state->next[0] = kDead;
  int32_t index = static_cast<int32_t>(states_.size());
  states_.push_back(std::move(state));
  byHash_.emplace(hash, index);
  cacheWords_ += words;
  return index;
}

void regularExpression::flush() const {
  states_.clear();
  byHash_.clear();
  cacheWords_ = 0;
  start_ = kUnknown;
  ++flushes_;
}

bool regularExpression::match(std::string_view text) const {
  if (!valid_ || text.empty()) return false;
  try {
    regexpPositions positions;  // the current state's while it is not in the cache
    if (start_ == kUnknown) {
      regexpPositions start = startPositions_;
      start_ = stateFor(start, true);
    }
    int32_t state = start_;
    if (state == kUncached) positions = startPositions_;
    for (char ch : text) {
      unsigned c = static_cast<unsigned char>(ch);
      if (c == 0) return false;
      if (!exact_) c = toUpper(c);
      size_t k = classOf_[c];
      regexpPositions to;
      if (state >= 0) {
        int32_t next = states_[static_cast<size_t>(state)]->next[k];
        if (next == kDead) return false;
        if (next >= 0) {
          state = next;
          continue;
        }
        if (!advance(states_[static_cast<size_t>(state)]->positions, classFirst_[k], to)) {
          states_[static_cast<size_t>(state)]->next[k] = kDead;
          return false;
        }
        uint64_t flushes = flushes_;
        int32_t target = stateFor(to, true);
        // A flush took the state that the transition would be kept in.
        if (target >= 0 && flushes == flushes_)
          states_[static_cast<size_t>(state)]->next[k] = target;
        state = target;
      } else {
        if (!advance(positions, classFirst_[k], to)) return false;
        state = stateFor(to, true);
      }
      if (state == kUncached) positions = std::move(to);
    }
    if (state >= 0) return states_[static_cast<size_t>(state)]->accepting;
    return !positions.empty() && positions.at(positions.count() - 1) == leaves_.back();
  } catch (const std::exception &) {
    return false;
  }
}
