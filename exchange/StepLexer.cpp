/*
 * Turns the text of an ISO 10303-21 exchange file, from a stream or from memory, into tokens.
 * After open(), next() delivers one token at a time through readToken() and scan(), which picks a
 * scanner by the first character; kind_, text_, integer_, real_, ioref_ and depth_ describe the
 * current token and are overwritten by the one after it. record() reads ahead and has next()
 * replay what it read. Instance names map to shared entries, found through a vector indexed by
 * number or a hash table for outlying numbers. finish() reports unresolved references and counted
 * irregularities, then frees those entries.
 */
#include "exchange/StepLexer.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <new>

namespace {

// These tests take an int so that EOF, being negative, fails every one of them and can be passed
// in straight from get(). As plain ranges they do not depend on the locale either.
bool isPrintable(int c) { return c >= 0x20 && c <= 0x7e; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isLetter(int c) { return isUpper(c) || isLower(c); }
bool isHexDigit(int c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// The argument must have passed isHexDigit(). Lower-case letters lie above the upper-case ones, so
// one comparison separates them: 'E' gives 69 - 65 + 10 = 14.
int hexValue(int c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}
// White space ends keywords and numbers rather than being skipped inside
// them: otherwise a keyword at the end of a line would run into the next.
bool isWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The input is read in blocks of this size from a stream.
constexpr size_t kBlockSize = 64 * 1024;

// Numbers below this always index the instance vector; a larger one does
// when it is not far beyond the count of names seen so far.
constexpr size_t kDenseFloor = 1 << 16;

// Characters that continue a keyword as it is stored (upper-case letters,
// digits, "_"); anything else leaves the fast path.
struct KeywordChars {
  // Lower-case letters and the hyphen are left out on purpose: scanKeyword() has to convert the
  // first and take note of the second, which a bulk copy would miss.
  bool table[256] = {};
  constexpr KeywordChars() {
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    table[int('_')] = true;
  }
};
constexpr KeywordChars kKeywordChars;

// Up to eight bytes of a text as one number, the first byte lowest.
constexpr uint64_t packed(const char *text, size_t n) {
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) value |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
  return value;
}

// The kind of a reserved keyword of its own kind, 0 for any other keyword.
// The length picks the candidates and whole words are compared as numbers.
// FILE_DESCRIPTION, FILE_NAME, FILE_SCHEMA, STEP and ENDSTEP are reserved
// too, but as plain keywords: without hyphens they are what any other
// keyword without hyphens is, so they need no entry.
int reservedKind(const std::string &text) {
  const char *t = text.data();
  switch (text.size()) {
    case 4:
      return packed(t, 4) == packed("DATA", 4) ? StepLexer::kData : 0;
    case 6: {
      uint64_t word = packed(t, 6);
      if (word == packed("HEADER", 6)) return StepLexer::kHeader;
      if (word == packed("ENDSEC", 6)) return StepLexer::kEndSec;
      return 0;
    }
    case 8:
      return packed(t, 8) == packed("ENDSCOPE", 8) ? StepLexer::kEndScope : 0;
    case 12:
      return packed(t, 8) == packed("ISO-1030", 8) && packed(t + 8, 4) == packed("3-21", 4)
                 ? StepLexer::kIso
                 : 0;
    case 16:
      return packed(t, 8) == packed("END-ISO-", 8) && packed(t + 8, 8) == packed("10303-21", 8)
                 ? StepLexer::kEndIso
                 : 0;
    default:
      return 0;
  }
}

// Reals are read in the "C" locale whatever the process uses; the X toolkit
// may have set one with a decimal comma.
locale_t cLocale() {
  // Created once, at the first call. newlocale() can fail and leave a null locale, which is why
  // scanNumber() tests the result before it hands it to strtod_l().
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

StepLexer::StepLexer() = default;

StepLexer::~StepLexer() { freeInstances(); }

// Puts everything back to the state before the first token, including the counters that finish()
// reports. The current kind is then end of file, so next() or record() has to be called before
// expect() or one of the skip methods has a token to work on.
void StepLexer::reset() {
  freeInstances();
  pushed_.clear();
  text_.clear();
  text_.reserve(2048);
  recorded_.clear();
  playback_ = 0;
  playing_ = false;
  ungot_ = false;
  kind_ = kEndOfFile;
  liveLine_ = 1;
  liveDepth_ = 0;
  depth_ = 0;
  integer_ = 0;
  real_ = 0;
  ioref_ = nullptr;
  lowerExponents_ = lowerKeywords_ = tabs_ = controls_ = nonAscii_ = outsideLatin1_ = 0;
  trace_.setLine(1);
}

void StepLexer::open(FILE *stream) {
  reset();
  stream_ = stream;
  // The block is kept from one open() to the next and sized only once. Without a stream all four
  // pointers are equal, so the input reads as empty.
  if (stream_ && block_.size() != kBlockSize) block_.resize(kBlockSize);
  begin_ = cur_ = end_ = limit_ = block_.data();
}

void StepLexer::open(const char *data, size_t size) {
  reset();
  stream_ = nullptr;
  // The bytes are not copied: the caller's buffer has to stay in place until reading is done. A
  // null pointer counts as empty input whatever size says.
  begin_ = cur_ = reinterpret_cast<const unsigned char *>(data);
  end_ = limit_ = data ? begin_ + size : begin_;
}

void StepLexer::freeInstances() {
  instances_.clear();
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<DenseSlot>().swap(dense_);
  std::vector<vell_ioref *>().swap(sparse_);
  sparseCount_ = 0;
  sparseBits_ = 0;
  ioref_ = nullptr;
  // Recorded tokens point into the entries just destroyed, so their pointers are cleared as well;
  // a later replay would otherwise hand out dangling ones.
  for (SavedToken &token : recorded_) token.ioref = nullptr;
}

namespace {

// Multiplies modulo 2^32 and keeps the top bits as the slot: number 1 with 10 bits lands in slot
// 632. bits has to be at least 1, since a shift by 32 is undefined; findInstance() therefore
// returns early while the table is empty.
size_t sparseSlot(int32_t number, int bits) {
  return size_t((static_cast<uint32_t>(number) * 0x9E3779B1u) >> (32 - bits));
}

}  // namespace

vell_ioref *StepLexer::findInstance(int32_t number) const {
  // An empty dense slot does not prove that the number is unknown. It may have gone to the sparse
  // table while the vector was still too short for it, and it stays there when the vector grows
  // past it, so the search goes on below.
  if (number >= 0 && static_cast<size_t>(number) < dense_.size()) {
    if (vell_ioref *ref = dense_[static_cast<size_t>(number)].ref) return ref;
  }
  if (sparseCount_ == 0) return nullptr;
  size_t mask = sparse_.size() - 1;
  // Linear probing with wrap-around. The loop ends because insertSparse() keeps at least half of
  // the slots null, and nothing is ever removed singly, so a null slot means that the number is
  // absent.
  for (size_t i = sparseSlot(number, sparseBits_);; i = (i + 1) & mask) {
    vell_ioref *ref = sparse_[i];
    if (!ref || ref->number() == number) return ref;
  }
}

void StepLexer::insertSparse(vell_ioref *ref) {
  // Grows before the table would be more than half full: it starts with 1024 slots, takes 512
  // entries and doubles to 2048 for the 513th. The mask arithmetic needs a size that is a power of
  // two.
  if ((sparseCount_ + 1) * 2 > sparse_.size()) {
    std::vector<vell_ioref *> old;
    old.swap(sparse_);
    sparseBits_ = sparseBits_ ? sparseBits_ + 1 : 10;
    sparse_.assign(size_t(1) << sparseBits_, nullptr);
    // Reset because the recursive calls below count each entry again. They cannot trigger another
    // growth, as the new table has twice the slots of the old one.
    sparseCount_ = 0;
    for (vell_ioref *entry : old) {
      if (entry) insertSparse(entry);
    }
  }
  size_t mask = sparse_.size() - 1;
  size_t i = sparseSlot(ref->number(), sparseBits_);
  while (sparse_[i]) i = (i + 1) & mask;
  sparse_[i] = ref;
  ++sparseCount_;
}

// The entry of `number` (not negative), made when the file names it first.
vell_ioref *StepLexer::instance(int32_t number) {
  if (vell_ioref *ref = findInstance(number)) return ref;
  // The address of the new element is kept in the tables, in ioref_ and in recorded tokens, so
  // instances_ has to be a container whose emplace_back() does not move existing elements.
  instances_.emplace_back(number);
  vell_ioref *ref = &instances_.back();
  size_t index = static_cast<size_t>(number);
  // With few names, #70000 goes to the sparse table, as the limit is 65536; once 40000 names are
  // known the limit is 80000 and a new #70000 goes into the vector. One stray huge number thus
  // cannot force a huge allocation.
  if (index >= dense_.size() && index < std::max(kDenseFloor, 2 * instances_.size())) {
    // Doubles the vector to keep repeated growth cheap, but by no more than the floor plus twice
    // the index. From empty, #10 gives 11 slots and #11 then gives 22.
    dense_.resize(std::max(index + 1, std::min(2 * dense_.size(), kDenseFloor + 2 * index)));
  }
  if (index < dense_.size()) {
    dense_[index].ref = ref;
  } else {
    insertSparse(ref);
  }
  return ref;
}

void StepLexer::resolve(vell_ioref *ref, VellObject *object) {
  // The first object stays: a second call for a resolved entry changes nothing, and a null entry
  // is accepted.
  if (!ref || ref->isResolved()) return;
  ref->resolve(object);
  size_t index = static_cast<size_t>(ref->number());
  if (ref->number() >= 0 && index < dense_.size() && dense_[index].ref == ref) {
    // The slot holds a copy of the object so that instanceObject() need not touch the entry.
    // Resolving an entry without going through here would leave that copy null and make the
    // instance look unresolved.
    dense_[index].object = object;
  }
}

VellObject *StepLexer::instanceObject() const {
  if (!ioref_) return nullptr;
  size_t index = static_cast<size_t>(integer_);
  // The comparison with ioref_ makes sure that the slot belongs to this very entry; an entry kept
  // in the sparse table has no such slot and is asked directly.
  if (integer_ >= 0 && index < dense_.size() && dense_[index].ref == ioref_) {
    return dense_[index].object;
  }
  return ioref_->isResolved() ? ioref_->object() : nullptr;
}

int StepLexer::getSlow() {
  int c;
  // Characters given back come first, the latest one first. Once they are used up, end_ returns to
  // limit_ and the scanners may again take runs straight from the block.
  if (!pushed_.empty()) {
    c = pushed_.back();
    pushed_.pop_back();
    if (pushed_.empty()) end_ = limit_;
  } else if (cur_ < limit_) {
    c = *cur_++;
  } else if (stream_) {
    size_t n = std::fread(block_.data(), 1, block_.size(), stream_);
    // The refill overwrites the old block, so begin_ marks how far pushBackSlow() may step back.
    // What came before it can only be returned through pushed_.
    begin_ = cur_ = block_.data();
    end_ = limit_ = begin_ + n;
    if (n == 0) return EOF;
    c = *cur_++;
  } else {
    return EOF;
  }
  // Newlines are counted here as they are consumed. A loop that moves cur_ by itself must either
  // stop at a newline, as the runs in the token scanners do, or count it, as scan() does.
  if (c == '\n') trace_.nextLine();
  return c;
}

// The line counts what has been consumed, so a newline given back is
// uncounted until it is read again.
void StepLexer::pushBackSlow(int c) {
  if (c == EOF) return;
  if (c == '\n') trace_.setLine(trace_.line() - 1);
  // Stepping back is enough while the character is still the one before cur_. If a backslash ended
  // one block and 'X' began the next, 'X' is undone by stepping back, but the backslash has to go
  // to pushed_.
  if (pushed_.empty() && cur_ > begin_ && cur_[-1] == c) {
    --cur_;
    return;
  }
  pushed_.push_back(c);
  // Makes the window between cur_ and end_ empty, so that no scanner takes a run from the block
  // ahead of the characters waiting in pushed_.
  end_ = cur_;
}

void StepLexer::warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char small[256];
  va_list copy;
  // vsnprintf() uses up the argument list it is given, so the first attempt works on a copy and
  // the original remains for a second one. Text of up to 255 characters fits the small buffer; 256
  // or more is formatted again into a string of the exact size.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text = small;
  } else if (n >= 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  // Passed as an argument, not as the format, because the text can contain a percent sign taken
  // from the input.
  exchangeFileMessages()->warning("%s", text.c_str());
}

void StepLexer::countSkipped(int c, bool countWhitespace) {
  // c must not be EOF, which would pass for a control character. With countWhitespace false,
  // carriage returns, vertical tabs and form feeds are dropped without being counted; tabs are
  // counted either way.
  if (c == '\t') {
    ++tabs_;
  } else if (c > 126) {
    ++nonAscii_;
  } else if (c < 0x20 && (countWhitespace || !isWhiteSpace(c))) {
    ++controls_;
  }
}

// After a backslash: takes a directive name of up to three characters and
// its closing backslash.  False when none closes it; the character that
// stopped the search is given back when it may end the enclosing token.
bool StepLexer::readDirectiveName(std::string *name) {
  name->clear();
  // The three reads include the closing backslash, so a closed name has at most two characters:
  // "X0\" uses all three reads, "N\" two. If none of the three is a backslash, they stay consumed.
  for (int i = 0; i < 3; ++i) {
    int c = get();
    if (c == '\\') return true;
    if (c == EOF || c == '\'' || c == '"' || c == '\n') {
      pushBack(c);
      return false;
    }
    name->push_back(static_cast<char>(c));
  }
  return false;
}

// After a backslash: takes the rest of \N\ or \F\, or gives back what it
// read and answers false.
bool StepLexer::takeNewlineDirective() {
  int d = get();
  if (d == 'N' || d == 'F') {
    int e = get();
    if (e == '\\') return true;
    // Given back in reverse order of reading, since the last character returned is the first to be
    // read again.
    pushBack(e);
  }
  pushBack(d);
  return false;
}

void StepLexer::skipComment() {
  int previous = 0;
  for (;;) {
    int c = get();
    if (c == EOF) {
      warning("End of file in comment.");
      return;
    }
    if (previous == '*' && c == '/') return;
    previous = c;
  }
}

int StepLexer::readToken() {
  // Cleared before every scan, so that a token without a value does not show the number or
  // instance of the one before.
  ioref_ = nullptr;
  integer_ = 0;
  real_ = 0;
  int kind;
  try {
    kind = scan();
  } catch (const std::bad_alloc &) {
    // Releases the oversized buffer first, so that the warning has memory to work with. Reporting
    // end of file makes loops over tokens stop.
    std::string().swap(text_);
    warning("Excessively long token, could not allocate memory.");
    kind = kEndOfFile;
  }
  kind_ = kind;
  return kind;
}

int StepLexer::next() {
  // One token can be given back. Its fields are still in place, so repeating the kind is enough.
  if (ungot_) {
    ungot_ = false;
    return kind_;
  }
  if (playing_) {
    if (playback_ < recorded_.size()) {
      SavedToken &token = recorded_[playback_++];
      kind_ = token.kind;
      // Replay restores the depth and line of each token too, so that the skip methods and
      // messages behave as they would in live reading.
      text_ = token.text;
      integer_ = token.integer;
      real_ = token.real;
      ioref_ = token.ioref;
      depth_ = token.depth;
      trace_.setLine(token.line);
      return kind_;
    }
    recorded_.clear();
    playback_ = 0;
    playing_ = false;
    // The recording is used up, so the line and depth go back to where record() stopped reading;
    // live scanning counts on from there.
    trace_.setLine(liveLine_);
    depth_ = liveDepth_;
  }
  return readToken();
}

int StepLexer::record() {
  int kind;
  // A token given back by unget() is already the current one, so it is stored as it stands instead
  // of reading another. Record a whole run before next() replays any of it, because replay
  // overwrites the depth and line from which live reading continues.
  if (ungot_) {
    ungot_ = false;
    kind = kind_;
  } else {
    kind = readToken();
  }
  try {
    recorded_.push_back(SavedToken{kind, text_, integer_, real_, ioref_, depth_, line()});
  } catch (const std::bad_alloc &) {
    warning("Excessively long token, could not allocate memory.");
    kind_ = kind = kEndOfFile;
  }
  playing_ = true;
  liveLine_ = line();
  liveDepth_ = depth_;
  return kind;
}

void StepLexer::unget() { ungot_ = true; }

const char *StepLexer::kindName(int kind) {
  switch (kind) {
    case kUnreadable:
      return "unreadable token";
    case kEndOfFile:
      return "end of file";
    case kBinary:
      return "binary";
    case kDollar:
      return "'$'";
    case kComma:
      return "','";
    case kData:
      return "'DATA'";
    case kEndScope:
      return "'ENDSCOPE'";
    case kEndSec:
      return "'ENDSEC'";
    case kEndIso:
      return "'END-ISO-10303-21'";
    case kEntityDeclaration:
      return "entity declaration";
    case kEntityReference:
      return "entity reference";
    case kEnumeration:
      return "enumeration";
    case kEquals:
      return "'='";
    case kHeader:
      return "'HEADER'";
    case kInteger:
      return "integer";
    case kKeyword:
      return "keyword";
    case kOpenParen:
      return "'('";
    case kStar:
      return "'*'";
    case kReal:
      return "real";
    case kCloseParen:
      return "')'";
    case kScope:
      return "'&SCOPE'";
    case kSemicolon:
      return "';'";
    case kSlash:
      return "'/'";
    case kIso:
      return "'ISO-10303-21'";
    case kString:
      return "string";
    case kUserKeyword:
      return "user-defined keyword";
    default:
      return "other token";
  }
}

const char *StepLexer::tokenName() const {
  // Keywords are shown as spelled in text_, so the pointer is good only until the next token is
  // read.
  if (kind_ == kKeyword || kind_ == kUserKeyword) return text_.c_str();
  return kindName(kind_);
}

int StepLexer::expect(int kind) {
  // On a match the next token becomes current. On a mismatch the token stays, so that the caller
  // can still skip from it.
  if (kind_ == kind) {
    next();
    return 0;
  }
  exchangeFileMessages()->error(2043, kindName(kind), tokenName());
  return -1;
}

bool StepLexer::atStopKeyword(int kind) const {
  // Section keywords and end of file stop a skip, so that a lost semicolon costs at most the rest
  // of one section.
  return kind == kEndOfFile || kind == kData || kind == kEndSec || kind == kEndIso ||
         kind == kHeader || kind == kIso;
}

void StepLexer::skipStatement() {
  int kind = kind_;
  // The starting token is tested only for end of file and semicolon. A call made on "#12="
  // therefore skips that declaration instead of stopping at it at once. Afterwards the current
  // token is the one after the semicolon, or the one that stopped the loop.
  while (kind != kEndOfFile) {
    if (kind == kSemicolon) {
      depth_ = 0;
      next();
      break;
    }
    kind = next();
    if (atStopKeyword(kind) || kind == kEntityDeclaration) break;
  }
  depth_ = 0;
}

void StepLexer::skipEntity() {
  int kind = kind_;
  while (kind != kEndOfFile) {
    if (kind == kSemicolon) {
      depth_ = 0;
      next();
      break;
    }
    kind = next();
    if (atStopKeyword(kind) || kind == kEntityDeclaration) break;
    // A keyword outside all parentheses starts something new after a lost semicolon: skipping from
    // FOO in "FOO(1,2) BAR(3);" stops at BAR.
    if ((kind == kKeyword || kind == kUserKeyword) && depth_ == 0) break;
  }
  depth_ = 0;
}

void StepLexer::skipValue() {
  int kind = kind_;
  // Standing on a separator or a stop token means that there is no value to skip, so the token
  // stays current.
  if (kind == kComma || kind == kCloseParen || kind == kSlash || kind == kSemicolon ||
      kind == kEntityDeclaration || atStopKeyword(kind)) {
    return;
  }
  if (kind == kKeyword || kind == kUserKeyword) {
    kind = next();
    if (kind != kOpenParen) return;
  }
  if (kind == kOpenParen) {
    // depth_ already counts the parenthesis just read, so its partner brings it back to depth_ -
    // 1. In "(1,(2,3))," depth_ is 1 and outer is 0: the inner ')' leaves 1 and the loop goes on,
    // the last one leaves 0 and ends it, and next() moves to the comma.
    int outer = depth_ - 1;
    for (;;) {
      kind = next();
      if (kind == kCloseParen && depth_ <= outer) break;
      if (kind == kSemicolon || kind == kEntityDeclaration || atStopKeyword(kind)) return;
    }
  }
  next();
}

void StepLexer::skipToDepth(int depth) {
  int kind = kind_;
  // Ends on the closing parenthesis that takes depth_ below depth, and does nothing if it is below
  // already. A semicolon is left current rather than consumed.
  while (depth_ >= depth) {
    if (kind == kSemicolon || atStopKeyword(kind)) {
      depth_ = 0;
      return;
    }
    kind = next();
  }
}

void StepLexer::finish() {
  trace_.setLine(0);
  // In number order, whatever order the file named them in.
  std::vector<vell_ioref *> unresolved;
  for (vell_ioref &ref : instances_) {
    // Entries that were named but have nothing pending are not reported.
    if (!ref.isResolved() && ref.pendingCount() > 0) unresolved.push_back(&ref);
  }
  std::sort(unresolved.begin(), unresolved.end(),
            [](vell_ioref *a, vell_ioref *b) { return a->number() < b->number(); });
  for (vell_ioref *ref : unresolved) {
    warning("Unresolved reference to instance #%d.", static_cast<int>(ref->number()));
  }
  if (lowerExponents_) {
    warning("Lowercase 'e' used for exponent. (%d occurrences)", lowerExponents_);
  }
  if (lowerKeywords_) {
    warning("Lowercase letters used in keywords. (%d occurrences)", lowerKeywords_);
  }
  if (tabs_) warning("Tabs used in file, ignored. (%d occurrences)", tabs_);
  if (controls_) warning("Control characters in file, ignored. (%d occurrences)", controls_);
  if (nonAscii_) warning("Non-ASCII characters in file, ignored. (%d occurrences)", nonAscii_);
  if (outsideLatin1_) {
    warning("Characters outside ISO 8859-1 in strings, dropped. (%d occurrences)", outsideLatin1_);
  }
  // Every entry pointer handed out through ioref_ is invalid from here on, so objects have to be
  // resolved before finish().
  freeInstances();
}

int StepLexer::scan() {
  text_.clear();
  for (;;) {
    // Shortcut for the common blanks. It sees only the current window, so the same two characters
    // are tested again below for those that come from a new block or from pushed_.
    while (cur_ < end_ && (*cur_ == ' ' || *cur_ == '\n')) {
      if (*cur_++ == '\n') trace_.nextLine();
    }
    int c = get();
    if (c == EOF) return kEndOfFile;
    if (c == ' ' || c == '\n') continue;
    if (!isPrintable(c)) {
      countSkipped(c, false);
      continue;
    }
    if (isLetter(c) || c == '_' || c == '!' || c == '&') return scanKeyword(c);
    if (isDigit(c) || c == '+' || c == '-') return scanNumber(c);
    switch (c) {
      case '\'':
        return scanString();
      case '"':
        return scanBinary();
      case '.':
        return scanEnumeration();
      case '#':
        return scanInstanceName();
      case '$':
        return kDollar;
      case ',':
        return kComma;
      case '*':
        return kStar;
      case ';':
        return kSemicolon;
      case '=':
        return kEquals;
      case '(':
        // An opening parenthesis is counted before it is returned and a closing one after it has
        // been taken off, so '(' shows the inner depth and ')' the outer. The count does not go
        // below 0 when there are too many closing ones.
        ++depth_;
        return kOpenParen;
      case ')':
        if (depth_ > 0) --depth_;
        return kCloseParen;
      case '/': {
        int d = get();
        if (d == '*') {
          skipComment();
          continue;
        }
        pushBack(d);
        return kSlash;
      }
      case '\\':
        if (!takeNewlineDirective()) warning("Illegal control directive.");
        continue;
      default:
        warning("Unexpected character '%c'.", c);
        continue;
    }
  }
}

int StepLexer::scanKeyword(int first) {
  bool user = first == '!';
  bool lower = isLower(first);
  bool hyphen = false;
  // The '!' is not stored: "!FOO" leaves "FOO" in text_ and only the kind tells it apart. The '&'
  // is kept for the comparison with "&SCOPE".
  if (!user) text_.push_back(static_cast<char>(lower ? first - 'a' + 'A' : first));
  for (;;) {
    // What is stored as it stands is taken in one piece; the rest goes
    // character by character below.
    const unsigned char *run = cur_;
    while (run < end_ && kKeywordChars.table[*run]) ++run;
    if (run != cur_) {
      text_.append(reinterpret_cast<const char *>(cur_), size_t(run - cur_));
      cur_ = run;
    }
    int c = get();
    if (isLetter(c) || isDigit(c) || c == '_' || c == '-') {
      if (isLower(c)) {
        lower = true;
        c = c - 'a' + 'A';
      }
      if (c == '-') hyphen = true;
      text_.push_back(static_cast<char>(c));
      continue;
    }
    if (c == EOF) break;
    if (!isPrintable(c) && !isWhiteSpace(c)) {
      warning("Illegal character %#.2x in keyword, ignored.", c);
      continue;
    }
    pushBack(c);
    break;
  }
  if (lower) ++lowerKeywords_;
  if (first == '&') {
    if (text_ == "&SCOPE") return kScope;
    warning("Expecting &SCOPE, found %s.", text_.c_str());
    return kUnreadable;
  }
  if (user && text_.empty()) {
    warning("Empty user-defined keyword.");
    return kUnreadable;
  }
  // User-defined keywords are not looked up, so "!DATA" stays one. The lookup has to come before
  // the hyphen test, because ISO-10303-21 and END-ISO-10303-21 are the words that may contain
  // hyphens.
  if (!user) {
    int kind = reservedKind(text_);
    if (kind) return kind;
  }
  if (hyphen) {
    warning("Illegal hyphens in keyword %s.", text_.c_str());
    return kUnreadable;
  }
  return user ? kUserKeyword : kKeyword;
}

int StepLexer::scanNumber(int first) {
  bool dot = false;
  bool exponent = false;
  text_.push_back(static_cast<char>(first));
  for (;;) {
    const unsigned char *run = cur_;
    while (run < end_ && isDigit(*run)) ++run;
    if (run != cur_) {
      text_.append(reinterpret_cast<const char *>(cur_), size_t(run - cur_));
      cur_ = run;
    }
    int c = get();
    char last = text_.back();
    if (isDigit(c)) {
      text_.push_back(static_cast<char>(c));
      continue;
    }
    // The form is checked character by character: one dot, directly after a digit; an exponent
    // only after a dot; a sign only directly after the 'E'. So "1.E5" is accepted, while "1E5",
    // "-.5" and "+-5" are not.
    bool fits = false;
    if (c == '.') {
      fits = !dot && !exponent && isDigit(last);
      dot = true;
    } else if (c == 'E' || c == 'e') {
      fits = dot && !exponent;
      exponent = true;
      if (fits && c == 'e') ++lowerExponents_;
    } else if (c == '+' || c == '-') {
      fits = last == 'E' || last == 'e';
    } else if (c != EOF && !isPrintable(c) && !isWhiteSpace(c)) {
      countSkipped(c, false);
      continue;
    } else {
      pushBack(c);
      break;
    }
    if (!fits) {
      warning("Invalid number.");
      return kUnreadable;
    }
    text_.push_back(static_cast<char>(c));
  }
  const char *begin = text_.c_str();
  const char *end = begin + text_.size();
  // from_chars() does not take a leading plus sign. For "+1.5e-3" it is given "1.5e-3".
  if (*begin == '+') ++begin;
  char last = text_.back();
  if (dot) {
    if (exponent && !isDigit(last)) {
      warning("Number has no digits in exponent.");
      return kUnreadable;
    }
    // from_chars rounds as strtod does; strtod decides whatever it refuses
    // (out of range, forms it does not take), as it always did.
    double value = 0;
    std::from_chars_result quick = std::from_chars(begin, end, value);
    // Requiring ptr to be at the end rejects a partial match. For 1.E400 and 1.E-400 the range
    // error leads to strtod_l(), which gives infinity for the first, refused below, and a value at
    // or near zero for the second, accepted.
    if (quick.ec == std::errc() && quick.ptr == end && !std::isinf(value)) {
      real_ = value;
      return kReal;
    }
    char *stop = nullptr;
    value = cLocale() ? strtod_l(begin, &stop, cLocale()) : 0;
    // A value beyond the range of double is refused rather than stored as
    // infinity, which no writer could put back into a file.
    if (!cLocale() || stop != end || std::isinf(value)) {
      warning("Invalid number.");
      return kUnreadable;
    }
    real_ = value;
    return kReal;
  }
  if (!isDigit(last)) {
    warning("Invalid number.");
    return kUnreadable;
  }
  int32_t value = 0;
  std::from_chars_result result = std::from_chars(begin, end, value, 10);
  // Integers are 32 bits wide in every format of the system: a longer one
  // is refused instead of being cut.
  if (result.ec != std::errc() || result.ptr != end) {
    warning("Invalid number.");
    return kUnreadable;
  }
  integer_ = value;
  return kInteger;
}

int StepLexer::scanString() {
  int startLine = line();
  for (;;) {
    // Quotes and backslashes end the run because they need decoding. Newlines end it too, so that
    // get() counts them.
    const unsigned char *run = cur_;
    while (run < end_ && isPrintable(*run) && *run != '\'' && *run != '\\') ++run;
    if (run != cur_) {
      text_.append(reinterpret_cast<const char *>(cur_), size_t(run - cur_));
      cur_ = run;
    }
    int c = get();
    if (c == EOF) {
      warning("End of file in string on line %d", startLine);
      return kEndOfFile;
    }
    if (c == '\'') {
      // Two quotes in a row stand for one inside the string. Any other character after a quote
      // belongs to the next token and is given back.
      int d = get();
      if (d == '\'') {
        text_.push_back('\'');
        continue;
      }
      pushBack(d);
      return kString;
    }
    // A string may be broken over several lines; the line ends do not become part of the text.
    if (c == '\n' || c == '\r') continue;
    if (c != '\\') {
      if (isPrintable(c)) {
        text_.push_back(static_cast<char>(c));
      } else {
        countSkipped(c, true);
        warning("Illegal character %#.2x in string, ignored.", c);
      }
      continue;
    }
    // A control directive.  What does not belong to a broken directive is
    // given back, so that the quote closing the string still closes it.
    int d = get();
    switch (d) {
      case '\\':
        text_.push_back('\\');
        break;
      case 'S': {
        int e = get();
        if (e != '\\') {
          pushBack(e);
          warning("Unterminated control directive.");
          break;
        }
        int x = get();
        if (isPrintable(x)) {
          // The character is moved to the upper half: 'd' (100) becomes byte 228. A quote in this
          // place is data too and gives 167 instead of closing the string.
          text_.push_back(static_cast<char>(x + 128));
        } else {
          pushBack(x);
          warning("Illegal control directive in string.");
        }
        break;
      }
      case 'X': {
        int e = get();
        if (e == '\\') {
          int high = get();
          if (!isHexDigit(high)) {
            pushBack(high);
            warning("Bad hex encoding.");
            break;
          }
          int low = get();
          if (!isHexDigit(low)) {
            pushBack(low);
            warning("Bad hex encoding.");
            break;
          }
          int value = hexValue(high) * 16 + hexValue(low);
          // "\X\E4" gives 14 * 16 + 4 = 228. A zero byte is refused, since it would end the text
          // for code that reads it as a C string.
          if (value == 0) {
            warning("Null character '\\X\\00' not allowed in string.");
          } else {
            text_.push_back(static_cast<char>(value));
          }
        } else if (e == '2' || e == '4' || e == '0') {
          int f = get();
          if (f != '\\') {
            pushBack(f);
            warning("Unterminated control directive.");
          } else if (e == '0') {
            warning("End hex '\\X0\\' without start specifier.");
          } else {
            scanHexGroup(e == '2' ? 4 : 8);
          }
        } else {
          pushBack(e);
          warning("Illegal control directive in string.");
        }
        break;
      }
      case 'P': {
        int e = get();
        if (!isLetter(e)) {
          pushBack(e);
          warning("Illegal control directive in string.");
          break;
        }
        if (e < 'A' || e > 'I') warning("Bad ISO 8859 alphabet, ignored.");
        int f = get();
        if (f != '\\') {
          pushBack(f);
          warning("Unterminated control directive.");
        }
        break;
      }
      case 'N':
      case 'F': {
        int e = get();
        if (e != '\\') {
          pushBack(e);
          warning("Unterminated control directive.");
        }
        break;
      }
      default:
        pushBack(d);
        warning("Illegal control directive in string.");
        break;
    }
  }
}

// The characters of a \X2\ or \X4\ group: each code unit of `width` digits
// that is a character of ISO 8859-1 becomes its byte, so that the text keeps
// it (the writer puts it back as \X\hh); any other, and 0, cannot be held
// in a text and is counted, so that the loss is reported.  A quote ends the
// group as well as \X0\: a group left open must not swallow the rest of the
// file into one string.
void StepLexer::scanHexGroup(int width) {
  size_t digits = 0;
  bool lower = false;
  bool invalid = false;
  uint32_t unit = 0;
  std::string name;
  for (;;) {
    int c = get();
    if (c == EOF) {
      // No warning here: scanString() meets the end of file on its next read and reports it there.
      return;
    } else if (c == '\'') {
      pushBack(c);
      if (!invalid) warning("Invalid hex constant.");
      break;
    } else if (c == '\n' || c == '\r') {
      continue;
    } else if (c == '\\') {
      bool closed = readDirectiveName(&name);
      if (closed && name == "X0") break;
      if (!closed || (name != "N" && name != "F")) warning("Illegal control directive.");
    } else if (isHexDigit(c)) {
      ++digits;
      if (isLower(c)) lower = true;
      unit = unit * 16 + uint32_t(hexValue(c));
      // A unit is complete after every width digits and starts again at 0; eight digits just fill
      // the 32 bits. With width 4, "00E420AC" stores byte 228 for the first unit and counts the
      // second, 0x20AC, as lost.
      if (digits % size_t(width) == 0) {
        if (unit >= 1 && unit <= 0xff) {
          text_.push_back(static_cast<char>(unit));
        } else {
          ++outsideLatin1_;
        }
        unit = 0;
      }
    } else if (!invalid) {
      invalid = true;
      warning("Invalid hex constant.");
    }
  }
  // Digits left over from an incomplete unit are dropped: seven digits at width 4 give one unit
  // and this warning.
  if (digits == 0 || digits % static_cast<size_t>(width) != 0) warning("Short hex constant.");
  if (lower) warning("Lower case in hex constant.");
}

int StepLexer::scanEnumeration() {
  for (;;) {
    int c = get();
    if (c == EOF) {
      warning("End of file in enumeration.");
      return kEndOfFile;
    }
    // The dots are not stored and letters keep their case, so ".T." leaves "T". Two dots in a row
    // give an enumeration with empty text.
    if (c == '.') return kEnumeration;
    if (isLetter(c) || isDigit(c) || c == '_') {
      text_.push_back(static_cast<char>(c));
    } else if (!isPrintable(c)) {
      warning("Illegal character %#.2x in enum.", c);
    } else {
      warning("Illegal character '%c' in enum.", c);
      // Given back because the character, perhaps a comma or parenthesis, may be the start of the
      // next token.
      pushBack(c);
      return kUnreadable;
    }
  }
}

int StepLexer::scanBinary() {
  bool bad = false;
  std::string name;
  for (;;) {
    int c = get();
    if (c == EOF) {
      warning("End of file in binary.");
      return kEndOfFile;
    }
    // A bad character does not stop the scan. Reading goes on to the closing quote, so that the
    // rest of the literal is not taken for tokens, and only then is the token called unreadable.
    if (c == '"') return bad ? kUnreadable : kBinary;
    if (c == '\\') {
      if (!readDirectiveName(&name) || (name != "N" && name != "F")) {
        warning("Illegal control directive.");
      }
    } else if (isHexDigit(c)) {
      text_.push_back(static_cast<char>(c));
    } else if (isPrintable(c) && !bad) {
      bad = true;
      warning("Illegal character in binary, ignored.");
    }
  }
}

int StepLexer::scanInstanceName() {
  bool digits = false;
  bool tooLarge = false;
  int32_t number = 0;
  for (;;) {
    const unsigned char *run = cur_;
    // The bound leaves room for any further digit: 214748363 * 10 + 9 is still below INT32_MAX.
    // Longer numbers go on digit by digit below.
    while (run < end_ && isDigit(*run) && number <= (INT32_MAX - 9) / 10) {
      number = number * 10 + (*run++ - '0');
      digits = true;
    }
    if (run != cur_) {
      text_.append(reinterpret_cast<const char *>(cur_), size_t(run - cur_));
      cur_ = run;
    }
    int c = get();
    if (isDigit(c)) {
      digits = true;
      int d = c - '0';
      // Tests for overflow before multiplying. With number at 214748364, a 7 gives exactly
      // 2147483647 and is accepted, while an 8 sets tooLarge. The remaining digits are still
      // consumed, so that they do not turn into a token of their own.
      if (number > (INT32_MAX - d) / 10) {
        tooLarge = true;
      } else {
        number = number * 10 + d;
      }
      text_.push_back(static_cast<char>(c));
    } else if (c != EOF && !isPrintable(c) && !isWhiteSpace(c)) {
      continue;
    } else {
      pushBack(c);
      break;
    }
  }
  if (!digits) {
    warning("Entity reference needs at least one digit.");
    return kUnreadable;
  }
  // Instance numbers are keys of 32 bits; a longer one would alias another.
  if (tooLarge) {
    warning("Invalid number.");
    return kUnreadable;
  }
  if (number == 0) warning("Entity reference '#0' not allowed.");
  vell_ioref *ref = instance(number);
  ioref_ = ref;
  integer_ = number;
  // The reader looks at the object (or at the entry, while there is none)
  // as soon as the token is back; files refer far back, so start loading it
  // while the look-ahead below runs.
  VellObject *known = instanceObject();
  __builtin_prefetch(known ? static_cast<const void *>(known) : static_cast<const void *>(ref));
  // Looks past blanks, comments and newline directives for '='. When found it is consumed as part
  // of the declaration, so no separate equals token follows "#12 =".
  for (;;) {
    int c = get();
    if (c == '=') return kEntityDeclaration;
    if (c == ' ' || c == '\n') continue;
    if (c != EOF && !isPrintable(c)) {
      countSkipped(c, false);
      continue;
    }
    if (c == '/') {
      int d = get();
      if (d == '*') {
        skipComment();
        continue;
      }
      pushBack(d);
    } else if (c == '\\') {
      if (takeNewlineDirective()) continue;
    }
    // For a '/' or a backslash that led nowhere, the character after it has been given back
    // already. This one comes last and is therefore read first again.
    pushBack(c);
    break;
  }
  return kEntityReference;
}
