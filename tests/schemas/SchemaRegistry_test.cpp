// The registry's view of both schemas, compared with a golden listing that
// was checked by hand against the schema tables: every class, enumeration
// and typed list with its schema, its supertypes and its own attributes with
// their types, in registration order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/VellType.h"
#include "express_parser/express_parser.h"
#include "expressg/expressg.h"
#include "tests/support/TestEnv.h"

namespace {

bool isSchema(const char *schema) {
  return schema &&
         (std::strcmp(schema, "expressg") == 0 || std::strcmp(schema, "express_parser") == 0);
}

// A typed list of a schema class: one attribute, its element, named after
// the element's class.  (Its schema is the one its domain is found in, so
// it is not listed: it depends on which schema designs exist.)
bool isSchemaList(VellType *type) {
  if (type->isPrimitive() || type->immediateAttributes().size() != 1) return false;
  VellVarInfo *var = type->immediateAttributes()[0];
  VellType *element = resolveTypePtr(var->type);
  return element && var->name == element->name() && isSchema(element->schemaName()) &&
         !element->isPrimitive() && element != type;
}

std::string typeName(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  return type ? type->name() : "<unregistered>";
}

std::string dumpSchemas() {
  std::string out;
  VellTypeRegistry &registry = VellTypeRegistry::global();
  registry.describe();
  for (VellTypePtr *handle : registry.registrationOrder()) {
    VellType *type = resolveTypePtr(handle);
    bool list = isSchemaList(type);
    if (!list && !isSchema(type->schemaName())) continue;
    out += type->isPrimitive() ? "enum " : list ? "list " : "class ";
    out += type->name();
    out += " [";
    out += list ? "-" : type->schemaName();
    out += "] :";
    for (VellSuperInfo *super : type->supers()) {
      if (super->super == handle) continue;
      out += " " + typeName(super->super);
    }
    out += "\n";
    for (VellVarInfo *var : type->immediateAttributes()) {
      out += "  " + var->name + " ";
      out += type->isPrimitive() ? std::to_string(var->offset) : typeName(var->type);
      out += "\n";
    }
  }
  return out;
}

TEST(SchemaRegistry, BothSchemasMatchTheirGoldenListing) {
  std::string golden =
      velltest::readFile(velltest::sourceDir() + "/tests/schemas/golden/schemas.txt");
  ASSERT_FALSE(golden.empty());
  std::string dump = dumpSchemas();
  // On a difference the fresh listing is left beside the test for review.
  if (dump != golden) velltest::writeFile(velltest::tempDir() + "/schemas.txt", dump);
  EXPECT_EQ(dump, golden);
}

// Layout of an object: the registry's inherited attributes must point at the
// very slots the accessors use, whatever the class adds.
TEST(SchemaRegistry, InheritedAttributesKeepTheirSlots) {
  PageRefThis box;
  VellType *type = resolveTypePtr(&PageRefThis::classHandle);
  ASSERT_NE(type, nullptr);
  box.xloc(3.5);
  box.refnumber(7);
  char *base = reinterpret_cast<char *>(static_cast<VellObject *>(&box));
  VellVarInfo *xloc = type->findVar("xloc");
  VellVarInfo *refnumber = type->findVar("refnumber");
  ASSERT_TRUE(xloc && refnumber);
  EXPECT_EQ(*reinterpret_cast<double *>(base + xloc->offset), 3.5);
  EXPECT_EQ(*reinterpret_cast<int32_t *>(base + refnumber->offset), 7);
  EXPECT_EQ(type->attributes().size(), 7u);  // mycolor, four of Box, two own
}

TEST(SchemaRegistry, SideIsAnEnumerationOfTheDiagramSchema) {
  VellType *side = findVellType("SIDE");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->nodeType(), 16);
  EXPECT_EQ(side->size(), 4);
  EXPECT_STREQ(side->schemaName(), "expressg");
  ASSERT_NE(side->findVar("BOTTOM"), nullptr);
  EXPECT_EQ(side->findVar("BOTTOM")->offset, 3);
  ASSERT_NE(side->findVarByValue(1), nullptr);
  EXPECT_EQ(side->findVarByValue(1)->name, "LEFT");
}

}  // namespace
