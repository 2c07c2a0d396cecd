/*
 * Registers a small hierarchy of real C++ structs and one enumeration with a fresh type registry,
 * then compares what the registry recorded with the addresses the compiler gives. Registering only
 * stores a handle, a prototype and a description callback; the first resolution runs the
 * callbacks, which measure offsets on the prototypes and add supertypes, attributes and
 * enumerators. The callbacks are plain functions, so they reach the value types through the
 * file-level `current`, which the fixture sets before a test and clears after it. Casting,
 * creation and domain binding go through hooks or function pointers that also live at file level.
 * The closing tests leave the fixture and use bare registries with static handles to check family
 * order, late registration and handle clean-up.
 */
#include "core/VellType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellValueTypes.h"
#include "tests/core/VellValueTestSupport.h"

namespace {

// A small hierarchy standing in for persistent classes.  TestObject plays the
// VellObject part; the registry reaches it only through the hooks below.
struct TestObject {
  virtual ~TestObject() = default;
  // Overridden in every class below so that a pointer to the TestObject part leads back to the
  // start of the whole object. In a Line the two addresses differ, and a cast from Shape down to
  // Line depends on this answer.
  virtual void *mostDerived() { return this; }
  // Answers the handle of the object's dynamic class, not of the pointer's static type. A new
  // subclass that forgets to override it would pass for its base class in downcasts.
  virtual VellTypePtr *typePtr();
  int32_t oid = 0;
};

// The TestObject part is at offset 0 here, which the supertype test expects; Line is the case
// where parts lie elsewhere.
struct Shape : TestObject {
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override;
  int32_t colour = 0;
  double weight = 0;
};

struct Box : Shape {
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override;
  int32_t width = 0;
  int32_t side = 0;  // a SIDE value
};

// Puts Shape's part at a distance from the start of a Line.
struct Tagged {
  // The virtual destructor matters for the layout. Under the Itanium C++ ABI the first polymorphic
  // base is placed at offset 0; without it Shape would take that place in Line and the test that
  // its offset is not 0 would fail.
  virtual ~Tagged() = default;
  int64_t tag = 0;
};

// With 8-byte pointers Tagged takes 16 bytes (table pointer and tag), so the Shape part, and the
// TestObject part with it, starts at 16.
struct Line : Tagged, Shape {
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override;
  const char *label = nullptr;
};

// A virtual base: the VellObject part follows the class's own fields, so
// their offsets are negative and a subclass moves them.
struct Named : virtual TestObject {
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override;
  const char *name = nullptr;
};

// The extra field goes between the Named part and the virtual base. On a 64-bit Itanium layout the
// TestObject part starts at 16 in a Named but at 24 in a Domainish, while `name` stays at 8. Its
// offset from the object part is therefore 8 - 16 = -8 in one and 8 - 24 = -16 in the other.
struct Domainish : Named {
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override;
  int32_t extra = 0;
};

// Handles need static storage, since creating one with new ends the program. The same seven are
// registered again for each fixture test, which works because a destroyed registry clears the
// handles that pointed into it.
VellTypePtr objectHandle, shapeHandle, boxHandle, lineHandle, namedHandle, domainishHandle,
    sideHandle;

VellTypePtr *TestObject::typePtr() { return &objectHandle; }
VellTypePtr *Shape::typePtr() { return &shapeHandle; }
VellTypePtr *Box::typePtr() { return &boxHandle; }
VellTypePtr *Line::typePtr() { return &lineHandle; }
VellTypePtr *Named::typePtr() { return &namedHandle; }
VellTypePtr *Domainish::typePtr() { return &domainishHandle; }

// Complete objects of each class, used both as registered prototypes and as the layouts the
// callbacks measure. They must be complete: the place of a virtual base depends on the most
// derived class, so a Named inside a Domainish could not stand in for a Named.
TestObject objectProto;
Shape shapeProto;
Box boxProto;
Line lineProto;
Named namedProto;
Domainish domainishProto;

// Expects the address of the TestObject part. The reinterpret_cast moves nothing, so handing it
// the start of a Line would give an address 16 bytes too low.
VellObject *asVell(TestObject *object) { return reinterpret_cast<VellObject *>(object); }

// Turns the untyped start of a T into its object part. The step through T lets the compiler add
// the base offset, or look it up for a virtual base; casting void straight to TestObject would
// lose it. A null pointer stays null.
template <class T>
VellObject *castTo(void *object) {
  return asVell(static_cast<TestObject *>(static_cast<T *>(object)));
}

// Distance from the start of `object` to one of its parts.
template <class T>
int partOffset(T *object, const void *part) {
  return static_cast<int>(static_cast<const char *>(part) - reinterpret_cast<char *>(object));
}

template <class T>
int objectPartOffset(T *object) {
  // The base conversion also finds a virtual base, giving 16 for a Named and 24 for a Domainish
  // with 8-byte pointers.
  return partOffset(object, static_cast<TestObject *>(object));
}

// The registry under test; description callbacks are plain functions.
velltest::ValueRegistry *current = nullptr;
// Raised by every describe function below, so one complete description adds 7. SetUp resets it
// because it outlives the registry.
int describeCalls = 0;

// Needs `current` to be set. Callbacks run late, at the first resolution, so it must still be set
// then and not just while registering.
VellTypePtr *valueHandle(int index) { return current->handle(index); }

// The root adds no supertype and names no schema, so its schema name stays the default that the
// schema test expects.
VellType *describeObject(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)->setIdAndKind(100, 22);
}

