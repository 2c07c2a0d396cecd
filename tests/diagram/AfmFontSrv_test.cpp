/*
 * Exercises AFM font metrics at three levels: the parser on text held in memory, afmLoad with the
 * messages it prints, and AfmFontSrv, which finds a font by name or path and measures text with
 * it. Many cases start from the one embedded font and alter a single phrase, so that a changed
 * count or width can be traced to that phrase. The fixture routes the library's environment
 * lookups through a table which a test fills before it asks for a search path or constructs a font
 * server. That table outlives the tests, so it is emptied around each of them. The last test
 * compares the server with widths read straight from an installed font file.
 */
#include "diagram/AfmFontSrv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/support/TestEnv.h"

namespace {

// A small font: kerning both ways, a ligature, an unencoded character, one
// track kern and one composite.
const char kTestFont[] =
    "StartFontMetrics 2.0\n"
    "Comment A small font for the tests\n"
    "FontName Test-Font\n"
    "FullName Test Font Bold\n"
    "FamilyName Test Font\n"
    "Weight Bold\n"
    "ItalicAngle -12.5\n"
    "IsFixedPitch false\n"
    "FontBBox -10 -200 900 800\n"
    "UnderlinePosition -100\n"
    "UnderlineThickness 50\n"
    "Version 001.002\n"
    "Notice Made for tests; not a real font\n"
    "EncodingScheme AdobeStandardEncoding\n"
    "CapHeight 700\n"
    "XHeight 500\n"
    "Ascender 750\n"
    "Descender -210\n"
    "StartCharMetrics 6\n"
    "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
    "C 65 ; WX 700 ; N A ; B 10 0 690 700 ;\n"
    "C 86 ; WX 650 ; N V ; B 5 0 645 700 ;\n"
    "C 102 ; WX 300 ; N f ; B 20 0 300 720 ; L i fi ; L l fl ;\n"
    "C 103 ; W 550 10 ; N g ; B 20 -200 530 520 ;\n"
    "C -1 ; WX 560 ; N fi ; B 20 0 540 720 ;\n"
    "EndCharMetrics\n"
    "StartKernData\n"
    "StartKernPairs 2\n"
    "KPX A V -80\n"
    "Comment pairs may carry a y amount\n"
    "KP V A -60 5\n"
    "EndKernPairs\n"
    "StartTrackKern 1\n"
    "TrackKern -1 6 -0.1 72 -2.5\n"
    "EndTrackKern\n"
    "EndKernData\n"
    "StartComposites 1\n"
    "CC Aring 2 ; PCC A 0 0 ; PCC ring 180 210 ;\n"
    "EndComposites\n"
    "EndFontMetrics\n";

// Swaps the first occurrence only. When the phrase is missing the text comes back unaltered, but
// the test is marked as failed; without that mark, a later edit of kTestFont could leave a case
// running on the plain font. Changing "StartCharMetrics 6" to "StartCharMetrics 5", for instance,
// alters the announced count and leaves the six character lines as they are.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "fixture has no " << from;
  else
    text.replace(at, from.size(), to);
  return text;
}

using velltest::exactly;

// The environment as the library sees it, with per-test overrides (nullopt
// hides a variable).
std::map<std::string, std::optional<std::string>> &overrides() {
  // Function-local, so the map is built on first use and can be shared by the fixture and by
  // pinnedEnv, a plain function with no fixture object to reach.
  static std::map<std::string, std::optional<std::string>> values;
  return values;
}

// Has three outcomes: a name without an entry falls through to the real environment, an entry with
// a value yields that value, and a nullopt entry yields null as if the variable were unset. An
// empty string counts as a value. The pointer leads into the table's own string, so it is good
// only until that entry is changed or the table is cleared.
const char *pinnedEnv(const char *name) {
  auto found = overrides().find(name);
  if (found == overrides().end()) return std::getenv(name);
  return found->second ? found->second->c_str() : nullptr;
}

