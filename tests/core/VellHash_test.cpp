/*
 * Exercises an open-addressing hash table keyed by pointers and a dictionary keyed by strings that
 * maps names to integer values. Buckets have three states that most checks rest on: hash 0 is
 * unused, a non-zero hash with a null key is deleted, and both set is live. Lookups walk from the
 * start bucket past deleted ones, insertion may reuse those, and growth re-enters the live keys in
 * a table three times as large. Two small subclasses replace the hash or the growth step, so that
 * bucket positions can be predicted or a table can be filled completely.
 */
#include "core/VellHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/VellErrorReporter.h"
#include "core/VellValueTypes.h"

namespace {

// The result is never dereferenced. It suits tables that hash the address itself, not a
// VellDictHash, which reads the characters behind its key.
const void *address(uintptr_t value) { return reinterpret_cast<const void *>(value); }

// Small numbers stand for keys and are their own hashes, so that the start
// bucket of every key is known.
class IdentityHash : public VellHash {
 public:
  explicit IdentityHash(int buckets) : VellHash(buckets, 0, nullptr) {}
  // Key 19 hashes to 19 and so starts at bucket 19 % 10 = 9 in a table of ten. Key 0 would give
  // the hash that marks an unused bucket, so the tests use non-zero keys.
  int32_t hashKey(const void *key) override {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(key));
  }
};

// A table that never grows, so that it can be filled up.
class FixedHash : public VellHash {
 public:
  explicit FixedHash(int buckets) : VellHash(buckets, 0, nullptr) {}
  // Insertion grows a table through this virtual call; doing nothing here keeps the bucket count
  // at its first value however full the table gets.
  void rehash() override {}
};

// Compares addresses bucket by bucket instead of subtracting pointers, because the distance
// between buckets is the table's entrySize() and not sizeof(VellHashEntry). Returns -1 for an
// entry that is not in this table, such as null.
int bucketIndex(VellHash &table, const VellHashEntry *entry) {
  for (int i = 0; i < table.buckets(); ++i) {
    if (table.bucket(i) == entry) return i;
  }
  return -1;
}

int deletedBuckets(VellHash &table) {
  int deleted = 0;
  for (int i = 0; i < table.buckets(); ++i) {
    // The hash is left in place on removal, so a null key alone does not tell a deleted bucket
    // from an unused one.
    if (table.bucket(i)->hash != 0 && table.bucket(i)->key == nullptr) ++deleted;
  }
  return deleted;
}

TEST(VellHash, SizesOfTablesAndBuckets) {
  EXPECT_EQ(sizeof(VellHashEntry), 16u);
  EXPECT_EQ(sizeof(VellDictHashEntry), 24u);
  struct Case {
    int buckets, entrySize, wantBuckets, wantEntrySize;
  };
  // A bucket count of zero or less becomes 200. Entry sizes are raised to at least 16 and rounded
  // up to a multiple of 8, so 20 becomes 24 while 16 and 32 stay.
  const Case cases[] = {
      {0, 8, 200, 16}, {-5, 0, 200, 16}, {7, 16, 7, 16}, {10, 20, 10, 24}, {1, 32, 1, 32},
  };
  for (const Case &c : cases) {
    VellHash table(c.buckets, c.entrySize, nullptr);
    EXPECT_EQ(table.buckets(), c.wantBuckets) << c.buckets << " " << c.entrySize;
    EXPECT_EQ(table.entrySize(), c.wantEntrySize) << c.buckets << " " << c.entrySize;
    EXPECT_EQ(table.count(), 0);
    for (int i = 0; i < table.buckets(); ++i) {
      EXPECT_FALSE(VellHash::isLive(table.bucket(i)));
      EXPECT_EQ(table.bucket(i)->hash, 0);
    }
  }
  VellDictHash dict(0);
  EXPECT_EQ(dict.buckets(), 200);
  EXPECT_EQ(dict.entrySize(), 24);
  EXPECT_TRUE(dict.caseSensitive());
  EXPECT_EQ(dict.entryType(), &vellDictHashEntryType);
  VellHash described(0, 0, &vellHashEntryType);
  EXPECT_EQ(described.entryType(), &vellHashEntryType);
}

