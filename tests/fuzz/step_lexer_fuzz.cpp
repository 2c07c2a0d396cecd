// Feeds arbitrary bytes to the exchange-file lexer: nothing may crash, hang,
// read out of bounds or grow without bound.  Besides surviving, the lexer
// must give the same tokens from a stream as from memory, make progress with
// every token, replay recorded tokens exactly, and keep its depth and line
// sane while the skippers run.  The first byte steers the mix of calls (the
// seed files spend it on a leading character before the exchange text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "exchange/StepLexer.h"

namespace {

class SilentReporter : public VellErrorReporter {
 public:
  void writeMessage(const std::string &, const VellErrorEntry *, va_list) override {}
  void writeLog(const std::string &, const VellErrorEntry *, va_list) override {}
  void exit(int) override {}
};

struct Token {
  int kind;
  std::string text;
  int32_t integer;
  uint64_t realBits;
  int line;
  int depth;
  bool operator==(const Token &o) const {
    return kind == o.kind && text == o.text && integer == o.integer && realBits == o.realBits &&
           line == o.line && depth == o.depth;
  }
};

Token current(const StepLexer &lexer) {
  double real = lexer.realValue();
  uint64_t bits;
  std::memcpy(&bits, &real, sizeof bits);
  return Token{lexer.kind(), lexer.text(), lexer.integerValue(), bits, lexer.line(), lexer.depth()};
}

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "step_lexer_fuzz: %s\n", what);
    std::abort();
  }
}

// Every token but the end of the file consumes at least one byte.
std::vector<Token> lexAll(StepLexer &lexer, size_t size) {
  std::vector<Token> tokens;
  for (;;) {
    int kind = lexer.next();
    tokens.push_back(current(lexer));
    check(lexer.depth() >= 0 && lexer.line() >= 1, "depth or line out of range");
    if (kind == StepLexer::kEndOfFile) return tokens;
    check(tokens.size() <= size + 1, "no progress");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static SilentReporter reporter;
  static bool ready = (VELL.setErrorReporter(&reporter), true);
  (void)ready;
  if (size == 0) return 0;
  unsigned steer = data[0];
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t length = size - 1;

  StepLexer lexer;
  lexer.trace()->setFileName("fuzz.stp");
  VellTraceScope scope(lexer.trace());
  lexer.open(text, length);
  std::vector<Token> fromMemory = lexAll(lexer, length);
  lexer.finish();

  std::string bytes(text, length);
  if (FILE *in = fmemopen(bytes.empty() ? nullptr : &bytes[0], bytes.size(), "r")) {
    lexer.open(in);
    std::vector<Token> fromStream = lexAll(lexer, length);
    std::fclose(in);
    check(fromStream == fromMemory, "stream and memory disagree");
    lexer.finish();
  }

  // The reader's own mix of calls, picked by a small generator.
  lexer.open(text, length);
  uint32_t state = steer * 2654435761u + 1;
  auto pick = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  lexer.next();
  for (size_t step = 0; step < 4 * (length + 2) && lexer.kind() != StepLexer::kEndOfFile; ++step) {
    switch (pick(8)) {
      case 0: {
        std::vector<Token> recorded;
        uint32_t count = 1 + pick(6);
        for (uint32_t i = 0; i < count; ++i) {
          lexer.record();
          recorded.push_back(current(lexer));
        }
        for (const Token &token : recorded) {
          lexer.next();
          check(current(lexer) == token, "playback differs from recording");
        }
        break;
      }
      case 1:
        lexer.unget();
        lexer.next();
        break;
      case 2:
        lexer.skipStatement();
        break;
      case 3:
        lexer.skipEntity();
        break;
      case 4:
        lexer.skipValue();
        break;
      case 5:
        lexer.skipToDepth(static_cast<int>(pick(4)));
        break;
      case 6:
        lexer.expect(static_cast<int>(pick(28)));
        break;
      default:
        lexer.next();
        break;
    }
    check(lexer.depth() >= 0 && lexer.line() >= 1, "depth or line out of range");
  }
  lexer.finish();
  return 0;
}
