#include "diagram/Regexp.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <utility>

#include "core/VellInterface.h"
#include "diagram/PointerArray.h"

class regexpChar;
using regexpPositions = PointerArray<regexpChar>;

namespace {

// A pattern can make the automaton, and the position sets on the way to it,
// grow exponentially or quadratically in its length.  Compilation gives up
// with the generic parse message once any of these is reached, rather than
// run out of memory or time.  The parser recurses once per group level.
constexpr int kMostGroupLevels = 1000;
constexpr size_t kMostStates = 4096;
constexpr int64_t kMostWork = 40000000;    // entries scanned or stored
constexpr int64_t kMostEntries = 4000000;  // words kept in nodes, sets and lists
// What a node, a state and a transition cost of that, their lists aside.
constexpr int64_t kNodeWords = 32;
constexpr int64_t kStateWords = 16;
constexpr int64_t kTransitionWords = 16;

constexpr int kGenericError = 0;
constexpr int kRangeError = 1;
constexpr int kRepeatError = 2;

// Leaves the compilation; caught in the constructor only.
struct regexpFailure {
  int code;
};

// Case folding uses the POSIX locale's ASCII rules whatever the process
// locale is.
bool isLower(unsigned c) { return c >= 'a' && c <= 'z'; }
unsigned toUpper(unsigned c) { return isLower(c) ? c - ('a' - 'A') : c; }

// Leaves are numbered from one process-wide counter; one expression is
// compiled at a time, so the numbers of one expression are consecutive.
uint64_t nextPosition = 0;

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

// What one compilation shares: the limits, and per-leaf marks that make set
// unions and comparisons linear.
class regexpBuild {
 public:
  regexpBuild() : base_(nextPosition) {}

  void work(int64_t n) {
    work_ += n;
    if (work_ > kMostWork) throw regexpFailure{kGenericError};
  }
  void stored(int64_t n) {
    entries_ += n;
    if (entries_ > kMostEntries) throw regexpFailure{kGenericError};
  }

  // A new leaf's position number.
  uint64_t newPosition() {
    stamps_.push_back(0);
    return ++nextPosition;
  }
  size_t slot(const regexpChar *leaf) const;

  // dst := dst ∪ src, keeping dst's order and appending src's new entries in
  // their order.
  void unite(regexpPositions &dst, const regexpPositions &src) {
    if (src.empty()) return;
    work(dst.count() + src.count());
    uint32_t stamp = nextStamp();
    for (regexpChar *p : dst) stamps_[slot(p)] = stamp;
    int before = dst.count();
    for (regexpChar *p : src) {
      uint32_t &mark = stamps_[slot(p)];
      if (mark == stamp) continue;
      mark = stamp;
      if (!dst.append(p)) throw regexpFailure{kGenericError};
    }
    stored(dst.count() - before);
  }

  void copy(regexpPositions &dst, const regexpPositions &src) {
    work(src.count());
    stored(src.count());
    if (!dst.appendAll(src)) throw regexpFailure{kGenericError};
  }

  // Same members, order aside.  Neither set holds a leaf twice.
  bool sameSet(const regexpPositions &a, const regexpPositions &b) {
    if (a.count() != b.count()) return false;
    work(a.count() + b.count());
    uint32_t stamp = nextStamp();
    for (regexpChar *p : a) stamps_[slot(p)] = stamp;
    for (regexpChar *p : b) {
      if (stamps_[slot(p)] != stamp) return false;
    }
    return true;
  }

  // Independent of the order, so that equal sets hash alike.
  uint64_t hash(const regexpPositions &set) const {
    uint64_t h = 0;
    for (regexpChar *p : set) h += mix(slot(p));
    return h;
  }

 private:
  uint32_t nextStamp() {
    if (++stamp_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      stamp_ = 1;
    }
    return stamp_;
  }

  uint64_t base_;
  int64_t work_ = 0;
  int64_t entries_ = 0;
  std::vector<uint32_t> stamps_;
  uint32_t stamp_ = 0;
};

// A node of the syntax tree.  First and last positions are computed once
// and kept; the builder asks for them as soon as a node is made, so a
// child's sets are always ready and no computation recurses deeply.
class regexp {
 public:
  virtual ~regexp() = default;

  const regexpPositions &firstPositions(regexpBuild &build) {
    if (!firstDone_) {
      computeFirst(build, first_);
      firstDone_ = true;
    }
    return first_;
  }
  const regexpPositions &lastPositions(regexpBuild &build) {
    if (!lastDone_) {
      computeLast(build, last_);
      lastDone_ = true;
    }
    return last_;
  }
  virtual bool nullable() const = 0;
  // Adds this node's own contribution to the follow sets of its positions;
  // the builder calls it for every node of the tree.
  virtual void computeFollow(regexpBuild &build) = 0;

 protected:
  virtual void computeFirst(regexpBuild &build, regexpPositions &first) = 0;
  virtual void computeLast(regexpBuild &build, regexpPositions &last) = 0;

