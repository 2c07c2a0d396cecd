#include "core/VellDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesignSection.h"
#include "core/VellDictionaries.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellNames.h"
#include "core/VellPlacement.h"
#include "core/VellStructure.h"
#include "core/VellTimeStamp.h"
#include "tests/core/TestSchema.h"
#include "tests/support/TestEnv.h"

// A compiled class whose activation deletes another object, to show that the
// design's walk goes on past objects deleted under it.
VellTypePtr walkKillerType;

class WalkKiller : public VellStructure {
 public:
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &walkKillerType);
  }
  static void *operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void *memory) { ::operator delete(memory); }
  static void operator delete(void *memory, VellDesign *) { ::operator delete(memory); }
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &walkKillerType; }
  void activate() override {
    ++activations;
    VellObject *doomed = victim;
    victim = nullptr;
    delete doomed;
  }
  bool activates() const override { return true; }
  static VellObject *victim;
  static int activations;
};
VellObject *WalkKiller::victim = nullptr;
int WalkKiller::activations = 0;

namespace {

// The schema name has to match the design made in ActivationWalksOnPastObjectsDeletedUnderIt,
// which holds the domain for this class. The supertypes are listed from the root down, ending with
// the class itself.
VellType *describeWalkKiller(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  type->setSchemaName("designs_walk");
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  type->addSuper(handle, handle, 0);
  type->addImmediateSuper(&vellStructureType);
  return type;
}

void registerWalkKiller(VellTypeRegistry &registry) {
  registry.registerType(
      &walkKillerType, "WalkKiller", sizeof(WalkKiller), new WalkKiller(),
      [](VellDesignSection *section, VellDomain *domain, int) -> VellObject * {
        // newInSection() only provides the memory. The leading :: picks the global placement form,
        // since the operators declared in the class would hide it.
        return ::new (newInSection(sizeof(WalkKiller), section, domain, &walkKillerType))
            WalkKiller();
      },
      describeWalkKiller,
      [](void *object) -> VellObject * { return static_cast<WalkKiller *>(object); });
}

// The registration is a side effect of initialising this constant, which happens before the tests
// run; the value itself is not needed.
[[maybe_unused]] const bool walkKillerAdded =
    VellTypeRegistry::global().addFamily(kVellProgramFamily, registerWalkKiller);

using velltest::Recorder;
using velltest::TestServer;

// The search path: the test's temporary directory.
std::string findOnSearchPath(const char *name, const char *extension) {
  // Name and extension are joined as given: "short_schema" and "nam" look for short_schema.nam in
  // the temporary directory. Opening the file shows that it exists and can be read; an empty
  // answer means not found.
  std::string path = velltest::tempDir() + "/" + name + "." + extension;
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f) return "";
  std::fclose(f);
  return path;
}

class DesignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    // Put in before the server starts, so that messages from the start are recorded as well.
    VELL.setErrorReporter(&recorder_);
    TestServer::start(baseHooks());
  }
  void TearDown() override {
    VellDesign::setHooks(baseHooks());  // a test may have changed them
    // Data designs, then schemas, then the built-in schema: extents name
    // the domains of the schemas.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) delete *it;
    // The server goes after the designs that use its built-in schema, and the old reporter comes
    // back last, so messages from all these deletions still reach the recorder.
    TestServer::stop();
    VELL.setErrorReporter(saved_);
  }

  // Tests that need more hooks start from this copy and change single entries, which keeps the
  // server's own hooks working.
  static VellDesignHooks baseHooks() {
    VellDesignHooks hooks = TestServer::hooks();
    hooks.findOnSearchPath = findOnSearchPath;
    return hooks;
  }

  // Designs are deleted by the fixture in reverse order of making.
  VellDesign *design(const char *name) {
    auto *d = new VellDesign();
    d->setName(name);
    made_.push_back(d);
    return d;
  }
  VellDomain *library(const char *name) { return TestServer::library(name); }
  // Puts a new domain into the schema's default section. Without supertypes it falls under
  // VellStructure. It is not activated here, so a test can still set flags and attributes first.
  VellDomain *entity(VellDesign *schema, const char *name, std::vector<VellDomain *> supers) {
    auto *d = new (schema->dflt_section()) VellDomain(name);
    if (supers.empty()) supers.push_back(library("VellStructure"));
    for (VellDomain *s : supers) d->addSupertype(s);
    return d;
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  // A test that deletes a design itself must take it out of this list first, or TearDown() would
  // delete it again.
  std::vector<VellDesign *> made_;
};

