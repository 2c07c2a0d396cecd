// The exchange-file reader: hand-written files of the small run-time schema
// (header checks, implementation levels, forward and missing references,
// parameter counts, duplicates, scopes, the external mapping, select
// values of both versions), round trips write -> read -> write, and crafted
// broken files, each of which gives null without leaving its design behind.
#include "exchange/StepReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/BINARY.h"
#include "core/VellAggregate.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellUnion.h"
#include "exchange/IOHandlers.h"
#include "exchange/StepWriter.h"
#include "exchange/VellBuiltinSchema.h"
#include "exchange/VellServer.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/exchange/StepTestSchema.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::Recorder;
using velltest::StepSchema;

// Keeps the reporter's lines for one test body.
struct Messages {
  // Saves the present reporter before putting its own in place, so that the two can be swapped
  // back. A test that loops makes one of these per case, which starts the record afresh: a line
  // left by one case can't satisfy the check of the next.
  Messages() {
    previous = VELL.errorReporter();
    VELL.setErrorReporter(&recorder);
  }
  // The destructor body runs before the members are destroyed, so VELL stops pointing at the
  // recorder while the recorder still exists.
  ~Messages() { VELL.setErrorReporter(previous); }
  Recorder recorder;
  VellErrorReporter *previous;
};

// Two tests depend on the exact text. One cuts the last 8 characters, which are "ENDSEC;" and its
// newline, to leave the header section open; another looks for '2;1' with its quotes and puts '1'
// there. Keep both pieces when editing the header.
const char kHeader[] =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
    "FILE_NAME('x','2023-11-14T22:13:20+00:00',(''),(''),'KORVANT v7','','');\n"
    "FILE_SCHEMA(('STEPTEST'));\nENDSEC;\n";

// A file of the test schema with the given data section body.
std::string fileWith(const std::string &data) {
  // The body is pasted in as it stands, so it has to bring the closing semicolon and newline of
  // its last record; otherwise ENDSEC would run into that record.
  return std::string(kHeader) + "DATA;\n" + data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// The reader lives for this call only and the design outlives it; the caller deletes the design,
// or leaves it to the end of the test's process. The name given here is the one a test later uses
// to ask VELL whether a failed read left something in memory. The length is passed along, so an
// empty text is a valid input too.
VellDesign *readText(const std::string &text, const char *name) {
  StepReader reader;
  return reader.read(text.data(), text.size(), name);
}

// A new writer is made for each call, but the version and conformance class are static settings of
// StepWriter, so whatever a test set last also applies here.
std::string written(VellDesign *design) {
  return velltest::writtenText([design](FILE *out) { return StepWriter(out).write(design); });
}

// The objects of a domain in cursor order.
std::vector<VellObject *> objectsOf(VellDesign *design, VellDomain *domain) {
  // A domain also lets its subtypes through: valueDesign makes two parts and one assembly, and the
  // tests that read it back expect three objects for the part domain.
  std::vector<VellObject *> found;
  VellCursor cursor;
  cursor.traverse(design);
  cursor.domain(domain);
  while (VellObject *object = cursor.next()) found.push_back(object);
  return found;
}

// Looks for an instance number among the objects of one domain, by a plain scan. Null means that
// no object of that domain has the number, and the tests use this to show that a record was
// skipped. Where a result is used without a check, the record has to be there for the test to go
// on.
VellObject *instance(VellDesign *design, VellDomain *domain, int32_t number) {
  for (VellObject *object : objectsOf(design, domain)) {
    if (object->instanceNumber() == number) return object;
  }
  return nullptr;
}

// Instance #10 gives each attribute a value of its own kind, while #11 gives some attributes
// another kind or another spelling. In #11 the count 2.9 becomes 2, cut and not rounded, the
// weight 4 becomes 4.0, the state 2 is kept as 2, and the lower-case .f. reads as false. The three
// changes of kind must each leave a warning, but they don't cost the instance.
TEST(StepReader, ValuesOfEveryFormAreRead) {
  // The logical .U. is stored as 2, beside 0 and 1 for false and true. The doubled quote and the
  // \X\E9 in the name come out as one quote and the single byte E9. Reference #11 stands before
  // its record, so the comparison with the second part also covers a forward reference. The select
  // value LENGTH(2.5) ends up in the member called _LENGTH.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    VellDesign *design =
        readText(fileWith("#10=PART('It''s \\X\\E9',-7,3.,1.E-06,.T.,.U.,\"0AC1\",#11,('a','b'),"
                          "LENGTH(2.5));\n#11=PART($,2.9,4,$,.f.,2,$,$,$,LABEL('x'));\n"),
                 "values");
    ASSERT_NE(design, nullptr) << m.recorder.all();
    EXPECT_EQ(design->schemaAt(0), s.schema);
    VellObject *first = instance(design, s.part, 10);
    VellObject *second = instance(design, s.part, 11);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->getString("name", 0), "It's \xE9");
    EXPECT_EQ(first->getInteger("count", 0), -7);
    EXPECT_EQ(first->getDouble("weight", 0), 3.0);
    EXPECT_FLOAT_EQ(first->getFloat("ratio", 0), 1e-6f);
    EXPECT_EQ(first->getBoolean("flag", 0), 1);
    EXPECT_EQ(first->getLogical("state", 0), 2);
    EXPECT_EQ(first->getBinary("bits", 0).toText(), "0AC1");
    EXPECT_EQ(first->getObject("next", 0), second);
    auto *tags = dynamic_cast<VellAggregate *>(first->getObject("tags", 0));
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->count(), 2u);
    EXPECT_STREQ(tags->getString(uint32_t(1)), "b");
    auto *choice = dynamic_cast<VellUnion *>(first->getObject("choice", 0));
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(choice->selected(), nullptr);
    EXPECT_STREQ(choice->selected()->name(), "_LENGTH");
    EXPECT_EQ(choice->getDouble(choice->selected(), 0), 2.5);
    // Conversions between kinds are warned about and done.
    EXPECT_EQ(second->getInteger("count", 0), 2);
    EXPECT_EQ(second->getDouble("weight", 0), 4.0);
    EXPECT_EQ(second->getLogical("state", 0), 2);
    EXPECT_EQ(second->getBoolean("flag", 0), 0);
    EXPECT_TRUE(m.recorder.saw("warning: Attribute 'count': Converting 'real' value to 'integer'."))
        << m.recorder.all();
    EXPECT_TRUE(m.recorder.saw("Attribute 'weight': Converting 'integer' value to 'real'."));
    EXPECT_TRUE(m.recorder.saw("Attribute 'state': Converting 'integer' value to 'logical'."));
    auto *label = dynamic_cast<VellUnion *>(second->getObject("choice", 0));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getString(label->selected(), 0), "x");
  });
}

