// Placement of new objects inside designs, string copies, integrated-schema
// binding and deletion through the Trash.
#include "core/VellPlacement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellObject.h"
#include "core/VellStructure.h"
#include "core/VellUnion.h"

namespace vellobjtest {
VellDesign *schemaDesign();
VellDomain *domainNamed(const char *name);
VellDesign *newDesign(const char *name);
VellObject *newObject(VellDesign *design, const char *domain);
VellObject *newFoo(VellDesign *design, int32_t n);
void startRecording();
std::string recorded();
void stopRecording();
}  // namespace vellobjtest

// Nest's operator new, its typePtr() and its registration share this one handle, so a placement
// and the object's own answer lead to the same type record.
VellTypePtr vellTestNestType;

namespace {

using vellobjtest::domainNamed;
using vellobjtest::newDesign;
using vellobjtest::newObject;
using vellobjtest::recorded;

// A compiled class without a domain whose constructor takes objects that
// the caller may make in the same expression.
class Nest : public VellStructure {
 public:
  // The arguments are kept as plain pointers. Nest has no destructor that deletes them, so
  // deleting one Nest leaves the others alone.
  explicit Nest(Nest *a = nullptr, Nest *b = nullptr, Nest *c = nullptr)
      : first(a), second(b), third(c) {}
  static void *operator new(size_t size) { return ::operator new(size); }
  // Hands the size and the type handle to newInDesign() and passes null for the third argument,
  // since Nest has no domain to name. A null design is allowed and gives an object outside any
  // design.
  static void *operator new(size_t size, VellDesign *design) {
    return newInDesign(size, design, nullptr, &vellTestNestType);
  }
  static void operator delete(void *p) { ::operator delete(p); }
  static void operator delete(void *p, VellDesign *) { ::operator delete(p); }
  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellTestNestType; }
  Nest *first, *second, *third;
};

// `object` must be the start of a Nest. Going through Nest lets the compiler do the step to the
// VellObject part, which a direct cast from void would skip.
VellObject *castNest(void *object) { return static_cast<Nest *>(object); }
// Both supertypes are listed at offset 0, which holds while Nest derives from VellStructure alone
// and adds no base in front of it. The immediate supertype is one of those already listed.
VellType *describeNest(VellTypePtr *handle) {
  return resolveTypePtr(handle)
      ->addSuper(handle, &vellObjectType, 0)
      ->addSuper(handle, &vellStructureType, 0)
      ->setSchemaName("objtest")
      ->addImmediateSuper(&vellStructureType);
}
// The prototype is made on the first call and kept for the life of the process, because the
// registry holds on to its address. The null after it is the creator, so instances come from new
// and not from createInstance().
void registerNest(VellTypeRegistry &registry) {
  static Nest *prototype = new Nest();
  registry.registerType(&vellTestNestType, "ObjtestNest", sizeof(Nest), prototype, nullptr,
                        describeNest, castNest);
}
// The bool exists only to run addFamily() during static initialisation, before a type is looked
// up. The rank, one above kVellProgramFamily, decides when registerNest runs relative to the other
// families.
[[maybe_unused]] const bool nestRegistered =
    VellTypeRegistry::global().addFamily(kVellProgramFamily + 1, registerNest);

class VellPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vellobjtest::startRecording();  // the schema's generation warnings too
    vellobjtest::schemaDesign();
    data = newDesign("placetest_data");
  }
  // The design goes while recording is still on, so messages from its deletion land in the
  // recording as well.
  void TearDown() override {
    delete data;
    vellobjtest::stopRecording();
  }
  VellDesign *data = nullptr;
};

TEST_F(VellPlacementTest, NewInADesignPlacesTheObjectInItsDomainsExtent) {
  VellObject *foo = vellobjtest::newFoo(data, 4);
  ASSERT_TRUE(foo->isPersistent());
  EXPECT_EQ(foo->design(), data);
  EXPECT_EQ(foo->section(), data->dflt_section());
  EXPECT_EQ(foo->extent()->domain(), domainNamed("Foo"));
  EXPECT_TRUE(data->isModified());

  Nest *plain = new Nest();
  EXPECT_FALSE(plain->isPersistent());
  EXPECT_EQ(plain->design(), nullptr);
  delete plain;

  // A null design must act like plain new. The count of 0 shows that no placement entry was left
  // behind for a later constructor to claim by mistake.
  Nest *nowhere = new (static_cast<VellDesign *>(nullptr)) Nest();
  EXPECT_FALSE(nowhere->isPersistent());
  EXPECT_EQ(vellPendingPlacements(), 0);
  delete nowhere;
}

