/*
 * Pins down how the typed sets, bags, arrays and lists behave. Compile-time probes fix which
 * adding methods each kind offers, tables compare the type registry's records with expected names,
 * ids and sizes, and the remaining tests drive small collections and look at their contents. Steps
 * within a test build on each other, so moving one changes the indexes and sizes expected after
 * it. The registry tests share the one global registry, while the others make their own
 * collections. Object collections hold pointers to fixture members or locals that are declared
 * first and so outlive them.
 */
#include "core/VellCollections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/VellStructure.h"
#include "core/VellType.h"

namespace {

// ---- Which members each kind has ----

template <class C, class = void>
struct HasInsert : std::false_type {};
// Chosen only when insert(value, index) compiles for C. Otherwise void_t drops this form without
// an error and the false of the primary template stands.
template <class C>
struct HasInsert<
    C, std::void_t<decltype(std::declval<C &>().insert(std::declval<typename C::Value>(), 0))>>
    : std::true_type {};
template <class C, class = void>
struct HasAdd : std::false_type {};
template <class C>
struct HasAdd<C, std::void_t<decltype(std::declval<C &>().add(std::declval<typename C::Value>()))>>
    : std::true_type {};
template <class C, class = void>
struct HasAddIfAbsent : std::false_type {};
// Probes the one-argument call, so an addIfAbsent that demanded an index would count as absent.
template <class C>
struct HasAddIfAbsent<
    C, std::void_t<decltype(std::declval<C &>().addIfAbsent(std::declval<typename C::Value>()))>>
    : std::true_type {};

// Of the four kinds probed here, the list alone has insert, since its callers choose where an
// element goes.
static_assert(HasInsert<ListOfInteger>::value && HasAdd<ListOfInteger>::value &&
              HasAddIfAbsent<ListOfInteger>::value);
// A set needs no addIfAbsent: add on an integer set already leaves out a value that is held.
static_assert(!HasInsert<SetOfInteger>::value && HasAdd<SetOfInteger>::value &&
              !HasAddIfAbsent<SetOfInteger>::value);
// A bag takes duplicates through add, so leaving them out needs the separate addIfAbsent.
static_assert(!HasInsert<BagOfString>::value && HasAdd<BagOfString>::value &&
              HasAddIfAbsent<BagOfString>::value);
// An array is written by index through put, so none of the three adding methods may exist on it.
static_assert(!HasInsert<ArrayOfDouble>::value && !HasAdd<ArrayOfDouble>::value &&
              !HasAddIfAbsent<ArrayOfDouble>::value);
// Instances are bare aggregates: the collections add no data.
static_assert(sizeof(ListOfDouble) == sizeof(VellAggregate));
// One class of plain values and one of object pointers are measured. A data member added to either
// would stop the build here.
static_assert(sizeof(ArrayOfVellObject) == sizeof(VellAggregate));

// Copies the stored elements into a vector, so that one comparison covers both their number and
// their values. It suits plain values; for strings it would compare addresses, not text.
template <class C>
std::vector<typename C::Stored> contents(C &c) {
  // The range ends at size(), not at capacity(), so spare room in the buffer is never read.
  return std::vector<typename C::Stored>(c.elements(), c.elements() + c.size());
}

// ---- Names and type ids of the library's collections ----

struct Registered {
  VellTypePtr *handle;
  const char *name;
  int typeId;
  const char *element;
  int recordSize;
};

// Checks one table row against the registry. The function returns void because a failing ASSERT
// returns from it; the caller then goes on with the next row. The caller must pass the same
// `previous` for all rows of a table: it carries the position of the row before, plus one, and 0
// means no row yet.
void checkRegistered(const Registered &c, size_t &previous) {
  const std::vector<VellTypePtr *> &order = VellTypeRegistry::global().registrationOrder();
  SCOPED_TRACE(c.name);
  VellType *type = resolveTypePtr(c.handle);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->name(), c.name);
  EXPECT_EQ(findVellType(c.name), type);
  EXPECT_EQ(type->typeId(), c.typeId);
  EXPECT_STREQ(type->schemaName(), "lintel3_0");
  EXPECT_EQ(type->size(), int(sizeof(VellAggregate)));
  // The collection classes describe their elements through a single attribute, named after the
  // element type and placed at offset 0.
  ASSERT_EQ(type->immediateAttributes().size(), 1u);
  EXPECT_STREQ(type->immediateAttributes()[0]->name.c_str(), c.element);
  EXPECT_EQ(type->immediateAttributes()[0]->offset, 0);
  EXPECT_TRUE(type->isSubtypeOf(&vellAggregateType));
  EXPECT_EQ(type->prototype()->recordSize(), c.recordSize);
  EXPECT_EQ(type->prototype()->typePtr(), c.handle);
  // Registered in the table's order.
  size_t at = 0;
  while (at < order.size() && order[at] != c.handle) ++at;
  // The search above stops at order.size() when the handle was never registered, which this
  // catches before the position is used.
  ASSERT_LT(at, order.size());
  // Only the relative order counts, so other types may be registered in between. A first row found
  // at index 0 gives 1, which is greater than the starting 0 and passes.
  EXPECT_GT(at + 1, previous);
  previous = at + 1;
}

