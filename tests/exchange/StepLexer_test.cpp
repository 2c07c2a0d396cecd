#include "exchange/StepLexer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "exchange/IORoot.h"
#include "tests/support/TestEnv.h"

namespace {

// Lexes whole inputs and keeps what the lexer printed, with the trace of a
// file named "f.stp" on the reporter's stack as the reader would push it.
class StepLexerTest : public testing::Test {
 protected:
  void SetUp() override {
    messages_ = std::tmpfile();
    ASSERT_NE(messages_, nullptr);
    setVellMessageStream(messages_);
    lexer_.trace()->setFileName("f.stp");
    traceScope_.reset(new VellTraceScope(lexer_.trace()));
  }
  // The trace comes off the reporter's stack and the message stream is reset before the file is
  // closed, so nothing can print to a closed stream.
  void TearDown() override {
    traceScope_.reset();
    setVellMessageStream(nullptr);
    std::fclose(messages_);
  }

  // What was printed since the last call.
  std::string printed() {
    std::fflush(messages_);
    long end = std::ftell(messages_);
    // With read_ at 120 and the end at 200, the text gets 80 bytes: only what was added since the
    // last call.
    std::string text(static_cast<size_t>(end - read_), '\0');
    std::fseek(messages_, read_, SEEK_SET);
    size_t n = std::fread(&text[0], 1, text.size(), messages_);
    text.resize(n);
    // The stream is shared with the reporter, whose next message must land after the old ones. C
    // also demands a positioning call between reading a stream and writing to it again.
    std::fseek(messages_, 0, SEEK_END);
    read_ = end;
    return text;
  }

  // The current token as "kind name[ payload]".
  std::string describe() const {
    // The payload follows one space even when it is empty. An empty string is therefore "string "
    // and shows up as "string  | " with two spaces in the expected texts.
    std::string out = StepLexer::kindName(lexer_.kind());
    switch (lexer_.kind()) {
      case StepLexer::kKeyword:
      case StepLexer::kUserKeyword:
      case StepLexer::kString:
      case StepLexer::kEnumeration:
      case StepLexer::kBinary:
        out += " " + lexer_.text();
        break;
      case StepLexer::kInteger:
        out += " " + std::to_string(lexer_.integerValue());
        break;
      case StepLexer::kReal: {
        char buffer[64];
        // %g keeps six significant digits and drops trailing zeros, so 2. is shown as "2" and
        // 1.5E3 as "1500".
        std::snprintf(buffer, sizeof buffer, " %g", lexer_.realValue());
        out += buffer;
        break;
      }
      case StepLexer::kEntityDeclaration:
      case StepLexer::kEntityReference:
        // A missing instance entry shows as #-1 instead of being dereferenced.
        out += " #" + std::to_string(lexer_.ioref() ? lexer_.ioref()->number() : -1);
        break;
      default:
        break;
    }
    return out;
  }

  // Every token up to the end of the file, joined by " | ".
  std::string lexAll(const std::string &input) {
    lexer_.open(input.data(), input.size());
    return rest();
  }
  // Begins with next(), so a token that is already current is left out of the result.
  std::string rest() {
    std::string out;
    // A lexer that stops moving forward ends here after 10000 tokens, and the "(no end)" suffix
    // then fails the comparison instead of letting the test hang.
    for (int guard = 0; guard < 10000; ++guard) {
      if (lexer_.next() == StepLexer::kEndOfFile) return out;
      if (!out.empty()) out += " | ";
      out += describe();
    }
    return out + " | (no end)";
  }

  // An empty messages text is a check too: the input must print nothing.
  struct Case {
    const char *input;
    const char *tokens;
    const char *messages;
  };
  // Taking the messages after every input keeps them from being counted against the next one. The
  // checks don't stop the test, so one bad row leaves the others running.
  void check(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
      EXPECT_EQ(lexAll(c.input), c.tokens) << c.input;
      EXPECT_EQ(printed(), c.messages) << c.input;
    }
  }

  FILE *messages_ = nullptr;
  // Offset in messages_ up to which printed() has already handed out the text.
  long read_ = 0;
  StepLexer lexer_;
  // Declared after lexer_, so it would be destroyed first: it was built from a trace that belongs
  // to the lexer.
  std::unique_ptr<VellTraceScope> traceScope_;
};