TEST_F(VellPlacementTest, NestedAllocationsInConstructorArgumentsAllLand) {
  // The language allocates the outer object before it evaluates the constructor arguments, so its
  // placement waits while the inner objects are built. At the deepest point three are pending:
  // outer, its second argument and the Nest inside that one. Each constructor has to take the
  // newest entry for the count to return to 0.
  Nest *outer = new (data) Nest(new (data) Nest(), new (data) Nest(new (data) Nest()));
  EXPECT_EQ(vellPendingPlacements(), 0);
  Nest *all[] = {outer, outer->first, outer->second, outer->second->first};
  for (Nest *n : all) {
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->design(), data);
  }
  // Outer, its first and second argument and the one nested in the second make 4. The design is
  // new for each test, so earlier tests add nothing.
  EXPECT_EQ(outer->extent()->objectCount(), 4);
}

// No constructor runs here, so each allocation leaves its entry pending. The loop uses <= and so
// asks for one more than the limit, and that last request ends the child process.
TEST(VellPlacementDeathTest, TheNestingLimitIsReportedWithItsDepth) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        vellobjtest::schemaDesign();
        VellDesign *design = newDesign("placetest_deep");
        VellDesignSection *section = design->dflt_section();
        for (int i = 0; i <= kVellMaxPendingPlacements; ++i)
          newInSection(sizeof(Nest), section, nullptr, &vellTestNestType);
      },
      ::testing::ExitedWithCode(1), "New operator nesting too deep \\(256 levels\\)");
}

