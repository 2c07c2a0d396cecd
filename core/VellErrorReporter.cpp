/*
 * Turns a numbered or ad-hoc message into one line of output and decides whether the process goes
 * on after it. The variadic calls of a VellErrorContext pack their arguments into a va_list, find
 * or build an entry, and hand it to the facade's reporter through reportArgs. There the top trace
 * and the severity label form the head, the levels decide on printing and on exit, and a severe
 * message is remembered as the last error. VellExitHold and VellTraceScope alter that reporter's
 * hold count and trace stack for one scope.
 */
#include "core/VellErrorReporter.h"

#include <cstdlib>
#include <iterator>

#include "core/VellEnvironment.h"
#include "core/VellInterface.h"
#include "core/VellTimeStamp.h"

namespace {

// Message stream; constant-initialised so that messages work from static
// initialisers.  Null means standard output.
FILE *messageStream = nullptr;

// Columns are code, severity, format. The severity also decides on exit: with the reporter's
// initial exit level of 3, row 1006 ends the process while row 1004 returns. error(int, ...) has
// no compile-time format check, so a changed placeholder must be matched by hand at the callers.
const VellErrorEntry kLibraryEntries[] = {
    {1001, 2, "Attribute %s.%s not found."},
    {1002, 2, "Bad hex character '%c' for binary value. Using '0'."},
    {1003, 2, "Bad first character '%c' for binary value. Expecting 0-3."},
    {1004, 2, "Class %s not found."},
    {1005, 2, "Domain %s not found."},
    {1006, 3, "Could not find hash insertion point."},
    {1007, 3, "Unknown VellNodeType %d found."},
    {1008, 2, "Schema %s not found."},
    {1009, 2, "Design contains extra '%s' objects."},
    {1010, 3, "Found enum of size (%d).  Expected: %d %d or %d"},
    {1011, 3, "Found primitive value of size (%d).  Expected: %d %d or %d"},
    {1012, 2, "Generating domain  %s - %s."},
    {1013, 2, "Generating schema - ignoring schema '%s' is in search path."},
    {1014, 2, "Generating schema - schema name cannot be null."},
    {1015, 2, "Generating schema - creating schema '%s'."},
    {1016, 3, "Change value not allowed on '%s' object"},
    {1017, 3, "Insert not allowed on '%s' object"},
    {1018, 3, "Remove not allowed on '%s' object"},
    {1019, 2, "Attempt to modify read-only design '%s'."},
    {1020, 3, "%s::%s: Function must be overridden."},
    {1021, 3, "Traversal in progress, nested traversals not allowed."},
    {1023, 2, "No attribute specified."},
    {1024, 3, "Class '%s' has no creator function."},
    {1025, 2, "Problems reading design '%s'"},
    {1026, 2, "Format '%s' not available, no such repository present."},
    {1027, 2, "No OID for built-in type '%s'"},
    {1028, 4, "Out of memory, can not continue."},
    {1029, 3, "Class '%s' has no prototype."},
    {1030, 2, "Repository '%s' not found."},
    {1031, 3, "Problems creating VELL oid index."},
    {1032, 3, "Object with OID already exists in design '%s'."},
    {1033, 3, "Could not generate unique OID."},
    {1034, 3, "VellTypePtrs cannot be created after VELL is initialized."},
    {1035, 4, "VellTypePtrs must be statically created."},
    {1036, 2, "Repository of type '%s' was not registered."},
    {1037, 1, "Reading in %s format"},
    {1038, 1, "Writing in %s format"},
    {1039, 2, "No copy ctors for 'best-fit' classes. '%s' copied as a '%s'."},
    {1040, 1, "Reading short-name alias file: %s"},
    {1041, 2, "Unable to open short name file: %s."},
    {1042, 2, "Design %s is locked (save aborted)!"},
    {1043, 3, "Design %s has itself as it's own schema."},
    {1044, 1, "Could not open directory %s"},
    {1045, 2, "No handler for file extension '%s'"},
    {1046, 2, "No system schema path. Set $VELL or $VELL_SYSTEM_DB."},
    {1048, 3, "Design %s is part of cyclic dependency"},
    {1049, 2, "Design %s is already in memory"},
    {1050, 2, "Unable to open file: %s"},
    {1051, 2, "Unable to save file: %s"},
    {1052, 2, "%s: Section is from a different design, ignored."},
};

// No row here has severity 4, so none ends the process while this catalogue keeps its exit level
// of 4. Raising a row to 4 would change that for its callers.
const VellErrorEntry kExchangeFileEntries[] = {
    {2001, 2, "Unknown delimiter after element %d in attribute %s"},
    {2002, 2, "Unknown type '%s' (short name for '%s'), entity ignored."},
    {2005, 2, "Unknown delimiter after attribute '%s' (field %d)."},
    {2006, 2, "Unknown type '%s', entity ignored."},
    {2007, 3, "Bad entity definition, ignored."},
    {2008, 3, "Unknown enum '%s' for %s in attribute '%s'."},
    {2009, 3, "Bad OID prefix"},
    {2010, 3, "Reference index can not handle object of type '%s' (nodetype=%d)"},
    {2011, 2, "Couldn't find schema '%s'."},
    {2012, 2, "Type '%s' not allowed in aggregate '%s'."},
    {2013, 2, "Type '%s' not allowed for attribute '%s' (type '%s')."},
    {2014, 2, "Problems reading %s in attribute '%s'."},
    {2015, 3, "Object of type '%s': Problems casting '%s' value to '%s'."},
    {2016, 2, "%s: Converting '%s' value to '%s'."},
    {2017, 2, "Attribute '%s': Converting '%s' value to '%s'."},
    {2018, 2, "Duplicate entity #%d found, ignored."},
    {2019, 2, "ENDSCOPE without matching &SCOPE."},
    {2021, 2, "More than one '%s' object found."},
    {2022, 3, "Found enum of size (%d).  Expected: %d %d or %d"},
    {2023, 2, "Header section objects are incorrectly ordered."},
    {2025, 2, "%s object missing."},
    {2026, 2, "No AND/OR domain for this combination of types, entity ignored."},
    {2027, 3, "Attribute not specified"},
    {2028, 3, "Opening paren missing in attribute '%s'."},
    {2029, 3, "Closing paren missing in attribute '%s'."},
    {2030, 2, "Found %s instead of entity definition."},
    {2032, 3, "'%s' keyword missing."},
    {2033, 3, "Out of memory. Could not create objects."},
    {2034, 2, "No schemas, make sure compiled EXPRESS is present."},
    {2035, 2, "Could not find opening paren, entity ignored."},
    {2036, 2, "Missing type name in external mapping."},
    {2038, 2, "Reading '(%s) %s.%s':  Converting to '(%s) %s.%s'"},
    {2039, 2, "SELECT type element for '%s' not found."},
    {2040, 2, "User-defined type '%s', entity ignored."},
    {2041, 3, "Unknown primitive type '(%s) %s.%s' (%d)"},
    {2042, 2, "Writing '(%s) %s.%s':  Converting to '(%s) %s.%s'"},
    {2043, 3, "Expecting %s, found %s instead."},
    {2044, 3, "Expecting %s or %s, found %s instead."},
    {2045, 3, "Expecting %s, %s, or %s, found %s instead."},
    {2046, 3, "Expecting %d attribute%s, found %d instead."},
};

// Formats `format` with `args` onto `stream`; a null format is an empty text.
void writeText(FILE *stream, const std::string &head, const VellErrorEntry *entry, va_list args) {
  // The head is written as plain bytes, so a '%' in a file name or component name is not taken as
  // a conversion.
  std::fwrite(head.data(), 1, head.size(), stream);
  // This uses up `args`; a caller that needs the arguments again must pass a copy.
  if (entry && entry->format) std::vfprintf(stream, entry->format, args);
  std::fputc('\n', stream);
}

}  // namespace