TEST_F(StepLexerTest, SplitsWellFormedInputIntoTokens) {
  const std::vector<Case> cases = {
      {"ISO-10303-21; HEADER; ENDSEC; DATA; &SCOPE ENDSCOPE END-ISO-10303-21;",
       "'ISO-10303-21' | ';' | 'HEADER' | ';' | 'ENDSEC' | ';' | 'DATA' | ';' | '&SCOPE' | "
       "'ENDSCOPE' | 'END-ISO-10303-21' | ';'",
       ""},
      {"$,()*;=/", "'$' | ',' | '(' | ')' | '*' | ';' | '=' | '/'", ""},
      {"FILE_NAME STEP ENDSTEP _a1 POINT3D !MY_THING",
       "keyword FILE_NAME | keyword STEP | keyword ENDSTEP | keyword _A1 | keyword POINT3D | "
       "user-defined keyword MY_THING",
       ""},
      {"0 -7 +12 2147483647 -2147483648 2. 0.25 1.5E3 -3.E-2 4.0E+1",
       "integer 0 | integer -7 | integer 12 | integer 2147483647 | integer -2147483648 | "
       "real 2 | real 0.25 | real 1500 | real -0.03 | real 40",
       ""},
      {"12A", "integer 12 | keyword A", ""},
      {"'It''s' '' 'A\\S\\dB' 'x\\X\\0Ay' 'a\\\\b' 'two\nlines' 'c\\N\\\\F\\\\PA\\d'",
       "string It's | string  | string A\xe4"
       "B | string x\ny | string a\\b | string twolines | string cd",
       ""},
      // Characters of ISO 8859-1 in \X2\ and \X4\ groups become their bytes;
      // the others are dropped here and reported by finish().
      {"'u\\X2\\00E4\\X0\\v' 'w\\X4\\000000E4\\X0\\z' 'a\\X2\\00E9203C0000\\X0\\b' "
       "'c\\X4\\0001F60000000041\\X0\\d'",
       "string u\xe4v | string w\xe4z | string a\xe9"
       "b | string cAd",
       ""},
      {".T. .f. .NOT_YET_2. ..",
       "enumeration T | enumeration f | enumeration NOT_YET_2 | enumeration ", ""},
      {"\"0F3a\" \"1\\N\\2\"", "binary 0F3a | binary 12", ""},
      {"#12 = #12= #12 /* note */ = #12\n= #12 \\N\\ = #3, #4) #5/#6",
       "entity declaration #12 | entity declaration #12 | entity declaration #12 | "
       "entity declaration #12 | entity declaration #12 | entity reference #3 | ',' | "
       "entity reference #4 | ')' | entity reference #5 | '/' | entity reference #6",
       ""},
      {"/* a * comment ** / */A/**/B/* ' \" \n */C", "keyword A | keyword B | keyword C", ""},
      {"A\\N\\B\\F\\C", "keyword A | keyword B | keyword C", ""},
  };
  check(cases);
}