class Afm : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries have to go before the test body adds its own, because a variable without an entry
    // must read as the real environment has it.
    overrides().clear();
    vellSetEnvHook(pinnedEnv);
    // Every test gets directories of its own: the test process shares one
    // temporary directory between tests.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test names are unique within a fixture, so the name alone keeps the directories of these
    // tests apart.
    dir_ = velltest::tempDir() + "/" + test->name();
    mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override {
    vellSetEnvHook(nullptr);
    overrides().clear();
  }

  // Storing nullopt differs from storing nothing: the entry hides a variable that the machine
  // running the tests may really have set. A second call for the same name replaces the first.
  void setEnv(const std::string &name, std::optional<std::string> value) {
    overrides()[name] = std::move(value);
  }

  // A directory below the test's own, made on demand.
  std::string subdir(const std::string &name) {
    std::string path = dir_ + "/" + name;
    // mkdir creates a single level and fails without effect if the directory exists. Its result is
    // ignored, so asking twice for one name gives the same path, while nested paths need one call
    // for each level.
    mkdir(path.c_str(), 0755);
    return path;
  }

  // Hands the path back so that a call can sit inside the constructor call of a font server. A
  // failed write is reported but does not stop the test.
  std::string writeFont(const std::string &path, const std::string &text = kTestFont) {
    EXPECT_TRUE(velltest::writeFile(path, text)) << path;
    return path;
  }

  // Compares the status inside the helper but returns the font data whatever the status was, since
  // partial data is part of what the tests look at. The comparison does not stop the test, so
  // callers assert that the pointer is set before they follow it.
  static std::unique_ptr<AfmFontInfo> parse(const std::string &text, int flags, int expected) {
    std::unique_ptr<AfmFontInfo> info;
    EXPECT_EQ(afmParseBuffer(text, &info, flags), expected);
    return info;
  }

  std::string dir_;
};

// Walks through the sections in the order in which kTestFont lists them, so an index below is the
// position of a line within its section. With kAfmAll, each section must be stored.
TEST_F(Afm, ParserKeepsEverySection) {
  std::unique_ptr<AfmFontInfo> info = parse(kTestFont, kAfmAll, kAfmOk);
  ASSERT_TRUE(info && info->globalInfo);
  const AfmGlobalInfo &g = *info->globalInfo;
  EXPECT_EQ(g.afmVersion, "2.0");
  EXPECT_EQ(g.fontName, "Test-Font");
  EXPECT_EQ(g.fullName, "Test Font Bold");
  EXPECT_EQ(g.familyName, "Test Font");
  EXPECT_EQ(g.weight, "Bold");
  EXPECT_FLOAT_EQ(g.italicAngle, -12.5f);
  EXPECT_FALSE(g.isFixedPitch);
  EXPECT_EQ(g.fontBBox.llx, -10);
  EXPECT_EQ(g.fontBBox.lly, -200);
  EXPECT_EQ(g.fontBBox.urx, 900);
  EXPECT_EQ(g.fontBBox.ury, 800);
  EXPECT_EQ(g.underlinePosition, -100);
  EXPECT_EQ(g.underlineThickness, 50);
  EXPECT_EQ(g.version, "001.002");
  // The text runs to the end of the line. The semicolon inside it, which separates fields on a
  // character line, has to survive here.
  EXPECT_EQ(g.notice, "Made for tests; not a real font");
  EXPECT_EQ(g.encodingScheme, "AdobeStandardEncoding");
  EXPECT_EQ(g.capHeight, 700);
  EXPECT_EQ(g.xHeight, 500);
  EXPECT_EQ(g.ascender, 750);
  EXPECT_EQ(g.descender, -210);

  EXPECT_EQ(info->numOfChars, 6);
  ASSERT_EQ(info->charMetrics.size(), 6u);
  const AfmCharMetric &f = info->charMetrics[3];
  EXPECT_EQ(f.code, 102);
  EXPECT_EQ(f.wx, 300);
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.charBBox.urx, 300);
  EXPECT_EQ(f.charBBox.ury, 720);
  ASSERT_EQ(f.ligatures.size(), 2u);
  EXPECT_EQ(f.ligatures[0].successor, "i");
  EXPECT_EQ(f.ligatures[0].ligature, "fi");
  EXPECT_EQ(f.ligatures[1].successor, "l");
  EXPECT_EQ(f.ligatures[1].ligature, "fl");
  // The character g is the one given with "W 550 10", which carries an x and a y width; the "WX"
  // lines carry x alone.
  const AfmCharMetric &g103 = info->charMetrics[4];
  EXPECT_EQ(g103.wx, 550);
  EXPECT_EQ(g103.wy, 10);
  // An unencoded character still takes a place in charMetrics and can be found by name, but its
  // code of -1 gives it no place in the table by code.
  EXPECT_EQ(info->charMetrics[5].code, -1);
  // metricOfCode turns a character code into an index into charMetrics: A stands on the second
  // character line, hence 1. A code the font does not have maps to -1, so index 0 stays usable for
  // the first character, the space.
  EXPECT_EQ(info->metricOfCode['A'], 1);
  EXPECT_EQ(info->metricOfCode['~'], -1);

  ASSERT_EQ(info->kernPairs.size(), 2u);
  EXPECT_EQ(info->kernPairs[0].name1, "A");
  EXPECT_EQ(info->kernPairs[0].name2, "V");
  EXPECT_EQ(info->kernPairs[0].xamt, -80);
  // "KPX" gives only an x amount, so y must come out as zero, whereas "KP" on the second pair sets
  // both. The comment line between the two pairs must not be counted as a pair.
  EXPECT_EQ(info->kernPairs[0].yamt, 0);
  EXPECT_EQ(info->kernPairs[1].xamt, -60);
  EXPECT_EQ(info->kernPairs[1].yamt, 5);

  ASSERT_EQ(info->trackKerns.size(), 1u);
  EXPECT_EQ(info->trackKerns[0].degree, -1);
  EXPECT_FLOAT_EQ(info->trackKerns[0].minPtSize, 6);
  EXPECT_FLOAT_EQ(info->trackKerns[0].minKernAmt, -0.1f);
  EXPECT_FLOAT_EQ(info->trackKerns[0].maxPtSize, 72);
  EXPECT_FLOAT_EQ(info->trackKerns[0].maxKernAmt, -2.5f);

  ASSERT_EQ(info->composites.size(), 1u);
  const AfmComposite &aring = info->composites[0];
  EXPECT_EQ(aring.name, "Aring");
  EXPECT_EQ(aring.numOfPieces, 2);
  ASSERT_EQ(aring.pieces.size(), 2u);
  EXPECT_EQ(aring.pieces[1].name, "ring");
  EXPECT_EQ(aring.pieces[1].deltax, 180);
  EXPECT_EQ(aring.pieces[1].deltay, 210);
}

