#include "exchange/IOVell.h"

#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellObject.h"
#include "core/VellTraversal.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "core/VellValueTypes.h"

namespace {

const char kFormatTag[] = "vell_r3.0";
// A handle has 20 bits of block number: no file needs more local numbers.
constexpr int64_t kMaxLocalBlocks = int64_t(1) << 20;

// ---- Lexer ----

enum class Tok {
  kEnd,
  kOpen,
  kClose,
  kColon,
  kEqual,
  kDollar,
  kInteger,
  kHex,
  kReal,
  kString,
  kIdent,
  kOids,
  kDesign,
  kObjects,
  kBlockRef,     // <b-i>, or <"" b-i>
  kInstanceRef,  // <#n>
  kDesignRef,    // <"name">
  kExternalRef,  // <"name" b-i>
  kError,
};

constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The classes of a byte in the tokenizer's inner loops, by table.
constexpr unsigned char kSpaceByte = 1;  // ' ', '\t', '\n', '\r', '\f', '\v'
constexpr unsigned char kWordByte = 2;   // letters, digits and '_'
struct ByteClasses {
  unsigned char of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        of[c] = kSpaceByte;
      }
      if (isAlpha(c) || isDigit(c) || c == '_') of[c] = kWordByte;
    }
  }
};
constexpr ByteClasses kByteClasses;
bool isWordByte(unsigned char c) { return kByteClasses.of[c] & kWordByte; }
bool isSpaceByte(unsigned char c) { return kByteClasses.of[c] & kSpaceByte; }

