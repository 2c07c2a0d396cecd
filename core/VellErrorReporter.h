// Error reporting.  Every message of the library goes through one
// VellErrorReporter (owned by the facade `VELL`), which prints it on the
// message stream as prefix, severity label, text and newline, copies printed
// lines to an optional log file, and ends the process when the severity
// reaches the exit level.  Numbered messages come from catalogues
// (VellErrorContext): libraryMessages() and exchangeFileMessages().
//
// Severities: 0 debug, 1 message, 2 warning, 3 error, 4 fatal.  A message is
// printed when its severity reaches the report level (the context's own level
// when it has one, else the reporter's) or when VELL_DEBUG is set; the process
// ends with status 1 when it reaches the exit level (found the same way).
// Nothing here throws.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/VellStack.h"

class VellErrorContext;

// One catalogue row, or an ad-hoc message built on the stack (code -1).
struct VellErrorEntry {
  int code;
  int severity;
  const char *format;  // printf format
};

// The label printed after the prefix for a severity ("warning: " ...); empty
// for 0, 1 and anything out of range.
const char *vellSeverityLabel(int severity);

// Says who speaks: the text put before every message while the trace is on
// top of the reporter's trace stack.  The plain trace names the library.
class VellErrorTrace {
 public:
  constexpr VellErrorTrace() = default;
  virtual ~VellErrorTrace() = default;
  // "VELL: ".
  virtual std::string prefix() const;
};

// A trace naming a component: "<name>: ", or the plain "VELL: " without name.
class VellErrorNamedTrace : public VellErrorTrace {
 public:
  explicit VellErrorNamedTrace(const char *name = nullptr) : name_(name) {}
  std::string prefix() const override;
  // The name is not copied; it must outlive the trace's use.
  const char *name() const { return name_; }
  void setName(const char *name) { name_ = name; }

 private:
  const char *name_;
};

// A trace for a file being read: "\"<file>\", line <n>: ", "\"<file>\": " while
// the line is 0, or "line <n>: " without a file name.
class VellErrorFileTrace : public VellErrorTrace {
 public:
  VellErrorFileTrace() = default;
  std::string prefix() const override;
  // The name is not copied; it must outlive the trace's use.
  const char *fileName() const { return fileName_; }
  void setFileName(const char *fileName) { fileName_ = fileName; }
  int line() const { return line_; }
  void setLine(int line) { line_ = line; }
  void nextLine() { ++line_; }

 private:
  const char *fileName_ = nullptr;
  int line_ = 0;
};

// A message catalogue.  A level of 0 defers to the reporter's level.
class VellErrorContext {
 public:
  // `entries` is static data, not owned.
  VellErrorContext(const VellErrorEntry *entries, int count, int reportLevel, int exitLevel)
      : entries_(entries), count_(count), reportLevel_(reportLevel), exitLevel_(exitLevel) {}
  virtual ~VellErrorContext() = default;