// The bogus offset 99 must lose to the first record; the supertype test expects a single supertype
// at 0. Attributes are given as addresses inside the prototype, from which the registry derives
// their offsets, so they must come from the same prototype that was registered for this handle.
VellType *describeShape(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)
      ->addSuper(h, &objectHandle, objectPartOffset(&shapeProto))
      ->addSuper(h, &objectHandle, 99)  // listed already: ignored
      ->addSuper(h, h, 0)               // itself: ignored
      ->setSchemaName("testschema")
      ->addImmediateSuper(&objectHandle)
      ->addAttribute(valueHandle(kVellIntIndex), "colour", &shapeProto.colour)
      ->addAttribute(valueHandle(kVellDoubleIndex), "weight", &shapeProto.weight);
}

// SIDE is registered after Box, so the attribute names its type by handle; the record keeps that
// handle and does not need SIDE to be described first.
VellType *describeBox(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)
      ->addSuper(h, &objectHandle, objectPartOffset(&boxProto))
      ->addSuper(h, &shapeHandle, partOffset(&boxProto, static_cast<Shape *>(&boxProto)))
      ->addSuper(h, h, 0)
      ->setSchemaName("testschema")
      ->addImmediateSuper(&shapeHandle)
      ->addAttribute(valueHandle(kVellIntIndex), "width", &boxProto.width)
      ->addAttribute(&sideHandle, "side", &boxProto.side);
}

// The supertypes run from the root towards the class, and tests index the list in that order. The
// immediate supertype is expected to be the very record that addSuper made, so addSuper comes
// first. Inherited attributes are not repeated here; the registry collects them from Shape.
VellType *describeLine(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)
      ->addSuper(h, &objectHandle, objectPartOffset(&lineProto))
      ->addSuper(h, &shapeHandle, partOffset(&lineProto, static_cast<Shape *>(&lineProto)))
      ->setSchemaName("testschema")
      ->addImmediateSuper(&shapeHandle)
      ->addAttribute(valueHandle(kVellStringIndex), "label", &lineProto.label);
}

// The virtual variant sets isVirtual on the record to 1 and makes the printer add "(virtual)".
VellType *describeNamed(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)
      ->addSuper(h, &objectHandle, objectPartOffset(&namedProto))
      ->setSchemaName("testschema")
      ->addVirtualImmediateSuper(&objectHandle)
      ->addAttribute(valueHandle(kVellStringIndex), "name", &namedProto.name);
}

// The root's offset is measured again on this class's prototype, because the virtual base has
// moved; copying Named's 16 would be wrong here, where it is 24.
VellType *describeDomainish(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)
      ->addSuper(h, &objectHandle, objectPartOffset(&domainishProto))
      ->addSuper(h, &namedHandle,
                 partOffset(&domainishProto, static_cast<Named *>(&domainishProto)))
      ->setSchemaName("testschema")
      ->addImmediateSuper(&namedHandle)
      ->addAttribute(valueHandle(kVellIntIndex), "extra", &domainishProto.extra);
}

// Enumerators share the attribute list: the record's offset field holds the value instead of a
// distance. VellEnum as supertype contributes NULL and $, so they are not added here.
VellType *describeSide(VellTypePtr *h) {
  ++describeCalls;
  return resolveTypePtr(h)
      ->addSuper(h, valueHandle(kVellEnumIndex), 0)
      ->addImmediateSuper(valueHandle(kVellEnumIndex))
      ->setSchemaName("expressg")
      ->addEnumerator("TOP", 0)
      ->addEnumerator("LEFT", 1)
      ->addEnumerator("RIGHT", 2)
      ->addEnumerator("BOTTOM", 3);
}

// Undoes asVell, so the pointer must have been made from the TestObject part; the virtual call
// then finds the whole object.
void *testMostDerived(VellObject *object) {
  return reinterpret_cast<TestObject *>(object)->mostDerived();
}

VellTypePtr *testTypePtr(VellObject *object) {
  return reinterpret_cast<TestObject *>(object)->typePtr();
}

// Captures what a printer writes to a FILE. The printer is a plain function pointer, so lambdas
// passed here cannot capture and get their object through `arg`.
std::string printed(void (*print)(FILE *out, void *arg), void *arg) {
  FILE *file = std::tmpfile();
  print(file, arg);
  std::fflush(file);
  // The file starts empty and is written in sequence, so the position after printing is the length
  // of the text. It must be taken before the rewind.
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return text;
}

class VellTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything can resolve, since the callbacks dereference it.
    current = &values_;
    describeCalls = 0;
    VellTypeHooks hooks;
    hooks.mostDerived = testMostDerived;
    hooks.typePtr = testTypePtr;
    registry().setHooks(hooks);
    // The order of these calls is part of what the tests check: VellObject must directly follow
    // the value types, and the subtype lists expect Box before Line.
    registry().registerType(&objectHandle, "VellObject", sizeof(TestObject), asVell(&objectProto),
                            nullptr, describeObject, castTo<TestObject>);
    registry().registerType(&shapeHandle, "Shape", sizeof(Shape), castTo<Shape>(&shapeProto),
                            nullptr, describeShape, castTo<Shape>);
    registry().registerType(&boxHandle, "Box", sizeof(Box), castTo<Box>(&boxProto), nullptr,
                            describeBox, castTo<Box>);
    registry().registerType(&lineHandle, "Line", sizeof(Line), castTo<Line>(&lineProto), nullptr,
                            describeLine, castTo<Line>);
    registry().registerType(&namedHandle, "Named", sizeof(Named), castTo<Named>(&namedProto),
                            nullptr, describeNamed, castTo<Named>);
    registry().registerType(&domainishHandle, "Domainish", sizeof(Domainish),
                            castTo<Domainish>(&domainishProto), nullptr, describeDomainish,
                            castTo<Domainish>);
    // The size of 4 matches the int32_t field `side` in Box and decides how many bytes the cast
    // test copies for a SIDE value.
    registry().registerPrimitiveType(&sideHandle, "SIDE", 4, describeSide, nullptr);
  }
  void TearDown() override { current = nullptr; }

  VellTypeRegistry &registry() { return values_.registry; }
  // The first call in a test also describes all registered types, so anything that changes a
  // registration has to come before it.
  VellType *type(VellTypePtr *handle) { return registry().resolve(handle); }
  VellTypePtr *value(int index) { return values_.handle(index); }

  velltest::ValueRegistry values_;
};

