// The build's font-metrics directory: every standard PostScript font parses
// cleanly under its own name and measures as its metrics say.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "diagram/AfmFontSrv.h"
#include "tests/support/TestEnv.h"

namespace {

// Parses font metrics files and checks what the parser makes of them. A table entry serves both as
// the file name under velltest::afmDir() and as the font name expected inside the parsed data, so
// a file must be named exactly after its font. The tests open and close the FILE themselves, while
// the parser fills a unique_ptr that they read afterwards. The second test measures a string with
// the Courier metrics.
const char *const kStandardFonts[] = {
    "AvantGarde-Book",        "AvantGarde-BookOblique",     "AvantGarde-Demi",
    "AvantGarde-DemiOblique", "Bookman-Demi",               "Bookman-DemiItalic",
    "Bookman-Light",          "Bookman-LightItalic",        "Courier",
    "Courier-Bold",           "Courier-BoldOblique",        "Courier-Oblique",
    "Helvetica",              "Helvetica-Bold",             "Helvetica-BoldOblique",
    "Helvetica-Narrow",       "Helvetica-Narrow-Bold",      "Helvetica-Narrow-BoldOblique",
    "Helvetica-Narrow-Oblique", "Helvetica-Oblique",        "NewCenturySchlbk-Bold",
    "NewCenturySchlbk-BoldItalic", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Roman",
    "Palatino-Bold",          "Palatino-BoldItalic",        "Palatino-Italic",
    "Palatino-Roman",         "Symbol",                     "Times-Bold",
    "Times-BoldItalic",       "Times-Italic",               "Times-Roman",
    "ZapfChancery-MediumItalic", "ZapfDingbats",
};

TEST(StandardFonts, EveryStandardFontParsesUnderItsOwnName) {
  for (const char *name : kStandardFonts) {
    SCOPED_TRACE(name);
    std::string path = velltest::afmDir() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    std::unique_ptr<AfmFontInfo> info;
    EXPECT_EQ(afmParseFile(file, &info, kAfmAll), kAfmOk);
    std::fclose(file);
    // Both checks are fatal because the comparison after them dereferences these pointers.
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->globalInfo, nullptr);
    EXPECT_EQ(info->globalInfo->fontName, name);
  }
}

// The width is asked for without a font size, so the result is for size 1: 10 characters x 600 /
// 1000 = 6.0.
TEST(StandardFonts, CourierIsMonospaced) {
  std::string path = velltest::afmDir() + "/Courier";
  FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::unique_ptr<AfmFontInfo> info;
  ASSERT_EQ(afmParseFile(file, &info, kAfmAll), kAfmOk);
  std::fclose(file);
  // Every character of Courier is 600 units wide: ten characters are six
  // times the font size, kerning or not.
  EXPECT_DOUBLE_EQ(afmStringWidth("AVAWAYfiTa", *info), 6.0);
}

}  // namespace
