/*
 * Matches command-line words against declared options, converts their arguments and runs the bound
 * actions while parsing. Declarations and occurrences form two linked lists with the newest at the
 * head, whose nodes are owned by vectors of unique_ptr. Declare the options first, then call
 * get_options; afterwards nextOccurrence must step onto an occurrence before the argument readers
 * have anything to give.
 */
#include "core/option_table.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/VellInterface.h"

namespace {

// Numbers on the command line are read the same whatever locale the
// process runs in.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

option_record *option_table::declare(const char *name, int id, int kind, special_option *action) {
  // The new record links to the former head. Growth of the vector moves only the owning pointers,
  // so the list's raw pointers remain valid.
  recordStore_.push_back(
      std::make_unique<option_record>(option_record{options_, name, id, kind, action}));
  options_ = recordStore_.back().get();
  // The table takes ownership, so the action must come from new.
  if (action) actionStore_.emplace_back(action);
  return options_;
}

void option_table::add_boolean(const char *name, bool *variable, bool value) {
  declare(name, -2, 0, new boolean_cmd_op(variable, value));
}

void option_table::add_constant(const char *name, const char **variable, const char *value) {
  declare(name, -2, 0, new string_cmd_op(variable, value));
}

void option_table::add_string(const char *name, char **variable) {
  declare(name, -2, 1, new string_op(variable));
}

void option_table::add_integer(const char *name, int *variable) {
  declare(name, -2, 2, new integer_op(variable));
}

void option_table::add_float(const char *name, float *variable) {
  declare(name, -2, 3, new float_op(variable));
}

// An id of -1 would look like the end of the walk in nextOccurrence.
void option_table::add(const char *name, int id, int kind) { declare(name, id, kind, nullptr); }

void option_table::get_options(const char *) {
  VELL.warning("get_options (char*) not implemented");
}

void option_table::readArgument(option_occurrence &occurrence) {
  const option_record &option = *occurrence.option;
  if (option.kind == 0) return;
  // The occurrence keeps its initial null, 0 and 0.0 in this case.
  if (option.kind < 1 || option.kind > 3 || next_ >= argc_) {
    VELL.warning("Expecting argument for option %s\n", option.name);
    errors_ = true;
    return;
  }
  char *word = argv_[next_++];
  occurrence.stringArgument = word;
  // The conversions set errno on failure but do not clear it on success, so an old value would
  // pass for an error.
  errno = 0;
  if (option.kind == 2) {
    long value = strtol_l(word, nullptr, 0, cLocale());
    // Where long is wider than int, 3000000000 parses without an error and only the range test
    // catches it.
    if (errno != 0 || value < INT_MIN || value > INT_MAX) {
      VELL.warning("Bad integer %s for option %s\n", word, option.name);
      errors_ = true;
      value = 0;  // rejected, not truncated
    }
    occurrence.integerArgument = static_cast<int>(value);
  } else if (option.kind == 3) {
    double value = strtod_l(word, nullptr, cLocale());
    // Unlike a bad integer, the value is kept: 1e999 is reported and stored as infinity.
    if (errno != 0) {
      VELL.warning("Bad number %s for option %s\n", word, option.name);
      errors_ = true;
    }
    occurrence.numberArgument = value;
  }
}

char **option_table::get_options(int argc, char **argv) {
  argc_ = argc < 0 ? 0 : argc;
  argv_ = argv;
  // Skips the program name in argv[0].
  next_ = 1;
  // Room for every word plus the terminator, also when argc is 0.
  positional_.assign(static_cast<size_t>(argc_) + 1, nullptr);
  positionalCount_ = 0;
  while (next_ < argc_) {
    char *word = argv_[next_++];
    bool matched = false;
    // Does not stop at the first match, since a name may be declared repeatedly.
    for (option_record *option = options_; option; option = option->next) {
      if (std::strcmp(option->name, word) != 0) continue;
      matched = true;
      occurrenceStore_.push_back(std::make_unique<option_occurrence>(
          option_occurrence{occurrences_, option, nullptr, 0, 0.0}));
      option_occurrence &occurrence = *occurrenceStore_.back();
      occurrences_ = &occurrence;
      readArgument(occurrence);
      // Applied at once, so the last use wins: "-n 1 -n 2" leaves 2.
      if (option->action) option->action->apply(occurrence);
    }
    if (matched) continue;
    if (word[0] == '-') {
      VELL.warning("Unknown option %s\n", word);
      errors_ = true;
    } else {
      positional_[static_cast<size_t>(positionalCount_++)] = word;
    }
  }
  // At most argc_ - 1 words were collected, so this slot exists.
  positional_[static_cast<size_t>(positionalCount_)] = nullptr;
  cursor_ = nullptr;
  cursorStarted_ = false;
  return positional_.data();
}

int option_table::nextOccurrence() {
  // The cursor is null both before the first step and past the end. cursorStarted_ tells these
  // apart, so a finished walk keeps answering -1 instead of starting over.
  cursor_ = cursorStarted_ ? (cursor_ ? cursor_->next : nullptr) : occurrences_;
  cursorStarted_ = true;
  return cursor_ ? cursor_->option->id : -1;
}

const char *option_table::stringArgument() const {
  return cursor_ && cursor_->stringArgument ? cursor_->stringArgument : "";
}

int option_table::integerArgument() const { return cursor_ ? cursor_->integerArgument : 0; }

double option_table::numberArgument() const { return cursor_ ? cursor_->numberArgument : 0.0; }