// The flags settle two things at once: which sections are stored, and which of them afmStringWidth
// can measure with. Skipped sections must still be read past without error, hence kAfmOk in each
// case. The source of a width is chosen in the order character metrics, widths table, font box,
// and zero when none of them was kept.
TEST_F(Afm, FlagsSelectWhatIsKeptAndHowTextIsMeasured) {
  struct Case {
    int flags;
    bool globals, metrics, widths, pairs, tracks, composites;
    double widthOfAV;  // units of the font size
  } cases[] = {
      // Metrics with kerning: 0.7 - 0.08 + 0.65.
      {kAfmAll, true, true, false, true, true, true, 1.27},
      // Metrics win over widths; without pairs there is no kerning.
      {kAfmMetrics | kAfmWidths, false, true, false, false, false, false, 1.35},
      // The widths table alone never kerns.
      {kAfmWidths | kAfmPairKerns, false, false, true, true, false, false, 1.35},
      // Without either, the font box width per character: 910 / 1000 each.
      {kAfmGlobals, true, false, false, false, false, false, 1.82},
      {0, false, false, false, false, false, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    std::unique_ptr<AfmFontInfo> info = parse(kTestFont, c.flags, kAfmOk);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->globalInfo != nullptr, c.globals);
    EXPECT_EQ(!info->charMetrics.empty(), c.metrics);
    // The metrics already hold the widths, so the separate table stays empty whenever metrics are
    // kept, even if both flags are given.
    EXPECT_EQ(!info->charWidths.empty(), c.widths);
    EXPECT_EQ(!info->kernPairs.empty(), c.pairs);
    EXPECT_EQ(!info->trackKerns.empty(), c.tracks);
    EXPECT_EQ(!info->composites.empty(), c.composites);
    if (c.widths) {
      // The widths table is indexed by the character code itself and therefore has a slot for each
      // of the 256 byte values.
      ASSERT_EQ(info->charWidths.size(), 256u);
      EXPECT_EQ(info->charWidths['V'], 650);
    }
    // For the font box case, the box runs from -10 to 900, which makes 910 units for each of the
    // two characters: 1.82. For the widths table it is 0.7 + 0.65 = 1.35, with the stored kern
    // pair left out.
    EXPECT_DOUBLE_EQ(afmStringWidth("AV", *info), c.widthOfAV);
  }
}

