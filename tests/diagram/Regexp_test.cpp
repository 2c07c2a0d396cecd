#include "diagram/Regexp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/PointerArray.h"

namespace {

// Sends the library's messages to a temporary file for one scope.  The
// warnings asserted here are hidden while the facade is quiet, which other
// tests of this process may have left on, so the scope speaks and then puts
// the setting back.
class CapturedMessages {
 public:
  CapturedMessages() : file_(std::tmpfile()), wasQuiet_(VELL.isQuiet()) {
    VELL.quiet(false);
    setVellMessageStream(file_);
  }
  ~CapturedMessages() {
    setVellMessageStream(nullptr);
    std::fclose(file_);
    VELL.quiet(wasQuiet_);
  }
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, n);
    return bytes;
  }

 private:
  FILE *file_;
  bool wasQuiet_;
};

TEST(PointerArray, GrowsByDoublingAndKeepsItsEntries) {
  std::vector<int> values(25);
  PointerArray<int> array;
  for (int i = 0; i < 10; ++i) array.append(&values[i]);
  EXPECT_EQ(array.capacity(), 10);
  array.append(&values[10]);
  EXPECT_EQ(array.capacity(), 20);
  for (int i = 11; i < 25; ++i) array.append(&values[i]);
  EXPECT_EQ(array.capacity(), 40);
  ASSERT_EQ(array.count(), 25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(array.at(i), &values[i]);
  EXPECT_EQ(array.at(25), nullptr);
  EXPECT_EQ(array.at(-1), nullptr);
}

TEST(PointerArray, FindsRemovesAndUnites) {
  int a = 0, b = 0, c = 0, d = 0;
  PointerArray<int> array;
  array.append(&a);
  array.append(&b);
  array.append(&a);
  EXPECT_FALSE(array.appendIfAbsent(&b));
  EXPECT_TRUE(array.appendIfAbsent(&c));
  EXPECT_EQ(array.indexOf(&c), 3);
  EXPECT_EQ(array.indexOf(&d), -1);

  // Removing the first occurrence shifts what follows down.
  EXPECT_TRUE(array.remove(&a));
  EXPECT_EQ(array.count(), 3);
  EXPECT_EQ(array.at(0), &b);
  EXPECT_EQ(array.at(1), &a);
  EXPECT_FALSE(array.remove(&d));
  EXPECT_EQ(array.removeAt(0), &b);
  EXPECT_EQ(array.at(0), &a);
  EXPECT_EQ(array.removeAt(2), nullptr);
  EXPECT_EQ(array.removeAt(-1), nullptr);
  EXPECT_EQ(array.count(), 2);

  PointerArray<int> other;
  other.append(&c);
  other.append(&d);
  other.append(&d);
  PointerArray<int> all = array;
  all.appendAll(other);
  EXPECT_EQ(all.count(), 5);
  array.appendAbsent(other);
  ASSERT_EQ(array.count(), 3);
  EXPECT_EQ(array.at(0), &a);
  EXPECT_EQ(array.at(1), &c);
  EXPECT_EQ(array.at(2), &d);
}

TEST(WildcardToRegex, ConvertsPatterns) {
  struct Case {
    const char *wildcard;
    const char *regex;
  } cases[] = {
      {"ab*", "ab.*"},
      {"a.b", "a\\.b"},
      {"file?", "file."},
      {"[xyz]*", "[xyz].*"},
      {"x(a|b)*", "x(a|b).*"},
      {"*_ref", ".*_ref"},
      {"", ""},
      // Classes and groups are copied as they are, wildcards inside included.
      {"[*?.]x", "[*?.]x"},
      {"[ab", "[ab]"},
      {"[", "[]"},
      {"(a*(b?)c)?", "(a*(b?)c)."},
      {"(a*(b", "(a*(b"},
      // Everything else is copied, regex operators included.
      {"a+b|c\\", "a+b|c\\"},
  };
  for (const Case &c : cases) EXPECT_EQ(wildcardToRegex(c.wildcard), c.regex) << c.wildcard;
  EXPECT_EQ(wildcardToRegex(static_cast<const char *>(nullptr)), "");
}

TEST(RegularExpression, MatchesWholeTexts) {
  struct Case {
    std::string regex;
    bool exact;
    std::string text;
    bool matches;
  } cases[] = {
      // Wildcards as find uses them.
      {wildcardToRegex("Person"), false, "person", true},
      {wildcardToRegex("Person"), false, "PERSON", true},
      {wildcardToRegex("Person"), false, "Persona", false},
      {wildcardToRegex("Person"), true, "person", false},
      {wildcardToRegex("Person"), true, "Person", true},
      {wildcardToRegex("*_ref"), false, "attribute_ref", true},
      {wildcardToRegex("*_ref"), false, "_REF", true},
      {wildcardToRegex("*_ref"), false, "_refs", false},
      {wildcardToRegex("*_ref"), false, "ref", false},
      {wildcardToRegex("a.b"), false, "A.B", true},
      {wildcardToRegex("a.b"), false, "axb", false},
      {wildcardToRegex("file?"), false, "file1", true},
      {wildcardToRegex("file?"), false, "file", false},
      // The whole text, not a part of it.
      {"ab", false, "abc", false},
      {"ab", false, "a", false},
      {"ab)cd", false, "ab", true},
      {"ab)cd", false, "abcd", false},
      // Empty patterns and empty texts never match.
      {"", false, "", false},
      {"", false, "a", false},
      {")", false, "", false},
      {".*", false, "", false},
      {"a*", false, "aaa", true},
      // Folding: the pattern's lower-case letters, also quoted and in classes.
      {"person", false, "PERSON", true},
      {"\\a", false, "a", true},
      {"\\a", true, "A", false},
      {"[a-c]x", false, "BX", true},
      {"[a-c]x", false, "dx", false},
      {"[a-c]", true, "B", false},
      {"[A-C]", true, "b", false},
      {"[Z-a]", false, "_", true},
      // Under folding a negated class leaves out both cases of the letters
      // it lists; exact matching keeps the other case.
      {"[^a]", true, "a", false},
      {"[^a]", true, "A", true},
      {"[^a]", true, "b", true},
      {"[^a]", false, "a", false},
      {"[^a]", false, "A", false},
      {"[^a]", false, "b", true},
      {"[^A]", false, "a", false},
      {"[^a-c]x", false, "Bx", false},
      {"[^a-c]x", false, "dX", true},
      {"[^Z-a]", false, "z", false},
      {"[^Z-a]", false, "_", false},
      {"[^Z-a]", false, "y", true},
      {"[^_]", false, "_", false},
      // "]" and "-" at the start, "-" before the end of a class.
      {"[]-]*", true, "]-]", true},
      {"[a-]", true, "-", true},
      {"[^]]", true, "]", false},
      {"[^]]", true, "x", true},
      // "." is any character but newline.
      {".", true, "\n", false},
      {".", false, "\n", false},
      {".", false, "a", true},
      {".", true, "\xe9", true},
      {"a.c", false, "a\tc", true},
      // Quoting; a backslash at the very end is ignored.
      {"\\*\\.", true, "*.", true},
      {"ab\\", true, "ab", true},
      {"[\\]", true, "\\", true},
      // Repeats, also one after another, and groups and alternatives.
      {"ab+", true, "a", false},
      {"ab+", true, "abbb", true},
      {"a?b", true, "b", true},
      {"a?b", true, "aab", false},
      {"a+?", true, "aaa", true},
      {"(ab)*c", true, "ababc", true},
      {"(ab)*c", true, "abac", false},
      {"cat|dog", true, "dog", true},
      {"cat|dog", true, "cats", false},
      {"x(a|b(c|d)+)*y", true, "xabcdcay", true},
      {"x(a|b(c|d)+)*y", true, "xaby", false},
      {"(a|ab)(c|bcd)", true, "abcd", true},
      // A text byte that is NUL never matches.
      {"a.*", true, std::string("ab\0c", 4), false},
  };
  for (const Case &c : cases) {
    regularExpression expression(c.regex, c.exact);
    EXPECT_TRUE(expression.isValid()) << c.regex;
    EXPECT_EQ(expression.match(c.text), c.matches)
        << "'" << c.regex << "' exact " << c.exact << " on '" << c.text << "'";
  }
}

TEST(RegularExpression, NullTextsAndEmbeddedTerminators) {
  regularExpression nothing(static_cast<const char *>(nullptr), false);
  EXPECT_TRUE(nothing.isValid());
  EXPECT_FALSE(nothing.match("a"));
  EXPECT_FALSE(nothing.match(static_cast<const char *>(nullptr)));

  // The pattern ends at its NUL, like the C text it stands for.
  regularExpression cut(std::string("ab\0*[", 5), true);
  EXPECT_TRUE(cut.isValid());
  EXPECT_TRUE(cut.match("ab"));
}

TEST(RegularExpression, EqualPositionSetsShareOneState) {
  // After any character the positions are those of the start again, only in
  // another order.
  EXPECT_EQ(regularExpression(".*", false).stateCount(), 1);
  EXPECT_EQ(regularExpression("(a|b)*", true).stateCount(), 1);
  EXPECT_EQ(regularExpression("abc", true).stateCount(), 4);
}

TEST(RegularExpression, ReportsParseErrorsAndMatchesNothing) {
  const std::string range = "Sorry but a range (such as a-z) must be min to max.\n";
  const std::string repeat = "Sorry but '*' '+' and '?' must follow a regular expression\n";
  const std::string parse = "Sorry but I was unable to parse your regular expression\n";
  struct Case {
    const char *regex;
    int code;
    const std::string &message;
  } cases[] = {
      {"[z-a]", 1, range}, {"x[a-cz-a]", 1, range}, {"*a", 2, repeat},   {"a|+b", 2, repeat},
      {"(?a)", 2, repeat}, {"(ab", 0, parse},       {"(a(b)", 0, parse}, {"[ab", 0, parse},
      {"[]", 0, parse},    {"[a-", 0, parse},       {"a|", 0, parse},    {"|a", 0, parse},
      {"a||b", 0, parse},  {"()", 0, parse},        {"a(|b)", 0, parse}, {"[^\x01-\xff]", 0, parse},
  };
  VellErrorTrace *before = VELL.errorReporter()->currentTrace();
  for (const Case &c : cases) {
    CapturedMessages messages;
    regularExpression expression(c.regex, false);
    EXPECT_FALSE(expression.isValid()) << c.regex;
    EXPECT_EQ(expression.errorCode(), c.code) << c.regex;
    EXPECT_EQ(expression.stateCount(), 0) << c.regex;
    EXPECT_FALSE(expression.match("a")) << c.regex;
    EXPECT_EQ(messages.text(), "Regular expression: warning: " + c.message + "\n") << c.regex;
    EXPECT_EQ(VELL.errorReporter()->currentTrace(), before) << c.regex;
  }
}

TEST(RegularExpression, ValidExpressionsSayNothing) {
  CapturedMessages messages;
  regularExpression expression(wildcardToRegex("*Box?"), false);
  EXPECT_TRUE(expression.isValid());
  EXPECT_EQ(expression.errorCode(), 0);
  EXPECT_EQ(messages.text(), "");
  VELL.warning("after");
  EXPECT_EQ(messages.text(), "VELL: warning: after\n");
}

// Patterns whose automaton, position sets or tree are far too large to be
// built whole still give the answers of the construction by positions.
TEST(RegularExpression, PatternsOfAnySizeMatch) {
  std::string name;
  for (int i = 0; i < 5000; ++i) name += static_cast<char>('a' + i % 26);
  std::string upper = name;
  for (char &c : upper) c = static_cast<char>(c - 'a' + 'A');
  std::string other = name;
  other[4999] = '_';
  std::string classes;
  for (int i = 0; i < 5000; ++i) classes += "[a-z]";
  std::string nested = std::string(1000, '(') + "a|b" + std::string(1000, ')') + "c";
  std::string alternatives = "(a";
  for (int i = 0; i < 20000; ++i) alternatives += "|a";
  alternatives += ")*";
  const std::string twelve = "x" + std::string(11, 'y');

  struct Case {
    std::string regex;
    bool exact;
    std::vector<std::pair<std::string, bool>> texts;
  } cases[] = {
      // 2^13 states: the thirteenth character from the end is an a.
      {wildcardToRegex("*a" + std::string(12, '?')),
       false,
       {{"a" + twelve, true},
        {"zzA" + twelve, true},
        {"b" + twelve, false},
        {"ab" + twelve, false},
        {twelve, false}}},
      // 2^21 states.
      {wildcardToRegex("*a" + std::string(20, '?')),
       true,
       {{"bbba" + std::string(20, 'b'), true}, {"bbbb" + std::string(20, 'a'), false}}},
      {name, false, {{name, true}, {upper, true}, {other, false}, {name.substr(1), false}}},
      {name, true, {{name, true}, {upper, false}}},
      {classes, false, {{name, true}, {name.substr(1), false}, {other, false}}},
      {nested, true, {{"ac", true}, {"bc", true}, {"abc", false}, {"c", false}}},
      {"a" + std::string(2000000, '*'), true, {{"a", true}, {"aaaa", true}, {"ab", false}}},
      {"a" + std::string(1000001, '?') + "b", true, {{"ab", true}, {"b", true}, {"aab", false}}},
      {"(a|b)" + std::string(999999, '+') + "?c",
       true,
       {{"abac", true}, {"c", true}, {"a", false}}},
      {alternatives, false, {{"a", true}, {"AaAa", true}, {"aab", false}}},
  };
  for (const Case &c : cases) {
    CapturedMessages messages;
    regularExpression expression(c.regex, c.exact);
    ASSERT_TRUE(expression.isValid()) << c.regex.substr(0, 40);
    EXPECT_EQ(messages.text(), "") << c.regex.substr(0, 40);
    for (const auto &[text, matches] : c.texts) {
      // Twice: the second time through the states the first one left.
      EXPECT_EQ(expression.match(text), matches)
          << c.regex.substr(0, 40) << " on " << text.substr(0, 40);
      EXPECT_EQ(expression.match(text), matches)
          << c.regex.substr(0, 40) << " on " << text.substr(0, 40);
    }
  }
}

// Many long texts through an automaton of 2^17 states: far more states are
// met than the cache holds, and every answer stays that of the pattern.
TEST(RegularExpression, AnswersStayRightWhileStatesComeAndGo) {
  regularExpression expression(wildcardToRegex("*a" + std::string(16, '?')), false);
  ASSERT_TRUE(expression.isValid());
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  int matched = 0;
  for (int round = 0; round < 40; ++round) {
    std::string text;
    size_t length = 1 + next() % 4000;
    for (size_t i = 0; i < length; ++i) text += "aAb"[next() % 3];
    bool expected = length >= 17 && (text[length - 17] == 'a' || text[length - 17] == 'A');
    matched += expected;
    ASSERT_EQ(expression.match(text), expected) << "round " << round;
  }
  // Both answers were asked for.
  EXPECT_GT(matched, 0);
  EXPECT_LT(matched, 40);
}

TEST(RegularExpression, GroupsNestOneThousandDeep) {
  CapturedMessages messages;
  regularExpression deepest(std::string(1000, '(') + "a" + std::string(1000, ')'), true);
  EXPECT_TRUE(deepest.isValid());
  EXPECT_TRUE(deepest.match("a"));
  EXPECT_EQ(messages.text(), "");
  for (size_t levels : {1001, 100000}) {
    CapturedMessages refused;
    regularExpression deeper(std::string(levels, '(') + "a" + std::string(levels, ')'), true);
    EXPECT_FALSE(deeper.isValid()) << levels;
    EXPECT_EQ(deeper.errorCode(), 0) << levels;
    EXPECT_FALSE(deeper.match("a")) << levels;
    EXPECT_EQ(refused.text(),
              "Regular expression: warning: Sorry but I was unable to parse your regular "
              "expression\n\n")
        << levels;
  }
}

TEST(RegularExpression, LongOrdinaryPatternsStillCompile) {
  // Longer than anything find is given.
  std::string name;
  for (int i = 0; i < 300; ++i) name += static_cast<char>('a' + i % 26);
  regularExpression literal(name, false);
  ASSERT_TRUE(literal.isValid());
  EXPECT_TRUE(literal.match(name));
  EXPECT_FALSE(literal.match(name.substr(1)));

  regularExpression stars(wildcardToRegex("*a*b*c*d*e*f*g*h*"), false);
  ASSERT_TRUE(stars.isValid());
  EXPECT_TRUE(stars.match("xAxBxCxDxExFxGxHx"));
  EXPECT_FALSE(stars.match("xAxBxCxDxExFxHxGx"));
}

}  // namespace
