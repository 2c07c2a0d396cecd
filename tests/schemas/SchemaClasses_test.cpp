// Every class of both schemas against the pattern all of them share: what a
// fresh object holds, what the full constructor stores and where, that a
// write marks the design modified, that list attributes are made on first
// read in the object's own design, and which class an object says it is.
// The slots are found through the registry, so a table and its registered
// description cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellMarker.h"
#include "core/VellType.h"
#include "exchange/IORoot.h"
#include "express_parser/express_parser.h"
#include "expressg/expressg.h"

namespace {

// Texts handed to constructors; the tests overwrite them afterwards to show
// that objects keep copies.
char gTexts[32][8];

// The longest text, "text31", takes seven bytes with its terminator and so fits a slot. There must
// be at least as many slots as the largest constructor has arguments, now the 22 of Class_Entity.
void resetTexts() {
  for (int k = 0; k < 32; ++k) std::snprintf(gTexts[k], sizeof gTexts[k], "text%d", k);
}

// The k-th constructor argument, converted to whatever the parameter is: a
// value that no attribute holds by default, so every store shows.
struct Arg {
  // Position of the argument, counted from 0. It is also the position of the attribute in
  // layoutOf(), which is how the tests know what value to expect in a slot.
  size_t k;
  // Limited to numbers and pointers so that an Arg never converts to a class. Otherwise a call
  // with one argument, as for Graphic, could also match the copy constructor through a conversion
  // to the class itself.
  template <class T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_pointer_v<T>, int> = 0>
  operator T() const {
    // Has to come before the general pointer case, which would match const char * too and hand
    // over a marker instead of a text.
    if constexpr (std::is_same_v<T, const char *>) {
      return gTexts[k];
    } else if constexpr (std::is_pointer_v<T>) {
      // The marker is not null, so a store shows, and no real object of the pointed-to class is
      // needed. It must not be dereferenced.
      return vellUnresolvedMarker<std::remove_pointer_t<T>>();
    } else if constexpr (std::is_floating_point_v<T>) {
      // A quarter is exact in binary, so the test can compare with ==: argument 3 is exactly 3.25.
      return T(k + 0.25);
    } else {
      // With at most 22 arguments the values run from 100 to 121, so they also fit the one-byte
      // booleans without wrapping.
      return T(100 + k);
    }
  }
};

template <class C, size_t... I>
VellObject *makeFull(VellDesign *design, std::index_sequence<I...>) {
  // The indices expand to Arg{0}, Arg{1} and so on up to N - 1. This compiles only if C has a
  // constructor that takes N arguments, so a wrong count in the table tends to show at build time.
  return new (design) C(Arg{I}...);
}

// One class reduced to plain function pointers, so that the tests can loop over classes of
// different C++ types at run time.
struct ClassCase {
  const char *name;
  size_t arity;
  VellTypePtr *handle;
  // The object belongs to no design and the caller deletes it; the objects of the next two
  // functions are placed in the given design.
  VellObject *(*onHeap)();
  VellObject *(*inDesign)(VellDesign *);
  VellObject *(*full)(VellDesign *);
  void (*put)(VellObject *);
  void *(*start)(VellObject *);  // the full object, by static cast
};

template <class C>
VellObject *onHeap() {
  return new C();
}
template <class C>
VellObject *inDesign(VellDesign *design) {
  return new (design) C();
}
template <class C, size_t N>
VellObject *full(VellDesign *design) {
  return makeFull<C>(design, std::make_index_sequence<N>());
}
template <class C>
void *fullObject(VellObject *object) {
  // The cast goes to C first because the conversion to void * keeps whatever address it is given,
  // and a VellObject base need not sit at the start of the full object.
  return static_cast<C *>(object);
}

// One row: the class, the number of attributes its full constructor takes
// and one write through its own (or an inherited) attribute.
template <class C, size_t N>
ClassCase classCase(const char *name, void (*put)(VellObject *)) {
  return ClassCase{name,       N,   &C::classHandle, onHeap<C>, inDesign<C>,
                   full<C, N>, put, fullObject<C>};
}
// The class name is used twice, as the type and, through #C, as the text that className() must
// answer. The lambda captures nothing, which is what lets it become a plain function pointer.
#define CASE(C, N, PUT) classCase<C, N>(#C, [](VellObject *o) { static_cast<C *>(o)->PUT; })

// A class added to either schema needs a row here, or the count in
// TheTableCoversEveryRegisteredClass differs. The number in a row counts inherited attributes as
// well, since it is compared with the length of layoutOf().
const std::vector<ClassCase> &allClasses() {
  static const std::vector<ClassCase> cases = {
      // expressg
      CASE(Graphic, 1, mycolor(4)),
      CASE(Box, 5, xloc(1.5)),
      CASE(DefinedType, 6, dicttype(nullptr)),
      CASE(EntityBox, 6, dictentity(nullptr)),
      CASE(EnumerationType, 6, dictenumeration(nullptr)),
      CASE(PrimitiveBox, 6, dictprimitive(nullptr)),
      CASE(SchemaBox, 6, dictschema(nullptr)),
      CASE(SelectType, 6, dictselect(nullptr)),
      CASE(InterschemaRefBox, 10, newname("n")),
      CASE(ReferenceInterschemaRefBox, 10, otherschemaname("s")),
      CASE(UseInterschemaRefBox, 10, otherentityname("e")),
      CASE(PageRefBox, 5, height(2.0)),
      CASE(PageRefOther, 5, width(2.0)),
      CASE(PageRefThis, 7, refnumber(3)),
      CASE(Point, 2, relation(nullptr)),
      CASE(EdgePoint, 6, which_side(BOTTOM)),
      CASE(EndPoint, 6, distance(0.5)),
      CASE(Tack, 4, xloc(2.0)),
      CASE(SingleTack, 6, neighbor1(nullptr)),
      CASE(ForkedTack, 5, yloc(2.0)),
      CASE(Relation, 6, xoffset(1.0)),
      CASE(ExpressAttribute, 7, dicttype(nullptr)),
      CASE(OptionalAttribute, 7, yoffset(1.0)),
      CASE(Inheritance, 6, location(nullptr)),
      CASE(UniqueInheritance, 6, mycolor(2)),
      CASE(Connection, 1, edge_point(nullptr)),
      CASE(AttributeConnection, 2, dictattr(nullptr)),
      CASE(line, 1, mycolor(1)),
      CASE(Bookmark, 4, note("see")),
      CASE(Workspace, 7, landscapemode(1)),
      // express_parser: symbols, scopes, types, variables
      CASE(Class_Symbol, 4, symbol_name("s")),
      CASE(Class_Scope, 10, last_search(1)),
      CASE(Class_Schema, 11, scope_resolved(1)),
      CASE(Class_Entity, 22, entabstract(1)),
      CASE(Class_Algorithm, 12, resolved(1)),
      CASE(Class_Function, 13, return_type(nullptr)),
      CASE(Class_Procedure, 12, line(5)),
      CASE(Class_Rule, 13, externSymbol(nullptr)),
      CASE(Class_Type, 5, symbol_name("t")),
      CASE(Class_Aggregate_Type, 10, label("l")),
      CASE(Class_Array_Type, 10, flags(1)),
      CASE(Class_Bag_Type, 10, lower(nullptr)),
      CASE(Class_Set_Type, 10, upper(nullptr)),
      CASE(Class_List_Type, 10, base_type(nullptr)),
      CASE(Class_Composed_Type, 6, line(2)),
      CASE(Class_Entity_Type, 6, resolved(2)),
      CASE(Class_Enumeration_Type, 6, symbol_name("e")),
      CASE(Class_Select_Type, 7, line(3)),
      CASE(Class_Sized_Type, 7, sizfixed(1)),
      CASE(Class_Binary_Type, 7, type_size(nullptr)),
      CASE(Class_Integer_Type, 7, sizfixed(2)),
      CASE(Class_Real_Type, 7, sizfixed(3)),
      CASE(Class_String_Type, 7, sizfixed(4)),
      CASE(Class_Logical_Type, 5, line(4)),
      CASE(Class_Boolean_Type, 5, resolved(3)),
      CASE(Class_Number_Type, 5, line(6)),
      CASE(Class_Generic_Type, 6, label("g")),
      CASE(Class_Type_Reference, 6, type_name(nullptr)),
      CASE(Class_Defined_Type, 6, source_type(nullptr)),
      CASE(Class_Variable, 10, offset(8)),
      CASE(Class_Inverse, 11, invfor(nullptr)),
      CASE(Class_Constant, 6, value(nullptr)),
      CASE(Class_Extern, 8, isuse(1)),
      // express_parser: constructs
      CASE(Class_Construct, 1, line(1)),
      CASE(Class_Expression, 2, exptype(nullptr)),
      CASE(Class_Ary_Expression, 4, op_code(2)),
      CASE(Class_Unary_Expression, 4, op1(nullptr)),
      CASE(Class_Binary_Expression, 5, op2(nullptr)),
      CASE(Class_Identifier, 3, ident(nullptr)),
      CASE(Class_Indeterminate_Expression, 2, line(7)),
      CASE(Class_Query, 6, local_scope(nullptr)),
      CASE(Class_One_Of_Expression, 3, line(8)),
      CASE(Class_Function_Call, 4, func(nullptr)),
      CASE(Class_Literal, 2, line(9)),
      CASE(Class_Aggregate_Literal, 3, line(10)),
      CASE(Class_Binary_Literal, 3, bindata("0101")),
      CASE(Class_Entity_Literal, 4, ent(nullptr)),
      CASE(Class_Integer_Literal, 3, intdata(4)),
      CASE(Class_Logical_Literal, 3, logdata(1)),
      CASE(Class_Real_Literal, 3, readata(2.5)),
      CASE(Class_String_Literal, 3, strdata("s")),
      CASE(Class_Statement, 1, line(11)),
      CASE(Class_Assignment, 3, lhs(nullptr)),
      CASE(Class_Case_Statement, 3, selector(nullptr)),
      CASE(Class_Compound_Statement, 2, line(12)),
      CASE(Class_Conditional, 4, cndelse(nullptr)),
      CASE(Class_Loop, 3, statement(nullptr)),
      CASE(Class_Procedure_Call, 3, proc(nullptr)),
      CASE(Class_Return_Statement, 2, value(nullptr)),
      CASE(Class_With_Statement, 3, control(nullptr)),
      CASE(Class_Case_Item, 3, action(nullptr)),
      CASE(Class_Loop_Control, 2, control(nullptr)),
      CASE(Class_Conditional_Control, 2, line(13)),
      CASE(Class_Until_Control, 2, control(nullptr)),
      CASE(Class_While_Control, 2, line(14)),
      CASE(Class_Increment_Control, 5, incend(nullptr)),
  };
  return cases;
}

// The attributes in layout order: those of the root class first.
std::vector<VellVarInfo *> layoutOf(VellType *type) {
  std::vector<VellType *> chain;
  // The walk up ends at the first class without a schema name, so attributes of the library's own
  // base classes are not part of the layout.
  for (VellType *t = type; t && t->schemaName();) {
    // Inserting at the front turns the walk from derived to base into the order from base to
    // derived, in which the full constructors take their arguments.
    chain.insert(chain.begin(), t);
    // Only the first supertype is followed, so the chain is a single line of inheritance.
    t = t->immediateSupers().count() == 0 ? nullptr
                                          : resolveTypePtr(t->immediateSupers()[0]->super);
  }
  std::vector<VellVarInfo *> layout;
  for (VellType *t : chain) {
    for (VellVarInfo *var : t->immediateAttributes()) layout.push_back(var);
  }
  return layout;
}

char *slotOf(VellObject *object, VellVarInfo *var) {
  // The offset counts in bytes from the VellObject pointer, so the object has to be passed as that
  // base and not as an address of its derived class.
  return reinterpret_cast<char *>(object) + var->offset;
}

std::string typeNameOf(VellVarInfo *var) {
  // A type that does not resolve gives an empty name, which matches none of the named kinds; the
  // tests then treat the slot as a pointer.
  VellType *type = resolveTypePtr(var->type);
  return type ? type->name() : "";
}

// Each test gets a design of its own. Objects placed in it are not deleted one by one by the
// tests, whereas objects made on the heap are.
class SchemaClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    resetTexts();
    design_ = new VellDesign();
  }
  void TearDown() override { delete design_; }

  // A design that nothing has modified yet.
  VellDesign *cleanDesign() {
    // Placing an object sets the flag too, so a test that looks at a single write or read has to
    // call this after the placement and just before that step.
    design_->setModified(false);
    return design_;
  }

  VellDesign *design_ = nullptr;
};

