/*
 * Turns AFM font metric text into an AfmFontInfo and measures strings against it. AfmFontSrv's
 * constructor builds the search path, finds and loads a font file, and from then on its measuring
 * methods work on the parsed data. Loading passes from afmLoad through afmParseFile to
 * afmParseBuffer, where one AfmParser walks the text once. After the sections are read, the parser
 * fills metricOfCode, which width, height and the lazily built kerning table need to get from a
 * character byte to its metric. Measurements are fractions of the font size until the AfmFontSrv
 * methods multiply them by a size.
 */
#include "diagram/AfmFontSrv.h"

#include "exchange/VellPath.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"

namespace {

// The keywords the parser knows, in byte order for the binary search.
enum Keyword {
  // Each value is the index of its spelling in kKeywords, from kAscender at 0 to kXHeight at 39,
  // so a new keyword must go into both lists at the same place.
  kAscender,
  kCharBBox,  // B
  kCode,      // C
  kCompChar,  // CC
  kCapHeight,
  kComment,
  kDescender,
  kEncodingScheme,
  kEndCharMetrics,
  kEndComposites,
  kEndFontMetrics,
  kEndKernData,
  kEndKernPairs,
  kEndTrackKern,
  kFamilyName,
  kFontBBox,
  kFontName,
  kFullName,
  kIsFixedPitch,
  kItalicAngle,
  kKernPair,      // KP
  kKernPairXAmt,  // KPX
  kLigature,      // L
  kCharName,      // N
  kNotice,
  kCompCharPiece,  // PCC
  kStartCharMetrics,
  kStartComposites,
  kStartFontMetrics,
  kStartKernData,
  kStartKernPairs,
  kStartTrackKern,
  kTrackKern,
  kUnderlinePosition,
  kUnderlineThickness,
  kVersion,
  kXYWidth,  // W
  kXWidth,   // WX
  kWeight,
  kXHeight,
  // Follows the last keyword, so it equals the number of spellings, 40, and can never be the index
  // of a real one.
  kUnknown,
};

// Must stay sorted by byte value, which puts capitals before small letters: "CC" precedes
// "CapHeight" and "WX" precedes "Weight". A spelling out of order could be missed by recognize().
constexpr std::string_view kKeywords[] = {
    "Ascender",
    "B",
    "C",
    "CC",
    "CapHeight",
    "Comment",
    "Descender",
    "EncodingScheme",
    "EndCharMetrics",
    "EndComposites",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsFixedPitch",
    "ItalicAngle",
    "KP",
    "KPX",
    "L",
    "N",
    "Notice",
    "PCC",
    "StartCharMetrics",
    "StartComposites",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartTrackKern",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "Version",
    "W",
    "WX",
    "Weight",
    "XHeight",
};
// Catches an entry added to only one of the two lists, but not a wrong order.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == kUnknown);

// Matching is exact and case-sensitive. lower_bound gives the first spelling not less than the
// token, so the token still has to be compared with it: "Foo" lands on "FontBBox" or a neighbour
// and becomes kUnknown.
Keyword recognize(std::string_view token) {
  const std::string_view *begin = std::begin(kKeywords);
  const std::string_view *end = std::end(kKeywords);
  const std::string_view *found = std::lower_bound(begin, end, token);
  if (found == end || *found != token) return kUnknown;
  return static_cast<Keyword>(found - begin);
}

// atoi without its undefined overflow: the leading sign and digits, saturated
// to the int range; anything else reads as 0.
int toInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 in each round keeps the multiplication within long long however many
    // digits follow. The extra one lets "-2147483648" come out exactly, while the clamp below
    // brings "2147483648" down to 2147483647.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// atof into a float, independent of the process locale; false when the
// number is out of the float range (the value is then 0).
bool toFloat(std::string_view text, float &value) {
  const char *first = text.data();
  const char *last = first + text.size();
  value = 0;
  // from_chars does not accept a leading plus, so it is stepped over here. Without the second test
  // "+-5" would then read as -5; it gives 0 instead.
  if (first < last && *first == '+') {
    ++first;
    if (first < last && *first == '-') return true;
  }
  float parsed = 0;
  std::from_chars_result result = std::from_chars(first, last, parsed);
  if (result.ec == std::errc::result_out_of_range) return false;
  // Text that is no number leaves the value at 0 and still returns true, so only a number out of
  // range counts as a failure.
  if (result.ec == std::errc()) value = parsed;
  return true;
}

// How a section loop ended.
enum class Ending {
  kSection,  // its own end keyword (or StartCharMetrics for the header)
  kFont,     // EndFontMetrics
  // Also the starting value inside the section loops, where it means that no end keyword has been
  // met yet.
  kEof,      // the data ran out
};

// A single forward pass over the text. Each section method starts just after its section's count,
// consumes its own end keyword and reports through Ending how it stopped. Problems are noted in
// error_ and reading goes on; only running out of data stops it early. The text and the info
// object must outlive the parser, which owns neither.
class AfmParser {
 public:
  AfmParser(std::string_view data, AfmFontInfo &info, int flags)
      : data_(data), info_(info), flags_(flags) {}

