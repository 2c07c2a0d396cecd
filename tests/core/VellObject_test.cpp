// Persistent objects: generic and typed attribute access, references and
// their resolution, usedin, findObjects, moving and display.  The schema is
// built at run time; the shared fixtures (schema, a recording reporter, a
// small in-memory design server, the compiled test class Foo) live here and
// the other object test files reach them through vellobjtest::.
#include "core/VellObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellPlacement.h"
#include "core/VellStructure.h"
#include "core/VellTraversal.h"
#include "core/VellUnion.h"

// This handle's address identifies Foo everywhere: the registry entry, both placement forms of
// operator new, describeFoo() and typePtr() all use it, so they must keep naming the same
// variable.
VellTypePtr vellTestFooType;

namespace vellobjtest {

// A compiled entity: "n" and "next" are compiled slots; `owned` is not an
// attribute: its object is deleted with this one.
class Foo : public VellStructure {
 public:
  explicit Foo(int32_t value = 0, Foo *link = nullptr) : n(value), next(link) {}
  // A null `owned` is harmless here, so objects that never went through setOwned() need no special
  // case.
  ~Foo() override { delete owned; }

  static void *operator new(size_t size) { return ::operator new(size); }
  // No domain is passed on this path, so an object made this way gets Foo's own domain.
  // createFoo() uses the section form instead, which carries a domain.
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &vellTestFooType);
  }
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {
    return newInSection(size, section, domain, &vellTestFooType);
  }
  // The one-argument form serves ordinary delete expressions. The other two match the placement
  // news above and are called by the language only when the constructor throws after such an
  // allocation.
  static void operator delete(void *p) { ::operator delete(p); }
  static void operator delete(void *p, VellDesign *) { ::operator delete(p); }
  static void operator delete(void *p, VellDesignSection *, VellDomain *) { ::operator delete(p); }

  // castFoo() turns this void pointer straight back into a Foo, so it must be the address of the
  // Foo itself and not of a base.
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellTestFooType; }

  int32_t n;
  Foo *next;
  BINARY bits;
  VellObject *owned = nullptr;
};

namespace {

// The domain is handed on unchanged, which is how an object of a schema-only domain such as Bar is
// a compiled Foo and still answers to Bar.
VellObject *createFoo(VellDesignSection *section, VellDomain *domain, int) {
  return new (section, domain) Foo();
}
// The argument must be the exact address of a Foo; the conversion to VellObject on return then
// makes any base adjustment.
VellObject *castFoo(void *object) { return static_cast<Foo *>(object); }
// Describes the class by the addresses of the prototype's own members, so every compiled attribute
// listed here must be a real member of Foo. The attributes are listed in the order in which
// display() prints them.
VellType *describeFoo(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  auto *prototype = static_cast<Foo *>(type->prototypeStart());
  type->addSuper(handle, &vellObjectType, 0)
      ->addSuper(handle, &vellStructureType, 0)
      ->addSuper(handle, handle, 0)
      ->setSchemaName("objtest")
      ->addImmediateSuper(&vellStructureType)
      ->addAttribute(&vellIntType, "n", &prototype->n)
      ->addAttribute(handle, "next", &prototype->next)
      ->addAttribute(&vellBinaryType, "bits", &prototype->bits);
  return type;
}
// The prototype is created on the first call and reused by later ones. It is never deleted,
// because describeFoo() takes member addresses from it after registration.
void registerTestClasses(VellTypeRegistry &registry) {
  static Foo *prototype = new Foo();
  registry.registerType(&vellTestFooType, "Foo", sizeof(Foo), prototype, createFoo, describeFoo,
                        castFoo);
}
// The call runs while static objects are initialised, so the family is known before any test
// starts. Nothing reads the variable; it exists to give the call a place to run.
[[maybe_unused]] const bool fooRegistered =
    VellTypeRegistry::global().addFamily(kVellProgramFamily, registerTestClasses);

// ---- Recording reporter ----

class RecordingReporter : public VellErrorReporter {
 public:
  // Formats the arguments into a fixed buffer: text beyond 1023 characters is cut off, while the
  // head is added separately and stays whole. The argument list is consumed, so it can be
  // formatted only once here.
  void writeMessage(const std::string &head, const VellErrorEntry *entry, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, entry->format, args);
    lines += head + text + "\n";
  }
  // Stores the status and returns, so the process goes on after a report that asks to exit. The
  // death tests need a real exit and therefore do not start recording.
  void exit(int status) override { exits.push_back(status); }
  std::string lines;
  std::vector<int> exits;
};

// Null means that no recording is active; recorded(), recordedExits() and stopRecording() all test
// for it.
RecordingReporter *recorder = nullptr;
VellErrorReporter *previousReporter = nullptr;

// ---- In-memory design server ----

std::vector<VellDesign *> &served() {
  // Allocated once and never destroyed, so a design that is deleted during program shutdown can
  // still be taken out of the list.
  static auto *designs = new std::vector<VellDesign *>;
  return *designs;
}
int findDesignCalls = 0;