// The rows stand in registration order, not by id: SetOfint with 1250 comes before SetOfVellObject
// with 1210. Sorting the table by id would make the order check fail. The last column is the size
// of one stored element, and the 8 of the object rows presumes 64-bit pointers.
TEST(VellCollections, RegisteredNamesIdsAndElementAttributes) {
  const Registered cases[] = {
      {&SetOfInteger::classHandle, "SetOfint", 1250, "int", 4},
      {&SetOfDouble::classHandle, "SetOfdouble", 1282, "double", 8},
      {&SetOfBoolean::classHandle, "SetOfVellBoolean", 1270, "VellBoolean", 1},
      {&SetOfFloat::classHandle, "SetOffloat", 1260, "float", 4},
      {&SetOfString::classHandle, "SetOfSTR", 1280, "STR", 8},
      {&SetOfVellObject::classHandle, "SetOfVellObject", 1210, "VellObject", 8},
      {&BagOfInteger::classHandle, "BagOfint", 1350, "int", 4},
      {&BagOfDouble::classHandle, "BagOfdouble", 1382, "double", 8},
      {&BagOfBoolean::classHandle, "BagOfVellBoolean", 1370, "VellBoolean", 1},
      {&BagOfFloat::classHandle, "BagOffloat", 1360, "float", 4},
      {&BagOfString::classHandle, "BagOfSTR", 1380, "STR", 8},
      {&BagOfVellObject::classHandle, "BagOfVellObject", 1310, "VellObject", 8},
      {&ArrayOfInteger::classHandle, "ArrayOfint", 1450, "int", 4},
      {&ArrayOfDouble::classHandle, "ArrayOfdouble", 1482, "double", 8},
      {&ArrayOfBoolean::classHandle, "ArrayOfVellBoolean", 1470, "VellBoolean", 1},
      {&ArrayOfFloat::classHandle, "ArrayOffloat", 1460, "float", 4},
      {&ArrayOfString::classHandle, "ArrayOfSTR", 1480, "STR", 8},
      {&ArrayOfVellObject::classHandle, "ArrayOfVellObject", 1410, "VellObject", 8},
      {&ListOfInteger::classHandle, "ListOfint", 1150, "int", 4},
      {&ListOfDouble::classHandle, "ListOfdouble", 1182, "double", 8},
      {&ListOfBoolean::classHandle, "ListOfVellBoolean", 1170, "VellBoolean", 1},
      {&ListOfFloat::classHandle, "ListOffloat", 1160, "float", 4},
      {&ListOfString::classHandle, "ListOfSTR", 1180, "STR", 8},
      {&ListOfVellObject::classHandle, "ListOfVellObject", 1110, "VellObject", 8},
      {&ListOfVellUnion::classHandle, "ListOfVellUnion", 1112, "VellUnion", 8},
      {&ListOfVellStructure::classHandle, "ListOfVellStructure", 1114, "VellStructure", 8},
  };
  size_t previous = 0;
  for (const Registered &c : cases) checkRegistered(c, previous);
}