// Each bad input with its tokens and its exact warnings; line numbers count
// from 1 and follow the newlines consumed.
TEST_F(StepLexerTest, ReportsBadInputAndGoesOn) {
  const std::vector<Case> cases = {
      {"A-B C", "unreadable token | keyword C",
       "\"f.stp\", line 1: warning: Illegal hyphens in keyword A-B.\n"},
      {"\n!-X", "unreadable token", "\"f.stp\", line 2: warning: Illegal hyphens in keyword -X.\n"},
      {"! A", "unreadable token | keyword A",
       "\"f.stp\", line 1: warning: Empty user-defined keyword.\n"},
      {"&FOO;", "unreadable token | ';'",
       "\"f.stp\", line 1: warning: Expecting &SCOPE, found &FOO.\n"},
      {"A\x01"
       "B",
       "keyword AB", "\"f.stp\", line 1: warning: Illegal character 0x01 in keyword, ignored.\n"},
      {"% @ ~", "",
       "\"f.stp\", line 1: warning: Unexpected character '%'.\n"
       "\"f.stp\", line 1: warning: Unexpected character '@'.\n"
       "\"f.stp\", line 1: warning: Unexpected character '~'.\n"},
      // Outside a string only \N\ and \F\ are directives; the rest is read
      // as tokens.
      {"\\Q\\ 1", "keyword Q | integer 1",
       "\"f.stp\", line 1: warning: Illegal control directive.\n"
       "\"f.stp\", line 1: warning: Illegal control directive.\n"},
      {"\n\n1E5", "unreadable token | integer 5", "\"f.stp\", line 3: warning: Invalid number.\n"},
      {"1.E", "unreadable token",
       "\"f.stp\", line 1: warning: Number has no digits in exponent.\n"},
      {"1.5E+,", "unreadable token | ','",
       "\"f.stp\", line 1: warning: Number has no digits in exponent.\n"},
      {"1.2.3", "unreadable token | integer 3", "\"f.stp\", line 1: warning: Invalid number.\n"},
      {"- 1", "unreadable token | integer 1", "\"f.stp\", line 1: warning: Invalid number.\n"},
      {"1-2", "unreadable token | integer 2", "\"f.stp\", line 1: warning: Invalid number.\n"},
      {"2147483648", "unreadable token", "\"f.stp\", line 1: warning: Invalid number.\n"},
      {"1.0E999", "unreadable token", "\"f.stp\", line 1: warning: Invalid number.\n"},
      {"'abc\n\n", "", "\"f.stp\", line 3: warning: End of file in string on line 1\n"},
      {"/* open\n", "", "\"f.stp\", line 2: warning: End of file in comment.\n"},
      {".T", "", "\"f.stp\", line 1: warning: End of file in enumeration.\n"},
      {".T,.F.", "unreadable token | ',' | enumeration F",
       "\"f.stp\", line 1: warning: Illegal character ',' in enum.\n"},
      {".T\x01.", "enumeration T", "\"f.stp\", line 1: warning: Illegal character 0x01 in enum.\n"},
      {"\"0F", "", "\"f.stp\", line 1: warning: End of file in binary.\n"},
      {"\"0G1\" 2", "unreadable token | integer 2",
       "\"f.stp\", line 1: warning: Illegal character in binary, ignored.\n"},
      {"\"0\\Q\\1\"", "binary 01", "\"f.stp\", line 1: warning: Illegal control directive.\n"},
      {"# 1", "unreadable token | integer 1",
       "\"f.stp\", line 1: warning: Entity reference needs at least one digit.\n"},
      {"#0=", "entity declaration #0",
       "\"f.stp\", line 1: warning: Entity reference '#0' not allowed.\n"},
      {"#2147483648", "unreadable token", "\"f.stp\", line 1: warning: Invalid number.\n"},
      {"'a\\X\\00b'", "string ab",
       "\"f.stp\", line 1: warning: Null character '\\X\\00' not allowed in string.\n"},
      {"'\\X\\4G'", "string G", "\"f.stp\", line 1: warning: Bad hex encoding.\n"},
      {"'\\X2\\00e4\\X0\\'", "string \xe4",
       "\"f.stp\", line 1: warning: Lower case in hex constant.\n"},
      {"'\\X2\\00E\\X0\\' '\\X4\\00E4\\X0\\' '\\X2\\\\X0\\'", "string  | string  | string ",
       "\"f.stp\", line 1: warning: Short hex constant.\n"
       "\"f.stp\", line 1: warning: Short hex constant.\n"
       "\"f.stp\", line 1: warning: Short hex constant.\n"},
      {"'\\X2\\00G4E\\X0\\'", "string N", "\"f.stp\", line 1: warning: Invalid hex constant.\n"},
      {"'\\X2\\00E4\\Q\\\\X0\\'", "string \xe4",
       "\"f.stp\", line 1: warning: Illegal control directive.\n"},
      {"'\\X2\\00E4' A", "string \xe4 | keyword A",
       "\"f.stp\", line 1: warning: Invalid hex constant.\n"},
      {"'\\X0\\'", "string ",
       "\"f.stp\", line 1: warning: End hex '\\X0\\' without start specifier.\n"},
      {"'\\PJ\\x'", "string x", "\"f.stp\", line 1: warning: Bad ISO 8859 alphabet, ignored.\n"},
      {"'C:\\' A", "string C: | keyword A",
       "\"f.stp\", line 1: warning: Illegal control directive in string.\n"},
      {"'\\N' B", "string  | keyword B",
       "\"f.stp\", line 1: warning: Unterminated control directive.\n"},
      {"'a\x01"
       "b\xff'",
       "string ab",
       "\"f.stp\", line 1: warning: Illegal character 0x01 in string, ignored.\n"
       "\"f.stp\", line 1: warning: Illegal character 0xff in string, ignored.\n"},
  };
  check(cases);
}

