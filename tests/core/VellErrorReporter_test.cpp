/*
 * Checks how messages are built, filtered, logged and recorded, and when one ends the process. A
 * message goes from VELL or a catalogue context to the installed reporter, which adds the prefix
 * of the top trace and a severity label, then applies a report level and an exit level. The
 * library catalogue follows the reporter's levels, while the exchange file catalogue has its own.
 * The fixture pins the environment, the message stream and the reporter, all of them global state,
 * and puts them back after each test. Tests of fatal paths run in child processes that write to
 * the same temporary file.
 */
#include "core/VellErrorReporter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/VellEnvironment.h"
#include "core/VellInterface.h"
#include "tests/support/TestEnv.h"

namespace {

// Environment seen by reporters made in a test.
std::map<std::string, std::string> &pinnedEnv() {
  // A function-local static is made on first use, so it does not depend on the order in which
  // other statics are initialised.
  static std::map<std::string, std::string> env;
  return env;
}

// Replaces the real environment, so variables set on the machine cannot change a result. A
// variable pinned to "" gives a pointer to an empty string, which differs from null for an unset
// one. The pointer holds until that entry is changed or cleared.
const char *pinnedLookup(const char *name) {
  auto it = pinnedEnv().find(name);
  return it == pinnedEnv().end() ? nullptr : it->second.c_str();
}

// A death-test pattern that matches exactly `text`.
std::string exactly(const std::string &text) {
  std::string pattern = "^";
  for (char c : text) {
    // Characters with a meaning in patterns are escaped, so "a.b" becomes "^a\.b$". Without the
    // anchors a partial match would do. exactly("") gives "^$", which accepts only an empty
    // stderr.
    if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// Every test gets its own reporter, installed in VELL, and a message stream
// backed by a temporary file that it can read back (also after a death-test
// child wrote to it, since both share the file).
class Reporting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment is emptied and hooked before freshReporter() runs, because a reporter reads
    // it while it is being constructed.
    pinnedEnv().clear();
    vellSetEnvHook(pinnedLookup);
    stream_ = std::tmpfile();
    ASSERT_NE(stream_, nullptr);
    setVellMessageStream(stream_);
    // The reporter installed before the test is kept, so that TearDown() can put it back.
    saved_ = VELL.errorReporter();
    freshReporter();
  }

  void TearDown() override {
    VELL.quiet(false);
    // The test's reporter is replaced before it is deleted, and the stream is given back before it
    // is closed, so neither global is left pointing at something that is gone.
    VELL.setErrorReporter(saved_);
    delete reporter_;
    setVellMessageStream(nullptr);
    std::fclose(stream_);
    vellSetEnvHook(nullptr);
    vellSetFixedTime(-1);
  }

  // Replaces the test's reporter by one made now (after pinning the
  // environment it reads at construction).
  void freshReporter() {
    // Uninstalled first, so that VELL does not hold a deleted reporter while the new one is being
    // made. On the call from SetUp(), reporter_ is still null and the delete does nothing.
    VELL.setErrorReporter(nullptr);
    delete reporter_;
    reporter_ = new VellErrorReporter();
    VELL.setErrorReporter(reporter_);
  }

  // Everything written on the message stream so far.
  std::string output() {
    // Brings buffered text into the file, where pread() can see it. pread() does not move the file
    // position, which a death-test child shares with this process, so reading does not disturb
    // later writes.
    std::fflush(stream_);
    std::string bytes;
    char buffer[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fileno(stream_), buffer, sizeof buffer, at)) > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return bytes;
  }

  FILE *stream_ = nullptr;
  VellErrorReporter *saved_ = nullptr;
  VellErrorReporter *reporter_ = nullptr;
};

using ReportingDeathTest = Reporting;