// Faults in the header records cost no more than a message: each case here must still give a
// design. What differs between the cases is the message and the version and class that the reader
// settles on.
TEST(StepReader, HeaderChecksAndImplementationLevels) {
  struct Case {
    // A template: @D, @N and @S stand for the three regular header records and are expanded in the
    // loop below. Other text is taken as written, so a case can put in a record of its own.
    const char *header;
    const char *warning;  // a message that must be given, or ""
    const char *absent;   // a message that must not be given, or ""
    // The level expected from the reader after the read. '3;2' gives version 3 and class 2, and a
    // bare '1' gives version 1 and class 1. A missing record, or a level that isn't recognized
    // such as 'x' or '0;1', gives 2 and 1.
    int version;
    int conformance;
  };
  const char *description = "FILE_DESCRIPTION((''),'2;1');\n";
  const char *name = "FILE_NAME('x','t',(''),(''),'','','');\n";
  const char *schema = "FILE_SCHEMA(('STEPTEST'));\n";
  // A missing FILE_SCHEMA leads to two messages, so the template @D@N appears twice, once for
  // each. The text "mplementation level" lacks its first letter on purpose of the search: it then
  // matches the phrase with a small or a capital I.
  std::vector<Case> cases = {
      {"@D@N@S", "", "incorrectly ordered", 2, 1},
      {"@N@D@S", "warning: Header section objects are incorrectly ordered.", "", 2, 1},
      {"@D@N", "warning: FILE_SCHEMA object missing.", "", 2, 1},
      {"@D@N", "warning: No schemas, make sure compiled EXPRESS is present.", "", 2, 1},
      {"@N@S", "warning: FILE_DESCRIPTION object missing.", "", 2, 1},
      {"@D@D@N@S", "warning: More than one 'FILE_DESCRIPTION' object found.", "", 2, 1},
      {"@D@NFILE_SCHEMA(('NOSUCH'));\n", "warning: Couldn't find schema 'NOSUCH'.", "", 2, 1},
      {"FILE_DESCRIPTION((''),'1');\n@N@S", "", "mplementation level", 1, 1},
      {"FILE_DESCRIPTION((''),'3;2');\n@N@S", "", "mplementation level", 3, 2},
      {"FILE_DESCRIPTION((''),'x');\n@N@S", "error: Urecognized implementation level 'x'", "", 2,
       1},
      {"FILE_DESCRIPTION((''),'0;1');\n@N@S", "error: Urecognized implementation level '0;1'", "",
       2, 1},
      {"@D@N@SFOO_BAR('q');\n", "warning: Unknown type 'FOO_BAR', entity ignored.", "", 2, 1},
      {"@D@N@S!MINE('q');\n", "warning: User-defined type 'MINE', entity ignored.", "", 2, 1},
      {"@D@N@S#3=FILE_NAME();\n", "error: Bad header entry.", "", 2, 1},
  };
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    for (const Case &c : cases) {
      std::string header = c.header;
      // Expands one mark after the other, each through the whole template.
      for (auto [mark, text] : {std::pair<const char *, const char *>{"@D", description},
                                {"@N", name},
                                {"@S", schema}}) {
        // The search starts from the front after each replacement, so a repeated mark is expanded
        // each time: @D@D@N@S gets two description records. The loop ends because none of the
        // three texts holds a mark itself; a text with an @D in it would keep it running.
        for (size_t at = header.find(mark); at != std::string::npos; at = header.find(mark)) {
          header.replace(at, 2, text);
        }
      }
      std::string file =
          "ISO-10303-21;\nHEADER;\n" + header + "ENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
      Messages m;
      // The reader is kept here, where other tests use readText, because its version and class are
      // asked for after the read.
      StepReader reader;
      VellDesign *design = reader.read(file.data(), file.size(), "hdr");
      ASSERT_NE(design, nullptr) << c.header << "\n" << m.recorder.all();
      // An empty string in the table means that there is nothing to look for, so the check is left
      // out for that case.
      if (*c.warning) {
        EXPECT_TRUE(m.recorder.saw(c.warning)) << c.header << m.recorder.all();
      }
      if (*c.absent) {
        EXPECT_FALSE(m.recorder.saw(c.absent)) << c.header << m.recorder.all();
      }
      EXPECT_EQ(reader.specVersion(), c.version) << c.header;
      EXPECT_EQ(reader.conformanceClass(), c.conformance) << c.header;
      // FILE_SCHEMA is bound and then dropped: the writer makes it again.
      VellCursor cursor;
      cursor.traverse(design->header_section());
      while (VellObject *object = cursor.next()) {
        EXPECT_STRNE(object->domain()->name(), "file_schema") << c.header;
      }
      // All cases read under the name "hdr", so this design has to go before the next one comes.
      delete design;
    }
  });
}