TEST_F(StepLexerTest, FinishReportsUnresolvedInstancesThenTheCountersInOrder) {
  // Code units of \X2\ count one by one (a surrogate pair twice), code
  // points of \X4\ once each.
  std::string input =
      "iso-10303-21;\t#9\t#5 #7 (1.5e3,1.e2)\x01 'x\x02' \xc3\xa9 "
      "'\\X2\\D83DDE000000\\X0\\\\X4\\0001F600\\X0\\' Header;";
  lexer_.open(input.data(), input.size());
  for (int i = 0; i < 100 && lexer_.next() != StepLexer::kEndOfFile;) ++i;
  EXPECT_EQ(printed(), "\"f.stp\", line 1: warning: Illegal character 0x02 in string, ignored.\n");
  // Only names with references still waiting are unresolved.
  lexer_.findInstance(9)->addPendingSelect(nullptr, nullptr, 0, 1);
  lexer_.findInstance(7)->addPendingSelect(nullptr, nullptr, 0, 1);
  lexer_.finish();
  EXPECT_EQ(printed(),
            "\"f.stp\": warning: Unresolved reference to instance #7.\n"
            "\"f.stp\": warning: Unresolved reference to instance #9.\n"
            "\"f.stp\": warning: Lowercase 'e' used for exponent. (2 occurrences)\n"
            "\"f.stp\": warning: Lowercase letters used in keywords. (2 occurrences)\n"
            "\"f.stp\": warning: Tabs used in file, ignored. (2 occurrences)\n"
            "\"f.stp\": warning: Control characters in file, ignored. (2 occurrences)\n"
            "\"f.stp\": warning: Non-ASCII characters in file, ignored. (2 occurrences)\n"
            "\"f.stp\": warning: Characters outside ISO 8859-1 in strings, dropped. (4 "
            "occurrences)\n");
  EXPECT_EQ(lexer_.line(), 0);
  EXPECT_EQ(lexer_.findInstance(9), nullptr);
}

// The count goes by keyword and not by letter: three lower-case letters in one keyword make one
// occurrence.
TEST_F(StepLexerTest, LowerCaseHeaderKeywordIsReservedAndCountedOnce) {
  EXPECT_EQ(lexAll("iso-10303-21;"), "'ISO-10303-21' | ';'");
  lexer_.finish();
  EXPECT_EQ(printed(), "\"f.stp\": warning: Lowercase letters used in keywords. (1 occurrences)\n");
}

TEST_F(StepLexerTest, TabsBetweenTokensReadNormallyAndAreReportedOnce) {
  // Carriage returns and other white space are skipped without being counted.
  EXPECT_EQ(lexAll("DATA;\r\n#1\t=\tA(\t1\t);\v\f\r\nENDSEC;"),
            "'DATA' | ';' | entity declaration #1 | keyword A | '(' | integer 1 | ')' | ';' | "
            "'ENDSEC' | ';'");
  EXPECT_EQ(lexer_.line(), 3);
  lexer_.finish();
  EXPECT_EQ(printed(), "\"f.stp\": warning: Tabs used in file, ignored. (4 occurrences)\n");
}

// Names are matched by value, so #0005 and #5 are the same entry. Lexing a declaration creates the
// entry but doesn't resolve it, and looking up a number that was not in the input gives null
// without adding one.
TEST_F(StepLexerTest, InstanceNamesShareOneEntryPerNumber) {
  EXPECT_EQ(lexAll("#5=A(#7); #7=B(#5, #0005);"),
            "entity declaration #5 | keyword A | '(' | entity reference #7 | ')' | ';' | "
            "entity declaration #7 | keyword B | '(' | entity reference #5 | ',' | "
            "entity reference #5 | ')' | ';'");
  ASSERT_NE(lexer_.findInstance(5), nullptr);
  EXPECT_EQ(lexer_.findInstance(5)->number(), 5);
  EXPECT_FALSE(lexer_.findInstance(5)->isResolved());
  EXPECT_EQ(lexer_.findInstance(6), nullptr);
  // Opening again starts with an empty table.
  lexer_.open("#1", 2);
  EXPECT_EQ(lexer_.findInstance(5), nullptr);
}

