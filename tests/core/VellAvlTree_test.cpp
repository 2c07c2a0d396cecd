/*
 * Checks a balanced search tree whose entries are linked to each other directly. Inserting takes
 * the current root and an entry and answers the root to use from then on, so a caller must keep
 * the result. Plain entries are ordered by an unsigned key; named entries derive theirs from a
 * case-insensitive hash, and different spellings of one name are chained at a single position.
 * Helpers build trees, compare stored balance factors with recomputed heights and capture printed
 * output as strings. Calls by name on a plain entry must end the process, which is tried in child
 * processes.
 */
#include "core/VellAvlTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "core/VellNames.h"

namespace {

// Everything `print` writes into a FILE, as a string.
std::string printed(const std::function<void(FILE *)> &print) {
  // open_memstream sets these two when the stream is flushed or closed, and the buffer then
  // belongs to the caller. That is why fclose comes before the string is built and free after it.
  char *bytes = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&bytes, &size);
  print(out);
  std::fclose(out);
  std::string text(bytes, size);
  std::free(bytes);
  return text;
}

// A plain tree built from keys; the entries live as long as the fixture.
struct PlainTree {
  // The tree links raw addresses, so each entry has its own allocation; growing the vector moves
  // the pointers but not the entries.
  std::vector<std::unique_ptr<VellAvlTreeEntry>> entries;
  VellAvlTreeEntry *root = nullptr;

  explicit PlainTree(const std::vector<uint32_t> &keys) {
    for (uint32_t key : keys) add(key);
  }
  // Answers the new entry even if the tree refused it, so a caller cannot tell from the result
  // whether it was linked.
  VellAvlTreeEntry *add(uint32_t key) {
    entries.push_back(std::make_unique<VellAvlTreeEntry>());
    entries.back()->setKey(key);
    // A rotation can put another entry on top, so the root is replaced at each insert.
    root = VellAvlTreeEntry::insert(root, entries.back().get());
    return entries.back().get();
  }
};

// Checks order, balance factors and height of the subtree; answers its
// height and appends its keys in order.
int checkSubtree(VellAvlTreeEntry *entry, std::vector<uint32_t> &keys) {
  // Visits left, entry, right, so the keys come out ascending if the order is right. The balance
  // factor is the right height minus the left height: a root with a single left child has -1.
  // Heights are recomputed here, so a wrong stored factor shows up even when the shape is good.
  if (!entry) return 0;
  const int left = checkSubtree(entry->left(), keys);
  keys.push_back(entry->key());
  const int right = checkSubtree(entry->right(), keys);
  EXPECT_EQ(entry->balance(), right - left) << "at key " << entry->key();
  EXPECT_LE(std::abs(right - left), 1) << "at key " << entry->key();
  return 1 + (left > right ? left : right);
}

// sortedKeys must be ascending, because it is compared with the walk in order. Looking up each key
// afterwards also tests the path that find takes from the root.
void expectSoundTree(const PlainTree &tree, std::vector<uint32_t> sortedKeys) {
  std::vector<uint32_t> keys;
  checkSubtree(tree.root, keys);
  EXPECT_EQ(keys, sortedKeys);
  for (uint32_t key : sortedKeys) {
    VellAvlTreeEntry *found = tree.root->find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key(), key);
  }
}

TEST(VellAvlTree, IncreasingKeysGiveAPerfectTree) {
  // The root moves from 1 to 2 when 3 arrives and from 2 to 4 when 6 arrives.
  PlainTree tree({1, 2, 3, 4, 5, 6, 7});
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(tree.root->key(), 4u);
  EXPECT_EQ(tree.root->left()->key(), 2u);
  EXPECT_EQ(tree.root->right()->key(), 6u);
  EXPECT_EQ(tree.root->left()->left()->key(), 1u);
  EXPECT_EQ(tree.root->right()->right()->key(), 7u);
  expectSoundTree(tree, {1, 2, 3, 4, 5, 6, 7});
  // 8 and 0 lie beyond the two ends, so the search runs off the right and the left edge.
  EXPECT_EQ(tree.root->find(8u), nullptr);
  EXPECT_EQ(tree.root->find(0u), nullptr);
}