TEST_F(Reporting, PrefixComesFromTheTopTrace) {
  VellErrorTrace plain;
  VellErrorNamedTrace named("regex");
  VellErrorNamedTrace unnamed;
  VellErrorFileTrace fileAndLine;
  fileAndLine.setFileName("a.vell");
  fileAndLine.setLine(11);
  fileAndLine.nextLine();
  VellErrorFileTrace fileOnly;
  fileOnly.setFileName("a.vell");
  VellErrorFileTrace lineOnly;
  lineOnly.setLine(7);
  // Long enough to overrun a typical fixed prefix buffer. It is kept out of the table because its
  // expected text has to be built from the name.
  std::string longName(600, 'n');
  VellErrorFileTrace longFile;
  longFile.setFileName(longName.c_str());
  longFile.setLine(3);

  struct Case {
    VellErrorTrace *trace;
    const char *expected;
  } cases[] = {
      {&plain, "VELL: text 5\n"},
      {&named, "regex: text 5\n"},
      {&unnamed, "VELL: text 5\n"},
      {&fileAndLine, "\"a.vell\", line 12: text 5\n"},
      {&fileOnly, "\"a.vell\": text 5\n"},
      {&lineOnly, "line 7: text 5\n"},
      {nullptr, "text 5\n"},
  };
  for (const Case &c : cases) {
    // The output only grows during a test, so its length before each case marks where that case's
    // own text begins.
    long before = static_cast<long>(output().size());
    // Pushing null is allowed and counts as an entry of its own: the message then has no prefix at
    // all, not the default one from the trace below it.
    reporter_->pushTrace(c.trace);
    VELL.message("text %d", 5);
    EXPECT_EQ(reporter_->popTrace(), c.trace);
    EXPECT_EQ(output().substr(before), c.expected);
  }

  // A prefix longer than any fixed buffer is printed whole.
  reporter_->pushTrace(&longFile);
  VELL.warning("x");
  reporter_->popTrace();
  EXPECT_NE(output().find("\"" + longName + "\", line 3: warning: x\n"), std::string::npos);
}

TEST_F(Reporting, EmptyTraceStackMeansNoPrefix) {
  ASSERT_NE(reporter_->currentTrace(), nullptr);
  EXPECT_EQ(reporter_->currentTrace()->prefix(), "VELL: ");
  // A new reporter starts with one trace of its own, which can be popped like the rest. Popping
  // the empty stack gives null and is harmless.
  EXPECT_NE(reporter_->popTrace(), nullptr);
  EXPECT_EQ(reporter_->popTrace(), nullptr);
  EXPECT_EQ(reporter_->currentTrace(), nullptr);
  VELL.warning("bare");
  // Without a trace the prefix goes, but the severity label stays.
  EXPECT_EQ(output(), "warning: bare\n");
}

TEST_F(Reporting, TraceScopePopsOnEveryWayOut) {
  // The traces are declared outside the try block, so they outlive the scopes that point to them.
  VellErrorNamedTrace outer("outer");
  VellErrorFileTrace file;
  file.setFileName("plan.vell");
  file.setLine(4);
  try {
    VellTraceScope outerScope(&outer);
    VELL.message("a");
    {
      VellTraceScope noPrefix(nullptr);
      VELL.message("b");
    }
    VellTraceScope fileScope(&file);
    // noPrefix has already ended here, so fileScope lies directly on outerScope. The throw unwinds
    // both, and "d" is printed under the default prefix again.
    VELL.message("c");
    throw 1;  // as a reader abandoning its file
  } catch (int) {
  }
  VELL.message("d");
  EXPECT_EQ(output(), "outer: a\nb\n\"plan.vell\", line 4: c\nVELL: d\n");
}

TEST_F(Reporting, LabelFollowsSeverity) {
  // Level 0 lets even severity 0 print, and exit level 9 lies above the highest severity used, so
  // severities 3, 4 and 7 return and can be compared.
  reporter_->setReportLevel(0);
  reporter_->setExitLevel(9);
  struct Case {
    int severity;
    const char *expected;
  } cases[] = {
      {0, "VELL: n=1\n"},        {1, "VELL: n=1\n"},        {2, "VELL: warning: n=1\n"},
      {3, "VELL: error: n=1\n"}, {4, "VELL: fatal: n=1\n"}, {7, "VELL: n=1\n"},
  };
  for (const Case &c : cases) {
    long before = static_cast<long>(output().size());
    // Code -1 marks an entry that comes from no catalogue. Only severities 2, 3 and 4 have a
    // label; the others, including 7, print the bare text.
    VellErrorEntry entry = {-1, c.severity, "n=%d"};
    reporter_->report(nullptr, &entry, 1);
    EXPECT_EQ(output().substr(before), c.expected) << "severity " << c.severity;
  }
}

