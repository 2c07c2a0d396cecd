/*
 * Checks the design that holds the library's own domains: its aliases, its lock, and the object
 * ids that have to be the same in each run. The in-process fixtures put a recording reporter in
 * place of the current one and restore the server's settings afterwards, so tests can compare
 * messages as well as state. A derived fixture makes the vell extension yield a list design built
 * in memory, to try the integrated-model set-up. Tests that need fresh process state run as death
 * tests, where a run function's result becomes the child's exit code and the parent expects 0. For
 * the saved schema one child writes the design and a second child reads it back.
 */
#include "exchange/VellBuiltinSchema.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellOID.h"
#include "core/VellType.h"
#include "core/VellValueTypes.h"
#include "exchange/IOHandlers.h"
#include "exchange/IORoot.h"
#include "exchange/VellPath.h"
#include "exchange/VellServer.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::Recorder;

// The server is shared by the whole process, so what a test changes there has to be undone in
// TearDown(). The recorder is a member, hence the old reporter must be back before the fixture is
// destroyed, or VELL would keep a dangling pointer.
class BuiltinSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    VELL.setErrorReporter(&recorder_);
    server_ = VellServer::prototype();
    server_->activate();
    builtin_ = server_->builtinSchema();
    ASSERT_NE(builtin_, nullptr);
    // Drops whatever activation reported, so that a test sees only the messages caused by its own
    // calls.
    recorder_.lines.clear();
  }
  void TearDown() override {
    resetIntegratedModels();
    setApListPath(nullptr);
    VELL.setErrorReporter(saved_);
  }
  // Copies the texts, so that a snapshot taken before a call can still be compared if the call
  // rebuilds the server's list. A null list gives an empty vector.
  std::vector<std::string> searchPath() {
    std::vector<std::string> texts;
    ListOfString *list = server_->pathList();
    for (int i = 0; list && i < int(list->size()); ++i) texts.push_back(list->get(i));
    return texts;
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  VellServer *server_ = nullptr;
  VellDesign *builtin_ = nullptr;
};

TEST_F(BuiltinSchemaTest, AliasesNameTheDomainsOfTheBuiltinTypes) {
  struct Case {
    const char *alias;
    // Points at the type handle instead of holding its value; the handle is resolved only when the
    // case is checked.
    VellTypePtr *type;
    const char *domainName;
  } cases[] = {
      {"BOOL", &vellBooleanType, "VellBoolean"},
      {"VellReal", &vellDoubleType, "double"},
      {"Float", &vellFloatType, "float"},
      {"String", &vellStringType, "STR"},
      {"Integer", &vellIntType, "int"},
      {"LOGICAL", &vellLogicalType, "VellLogical"},
      {"Undefined", &vellObjectType, "VellObject"},
      {"ListOfInteger", &ListOfInteger::classHandle, "ListOfint"},
      {"SetOfString", &SetOfString::classHandle, "SetOfSTR"},
      {"ArrayOfFloat", &ArrayOfFloat::classHandle, "ArrayOffloat"},
  };
  for (const Case &c : cases) {
    VellObject *found = builtin_->findObject(c.alias);
    ASSERT_NE(found, nullptr) << c.alias;
    auto *domain = dynamic_cast<VellDomain *>(found);
    ASSERT_NE(domain, nullptr) << c.alias;
    EXPECT_STREQ(domain->name(), c.domainName) << c.alias;
    // Compares pointers, not names: "Float" must lead to the very domain that vellFloatType
    // reports, not to another one that is also called "float".
    EXPECT_EQ(domain, resolveTypePtr(c.type)->findDomain()) << c.alias;
    EXPECT_EQ(domain->design(), builtin_) << c.alias;
  }
}