std::vector<std::string> namesOf(ListOfVellVarInfo &records) {
  std::vector<std::string> names;
  for (VellVarInfo *record : records) names.push_back(record->name.c_str());
  return names;
}

// In a supertype record the owner is the subclass and `super` the class above it. Taking the
// owners of a class's subtype records therefore lists its subclasses.
std::vector<VellTypePtr *> ownersOf(ListOfVellSuperInfo &records) {
  std::vector<VellTypePtr *> owners;
  for (VellSuperInfo *record : records) owners.push_back(record->owner);
  return owners;
}

TEST_F(VellTypeTest, DescriptionRecordsSupertypesWithTheOffsetsOfTheirParts) {
  VellType *line = type(&lineHandle);
  ASSERT_EQ(line->supers().size(), 2u);
  const VellSuperInfo *toObject = line->supers()[0];
  const VellSuperInfo *toShape = line->supers()[1];
  EXPECT_EQ(toObject->super, &objectHandle);
  EXPECT_EQ(toObject->owner, &lineHandle);
  EXPECT_EQ(toObject->offset, objectPartOffset(&lineProto));
  EXPECT_EQ(toShape->super, &shapeHandle);
  EXPECT_EQ(toShape->offset, partOffset(&lineProto, static_cast<Shape *>(&lineProto)));
  // Keeps the fixture honest: if Shape sat at 0 in a Line, casts that forgot to add the offset
  // would still pass.
  EXPECT_NE(toShape->offset, 0);
  EXPECT_EQ(toShape->isVirtual, 0);
  ASSERT_EQ(line->immediateSupers().size(), 1u);
  EXPECT_EQ(line->immediateSupers()[0], toShape);

  // A supertype named twice, and the class itself, are not listed.
  VellType *shape = type(&shapeHandle);
  ASSERT_EQ(shape->supers().size(), 1u);
  EXPECT_EQ(shape->supers()[0]->offset, 0);
  EXPECT_EQ(ownersOf(shape->subtypes()), (std::vector<VellTypePtr *>{&boxHandle, &lineHandle}));
  EXPECT_EQ(ownersOf(shape->subtypeRecords()),
            (std::vector<VellTypePtr *>{&boxHandle, &lineHandle}));
  EXPECT_EQ(ownersOf(type(&objectHandle)->subtypes()),
            (std::vector<VellTypePtr *>{&shapeHandle, &namedHandle}));
  // subtypes() has the direct subclasses, here Shape and Named, while subtypeRecords() also has
  // the indirect ones: Shape, Box, Line, Named and Domainish make 5.
  EXPECT_EQ(type(&objectHandle)->subtypeRecords().size(), 5u);

  VellType *named = type(&namedHandle);
  ASSERT_EQ(named->immediateSupers().size(), 1u);
  EXPECT_EQ(named->immediateSupers()[0]->isVirtual, 1);
  EXPECT_EQ(type(&domainishHandle)->superOffset(&namedHandle), 0);
  EXPECT_EQ(line->superOffset(&shapeHandle), toShape->offset);
  EXPECT_EQ(line->superOffset(&lineHandle), 0);
  // An unrelated class answers 0 just like the class itself, so 0 does not prove a relation;
  // isSubtypeOf is the call for that.
  EXPECT_EQ(line->superOffset(&boxHandle), 0);
}

