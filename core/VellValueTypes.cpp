/*
 * Converts the built-in value types into one another and describes them to the type registry.
 * kRows ties each type to its name, size, ids and storage form, and the convertHook and
 * describeHook templates turn every row into two plain callbacks, which registerValueTypes hands
 * to a registry. A conversion enters at convert, which reads the source by the row's Repr, hands
 * numbers and texts to fromReal, fromInteger or fromText, and writes the form the target's node
 * type asks for. Results without a caller's area share static buffers, so a later conversion may
 * overwrite them. The store functions at the end call the modification hook before they write.
 */
#include "core/VellValueTypes.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellInterface.h"
#include "core/VellNames.h"

VellTypePtr vellDoubleType;
VellTypePtr vellFloatType;
VellTypePtr vellIntType;
VellTypePtr vellByteType;
VellTypePtr vellShortType;
VellTypePtr vellLongType;
VellTypePtr vellUShortType;
VellTypePtr vellUIntType;
VellTypePtr vellULongType;
VellTypePtr vellCharType;
VellTypePtr vellBooleanType;
VellTypePtr vellLogicalType;
VellTypePtr vellOIDType;
VellTypePtr vellEnumType;
VellTypePtr vellBinaryType;
VellTypePtr vellStringType;

// registerValueTypes pairs a handle array of this shape with kRows by index alone, so an entry
// moved here must move there too.
VellTypePtr *const vellValueTypeHandles[kVellValueTypeCount] = {
    &vellDoubleType, &vellFloatType, &vellIntType,     &vellByteType,
    &vellShortType,  &vellLongType,  &vellUShortType,  &vellUIntType,
    &vellULongType,  &vellCharType,  &vellBooleanType, &vellLogicalType,
    &vellOIDType,    &vellEnumType,  &vellBinaryType,  &vellStringType,
};

// These four have no row in kRows, so registerValueTypes does not register them.
VellTypePtr vellUnknownType;
VellTypePtr vellVoidPtrType;
VellTypePtr vellHashEntryType;
VellTypePtr vellDictHashEntryType;