const char *vellSeverityLabel(int severity) {
  switch (severity) {
    case 2:
      return "warning: ";
    case 3:
      return "error: ";
    case 4:
      return "fatal: ";
    default:
      return "";
  }
}

FILE *vellMessageStream() { return messageStream ? messageStream : stdout; }

// The previous stream is neither flushed nor closed here. The new one must stay open for as long
// as messages may be printed on it.
void setVellMessageStream(FILE *stream) { messageStream = stream; }

// Traces.

std::string VellErrorTrace::prefix() const { return "VELL: "; }

std::string VellErrorNamedTrace::prefix() const {
  if (!name_) return VellErrorTrace::prefix();
  return std::string(name_) + ": ";
}

std::string VellErrorFileTrace::prefix() const {
  if (!fileName_) return "line " + std::to_string(line_) + ": ";
  std::string text = "\"";
  text += fileName_;
  text += '"';
  if (line_ != 0) text += ", line " + std::to_string(line_);
  text += ": ";
  return text;
}

// Catalogues.

void VellErrorContext::error(int code, ...) {
  va_list args;
  va_start(args, code);
  errorArgs(code, args);
  va_end(args);
}

void VellErrorContext::errorArgs(int code, va_list args) {
  const VellErrorEntry *entry = findEntry(code);
  // An unknown code leaves `args` unread and the last error unchanged, because the reporter is not
  // reached.
  if (!entry) {
    std::fprintf(stderr, "VellErrorReporter::Unknown error code %d\n", code);
    return;
  }
  VELL.errorReporter()->reportArgs(this, entry, args);
}

