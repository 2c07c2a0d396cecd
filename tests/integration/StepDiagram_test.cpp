// A diagram design of the compiled schemas written as an exchange file and
// read back: writing what was read gives the same bytes, and the design read
// holds the same objects.  Runs in a process of its own (the library is
// started once per process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellEnvironment.h"
#include "core/VellInterface.h"
#include "exchange/StepReader.h"
#include "exchange/StepWriter.h"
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

}  // namespace
