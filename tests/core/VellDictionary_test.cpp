/*
 * Checks dictionaries that keep their entries in two parallel lists, where place i of the key list
 * belongs to place i of the values list, with a hash that maps key texts to places. Keys and
 * values therefore have to be entered, moved and removed together, and most tests end by checking
 * that a surviving key still finds its own value. The tests run from type registration through the
 * key hash and the typed value rules to dictionaries stored in a design. Those last ones need a
 * running TestServer and check when lists are made, resolved and compared by activate().
 */
#include "core/VellDictionary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDictionaries.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellStructure.h"
#include "core/VellType.h"
#include "tests/core/TestSchema.h"

namespace {

// Copies each text into a std::string, so the result can still be compared after the dictionary
// has changed or its list is gone.
std::vector<std::string> keysOf(VellDictionary &d) {
  std::vector<std::string> keys;
  ListOfString *list = d.listOfKeys();
  for (uint32_t i = 0; i < list->size(); ++i) keys.push_back(list->get(int(i)));
  return keys;
}

// The list is allocated on the heap and belongs to the calling test, which deletes it once its
// dictionary has been checked. Handing it to setListOfKeys() does not change that.
ListOfString *stringList(std::initializer_list<const char *> texts) {
  auto *list = new ListOfString(0);
  for (const char *t : texts) list->add(t);
  return list;
}

// A list slot as the registry describes it, so that tests see whether a
// list exists without making one.
void *listSlot(VellObject *dictionary, const char *name) {
  // The offset in the attribute description counts bytes from the start of the object, hence the
  // cast to char * before adding it. Going through listOfValues() instead could make the list
  // whose absence is being tested.
  VellType *type = resolveTypePtr(dictionary->typePtr());
  VellVarInfo *var = type ? type->findVar(name) : nullptr;
  // A name the type does not have gives null too, just like a list that is not there. A misspelt
  // name would thus pass as a missing list.
  if (!var) return nullptr;
  return *reinterpret_cast<void **>(reinterpret_cast<char *>(dictionary) + var->offset);
}
void *valuesSlot(VellObject *dictionary) { return listSlot(dictionary, "listOfValues"); }
void *keysSlot(VellObject *dictionary) { return listSlot(dictionary, "listOfKeys"); }

// Captures what the library prints while it lives.
class Messages {
 public:
  // The stream is process-wide state, so only one Messages should live at a time. Tests declare it
  // before the calls whose output they count.
  Messages() : stream_(std::tmpfile()) { setVellMessageStream(stream_); }
  ~Messages() {
    // The library has to let go of the stream before it is closed, or a later message would be
    // written to a closed FILE.
    setVellMessageStream(nullptr);
    std::fclose(stream_);
  }
  std::string text() {
    // pread() below reads the file descriptor and does not see what is still in the stdio buffer,
    // so the buffer is written out first. pread() takes its own offset and leaves the write
    // position alone, so text() can be called between messages.
    std::fflush(stream_);
    std::string bytes;
    char buffer[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fileno(stream_), buffer, sizeof buffer, at)) > 0) {
      bytes.append(buffer, size_t(n));
      at += n;
    }
    return bytes;
  }
  int count(const std::string &what) {
    std::string all = text();
    int n = 0;
    // The search goes on one character after the last hit, so overlapping hits would count
    // separately. The total covers everything since construction, which is why later checks in a
    // test expect 2 where the first expected 1.
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  }

 private:
  FILE *stream_;
};

// Holds no trace prefix, so it is meant for count(), which finds it anywhere in a line.
const char *const kRefused = "warning: Value is not allowed in dictionary.\n";

// ---- Registration ----

struct Registered {
  VellTypePtr *handle;
  const char *name;
  int typeId;
  // Handle of the list type that the dictionary's listOfValues attribute must be declared with.
  VellTypePtr *values;
};