// The lists of the library's domain, attribute and design classes name
// those classes as their elements.
TEST(VellCollections, LibraryClassListsNameTheirElementClasses) {
  const Registered cases[] = {
      {&ListOfVellDomain::classHandle, "ListOfVellDomain", 1120, "VellDomain", 8},
      {&ListOfVellAttribute::classHandle, "ListOfVellAttribute", 1130, "VellAttribute", 8},
      {&ListOfVellDesign::classHandle, "ListOfVellDesign", 1140, "VellDesign", 8},
  };
  // Starts again from 0, so these rows are ordered among themselves but not against the table of
  // the test above.
  size_t previous = 0;
  for (const Registered &c : cases) checkRegistered(c, previous);
}

TEST(VellCollections, SupertypesNameEveryAncestorAndTheKindBase) {
  VellType *set = resolveTypePtr(&SetOfVellObject::classHandle);
  // supers() lists the whole chain from the root down to the nearest base, while immediateSupers()
  // holds just the last link, here the pointer set type.
  ASSERT_EQ(set->supers().size(), 4u);
  EXPECT_EQ(set->supers()[0]->super, &vellObjectType);
  EXPECT_EQ(set->supers()[1]->super, &vellAggregateType);
  EXPECT_EQ(set->supers()[2]->super, &vellSetType);
  EXPECT_EQ(set->supers()[3]->super, &vellPtrSetType);
  ASSERT_EQ(set->immediateSupers().size(), 1u);
  EXPECT_EQ(set->immediateSupers()[0]->super, &vellPtrSetType);

  VellType *list = resolveTypePtr(&ListOfDouble::classHandle);
  ASSERT_EQ(list->immediateSupers().size(), 1u);
  // A list of plain doubles hangs directly below the list type, with no pointer level in between.
  EXPECT_EQ(list->immediateSupers()[0]->super, &vellListType);
}

// The registry hands out its records, types and handles in lists of the
// family: registered, runtime-only, without element attribute.
TEST(VellCollections, TheRegistryKeepsItsRecordsInItsOwnLists) {
  VellTypeRegistry &registry = VellTypeRegistry::global();
  VellType *set = resolveTypePtr(&SetOfVellObject::classHandle);
  VellType *object = resolveTypePtr(&vellObjectType);
  const struct {
    // Held as the common base, because the lists in this table have different element classes.
    VellObject *list;
    VellTypePtr *handle;
    const char *name;
  } cases[] = {
      {&set->supers(), &ListOfVellSuperInfo::classHandle, "ListOfVellSuperInfo"},
      {&set->immediateSupers(), &ListOfVellSuperInfo::classHandle, "ListOfVellSuperInfo"},
      {&object->subtypes(), &ListOfVellSuperInfo::classHandle, "ListOfVellSuperInfo"},
      {&object->subtypeRecords(), &ListOfVellSuperInfo::classHandle, "ListOfVellSuperInfo"},
      {&set->immediateAttributes(), &ListOfVellVarInfo::classHandle, "ListOfVellVarInfo"},
      {&set->attributes(), &ListOfVellVarInfo::classHandle, "ListOfVellVarInfo"},
      {&registry.types(), &ListOfVellType::classHandle, "ListOfVellType"},
      {&registry.handles(), &ListOfVellTypePtr::classHandle, "ListOfVellTypePtr"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.list->typePtr(), c.handle);
    VellType *type = resolveTypePtr(c.handle);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name(), c.name);
    EXPECT_STREQ(type->schemaName(), "runtimeonly");
    EXPECT_EQ(type->immediateAttributes().count(), 0u);
    EXPECT_EQ(c.list->slotType(nullptr, 0), &vellUnknownType);
  }
  // The two registry lists stay parallel.
  const int at = registry.handles().find(&SetOfVellObject::classHandle);
  ASSERT_NE(at, -1);
  EXPECT_EQ(registry.types().get(at), set);
  // Both lists must hold the same attribute record, not equal copies: the comparison is between
  // pointers.
  EXPECT_EQ(set->immediateAttributes()[0], set->attributes()[0]);
}