TEST(VellHash, TriplesBeforeTheInsertionThatReachesSeventyPercent) {
  // The addresses of the elements are the keys, not their contents. The vector is never resized,
  // so the addresses stay valid and distinct.
  std::vector<char> keys(200);
  VellHash table(0, 0, nullptr);
  // 70 percent of 200 is 140, so 139 keys is the most the table takes without growing.
  for (int i = 0; i < 139; ++i) ASSERT_NE(table.insert(&keys[i]), nullptr);
  EXPECT_EQ(table.buckets(), 200);
  EXPECT_EQ(table.count(), 139);

  // Entering a key that is already there reuses its bucket and counts nothing.
  VellHashEntry *again = table.insert(&keys[5]);
  EXPECT_EQ(again, table.find(&keys[5]));
  EXPECT_EQ(table.count(), 139);

  // The 140th key reaches the limit. The table goes from 200 to 600 buckets and the key is entered
  // there, which leaves 140 counted.
  table.insert(&keys[139]);
  EXPECT_EQ(table.buckets(), 600);
  EXPECT_EQ(table.count(), 140);
  for (int i = 0; i < 140; ++i) {
    VellHashEntry *entry = table.find(&keys[i]);
    ASSERT_TRUE(VellHash::isLive(entry)) << i;
    EXPECT_EQ(entry->key, &keys[i]);
  }
  EXPECT_FALSE(VellHash::isLive(table.find(&keys[150])));
}

TEST(VellHash, PointerHashFoldsTheAddressAndIsNeverZero) {
  struct Case {
    uintptr_t key;
    int32_t hash;
  };
  // The upper and lower 32 bits are combined by exclusive or: 3 and 4 give 7, while equal halves
  // give 0. A result of 0 is replaced by 1, since 0 would make the bucket look unused.
  const Case cases[] = {
      {0x12345678u, 0x12345678},
      {0x100000001u, 1},         // folds to 0
      {0xFFFFFFFFFFFFFFFFu, 1},  // folds to 0
      {0x0000000300000004u, 7},
      {0xABCD000000000000u, static_cast<int32_t>(0xABCD0000u)},
      {0, 1},
  };
  VellHash table(5, 0, nullptr);
  for (const Case &c : cases) EXPECT_EQ(table.hashKey(address(c.key)), c.hash) << c.key;

  // Keys whose hash has the top bit set start at the unsigned remainder.
  const void *high = address(0xABCD000000000000u);
  VellHashEntry *entry = table.insert(high);
  ASSERT_NE(entry, nullptr);
  // 0xABCD0000 is 2882338816 unsigned, and its remainder by 5 is 1. Taken as a signed number it is
  // negative and its remainder would be 0, a different bucket.
  EXPECT_EQ(bucketIndex(table, entry), static_cast<int>(0xABCD0000u % 5u));
  EXPECT_EQ(table.find(high), entry);
}

TEST(VellHash, NullKeysAreIgnored) {
  VellHash table(5, 0, nullptr);
  EXPECT_EQ(table.insert(nullptr), nullptr);
  EXPECT_EQ(table.find(nullptr), nullptr);
  EXPECT_EQ(table.remove(nullptr), nullptr);
  // insertAt is given the hash and the bucket directly, so it has to refuse a null key itself; the
  // bucket must stay unused.
  EXPECT_EQ(table.insertAt(3, nullptr, table.bucket(3)), nullptr);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.bucket(3)->hash, 0);

  VellDictHash dict(5);
  EXPECT_FALSE(dict.put(nullptr, 4));
  EXPECT_FALSE(dict.remove(nullptr));
  EXPECT_EQ(dict.valueOf(nullptr), -1);
  EXPECT_EQ(dict.count(), 0);
}

