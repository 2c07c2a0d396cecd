// The exchange-file writer: the exact text of small designs against golden
// files (header with the clock pinned, numbering, every value form, line
// breaking, select forms of both versions, the external mapping), the
// number and text forms on their own, the FILE_SCHEMA rule, the settings and
// a stream that fails.
#include "exchange/StepWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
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
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/exchange/StepTestSchema.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::StepSchema;

// Golden files are read from the source tree. The tests compare them with the written text as
// whole strings, so a changed space or line end in a golden file is enough to fail a test.
std::string golden(const char *file) {
  return velltest::readFile(velltest::sourceDir() + "/tests/exchange/golden/" + file);
}

// Each call builds a new StepWriter over its own memory stream. The conformance class and the spec
// version are set through static calls on StepWriter, so a setting made before one call still
// holds for the later ones in the same process.
std::string written(VellDesign *design, int *answer = nullptr) {
  return velltest::writtenText([design](FILE *out) { return StepWriter(out).write(design); },
                               answer);
}

// The data section alone: from the line after "DATA;" up to "ENDSEC;".
std::string dataOf(const std::string &text) {
  // The line ends are part of the search, so this finds just the plain section header. An extended
  // one such as DATA('extra',('')); does not match, and the answer is then an empty text.
  size_t start = text.find("\nDATA;\n");
  if (start == std::string::npos) return "";
  // The seven characters are the two line ends and the five of "DATA;", so start now stands on the
  // first instance, or on "ENDSEC;" when the section is empty.
  start += 7;
  // The search begins at the data because the header section closes with ENDSEC; too, and that
  // earlier one must not be taken.
  size_t end = text.find("ENDSEC;\n", start);
  return text.substr(start, end - start);
}

// Three parts with one attribute of every form, referring to each other.
VellDesign *valueDesign(StepSchema &s) {
  // The order of creation matters: the writer numbers the parts 10, 11 and 12 in this order, and
  // the golden text refers to them by these numbers.
  VellDesign *design = s.newDesign("values");
  VellObject *first = s.newPart(design);
  VellObject *second = s.newPart(design);
  VellObject *third = s.newPart(design);
  // The last byte lies outside ASCII, so the writer has to escape it: \xE9 becomes \X\E9.
  first->putString("bolt \xE9", "name", 0);
  first->putInteger(-7, "count", 0);
  first->putDouble(3, "weight", 0);
  // Small enough to need an exponent: at seven digits the form is 1.E-06, while the weight above
  // has no fraction and becomes 3. with a bare point.
  first->putFloat(0.000001, "ratio", 0);
  first->putBoolean(1, "flag", 0);
  first->putLogical(2, "state", 0);
  BINARY bits;
  bits.fromText("0AC1");
  first->putBinary(bits, "bits", 0);
  first->putObject(second, "next", 0);
  VellAggregate *tags = s.newAggregate(design, s.library("ListOfSTR"));
  VellAttribute *element = tags->elementAttribute();
  // The text contains an apostrophe in one tag and a backslash in the other, the two printable
  // characters that are doubled inside a quoted text.
  for (const char *text : {"It's", "a\\b"}) {
    // The current count is the index one past the last element, so each turn appends. The value is
    // passed by address, here the address of the char pointer, and the slot type tells how to read
    // it.
    tags->putValue(element, tags->count(), &text, element->slotType());
  }
  first->putObject(tags, "tags", 0);
  VellUnion *choice = s.newChoice(design);
  // The type must be selected first, since selected() then gives the attribute under which the
  // value is stored.
  choice->selectTypeNamed("_LENGTH");
  double length = 2.5;
  choice->putValue(choice->selected(), 0, &length, choice->selected()->slotType());
  first->putObject(choice, "choice", 0);

  second->putString("nut", "name", 0);
  // The sign of a negative zero is not written; the text is the same 0. as for a plain zero.
  second->putDouble(-0.0, "weight", 0);
  second->putFloat(1e10f, "ratio", 0);
  second->putBoolean(0, "flag", 0);
  second->putLogical(0, "state", 0);
  VellUnion *pick = s.newChoice(design);
  // This select holds an entity, not a value of a defined type, so it is written as a bare
  // reference to the third part. That part keeps its unset values and shows how those are written.
  pick->selectTypeNamed("part");
  pick->putObject(third, pick->selected(), 0);
  second->putObject(pick, "choice", 0);
  return design;
}

