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
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"

class VellAvlTreeEntry;
class vell_ioref;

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
  // Frees the instance tree when finish() was not called.
  ~StepLexer();
  StepLexer(const StepLexer &) = delete;
  StepLexer &operator=(const StepLexer &) = delete;

  // Binds a stream (not owned, not closed): line 1, empty buffers, empty
  // instance tree, counters 0.  A tree left from an earlier read is freed.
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
  // read, then the deviation counters; frees the instance tree; line 0.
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
  // instance tree, valid until finish()); null for other tokens.
  vell_ioref *ioref() const { return ioref_; }

  // The entry of instance `number`, or null when the file has not named it.
  vell_ioref *findInstance(int32_t number) const;
  // The root of the instance tree (null when empty).
  VellAvlTreeEntry *instanceTree() const { return tree_; }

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

  int get();
  void pushBack(int c);
  void reset();
  void freeTree();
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

  FILE *stream_ = nullptr;
  const unsigned char *data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  VellErrorFileTrace trace_;
  std::string text_;
  // Characters read ahead and given back, last one on top.  A vector rather
  // than one slot so that a NUL byte or a longer look-ahead can go back too.
  std::vector<int> pushed_;
  bool ungot_ = false;
  int kind_ = kEndOfFile;
  std::vector<SavedToken> recorded_;
  size_t playback_ = 0;
  bool playing_ = false;
  int liveLine_ = 0;
  int liveDepth_ = 0;
  int depth_ = 0;
  VellAvlTreeEntry *tree_ = nullptr;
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