// Two placements are pending with `late` on top. The constructor at `early` does not match the top
// entry, so that object stays outside; the one at `late` matches and takes its entry, which leaves
// 1. The global ::new only runs the constructor and adds no entry of its own.
TEST(VellPlacementDeathTest, AConstructorThatRunsOutOfTurnStaysOutside) {
  // Run apart: the stale entry stays pending for the rest of the process.
  EXPECT_EXIT(
      {
        vellobjtest::schemaDesign();
        VellDesign *design = newDesign("placetest_order");
        void *early =
            newInSection(sizeof(Nest), design->dflt_section(), nullptr, &vellTestNestType);
        void *late = newInSection(sizeof(Nest), design->dflt_section(), nullptr, &vellTestNestType);
        Nest *first = ::new (early) Nest();
        Nest *second = ::new (late) Nest();
        bool ok =
            !first->isPersistent() && second->design() == design && vellPendingPlacements() == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(VellPlacementTest, TextsAreCopiedIntoTheDesignOrTheHeap) {
  VellObject *foo = vellobjtest::newFoo(data, 1);
  Nest outside;
  char text[] = "label";
  // The cast gives both elements the type the initializer list needs. `foo` is persistent and
  // `outside` is a local object in no design, so the loop covers both places a copy can go.
  for (VellObject *owner : {foo, static_cast<VellObject *>(&outside)}) {
    const char *copy = copyIntoDesign(owner, text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "label");
  }
  EXPECT_EQ(copyIntoDesign(foo, nullptr), nullptr);
}

TEST_F(VellPlacementTest, EmptyingTheTrashClearsEveryKindOfReference) {
  VellObject *holder = newObject(data, "Bar");
  VellObject *doomed = newObject(data, "Foo");
  VellObject *keeper = newObject(data, "Foo");
  auto *list = new (data) ListOfVellObject();
  list->add(doomed).add(keeper);
  auto *array = new (data) ArrayOfVellObject(2);
  array->put(doomed, 0).put(keeper, 1);
  VellObject *choice = newObject(data, "Choice");
  ASSERT_NE(choice, nullptr);
  ASSERT_TRUE(choice->putObject(doomed, "foo", 0));
  ASSERT_TRUE(holder->putObject(doomed, "ref", 0));
  ASSERT_TRUE(holder->putObject(list, "items", 0));
  ASSERT_TRUE(holder->putObject(choice, "choice", 0));

  // Moving to the Trash changes only the design of the object. The references to it are dealt with
  // in emptyTrash().
  moveToTrash(doomed);
  EXPECT_EQ(doomed->design(), trashDesign());
  EXPECT_EQ(holder->getObject("ref", 0), doomed);  // cleared only when emptied
  emptyTrash();

  EXPECT_EQ(holder->getObject("ref", 0), nullptr);
  // The list drops the entry and shrinks from 2 to 1, so `keeper` moves to position 0. The array
  // keeps its size and position 1 for `keeper`, and only the cleared slot becomes null.
  ASSERT_EQ(list->count(), 1u);
  EXPECT_EQ(list->get(0), keeper);
  ASSERT_EQ(array->count(), 2u);
  EXPECT_EQ(array->get(0), nullptr);
  EXPECT_EQ(array->get(1), keeper);
  EXPECT_EQ(choice->getObject("foo", 0), nullptr);
  EXPECT_EQ(trashDesign()->size(), 0u);
}

TEST_F(VellPlacementTest, SubstitutesTakeOverTheReferences) {
  VellObject *holder = newObject(data, "Bar");
  VellObject *old = newObject(data, "Foo");
  VellObject *middle = newObject(data, "Foo");
  VellObject *replacement = newObject(data, "Foo");
  ASSERT_TRUE(holder->putObject(old, "ref", 0));
  ASSERT_TRUE(holder->putObject(old, "next", 0));
  // The substitutes form the chain old, middle, replacement. Both references must come out at its
  // end, not at `middle`, although only `old` is in the Trash.
  substitute(old, middle);
  substitute(middle, replacement);
  moveToTrash(old);
  emptyTrash();
  EXPECT_EQ(holder->getObject("ref", 0), replacement);
  EXPECT_EQ(holder->getObject("next", 0), replacement);
}

TEST_F(VellPlacementTest, SubstituteCyclesStopAfterTwelveForwardings) {
  VellObject *holder = newObject(data, "Bar");
  VellObject *a = newObject(data, "Foo");
  VellObject *b = newObject(data, "Foo");
  ASSERT_TRUE(holder->putObject(a, "ref", 0));
  substitute(a, b);
  substitute(b, a);
  // Nothing was moved to the Trash, yet emptying it still follows the substitutes. Two steps lead
  // from a back to a, so twelve steps end on a again, which is what the holder refers to
  // afterwards.
  emptyTrash();
  EXPECT_NE(recorded().find("Object forwarding too deep"), std::string::npos);
  EXPECT_EQ(holder->getObject("ref", 0), a);
}

TEST_F(VellPlacementTest, DeletedDesignsGoAndReferencesIntoThemBecomeNull) {
  VellDesign *schema = vellobjtest::schemaDesign();
  markDesignDeleted(schema);
  EXPECT_NE(recorded().find("Schema designs can not be deleted"), std::string::npos);
  EXPECT_FALSE(schema->isDeleted());
  // Null is accepted and must not crash.
  markDesignDeleted(nullptr);

  VellDesign *gone = newDesign("placetest_gone");
  VellObject *target = newObject(gone, "Foo");
  VellObject *holder = newObject(data, "Bar");
  ASSERT_TRUE(holder->putObject(target, "ref", 0));
  // "home" refers to the design itself and "ref" to an object in it, so both kinds of reference
  // are covered.
  ASSERT_TRUE(holder->putObject(gone, "home", 0));
  markDesignDeleted(gone);
  // Marking only sets the flag, and the design can still be asked. After emptyTrash() the pointer
  // `gone` is dangling and must not be used.
  EXPECT_TRUE(gone->isDeleted());
  emptyTrash();  // deletes `gone`
  EXPECT_EQ(holder->getObject("ref", 0), nullptr);
  EXPECT_EQ(holder->getObject("home", 0), nullptr);
  EXPECT_EQ(domainNamed("Foo")->name(), std::string("Foo"));  // the schema survived
}

TEST_F(VellPlacementTest, IntegratedSchemasBindTheirDomainsToCompiledClasses) {
  VellDesign *schema = vellobjtest::schemaDesign();
  bindIntegratedSchemas(data);
  EXPECT_NE(recorded().find("class Foo: create as schema objtest (originally objtest)"),
            std::string::npos)
      << recorded();
  // The binding is checked from the side of the compiled type: its domain is now the one the
  // schema holds under the same name.
  EXPECT_EQ(findVellType("Foo")->domain(), domainNamed("Foo"));
  EXPECT_EQ(recorded().find("class Bar:"), std::string::npos);  // best-fit domains are skipped
  (void)schema;
}

}  // namespace