TEST(VellHash, DeletedBucketsKeepProbeSequencesAndAreReused) {
  // 9, 19, 29 and 39 all start in the last bucket; the sequence wraps to 0.
  IdentityHash table(10);
  for (uintptr_t key : {9, 19, 29, 39}) table.insert(address(key));
  EXPECT_EQ(bucketIndex(table, table.find(address(9))), 9);
  EXPECT_EQ(bucketIndex(table, table.find(address(19))), 0);
  EXPECT_EQ(bucketIndex(table, table.find(address(39))), 2);

  // Removal clears the key but keeps the hash 19. If bucket 0 became unused instead, lookups of 29
  // and 39, which pass through it, would stop there and miss them.
  VellHashEntry *removed = table.remove(address(19));
  EXPECT_EQ(bucketIndex(table, removed), 0);
  EXPECT_EQ(removed->hash, 19);
  EXPECT_EQ(removed->key, nullptr);
  EXPECT_EQ(table.count(), 3);
  // Removing again finds the deleted bucket and counts nothing.
  EXPECT_EQ(table.remove(address(19)), removed);
  EXPECT_EQ(table.count(), 3);

  // Lookups walk past the mark; an absent key gets the first deleted bucket.
  EXPECT_TRUE(VellHash::isLive(table.find(address(29))));
  EXPECT_TRUE(VellHash::isLive(table.find(address(39))));
  EXPECT_EQ(table.find(address(19)), removed);

  // A key entered again, or a new one, takes the deleted bucket.
  EXPECT_EQ(table.insert(address(19)), removed);
  EXPECT_EQ(table.count(), 4);
  table.remove(address(29));
  // 49 starts at bucket 9, finds 9 and 19 in buckets 9 and 0, and settles in bucket 1, which 29
  // has just left.
  EXPECT_EQ(bucketIndex(table, table.insert(address(49))), 1);
  EXPECT_EQ(deletedBuckets(table), 0);

  // Growth drops the deleted buckets and keeps every live key.
  table.remove(address(9));
  // Live keys go from three to six, below the limit of seven for ten buckets. The deleted bucket
  // does not count towards growth, or the insertion of 7 would already have triggered it.
  for (uintptr_t key : {5, 6, 7}) table.insert(address(key));
  EXPECT_EQ(table.buckets(), 10);
  EXPECT_EQ(deletedBuckets(table), 1);
  table.insert(address(8));
  EXPECT_EQ(table.buckets(), 30);
  EXPECT_EQ(table.count(), 7);
  EXPECT_EQ(deletedBuckets(table), 0);
  for (uintptr_t key : {19, 39, 49, 5, 6, 7, 8}) {
    EXPECT_TRUE(VellHash::isLive(table.find(address(key)))) << key;
  }
  EXPECT_FALSE(VellHash::isLive(table.find(address(9))));
  // With 30 buckets both 19 and 49 start at bucket 19. 19 is re-entered first, so 49 moves on to
  // 20.
  EXPECT_EQ(bucketIndex(table, table.find(address(49))), 20);
}

TEST(VellHash, FullTableUsesDeletedBucketOrReportsError) {
  FixedHash table(3);
  int keys[4] = {};
  for (int i = 0; i < 3; ++i) ASSERT_NE(table.insert(&keys[i]), nullptr);
  EXPECT_EQ(table.count(), 3);

  // The deleted bucket is now the one place left, and no unused bucket ends the probe sequence.
  // The search has to stop after one full round and fall back to the deleted bucket.
  VellHashEntry *removed = table.remove(&keys[1]);
  EXPECT_EQ(table.insert(&keys[3]), removed);
  EXPECT_EQ(table.count(), 3);

  // The statement runs in a child process. Reaching std::exit(0) would mean that insert returned
  // from a full table, and the expected exit code 1 would not match.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        int other = 0;
        table.insert(&other);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "^VELL: error: Could not find hash insertion point\\.\n$");
}

TEST(VellDictHash, GrowsAtTheFourthOfFiveKeysAndKeepsValues) {
  const char *keys[] = {"alpha", "beta", "gamma", "delta"};
  VellDictHash dict(5);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(dict.put(keys[i], i * 10));
  EXPECT_EQ(dict.buckets(), 5);
  // 70 percent of 5 is 3.5, so three keys fit and the fourth triples the table to 15.
  ASSERT_TRUE(dict.put(keys[3], 30));
  EXPECT_EQ(dict.buckets(), 15);
  EXPECT_EQ(dict.count(), 4);
  // The value lies behind the 16 bytes of the base entry, so growth has to carry over the whole
  // 24-byte entry and not just key and hash.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dict.valueOf(keys[i]), i * 10) << keys[i];
  EXPECT_EQ(dict.valueOf("epsilon"), -1);

  // Putting a present key replaces its value.
  dict.put("beta", 7);
  EXPECT_EQ(dict.valueOf("beta"), 7);
  EXPECT_EQ(dict.count(), 4);
}