TEST_F(SchemaClasses, TheTableCoversEveryRegisteredClass) {
  VellTypeRegistry::global().describe();
  size_t registered = 0;
  for (VellTypePtr *handle : VellTypeRegistry::global().registrationOrder()) {
    const char *schema = resolveTypePtr(handle)->schemaName();
    // Primitive types and types without a schema have no row in the table. The null check also has
    // to precede strcmp below.
    if (!schema || resolveTypePtr(handle)->isPrimitive()) continue;
    if (std::strcmp(schema, "expressg") == 0 || std::strcmp(schema, "express_parser") == 0) {
      ++registered;
    }
  }
  EXPECT_EQ(registered, allClasses().size());
}

TEST_F(SchemaClasses, AFreshObjectHoldsZerosNullsAndAnUnsetSide) {
  for (const ClassCase &c : allClasses()) {
    SCOPED_TRACE(c.name);
    VellType *type = resolveTypePtr(c.handle);
    ASSERT_NE(type, nullptr);
    std::vector<VellVarInfo *> layout = layoutOf(type);
    // Ties the hand-written count to the registered description: an attribute missing from either
    // one shows here before any slot is looked at.
    EXPECT_EQ(layout.size(), c.arity);
    VellObject *heap = c.onHeap();
    // Placing an object marks its design (that is the placement's doing);
    // the constructor itself stores nothing through the write operations.
    VellObject *placed = c.inDesign(design_);
    EXPECT_FALSE(heap->isPersistent());
    EXPECT_EQ(placed->design(), design_);
    // Both ways of making an object must give the same values, apart from symbol_table below.
    for (VellObject *object : {heap, placed}) {
      for (VellVarInfo *var : layout) {
        SCOPED_TRACE(var->name);
        std::string t = typeNameOf(var);
        char *slot = slotOf(object, var);
        if (t == "int") {
          EXPECT_EQ(*reinterpret_cast<int32_t *>(slot), 0);
        } else if (t == "SIDE") {
          // The one kind whose fresh value is not all zero bits: a side of 0 would not count as
          // unset.
          EXPECT_EQ(*reinterpret_cast<int32_t *>(slot), -1);
        } else if (t == "double") {
          EXPECT_EQ(*reinterpret_cast<double *>(slot), 0.0);
        } else if (t == "VellBoolean") {
          EXPECT_EQ(*reinterpret_cast<uint8_t *>(slot), 0);
        } else if (var->name == "symbol_table" && object == placed) {
          // An object placed in a design gets its symbol table from the constructor, while the
          // same class on the heap keeps null and is checked by the last branch.
          EXPECT_NE(*reinterpret_cast<void **>(slot), nullptr);
        } else {
          EXPECT_EQ(*reinterpret_cast<void **>(slot), nullptr);  // texts, references, lists
        }
      }
    }
    delete heap;
  }
}