TEST_F(StepLexerTest, RecordedTokensPlayBackInOrderThenReadingGoesOn) {
  const std::string input = "(A(1,\n#2) B('s')) ;\nC";
  lexer_.open(input.data(), input.size());
  ASSERT_EQ(lexer_.next(), StepLexer::kOpenParen);
  std::vector<std::string> recorded;
  std::vector<int> depths, lines;
  // Eleven tokens reach from A to the parenthesis that closes the first one, which is why the live
  // depth is 0 afterwards.
  for (int i = 0; i < 11; ++i) {
    // record() moves to the next token as well as keeping it, so describe(), depth() and line()
    // already speak of the recorded token.
    lexer_.record();
    recorded.push_back(describe());
    depths.push_back(lexer_.depth());
    lines.push_back(lexer_.line());
  }
  EXPECT_EQ(lexer_.depth(), 0);
  for (size_t i = 0; i < recorded.size(); ++i) {
    lexer_.next();
    EXPECT_EQ(describe(), recorded[i]) << i;
    // Playback must restore the values of the recorded moment. A was read at depth 1, although the
    // live position is at depth 0 by now.
    EXPECT_EQ(lexer_.depth(), depths[i]) << i;
    EXPECT_EQ(lexer_.line(), lines[i]) << i;
  }
  EXPECT_EQ(recorded[4], "entity reference #2");
  EXPECT_EQ(lines[4], 2);
  EXPECT_EQ(recorded[10], "')'");
  // Back on the input, with the line and depth of the live position.
  EXPECT_EQ(lexer_.next(), StepLexer::kSemicolon);
  EXPECT_EQ(lexer_.next(), StepLexer::kKeyword);
  EXPECT_EQ(lexer_.text(), "C");
  EXPECT_EQ(lexer_.line(), 3);
  EXPECT_EQ(lexer_.depth(), 0);
}

// expect() returns 0 and moves on when the current token has the wanted kind. Otherwise it prints
// an error, returns -1 and leaves the token current, which is why text() is still "B" after the
// failed call and next() has to be called by hand.
TEST_F(StepLexerTest, UngetAndExpect) {
  lexer_.open("A;B !U", 6);
  ASSERT_EQ(lexer_.next(), StepLexer::kKeyword);
  lexer_.unget();
  EXPECT_EQ(lexer_.next(), StepLexer::kKeyword);
  EXPECT_EQ(lexer_.text(), "A");
  EXPECT_EQ(lexer_.expect(StepLexer::kKeyword), 0);
  EXPECT_EQ(lexer_.kind(), StepLexer::kSemicolon);
  EXPECT_EQ(lexer_.expect(StepLexer::kSemicolon), 0);
  EXPECT_EQ(lexer_.expect(StepLexer::kSemicolon), -1);
  EXPECT_EQ(lexer_.text(), "B");
  lexer_.next();
  EXPECT_EQ(lexer_.expect(StepLexer::kOpenParen), -1);
  lexer_.next();
  EXPECT_EQ(lexer_.expect(StepLexer::kHeader), -1);
  EXPECT_EQ(printed(),
            "\"f.stp\", line 1: error: Expecting ';', found B instead.\n"
            "\"f.stp\", line 1: error: Expecting '(', found U instead.\n"
            "\"f.stp\", line 1: error: Expecting 'HEADER', found end of file instead.\n");
  // Kind codes without a name of their own share one text.
  EXPECT_STREQ(StepLexer::kindName(7), "other token");
  EXPECT_STREQ(StepLexer::kindName(28), "other token");
}