  // Builds metricOfCode whatever the result. If two metrics share a code the later one wins, and
  // codes outside 1 to 255, such as -1 for unencoded characters, get no entry.
  int run() {
    int result = parseSections();
    // Also after an early end, so that what was read measures consistently.
    for (size_t i = 0; i < info_.charMetrics.size(); ++i) {
      int code = info_.charMetrics[i].code;
      if (code >= 1 && code <= 255) info_.metricOfCode[code] = static_cast<int>(i);
    }
    return result;
  }

 private:
  // The header and the character metrics come first, in that order; the sections after them may
  // come in any order and may repeat. An early end takes precedence over error_, so kAfmParseError
  // is returned only for data that reached EndFontMetrics.
  int parseSections() {
    if (flags_ & kAfmGlobals) info_.globalInfo = std::make_unique<AfmGlobalInfo>();
    Ending ending = parseGlobals();
    if (ending == Ending::kSection) {
      // Both ways through parseGlobals stop right after StartCharMetrics, so the next token is the
      // count.
      std::string_view count = value();
      if (eof_) return kAfmEarlyEof;
      ending = parseCharMetrics(toInt(count));
    }
    while (ending != Ending::kFont) {
      if (ending == Ending::kEof) return kAfmEarlyEof;
      std::string_view keyword;
      if (!token(keyword)) return kAfmEarlyEof;
      switch (recognize(keyword)) {
        // These two only bracket the kerning sections. A kerning section may already have consumed
        // EndKernData as its own end, so neither keyword has to be paired here.
        case kStartKernData:
        case kEndKernData:
          break;
        case kComment:
          lineValue();
          break;
        case kStartTrackKern:
          // The count is read before the call. If the data ends there, value() gives an empty
          // text, the count becomes 0 and eof_ is set, which the section method tests before it
          // touches the info.
          ending = parseTrackKerns(toInt(value()));
          break;
        case kStartKernPairs:
          ending = parseKernPairs(toInt(value()));
          break;
        case kStartComposites:
          ending = parseComposites(toInt(value()));
          break;
        case kEndFontMetrics:
          ending = Ending::kFont;
          break;
        // An unknown word is an error but not a stop. Its values are then read as keywords too and
        // normally end up here again, until a known keyword comes.
        default:
          error_ = true;
          break;
      }
      if (eof_) return kAfmEarlyEof;
    }
    return error_ ? kAfmParseError : kAfmOk;
  }

  // The two sets differ on purpose-relevant characters: a comma is skipped before a token but does
  // not end one, so "10, 20" gives "10," and "20", and toInt() drops the comma. A colon ends a
  // token but is not skipped.
  static bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';';
  }
  static bool endsToken(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == ';';
  }

  // The next token; false at the end of the data.  A ':' that ends a token
  // is consumed; a ':' on its own is a token.
  bool token(std::string_view &out) {
    while (pos_ < data_.size() && isSkipped(data_[pos_])) ++pos_;
    // Returns without touching eof_: running out between entries is left to the caller's loop,
    // while a missing value is recorded by value().
    if (pos_ >= data_.size()) return false;
    size_t start = pos_;
    while (pos_ < data_.size() && !endsToken(data_[pos_])) ++pos_;
    // Only a colon can get here, being the one character that ends a token without being skipped.
    // It has to be stepped over, or the next call would stop at the same place forever.
    if (pos_ == start) {
      ++pos_;
      out = data_.substr(start, 1);
      return true;
    }
    out = data_.substr(start, pos_ - start);
    // Makes "Comment:" match as "Comment" and keeps the colon from turning up as the next token.
    if (pos_ < data_.size() && data_[pos_] == ':') ++pos_;
    return true;
  }

