#include "printing/printerGUI.h"

#include <gtest/gtest.h>

#include "core/VellErrorReporter.h"
#include "diagram/AfmFontSrv.h"
#include "printing/hpGUI.h"
#include "tests/support/TestEnv.h"

namespace {

// Two glyphs, each 667 wide in thousandths of the font size, are enough to measure "AB" by hand.
const char kSmallAfm[] =
    "StartFontMetrics 4.1\n"
    "FontName Helvetica\n"
    "FullName Helvetica\n"
    "FamilyName Helvetica\n"
    "Weight Medium\n"
    "FontBBox -166 -225 1000 931\n"
    "StartCharMetrics 2\n"
    "C 65 ; WX 667 ; N A ; B 14 0 654 718 ;\n"
    "C 66 ; WX 667 ; N B ; B 74 0 627 718 ;\n"
    "EndCharMetrics\n"
    "EndFontMetrics\n";

TEST(PrinterGui, MeasuresWithTheAfmFontOfTheName) {
  // The working directory is on the AFM search path.
  ASSERT_TRUE(velltest::writeFile("Helvetica", kSmallAfm));
  hpGUI gui;
  EXPECT_EQ(currentGui(), &gui);
  std::unique_ptr<FontSrv> font = gui.createFontServer("Helvetica");
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->weight(), "Medium");
  // Two glyphs of 667 at size 10 give 2 x 667 x 10 / 1000 = 13.34.
  EXPECT_DOUBLE_EQ(font->textWidth("AB", 10), 13.34);
}

TEST(PrinterGui, TheHpGlConverterNamesItsOutputSuffix) {
  hpGUI first;
  hpGUI hp;
  EXPECT_STREQ(hp.outputExtension(), ".hpgl");
  // Both objects are alive, so this shows that the newer one replaces the older as current GUI.
  EXPECT_EQ(currentGui(), &hp);
}

// A converter's messages share standard error with the library's: each
// ends its line, so that the next one starts a line of its own.
TEST(PrinterGui, EveryMessageEndsItsLine) {
  hpGUI gui;
  ::testing::internal::CaptureStderr();
  gui.message("Unable to load design");
  gui.message("two\nlines\n");
  gui.message(nullptr);
  gui.message("This is not an express-g data file");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Unable to load design\ntwo\nlines\nThis is not an express-g data file\n");
}

TEST(PrinterGui, NoDesignIsFatal) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        hpGUI gui;
        gui.noDesign();
      },
      ::testing::ExitedWithCode(1), "^VELL: error: No expressg file specified\n$");
}

}  // namespace