// Compares the registry's description of each dictionary type with the C++ class behind it. Sizes
// and offsets matter because attributes are reached through them, as listSlot() does.
TEST(VellDictionaryRegistry, NamesTypeIdsSupertypesAndAttributes) {
  VellType *base = resolveTypePtr(&vellDictionaryType);
  ASSERT_NE(base, nullptr);
  EXPECT_STREQ(base->name(), "VellDictionary");
  EXPECT_EQ(base->typeId(), 1000);
  EXPECT_STREQ(base->schemaName(), "lintel3_0");
  EXPECT_EQ(base->size(), int(sizeof(VellDictionary)));
  ASSERT_EQ(base->immediateSupers().size(), 1u);
  EXPECT_EQ(base->immediateSupers()[0]->super, &vellStructureType);
  ASSERT_EQ(base->immediateAttributes().size(), 1u);
  EXPECT_EQ(base->immediateAttributes()[0]->name, "listOfKeys");
  EXPECT_EQ(base->immediateAttributes()[0]->type, &ListOfString::classHandle);

  const Registered cases[] = {
      {&DictionaryOfVellObject::classHandle, "DictionaryOfVellObject", 1010,
       &ListOfVellObject::classHandle},
      {&DictionaryOfVellDesign::classHandle, "DictionaryOfVellDesign", 1040,
       &ListOfVellDesign::classHandle},
      {&DictionaryOfInteger::classHandle, "DictionaryOfInteger", 1050, &ListOfInteger::classHandle},
      {&DictionaryOfFloat::classHandle, "DictionaryOfFloat", 1060, &ListOfFloat::classHandle},
      {&DictionaryOfBoolean::classHandle, "DictionaryOfBoolean", 1070, &ListOfBoolean::classHandle},
      {&DictionaryOfString::classHandle, "DictionaryOfString", 1080, &ListOfString::classHandle},
  };
  const std::vector<VellTypePtr *> &order = VellTypeRegistry::global().registrationOrder();
  auto placeOf = [&order](VellTypePtr *h) {
    // An unregistered handle gives order.size(), because std::find() then returns end(). The
    // ASSERT_LT checks on the place catch that case.
    return size_t(std::find(order.begin(), order.end(), h) - order.begin());
  };
  size_t previous = placeOf(&vellDictionaryType);
  ASSERT_LT(previous, order.size());
  for (const Registered &c : cases) {
    SCOPED_TRACE(c.name);
    VellType *type = resolveTypePtr(c.handle);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name(), c.name);
    EXPECT_EQ(findVellType(c.name), type);
    EXPECT_EQ(type->typeId(), c.typeId);
    EXPECT_STREQ(type->schemaName(), "lintel3_0");
    // A typed dictionary may add just one pointer, its values list, to the base. Another data
    // member would change the size and fail here.
    EXPECT_EQ(type->size(), int(sizeof(VellDictionary) + sizeof(void *)));
    EXPECT_EQ(type->prototype()->typePtr(), c.handle);

    // supers() holds the whole chain with the root first, while immediateSupers() holds only the
    // direct parent.
    ASSERT_EQ(type->supers().size(), 3u);
    EXPECT_EQ(type->supers()[0]->super, &vellObjectType);
    EXPECT_EQ(type->supers()[1]->super, &vellStructureType);
    EXPECT_EQ(type->supers()[2]->super, &vellDictionaryType);
    ASSERT_EQ(type->immediateSupers().size(), 1u);
    EXPECT_EQ(type->immediateSupers()[0]->super, &vellDictionaryType);

    // Its own attribute right after the dictionary part, then the
    // inherited key list.
    ASSERT_EQ(type->immediateAttributes().size(), 1u);
    VellVarInfo *values = type->immediateAttributes()[0];
    EXPECT_EQ(values->name, "listOfValues");
    EXPECT_EQ(values->type, c.values);
    EXPECT_EQ(values->offset, int(sizeof(VellDictionary)));
    VellVarInfo *keys = type->findVar("listOfKeys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->type, &ListOfString::classHandle);
    // The inherited key list must sit at the same offset in a derived type as in the base, so that
    // code knowing only VellDictionary can reach it.
    EXPECT_EQ(keys->offset, base->immediateAttributes()[0]->offset);

    // In the order of the table, after their base.
    size_t at = placeOf(c.handle);
    ASSERT_LT(at, order.size());
    EXPECT_GT(at, previous);
    // Each type is compared with the one before it, so the places must rise strictly: base, then
    // DictionaryOfVellObject, and so on down the table.
    previous = at;
  }
}