TEST_F(SchemaClasses, TheFullConstructorStoresEveryArgumentInLayoutOrder) {
  for (const ClassCase &c : allClasses()) {
    SCOPED_TRACE(c.name);
    // Needed for every class, because the previous round overwrote the texts with x. That
    // overwrite spares the last byte of each slot, so the texts stay terminated.
    resetTexts();
    VellObject *object = c.full(cleanDesign());
    EXPECT_TRUE(design_->isModified());
    // The object keeps copies of its texts.
    for (auto &text : gTexts) std::memset(text, 'x', sizeof text - 1);
    std::vector<VellVarInfo *> layout = layoutOf(resolveTypePtr(c.handle));
    // k numbers the attribute and the argument alike. For k = 3 an integer slot must hold 103, a
    // double 3.25 and a text "text3", so two swapped stores of the same kind are noticed, except
    // between pointers, which all get the same marker.
    for (size_t k = 0; k < layout.size(); ++k) {
      VellVarInfo *var = layout[k];
      SCOPED_TRACE(var->name);
      std::string t = typeNameOf(var);
      char *slot = slotOf(object, var);
      if (t == "int" || t == "SIDE") {
        EXPECT_EQ(*reinterpret_cast<int32_t *>(slot), int32_t(100 + k));
      } else if (t == "double") {
        EXPECT_EQ(*reinterpret_cast<double *>(slot), k + 0.25);
      } else if (t == "VellBoolean") {
        EXPECT_EQ(*reinterpret_cast<uint8_t *>(slot), uint8_t(100 + k));
      } else if (t == "STR") {
        const char *text = *reinterpret_cast<const char **>(slot);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), "text" + std::to_string(k));
      } else if (var->name == "symbol_table" && c.handle == &Class_Scope::classHandle) {
        // Class_Scope's own constructor replaces the given table by a new one.
        void *table = *reinterpret_cast<void **>(slot);
        // The new table must be neither the marker that was passed in nor null.
        EXPECT_FALSE(vellIsUnresolved(table));
        EXPECT_NE(table, nullptr);
      } else {
        // This also covers symbol_table in classes other than Class_Scope itself: there the table
        // given to the constructor is expected to stay.
        EXPECT_TRUE(vellIsUnresolved(*reinterpret_cast<void **>(slot)));
      }
    }
  }
}

