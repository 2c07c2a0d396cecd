/*
 * Exercises how domains are laid out, bound to compiled classes and found again through those
 * classes. A static initialiser adds the compiled test classes to the global type registry, and
 * the fixture builds a fresh schema design beside a started test server for each test. Tests make
 * domains with entity(), add attributes while the domain is still inactive and then activate it,
 * after which layout, binding and objects can be examined. Messages go to a recorder, so warnings
 * are checked as text, while checks that end the program run in death-test children.
 */
#include "core/VellDomain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDictionaries.h"
#include "core/VellDictionary.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellPlacement.h"
#include "core/VellStructure.h"
#include "core/VellUnion.h"
#include "tests/core/TestSchema.h"

// Two compiled classes of a schema of this test, so that domains can bind to
// classes that declare some of their attributes.
VellTypePtr testPointType;
VellTypePtr testOtherType;

class TestPoint : public VellStructure {
 public:
  // Makes the object inside a design. The type handle says which class it is, and
  // BestFitBindingAndMismatchedSlots expects such an object to get the domain bound to that class.
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &testPointType);
  }
  // Declaring the design form hides the global operator new inside this class, so the plain form
  // has to be declared again for new TestPoint(), which makes the prototype.
  static void *operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void *memory) { ::operator delete(memory); }
  // Pairs with the design form of new: the language calls it if the constructor throws after that
  // allocation.
  static void operator delete(void *memory, VellDesign *) { ::operator delete(memory); }
  // Inside this class, this is the address of the whole object, whereas a VellObject pointer to
  // the same object may point further in.
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &testPointType; }
  int32_t x = 0;
};

class TestOther : public VellStructure {
 public:
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &testOtherType; }
  int32_t y = 0;
};

// A typed dictionary of TestPoint (its values list names the element class)
// and a dictionary class whose values attribute is not named exactly.
VellTypePtr *testPointHandle() { return &testPointType; }
class ListOfTestPoint final : public VellTypedList<ListOfTestPoint, TestPoint, testPointHandle> {
 public:
  using VellObjectCollection::VellObjectCollection;
};
class DictionaryOfTestPoint final
    : public VellTypedDictionary<DictionaryOfTestPoint, ListOfTestPoint, 0> {};

VellTypePtr testBareDictionaryType;
class TestBareDictionary : public VellDictionary {
 public:
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &testBareDictionaryType; }
  ListOfTestPoint *values = nullptr;
};