TEST_F(BuiltinSchemaTest, TheBuiltinSchemaIsLockedUnmodifiedAndNeverSaved) {
  EXPECT_STREQ(builtin_->name(), "lintel3_0");
  EXPECT_EQ(server_->loadedDesign("lintel3_0"), builtin_);
  EXPECT_TRUE(builtin_->isLocked());
  EXPECT_FALSE(builtin_->isModified());
  EXPECT_TRUE(builtin_->isSchemaDesign());
  // The library's own classes have their domains in it.
  EXPECT_EQ(resolveTypePtr(&vellDesignType)->findDomain()->design(), builtin_);
  EXPECT_FALSE(server_->save(builtin_, nullptr, nullptr));
  EXPECT_TRUE(recorder_.saw("Design lintel3_0 is locked (save aborted)!"));
  server_->saveAll();
  // Tests for the absence of a line, which works because the recorder has kept every line since
  // SetUp().
  EXPECT_FALSE(recorder_.saw("Writing design \"lintel3_0\"."));
  // Made once: a second start-up enters the same design again.
  createBuiltinSchema(server_);
  EXPECT_EQ(server_->builtinSchema(), builtin_);
  EXPECT_EQ(server_->loadedDesign("lintel3_0"), builtin_);
}

// Needs VELL_AP_PATH to be unset as the library sees it. TearDown() clears the stored path, and a
// cleared path is looked up in the environment again.
TEST_F(BuiltinSchemaTest, WithoutTheApPathTheIntegratedModelsAreNotUsed) {
  std::vector<std::string> before = searchPath();
  EXPECT_EQ(useIntegratedModels(), 1);
  EXPECT_TRUE(recorder_.saw("$VELL_AP_PATH not set, could not find integrated schemas"));
  EXPECT_EQ(searchPath(), before);
  EXPECT_EQ(fileSchemaHook(), nullptr);
  EXPECT_TRUE(writerUsesSchemaNameFunction());
}

TEST_F(BuiltinSchemaTest, AMissingListLeavesTheSearchPathAsItWas) {
  std::string directory = velltest::tempDir() + "/no_ap_list";
  mkdir(directory.c_str(), 0755);
  setApListPath(directory.c_str());
  // The directory exists but holds no list file, so the call gets past the path setting and fails
  // at the file.
  std::vector<std::string> before = searchPath();
  EXPECT_EQ(useIntegratedModels(), 1);
  EXPECT_TRUE(recorder_.saw("Could not find iso_ap_list.vell."));
  EXPECT_EQ(searchPath(), before);
  EXPECT_EQ(fileSchemaHook(), nullptr);
}

// Reads any file as a list design with the two name lists, so that the
// integrated-model list can be tried without the working text format.
class ListFormat : public IORoot {
 public:
  // Takes nothing from the repository or the stream. The lists are allocated with the design, and
  // the design itself stays loaded until IntegratedModelTest deletes it.
  VellDesign *readContents(VellRepository *, FILE *, const char *) override {
    VellDesign *design = new VellDesign();
    if (withApList) {
      ListOfString *protocols = new (design) ListOfString(0);
      protocols->add("AP214_AUTOMOTIVE");
      design->addName("__ISO_AP_LIST", protocols);
    }
    ListOfString *schemas = new (design) ListOfString(0);
    schemas->add("ir_geometry");
    // No test provides this schema. The call must report it and still return 0 for the rest of the
    // list.
    schemas->add("ir_missing");
    design->addName("__ISO_IR_LIST", schemas);
    return design;
  }
  // Has to be set before useIntegratedModels(), because the design is built at the moment the list
  // is read.
  bool withApList = true;
};