TEST(StepWriter, DesignIsWrittenInTheExactLayout) {
  // The whole body is a single macro argument, so a comma outside parentheses would split it;
  // braces do not protect one. The answer starts at -1 so that the 0 must come from the write. The
  // cursor is limited to the Part domain, and the numbers are consecutive because the aggregate
  // and the selects are written inside their parts and take none.
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = valueDesign(s);
    int answer = -1;
    std::string text = written(design, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(text, golden("step_values.stp"));
    // The numbers stay in the objects after the write.
    VellCursor cursor;
    cursor.traverse(design);
    cursor.domain(s.part);
    std::vector<int32_t> numbers;
    while (VellObject *object = cursor.next()) numbers.push_back(object->instanceNumber());
    EXPECT_EQ(numbers, (std::vector<int32_t>{10, 11, 12}));
  });
}

// These functions need no schema or started library, so the test runs in the test process.
TEST(StepWriter, RealsAndTextsHaveTheirForms) {
  struct Real {
    double value;
    int precision;
    const char *text;
  };
  // The finite forms follow printf's %G with a point added to the mantissa, except that negative
  // zero loses its sign. An exponent appears when the number has more integer digits than the
  // precision: 1e10 has eleven against 7. Infinities and NaN have no form in the file, so they
  // become a null followed by a remark.
  for (const Real &c : std::vector<Real>{{3, 7, "3."},
                                         {0.000001, 7, "1.E-06"},
                                         {-0.0, 15, "0."},
                                         {1e10, 7, "1.E+10"},
                                         {-2.5, 15, "-2.5"},
                                         {0.1, 15, "0.1"},
                                         {1.0 / 3, 7, "0.3333333"},
                                         {HUGE_VAL, 15, "$ /* Inf or NaN */"},
                                         {-HUGE_VAL, 7, "$ /* Inf or NaN */"},
                                         {std::nan(""), 15, "$ /* Inf or NaN */"}}) {
    EXPECT_EQ(stepReal(c.value, c.precision), c.text) << c.value;
  }
  struct Text {
    const char *value;
    const char *text;
  };
  for (const Text &c : std::vector<Text>{{"", "''"},
                                         {"It's", "'It''s'"},
                                         {"caf\xE9", "'caf\\X\\E9'"},
                                         {"a\\b", "'a\\\\b'"},
                                         {"tab\there\x7F", "'tab\\X\\09here\\X\\7F'"}}) {
    EXPECT_EQ(stepQuote(c.value), c.text) << c.value;
  }
}

// The other attributes are never set, so the tail also fixes their defaults: numbers are 0 or 0.,
// the boolean and the logical are .F., the binary is "0", and the reference, the list and the
// select are $. The 30 characters left over share the second line with that tail.
TEST(StepWriter, LongTextsStartOnANewLineAndBreakAfterColumn70) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = s.newDesign("longtext");
    VellObject *part = s.newPart(design);
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += char('a' + i % 26);
    part->putString(hundred.c_str(), "name", 0);
    std::string data = dataOf(written(design));
    // The quote and 70 characters fill the first line; the column passes
    // 70 with the 70th character of the text.
    std::string expected = "#10=PART(\n'" + hundred.substr(0, 70) + "\n" + hundred.substr(70) +
                           "',0,0.,0.,.F.,.F.,\"0\",$,$,$);\n";
    EXPECT_EQ(data, expected);
  });
}

