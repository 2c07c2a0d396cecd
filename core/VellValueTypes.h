// The library's sixteen built-in value types, their conversions into one
// another and to and from text, and the store operations that generated
// setters call.
//
// Each built-in type is registered (under the schema "lintel3_0") with its
// name, its native size, a type id and a VellNodeType code, and brings one
// converter, installed as its conversion hook, so that VellType::typecast
// converts primitive values through it.  All sixteen converters are built
// from one table (VellValueTypes.cpp).  A converter answers null when a
// conversion is not possible and reports nothing: typecast decides what to
// say.  Results put in the static buffers (when the caller gives no result
// area) and every text result stay valid only until the next conversion.
// Number text is written and read in the "C" locale whatever the process
// locale is.
#pragma once

#include <climits>
#include <cstdint>

#include "core/BINARY.h"
#include "core/VellType.h"

// C++ types of the built-in values.
using VellBoolean = char;  // 0 false, 1 true; 3 unset
using VellLogical = char;  // 0 false, 1 true, 2 unknown; 3 unset
using VellOID = uint32_t;  // OID handle: block number x 4096 + index
using STR = const char *;  // text owned by the object's design

// The values that mark an attribute as unset in the exchange formats.
constexpr int32_t kVellIntNull = INT32_MIN;
constexpr VellBoolean kVellBooleanNull = 3;
constexpr VellLogical kVellLogicalNull = 3;
constexpr int32_t kVellEnumNull = -1;

// The built-in types, in the order in which the library registers them.
enum VellValueTypeIndex : int {
  kVellDoubleIndex,
  kVellFloatIndex,
  kVellIntIndex,
  kVellByteIndex,
  kVellShortIndex,
  kVellLongIndex,
  kVellUShortIndex,
  kVellUIntIndex,
  kVellULongIndex,
  kVellCharIndex,
  kVellBooleanIndex,
  kVellLogicalIndex,
  kVellOIDIndex,
  kVellEnumIndex,
  kVellBinaryIndex,
  kVellStringIndex,
  kVellValueTypeCount
};

// One row of the built-in type table.
struct VellValueTypeInfo {
  const char *name;  // the registered name ("double", ..., "STR")
  int size;          // bytes of one value (native: STR is a pointer)
  int typeId;
  int nodeType;  // VellNodeType code
};

// Row `index` of the table (0 <= index < kVellValueTypeCount).
const VellValueTypeInfo &vellValueTypeInfo(int index);

// The converter of built-in type `index` (its conversion hook).
VellConverter vellValueConverter(int index);

// The process-wide handles of the built-in types.
extern VellTypePtr vellDoubleType;
extern VellTypePtr vellFloatType;
extern VellTypePtr vellIntType;
extern VellTypePtr vellByteType;
extern VellTypePtr vellShortType;
extern VellTypePtr vellLongType;
extern VellTypePtr vellUShortType;
extern VellTypePtr vellUIntType;
extern VellTypePtr vellULongType;
extern VellTypePtr vellCharType;
extern VellTypePtr vellBooleanType;
extern VellTypePtr vellLogicalType;
extern VellTypePtr vellOIDType;
extern VellTypePtr vellEnumType;
extern VellTypePtr vellBinaryType;
extern VellTypePtr vellStringType;
// The same, indexed by VellValueTypeIndex.
extern VellTypePtr *const vellValueTypeHandles[kVellValueTypeCount];

// Placeholder and hash-entry value types ("Unknown" of size 0, "VoidPtr",
// "VellHashEntry", "VellDictHashEntry"), registered by the library's class
// table without description, so that tables can name their entry type.
extern VellTypePtr vellUnknownType;
extern VellTypePtr vellVoidPtrType;
extern VellTypePtr vellHashEntryType;
extern VellTypePtr vellDictHashEntryType;

// Registers the sixteen built-in types in table order under `handles`, each
// with its description (type id and node type; "VellEnum" also gets its
// enumerators "NULL" and "$", both -1) and its converter.
void registerValueTypes(VellTypeRegistry &registry,
                        VellTypePtr *const (&handles)[kVellValueTypeCount]);

// ---- Seams filled by the object layer ----

// Marks the design of `object` modified (a no-op for an object outside a
// design).  Null: nothing is marked.
using VellMarkModifiedHook = void (*)(VellObject *object);
void setVellMarkModifiedHook(VellMarkModifiedHook hook);
VellMarkModifiedHook vellMarkModifiedHook();
// Copies `text` into the string storage of the design of `object` and
// answers the copy.  Null (the default): a heap copy, as for an object
// outside any design; such copies are never freed, like a design's texts.
using VellCopyIntoDesignHook = const char *(*)(VellObject *object, const char *text);
void setVellCopyIntoDesignHook(VellCopyIntoDesignHook hook);
VellCopyIntoDesignHook vellCopyIntoDesignHook();
// The OID text form of a handle (written into `buffer`, 43 bytes, with its
// terminating null; false when the handle's block is unknown) and the handle
// of an OID text (false for an invalid text).  Without them OIDs convert to
// and from text not at all.
struct VellOidTextHooks {
  bool (*toText)(VellOID handle, char *buffer) = nullptr;
  bool (*fromText)(const char *text, VellOID *handle) = nullptr;
};
void setVellOidTextHooks(const VellOidTextHooks &hooks);
const VellOidTextHooks &vellOidTextHooks();

// ---- Store operations: mark the object's design modified, then write ----

void storeValue(VellObject *object, double *slot, double value);
void storeValue(VellObject *object, float *slot, double value);       // nearest float
void storeValue(VellObject *object, int32_t *slot, int32_t value);    // int and long
void storeValue(VellObject *object, uint8_t *slot, uint8_t value);    // byte
void storeValue(VellObject *object, int16_t *slot, int16_t value);    // short
void storeValue(VellObject *object, uint16_t *slot, uint16_t value);  // ushort
void storeValue(VellObject *object, uint32_t *slot, uint32_t value);  // uint and ulong
void storeValue(VellObject *object, char *slot, char value);  // char, VellBoolean, VellLogical
// Stores a copy of `text` made in the design's string storage (see
// setVellCopyIntoDesignHook) and answers it; null stores null.  The previous
// text is not freed.  Without the seam the copy is held by the value layer until
// the process ends; callers never free it.
const char *storeString(VellObject *object, const char **slot, const char *text);
// Assigns `value` to the slot's bit string.
void storeBinary(VellObject *object, BINARY *slot, const BINARY &value);

// ---- Small shared operations ----

// `name` when it is not null, else `fallback`.
inline const char *nameOrDefault(const char *name, const char *fallback) {
  return name ? name : fallback;
}
// Reports the ad-hoc error "Bounds violation ... index(<index>) >= size(<size>)"
// (severity 3: with the default levels the process ends).
void reportBoundsViolation(int index, int size);