// Names are a few bytes long: a loop beats the call of a general compare.
bool sameText(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

struct IOVell::Reader {
  FILE *file = nullptr;
  IOFileContext *context = nullptr;
  VellErrorFileTrace trace;
  std::string fileName;
  Tok kind = Tok::kEnd;
  std::string text;
  int64_t integer = 0;
  double real = 0;
  uint32_t handle = 0;
  std::string designName;
  // Number of open parentheses, including one just returned as kOpen. Parsers therefore take depth
  // - 1 as the level outside their own record: with kOpen read at depth 2 the level is 1, and
  // skipTo(1) stops on the parenthesis that closes that record.
  int depth = 0;
  // Forward references by instance number and by OID handle: the AVL roots
  // for lookup, the vectors own the entries.
  VellAvlTreeEntry *instances = nullptr;
  VellAvlTreeEntry *handles = nullptr;
  struct Owned {
    // Held by pointer so that the entry keeps its address while the vector grows; the AVL trees
    // link to it.
    std::unique_ptr<vell_ioref> entry;
    // Tells read() at the end whether the key is a handle that may have to leave the OID index, or
    // just an instance number.
    bool byHandle;
  };
  std::vector<Owned> owned;
  // Local block numbers bound by VELL_OIDS.  The file context cannot tell an
  // unbound number from one bound to the reserved block, whose base is 0.
  std::vector<bool> boundBlocks;

  // The number sizes the table, so it must be range-checked before: readDesignFile admits 0 to
  // kMaxLocalBlocks - 1. Binding 5 in an empty table makes six entries, of which the last is true.
  void bindBlock(int64_t number) {
    if (size_t(number) >= boundBlocks.size()) boundBlocks.resize(size_t(number) + 1, false);
    boundBlocks[size_t(number)] = true;
  }
  bool isBound(int64_t number) const {
    return number >= 0 && size_t(number) < boundBlocks.size() && boundBlocks[size_t(number)];
  }

  // The reader owns its stream for the whole read on one thread: it takes
  // the file in large blocks and tokenizes them in memory, which costs a
  // fraction of a stream call per byte.  A refill keeps the byte before the
  // new block, so that the last byte taken can always be put back.
  static constexpr size_t kBlock = 1 << 16;
  std::vector<char> block = std::vector<char>(kBlock + 1);
  const char *pos = block.data();
  const char *end = block.data();

  bool refill() {
    size_t keep = 0;
    if (pos > block.data()) {
      block[0] = pos[-1];
      keep = 1;
    }
    size_t got = std::fread(block.data() + keep, 1, block.size() - keep, file);
    pos = block.data() + keep;
    end = pos + got;
    return got > 0;
  }
  int get() {
    if (pos == end && !refill()) return EOF;
    int c = static_cast<unsigned char>(*pos++);
    if (c == '\n') trace.nextLine();
    return c;
  }
  // Only the byte that get() answered last can be put back.
  void unget(int c) {
    if (c == EOF) return;
    if (c == '\n') trace.setLine(trace.line() - 1);
    --pos;
  }
  int peek() {
    if (pos == end && !refill()) return EOF;
    return static_cast<unsigned char>(*pos);
  }
  // Leaves the stream just after the last byte the tokens took.
  void putBack() {
    if (end > pos) std::fseek(file, -static_cast<long>(end - pos), SEEK_CUR);
    pos = end = block.data();
  }

  // Domains already found by name in this read's design; a record names its
  // domain every time, and the design's own search rebuilds its path.  Only
  // hits are kept, so an unknown name is searched and reported each time.
  VellDesign *domainsOf = nullptr;
  std::unordered_map<std::string, VellDomain *> domains;

  // In front of the map, a few of its entries by a hash of the name that
  // costs nothing to compute: a file names a few dozen domains, again and
  // again.
  struct RecentDomain {
    std::string name;
    VellDomain *domain = nullptr;
  };
  RecentDomain recentDomains[64];

  VellDomain *findDomain(VellDesign *design) {
    if (!design) return nullptr;
    if (design != domainsOf) {
      domains.clear();
      for (RecentDomain &recent : recentDomains) recent = RecentDomain();
      domainsOf = design;
    }
    const size_t n = text.size();
    RecentDomain &recent =
        recentDomains[n ? (n * 31 + unsigned(text[0]) * 7 + unsigned(text[n - 1])) & 63 : 0];
    if (recent.domain && sameText(recent.name, text)) return recent.domain;
    VellDomain *domain = nullptr;
    auto found = domains.find(text);
    if (found != domains.end()) {
      domain = found->second;
    } else {
      domain = design->findDomain(text.c_str());
      if (domain) domains.emplace(text, domain);
    }
    if (domain) recent = RecentDomain{text, domain};
    return domain;
  }

  // The attributes of a domain as its records last named them, position by
  // position with the name as written: records of one domain name their
  // attributes in the same order, so the name at a position is nearly always
  // the one seen there before and needs no search of the domain's
  // attributes.  Only what the domain's own search found is kept, so the
  // answer is always the one that search gives for that name.
  struct KnownAttribute {
    std::string name;
    VellAttribute *attribute;
  };
  using AttributeOrder = std::vector<KnownAttribute>;
  std::unordered_map<VellDomain *, AttributeOrder> attributeOrders;

  // The same in front of the orders, by the domain's address.
  struct RecentOrder {
    VellDomain *domain = nullptr;
    AttributeOrder *order = nullptr;
  };
  RecentOrder recentOrders[64];

  AttributeOrder &attributeOrder(VellDomain *domain) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(domain);
    RecentOrder &recent = recentOrders[(key ^ (key >> 6) ^ (key >> 12)) & 63];
    if (recent.domain != domain) recent = RecentOrder{domain, &attributeOrders[domain]};
    return *recent.order;
  }
  VellAttribute *findAttribute(VellDomain *domain, AttributeOrder &order, size_t position) {
    if (position < order.size() && sameText(order[position].name, text)) {
      return order[position].attribute;
    }
    VellAttribute *attribute = domain->findAttribute(text.c_str());
    if (attribute) {
      if (position >= order.size()) order.resize(position + 1, KnownAttribute{{}, nullptr});
      order[position] = KnownAttribute{text, attribute};
    }
    return attribute;
  }

  // An object cast to a slot's type: for one dynamic type the cast always
  // moves the pointer by the same amount, so each pair of types goes
  // through the type registry once (the registry's walk of the class graph
  // was a large part of storing every object read).
  struct KnownCast {
    VellTypePtr *from = nullptr;
    VellTypePtr *to = nullptr;
    std::ptrdiff_t offset = 0;
  };
  KnownCast casts[64];

  void *cast(VellObject *object, VellTypePtr *to) {
    VellTypePtr *from = object->typePtr();
    const uintptr_t key =
        reinterpret_cast<uintptr_t>(from) ^ (reinterpret_cast<uintptr_t>(to) >> 3);
    KnownCast &known = casts[(key ^ (key >> 9)) & 63];
    char *start = reinterpret_cast<char *>(object);
    if (from && known.from == from && known.to == to) return start + known.offset;
    void *done = castObject(object, to);
    // A class with conversion hooks may answer differently per object, and a
    // refused cast must warn every time.
    VellType *own = from ? resolveTypePtr(from) : nullptr;
    if (done && own && own->conversionHooks().empty()) {
      known = KnownCast{from, to, static_cast<char *>(done) - start};
    }
    return done;
  }

  // Finds the entry under the key, or adds one if make is set. root refers to the member itself
  // because insert() answers the new root, which has to be stored back. Instance numbers and
  // handles need separate trees, since <#5> and a handle of value 5 are unrelated.
  vell_ioref *reference(bool byHandle, uint32_t key, bool make) {
    VellAvlTreeEntry *&root = byHandle ? handles : instances;
    if (root) {
      if (VellAvlTreeEntry *found = root->find(key)) return static_cast<vell_ioref *>(found);
    }
    if (!make) return nullptr;
    owned.push_back({std::make_unique<vell_ioref>(static_cast<int32_t>(key)), byHandle});
    root = VellAvlTreeEntry::insert(root, owned.back().entry.get());
    return owned.back().entry.get();
  }

  // Skips white space and comments; answers the first other character.
  int skipSpace() {
    for (;;) {
      // Most of a file is indentation: the run of white space in the block
      // is passed over in one loop, its newlines counted at the end.
      const char *p = pos;
      int lines = 0;
      for (; p < end; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (!isSpaceByte(b)) break;
        lines += b == '\n';
      }
      pos = p;
      if (lines) trace.setLine(trace.line() + lines);
      int c = get();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
      if (c != '/') return c;
      if (peek() != '*') return c;
      get();
      // A star takes the character after it: "*/" ends the comment unless
      // that star was itself taken by the star before it.
      for (;;) {
        int d = get();
        if (d == EOF) return EOF;
        if (d != '*') continue;
        int e = get();
        if (e == EOF) return EOF;
        if (e == '/') break;
      }
    }
  }

  // A one-character token's text, without the general assignment's cost.
  void setText(char c) {
    text.clear();
    text += c;
  }

  // Gives the parser a token that fits no rule of the grammar. Nothing is reported here; whoever
  // asked for another token decides whether to skip or to abandon the file.
  Tok error(std::string bad) {
    text = std::move(bad);
    return kind = Tok::kError;
  }

  // Digits into `value` (at most INT32_MAX); false when none or too large.
  bool digits(int &c, int64_t &value, std::string &seen) {
    // Consumes the whole run even when it is too large, and leaves c at the first character that
    // is not a digit. Clamping at each step keeps value * 10 far inside int64_t however many
    // digits follow: 2147483648 becomes 2147483647 and the answer is false.
    if (!isDigit(c)) return false;
    value = 0;
    bool big = false;
    while (isDigit(c)) {
      seen += char(c);
      value = value * 10 + (c - '0');
      if (value > std::numeric_limits<int32_t>::max()) {
        big = true;
        value = std::numeric_limits<int32_t>::max();
      }
      c = get();
    }
    return !big;
  }

  void spaces(int &c) {
    while (c == ' ' || c == '\t') c = get();
  }

  Tok reference() {
    // The token's text is built in place; an error builds its own text
    // from it before replacing it.
    std::string &seen = text;
    seen.clear();
    int c = get();
    spaces(c);
    int64_t block = 0;
    int64_t index = 0;
    if (c == '#') {
      seen += '#';
      c = get();
      if (!digits(c, integer, seen)) {
        unget(c);
        return error("<" + seen);
      }
      spaces(c);
      if (c != '>') {
        unget(c);
        return error("<" + seen);
      }
      return kind = Tok::kInstanceRef;
    }
    bool named = false;
    if (c == '"') {
      named = true;
      designName.clear();
      for (c = get(); c != '"'; c = get()) {
        if (c == EOF) return error("<\"" + designName);
        designName += char(c);
      }
      seen = "\"" + designName + "\"";
      c = get();
      spaces(c);
      if (c == '>') return kind = Tok::kDesignRef;
      seen += ' ';
    }
    if (!digits(c, block, seen)) {
      unget(c);
      return error("<" + seen);
    }
    spaces(c);
    if (c != '-') {
      unget(c);
      return error("<" + seen);
    }
    seen += '-';
    c = get();
    spaces(c);
    if (!digits(c, index, seen)) {
      unget(c);
      return error("<" + seen);
    }
    spaces(c);
    if (c != '>') {
      unget(c);
      return error("<" + seen);
    }
    // The reserved block of the all-zero key has base 0 (type-id OIDs of the
    // built-in schema lie in it), so only a local number that is not bound,
    // or the handle 0 itself, is bad.
    handle = isBound(block) ? context->handle(int(block), uint32_t(index)) : 0;
    if (!handle) {
      VELL.error("Bad Object Identifier.");
      abandonFile(*context);
    }
    if (named && !designName.empty()) return kind = Tok::kExternalRef;
    return kind = Tok::kBlockRef;
  }

  // The digits of a real as strtod is given them: the token without what
  // follows the exponent; kept between tokens for its capacity.
  std::string realText;

  // An unsigned integer that ends inside the block, by far the most common
  // number, read where it lies; kEnd leaves the token to number().
  // What follows it decides: a point, an exponent or an "x" make it
  // something else.
  Tok plainInteger(int c) {
    const char *start = pos - 1;  // c, which get() has just taken
    const char *p = pos;
    while (p < end && isDigit(*p)) ++p;
    if (!isDigit(c) || p == end || *p == '.' || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') {
      return Tok::kEnd;
    }
    text.assign(start, size_t(p - start));
    pos = p;
    // A leading zero followed by digits is octal.
    const int base = p - start > 1 && *start == '0' ? 8 : 10;
    int64_t parsed = 0;
    auto result = std::from_chars(start, p, parsed, base);
    if (result.ec != std::errc() || result.ptr != p ||
        parsed > std::numeric_limits<int32_t>::max()) {
      return error(text);
    }
    integer = parsed;
    return kind = Tok::kInteger;
  }

  Tok number(int c) {
    if (isDigit(c)) {
      Tok quick = plainInteger(c);
      if (quick != Tok::kEnd) return quick;
    }
    // Built in place as the token's text; an error builds its own text from
    // it before replacing it.
    std::string &seen = text;
    seen.clear();
    if (c == '+' || c == '-') {
      seen += char(c);
      c = get();
    }
    if (c == '0' && seen.empty() && (peek() == 'x' || peek() == 'X')) {
      seen += char(c);
      seen += char(get());
      c = get();
      if (!isHexDigit(c)) {
        unget(c);
        return error(seen);
      }
      while (isHexDigit(c)) {
        seen += char(c);
        c = get();
      }
      unget(c);
      return kind = Tok::kHex;
    }
    size_t start = seen.size();
    while (isDigit(c)) {
      seen += char(c);
      c = get();
    }
    bool isReal = false;
    std::string &value = realText;
    if (c == '.' || c == 'e' || c == 'E') value = seen;
    if (c == '.') {
      isReal = true;
      seen += '.';
      value += '.';
      for (c = get(); isDigit(c); c = get()) {
        seen += char(c);
        value += char(c);
      }
    }
    if (c == 'e' || c == 'E') {
      isReal = true;
      seen += char(c);
      size_t exponent = value.size();
      value += 'e';
      c = get();
      if (c == '+' || c == '-') {
        seen += char(c);
        value += char(c);
        c = get();
      }
      bool any = false;
      for (; isDigit(c); c = get()) {
        seen += char(c);
        value += char(c);
        any = true;
      }
      if (!any) value.resize(exponent);
      if (c == '.') {
        seen += '.';
        for (c = get(); isDigit(c); c = get()) seen += char(c);
      }
    }
    unget(c);
    if (isReal) {
      // from_chars rounds as strtod does; what it does not take whole (out
      // of range, which strtod answers with the infinity or zero of its
      // sign) goes to strtod, whose "C" locale keeps the point a point.
      const char *first = value.data() + (value[0] == '+' ? 1 : 0);
      const char *last = value.data() + value.size();
      double parsed = 0;
      auto quick = std::from_chars(first, last, parsed, std::chars_format::general);
      if (quick.ec == std::errc() && quick.ptr == last) {
        real = parsed;
        return kind = Tok::kReal;
      }
      static locale_t plain = newlocale(LC_ALL_MASK, "C", nullptr);
      char *end = nullptr;
      parsed = plain ? strtod_l(value.c_str(), &end, plain) : 0.0;
      if (!plain || end == value.c_str()) return error(seen);
      real = parsed;
      return kind = Tok::kReal;
    }
    // A leading zero followed by digits is octal.
    const char *body = seen.data() + start;
    const char *bodyEnd = seen.data() + seen.size();
    int base = bodyEnd - body > 1 && body[0] == '0' ? 8 : 10;
    int64_t parsed = 0;
    auto result = std::from_chars(body, bodyEnd, parsed, base);
    if (result.ec != std::errc() || result.ptr != bodyEnd) return error(seen);
    if (seen[0] == '-') parsed = -parsed;
    if (parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max()) {
      return error(seen);
    }
    integer = parsed;
    return kind = Tok::kInteger;
  }

  // Reads up to the closing quote; the opening one is already taken. A raw newline is kept as part
  // of the text. The escapes are those of vellTextQuote, and a backslash before a character
  // without a meaning of its own, such as a quote or another backslash, gives that character.
  Tok string() {
    text.clear();
    for (;;) {
      int c = get();
      if (c == EOF) return error("\"" + text);
      if (c == '"') return kind = Tok::kString;
      if (c != '\\') {
        text += char(c);
        continue;
      }
      c = get();
      switch (c) {
        case EOF:
          return error("\"" + text);
        case 'b':
          text += '\b';
          break;
        case 't':
          text += '\t';
          break;
        case 'n':
          text += '\n';
          break;
        case 'v':
          text += '\v';
          break;
        case 'f':
          text += '\f';
          break;
        default:
          // Takes up to three octal digits: \101 gives (1 * 8 + 0) * 8 + 1 = 65. When the run ends
          // early the character behind it is put back, so \7A is byte 7 followed by A. Three
          // digits can reach 511, hence the mask.
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int n = 1; n < 3; ++n) {
              int d = get();
              if (d < '0' || d > '7') {
                unget(d);
                break;
              }
              value = value * 8 + (d - '0');
            }
            text += char(value & 0xff);
          } else {
            text += char(c);
          }
      }
    }
  }

  Tok next() {
    int c = skipSpace();
    switch (c) {
      case EOF:
        text.clear();
        return kind = Tok::kEnd;
      case '(':
        if (depth >= kMaxReadNesting) return error("(");
        ++depth;
        setText('(');
        return kind = Tok::kOpen;
      case ')':
        --depth;
        setText(')');
        return kind = Tok::kClose;
      case ':':
        setText(':');
        return kind = Tok::kColon;
      case '=':
        setText('=');
        return kind = Tok::kEqual;
      case '$':
        setText('$');
        return kind = Tok::kDollar;
      case '"':
        return string();
      case '<':
        return reference();
      default:
        break;
    }
    if (isDigit(c)) return number(c);
    if (c == '+' || c == '-') {
      if (isDigit(peek())) return number(c);
      return error(std::string(1, char(c)));
    }
    if (isAlpha(c) || c == '_') {
      // The run is taken from the block where it lies; a newline never
      // belongs to an identifier, so the line count needs no help here.
      text.clear();
      const char *start = pos - 1;  // c, which get() has just taken
      for (;;) {
        while (pos < end && isWordByte(static_cast<unsigned char>(*pos))) ++pos;
        if (pos < end) break;
        text.append(start, size_t(pos - start));
        bool more = refill();
        start = pos;
        if (!more) break;
      }
      text.append(start, size_t(pos - start));
      if (text[0] == 'V') {
        if (text == "VELL_OIDS") return kind = Tok::kOids;
        if (text == "VELL_DESIGN") return kind = Tok::kDesign;
      } else if (text[0] == 'S' && text == "STEP_OBJECTS") {
        return kind = Tok::kObjects;
      }
      return kind = Tok::kIdent;
    }
    return error(std::string(1, char(c)));
  }

  // Reads tokens until the nesting depth is back at `level` (or the end).
  void skipTo(int level) {
    while (depth > level && kind != Tok::kEnd) next();
  }
  // Skips the rest of a value whose first token is the current one.
  void skipValue() {
    // A value of a single token is already consumed as the current one. For a parenthesised value,
    // depth - 1 is the level before it opened, so records nested in it are passed over too.
    if (kind == Tok::kOpen) skipTo(depth - 1);
  }
};