namespace {

// newInSection() supplies the storage for the given section, domain and type handle, then the
// constructor runs in it. The global ::new is required, since TestPoint's own operator new
// overloads hide the standard placement form.
template <class C, VellTypePtr *handle>
VellObject *createTestObject(VellDesignSection *section, VellDomain *domain, int) {
  void *memory = newInSection(sizeof(C), section, domain, handle);
  return ::new (memory) C();
}

// Goes through C before converting to VellObject, because a void pointer carries no type: only the
// step from C to its base lets the language shift the address to the VellObject part.
template <class C>
VellObject *castTestObject(void *object) {
  return static_cast<C *>(object);
}

// The prototypes give the describe functions real member addresses to pass on as slots. They stay
// null until registerTestClasses() fills them, so no description may run before that.
TestPoint *pointPrototype = nullptr;
TestOther *otherPrototype = nullptr;

// A structure of the test schema with one compiled int slot.
VellType *describeTestStructure(VellTypePtr *handle, const char *slotName, const int32_t *slot) {
  VellType *type = resolveTypePtr(handle);
  // The schema name is what leads findDomain() to the fixture's design, which is given the same
  // name in SetUp().
  type->setSchemaName("designs_test");
  // Supertypes are listed from the root down to the class itself. The immediate one is then given
  // once more on its own.
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  type->addSuper(handle, handle, 0);
  type->addImmediateSuper(&vellStructureType);
  type->addAttribute(&vellIntType, slotName, slot);
  return type;
}
VellType *describeTestPoint(VellTypePtr *handle) {
  return describeTestStructure(handle, "x", &pointPrototype->x);
}
VellType *describeTestOther(VellTypePtr *handle) {
  return describeTestStructure(handle, "y", &otherPrototype->y);
}

TestBareDictionary *bareDictionaryPrototype = nullptr;

VellType *describeTestBareDictionary(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  // Without a schema name, the search for a schema has to go through the values attribute.
  type->setSchemaName(nullptr);
  type->addSuper(handle, &vellObjectType, 0);
  type->addSuper(handle, &vellStructureType, 0);
  type->addSuper(handle, &vellDictionaryType, 0);
  type->addSuper(handle, handle, 0);
  type->addImmediateSuper(&vellDictionaryType);
  // Spelt in lower case, unlike the listOfValues that the schema search looks for, so that search
  // ends in a warning.
  type->addAttribute(&ListOfTestPoint::classHandle, "listofvalues",
                     &bareDictionaryPrototype->values);
  return type;
}

// A primitive value wider than any built-in one, to show how the overflow
// block places such values.
VellTypePtr testWideType;
VellType *describeTestWide(VellTypePtr *handle) {
  // Described with the int kind although registered with 12 bytes, so the layout test shows that
  // the size, not the kind, decides the place in the block.
  return resolveTypePtr(handle)->setIdAndKind(9001, kVellInt);
}

// The prototypes have to exist before the registrations that pass them along and whose
// descriptions take addresses of their members.
void registerTestClasses(VellTypeRegistry &registry) {
  registry.registerPrimitiveType(&testWideType, "TestWide", 12, describeTestWide, nullptr);
  pointPrototype = new TestPoint();
  otherPrototype = new TestOther();
  bareDictionaryPrototype = new TestBareDictionary();
  registerCollection<ListOfTestPoint>(registry, "ListOfTestPoint");
  registerDictionary<DictionaryOfTestPoint>(registry, "DictionaryOfTestPoint");
  // No creation function is given, since the tests only ask this class for its schema.
  registry.registerType(
      &testBareDictionaryType, "TestBareDictionary", sizeof(TestBareDictionary),
      bareDictionaryPrototype, nullptr, describeTestBareDictionary,
      [](void *object) -> VellObject * { return static_cast<TestBareDictionary *>(object); });
  registry.registerType(&testPointType, "TestPoint", sizeof(TestPoint), pointPrototype,
                        createTestObject<TestPoint, &testPointType>, describeTestPoint,
                        castTestObject<TestPoint>);
  registry.registerType(&testOtherType, "TestOther", sizeof(TestOther), otherPrototype,
                        createTestObject<TestOther, &testOtherType>, describeTestOther,
                        castTestObject<TestOther>);
}

// The variable exists for its initialiser, which adds the family before any test runs. Nothing
// reads the value, hence maybe_unused.
[[maybe_unused]] const bool testClassesAdded =
    VellTypeRegistry::global().addFamily(kVellProgramFamily, registerTestClasses);

using velltest::Recorder;
using velltest::TestServer;

// Gives each test a recorder in place of the installed reporter, a started server and an empty
// schema design, and takes them down in the opposite order.
class DomainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    // Installed before the server starts, so that anything reported during the start is recorded
    // as well.
    VELL.setErrorReporter(&recorder_);
    TestServer::start();
    schema_ = new VellDesign();
    // Must equal the schema name in describeTestStructure(); otherwise TestPoint and TestOther
    // would not find their domains in this design.
    schema_->setName("designs_test");
  }
  void TearDown() override {
    VellDesign::setHooks(TestServer::hooks());  // a test may have taken them away
    // Data before schemas, the built-in schema last: extents name domains.
    delete schema_;
    TestServer::stop();
    VELL.setErrorReporter(saved_);
  }

  VellDomain *library(const char *name) { return TestServer::library(name); }

  VellDomain *entity(const char *name, std::vector<VellDomain *> supers) {
    // The domain is placed in the schema's default section and no test deletes one. It is returned
    // inactive, because an active domain refuses further attributes; activating it is up to the
    // caller.
    auto *d = new (schema_->dflt_section()) VellDomain(name);
    for (VellDomain *s : supers) d->addSupertype(s);
    return d;
  }

  static std::vector<std::string> names(const std::vector<VellAttribute *> &list) {
    std::vector<std::string> out;
    for (VellAttribute *a : list) out.push_back(a->name());
    return out;
  }
  static std::vector<std::string> names(const std::vector<VellDomain *> &list) {
    std::vector<std::string> out;
    for (VellDomain *d : list) out.push_back(d->name());
    return out;
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  VellDesign *schema_ = nullptr;
};