TEST_F(Reporting, FormatEndingInNewlineGivesAnEmptyLine) {
  // The reporter adds its own line end whatever the text ends with, so formats should not bring
  // one.
  VELL.message("two\n");
  EXPECT_EQ(output(), "VELL: two\n\n");
}

// quiet() hides library messages below error level but leaves the exchange catalogue alone, since
// that has its own report level of 1. Severity 0 is hidden in each case listed. There is no
// library case with severity 3, because that would end the process.
TEST_F(Reporting, WhatPrintsAtEachReportLevel) {
  VellErrorContext *library = libraryMessages();
  VellErrorContext *exchange = exchangeFileMessages();
  struct Case {
    bool quiet;
    VellErrorContext *context;
    int severity;
    bool printed;
  } cases[] = {
      {false, library, 0, false},  {false, library, 1, true},  {false, library, 2, true},
      {true, library, 0, false},   {true, library, 1, false},  {true, library, 2, false},
      {false, exchange, 0, false}, {false, exchange, 2, true}, {false, exchange, 3, true},
      {true, exchange, 1, true},   {true, exchange, 2, true},  {true, exchange, 3, true},
  };
  for (const Case &c : cases) {
    VELL.quiet(c.quiet);
    long before = static_cast<long>(output().size());
    VellErrorEntry entry = {-1, c.severity, "m"};
    reporter_->report(c.context, &entry);
    // Only whether something was written matters here; the wording is checked in other tests.
    bool printed = static_cast<long>(output().size()) > before;
    EXPECT_EQ(printed, c.printed) << (c.context == library ? "library" : "exchange") << " severity "
                                  << c.severity << (c.quiet ? " quiet" : "");
  }
}

TEST_F(Reporting, CataloguesHoldTheirCodes) {
  struct Catalogue {
    VellErrorContext *context;
    int first, last;
    // Codes inside the range that the catalogue must not define.
    std::set<int> absent;
  } catalogues[] = {
      {libraryMessages(), 1001, 1052, {1022, 1047}},
      {exchangeFileMessages(), 2001, 2046, {2003, 2004, 2020, 2024, 2031, 2037}},
  };
  for (const Catalogue &c : catalogues) {
    std::set<int> codes;
    for (int i = 0; i < c.context->count(); ++i) {
      const VellErrorEntry *row = c.context->entryAt(i);
      // insert() reports false for a code already seen, so a duplicated row is named in the
      // failure.
      EXPECT_TRUE(codes.insert(row->code).second) << "duplicate " << row->code;
      EXPECT_GE(row->severity, 1) << row->code;
      EXPECT_LE(row->severity, 4) << row->code;
      EXPECT_NE(row->format, nullptr) << row->code;
    }
    for (int code = c.first; code <= c.last; ++code) {
      bool expected = c.absent.count(code) == 0;
      EXPECT_EQ(c.context->findEntry(code) != nullptr, expected) << code;
    }
    // The library range of 52 codes minus 2 gaps makes 50 rows, and the exchange range of 46 minus
    // 6 makes 40. Together with the lookups above, this shows that no row lies outside the range.
    EXPECT_EQ(static_cast<size_t>(c.context->count()),
              static_cast<size_t>(c.last - c.first + 1) - c.absent.size());
    EXPECT_EQ(c.context->findEntry(c.first - 1), nullptr);
    EXPECT_EQ(c.context->findEntry(c.last + 1), nullptr);
  }
  // Zero levels leave the decision to the reporter. The exchange catalogue's 1 and 4 are its own:
  // its errors of severity 3 print and return, and only severity 4 ends the process.
  EXPECT_EQ(libraryMessages()->reportLevel(), 0);
  EXPECT_EQ(libraryMessages()->exitLevel(), 0);
  EXPECT_EQ(exchangeFileMessages()->reportLevel(), 1);
  EXPECT_EQ(exchangeFileMessages()->exitLevel(), 4);
}