// ---- The key hash ----

TEST(VellDictionaryKeys, HashIsSizedToTheKeysAndBuiltOnFirstLookup) {
  DictionaryOfInteger empty;
  // Without keys there is no count to size the table by, and a default of 200 buckets is used.
  EXPECT_EQ(empty.keyHash()->buckets(), 200);

  // Five keys make five buckets, which the fourth key entered triples.
  DictionaryOfInteger five;
  five.setListOfKeys(stringList({"a", "b", "c", "d", "e"}));
  VellDictHash *hash = five.keyHash();
  EXPECT_EQ(hash->buckets(), 15);
  EXPECT_EQ(hash->count(), 5);
  // The second call must return the same table. A rebuild on each call would give the same answers
  // but make each lookup cost a pass over the keys.
  EXPECT_EQ(five.keyHash(), hash);
  EXPECT_EQ(five.findKey("e"), 4);
  // -1 is the answer for a missing key and for a null one, so callers can test both the same way.
  EXPECT_EQ(five.findKey("f"), -1);
  EXPECT_EQ(five.findKey(nullptr), -1);
  EXPECT_EQ(five.size(), 5u);
  delete five.listOfKeys();
}

TEST(VellDictionaryKeys, RemovingAKeyMovesTheLaterOnesDown) {
  // With the hash built before the removal and without one.
  for (bool built : {true, false}) {
    SCOPED_TRACE(built);
    ListOfString *keys = stringList({"a", "b", "c", "d"});
    DictionaryOfInteger d;
    d.setListOfKeys(keys);
    if (built) d.keyHash();
    // Takes out "c". The key "d" moves from place 3 to 2, and a hash built earlier has to follow
    // that move, or it would still answer 3.
    d.removeKeyAt(2);
    EXPECT_EQ(d.findKey("d"), 2);
    EXPECT_EQ(d.findKey("c"), -1);
    EXPECT_EQ(d.findKey("a"), 0);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"a", "b", "d"}));
    // Three keys are left, so 3 is one past the end. It and -1 must be ignored without touching
    // the lists.
    d.removeKeyAt(3);
    d.removeKeyAt(-1);
    EXPECT_EQ(d.size(), 3u);
    delete keys;
  }
}

TEST(VellDictionaryKeys, CaseFlagDecidesWhetherSpellingsAreOneKey) {
  DictionaryOfInteger exact;
  // Keys are case-sensitive by default, so these are two entries. "box" matches neither and gives
  // 0, the integer answer for a missing key.
  exact.put("Box", 1).put("BOX", 2);
  EXPECT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact.find("BOX"), 2);
  EXPECT_EQ(exact.find("box"), 0);

  DictionaryOfInteger folded;
  folded.setCaseSensitive(false);
  EXPECT_FALSE(folded.caseSensitive());
  // The second put finds "Box" and replaces its value. The spelling entered first stays in the key
  // list.
  folded.put("Box", 1).put("BOX", 2);
  EXPECT_EQ(keysOf(folded), (std::vector<std::string>{"Box"}));
  EXPECT_EQ(folded.find("box"), 2);

  // Given to an existing hash as well.
  exact.setCaseSensitive(false);
  EXPECT_FALSE(exact.keyHash()->caseSensitive());
  // "Box" at place 0 and "BOX" at place 1 are now the same key. Either place would be a valid
  // answer, so the test only asks that one is found.
  EXPECT_NE(exact.findKey("box"), -1);
}