  // The value token after a keyword; empty, with eof_ set, at the end.
  std::string_view value() {
    std::string_view out;
    if (!token(out)) eof_ = true;
    return out;
  }
  int intValue() { return toInt(value()); }
  // Only a number out of float range sets error_; a missing or unreadable one gives 0, as
  // intValue() does.
  float floatValue() {
    float result = 0;
    if (!toFloat(value(), result)) error_ = true;
    return result;
  }

  // The rest of the line after leading blanks and tabs; the line end stays.
  std::string_view lineValue() {
    while (pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
    size_t start = pos_;
    while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    // Never sets eof_: an empty rest of line is a valid value, and at the end of the data the
    // caller's next token() fails. Comments are passed over this way so that their words are not
    // taken for keywords.
    return data_.substr(start, pos_ - start);
  }

  // Passes over a section that was not asked for.
  Ending skipUntil(Keyword end1, Keyword end2) {
    std::string_view keyword;
    while (token(keyword)) {
      Keyword k = recognize(keyword);
      if (k == kComment) {
        lineValue();
      } else if (k == end1 || k == end2) {
        return Ending::kSection;
      } else if (k == kEndFontMetrics) {
        return Ending::kFont;
      }
    }
    return Ending::kEof;
  }

  Ending parseGlobals() {
    AfmGlobalInfo *g = info_.globalInfo.get();
    // A null globalInfo means the header was not requested, and the text up to StartCharMetrics is
    // then skipped.
    if (!g) return skipUntil(kStartCharMetrics, kStartCharMetrics);
    std::string_view keyword;
    while (token(keyword)) {
      switch (recognize(keyword)) {
        case kStartFontMetrics:
          g->afmVersion = value();
          break;
        case kComment:
          lineValue();
          break;
        case kFontName:
          g->fontName = value();
          break;
        case kEncodingScheme:
          g->encodingScheme = value();
          break;
        case kFullName:
          // Names that may contain blanks take the rest of the line; value() would keep only the
          // first word and leave the others to be read as unknown keywords.
          g->fullName = lineValue();
          break;
        case kFamilyName:
          g->familyName = lineValue();
          break;
        case kWeight:
          g->weight = value();
          break;
        case kItalicAngle:
          g->italicAngle = floatValue();
          break;
        case kIsFixedPitch:
          g->isFixedPitch = value() != "false";
          break;
        case kUnderlinePosition:
          g->underlinePosition = intValue();
          break;
        case kUnderlineThickness:
          g->underlineThickness = intValue();
          break;
        case kVersion:
          g->version = value();
          break;
        case kNotice:
          g->notice = lineValue();
          break;
        case kFontBBox:
          g->fontBBox = boxValue();
          break;
        case kCapHeight:
          g->capHeight = intValue();
          break;
        case kXHeight:
          g->xHeight = intValue();
          break;
        case kDescender:
          g->descender = intValue();
          break;
        case kAscender:
          g->ascender = intValue();
          break;
        // Leaves the count after this keyword unread for parseSections().
        case kStartCharMetrics:
          return Ending::kSection;
        case kEndFontMetrics:
          return Ending::kFont;
        default:
          error_ = true;
          break;
      }
      // A value was missing, so stop here instead of looking for another keyword.
      if (eof_) return Ending::kEof;
    }
    return Ending::kEof;
  }

  // The numbers are taken in file order, left, bottom, right, top, so these statements must not be
  // reordered.
  AfmBBox boxValue() {
    AfmBBox box;
    box.llx = intValue();
    box.lly = intValue();
    box.urx = intValue();
    box.ury = intValue();
    return box;
  }

  // Entries beyond the announced count are read and dropped, so that a bad
  // count cannot make the parser lose its place in the section.
  Ending parseCharMetrics(int announced) {
    bool metrics = flags_ & kAfmMetrics;
    // Metrics take precedence: when both flags are given, only charMetrics is filled and
    // charWidths stays empty.
    bool widths = !metrics && (flags_ & kAfmWidths);
    if (!metrics && !widths) return skipUntil(kEndCharMetrics, kEndCharMetrics);
    info_.numOfChars = announced;
    std::vector<AfmCharMetric> read;
    // An index and not a pointer, because the vector may move its elements as it grows.
    long current = -1;  // index into `read` of the entry being filled
    Ending ending = Ending::kEof;
    std::string_view keyword;
    // Takes the values that belong to no kept entry: those before the first C and those of entries
    // beyond the count.
    AfmCharMetric ignored;
    while (ending == Ending::kEof && token(keyword)) {
      // Cleared for each token, so ligatures of dropped entries do not pile up.
      if (current < 0) ignored = AfmCharMetric();
      // Taken anew for each token. Adding an entry in the kCode case may leave this reference
      // dangling, which is why that case writes through read.back().
      AfmCharMetric &m = current >= 0 ? read[current] : ignored;
      switch (recognize(keyword)) {
        case kComment:
          lineValue();
          break;
        case kCode:
          // With a count of 2, the third C fails this test: its code is read and dropped, current
          // becomes -1, and the values that follow go to `ignored`.
          if (static_cast<long>(read.size()) < announced) {
            read.emplace_back();
            current = static_cast<long>(read.size()) - 1;
            read.back().code = intValue();
          } else {
            error_ = true;
            current = -1;
            value();
          }
          break;
        case kXYWidth:
          m.wx = intValue();
          m.wy = intValue();
          break;
        case kXWidth:
          m.wx = intValue();
          break;
        case kCharName:
          m.name = value();
          break;
        case kCharBBox:
          m.charBBox = boxValue();
          break;
        case kLigature: {
          AfmLigature ligature;
          ligature.successor = value();
          ligature.ligature = value();
          m.ligatures.push_back(std::move(ligature));
          break;
        }
        case kEndCharMetrics:
          ending = Ending::kSection;
          break;
        case kEndFontMetrics:
          ending = Ending::kFont;
          break;
        default:
          error_ = true;
          break;
      }
      if (eof_) break;
    }
    // Too few entries are an error only when the section was properly ended; cut-off data is
    // reported as an early end instead. What was read is stored in both cases.
    bool ended = ending != Ending::kEof && !eof_;
    if (ended && static_cast<long>(read.size()) != announced) error_ = true;
    if (metrics) {
      info_.charMetrics = std::move(read);
    } else {
      // Sized for every byte value, so afmStringWidth() can index it without a check. Codes with
      // no entry keep width 0, and codes outside 0 to 255 are dropped.
      info_.charWidths.assign(256, 0);
      for (const AfmCharMetric &m : read) {
        if (m.code >= 0 && m.code <= 255) info_.charWidths[m.code] = m.wx;
      }
    }
    return ended ? ending : Ending::kEof;
  }

  Ending parseTrackKerns(int announced) {
    if (eof_) return Ending::kEof;
    if (!(flags_ & kAfmTrackKerns)) return skipUntil(kEndTrackKern, kEndKernData);
    // Added up, because the section may occur more than once; `count` below covers this occurrence
    // only.
    info_.numOfTracks += announced;
    int count = 0;
    std::string_view keyword;
    while (token(keyword)) {
      Ending ending = Ending::kEof;
      switch (recognize(keyword)) {
        case kComment:
          lineValue();
          break;
        case kTrackKern: {
          AfmTrackKern track;
          track.degree = intValue();
          track.minPtSize = floatValue();
          track.minKernAmt = floatValue();
          track.maxPtSize = floatValue();
          track.maxKernAmt = floatValue();
          // The whole entry has been read before this test, so a surplus one is dropped without
          // leaving its numbers behind to be taken for keywords.
          if (count < announced) {
            info_.trackKerns.push_back(track);
            ++count;
          } else {
            error_ = true;
          }
          break;
        }
        case kEndTrackKern:
        // Accepted as an end as well, so a missing EndTrackKern does not make the loop swallow the
        // sections that follow.
        case kEndKernData:
          ending = Ending::kSection;
          break;
        case kEndFontMetrics:
          ending = Ending::kFont;
          break;
        default:
          error_ = true;
          break;
      }
      // Tested after the switch, so an entry cut off by the end of the data may already be stored,
      // with 0 for its missing numbers.
      if (eof_) return Ending::kEof;
      if (ending != Ending::kEof) {
        if (count != announced) error_ = true;
        return ending;
      }
    }
    return Ending::kEof;
  }

  Ending parseKernPairs(int announced) {
    if (eof_) return Ending::kEof;
    if (!(flags_ & kAfmPairKerns)) return skipUntil(kEndKernPairs, kEndKernData);
    info_.numOfPairs += announced;
    int count = 0;
    std::string_view keyword;
    while (token(keyword)) {
      Ending ending = Ending::kEof;
      Keyword k = recognize(keyword);
      switch (k) {
        case kComment:
          lineValue();
          break;
        case kKernPair:
        case kKernPairXAmt: {
          AfmKernPair pair;
          pair.name1 = value();
          pair.name2 = value();
          pair.xamt = intValue();
          // KPX carries no vertical amount; reading one would consume the next keyword.
          if (k == kKernPair) pair.yamt = intValue();
          if (count < announced) {
            info_.kernPairs.push_back(std::move(pair));
            ++count;
          } else {
            error_ = true;
          }
          break;
        }
        case kEndKernPairs:
        case kEndKernData:
          ending = Ending::kSection;
          break;
        case kEndFontMetrics:
          ending = Ending::kFont;
          break;
        default:
          error_ = true;
          break;
      }
      if (eof_) return Ending::kEof;
      if (ending != Ending::kEof) {
        if (count != announced) error_ = true;
        return ending;
      }
    }
    return Ending::kEof;
  }

  Ending parseComposites(int announced) {
    if (eof_) return Ending::kEof;
    if (!(flags_ & kAfmComposites)) return skipUntil(kEndComposites, kEndComposites);
    info_.numOfComps += announced;
    int count = 0;
    // Points at the last stored composite, or is null before the first CC and after a dropped one.
    // Adding to the vector may move its elements, so it is used before a push_back and set again
    // right after.
    AfmComposite *current = nullptr;
    std::string_view keyword;
    while (token(keyword)) {
      Ending ending = Ending::kEof;
      switch (recognize(keyword)) {
        case kComment:
          lineValue();
          break;
        case kCompChar: {
          // A new CC closes the previous composite, so that one's piece count is checked here; the
          // last one is checked at the end keyword.
          checkPieces(current);
          AfmComposite composite;
          composite.name = value();
          composite.numOfPieces = intValue();
          if (count < announced) {
            info_.composites.push_back(std::move(composite));
            current = &info_.composites.back();
            ++count;
          } else {
            error_ = true;
            current = nullptr;
          }
          break;
        }
        case kCompCharPiece: {
          AfmPiece piece;
          piece.name = value();
          piece.deltax = intValue();
          piece.deltay = intValue();
          // A piece is kept only while its composite still expects one. After "CC x 2", a third
          // PCC is read, dropped and counted as an error.
          if (current && static_cast<int>(current->pieces.size()) < current->numOfPieces) {
            current->pieces.push_back(std::move(piece));
          } else {
            error_ = true;
          }
          break;
        }
        case kEndComposites:
          ending = Ending::kSection;
          break;
        case kEndFontMetrics:
          ending = Ending::kFont;
          break;
        default:
          error_ = true;
          break;
      }
      if (eof_) return Ending::kEof;
      if (ending != Ending::kEof) {
        checkPieces(current);
        if (count != announced) error_ = true;
        return ending;
      }
    }
    return Ending::kEof;
  }

  void checkPieces(const AfmComposite *composite) {
    if (composite && static_cast<int>(composite->pieces.size()) != composite->numOfPieces) {
      error_ = true;
    }
  }

  std::string_view data_;
  // Filled in place, so whatever was stored remains after an early end.
  AfmFontInfo &info_;
  int flags_;
  size_t pos_ = 0;
  // Set only by value(), when a keyword's value is missing, and never cleared.
  bool eof_ = false;
  // Never cleared and never stops the parsing; it turns the final result into kAfmParseError.
  bool error_ = false;
};

// The first directory holding the file wins. An absolute name that is not found directly is still
// tried in the directories. An empty result means not found.
std::string findFontFile(const std::string &name, const std::vector<std::string> &directories) {
  if (name.empty()) return std::string();
  // Only regular files are font files: a directory or a device of the
  // font's name is passed over.
  if (name[0] == '/' && fileExists(name.c_str())) return name;
  for (const std::string &directory : directories) {
    std::string path = buildPath(directory.c_str(), name.c_str(), nullptr);
    if (fileExists(path.c_str())) return path;
  }
  return std::string();
}

std::unique_ptr<AfmFontInfo> loadFont(const std::string &name,
                                      const std::vector<std::string> &directories) {
  std::string path = findFontFile(name, directories);
  if (path.empty()) return nullptr;
  // If the file cannot be opened, fopen gives null, which afmLoad() turns into null. The caller
  // therefore sees the same result for a missing, an unopenable and an unusable file. afmLoad()
  // also closes the file.
  return afmLoad(std::fopen(path.c_str(), "r"));
}

void listDirectories(const std::vector<std::string> &directories) {
  for (const std::string &directory : directories) std::fprintf(stderr, "%s\n", directory.c_str());
}

// The member pointer lets the name accessors share the null test. The result points into g's own
// string and is valid only as long as that string is.
const char *orEmpty(const AfmGlobalInfo *g, const std::string AfmGlobalInfo::*field) {
  return g ? (g->*field).c_str() : "";
}

}  // namespace