TEST_F(Afm, BadInputIsAParseErrorAndTheRestIsStillRead) {
  struct Case {
    const char *what;
    std::string text;
    // The number of characters that must be stored. An announced 5 with six lines keeps five, and
    // an announced 7 keeps the six that are there: the count is an upper limit, and a mismatch
    // either way is an error.
    size_t metrics;
  } cases[] = {
      {"unknown header keyword", replaced(kTestFont, "Weight Bold\n", "StdHW 140\nWeight Bold\n"),
       6},
      {"unknown metric keyword", replaced(kTestFont, "N A ;", "N A ; Q 3 ;"), 6},
      {"unknown keyword between sections",
       replaced(kTestFont, "StartKernData\n", "Kerning yes\nStartKernData\n"), 6},
      {"more characters than announced",
       replaced(kTestFont, "StartCharMetrics 6", "StartCharMetrics 5"), 5},
      {"fewer characters than announced",
       replaced(kTestFont, "StartCharMetrics 6", "StartCharMetrics 7"), 6},
      {"more kern pairs than announced",
       replaced(kTestFont, "StartKernPairs 2", "StartKernPairs 1"), 6},
      {"fewer kern pairs than announced",
       replaced(kTestFont, "StartKernPairs 2", "StartKernPairs 3"), 6},
      {"more composites than announced",
       replaced(kTestFont, "StartComposites 1", "StartComposites 0"), 6},
      {"more pieces than announced", replaced(kTestFont, "CC Aring 2", "CC Aring 1"), 6},
      {"italic angle out of range", replaced(kTestFont, "ItalicAngle -12.5", "ItalicAngle 1e99"),
       6},
      {"track kern out of range",
       replaced(kTestFont, "TrackKern -1 6 -0.1 72 -2.5", "TrackKern -1 6 -0.1 72 -2e300"), 6},
      {"a lone colon", replaced(kTestFont, "Weight Bold", "Weight : Bold"), 6},
  };
  // Each text has one fault, and the parser has to report it and read on to the end. The two range
  // cases use 1e99 and -2e300, which are beyond what a float can hold.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AfmFontInfo> info = parse(c.text, kAfmAll, kAfmParseError);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->charMetrics.size(), c.metrics);
    // What follows the fault is still there.
    EXPECT_EQ(info->globalInfo->encodingScheme, "AdobeStandardEncoding");
    // V is the third character line. In the case with the unknown metric keyword the fault lies on
    // the line of A just before it, so V at index 2 shows that the reader found the next line
    // again.
    EXPECT_EQ(info->metricOfCode['V'], 2);
  }
  // The extra kern pair is dropped, not stored past the announced count.
  std::unique_ptr<AfmFontInfo> info =
      parse(replaced(kTestFont, "StartKernPairs 2", "StartKernPairs 1"), kAfmAll, kAfmParseError);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kernPairs.size(), 1u);
}

// An early end has a status of its own, apart from a parse error, wherever the text stops: in the
// header, before a count, inside a character line, or with nothing but the last keyword missing.
TEST_F(Afm, DataEndingBeforeEndFontMetricsIsAnEarlyEnd) {
  std::string font(kTestFont);
  const char *cuts[] = {"FontBBox -10 -200", "StartCharMetrics", "C 86 ; WX",
                        "KPX A V",           "StartComposites",  "EndComposites\n"};
  for (const char *cut : cuts) {
    SCOPED_TRACE(cut);
    // The cut phrase itself is kept and the text stops right behind it. "C 86 ; WX", for example,
    // leaves a width keyword without its number.
    std::string text = font.substr(0, font.find(cut) + std::string(cut).size());
    parse(text, kAfmAll, kAfmEarlyEof);
    // Skipped sections end early the same way.
    parse(text, 0, kAfmEarlyEof);
  }
  parse("", kAfmAll, kAfmEarlyEof);
  // What was read before the end is kept and measures.
  std::unique_ptr<AfmFontInfo> partial =
      parse(font.substr(0, font.find("C 86 ;")), kAfmAll, kAfmEarlyEof);
  ASSERT_TRUE(partial);
  // The text stops before the line of V, so the space and A are stored. V then counts as a
  // character the font lacks and adds nothing, which leaves the 0.7 of A.
  EXPECT_EQ(partial->charMetrics.size(), 2u);
  EXPECT_DOUBLE_EQ(afmStringWidth("AV", *partial), 0.7);
  // A font without metrics may end in its header.
  parse("FontName Bare\nEndFontMetrics\n", kAfmAll, kAfmOk);
}