TEST_F(DesignTest, DesignsWithoutNameAreNumbered) {
  VellDesign *first = design(nullptr);
  VellDesign *second = design("");
  VellDesign *third = design(nullptr);
  int n = -1;
  // Earlier tests may have used up numbers, so the first one is read and not assumed: after
  // unnamed_4 the others must be unnamed_5 and unnamed_6. An empty name counts as none.
  ASSERT_EQ(std::sscanf(first->name(), "unnamed_%d", &n), 1);
  EXPECT_EQ(std::string(second->name()), "unnamed_" + std::to_string(n + 1));
  EXPECT_EQ(std::string(third->name()), "unnamed_" + std::to_string(n + 2));
  EXPECT_EQ(TestServer::findDesign(second->name()), second);
  EXPECT_TRUE(VellDesign::isDesign(first));
}

TEST_F(DesignTest, PathGivesNameDirectoryAndExtension) {
  auto *d = new VellDesign("some/dir/chart.v1.vell", static_cast<VellDesign *>(nullptr));
  made_.push_back(d);
  // Only the last dot splits off the extension, so "chart.v1" keeps its own. The directory keeps
  // its closing slash, and a path without one gives ".".
  EXPECT_STREQ(d->name(), "chart.v1");
  EXPECT_EQ(d->directory(), "some/dir/");
  EXPECT_EQ(d->ownExtension(), "vell");
  auto *bare = new VellDesign("plain", TestServer::builtin());
  made_.push_back(bare);
  EXPECT_EQ(bare->directory(), ".");
  EXPECT_EQ(bare->schemaAt(0), TestServer::builtin());
  EXPECT_EQ(bare->primarySchema(), TestServer::builtin());
  EXPECT_EQ(d->primarySchema(), TestServer::builtin());  // no schemas: the built-in one
}

TEST_F(DesignTest, SectionsAreMadeOnDemandAndRemembered) {
  VellDesign *d = design("sections");
  VellDesign *other = design("other");
  // Each section is made by the first call that asks for it and goes to the end of the list, so
  // the order of these three calls is the order checked below.
  VellDesignSection *data = d->dflt_section();
  VellDesignSection *header = d->header_section();
  VellDesignSection *system = d->system_section();
  EXPECT_EQ(data->kind(), VellDesignSection::kData);
  EXPECT_EQ(header->kind(), VellDesignSection::kHeader);
  EXPECT_EQ(system->kind(), VellDesignSection::kSystem);
  EXPECT_EQ(d->dflt_section(), data);
  EXPECT_EQ(d->firstSection(), data);
  EXPECT_EQ(data->next(), header);
  EXPECT_EQ(header->next(), system);

  // The call for the argument also makes the default section of the other design, which matters at
  // the end of this test.
  d->dflt_section(other->dflt_section());
  EXPECT_TRUE(
      recorder_.saw("warning: dflt_section(): Section is from a different design, ignored."));
  EXPECT_EQ(d->dflt_section(), data);

  auto *second = new VellDesignSection(d, VellDesignSection::kData);
  d->dflt_section(second);
  EXPECT_EQ(d->dflt_section(), second);
  // Null clears the choice, and the next question looks for the first data section in the list.
  d->dflt_section(nullptr);
  EXPECT_EQ(d->dflt_section(), data);  // the first data section again

  // A section that moves leaves its old design's default field behind.
  data->setDesign(other);
  EXPECT_EQ(data->design(), other);
  EXPECT_NE(d->dflt_section(), data);
  // With the first section gone, the second is the first data section left. The moved one lines up
  // behind the default section that the other design already had.
  EXPECT_EQ(d->dflt_section(), second);
  EXPECT_EQ(other->dflt_section()->next(), data);
}

TEST_F(DesignTest, NameTableAnswersExactNamesAndNotWhileReading) {
  VellDesign *d = design("names");
  VellDesign *target = design("target");
  d->addName("Thing", target);
  EXPECT_EQ(d->findObject("Thing"), target);
  // The comparison is exact here; only the NoCase form finds a name in other letters. Empty and
  // null names find nothing.
  EXPECT_EQ(d->findObject("thing"), nullptr);
  EXPECT_EQ(d->findObjectNoCase("thing"), target);
  EXPECT_EQ(d->findObject(""), nullptr);
  EXPECT_EQ(d->findObject(nullptr), nullptr);
  d->addName("Thing", d);  // an existing name gets the new object
  EXPECT_EQ(d->findObject("Thing"), d);
  d->beginReading();
  // The entry is hidden, not lost: removeName() still answers it once the reading has ended.
  EXPECT_EQ(d->findObject("Thing"), nullptr);
  d->endReading();
  EXPECT_EQ(d->removeName("Thing"), d);
  EXPECT_EQ(d->removeName("Thing"), nullptr);
  EXPECT_EQ(d->findObject("Thing"), nullptr);
}