int afmParseBuffer(std::string_view data, std::unique_ptr<AfmFontInfo> *info, int flags) {
  // Cleared first and set only after the parser has finished, so a storage failure on the way
  // leaves null and the half-built object is freed.
  info->reset();
  try {
    auto parsed = std::make_unique<AfmFontInfo>();
    int result = AfmParser(data, *parsed, flags).run();
    *info = std::move(parsed);
    return result;
  } catch (const std::bad_alloc &) {
    return kAfmStorageProblem;
  } catch (const std::length_error &) {
    return kAfmStorageProblem;
  }
}

int afmParseFile(FILE *file, std::unique_ptr<AfmFontInfo> *info, int flags) {
  info->reset();
  // Unlike an early end in the data, this leaves *info null.
  if (!file) return kAfmEarlyEof;
  std::string data;
  try {
    char chunk[8192];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, got);
  } catch (const std::bad_alloc &) {
    return kAfmStorageProblem;
  } catch (const std::length_error &) {
    return kAfmStorageProblem;
  }
  // A read error ends the data like the end of the file would.
  return afmParseBuffer(data, info, flags);
}

std::unique_ptr<AfmFontInfo> afmLoad(FILE *file) {
  if (!file) return nullptr;
  std::unique_ptr<AfmFontInfo> info;
  int result = afmParseFile(file, &info, kAfmAll);
  // Closed before the result is looked at, so every outcome releases the file.
  std::fclose(file);
  // The library's message stream, not standard output itself: the page
  // writers send their pages to standard output and point the stream at
  // standard error, so a complaint about a font cannot end up in a page.
  FILE *out = vellMessageStream();
  switch (result) {
    case kAfmOk:
      return info;
    case kAfmParseError:
      std::fputs("*** ERROR: problem in parsing the AFM File.\n", out);
      return info;
    case kAfmEarlyEof:
      std::fputs("The AFM File ended prematurely.\n", out);
      return nullptr;
    default:
      std::fputs("*** ERROR: problem allocating storage.\n", out);
      return nullptr;
  }
}