void VellErrorContext::reportAdHoc(int severity, const char *format, va_list args) {
  // The row may live on the stack because the reporter stores its code and the context, not its
  // address.
  VellErrorEntry entry = {-1, severity, format};
  VELL.errorReporter()->reportArgs(this, &entry, args);
}

void VellErrorContext::fatal(const char *format, ...) {
  va_list args;
  va_start(args, format);
  // This can return: under an exit hold, or with an exit level above 4, severity 4 does not end
  // the process, so callers need a path for that.
  reportAdHoc(4, format, args);
  va_end(args);
}

void VellErrorContext::error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(3, format, args);
  va_end(args);
}

void VellErrorContext::warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(2, format, args);
  va_end(args);
}

void VellErrorContext::message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(1, format, args);
  va_end(args);
}

const VellErrorEntry *VellErrorContext::findEntry(int code) const {
  // A linear search, so the codes may have gaps and need no order.
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].code == code) return &entries_[i];
  }
  return nullptr;
}

const VellErrorEntry *VellErrorContext::entryAt(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return &entries_[index];
}

VellErrorContext *libraryMessages() {
  // The object is deliberately not deleted, so destructors of static objects can still report
  // through it at process end.
  static VellErrorContext *const context =
      new VellErrorContext(kLibraryEntries, static_cast<int>(std::size(kLibraryEntries)), 0, 0);
  return context;
}

VellErrorContext *exchangeFileMessages() {
  static VellErrorContext *const context = new VellErrorContext(
      kExchangeFileEntries, static_cast<int>(std::size(kExchangeFileEntries)), 1, 4);
  return context;
}

// Reporter.

VellErrorReporter::VellErrorReporter() {
  // The plain trace lies at the bottom of the stack, so messages have a prefix before anyone
  // pushes a trace.
  traces_.push(&libraryTrace_);
  // The path must be set before logging is switched on, since setLogging opens the file at once.
  if (const char *path = vellGetEnv("VELL_LOG")) {
    setLogFile(path);
    setLogging(true);
  }
  // The variable's presence counts, not its value: VELL_DEBUG=0 also turns debug on.
  debug_ = vellGetEnv("VELL_DEBUG") != nullptr;
}

VellErrorReporter::~VellErrorReporter() { setLogging(false); }

void VellErrorReporter::report(VellErrorContext *context, const VellErrorEntry *entry, ...) {
  va_list args;
  va_start(args, entry);
  reportArgs(context, entry, args);
  va_end(args);
}