TEST_F(DomainTest, SchemaOnlyAttributesLandInTheOverflowBlockBySize) {
  VellDomain *rec = entity("Rec", {library("VellStructure")});
  rec->addAttribute("d", library("double"));
  rec->addAttribute("i", library("int"));
  rec->addAttribute("s", library("STR"));
  // An attribute may name its own, still inactive domain. The slot holds a reference, so the
  // record does not contain itself.
  rec->addAttribute("r", rec);
  rec->addAttribute("b", library("byte"));
  rec->activate();

  ASSERT_TRUE(rec->isActive());
  EXPECT_EQ(rec->nodeType(), kVellEntity);
  // No compiled class is called Rec, so the binding falls back to the class of its supertype.
  EXPECT_EQ(rec->boundType(), &vellStructureType);
  // VellStructure is an expected best fit: no message.
  EXPECT_FALSE(recorder_.saw("Rec"));
  struct Slot {
    const char *name;
    int offset;
  };
  // Eight-byte values first (double, text, reference), then int, then byte.
  for (Slot s : {Slot{"d", 0}, Slot{"s", 8}, Slot{"r", 16}, Slot{"i", 24}, Slot{"b", 28}}) {
    VellAttribute *a = rec->findAttribute(s.name);
    ASSERT_NE(a, nullptr) << s.name;
    EXPECT_TRUE(a->isOverflow()) << s.name;
    EXPECT_EQ(a->offset(), s.offset) << s.name;
    EXPECT_EQ(a->owner(), rec);
  }
  // d, s and r fill bytes 0 to 23, i takes 24 to 27 and b takes 28. That makes 29 bytes, and
  // rounding up to the unit of 8 gives 32.
  EXPECT_EQ(rec->overflowSize(), 32);
  EXPECT_EQ(rec->blockUnit(), 8);

  // The lookup ignores case: "rec" finds the domain named Rec.
  VellObject *o = schema_->createObject("rec", 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->domain(), rec);
  EXPECT_TRUE(o->isa(rec));
  ASSERT_NE(o->overflowBlock(), nullptr);
  EXPECT_TRUE(o->putDouble(2.5, "d", 0));
  EXPECT_TRUE(o->putInteger(-7, "i", 0));
  EXPECT_TRUE(o->putString("text", "s", 0));
  EXPECT_TRUE(o->putObject(o, "r", 0));
  EXPECT_TRUE(o->putByte(200, "b", 0));
  EXPECT_EQ(o->getDouble("d", 0), 2.5);
  EXPECT_EQ(o->getInteger("i", 0), -7);
  EXPECT_STREQ(o->getString("s", 0), "text");
  EXPECT_EQ(o->getObject("r", 0), o);
  EXPECT_EQ(o->getByte("b", 0), 200);
  // Reads the raw slot as well, since a put and a get that agreed on a wrong place would pass the
  // checks above.
  EXPECT_EQ(*static_cast<double *>(rec->findAttribute("d")->slotAddress(o)), 2.5);
}