// Entering a design twice leaves one entry, so newDesign() can call this directly whether or not
// the library has already done so through the hook.
void enterDesign(VellDesign *design) {
  auto &list = served();
  if (std::find(list.begin(), list.end(), design) == list.end()) list.push_back(design);
}
// Taking out a design that is not in the list changes nothing.
void leaveDesign(VellDesign *design) {
  auto &list = served();
  list.erase(std::remove(list.begin(), list.end(), design), list.end());
}
VellDesign *findDesign(const char *name) {
  // Counted before the search, so failed lookups count as well. Tests use the difference between
  // two readings to see whether a reference was looked up again.
  ++findDesignCalls;
  // A design without a name, or a null argument, matches nothing, which keeps strcmp() away from
  // null pointers.
  for (VellDesign *design : served())
    if (design->name() && name && std::strcmp(design->name(), name) == 0) return design;
  return nullptr;
}
std::vector<VellDesign *> designsInMemory() { return served(); }
// Walks sections, then extents, then objects, and returns the first object with that oid, or null
// if there is none. The design must not be null.
VellObject *findObjectByOid(VellDesign *design, uint32_t oid) {
  for (VellDesignSection *s = design->firstSection(); s; s = s->next())
    for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection())
      for (VellObject *o = e->firstObject(); o; o = o->nextInExtent())
        if (o->oid() == oid) return o;
  return nullptr;
}

// ---- The run-time schema ----

VellDesign *builtin = nullptr;
// Also serves as the mark that the schema has been built: schemaDesign() calls buildSchema() only
// while this is null.
VellDesign *schema = nullptr;
std::map<std::string, VellDomain *> *domains = nullptr;

// Reads the variable at each call, so the hook can be installed before buildSchema() has created
// the design.
VellDesign *builtinSchema() { return builtin; }

// A domain of the library's own classes and value types, generated in the
// built-in schema design on demand.
VellDomain *library(const char *name) {
  VellDomain *domain = builtin->findDomain(name);
  (*domains)[name] = domain;
  return domain;
}

// The supertype must already be in the map. An unknown name would make operator[] insert a null
// entry and pass that on, so the order of the calls in buildSchema() matters.
VellDomain *makeDomain(const char *name, const char *super) {
  auto *domain = new (schema->dflt_section()) VellDomain(name);
  if (super) domain->addSupertype((*domains)[super]);
  (*domains)[name] = domain;
  return domain;
}

// Owner and type are both looked up by name and must have been entered earlier. A domain may refer
// to itself, as Foo does with "next", because makeDomain() has filed it by then.
void attribute(const char *owner, const char *name, const char *type) {
  (*domains)[owner]->addAttribute(name, (*domains)[type]);
}

// Builds in dependency order: the two designs, the library domains, the test domains with their
// attributes, and activation at the end. It replaces the globals without looking at them, so it
// must run only once; schemaDesign() sees to that.
void buildSchema() {
  domains = new std::map<std::string, VellDomain *>;
  builtin = new VellDesign();
  builtin->setName("lintel3_0");
  schema = new VellDesign();
  schema->setName("objtest");
  const char *libraryDomains[] = {"VellObject",
                                  "VellStructure",
                                  "VellUnion",
                                  "VellAggregate",
                                  "VellDesign",
                                  "int",
                                  "STR",
                                  "double",
                                  "byte",
                                  "ListOfVellObject",
                                  "ArrayOfVellObject",
                                  "float",
                                  "VellBoolean",
                                  "VellLogical",
                                  "VellOID",
                                  "char",
                                  "long",
                                  "short",
                                  "uint",
                                  "ulong",
                                  "ushort",
                                  "BINARY"};
  // These go into the map first because makeDomain() and attribute() below find supertypes and
  // value types there.
  for (const char *name : libraryDomains) library(name);
  makeDomain("Foo", "VellStructure");
  attribute("Foo", "n", "int");
  attribute("Foo", "next", "Foo");
  attribute("Foo", "bits", "BINARY");
  makeDomain("ObjtestNest", "VellStructure");
  makeDomain("Choice", "VellUnion");
  attribute("Choice", "foo", "Foo");
  attribute("Choice", "k", "int");
  // Bar has no compiled class: it binds to Foo, and its own attributes
  // live in the overflow block.
  makeDomain("Bar", "Foo");
  attribute("Bar", "d", "double");
  attribute("Bar", "s", "STR");
  attribute("Bar", "ref", "Foo");
  attribute("Bar", "items", "ListOfVellObject");
  attribute("Bar", "choice", "Choice");
  attribute("Bar", "home", "VellDesign");
  attribute("Bar", "b", "byte");
  // One schema-only attribute of every simple kind.
  makeDomain("Kinds", "VellStructure");
  const char *kinds[][2] = {
      {"f", "float"}, {"t", "VellBoolean"}, {"l", "VellLogical"}, {"o", "VellOID"}, {"s", "STR"},
      {"y", "byte"},  {"c", "char"},        {"d", "double"},      {"i", "int"},     {"g", "long"},
      {"h", "short"}, {"u", "uint"},        {"v", "ulong"},       {"w", "ushort"}};
  for (auto &k : kinds) attribute("Kinds", k[0], k[1]);
  makeDomain("Baz", "VellStructure");
  attribute("Baz", "m", "int");
  // The int is declared between larger attributes on purpose: declaration order and size order
  // then differ, and the layout test can tell which one is followed.
  makeDomain("Layout", "VellStructure");
  attribute("Layout", "d", "double");
  attribute("Layout", "i", "int");
  attribute("Layout", "s", "STR");
  attribute("Layout", "r", "Foo");
  attribute("Layout", "y", "byte");
  // Activation waits until every domain has its supertype and attributes. The map runs in name
  // order, so Bar is activated before its supertype Foo, and the library's domains are included.
  for (auto &entry : *domains) entry.second->activate();
}

}  // namespace