TEST_F(DesignTest, NameTableIsADictionaryInTheSystemSection) {
  VellDesign *d = design("named");
  // The table is made by the first addName(), so a design without names has none.
  EXPECT_EQ(d->nameTable(), nullptr);
  VellDesign *target = design("named_target");
  d->addName("Thing", target);
  DictionaryOfVellObject *table = d->nameTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->typePtr(), &DictionaryOfVellObject::classHandle);
  EXPECT_EQ(table->section(), d->system_section());
  EXPECT_EQ(table->listOfKeys()->section(), d->system_section());
  EXPECT_EQ(table->find("Thing"), target);
  EXPECT_EQ(d->nameCount(), 1);
  EXPECT_STREQ(d->nameAt(0), "Thing");
  // An index past the end answers null.
  EXPECT_EQ(d->nameAt(1), nullptr);
  // The lookup that ignores case leaves the table comparing exactly.
  EXPECT_EQ(d->findObjectNoCase("THING"), target);
  EXPECT_TRUE(table->caseSensitive());

  // Emptying deletes the table with both its lists.
  const int systemObjects = d->system_section()->objectCount();
  d->empty();
  EXPECT_EQ(d->nameTable(), nullptr);
  // Three objects fewer: the dictionary, its list of keys and its list of values. The rest of the
  // system section stays.
  EXPECT_EQ(d->system_section()->objectCount(), systemObjects - 3);
  EXPECT_EQ(d->findObject("Thing"), nullptr);
  d->addName("Again", target);  // a new table
  EXPECT_EQ(d->findObject("Again"), target);

  // The design's class describes both tables by their dictionary classes.
  VellType *type = resolveTypePtr(&vellDesignType);
  ASSERT_NE(type->findVar("keyword_table"), nullptr);
  ASSERT_NE(type->findVar("name_table"), nullptr);
  EXPECT_EQ(type->findVar("keyword_table")->type, &DictionaryOfString::classHandle);
  EXPECT_EQ(type->findVar("name_table")->type, &DictionaryOfVellObject::classHandle);
}

TEST_F(DesignTest, DomainsGeneratedWhileTheNameTableIsMadeAreNamedInIt) {
  // The built-in schema design's first name makes its table, whose classes'
  // domains are generated into the same design on the way.  Earlier tests
  // of this process have bound those classes already, so the check runs in
  // a fresh process ("threadsafe" runs the test again from the start).
  const std::string style = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The block runs in a child process and reports by its exit code. The text expected on the error
  // stream is part of the closing count line, which is printed whether the check passes or not.
  EXPECT_EXIT(
      {
        bool ok = library("int") && library("DictionaryOfVellObject");
        int domains = 0;
        for (VellDesignSection *s = TestServer::builtin()->firstSection(); s; s = s->next()) {
          for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection()) {
            for (VellObject *o = e->firstObject(); o; o = o->nextInExtent()) {
              auto *domain = dynamic_cast<VellDomain *>(o);
              if (!domain) continue;
              ++domains;
              // Finding some domain under the name is not enough; it has to be this very one. The
              // equal counts checked at the end then show that the table holds no further names.
              if (!domain->name() || TestServer::builtin()->findObject(domain->name()) != domain) {
                std::fprintf(stderr, "unnamed domain %s\n", domain->name());
                ok = false;
              }
            }
          }
        }
        std::fprintf(stderr, "%d domains, %d names\n", domains, TestServer::builtin()->nameCount());
        ok = ok && TestServer::builtin()->findObject("ListOfSTR") && domains > 3 &&
             TestServer::builtin()->nameCount() == domains;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "domains");
  ::testing::FLAGS_gtest_death_test_style = style;
}