namespace {

// Widths are measured for every label drawn and every relation placed, so
// the pairs are looked up by character codes rather than by scanning the
// list of names for each pair of letters.  The first pair of the list for
// two names wins, as a scan would find it.
const std::vector<int> &kernTable(const AfmFontInfo &info) {
  // The table is built on first use and kept in the info's mutable fields, so measuring through a
  // const reference can write to it. Only the two counts are compared: a change that keeps both
  // sizes goes unnoticed unless kernOfCodes is cleared.
  if (info.kernOfCodes.empty() || info.kernIndexedPairs != info.kernPairs.size() ||
      info.kernIndexedMetrics != info.charMetrics.size()) {
    info.kernOfCodes.assign(256 * 256, 0);
    info.kernIndexedPairs = info.kernPairs.size();
    info.kernIndexedMetrics = info.charMetrics.size();
    // The views refer to the names inside charMetrics, which must not change while this list is in
    // use.
    std::vector<std::pair<std::string_view, int>> codes;
    for (int code = 0; code < 256; ++code) {
      int index = info.metricOfCode[code];
      if (index >= 0 && static_cast<size_t>(index) < info.charMetrics.size()) {
        codes.emplace_back(info.charMetrics[index].name, code);
      }
    }
    std::sort(codes.begin(), codes.end());
    auto codesNamed = [&codes](const std::string &name) {
      // The comparison looks at names only, so the 0 in the probe has no effect, and the range
      // covers each code that carries the name.
      return std::equal_range(codes.begin(), codes.end(), std::make_pair(std::string_view(name), 0),
                              [](const auto &a, const auto &b) { return a.first < b.first; });
    };
    // Kept apart from the amounts because a first pair may itself have amount 0: after "KPX A V
    // 0", a later "KPX A V -80" must not replace it.
    std::vector<bool> seen(256 * 256, false);
    for (const AfmKernPair &pair : info.kernPairs) {
      auto firsts = codesNamed(pair.name1);
      // Unencoded characters have no code and so no slot; such pairs are passed over.
      if (firsts.first == firsts.second) continue;
      auto seconds = codesNamed(pair.name2);
      for (auto a = firsts.first; a != firsts.second; ++a) {
        for (auto b = seconds.first; b != seconds.second; ++b) {
          // The first code picks a row of 256 and the second a column: 'A' (65) before 'V' (86)
          // gives 65 * 256 + 86 = 16726.
          size_t slot = static_cast<size_t>(a->second) * 256 + static_cast<size_t>(b->second);
          if (seen[slot]) continue;
          seen[slot] = true;
          info.kernOfCodes[slot] = pair.xamt;
        }
      }
    }
  }
  return info.kernOfCodes;
}

}  // namespace