TEST_F(SchemaClasses, AWriteMarksTheDesignModifiedAndAHeapObjectNothing) {
  for (const ClassCase &c : allClasses()) {
    SCOPED_TRACE(c.name);
    VellObject *placed = c.inDesign(design_);
    // Clears the mark left by the placement, so that only the write below can set it again.
    cleanDesign();
    c.put(placed);
    // Many rows write null to a reference that is already null, so a write has to mark the design
    // even when the value does not change.
    EXPECT_TRUE(design_->isModified());
    VellObject *heap = c.onHeap();
    cleanDesign();
    c.put(heap);
    // A heap object has no design to mark, and it must not touch the one that happens to exist.
    EXPECT_FALSE(design_->isModified());
    delete heap;
  }
}

TEST_F(SchemaClasses, AnObjectAnswersItsOwnClass) {
  for (const ClassCase &c : allClasses()) {
    SCOPED_TRACE(c.name);
    VellObject *object = c.inDesign(design_);
    // Compares the handles themselves, not names, so an object that answers its base class's
    // handle fails even though it is related.
    EXPECT_EQ(object->typePtr(), c.handle);
    // The object is known here only by its VellObject base; mostDerived() has to find the same
    // start that the compiler computes for the real class.
    EXPECT_EQ(object->mostDerived(), c.start(object));
    EXPECT_STREQ(object->className(), c.name);
    VellType *type = resolveTypePtr(c.handle);
    // The prototype kept by the type must be of that very class as well, not of a supertype.
    EXPECT_EQ(type->prototype()->typePtr(), c.handle);
    // The reader's way in: the registry's creator makes the same class.
    VellObject *created = type->createInstance(design_, nullptr, 0);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->typePtr(), c.handle);
    EXPECT_EQ(created->design(), design_);
  }
}

