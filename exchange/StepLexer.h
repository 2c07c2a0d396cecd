// StepLexer splits an ISO 10303-21 exchange file (clear-text encoding) into
// tokens for the exchange-file reader.  It decodes the control directives of
// strings, converts numbers without regard to the process locale, keeps the
// table of entity instance names with their forward references, and can
// record tokens and play them back (the reader needs that for external
// mappings).
//
// Common deviations (lower-case keywords and exponents, tabs, control and
// non-ASCII characters) are tolerated and counted, as are the characters of
// \X2\ and \X4\ groups that a text of ISO 8859-1 cannot hold; finish()
// reports each kind once.  Every other complaint is an exchange-file warning printed at once
// with the trace's prefix (design name and line); none ends the process.
//
// Bad input of any kind gives unreadable tokens (kind 1) or the end-of-file
// token, never a crash; tokens have no length limit beyond memory.  Nothing
// here throws.  One lexer serves one read; it is not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "exchange/IORoot.h"

class StepLexer {
 public:
  // Token kinds; kindName() gives the name used for them in messages.
  enum Kind {
    kUnreadable = 1,
    kEndOfFile = 2,
    kBinary = 3,
    kDollar = 4,
    kComma = 5,
    kData = 6,
    kEndScope = 8,
    kEndSec = 9,
    kEndIso = 10,
    kEntityDeclaration = 11,
    kEntityReference = 12,
    kEnumeration = 13,
    kEquals = 14,
    kHeader = 15,
    kInteger = 16,
    kKeyword = 17,
    kOpenParen = 18,
    kStar = 19,
    kReal = 20,
    kCloseParen = 21,
    kScope = 22,
    kSemicolon = 23,
    kSlash = 24,
    kIso = 25,
    kString = 26,
    kUserKeyword = 27,
  };

  StepLexer();
  // Frees the instance names when finish() was not called.
  ~StepLexer();
  StepLexer(const StepLexer &) = delete;
  StepLexer &operator=(const StepLexer &) = delete;

  // Binds a stream (not owned, not closed): line 1, empty buffers, no
  // instance names, counters 0.  Names left from an earlier read are freed.
  // The stream is read in blocks, so it may be read beyond the last token.
  void open(FILE *stream);
  // The same over `size` bytes of memory, which are not copied and must
  // outlive the read.
  void open(const char *data, size_t size);

  // Reads the next token and answers its kind: a recorded token while
  // playback is on, the current token again after unget().
  int next();
  // Reads the next token from the input and appends it to the recorded list;
  // the following next() calls replay the list in order, then reading goes
  // on from the input.  Answers the token's kind.
  int record();
  // The next next() answers the current token again.
  void unget();
  // The current token has `kind`: reads the next one and answers 0.
  // Otherwise reports exchange error 2043 and answers -1.
  int expect(int kind);

  // The skippers leave the first token they did not skip as the current one.
  // Up to and including the next ";", stopping before the end of the file, a
  // section keyword or an entity declaration; the depth becomes 0.  The
  // current token is always passed over (unless it is the end of the file),
  // so the skip can start on the declaration that is being refused.
  void skipStatement();
  // Like skipStatement, but also stops before a keyword at depth 0.
  void skipEntity();
  // One parameter value starting at the current token (simple token, keyword
  // with its parenthesised arguments, parenthesised list); stops before ","
  // ")" "/", and before ";" or a section keyword inside a broken list.
  void skipValue();
  // Reads until the depth falls below `depth` (the ")" that closes it is
  // the current token), or a section keyword, ";" or the end of the file
  // ends the search with the depth reset to 0.  Unlike the others it looks
  // at the current token first, so a ";" there is not passed over.
  void skipToDepth(int depth);

  // Reports the instance names with pending references that were never
  // read (in number order), then the deviation counters; frees the instance
  // names; line 0.
  void finish();

  // The name of a kind in messages; "other token" for unknown kinds.
  static const char *kindName(int kind);
  // The current token's name in messages: the text of a keyword or a
  // user-defined keyword, else the kind's name.
  const char *tokenName() const;

  // The current token.  text() holds a keyword in upper case, a
  // user-defined keyword without its "!", a string decoded, an enumeration
  // without its dots, a binary's digits; it stays valid until the next
  // token is read.
  int kind() const { return kind_; }
  const std::string &text() const { return text_; }
  int32_t integerValue() const { return integer_; }
  double realValue() const { return real_; }
  // The instance name of an entity declaration or reference (owned by the
  // lexer, valid until finish()); null for other tokens.
  vell_ioref *ioref() const { return ioref_; }