class IntegratedModelTest : public BuiltinSchemaTest {
 protected:
  void SetUp() override {
    BuiltinSchemaTest::SetUp();
    directory_ = velltest::tempDir() + "/ap_list";
    mkdir(directory_.c_str(), 0755);
    velltest::writeFile(directory_ + "/iso_ap_list.vell", "list\n");
    setApListPath(directory_.c_str());
    // Replaces the handler for the whole process. TearDown() must register the regular one again,
    // since format_ ends with the fixture.
    IORoot::registerExtension(&format_, "vell");
    // No file of this name is written, so the list entry ir_geometry has to be met by this design
    // in memory.
    geometry_ = new VellDesign();
    geometry_->setName("ir_geometry");
  }
  void TearDown() override {
    IORoot::registerExtension(IODotVell::instance(), "vell");
    // Looked up by name because a test may have failed before the list was read. Deleting it keeps
    // a list built with one withApList value from reaching the next test.
    if (VellDesign *list = server_->loadedDesign("iso_ap_list")) delete list;
    delete geometry_;
    BuiltinSchemaTest::TearDown();
  }
  std::string directory_;
  ListFormat format_;
  VellDesign *geometry_ = nullptr;
};

TEST_F(IntegratedModelTest, TheListRecordsProtocolsAndInstallsTheFileSchemaHook) {
  std::vector<std::string> before = searchPath();
  ASSERT_EQ(useIntegratedModels(), 0);
  EXPECT_EQ(searchPath(), before);
  EXPECT_TRUE(recorder_.saw("USING INTEGRATED MODELS FOR: AP214_AUTOMOTIVE."));
  EXPECT_TRUE(recorder_.saw("INTEGRATED MODEL: ir_geometry."));
  EXPECT_TRUE(recorder_.saw("Could not find ir_missing."));
  EXPECT_EQ(fileSchemaHook(), &integratedSchemaHook);
  EXPECT_FALSE(writerUsesSchemaNameFunction());
  // The lookup ignores case, while the record keeps the spelling of the list.
  VellIntegratedModel *record = findIntegratedModel("ap214_automotive");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, "AP214_AUTOMOTIVE");

  // A FILE_SCHEMA name in lower case matches the protocol given in upper
  // case: the design gets the listed schemas and the protocol's record.
  VellDesign data;
  EXPECT_EQ(integratedSchemaHook(&data, "ap214_automotive"), 0);
  EXPECT_EQ(integratedModelOf(&data), record);
  bool hasGeometry = false;
  // A match at any index counts, so the check does not depend on the order in which the hook adds
  // schemas.
  for (int i = 0; i < data.schemaCount(); ++i) hasGeometry |= data.schemaAt(i) == geometry_;
  EXPECT_TRUE(hasGeometry);
  // Another name is bound as a schema by name.
  VellDesign other;
  EXPECT_EQ(integratedSchemaHook(&other, "ir_geometry"), 0);
  // ir_geometry is listed as a schema and not as a protocol, so the design gets the schema but no
  // record.
  EXPECT_EQ(integratedModelOf(&other), nullptr);
  hasGeometry = false;
  for (int i = 0; i < other.schemaCount(); ++i) hasGeometry |= other.schemaAt(i) == geometry_;
  EXPECT_TRUE(hasGeometry);
}

TEST_F(IntegratedModelTest, AListWithoutProtocolsFailsAndRestoresThePath) {
  format_.withApList = false;
  std::vector<std::string> before = searchPath();
  EXPECT_EQ(useIntegratedModels(), 1);
  EXPECT_TRUE(recorder_.saw("iso_ap_list.vell does not contain an AP list."));
  EXPECT_EQ(searchPath(), before);
  EXPECT_EQ(fileSchemaHook(), nullptr);
}

}  // namespace

// ---- A schema design saved by one run and read by the next ----

// Each run is a subprocess of its own (re-executed, so it starts like a
// fresh program) working in the test's shared directory; the clock is
// pinned apart so that the two runs make different block keys.
constexpr time_t kFirstRun = 1700000000;
constexpr time_t kSecondRun = 1700000777;

struct SavedSchemaCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char *label;
  const char *format;  // save format of the first run
};