TEST_F(Afm, CarriageReturnsEndLinesLikeNewlines) {
  std::string crlf;
  for (char c : std::string(kTestFont)) {
    // Puts a carriage return in front of each newline, giving the line ends of a file written on
    // Windows.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::unique_ptr<AfmFontInfo> info = parse(crlf, kAfmAll, kAfmOk);
  ASSERT_TRUE(info);
  // A name that runs to the end of its line would show a carriage return left at its end, which a
  // number would not.
  EXPECT_EQ(info->globalInfo->fullName, "Test Font Bold");
  EXPECT_DOUBLE_EQ(afmStringWidth("AV", *info), 1.27);
}

// What afmLoad printed on the library's message stream.
std::string loadAndCapture(const std::string &path, std::unique_ptr<AfmFontInfo> *info) {
  // Messages go to an unnamed temporary file, which the system removes once it is closed.
  FILE *messages = std::tmpfile();
  setVellMessageStream(messages);
  *info = afmLoad(std::fopen(path.c_str(), "r"));
  // The library must let go of the stream before it is closed below, or later messages would be
  // written to a closed file.
  setVellMessageStream(nullptr);
  std::string text;
  // C requires a repositioning call between writing to a stream and reading from it, so this does
  // more than return to the start.
  std::rewind(messages);
  for (int c; (c = std::fgetc(messages)) != EOF;) text += static_cast<char>(c);
  std::fclose(messages);
  return text;
}

// afmLoad treats the two kinds of failure differently. After a parse error it prints a message and
// returns what was read; after an early end it prints another and returns nothing, although the
// parser itself would hand back the partial data.
TEST_F(Afm, LoadReportsParseErrorsAndKeepsWhatWasRead) {
  std::unique_ptr<AfmFontInfo> info;
  EXPECT_EQ(loadAndCapture(writeFont(dir_ + "/good"), &info), "");
  EXPECT_TRUE(info);

  std::string bad = replaced(kTestFont, "Weight Bold", "Weight Bold\nStdVW 140");
  EXPECT_EQ(loadAndCapture(writeFont(dir_ + "/bad", bad), &info),
            "*** ERROR: problem in parsing the AFM File.\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->globalInfo->fontName, "Test-Font");

  std::string cut(kTestFont);
  cut.resize(cut.find("EndFontMetrics"));
  EXPECT_EQ(loadAndCapture(writeFont(dir_ + "/cut", cut), &info),
            "The AFM File ended prematurely.\n");
  // The pointer held a font from the case before, so a null here is the result of this load.
  EXPECT_FALSE(info);

  EXPECT_FALSE(afmLoad(nullptr));
}

// Widths scale with the point size: at size 10, a character of 700 units measures 7. The widest
// line decides for a text of several lines; VAVA gives 6.5 + 7 + 6.5 + 7 - 0.6 - 0.8 - 0.6 = 25.
// The text with byte 0xE9 checks that a code above 127 does not turn into a negative index.
TEST_F(Afm, ServerMeasuresWidthsWithKerningAndHeightsOverEveryCharacter) {
  AfmFontSrv font(writeFont(dir_ + "/Test-Font").c_str());
  struct Case {
    const char *text;
    double width;  // at size 10
  } cases[] = {
      {"AV", 12.7},            // 7 + 6.5 - 0.8: narrower than the two widths
      {"VA", 12.9},            // the other pair: 6.5 + 7 - 0.6
      {"A V", 16.0},           // no pair across the space
      {"A\nVAVA\n\nA", 25.0},  // the widest line
      {"\n\n", 0},
      {"", 0},
      {nullptr, 0},
      {"A~V", 13.5},  // a code the font lacks adds nothing and breaks the pair
      {"g\xE9", 5.5},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(font.textWidth(c.text, 10), c.width, 1e-9) << (c.text ? c.text : "(null)");
  }
  EXPECT_DOUBLE_EQ(font.textHeight("Ag", 1), 0.9);  // from g's -200 to A's 700
  // Heights span the lowest and highest edge over all characters and ignore line breaks. A and f
  // both start at 0 and f reaches 720, so size 2 gives 1.44, not the height of two lines.
  EXPECT_DOUBLE_EQ(font.textHeight("A\nf", 2), 1.44);
  EXPECT_DOUBLE_EQ(font.textHeight("", 1), 0);
  EXPECT_DOUBLE_EQ(font.textHeight("~", 1), 0);
  // Comes from the font box instead of a text: 800 - (-200) is 1000 units, or 1.0 at size 1.
  EXPECT_DOUBLE_EQ(font.fontHeight(2), 2.0);
  EXPECT_STREQ(font.familyName(), "Test Font");
  EXPECT_STREQ(font.weight(), "Bold");
  EXPECT_STREQ(font.fullName(), "Test Font Bold");
  EXPECT_STREQ(font.fontName(), "Test-Font");
}

// Both servers are alive at the same time, so a lookup table shared between them would show. In
// the first font V has index 2, which lies past the two characters of the second font; with its
// own table the second finds no V and measures zero.
TEST_F(Afm, EachFontMeasuresWithItsOwnCharacterTable) {
  // The second font lists its characters in another order and lacks "V".
  const char other[] =
      "FontName Other\nFontBBox 0 0 1000 1000\nStartCharMetrics 2\n"
      "C 66 ; WX 111 ; N B ; B 0 0 100 100 ;\n"
      "C 65 ; WX 222 ; N A ; B 0 0 200 200 ;\n"
      "EndCharMetrics\nEndFontMetrics\n";
  AfmFontSrv first(writeFont(dir_ + "/Test-Font").c_str());
  AfmFontSrv second(writeFont(dir_ + "/Other", other).c_str());
  EXPECT_DOUBLE_EQ(first.textWidth("A", 1), 0.7);
  EXPECT_DOUBLE_EQ(second.textWidth("A", 1), 0.222);
  EXPECT_DOUBLE_EQ(second.textWidth("V", 1), 0);
  EXPECT_DOUBLE_EQ(second.textHeight("AB", 1), 0.2);
}

// With VELL_AFM unset the list starts at the current directory, and the home entries appear only
// if HOME is set. With it set, even to an empty string, its parts replace those entries and empty
// parts are dropped. The system directory comes last whenever VELL is set. Variables stay
// unexpanded in the list.
TEST_F(Afm, SearchPathFromTheEnvironment) {
  using Path = std::vector<std::string>;
  struct Case {
    std::optional<std::string> afm, home, vell;
    Path path;
  } cases[] = {
      {std::nullopt, "/h", "/v", Path{".", "$HOME", "$HOME/afm", "$VELL/system_db/afm"}},
      {std::nullopt, std::nullopt, "/v", Path{".", "$VELL/system_db/afm"}},
      {std::nullopt, std::nullopt, std::nullopt, Path{"."}},
      {"/a:/b", "/h", "/v", Path{"/a", "/b", "$VELL/system_db/afm"}},
      {":/a::$FONTS/b:", "/h", std::nullopt, Path{"/a", "$FONTS/b"}},
      {"", "/h", "/v", Path{"$VELL/system_db/afm"}},
  };
  for (const Case &c : cases) {
    setEnv("VELL_AFM", c.afm);
    setEnv("HOME", c.home);
    setEnv("VELL", c.vell);
    EXPECT_EQ(afmSearchPath(), c.path) << c.afm.value_or("(unset)");
  }
}

// Each copy of the font carries its own full name, so the name that comes back tells which file
// was opened. The steps build on each other: files are added to directories searched earlier and
// earlier, and each new one must win over those placed before it.
TEST_F(Afm, FontsAreFoundInSearchOrderWithVariablesExpanded) {
  std::string home = subdir("home");
  std::string vell = subdir("vell");
  mkdir((home + "/afm").c_str(), 0755);
  mkdir((vell + "/system_db").c_str(), 0755);
  mkdir((vell + "/system_db/afm").c_str(), 0755);
  setEnv("HOME", home);
  setEnv("VELL", vell);
  // Hides a VELL_AFM that may be set on the machine running the tests, so that the default list
  // applies.
  setEnv("VELL_AFM", std::nullopt);
  writeFont(home + "/afm/Test-Font", replaced(kTestFont, "Test Font Bold", "in home afm"));
  writeFont(vell + "/system_db/afm/Test-Font", replaced(kTestFont, "Test Font Bold", "in vell"));
  EXPECT_STREQ(AfmFontSrv("Test-Font").fullName(), "in home afm");

  // With VELL_AFM the home directories are not searched, the system one is.
  std::string a = subdir("a");
  std::string b = subdir("b");
  setEnv("FONTS", dir_);
  setEnv("VELL_AFM", a + ":$FONTS/b");
  // Directories a and b exist but hold no font yet, so the search runs on to the system directory,
  // passing over the copy in the home directory.
  EXPECT_STREQ(AfmFontSrv("Test-Font").fullName(), "in vell");
  // Only regular files are font files: a directory of the font's name in an
  // earlier directory is passed over.
  mkdir((a + "/Test-Font").c_str(), 0755);
  writeFont(b + "/Test-Font", replaced(kTestFont, "Test Font Bold", "in b"));
  EXPECT_STREQ(AfmFontSrv("Test-Font").fullName(), "in b");
  // The directory has to go before a file of the same name can be written in its place.
  rmdir((a + "/Test-Font").c_str());
  writeFont(a + "/Test-Font", replaced(kTestFont, "Test Font Bold", "in a"));
  EXPECT_STREQ(AfmFontSrv("Test-Font").fullName(), "in a");

  // An absolute path that exists is opened directly.
  std::string elsewhere =
      writeFont(subdir("elsewhere") + "/Mine", replaced(kTestFont, "Test Font Bold", "by path"));
  EXPECT_STREQ(AfmFontSrv(elsewhere.c_str()).fullName(), "by path");
}

// The messages for a font missing from every directory of the list.
std::string missingFontText(const std::string &name, const std::vector<std::string> &dirs) {
  // Builds the expected output from the requested name and the directory list. The name's first
  // letter also appears as a directory in the advice: "Courier" gives "C/Courier".
  std::string text = "I could not locate a font definition file for : " + name + "\nIn any of:\n";
  for (const std::string &d : dirs) text += d + "\n";
  text +=
      "\n"
      "If you do not have a font definition file for your\n"
      "font you may wish to try and obtain one from Adobe.\n"
      "They have a large number of font definition files\n"
      "that you can fetch by anonymous ftp from ftp.adobe.com,\n"
      "as the file /pub/adobe/type/afm/" +
      name.substr(0, 1) + "/" + name +
      "\n"
      "\n"
      "These files can be added to any of the directories\n"
      "listed above. (You can also set $VELL_AFM to be a\n"
      "list of colon seperated directories to check.\n"
      "\n";
  return text;
}

// Printed last, and only when the fallback font cannot be found either.
const char kFinalLines[] =
    "Helvetica-Bold should be in $VELL/system_db/afm\n"
    "if it is not there or you do not have read\n"
    "permission you may place the file in any of the above\n"
    "directories.\n";

// The fallback file holds the test font, so its inner name Test-Font proves that the file called
// Helvetica-Bold was read. The name first asked for stays available through requestedName.
TEST_F(Afm, AMissingFontFallsBackToHelveticaBold) {
  std::string fonts = subdir("fonts");
  setEnv("VELL_AFM", fonts + ":$NOWHERE/afm");
  // Without VELL the system directory drops out of the list, which leaves the two entries expected
  // in the message.
  setEnv("VELL", std::nullopt);
  writeFont(fonts + "/Helvetica-Bold");
  ::testing::internal::CaptureStderr();
  AfmFontSrv font("Courier-Oblique");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            missingFontText("Courier-Oblique", {fonts, "$NOWHERE/afm"}) +
                "Now looking for Helvetica-Bold\n");
  EXPECT_EQ(font.requestedName(), "Courier-Oblique");
  EXPECT_STREQ(font.fontName(), "Test-Font");
  EXPECT_DOUBLE_EQ(font.textWidth("AV", 10), 12.7);

  // A file that is found but ends early counts as missing.
  std::string cut(kTestFont);
  cut.resize(cut.find("EndCharMetrics"));
  writeFont(fonts + "/Short", cut);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  AfmFontSrv shortFont("Short");
  std::string errors = ::testing::internal::GetCapturedStderr();
  // The two messages take different ways: the loader's complaint arrives on standard output, the
  // list of searched directories on standard error. Both are captured before the server is
  // constructed.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "The AFM File ended prematurely.\n");
  EXPECT_EQ(errors,
            missingFontText("Short", {fonts, "$NOWHERE/afm"}) + "Now looking for Helvetica-Bold\n");
  EXPECT_STREQ(shortFont.fontName(), "Test-Font");
}

TEST_F(Afm, WithoutHelveticaBoldTheProcessEnds) {
  std::string fonts = subdir("fonts");
  setEnv("VELL_AFM", fonts);
  setEnv("VELL", "/v");
  std::vector<std::string> dirs = {fonts, "$VELL/system_db/afm"};
  std::string fallback =
      "I could not locate the font definition file for : Helvetica-Bold\n"
      "In any of:\n" +
      fonts + "\n$VELL/system_db/afm\n\n";
  // The constructor ends the process, so it runs in a child process whose exit code and standard
  // error are compared. The failed fallback adds a list of its own, without the advice, and then
  // the closing lines.
  EXPECT_EXIT(AfmFontSrv("Courier"), ::testing::ExitedWithCode(1),
              exactly(missingFontText("Courier", dirs) + "Now looking for Helvetica-Bold\n" +
                      fallback + kFinalLines));
  // Asking for the fallback itself does not look for it twice.
  EXPECT_EXIT(AfmFontSrv("Helvetica-Bold"), ::testing::ExitedWithCode(1),
              exactly(missingFontText("Helvetica-Bold", dirs) + kFinalLines));
}

// Widths of a text from the file's own lines, read independently of the
// parser: "C code ; WX width ; N name ..." and "KPX first second amount".
double widthFromFile(const std::string &path, const std::string &text) {
  std::ifstream in(path);
  // Keeps the name beside the width because kern pairs are written with names, while the text to
  // be measured supplies codes.
  std::map<int, std::pair<int, std::string>> byCode;
  std::map<std::pair<std::string, std::string>, int> kerns;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "C") {
      int code = 0, width = 0;
      std::string semi, wx, n, name;
      words >> code >> semi >> wx >> width >> semi >> n >> name;
      if (wx == "WX" && n == "N") byCode[code] = {width, name};
    } else if (key == "KPX") {
      std::string a, b;
      int amount = 0;
      words >> a >> b >> amount;
      // emplace leaves an existing entry alone, so the first of two lines for the same pair
      // counts.
      kerns.emplace(std::make_pair(a, b), amount);
    }
  }
  double width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // at() throws for a code the file does not list, so the measured texts may use only characters
    // which the font encodes.
    const auto &metric = byCode.at(static_cast<unsigned char>(text[i]));
    // AFM widths are thousandths of the font size. The sum is the width at size 1, which the
    // caller multiplies by its own size.
    width += metric.first / 1000.0;
    if (i + 1 < text.size()) {
      auto pair = kerns.find({metric.second, byCode.at(text[i + 1]).second});
      if (pair != kerns.end()) width += pair->second / 1000.0;
    }
  }
  return width;
}

