// The schema classes inside the whole library: their schema designs are
// generated from the compiled descriptions and saved on first use, and a
// small diagram written by hand in the working text format is read into
// objects of these classes and written back unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "diagram/DiagramLists.h"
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

// The typed collections of the diagram schema that no attribute of it uses
// (so that only their own binding puts them there), with what they hold.
const struct {
  VellTypePtr *handle;
  const char *name;
  const char *element;
} kUnusedCollections[] = {
    {&ListOfBox::classHandle, "ListOfBox", "Box"},
    {&ListOfBookmark::classHandle, "ListOfBookmark", "Bookmark"},
    {&ArrayOfListOfGraphic::classHandle, "ArrayOfListOfGraphic", "ListOfGraphic"},
    {&ArrayOfArrayOfListOfGraphic::classHandle, "ArrayOfArrayOfListOfGraphic",
     "ArrayOfListOfGraphic"},
};

// Whether the schema design holds a domain for each of them whose element
// attribute has the element's domain; answers the first that it lacks.
std::string heldCollectionFaults(VellDesign *schema) {
  for (const auto &c : kUnusedCollections) {
    auto *domain = dynamic_cast<VellDomain *>(schema->findObject(c.name));
    if (!domain) return std::string(c.name) + " has no domain in the schema";
    VellAttribute *element = domain->findAttribute(c.element);
    if (!element || !element->domain() || std::string(element->domain()->name()) != c.element) {
      return std::string(c.name) + " does not hold " + c.element;
    }
  }
  return "";
}