// Starts from the current hooks and replaces six of them, so any others keep their value. Calling
// it again installs the same functions.
void installTestServer() {
  VellDesignHooks hooks = VellDesign::hooks();
  hooks.enterDesign = enterDesign;
  hooks.leaveDesign = leaveDesign;
  hooks.findDesign = findDesign;
  hooks.designsInMemory = designsInMemory;
  hooks.findObjectByOid = findObjectByOid;
  hooks.builtinSchema = builtinSchema;
  VellDesign::setHooks(hooks);
}

// The hooks are set again on each call, but the schema is built once and then shared by all tests
// in the process, so no test may change it. They go in before the build, which creates designs of
// its own.
VellDesign *schemaDesign() {
  installTestServer();
  if (!schema) buildSchema();
  return schema;
}

// Calling schemaDesign() first guarantees that the map exists. The lookup uses find() so that an
// unknown name gives null without adding an entry.
VellDomain *domainNamed(const char *name) {
  schemaDesign();
  auto found = domains->find(name);
  return found == domains->end() ? nullptr : found->second;
}

VellAttribute *attributeOf(const char *domain, const char *name) {
  VellDomain *d = domainNamed(domain);
  return d ? d->findAttribute(name) : nullptr;
}

VellDesign *newDesign(const char *name) {
  // schemaDesign() must run before the next line reads `builtin`, since building the schema is
  // what sets it.
  VellDesign *design = new VellDesign(name, schemaDesign());
  design->addSchema(builtin);
  enterDesign(design);
  // Comes last so that the setup above does not count as a change; a test can then read the flag
  // as the effect of its own calls.
  design->setModified(false);
  return design;
}

// The name must be one that buildSchema() entered, because the result of the lookup is used
// unchecked. It names a domain, not a compiled class: "Bar" gives a Foo whose domain is Bar.
VellObject *newObject(VellDesign *design, const char *domain) {
  return domainNamed(domain)->createObject(design, 0);
}

VellObject *newFoo(VellDesign *design, int32_t n) { return new (design) Foo(n); }

// The cast is unchecked, so the first object must be a Foo, which includes objects of domains
// bound to it such as Bar. Ownership passes to it, and its destructor deletes the second object.
void setOwned(VellObject *foo, VellObject *owned) { static_cast<Foo *>(foo)->owned = owned; }

// The counter is never reset, so callers should compare two readings and not expect a fixed value.
int findDesignCount() { return findDesignCalls; }

// Each call needs a matching stopRecording() before the next one. A second start in between would
// save the first recorder as the previous reporter, and the original would be lost.
void startRecording() {
  previousReporter = VELL.errorReporter();
  recorder = new RecordingReporter();
  VELL.setErrorReporter(recorder);
}

std::string recorded() { return recorder ? recorder->lines : std::string(); }

int recordedExits() { return recorder ? static_cast<int>(recorder->exits.size()) : 0; }

void stopRecording() {
  if (!recorder) return;
  // The previous reporter goes back before the recorder is deleted, so the library does not hold a
  // dangling pointer at any moment.
  VELL.setErrorReporter(previousReporter);
  delete recorder;
  recorder = nullptr;
}

}  // namespace vellobjtest

namespace {

using vellobjtest::attributeOf;
using vellobjtest::domainNamed;
using vellobjtest::Foo;
using vellobjtest::newDesign;
using vellobjtest::newObject;
using vellobjtest::recorded;

class VellObjectTest : public ::testing::Test {
 protected:
  // The recorder starts empty for each test, but the schema is built only in the first one, so its
  // generation warnings show up in that test's text alone.
  void SetUp() override {
    vellobjtest::startRecording();  // the schema's generation warnings too
    vellobjtest::schemaDesign();
    data = newDesign("objtest_data");
  }
  void TearDown() override {
    // Designs are deleted in the reverse order of their creation, with `data` last because it was
    // made first. Recording stops after that, so messages from the deletions still reach the
    // recorder.
    for (auto it = extra.rbegin(); it != extra.rend(); ++it) delete *it;
    delete data;
    vellobjtest::stopRecording();
  }
  // The fixture owns the design and deletes it in TearDown(); a test must not delete it itself.
  VellDesign *more(const char *name) {
    extra.push_back(newDesign(name));
    return extra.back();
  }