// With widths 722 and 667 and a kern amount of -70 between them, two characters measure 0.722 +
// 0.667 - 0.070 = 1.319. The text is taken byte by byte, one code per byte.
double afmStringWidth(const char *text, const AfmFontInfo &info) {
  if (!text) return 0;
  size_t length = std::strlen(text);
  double width = 0;
  if (!info.charMetrics.empty()) {
    const std::vector<int> &kerns = kernTable(info);
    for (size_t i = 0; i < length; ++i) {
      // Plain char may be signed, and a byte above 127 would then give a negative index.
      unsigned char code = static_cast<unsigned char>(text[i]);
      int index = info.metricOfCode[code];
      // A byte without a metric also separates its neighbours: kerning looks only at directly
      // adjacent bytes.
      if (index < 0) continue;
      width += info.charMetrics[index].wx / 1000.0;
      if (i + 1 >= length) continue;
      unsigned char nextCode = static_cast<unsigned char>(text[i + 1]);
      if (info.metricOfCode[nextCode] < 0) continue;
      int amount = kerns[static_cast<size_t>(code) * 256 + nextCode];
      if (amount != 0) width += amount / 1000.0;
    }
    return width;
  }
  if (!info.charWidths.empty()) {
    for (size_t i = 0; i < length; ++i) {
      width += info.charWidths[static_cast<unsigned char>(text[i])] / 1000.0;
    }
    return width;
  }
  if (!info.globalInfo) return 0;
  const AfmBBox &box = info.globalInfo->fontBBox;
  // Every character counts as the full box width: llx -100, urx 1000 and 4 characters give 1100 *
  // 4 / 1000 = 4.4. Converting before subtracting avoids int overflow with extreme corners.
  return (static_cast<double>(box.urx) - box.llx) * static_cast<double>(length) / 1000.0;
}