// Runs `faults` in a process of its own over fresh directories below the
// test's (under `directory`), where it finds only what it writes itself; the
// process must find no fault.
template <class Faults>
void expectInFreshProcess(const char *directory, Faults faults) {
  const std::string inherited = std::getenv("VELL_TEST_TMPDIR");
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string fresh = velltest::tempDir() + directory;
  for (const char *sub : {"/db", "/system_db", "/home", "/vell"}) {
    std::filesystem::create_directories(fresh + sub);
  }
  setenv("VELL_TEST_TMPDIR", fresh.c_str(), 1);
  EXPECT_EXIT(
      {
        const std::string fault = faults();
        std::fputs(fault.c_str(), stderr);
        std::exit(fault.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
  GTEST_FLAG_SET(death_test_style, style);
  setenv("VELL_TEST_TMPDIR", inherited.c_str(), 1);
}

// How the schema is first asked for: by the design's schema, or by the
// first object made in a design without schemas — a collection, whose
// schema is that of what it holds, while the classes of that schema refer
// back to the collection.
enum class FirstUse { kDesignSchema, kCollectionFirst };

// What first use of the diagram schema must do, checked in order; answers the
// first broken promise, or nothing.
std::string firstUseFaults(FirstUse use) {
  if (!velltest::readFile(dbDir() + "/expressg.vell").empty()) {
    return "expressg.vell exists before first use";
  }
  VellDesign *design = use == FirstUse::kDesignSchema ? VELL.newDesign("fresh", "expressg")
                                                      : VELL.newDesign("fresh");
  if (!design) return "no design";
  ListOfGraphic *objects = nullptr;
  if (use == FirstUse::kCollectionFirst) {
    objects = new (design) ListOfGraphic();
    if (!objects->domain()) return "the list has no domain";
    if (std::string(objects->domain()->design()->name()) != "expressg") {
      return "the list's domain is in " + std::string(objects->domain()->design()->name());
    }
  }
  Workspace *workspace = new (design) Workspace();
  if (objects) workspace->objects(objects);
  VellDomain *domain = workspace->domain();
  if (!domain) return "the workspace has no domain";
  if (std::string(domain->name()) != "Workspace") return "domain " + std::string(domain->name());
  if (!domain->design()) return "the domain has no design";
  if (std::string(domain->design()->name()) != "expressg") {
    return "the workspace's domain is in " + std::string(domain->design()->name());
  }
  VellAttribute *list = domain->findAttribute("objects");
  if (!list || !list->domain()) return "Workspace.objects has no domain";
  if (std::string(list->domain()->name()) != "ListOfGraphic") {
    return "Workspace.objects is a " + std::string(list->domain()->name());
  }
  if (std::string fault = heldCollectionFaults(domain->design()); !fault.empty()) return fault;
  // The dictionary schema comes with it: the diagram's boxes refer to it.
  Class_Entity *entity = new (design) Class_Entity();
  if (!entity->domain()) return "the entity has no domain";
  if (std::string(entity->domain()->design()->name()) != "express_parser") {
    return "the entity's domain is in " + std::string(entity->domain()->design()->name());
  }
  if (velltest::readFile(dbDir() + "/expressg.vell").empty()) return "expressg.vell not saved";
  if (velltest::readFile(dbDir() + "/express_parser.vell").empty()) {
    return "express_parser.vell not saved";
  }
  return "";
}

TEST_F(SchemaDesigns, BothSchemaDesignsAreGeneratedAndSavedOnFirstUse) {
  // A process generates a schema once, so whichever test of this program used
  // the schema first would have taken the first use.  A process of its own,
  // started afresh over empty directories, sees it whatever ran before.
  const struct {
    FirstUse use;
    const char *directory;
  } cases[] = {{FirstUse::kDesignSchema, "/first-use"},
               {FirstUse::kCollectionFirst, "/first-use-by-list"}};
  const std::string inherited = std::getenv("VELL_TEST_TMPDIR");
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.directory);
    const std::string fresh = velltest::tempDir() + c.directory;
    for (const char *sub : {"/db", "/system_db", "/home", "/vell"}) {
      std::filesystem::create_directories(fresh + sub);
    }
    setenv("VELL_TEST_TMPDIR", fresh.c_str(), 1);
    EXPECT_EXIT(
        {
          const std::string fault = firstUseFaults(c.use);
          std::fputs(fault.c_str(), stderr);
          std::exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
  }
  GTEST_FLAG_SET(death_test_style, style);
  setenv("VELL_TEST_TMPDIR", inherited.c_str(), 1);
}

// A diagram schema file written by an earlier build, which knew none of
// kUnusedCollections: binding them adds their domains to it, and saving a
// diagram of that schema rewrites the schema file, which a later process
// then reads with them.
TEST_F(SchemaDesigns, AnOlderSchemaFileGainsTheNewCollectionsOnTheNextSave) {
  const std::string fixtures = velltest::sourceDir() + "/tests/schemas/fixtures/";
  // Both written by that build: the diagram schema refers to the dictionary
  // schema's domains.
  const std::string older = velltest::readFile(fixtures + "expressg-older.vell");
  const std::string olderDictionary = velltest::readFile(fixtures + "express_parser-older.vell");
  const std::string tiny = velltest::readFile(fixtures + "tiny.vell");
  ASSERT_FALSE(older.empty());
  ASSERT_FALSE(olderDictionary.empty());
  ASSERT_FALSE(tiny.empty());
  expectInFreshProcess("/older", [&]() -> std::string {
    if (!velltest::writeFile(dbDir() + "/expressg.vell", older) ||
        !velltest::writeFile(dbDir() + "/express_parser.vell", olderDictionary) ||
        !velltest::writeFile(dbDir() + "/tiny.vell", tiny)) {
      return "cannot write the fixtures";
    }
    VellDesign *design = VELL.findDesign("tiny");
    if (!design || !design->root()) return "the diagram is not read";
    VellDesign *schema = VELL.findDesign("expressg");
    if (!schema) return "no diagram schema";
    if (heldCollectionFaults(schema).empty()) return "the older schema file holds them already";
    for (const auto &c : kUnusedCollections) {
      VellDomain *domain = resolveTypePtr(c.handle)->findDomain();
      if (!domain || domain->design() != schema) return std::string(c.name) + " is not bound";
    }
    if (std::string fault = heldCollectionFaults(schema); !fault.empty()) return fault;
    if (!VELL.saveDesign(design)) return "the diagram is not saved";
    if (velltest::readFile(dbDir() + "/tiny.vell") != tiny) return "the diagram changed";
    if (velltest::readFile(dbDir() + "/expressg.vell") == older) return "the schema is not saved";
    return "";
  });
  expectInFreshProcess("/older", [&]() -> std::string {
    VellDesign *design = VELL.findDesign("tiny");
    if (!design || !design->root()) return "the diagram is not read";
    VellDesign *schema = VELL.findDesign("expressg");
    if (!schema) return "no diagram schema";
    if (std::string fault = heldCollectionFaults(schema); !fault.empty()) return fault;
    for (const auto &c : kUnusedCollections) {
      if (resolveTypePtr(c.handle)->findDomain() != schema->findObject(c.name)) {
        return std::string(c.name) + " is not bound to the domain read";
      }
    }
    return "";
  });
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