// Uses fresh objects instead of the prototypes, so the recorded offsets are shown to hold for
// other instances of the same class.
TEST_F(VellTypeTest, AttributesListOwnThenInheritedWithOffsetsFromTheObjectPart) {
  Box box;
  Line line;
  Named named;
  Domainish domainish;
  struct Slot {
    const char *name;
    const void *address;
    VellTypePtr *type;
  };
  struct Case {
    VellTypePtr *handle;
    TestObject *objectPart;
    std::vector<Slot> slots;
  };
  const Case cases[] = {
      {&boxHandle,
       &box,
       {{"width", &box.width, value(kVellIntIndex)},
        {"side", &box.side, &sideHandle},
        {"colour", &box.colour, value(kVellIntIndex)},
        {"weight", &box.weight, value(kVellDoubleIndex)}}},
      {&lineHandle,
       &line,
       {{"label", &line.label, value(kVellStringIndex)},
        {"colour", &line.colour, value(kVellIntIndex)},
        {"weight", &line.weight, value(kVellDoubleIndex)}}},
      {&namedHandle, &named, {{"name", &named.name, value(kVellStringIndex)}}},
      {&domainishHandle,
       &domainish,
       {{"extra", &domainish.extra, value(kVellIntIndex)},
        {"name", &domainish.name, value(kVellStringIndex)}}},
  };
  for (const Case &c : cases) {
    VellType *t = type(c.handle);
    SCOPED_TRACE(t->name());
    ASSERT_EQ(t->attributes().size(), c.slots.size());
    for (size_t i = 0; i < c.slots.size(); ++i) {
      VellVarInfo *record = t->attributes()[i];
      EXPECT_STREQ(record->name.c_str(), c.slots[i].name);
      EXPECT_EQ(record->type, c.slots[i].type);
      // The base for the sum is the TestObject part, not the start of the object. With a 64-bit
      // Itanium layout `label` is at 40 in a Line whose object part is at 16, so its offset is 24.
      EXPECT_EQ(reinterpret_cast<const char *>(c.objectPart) + record->offset, c.slots[i].address)
          << c.slots[i].name;
    }
  }
  // The virtual base puts the VellObject part after the fields.
  EXPECT_LT(type(&namedHandle)->attributes()[0]->offset, 0);
  // Inheriting Named's record unchanged would leave `name` at the wrong distance in a Domainish,
  // so the two offsets have to differ.
  EXPECT_NE(type(&namedHandle)->attributes()[0]->offset,
            type(&domainishHandle)->attributes()[1]->offset);
  EXPECT_EQ(type(&boxHandle)->immediateAttributes().size(), 2u);
  // The search ignores case and covers inherited attributes: `weight` belongs to Shape.
  EXPECT_STREQ(type(&boxHandle)->findVar("WEIGHT")->name.c_str(), "weight");
  EXPECT_EQ(type(&boxHandle)->findVar("height"), nullptr);
}

TEST_F(VellTypeTest, TypesKeepTheirIdsNodeTypesAndSchemas) {
  struct Case {
    VellTypePtr *handle;
    const char *name;
    int typeId;
    int nodeType;
    const char *schema;
  };
  // Box sets neither id nor kind and gets 0 for both. SIDE sets none either, yet answers node type
  // 16 as VellEnum does, while its type id stays 0 and does not become 260. Types that name no
  // schema answer the default one.
  const Case cases[] = {
      {&objectHandle, "VellObject", 100, 22, "lintel3_0"},
      {&boxHandle, "Box", 0, 0, "testschema"},
      {&sideHandle, "SIDE", 0, 16, "expressg"},
      {value(kVellIntIndex), "int", 1, 1, "lintel3_0"},
      {value(kVellEnumIndex), "VellEnum", 260, 16, "lintel3_0"},
      {value(kVellStringIndex), "STR", 4, 5, "lintel3_0"},
  };
  for (const Case &c : cases) {
    VellType *t = type(c.handle);
    EXPECT_STREQ(t->name(), c.name);
    EXPECT_EQ(t->typeId(), c.typeId) << c.name;
    EXPECT_EQ(t->nodeType(), c.nodeType) << c.name;
    EXPECT_STREQ(t->schemaName(), c.schema) << c.name;
    EXPECT_EQ(t->handle(), c.handle) << c.name;
  }
  EXPECT_FALSE(type(&boxHandle)->isPrimitive());
  EXPECT_TRUE(type(&sideHandle)->isPrimitive());
  EXPECT_EQ(type(&boxHandle)->size(), static_cast<int>(sizeof(Box)));
}

TEST_F(VellTypeTest, EnumerationsEndWithTheInheritedNullAndDollar) {
  VellType *side = type(&sideHandle);
  std::vector<std::string> names = namesOf(side->attributes());
  EXPECT_EQ(names, (std::vector<std::string>{"TOP", "LEFT", "RIGHT", "BOTTOM", "NULL", "$"}));
  std::vector<int> values;
  for (VellVarInfo *record : side->attributes()) {
    values.push_back(record->offset);
    EXPECT_EQ(record->type, value(kVellIntIndex));
  }
  // NULL and $ share the value -1, so a search by value cannot tell them apart; the test below
  // expects the first in the list, NULL.
  EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, -1, -1}));
  EXPECT_EQ(side->immediateAttributes().size(), 4u);
  EXPECT_STREQ(side->findVar("right")->name.c_str(), "RIGHT");
  EXPECT_STREQ(side->findVarByValue(3)->name.c_str(), "BOTTOM");
  EXPECT_STREQ(side->findVarByValue(-1)->name.c_str(), "NULL");
  EXPECT_EQ(side->findVarByValue(9), nullptr);
}

TEST_F(VellTypeTest, TheFirstResolutionDescribesEveryTypeOnce) {
  // SetUp must not resolve anything, or this and the zero count below would fail.
  EXPECT_FALSE(registry().isDescribed());
  EXPECT_EQ(describeCalls, 0);
  // Registered again before anything resolved: still listed once, and its
  // description runs once.
  registry().registerType(&boxHandle, "Box", sizeof(Box), castTo<Box>(&boxProto), nullptr,
                          describeBox, castTo<Box>);
  size_t boxes = 0;
  // The comparison counts as 0 or 1, so the sum is the number of times Box is listed.
  for (VellTypePtr *handle : registry().registrationOrder()) boxes += handle == &boxHandle;
  EXPECT_EQ(boxes, 1u);

  VellType *box = resolveTypePtr(&boxHandle);
  EXPECT_TRUE(registry().isDescribed());
  // Asking for Box alone described all seven fixture types. Later resolutions and an explicit
  // describe() must leave the count at 7.
  EXPECT_EQ(describeCalls, 7);
  EXPECT_EQ(box->attributes().size(), 4u);
  resolveTypePtr(&lineHandle);
  registry().describe();
  EXPECT_EQ(describeCalls, 7);
  EXPECT_EQ(registry().registrationOrder().size(), kVellValueTypeCount + 7u);
  EXPECT_EQ(registry().registrationOrder()[kVellValueTypeCount], &objectHandle);
}