  VellDesign *data = nullptr;
  std::vector<VellDesign *> extra;
};

TEST_F(VellObjectTest, TypedPutAndGetReadBackEveryKindAndMarkTheDesign) {
  VellObject *bar = newObject(data, "Bar");
  VellObject *target = newObject(data, "Foo");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(bar->isPersistent());
  // Bar's own attributes have no member in Foo, so the object needs this block besides its
  // compiled slots.
  EXPECT_NE(bar->overflowBlock(), nullptr);

  // The lambdas capture nothing and so convert to plain function pointers. The second argument is
  // the object to refer to, which the simple kinds ignore.
  struct Case {
    const char *name;
    bool (*put)(VellObject *, VellObject *);
    bool (*check)(VellObject *, VellObject *);
  };
  const Case cases[] = {
      {"n", [](VellObject *o, VellObject *) { return o->putInteger(-42, "n", 0); },
       [](VellObject *o, VellObject *) { return o->getInteger("n", 0) == -42; }},
      {"d", [](VellObject *o, VellObject *) { return o->putDouble(2.5, "d", 0); },
       [](VellObject *o, VellObject *) { return o->getDouble("d", 0) == 2.5; }},
      {"s", [](VellObject *o, VellObject *) { return o->putString("hello", "s", 0); },
       [](VellObject *o, VellObject *) {
         return o->getString("s", 0) && std::strcmp(o->getString("s", 0), "hello") == 0;
       }},
      {"b", [](VellObject *o, VellObject *) { return o->putByte(200, "b", 0); },
       [](VellObject *o, VellObject *) { return o->getByte("b", 0) == 200; }},
      {"ref", [](VellObject *o, VellObject *t) { return o->putObject(t, "ref", 0); },
       [](VellObject *o, VellObject *t) { return o->getObject("ref", 0) == t; }},
      {"next", [](VellObject *o, VellObject *t) { return o->putObject(t, "next", 0); },
       [](VellObject *o, VellObject *t) { return o->getObject("next", 0) == t; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before every case, so each put has to mark the design by itself and cannot pass on
    // the strength of the one before.
    data->setModified(false);
    EXPECT_TRUE(c.put(bar, target));
    EXPECT_TRUE(data->isModified());
    EXPECT_TRUE(c.check(bar, target));
  }
  // The compiled slot and the generic access agree.
  EXPECT_EQ(static_cast<Foo *>(bar)->n, -42);
  EXPECT_EQ(static_cast<Foo *>(bar)->next, static_cast<Foo *>(target));
  // Conversions between simple kinds go through the value types.
  EXPECT_EQ(bar->getDouble("n", 0), -42.0);
  // The integer is converted to the slot's own kind: 7 is stored as 7.0, not as the bits of an
  // int.
  EXPECT_TRUE(bar->putInteger(7, "d", 0));
  EXPECT_EQ(bar->getDouble("d", 0), 7.0);
}

TEST_F(VellObjectTest, EveryTypedAccessorRoundTripsItsKind) {
  VellObject *o = newObject(data, "Kinds");
  ASSERT_NE(o, nullptr);
  BINARY bits(12);
  // The first and the last of the twelve bits are set, so losing either end of the string makes
  // the comparison below fail.
  bits.setBit(0, 1);
  bits.setBit(11, 1);
  struct Case {
    const char *name;
    bool (*put)(VellObject *, const BINARY &);
    bool (*check)(VellObject *, const BINARY &);
  };
  // Many values would expose a wrong width or sign: 255 and 65535 are the unsigned maxima, -300
  // does not fit in a byte, -70000 does not fit in 16 bits, and 4000000000 is above the signed
  // 32-bit maximum of 2147483647. The float is compared with 0.1f because the double 0.1 is
  // rounded when stored.
  const Case cases[] = {
      {"f", [](VellObject *x, const BINARY &) { return x->putFloat(0.1, "f", 0); },
       [](VellObject *x, const BINARY &) { return x->getFloat("f", 0) == 0.1f; }},
      {"t", [](VellObject *x, const BINARY &) { return x->putBoolean(1, "t", 0); },
       [](VellObject *x, const BINARY &) { return x->getBoolean("t", 0) == 1; }},
      {"l", [](VellObject *x, const BINARY &) { return x->putLogical(2, "l", 0); },
       [](VellObject *x, const BINARY &) { return x->getLogical("l", 0) == 2; }},
      {"o", [](VellObject *x, const BINARY &) { return x->putOID(0x12345u, "o", 0); },
       [](VellObject *x, const BINARY &) { return x->getOID("o", 0) == 0x12345u; }},
      {"s", [](VellObject *x, const BINARY &) { return x->putString("text", "s", 0); },
       [](VellObject *x, const BINARY &) { return std::string(x->getString("s", 0)) == "text"; }},
      {"y", [](VellObject *x, const BINARY &) { return x->putByte(255, "y", 0); },
       [](VellObject *x, const BINARY &) { return x->getByte("y", 0) == 255; }},
      {"c", [](VellObject *x, const BINARY &) { return x->putChar(-5, "c", 0); },
       [](VellObject *x, const BINARY &) { return x->getChar("c", 0) == -5; }},
      {"d", [](VellObject *x, const BINARY &) { return x->putDouble(-1e300, "d", 0); },
       [](VellObject *x, const BINARY &) { return x->getDouble("d", 0) == -1e300; }},
      {"i", [](VellObject *x, const BINARY &) { return x->putInteger(INT32_MIN, "i", 0); },
       [](VellObject *x, const BINARY &) { return x->getInteger("i", 0) == INT32_MIN; }},
      {"g", [](VellObject *x, const BINARY &) { return x->putLong(-70000, "g", 0); },
       [](VellObject *x, const BINARY &) { return x->getLong("g", 0) == -70000; }},
      {"h", [](VellObject *x, const BINARY &) { return x->putShort(-300, "h", 0); },
       [](VellObject *x, const BINARY &) { return x->getShort("h", 0) == -300; }},
      {"u", [](VellObject *x, const BINARY &) { return x->putUInt(4000000000u, "u", 0); },
       [](VellObject *x, const BINARY &) { return x->getUInt("u", 0) == 4000000000u; }},
      {"v", [](VellObject *x, const BINARY &) { return x->putULong(7u, "v", 0); },
       [](VellObject *x, const BINARY &) { return x->getULong("v", 0) == 7u; }},
      {"w", [](VellObject *x, const BINARY &) { return x->putUShort(65535, "w", 0); },
       [](VellObject *x, const BINARY &) { return x->getUShort("w", 0) == 65535; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    data->setModified(false);
    EXPECT_TRUE(c.put(o, bits));
    EXPECT_TRUE(data->isModified());
  }
  // Read back only after every put, so that no value overlaps another.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.check(o, bits));
  }
  // Bit strings live in compiled slots, where they are constructed.
  VellObject *foo = newObject(data, "Foo");
  ASSERT_TRUE(foo->putBinary(bits, "bits", 0));
  EXPECT_EQ(foo->getBinary("bits", 0), bits);
  // A missing attribute yields an empty bit string, the counterpart of the 0 that getInteger()
  // returns.
  EXPECT_EQ(foo->getBinary("nope", 0), BINARY());
}

TEST_F(VellObjectTest, OverflowAttributesFollowTheSizeOrderedLayout) {
  VellDomain *layout = domainNamed("Layout");
  ASSERT_TRUE(layout->isActive());
  // The three 8-byte slots come first at 0, 8 and 16, then the 4-byte int at 24 and the byte at
  // 28. That uses 29 bytes, which are rounded up to 32 so that the size stays a multiple of 8.
  EXPECT_EQ(layout->overflowSize(), 32);
  VellObject *object = newObject(data, "Layout");
  ASSERT_NE(object, nullptr);
  char *block = static_cast<char *>(object->overflowBlock());
  ASSERT_NE(block, nullptr);
  const struct {
    const char *name;
    int offset;
  } expected[] = {{"d", 0}, {"s", 8}, {"r", 16}, {"i", 24}, {"y", 28}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    VellAttribute *a = layout->findAttribute(e.name);
    ASSERT_NE(a, nullptr);
    // Comparing addresses shows that slotAddress() points into this object's own block and not at
    // a temporary copy.
    EXPECT_EQ(static_cast<char *>(object->slotAddress(a, 0)), block + e.offset);
  }
}

TEST_F(VellObjectTest, NameFormsReportAMissingAttributeAndFail) {
  VellObject *bar = newObject(data, "Bar");
  EXPECT_FALSE(bar->putInteger(3, "nope", 0));
  EXPECT_EQ(bar->getInteger("nope", 0), 0);
  // The message names the domain Bar, although the object's compiled class is Foo.
  EXPECT_NE(recorded().find("Attribute Bar.nope not found."), std::string::npos) << recorded();
}

TEST_F(VellObjectTest, StoredStringsAreCopiesInTheDesign) {
  VellObject *bar = newObject(data, "Bar");
  char buffer[] = "original";
  ASSERT_TRUE(bar->putString(buffer, "s", 0));
  // The new text is as long as the old one, eight characters and the terminator, so it just fits
  // the buffer.
  std::strcpy(buffer, "changed!");
  const char *stored = bar->getString("s", 0);
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored, "original");
  EXPECT_NE(stored, buffer);
}

TEST_F(VellObjectTest, ObjectPutsRefuseWrongDomainsMarkersAndTheNullSlot) {
  VellObject *bar = newObject(data, "Bar");
  VellObject *foo = newObject(data, "Foo");
  VellObject *baz = newObject(data, "Baz");
  ASSERT_TRUE(bar->putObject(foo, "ref", 0));
  // Baz is not a subtype of Foo, the declared type of the attribute. A refused put leaves the
  // earlier reference in place.
  EXPECT_FALSE(bar->putObject(baz, "ref", 0));
  EXPECT_EQ(bar->getObject("ref", 0), foo);

  VellAttribute *ref = bar->getAttribute("ref");
  data->setModified(false);
  EXPECT_FALSE(bar->putValue(ref, 0, vellUnresolvedMarker(), &vellObjectType));
  // The design is marked even though the put was refused, so isModified() does not tell whether a
  // put succeeded; only the return value does.
  EXPECT_TRUE(data->isModified());
  EXPECT_EQ(bar->getObject("ref", 0), foo);
  EXPECT_NE(recorded().find("Put/Get Value: Rejected due to illegal unresolved reference."),
            std::string::npos);

  // Null clears the reference; a subtype is accepted.
  EXPECT_TRUE(bar->putObject(nullptr, "ref", 0));
  EXPECT_EQ(bar->getObject("ref", 0), nullptr);
  // Foo is the supertype of Bar, which makes a Bar acceptable where the attribute asks for a Foo.
  VellObject *other = newObject(data, "Bar");
  EXPECT_TRUE(bar->putObject(other, "ref", 0));
  EXPECT_EQ(bar->getObject("ref", 0), other);
}

TEST_F(VellObjectTest, ValuesThatCannotBeCastIntoAnObjectSlotAreRefused) {
  VellObject *bar = newObject(data, "Bar");
  VellObject *foo = newObject(data, "Foo");
  ASSERT_TRUE(bar->putObject(foo, "ref", 0));
  // Neither an integer nor a string can be cast to an object, so both puts fail and the slot must
  // still hold foo afterwards.
  EXPECT_FALSE(bar->putInteger(5, "ref", 0));
  EXPECT_FALSE(bar->putString("text", "ref", 0));
  EXPECT_EQ(bar->getObject("ref", 0), foo);
}

TEST_F(VellObjectTest, APutBeyondTheEndGrowsAnAggregate) {
  auto *list = new (data) ListOfVellObject();
  VellObject *a = newObject(data, "Foo");
  VellObject *b = newObject(data, "Foo");
  list->add(a).add(b);
  VellObject *generic = list;
  data->setModified(false);
  // The list has two elements and the put goes to index 5, so the count becomes 6. Index 1 keeps
  // its value and the gap from 2 to 4 is filled with nulls.
  ASSERT_TRUE(generic->putObject(b, 5u));
  EXPECT_TRUE(data->isModified());
  ASSERT_EQ(list->count(), 6u);
  EXPECT_EQ(list->get(1), b);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(list->get(i), nullptr);
  EXPECT_EQ(generic->getObject(5u), b);
}

TEST_F(VellObjectTest, CopyingIntoAnotherDomainWarns) {
  VellObject *bar = newObject(data, "Bar");
  // The source belongs to Bar, but the copy is built as a Foo in a design with no domain given, so
  // it ends up in Foo's domain. The warning reports that difference.
  Foo *copy = new (data) Foo(*static_cast<Foo *>(bar));
  EXPECT_EQ(copy->domain(), domainNamed("Foo"));
  EXPECT_NE(recorded().find("No copy ctors for 'best-fit' classes. 'Bar' copied as a 'Foo'."),
            std::string::npos)
      << recorded();
}

TEST_F(VellObjectTest, TheSharedNullSlotNeverKeepsWhatWasWrittenIntoIt) {
  void *slot = vellSharedNullSlot();
  std::memset(slot, 0x5a, 16);
  // Each call returns the same address with its bytes cleared again. Anything written there is
  // gone at the next call, so the slot must not be used to keep a value.
  void *again = vellSharedNullSlot();
  EXPECT_EQ(slot, again);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char *>(again)[i], 0);
  EXPECT_TRUE(vellIsSharedNullSlot(again));
}

TEST_F(VellObjectTest, IsaFollowsTheDomainsSupertypes) {
  VellObject *bar = newObject(data, "Bar");
  VellObject *foo = newObject(data, "Foo");
  EXPECT_TRUE(bar->isa(domainNamed("Foo")));
  EXPECT_TRUE(bar->isa(domainNamed("Bar")));
  EXPECT_FALSE(foo->isa(domainNamed("Bar")));
  // Lookup by name ignores case.
  EXPECT_TRUE(bar->isa("fOO"));
  EXPECT_FALSE(foo->isa("baz"));
  EXPECT_TRUE(bar->isKindOf(&vellStructureType));
  // className() reports the compiled class, whereas isa() goes by the domain, so the two can
  // differ for one object.
  EXPECT_STREQ(bar->className(), "Foo");
}

TEST_F(VellObjectTest, ExternalReferencesResolveOnFirstReadAndOnlyOnce) {
  VellDesign *other = more("objtest_other");
  VellObject *target = newObject(other, "Foo");
  target->setOid(77);
  VellObject *bar = newObject(data, "Bar");
  VellExternal record(bar->getAttribute("ref"), "objtest_other", 77, 0);
  ASSERT_TRUE(bar->putValue(bar->getAttribute("ref"), 0, &record, &vellExternalType));
  // isUnresolved() and isExternalRef() only inspect the slot. Neither resolves it, which is why
  // the lookup can still be counted below.
  EXPECT_TRUE(bar->isUnresolved("ref", 0));
  EXPECT_TRUE(bar->isExternalRef("ref", 0));

  int before = vellobjtest::findDesignCount();
  EXPECT_EQ(bar->getObject("ref", 0), target);
  // The first read finds the design by name and the object by oid 77, then stores the pointer in
  // the slot. The second read therefore adds no lookup.
  EXPECT_EQ(vellobjtest::findDesignCount(), before + 1);
  EXPECT_EQ(bar->getObject("ref", 0), target);
  EXPECT_EQ(vellobjtest::findDesignCount(), before + 1);
  EXPECT_FALSE(bar->isUnresolved("ref", 0));
  // Resolved, it still points into another design.
  EXPECT_TRUE(bar->isExternalRef("ref", 0));
}

TEST_F(VellObjectTest, GeneratedGettersResolveCompiledSlotsThroughResolveSlot) {
  VellDesign *other = more("objtest_slots");
  VellObject *target = newObject(other, "Foo");
  target->setOid(12);
  auto *foo = static_cast<Foo *>(newObject(data, "Foo"));
  VellExternal record(nullptr, "objtest_slots", 12, 0);
  ASSERT_TRUE(foo->putValue(foo->getAttribute("next"), 0, &record, &vellExternalType));
  // A compiled slot can hold the unresolved marker instead of a usable pointer, so `next` must not
  // be followed directly before resolveSlot() has run.
  ASSERT_TRUE(vellIsUnresolved(foo->next));
  EXPECT_EQ(foo->resolveSlot(&foo->next), target);
  EXPECT_EQ(static_cast<VellObject *>(foo->next), target);

  // An object without managers has nothing to resolve with.
  auto *bare = static_cast<Foo *>(newObject(data, "Foo"));
  // Only the marker is set and no external record exists, so nothing says which object is meant.
  // Both ways of reading give null instead of following the marker.
  vellMarkUnresolved(&bare->next);
  EXPECT_EQ(bare->resolveSlot(&bare->next), nullptr);
  EXPECT_EQ(bare->getObject("next", 0), nullptr);
}

TEST_F(VellObjectTest, AnUnreadableDesignLeavesTheReferenceUnresolved) {
  VellObject *bar = newObject(data, "Bar");
  VellExternal record(nullptr, "objtest_nowhere", 5, 0);
  ASSERT_TRUE(bar->putValue(bar->getAttribute("ref"), 0, &record, &vellExternalType));
  EXPECT_EQ(bar->getObject("ref", 0), nullptr);
  EXPECT_NE(recorded().find("Problems reading design 'objtest_nowhere'"), std::string::npos);
  // The failed read must not clear the slot to null, because that would lose the design name and
  // oid needed for another try.
  EXPECT_TRUE(bar->isUnresolved("ref", 0));
  // Once the design is there, the same slot resolves.
  VellDesign *late = more("objtest_nowhere");
  VellObject *target = newObject(late, "Bar");
  target->setOid(5);
  EXPECT_EQ(bar->getObject("ref", 0), target);
}

TEST_F(VellObjectTest, UsedinFindsDirectAndListReferences) {
  VellObject *target = newObject(data, "Foo");
  VellObject *direct = newObject(data, "Bar");
  VellObject *throughList = newObject(data, "Bar");
  newObject(data, "Bar");  // refers to nothing
  ASSERT_TRUE(direct->putObject(target, "ref", 0));
  auto *list = new (data) ListOfVellObject();
  list->add(target);
  ASSERT_EQ(list->domain(), domainNamed("ListOfVellObject"));
  ASSERT_TRUE(throughList->putObject(list, "items", 0));

  // With null for domain and attribute, neither narrows the search. The user through the list is
  // reported as the Bar that holds the list, not as the list itself. The caller owns the result
  // and deletes it.
  ListOfVellObject *users = target->usedin(nullptr, nullptr, nullptr);
  ASSERT_NE(users, nullptr);
  std::vector<VellObject *> found;
  for (uint32_t i = 0; i < users->count(); ++i) found.push_back(users->get(int(i)));
  // Two users are expected and the third Bar is not among them. Their order is not assumed, hence
  // the searches below.
  EXPECT_EQ(found.size(), 2u);
  EXPECT_NE(std::find(found.begin(), found.end(), direct), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), throughList), found.end());
  delete users;

