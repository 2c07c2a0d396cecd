#include "exchange/HeaderEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellEnvironment.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellStorage.h"
#include "core/VellType.h"
#include "header_section_schema/header_section_schema.h"

namespace {

// The slot the registry records for `attribute`, read straight from the
// object: what the readers and writers of the file formats will see.
void **registeredSlot(VellObject *object, const char *attribute) {
  VellType *type = resolveTypePtr(object->typePtr());
  VellVarInfo *var = type ? type->findVar(attribute) : nullptr;
  if (!var) return nullptr;
  return reinterpret_cast<void **>(reinterpret_cast<char *>(object) + var->offset);
}

class HeaderEntities : public ::testing::Test {
 protected:
  void SetUp() override {
    // Header objects find their domains through the schema design, which only a started library
    // can find or generate; whether an earlier test has started parts of it must not matter.
    VELL.quiet(true);
    VELL.initialize();
    design_ = new VellDesign();
    design_->setName("header_test");
    design_->setModified(false);
  }
  void TearDown() override { delete design_; }

  VellDesign *design_ = nullptr;
};

// Each list attribute, reached through its own read operation.
struct ListCase {
  const char *attribute;
  VellObject *(*make)(VellDesign *design);
  ListOfString *(*read)(VellObject *object);
};

const ListCase kListCases[] = {
    {"description", [](VellDesign *d) -> VellObject * { return new (d) file_description(); },
     [](VellObject *o) { return static_cast<file_description *>(o)->description(); }},
    {"author", [](VellDesign *d) -> VellObject * { return new (d) file_name(); },
     [](VellObject *o) { return static_cast<file_name *>(o)->author(); }},
    {"organization", [](VellDesign *d) -> VellObject * { return new (d) file_name(); },
     [](VellObject *o) { return static_cast<file_name *>(o)->organization(); }},
    {"schema_identifiers", [](VellDesign *d) -> VellObject * { return new (d) file_schema(); },
     [](VellObject *o) { return static_cast<file_schema *>(o)->schema_identifiers(); }},
};

TEST_F(HeaderEntities, AListIsMadeEmptyInTheSameDesignOnFirstReadOnly) {
  for (const ListCase &c : kListCases) {
    SCOPED_TRACE(c.attribute);
    VellObject *object = c.make(design_);
    ASSERT_EQ(object->design(), design_);
    // Placing the object marked the design; only the read counts here.
    design_->setModified(false);
    EXPECT_EQ(*registeredSlot(object, c.attribute), nullptr);

    ListOfString *list = c.read(object);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->design(), design_);
    EXPECT_EQ(list->section(), design_->dflt_section());
    EXPECT_EQ(list->size(), 0u);
    EXPECT_TRUE(design_->isModified());
    EXPECT_EQ(*registeredSlot(object, c.attribute), list);

    design_->setModified(false);
    EXPECT_EQ(c.read(object), list);
    EXPECT_FALSE(design_->isModified()) << "the second read makes nothing";
  }
}

TEST_F(HeaderEntities, AListOfAnObjectOutsideAnyDesignIsMadeOnTheHeap) {
  file_name loose;
  ListOfString *author = loose.author();
  ASSERT_NE(author, nullptr);
  EXPECT_FALSE(author->isPersistent());
  EXPECT_EQ(loose.author(), author);
  delete author;
}

TEST_F(HeaderEntities, AFreshObjectHoldsNullTexts) {
  auto *name = new (design_) file_name();
  EXPECT_EQ(name->name(), nullptr);
  EXPECT_EQ(name->time_stamp(), nullptr);
  EXPECT_EQ(name->preprocessor_version(), nullptr);
  EXPECT_EQ(name->originating_system(), nullptr);
  EXPECT_EQ(name->authorisation(), nullptr);
  EXPECT_EQ((new (design_) file_description())->implementation_level(), nullptr);
}