TEST_F(DesignTest, FindDomainSearchesDepthFirstInListOrder) {
  VellDesign *s3 = design("s3");
  VellDesign *s2 = design("s2");
  VellDesign *s1 = design("s1");
  VellDesign *d = design("data");
  // Thing stands in both s3 and s2. From the data design the search goes to s1, then into its
  // schema s3, and only then to s2, so the one in s3 is found; a search level by level would have
  // met s2 first.
  VellDomain *deep = entity(s3, "Thing", {});
  entity(s2, "Thing", {});
  VellDomain *own = entity(d, "Own", {});
  // Differs from the data design's Own by case alone, so a lookup has to choose between the two:
  // the design's own one wins, except while that design is being read.
  VellDomain *builtinOwn = entity(TestServer::builtin(), "own", {});
  VellDomain *base = entity(TestServer::builtin(), "OnlyBuiltin", {});
  s1->addSchema(s3);
  d->addSchema(s1);
  d->addSchema(s2);
  d->addSchema(s2);  // listed once
  EXPECT_EQ(d->schemaCount(), 2);

  EXPECT_EQ(d->findDomain("THING"), deep);
  EXPECT_EQ(d->findDomain("own"), own);
  EXPECT_EQ(d->findDomain("onlybuiltin"), base);
  // No test design defines this name; it comes from the registered classes, and the domain carries
  // the spelling of the class.
  VellDomain *fromRegistry = d->findDomain("vellattribute");
  ASSERT_NE(fromRegistry, nullptr);
  EXPECT_STREQ(fromRegistry->name(), "VellAttribute");
  EXPECT_EQ(d->findDomain("NoSuchThing"), nullptr);
  EXPECT_EQ(d->findDomain(""), nullptr);
  d->beginReading();
  EXPECT_EQ(d->findDomain("own"), builtinOwn);  // not its own while it is read
  d->endReading();
}

VellDesign *definedTypeHolder = nullptr;
// Only the chosen design knows the type. It answers the design itself, so the test can see which
// one in the chain gave the answer.
VellObject *definedTypeIn(VellDesign *design, const char *name) {
  return design == definedTypeHolder && compareNoCase(name, "Length") == 0 ? design : nullptr;
}

TEST_F(DesignTest, DefinedTypesAreFoundThroughTheSchemas) {
  VellDesign *s2 = design("types_s2");
  VellDesign *s1 = design("types_s1");
  VellDesign *d = design("types_data");
  entity(s1, "Any", {});
  entity(s2, "Other", {});
  s1->addSchema(s2);
  s2->addSchema(s1);  // a cycle must not keep the search going
  d->addSchema(s1);
  // The data design lists only s1, so the answer in s2 is reached through a schema of a schema.
  definedTypeHolder = s2;
  VellDesignHooks hooks = baseHooks();
  hooks.definedTypeIn = definedTypeIn;
  VellDesign::setHooks(hooks);
  EXPECT_EQ(d->findDefinedType("length"), s2);
  EXPECT_EQ(s1->findDefinedType("LENGTH"), s2);
  // A name nobody knows sends the search all the way round the cycle, and it still has to end.
  EXPECT_EQ(d->findDefinedType("Width"), nullptr);
  EXPECT_EQ(d->findDefinedType(nullptr), nullptr);
}

TEST_F(DesignTest, CyclicSchemaListIsReportedAndEnds) {
  VellDesign *a = design("cycle_a");
  VellDesign *b = design("cycle_b");
  a->addSchema(b);
  b->addSchema(a);
  // The name is in neither design, so the search runs from one to the other and back to where it
  // began. It must then give up with null and report the cycle.
  EXPECT_EQ(a->findDomain("Nowhere"), nullptr);
  EXPECT_TRUE(recorder_.saw("Design cycle_a is part of cyclic dependency"));
}

TEST_F(DesignTest, SchemasByName) {
  VellDesign *d = design("data");
  VellDesign *schema = design("named_schema");
  d->setSchema("named_schema");
  EXPECT_EQ(d->schemaAt(0), schema);
  // An unknown name is reported and adds nothing, so the count stays at one.
  d->addSchema("missing_schema");
  EXPECT_TRUE(recorder_.saw("warning: Schema missing_schema not found."));
  EXPECT_EQ(d->schemaCount(), 1);
  // setSchema() replaces the list where addSchema() extends it: the schema set by name is gone and
  // the built-in one takes its place.
  d->setSchema(TestServer::builtin());
  EXPECT_EQ(d->schemaCount(), 1);
  EXPECT_EQ(d->schemaAt(0), TestServer::builtin());
}