// The domains of the saved schema and the built-in domains they name.
struct ExpectedAttribute {
  const char *domain;
  const char *attribute;
  const char *builtinDomain;
};
// Both runs walk this table, the first to create the attributes and the second to check them, so a
// new row extends both sides. Any domain other than Gadget is taken to be Widget.
const ExpectedAttribute kSchemaAttributes[] = {
    {"Gadget", "label", "STR"},
    {"Gadget", "weight", "double"},
    {"Gadget", "parts", "ListOfVellObject"},
    {"Gadget", "enabled", "VellBoolean"},
    {"Widget", "count", "int"},
    {"Widget", "names", "ListOfSTR"},
};

// Returns the child's exit code: 2 without a built-in schema, 3 without a search path, 4 when the
// save fails, 5 when anything was reported, and 0 otherwise. The code shows in the parent's
// failure output how far the child came.
int saveSchemaRun(const SavedSchemaCase &c) {
  // Comes before initialize(), so that start-up already runs on the pinned clock.
  vellSetFixedTime(kFirstRun);
  Recorder recorder;
  VELL.setErrorReporter(&recorder);
  VELL.quiet(true);
  VELL.initialize();
  VellServer *server = VellServer::current();
  VellDesign *builtin = server ? server->builtinSchema() : nullptr;
  if (!builtin) return 2;
  auto *schema = new VellDesign();
  schema->setName("oidtest");
  auto *gadget = new (schema->dflt_section()) VellDomain("Gadget");
  gadget->addSupertype(builtin->findDomain("VellStructure"));
  auto *widget = new (schema->dflt_section()) VellDomain("Widget");
  // Widget refers to a domain of its own design and Gadget to a built-in one, so the file has to
  // carry both kinds of reference.
  widget->addSupertype(gadget);
  for (const ExpectedAttribute &a : kSchemaAttributes) {
    VellDomain *owner = std::strcmp(a.domain, "Gadget") == 0 ? gadget : widget;
    owner->addAttribute(a.attribute, builtin->findDomain(a.builtinDomain));
  }
  gadget->activate();
  widget->activate();
  ListOfString *path = server->pathList();
  if (!path || path->size() == 0) return 3;
  // The first search-path directory is used so that findDesign() in the reading run comes across
  // the file.
  schema->setDirectory(path->get(0));
  schema->setFormatName(c.format);
  // The extension is the same for both cases; they differ in the format name set on the design.
  if (!server->save(schema, nullptr, "vell")) return 4;
  return recorder.lines.empty() ? 0 : 5;
}

// Collects failures instead of stopping at the first one, and prints them to stderr, which the
// parent shows when the exit code is wrong. Returns 2 without a built-in schema, 1 after any
// failure and 0 otherwise.
int readSchemaRun() {
  vellSetFixedTime(kSecondRun);
  Recorder recorder;
  VELL.setErrorReporter(&recorder);
  VELL.quiet(true);
  VELL.initialize();
  VellServer *server = VellServer::current();
  VellDesign *builtin = server ? server->builtinSchema() : nullptr;
  if (!builtin) return 2;
  // This process has not created oidtest, so the design has to come from the file of the first
  // run.
  VellDesign *schema = server->findDesign("oidtest");
  int failures = 0;
  auto fail = [&](const std::string &what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    ++failures;
  };
  if (!schema) {
    fail("oidtest not read");
  } else {
    VellDomain *gadget = schema->findDomain("Gadget");
    VellDomain *widget = schema->findDomain("Widget");
    if (!gadget || !widget) {
      fail("a domain is missing");
    } else {
      // Pointer comparison again: the saved reference must resolve to this process's own built-in
      // domain.
      if (gadget->supertypeCount() != 1 ||
          gadget->supertype(0) != builtin->findDomain("VellStructure"))
        fail("Gadget lost its built-in supertype");
      if (widget->supertypeCount() != 1 || widget->supertype(0) != gadget)
        fail("Widget lost its supertype");
      for (const ExpectedAttribute &a : kSchemaAttributes) {
        VellDomain *owner = std::strcmp(a.domain, "Gadget") == 0 ? gadget : widget;
        VellAttribute *attribute = owner->findAttribute(a.attribute);
        VellDomain *expected = builtin->findDomain(a.builtinDomain);
        // Without the test of expected, an attribute with no domain would match an unknown
        // built-in name, null against null.
        if (!attribute || !expected || attribute->domain() != expected)
          fail(std::string(a.domain) + "." + a.attribute + " does not name " + a.builtinDomain);
      }
    }
  }
  for (const std::string &line : recorder.lines) fail("reported: " + line);
  return failures == 0 ? 0 : 1;
}