TEST_F(HeaderEntities, FullConstructorsCopyTextsAndKeepListsAsGiven) {
  char text[] = "design.stp";
  auto *author = new (design_) ListOfString(0u);
  auto *organization = new (design_) ListOfString(0u);
  auto *name = new (design_)
      file_name(text, "2026-12-19T04:00:00", author, organization, "KORVANT v7", nullptr, "");
  text[0] = 'X';
  EXPECT_STREQ(name->name(), "design.stp");
  EXPECT_NE(name->name(), text);
  EXPECT_STREQ(name->time_stamp(), "2026-12-19T04:00:00");
  EXPECT_EQ(name->author(), author);
  EXPECT_EQ(name->organization(), organization);
  EXPECT_STREQ(name->preprocessor_version(), "KORVANT v7");
  EXPECT_EQ(name->originating_system(), nullptr);
  EXPECT_STREQ(name->authorisation(), "");

  auto *identifiers = new (design_) ListOfString(0u);
  auto *schema = new (design_) file_schema(identifiers);
  EXPECT_EQ(schema->schema_identifiers(), identifiers);

  auto *description = new (design_) file_description(nullptr, "2;1");
  EXPECT_STREQ(description->implementation_level(), "2;1");
  // A null list argument is stored as null: the read makes the list then.
  ListOfString *made = description->description();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->design(), design_);
}

TEST_F(HeaderEntities, TextWritesCopyIntoTheDesignsStorageAndMarkIt) {
  auto *name = new (design_) file_name();
  design_->setModified(false);
  VellStorage *storage = design_->storage();
  ASSERT_NE(storage, nullptr);
  std::string caller = "Jane Doe";
  size_t before = storage->stringRoom();
  name->authorisation(caller.c_str());
  EXPECT_TRUE(design_->isModified());
  EXPECT_EQ(before - storage->stringRoom(), caller.size() + 1);
  caller[0] = 'Z';
  EXPECT_STREQ(name->authorisation(), "Jane Doe");

  design_->setModified(false);
  name->authorisation(nullptr);
  EXPECT_EQ(name->authorisation(), nullptr);
  EXPECT_TRUE(design_->isModified()) << "writing null is a write too";

  auto *list = new (design_) ListOfString(0u);
  design_->setModified(false);
  name->author(list);
  EXPECT_TRUE(design_->isModified());
  EXPECT_EQ(name->author(), list);
}

TEST_F(HeaderEntities, AnUnresolvableListReadsNullAndStaysUnresolved) {
  auto *name = new (design_) file_name();
  name->organization(vellUnresolvedMarker<ListOfString>());
  EXPECT_EQ(name->organization(), nullptr);
  EXPECT_TRUE(vellIsUnresolved(*registeredSlot(name, "organization")));
}

// The designs a stand-in server knows, and the one object each holds under
// OID 42: enough for an external reference to be looked up.
struct FakeServer {
  std::vector<VellDesign *> designs;
  std::vector<VellObject *> targets;
};
FakeServer *fakeServer = nullptr;

VellDesign *fakeFindDesign(const char *name) {
  for (VellDesign *d : fakeServer->designs) {
    if (d->name() && name && std::strcmp(d->name(), name) == 0) return d;
  }
  return nullptr;
}
VellObject *fakeFindObject(VellDesign *design, uint32_t oid) {
  for (VellObject *o : fakeServer->targets) {
    if (o->design() == design && oid == 42) return o;
  }
  return nullptr;
}