// A missing font package fails the test outright instead of skipping it, so the comparison cannot
// drop out unnoticed.
TEST_F(Afm, RealUrwFontMeasuresAsItsFileSays) {
  const std::string path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Bold.afm";
  ASSERT_FALSE(velltest::readFile(path).empty())
      << "needs fonts-urw-base35, which scripts/setup installs";
  std::unique_ptr<AfmFontInfo> info;
  FILE *file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  // A real file with all its sections must parse without a single complaint.
  EXPECT_EQ(afmParseFile(file, &info, kAfmAll), kAfmOk);
  std::fclose(file);

  AfmFontSrv font(path.c_str());
  EXPECT_STREQ(font.fontName(), "NimbusSans-Bold");
  EXPECT_STREQ(font.familyName(), "Nimbus Sans");
  EXPECT_STREQ(font.fullName(), "Nimbus Sans Bold");
  EXPECT_STREQ(font.weight(), "Bold");
  for (const char *text : {"AVATAR", "Workspace", "Type, LTA.", "ww"}) {
    EXPECT_NEAR(font.textWidth(text, 10), 10 * widthFromFile(path, text), 1e-9) << text;
  }
  // The file kerns A and V: the pair measures narrower than its two letters.
  EXPECT_LT(font.textWidth("AV", 10), font.textWidth("A", 10) + font.textWidth("V", 10));
  const AfmBBox &box = info->globalInfo->fontBBox;
  EXPECT_DOUBLE_EQ(font.fontHeight(1), (box.ury - box.lly) / 1000.0);
}

}  // namespace