// Rows whose text is easy to get subtly wrong, printed through the catalogue.
TEST_F(Reporting, CatalogueRowsPrintByteForByte) {
  VellErrorContext *library = libraryMessages();
  VellErrorContext *exchange = exchangeFileMessages();
  long at = 0;
  // Returns what was written since the previous call and moves the mark forward, so each
  // expectation sees only its own line.
  auto next = [&]() {
    std::string all = output();
    std::string piece = all.substr(at);
    at = static_cast<long>(all.size());
    return piece;
  };
  // The two spaces after "domain" belong to the catalogue text.
  library->error(1012, "Box", "Workspace");
  EXPECT_EQ(next(), "VELL: warning: Generating domain  Box - Workspace.\n");
  library->error(1025, "plan");
  EXPECT_EQ(next(), "VELL: warning: Problems reading design 'plan'\n");
  library->error(1037, "vell_r3.0");
  EXPECT_EQ(next(), "VELL: Reading in vell_r3.0 format\n");
  library->error(1002, 'g');
  EXPECT_EQ(next(), "VELL: warning: Bad hex character 'g' for binary value. Using '0'.\n");
  exchange->error(2022, 3, 1, 2, 4);
  EXPECT_EQ(next(), "VELL: error: Found enum of size (3).  Expected: 1 2 or 4\n");
  exchange->error(2038, "a", "b", "c", "d", "e", "f");
  EXPECT_EQ(next(), "VELL: warning: Reading '(a) b.c':  Converting to '(d) e.f'\n");
  // The plural ending is an argument of its own: the caller passes "s" after 2 and would pass ""
  // after 1.
  exchange->error(2046, 2, "s", 1);
  EXPECT_EQ(next(), "VELL: error: Expecting 2 attributes, found 1 instead.\n");
  // Row 1043 has severity 3 and would end the process under the default exit level. The exchange
  // rows above needed no such change.
  reporter_->setExitLevel(9);
  library->error(1043, "d");
  EXPECT_EQ(next(), "VELL: error: Design d has itself as it's own schema.\n");
}

// Every row of both catalogues, printed through the reporter: code, severity
// (by its label and the row's own value) and text with its arguments filled
// in.  Arguments are made from the row's conversions: texts "a", "b" ...,
// numbers 1, 2 ... and the character 'x'.
TEST_F(Reporting, EveryCatalogueRowPrintsItsTextWithItsLabel) {
  // The table repeats the catalogues on purpose. A change to a code, severity or text there has to
  // be made here as well, or the test fails.
  struct Row {
    int code, severity;
    const char *text;
  };
  const Row rows[] = {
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
  reporter_->setReportLevel(0);
  // The table contains rows of severity 4, which have to return here as well.
  reporter_->setExitLevel(9);
  VellErrorContext *exchange = exchangeFileMessages();
  // The exchange context is shared and outlives this test's reporter, so its levels are saved and
  // put back at the end.
  const int exchangeReport = exchange->reportLevel(), exchangeExit = exchange->exitLevel();
  exchange->setReportLevel(0);
  exchange->setExitLevel(9);
  const char *const texts[] = {"a", "b", "c", "d", "e", "f"};
  size_t at = 0;
  int library = 0, exchangeRows = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.code);
    VellErrorContext *context = row.code < 2000 ? libraryMessages() : exchange;
    ++(row.code < 2000 ? library : exchangeRows);
    const VellErrorEntry *entry = context->findEntry(row.code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->severity, row.severity);
    std::string signature;
    // Collects one letter for each conversion: the text of row 2046 gives "dsd". Stepping by 2
    // skips the percent sign and its letter, which works because the rows use plain one-letter
    // conversions without widths or "%%".
    for (const char *p = std::strchr(row.text, '%'); p; p = std::strchr(p + 2, '%')) {
      signature += p[1];
    }
    char expected[512];
    int s = 0, d = 0;
    // Each call yields the next text or number, and both counters start again for each row. Six
    // texts are enough for the longest signature, "ssssss".
    auto text = [&] { return texts[s++]; };
    auto number = [&] { return ++d; };
    // Arguments are taken left to right in every branch, for the row and
    // for the expected text alike.
    auto both = [&](auto... args) {
      // The same arguments go to the catalogue and to snprintf() with the table's text, so a
      // difference in the output comes from the text, the label or the formatting.
      context->error(row.code, args...);
      std::snprintf(expected, sizeof expected, row.text, args...);
    };
    if (signature.empty()) {
      context->error(row.code);
      // The text goes through "%s", so it is copied as it stands and not read as a format.
      std::snprintf(expected, sizeof expected, "%s", row.text);
    } else if (signature == "s") {
      both(text());
    } else if (signature == "ss") {
      // C++ does not fix the order in which function arguments are evaluated. All but the last are
      // therefore taken in separate statements first, which keeps "a" ahead of "b".
      const char *a = text();
      both(a, text());
    } else if (signature == "sss") {
      const char *a = text(), *b = text();
      both(a, b, text());
    } else if (signature == "ssss") {
      const char *a = text(), *b = text(), *c = text();
      both(a, b, c, text());
    } else if (signature == "ssssss") {
      const char *a = text(), *b = text(), *c = text(), *e = text(), *f = text();
      both(a, b, c, e, f, text());
    } else if (signature == "c") {
      both('x');
    } else if (signature == "d") {
      both(number());
    } else if (signature == "dddd") {
      int a = number(), b = number(), c = number();
      both(a, b, c, number());
    } else if (signature == "ds") {
      int a = number();
      both(a, text());
    } else if (signature == "dsd") {
      int a = number();
      const char *b = text();
      both(a, b, number());
    } else if (signature == "sd") {
      const char *a = text();
      both(a, number());
    } else if (signature == "sssd") {
      const char *a = text(), *b = text(), *c = text();
      both(a, b, c, number());
    } else {
      // A new row with another pattern of conversions fails here until a branch is added for it.
      // Nothing has been printed at this point, so the mark in `at` stays right for the next row.
      ADD_FAILURE() << "no arguments for conversions " << signature;
      continue;
    }
    const std::string all = output();
    const std::string line = all.substr(at);
    at = all.size();
    // Indexed by severity. Severity 1, used for progress messages, has an empty label.
    const char *const labels[] = {"", "", "warning: ", "error: ", "fatal: "};
    EXPECT_EQ(line, std::string("VELL: ") + labels[row.severity] + expected + "\n");
  }
  exchange->setReportLevel(exchangeReport);
  exchange->setExitLevel(exchangeExit);
  // The table covers each catalogue whole.
  EXPECT_EQ(library, libraryMessages()->count());
  // A row added to a catalogue but not to the table shows up as a difference in these counts.
  EXPECT_EQ(exchangeRows, exchange->count());
}

