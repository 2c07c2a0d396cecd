/*
 * Feeds word lists to option_table and checks three things: the variables bound to the options,
 * the positional words handed back, and the warnings printed. The fixture sends library messages
 * to a temporary file, which output reads back. Options are declared on a table first, then parse
 * builds an argv and runs get_options. Results may point into that argv, so the fixture owns the
 * words for the whole test.
 */
#include "core/option_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"

namespace {

// Runs get_options over the words and captures the warnings it prints.
class OptionTableTest : public ::testing::Test {
 protected:
  // The facade is one shared object, so it is made talkative here regardless of what ran before.
  void SetUp() override {
    VELL.quiet(false);
    capture_ = std::tmpfile();
    setVellMessageStream(capture_);
  }
  // The stream is detached before the file is closed; otherwise the library would keep a pointer
  // to a closed file.
  void TearDown() override {
    setVellMessageStream(nullptr);
    std::fclose(capture_);
  }

  // The words and the argv live in members because string options and positionals point straight
  // into them. A second call replaces both and so invalidates earlier results.
  char **parse(std::vector<std::string> words) {
    words_ = std::move(words);
    // Inserted before any pointer is taken, since inserting moves the strings and short ones carry
    // their characters with them.
    words_.insert(words_.begin(), "prog");
    argv_.clear();
    for (std::string &w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    return table_.get_options(static_cast<int>(words_.size()), argv_.data());
  }

  std::string output() {
    std::fflush(capture_);
    std::rewind(capture_);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture_)) > 0) text.append(buffer, n);
    return text;
  }

  option_table table_;
  std::vector<std::string> words_;
  std::vector<char *> argv_;
  FILE *capture_ = nullptr;
};

// A word counts as an option by its leading dash, so "x-y" is positional. The option words include
// the consumed arguments and the unknown "-".
TEST_F(OptionTableTest, AppliesEveryKindAndCollectsPositionals) {
  bool verbose = false;
  const char *mode = "none";
  char *file = nullptr;
  int pens = -1;
  float scale = 0;
  table_.add_boolean("-v", &verbose, true);
  table_.add_constant("-c", &mode, "color");
  table_.add_string("-file", &file);
  table_.add_integer("-pens", &pens);
  table_.add_float("-scale", &scale);

  char **positional =
      parse({"diagram", "-v", "-c", "-file", "out.ps", "x-y", "-pens", "8", "-scale", "1.5", "-"});
  EXPECT_TRUE(verbose);
  EXPECT_STREQ(mode, "color");
  EXPECT_STREQ(file, "out.ps");
  EXPECT_EQ(file, argv_[5]);  // the argv word itself, not a copy
  EXPECT_EQ(pens, 8);
  EXPECT_FLOAT_EQ(scale, 1.5f);
  ASSERT_EQ(table_.argument_count(), 2);
  EXPECT_STREQ(positional[0], "diagram");
  EXPECT_STREQ(positional[1], "x-y");
  EXPECT_EQ(positional[2], nullptr);
  EXPECT_EQ(table_.optionWordCount(), 9);  // eleven words, two of them positional
  EXPECT_TRUE(table_.hadErrors());         // "-" is unknown
  EXPECT_EQ(output(), "VELL: warning: Unknown option -\n\n");
}

// The search does not stop at the first declaration that matches.
TEST_F(OptionTableTest, DuplicateDeclarationsAreAllApplied) {
  bool first = false, second = false;
  table_.add_boolean("-v", &first, true);
  table_.add_boolean("-v", &second, true);
  parse({"-v"});
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(table_.hadErrors());
}

// The word behind "-file" is consumed unexamined, so "-q" neither sets its flag nor becomes
// positional.
TEST_F(OptionTableTest, StringOptionTakesTheNextWordWhateverItIs) {
  char *file = nullptr;
  bool quiet = false;
  table_.add_string("-file", &file);
  table_.add_boolean("-q", &quiet, true);
  parse({"-file", "-q"});
  EXPECT_STREQ(file, "-q");
  EXPECT_FALSE(quiet);
  EXPECT_EQ(table_.argument_count(), 0);
}

// The previous value does not survive: 7 becomes 0 even though no number was given.
TEST_F(OptionTableTest, MissingArgumentWarnsAndStillStoresZero) {
  int thick = 7;
  table_.add_integer("-thinthick", &thick);
  parse({"-thinthick"});
  EXPECT_EQ(thick, 0);
  EXPECT_TRUE(table_.hadErrors());
  EXPECT_EQ(output(), "VELL: warning: Expecting argument for option -thinthick\n\n");
}