TEST_F(DomainTest, BitStringsInTheOverflowBlockKeepClearOfTheirNeighbours) {
  VellDomain *rec = entity("Bits", {library("VellStructure")});
  rec->addAttribute("i", library("int"));
  rec->addAttribute("bits", library("BINARY"));
  rec->addAttribute("d", library("double"));
  rec->addAttribute("more", library("BINARY"));
  rec->addAttribute("b", library("byte"));
  rec->activate();
  ASSERT_TRUE(rec->isActive());

  // The block holds each bit string by reference: no two slots overlap and
  // each lies inside the block.
  struct Span {
    int from, to;
  };
  std::vector<Span> spans;
  // The widths are those of the slots, not of the values: a BINARY takes 8 bytes for its
  // reference, whatever its length.
  for (auto [name, width] :
       {std::pair<const char *, int>{"i", 4}, {"bits", 8}, {"d", 8}, {"more", 8}, {"b", 1}}) {
    VellAttribute *a = rec->findAttribute(name);
    ASSERT_TRUE(a && a->isOverflow()) << name;
    EXPECT_EQ(a->offset() % width, 0) << name;
    EXPECT_LE(a->offset() + width, rec->overflowSize()) << name;
    for (Span other : spans) {
      // The ranges are half open, so a slot at 8 with width 8 ends at 16 and another may start
      // right there.
      EXPECT_TRUE(a->offset() >= other.to || a->offset() + width <= other.from) << name;
    }
    spans.push_back({a->offset(), a->offset() + width});
  }

  VellObject *o = schema_->createObject("bits", 0);
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->overflowBlock(), nullptr);
  EXPECT_EQ(o->getBinary("bits", 0).bits(), 0u);  // an empty bit string before any put
  // 100 bits need 13 bytes, more than the 8-byte slot. Setting the first and the last bit shows
  // whether the whole value is kept.
  BINARY wide(100);
  wide.setBit(0, 1);
  wide.setBit(99, 1);
  // All five values are written before any of them is read back, so a write that spilt into a
  // neighbour would show.
  EXPECT_TRUE(o->putInteger(-1, "i", 0));
  EXPECT_TRUE(o->putBinary(wide, "bits", 0));
  EXPECT_TRUE(o->putDouble(0.25, "d", 0));
  EXPECT_TRUE(o->putBinary(BINARY(3), "more", 0));
  EXPECT_TRUE(o->putByte(7, "b", 0));
  EXPECT_EQ(o->getInteger("i", 0), -1);
  EXPECT_EQ(o->getBinary("bits", 0), wide);
  EXPECT_EQ(o->getDouble("d", 0), 0.25);
  EXPECT_EQ(o->getBinary("more", 0).bits(), 3u);
  EXPECT_EQ(o->getByte("b", 0), 7);
  // A second object has bit strings of its own.
  VellObject *p = schema_->createObject("bits", 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getBinary("bits", 0).bits(), 0u);
  delete o;  // the design frees the bit strings with its storage (LeakSanitizer)
}

TEST_F(DomainTest, ValuesWiderThanEightBytesComeFirstOnEightByteBoundaries) {
  VellDomain *rec = entity("Wide", {library("VellStructure")});
  rec->addAttribute("b", library("byte"));
  rec->addAttribute("w1", library("TestWide"));
  rec->addAttribute("d", library("double"));
  rec->addAttribute("w2", library("TestWide"));
  rec->activate();
  ASSERT_TRUE(rec->isActive());
  struct Slot {
    const char *name;
    int offset;
  };
  // 12 bytes take 16, so that the double after them stays aligned.
  for (Slot s : {Slot{"w1", 0}, Slot{"w2", 16}, Slot{"d", 32}, Slot{"b", 40}}) {
    VellAttribute *a = rec->findAttribute(s.name);
    ASSERT_TRUE(a && a->isOverflow()) << s.name;
    EXPECT_EQ(a->offset(), s.offset) << s.name;
  }
  EXPECT_EQ(rec->blockUnit(), 8);
  // w1 and w2 take 16 bytes each and d ends at 40, so b ends at 41, which rounds up to 48.
  EXPECT_EQ(rec->overflowSize(), 48);
}

TEST_F(DomainTest, CompiledSlotsLeaveNoOverflowBlock) {
  VellDomain *attribute = library("VellAttribute");
  ASSERT_NE(attribute, nullptr);
  ASSERT_TRUE(attribute->isActive());
  // The attributes of this class have compiled members behind them, so nothing is left for a block
  // and even its unit is 0.
  EXPECT_EQ(attribute->overflowSize(), 0);
  EXPECT_EQ(attribute->blockUnit(), 0);
  VellAttribute *name = attribute->findAttribute("NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->isOverflow());
  EXPECT_NE(name->varInfo(), nullptr);
  // A null or empty name gives the first attribute.
  EXPECT_EQ(attribute->findAttribute(nullptr), name);
  EXPECT_EQ(attribute->findAttribute(""), name);

  // The slots of a class with a virtual base lie before its VellObject part.
  VellDomain *rec = entity("Slotted", {library("VellStructure")});
  // This conversion moves the pointer to the VellObject part, the point from which offsets are
  // counted. Members of VellDomain that lie before it therefore have negative offsets.
  VellObject *asObject = rec;
  EXPECT_EQ(asObject->domain(), library("VellDomain"));
  VellAttribute *nameSlot = library("VellDomain")->findAttribute("name");
  ASSERT_NE(nameSlot, nullptr);
  EXPECT_LT(nameSlot->offset(), 0);
  // The slot itself holds a char pointer, so its address is a char ** and one dereference gives
  // the text.
  EXPECT_STREQ(*static_cast<char **>(nameSlot->slotAddress(asObject)), "Slotted");
  EXPECT_STREQ(asObject->getString("name", 0), "Slotted");
  EXPECT_EQ(asObject->getObject("listOfSuper", 0), static_cast<VellObject *>(rec->supertypes()));
}

TEST_F(DomainTest, AggregateAndSelectBlocks) {
  VellDomain *list = library("ListOfVellDomain");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->nodeType(), kVellAggregateKind);
  ASSERT_EQ(list->allAttributes().size(), 1u);
  EXPECT_EQ(list->allAttributes()[0]->offset(), 0);
  // The single attribute is one pointer-sized slot, and the block is just as wide.
  EXPECT_EQ(list->overflowSize(), int(sizeof(void *)));

  VellDomain *choice = entity("Choice", {library("VellUnion")});
  choice->addAttribute("count", library("int"));
  choice->addAttribute("flag", library("byte"));
  choice->activate();
  EXPECT_EQ(choice->nodeType(), kVellSelect);
  // Members of a select share offset 0, so the size is max(4, 1) = 4. It is neither a sum nor
  // rounded up to the unit of 8, as an entity's block is.
  EXPECT_EQ(choice->overflowSize(), 4);  // the largest member
  EXPECT_EQ(choice->blockUnit(), 8);
  EXPECT_EQ(choice->findAttribute("flag")->offset(), 0);
}