// ---- Simple values ----

TEST(VellCollections, IntegerListPutInsertAndAdd) {
  ListOfInteger list(0);
  // Putting past the end grows the list: index 4 in an empty list gives five elements, with zeros
  // in the four slots before it.
  list.put(7, 4);
  EXPECT_EQ(contents(list), (std::vector<int32_t>{0, 0, 0, 0, 7}));
  list.insert(9, 10);  // beyond the end: appended, not grown to 11
  EXPECT_EQ(contents(list), (std::vector<int32_t>{0, 0, 0, 0, 7, 9}));
  list.insert(8, 0);
  EXPECT_EQ(contents(list), (std::vector<int32_t>{8, 0, 0, 0, 0, 7, 9}));
  list.insert(5, -1);  // -1 is the end
  EXPECT_EQ(list.last(), 5);
  // For put, too, -1 means behind the last element, not onto it: the eight elements become nine
  // and the 5 stays in front of the 6.
  list.put(6, -1);
  EXPECT_EQ(list.size(), 9u);
  EXPECT_EQ(list.last(), 6);

  // Negative indexes other than -1 change nothing and read as null.
  list.put(1, -2).insert(1, -5);
  EXPECT_EQ(list.size(), 9u);
  // Reading differs from writing here: -1 does not name the last element but gives the null value,
  // like any index out of range.
  EXPECT_EQ(list.get(-1), 0);
  EXPECT_EQ(list.get(-2), 0);
  EXPECT_EQ(list.get(9), 0);
  EXPECT_EQ(list[0], 8);
  EXPECT_EQ(list.first(), 8);

  // A second 7 now stands at the end, behind the one at index 5. find answers the first, and
  // removeAll takes out both, so ten elements become eight.
  list.add(7);
  EXPECT_EQ(list.find(7), 5);
  list.removeAll(7);
  EXPECT_EQ(list.find(7), -1);
  EXPECT_EQ(list.size(), 8u);
  list.addIfAbsent(8);
  EXPECT_EQ(list.size(), 8u);
  list.addIfAbsent(3);
  EXPECT_EQ(list.last(), 3);
}

TEST(VellCollections, SetsRefuseWhatTheyHoldBagsAndListsDoNot) {
  SetOfInteger set(0);
  set.add(3).add(3);
  EXPECT_EQ(contents(set), (std::vector<int32_t>{3}));
  set.put(3, 0);  // refused even onto itself
  set.put(4, -1);
  EXPECT_EQ(contents(set), (std::vector<int32_t>{3, 4}));
  // The 4 already stands at index 1, so writing it over the 3 would leave the set with two of
  // them; the call changes nothing.
  set.put(4, 0);
  EXPECT_EQ(contents(set), (std::vector<int32_t>{3, 4}));

  BagOfInteger bag(0);
  // The two adds store the value twice. addIfAbsent then finds it held and does nothing, so the
  // size stays 2.
  bag.add(3).add(3).addIfAbsent(3);
  EXPECT_EQ(contents(bag), (std::vector<int32_t>{3, 3}));

  ListOfInteger list(0);
  list.add(3).add(3).addIfAbsent(3);
  EXPECT_EQ(list.size(), 2u);

  // The generic add applies no uniqueness test.
  SetOfDouble doubles(0);
  doubles.add(1.5);
  // isAllowed answers false for a value the set already holds and true for one that would be new.
  EXPECT_FALSE(doubles.isAllowed(1.5));
  EXPECT_TRUE(doubles.isAllowed(2.5));
}