TEST(VellDictHash, CaseFlagDecidesWhetherKeysDifferingInCaseAreOne) {
  struct Case {
    bool caseSensitive;
    int count, box, upper, lower;
  };
  // With case respected, "box" matches neither stored key and gives -1. With case ignored, the
  // second put overwrites the first, so all three spellings give 1.
  const Case cases[] = {{true, 2, 0, 1, -1}, {false, 1, 1, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caseSensitive ? "exact" : "ignoring case");
    VellDictHash dict(0);
    dict.setCaseSensitive(c.caseSensitive);
    // The hash ignores case under both settings, so the spellings share a start bucket and the key
    // comparison alone decides whether they are the same key.
    EXPECT_EQ(dict.hashKey("Box"), dict.hashKey("BOX"));
    dict.put("Box", 0);
    dict.put("BOX", 1);
    EXPECT_EQ(dict.count(), c.count);
    EXPECT_EQ(dict.valueOf("Box"), c.box);
    EXPECT_EQ(dict.valueOf("BOX"), c.upper);
    EXPECT_EQ(dict.valueOf("box"), c.lower);
  }
  VellDictHash dict(0);
  EXPECT_NE(dict.hashKey(""), 0);
}

// Schema names come in numbered series and permutations of one another;
// such keys must spread over the table rather than share a few hashes.
TEST(VellDictHash, NumberedAndPermutedNamesGetTheirOwnHashes) {
  VellDictHash dict(0);
  EXPECT_NE(dict.hashKey("Class_Entity_123"), dict.hashKey("Class_Entity_321"));
  EXPECT_NE(dict.hashKey("ab"), dict.hashKey("ba"));
  std::vector<std::string> names;
  for (int i = 0; i < 65536; ++i) names.push_back("Class_Entity_" + std::to_string(i));
  // Evenly spread 32-bit hashes of 65536 keys give about 65536 * 65536 / 2 / 2^32 = 0.5 colliding
  // pairs, so a margin of 16 is generous.
  std::set<int32_t> hashes;
  for (const std::string &name : names) {
    int32_t hash = dict.hashKey(name.c_str());
    EXPECT_NE(hash, 0);
    hashes.insert(hash);
  }
  // A 32-bit hash of 65536 keys collides a handful of times at most.
  EXPECT_GT(hashes.size(), names.size() - 16);
  // Starting from 200 buckets, this load passes through six growths: 48600 buckets reach their
  // limit at 34020 keys, and 145800 buckets hold the rest.
  for (int i = 0; i < static_cast<int>(names.size()); ++i) dict.put(names[i].c_str(), i);
  for (int i : {0, 1, 4095, 65535}) EXPECT_EQ(dict.valueOf(names[i].c_str()), i);
  EXPECT_EQ(dict.valueOf("Class_Entity_65536"), -1);
}

TEST(VellDictHash, RemovalKeepsValuesDense) {
  VellDictHash dict(0);
  const char *keys[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) dict.put(keys[i], i);
  // The pointer stays usable to the end because four keys in 200 buckets never cause growth, which
  // would move the entries.
  VellHashEntry *bucketOfC = dict.find("c");

  // Removing value 2 lowers the values above it by one, so "d" goes from 3 to 2 while "a" and "b"
  // keep 0 and 1. The next free value is then again equal to count().
  EXPECT_TRUE(dict.remove("c"));
  EXPECT_FALSE(dict.remove("c"));
  EXPECT_EQ(dict.count(), 3);
  EXPECT_EQ(dict.valueOf("a"), 0);
  EXPECT_EQ(dict.valueOf("b"), 1);
  EXPECT_EQ(dict.valueOf("c"), -1);
  EXPECT_EQ(dict.valueOf("d"), 2);

  // Entered again, the key goes back to the bucket it was removed from.
  dict.put("c", 3);
  EXPECT_EQ(dict.find("c"), bucketOfC);
  EXPECT_EQ(dict.valueOf("c"), 3);
  EXPECT_EQ(dict.count(), 4);
}

}  // namespace