TEST(VellDictionaryKeys, AKeyRemovedAndEnteredAgainReusesItsBucket) {
  DictionaryOfInteger d;
  d.put("a", 1).put("b", 2);
  VellDictHash *hash = d.keyHash();
  // Kept to compare addresses later, which works only while the table is not rebuilt in between.
  VellHashEntry *before = hash->find("a");
  d.remove("a");
  // Removal leaves nothing live under the key. The same bucket is then brought back by the next
  // put, so repeated removing and entering does not use up buckets.
  EXPECT_FALSE(VellHash::isLive(hash->find("a")));
  d.put("a", 3);
  EXPECT_EQ(hash->find("a"), before);
  EXPECT_EQ(d.find("a"), 3);
  // "b" moved from place 1 to 0 when "a" went, so this also checks that its entry was renumbered.
  EXPECT_EQ(d.find("b"), 2);
}

// Replacing the key list must not leave lookups on the old list's texts.
TEST(VellDictionaryKeys, ReplacingTheKeyListDropsTheHash) {
  DictionaryOfInteger d;
  d.put("old", 1);
  // This lookup matters beyond its result: it makes sure a hash over the old key list exists
  // before that list is replaced.
  ASSERT_EQ(d.findKey("old"), 0);
  ListOfString *keys = stringList({"x", "y"});
  auto *values = new ListOfInteger(0);
  values->add(7).add(8);
  d.setListOfKeys(keys);
  d.setListOfValues(values);
  EXPECT_EQ(d.findKey("old"), -1);
  EXPECT_EQ(d.find("y"), 8);
  // keyOf() returns a C string. Wrapping the expected side in std::string makes the comparison one
  // of texts and not of pointers.
  EXPECT_EQ(d.keyOf(7), std::string("x"));
  delete keys;
  delete values;
}