  // Through one attribute only.
  ListOfVellObject *viaRef = target->usedin(nullptr, direct->getAttribute("ref"), nullptr);
  ASSERT_NE(viaRef, nullptr);
  ASSERT_EQ(viaRef->count(), 1u);
  EXPECT_EQ(viaRef->get(0), direct);
  delete viaRef;

  ListOfVellObject *attributes = target->usedinAttributes(domainNamed("Bar"), nullptr, nullptr);
  ASSERT_NE(attributes, nullptr);
  ASSERT_EQ(attributes->count(), 2u);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < attributes->count(); ++i) {
    // The list holds plain objects, so each one is cast to its attribute class; a failed cast adds
    // an empty name and makes the comparison fail.
    auto *a = static_cast<VellAttribute *>(castObject(attributes->get(int(i)), &vellAttributeType));
    names.push_back(a ? a->name() : "");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"items", "ref"}));
  delete attributes;
}

TEST_F(VellObjectTest, UsedinIsRefusedForNonEntityDomains) {
  VellObject *target = newObject(data, "Foo");
  // A refused search gives null and not an empty list, so callers have to test the result before
  // using it.
  EXPECT_EQ(target->usedin(domainNamed("ListOfVellObject"), nullptr, nullptr), nullptr);
  EXPECT_NE(recorded().find("usedin() search only allowed for entity types."), std::string::npos);
}