TEST_F(VellTypeTest, LooksTypesUpByNameAndByHandle) {
  VellType *box = type(&boxHandle);
  EXPECT_EQ(registry().findType("Box"), box);
  // findType respects case, unlike findTypeNoCase and the attribute search findVar.
  EXPECT_EQ(registry().findType("box"), nullptr);
  EXPECT_EQ(registry().findTypeNoCase("bOX"), box);
  EXPECT_EQ(registry().findType("Nope"), nullptr);
  EXPECT_EQ(registry().findType(nullptr), nullptr);
  EXPECT_EQ(registry().resolve(nullptr), nullptr);

  EXPECT_TRUE(box->isSubtypeOf(&shapeHandle));
  EXPECT_TRUE(box->isSubtypeOf(&boxHandle));
  EXPECT_TRUE(box->isSubtypeOf("VellObject"));
  EXPECT_FALSE(box->isSubtypeOf("Line"));
  EXPECT_FALSE(type(&shapeHandle)->isSubtypeOf(&boxHandle));

  // Each of the next three lookups by name warns once, which gives the three equal lines. They
  // answer false, 0 and null, so the warning is what separates an unknown class from an unrelated
  // one.
  velltest::MessageCapture messages;
  EXPECT_FALSE(box->isSubtypeOf("Nope"));
  EXPECT_EQ(box->superOffset("Nope"), 0);
  EXPECT_EQ(box->typecastToName(&box, "Nope"), nullptr);
  EXPECT_EQ(messages.text(),
            "VELL: warning: Class Nope not found.\n"
            "VELL: warning: Class Nope not found.\n"
            "VELL: warning: Class Nope not found.\n");
}

TEST_F(VellTypeTest, TypecastsObjectsUpAndDownTheHierarchy) {
  Box box;
  Line line;
  Domainish domainish;
  // A pointer with all bits set must come back unchanged. Adding an offset or asking it for its
  // dynamic class would change or dereference it, so it has to be recognised before either, as
  // null is.
  void *const unresolved = reinterpret_cast<void *>(~uintptr_t{0});
  struct Case {
    VellTypePtr *from;
    void *value;
    VellTypePtr *to;
    void *expected;
    const char *message;
  };
  // Upcasts add the recorded offset: a Line at address A gives its Shape at A + 16. Downcasts go
  // by the dynamic class, so the Shape part of a Line leads back to A but cannot become a Box. The
  // warning then names the type the cast started from, 'Shape', and not the real class Line.
  const Case cases[] = {
      {&lineHandle, &line, &shapeHandle, static_cast<Shape *>(&line), ""},
      {&lineHandle, &line, &objectHandle, static_cast<TestObject *>(&line), ""},
      {&lineHandle, &line, &lineHandle, &line, ""},
      {&shapeHandle, static_cast<Shape *>(&line), &lineHandle, &line, ""},
      {&namedHandle, static_cast<Named *>(&domainish), &domainishHandle, &domainish, ""},
      {&domainishHandle, &domainish, &namedHandle, static_cast<Named *>(&domainish), ""},
      {&boxHandle, &box, &shapeHandle, static_cast<Shape *>(&box), ""},
      {&boxHandle, nullptr, &shapeHandle, nullptr, ""},
      {&boxHandle, unresolved, &shapeHandle, unresolved, ""},
      {&shapeHandle, static_cast<Shape *>(&line), &boxHandle, nullptr,
       "VELL: warning: Cannot typecast object of type: 'Shape' to 'Box'\n"},
      {&boxHandle, &box, &lineHandle, nullptr,
       "VELL: warning: Cannot typecast object of type: 'Box' to 'Line'\n"},
      {&boxHandle, &box, value(kVellIntIndex), nullptr,
       "VELL: warning: Cannot typecast object to int\n"},
  };
  for (const Case &c : cases) {
    velltest::MessageCapture messages;
    EXPECT_EQ(type(c.from)->typecast(c.value, c.to), c.expected)
        << type(c.from)->name() << " to " << type(c.to)->name();
    EXPECT_EQ(messages.text(), c.message);
  }
  // castObject starts from the object part, whereas typecast above starts from the address of the
  // source type's own part. castToObject goes the other way, and for a primitive such as SIDE it
  // answers null.
  EXPECT_EQ(registry().castObject(castTo<Line>(&line), &shapeHandle), static_cast<Shape *>(&line));
  EXPECT_EQ(registry().castObject(nullptr, &shapeHandle), nullptr);
  EXPECT_EQ(type(&lineHandle)->castToObject(&line), castTo<Line>(&line));
  EXPECT_EQ(type(&sideHandle)->castToObject(&line), nullptr);
}