// A key list read with one key at two places (or two spellings that the
// case flag makes one key): removing either place keeps every other key on
// its own value.
TEST(VellDictionaryKeys, RemovingADuplicatedKeyKeepsKeysAndValuesAligned) {
  struct Case {
    const char *name;
    bool byValue;  // remove the first place through its value, else by key
    int removedValue;
    // Keys expected after the removal, in list order.
    std::vector<std::string> keys;
  } cases[] = {
      {"first place", true, 1, {"b", "a", "c"}},
      {"last place", false, 3, {"a", "b", "c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryOfInteger d;
    ListOfString *keys = stringList({"a", "b", "a", "c"});
    auto *values = new ListOfInteger(0);
    // The pairs are a=1, b=2, a=3, c=4. Removing value 1 drops place 0 and leaves b=2, a=3, c=4.
    // Removing key "a" drops place 2, the one the hash knows, and leaves a=1, b=2, c=4.
    values->add(1).add(2).add(3).add(4);
    d.setListOfKeys(keys);
    d.setListOfValues(values);
    ASSERT_EQ(d.find("a"), 3);  // the last place wins
    if (c.byValue) {
      d.removeValue(c.removedValue);
    } else {
      d.remove("a");
    }
    EXPECT_EQ(keysOf(d), c.keys);
    EXPECT_EQ(values->size(), keys->size());
    EXPECT_EQ(d.find("b"), 2);
    EXPECT_EQ(d.find("c"), 4);
    // The place that is left must be findable again. After removal by key, the lookup has to fall
    // back from the removed place 2 to place 0, which holds 1.
    EXPECT_EQ(d.find("a"), c.byValue ? 3 : 1);
    delete keys;
    delete values;
  }

  DictionaryOfInteger spellings;
  // Entered while case still counts, so all three become separate entries. Only afterwards does
  // the flag turn the first two into one key.
  spellings.put("Box", 1).put("BOX", 2).put("next", 3);
  spellings.setCaseSensitive(false);
  spellings.remove("box");
  EXPECT_EQ(spellings.size(), 2u);
  EXPECT_EQ(spellings.listOfValues()->size(), 2u);
  EXPECT_EQ(spellings.find("next"), 3);
  // The spelling left keeps its own value.
  const std::string left = spellings.listOfKeys()->get(0);
  // Which of the two spellings goes is left open; what counts is that the remaining one is not
  // paired with the other's value.
  EXPECT_EQ(spellings.find("box"), left == "Box" ? 1 : 2);
}

// ---- Typed dictionaries ----

class TypedDictionaries : public ::testing::Test {
 protected:
  VellStructure x, y, z;
};

TEST_F(TypedDictionaries, PutFindKeyOfAndRemove) {
  DictionaryOfVellObject d;
  // Named strings give the key texts a known address, so the test can tell a copied key from a
  // borrowed pointer.
  std::string a = "a", b = "b";
  d.put(a.c_str(), &x).add(b.c_str(), &y);
  EXPECT_EQ(d.find("b"), &y);
  EXPECT_EQ(d["a"], &x);
  const char *key = d.keyOf(&y);
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key, "b");
  EXPECT_NE(key, b.c_str());
  // keyOf() hands out the text held by the key list itself, not a fresh copy for the caller.
  EXPECT_EQ(key, d.listOfKeys()->get(1));

  d.remove("a");
  // "b" takes over place 0, and its value must have moved along with it.
  EXPECT_EQ(d.findKey("b"), 0);
  EXPECT_EQ(d.find("b"), &y);
  EXPECT_EQ(d.find("a"), nullptr);
  d.remove("a");  // missing: nothing
  d.remove(nullptr);
  EXPECT_EQ(d.size(), 1u);

  // Putting under a present key replaces the value in place: the size stays 1 and &y can no longer
  // be found by value.
  d.put("b", &z);
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(d.find("b"), &z);
  EXPECT_EQ(d.keyOf(&y), nullptr);
  EXPECT_EQ(d.keyOf(nullptr), nullptr);
  EXPECT_EQ(d.find(nullptr), nullptr);
}

TEST_F(TypedDictionaries, NullObjectIsRefusedAndRemovesAPresentEntry) {
  Messages messages;
  DictionaryOfVellObject d;
  d.put("a", &x).put("b", &y);
  // For an absent key, a refused null adds nothing. For a present key, as with "a" below, the
  // refusal also removes the entry, so put(key, nullptr) does not keep the old value.
  d.put("new", nullptr);
  EXPECT_EQ(messages.count(kRefused), 1);
  EXPECT_EQ(d.findKey("new"), -1);
  EXPECT_EQ(d.size(), 2u);

  d.put("a", nullptr);
  EXPECT_EQ(messages.count(kRefused), 2);
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"b"}));
  EXPECT_EQ(d.listOfValues()->size(), 1u);
  EXPECT_EQ(d.find("b"), &y);
}

// The key list refuses null; the value must not be kept without it.
TEST_F(TypedDictionaries, NullKeyIsIgnored) {
  Messages messages;
  DictionaryOfInteger ints;
  // If the value were added while the key was refused, the values list would be one longer than
  // the key list and later entries would be paired wrongly. The entry "k" put afterwards checks
  // that this has not happened.
  ints.put(nullptr, 5).add(nullptr, 6);
  DictionaryOfVellObject objects;
  objects.put(nullptr, &x);
  EXPECT_EQ(ints.size(), 0u);
  EXPECT_EQ(ints.listOfValues()->size(), 0u);
  EXPECT_EQ(objects.listOfValues()->size(), 0u);
  ints.put("k", 1);
  EXPECT_EQ(ints.find("k"), 1);
  EXPECT_EQ(messages.text(), "");
}