TEST_F(DomainTest, DiamondKeepsEverySupertypeAndAttributeOnce) {
  VellDomain *p = entity("P", {library("VellStructure")});
  p->addAttribute("p", library("int"));
  VellDomain *q = entity("Q", {p});
  q->addAttribute("q", library("int"));
  VellDomain *r = entity("R", {p});
  r->addAttribute("r", library("int"));
  VellDomain *s = entity("S", {q, r});
  s->addAttribute("s", library("int"));
  s->activate();

  // S reaches P through both Q and R. allSupertypes() puts a supertype ahead of what is built on
  // it, while layoutSupertypes() climbs from Q up to VellObject and then adds only R, since the
  // rest is already listed. The attribute orders below follow the same two walks.
  EXPECT_EQ(names(s->allSupertypes()),
            (std::vector<std::string>{"VellObject", "VellStructure", "P", "Q", "R"}));
  EXPECT_EQ(names(s->layoutSupertypes()),
            (std::vector<std::string>{"Q", "P", "VellStructure", "VellObject", "R"}));
  EXPECT_EQ(names(s->allAttributes()), (std::vector<std::string>{"p", "q", "r", "s"}));
  EXPECT_EQ(names(s->layoutAttributes()), (std::vector<std::string>{"q", "p", "r", "s"}));
  // Each attribute copy stands for the declared one.
  EXPECT_EQ(s->findAttribute("p")->source(), p->findDeclaredAttribute("p"));
  // Goes the other way: from the attribute declared in P to the copy that S holds.
  EXPECT_EQ(s->typeAttribute(p->findDeclaredAttribute("p")), s->findAttribute("p"));

  EXPECT_TRUE(s->isa(p));
  EXPECT_FALSE(p->isa(s));
  EXPECT_EQ(s->findSupertype("p"), p);
  // The search includes the domain itself, so S is found in S.
  EXPECT_EQ(s->findSupertype("s"), s);
  // S is not among P's direct subtypes, which are Q and R, so the search has to go on beyond them.
  EXPECT_TRUE(p->hasSubtype(s));
  EXPECT_EQ(p->findSubtype("S"), s);
  EXPECT_EQ(names(p->directSubtypes()), (std::vector<std::string>{"Q", "R"}));
  // All four attributes are ints, so the answer reveals the search order: p comes first in
  // allAttributes(), whereas q would come first in layout order.
  EXPECT_EQ(s->findAttributeByDomain(library("int")), s->findAttribute("p"));
}

