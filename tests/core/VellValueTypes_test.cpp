#include "core/VellValueTypes.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellHash.h"
#include "tests/core/VellValueTestSupport.h"

namespace {

// Short aliases keep a matrix row on one line. The enumeration is unscoped, so its names convert
// to the plain int that Case, vellValueConverter and ValueRegistry::handle work with.
enum : int {
  D = kVellDoubleIndex,
  F = kVellFloatIndex,
  I = kVellIntIndex,
  By = kVellByteIndex,
  Sh = kVellShortIndex,
  L = kVellLongIndex,
  US = kVellUShortIndex,
  UI = kVellUIntIndex,
  UL = kVellULongIndex,
  C = kVellCharIndex,
  Bo = kVellBooleanIndex,
  Lo = kVellLogicalIndex,
  O = kVellOIDIndex,
  E = kVellEnumIndex,
  Bi = kVellBinaryIndex,
  S = kVellStringIndex,
};

// Recognised by address in Source::make, not by content, so a row that wants a null text must use
// this very constant.
const char *const kNullText = "<null>";

// A source value of type `from` made from its literal: numbers as written,
// bit strings in their text form, texts as they are (kNullText: null).
struct Source {
  // Aligned for the widest value, a double or a pointer, and zeroed so that the bytes behind a
  // narrower value are known.
  alignas(8) unsigned char raw[8] = {};
  BINARY bits;
  const char *text = nullptr;