 private:
  regexpPositions first_;
  regexpPositions last_;
  bool firstDone_ = false;
  bool lastDone_ = false;
};

// A leaf: the characters lo..hi.  The range 0..0 is the end marker.
class regexpChar : public regexp {
 public:
  regexpChar(unsigned lo, unsigned hi, uint64_t position) : lo_(lo), hi_(hi), position_(position) {}

  bool nullable() const override { return false; }
  void computeFollow(regexpBuild &) override {}

  unsigned lo() const { return lo_; }
  unsigned hi() const { return hi_; }
  uint64_t position() const { return position_; }
  regexpPositions &follow() { return follow_; }

 protected:
  void computeFirst(regexpBuild &build, regexpPositions &first) override { add(build, first); }
  void computeLast(regexpBuild &build, regexpPositions &last) override { add(build, last); }

 private:
  void add(regexpBuild &build, regexpPositions &set) {
    build.stored(1);
    if (!set.append(this)) throw regexpFailure{kGenericError};
  }

  unsigned lo_;
  unsigned hi_;
  uint64_t position_;
  regexpPositions follow_;
};

size_t regexpBuild::slot(const regexpChar *leaf) const {
  return static_cast<size_t>(leaf->position() - base_ - 1);
}

class regexpConcat : public regexp {
 public:
  regexpConcat(regexp *left, regexp *right)
      : left_(left), right_(right), nullable_(left->nullable() && right->nullable()) {}

  bool nullable() const override { return nullable_; }
  void computeFollow(regexpBuild &build) override {
    const regexpPositions &first = right_->firstPositions(build);
    for (regexpChar *p : left_->lastPositions(build)) build.unite(p->follow(), first);
  }

 protected:
  void computeFirst(regexpBuild &build, regexpPositions &first) override {
    build.copy(first, left_->firstPositions(build));
    if (left_->nullable()) build.unite(first, right_->firstPositions(build));
  }
  void computeLast(regexpBuild &build, regexpPositions &last) override {
    build.copy(last, right_->lastPositions(build));
    if (right_->nullable()) build.unite(last, left_->lastPositions(build));
  }

 private:
  regexp *left_;
  regexp *right_;
  bool nullable_;
};

class regexpOr : public regexp {
 public:
  regexpOr(regexp *left, regexp *right)
      : left_(left), right_(right), nullable_(left->nullable() || right->nullable()) {}

  bool nullable() const override { return nullable_; }
  void computeFollow(regexpBuild &) override {}

 protected:
  void computeFirst(regexpBuild &build, regexpPositions &first) override {
    build.copy(first, left_->firstPositions(build));
    build.unite(first, right_->firstPositions(build));
  }
  void computeLast(regexpBuild &build, regexpPositions &last) override {
    build.copy(last, left_->lastPositions(build));
    build.unite(last, right_->lastPositions(build));
  }

 private:
  regexp *left_;
  regexp *right_;
  bool nullable_;
};

// The operator is '*', '+' or '?'.
class regexpRepeat : public regexp {
 public:
  regexpRepeat(regexp *child, char op)
      : child_(child), op_(op), nullable_(op != '+' || child->nullable()) {}

  bool nullable() const override { return nullable_; }
  void computeFollow(regexpBuild &build) override {
    if (op_ == '?') return;
    const regexpPositions &first = child_->firstPositions(build);
    for (regexpChar *p : child_->lastPositions(build)) build.unite(p->follow(), first);
  }

 protected:
  void computeFirst(regexpBuild &build, regexpPositions &first) override {
    build.copy(first, child_->firstPositions(build));
  }
  void computeLast(regexpBuild &build, regexpPositions &last) override {
    build.copy(last, child_->lastPositions(build));
  }

 private:
  regexp *child_;
  char op_;
  bool nullable_;
};

struct regexpTransition {
  unsigned lo;
  unsigned hi;
  regexpPositions positions;  // the leaves reached on lo..hi
  regexpState *target = nullptr;
};

struct regexpState {
  regexpPositions positions;
  uint64_t hash = 0;
  // Kept disjoint, so at most one range holds a character.
  std::vector<std::unique_ptr<regexpTransition>> transitions;
  bool accepting = false;
};

namespace {

bool isRepeat(unsigned char c) { return c == '*' || c == '+' || c == '?'; }

// Recursive descent over the text; every error leaves by regexpFailure.
class regexpParser {
 public:
  regexpParser(std::string_view text, bool exact, regexpBuild &build,
               std::vector<std::unique_ptr<regexp>> &nodes)
      : text_(text), exact_(exact), build_(build), nodes_(nodes) {}

  // The whole expression; null when it is empty.  Text after a ")" that
  // closes no group is ignored.
  regexp *parse() { return alternation(0); }