namespace {

// The object at an object-valued place, seen as its VellObject part.
VellObject *objectAt(void *place, VellAttribute *attribute) {
  // The slot holds the pointer as the slot type, whose address can differ from that of the
  // VellObject part, hence the way through castToObject. The unresolved marker is no object and
  // comes back as it is, so callers must test for it before using the result.
  void *raw = place ? *static_cast<void **>(place) : nullptr;
  if (!raw || vellIsUnresolved(raw)) return static_cast<VellObject *>(raw);
  VellTypePtr *slot = attribute ? attribute->slotType() : nullptr;
  VellType *type = slot ? resolveTypePtr(slot) : nullptr;
  return type ? type->castToObject(raw) : static_cast<VellObject *>(raw);
}

// Stores the object into the place as the attribute's slot type; false
// when it cannot be cast.
bool storeObject(IOVell::Reader &r, void *place, VellAttribute *attribute, VellObject *object) {
  if (!place) return false;
  void *cast = object;
  if (object && attribute && attribute->slotType()) {
    cast = r.cast(object, attribute->slotType());
    if (!cast) return false;
  }
  std::memcpy(place, &cast, sizeof cast);
  return true;
}

const char *nameOf(VellDomain *domain) { return domain && domain->name() ? domain->name() : ""; }

// Tells which attributes may have their objects written out in full inside the design section;
// objects of other attributes appear there as handles.
bool isDesignValued(VellAttribute *attribute) {
  VellDomain *domain = attribute ? attribute->domain() : nullptr;
  return domain && (domain->isaNamed("VellDesign") || domain->isaNamed("ListOfVellDesign"));
}

// Room for the value of any simple kind when an object has no slot for it.
union Scratch {
  double d;
  void *p;
  unsigned char bytes[32];
};

const char *attributeName(VellAttribute *attribute) {
  return attribute && attribute->name() ? attribute->name() : "";
}

// General format with the given number of significant digits, like %g but with a decimal point in
// any locale. 2.0 comes out as 2, which the lexer returns as an integer token. The 64 bytes are
// ample for the 7 and 15 digits asked for here, so the error code is not looked at.
template <class T>
std::string formatNumber(T value, int precision) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return std::string(buffer, result.ptr);
}