double afmStringHeight(const char *text, const AfmFontInfo &info) {
  if (!text || info.charMetrics.empty()) return 0;
  // The limits start crossed over, so a text without any measured character ends with a negative
  // difference and gives 0.
  int lowest = 1000000;
  int highest = -1000000;
  for (const char *p = text; *p; ++p) {
    int index = info.metricOfCode[static_cast<unsigned char>(*p)];
    if (index < 0) continue;
    const AfmBBox &box = info.charMetrics[index].charBBox;
    lowest = std::min(lowest, box.lly);
    highest = std::max(highest, box.ury);
  }
  // Computed in long long because box values may reach the ends of the int range. Boxes from -15
  // to 718 and from -207 to 532 give 718 + 207 = 925, or 0.925.
  long long difference = static_cast<long long>(highest) - lowest;
  return difference < 0 ? 0 : static_cast<double>(difference) / 1000.0;
}

std::vector<std::string> afmSearchPath() {
  std::vector<std::string> directories;
  if (const char *list = vellGetEnv("VELL_AFM")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string_view piece = rest.substr(0, colon);
      // Empty pieces are dropped, so "/a::/b" gives two directories.
      if (!piece.empty()) directories.emplace_back(piece);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    directories.emplace_back(".");
    if (vellGetEnv("HOME")) {
      directories.emplace_back("$HOME");
      directories.emplace_back("$HOME/afm");
    }
  }
  if (vellGetEnv("VELL")) directories.emplace_back("$VELL/system_db/afm");
  return directories;
}