TEST_F(OptionTableTest, IntegersAreReadInBaseZeroAndRangeChecked) {
  struct Case {
    const char *word;
    int value;
    bool error;
  } cases[] = {
      {"0x10", 16, false},
      {"010", 8, false},
      {"-12", -12, false},
      {"42abc", 42, false},  // the rest of the word is not examined
      {"2147483647", 2147483647, false},
      {"2147483648", 0, true},
      {"-2147483649", 0, true},
      {"99999999999999999999", 0, true},
  };
  // Each row has its own table, so the error flag starts clear. The start value -1 shows that an
  // out-of-range number stores 0 instead of leaving the variable alone.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word);
    option_table table;
    int value = -1;
    table.add_integer("-n", &value);
    std::string prog = "prog", opt = "-n", word = c.word;
    char *argv[] = {prog.data(), opt.data(), word.data(), nullptr};
    table.get_options(3, argv);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(table.hadErrors(), c.error);
  }
  // Three rows warn into the same file, so this searches for one message instead of comparing the
  // whole text.
  EXPECT_NE(output().find("VELL: warning: Bad integer 2147483648 for option -n\n"),
            std::string::npos);
}

// 1e999 is well formed but exceeds the range of a double as well as a float.
TEST_F(OptionTableTest, BadNumberIsWarned) {
  float value = 0;
  table_.add_float("-f", &value);
  parse({"-f", "1e999"});
  EXPECT_TRUE(table_.hadErrors());
  EXPECT_EQ(output(), "VELL: warning: Bad number 1e999 for option -f\n\n");
}

// An undeclared "--" does not end the options: the "-" after it is still reported, and "plain" is
// still collected.
TEST_F(OptionTableTest, DashWordsMatchOnlyWhenDeclared) {
  parse({"--", "-", "plain"});
  EXPECT_EQ(output(), "VELL: warning: Unknown option --\n\nVELL: warning: Unknown option -\n\n");
  EXPECT_EQ(table_.argument_count(), 1);

  option_table declared;
  bool stop = false;
  declared.add_boolean("--", &stop, true);
  std::string prog = "prog", dashes = "--";
  char *argv[] = {prog.data(), dashes.data(), nullptr};
  declared.get_options(2, argv);
  EXPECT_TRUE(stop);
  EXPECT_FALSE(declared.hadErrors());
}

TEST_F(OptionTableTest, QuietFacadeHidesTheWarningsButKeepsTheFlag) {
  VELL.quiet(true);
  parse({"-nope"});
  // Switched back before the assertions, so later messages are not swallowed by the shared facade.
  VELL.quiet(false);
  EXPECT_TRUE(table_.hadErrors());
  EXPECT_EQ(output(), "");
}

// Callers may walk the vector up to its null entry without checking the count, even for zero words
// and a null argv.
TEST_F(OptionTableTest, PositionalVectorIsTerminatedEvenWithoutWords) {
  char **none = table_.get_options(0, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], nullptr);
  option_table other;
  std::string prog = "prog";
  char *argv[] = {prog.data(), nullptr};
  char **only = other.get_options(1, argv);
  EXPECT_EQ(only[0], nullptr);
  EXPECT_EQ(other.argument_count(), 0);
}

// The second argument of add is the code nextOccurrence answers, the third says whether a word
// follows. The accessors describe the occurrence reached last: "arg" for "-b", then empty text and
// zero for "-a" and again once the walk has ended with -1.
TEST_F(OptionTableTest, OccurrencesWalkFromTheLastOptionToTheFirst) {
  EXPECT_EQ(table_.nextOccurrence(), -1);  // no parse yet
  table_.add("-a", 1, 0);
  table_.add("-b", 2, 1);
  parse({"-a", "-b", "arg"});
  EXPECT_EQ(table_.nextOccurrence(), 2);
  EXPECT_STREQ(table_.stringArgument(), "arg");
  EXPECT_EQ(table_.nextOccurrence(), 1);
  EXPECT_STREQ(table_.stringArgument(), "");
  EXPECT_EQ(table_.integerArgument(), 0);
  EXPECT_EQ(table_.nextOccurrence(), -1);
  EXPECT_STREQ(table_.stringArgument(), "");
  EXPECT_EQ(table_.numberArgument(), 0.0);
}

// This overload only warns, and its message ends in one newline where the option warnings above
// end in two.
TEST_F(OptionTableTest, TextFormIsNotImplemented) {
  table_.get_options("-v -q");
  EXPECT_EQ(output(), "VELL: warning: get_options (char*) not implemented\n");
}

}  // namespace