// ---- List attributes: made on first read, in the object's own design ----

struct ListCase {
  const char *owner;
  const char *attribute;
  VellObject *(*make)(VellDesign *);  // null design: on the heap
  VellObject *(*read)(VellObject *);
};

template <class C>
VellObject *onHeapOrIn(VellDesign *design) {
  // Both ways of making an object share one function so that a row needs a single pointer; a null
  // design selects the heap.
  return design ? new (design) C() : new C();
}

ListCase listCase(const char *owner, const char *attribute, VellObject *(*make)(VellDesign *),
                  VellObject *(*read)(VellObject *)) {
  return ListCase{owner, attribute, make, read};
}
// The attribute name serves as the accessor to call and, as text, as the key for findVar() later,
// so the accessor and the registered attribute must be spelled alike.
#define LIST_CASE(C, A)           \
  listCase(#C, #A, onHeapOrIn<C>, \
           [](VellObject *o) -> VellObject * { return static_cast<C *>(o)->A(); })

// A list is entered once, under the class that declares it. Class_Schema, for example, has a row
// for defined_types only.
const std::vector<ListCase> &allLists() {
  static const std::vector<ListCase> cases = {
      LIST_CASE(PageRefThis, others),
      LIST_CASE(ForkedTack, neighbors),
      LIST_CASE(Relation, source),
      LIST_CASE(Relation, destination),
      LIST_CASE(Workspace, objects),
      LIST_CASE(Workspace, sourceexpress),
      LIST_CASE(Class_Scope, parents),
      LIST_CASE(Class_Scope, imports),
      LIST_CASE(Class_Scope, scope_private),
      LIST_CASE(Class_Schema, defined_types),
      LIST_CASE(Class_Entity, supertypes),
      LIST_CASE(Class_Entity, subtypes),
      LIST_CASE(Class_Entity, entity_attributes),
      LIST_CASE(Class_Entity, entunique),
      LIST_CASE(Class_Entity, constraints),
      LIST_CASE(Class_Entity, instances),
      LIST_CASE(Class_Entity, redeclared_atts),
      LIST_CASE(Class_Algorithm, parameters),
      LIST_CASE(Class_Algorithm, body),
      LIST_CASE(Class_Rule, rulwhere),
      LIST_CASE(Class_Type, typwhere),
      LIST_CASE(Class_Composed_Type, parts),
      LIST_CASE(Class_Select_Type, accurate_types),
      LIST_CASE(Class_One_Of_Expression, parts),
      LIST_CASE(Class_Aggregate_Literal, parts),
      LIST_CASE(Class_Entity_Literal, parts),
      LIST_CASE(Class_Case_Statement, cases),
      LIST_CASE(Class_Compound_Statement, statements),
      LIST_CASE(Class_Loop, controls),
      LIST_CASE(Class_Procedure_Call, parameters),
      LIST_CASE(Class_Case_Item, labels),
  };
  return cases;
}