TEST_F(DesignTest, ComplexDomainOfACombination) {
  VellDesign *schema = design("combos");
  VellDomain *p = entity(schema, "P", {});
  VellDomain *q = entity(schema, "Q", {p});
  VellDomain *r = entity(schema, "R", {p});
  VellDomain *s = entity(schema, "S", {q, r});
  VellDomain *t = entity(schema, "T", {p});
  // U combines Q and T just as S combines Q and R, but only S is marked complex. That U is active
  // rules out the other reason for passing it over.
  VellDomain *u = entity(schema, "U", {q, t});  // not complex
  s->setComplex(true);
  schema->activate();
  ASSERT_TRUE(u->isActive());
  // Q is already a P, so the pair comes down to Q alone and needs no combined domain.
  EXPECT_EQ(schema->findComplexDomain({p, q}), q);
  EXPECT_EQ(schema->findComplexDomain({q, r}), s);
  // The order in which the parts are given makes no difference.
  EXPECT_EQ(schema->findComplexDomain({r, q}), s);
  EXPECT_EQ(schema->findComplexDomain({q, t}), nullptr);
  EXPECT_EQ(schema->findComplexDomain({}), nullptr);
}

// Their values are never read; the addresses serve as two distinct format handlers.
int formatOne, formatTwo;
const void *formatHandler(const char *name) {
  return name && std::strcmp(name, "fmt") == 0 ? &formatOne : nullptr;
}
const void *extensionHandler(const char *extension) {
  if (std::strcmp(extension, "abc") == 0) return &formatOne;
  if (std::strcmp(extension, "xyz") == 0) return &formatTwo;
  return nullptr;
}
const char *defaultExtension(const void *handler) { return handler == &formatOne ? "one" : "two"; }
bool hasRepository(const char *name) { return std::strcmp(name, "fmt") == 0; }

TEST_F(DesignTest, ExtensionFollowsTheFormat) {
  VellDesign *d = design("ext");
  EXPECT_EQ(d->extension(), "vell");
  VellDesignHooks hooks = baseHooks();
  hooks.formatHandler = formatHandler;
  hooks.extensionHandler = extensionHandler;
  hooks.defaultExtension = defaultExtension;
  hooks.hasRepository = hasRepository;
  VellDesign::setHooks(hooks);
  EXPECT_EQ(d->extension(), "vell");  // no format name yet
  d->setFormatName("nope");
  // A format without a repository is refused with a warning, and the design stays without a format
  // name.
  EXPECT_TRUE(recorder_.saw("warning: Format 'nope' not available, no such repository present."));
  EXPECT_EQ(d->formatName(), nullptr);
  d->setFormatName("fmt");
  EXPECT_STREQ(d->formatName(), "fmt");
  struct Case {
    const char *own;
    const char *expected;
  };
  // The design's format has the handler formatOne. "abc" belongs to it and is kept, "xyz" belongs
  // to the other handler and gives way to the default "one", "qqq" belongs to none and is kept,
  // and an empty extension takes the default.
  for (Case c : {Case{"abc", "abc"}, Case{"xyz", "one"}, Case{"qqq", "qqq"}, Case{"", "one"}}) {
    d->setExtension(c.own);
    EXPECT_EQ(d->extension(), c.expected) << c.own;
  }
}

std::vector<std::string> saves;
// Notes each call as design, format and target name, with a dash for null, so "flags|-|copy" means
// that no format was passed.
bool recordSave(VellDesign *design, const char *format, const char *name) {
  saves.push_back(std::string(design->name()) + "|" + (format ? format : "-") + "|" +
                  (name ? name : "-"));
  return true;
}

TEST_F(DesignTest, SaveFailsWithoutRepositoryAndRebuildsFlagLists) {
  VellDesign *schema = design("flags");
  VellDomain *d = entity(schema, "Holder", {});
  VellAttribute *a = d->addAttribute("maybe", library("int"));
  a->setOptional(true);
  d->setAbstract(true);
  // The save itself fails here, yet the flag lists have been rebuilt by then, as the lookups below
  // show.
  EXPECT_FALSE(schema->save());

  auto *optionals = dynamic_cast<ListOfVellAttribute *>(schema->findObject(VellDesign::kOptionals));
  ASSERT_NE(optionals, nullptr);
  EXPECT_EQ(optionals->size(), 1u);
  EXPECT_EQ(optionals->get(0), a);
  auto *abstracts = dynamic_cast<ListOfVellDomain *>(schema->findObject(VellDesign::kAbstract));
  ASSERT_NE(abstracts, nullptr);
  EXPECT_EQ(abstracts->get(0), d);
  // No domain is complex, so no list was made for that flag.
  EXPECT_EQ(schema->findObject(VellDesign::kComplex), nullptr);

  VellDesignHooks hooks = baseHooks();
  hooks.saveDesign = recordSave;
  VellDesign::setHooks(hooks);
  saves.clear();
  // With the only optional attribute gone the next save has nothing to list. The existing list
  // object stays in the name table, so pointers to it remain good.
  a->setOptional(false);
  EXPECT_TRUE(schema->save("copy"));
  EXPECT_EQ(saves, std::vector<std::string>{"flags|-|copy"});
  EXPECT_EQ(optionals->size(), 0u);  // kept, emptied
  EXPECT_EQ(schema->findObject(VellDesign::kOptionals), optionals);
}