TEST_F(TypedDictionaries, RemoveValueTakesEveryEntryHoldingIt) {
  DictionaryOfVellObject d;
  // &x sits at places 0, 2 and 4. Each removal moves the later entries down, so a loop that simply
  // counted upwards through the places could skip one. "two" and "four" must remain, in that
  // order.
  d.put("one", &x).put("two", &y).put("three", &x).put("four", &z).put("five", &x);
  d.removeValue(&x);
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"two", "four"}));
  EXPECT_EQ(d.find("four"), &z);
  EXPECT_EQ(d.findKey("five"), -1);
  d.removeValue(nullptr);
  EXPECT_EQ(d.size(), 2u);
}

// A structure equal to any other of the same key.
struct Twin : VellStructure {
  explicit Twin(int k) : key(k) {}
  // The two flags do not affect the result. The dynamic_cast makes an object of another class, or
  // a null one, unequal.
  bool isEqual(VellObject *other, bool, bool) override {
    auto *twin = dynamic_cast<Twin *>(other);
    return twin && twin->key == key;
  }
  int key;
};

// The shape of the dictionaries that other layers declare over runtime-only
// lists (type id 0).
struct Handle {
  int n;
};
// Handle has no isEqual(), so a list of these can only compare addresses.
class ListOfTestHandle final : public VellRuntimeList<ListOfTestHandle, Handle> {
 public:
  using Base = VellRuntimeList<ListOfTestHandle, Handle>;
  using Base::Base;
};
class DictionaryOfTestHandle final
    : public VellTypedDictionary<DictionaryOfTestHandle, ListOfTestHandle, 0> {};

// Object dictionaries compare values with isEqual; runtime-only ones by
// pointer.
TEST(VellTypedDictionaries, ValueEqualityFollowsTheValuesList) {
  Messages messages;
  Twin first(1), equal(1), other(2);
  DictionaryOfVellObject typed;
  typed.put("first", &first).put("other", &other).put("again", &first);
  // &equal is not in the dictionary, but it equals &first, which is stored at places 0 and 2. The
  // first matching place supplies the key.
  EXPECT_STREQ(typed.keyOf(&equal), "first");
  typed.removeValue(&equal);
  EXPECT_EQ(keysOf(typed), (std::vector<std::string>{"other"}));

  // Same content at two addresses: only the address decides for this kind of dictionary, so &same
  // finds and removes nothing.
  Handle one{1}, same{1};
  DictionaryOfTestHandle handles;
  handles.put("one", &one);
  EXPECT_EQ(handles.find("one"), &one);
  EXPECT_STREQ(handles.keyOf(&one), "one");
  EXPECT_EQ(handles.keyOf(&same), nullptr);
  handles.removeValue(&same);
  EXPECT_EQ(handles.size(), 1u);
  // The rule for null is the same as for object dictionaries: one warning, and the present entry
  // goes from both lists.
  handles.put("one", nullptr);
  EXPECT_EQ(messages.count(kRefused), 1);
  EXPECT_EQ(handles.size(), 0u);
  EXPECT_EQ(handles.listOfValues()->size(), 0u);
}