// Most of the records are there to be pointed at or to be wrong in one way. #5 refers forward to
// #7, #6 refers to a #9 that never comes and is left with null, and #7 has 9 values for 10
// attributes. None of this fails the read.
TEST(StepReader, ReferencesParametersDuplicatesAndScopes) {
  // Five parts are expected from six records: #5, #6, #7, the inner #2 and the outer #1, with the
  // second #5 left out. The inner part of the scope is an instance of the design like the others,
  // and the outer one can refer to it.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    VellDesign *design =
        readText(fileWith("#5=PART('five',1,1.,1.,.T.,.T.,$,#7,$,$);\n"
                          "#6=PART('six',1,1.,1.,.T.,.T.,$,#9,$,$);\n"
                          "#7=PART('seven',1,1.,1.,.T.,.T.,$,$,$);\n"
                          "#5=PART('again',1,1.,1.,.T.,.T.,$,$,$,$);\n"
                          "#1=&SCOPE\n#2=PART('inner',1,1.,1.,.T.,.T.,$,$,$,$);\n"
                          "ENDSCOPE /#2/ PART('outer',1,1.,1.,.T.,.T.,$,#2,$,$);\n"),
                 "refs");
    ASSERT_NE(design, nullptr) << m.recorder.all();
    VellObject *five = instance(design, s.part, 5);
    VellObject *seven = instance(design, s.part, 7);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(seven, nullptr);
    // The forward reference is filled when #7 is read.
    EXPECT_EQ(five->getObject("next", 0), seven);
    EXPECT_EQ(instance(design, s.part, 6)->getObject("next", 0), nullptr);
    EXPECT_TRUE(m.recorder.saw("warning: Unresolved reference to instance #9."))
        << m.recorder.all();
    // One parameter short: the count is told, the rest stays unset.
    EXPECT_TRUE(m.recorder.saw("error: Expecting 10 attributes, found 9 instead."));
    EXPECT_EQ(seven->getObject("choice", 0), nullptr);
    // The second #5 is skipped.
    EXPECT_TRUE(m.recorder.saw("warning: Duplicate entity #5 found, ignored."));
    EXPECT_STREQ(five->getString("name", 0), "five");
    EXPECT_EQ(objectsOf(design, s.part).size(), 5u);
    // The scoped #1 is the record after ENDSCOPE.
    VellObject *outer = instance(design, s.part, 1);
    ASSERT_NE(outer, nullptr);
    EXPECT_STREQ(outer->getString("name", 0), "outer");
    EXPECT_EQ(outer->getObject("next", 0), instance(design, s.part, 2));
  });
}

// Each case is read twice: once alone, to see that a design and the message come out, and once
// with a good #99 behind it, to see that the reader finds its place again after the fault.
TEST(StepReader, BadValuesAndInstancesAreSkipped) {
  struct Case {
    const char *data;
    // Looked for in what the reporter has recorded up to the first read of the case; other
    // messages beside it are allowed.
    const char *message;
  };
  // The record #10=12 gives two messages and is therefore listed twice. VELLDESIGN, LISTOFSTR,
  // CHOICE and their like must be refused as entity types with the same words as a type nobody
  // knows, such as WHEEL. A bare 2. as a select value is an error at level '2;1', where the type
  // has to be written; the older level accepts such a value, as a later test shows. The last case
  // gives an instance as an element of a list of strings, and the message then names the element,
  // STR, and not the attribute tags.
  std::vector<Case> cases = {
      {"#10=PART(12,1,1.,1.,.T.,.T.,$,$,$,$);\n",
       "warning: Problems reading string in attribute 'name'."},
      {"#10=PART($,'a',1.,1.,.T.,.T.,$,$,$,$);\n",
       "warning: Problems reading integer in attribute 'count'."},
      {"#10=PART($,1,1.,1.,.X.,.T.,$,$,$,$);\n",
       "error: Unknown enum 'X' for boolean in attribute 'flag'."},
      {"#10=PART($,1,1.,1.,.T.,.T.,$,#10,('a' 'b'),$);\n",
       "warning: Unknown delimiter after element 0 in attribute tags"},
      {"#10=WHEEL(1);\n", "warning: Unknown type 'WHEEL', entity ignored."},
      {"#10=!MINE(1);\n", "warning: User-defined type 'MINE', entity ignored."},
      {"#10=VELLDESIGN('x');\n", "warning: Unknown type 'VELLDESIGN', entity ignored."},
      {"#10=VELLSERVER();\n", "warning: Unknown type 'VELLSERVER', entity ignored."},
      {"#10=VELLDOMAIN('x',$,$);\n", "warning: Unknown type 'VELLDOMAIN', entity ignored."},
      {"#10=LISTOFSTR(('x'));\n", "warning: Unknown type 'LISTOFSTR', entity ignored."},
      {"#10=CHOICE(#10);\n", "warning: Unknown type 'CHOICE', entity ignored."},
      {"#10=12;\n", "error: Bad entity definition, ignored."},
      {"#10=12;\n", "error: Expecting keyword or '(', found integer instead."},
      {"PART(1);\n", "error: Expecting entity declaration, found PART instead."},
      {"ENDSCOPE;\n", "warning: ENDSCOPE without matching &SCOPE."},
      {"#10 PART($,1,1.,1.,.T.,.T.,$,$,$,$);\n", "error: Missing equal sign."},
      {"#10=PART($,1,1.,1.,.T.,.T.,$,$,$,NOSUCH(1));\n", "error: Unknown type NOSUCH"},
      {"#10=PART($,1,1.,1.,.T.,.T.,$,$,$,LISTOFPART((#10)));\n",
       "error: Type LISTOFPART is inappropriate for select."},
      {"#10=PART($,1,1.,1.,.T.,.T.,$,$,$,LENGTH 2.);\n",
       "error: Opening paren missing in attribute 'choice'."},
      {"#10=PART($,1,1.,1.,.T.,.T.,$,$,$,2.);\n",
       "error: Could not determine type of select value."},
      {"#11=PART($,1,1.,1.,.T.,.T.,$,$,$,$);\n#10=PART($,1,1.,1.,.T.,.T.,$,$,(#11),$);\n",
       "warning: Problems reading string in attribute 'STR'."},
  };
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    for (const Case &c : cases) {
      Messages m;
      std::string file = fileWith(c.data);
      VellDesign *design = readText(file, "bad");
      // A bad value or record must not turn the whole read into a failure, so null here is a fault
      // in itself.
      ASSERT_NE(design, nullptr) << c.data << m.recorder.all();
      EXPECT_TRUE(m.recorder.saw(c.message)) << c.data << m.recorder.all();
      // Reading goes on with the next instance.
      std::string after =
          fileWith(std::string(c.data) + "#99=PART('after',1,1.,1.,.T.,.T.,$,$,$,$);\n");
      // The second read uses the name "bad" again, so the first design is removed before it.
      delete design;
      design = readText(after, "bad");
      ASSERT_NE(design, nullptr);
      // If skipping the fault ran too far, it would swallow #99 and this would be null. Checking
      // the name as well shows that the values of #99 were read from its own record.
      VellObject *last = instance(design, s.part, 99);
      ASSERT_NE(last, nullptr) << c.data << m.recorder.all();
      EXPECT_STREQ(last->getString("name", 0), "after");
      delete design;
    }
  });
}