TEST_F(DesignTest, ActivationAppliesFlagListsAndFindsHeaderObjects) {
  VellDesign *schema = design("activated");
  VellDomain *holder = entity(schema, "Holder", {});
  VellAttribute *a = holder->addAttribute("maybe", library("int"));
  VellDomain *fileName = entity(schema, "file_name", {});
  holder->setComplex(true);
  a->setOptional(true);
  // Writes the flags into the named lists. They are then cleared on the domain and the attribute,
  // so what is set after activation can only have come from the lists.
  schema->rebuildSchemaFlags();
  holder->setComplex(false);
  a->setOptional(false);
  schema->activate();
  EXPECT_TRUE(holder->isActive());
  EXPECT_TRUE(holder->isComplex());
  EXPECT_TRUE(holder->findAttribute("maybe")->isOptional());
  // Restoring flags during activation is not a change by the user, so neither mark may be left
  // set.
  EXPECT_FALSE(schema->isModified());
  EXPECT_FALSE(schema->schemaFlagsChanged());
  EXPECT_EQ(schema->readState(), VellDesign::kActiveState);

  VellDesign *data = design("with_header");
  VellObject *first = fileName->createObjectIn(data->header_section(), 0);
  // Two candidates in the header: activation takes the first and warns about the other.
  fileName->createObjectIn(data->header_section(), 0);
  data->activate();
  EXPECT_EQ(data->fileName(), first);
  EXPECT_TRUE(recorder_.saw("warning: Design contains extra 'file_name' objects."));
  EXPECT_FALSE(data->isModified());
}

TEST_F(DesignTest, CreateObjectByDomainName) {
  VellDesign *schema = design("kinds");
  entity(schema, "Made", {});
  schema->activate();
  VellDesign *data = design("objects");
  data->addSchema(schema);
  // The domain is found through the schema list and without regard to case. The object goes into
  // this design, not into the one that defines the domain.
  VellObject *o = data->createObject("made", 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->design(), data);
  EXPECT_EQ(data->size(), 1u);
  EXPECT_TRUE(data->isModified());
  // An unknown domain gives null and a warning, not a failure.
  EXPECT_EQ(data->createObject("Unmade", 0), nullptr);
  EXPECT_TRUE(recorder_.saw("warning: Domain Unmade not found."));

  VellObject *second = data->createObject("made", 0);
  ListOfVellObject *found = data->findObjects(data->findDomain("Made"), nullptr, 0, false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 2u);
  EXPECT_EQ(found->get(0), o);
  EXPECT_EQ(found->get(1), second);
  // The list belongs to the caller. Deleting it leaves the objects alone: the size falls to 1
  // through the deletion of the second object.
  delete found;
  delete second;
  EXPECT_EQ(data->size(), 1u);

  data->computeSchemasUsed();
  EXPECT_EQ(data->schemaCount(), 1);
  VellDesign *fresh = design("fresh");
  // The fresh design has no schemas of its own. Computing them finds the design that defines the
  // moved object's domain.
  VellExtent::moveToDesign(o, fresh);
  fresh->computeSchemasUsed();
  EXPECT_EQ(fresh->schemaAt(0), schema);
  EXPECT_EQ(fresh->schemaCount(), 1);  // not the built-in one
}

