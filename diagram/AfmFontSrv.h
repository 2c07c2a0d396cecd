// AfmFontSrv answers text measurements from one font's AFM (Adobe Font
// Metrics) file, found on the AFM search path and parsed once; measuring needs
// no file access.  The parser below reads the format as Adobe publishes it and
// can be driven on a FILE or an in-memory buffer.
//
// All numbers of the parsed information are in the format's units of 1/1000
// of the font size.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagram/FontSrv.h"

struct AfmBBox {
  int llx = 0;
  int lly = 0;
  int urx = 0;
  int ury = 0;
};

// The header section.
struct AfmGlobalInfo {
  std::string afmVersion;  // StartFontMetrics
  std::string fontName;
  std::string fullName;
  std::string familyName;
  std::string weight;
  float italicAngle = 0;
  bool isFixedPitch = false;  // true unless the value is "false"
  AfmBBox fontBBox;
  int underlinePosition = 0;
  int underlineThickness = 0;
  std::string version;
  std::string notice;
  std::string encodingScheme;
  int capHeight = 0;
  int xHeight = 0;
  int ascender = 0;
  int descender = 0;
};

struct AfmLigature {
  std::string successor;
  std::string ligature;
};

struct AfmCharMetric {
  int code = 0;  // C; -1 for an unencoded character
  int wx = 0;    // WX, or the first number of W
  int wy = 0;    // the second number of W
  std::string name;
  AfmBBox charBBox;
  std::vector<AfmLigature> ligatures;  // L entries in file order
};

struct AfmTrackKern {
  int degree = 0;
  float minPtSize = 0;
  float minKernAmt = 0;
  float maxPtSize = 0;
  float maxKernAmt = 0;
};

struct AfmKernPair {
  std::string name1;
  std::string name2;
  int xamt = 0;
  int yamt = 0;  // 0 for KPX
};

struct AfmPiece {
  std::string name;
  int deltax = 0;
  int deltay = 0;
};

struct AfmComposite {
  std::string name;
  int numOfPieces = 0;  // as announced by CC
  std::vector<AfmPiece> pieces;
};

// What the parser kept, by section.  The numOf fields are the counts the file
// announces; the vectors hold the entries actually read, never more than
// announced.
struct AfmFontInfo {
  std::unique_ptr<AfmGlobalInfo> globalInfo;  // null unless requested
  std::vector<int> charWidths;                // 256 entries, only for widths without metrics
  int numOfChars = 0;
  std::vector<AfmCharMetric> charMetrics;
  int numOfTracks = 0;
  std::vector<AfmTrackKern> trackKerns;
  int numOfPairs = 0;
  std::vector<AfmKernPair> kernPairs;
  int numOfComps = 0;
  std::vector<AfmComposite> composites;
  // Character code to index into charMetrics, -1 where the font has no
  // metric for the code (code 0 never has one).  Filled by the parser.
  std::array<int, 256> metricOfCode;
  // The amount of the first kern pair for each pair of character codes,
  // made from kernPairs when a width is first measured (and again when the
  // metrics or pairs have changed in number since).
  mutable std::vector<int> kernOfCodes;
  mutable size_t kernIndexedPairs = 0;
  mutable size_t kernIndexedMetrics = 0;

  AfmFontInfo() { metricOfCode.fill(-1); }
};

// Sections to keep; a section not asked for is skipped up to its end keyword.
enum AfmFlags : int {
  kAfmGlobals = 1,
  kAfmWidths = 2,
  kAfmMetrics = 4,
  kAfmPairKerns = 8,
  kAfmTrackKerns = 16,
  kAfmComposites = 32,
  kAfmAll = 63,
};

// Parse results.
enum AfmResult : int {
  kAfmOk = 0,
  kAfmParseError = -1,  // something was not understood; what was read is kept
  kAfmEarlyEof = -2,    // the data ended before EndFontMetrics
  kAfmStorageProblem = -3,
};

// Parses AFM text.  *info receives what was read (also after -1 and -2);
// null after -3.  Nothing is printed.
int afmParseBuffer(std::string_view data, std::unique_ptr<AfmFontInfo> *info, int flags);
// As afmParseBuffer, reading the open file to its end; the file stays open.
int afmParseFile(FILE *file, std::unique_ptr<AfmFontInfo> *info, int flags);
// Parses every section of the file and closes it.  A parse error is reported
// on standard output and what was read is returned; an early end or a storage
// failure is reported there too and gives null.  A null file gives null.
std::unique_ptr<AfmFontInfo> afmLoad(FILE *file);

// Width of the text in units of the font size: character widths with pair
// kerning, the widths table without metrics, or the font box width per
// character without either.  Characters the font has no metric for add
// nothing.
double afmStringWidth(const char *text, const AfmFontInfo &info);
// Height from the lowest to the highest point of the character boxes of the
// text, in units of the font size; 0 for an empty text.
double afmStringHeight(const char *text, const AfmFontInfo &info);

class AfmFontSrv : public FontSrv {
 public:
  // Finds and parses the font's file on the AFM search path; falls back to
  // "Helvetica-Bold" (keeping the requested name) after reporting the failure
  // on standard error, and ends the process with status 1 when that cannot
  // be read either.
  explicit AfmFontSrv(const char *fontName);

  double textWidth(const char *text, double size) override;
  double textHeight(const char *text, double size) override;
  double fontHeight(double size) override;
  const char *familyName() override;
  const char *weight() override;
  const char *fullName() override;
  const char *fontName() override;

  // The name this server was asked for.
  const std::string &requestedName() const { return requestedName_; }
  const AfmFontInfo &info() const { return *info_; }

 private:
  std::string requestedName_;
  std::unique_ptr<AfmFontInfo> info_;  // never null once constructed
};

// The AFM search path in search order, directory texts as listed (variable
// references such as "$HOME" not yet expanded): the pieces of $VELL_AFM, or
// "." with "$HOME" and "$HOME/afm" when HOME is set; then
// "$VELL/system_db/afm" when VELL is set.
std::vector<std::string> afmSearchPath();