  regexpChar *leaf(unsigned lo, unsigned hi) {
    return make<regexpChar>(lo, hi, build_.newPosition());
  }
  template <typename Node, typename... Args>
  Node *make(Args &&...args) {
    build_.work(1);
    build_.stored(kNodeWords);
    nodes_.push_back(std::make_unique<Node>(std::forward<Args>(args)...));
    Node *node = static_cast<Node *>(nodes_.back().get());
    node->firstPositions(build_);
    node->lastPositions(build_);
    return node;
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
        x = make<regexpRepeat>(x, static_cast<char>(peek()));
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
  regexpBuild &build_;
  std::vector<std::unique_ptr<regexp>> &nodes_;
};

// Adds the leaf's range to the state's transitions, keeping them disjoint:
// an overlapped transition is split into the parts before, inside and after
// the overlap, the inside part gaining the leaf, and the parts of the range
// that no transition covered become transitions of their own.
void addRange(regexpBuild &build, regexpState &state, regexpChar *leaf) {
  unsigned lo = leaf->lo();
  unsigned hi = leaf->hi();
  std::vector<std::pair<unsigned, unsigned>> covered;
  auto &transitions = state.transitions;
  auto split = [&](unsigned from, unsigned to, const regexpPositions &positions) {
    auto part = std::make_unique<regexpTransition>();
    part->lo = from;
    part->hi = to;
    build.copy(part->positions, positions);
    build.stored(kTransitionWords);
    transitions.push_back(std::move(part));
  };
  for (size_t k = 0, n = transitions.size(); k < n; ++k) {
    regexpTransition *t = transitions[k].get();
    build.work(1);
    if (t->hi < lo || t->lo > hi) continue;
    unsigned inLo = std::max(lo, t->lo);
    unsigned inHi = std::min(hi, t->hi);
    if (t->lo < inLo) split(t->lo, inLo - 1, t->positions);
    if (t->hi > inHi) split(inHi + 1, t->hi, t->positions);
    t->lo = inLo;
    t->hi = inHi;
    build.stored(1);
    if (!t->positions.append(leaf)) throw regexpFailure{kGenericError};
    covered.emplace_back(inLo, inHi);
  }
  std::sort(covered.begin(), covered.end());
  regexpPositions alone;
  if (!alone.append(leaf)) throw regexpFailure{kGenericError};
  unsigned from = lo;
  for (const auto &[inLo, inHi] : covered) {
    if (inLo > from) split(from, inLo - 1, alone);
    from = inHi + 1;
  }
  if (from <= hi) split(from, hi, alone);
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
    regexpBuild build;
    regexpParser parser(text, exact_, build, nodes_);
    regexp *root = parser.parse();
    regexpChar *endMarker = parser.leaf(0, 0);
    if (root == nullptr) {
      root = endMarker;
    } else {
      root = parser.make<regexpConcat>(root, endMarker);
    }
    for (auto &node : nodes_) node->computeFollow(build);

    std::unordered_multimap<uint64_t, regexpState *> byHash;
    auto stateFor = [&](regexpPositions &positions) {
      uint64_t hash = build.hash(positions);
      auto [from, to] = byHash.equal_range(hash);
      for (auto it = from; it != to; ++it) {
        if (build.sameSet(it->second->positions, positions)) return it->second;
      }
      if (states_.size() >= kMostStates) throw regexpFailure{kGenericError};
      build.stored(kStateWords);
      auto state = std::make_unique<regexpState>();
      state->positions = std::move(positions);
      state->hash = hash;
      states_.push_back(std::move(state));
      byHash.emplace(hash, states_.back().get());
      return states_.back().get();
    };

    regexpPositions startSet;
    build.copy(startSet, root->firstPositions(build));
    stateFor(startSet);
    // New states are appended while the loop runs; each is handled once.
    for (size_t i = 0; i < states_.size(); ++i) {
      regexpState *state = states_[i].get();
      for (regexpChar *leaf : state->positions) addRange(build, *state, leaf);
      for (auto &t : state->transitions) {
        if (t->lo == 0) continue;  // the end marker leads nowhere
        regexpPositions target;
        for (regexpChar *leaf : t->positions) build.unite(target, leaf->follow());
        t->target = stateFor(target);
      }
    }
    for (auto &state : states_) {
      auto &transitions = state->transitions;
      auto end = std::remove_if(transitions.begin(), transitions.end(),
                                [](const auto &t) { return t->lo == 0; });
      state->accepting = end != transitions.end();
      transitions.erase(end, transitions.end());
    }
    start_ = states_.front().get();
    errorCode_ = 0;
    return;
  } catch (const regexpFailure &failure) {
    errorCode_ = failure.code;
  } catch (const std::exception &) {
    errorCode_ = kGenericError;
  }
  start_ = nullptr;
  states_.clear();
  nodes_.clear();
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

bool regularExpression::match(std::string_view text) const {
  if (start_ == nullptr || text.empty()) return false;
  const regexpState *state = start_;
  for (char ch : text) {
    unsigned c = static_cast<unsigned char>(ch);
    unsigned folded = toUpper(c);
    bool fold = !exact_ && folded != c;
    const regexpState *next = nullptr;
    for (const auto &t : state->transitions) {
      if ((c >= t->lo && c <= t->hi) || (fold && folded >= t->lo && folded <= t->hi)) {
        next = t->target;
        break;
      }
    }
    if (next == nullptr) return false;
    state = next;
  }
  return state->accepting;
}