TEST_F(DesignTest, ShortNamesFromTheSchemaFile) {
  VellDesign *schema = design("Short_Schema");
  VellDomain *box = entity(schema, "PageRefBox", {});
  VellDomain *thing = entity(schema, "Thing", {});
  std::string longName(3000, 'L');
  // The file is looked up by the design's name in lower case. Its lines try blanks around the
  // comma, a domain in other letters, a line without a comma, a leading blank, a name of 3000
  // characters, words after the domain and a name given twice.
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/short_schema.nam",
                                  "PREF , pagerefbox\n"
                                  "OTHER,PageRefBox\n"
                                  "no comma here\n"
                                  " LEAD,Thing\n" +
                                      longName +
                                      "\t,  Thing trailing words\n"
                                      "PREF,Thing\n"));
  schema->activate();
  EXPECT_TRUE(
      recorder_.saw("Reading short-name alias file: " + velltest::tempDir() + "/short_schema.nam"));
  // The later line for PREF replaced its value, so PREF names Thing.
  EXPECT_EQ(box->shortName(), "OTHER");
  // Both PREF and the long name stand for Thing by now; the earlier entry gives the short name.
  EXPECT_EQ(thing->shortName(), "PREF");
  // The entries are PREF, OTHER and the long name. The line without a comma and the one with a
  // leading blank added none, and the second PREF kept the place of the first, so the long name is
  // at index 2.
  ASSERT_EQ(schema->shortNames().size(), 3u);
  EXPECT_EQ(schema->shortNames()[2].first, longName);
}

// Answers a path without looking whether it exists, so the search succeeds and the opening fails.
// That must lead to a warning and an empty short name, not stop the activation.
std::string missingPath(const char *, const char *) { return "/nonexistent/dir/x.nam"; }

TEST_F(DesignTest, UnreadableShortNameFileIsReported) {
  VellDesignHooks hooks = baseHooks();
  hooks.findOnSearchPath = missingPath;
  VellDesign::setHooks(hooks);
  VellDesign *schema = design("unreadable");
  VellDomain *d = entity(schema, "Some", {});
  schema->activate();
  EXPECT_TRUE(recorder_.saw("warning: Unable to open short name file: /nonexistent/dir/x.nam."));
  EXPECT_EQ(d->shortName(), "");
}

TEST_F(DesignTest, EmptyKeepsHeaderAndSystemDeleteTakesEverything) {
  VellDesign *schema = design("parts");
  VellDomain *kind = entity(schema, "Part", {});
  schema->activate();
  VellDesign *d = design("holder");
  VellObject *root = kind->createObject(d, 0);
  kind->createObject(d, 0);
  VellObject *header = kind->createObjectIn(d->header_section(), 0);
  d->setRoot(root);
  d->addName("root", root);
  d->setSchema(schema);  // a list in the system section
  // Three objects were made, but the size leaves out the one in the header.
  EXPECT_EQ(d->size(), 2u);
  d->empty();
  // Emptying also lets go of what pointed at the deleted objects, the root and the name. The
  // schema list stays, as it lies in the system section.
  EXPECT_EQ(d->size(), 0u);
  EXPECT_EQ(d->root(), nullptr);
  EXPECT_EQ(d->findObject("root"), nullptr);
  EXPECT_EQ(header->design(), d);
  EXPECT_EQ(d->schemaAt(0), schema);

  // Taken out first, so that TearDown() does not delete the design a second time.
  made_.erase(std::find(made_.begin(), made_.end(), d));
  delete d;
  EXPECT_EQ(TestServer::findDesign("holder"), nullptr);
}

TEST_F(DesignTest, DeletingASchemaDesignThatHoldsItsOwnObjects) {
  // Objects of the design's own domains in every kind of section: each
  // extent must go before the domain it names.
  VellDesign *schema = design("self_contained");
  VellDomain *local = entity(schema, "Local", {});
  VellDomain *inner = entity(schema, "Inner", {local});
  inner->addAttribute("peer", local);
  schema->activate();
  // The system section already holds the name table with its two lists.
  const int systemObjects = schema->system_section()->objectCount();
  VellObject *a = local->createObjectIn(schema->system_section(), 0);
  VellObject *b = inner->createObjectIn(schema->header_section(), 0);
  inner->createObject(schema, 0);
  // The header object now refers to one in the system section, so the deletion also has to cope
  // with references between sections.
  ASSERT_TRUE(b->putObject(a, "peer", 0));
  EXPECT_EQ(schema->system_section()->objectCount(), systemObjects + 1);
  EXPECT_EQ(schema->header_section()->objectCount(), 1);
  made_.erase(std::find(made_.begin(), made_.end(), schema));
  delete schema;
  EXPECT_EQ(TestServer::findDesign("self_contained"), nullptr);
}