// Up to the opening parenthesis of the list the first line takes 34 columns, and each 'tag', takes
// 6, so six of them reach 70. With 'abcd' in place of $ the start grows to 39; five tags then
// reach 69 and the sixth would end at 74, so it moves down. Numbering starts again at 10 for each
// write, which is why both texts begin with #10.
TEST(StepWriter, ParametersBreakAfterACommaPastColumn70) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = s.newDesign("longlist");
    VellObject *part = s.newPart(design);
    VellAggregate *tags = s.newAggregate(design, s.library("ListOfSTR"));
    VellAttribute *element = tags->elementAttribute();
    for (int i = 0; i < 8; ++i) {
      // A named variable is needed because putValue takes the address of the pointer, not the
      // pointer itself.
      const char *text = "tag";
      tags->putValue(element, tags->count(), &text, element->slotType());
    }
    part->putObject(tags, "tags", 0);
    // The seventh text would end past column 70, so it starts a new line;
    // the comma before it brings the column to exactly 70, which is no
    // reason for a break by itself.
    EXPECT_EQ(dataOf(written(design)),
              "#10=PART($,0,0.,0.,.F.,.F.,\"0\",$,('tag','tag','tag','tag','tag','tag',"
              "\n'tag','tag'),$);\n");
    // Numbers break only after the comma that ends past column 70.
    part->putString("abcd", "name", 0);
    EXPECT_EQ(dataOf(written(design)),
              "#10=PART('abcd',0,0.,0.,.F.,.F.,\"0\",$,('tag','tag','tag','tag','tag',\n"
              "'tag','tag','tag'),$);\n");
  });
}

// The type name in the file is the attribute name without its underscore, so _LABEL gives
// LABEL('x'), while an entity is a plain reference in both versions. The holder is created first
// to become #10. In the last checks, the three nulls before the closing parenthesis can come only
// from the holder, since the other part still ends in #10.
TEST(StepWriter, SelectsAreNamedByTheVersionOfTheStandard) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = s.newDesign("selects");
    VellObject *holder = s.newPart(design);
    VellUnion *choice = s.newChoice(design);
    choice->selectTypeNamed("_LABEL");
    const char *label = "x";
    choice->putValue(choice->selected(), 0, &label, choice->selected()->slotType());
    holder->putObject(choice, "choice", 0);
    VellObject *other = s.newPart(design);
    VellUnion *pick = s.newChoice(design);
    pick->selectTypeNamed("part");
    pick->putObject(holder, pick->selected(), 0);
    other->putObject(pick, "choice", 0);

    EXPECT_EQ(dataOf(written(design)),
              "#10=PART($,0,0.,0.,.F.,.F.,\"0\",$,$,LABEL('x'));\n"
              "#11=PART($,0,0.,0.,.F.,.F.,\"0\",$,$,#10);\n");
    // Version 1 writes bare values: no node of these paths has two parents.
    StepWriter::setSpecVersion(1);
    std::string old = written(design);
    EXPECT_NE(old.find("/* OPTION: using older ISO 10303-21:1994 (E) spec */\n"),
              std::string::npos);
    EXPECT_NE(old.find("/* implementation_level */ '1');"), std::string::npos);
    EXPECT_EQ(dataOf(old),
              "#10=PART($,0,0.,0.,.F.,.F.,\"0\",$,$,'x');\n"
              "#11=PART($,0,0.,0.,.F.,.F.,\"0\",$,$,#10);\n");
    // An unset select is null in both.
    choice->selectType(nullptr);
    EXPECT_NE(dataOf(written(design)).find(",$,$,$);\n"), std::string::npos);
    StepWriter::setSpecVersion(2);
    EXPECT_NE(dataOf(written(design)).find(",$,$,$);\n"), std::string::npos);
  });
}

// Assembly is a subtype of Part, so the plain part and the assembly show the mapping for an entity
// without and with a supertype of the schema's own. The golden file holds the data section alone;
// the header is checked by the two searches.
TEST(StepWriter, ConformanceClass2WritesEveryEntityInTheExternalMapping) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = s.newDesign("external");
    VellObject *plain = s.newPart(design);
    plain->putString("p", "name", 0);
    VellObject *assembly = s.newPart(design, s.assembly);
    assembly->putString("a", "name", 0);
    VellAggregate *members = s.newAggregate(design, s.parts);
    members->putValue(members->elementAttribute(), 0, plain,
                      members->elementAttribute()->slotType());
    assembly->putObject(members, "members", 0);
    StepWriter::setConformanceClass(2);
    std::string text = written(design);
    EXPECT_NE(text.find("/* OPTION: using Part 21 CC2 (external mappings) */\n"),
              std::string::npos);
    EXPECT_NE(text.find("/* implementation_level */ '2;2');"), std::string::npos);
    EXPECT_EQ(dataOf(text), golden("step_external.txt"));
  });
}