// Each skipper starts on the first token of the input and leaves the
// described token current with the given depth.
TEST_F(StepLexerTest, SkippersStopWhereTheReaderCanGoOn) {
  // A statement ends after its ';', and the ';' inside 'x;' doesn't count. A section keyword or a
  // new declaration also ends it and puts the depth back to 0, even with parentheses still open.
  // An entity skip takes a keyword with its parameters and a ';' that follows. A value skip stops
  // on the delimiter behind the value, or stays put when the value is empty, as in "(,1)".
  enum Skip { kStatement, kEntity, kValue, kToDepth2 };
  struct SkipCase {
    const char *input;
    Skip skip;
    int advance;  // tokens read before skipping, after the first
    const char *after;
    int depth;
  } cases[] = {
      {"A(1,(2,'x;'));B", kStatement, 0, "keyword B", 0},
      {";B", kStatement, 0, "keyword B", 0},
      {"A(1,(2 ENDSEC;", kStatement, 0, "'ENDSEC'", 0},
      {"A(1, #3=B(2);", kStatement, 0, "entity declaration #3", 0},
      {"#3=A(1, #4=B(2);", kStatement, 0, "entity declaration #4", 0},
      {"A(1, 2", kStatement, 0, "end of file", 0},
      {"X(1) Y(2);", kEntity, 0, "keyword Y", 0},
      {"X(A(1),!U(2)) ;Z", kEntity, 0, "keyword Z", 0},
      {"X(1) DATA;", kEntity, 0, "'DATA'", 0},
      {"(A((1,2),B(3)),C)", kValue, 1, "','", 1},
      {"(B(3),C)", kValue, 1, "','", 1},
      {"(B,C)", kValue, 1, "','", 1},
      {"(12)", kValue, 1, "')'", 0},
      {"(,1)", kValue, 1, "','", 1},
      {"((1,2;", kValue, 1, "';'", 2},
      {"((1 A B (2)) 3)", kToDepth2, 2, "')'", 1},
      {"((1 A;B", kToDepth2, 2, "';'", 0},
      {"((1 A HEADER", kToDepth2, 2, "'HEADER'", 0},
  };
  for (const SkipCase &c : cases) {
    std::string input = c.input;
    lexer_.open(input.data(), input.size());
    lexer_.next();
    for (int i = 0; i < c.advance; ++i) lexer_.next();
    switch (c.skip) {
      case kStatement:
        lexer_.skipStatement();
        break;
      case kEntity:
        lexer_.skipEntity();
        break;
      case kValue:
        lexer_.skipValue();
        break;
      case kToDepth2:
        // From the 1 in "((1 A B (2)) 3)" the depth goes to 3 and back at (2), and the skip stops
        // on the ')' that lowers it to 1. A ';' cuts the skip short with depth 0, whereas
        // skipValue() stops on it with the depth unchanged.
        lexer_.skipToDepth(2);
        break;
    }
    EXPECT_EQ(describe(), c.after) << c.input;
    EXPECT_EQ(lexer_.depth(), c.depth) << c.input;
  }
}

TEST_F(StepLexerTest, ReadsAStreamLikeABuffer) {
  const std::string input = "#1=A('It''s',.T.,1.5,\"0F\",$,*);\n";
  const std::string fromBuffer = lexAll(input);
  FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(input.data(), 1, input.size(), file);
  // Writing left the position at the end, where the lexer would find nothing to read.
  std::rewind(file);
  lexer_.open(file);
  EXPECT_EQ(rest(), fromBuffer);
  EXPECT_EQ(lexer_.line(), 2);
  // The test opened the file and closes it itself, so the lexer must not close a stream that it
  // was given.
  std::fclose(file);
  EXPECT_EQ(fromBuffer,
            "entity declaration #1 | keyword A | '(' | string It's | ',' | enumeration T | ',' | "
            "real 1.5 | ',' | binary 0F | ',' | '$' | ',' | '*' | ')' | ';'");
}

// A stream is read in blocks (of 64 KiB): wherever a block ends inside a
// token, a directive or a look-ahead, the tokens, the warnings and their
// lines are those of the same bytes in memory.
TEST_F(StepLexerTest, TokensAcrossTheStreamsBlocksReadAsFromABuffer) {
  const std::string chunk =
      "#12 /* c */ = Abc_1('It''s \\X\\E9\\S\\d\\X2\\00E4\\X0\\',-1.5e3,.T.,\"0F\",#7);\n"
      "A\\N\\B\\Q\\ \\NX X-Y #9\\N\\=\t$ 2147483648 'a\\N\\b' end-iso-10303-21;\n";
  const size_t block = 64 * 1024;
  FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  for (size_t k = 1; k <= chunk.size(); ++k) {
    const std::string input = std::string(block - k, ' ') + chunk;
    const std::string fromBuffer = lexAll(input);
    const int bufferLine = lexer_.line();
    const std::string bufferMessages = printed();
    ASSERT_EQ(ftruncate(fileno(file), 0), 0);
    std::rewind(file);
    ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
    std::rewind(file);
    lexer_.open(file);
    EXPECT_EQ(rest(), fromBuffer) << k;
    EXPECT_EQ(lexer_.line(), bufferLine) << k;
    EXPECT_EQ(printed(), bufferMessages) << k;
  }
  std::fclose(file);
}

TEST_F(StepLexerTest, TokensHaveNoLengthLimit) {
  const std::string name(100000, 'K');
  const std::string text(300000, 'x');
  // The 5000 digits are read as one number and shown by %g as 0.777778.
  EXPECT_EQ(lexAll(name + " '" + text + "' " + "0." + std::string(5000, '7')),
            "keyword " + name + " | string " + text + " | real 0.777778");
}

}  // namespace