TEST_F(Reporting, UnknownCodeGoesStraightToStandardError) {
  struct Case {
    VellErrorContext *context;
    int code;
  } cases[] = {
      {libraryMessages(), 9999}, {exchangeFileMessages(), 1001}, {libraryMessages(), 1022}};
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    c.context->error(c.code, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "VellErrorReporter::Unknown error code " + std::to_string(c.code) + "\n");
  }
  // The notice goes past the message stream and does not count as a last error.
  EXPECT_EQ(output(), "");
  EXPECT_EQ(reporter_->lastErrorCode(), 0);
}

TEST_F(Reporting, LastErrorRecordsSeverityThreeAndAbove) {
  VellErrorContext *exchange = exchangeFileMessages();
  // Severity 2 is below the recording threshold, so the last error stays at code 0 with no
  // context.
  exchange->warning("only a warning");
  EXPECT_EQ(reporter_->lastErrorCode(), 0);
  EXPECT_EQ(reporter_->lastErrorContext(), nullptr);

  exchange->error(2007);
  EXPECT_EQ(reporter_->lastErrorCode(), 2007);
  EXPECT_EQ(reporter_->lastErrorContext(), exchange);

  // This overload takes a format instead of a code. Such an error has no catalogue row and is
  // recorded as -1, which keeps it apart from 0 for no error.
  exchange->error("ad hoc %s", "failure");
  EXPECT_EQ(reporter_->lastErrorCode(), -1);
  EXPECT_EQ(reporter_->lastErrorContext(), exchange);
  EXPECT_EQ(output(),
            "VELL: warning: only a warning\n"
            "VELL: error: Bad entity definition, ignored.\n"
            "VELL: error: ad hoc failure\n");

  reporter_->clearLastError();
  EXPECT_EQ(reporter_->lastErrorCode(), 0);
  EXPECT_EQ(reporter_->lastErrorContext(), nullptr);
}