// The longest value, -2147483648, takes 11 of the 16 bytes. to_chars writes no terminator, so the
// length comes from result.ptr.
std::string formatInt(int32_t value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Null as long as no hook is set, which callers have to allow for.
VellDesign *builtinSchemaDesign() {
  const VellDesignHooks &hooks = VellDesign::hooks();
  return hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
}

}  // namespace

// Null becomes a bare $ and an empty text becomes two quotes, so readString can tell them apart
// again. Bytes are taken as unsigned, so that those from 128 up go out as positive octal numbers
// such as \377.
std::string vellTextQuote(const char *text) {
  if (!text) return "$";
  std::string out = "\"";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    unsigned char c = *p;
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\v':
        out += "\\v";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    if (c < 32 || c >= 127) {
      char digits[4];
      // Padded to three digits only where a digit follows, which would
      // otherwise be read as part of the escape.
      if (isDigit(p[1])) {
        // Byte 7 before the digit 1 gives \0071; unpadded it would be \71, which string() reads as
        // the single byte 57. Before a letter \7 is enough.
        std::snprintf(digits, sizeof digits, "%03o", unsigned(c));
      } else {
        std::snprintf(digits, sizeof digits, "%o", unsigned(c));
      }
      out += '\\';
      out += digits;
      continue;
    }
    out += char(c);
  }
  out += '"';
  return out;
}

// ---- The handler ----

// Made on first use and never deleted: registries and designs keep
// pointers to it for the whole process.
IOVell *IOVell::instance() {
  static IOVell *handler = new IOVell();
  return handler;
}

IOVell::IOVell() {
  setKindHandlers(kVellBoolean, static_cast<IOEntry>(&IOVell::readLogical),
                  static_cast<IOEntry>(&IOVell::writeLogical));
  setKindHandlers(kVellLogical, static_cast<IOEntry>(&IOVell::readLogical),
                  static_cast<IOEntry>(&IOVell::writeLogical));
  setKindHandlers(kVellInt, static_cast<IOEntry>(&IOVell::readInt),
                  static_cast<IOEntry>(&IOVell::writeInt));
  setKindHandlers(kVellFloat, static_cast<IOEntry>(&IOVell::readFloat),
                  static_cast<IOEntry>(&IOVell::writeFloat));
  setKindHandlers(kVellDouble, static_cast<IOEntry>(&IOVell::readDouble),
                  static_cast<IOEntry>(&IOVell::writeDouble));
  setKindHandlers(kVellString, static_cast<IOEntry>(&IOVell::readString),
                  static_cast<IOEntry>(&IOVell::writeString));
  setKindHandlers(kVellOid, static_cast<IOEntry>(&IOVell::readOid),
                  static_cast<IOEntry>(&IOVell::writeOid));
  for (int kind = kVellEntity; kind <= kVellObjectKind; ++kind) {
    setKindHandlers(kind, static_cast<IOEntry>(&IOVell::readObjectValue),
                    static_cast<IOEntry>(&IOVell::writeObjectValue));
  }
}

void IOVell::fail(IOFileContext &context, const char *format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  VELL.error("%s", text);
  abandonFile(context);
}

// ---- Writing ----