void VellErrorReporter::reportArgs(VellErrorContext *context, const VellErrorEntry *entry,
                                   va_list args) {
  if (!entry) return;
  std::string head;
  if (const VellErrorTrace *trace = currentTrace()) head = trace->prefix();
  head += vellSeverityLabel(entry->severity);

  // A non-zero context level wins over the reporter's. If the reporter's level is 3, a warning in
  // a context with level 1 is printed (2 >= 1), but with a null context it is dropped (2 < 3).
  int report = context && context->reportLevel() != 0 ? context->reportLevel() : reportLevel_;
  if (debug_ || entry->severity >= report) {
    // The arguments are walked once per stream, each walk on its own copy.
    va_list copy;
    va_copy(copy, args);
    writeMessage(head, entry, copy);
    va_end(copy);
    if (logFile_) {
      va_copy(copy, args);
      writeLog(head, entry, copy);
      va_end(copy);
    }
  }

  // The exit test is separate from the print test: neither debug mode nor a suppressed message
  // changes its outcome.
  int exitAt = context && context->exitLevel() != 0 ? context->exitLevel() : exitLevel_;
  if (entry->severity >= exitAt) {
    if (exitHolds_ == 0) {
      // This is the virtual member, not std::exit. If an override returns, control goes on and the
      // last error is still recorded.
      exit(1);
    } else {
      ++heldExits_;
    }
  }

  // Recorded whatever the levels say, so a caller can find an error that was not printed. A
  // warning leaves the earlier record in place.
  if (entry->severity > 2) {
    lastErrorCode_ = entry->code;
    lastErrorContext_ = context;
  }
}

void VellErrorReporter::writeLog(const std::string &head, const VellErrorEntry *entry,
                                 va_list args) {
  // reportArgs has checked this already; the test covers direct calls.
  if (!logFile_) return;
  writeText(logFile_, head, entry, args);
  // Flushing after every line keeps the log complete up to the last message if the process then
  // dies abruptly.
  std::fflush(logFile_);
}

void VellErrorReporter::writeMessage(const std::string &head, const VellErrorEntry *entry,
                                     va_list args) {
  writeText(vellMessageStream(), head, entry, args);
}

// std::exit runs static destructors but does not unwind the stack, so local scope objects such as
// VellTraceScope are not destroyed.
void VellErrorReporter::exit(int status) { std::exit(status); }

void VellErrorReporter::setLogging(bool on) {
  if (on) {
    // A path set while the log is open takes effect after the log has been closed and opened
    // again.
    if (logFile_) return;
    const char *path = hasLogPath_ ? logPath_.c_str() : "velllog";
    logFile_ = std::fopen(path, "a");
    // logFile_ stays null here, so isLogging() answers false and a later setLogging(true) tries
    // again.
    if (!logFile_) {
      std::fprintf(stderr, "VELL: Could not open logfile %s\n", path);
      return;
    }
    std::fprintf(stderr, "VELL: Logging messages to '%s'\n", path);
    std::fprintf(logFile_, "VELL: LOGGING BEGINS %s\n", isoTimeStamp().c_str());
    std::fflush(logFile_);
  } else {
    if (!logFile_) return;
    std::fprintf(logFile_, "VELL: LOGGING ENDS %s\n", isoTimeStamp().c_str());
    std::fclose(logFile_);
    // The null marks the log as closed; without it the destructor would close the same file a
    // second time.
    logFile_ = nullptr;
  }
}

VellExitHold::VellExitHold() : reporter_(VELL.errorReporter()) {
  reporter_->holdExits();
  // The counter is not reset between holds, so the starting value is kept for comparison. If it is
  // 2 here and one error reaches the exit level, it becomes 3 and met() answers true. An enclosing
  // hold sees that increase too.
  before_ = reporter_->heldExits();
}

VellExitHold::~VellExitHold() { reporter_->releaseExits(); }

bool VellExitHold::met() const { return reporter_->heldExits() != before_; }

VellTraceScope::VellTraceScope(VellErrorTrace *trace) : reporter_(VELL.errorReporter()) {
  reporter_->pushTrace(trace);
}

// This pops whatever is on top, so traces pushed inside the scope must be popped before it ends.
VellTraceScope::~VellTraceScope() { reporter_->popTrace(); }