TEST_F(ReportingDeathTest, ExitLevelEndsTheProcessAfterTheLine) {
  struct Case {
    const char *what;
    // Lambdas without captures convert to a plain function pointer, so the cases can carry their
    // own calls.
    void (*report)();
    const char *line;
  } cases[] = {
      {"library error row", [] { VELL.error(1021); },
       "VELL: error: Traversal in progress, nested traversals not allowed.\n"},
      {"library fatal row", [] { VELL.error(1028); },
       "VELL: fatal: Out of memory, can not continue.\n"},
      {"ad-hoc error", [] { VELL.error("Could not allocate storage for object %s", "plan"); },
       "VELL: error: Could not allocate storage for object plan\n"},
      {"exchange fatal", [] { exchangeFileMessages()->fatal("gave up at %d", 4); },
       "VELL: fatal: gave up at 4\n"},
      {"quiet library error",
       [] {
         // quiet() hides messages and warnings, but an error still prints its line and ends the
         // process.
         VELL.quiet(true);
         VELL.error(1029, "Box");
       },
       "VELL: error: Class 'Box' has no prototype.\n"},
  };
  for (const Case &c : cases) {
    // Written to the buffered message stream: the line must survive the exit.
    long before = static_cast<long>(output().size());
    // The call to output() just before also empties the stdio buffer, so the child does not
    // inherit pending text and write it a second time. If the report came back, "returned" on
    // stderr would break the match with an empty stderr.
    EXPECT_EXIT(
        {
          c.report();
          std::fprintf(stderr, "returned");
        },
        ::testing::ExitedWithCode(1), exactly(""))
        << c.what;
    // The child wrote to the same temporary file, so its line can be read here after it has ended.
    EXPECT_EQ(output().substr(before), c.line) << c.what;
  }
}

// Under a hold the line is printed and counted instead of ending the
// process; exchange errors, which never end it, are not counted; holds nest,
// and once the last one goes the exit level rules again.
TEST_F(ReportingDeathTest, AnExitHoldCountsWhatWouldHaveEndedTheProcess) {
  // Each check leaves with its own code from 2 to 6, so a failure shows which step went wrong, and
  // only the expected exit gives 1. The error under the inner hold also counts for the outer one,
  // while `later` starts from zero although outer has already been met. std::_Exit() does not
  // flush, hence the explicit flush before the final error.
  EXPECT_EXIT(
      {
        {
          VellExitHold outer;
          exchangeFileMessages()->error(2043, "')'", "','");
          if (outer.met()) std::_Exit(2);
          {
            VellExitHold inner;
            VELL.error(1021);
            if (!inner.met()) std::_Exit(3);
          }
          if (!outer.met()) std::_Exit(4);
          VellExitHold later;
          if (later.met()) std::_Exit(5);
        }
        std::fflush(nullptr);
        VELL.error("after the hold");
        std::_Exit(6);
      },
      ::testing::ExitedWithCode(1), exactly(""));
  EXPECT_EQ(output(),
            "VELL: error: Expecting ')', found ',' instead.\n"
            "VELL: error: Traversal in progress, nested traversals not allowed.\n"
            "VELL: error: after the hold\n");
}

TEST_F(ReportingDeathTest, DeathMessageOnStandardError) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VELL.error(1034);
      },
      ::testing::ExitedWithCode(1),
      exactly("VELL: error: VellTypePtrs cannot be created after VELL is initialized.\n"));
}

TEST_F(Reporting, ExchangeErrorsReturn) {
  VELL.quiet(true);
  // Severity 3 lies below the exchange catalogue's exit level of 4, so the call returns, and
  // quiet() does not hide the line. Reaching the next statement is half of the test.
  exchangeFileMessages()->error(2043, "')'", "','");
  EXPECT_EQ(output(), "VELL: error: Expecting ')', found ',' instead.\n");
}

TEST_F(ReportingDeathTest, DebugShowsEverythingButKeepsTheExitRule) {
  // Being set is enough to turn debugging on, even with an empty value. It has to be pinned before
  // the new reporter is made, since the one from SetUp() has already read the environment.
  pinnedEnv()["VELL_DEBUG"] = "";
  freshReporter();
  EXPECT_TRUE(reporter_->debug());
  VELL.quiet(true);
  // Severity 0 is hidden at the normal report level, so its appearance below shows that debugging
  // overrides both the level and quiet().
  VellErrorEntry debugNote = {-1, 0, "note %s"};
  reporter_->report(libraryMessages(), &debugNote, "zero");
  VELL.message("progress");
  VELL.warning("careful");
  EXPECT_EQ(output(), "VELL: note zero\nVELL: progress\nVELL: warning: careful\n");
  // Showing more does not make errors survivable: a library error still ends the child.
  EXPECT_EXIT(VELL.error(1021), ::testing::ExitedWithCode(1), exactly(""));
  exchangeFileMessages()->error(2009);
  // The output now also holds the line the child wrote, so this searches for the text instead of
  // comparing the whole.
  EXPECT_NE(output().find("VELL: error: Bad OID prefix\n"), std::string::npos);
}

