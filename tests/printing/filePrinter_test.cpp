/*
 * Runs a small page writer on top of filePrinter and looks at where the bytes end up: in the named
 * file, or on standard output when there is no path. Each test builds a fake source, constructs
 * the writer, attaches the source and then calls show(), which runs the pages. Progress and error
 * texts are captured apart from the document, and the cases that end the process run in a child.
 * The last two tests cover how the design name is shortened to a stem.
 */
#include "printing/filePrinter.h"

#include <gtest/gtest.h>

#include <string>

#include "core/VellErrorReporter.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/printing/FakePageSource.h"
#include "tests/support/TestEnv.h"

namespace {

// Writes one line per page to the output, so that the stream's content shows
// where the document went.
class LineWriter : public velltest::SilentDrawing<filePrinter> {
 public:
  using SilentDrawing::SilentDrawing;
  // Pages arrive counted from 0 and are written counted from 1, so page 0 gives "page 1".
  void beginPage(int page, int, int) override { fprintf(outputStream(), "page %d\n", page + 1); }
};

TEST(FilePrinterOutput, VerboseWritesTheDocumentToTheFileAndProgressToStandardOutput) {
  FakePageSource source;
  source.columns = 3;
  LineWriter window(true, true, "out.hpgl", -1, -1, false);
  ::testing::internal::CaptureStdout();
  window.attachSource(&source);
  window.show();
  std::string progress = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(progress, "Writing file: out.hpgl ...Done\n");
  // The file is read while the window still exists, so show() itself must have pushed the buffered
  // lines out.
  EXPECT_EQ(velltest::readFile("out.hpgl"), "page 1\npage 2\npage 3\n");
}

TEST(FilePrinterOutput, AnExistingFileIsTruncatedAndQuietModeWritesNoProgress) {
  // The old text is longer than the seven bytes of "page 1\n", so a file opened without truncation
  // would still show its tail.
  ASSERT_TRUE(velltest::writeFile("out.ps", "an older and much longer document\n"));
  FakePageSource source;
  LineWriter window(false, true, "out.ps", -1, -1, false);
  ::testing::internal::CaptureStdout();
  window.attachSource(&source);
  window.show();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(velltest::readFile("out.ps"), "page 1\n");
}

TEST(FilePrinterOutput, WithoutAPathTheDocumentAloneGoesToStandardOutput) {
  FakePageSource source;
  source.columns = 2;
  LineWriter window(true, true, nullptr, -1, -1, false);
  // Progress was asked for in the first argument, but without a path it would mix with the
  // document, so it is already off after construction.
  EXPECT_FALSE(window.verbose());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  window.attachSource(&source);
  window.show();
  std::string errors = ::testing::internal::GetCapturedStderr();
  std::string document = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(document, "page 1\npage 2\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(window.outputStream(), stdout);
  EXPECT_EQ(window.messageStream(), stderr);
}

TEST(FilePrinterOutput, AnUnopenableFileEndsTheProcessBeforeAnythingIsWritten) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        FakePageSource source;
        LineWriter window(true, true, "no/such/dir/out.ps", -1, -1, false);
        window.attachSource(&source);
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Could not open printer file\n$");
}

TEST(FilePrinterOutput, AFailedWriteIsNotReportedAsDone) {
  // /dev/full accepts the open and fails every write.
  if (FILE *probe = fopen("/dev/full", "w")) {
    fclose(probe);
  } else {
    GTEST_SKIP() << "no /dev/full";
  }
  // A short line can sit in the stdio buffer without an error, so the failure may only show when
  // the buffer is flushed. The run must still end with code 1.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        FakePageSource source;
        LineWriter window(false, true, "/dev/full", -1, -1, false);
        window.attachSource(&source);
        window.show();
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Could not write printer file\n$");
}

TEST(FilePrinterStem, DropsVellAndThenDgx) {
  // The endings are tried once each, in order. "plan-dgx.vell" loses ".vell" and then "-dgx",
  // leaving "plan", while "plan.vell-dgx" loses only "-dgx" because ".vell" was not at the end
  // when it was tried.
  struct Case {
    const char *name, *stem;
  } cases[] = {
      {"plan-dgx.vell", "plan"},
      {"plan.vell-dgx", "plan.vell"},
      {"plan.vlx", "plan.vlx"},
      {"plan.vell", "plan"},
      {"plan-dgx", "plan"},
      {"-dgx", "-dgx"},
      {".vell", ".vell"},
      {"a-dgx", "a"},
      {"", ""},
  };
  for (const Case &c : cases) {
    FakePageSource source;
    source.design = c.name;
    LineWriter window(false, true, "stem.out", -1, -1, false);
    window.attachSource(&source);
    EXPECT_EQ(window.designStem(), c.stem) << c.name;
  }
}

TEST(FilePrinterStem, StripSuffixCutsOnlyAProperSuffix) {
  // The match respects case, an empty suffix changes nothing, and a text equal to the suffix stays
  // whole so that the result never becomes empty.
  struct Case {
    const char *text, *suffix, *result;
  } cases[] = {
      {"-dgx", "-dgx", "-dgx"}, {"x-dgx", "-dgx", "x"},       {"x-DGX", "-dgx", "x-DGX"},
      {"dgx", "-dgx", "dgx"},   {"a-dgxb", "-dgx", "a-dgxb"}, {"name", "", "name"},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    stripSuffix(text, c.suffix);
    EXPECT_EQ(text, c.result) << c.text << " minus " << c.suffix;
  }
}

}  // namespace