TEST_F(DomainTest, BestFitBindingAndMismatchedSlots) {
  // The compiled class has x as an int; the schema says double.
  VellDomain *point = entity("TestPoint", {library("VellStructure")});
  point->addAttribute("x", library("double"));
  point->addAttribute("label", library("STR"));
  VellDomain *other = entity("TestOther", {library("VellStructure")});
  other->addAttribute("y", library("int"));
  VellDomain *both = entity("Both", {point, other});
  VellDomain *lone = entity("Lone", {});
  // Without a supertype there is nothing to derive the node type from, so it is set by hand.
  lone->setNodeType(kVellEntity);
  // Activation has to take the supertypes along: point and other are not activated directly, yet
  // their bindings are checked next.
  both->activate();
  lone->activate();

  EXPECT_EQ(point->boundType(), &testPointType);
  // The name agrees but the type does not. The attribute is marked as a mismatch and still uses
  // the compiled member, and a put converts: the double 3.0 written below arrives as the int 3.
  EXPECT_EQ(point->findAttribute("x")->nodeType(), kVellMismatch);
  EXPECT_EQ(other->findAttribute("y")->nodeType(), kVellInt);
  // The expected offset is the distance in bytes from the prototype's VellObject part to its
  // member x.
  EXPECT_EQ(point->findAttribute("x")->offset(),
            int(reinterpret_cast<char *>(&pointPrototype->x) -
                reinterpret_cast<char *>(static_cast<VellObject *>(pointPrototype))));
  EXPECT_TRUE(point->findAttribute("label")->isOverflow());
  // Only label needs the block, since x keeps its compiled slot; one 8-byte reference makes 8.
  EXPECT_EQ(point->overflowSize(), 8);

  // The supertypes are bound to two unrelated classes, neither of which fits better. The first
  // supertype's class is taken, and the choice is reported.
  EXPECT_EQ(both->boundType(), &testPointType);
  EXPECT_TRUE(recorder_.saw("\"Both\": Several possible best-fit classes."));
  EXPECT_TRUE(recorder_.saw("\"Both\": Best-fit class is \"TestPoint\"."));
  EXPECT_EQ(lone->boundType(), &vellStructureType);
  EXPECT_TRUE(recorder_.saw("warning: \"Lone\": No best-fit class available."));

  // An object made by class in a design gets the domain of its class.
  auto *made = new (schema_) TestPoint();
  EXPECT_EQ(made->domain(), point);
  EXPECT_TRUE(made->putDouble(3.0, "x", 0));
  EXPECT_EQ(made->x, 3);
}

TEST_F(DomainTest, ClassesFindOrGenerateTheirDomainInTheirSchema) {
  // Found by name, but without the class's attribute.
  VellDomain *other = entity("TestOther", {library("VellStructure")});
  // The schema already has a domain of this name, so it is used although it lacks y; the unmatched
  // member is only warned about.
  EXPECT_EQ(resolveTypePtr(&testOtherType)->findDomain(), other);
  EXPECT_TRUE(recorder_.saw("warning: No match for '(int) TestOther::y' in entity TestOther"));

  // Not there: generated in the class's schema from the description.
  VellDomain *point = resolveTypePtr(&testPointType)->findDomain();
  ASSERT_NE(point, nullptr);
  EXPECT_TRUE(recorder_.saw("warning: Generating domain  designs_test - TestPoint."));
  EXPECT_EQ(point->design(), schema_);
  EXPECT_EQ(schema_->findObject("TestPoint"), point);
  EXPECT_TRUE(point->isActive());
  // The immediate supertype from the class description becomes the first supertype of the
  // generated domain.
  EXPECT_EQ(point->supertype(0), library("VellStructure"));
  ASSERT_NE(point->findAttribute("x"), nullptr);
  EXPECT_EQ(point->findAttribute("x")->domain(), library("int"));
  EXPECT_FALSE(point->findAttribute("x")->isOverflow());
  EXPECT_EQ(point->overflowSize(), 0);
}

TEST_F(DomainTest, CollectionsAndDictionariesLiveInTheSchemaOfWhatTheyHold) {
  // The list's element and the dictionary's values list lead to the
  // schema of TestPoint.
  EXPECT_EQ(resolveTypePtr(&ListOfTestPoint::classHandle)->findSchemaDesign(), schema_);
  // The dictionary needs one step more than the list: first to its values list, then to the
  // element class, whose schema name leads to the design.
  EXPECT_EQ(resolveTypePtr(&DictionaryOfTestPoint::classHandle)->findSchemaDesign(), schema_);
  EXPECT_FALSE(recorder_.saw("listOfValues"));

  // Only the attribute named exactly "listOfValues" counts; without it the
  // current design is the answer (none here).
  EXPECT_EQ(resolveTypePtr(&testBareDictionaryType)->findSchemaDesign(), nullptr);
  EXPECT_TRUE(recorder_.saw(
      "warning: Dictionary instance variable 'TestBareDictionary::listOfValues' not found"));
}