TEST(VellObjectDeathTest, UsedinInsideATraversalEndsTheProgram) {
  // The block runs in a child process, so the traversal it leaves open does not reach other tests.
  // Messages go to stderr because that is the stream the pattern is matched against. The first
  // usedin() runs outside a traversal and succeeds, which pins the exit on the second call.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        vellobjtest::schemaDesign();
        VellDesign *data = newDesign("objtest_death");
        VellObject *target = newObject(data, "Foo");
        delete target->usedin(nullptr, nullptr, nullptr);
        beginTraversal();
        target->usedin(nullptr, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(1), "usedin\\(\\) not allowed within a traversal block\\.");
}

TEST(VellTraversalDeathTest, ANestedTraversalEndsTheProgram) {
  // The guard opens the first traversal and is still alive when beginTraversal() asks for another.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VellTraversalGuard outer;
        beginTraversal();
      },
      ::testing::ExitedWithCode(1), "Traversal in progress, nested traversals not allowed\\.");
}

TEST(VellTraversalTest, EachTraversalHasANewGeneration) {
  uint16_t before = traversalGeneration();
  // Adding 1 to 0xffff in 16 bits gives 0, a generation that is never handed out. One extra
  // traversal moves the counter past the wrap, so that `before + 1` is again the expected value.
  if (before == 0xffff) {  // keep the arithmetic below free of the wrap
    VellTraversalGuard skip;
    before = traversalGeneration();
  }
  {
    VellTraversalGuard guard;
    EXPECT_TRUE(guard.started());
    EXPECT_TRUE(inTraversal());
    EXPECT_EQ(traversalGeneration(), uint16_t(before + 1));
  }
  EXPECT_FALSE(inTraversal());
  // Ending a traversal leaves the generation as it was; only starting one advances it.
  EXPECT_EQ(traversalGeneration(), uint16_t(before + 1));

  // Through a whole wrap of the counter, never the mark of untouched objects.
  bool sawZero = false;
  // The counter has 65536 values, so 70000 traversals take it through the wrap wherever it
  // started.
  for (int i = 0; i < 70000; ++i) {
    VellTraversalGuard guard;
    sawZero = sawZero || traversalGeneration() == 0;
  }
  EXPECT_FALSE(sawZero);
  VellObject untouched;
  EXPECT_NE(untouched.visitMark(), traversalGeneration());
}