TEST_F(SchemaClasses, TheTableCoversEveryListAttribute) {
  size_t lists = 0;
  for (const ClassCase &c : allClasses()) {
    // Takes the immediate attributes rather than layoutOf(), which would count an inherited list
    // again for every derived class.
    for (VellVarInfo *var : resolveTypePtr(c.handle)->immediateAttributes()) {
      // Searching backwards from position 0 can only match at the start, so this tests for the
      // prefix "ListOf".
      if (typeNameOf(var).rfind("ListOf", 0) == 0) ++lists;
    }
  }
  EXPECT_EQ(lists, allLists().size());
}

TEST_F(SchemaClasses, AListIsMadeOnFirstReadInTheObjectsDesign) {
  for (const ListCase &c : allLists()) {
    SCOPED_TRACE(std::string(c.owner) + "::" + c.attribute);
    VellObject *object = c.make(design_);
    // Without this the mark from placing the owner would hide whether the read itself marks the
    // design.
    cleanDesign();
    VellObject *list = c.read(object);
    ASSERT_NE(list, nullptr);
    // The first read is also a write: it makes the list and stores it in the owner, and the design
    // has to know that it changed.
    EXPECT_TRUE(design_->isModified());
    EXPECT_EQ(list->design(), design_);
    EXPECT_EQ(list->section(), design_->dflt_section());
    EXPECT_EQ(list->count(), 0u);
    // A second read must answer the list stored by the first; a new one each time would lose
    // whatever had been added.
    EXPECT_EQ(c.read(object), list);
    // The list is of the class the attribute is registered with.
    VellVarInfo *var = resolveTypePtr(object->typePtr())->findVar(c.attribute);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(list->typePtr(), var->type);

    // A list that is not loaded and cannot be resolved reads as null and
    // stays unresolved.
    VellObject *unloaded = c.make(design_);
    // The marker has to be put into the slot directly, since reading through the accessor first
    // would make a list there.
    void **slot = reinterpret_cast<void **>(reinterpret_cast<char *>(unloaded) + var->offset);
    vellMarkUnresolved(slot);
    EXPECT_EQ(c.read(unloaded), nullptr);
    // If the failed read left null behind, the next read would take the attribute for a fresh one
    // and make an empty list in place of the one not loaded.
    EXPECT_TRUE(vellIsUnresolved(*slot));

    VellObject *loose = c.make(nullptr);
    VellObject *heapList = c.read(loose);
    ASSERT_NE(heapList, nullptr);
    // The list follows its owner: without a design there is nowhere to place it, so it is made on
    // the heap too.
    EXPECT_FALSE(heapList->isPersistent());
    delete heapList;  // nobody else owns a list made outside any design
    delete loose;
  }
}

}  // namespace