namespace {

// Raises the writer's depth for one scope.
class DepthScope {
 public:
  // The destructor also runs when IOAbandon passes through, so depth_ matches the nesting on each
  // way out.
  explicit DepthScope(int &depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }

 private:
  int &depth_;
};

}  // namespace

void IOVell::put(IOFileContext &context, const char *text, size_t length) {
  if (length && std::fwrite(text, 1, length, context.file()) != length) abandonFile(context);
}

void IOVell::putIndented(IOFileContext &context, const char *name) {
  std::string line = "\n";
  line.append(size_t(depth_ < 0 ? 0 : depth_ > 255 ? 255 : depth_), '\t');
  if (name) {
    line += name;
    line += ": ";
  }
  put(context, line);
}

void IOVell::writeHandle(IOFileContext &context, uint32_t handle, const char *designName) {
  if (!handle) {
    put(context, designName ? "<\"" + std::string(designName) + "\">" : std::string("$"));
    return;
  }
  OIDBlock *block = vellOidIndex()->blockOf(handle);
  if (!block || block->pass != pass()) fail(context, "Corrupted Object Identifier");
  std::string text = "<";
  if (designName) {
    text += '"';
    text += designName;
    text += "\" ";
  }
  text += formatInt(int32_t(block->saveBase / kOidBlockSize));
  text += '-';
  text += formatInt(int32_t(oidIndexOf(handle)));
  text += '>';
  put(context, text);
}

void IOVell::startPass(VellDesign *design) {
  uint16_t generation = traversalGeneration();
  setPass(generation);
  OIDHash *index = vellOidIndex();
  // The generation wraps after 65535 traversals: marks and stamps left from
  // that long ago must not count as made in this pass.
  for (int n = 0; n < index->blockCount(); ++n) {
    OIDBlock *block = index->blockOf(uint32_t(n) * kOidBlockSize);
    if (block && block->pass == generation) block->pass = 0;
  }
  if (design) {
    if (design->visitMark() == generation) design->setVisitMark(0);
    VellCursor cursor;
    cursor.traverse(design);
    cursor.sectionKind(0);
    while (VellObject *object = cursor.next()) {
      if (object->visitMark() == generation) object->setVisitMark(0);
    }
  }
  index->numberBlocks(design, generation);
}

bool IOVell::write(FILE *file, VellDesign *design) {
  if (!file || !design) return false;
  OIDHash *index = vellOidIndex();
  index->assignOids(design);
  VellErrorFileTrace trace;
  trace.setFileName(design->name());
  VellTraceScope scope(&trace);
  VellTraversalGuard traversal;
  if (!traversal.started()) return false;
  IOFileContext context(file, design);
  VellDesign *outerWriting = writing_;
  bool outerSection = inDesignSection_;
  int outerDepth = depth_;
  writing_ = design;
  depth_ = 0;
  bool written = false;
  try {
    startPass(design);
    put(context, std::string("Format = \"") + kFormatTag + "\"\n");
    put(context, "\nVELL_OIDS (\n");
    for (int n = 0; n < index->blockCount(); ++n) {
      OIDBlock *block = index->blockOf(uint32_t(n) * kOidBlockSize);
      if (!block || block->pass != pass()) continue;
      char key[kOidTextSize];
      OIDHash::prefixToText(block, key);
      put(context,
          "\t(" + formatInt(int32_t(block->saveBase / kOidBlockSize)) + " = " + key + ")\n");
    }
    put(context, ")\n");

    // The design section.
    VellDomain *domain = design->domain();
    if (domain && domain->design() == design && design != builtinSchemaDesign()) {
      fail(context, "Design \"%s\" contains its own domain.", design->name() ? design->name() : "");
    }
    design->setVisitMark(pass());
    {
      DepthScope level(depth_);
      inDesignSection_ = true;
      put(context, std::string("\nVELL_DESIGN (") + nameOf(domain));
      writeBody(context, design, domain);
      inDesignSection_ = false;
      put(context, "\n)\n");
    }

    // The object section.
    {
      DepthScope level(depth_);
      put(context, "\nSTEP_OBJECTS (\n");
      if (domain) {
        for (VellAttribute *attribute : domain->allAttributes()) {
          if (attribute->domainNodeType() <= kVellMismatch) continue;
          if (design->isExternalRef(attribute, 0)) continue;
          void *slot = attribute->slotAddress(design);
          VellObject *value = objectAt(slot, attribute);
          if (!value || vellIsUnresolved(value) || value->design() != design ||
              value->visitMark() == pass()) {
            continue;
          }
          put(context, "\t");
          writeValueObject(context, value, nullptr);
          put(context, "\n");
        }
      }
      // The data sections: header and system objects come out where they
      // are reached, and a reader makes its own header objects.
      VellCursor cursor;
      cursor.traverse(design);
      while (VellObject *object = cursor.nextUnvisited()) {
        put(context, "\t");
        writeValueObject(context, object, nullptr);
        put(context, "\n");
      }
      put(context, "\n)\n");
    }
    written = std::fflush(file) == 0 && !std::ferror(file);
  } catch (const IOAbandon &) {
    written = false;
  }
  writing_ = outerWriting;
  inDesignSection_ = outerSection;
  depth_ = outerDepth;
  return written;
}

void IOVell::writeObject(FILE *file, VellObject *object) {
  if (!file) return;
  VellDesign *design = object && !vellIsUnresolved(object) ? object->design() : nullptr;
  VellTraversalGuard traversal;
  if (!traversal.started()) return;
  IOFileContext context(file, design);
  VellDesign *outerWriting = writing_;
  bool outerSection = inDesignSection_;
  int outerDepth = depth_;
  writing_ = design;
  inDesignSection_ = false;
  depth_ = 0;
  try {
    startPass(design);
    put(context, "\n");
    writeValueObject(context, vellIsUnresolved(object) ? nullptr : object, nullptr);
    put(context, "\n\n");
    std::fflush(file);
  } catch (const IOAbandon &) {
  }
  writing_ = outerWriting;
  inDesignSection_ = outerSection;
  depth_ = outerDepth;
}