TEST_F(DomainTest, NodeTypesDeriveFromTheFirstSupertype) {
  VellDomain *base = entity("Base", {library("VellAggregate")});
  VellDomain *derived = entity("Derived", {base});
  // Base takes its own kind from VellAggregate, so the value comes down through two levels.
  EXPECT_EQ(derived->nodeType(), kVellAggregateKind);
  derived->setNodeType(kVellSelect);
  EXPECT_EQ(derived->nodeType(), kVellSelect);
  // Zero is not a kind of its own: it clears the one set by hand and lets the derived kind show
  // again.
  derived->setNodeType(0);
  EXPECT_EQ(derived->nodeType(), kVellAggregateKind);
  EXPECT_TRUE(derived->isAggregate());
}

TEST_F(DomainTest, CyclicSupertypesAreReportedNotFollowed) {
  VellDomain *a = entity("A", {});
  VellDomain *b = entity("B", {a});
  // Closes the loop: the kind of A now depends on B, and that of B on A.
  a->addSupertype(b);
  EXPECT_EQ(a->nodeType(), 0);
  EXPECT_TRUE(recorder_.saw("cyclic"));
  // With a kind of its own, A no longer needs the walk for its node type, but activation must
  // still come to an end although the supertypes form a loop.
  a->setNodeType(kVellEntity);
  a->activate();
  EXPECT_TRUE(a->isActive());
}

TEST_F(DomainTest, FlagsMarkTheSchemaDesign) {
  VellDomain *d = entity("Flagged", {library("VellStructure")});
  VellAttribute *a = d->addAttribute("maybe", library("int"));
  EXPECT_TRUE(schema_->isSchemaDesign());
  // Cleared before each setter, so that the mark seen afterwards can only come from that call.
  schema_->setSchemaFlagsChanged(false);
  d->setComplex(true);
  EXPECT_TRUE(d->isComplex());
  EXPECT_TRUE(schema_->schemaFlagsChanged());
  schema_->setSchemaFlagsChanged(false);
  a->setOptional(true);
  EXPECT_TRUE(a->isOptional());
  EXPECT_TRUE(schema_->schemaFlagsChanged());
  d->activate();
  EXPECT_TRUE(d->findAttribute("maybe")->isOptional());  // the source's flag

  // Made outside any design and refused below, so the attribute remains the test's to delete.
  VellAttribute *loose = new VellAttribute("loose", library("int"));
  d->addAttribute(loose);  // refused: active
  EXPECT_TRUE(recorder_.saw("Domain 'Flagged' is active"));
  delete loose;
}

TEST_F(DomainTest, AttributeAlreadyOwnedIsRefused) {
  VellDomain *one = entity("One", {library("VellStructure")});
  VellDomain *two = entity("Two", {library("VellStructure")});
  VellAttribute *a = one->addAttribute("shared", library("int"));
  // An attribute has one owner. The second domain refuses it with a warning that names the first,
  // and its own count stays at 0.
  two->addAttribute(a);
  EXPECT_TRUE(recorder_.saw("warning: shared is already an VellAttribute in domain One"));
  EXPECT_EQ(two->declaredAttributeCount(), 0);
}

TEST_F(DomainTest, OverflowSlotOfATransientObjectIsRefused) {
  VellDomain *rec = entity("Transient", {library("VellStructure")});
  rec->addAttribute("n", library("int"));
  rec->activate();
  // Made on the stack, outside any design, so there is no overflow block in which the slot of n
  // could lie.
  VellStructure loose;
  EXPECT_EQ(rec->findAttribute("n")->slotAddress(&loose), nullptr);
  EXPECT_TRUE(recorder_.saw("Attempt to find overflow attribute of a non-persistent object"));
}