TEST_F(VellTypeTest, TypecastsEnumerationsToAndFromIntegersAndText) {
  struct Case {
    VellTypePtr *from;
    int64_t value;     // stored in the source's size
    const char *text;  // the source value when `from` is STR
    VellTypePtr *to;
    bool converts;
    int64_t expected;          // read back in the target's size, with sign
    const char *expectedText;  // for text targets
    const char *message;
  };
  VellTypePtr *str = value(kVellStringIndex);
  VellTypePtr *integer = value(kVellIntIndex);
  // Integers convert only to values that SIDE lists: 5 fails silently, -1 passes as NULL, and -2
  // fails with a warning. An unsigned short of 65535 must not be taken for -1, or it would pass as
  // NULL. Text that matches no enumerator still converts, to -1, and -1 turns into empty text on
  // the way back.
  const Case cases[] = {
      {&sideHandle, 2, nullptr, str, true, 0, "RIGHT", ""},
      {&sideHandle, 0, nullptr, str, true, 0, "TOP", ""},
      {&sideHandle, -1, nullptr, str, true, 0, "", ""},
      {&sideHandle, 7, nullptr, str, false, 0, nullptr, ""},
      {&sideHandle, 3, nullptr, integer, true, 3, nullptr, ""},
      {&sideHandle, 1, nullptr, &sideHandle, true, 1, nullptr, ""},
      {integer, 5, nullptr, &sideHandle, false, 0, nullptr, ""},
      {integer, 3, nullptr, &sideHandle, true, 3, nullptr, ""},
      {integer, -1, nullptr, &sideHandle, true, -1, nullptr, ""},
      {integer, -2, nullptr, &sideHandle, false, 0, nullptr,
       "VELL: warning: Cannot typecast negative primitive 'int' to an enumeration of type "
       "'SIDE'.\n"},
      {value(kVellShortIndex), 2, nullptr, &sideHandle, true, 2, nullptr, ""},
      {value(kVellByteIndex), 1, nullptr, &sideHandle, true, 1, nullptr, ""},
      {value(kVellUShortIndex), 65535, nullptr, &sideHandle, false, 0, nullptr, ""},
      {str, 0, "right", &sideHandle, true, 2, nullptr, ""},
      {str, 0, "Bottom", &sideHandle, true, 3, nullptr, ""},
      {str, 0, "middle", &sideHandle, true, -1, nullptr, ""},
      {str, 0, "", &sideHandle, true, -1, nullptr, ""},
      {value(kVellBooleanIndex), 1, nullptr, &sideHandle, false, 0, nullptr,
       "VELL: warning: Cannot typecast primitive type: 'VellBoolean' to 'SIDE'\n"},
      {value(kVellDoubleIndex), 0, nullptr, value(kVellOIDIndex), false, 0, nullptr,
       "VELL: warning: Cannot typecast primitive type: 'double' to 'VellOID'\n"},
  };
  for (const Case &c : cases) {
    VellType *from = type(c.from);
    VellType *to = type(c.to);
    SCOPED_TRACE(std::string(from->name()) + " " + std::to_string(c.value) + " to " + to->name());
    alignas(8) unsigned char source[8] = {};
    if (c.text) {
      // A STR value is the pointer itself, so the pointer is copied into the slot and not the
      // characters.
      std::memcpy(source, &c.text, sizeof c.text);
    } else {
      // Copying the low bytes keeps small negative numbers intact: -1 fills all eight bytes with
      // ones, so any four of them are again -1.
      std::memcpy(source, &c.value, static_cast<size_t>(from->size()));  // little-endian
    }
    alignas(8) unsigned char result[8] = {};
    velltest::MessageCapture messages;
    void *answer = from->typecast(source, c.to, result);
    EXPECT_EQ(messages.text(), c.message);
    if (!c.converts) {
      EXPECT_EQ(answer, nullptr);
      continue;
    }
    // A successful cast answers the area the caller passed in, not a pointer to some other
    // storage.
    ASSERT_EQ(answer, result);
    if (c.expectedText) {
      const char *text;
      std::memcpy(&text, result, sizeof text);
      EXPECT_STREQ(text, c.expectedText);
    } else {
      int64_t got = 0;
      if (to->size() == 2) {
        int16_t v;
        std::memcpy(&v, result, 2);
        got = v;
      } else {
        // Read into a signed type, so that NULL comes back as -1 and not as 4294967295.
        int32_t v;
        std::memcpy(&v, result, 4);
        got = v;
      }
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST_F(VellTypeTest, EnumerationCastsWithoutAreaAnswerAStaticOne) {
  int32_t right = 2;
  void *first = type(&sideHandle)->typecast(&right, value(kVellStringIndex));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(*static_cast<const char **>(first), "RIGHT");
  int32_t top = 0;
  // Same address as before: the static area is reused, so the earlier result now reads "TOP". A
  // caller that needs a result beyond the next such cast must copy it or pass an area of its own.
  EXPECT_EQ(type(&sideHandle)->typecast(&top, value(kVellStringIndex)), first);
  EXPECT_STREQ(*static_cast<const char **>(first), "TOP");
  // A missing value is not read.
  EXPECT_EQ(type(&sideHandle)->typecast(nullptr, value(kVellStringIndex)), nullptr);
  EXPECT_EQ(type(value(kVellIntIndex))->typecast(nullptr, &sideHandle), nullptr);
}

TEST_F(VellTypeTest, PrintersWriteTheirFormats) {
  // "Domain: NULL" is right because the fixture installs no hook that finds or names a domain.
  auto lineOf = [](const char *name, size_t size) {
    return std::string(" ") + name + " [" + std::to_string(size) + "] \tDomain: NULL ";
  };
  EXPECT_EQ(printed([](FILE *out, void *t) { static_cast<VellType *>(t)->printLine(out); },
                    type(&boxHandle)),
            lineOf("Box", sizeof(Box)));
  // The tree puts Line before Box, the reverse of the order in subtypes(), and indents one level
  // by five spaces.
  EXPECT_EQ(printed([](FILE *out, void *t) { static_cast<VellType *>(t)->printTree(0, out); },
                    type(&shapeHandle)),
            lineOf("Shape", sizeof(Shape)) + "\n" + std::string(5, ' ') +
                lineOf("Line", sizeof(Line)) + "\n" + std::string(5, ' ') +
                lineOf("Box", sizeof(Box)) + "\n");

  Box box;
  auto at = [&box](const void *slot) {
    return std::to_string(static_cast<const char *>(slot) -
                          reinterpret_cast<const char *>(static_cast<TestObject *>(&box)));
  };
  std::string widthLine = "\t\t[at " + at(&box.width) + "]   \tint \twidth\n";
  std::string sideLine = "\t\t[at " + at(&box.side) + "]   \tSIDE \tside\n";
  // Box has one immediate supertype but two lines under the hierarchy, root first. Its own
  // variables appear twice, since the complete list repeats them before the inherited ones.
  std::string expected =
      "Class Box [size: " + std::to_string(sizeof(Box)) + "]: \n" + std::string(10, ' ') +
      lineOf("Box", sizeof(Box)) + "\n" + "\tImmediate Supers(1):\n" +
      "\t\tBox [0] =    \tShape \t\n" + "\tImmediate Variables (2):\n" + widthLine + sideLine +
      "\tHierarchy:\n" + "\t\tBox [0] =    \tVellObject \t\n" + "\t\tBox [0] =    \tShape \t\n" +
      "\tAll Variables:\n" + widthLine + sideLine + "\t\t[at " + at(&box.colour) +
      "]   \tint \tcolour\n" + "\t\t[at " + at(&box.weight) + "]   \tdouble \tweight\n";
  EXPECT_EQ(printed([](FILE *out, void *t) { static_cast<VellType *>(t)->printClass(out); },
                    type(&boxHandle)),
            expected);

  std::string namedSuper =
      printed([](FILE *out, void *t) { static_cast<VellType *>(t)->printImmediate(out); },
              type(&namedHandle));
  EXPECT_NE(namedSuper.find("\t\tNamed [" + std::to_string(objectPartOffset(&namedProto)) +
                            "] =    \tVellObject \t(virtual)\n"),
            std::string::npos)
      << namedSuper;

  // An attribute whose type never registered.
  VellTypePtr stray;
  // Comes after the full comparison above, because the extra attribute would add a line to the
  // expected text of Box.
  type(&boxHandle)->addAttribute(&stray, "stray", &boxProto.width);
  EXPECT_NE(printed([](FILE *out, void *t) { static_cast<VellType *>(t)->printHierarchy(out); },
                    type(&boxHandle))
                .find("]   \t<unknown-type> \tstray\n"),
            std::string::npos);

  std::string all =
      printed([](FILE *out, void *r) { static_cast<VellTypeRegistry *>(r)->printAllTypes(out); },
              &registry());
  EXPECT_NE(all.find("Class Domainish [size: "), std::string::npos);
  // The size 8 is that of a pointer, so this holds where pointers have 64 bits.
  EXPECT_NE(all.find("Class STR [size: 8]: \n"), std::string::npos);

  VellTypeRegistry empty;
  EXPECT_EQ(
      printed([](FILE *out, void *r) { static_cast<VellTypeRegistry *>(r)->printAllTypes(out); },
              &empty),
      "Tree is Empty\n");
}

// Made-up addresses that are merely passed around and compared; a hook in these tests must not
// dereference them.
VellDomain *const fakeDomain = reinterpret_cast<VellDomain *>(uintptr_t{0x1000});
VellDesign *const fakeDesign = reinterpret_cast<VellDesign *>(uintptr_t{0x2000});
VellDesignSection *const fakeSection = reinterpret_cast<VellDesignSection *>(uintptr_t{0x3000});
int domainLookups = 0;

// Stores its answer in the type as well as returning it. That is why a second findDomain does not
// call the hook again and the counter stays at 1.
VellDomain *bindFake(VellType *t) {
  ++domainLookups;
  t->setDomain(fakeDomain);
  return fakeDomain;
}

TEST_F(VellTypeTest, BindingAnswersNullUntilTheLayersAboveInstallIt) {
  VellType *box = type(&boxHandle);
  EXPECT_EQ(box->findDomain(), nullptr);
  EXPECT_EQ(box->findSchemaDesign(), nullptr);
  EXPECT_EQ(box->domain(), nullptr);

  // Starts from the installed hooks, since setHooks takes the whole set; a fresh structure would
  // drop mostDerived and typePtr.
  VellTypeHooks hooks = registry().hooks();
  hooks.findDomain = bindFake;
  hooks.findSchemaDesign = [](VellType *) { return fakeDesign; };
  hooks.domainName = [](VellDomain *) { return "BoxDomain"; };
  registry().setHooks(hooks);
  domainLookups = 0;
  EXPECT_EQ(box->findDomain(), fakeDomain);
  EXPECT_EQ(box->findDomain(), fakeDomain);
  EXPECT_EQ(domainLookups, 1);
  EXPECT_EQ(box->findSchemaDesign(), fakeDesign);
  EXPECT_EQ(printed([](FILE *out, void *t) { static_cast<VellType *>(t)->printLine(out); }, box),
            " Box [" + std::to_string(sizeof(Box)) + "] \tDomain: BoxDomain ");
}

// The creator is a plain function pointer, so it reports its arguments through these variables.
VellDesignSection *createdIn = nullptr;
int createdWith = 0;
Shape createdShape;

VellObject *createShape(VellDesignSection *section, VellDomain *, int arg) {
  createdIn = section;
  createdWith = arg;
  return castTo<Shape>(&createdShape);
}

TEST_F(VellTypeTest, CreatesInstancesThroughTheCreator) {
  // Gives Shape a creator, which the fixture left out, by registering the same handle again before
  // the first resolution.
  registry().registerType(&shapeHandle, "Shape", sizeof(Shape), castTo<Shape>(&shapeProto),
                          createShape, describeShape, castTo<Shape>);
  VellType *shape = type(&shapeHandle);
  // A non-null start value, so that the null found afterwards must have been written by the
  // creator.
  createdIn = fakeSection;
  EXPECT_EQ(shape->createInstance(nullptr, nullptr, 7), castTo<Shape>(&createdShape));
  EXPECT_EQ(createdIn, nullptr);
  EXPECT_EQ(createdWith, 7);

  // A design whose section cannot be had gets no object outside of it.
  createdWith = 0;
  EXPECT_EQ(shape->createInstance(fakeDesign, nullptr, 3), nullptr);
  // Still 0, so the creator was not called at all: without a hook for the default section the
  // design yields none, and creation stops there.
  EXPECT_EQ(createdWith, 0);
  VellTypeHooks hooks = registry().hooks();
  hooks.defaultDataSection = [](VellDesign *) { return fakeSection; };
  registry().setHooks(hooks);
  EXPECT_EQ(shape->createInstance(fakeDesign, nullptr, 3), castTo<Shape>(&createdShape));
  EXPECT_EQ(createdIn, fakeSection);

  // An error normally ends the program with code 1, as the exit tests show. With this capture the
  // failing calls return null instead, so both messages can be checked in one process.
  velltest::MessageCapture messages(true);
  EXPECT_EQ(type(&boxHandle)->createInstanceIn(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(type(&sideHandle)->prototype(), nullptr);
  EXPECT_EQ(messages.text(),
            "VELL: error: Class 'Box' has no creator function.\n"
            "VELL: error: Class 'SIDE' has no prototype.\n");
}

// The handle is static because it must outlive the registry, which clears its handles when it is
// destroyed.
void registerLate(VellTypeRegistry &registry) {
  static VellTypePtr late;
  registry.registerPrimitiveType(&late, "Late", 1, nullptr, nullptr);
}

TEST(VellTypeRegistry, FamiliesRegisterInRankOrderWhateverOrderTheyArrive) {
  // Static handles can also be named in the lambdas below without a capture, which keeps those
  // usable as plain functions.
  static VellTypePtr a1, a2, b1;
  VellTypeRegistry registry;
  registry.addFamily(
      500, [](VellTypeRegistry &r) { r.registerPrimitiveType(&b1, "B1", 1, nullptr, nullptr); });
  registry.addFamily(100, [](VellTypeRegistry &r) {
    r.registerPrimitiveType(&a1, "A1", 1, nullptr, nullptr);
    r.registerPrimitiveType(&a2, "A2", 1, nullptr, nullptr);
  });
  // Adding a family runs nothing yet. The lookup that follows runs both, rank 100 before rank 500,
  // although 500 was added first.
  EXPECT_TRUE(registry.registrationOrder().empty());
  VellType *found = registry.findType("A2");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, a2.rawType());
  EXPECT_EQ(registry.registrationOrder(), (std::vector<VellTypePtr *>{&a1, &a2, &b1}));
  // After the description a family runs at once, its types undescribed.
  registry.addFamily(50, registerLate);
  ASSERT_EQ(registry.registrationOrder().size(), 4u);
  EXPECT_STREQ(registry.types().last()->name(), "Late");
}

TEST(VellTypeRegistry, RegistrationAfterStartUpIsRefusedWithoutATrace) {
  static VellTypePtr late;
  VellTypeRegistry registry;
  registry.setFacadeInitialized(true);
  {
    velltest::MessageCapture messages(true);
    // The handle is returned even though the registration was refused, so the return value does
    // not show the failure; the empty raw type and lists below do.
    EXPECT_EQ(registry.registerPrimitiveType(&late, "Late", 4, nullptr, nullptr), &late);
    EXPECT_EQ(messages.text(),
              "VELL: error: VellTypePtrs cannot be created after VELL is "
              "initialized.\n");
  }
  EXPECT_EQ(late.rawType(), nullptr);
  EXPECT_TRUE(registry.registrationOrder().empty());
  EXPECT_EQ(registry.handles().count(), 0u);
  EXPECT_EQ(registry.findType("Late"), nullptr);
  // Without the capture the same refusal ends the process, so it runs in a child process. The
  // pattern is anchored at both ends to rule out other output.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        registry.registerType(&late, "Late", 4, nullptr, nullptr, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: VellTypePtrs cannot be created after VELL is initialized\\.\n$");
}

TEST(VellTypeRegistry, HandlesAllocatedDynamicallyAreFatal) {
  // The volatile pointer keeps the compiler from dropping an allocation whose result is unused,
  // which would let the child run on without the message.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VellTypePtr *volatile handle = new VellTypePtr;
        (void)handle;
      },
      ::testing::ExitedWithCode(1), "^VELL: fatal: VellTypePtrs must be statically created\\.\n$");
}

TEST(VellTypeRegistry, AFreedRegistryLeavesNoHandlePointingIntoIt) {
  static VellTypePtr handle;
  {
    VellTypeRegistry registry;
    registry.registerPrimitiveType(&handle, "Gone", 1, nullptr, nullptr);
    // Checked first, because the null after the block proves nothing unless the handle was bound
    // inside it.
    EXPECT_NE(handle.rawType(), nullptr);
  }
  EXPECT_EQ(handle.rawType(), nullptr);
}

}  // namespace