  // The returned pointer leads into this object, so the Source must stay alive until the
  // conversion and the rendering of its result are finished. A text result may still point at the
  // source text.
  void *make(int from, const char *literal) {
    switch (from) {
      case D: {
        double v = std::strtod(literal, nullptr);
        std::memcpy(raw, &v, sizeof v);
        return raw;
      }
      case F: {
        float v = std::strtof(literal, nullptr);
        std::memcpy(raw, &v, sizeof v);
        return raw;
      }
      // A BINARY is an object with its own construction, so it gets a member instead of being
      // copied bytewise into `raw`.
      case Bi:
        bits.fromText(literal);
        return &bits;
      case S:
        text = literal == kNullText ? nullptr : literal;
        // A STR value is the pointer itself. The converter therefore receives the address of a
        // `const char *`, and a null text is a null pointer stored in `raw`, not a null argument.
        std::memcpy(raw, &text, sizeof text);
        return raw;
      default: {
        int64_t v = std::strtoll(literal, nullptr, 0);
        // Only the type's own width is copied from the front of the 64-bit number, which on a
        // little-endian machine is its low end. For example "-1" read as char leaves the single
        // byte 0xFF, and "4294967295" read as uint leaves four of them.
        std::memcpy(raw, &v, static_cast<size_t>(vellValueTypeInfo(from).size));
        return raw;
      }
    }
  }
};

// Gives the shortest text that reads back as the same double. A float is widened before it gets
// here, so 0.1f shows its real value, 0.10000000149011612, and a row can tell float precision from
// double precision.
std::string realText(double v) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// Copying the bytes out avoids reading an unsigned char area through a pointer of another type.
template <typename T>
T read(const void *area) {
  T v;
  std::memcpy(&v, area, sizeof v);
  return v;
}

// The converted value as the table writes it.
std::string render(int to, const void *area) {
  switch (to) {
    case D:
      return realText(read<double>(area));
    case F:
      return realText(read<float>(area));
    case I:
    case L:
    case E:
      return std::to_string(read<int32_t>(area));
    case UI:
    case UL:
    case O:
      return std::to_string(read<uint32_t>(area));
    case Sh:
      return std::to_string(read<int16_t>(area));
    case US:
      return std::to_string(read<uint16_t>(area));
    // Read as int8_t because the signedness of plain char depends on the platform. The byte 0xFF
    // must render as -1 here, whereas the same byte under By renders as 255.
    case C:
      return std::to_string(read<int8_t>(area));
    case By:
    case Bo:
    case Lo:
      return std::to_string(read<uint8_t>(area));
    // For this target the area is a live BINARY, not raw bytes, which matches how the matrix test
    // chooses its area.
    case Bi:
      return static_cast<const BINARY *>(area)->toText();
    // The quotes keep a null pointer apart from a text that happens to spell null.
    case S: {
      const char *text = read<const char *>(area);
      return text ? "'" + std::string(text) + "'" : "null";
    }
  }
  return "?";
}

// One row of the matrix. `expected` is written in render's form: plain decimal for numbers, quotes
// around texts, bare null for a null text.
struct Case {
  int from;
  const char *source;
  int to;
  const char *expected;  // "fails" when the converter answers null
};

// Every pair of source kind and target kind, with the rows the conversion
// rules single out: truncation and wrapping, text forms, the 32-bit limits,
// and inputs with no defined integer (NaN, infinities, out of range).
const Case kMatrix[] = {
    // double
    {D, "2.5", I, "2"},
    {D, "-2.5", I, "-2"},
    {D, "2.5", L, "2"},
    {D, "2.5", F, "2.5"},
    {D, "3", Bo, "3"},
    {D, "2.7", Lo, "2"},
    {D, "300", C, "44"},
    {D, "-1", C, "-1"},
    {D, "2.5", S, "'2.5'"},
    {D, "0.1", S, "'0.1'"},
    {D, "1e20", S, "'1E+20'"},
    {D, "1234567890123456789", S, "'1.23456789012346E+18'"},
    {D, "-inf", S, "'-INF'"},
    {D, "nan", S, "'NAN'"},
    {D, "1", O, "fails"},
    {D, "2.5", D, "2.5"},
    {D, "256", By, "0"},
    {D, "-1", By, "255"},
    {D, "70000", Sh, "4464"},
    {D, "-2.5", Sh, "-2"},
    {D, "-1", US, "65535"},
    {D, "-1", UI, "4294967295"},
    {D, "-1", UL, "4294967295"},
    {D, "4294967296", UI, "0"},
    {D, "1e10", UI, "1410065408"},
    {D, "1", Bi, "fails"},
    {D, "1", E, "fails"},
    {D, "2147483647.9", I, "2147483647"},
    {D, "-2147483648.9", I, "-2147483648"},
    {D, "nan", I, "-2147483648"},
    {D, "inf", I, "-2147483648"},
    {D, "3e9", I, "-2147483648"},
    {D, "nan", L, "0"},
    {D, "-3e9", L, "0"},
    {D, "nan", Bo, "3"},
    {D, "1e10", Lo, "3"},
    {D, "nan", C, "0"},
    {D, "nan", By, "0"},
    {D, "nan", Sh, "0"},
    {D, "-inf", US, "0"},
    {D, "1e19", UI, "0"},
    {D, "1e30", UL, "0"},
    // float
    {F, "2.5", I, "2"},
    {F, "0.1", F, "0.10000000149011612"},
    {F, "0.1", D, "0.10000000149011612"},
    {F, "0.1", S, "'0.1'"},
    {F, "16777217", S, "'1.677722E+07'"},
    {F, "3.5", Bo, "3"},
    {F, "-1", UI, "4294967295"},
    {F, "nan", I, "-2147483648"},
    {F, "1e30", By, "0"},
    {F, "1", O, "fails"},
    {F, "1", Bi, "fails"},
    // int and the other integers
    {I, "5", I, "5"},
    {I, "5", L, "5"},
    {I, "5", UL, "5"},
    {I, "-1", UI, "4294967295"},
    {I, "-1", F, "-1"},
    {I, "-1", D, "-1"},
    {I, "300", By, "44"},
    {I, "300", Bo, "44"},
    {I, "300", Lo, "44"},
    {I, "-1", C, "-1"},
    {I, "70000", Sh, "4464"},
    {I, "-1", US, "65535"},
    {I, "2147483647", S, "'2147483647'"},
    {I, "-2147483648", S, "'-2147483648'"},
    {I, "1", O, "fails"},
    {I, "1", Bi, "fails"},
    {I, "1", E, "fails"},
    {UI, "4294967295", S, "'4294967295'"},
    {UI, "4294967295", D, "4294967295"},
    {UI, "4294967295", F, "4294967296"},
    {UI, "4294967295", I, "-1"},
    {UL, "4294967295", S, "'4294967295'"},
    {L, "-7", S, "'-7'"},
    {Sh, "-2", I, "-2"},
    {Sh, "-2", UI, "4294967294"},
    {US, "65535", I, "65535"},
    {US, "65535", S, "'65535'"},
    {By, "255", I, "255"},
    {By, "255", C, "-1"},
    {C, "-1", I, "-1"},
    {C, "-1", UI, "4294967295"},
    {C, "-1", S, "'-1'"},
    {Bo, "1", S, "'1'"},
    {Bo, "1", D, "1"},
    {Lo, "2", I, "2"},
    // OID: like uint, but its own text form (none without the OID index)
    {O, "4096", UI, "4096"},
    {O, "4096", O, "4096"},
    {O, "4294967295", D, "4294967295"},
    {O, "4096", S, "fails"},
    {O, "4096", Bi, "fails"},
    // enumerations convert only through VellType::typecast
    {E, "1", I, "fails"},
    {E, "1", S, "fails"},
    // bit strings
    {Bi, "0AC1", S, "'0AC1'"},
    {Bi, "3B8", Bi, "3B8"},
    {Bi, "0FF", I, "fails"},
    // texts
    {S, "0x1A", I, "26"},
    {S, "012", I, "10"},
    {S, " 42", I, "42"},
    {S, "12abc", I, "12"},
    {S, "abc", I, "fails"},
    {S, "", I, "fails"},
    {S, kNullText, I, "fails"},
    {S, "4294967295", UI, "4294967295"},
    {S, "-1", UL, "4294967295"},
    {S, "2147483647", L, "2147483647"},
    {S, "-2147483648", I, "-2147483648"},
    {S, "300", By, "44"},
    {S, "-1", C, "-1"},
    {S, "70000", Sh, "4464"},
    {S, "0xFFFF", US, "65535"},
    {S, "2.5", D, "2.5"},
    {S, "2.5", F, "2.5"},
    {S, "1e3", D, "1000"},
    {S, "abc", D, "fails"},
    {S, "", D, "fails"},
    {S, kNullText, F, "fails"},
    {S, "yes", Lo, "1"},
    {S, "Unknown", Lo, "2"},
    {S, "u", Lo, "2"},
    {S, "7", Lo, "7"},
    {S, "maybe", Lo, "fails"},
    {S, kNullText, Lo, "0"},
    {S, kNullText, Bo, "0"},
    {S, "false", Bo, "0"},
    {S, "No", Bo, "0"},
    {S, "TRUE", Bo, "1"},
    {S, "0x2", Bo, "2"},
    {S, "", Bo, "fails"},
    {S, "abc", S, "'abc'"},
    {S, kNullText, S, "null"},
    {S, "x", O, "fails"},
    {S, "0FF", Bi, "0FF"},
    {S, "2C", Bi, "2C"},
    {S, kNullText, Bi, "0"},
    {S, "NULL", E, "-1"},
    {S, "$", E, "-1"},
    {S, "top", E, "-1"},
    {S, kNullText, E, "-1"},
};

// Integers narrow by dropping high bits: 300 to a byte is 300 - 256 = 44, and 70000 to short is
// 70000 - 65536 = 4464. A double to uint wraps as long as it fits 64 bits, so 1e10 gives
// 10000000000 - 2 * 4294967296 = 1410065408, but 1e19 gives 0. A double with no valid 32-bit value
// becomes -2147483648 for int, 0 for long and 3 for the boolean and logical types.
TEST(VellValueTypes, ConversionMatrix) {
  // The rows for OID to text and text to OID expect a failure, which holds only while no OID text
  // hooks are installed.
  velltest::ValueHookScope seams;
  velltest::ValueRegistry values;
  for (const Case &c : kMatrix) {
    // Made anew for each row, so no bits or bytes of an earlier literal can leak into the next
    // value.
    Source source;
    void *value = source.make(c.from, c.source);
    alignas(8) unsigned char raw[8] = {};
    BINARY bits;
    // A BINARY target has to be a constructed object before the converter assigns to it. The other
    // targets are plain bytes.
    void *area = c.to == Bi ? static_cast<void *>(&bits) : static_cast<void *>(raw);
    // The source type selects the converter function, while the target is named by its handle in
    // this test's own registry.
    void *answer = vellValueConverter(c.from)(value, values.handle(c.to), area, nullptr);
    std::string got = answer ? render(c.to, area) : "fails";
    // On success a converter given an area answers that same area, not storage of its own. Null is
    // the only sign of failure, so the area is rendered only after this distinction.
    if (answer) {
      EXPECT_EQ(answer, area);
    }
    EXPECT_EQ(got, c.expected) << vellValueTypeInfo(c.from).name << " " << c.source << " to "
                               << vellValueTypeInfo(c.to).name;
  }
}

// Covers the two public ways in: typecast names its target by handle, typecastToName by the
// registered type name. Both answer the caller's result address on success.
TEST(VellValueTypes, TypecastReachesTheConverters) {
  velltest::ValueHookScope seams;
  velltest::ValueRegistry values;
  double half = 2.5;
  int32_t result = 0;
  EXPECT_EQ(values.type(D)->typecast(&half, values.handle(I), &result), &result);
  EXPECT_EQ(result, 2);
  const char *text = "Unknown";
  VellLogical logical = 0;
  EXPECT_EQ(values.type(S)->typecastToName(&text, "VellLogical", &logical), &logical);
  EXPECT_EQ(logical, 2);
}

// With a null area the converter answers storage that belongs to the library. The caller must copy
// such a result before converting again.
TEST(VellValueTypes, ResultsWithoutAnAreaLiveUntilTheNextConversion) {
  velltest::ValueHookScope seams;
  velltest::ValueRegistry values;
  VellConverter fromInt = vellValueConverter(I);
  int32_t five = 5, six = 6;
  void *first = fromInt(&five, values.handle(D), nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(read<double>(first), 5.0);
  // The same address comes back, so `first` now reads 6.0 although it was obtained for five.
  EXPECT_EQ(fromInt(&six, values.handle(D), nullptr, nullptr), first);
  EXPECT_EQ(read<double>(first), 6.0);

  void *text = fromInt(&five, values.handle(S), nullptr, nullptr);
  const char *five_text = read<const char *>(text);
  EXPECT_STREQ(five_text, "5");
  // The characters are shared as well as the pointer slot: `five_text` was taken before this call,
  // yet it reads "6" afterwards.
  fromInt(&six, values.handle(S), nullptr, nullptr);
  EXPECT_STREQ(five_text, "6");

  // A text converts to text as the very same pointer.
  const char *name = "abc";
  void *same = vellValueConverter(S)(&name, values.handle(S), nullptr, nullptr);
  EXPECT_EQ(read<const char *>(same), name);

  // The target BINARY has a result object of its own.
  const char *bitText = "0FF";
  void *bits = vellValueConverter(S)(&bitText, values.handle(Bi), nullptr, nullptr);
  ASSERT_NE(bits, nullptr);
  // The numeric result area is raw storage for plain values, so a BINARY cannot share its address.
  EXPECT_NE(bits, first);
  EXPECT_EQ(static_cast<BINARY *>(bits)->toText(), "0FF");
}

// The position in these arrays is the type's index constant, so the order of the rows is part of
// what is checked. Type ids and node types are separate numberings: double has id 250 but node
// type 7.
TEST(VellValueTypes, TheTableRegistersSixteenTypesInOrder) {
  velltest::ValueRegistry values;
  const char *const names[] = {
      "double", "float", "int",         "byte",        "short",   "long",     "ushort", "uint",
      "ulong",  "char",  "VellBoolean", "VellLogical", "VellOID", "VellEnum", "BINARY", "STR"};
  const int ids[] = {250, 2, 1, 251, 261, 262, 263, 264, 265, 266, 3, 268, 200, 260, 267, 4};
  const int sizes[] = {8,
                       4,
                       4,
                       1,
                       2,
                       4,
                       2,
                       4,
                       4,
                       1,
                       1,
                       1,
                       4,
                       4,
                       static_cast<int>(sizeof(BINARY)),
                       static_cast<int>(sizeof(char *))};
  ASSERT_EQ(values.registry.registrationOrder().size(), size_t{kVellValueTypeCount});
  for (int i = 0; i < kVellValueTypeCount; ++i) {
    // Resolving through the handle makes sure the type is described before its name, size and
    // hooks are inspected.
    VellType *type = values.type(i);
    EXPECT_EQ(values.registry.registrationOrder()[static_cast<size_t>(i)], values.handle(i));
    EXPECT_STREQ(type->name(), names[i]);
    EXPECT_EQ(type->typeId(), ids[i]) << names[i];
    EXPECT_EQ(type->size(), sizes[i]) << names[i];
    EXPECT_STREQ(type->schemaName(), "lintel3_0");
    EXPECT_TRUE(type->isPrimitive());
    EXPECT_EQ(type->conversionHooks().size(), 1u);
  }
  const int nodeTypes[] = {7, 2, 1, 8, 9, 10, 11, 12, 13, 14, 3, 4, 6, 16, 15, 5};
  for (int i = 0; i < kVellValueTypeCount; ++i)
    EXPECT_EQ(values.type(i)->nodeType(), nodeTypes[i]) << names[i];
  std::vector<std::string> enumerators;
  // Enumerators are listed among the attributes. Both entries carry offset -1, the number the
  // matrix also expects for the texts "NULL" and "$", and for a name that matches nothing.
  for (VellVarInfo *record : values.type(E)->attributes()) {
    enumerators.push_back(record->name.c_str());
    EXPECT_EQ(record->offset, -1);
  }
  EXPECT_EQ(enumerators, (std::vector<std::string>{"NULL", "$"}));
}

TEST(VellValueTypes, TheLibraryTableRegistersInItsOwnOrder) {
  VellTypeRegistry &global = VellTypeRegistry::global();
  // A registry describes itself on first use. This lookup forces that before the registration
  // order is examined.
  ASSERT_NE(global.findType("STR"), nullptr);
  const std::vector<VellTypePtr *> &order = global.registrationOrder();
  const char *const expected[] = {
      "VellObject",    "VellUnion",      "VellStructure", "VellAggregate",     "VellList",
      "VellPtrList",   "VellEnumList",   "VellSet",       "VellPtrSet",        "VellEnumSet",
      "VellBag",       "VellPtrBag",     "VellEnumBag",   "VellArray",         "VellPtrArray",
      "VellEnumArray", "VellDictionary", "VellAttribute", "VellDomain",        "VellDesign",
      "Unknown",       "VoidPtr",        "VellHashEntry", "VellDictHashEntry", "VellSuperInfo",
      "VellVarInfo",   "VellType",       "VellTypePtr"};
  const size_t count = std::size(expected);
  // A lower bound, since the global registry may hold further types. It is an ASSERT because the
  // loop below indexes `order` without checking its size.
  ASSERT_GE(order.size(), kVellValueTypeCount + count);
  for (int i = 0; i < kVellValueTypeCount; ++i)
    EXPECT_EQ(order[static_cast<size_t>(i)], vellValueTypeHandles[i]) << i;
  // The class table has no row for the external-reference record; the library registers it
  // once, right behind VellObject whose unresolved slots it describes, and the table's own
  // classes follow without any other gap.
  std::vector<std::string> tableOrder;
  int externals = 0;
  size_t externalAt = 0;
  // Starts behind the value types and stops once as many names are gathered as `expected` holds,
  // so later registrations do not disturb the comparison. VellExternal is counted apart and takes
  // no place in `tableOrder`.
  for (size_t at = kVellValueTypeCount; at < order.size() && tableOrder.size() < count; ++at) {
    const std::string name = order[at]->rawType()->name();
    if (name == "VellExternal") {
      ++externals;
      externalAt = at;
      continue;
    }
    tableOrder.push_back(name);
  }
  EXPECT_EQ(tableOrder, std::vector<std::string>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(externals, 1);
  // With sixteen value types in front, VellObject sits at index 16 and this record at 17.
  EXPECT_EQ(externalAt, kVellValueTypeCount + 1u);
  struct Entry {
    VellTypePtr *handle;
    const char *name;
    int size;
  };
  const Entry entries[] = {
      {&vellUnknownType, "Unknown", 0},
      {&vellVoidPtrType, "VoidPtr", static_cast<int>(sizeof(void *))},
      {&vellHashEntryType, "VellHashEntry", static_cast<int>(sizeof(VellHashEntry))},
      {&vellDictHashEntryType, "VellDictHashEntry", static_cast<int>(sizeof(VellDictHashEntry))},
      {&vellSuperInfoType, "VellSuperInfo", static_cast<int>(sizeof(VellSuperInfo))},
      {&vellVarInfoType, "VellVarInfo", static_cast<int>(sizeof(VellVarInfo))},
      {&vellTypeType, "VellType", static_cast<int>(sizeof(VellType))},
      {&vellTypePtrType, "VellTypePtr", static_cast<int>(sizeof(VellTypePtr))},
  };
  // Begins at the index of the last value type. Each entry must then be found strictly behind the
  // one before it, though not necessarily next to it.
  size_t last = kVellValueTypeCount - 1;
  for (const Entry &entry : entries) {
    VellType *type = resolveTypePtr(entry.handle);
    ASSERT_NE(type, nullptr) << entry.name;
    EXPECT_STREQ(type->name(), entry.name);
    EXPECT_EQ(type->size(), entry.size) << entry.name;
    // The lookup by name and the resolved handle must lead to one and the same VellType.
    EXPECT_EQ(global.findType(entry.name), type);
    size_t at = 0;
    while (at < order.size() && order[at] != entry.handle) ++at;
    EXPECT_GT(at, last) << entry.name;
    last = at;
  }
}

// Stands in for the OID index. The text takes 43 bytes with its terminator, which the caller's
// buffer must hold. Answering false for handle 0 is what makes the converter answer null.
bool fakeToText(VellOID handle, char *buffer) {
  if (handle == 0) return false;
  std::strcpy(buffer, "0x0100000004D2000000000000162E000000000ABC");
  return true;
}

// Examines the prefix alone and then answers a constant, 4096 + 0xABC = 6844. That is enough to
// show that the handle in the result came from the hook.
bool fakeFromText(const char *text, VellOID *handle) {
  if (std::strncmp(text, "0x", 2) != 0) return false;
  *handle = 4096 + 0xABC;
  return true;
}

TEST(VellValueTypes, OidTextGoesThroughTheOidIndexSeam) {
  velltest::ValueHookScope seams;
  velltest::ValueRegistry values;
  VellOidTextHooks hooks;
  hooks.toText = fakeToText;
  hooks.fromText = fakeFromText;
  // Installed after the scope has emptied the seams, whose destructor then puts back whatever was
  // there before the test.
  setVellOidTextHooks(hooks);
  VellOID handle = 4096 + 0xABC;
  alignas(8) unsigned char area[8];
  ASSERT_NE(vellValueConverter(O)(&handle, values.handle(S), area, nullptr), nullptr);
  EXPECT_STREQ(read<const char *>(area), "0x0100000004D2000000000000162E000000000ABC");
  VellOID none = 0;
  EXPECT_EQ(vellValueConverter(O)(&none, values.handle(S), area, nullptr), nullptr);

  const char *text = "0x0100000004D2000000000000162E000000000ABC";
  VellOID parsed = 0;
  EXPECT_EQ(vellValueConverter(S)(&text, values.handle(O), &parsed, nullptr), &parsed);
  EXPECT_EQ(parsed, handle);
  const char *bad = "zz";
  // The hook refuses this text before writing to its output, and the converter passes the refusal
  // on as null.
  EXPECT_EQ(vellValueConverter(S)(&bad, values.handle(O), &parsed, nullptr), nullptr);
}

// Enumerations of width 1 and 2 take their values in that width; any other
// width is error 1010.
VellTypePtr smallHandle, mediumHandle, oddHandle;
// A describe callback receives nothing but the type's handle, so the registry it needs travels
// through this pointer. It has to be set before one of the enumerations is first resolved.
velltest::ValueRegistry *enumValues = nullptr;

// Derives the enumeration from this registry's own VellEnum, not the library-wide one. All three
// test types share it; they differ only in the size they are registered with.
VellType *describeSmallEnum(VellTypePtr *h) {
  VellTypePtr *base = enumValues->handle(E);
  return resolveTypePtr(h)
      ->addSuper(h, base, 0)
      ->addImmediateSuper(base)
      ->addEnumerator("ALPHA", 0)
      ->addEnumerator("BETA", 1);
}

TEST(VellValueTypes, TextToEnumerationStoresTheEnumerationsWidth) {
  velltest::ValueRegistry values;
  enumValues = &values;
  values.registry.registerPrimitiveType(&smallHandle, "SMALL", 1, describeSmallEnum, nullptr);
  values.registry.registerPrimitiveType(&mediumHandle, "MEDIUM", 2, describeSmallEnum, nullptr);
  values.registry.registerPrimitiveType(&oddHandle, "ODD", 3, describeSmallEnum, nullptr);
  // Lower case on purpose: the enumerator is declared as BETA, so the match must ignore case.
  const char *beta = "beta";
  // The fill pattern exposes a write wider than the enumeration, since a byte beyond its width
  // would no longer read 0xAA.
  unsigned char area[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  ASSERT_NE(vellValueConverter(S)(&beta, &smallHandle, area, nullptr), nullptr);
  EXPECT_EQ(area[0], 1);
  EXPECT_EQ(area[1], 0xAA);
  const char *none = "gamma";
  // An unknown name is not a failure. The converter answers non-null and stores -1, here in two
  // bytes, leaving the third untouched.
  ASSERT_NE(vellValueConverter(S)(&none, &mediumHandle, area, nullptr), nullptr);
  EXPECT_EQ(read<int16_t>(area), -1);
  EXPECT_EQ(area[2], 0xAA);
  // The error ends the process, so it runs in a child. Messages are sent to stderr there because
  // that is the stream EXPECT_EXIT matches.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        vellValueConverter(S)(&beta, &oddHandle, area, nullptr);
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: Found enum of size \\(3\\)\\.  Expected: 1 2 or 4\n$");
  // `values` is a local, so the pointer must not outlive this test.
  enumValues = nullptr;
}

// A made-up address that serves as an identity for the hook to compare. No object lives there, so
// nothing may read through it.
VellObject *const someObject = reinterpret_cast<VellObject *>(uintptr_t{0x4000});
std::vector<std::string> marks;
std::string slotSeen;

// Each store must call the hook exactly once and before it changes the slot, so that the old
// contents can still be seen from inside the hook.
TEST(VellValueTypes, StoresMarkTheDesignModifiedBeforeWriting) {
  velltest::ValueHookScope seams;
  // Statics, because a lambda without captures can reach them while still converting to a plain
  // function pointer.
  static double d = 1;
  static float f = 1;
  static int16_t s = 1;
  static char c = 1;
  static uint32_t u = 1;
  // A repeated run finds the values of the last one in the slots.
  d = 1;
  f = 1;
  s = 1;
  c = 1;
  u = 1;
  // The hook sees the old value still in the slot.
  setVellMarkModifiedHook([](VellObject *object) {
    marks.push_back(object == someObject ? "object" : "other");
    slotSeen += std::to_string(d) + "/" + std::to_string(f) + "/" + std::to_string(s) + "/" +
                std::to_string(c) + "/" + std::to_string(u) + " ";
  });
  marks.clear();
  slotSeen.clear();
  storeValue(someObject, &d, 2.5);
  // The double literal is converted to the slot's type, so the slot ends up holding 0.1f.
  storeValue(someObject, &f, 0.1);
  storeValue(someObject, &s, int16_t{-3});
  storeValue(someObject, &c, char{3});
  storeValue(someObject, &u, 4294967295u);
  EXPECT_EQ(marks.size(), 5u);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(u, 4294967295u);
  // Only the first record is compared. It was taken during the store of 2.5, so it must show all
  // five slots at 1, proving that `d` had not been written yet.
  EXPECT_EQ(slotSeen.substr(0, slotSeen.find(' ')),
            std::to_string(1.0) + "/" + std::to_string(1.0f) + "/1/1/1");

  // Texts are copied, null stays null.
  char buffer[] = "label";
  const char *slot = nullptr;
  const char *copy = storeString(someObject, &slot, buffer);
  // Changing the buffer afterwards shows that the slot does not point into it.
  buffer[0] = 'X';
  ASSERT_EQ(slot, copy);
  EXPECT_STREQ(slot, "label");
  EXPECT_EQ(storeString(someObject, &slot, nullptr), nullptr);
  EXPECT_EQ(slot, nullptr);

  BINARY bits;
  BINARY value;
  value.fromText("3B8");
  storeBinary(someObject, &bits, value);
  EXPECT_EQ(bits.toText(), "3B8");
  // Five values, two texts and one bit string make eight. Storing the null text counts like the
  // others.
  EXPECT_EQ(marks.size(), 8u);
  // Storing into an object outside any store hook is still a plain store.
  setVellMarkModifiedHook(nullptr);
  // With no hook installed a null object is acceptable, and the count of marks stays at eight.
  storeValue(nullptr, &d, 7.0);
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(marks.size(), 8u);
}

TEST(VellValueTypes, StoredTextsGoIntoTheDesignThroughTheSeam) {
  velltest::ValueHookScope seams;
  static char designCopy[16];
  // Returns fixed storage so the test can recognise it by address. Copying at most 15 characters
  // leaves the zero-initialised last byte as terminator.
  setVellCopyIntoDesignHook([](VellObject *, const char *text) -> const char * {
    std::strncpy(designCopy, text, sizeof designCopy - 1);
    return designCopy;
  });
  const char *slot = nullptr;
  // The slot takes the hook's pointer as it is; a further copy would give a different address.
  EXPECT_EQ(storeString(someObject, &slot, "name"), designCopy);
  EXPECT_EQ(slot, designCopy);
  EXPECT_STREQ(designCopy, "name");
}

// An index past the end is fatal, not a warning. The child process must exit with status 1 and
// print exactly this one line.
TEST(VellValueTypes, BoundsViolationEndsTheProgram) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        reportBoundsViolation(5, 2);
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: Bounds violation \\.\\.\\. index\\(5\\) >= size\\(2\\)\n$");
}

}  // namespace