TEST_F(Reporting, LogGetsExactlyThePrintedLines) {
  std::string path = velltest::tempDir() + "/session.log";
  // Existing content must survive, which shows that the log is appended to and not overwritten.
  ASSERT_TRUE(velltest::writeFile(path, "earlier\n"));
  pinnedEnv()["VELL_LOG"] = path;
  // Fixes the clock, so the time in the BEGINS and ENDS lines can be compared exactly.
  vellSetFixedTime(1234567890);
  // With VELL_LOG pinned, the constructor itself opens the log and announces it on stderr, so the
  // capture has to start before it runs.
  testing::internal::CaptureStderr();
  freshReporter();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VELL: Logging messages to '" + path + "'\n");
  EXPECT_TRUE(reporter_->isLogging());
  reporter_->setLogging(true);  // already open: no second BEGINS line

  VELL.quiet(true);
  // Hidden messages must be missing from the log as well as from the stream, because the log
  // follows what is printed.
  VELL.warning("hidden %d", 1);
  VELL.message("hidden too");
  exchangeFileMessages()->warning("shown %s %d %.1f", "arg", 7, 2.5);
  exchangeFileMessages()->error(2002, "EP", "EDGE_POINT");

  const char *lines =
      "VELL: warning: shown arg 7 2.5\n"
      "VELL: warning: Unknown type 'EP' (short name for 'EDGE_POINT'), entity ignored.\n";
  EXPECT_EQ(output(), lines);
  std::string begins = "earlier\nVELL: LOGGING BEGINS 2009-02-13T23:31:30+00:00\n";
  // Read while the log is still open, so each line must have reached the file by the time it is
  // reported.
  EXPECT_EQ(velltest::readFile(path), begins + lines);

  reporter_->setLogging(false);
  EXPECT_FALSE(reporter_->isLogging());
  VELL.quiet(false);
  // Printed on the stream but no longer logged, so ENDS stays the last line of the file.
  VELL.message("after closing");
  EXPECT_EQ(velltest::readFile(path),
            begins + lines + "VELL: LOGGING ENDS 2009-02-13T23:31:30+00:00\n");
}

TEST_F(Reporting, LogWithoutPathAndFailedLog) {
  testing::internal::CaptureStderr();
  // No path is pinned, so the log falls back to the bare name "velllog". The test expects that
  // file in tempDir() and depends on relative names ending up there.
  reporter_->setLogging(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VELL: Logging messages to 'velllog'\n");
  EXPECT_TRUE(reporter_->isLogging());
  VELL.message("into velllog");
  reporter_->setLogging(false);
  EXPECT_NE(velltest::readFile(velltest::tempDir() + "/velllog").find("VELL: into velllog\n"),
            std::string::npos);

  // The directories do not exist, so the file cannot be opened. The reporter says so on stderr,
  // leaves logging off and goes on printing normally.
  std::string bad = velltest::tempDir() + "/missing/dir/log";
  pinnedEnv()["VELL_LOG"] = bad;
  testing::internal::CaptureStderr();
  freshReporter();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VELL: Could not open logfile " + bad + "\n");
  EXPECT_FALSE(reporter_->isLogging());
  long before = static_cast<long>(output().size());
  VELL.message("still printed");
  EXPECT_EQ(output().substr(before), "VELL: still printed\n");
}

TEST_F(Reporting, DefaultStreamIsStandardOutput) {
  // Null selects stdout, not silence. This is also the state in which TearDown() leaves the
  // library.
  setVellMessageStream(nullptr);
  EXPECT_EQ(vellMessageStream(), stdout);
  testing::internal::CaptureStdout();
  VELL.message("to stdout %d", 1);
  // The line may still be in the stdio buffer, so it is pushed out before the captured text is
  // fetched.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VELL: to stdout 1\n");
  setVellMessageStream(stream_);
}

}  // namespace