TEST_F(DomainTest, EachSchemaOnlyEnumerationGetsItsOwnType) {
  auto *other = new VellDesign();
  other->setName("designs_other");
  VellDomain *warm = new (schema_->dflt_section()) VellDomain("Color", library("VellEnum"));
  VellDomain *cold = new (other->dflt_section()) VellDomain("Color", library("VellEnum"));
  // Values count up from 0 in the order of adding: RED 0, GREEN 1 and, separately, CYAN 0, MAGENTA
  // 1, YELLOW 2. Value 1 therefore tells the two types apart, and value 2 exists in only one of
  // them.
  for (const char *name : {"RED", "GREEN"}) warm->addAttribute(name, library("int"));
  for (const char *name : {"CYAN", "MAGENTA", "YELLOW"}) cold->addAttribute(name, library("int"));
  warm->activate();
  cold->activate();

  ASSERT_EQ(warm->nodeType(), kVellEnumeration);
  // Name and supertype are the same, yet the handles must differ: a shared type would mix the two
  // value lists.
  ASSERT_NE(warm->boundType(), cold->boundType());
  VellType *warmType = resolveTypePtr(warm->boundType());
  VellType *coldType = resolveTypePtr(cold->boundType());
  EXPECT_EQ(warmType->size(), 4);
  EXPECT_EQ(warmType->nodeType(), kVellEnumeration);
  EXPECT_EQ(warmType->domain(), warm);
  EXPECT_EQ(coldType->domain(), cold);
  ASSERT_NE(coldType->findVarByValue(1), nullptr);
  EXPECT_EQ(coldType->findVarByValue(1)->name, "MAGENTA");
  EXPECT_EQ(warmType->findVarByValue(2), nullptr);
  EXPECT_EQ(warm->valueSize(), 4);
  // Neither stands in for a class of that name in a third design.
  auto *third = new VellDesign();
  third->setName("designs_third");
  EXPECT_EQ(third->findDomain("color"), nullptr);
  // The fixture deletes only its own schema, so the extra designs go here, before TearDown() stops
  // the server.
  delete third;
  delete other;
}

using DomainDeathTest = DomainTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the same fixture is
// used here under a second name.
TEST_F(DomainDeathTest, AssertionsEndTheProgram) {
  VellDomain *done = entity("Done", {library("VellStructure")});
  done->activate();
  VellDomain *idle = entity("Idle", {library("VellStructure")});
  // Runs only in the child process. It takes the recorder away and sends messages to standard
  // error, because that is where EXPECT_EXIT matches its pattern; the parent keeps its recorder.
  auto quietExit = [] {
    VELL.setErrorReporter(nullptr);
    setVellMessageStream(stderr);
  };
  EXPECT_EXIT((quietExit(), done->setName("Other")), ::testing::ExitedWithCode(1),
              "error: Domain 'Done' is active");
  EXPECT_EXIT((quietExit(), idle->createObject(schema_, 0)), ::testing::ExitedWithCode(1),
              "error: Domain 'Idle' is not active");
  EXPECT_EXIT((quietExit(), library("int")->createObject(schema_, 0)), ::testing::ExitedWithCode(1),
              "error: Domain:AssertNonPrimitive: Domain int is");
  EXPECT_EXIT((quietExit(), library("int")->typeAttribute(nullptr)), ::testing::ExitedWithCode(1),
              "Domain::typeAttribute\\(\\): domain int is primitive \\(has no attributes\\)");
}

TEST_F(DomainDeathTest, AttributeWithoutDomainStopsActivation) {
  VellDomain *broken = entity("Broken", {library("VellStructure")});
  // A null domain is accepted while the entity is inactive; the check comes with activation.
  broken->addAttribute("lost", nullptr);
  EXPECT_EXIT((VELL.setErrorReporter(nullptr), setVellMessageStream(stderr), broken->activate()),
              ::testing::ExitedWithCode(1), "error: Attribute Broken.lost has no domain");
}

TEST_F(DomainDeathTest, ClassWhoseSchemaCannotBeHad) {
  schema_->setName("renamed");  // the server no longer has "designs_test"
  EXPECT_EXIT((VELL.setErrorReporter(nullptr), setVellMessageStream(stderr),
               resolveTypePtr(&testOtherType)->findDomain()),
              ::testing::ExitedWithCode(1),
              "error: Couldn't open or generate schema 'designs_test'");
  // With no server at all there is nothing to ask, and nothing to report.
  VellDesign::setHooks(VellDesignHooks());
  EXPECT_EQ(resolveTypePtr(&testOtherType)->findDomain(), nullptr);
  // The failure above happened in a child process and left nothing in this recorder, so the empty
  // list speaks for the last call alone. TearDown() puts the server's hooks back.
  EXPECT_TRUE(recorder_.lines.empty());
}

}  // namespace