// A file_name whose author list lives in another design: the read resolves
// the reference through the object's external record and keeps the result.
// Binding the class to a schema domain is process-wide, so the case runs in
// a child process of its own.
void resolveAuthorInAnotherDesign() {
  // The OID index puts its own object lookup in place when it is first made, which binding a
  // domain with a type id now does; made first, it leaves the stand-in's lookup in place.
  ASSERT_NE(vellOidIndex(), nullptr);
  fakeServer = new FakeServer;
  VellDesign *builtin = new VellDesign();
  builtin->setName("lintel3_0");
  VellDesignHooks hooks;
  hooks.findDesign = fakeFindDesign;
  hooks.findObjectByOid = fakeFindObject;
  hooks.builtinSchema = [] { return fakeServer->designs.front(); };
  fakeServer->designs.push_back(builtin);
  VellDesign::setHooks(hooks);

  auto *schema = new VellDesign();
  schema->setName("header_section_schema");
  fakeServer->designs.push_back(schema);
  VellDomain *text = builtin->findDomain("STR");
  VellDomain *texts = builtin->findDomain("ListOfSTR");
  auto *domain =
      new (schema->dflt_section()) VellDomain("file_name", builtin->findDomain("VellStructure"));
  for (const char *attribute : {"name", "time_stamp"}) domain->addAttribute(attribute, text);
  for (const char *attribute : {"author", "organization"}) domain->addAttribute(attribute, texts);
  for (const char *attribute : {"preprocessor_version", "originating_system", "authorisation"}) {
    domain->addAttribute(attribute, text);
  }
  domain->activate();

  auto *other = new VellDesign();
  other->setName("authors");
  fakeServer->designs.push_back(other);
  auto *list = new (other) ListOfString(0u);
  list->add("Jane Doe");
  fakeServer->targets.push_back(list);

  auto *data = new VellDesign();
  auto *name = new (data->dflt_section(), domain) file_name();
  name->author(vellUnresolvedMarker<ListOfString>());
  name->addExternal(new VellExternal(domain->findAttribute("author"), "authors", 42, 0));

  bool ok =
      name->author() == list && *registeredSlot(name, "author") == list && name->author() == list;
  std::_Exit(ok ? 0 : 1);
}

TEST(HeaderEntitiesDeathTest, AnUnresolvedListIsResolvedOnRead) {
  EXPECT_EXIT(resolveAuthorInAnotherDesign(), ::testing::ExitedWithCode(0), "");
}

// Registered names, schema and attributes as the file formats see them.
struct TypeCase {
  VellTypePtr *handle;
  const char *name;
  int size;
  std::vector<std::pair<std::string, std::string>> attributes;  // name, type
};

TEST_F(HeaderEntities, RegistrationDescribesEachClassInTableOrder) {
  const TypeCase cases[] = {
      {&file_description::classHandle,
       "file_description",
       int(sizeof(file_description)),
       {{"description", "ListOfSTR"}, {"implementation_level", "STR"}}},
      {&file_name::classHandle,
       "file_name",
       int(sizeof(file_name)),
       {{"name", "STR"},
        {"time_stamp", "STR"},
        {"author", "ListOfSTR"},
        {"organization", "ListOfSTR"},
        {"preprocessor_version", "STR"},
        {"originating_system", "STR"},
        {"authorisation", "STR"}}},
      {&file_schema::classHandle,
       "file_schema",
       int(sizeof(file_schema)),
       {{"schema_identifiers", "ListOfSTR"}}},
  };
  // Registrations wait in their families until the first resolution runs them, so the order
  // exists only once something has been resolved, whichever test runs first.
  ASSERT_NE(resolveTypePtr(&file_description::classHandle), nullptr);
  const auto &order = VellTypeRegistry::global().registrationOrder();
  auto first = std::find(order.begin(), order.end(), &file_description::classHandle);
  ASSERT_NE(first, order.end());
  ASSERT_GE(order.end() - first, 3);
  for (int i = 0; i < 3; ++i) {
    const TypeCase &c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first[i], c.handle) << "registered in table order";
    VellType *type = resolveTypePtr(c.handle);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(findVellType(c.name), type);
    EXPECT_STREQ(type->schemaName(), "header_section_schema");
    EXPECT_EQ(type->size(), c.size);
    ASSERT_EQ(type->immediateSupers().size(), 1u);
    EXPECT_EQ(type->immediateSupers()[0]->super, &vellStructureType);
    EXPECT_TRUE(type->isSubtypeOf(&vellObjectType));
    std::vector<std::pair<std::string, std::string>> attributes;
    for (VellVarInfo *var : type->immediateAttributes()) {
      attributes.emplace_back(var->name, resolveTypePtr(var->type)->name());
    }
    EXPECT_EQ(attributes, c.attributes);

    VellObject *made = type->createInstance(design_, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typePtr(), c.handle);
    EXPECT_EQ(made->mostDerived(), static_cast<void *>(made));
    EXPECT_EQ(made->design(), design_);
    EXPECT_EQ(type->castCallback()(made), made);
  }
}