TEST(VellTypedDictionaries, SimpleValuesAcceptWhatTheirListsAccept) {
  Messages messages;
  DictionaryOfInteger ints;
  // Zero is an ordinary value here and must not be treated like a null object. Since find() also
  // gives 0 for a missing key, only findKey() or the size tells the two apart.
  ints.put("zero", 0).put("minus", -3);
  EXPECT_EQ(ints.size(), 2u);
  EXPECT_EQ(ints.find("zero"), 0);
  EXPECT_EQ(ints.find("minus"), -3);
  EXPECT_EQ(ints.find("missing"), 0);
  EXPECT_EQ(ints.keyOf(-3), std::string("minus"));
  EXPECT_EQ(ints.keyOf(42), nullptr);

  DictionaryOfFloat floats;
  floats.put("tenth", 0.1);
  EXPECT_EQ(floats.find("tenth"), 0.1f);
  // 0.1 as a double differs from 0.1f, so this match depends on the comparison being made in float
  // precision.
  EXPECT_EQ(floats.keyOf(0.1), std::string("tenth"));
  EXPECT_EQ(floats.find("none"), 0.0f);

  DictionaryOfBoolean booleans;
  booleans.put("no", 0).put("yes", 1);
  EXPECT_EQ(booleans.find("yes"), 1);
  EXPECT_EQ(booleans.find("no"), 0);
  EXPECT_EQ(booleans.find("missing"), 0);
  EXPECT_EQ(booleans.size(), 2u);
  // Checked before the string cases, because those are expected to print warnings.
  EXPECT_EQ(messages.text(), "");

  DictionaryOfString texts;
  std::string value = "value";
  texts.put("k", value.c_str());
  EXPECT_STREQ(texts.find("k"), "value");
  // The string is copied on entry, so the dictionary does not depend on the caller's buffer.
  EXPECT_NE(texts.find("k"), value.c_str());
  EXPECT_EQ(texts.keyOf("value"), std::string("k"));
  EXPECT_EQ(texts.find("missing"), nullptr);
  texts.put("n", nullptr);
  EXPECT_EQ(messages.count(kRefused), 1);
  EXPECT_EQ(texts.size(), 1u);
  texts.put("k", nullptr);
  EXPECT_EQ(messages.count(kRefused), 2);
  EXPECT_EQ(texts.size(), 0u);
  EXPECT_EQ(texts.listOfValues()->size(), 0u);
}

// ---- Dictionaries in designs ----

using velltest::TestServer;

class StoredDictionaries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to be up before a design is made. TearDown() goes the other way round and
    // deletes the design before stopping the server.
    TestServer::start();
    data_ = new VellDesign();
    data_->setName("dictionary_data");
  }
  void TearDown() override {
    delete data_;
    TestServer::stop();
  }

  VellDesign *data_ = nullptr;
};

TEST_F(StoredDictionaries, ListsAreMadeInTheDictionarysSectionOnFirstUse) {
  // The placement argument puts the dictionary into the design. Its values list is then made on
  // first use, while the integer dictionary on the stack below has one from the start.
  auto *texts = new (data_) DictionaryOfString();
  ASSERT_EQ(texts->design(), data_);
  EXPECT_EQ(valuesSlot(texts), nullptr);
  DictionaryOfString loose;
  EXPECT_NE(valuesSlot(&loose), nullptr);
  DictionaryOfVellObject looseObjects;
  EXPECT_EQ(valuesSlot(&looseObjects), nullptr);

  // Cleared after the dictionary is made, so that the flag seen after put() can only come from
  // put().
  data_->setModified(false);
  std::string key = "key";
  texts->put(key.c_str(), "text");
  EXPECT_TRUE(data_->isModified());
  ASSERT_NE(valuesSlot(texts), nullptr);
  EXPECT_EQ(texts->listOfValues()->design(), data_);
  // The new lists must live where the dictionary lives, so that they are stored along with it.
  EXPECT_EQ(texts->listOfValues()->section(), texts->section());
  EXPECT_EQ(texts->listOfKeys()->design(), data_);
  EXPECT_STREQ(texts->keyOf("text"), "key");

  auto *objects = new (data_) DictionaryOfVellObject();
  auto *target = new (data_) VellStructure();
  data_->setModified(false);
  objects->put("t", target);
  EXPECT_TRUE(data_->isModified());
  EXPECT_EQ(objects->find("t"), target);
}