  // Reports the catalogue row `code` with the printf-style arguments.  An
  // unknown code writes "VellErrorReporter::Unknown error code <code>" to
  // standard error (no prefix, no log, no exit) and returns.
  virtual void error(int code, ...);
  virtual void errorArgs(int code, va_list args);
  // Ad-hoc messages reported in this context, with severities 4, 3, 2 and 1.
  virtual void fatal(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual void error(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual void warning(const char *format, ...) __attribute__((format(printf, 2, 3)));
  virtual void message(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // The first row with that code, or null.
  const VellErrorEntry *findEntry(int code) const;
  int count() const { return count_; }
  // Row `index` in catalogue order, or null when out of range.
  const VellErrorEntry *entryAt(int index) const;

  int reportLevel() const { return reportLevel_; }
  void setReportLevel(int level) { reportLevel_ = level; }
  int exitLevel() const { return exitLevel_; }
  void setExitLevel(int level) { exitLevel_ = level; }

 private:
  void reportAdHoc(int severity, const char *format, va_list args);

  const VellErrorEntry *entries_;
  int count_;
  int reportLevel_;
  int exitLevel_;
};

// The library catalogue (codes 1001-1052); it uses the reporter's levels.
// Made on first use, never destroyed.
VellErrorContext *libraryMessages();
// The exchange-file catalogue (codes 2001-2046) of the file readers and
// writers: report level 1 (its warnings print even when the facade is quiet)
// and exit level 4 (its errors return).  Made on first use, never destroyed.
VellErrorContext *exchangeFileMessages();

// The stream messages are printed on; standard output while none was set.
FILE *vellMessageStream();
// Sets the message stream (not owned); null restores standard output.
void setVellMessageStream(FILE *stream);

// Decides, prints, logs and exits; see the top of this file.  Made by the
// facade on first use.  Construction reads VELL_LOG (the log path; the log is
// opened at once) and VELL_DEBUG (print every severity) through vellGetEnv.
class VellErrorReporter {
 public:
  VellErrorReporter();
  // Closes the log (writing its "LOGGING ENDS" line).  Traces still on the
  // stack are not freed.
  virtual ~VellErrorReporter();
  VellErrorReporter(const VellErrorReporter &) = delete;
  VellErrorReporter &operator=(const VellErrorReporter &) = delete;

  // Reports `entry` with the printf-style arguments.  `context` may be null,
  // in which case the reporter's own levels apply.
  virtual void report(VellErrorContext *context, const VellErrorEntry *entry, ...);
  virtual void reportArgs(VellErrorContext *context, const VellErrorEntry *entry, va_list args);
  // Write head, text and newline on the log (then flush) / the message stream.
  virtual void writeLog(const std::string &head, const VellErrorEntry *entry, va_list args);
  virtual void writeMessage(const std::string &head, const VellErrorEntry *entry, va_list args);
  // Ends the process normally with `status` (streams are flushed).
  virtual void exit(int status);

  // The trace stack; its top gives the prefix of every message, a null top
  // none at all.  Traces are not owned.  popTrace/currentTrace answer null
  // when the stack is empty.
  void pushTrace(VellErrorTrace *trace) { traces_.push(trace); }
  VellErrorTrace *popTrace() { return static_cast<VellErrorTrace *>(traces_.pop()); }
  VellErrorTrace *currentTrace() const { return static_cast<VellErrorTrace *>(traces_.top()); }

  int reportLevel() const { return reportLevel_; }
  void setReportLevel(int level) { reportLevel_ = level; }
  int exitLevel() const { return exitLevel_; }
  void setExitLevel(int level) { exitLevel_ = level; }
  bool debug() const { return debug_; }

  // While holds are taken (they nest), a message that reaches the exit level
  // is printed and counted instead of ending the process.
  void holdExits() { ++exitHolds_; }
  void releaseExits() {
    if (exitHolds_ > 0) --exitHolds_;
  }
  // The number of messages that would have ended the process under a hold.
  int heldExits() const { return heldExits_; }

  // The code (-1 for ad-hoc messages) and context of the last message of
  // severity 3 or more; 0 and null at start and after clearLastError.
  int lastErrorCode() const { return lastErrorCode_; }
  VellErrorContext *lastErrorContext() const { return lastErrorContext_; }
  void clearLastError() {
    lastErrorCode_ = 0;
    lastErrorContext_ = nullptr;
  }

  // The log path (copied); "velllog" is used when none (null) was set.
  void setLogFile(const char *path) {
    hasLogPath_ = path != nullptr;
    logPath_ = path ? path : "";
  }
  // Opens (append) or closes the log.  Opening announces the path on standard
  // error and writes "VELL: LOGGING BEGINS <time>" on the log; a failed open
  // is announced on standard error and the reporter goes on without a log.
  // Opening an open log, or closing a closed one, does nothing.
  void setLogging(bool on);
  bool isLogging() const { return logFile_ != nullptr; }

 private:
  std::string logPath_;
  bool hasLogPath_ = false;
  FILE *logFile_ = nullptr;
  int reportLevel_ = 1;
  int exitLevel_ = 3;
  bool debug_ = false;
  int lastErrorCode_ = 0;
  VellErrorContext *lastErrorContext_ = nullptr;
  int exitHolds_ = 0;
  int heldExits_ = 0;
  VellStack traces_;
  VellErrorTrace libraryTrace_;
};

// Keeps the facade's reporter from ending the process for one scope (see
// holdExits), for an operation that must fail instead, such as reading a
// file that anyone may have crafted: its messages are printed as usual, and
// met() tells whether one of them would have ended the process.  Scopes
// nest; the hold is released on every way out, exceptions included.
class VellExitHold {
 public:
  VellExitHold();
  ~VellExitHold();
  VellExitHold(const VellExitHold &) = delete;
  VellExitHold &operator=(const VellExitHold &) = delete;
  bool met() const;

 private:
  VellErrorReporter *reporter_;
  int before_;
};

// Pushes a trace (null allowed: the lines have no prefix) on the facade's
// reporter for one scope and pops it again on every way out, exceptions
// included.  Pops from the reporter it pushed on.
class VellTraceScope {
 public:
  explicit VellTraceScope(VellErrorTrace *trace);
  ~VellTraceScope();
  VellTraceScope(const VellTraceScope &) = delete;
  VellTraceScope &operator=(const VellTraceScope &) = delete;

 private:
  VellErrorReporter *reporter_;
};