TEST_F(DesignTest, ActivationWalksOnPastObjectsDeletedUnderIt) {
  VellDesign *schema = design("designs_walk");
  // The names of design and domain are those given in registering the class, which ties the domain
  // to WalkKiller.
  entity(schema, "WalkKiller", {})->activate();
  VellDesign *data = design("walked");
  auto *first = new (data) WalkKiller();
  auto *second = new (data) WalkKiller();
  auto *third = new (data) WalkKiller();
  // All three must share an extent, so that the deleted object is the direct successor of the one
  // being activated.
  ASSERT_EQ(first->extent(), third->extent());
  WalkKiller::victim = second;
  WalkKiller::activations = 0;
  data->activate();
  // The first deletes the second and the walk still reaches the third: two activations, two
  // objects left.
  EXPECT_EQ(WalkKiller::activations, 2);
  EXPECT_EQ(data->size(), 2u);
}

// Activation passes over extents whose objects do nothing on activation:
// the objects that do are still reached in every extent and data section,
// around and after those passed over, once each, and an object deleted by
// an activation is not reached.
TEST_F(DesignTest, ActivationReachesEveryActivatingObjectAmongPlainOnes) {
  VellDesign *schema = design("designs_walk");
  entity(schema, "WalkKiller", {})->activate();
  VellDomain *plain = entity(schema, "PlainThing", {});
  plain->activate();
  VellDesign *data = design("walked_mixed");
  for (int i = 0; i < 3; ++i) plain->createObject(data, 0);
  auto *first = new (data) WalkKiller();
  for (int i = 0; i < 3; ++i) plain->createObject(data, 0);
  new (data) WalkKiller();
  // A second data section: the extent made last is walked first, so its
  // activation deletes an object of the plain extent still to come.
  auto *second = new VellDesignSection(data, VellDesignSection::kData);
  VellObject *doomed = plain->createObjectIn(second, 0);
  auto *later =
      ::new (newInSection(sizeof(WalkKiller), second, nullptr, &walkKillerType)) WalkKiller();
  ASSERT_NE(first->extent(), later->extent());
  ASSERT_EQ(second->firstExtent(), later->extent());
  ASSERT_NE(first->extent()->domain(), plain);
  const uint32_t objects = data->size();
  WalkKiller::victim = doomed;
  WalkKiller::activations = 0;
  data->activate();
  EXPECT_EQ(WalkKiller::activations, 3);
  EXPECT_EQ(data->size(), objects - 1);
  EXPECT_EQ(data->readState(), VellDesign::kActiveState);
}

VellObject *newHeaderObject(VellDesignSection *section) {
  // Needs the domain HeaderThing in the built-in schema, so the test makes it before setting the
  // hooks.
  return TestServer::builtin()->findDomain("HeaderThing")->createObjectIn(section, 0);
}
std::string stampSeen;
// Keeps the time stamp it was handed, since the created object does not show it.
VellObject *newFileName(VellDesignSection *section, const char *, const char *stamp) {
  stampSeen = stamp;
  return newHeaderObject(section);
}

TEST_F(DesignTest, CreateHeaderMakesWhatIsMissing) {
  VellDesign *d = design("headed");
  d->createHeader();  // no header entities: nothing
  EXPECT_EQ(d->fileName(), nullptr);
  VellDomain *kind = entity(TestServer::builtin(), "HeaderThing", {});
  kind->activate();
  VellDesignHooks hooks = baseHooks();
  hooks.newFileDescription = newHeaderObject;
  hooks.newFileName = newFileName;
  VellDesign::setHooks(hooks);
  // Fixes the clock around the call, so that the stamp can be compared with the one for 86400
  // exactly.
  vellSetFixedTime(86400);
  d->createHeader();
  vellSetFixedTime(-1);
  ASSERT_NE(d->fileName(), nullptr);
  ASSERT_NE(d->fileDescription(), nullptr);
  EXPECT_EQ(d->fileName()->section(), d->header_section());
  EXPECT_EQ(stampSeen, isoTimeStamp(86400));
  VellObject *kept = d->fileName();
  // What is already there is kept; a second call makes only what is missing, here nothing.
  d->createHeader();
  EXPECT_EQ(d->fileName(), kept);
}

using DesignDeathTest = DesignTest;

// The alias gives the suite a name ending in DeathTest, which makes googletest run it before the
// ordinary suites.
TEST_F(DesignDeathTest, ActivatingWhileReadingEndsTheProgram) {
  VellDesign *d = design("reading");
  d->beginReading();
  // The reporter and stream are changed inside the child process, so the error goes to its error
  // stream, where it can be matched, and not to the recorder. The parent's settings stay as they
  // were.
  EXPECT_EXIT((VELL.setErrorReporter(nullptr), setVellMessageStream(stderr), d->activate()),
              ::testing::ExitedWithCode(1),
              "error: activate\\(\\) called while design being read.");
}

}  // namespace