void IOVell::writeBody(IOFileContext &context, VellObject *object, VellDomain *domain) {
  if (!domain) return;
  int node = domain == object->domain() ? domain->nodeType() : kVellEntity;
  if (VellDesign::isDesign(object)) node = kVellEntity;
  switch (node) {
    case kVellEntity:
      for (VellAttribute *attribute : domain->allAttributes()) {
        putIndented(context, attributeName(attribute));
        Scratch none{};
        void *slot = attribute->slotAddress(object);
        writeValue(attribute->nodeType(), context, slot ? slot : &none, attribute, object, 0);
      }
      break;
    case kVellSelect: {
      auto *select = dynamic_cast<VellUnion *>(object);
      VellAttribute *member = select ? select->selected() : nullptr;
      if (!member) break;
      putIndented(context, attributeName(member));
      writeValue(member->nodeType(), context, select->value(), member, object, 0);
      break;
    }
    case kVellAggregateKind: {
      auto *aggregate = dynamic_cast<VellAggregate *>(object);
      VellAttribute *element = aggregate ? aggregate->elementAttribute() : nullptr;
      if (!element) break;
      uint32_t count = aggregate->count();
      for (uint32_t i = 0; i < count; ++i) {
        putIndented(context, nullptr);
        void *slot = aggregate->slotAddress(element, i);
        writeValue(element->nodeType(), context, slot, element, object, int(i));
      }
      break;
    }
    case kVellObjectKind:
      break;
    default:
      fail(context, "unexpected object type while writing");
  }
}

void IOVell::writeRecord(IOFileContext &context, VellObject *object) {
  object->setVisitMark(pass());
  put(context, "(");
  writeHandle(context, object->oid(), nullptr);
  VellDomain *domain = object->domain();
  auto *domainObject = static_cast<VellObject *>(domain);
  if (domain && domainObject->design() == writing_ && domainObject->visitMark() != pass()) {
    writeValueObject(context, domainObject, nullptr);
  } else {
    put(context, std::string(" ") + nameOf(domain));
  }
  writeBody(context, object, domain);
  put(context, ")");
}

void IOVell::writeValueObject(IOFileContext &context, VellObject *object,
                              VellAttribute *attribute) {
  DepthScope level(depth_);
  if (!object) {
    put(context, "$");
    return;
  }
  VellDesign *home = object->design();
  if (!home || home->isDeleted()) {
    if (VellDesign::isDesign(object)) {
      auto *design = dynamic_cast<VellDesign *>(object);
      put(context, std::string("<\"") + (design && design->name() ? design->name() : "") + "\">");
      return;
    }
    VELL.warning("Nonpersistant or deleted object found, written as NULL");
    put(context, "$");
    return;
  }
  if (home != writing_) {
    writeHandle(context, vellOidIndex()->ensureOid(object), home->name() ? home->name() : "");
    return;
  }
  // Past the nesting limit a data object is only referred to: the walk
  // over the data sections writes it later as a record of its own.
  bool tooDeep = depth_ > kMaxWriteNesting && object->section() &&
                 object->section()->kind() == VellDesignSection::kData;
  if (object->visitMark() == pass() || (inDesignSection_ && !isDesignValued(attribute)) ||
      tooDeep) {
    writeHandle(context, object->oid(), nullptr);
    return;
  }
  writeRecord(context, object);
}

void IOVell::writeObjectValue(IOFileContext &context, void *place, VellAttribute *attribute,
                              VellObject *owner, int index) {
  void *raw = place ? *static_cast<void **>(place) : nullptr;
  if (vellIsUnresolved(raw)) {
    VellExternal *record = owner ? owner->findExternal(attribute, uint32_t(index)) : nullptr;
    if (!record) fail(context, "No reference found");
    writeHandle(context, record->targetOid(), record->designName() ? record->designName() : "");
    return;
  }
  writeValueObject(context, objectAt(place, attribute), attribute);
}

void IOVell::writeLogical(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  char value = *static_cast<char *>(place);
  put(context, value == 0 ? "FALSE" : value == 1 ? "TRUE" : "UNKNOWN");
}

void IOVell::writeInt(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  int32_t value;
  std::memcpy(&value, place, sizeof value);
  put(context, formatInt(value));
}

void IOVell::writeFloat(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  float value;
  std::memcpy(&value, place, sizeof value);
  put(context, formatNumber(double(value), 7));
}

void IOVell::writeDouble(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  double value;
  std::memcpy(&value, place, sizeof value);
  put(context, formatNumber(value, 15));
}

void IOVell::writeString(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  const char *text;
  std::memcpy(&text, place, sizeof text);
  put(context, vellTextQuote(text));
}

void IOVell::writeOid(IOFileContext &context, void *place, VellAttribute *, VellObject *, int) {
  uint32_t handle;
  std::memcpy(&handle, place, sizeof handle);
  writeHandle(context, handle, nullptr);
}

// ---- Reading ----

VellDesign *IOVell::read(FILE *file, VellRepository *repository, const char *name) {
  if (!file) return nullptr;
  Reader reader;
  reader.file = file;
  reader.fileName = name ? name : "";
  reader.trace.setFileName(reader.fileName.c_str());
  reader.trace.setLine(2);
  IOFileContext context(file, repository, builtinSchemaDesign());
  reader.context = &context;
  Reader *outer = reader_;
  reader_ = &reader;
  VellDesign *design = nullptr;
  {
    VellTraceScope scope(&reader.trace);
    try {
      readDesignFile(context, name);
      design = context.design();
    } catch (const IOAbandon &) {
      design = nullptr;
    }
  }
  reader.putBack();
  // Places that wait for instances that never came keep their value; the
  // handles reserved for them leave the index.
  VellDesign *made = context.design();
  for (auto &owned : reader.owned) {
    vell_ioref *entry = owned.entry.get();
    if (entry->isResolved()) continue;
    if (owned.byHandle && made) {
      uint32_t handle = entry->key();
      if (vellIsUnresolved(vellOidIndex()->findObject(handle, made))) {
        vellOidIndex()->unregisterObject(handle, made);
      }
    }
    entry->resolve(nullptr);
  }
  reader_ = outer;
  if (made && made != builtinSchemaDesign()) made->endReading();
  return design;
}