TEST(VellAvlTree, RotationsKeepTheTreeBalanced) {
  struct Case {
    const char *name;
    std::vector<uint32_t> keys;
    uint32_t root;
  };
  // In the last two rows the final key makes the root 5 too heavy on the left while its child 2
  // leans right. The grandchild becomes the root: 4, which had 3 on its left, or 3, which had 4 on
  // its right. The two rows differ in which side inherits that last key.
  const Case cases[] = {
      {"decreasing", {7, 6, 5, 4, 3, 2, 1}, 4},
      {"left-right double rotation", {3, 1, 2}, 2},
      {"right-left double rotation", {1, 3, 2}, 2},
      {"double rotation below the root", {5, 2, 8, 1, 4, 3}, 4},
      {"double rotation with right pivot", {5, 2, 8, 1, 3, 4}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlainTree tree(c.keys);
    EXPECT_EQ(tree.root->key(), c.root);
    std::vector<uint32_t> sorted = c.keys;
    std::sort(sorted.begin(), sorted.end());
    expectSoundTree(tree, sorted);
  }

  // Many keys spread over the whole unsigned range, half with the top bit.
  std::vector<uint32_t> keys;
  // The product wraps modulo 2^32. The multiplier is odd, so different i give different keys and
  // none is refused as a repeat.
  for (uint32_t i = 1; i <= 2000; ++i) keys.push_back(i * 2654435761u);
  PlainTree tree(keys);
  // Sorting comes after the tree is built, so the tree receives the keys in scattered order.
  std::sort(keys.begin(), keys.end());
  expectSoundTree(tree, keys);
}

TEST(VellAvlTree, KeysAreOrderedAsUnsigned) {
  // As a signed number this is -2147483647, which a signed comparison would place before 1.
  const uint32_t high = 0x80000001u;
  for (bool highFirst : {false, true}) {
    SCOPED_TRACE(highFirst ? "high key first" : "low key first");
    PlainTree tree(highFirst ? std::vector<uint32_t>{high, 1} : std::vector<uint32_t>{1, high});
    expectSoundTree(tree, {1, high});
    // The key prints as the signed value; the second entry hangs below.
    EXPECT_EQ(printed([&](FILE *out) { tree.root->walk(0, 0, out); }),
              highFirst ? "1(0)-2147483647(-1)" : "1(1)-2147483647(0)");
  }

  VellAvlTreeEntry entry;
  entry.setKey(1);
  EXPECT_LT(entry.compare(high), 0);
  EXPECT_EQ(entry.compare(1u), 0);
  // Subtracting 1 and reading the result as signed would give -2, the wrong sign for a larger key.
  // The pair 0xFFFFFFFF and 0x7FFFFFFF goes wrong the same way.
  entry.setKey(0xFFFFFFFFu);
  EXPECT_GT(entry.compare(1u), 0);
  VellAvlTreeEntry other;
  other.setKey(0x7FFFFFFFu);
  EXPECT_GT(entry.compare(&other), 0);
  EXPECT_LT(other.compare(&entry), 0);
}

TEST(VellAvlTree, SecondPlainEntryWithSameKeyIsRefused) {
  PlainTree tree({2, 1, 3});
  VellAvlTreeEntry *before = tree.root;
  // The printed tree holds keys, balance factors and depth, so comparing the text reveals a change
  // in any of them.
  const std::string shape = printed([&](FILE *out) { tree.root->printTree(0, 0, out); });

  VellAvlTreeEntry *again = tree.add(1);
  EXPECT_EQ(tree.root, before);
  EXPECT_EQ(printed([&](FILE *out) { tree.root->printTree(0, 0, out); }), shape);
  VellAvlTreeEntry *first = tree.root->find(1u);
  EXPECT_NE(first, again);
  // Plain entries with equal keys are not chained; the second one is left out.
  EXPECT_EQ(first->duplicate(), nullptr);

  // Entering an entry of the tree again changes nothing either.
  for (VellAvlTreeEntry *present : {first, tree.root}) {
    EXPECT_EQ(VellAvlTreeEntry::insert(tree.root, present), before);
    EXPECT_EQ(printed([&](FILE *out) { tree.root->printTree(0, 0, out); }), shape);
    EXPECT_EQ(present->duplicate(), nullptr);
  }
  EXPECT_EQ(VellAvlTreeEntry::insert(tree.root, nullptr), tree.root);
}

TEST(VellAvlTree, NamesDifferingInCaseShareOnePosition) {
  NamedVellAvlTreeEntry mixed, upper, lower, sameAsMixed;
  mixed.setName("Box");
  upper.setName("BOX");
  lower.setName("box");
  sameAsMixed.setName("Box");
  EXPECT_EQ(mixed.key(), upper.key());
  EXPECT_EQ(mixed.key(), static_cast<uint32_t>(hashNoCase("box")));

  NamedVellAvlTreeEntry other;
  other.setName("Point");
  // A different name goes in first, so the tree has a second position besides the chain.
  VellAvlTreeEntry *root = VellAvlTreeEntry::insert(nullptr, &other);
  // upper goes behind mixed, then lower goes between them, which gives mixed, lower, upper.
  // sameAsMixed repeats a name in the chain and is not linked.
  for (NamedVellAvlTreeEntry *entry : {&mixed, &upper, &lower, &sameAsMixed}) {
    root = VellAvlTreeEntry::insert(root, entry);
  }

  // The chain hangs off the first entry; later ones go right behind it, and
  // an entry whose name is already in the chain stays out.
  VellAvlTreeEntry *position = root->find(mixed.key());
  ASSERT_EQ(position, &mixed);
  EXPECT_EQ(mixed.duplicate(), &lower);
  EXPECT_EQ(lower.duplicate(), &upper);
  EXPECT_EQ(upper.duplicate(), nullptr);
  EXPECT_EQ(sameAsMixed.duplicate(), nullptr);

  // The exact search goes through the chain for the same spelling, while the insensitive one
  // answers the first entry of the position.
  struct Case {
    const char *text;
    VellAvlTreeEntry *exact;
    VellAvlTreeEntry *insensitive;
  };
  const Case cases[] = {
      {"Box", &mixed, &mixed},     {"BOX", &upper, &mixed},   {"box", &lower, &mixed},
      {"bOX", nullptr, &mixed},    {"Point", &other, &other}, {"POINT", nullptr, &other},
      {"Boxes", nullptr, nullptr}, {"", nullptr, nullptr},    {nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(root->find(c.text), c.exact);
    EXPECT_EQ(root->find_insensitive(c.text), c.insensitive);
  }
}

TEST(VellAvlTree, EntriesWithoutNameCompareAsEmpty) {
  NamedVellAvlTreeEntry unnamed, alsoUnnamed, empty;
  EXPECT_EQ(unnamed.name(), nullptr);
  empty.setName("");
  EXPECT_STREQ(empty.name(), "");
  // Setting a null name must give the same key as setting an empty one.
  unnamed.setName(nullptr);
  alsoUnnamed.setName(nullptr);
  EXPECT_EQ(unnamed.key(), empty.key());

  EXPECT_EQ(unnamed.compare(&empty), 0);
  EXPECT_EQ(unnamed.compare(""), 0);
  // The cast picks the text overload; a bare nullptr would fit the entry overload as well.
  EXPECT_EQ(unnamed.compare(static_cast<const char *>(nullptr)), 0);
  EXPECT_LT(unnamed.compare("a"), 0);

  // Null and empty names count as the same name, so the second and third entries are refused and
  // not chained.
  VellAvlTreeEntry *root = VellAvlTreeEntry::insert(nullptr, &unnamed);
  root = VellAvlTreeEntry::insert(root, &alsoUnnamed);
  root = VellAvlTreeEntry::insert(root, &empty);
  EXPECT_EQ(unnamed.duplicate(), nullptr);
  EXPECT_EQ(root->find(""), &unnamed);
}

TEST(VellAvlTree, PrintedForms) {
  PlainTree three({1, 2, 3});
  // The left subtree prints above its parent and the right one below, with two more blanks per
  // level. The number in parentheses is the balance factor.
  EXPECT_EQ(printed([&](FILE *out) { three.root->printTree(0, 0, out); }),
            "  /--> 1(0)\n2(0)\n  \\--> 3(0)\n");
  // The first argument puts three blanks before the entry that walk is called on; its children get
  // none here.
  EXPECT_EQ(printed([&](FILE *out) { three.root->walk(3, 0, out); }), "1(0)   2(0)3(0)");

  PlainTree seven({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(printed([&](FILE *out) { seven.root->printTree(0, 0, out); }),
            "    /--> 1(0)\n"
            "  /--> 2(0)\n"
            "    \\--> 3(0)\n"
            "4(0)\n"
            "    /--> 5(0)\n"
            "  \\--> 6(0)\n"
            "    \\--> 7(0)\n");

  PlainTree leaning({2, 1});
  EXPECT_EQ(printed([&](FILE *out) { leaning.root->printTree(0, 0, out); }),
            "  /--> 1(0)\n2(-1)\n");

  // A named entry prints its key and name without a line end. The text for an entry without a name
  // has its own line end, so printTree, which adds one, ends with an empty line.
  NamedVellAvlTreeEntry box, unnamed;
  box.setName("Box");
  EXPECT_EQ(printed([&](FILE *out) { box.print(out); }), "4061508 = Box");
  EXPECT_EQ(printed([&](FILE *out) { unnamed.print(out); }), "?? = Uninitialized class\n");
  EXPECT_EQ(printed([&](FILE *out) { unnamed.printTree(0, 0, out); }),
            "?? = Uninitialized class\n\n");
  EXPECT_EQ(printed([&](FILE *out) { box.walk(1, 0, out); }), " 4061508 = Box");
}

TEST(VellAvlTree, PlainEntriesRefuseNamedOperations) {
  struct Case {
    // Used as a regular expression, hence the escaped parentheses and stars.
    const char *message;
    std::function<void(VellAvlTreeEntry &)> call;
  };
  const Case cases[] = {
      {"VellAvlTreeEntry::find \\(VellAvlTreeEntry \\*\\)",
       [](VellAvlTreeEntry &e) { e.find(&e); }},
      {"VellAvlTreeEntry::find \\(char \\*\\)", [](VellAvlTreeEntry &e) { e.find("a"); }},
      {"VellAvlTreeEntry::find_insensitive\\(\\)",
       [](VellAvlTreeEntry &e) { e.find_insensitive("a"); }},
      {"VellAvlTreeEntry::compare\\(\\)", [](VellAvlTreeEntry &e) { e.compare("a"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    VellAvlTreeEntry entry;
    // If the call returned, exit(0) would give status 0 and the expectation of 1 would fail. The
    // anchors at both ends of the pattern demand that this message is the whole output.
    EXPECT_EXIT(
        {
          setVellMessageStream(stderr);
          c.call(entry);
          std::exit(0);
        },
        testing::ExitedWithCode(1),
        std::string("^VELL: error: ") + c.message + ": Function must be overridden\\.\n$");
  }
}

}  // namespace