  // The entry of instance `number`, or null when the file has not named it.
  vell_ioref *findInstance(int32_t number) const;
  // Gives `ref` its object (vell_ioref::resolve) unless it has one already.
  void resolve(vell_ioref *ref, VellObject *object);
  // The object read for the current token's instance name; null when there
  // is none yet (or the token names no instance).  Cheaper than asking the
  // entry: the index holds the objects of most names beside them.
  VellObject *instanceObject() const;

  // Parenthesis depth after the current token (never below 0).
  int depth() const { return depth_; }
  int line() const { return trace_.line(); }
  // The trace the reader pushes for the read; its file name is the design's
  // name (set by the reader, not copied) and its line the current line.
  VellErrorFileTrace *trace() { return &trace_; }

  int lowercaseExponents() const { return lowerExponents_; }
  int lowercaseKeywords() const { return lowerKeywords_; }
  int tabs() const { return tabs_; }
  int controlCharacters() const { return controls_; }
  int nonAsciiCharacters() const { return nonAscii_; }
  // Characters of \X2\ and \X4\ groups that no byte of a text can hold.
  int droppedCharacters() const { return outsideLatin1_; }

 private:
  struct SavedToken {
    int kind;
    std::string text;
    int32_t integer;
    double real;
    vell_ioref *ioref;
    int depth;
    int line;
  };

  int get() {
    if (cur_ < end_) {
      int c = *cur_++;
      if (c == '\n') trace_.nextLine();
      return c;
    }
    return getSlow();
  }
  int getSlow();
  // Gives back the character read last.
  void pushBack(int c) {
    if (c != '\n' && c != EOF && pushed_.empty() && cur_ > begin_ && cur_[-1] == c) {
      --cur_;
      return;
    }
    pushBackSlow(c);
  }
  void pushBackSlow(int c);
  void reset();
  void freeInstances();
  vell_ioref *instance(int32_t number);
  void insertSparse(vell_ioref *ref);
  bool readDirectiveName(std::string *name);
  bool takeNewlineDirective();
  void countSkipped(int c, bool countWhitespace);
  void warning(const char *format, ...) __attribute__((format(printf, 2, 3)));
  int readToken();
  int scan();
  int scanKeyword(int first);
  int scanNumber(int first);
  int scanString();
  void scanHexGroup(int width);
  int scanEnumeration();
  int scanBinary();
  int scanInstanceName();
  void skipComment();
  bool atStopKeyword(int kind) const;

  // The input not yet read is [cur_, limit_) of the memory or of the current
  // block of the stream, then the rest of the stream.  A character given
  // back steps cur_ back over it; one that cannot (at the start of a block)
  // waits in pushed_, and while any waits end_ is held at cur_ so that the
  // next read looks there first.  Otherwise end_ is limit_.
  FILE *stream_ = nullptr;
  std::vector<unsigned char> block_;
  const unsigned char *begin_ = nullptr;
  const unsigned char *cur_ = nullptr;
  const unsigned char *end_ = nullptr;
  const unsigned char *limit_ = nullptr;
  VellErrorFileTrace trace_;
  std::string text_;
  // Characters given back that could not go back into the input, last one
  // on top.  A vector rather than one slot so that a NUL byte or a longer
  // look-ahead can go back too.
  std::vector<int> pushed_;
  bool ungot_ = false;
  int kind_ = kEndOfFile;
  std::vector<SavedToken> recorded_;
  size_t playback_ = 0;
  bool playing_ = false;
  int liveLine_ = 0;
  int liveDepth_ = 0;
  int depth_ = 0;
  // The instance names: the entries, in the order the file named them, and
  // two indexes by number.  Files number their instances densely, so most
  // numbers index a vector directly; one far beyond what has been seen goes
  // to an open-addressing table, which keeps a crafted number from making
  // the vector huge.
  std::deque<vell_ioref> instances_;
  struct DenseSlot {
    vell_ioref *ref = nullptr;
    VellObject *object = nullptr;  // once resolve() gave it one
  };
  std::vector<DenseSlot> dense_;
  std::vector<vell_ioref *> sparse_;
  size_t sparseCount_ = 0;
  int sparseBits_ = 0;
  int32_t integer_ = 0;
  double real_ = 0;
  vell_ioref *ioref_ = nullptr;
  int lowerExponents_ = 0;
  int lowerKeywords_ = 0;
  int tabs_ = 0;
  int controls_ = 0;
  int nonAscii_ = 0;
  int outsideLatin1_ = 0;
};