// A null name becomes an empty one, which findFontFile() never finds, so it goes straight to the
// report and the fallback.
AfmFontSrv::AfmFontSrv(const char *fontName) : requestedName_(fontName ? fontName : "") {
  static const char kFallback[] = "Helvetica-Bold";
  std::vector<std::string> directories = afmSearchPath();
  info_ = loadFont(requestedName_, directories);
  if (info_) return;

  std::fprintf(stderr, "I could not locate a font definition file for : %s\nIn any of:\n",
               requestedName_.c_str());
  listDirectories(directories);
  std::fputs(
      "\n"
      "If you do not have a font definition file for your\n"
      "font you may wish to try and obtain one from Adobe.\n"
      "They have a large number of font definition files\n"
      "that you can fetch by anonymous ftp from ftp.adobe.com,\n",
      stderr);
  std::fprintf(stderr, "as the file /pub/adobe/type/afm/%c/%s\n",
               requestedName_.empty() ? '?' : requestedName_[0], requestedName_.c_str());
  std::fputs(
      "\n"
      "These files can be added to any of the directories\n"
      "listed above. (You can also set $VELL_AFM to be a\n"
      "list of colon seperated directories to check.\n"
      "\n",
      stderr);

  // Skipped when the fallback itself was requested, as the same search has just failed.
  if (requestedName_ != kFallback) {
    std::fputs("Now looking for Helvetica-Bold\n", stderr);
    info_ = loadFont(kFallback, directories);
    if (info_) return;
    std::fputs("I could not locate the font definition file for : Helvetica-Bold\nIn any of:\n",
               stderr);
    listDirectories(directories);
    std::fputs("\n", stderr);
  }
  std::fputs(
      "Helvetica-Bold should be in $VELL/system_db/afm\n"
      "if it is not there or you do not have read\n"
      "permission you may place the file in any of the above\n"
      "directories.\n",
      stderr);
  // Ending the process here is what lets the other methods use info_ without a null test.
  std::exit(1);
}

// The width of a text of several lines is that of its widest line. At size 12, a line measuring
// 1.319 is 15.828 wide. Since the maximum starts at 0, the result is never negative.
double AfmFontSrv::textWidth(const char *text, double size) {
  if (!text) return 0;
  double widest = 0;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t newline = rest.find('\n');
    // afmStringWidth() needs a terminated string, so each line is copied out of the text.
    std::string line(rest.substr(0, newline));
    if (!line.empty()) widest = std::max(widest, size * afmStringWidth(line.c_str(), *info_));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return widest;
}

// Lines are not split here: the result spans the lowest to the highest box point over the whole
// text and does not grow with the number of lines.
double AfmFontSrv::textHeight(const char *text, double size) {
  return size * afmStringHeight(text, *info_);
}

// Depends on the font box alone, not on a text: lly -200 and ury 900 at size 10 give 11. A header
// without FontBBox gives 0.
double AfmFontSrv::fontHeight(double size) {
  if (!info_->globalInfo) return 0;
  const AfmBBox &box = info_->globalInfo->fontBBox;
  return size * (static_cast<double>(box.ury) - box.lly) / 1000.0;
}

// This and the three accessors below return pointers into info_, so the caller must not free them
// or use them after the server is gone.
const char *AfmFontSrv::familyName() {
  return orEmpty(info_->globalInfo.get(), &AfmGlobalInfo::familyName);
}
const char *AfmFontSrv::weight() {
  return orEmpty(info_->globalInfo.get(), &AfmGlobalInfo::weight);
}
const char *AfmFontSrv::fullName() {
  return orEmpty(info_->globalInfo.get(), &AfmGlobalInfo::fullName);
}
const char *AfmFontSrv::fontName() {
  return orEmpty(info_->globalInfo.get(), &AfmGlobalInfo::fontName);
}