// Type ids are the same in every run: a domain generated for a type with
// one lies under that OID in the reserved block, where a later run finds it.
// A fresh process, because tests elsewhere pin OIDs of built-in domains.
int typeIdRun() {
  Recorder recorder;
  VELL.setErrorReporter(&recorder);
  VELL.quiet(true);
  VELL.initialize();
  VellDesign *builtin = VellServer::current() ? VellServer::current()->builtinSchema() : nullptr;
  if (!builtin) return 2;
  int withId = 0;
  int failures = 0;
  for (VellType *type : VellTypeRegistry::global().types()) {
    VellDomain *domain = type ? type->domain() : nullptr;
    if (!domain || type->typeId() <= 0 || domain->design() != builtin) continue;
    ++withId;
    auto id = uint32_t(type->typeId());
    // Checks both directions, from domain to OID and from OID to domain, and that the id lies in
    // block 0.
    if (domain->oid() != id || builtin->findObjectByOid(id) != domain ||
        vellOidIndex()->blockOf(id)->number() != 0) {
      std::fprintf(stderr, "%s: OID %u, type id %u\n", type->name(), domain->oid(), id);
      ++failures;
    }
  }
  // No domain of the built-in schema may hold a run-time OID: a saved design
  // could not name it in the next run.
  int domains = 0;
  VellCursor cursor;
  cursor.traverse(builtin);
  while (VellObject *object = cursor.next()) {
    auto *domain = dynamic_cast<VellDomain *>(object);
    if (domain) ++domains;
    // Also covers domains whose type has no id, which the loop above skipped.
    if (domain && oidBlockNumber(domain->oid()) != 0) {
      std::fprintf(stderr, "%s: run-time OID %u\n", domain->name(), domain->oid());
      ++failures;
    }
  }
  // Pinned as literals, because the loop above compares a domain only with its own type's id and
  // would still pass if both changed together.
  if (resolveTypePtr(&vellDomainType)->findDomain()->oid() != 610u) ++failures;
  if (resolveTypePtr(&ListOfVellDesign::classHandle)->findDomain()->oid() != 1140u) ++failures;
  for (const std::string &line : recorder.lines) {
    std::fprintf(stderr, "reported: %s\n", line.c_str());
    ++failures;
  }
  // The first condition keeps the run from passing when no type was checked at all, the second
  // when the cursor visited fewer domains than the registry gave.
  return withId > 0 && domains >= withId && failures == 0 ? 0 : 1;
}

TEST(BuiltinSchemaOids, DomainsOfTypesWithATypeIdTakeItAsTheirOid) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement must end the process itself: a death test whose statement merely returns counts
  // as failed.
  EXPECT_EXIT(std::exit(typeIdRun()), ::testing::ExitedWithCode(0), "");
}

class SavedSchemaAcrossRuns : public ::testing::TestWithParam<SavedSchemaCase> {};

TEST_P(SavedSchemaAcrossRuns, TheNextRunObtainsEveryDomainWithoutAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT waits for the child, so the file is complete before the reading run starts. Both
  // cases save the same design name, and each reads right after its own save.
  EXPECT_EXIT(std::exit(saveSchemaRun(GetParam())), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(readSchemaRun()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, SavedSchemaAcrossRuns,
                         ::testing::Values(SavedSchemaCase{"binary", "standard_3.0"},
                                           SavedSchemaCase{"text", "vell_r3.0"}),
                         [](const ::testing::TestParamInfo<SavedSchemaCase> &info) {
                           return std::string(info.param.label);
                         });