// Faults in the frame of the file, unlike those in a single record, fail the whole read.
TEST(StepReader, BrokenStructureGivesNullAndNoDesign) {
  // In order: an empty file, no opening line, no header section, a header that isn't closed, no
  // data section, a data section that isn't closed, a section heading with a parenthesis missing,
  // one with a comma missing, one without its semicolon, and a file that ends inside a string.
  std::vector<std::string> files = {
      "",
      "HEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n",
      "ISO-10303-21;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n",
      std::string(kHeader).substr(0, std::strlen(kHeader) - 8) + "DATA;\nENDSEC;\n",
      std::string(kHeader) + "ENDSEC;\nEND-ISO-10303-21;\n",
      std::string(kHeader) + "DATA;\n#10=PART('a',1,1.,1.,.T.,.T.,$,$,$,$);\nEND-ISO-10303-21;\n",
      std::string(kHeader) + "DATA('one',('X');\nENDSEC;\nEND-ISO-10303-21;\n",
      std::string(kHeader) + "DATA('one' ('X'));\nENDSEC;\nEND-ISO-10303-21;\n",
      std::string(kHeader) + "DATA #10=PART();\n",
      std::string(kHeader) + "DATA;\n#10=PART('unterminated",
  };
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    for (const std::string &file : files) {
      Messages m;
      EXPECT_EQ(readText(file, "broken"), nullptr) << file;
      // A null result alone wouldn't show whether a half-filled design is still registered under
      // the name. The next file is read under the same name, so a leftover would also reach into
      // the next case.
      EXPECT_EQ(VELL.findDesignInMemory("broken"), nullptr) << file;
    }
  });
}

// The data section is closed here and just the last line is missing, which makes the difference
// from the files above: the read gives a design although the message is an error.
TEST(StepReader, EndOfFileMarkerMismatchIsOnlyReported) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    VellDesign *design = readText(std::string(kHeader) + "DATA;\nENDSEC;\n", "nomark");
    EXPECT_NE(design, nullptr);
    EXPECT_TRUE(m.recorder.saw("error: Expecting 'END-ISO-10303-21', found end of file instead."))
        << m.recorder.all();
  });
}

// Text that no byte can hold is counted and reported; what ISO 8859-1 holds
// is kept and written back.  Instances of a second plain data section join
// the first ones.
TEST(StepReader, NothingIsDroppedWithoutAWord) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    std::string file = std::string(kHeader) +
                       "DATA;\n#10=PART('caf\\X2\\00E9203C\\X0\\',1,1.,1.,.T.,.T.,$,#11,$,$);\n"
                       "ENDSEC;\nDATA;\n#11=PART('second',2,1.,1.,.T.,.T.,$,$,$,$);\nENDSEC;\n"
                       "END-ISO-10303-21;\n";
    VellDesign *design = readText(file, "nothing_lost");
    ASSERT_NE(design, nullptr) << m.recorder.all();
    VellObject *first = instance(design, s.part, 10);
    VellObject *second = instance(design, s.part, 11);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << m.recorder.all();
    EXPECT_STREQ(first->getString("name", 0), "caf\xE9");
    EXPECT_EQ(first->getObject("next", 0), second);
    EXPECT_EQ(second->getInteger("count", 0), 2);
    EXPECT_TRUE(m.recorder.saw("warning: Expecting 'END-ISO-10303-21', found 'DATA' instead."))
        << m.recorder.all();
    EXPECT_TRUE(m.recorder.saw(
        "warning: Characters outside ISO 8859-1 in strings, dropped. (1 occurrences)"))
        << m.recorder.all();
    EXPECT_FALSE(m.recorder.saw("error")) << m.recorder.all();
    EXPECT_NE(written(design).find("#10=PART('caf\\X\\E9',"), std::string::npos) << written(design);
    delete design;
  });
}

// At level '1' a select value may stand without its type, and the kind of token decides on the
// member: 2.5 goes to _LENGTH, 'x' to _LABEL and a reference to part. A value with its type
// written out, as in #14, is accepted at this level too.
TEST(StepReader, SelectValuesOfTheOlderVersionAreFoundByTheirToken) {
  // The five characters replaced are 2;1 with its quotes. The file is put together by hand because
  // fileWith always uses the unchanged header. #13 refers to #14 before that record has been read,
  // so its member has to be settled through a forward reference.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    std::string file = kHeader;
    file.replace(file.find("'2;1'"), 5, "'1'");
    file +=
        "DATA;\n#10=PART($,1,1.,1.,.T.,.T.,$,$,$,2.5);\n#11=PART($,1,1.,1.,.T.,.T.,$,$,$,'x');\n"
        "#12=PART($,1,1.,1.,.T.,.T.,$,$,$,#10);\n#13=PART($,1,1.,1.,.T.,.T.,$,$,$,#14);\n"
        "#14=PART($,1,1.,1.,.T.,.T.,$,$,$,LENGTH(1.5));\nENDSEC;\nEND-ISO-10303-21;\n";
    VellDesign *design = readText(file, "old");
    ASSERT_NE(design, nullptr) << m.recorder.all();
    struct Expect {
      int number;
      // Compared as it is spelt: the members for plain values begin with an underscore, while the
      // one for an entity is just "part".
      const char *member;
    };
    for (const Expect &e : std::vector<Expect>{
             {10, "_LENGTH"}, {11, "_LABEL"}, {12, "part"}, {13, "part"}, {14, "_LENGTH"}}) {
      VellObject *object = instance(design, s.part, e.number);
      ASSERT_NE(object, nullptr) << e.number;
      auto *choice = dynamic_cast<VellUnion *>(object->getObject("choice", 0));
      // Null here would mean that the attribute is unset, or holds the bare object instead of a
      // union around it.
      ASSERT_NE(choice, nullptr) << e.number << m.recorder.all();
      ASSERT_NE(choice->selected(), nullptr) << e.number;
      EXPECT_STREQ(choice->selected()->name(), e.member) << e.number;
    }
    auto *forward = dynamic_cast<VellUnion *>(instance(design, s.part, 13)->getObject("choice", 0));
    EXPECT_EQ(forward->getObject(forward->selected(), 0), instance(design, s.part, 14));
    auto *named = dynamic_cast<VellUnion *>(instance(design, s.part, 14)->getObject("choice", 0));
    EXPECT_EQ(named->getDouble(named->selected(), 0), 1.5);
  });
}