namespace {

// How a value of each built-in type is held; it decides how the value is
// read before it is written in the target's form.
enum class Repr {
  Double,
  Float,
  // Also holds "long", which is four bytes here, as "ulong" is in UInt32.
  Int32,
  UInt8,
  Int16,
  UInt16,
  UInt32,
  // Shared by char, VellBoolean and VellLogical. It is read with its sign, so the byte 0xFF widens
  // to -1.
  Int8,
  Oid,
  Enum,
  Binary,
  // The value is itself a pointer to characters, so a converter receives the address of that
  // pointer, not of the text.
  Text
};

struct Row {
  VellValueTypeInfo info;
  Repr repr;
};

// The one table every converter, description and registration is made from.
constexpr Row kRows[kVellValueTypeCount] = {
    {{"double", 8, 250, 7}, Repr::Double},
    {{"float", 4, 2, 2}, Repr::Float},
    {{"int", 4, 1, 1}, Repr::Int32},
    {{"byte", 1, 251, 8}, Repr::UInt8},
    {{"short", 2, 261, 9}, Repr::Int16},
    {{"long", 4, 262, 10}, Repr::Int32},
    {{"ushort", 2, 263, 11}, Repr::UInt16},
    {{"uint", 4, 264, 12}, Repr::UInt32},
    {{"ulong", 4, 265, 13}, Repr::UInt32},
    {{"char", 1, 266, 14}, Repr::Int8},
    {{"VellBoolean", 1, 3, 3}, Repr::Int8},
    {{"VellLogical", 1, 268, 4}, Repr::Int8},
    {{"VellOID", 4, 200, 6}, Repr::Oid},
    {{"VellEnum", 4, 260, 16}, Repr::Enum},
    {{"BINARY", static_cast<int>(sizeof(BINARY)), 267, 15}, Repr::Binary},
    {{"STR", static_cast<int>(sizeof(const char *)), 4, 5}, Repr::Text},
};

// All hooks start out null. Marking is then skipped, while conversions between OID and text fail.
VellMarkModifiedHook markModifiedHook = nullptr;
VellCopyIntoDesignHook copyIntoDesignHook = nullptr;
VellOidTextHooks oidTextHooks;

// Results of every target but BINARY when the caller gives no area.
alignas(8) unsigned char resultBuffer[8];
// Every number (and OID) written as text.
char textBuffer[80];

// Never destroyed: a conversion made from another static's destructor at
// exit must still find them.
BINARY &binaryResult() {
  static BINARY *value = new BINARY;
  return *value;
}

// Keeps the characters of the last BINARY written as text, because the result is just a pointer to
// them; the next such conversion replaces them.
std::string &binaryText() {
  static std::string *text = new std::string;
  return *text;
}

// Parsing with this locale keeps '.' as the decimal point whatever locale the program has set.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// T fixes how many bytes are written, so callers cast to the target's exact width first. Copying
// bytes lets the area have any alignment.
template <typename T>
void *put(void *area, T value) {
  std::memcpy(area, &value, sizeof value);
  return area;
}

void *putText(void *area, const char *text) { return put(area, text); }

template <typename T>
const char *formatInteger(T value) {
  // One byte is held back for the terminator, which to_chars does not write.
  auto end = std::to_chars(textBuffer, textBuffer + sizeof textBuffer - 1, value).ptr;
  *end = '\0';
  return textBuffer;
}

// printf's "%.<precision>G": to_chars gives "%g" in the "C" locale.
const char *formatReal(double value, int precision) {
  auto end = std::to_chars(textBuffer, textBuffer + sizeof textBuffer - 1, value,
                           std::chars_format::general, precision)
                 .ptr;
  *end = '\0';
  // to_chars writes exponents and infinities in lower case: 1e+20 becomes 1E+20 and inf becomes
  // INF.
  for (char *c = textBuffer; c < end; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return textBuffer;
}

// Truncation toward zero, defined only where the truncated value fits the
// intermediate integer: NaN, infinities and values beyond it answer false.
bool truncate32(double value, int32_t *out) {
  // The lower bound lies one below the int32 range because the fraction is dropped: -2147483648.5
  // truncates to -2147483648 and passes. NaN fails both comparisons.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool truncate64(double value, int64_t *out) {
  // The lower bound can be exact here: doubles just below -2^63 lie 2048 apart, so none of them
  // truncates up into the range.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

// `floatSource` is set when the source was a float, and `value` is then the same number widened.
// Narrow targets go through a wider integer and keep its low bits: 300.7 to a byte gives 300, then
// 44. Node types without a case (OID, BINARY, enumeration) answer null.
void *fromReal(double value, const float *floatSource, int node, void *area) {
  int32_t i32 = 0;
  int64_t i64 = 0;
  switch (node) {
    case 1:
    case 10:
      // A value that does not fit becomes the null integer for "int" but plain 0 for "long".
      if (!truncate32(value, &i32)) i32 = node == 1 ? kVellIntNull : 0;
      return put(area, i32);
    case 2:
      return put(area, floatSource ? *floatSource : static_cast<float>(value));
    case 3:
    case 4:
    case 14:
      if (!truncate32(value, &i32)) i32 = node == 14 ? 0 : kVellBooleanNull;
      return put(area, static_cast<uint8_t>(i32));
    case 5:
      // Seven digits hide the noise of widening: 0.1 held as a float prints as 0.1, where 15
      // digits would give 0.100000001490116.
      return putText(area, formatReal(value, floatSource ? 7 : 15));
    case 7:
      return put(area, value);
    case 8:
      if (!truncate64(value, &i64)) i64 = 0;
      return put(area, static_cast<uint8_t>(i64));
    case 9:
      if (!truncate32(value, &i32)) i32 = 0;
      return put(area, static_cast<uint16_t>(i32));
    case 11:
      if (!truncate64(value, &i64)) i64 = 0;
      return put(area, static_cast<uint16_t>(i64));
    case 12:
    case 13:
      // The 64-bit step keeps the upper half of the unsigned range: 3000000000.0 survives, though
      // it does not fit an int32, and -1.0 wraps to 4294967295.
      if (!truncate64(value, &i64)) i64 = 0;
      return put(area, static_cast<uint32_t>(i64));
    default:
      return nullptr;
  }
}

// `bits` is the value widened to 32 bits (with its sign when `isSigned`).
void *fromInteger(uint32_t bits, bool isSigned, int node, void *area) {
  int32_t asSigned = static_cast<int32_t>(bits);
  switch (node) {
    case 1:
    case 10:
    case 12:
    case 13:
      // The same 32 bits serve signed and unsigned targets, so an int of -1 arrives in a uint as
      // 4294967295.
      return put(area, bits);
    case 2:
      return put(area, isSigned ? static_cast<float>(asSigned) : static_cast<float>(bits));
    case 3:
    case 4:
    case 8:
    case 14:
      return put(area, static_cast<uint8_t>(bits));
    case 5:
      // Here the sign matters: bits 0xFFFFFFFF print as "-1" from an int and as "4294967295" from
      // a uint.
      return putText(area, isSigned ? formatInteger(asSigned) : formatInteger(bits));
    case 7:
      return put(area, isSigned ? static_cast<double>(asSigned) : static_cast<double>(bits));
    case 9:
    case 11:
      return put(area, static_cast<uint16_t>(bits));
    default:
      return nullptr;
  }
}

// As strtol with base 0 (64-bit, so that unsigned 32-bit texts read back):
// succeeds when at least one character was consumed.
bool parseInteger(const char *text, int64_t *out) {
  if (!text) return false;
  char *end = nullptr;
  // Base 0 honours prefixes, so "0x1F" gives 31 and "010" gives 8. Trailing characters are
  // ignored: "12abc" gives 12.
  long long value = strtoll_l(text, &end, 0, cLocale());
  if (end == text) return false;
  *out = value;
  return true;
}

bool parseReal(const char *text, double *out) {
  if (!text) return false;
  char *end = nullptr;
  double value = strtod_l(text, &end, cLocale());
  if (end == text) return false;
  *out = value;
  return true;
}

// Compares the text, ignoring case, with the target's enumerators, inherited ones included; a
// record's offset is its value and the first match wins. Null, empty or unknown text gives
// kVellEnumNull and still succeeds; a null answer means the target's size is unsupported.
void *textToEnumeration(const char *text, VellType *target, void *area) {
  int64_t value = kVellEnumNull;
  if (text && *text) {
    for (VellVarInfo *record : target->attributes()) {
      if (compareNoCase(record->name.c_str(), text) == 0) {
        value = record->offset;
        break;
      }
    }
  }
  switch (target->size()) {
    case 1:
      return put(area, static_cast<int8_t>(value));
    case 2:
      return put(area, static_cast<int16_t>(value));
    case 4:
      return put(area, static_cast<int32_t>(value));
    default:
      VELL.error(1010, target->size(), 1, 2, 4);
      return nullptr;
  }
}

// Text that cannot be read as a number answers null and leaves the area untouched, which tells
// failure from a converted 0. A char target also takes a number, not a character: "65" gives 65,
// "A" gives null.
void *fromText(const char *text, VellType *target, int node, void *area) {
  int64_t integer = 0;
  double real = 0;
  switch (node) {
    case 1:
    case 10:
    case 12:
    case 13:
      return parseInteger(text, &integer) ? put(area, static_cast<uint32_t>(integer)) : nullptr;
    case 8:
    case 14:
      return parseInteger(text, &integer) ? put(area, static_cast<uint8_t>(integer)) : nullptr;
    case 9:
    case 11:
      return parseInteger(text, &integer) ? put(area, static_cast<uint16_t>(integer)) : nullptr;
    case 2:
      return parseReal(text, &real) ? put(area, static_cast<float>(real)) : nullptr;
    case 7:
      return parseReal(text, &real) ? put(area, real) : nullptr;
    case 3:
    case 4:
      if (!text) return put(area, uint8_t{0});
      // The first letter alone decides: "Yes" gives 1, "no" 0 and "Unknown" 2. Other texts are
      // read as numbers, so "1" gives 1.
      switch (text[0]) {
        case 'F':
        case 'N':
        case 'f':
        case 'n':
          return put(area, uint8_t{0});
        case 'T':
        case 'Y':
        case 't':
        case 'y':
          return put(area, uint8_t{1});
        case 'U':
        case 'u':
          return put(area, uint8_t{2});
        default:
          return parseInteger(text, &integer) ? put(area, static_cast<uint8_t>(integer)) : nullptr;
      }
    case 5:
      // Stores the pointer, not a copy, so the result is valid only as long as the source text.
      return putText(area, text);
    case 6: {
      VellOID handle = 0;
      if (!text || !oidTextHooks.fromText || !oidTextHooks.fromText(text, &handle)) return nullptr;
      return put(area, handle);
    }
    case 15:
      // The area must already hold a constructed BINARY, because a member function is called on
      // it.
      static_cast<BINARY *>(area)->fromText(text);
      return area;
    case 16:
      return textToEnumeration(text, target, area);
    default:
      return nullptr;
  }
}

// Resolving the target may trigger the registry's one-time description. A null value, a null
// handle or an unregistered target answers null.
void *convert(const Row &row, void *value, VellTypePtr *target, void *result) {
  VellType *targetType = target ? resolveTypePtr(target) : nullptr;
  if (!value || !targetType) return nullptr;
  int node = targetType->nodeType();
  // A BINARY target needs a constructed object, so it cannot use the raw buffer. The eight bytes
  // there hold the largest other results, a double or a pointer.
  void *area = result       ? result
               : node == 15 ? static_cast<void *>(&binaryResult())
                            : static_cast<void *>(resultBuffer);
  switch (row.repr) {
    case Repr::Double: {
      double d;
      std::memcpy(&d, value, sizeof d);
      return fromReal(d, nullptr, node, area);
    }
    case Repr::Float: {
      float f;
      std::memcpy(&f, value, sizeof f);
      return fromReal(static_cast<double>(f), &f, node, area);
    }
    case Repr::Int32:
    case Repr::UInt32: {
      uint32_t v;
      std::memcpy(&v, value, sizeof v);
      return fromInteger(v, row.repr == Repr::Int32, node, area);
    }
    case Repr::Int16: {
      int16_t v;
      std::memcpy(&v, value, sizeof v);
      // Widening with the sign first keeps -5 as -5 in wider targets and in text.
      return fromInteger(static_cast<uint32_t>(int32_t{v}), true, node, area);
    }
    case Repr::UInt16: {
      uint16_t v;
      std::memcpy(&v, value, sizeof v);
      return fromInteger(v, false, node, area);
    }
    case Repr::Int8:
      return fromInteger(static_cast<uint32_t>(int32_t{*static_cast<const int8_t *>(value)}), true,
                         node, area);
    case Repr::UInt8:
      return fromInteger(*static_cast<const uint8_t *>(value), false, node, area);
    case Repr::Oid: {
      VellOID handle;
      std::memcpy(&handle, value, sizeof handle);
      // This test and the next must precede fromInteger, which has no OID case and would write
      // text as bare decimal digits.
      if (node == 6) return put(area, handle);
      if (node == 5) {
        if (!oidTextHooks.toText || !oidTextHooks.toText(handle, textBuffer)) return nullptr;
        return putText(area, textBuffer);
      }
      return fromInteger(handle, false, node, area);
    }
    case Repr::Enum:
      // Enumerations are converted by VellType::typecast itself.
      return nullptr;
    case Repr::Binary: {
      const BINARY *bits = static_cast<const BINARY *>(value);
      if (node == 15) {
        *static_cast<BINARY *>(area) = *bits;
        return area;
      }
      if (node != 5) return nullptr;
      binaryText() = bits->toText();
      return putText(area, binaryText().c_str());
    }
    case Repr::Text: {
      const char *text;
      std::memcpy(&text, value, sizeof text);
      return fromText(text, targetType, node, area);
    }
  }
  return nullptr;
}

template <size_t I>
void *convertHook(void *value, VellTypePtr *target, void *result, void *) {
  return convert(kRows[I], value, target, result);
}

// The handle must already be registered, as its type is used without a null test.
template <size_t I>
VellType *describeHook(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  type->setIdAndKind(kRows[I].info.typeId, kRows[I].info.nodeType);
  if (kRows[I].repr == Repr::Enum) {
    // Both names share one value. A search by value takes the first match, so this order makes
    // "NULL" the name found.
    type->addEnumerator("NULL", kVellEnumNull);
    type->addEnumerator("$", kVellEnumNull);
  }
  return type;
}

template <size_t... I>
constexpr std::array<VellConverter, kVellValueTypeCount> makeConverters(std::index_sequence<I...>) {
  return {&convertHook<I>...};
}

template <size_t... I>
constexpr std::array<VellDescription, kVellValueTypeCount> makeDescriptions(
    std::index_sequence<I...>) {
  return {&describeHook<I>...};
}

constexpr auto kConverters = makeConverters(std::make_index_sequence<kVellValueTypeCount>());
constexpr auto kDescriptions = makeDescriptions(std::make_index_sequence<kVellValueTypeCount>());

// Does nothing for a null object, so the store functions also work on slots that belong to no
// object.
void markModified(VellObject *object) {
  if (markModifiedHook && object) markModifiedHook(object);
}

}  // namespace

// The index must lie between 0 and kVellValueTypeCount - 1; it is not checked here or in
// vellValueConverter.
const VellValueTypeInfo &vellValueTypeInfo(int index) { return kRows[index].info; }

VellConverter vellValueConverter(int index) { return kConverters[static_cast<size_t>(index)]; }

// Registers in row order, which becomes the registration order. Taking the handles as a parameter
// lets a separate registry use its own set.
void registerValueTypes(VellTypeRegistry &registry,
                        VellTypePtr *const (&handles)[kVellValueTypeCount]) {
  for (size_t i = 0; i < kVellValueTypeCount; ++i)
    registry.registerPrimitiveType(handles[i], kRows[i].info.name, kRows[i].info.size,
                                   kDescriptions[i], kConverters[i]);
}

void setVellMarkModifiedHook(VellMarkModifiedHook hook) { markModifiedHook = hook; }
void setVellCopyIntoDesignHook(VellCopyIntoDesignHook hook) { copyIntoDesignHook = hook; }
void setVellOidTextHooks(const VellOidTextHooks &hooks) { oidTextHooks = hooks; }
VellMarkModifiedHook vellMarkModifiedHook() { return markModifiedHook; }
VellCopyIntoDesignHook vellCopyIntoDesignHook() { return copyIntoDesignHook; }
const VellOidTextHooks &vellOidTextHooks() { return oidTextHooks; }

// The hook runs before the write, so it still finds the old value in the slot. Every overload
// below keeps this order.
void storeValue(VellObject *object, double *slot, double value) {
  markModified(object);
  *slot = value;
}

void storeValue(VellObject *object, float *slot, double value) {
  markModified(object);
  *slot = static_cast<float>(value);
}

void storeValue(VellObject *object, int32_t *slot, int32_t value) {
  markModified(object);
  *slot = value;
}

void storeValue(VellObject *object, uint8_t *slot, uint8_t value) {
  markModified(object);
  *slot = value;
}

void storeValue(VellObject *object, int16_t *slot, int16_t value) {
  markModified(object);
  *slot = value;
}

void storeValue(VellObject *object, uint16_t *slot, uint16_t value) {
  markModified(object);
  *slot = value;
}

void storeValue(VellObject *object, uint32_t *slot, uint32_t value) {
  markModified(object);
  *slot = value;
}

void storeValue(VellObject *object, char *slot, char value) {
  markModified(object);
  *slot = value;
}

// Stores a private copy of the text and answers it; null text stores null. The copy is made before
// the slot changes, so `text` may be the slot's current string. The previous string is not freed
// here.
const char *storeString(VellObject *object, const char **slot, const char *text) {
  markModified(object);
  const char *copy = nullptr;
  if (text) {
    if (copyIntoDesignHook) {
      copy = copyIntoDesignHook(object, text);
    } else {
      // Before the object layer installs its seam (nothing resolved yet) there is no design
      // storage to copy into.  The texts of such objects live as long as the process, as a
      // design's texts live as long as the design; keeping them here keeps them owned.
      static auto *heapTexts = new std::vector<std::unique_ptr<char[]>>;
      size_t length = std::strlen(text) + 1;
      // When the vector grows it moves the owning pointers, not the character arrays, so addresses
      // already handed out stay valid.
      heapTexts->emplace_back(new char[length]);
      std::memcpy(heapTexts->back().get(), text, length);
      copy = heapTexts->back().get();
    }
  }
  *slot = copy;
  return copy;
}

// The slot must already hold a constructed BINARY, since the value is assigned to it.
void storeBinary(VellObject *object, BINARY *slot, const BINARY &value) {
  markModified(object);
  *slot = value;
}

// Only reports the violation; it does not adjust the index or answer anything to the caller.
void reportBoundsViolation(int index, int size) {
  VELL.error("Bounds violation ... index(%d) >= size(%d)", index, size);
}