TEST_F(VellObjectTest, FindObjectsDescendsAsDeepAsAsked) {
  VellObject *a = newObject(data, "Bar");
  VellObject *b = newObject(data, "Bar");
  VellObject *c = newObject(data, "Bar");
  ASSERT_TRUE(a->putObject(b, "ref", 0));
  ASSERT_TRUE(b->putObject(c, "ref", 0));
  ASSERT_TRUE(c->putObject(a, "ref", 0));  // a cycle ends the walk

  // Depth 0 covers direct references only and finds b; depth 1 adds c. At depth 5 the cycle leads
  // back to a, which is counted once, giving 3 although the depth would allow more steps.
  const struct {
    int depth;
    size_t count;
  } cases[] = {{0, 1}, {1, 2}, {5, 3}};
  for (const auto &c2 : cases) {
    SCOPED_TRACE(c2.depth);
    ListOfVellObject *list = a->findObjects(domainNamed("Bar"), nullptr, c2.depth, true);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), c2.count);
    EXPECT_EQ(list->get(0), b);
    delete list;
  }
  // findObjects() opens a traversal of its own and has to close it, or the next search would be
  // refused as nested.
  EXPECT_FALSE(inTraversal());
}

TEST_F(VellObjectTest, FindObjectsFollowsOtherDesignsOnlyWhenAsked) {
  VellDesign *other = more("objtest_far");
  VellObject *a = newObject(data, "Bar");
  VellObject *remote = newObject(other, "Bar");
  ASSERT_TRUE(a->putObject(remote, "ref", 0));
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow);
    ListOfVellObject *list = a->findObjects(domainNamed("Bar"), nullptr, 0, follow);
    // The remote object is a direct reference, so depth 0 would reach it and only the last
    // argument decides. With nothing found the list is empty but not null.
    EXPECT_EQ(list->count(), follow ? 1u : 0u);
    delete list;
  }
}

