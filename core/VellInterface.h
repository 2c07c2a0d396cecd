// VellInterface is the library's facade: the one global object `VELL` through
// which programs and the rest of the library reach the object database.
//
// `VELL` is a static that other translation units use from their own static
// initialisers (class registration runs before main).  Its constructor is
// constexpr and its destructor trivial, so the object is constant-initialised
// before any code runs and is never torn down at exit; every field added
// here must keep it that way (plain values and raw pointers only).
#pragma once

#include <cstdint>

class VellErrorReporter;

class VellInterface {
 public:
  constexpr VellInterface() = default;

  // Messages.  `error(code, ...)` reports a row of the library catalogue; an
  // unknown code writes a notice to standard error and returns.  The ad-hoc
  // forms report the printf-style text with severity 3 (error), 2 (warning)
  // and 1 (message) in the library catalogue's context, so the reporter's
  // levels apply: by default an error ends the process with status 1 after
  // its line, and a quiet facade drops warnings and messages.
  void error(int code, ...);
  void error(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void warning(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void message(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // The reporter, made on first use and never destroyed.
  VellErrorReporter *errorReporter();
  // Replaces the reporter (not owned; the previous one is not freed).  A null
  // argument makes the next errorReporter() call build a fresh one.
  void setErrorReporter(VellErrorReporter *reporter);

  // Quiet raises the reporter's report level so that only errors and worse
  // are shown for the library catalogue (level 3); not quiet shows messages
  // and worse (level 1).  Catalogues with a level of their own, such as the
  // exchange-file one, are not affected.  The flag is kept.
  void quiet(bool on);
  bool isQuiet() const { return quiet_ != 0; }

 private:
  VellErrorReporter *reporter_ = nullptr;
  uint8_t quiet_ = 0;
};

// The facade; see above for why it is safe to use from static initialisers.
extern VellInterface VELL;