// A dictionary read without lists (written while it was empty) must be
// written the same way again: activation makes nothing and changes nothing.
TEST_F(StoredDictionaries, ActivationLeavesMissingListsMissingAndAcceptsEqualLengths) {
  for (VellDictionary *d : std::initializer_list<VellDictionary *>{
           new (data_) DictionaryOfInteger(), new (data_) DictionaryOfVellObject()}) {
    // Making a dictionary may itself mark the design, so the flag is cleared here and afterwards
    // reflects activate() alone.
    data_->setModified(false);
    d->activate();
    EXPECT_EQ(valuesSlot(d), nullptr);
    EXPECT_EQ(keysSlot(d), nullptr);
    EXPECT_FALSE(data_->isModified());
  }
  auto *d = new (data_) DictionaryOfInteger();
  d->put("a", 1).put("b", 2);
  // Two keys and two values match, so activate() returns. With unequal lengths it would end the
  // process, as the death tests below show.
  d->activate();
  EXPECT_EQ(d->find("b"), 2);
}

// Lists that a reader left unresolved are resolved on first use, and the
// hash is built from the resolved key list.
TEST_F(StoredDictionaries, UnresolvedListsAreResolvedFirst) {
  VellDesign *other = new VellDesign();
  other->setName("dictionary_lists");
  auto *keys = new (other) ListOfString(0);
  keys->add("a").add("b");
  // 41 and 42 are the ids by which the records below refer to these two lists.
  keys->setOid(41);
  auto *values = new (other) ListOfInteger(0);
  values->add(10).add(20);
  values->setOid(42);

  auto *d = new (data_) DictionaryOfInteger();
  for (auto [name, oid] : {std::pair<const char *, uint32_t>{"listOfKeys", 41},
                           std::pair<const char *, uint32_t>{"listOfValues", 42}}) {
    VellAttribute *attribute = d->getAttribute(name);
    ASSERT_NE(attribute, nullptr) << name;
    VellExternal record(nullptr, "dictionary_lists", oid, 0);
    // Stores a reference made of a design name and an object id instead of a pointer, leaving the
    // attribute as a reader would before the target is looked up.
    ASSERT_TRUE(d->putValue(attribute, 0, &record, &vellExternalType)) << name;
  }
  // Read through the raw slot, since the accessor would resolve the reference and hide the state
  // being checked.
  ASSERT_TRUE(vellIsUnresolved(valuesSlot(d)));
  EXPECT_EQ(d->find("b"), 20);
  // Resolving must lead to the very lists in the other design, not to copies of them.
  EXPECT_EQ(d->listOfKeys(), keys);
  EXPECT_EQ(d->listOfValues(), values);
  EXPECT_EQ(d->keyOf(10), keys->get(0));
  delete other;
}

using StoredDictionariesDeathTest = StoredDictionaries;

// A dictionary read with two keys and one value.
TEST_F(StoredDictionariesDeathTest, ActivationOfMismatchedListsEndsTheProgram) {
  // The statement runs in a child process, so the lists and the stream set there do not reach this
  // one. Messages are sent to stderr because that is the output EXPECT_EXIT matches. The
  // dictionary is activated through its design, which shows that data_->activate() reaches the
  // objects in it.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        auto *d = new (data_) DictionaryOfVellObject();
        auto *keys = new (data_) ListOfString(0);
        keys->add("a").add("b");
        auto *values = new (data_) ListOfVellObject(0);
        values->add(new (data_) VellStructure());
        d->setListOfKeys(keys);
        d->setListOfValues(values);
        data_->activate();
      },
      ::testing::ExitedWithCode(1), "error: activate: lists don't match\n");
}

// Keys without any values list are as mismatched as two lists of different
// lengths.
TEST_F(StoredDictionariesDeathTest, ActivationOfKeysWithoutValuesEndsTheProgram) {
  // A missing values list counts as length 0 against one key. Both lists missing is accepted, as
  // the activation test above shows.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        auto *d = new (data_) DictionaryOfVellObject();
        auto *keys = new (data_) ListOfString(0);
        keys->add("a");
        d->setListOfKeys(keys);
        data_->activate();
      },
      ::testing::ExitedWithCode(1), "error: activate: lists don't match\n");
}

}  // namespace