// The select attribute must hold a union, even when the part it refers to comes later in the file.
// Putting the bare part in when #11 arrives would make the cast to VellUnion give null. #11 takes
// the other way, with the type written out and a reference back to #10, so the two parts point at
// each other.
TEST(StepReader, ForwardReferencesInTypedSelectsAreWrapped) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    VellDesign *design = readText(fileWith("#10=PART($,1,1.,1.,.T.,.T.,$,$,$,#11);\n"
                                           "#11=PART($,1,1.,1.,.T.,.T.,$,$,$,PART(#10));\n"),
                                  "fwd");
    ASSERT_NE(design, nullptr) << m.recorder.all();
    auto *choice = dynamic_cast<VellUnion *>(instance(design, s.part, 10)->getObject("choice", 0));
    ASSERT_NE(choice, nullptr) << m.recorder.all();
    ASSERT_NE(choice->selected(), nullptr);
    EXPECT_EQ(choice->getObject(choice->selected(), 0), instance(design, s.part, 11));
    auto *back = dynamic_cast<VellUnion *>(instance(design, s.part, 11)->getObject("choice", 0));
    ASSERT_NE(back, nullptr) << m.recorder.all();
    EXPECT_EQ(back->getObject(back->selected(), 0), instance(design, s.part, 10));
  });
}

// An instance written this way is a list of partial records, and its type follows from them
// together: ASSEMBLY and PART in #10 make one assembly, with the name taken from one partial
// record and the members from the other. A list of one, as in #11, is read but warned about, since
// the plain form would do.
TEST(StepReader, ExternalMappingsAreReadThroughTheirPartialTypes) {
  // The two messages that end in "entity ignored" have different results here. An unknown partial
  // type, WHEEL in #12, costs the whole instance, but a user-defined one, !MINE in #14, is left
  // out alone and the part remains. #13 breaks off inside its values, and #14 behind it shows that
  // the reader picks up again at the next instance.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    VellDesign *design =
        readText(fileWith("#10=(\nASSEMBLY((#11))\nPART('a',0,0.,0.,.F.,.F.,\"0\",$,$,$)\n);\n"
                          "#11=(PART('p',0,0.,0.,.F.,.F.,\"0\",$,$,$));\n"
                          "#12=(WHEEL(1) PART('w',0,0.,0.,.F.,.F.,\"0\",$,$,$));\n"
                          "#13=(PART('broken',0;\n"
                          "#14=(PART('z',0,0.,0.,.F.,.F.,\"0\",$,$,$) !MINE(1));\n"),
                 "ext");
    ASSERT_NE(design, nullptr) << m.recorder.all();
    VellObject *assembly = instance(design, s.assembly, 10);
    ASSERT_NE(assembly, nullptr) << m.recorder.all();
    EXPECT_EQ(assembly->domain(), s.assembly);
    EXPECT_STREQ(assembly->getString("name", 0), "a");
    auto *members = dynamic_cast<VellAggregate *>(assembly->getObject("members", 0));
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->count(), 1u);
    EXPECT_EQ(members->getObject(uint32_t(0)), instance(design, s.part, 11));
    EXPECT_TRUE(m.recorder.saw("warning: Entity incorrectly written using an external mapping."));
    EXPECT_TRUE(m.recorder.saw("warning: Unknown type 'WHEEL', entity ignored."));
    EXPECT_EQ(instance(design, s.part, 12), nullptr);
    EXPECT_TRUE(m.recorder.saw("error: Bad attribute list for PART.")) << m.recorder.all();
    EXPECT_EQ(instance(design, s.part, 13), nullptr);
    EXPECT_TRUE(m.recorder.saw("warning: User-defined type 'MINE', entity ignored."));
    ASSERT_NE(instance(design, s.part, 14), nullptr) << m.recorder.all();
    EXPECT_STREQ(instance(design, s.part, 14)->getString("name", 0), "z");
  });
}

// Builds the writer tests' design of every value form.
VellDesign *valueDesign(StepSchema &s, const char *name) {
  // The three objects form a ring: the first refers to the third, whose members list holds the
  // first and the second. Whatever order they are written in, some reference has to point forward.
  // Change the number of parts here and the counts of three in the server tests must change too.
  VellDesign *design = s.newDesign(name);
  VellObject *first = s.newPart(design);
  VellObject *second = s.newPart(design);
  VellObject *third = s.newPart(design, s.assembly);
  // The quotes, the byte E9 and the backslash each need an escape in an exchange file, so this
  // name checks that writing and reading undo each other.
  first->putString("bolt 'M6' \xE9\\", "name", 0);
  first->putInteger(-7, "count", 0);
  // One third has no finite decimal form, so the digits written must lead back to a value that
  // prints the same digits again.
  first->putDouble(1.0 / 3, "weight", 0);
  first->putFloat(0.000001, "ratio", 0);
  first->putBoolean(1, "flag", 0);
  first->putLogical(2, "state", 0);
  BINARY bits;
  bits.fromText("3B8");
  first->putBinary(bits, "bits", 0);
  first->putObject(third, "next", 0);
  VellAggregate *tags = s.newAggregate(design, s.library("ListOfSTR"));
  VellAttribute *element = tags->elementAttribute();
  std::string longText(150, 'q');
  for (const char *text : {"x", longText.c_str()}) {
    // The count is taken afresh for each text and is one past the last element, so this appends:
    // "x" goes to index 0 and the long text to index 1. A string value is handed over by the
    // address of its pointer.
    tags->putValue(element, tags->count(), &text, element->slotType());
  }
  first->putObject(tags, "tags", 0);
  VellUnion *choice = s.newChoice(design);
  // The member is chosen first because the lines after it ask selected() for the attribute to
  // fill.
  choice->selectTypeNamed("_LABEL");
  const char *label = "lbl";
  choice->putValue(choice->selected(), 0, &label, choice->selected()->slotType());
  first->putObject(choice, "choice", 0);
  VellUnion *pick = s.newChoice(design);
  // Covers the other kind of member: this union holds a reference to an object, where the first
  // one holds a string.
  pick->selectTypeNamed("part");
  pick->putObject(first, pick->selected(), 0);
  second->putObject(pick, "choice", 0);
  VellAggregate *members = s.newAggregate(design, s.parts);
  // An object is handed over as the pointer itself, not by the address of the pointer as a string
  // is above. Mixing up the two would compile without a warning here.
  members->putValue(members->elementAttribute(), 0, first, members->elementAttribute()->slotType());
  members->putValue(members->elementAttribute(), 1, second,
                    members->elementAttribute()->slotType());
  third->putObject(members, "members", 0);
  return design;
}