void IOVell::readDesignFile(IOFileContext &context, const char *name) {
  Reader &r = *reader_;
  if (r.next() != Tok::kOids) fail(context, "\"VELL_OIDS\" keyword missing.");
  if (r.next() != Tok::kOpen) fail(context, "Opening paren missing.");
  int level = r.depth - 1;
  for (;;) {
    r.next();
    if (r.kind == Tok::kClose && r.depth == level) break;
    if (r.kind == Tok::kEnd) fail(context, "Closing paren missing.");
    if (r.kind != Tok::kOpen) {
      VELL.error("Bad oid definition.");
      continue;
    }
    int entryLevel = r.depth - 1;
    bool good = r.next() == Tok::kInteger && r.integer >= 0 && r.integer < kMaxLocalBlocks;
    int64_t number = r.integer;
    good = good && r.next() == Tok::kEqual && r.next() == Tok::kHex;
    if (good && !context.addOidBlock(int(number), r.text.c_str())) good = false;
    if (good) r.bindBlock(number);
    if (!good) {
      VELL.error("Bad oid definition.");
      r.skipTo(entryLevel);
      continue;
    }
    if (r.next() != Tok::kClose) {
      VELL.error("Closing paren missing.");
      r.skipTo(entryLevel);
    }
  }

  if (r.next() != Tok::kDesign) fail(context, "\"VELL_DESIGN\" keyword missing.");
  if (r.next() != Tok::kOpen) fail(context, "Opening paren missing.");
  if (r.next() != Tok::kIdent) fail(context, "Design domain missing.");
  VellDesign *builtin = builtinSchemaDesign();
  VellDomain *domain = builtin ? builtin->findDomain(r.text.c_str()) : nullptr;
  if (!domain) {
    VellType *type = VellTypeRegistry::global().findTypeNoCase(r.text.c_str());
    domain = type ? type->findDomain() : nullptr;
  }
  if (!domain) fail(context, "Domain \"%s\" not found.", r.text.c_str());
  if (!domain->isaNamed("VellDesign")) {
    fail(context, "Domain \"%s\" is not a type of VellDesign.", r.text.c_str());
  }
  VellObject *made = createObjectForRead(context, domain, 0, 0);
  auto *design = dynamic_cast<VellDesign *>(made);
  if (!design) fail(context, "Domain \"%s\" is not a type of VellDesign.", r.text.c_str());
  design->setName(name);
  context.setDesign(design);
  design->beginReading();
  readAttributes(context, design, domain);
  // The name the design is read under is its name, whatever the file says.
  if (name && *name && (!design->name() || std::strcmp(design->name(), name) != 0)) {
    design->setName(name);
  }

  if (r.next() != Tok::kObjects) fail(context, "\"STEP_OBJECTS\" keyword missing.");
  if (r.next() != Tok::kOpen) fail(context, "Opening paren missing.");
  for (;;) {
    r.next();
    if (r.kind == Tok::kClose) break;
    if (r.kind == Tok::kEnd) fail(context, "Closing parenthesis not found.");
    if (r.kind != Tok::kOpen) fail(context, "Must be an object definition.");
    readRecord(context, nullptr, nullptr, nullptr, 0);
  }
}

void IOVell::readAttributes(IOFileContext &context, VellObject *object, VellDomain *domain) {
  Reader &r = *reader_;
  int level = r.depth - 1;
  Reader::AttributeOrder *order = domain ? &r.attributeOrder(domain) : nullptr;
  for (size_t position = 0;; ++position) {
    r.next();
    if (r.kind == Tok::kClose || r.kind == Tok::kEnd) return;
    VellAttribute *attribute =
        r.kind == Tok::kIdent && domain ? r.findAttribute(domain, *order, position) : nullptr;
    if (attribute) {
      if (r.next() != Tok::kColon) {
        VELL.message("Separating colon missing.");
        r.skipTo(level);
        return;
      }
      r.next();
      Scratch none{};
      void *slot = attribute->slotAddress(object);
      readValue(attribute->nodeType(), context, slot ? slot : &none, attribute, object, 0);
      continue;
    }
    VELL.message("\"%s\" is not an attribute in \"%s\", skipping value", r.text.c_str(),
                 nameOf(domain));
    if (r.next() == Tok::kColon) {
      r.next();
      r.skipValue();
      continue;
    }
    r.skipTo(level);
    return;
  }
}

void IOVell::readSelectBody(IOFileContext &context, VellObject *object, VellDomain *domain) {
  Reader &r = *reader_;
  auto *select = dynamic_cast<VellUnion *>(object);
  int level = r.depth - 1;
  for (;;) {
    r.next();
    if (r.kind == Tok::kClose || r.kind == Tok::kEnd) return;
    VellAttribute *member =
        r.kind == Tok::kIdent && domain ? domain->findAttribute(r.text.c_str()) : nullptr;
    if (member && select) {
      if (r.next() != Tok::kColon) {
        VELL.message("Separating colon missing.");
        r.skipTo(level);
        return;
      }
      r.next();
      select->selectType(nullptr);
      if (!select->selectType(member)) {
        r.skipValue();
        continue;
      }
      readValue(member->nodeType(), context, select->value(), member, object, 0);
      continue;
    }
    VELL.message("\"%s\" is not an attribute in \"%s\", skipping value", r.text.c_str(),
                 nameOf(domain));
    if (r.next() == Tok::kColon) {
      r.next();
      r.skipValue();
      continue;
    }
    r.skipTo(level);
    return;
  }
}

void IOVell::readAggregateBody(IOFileContext &context, VellObject *object) {
  Reader &r = *reader_;
  auto *aggregate = dynamic_cast<VellAggregate *>(object);
  VellAttribute *element = aggregate ? aggregate->elementAttribute() : nullptr;
  int level = r.depth - 1;
  uint32_t count = 0;
  for (;;) {
    r.next();
    if (r.kind == Tok::kClose || r.kind == Tok::kEnd) break;
    if (!element) {
      r.skipValue();
      continue;
    }
    void *slot = aggregate->putSlot(count);
    if (vellIsSharedNullSlot(slot)) {
      r.skipValue();
      r.skipTo(level);
      break;
    }
    readValue(element->nodeType(), context, slot, element, object, int(count));
    ++count;
  }
  if (aggregate && aggregate->count() != count) aggregate->size(count, -1);
}

void IOVell::readRecord(IOFileContext &context, void *place, VellAttribute *attribute,
                        VellObject *owner, int) {
  Reader &r = *reader_;
  int level = r.depth - 1;
  VellDesign *design = context.design();
  OIDHash *index = vellOidIndex();
  uint32_t oid = 0;
  vell_ioref *pending = nullptr;
  switch (r.next()) {
    case Tok::kBlockRef: {
      oid = r.handle;
      VellObject *there = index->findObject(oid, design);
      if (there && !vellIsUnresolved(there)) {
        VELL.message("Object <%s> already defined, skipping.", r.text.c_str());
        r.skipTo(level);
        return;
      }
      if (there) pending = r.reference(true, oid, true);
      break;
    }
    case Tok::kInstanceRef: {
      pending = r.reference(false, uint32_t(r.integer), true);
      if (pending->isResolved()) {
        VELL.message("Object <%s> already defined, skipping.", r.text.c_str());
        r.skipTo(level);
        return;
      }
      oid = index->nextOid(design);
      break;
    }
    case Tok::kExternalRef:
    case Tok::kDesignRef:
      VELL.message("OID <%s> is an external reference, skipping.", r.text.c_str());
      r.skipTo(level);
      return;
    default:
      fail(context, "Object identifier missing.");
  }
  if (r.next() != Tok::kIdent) fail(context, "Domain name missing.");
  VellDomain *domain = r.findDomain(design);
  if (!domain) fail(context, "Unknown domain \"%s\".", r.text.c_str());
  int node = domain->nodeType();
  if (node != kVellEntity && node != kVellSelect && node != kVellAggregateKind &&
      node != kVellObjectKind) {
    fail(context, "bad type");
  }
  VellObject *object = createObjectForRead(context, domain, oid, 0);
  if (pending) pending->resolve(object);
  storeObject(r, place, attribute, object);
  (void)owner;
  switch (node) {
    case kVellEntity:
      readAttributes(context, object, domain);
      break;
    case kVellSelect:
      if (auto *select = dynamic_cast<VellUnion *>(object)) select->selectType(nullptr);
      readSelectBody(context, object, domain);
      break;
    case kVellAggregateKind:
      readAggregateBody(context, object);
      break;
    default:
      if (r.next() != Tok::kClose) r.skipTo(level);
      break;
  }
}

