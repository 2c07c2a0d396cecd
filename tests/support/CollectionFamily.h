// The typed collection and dictionary families as every program must
// register them: the table of every member, the program that declares it,
// and the registry's own view of the members it holds.  Each program's test
// compares the one with the other, so that a member that is missing, extra,
// misnamed or placed in the wrong schema shows by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include "core/VellAggregate.h"
#include "core/VellCollections.h"
#include "core/VellDictionary.h"
#include "core/VellType.h"

namespace velltest {

// What the registry says of one member: its type id (0: none), its element
// (the type of its element attribute, or of a dictionary's values list;
// empty for runtime-only lists, which register none) and the schema its
// domain goes into.
struct CollectionRow {
  int typeId = 0;
  std::string element;
  std::string schema;
  bool operator==(const CollectionRow &other) const {
    return std::tie(typeId, element, schema) == std::tie(other.typeId, other.element, other.schema);
  }
};
inline std::ostream &operator<<(std::ostream &out, const CollectionRow &row) {
  return out << "{" << row.typeId << ", \"" << row.element << "\", \"" << row.schema << "\"}";
}
using CollectionTable = std::map<std::string, CollectionRow>;

// The programs that declare members of their own.
enum class FamilyProgram { kLibraryOnly, kLumenar, kReftrim };

// Every member for a program that contains the library: the library's own
// collections and dictionaries, and those of the exchange layer, both
// schemas and the diagram library; then the program's own.
inline CollectionTable expectedCollections(FamilyProgram program) {
  CollectionTable table;
  struct Kind {
    const char *kind;
    int base;
  };
  struct Element {
    const char *registered;
    int code;
  };
  const Kind kinds[] = {{"Set", 1200}, {"Bag", 1300}, {"Array", 1400}, {"List", 1100}};
  const Element elements[] = {{"int", 50},   {"double", 82}, {"VellBoolean", 70},
                              {"float", 60}, {"STR", 80},    {"VellObject", 10}};
  for (const Kind &k : kinds) {
    for (const Element &e : elements) {
      table[std::string(k.kind) + "Of" + e.registered] = {k.base + e.code, e.registered,
                                                          "lintel3_0"};
    }
  }
  for (const Element &e :
       {Element{"VellUnion", 12}, Element{"VellStructure", 14}, Element{"VellDomain", 20},
        Element{"VellAttribute", 30}, Element{"VellDesign", 40}}) {
    table[std::string("ListOf") + e.registered] = {1100 + e.code, e.registered, "lintel3_0"};
  }
  table["DictionaryOfVellObject"] = {1010, "ListOfVellObject", "lintel3_0"};
  table["DictionaryOfVellDesign"] = {1040, "ListOfVellDesign", "lintel3_0"};
  table["DictionaryOfInteger"] = {1050, "ListOfint", "lintel3_0"};
  table["DictionaryOfFloat"] = {1060, "ListOffloat", "lintel3_0"};
  table["DictionaryOfBoolean"] = {1070, "ListOfVellBoolean", "lintel3_0"};
  table["DictionaryOfString"] = {1080, "ListOfSTR", "lintel3_0"};

  const CollectionRow runtimeOnly{0, "", "runtimeonly"};
  // The type registry's.
  for (const char *name :
       {"ListOfVellSuperInfo", "ListOfVellVarInfo", "ListOfVellType", "ListOfVellTypePtr"}) {
    table[name] = runtimeOnly;
  }
  // The exchange layer's: defined types, design server, format registry.
  table["ListOfVellDefType"] = {0, "VellDefType", "lintel_extensions"};
  table["ListOfVellRefined"] = {0, "VellRefined", "lintel_extensions"};
  table["ListOfVellHandle"] = runtimeOnly;
  table["ListOfVellRepository"] = runtimeOnly;
  table["ListOfIORoot"] = runtimeOnly;
  table["DictionaryOfVellHandle"] = {0, "ListOfVellHandle", "runtimeonly"};
  table["DictionaryOfVellRepository"] = {0, "ListOfVellRepository", "runtimeonly"};
  table["DictionaryOfIORoot"] = {0, "ListOfIORoot", "runtimeonly"};
  // The two schemas'.
  for (const char *element : {"Graphic", "Point", "Connection", "PageRefOther", "Bookmark"}) {
    table[std::string("ListOf") + element] = {0, element, "expressg"};
  }
  for (const char *element : {"Class_Variable", "Class_Type", "Class_Defined_Type"}) {
    table[std::string("ListOf") + element] = {0, element, "express_parser"};
  }
  // The diagram library's.
  for (const char *name : {"ListOfEdgePoint", "ListOfRelation", "ListOfView", "ListOfGridCoord",
                           "ListOfline", "ListOfboxInfo"}) {
    table[name] = runtimeOnly;
  }
  table["ListOfBox"] = {0, "Box", "expressg"};
  table["ArrayOfListOfGraphic"] = {0, "ListOfGraphic", "expressg"};
  table["ArrayOfArrayOfListOfGraphic"] = {0, "ArrayOfListOfGraphic", "expressg"};

  switch (program) {
    case FamilyProgram::kLibraryOnly:
      break;
    case FamilyProgram::kLumenar:
      table["ListOfXawWindow"] = runtimeOnly;
      table["ListOfWidget"] = runtimeOnly;
      break;
    case FamilyProgram::kReftrim:
      table["ListOfWorkspace"] = {0, "Workspace", "expressg"};
      table["ListOfPageRefBox"] = {0, "PageRefBox", "expressg"};
      break;
  }
  return table;
}

// Whether the type is a member of either family (a subtype of an aggregate
// or dictionary base that is not one of the bases).
inline bool isFamilyMember(VellType *type) {
  static VellTypePtr *const bases[] = {&vellAggregateType, &vellListType,      &vellPtrListType,
                                       &vellEnumListType,  &vellSetType,       &vellPtrSetType,
                                       &vellEnumSetType,   &vellBagType,       &vellPtrBagType,
                                       &vellEnumBagType,   &vellArrayType,     &vellPtrArrayType,
                                       &vellEnumArrayType, &vellDictionaryType};
  for (VellTypePtr *base : bases) {
    if (type->handle() == base) return false;
  }
  return !type->isPrimitive() &&
         (type->isSubtypeOf(&vellAggregateType) || type->isSubtypeOf(&vellDictionaryType));
}

// The attribute through which a member names what it holds, or null.
inline VellVarInfo *heldBy(VellType *type) {
  for (VellVarInfo *var : type->immediateAttributes()) {
    if (!type->isSubtypeOf(&vellDictionaryType) || var->name == "listOfValues") return var;
  }
  return nullptr;
}

// Every member the registry holds, with what it registered.  A member that
// names no schema is placed by what it holds, as the registry places it.
inline CollectionTable registeredCollections() {
  CollectionTable table;
  VellTypeRegistry &registry = VellTypeRegistry::global();
  registry.describe();
  for (VellType *type : registry.types()) {
    if (!isFamilyMember(type)) continue;
    CollectionRow row;
    row.typeId = type->typeId();
    VellVarInfo *held = heldBy(type);
    VellType *heldType = held ? resolveTypePtr(held->type) : nullptr;
    if (heldType) row.element = heldType->name();
    VellType *placed = type;
    for (int depth = 0; placed && !placed->schemaName() && depth < 8; ++depth) {
      VellVarInfo *next = heldBy(placed);
      placed = next ? resolveTypePtr(next->type) : nullptr;
    }
    if (placed && placed->schemaName()) row.schema = placed->schemaName();
    table[type->name()] = row;
  }
  return table;
}

// Compares the two member by member, so that a failure names the members.
inline void expectFamily(FamilyProgram program) {
  const CollectionTable expected = expectedCollections(program);
  const CollectionTable registered = registeredCollections();
  for (const auto &[name, row] : expected) {
    auto found = registered.find(name);
    if (found == registered.end()) {
      ADD_FAILURE() << name << " is not registered";
    } else {
      EXPECT_EQ(found->second, row) << name;
    }
  }
  for (const auto &[name, row] : registered) {
    if (!expected.count(name)) ADD_FAILURE() << name << " is registered but no member " << row;
  }
  EXPECT_EQ(registered.size(), expected.size());
}

}  // namespace velltest