// Two versions times two conformance classes make four round trips. Comparing the whole text also
// covers the instance numbers, the order of the records and the header, which checks on single
// values would miss.
TEST(StepReader, WriteReadWriteGivesTheSameBytes) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    for (int version : {2, 1}) {
      for (int conformance : {1, 2}) {
        // These settings are static and serve both writes below, so they are made before the first
        // one. They aren't put back: the loops end at version 1 and class 2, and other tests are
        // kept from that by the process of their own.
        StepWriter::setSpecVersion(version);
        StepWriter::setConformanceClass(conformance);
        VellDesign *design = valueDesign(s, "trip");
        std::string first = written(design);
        // Removed before the read, which uses the name "trip" again; what is compared can then
        // come from the text alone.
        delete design;
        VellDesign *again = readText(first, "trip");
        ASSERT_NE(again, nullptr) << first << m.recorder.all();
        EXPECT_EQ(written(again), first) << version << " " << conformance;
        delete again;
      }
    }
    EXPECT_FALSE(m.recorder.saw("error")) << m.recorder.all();
  });
}

// The design is deleted once its text is taken, so findDesign has to get it from the file in the
// VELL_DB directory. It is found by its bare name, and its format and extension follow from
// served.stp.
TEST(StepReader, DesignsAreReadAndSavedThroughTheServerByExtension) {
  // A std::string can't be made from a null pointer, so VELL_DB must be set by the time the body
  // runs. The design is marked as modified before it is saved, and the file must then hold the
  // same bytes as before.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    std::string directory = std::getenv("VELL_DB");
    VellDesign *design = valueDesign(s, "served");
    std::string text = written(design);
    delete design;
    ASSERT_TRUE(velltest::writeFile(directory + "/served.stp", text));
    VellDesign *read = VELL.findDesign("served");
    ASSERT_NE(read, nullptr) << m.recorder.all();
    EXPECT_STREQ(read->formatName(), "step");
    EXPECT_EQ(read->ownExtension(), "stp");
    EXPECT_EQ(objectsOf(read, s.part).size(), 3u);
    // Saving writes the same format back in place of the file.
    read->setModified(true);
    ASSERT_TRUE(VELL.saveDesign(read)) << m.recorder.all();
    EXPECT_EQ(velltest::readFile(directory + "/served.stp"), text);
    // A broken file under another extension leaves no design behind.
    ASSERT_TRUE(velltest::writeFile(directory + "/broken.p21", "ISO-10303-21;\nDATA;\n"));
    EXPECT_EQ(VELL.findDesign("broken"), nullptr);
    EXPECT_EQ(VELL.findDesignInMemory("broken"), nullptr);
  });
}

// Under the system's own extensions a file must begin with the line that
// names its format; under the exchange-file extensions it stays an exchange
// file.  Extensions are compared without regard to case.
struct SaveCase {
  // Used twice: to choose the format when saving and as the ending of the file's name, in just
  // this spelling.
  const char *extension;
  const char *firstLine;
  // Where this is false, only the first line of the saved file is checked. "Exg" is still saved in
  // the format of exg, but no read under that spelling is tried.
  bool readable;  // registered as it is spelt
};
const SaveCase kSaveCases[] = {
    {"exg", "Format = \"vell_r3.0\"", true},  {"VLX", "Format = \"vell_r3.0\"", true},
    {"vell", "Format = \"vell_r3.0\"", true}, {"Exg", "Format = \"vell_r3.0\"", false},
    {"stp", "ISO-10303-21;", true},           {"STEP", "ISO-10303-21;", true},
    {"p21", "ISO-10303-21;", true},           {"Pdes", "ISO-10303-21;", false},
};

// One design, read from a .stp file, is saved under each extension in turn. Saving under another
// extension must not change the format the design itself reports, which is still "step" after the
// loop. Once its format is set to "standard_3.0", a save under exg keeps that name in the first
// line instead of changing it to vell_r3.0.
TEST(StepReader, ADesignReadFromAnExchangeFileIsSavedAsItsExtensionPromises) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    std::string directory = std::getenv("VELL_DB");
    VellDesign *design = valueDesign(s, "served");
    std::string text = written(design);
    delete design;
    ASSERT_TRUE(velltest::writeFile(directory + "/served.stp", text));
    VellDesign *read = VELL.findDesign("served");
    ASSERT_NE(read, nullptr) << m.recorder.all();
    for (const SaveCase &c : kSaveCases) {
      SCOPED_TRACE(c.extension);
      ASSERT_TRUE(VELL.server()->save(read, "saved", c.extension)) << m.recorder.all();
      std::string saved = velltest::readFile(directory + "/saved." + c.extension);
      // Takes the text up to the first newline; in a file without one, find gives npos and the
      // whole text is compared.
      EXPECT_EQ(saved.substr(0, saved.find('\n')), c.firstLine);
      if (!c.readable) continue;
      // The extension is part of the name asked for, because the directory fills up with files
      // called "saved" that differ in nothing else.
      VellDesign *back = VELL.findDesign((std::string("saved.") + c.extension).c_str());
      ASSERT_NE(back, nullptr) << m.recorder.all();
      EXPECT_EQ(objectsOf(back, s.part).size(), 3u);
      // Deleted in each turn, so that the next case doesn't meet a design from the one before.
      delete back;
    }
    // The design keeps its own format for its own file.
    EXPECT_STREQ(read->formatName(), "step");
    // A binary design's first line already names its format.
    read->setFormatName("standard_3.0");
    ASSERT_TRUE(VELL.server()->save(read, "binary", "exg"));
    std::string binary = velltest::readFile(directory + "/binary.exg");
    EXPECT_EQ(binary.substr(0, binary.find('\n')), "Format = \"standard_3.0\"");
    EXPECT_FALSE(m.recorder.saw("error")) << m.recorder.all();
  });
}