void IOVell::readObjectValue(IOFileContext &context, void *place, VellAttribute *attribute,
                             VellObject *owner, int index) {
  Reader &r = *reader_;
  VellDesign *design = context.design();
  OIDHash *oids = vellOidIndex();
  switch (r.kind) {
    case Tok::kOpen:
      readRecord(context, place, attribute, owner, index);
      return;
    case Tok::kBlockRef: {
      VellObject *there = oids->findObject(r.handle, design);
      if (there && !vellIsUnresolved(there)) {
        storeObject(r, place, attribute, there);
        return;
      }
      vell_ioref *pending = r.reference(true, r.handle, true);
      if (!there) oids->registerObject(r.handle, design, vellUnresolvedMarker<VellObject>());
      pending->addPending(place, attribute, owner, uint32_t(index), 0);
      return;
    }
    case Tok::kInstanceRef: {
      vell_ioref *pending = r.reference(false, uint32_t(r.integer), true);
      if (pending->isResolved()) {
        storeObject(r, place, attribute, pending->object());
        return;
      }
      pending->addPending(place, attribute, owner, uint32_t(index), 0);
      return;
    }
    case Tok::kDesignRef:
      if (r.designName.empty()) {
        storeObject(r, place, attribute, design);
        return;
      }
      [[fallthrough]];
    case Tok::kExternalRef:
      if (!owner || !attribute) return;
      vellMarkUnresolved(place);
      owner->addExternal(new VellExternal(attribute, r.designName.c_str(),
                                          r.kind == Tok::kExternalRef ? r.handle : 0,
                                          uint32_t(index)));
      return;
    case Tok::kDollar:
      storeObject(r, place, attribute, nullptr);
      return;
    default:
      fail(context, "Expecting an object type");
  }
}

void IOVell::readLogical(IOFileContext &, void *place, VellAttribute *attribute, VellObject *,
                         int) {
  Reader &r = *reader_;
  char *value = static_cast<char *>(place);
  if (r.kind == Tok::kIdent) {
    if (strcasecmp(r.text.c_str(), "TRUE") == 0) {
      *value = 1;
    } else if (strcasecmp(r.text.c_str(), "FALSE") == 0) {
      *value = 0;
    } else if (strcasecmp(r.text.c_str(), "UNKNOWN") == 0) {
      *value = 2;
    } else {
      VELL.message("Unknown enum \"%s\" for boolean in attribute \"%s\".", r.text.c_str(),
                   attributeName(attribute));
    }
    return;
  }
  if (r.kind == Tok::kDollar || (r.kind == Tok::kInteger && (r.integer == 0 || r.integer == 1))) {
    *value = r.kind == Tok::kDollar ? 0 : char(r.integer);
    return;
  }
  VELL.message("Problems reading %s in attribute \"%s\".", "boolean", attributeName(attribute));
  *value = 0;
  r.skipValue();
}

void IOVell::readInt(IOFileContext &, void *place, VellAttribute *attribute, VellObject *, int) {
  Reader &r = *reader_;
  int32_t value = 0;
  if (r.kind == Tok::kInteger) {
    value = int32_t(r.integer);
  } else if (r.kind == Tok::kReal) {
    double t = std::trunc(r.real);
    if (std::isnan(t)) {
      value = 0;
    } else if (t >= 2147483647.0) {
      value = std::numeric_limits<int32_t>::max();
    } else if (t <= -2147483648.0) {
      value = std::numeric_limits<int32_t>::min();
    } else {
      value = int32_t(t);
    }
  } else if (r.kind != Tok::kDollar) {
    VELL.message("Problems reading %s in attribute \"%s\".", "integer", attributeName(attribute));
    r.skipValue();
  }
  std::memcpy(place, &value, sizeof value);
}

void IOVell::readFloat(IOFileContext &context, void *place, VellAttribute *attribute,
                       VellObject *owner, int index) {
  double value = 0;
  readDouble(context, &value, attribute, owner, index);
  float narrow = float(value);
  std::memcpy(place, &narrow, sizeof narrow);
}

void IOVell::readDouble(IOFileContext &, void *place, VellAttribute *attribute, VellObject *, int) {
  Reader &r = *reader_;
  double value = 0;
  if (r.kind == Tok::kReal) {
    value = r.real;
  } else if (r.kind == Tok::kInteger) {
    value = double(r.integer);
  } else if (r.kind != Tok::kDollar) {
    VELL.message("Problems reading %s in attribute \"%s\".", "real", attributeName(attribute));
    r.skipValue();
  }
  std::memcpy(place, &value, sizeof value);
}

void IOVell::readString(IOFileContext &context, void *place, VellAttribute *attribute, VellObject *,
                        int) {
  Reader &r = *reader_;
  const char *value = nullptr;
  if (r.kind == Tok::kString) {
    char *copy = allocateText(context, r.text.size());
    std::memcpy(copy, r.text.data(), r.text.size());
    copy[r.text.size()] = '\0';
    value = copy;
  } else if (r.kind != Tok::kDollar) {
    VELL.message("Problems reading %s in attribute \"%s\".", "string", attributeName(attribute));
    r.skipValue();
  }
  std::memcpy(place, &value, sizeof value);
}

void IOVell::readOid(IOFileContext &, void *place, VellAttribute *attribute, VellObject *, int) {
  Reader &r = *reader_;
  uint32_t value = 0;
  if (r.kind == Tok::kBlockRef || r.kind == Tok::kExternalRef) {
    value = r.handle;
  } else if (r.kind == Tok::kInstanceRef) {
    value = uint32_t(r.integer);
  } else if (r.kind != Tok::kDollar) {
    VELL.message("Problems reading %s in attribute \"%s\".", "OID", attributeName(attribute));
    r.skipValue();
  }
  std::memcpy(place, &value, sizeof value);
}