TEST(VellCollections, ArraysStartFullAndShrinkOnlyThroughRemoveAll) {
  ArrayOfDouble array(3);
  EXPECT_EQ(contents(array), (std::vector<double>{0.0, 0.0, 0.0}));
  // Index 5 lies past the three slots, so the array grows to six with zeros between. Removing 0.0
  // then drops the five zero slots and closes the gaps, which leaves 1.5 alone.
  array.put(1.5, 5);
  EXPECT_EQ(array.size(), 6u);
  array.removeAll(0.0);
  EXPECT_EQ(contents(array), (std::vector<double>{1.5}));

  ArrayOfInteger ints(4);
  // For an array the constructor's number is the size as well as the capacity.
  EXPECT_EQ(ints.capacity(), 4u);
  EXPECT_EQ(contents(ints), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(VellCollections, DoublesNeverFindNaNAndFloatsFindWhatTheyStored) {
  ListOfDouble doubles(0);
  doubles.add(std::nan("")).add(0.25);
  // NaN compares unequal even to itself, so a search by value cannot meet it. It was stored all
  // the same, as 0.25 is found at index 1.
  EXPECT_EQ(doubles.find(std::nan("")), -1);
  EXPECT_EQ(doubles.find(0.25), 1);

  ListOfFloat floats(0);
  floats.add(0.1).add(2.5);
  // 0.1 as a double is not equal to 0.1 as a float. The search value must be narrowed the way the
  // stored one was, or this would answer -1 and the set below would take the second 0.1 as new.
  EXPECT_EQ(floats.find(0.1), 0);
  EXPECT_TRUE(floats.contains(2.5));
  EXPECT_EQ(floats.get(0), 0.1f);
  SetOfFloat set(0);
  set.add(0.1).add(0.1);
  EXPECT_EQ(set.size(), 1u);
}

TEST(VellCollections, BooleansTakeOneByteEach) {
  ListOfBoolean booleans(0);
  booleans.add(1).add(0).add(1);
  EXPECT_EQ(booleans.recordSize(), 1);
  EXPECT_EQ(ListOfDouble(0).recordSize(), 8);
  // Reads the buffer directly, to show that neighbouring elements lie one byte apart.
  const VellBoolean *bytes = booleans.elements();
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(booleans.find(0), 1);
}

TEST(VellCollections, StringElementsAreCopiesComparedByText) {
  char text[] = "abc";
  ListOfString list(0);
  // A null string is ignored by a list, so nothing is added, not even an empty slot.
  list.add(nullptr);
  EXPECT_EQ(list.size(), 0u);
  list.add(text);
  ASSERT_EQ(list.size(), 1u);
  // The addresses must differ, as the list keeps its own copy. That is why overwriting the
  // caller's buffer below leaves the element at "abc".
  EXPECT_NE(list.get(0), text);
  EXPECT_EQ(list.find(text), 0);
  EXPECT_EQ(list.find(nullptr), -1);
  text[0] = 'x';
  EXPECT_STREQ(list.get(0), "abc");

  SetOfString set(0);
  std::string again = "abc";
  // The second "abc" comes from another address but has the same text, so it is refused. "ABC"
  // differs in case and counts as new, which makes two elements.
  set.add("abc").add(again.c_str()).add("ABC");
  EXPECT_EQ(set.size(), 2u);

  ArrayOfString array(3);
  // Unlike a list, an array takes null as the content of a slot. Searching for null still answers
  // -1, although slot 1 holds it.
  array.put("one", 0).put(nullptr, 1).put("two", 2);
  EXPECT_EQ(array.get(1), nullptr);
  EXPECT_EQ(array.find("two"), 2);
  EXPECT_EQ(array.find(nullptr), -1);
  array.put("x", 1);
  // Putting null over a string empties the slot again and keeps the array's length.
  array.put(nullptr, 1);
  EXPECT_EQ(array.get(1), nullptr);
}

TEST(VellCollections, AppendsGrowTheCapacityByDoublingPlusTwo) {
  ListOfInteger list(0);
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 30; ++i) {
    list.add(i);
    // Notes a capacity only when it changes, so the vector ends up as the sequence of growth
    // steps.
    if (capacities.empty() || capacities.back() != list.capacity()) {
      capacities.push_back(list.capacity());
    }
  }
  // Each step is twice the old capacity plus two: 0 gives 2, then 6, 14 and 30. The thirtieth
  // element fills the last buffer exactly.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 6, 14, 30}));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(list.get(i), i);
}

// A list emptied or cut at its tail keeps its buffer: what is appended or
// grown into it afterwards must not show the old elements.
TEST(VellCollections, ACutListReusesItsBufferWithoutTheOldElements) {
  ListOfInteger list(0);
  for (int i = 1; i <= 6; ++i) list.add(i * 10);
  const uint32_t capacity = list.capacity();
  list.removeAt(5);  // the tail
  list.removeAt(1);  // inside: the rest moves up
  EXPECT_EQ((std::vector<int>{list.get(0), list.get(1), list.get(2), list.get(3)}),
            (std::vector<int>{10, 30, 40, 50}));
  // Cuts the list to 10 and 30, then grows it back to four. The slots that held 40 and 50 must
  // read 0, since growing has to clear what the cut left in the buffer.
  list.size(2, -1);
  ASSERT_TRUE(list.size(4, -1));
  EXPECT_EQ((std::vector<int>{list.get(0), list.get(1), list.get(2), list.get(3)}),
            (std::vector<int>{10, 30, 0, 0}));
  list.clear();
  EXPECT_EQ(list.size(), 0u);
  list.add(7);
  ASSERT_TRUE(list.size(3, -1));
  EXPECT_EQ((std::vector<int>{list.get(0), list.get(1), list.get(2)}), (std::vector<int>{7, 0, 0}));
  // The same capacity as after the six appends: no step since then needed more room.
  EXPECT_EQ(list.capacity(), capacity);
}

// ---- Object pointers ----

class ObjectCollections : public ::testing::Test {
 protected:
  // Plain objects outside any design. They are fixture members, so they outlive the collections
  // local to a test.
  VellStructure a, b, c, d;
};

TEST_F(ObjectCollections, ListReadsPutsAndInserts) {
  ListOfVellObject list(0);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  list.add(&a).add(&b).add(&c);
  EXPECT_EQ(list.get(3), nullptr);
  EXPECT_EQ(list.get(-1), nullptr);
  EXPECT_EQ(list.first(), &a);
  EXPECT_EQ(list.last(), &c);

  list.insert(&d, 0);
  EXPECT_EQ(list.get(0), &d);
  EXPECT_EQ(list.get(3), &c);
  // A null object is not inserted, so the size stays at 4.
  list.insert(nullptr, 0);
  EXPECT_EQ(list.size(), 4u);
  // Here an object list differs from an integer list, which would append. The list grows from 4 to
  // 11, with nulls in slots 4 to 9.
  list.insert(&d, 10);  // as put(obj, 10)
  EXPECT_EQ(list.size(), 11u);
  EXPECT_EQ(list.get(9), nullptr);
  EXPECT_EQ(list.get(10), &d);

  ListOfVellObject empty(0);
  empty.put(&a, 5);
  EXPECT_EQ(empty.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(empty.get(i), nullptr);
  EXPECT_EQ(empty.get(5), &a);
  // Neither call has an effect: a list does not take null through put, and -2 is not a position.
  empty.put(nullptr, 1).put(&b, -2);
  EXPECT_EQ(empty.size(), 6u);

  EXPECT_EQ(list.find(&d), 0);
  // Takes out both places that held the object, index 0 and index 10.
  list.removeAll(&d);
  EXPECT_EQ(list.find(&d), -1);
  EXPECT_EQ(list.find(nullptr), -1);
  EXPECT_FALSE(list.contains(nullptr));
}

TEST_F(ObjectCollections, SetsAddOnceButPutAppendsAnyway) {
  SetOfVellObject set(0);
  set.add(&a).add(&a);
  EXPECT_EQ(set.size(), 1u);
  // put does not apply the test that add makes, so the set now holds the same object twice. An
  // integer set refuses this.
  set.put(&a, -1);
  EXPECT_EQ(set.size(), 2u);
  BagOfVellObject bag(0);
  bag.add(&a).add(&a).addIfAbsent(&a).addIfAbsent(nullptr).add(nullptr);
  EXPECT_EQ(bag.size(), 2u);
}

TEST_F(ObjectCollections, ArraysHoldNullsAndGrowOnPut) {
  ArrayOfVellObject array(4);
  EXPECT_EQ(array.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(array.get(i), nullptr);
  array.put(&a, 2);
  // In an array null clears the slot, while a list ignores the same call.
  array.put(nullptr, 2);
  EXPECT_EQ(array.get(2), nullptr);
  array.put(&b, -1);
  EXPECT_EQ(array.size(), 5u);
  EXPECT_EQ(array.get(4), &b);
  array.put(&b, 0);
  // The object stood at indexes 0 and 4. Removing it shortens the array from five to three and
  // keeps the null slots between.
  array.removeAll(&b);
  EXPECT_EQ(array.size(), 3u);
}

class ThingList;
// Not a VellObject, which a runtime-only list allows. Two instances with the same n can be told
// apart only by address.
struct Thing {
  int n;
};
class ThingList final : public VellRuntimeList<ThingList, Thing> {
 public:
  using Base = VellRuntimeList<ThingList, Thing>;
  using Base::Base;
};

TEST(VellCollectionsRuntimeOnly, RawPointersAndTheUnknownSlotType) {
  Thing one{1}, two{1};
  ThingList list(0);
  // The two adds store the pointer twice, the first addIfAbsent finds it and the second appends
  // the other one: three elements, with the new one at index 2.
  list.add(&one).add(&one).addIfAbsent(&one).addIfAbsent(&two);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.find(&two), 2);
  EXPECT_EQ(list.slotType(nullptr, 0), &vellUnknownType);
  list.insert(&two, 0);
  EXPECT_EQ(list.get(0), &two);
  list.removeAll(&one);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(ListOfVellObject(0).slotType(nullptr, 0), &vellObjectType);
}

// A structure that equals any other of the same key.
struct Twin : VellStructure {
  explicit Twin(int k) : key(k) {}
  bool isEqual(VellObject *other, bool, bool) override {
    // The cast gives null for any other class, so such an object is never equal to a Twin.
    auto *twin = dynamic_cast<Twin *>(other);
    return twin && twin->key == key;
  }
  int key;
};

class ListOfTwinPointer final : public VellRuntimeList<ListOfTwinPointer, Twin> {
 public:
  using Base = VellRuntimeList<ListOfTwinPointer, Twin>;
  using Base::Base;
};

// Typed lists compare through isEqual, runtime-only lists by pointer.
TEST(VellCollectionsEquality, TypedListsFollowIsEqualRuntimeListsIdentity) {
  Twin first(1), equal(1), other(2);
  ListOfVellStructure typed(0);
  typed.add(&first);
  EXPECT_TRUE(typed.contains(&equal));
  EXPECT_FALSE(typed.contains(&other));
  typed.addIfAbsent(&equal);
  EXPECT_EQ(typed.size(), 1u);
  // Removes `first`, although another object is passed: the equal key decides.
  typed.removeAll(&equal);
  EXPECT_EQ(typed.size(), 0u);

  ListOfTwinPointer raw(0);
  raw.add(&first);
  EXPECT_FALSE(raw.contains(&equal));
  EXPECT_TRUE(raw.contains(&first));
}

}  // namespace