TEST_F(HeaderEntities, RegisteredOffsetsAreTheAccessorsSlots) {
  auto *name = new (design_) file_name("n", "t", nullptr, nullptr, "p", "o", "a");
  const std::pair<const char *, const char *> texts[] = {
      {"name", name->name()},
      {"time_stamp", name->time_stamp()},
      {"preprocessor_version", name->preprocessor_version()},
      {"originating_system", name->originating_system()},
      {"authorisation", name->authorisation()},
  };
  for (const auto &[attribute, text] : texts) {
    SCOPED_TRACE(attribute);
    void **slot = registeredSlot(name, attribute);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, text);
  }
  EXPECT_EQ(*registeredSlot(name, "author"), name->author());
  EXPECT_EQ(*registeredSlot(name, "organization"), name->organization());
}

TEST_F(HeaderEntities, TheDesignsHeaderObjectsAreMadeInItsHeaderSection) {
  VellDesignSection *header = design_->header_section();
  ASSERT_NE(header, nullptr);
  auto *description = static_cast<file_description *>(newHeaderFileDescription(header));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->typePtr(), &file_description::classHandle);
  EXPECT_EQ(description->section(), header);
  EXPECT_STREQ(description->implementation_level(), "1");
  ASSERT_NE(description->description(), nullptr);
  EXPECT_EQ(description->description()->size(), 0u);
  EXPECT_EQ(description->description()->design(), design_);

  auto *name = static_cast<file_name *>(newHeaderFileName(header, "plan", "2026-12-19T04:42:00"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->typePtr(), &file_name::classHandle);
  EXPECT_EQ(name->section(), header);
  EXPECT_STREQ(name->name(), "plan");
  EXPECT_STREQ(name->time_stamp(), "2026-12-19T04:42:00");
  EXPECT_STREQ(name->preprocessor_version(), "KORVANT v7");
  EXPECT_STREQ(name->originating_system(), "");
  EXPECT_STREQ(name->authorisation(), "");
  for (ListOfString *list : {name->author(), name->organization()}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(list->design(), design_);
  }
  EXPECT_NE(name->author(), name->organization());
}

// A started library makes a design's missing header objects through these
// factories, once, with the design's name and the time of the call.
TEST_F(HeaderEntities, AStartedLibraryMakesTheMissingHeaderObjectsOnce) {
  vellSetFixedTime(1797655320);  // 2026-12-19T04:42:00 UTC
  design_->createHeader();
  vellSetFixedTime(-1);
  auto *description = dynamic_cast<file_description *>(design_->fileDescription());
  auto *name = dynamic_cast<file_name *>(design_->fileName());
  ASSERT_NE(description, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(description->section(), design_->header_section());
  EXPECT_EQ(name->section(), design_->header_section());
  EXPECT_STREQ(name->name(), "header_test");
  EXPECT_STREQ(name->time_stamp(), "2026-12-19T04:42:00+00:00");
  design_->createHeader();
  EXPECT_EQ(design_->fileDescription(), description);
  EXPECT_EQ(design_->fileName(), name);
}

// Header objects a reader put into the header section are the design's own:
// making the missing ones adds none beside them.
TEST_F(HeaderEntities, HeaderObjectsAlreadyInTheHeaderSectionAreTaken) {
  VellObject *description = newHeaderFileDescription(design_->header_section());
  VellObject *name = newHeaderFileName(design_->header_section(), "read", "then");
  ASSERT_EQ(design_->fileDescription(), nullptr);
  design_->createHeader();
  EXPECT_EQ(design_->fileDescription(), description);
  EXPECT_EQ(design_->fileName(), name);
  EXPECT_EQ(design_->header_section()->objectCount(), 2 + 3);  // and their three lists
}

}  // namespace