// The part called "two" is made directly in the second section, so the round trip has to keep it
// apart from "one" in the unnamed section. The 17 characters replaced later are the heading of the
// section up to the end of its empty schema list. The record made for 'AP9' is found by the name
// "ap9", keeps the spelling of the file, and appears in the FILE_SCHEMA that is written next.
TEST(StepReader, NamedDataSectionsAreReadIntoSectionsOfTheirOwn) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    VellDesign *design = s.newDesign("named");
    s.newPart(design)->putString("one", "name", 0);
    auto *second = new VellDesignSection(design, VellDesignSection::kData);
    second->setName("extra");
    s.part->createObjectIn(second, 0)->putString("two", "name", 0);
    std::string first = written(design);
    delete design;
    VellDesign *again = readText(first, "named");
    ASSERT_NE(again, nullptr) << m.recorder.all();
    std::vector<VellDesignSection *> sections;
    for (VellDesignSection *section = again->firstSection(); section; section = section->next()) {
      // The sections of a design include other kinds, such as the header, which would upset the
      // count of two.
      if (section->kind() == VellDesignSection::kData) sections.push_back(section);
    }
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_STREQ(sections[0]->name(), "");
    EXPECT_STREQ(sections[1]->name(), "extra");
    EXPECT_EQ(sections[1]->objectCount(), 1);
    EXPECT_EQ(written(again), first);
    // A schema named by a section becomes an integrated-model record.
    std::string file = first;
    file.replace(file.find("DATA('extra',('')"), 17, "DATA('extra',('AP9')");
    VellDesign *third = readText(file, "named3");
    ASSERT_NE(third, nullptr);
    VellIntegratedModel *record = findIntegratedModel("ap9");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, "AP9");
    EXPECT_NE(written(third).find("FILE_SCHEMA (('AP9'));"), std::string::npos);
  });
}

// The whole text of a stream written so far.
std::string contentsOf(FILE *stream) {
  // The flush comes first because a stream that was written to has to be flushed or repositioned
  // before it is read. Reading leaves the position at the end of the text; a caller that goes on
  // writing sets it there explicitly.
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  // Appends as many bytes as were read, so a zero byte doesn't cut the text short. The loop ends
  // when a read gives nothing.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, n);
  return text;
}

// An exchange file of one Part whose FILE_SCHEMA lists `schemas`.
std::string fileNaming(const std::string &schemas) {
  // The list is pasted between the double parentheses, so the caller brings the quotes and commas,
  // as in 'STEPTEST','BROKENSTEP'.
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('x','t',(''),(''),'','','');\nFILE_SCHEMA((" +
         schemas +
         "));\nENDSEC;\nDATA;\n#1=PART('p',1,1.,1.,.T.,.T.,$,$,$,$);\nENDSEC;\n"
         "END-ISO-10303-21;\n";
}

// A FILE_SCHEMA that names the file itself, or a schema file that does not
// read: the read fails with the reason in its own words.
struct BindingCase {
  // Serves as the name of the .stp file and as the name that is looked up, which is what lets a
  // file name itself as its schema.
  const char *design;
  const char *schemas;
  const char *schemaFile;  // written on the search path first, or null
  const char *schemaText;
  // A piece of the text that has to appear among the messages of this case.
  const char *message;
};
const BindingCase kBindingCases[] = {
    {"selfish", "'SELFISH'", nullptr, nullptr,
     "error: Design selfish has itself as it's own schema."},
    {"selfish_later", "'STEPTEST','selfish_later'", nullptr, nullptr,
     "error: Design selfish_later has itself as it's own schema."},
    {"formatless", "'BADFORMAT'", "badformat.vell", "Format = \"nonsense\"\n",
     "error: Problems reading format"},
    {"usesbroken", "'STEPTEST','BROKENSTEP'", "brokenstep.stp", "ISO-10303-21;\nDATA;\n",
     "\"brokenstep\", line 2: error: Expecting 'HEADER', found 'DATA' instead."},
};

// The library's own reporter runs here: a message that ended the process
// would end this test's process too.  Each failed read leaves nothing in
// memory, and the next read works.
TEST(StepReader, ASchemaThatCannotBeBoundFailsOnlyThatRead) {
  // The messages go to a temporary file, so that the library's own reporter can be used and its
  // words still be checked. At the end the library is taken off that file before the file is
  // closed; the other order would leave it with a closed stream.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    std::string directory = std::getenv("VELL_DB");
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    setVellMessageStream(log);
    for (const BindingCase &c : kBindingCases) {
      SCOPED_TRACE(c.design);
      // The first two cases need no schema file, since the design's own name is the fault.
      if (c.schemaFile) {
        ASSERT_TRUE(velltest::writeFile(directory + "/" + c.schemaFile, c.schemaText));
      }
      ASSERT_TRUE(velltest::writeFile(directory + "/" + c.design + ".stp", fileNaming(c.schemas)));
      // Marks where the messages of this case begin, as the log goes on growing through all cases.
      long before = std::ftell(log);
      EXPECT_EQ(VELL.findDesign(c.design), nullptr);
      EXPECT_EQ(VELL.findDesignInMemory(c.design), nullptr);
      std::string said = contentsOf(log).substr(size_t(before));
      // Puts the stream back to writing at its end after contentsOf has read it, so the next
      // message is added there and the next mark is right.
      std::fseek(log, 0, SEEK_END);
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      // A plain read right after the failure shows that nothing in the library's state was spoiled
      // by it.
      VellDesign *good = readText(fileNaming("'STEPTEST'"), "good");
      ASSERT_NE(good, nullptr);
      EXPECT_EQ(objectsOf(good, s.part).size(), 1u);
      delete good;
    }
    // The same in memory, without the server reading a file.
    EXPECT_EQ(readText(fileNaming("'MYSELF'"), "myself"), nullptr);
    EXPECT_EQ(VELL.findDesignInMemory("myself"), nullptr);
    setVellMessageStream(nullptr);
    std::fclose(log);
  });
}

