// The schema classes inside the whole library: their schema designs are
// generated from the compiled descriptions and saved on first use, and a
// small diagram written by hand in the working text format is read into
// objects of these classes and written back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "express_parser/express_parser.h"
#include "expressg/expressg.h"
#include "tests/support/TestEnv.h"

namespace {

std::string dbDir() { return velltest::tempDir() + "/db"; }

class SchemaDesigns : public ::testing::Test {
 protected:
  void SetUp() override {
    VELL.quiet(true);
    VELL.initialize();
  }
};

TEST_F(SchemaDesigns, BothSchemaDesignsAreGeneratedAndSavedOnFirstUse) {
  ASSERT_TRUE(velltest::readFile(dbDir() + "/expressg.vell").empty());
  VellDesign *design = VELL.newDesign("fresh", "expressg");
  ASSERT_NE(design, nullptr);
  Workspace *workspace = new (design) Workspace();
  VellDomain *domain = workspace->domain();
  ASSERT_NE(domain, nullptr);
  EXPECT_STREQ(domain->name(), "Workspace");
  ASSERT_NE(domain->design(), nullptr);
  EXPECT_STREQ(domain->design()->name(), "expressg");
  // The dictionary schema comes with it: the diagram's boxes refer to it.
  Class_Entity *entity = new (design) Class_Entity();
  ASSERT_NE(entity->domain(), nullptr);
  EXPECT_STREQ(entity->domain()->design()->name(), "express_parser");
  EXPECT_FALSE(velltest::readFile(dbDir() + "/expressg.vell").empty());
  EXPECT_FALSE(velltest::readFile(dbDir() + "/express_parser.vell").empty());
}

TEST_F(SchemaDesigns, AHandWrittenDiagramIsReadIntoTheSchemaClassesAndWrittenBack) {
  const std::string text =
      velltest::readFile(velltest::sourceDir() + "/tests/schemas/fixtures/tiny.vell");
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(velltest::writeFile(dbDir() + "/tiny.vell", text));
  VellDesign *design = VELL.findDesign("tiny");
  ASSERT_NE(design, nullptr);

  VellObject *root = design->root();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->typePtr(), &Workspace::classHandle);
  Workspace *workspace = static_cast<Workspace *>(root);
  EXPECT_STREQ(workspace->fontname(), "Helvetica");
  EXPECT_EQ(workspace->pageWidth(), 510.0);
  EXPECT_EQ(workspace->landscapemode(), 1);
  ASSERT_EQ(workspace->sourceexpress()->count(), 2u);
  EXPECT_STREQ(workspace->sourceexpress()->get(1), "END_SCHEMA;");

  ListOfGraphic *objects = workspace->objects();
  ASSERT_EQ(objects->count(), 6u);
  ASSERT_TRUE(objects->get(0)->isBox());
  EntityBox *entityBox = static_cast<EntityBox *>(objects->get(0));
  EXPECT_EQ(entityBox->mycolor(), 5);
  ASSERT_NE(entityBox->dictentity(), nullptr);
  EXPECT_STREQ(entityBox->dictentity()->symbol_name(), "person");
  EXPECT_EQ(entityBox->dictentity()->entabstract(), 1);
  // A scope read from a file keeps the file's table, not one of its own.
  EXPECT_NE(entityBox->dictentity()->symbol_table(), nullptr);

  ASSERT_TRUE(objects->get(2)->isEdgePoint());
  EdgePoint *start = static_cast<EdgePoint *>(objects->get(2));
  EXPECT_EQ(start->which_side(), RIGHT);
  EXPECT_EQ(start->boxWidth(), 100.0);
  ASSERT_TRUE(objects->get(3)->isEndPoint());
  EXPECT_EQ(static_cast<EndPoint *>(objects->get(3))->which_side(), LEFT);
  ASSERT_TRUE(objects->get(4)->isExpressAttribute());
  ExpressAttribute *attribute = static_cast<ExpressAttribute *>(objects->get(4));
  EXPECT_EQ(attribute->sourceBox(), entityBox);
  EXPECT_EQ(attribute->destinationBox(), objects->get(1));
  EXPECT_EQ(attribute->yoffset(), -8.0);
  EXPECT_EQ(attribute->dicttype()->typePtr(), &Class_String_Type::classHandle);
  ASSERT_TRUE(objects->get(5)->isBookmark());
  EXPECT_STREQ(static_cast<Bookmark *>(objects->get(5))->note(), "look here");

  ASSERT_TRUE(VELL.saveDesign(design));
  EXPECT_EQ(velltest::readFile(dbDir() + "/tiny.vell"), text);
}

}  // namespace
