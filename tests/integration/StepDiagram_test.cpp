// A diagram design of the compiled schemas written as an exchange file and
// read back: writing what was read gives the same bytes, and the design read
// holds the same objects.  Runs in a process of its own (the library is
// started once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellInterface.h"
#include "exchange/StepReader.h"
#include "exchange/StepWriter.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

std::string written(VellDesign *design) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  int answer = StepWriter(stream).write(design);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(answer, 0);
  return text;
}

// The objects of the design's data sections whose domain is named `name`.
int objectsNamed(VellDesign *design, const char *name) {
  VellCursor cursor;
  cursor.traverse(design);
  int n = 0;
  while (VellObject *object = cursor.next()) {
    const char *domain = object->domain() ? object->domain()->name() : nullptr;
    if (domain && std::strcmp(domain, name) == 0) ++n;
  }
  return n;
}

// How often `what` stands in `text`.
int occurrences(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int entityCount(VellDesign *design) {
  VellCursor cursor;
  cursor.traverse(design);
  cursor.domain(design->findDomain("VellStructure"));
  int n = 0;
  while (cursor.next()) ++n;
  return n;
}

TEST(StepDiagram, TheExampleDiagramRoundTripsThroughAnExchangeFile) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        vellSetFixedTime(1700000000);
        std::string db = velltest::tempDir() + "/db";
        mkdir(db.c_str(), 0755);
        setenv("VELL_DB", db.c_str(), 1);
        VELL.quiet(true);
        VELL.initialize();
        VellDesign *example =
            VELL.findDesign((velltest::sourceDir() + "/examples/example.vell").c_str());
        if (!example) std::_Exit(2);
        std::string first = written(example);
        // The enumerations of the compiled schema are written by name.
        if (first.find(",.LEFT.,") == std::string::npos) std::_Exit(8);
        if (first.find("FILE_SCHEMA (('EXPRESSG','EXPRESS_PARSER'));") == std::string::npos) {
          std::fputs(first.c_str(), stderr);
          std::_Exit(3);
        }
        StepReader reader;
        VellDesign *again = reader.read(first.data(), first.size(), "example_again");
        if (!again) std::_Exit(4);
        if (entityCount(again) != entityCount(example) || entityCount(again) < 10) std::_Exit(5);
        std::string second = written(again);
        // The header read keeps the file's name, so nothing differs.
        if (second != first) {
          std::fputs(first.c_str(), stderr);
          std::fputs("\n----\n", stderr);
          std::fputs(second.c_str(), stderr);
          std::_Exit(6);
        }
        std::fflush(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Instance keywords are bound through the schemas the file names and the
// library's own schema design, never through a compiled class that merely
// shares the name: the system's own output still reads whole, with every
// dictionary of the library's own classes.
TEST(StepDiagram, TheSystemsOwnOutputReadsBackWithEveryInstance) {
  IN_FRESH_PROCESS({
    vellSetFixedTime(1700000000);
    VELL.quiet(true);
    VELL.initialize();
    VellDesign *example =
        VELL.findDesign((velltest::sourceDir() + "/examples/example.vell").c_str());
    ASSERT_NE(example, nullptr);
    std::string text = written(example);
    EXPECT_EQ(occurrences(text, "=DICTIONARYOFVELLOBJECT("), 7);
    velltest::Recorder recorder;
    VellErrorReporter *previous = VELL.errorReporter();
    VELL.setErrorReporter(&recorder);
    StepReader reader;
    VellDesign *again = reader.read(text.data(), text.size(), "example_whole");
    VELL.setErrorReporter(previous);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(objectsNamed(again, "DictionaryOfVellObject"), 7);
    EXPECT_FALSE(recorder.saw("Unknown type")) << recorder.all();
    EXPECT_EQ(entityCount(again), entityCount(example));
  });
}

// An application protocol's file that no loaded schema declares: its
// entities are unknown types even where a compiled class of the diagram
// schema has the same name.
TEST(StepDiagram, InstancesNoBoundSchemaDeclaresAreUnknownTypes) {
  IN_FRESH_PROCESS({
    VELL.quiet(true);
    VELL.initialize();
    ASSERT_NE(VELL.findDesign("expressg"), nullptr);
    const std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('AP file'),'2;1');\n"
        "FILE_NAME('ap','2023-11-14T22:13:20',(''),(''),'','','');\n"
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
        "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=VECTOR('',#3,1.);\n"
        "#3=DIRECTION('',(1.,0.,0.));\n#4=LINE('',#1,#2);\nENDSEC;\nEND-ISO-10303-21;\n";
    velltest::Recorder recorder;
    VellErrorReporter *previous = VELL.errorReporter();
    VELL.setErrorReporter(&recorder);
    StepReader reader;
    VellDesign *design = reader.read(text.data(), text.size(), "ap_lines");
    VELL.setErrorReporter(previous);
    ASSERT_NE(design, nullptr);
    EXPECT_TRUE(recorder.saw("Unknown type 'LINE', entity ignored.")) << recorder.all();
    EXPECT_TRUE(recorder.saw("Unknown type 'CARTESIAN_POINT', entity ignored."));
    VellCursor cursor;
    cursor.traverse(design);
    int objects = 0;
    while (cursor.next()) ++objects;
    EXPECT_EQ(objects, 0);
  });
}

}  // namespace