// A FILE_SCHEMA identifier is a name over the search path, never a path: a
// schema design that lies elsewhere is not read, whatever the identifier
// says.
TEST(StepReader, AFileSchemaHoldingAPathIsNotFound) {
  // The schema design is really there, saved in a directory under the working directory, so a
  // reader that took the identifier for a path would find it. It is deleted from memory after the
  // save, so finding "evil" later could only mean that its file was read. The process number in
  // the directory's name keeps runs apart.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    const std::string outside = "outside_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    VellDesign *evil = s.newDesign("evil");
    s.newPart(evil);
    evil->setDirectory((outside + "/").c_str());
    ASSERT_TRUE(VELL.server()->save(evil, nullptr, "vell")) << m.recorder.all();
    delete evil;
    for (const std::string &path :
         {velltest::tempDir() + "/" + outside + "/evil", outside + "/evil", outside + "/EVIL"}) {
      SCOPED_TRACE(path);
      VellDesign *design = readText(fileNaming("'STEPTEST','" + path + "'"), "victim");
      ASSERT_NE(design, nullptr) << m.recorder.all();
      // The message must repeat the identifier as it was written, with its slashes and case.
      EXPECT_TRUE(m.recorder.saw("warning: Couldn't find schema '" + path + "'."))
          << m.recorder.all();
      EXPECT_EQ(VELL.findDesignInMemory("evil"), nullptr);
      // STEPTEST alone is bound, and the read goes on with it: a schema that isn't found costs a
      // warning, not the design.
      EXPECT_EQ(design->schemaCount(), 1);
      EXPECT_EQ(objectsOf(design, s.part).size(), 1u);
      delete design;
    }
  });
}

// Answers non-zero for whatever schema is named, so a read fails even though STEPTEST could be
// bound.
int refuseSchema(VellDesign *, const char *) { return 1; }
// With three instances in the file and a hook interval of 1, the count gets to 2 before the data
// ends, and the 1 answered there breaks the read off.
int stopAtTwo(int count) { return count >= 2 ? 1 : 0; }
// The hook is a plain function and can't capture a variable, so the test tells it through this
// pointer where to put the name. While it is null, nothing is recorded.
std::string *hookedName = nullptr;
// Binds the schema by a fixed name, whatever the file says, and answers 0 to let the read go on.
// The name is recorded as it comes in, which is "STEPTEST" in the file's capitals.
int bindSchema(VellDesign *design, const char *name) {
  if (hookedName) *hookedName = name;
  design->addSchema(VELL.findDesign("steptest"));
  return 0;
}

// The hooks are static and stay until they are replaced, so each is set back to null before the
// next step. The last read uses the same file without hooks and must succeed, which shows that the
// failures came from the hooks and not from the file.
TEST(StepReader, HooksThatAnswerNonZeroFailTheRead) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    std::string file = fileWith(
        "#1=PART($,1,1.,1.,.T.,.T.,$,$,$,$);\n#2=PART($,1,1.,1.,.T.,.T.,$,$,$,$);\n"
        "#3=PART($,1,1.,1.,.T.,.T.,$,$,$,$);\n");
    StepReader::setFileSchemaHook(refuseSchema);
    EXPECT_EQ(readText(file, "hooked"), nullptr);
    std::string name;
    hookedName = &name;
    StepReader::setFileSchemaHook(bindSchema);
    VellDesign *bound = readText(file, "hooked");
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(name, "STEPTEST");
    EXPECT_EQ(bound->schemaAt(0), s.schema);
    delete bound;
    StepReader::setFileSchemaHook(nullptr);
    StepReader::setProgressHook(stopAtTwo, 1);
    EXPECT_EQ(readText(file, "hooked"), nullptr);
    EXPECT_EQ(VELL.findDesignInMemory("hooked"), nullptr);
    StepReader::setProgressHook(nullptr, 1);
    EXPECT_NE(readText(file, "hooked"), nullptr);
  });
}

// Inputs the fuzz target found: each either reads and then writes a file
// that reads back, or gives null; none crashes.
TEST(StepReader, FuzzerFindsStayFixed) {
  // The doubled quotes stand for single quotes inside the schema name, so the writer has to double
  // them again, or the name would end early when it is read back.
  std::vector<std::string> files = {
      // A schema name with a quote in it was written unquoted.
      std::string(kHeader) +
          "DATA('one',('A''B description */ (''2'));\n#5=PART($,$,$,$,$,$,$,$,$,$);\n"
          "ENDSEC;\nEND-ISO-10303-21;\n",
  };
  // Read from the source tree at run time, so the test needs that tree as well as the built
  // program.
  files.push_back(velltest::readFile(velltest::sourceDir() +
                                     "/tests/fuzz/corpus/step_reader_fuzz/quoted-schema-name.stp"));
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    Messages m;
    for (const std::string &file : files) {
      VellDesign *design = readText(file, "found");
      ASSERT_NE(design, nullptr) << file;
      std::string text = written(design);
      // The name "found" is used again for the text just written, so the first design is removed
      // before that.
      delete design;
      VellDesign *again = readText(text, "found");
      // (Its FILE_SCHEMA now names the section's schema record, so the
      // types of the file are no longer bound: only reading back counts.)
      ASSERT_NE(again, nullptr) << text << m.recorder.all();
      delete again;
    }
  });
}

}  // namespace