// setSchema replaces the schema the design was made with, as STEPTEST is absent until it is added
// again. Of the three schemas then set, the built-in one and lintel_extensions are left out. Names
// are written in capitals and in the order they were added. The design has no objects, so ENDSEC;
// follows DATA; at once.
TEST(StepWriter, FileSchemaLeavesOutTheLibrarySchemas) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = s.newDesign("schemas");
    VellDesign *extensions = VELL.findDesign("lintel_extensions");
    if (!extensions) extensions = VELL.newDesign("lintel_extensions", s.builtin);
    VellDesign *expressg = VELL.newDesign("expressg", s.builtin);
    design->setSchema(extensions);
    design->addSchema(s.builtin);
    design->addSchema(expressg);
    std::string text = written(design);
    EXPECT_NE(text.find("\nFILE_SCHEMA (('EXPRESSG'));\nENDSEC;\n\nDATA;\nENDSEC;\n"),
              std::string::npos)
        << text;
    design->addSchema(s.schema);
    EXPECT_NE(written(design).find("\nFILE_SCHEMA (('EXPRESSG','STEPTEST'));\n"),
              std::string::npos);
  });
}

// A second data section is enough to raise the level to 3;1 and to give the default section the
// extended header too, with an empty name. Numbers run on across sections, so the part in the
// second one is #11. The texts are searched directly because dataOf finds no plain DATA; line
// here.
TEST(StepWriter, NamedDataSectionsAreWrittenAsExtendedSections) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = s.newDesign("sections");
    s.newPart(design)->putString("one", "name", 0);
    auto *second = new VellDesignSection(design, VellDesignSection::kData);
    second->setName("extra");
    s.part->createObjectIn(second, 0)->putString("two", "name", 0);
    std::string text = written(design);
    EXPECT_NE(text.find("/* implementation_level */ '3;1');"), std::string::npos);
    // Without integrated models the sections name no schema.
    EXPECT_NE(text.find("DATA('',(''));\n#10=PART('one'"), std::string::npos) << text;
    EXPECT_NE(text.find(" */\nDATA('extra',(''));\n#11=PART('two'"), std::string::npos) << text;
  });
}

// On Linux, /dev/full opens normally but refuses the data. Output is buffered by stdio, so the
// error may show only when the buffer is flushed. The two calls answer in opposite senses:
// StepWriter gives 0 for success, IOSTEP gives true. The last write shows that the same design can
// still be written after the failures.
TEST(StepWriter, AFailingStreamAnswersNonZero) {
  STEP_IN_FRESH_PROCESS({
    StepSchema s;
    VellDesign *design = valueDesign(s);
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_NE(StepWriter(full).write(design), 0);
    EXPECT_FALSE(IOSTEP::instance()->write(full, design));
    std::fclose(full);
    FILE *good = std::tmpfile();
    EXPECT_TRUE(IOSTEP::instance()->write(good, design));
    std::fclose(good);
  });
}

TEST(StepWriter, BadSettingsEndTheProcessAndChangeNothing) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The call is expected to end the process, so gtest runs it in a child, and the threadsafe style
  // starts that child afresh. Messages are sent to stderr first because that is where gtest looks
  // for the expected text. The extra parentheses keep the two calls together as one macro
  // argument.
  EXPECT_EXIT((setVellMessageStream(stderr), StepWriter::setConformanceClass(3)),
              ::testing::ExitedWithCode(1), "error: Invalid Part 21 conformance class '3'");
  EXPECT_EXIT((setVellMessageStream(stderr), StepWriter::setSpecVersion(0)),
              ::testing::ExitedWithCode(1), "error: Invalid Part 21 spec version '0'");
  // These read the settings of the parent process and expect the defaults, class 1 and version 2.
  // The tests that change a setting must therefore do so in a process of their own.
  EXPECT_EQ(StepWriter::conformanceClass(), 1);
  EXPECT_EQ(StepWriter::specVersion(), 2);
}

}  // namespace