TEST_F(VellObjectTest, MoveToDesignTakesReachedObjectsAlongAndKeepsReferences) {
  VellDesign *other = more("objtest_moved");
  VellObject *a = newObject(data, "Bar");
  VellObject *b = newObject(data, "Bar");
  VellObject *stays = newObject(data, "Bar");
  ASSERT_TRUE(a->putObject(b, "ref", 0));
  ASSERT_TRUE(a->putString("kept", "s", 0));
  other->setModified(false);
  // Depth 1 is enough to take b along through "ref", while `stays` is not reached and remains
  // behind. The old pointers to a and b are still used afterwards, so the move must keep the
  // objects at their addresses.
  EXPECT_TRUE(a->moveToDesign(other, 1, true));
  EXPECT_EQ(a->design(), other);
  EXPECT_EQ(b->design(), other);
  EXPECT_EQ(stays->design(), data);
  EXPECT_EQ(a->getObject("ref", 0), b);
  EXPECT_TRUE(a->isa(domainNamed("Bar")));
  EXPECT_TRUE(other->isModified());
  EXPECT_TRUE(data->isModified());
}

TEST_F(VellObjectTest, DisplayPrintsAPlainStructure) {
  testing::internal::CaptureStdout();
  // A Foo on the stack belongs to no design, and display() must work without one. A null reference
  // is printed as 0.
  Foo foo(3);
  foo.display();
  vellDisplay(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Foo]\nn: 3\nnext: 0\nbits: "  // a bit string prints nothing after its label
            "<NULL>\n");
}

TEST_F(VellObjectTest, ResolveReferencesResolvesEveryReachedSlotOnce) {
  VellDesign *other = more("objtest_deep");
  VellObject *far = newObject(other, "Bar");
  far->setOid(9);
  VellObject *farther = newObject(other, "Foo");
  farther->setOid(10);
  VellObject *a = newObject(data, "Bar");
  // The references form a chain across two objects: a points to far by oid 9, and far points to
  // farther by oid 10. The second can be reached only after the first has been resolved.
  VellExternal toFar(nullptr, "objtest_deep", 9, 0);
  VellExternal toFarther(nullptr, "objtest_deep", 10, 0);
  ASSERT_TRUE(a->putValue(a->getAttribute("ref"), 0, &toFar, &vellExternalType));
  ASSERT_TRUE(far->putValue(far->getAttribute("ref"), 0, &toFarther, &vellExternalType));
  a->resolveReferences(true);
  // Checked with isUnresolved() because getObject() would resolve the slot itself and hide a
  // failure of resolveReferences().
  EXPECT_FALSE(a->isUnresolved("ref", 0));
  EXPECT_FALSE(far->isUnresolved("ref", 0));
  EXPECT_FALSE(inTraversal());
}

}  // namespace
