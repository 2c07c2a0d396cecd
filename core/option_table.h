// The command-line option table of the converters.  A program declares its
// options, each bound to one of its variables through a small action, then
// hands argc/argv to get_options: every word that names an option is applied
// to its variable, every other word is collected as a positional argument.
// Problems are reported as warnings through the facade and set the error
// flag; parsing never stops early and never ends the program.
#pragma once

#include <memory>
#include <vector>

struct option_occurrence;

// The action of an option bound to a variable.
class special_option {
 public:
  virtual ~special_option() = default;
  virtual void apply(const option_occurrence &occurrence) = 0;
};

// One declared option.  `name` is the exact option word ("-pages"), not
// copied.  `id` is -2 for options bound to a variable.  `kind`: 0 no
// argument, 1 string, 2 integer, 3 number.
struct option_record {
  option_record *next;  // the previously declared option
  const char *name;
  int id;
  int kind;
  special_option *action;  // may be null
};

// One option word found on the command line.
struct option_occurrence {
  option_occurrence *next;  // the previously found occurrence
  option_record *option;
  char *stringArgument;  // the argv word itself, null when none
  int integerArgument;
  double numberArgument;
};

class boolean_cmd_op : public special_option {
 public:
  boolean_cmd_op(bool *variable, bool value) : variable_(variable), value_(value) {}
  void apply(const option_occurrence &) override { *variable_ = value_; }

 private:
  bool *variable_;
  bool value_;
};

class string_cmd_op : public special_option {
 public:
  string_cmd_op(const char **variable, const char *value) : variable_(variable), value_(value) {}
  void apply(const option_occurrence &) override { *variable_ = value_; }

 private:
  const char **variable_;
  const char *value_;
};

class string_op : public special_option {
 public:
  explicit string_op(char **variable) : variable_(variable) {}
  void apply(const option_occurrence &o) override { *variable_ = o.stringArgument; }

 private:
  char **variable_;
};

class integer_op : public special_option {
 public:
  explicit integer_op(int *variable) : variable_(variable) {}
  void apply(const option_occurrence &o) override { *variable_ = o.integerArgument; }

 private:
  int *variable_;
};

class float_op : public special_option {
 public:
  explicit float_op(float *variable) : variable_(variable) {}
  void apply(const option_occurrence &o) override {
    *variable_ = static_cast<float>(o.numberArgument);
  }

 private:
  float *variable_;
};

class option_table {
 public:
  option_table() = default;
  option_table(const option_table &) = delete;
  option_table &operator=(const option_table &) = delete;

  // Declare options bound to variables (id -2).  A name may be declared more
  // than once; every declaration of a matching name is applied.
  void add_boolean(const char *name, bool *variable, bool value);
  void add_constant(const char *name, const char **variable, const char *value);
  void add_string(const char *name, char **variable);
  void add_integer(const char *name, int *variable);
  void add_float(const char *name, float *variable);
  // An option without action, for callers that walk the occurrences.
  void add(const char *name, int id, int kind);

  // Parses argv[1..argc-1]; answers the null-terminated positional vector
  // (owned by the table).
  char **get_options(int argc, char **argv);
  // Not supported: reports "get_options (char*) not implemented".
  void get_options(const char *text);

  char **arguments() { return positional_.empty() ? nullptr : positional_.data(); }
  int argument_count() const { return positionalCount_; }
  // The words taken by options and their arguments.
  int optionWordCount() const { return argc_ - 1 - positionalCount_; }
  bool hadErrors() const { return errors_; }

  // Walks the occurrences from the last option word of the command line to
  // the first: the id of the next one, or -1 when there is none.
  int nextOccurrence();
  // Arguments of the occurrence under the cursor; "", 0 and 0.0 off it.
  const char *stringArgument() const;
  int integerArgument() const;
  double numberArgument() const;

 private:
  option_record *declare(const char *name, int id, int kind, special_option *action);
  void readArgument(option_occurrence &occurrence);

  option_record *options_ = nullptr;
  option_occurrence *occurrences_ = nullptr;
  option_occurrence *cursor_ = nullptr;
  bool cursorStarted_ = false;
  char **argv_ = nullptr;
  int argc_ = 0;
  std::vector<char *> positional_;
  int positionalCount_ = 0;
  int next_ = 0;
  bool errors_ = false;
  // Records, occurrences and actions live as long as the table.
  std::vector<std::unique_ptr<option_record>> recordStore_;
  std::vector<std::unique_ptr<option_occurrence>> occurrenceStore_;
  std::vector<std::unique_ptr<special_option>> actionStore_;
};
