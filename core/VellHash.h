// Open-addressing hash tables with linear probing.
//
// A table is a flat array of fixed-size buckets.  Every bucket begins with a
// VellHashEntry: the key's hash (never 0 for a key) and the key pointer.  A
// bucket is empty when its hash is 0, deleted when its hash is set but its key
// is null, and live otherwise.  A table grows to three times its size before
// an insertion would make it 70 % full, so every probe sequence ends.
//
// Bucket pointers answered by the tables stay valid only until the next
// insertion, which may move every entry.
#pragma once

#include <cstdint>
#include <memory>

struct VellTypePtr;

// The head of every bucket.  With native 64-bit pointers it takes 16 bytes
// (hash, padding, key).
struct VellHashEntry {
  int32_t hash;
  const void *key;
};

// A bucket of VellDictHash: the head and the value kept for the key, 24 bytes
// with the tail padding.
struct VellDictHashEntry : VellHashEntry {
  int32_t value;
};

// A set of pointers, hashed and compared by address.  Derived tables replace
// hashKey() and sameKey() for other kinds of keys and may add fields after
// the head of each bucket (see `entrySize`).
class VellHash {
 public:
  // A table of `buckets` empty buckets (200 when 0 or less) of `entrySize`
  // bytes each, raised to at least sizeof(VellHashEntry) and rounded up to
  // keep the heads aligned.  `entryType` only describes the buckets; it is
  // kept, not used.
  VellHash(int buckets, int entrySize, VellTypePtr *entryType);

  VellHash(const VellHash &) = delete;
  VellHash &operator=(const VellHash &) = delete;

  // The key's hash; never 0, which marks an empty bucket.  Here the address
  // folded to 32 bits (1 for null and for a fold of 0).
  virtual int32_t hashKey(const void *key);
  // Triples the number of buckets and re-enters every live entry, in table
  // order, copying whole buckets; deleted buckets are dropped.  Reports error
  // 1028 and keeps the old table when memory runs out.
  virtual void rehash();
  // Whether a stored key and a probe key are the same key.  Here: same address.
  virtual bool sameKey(const void *storedKey, const void *key);
  // Frees the buckets, not what the keys point to.
  virtual ~VellHash();

  // The bucket for `key` under `hash` (a hash of 0 is taken as 1): the live
  // bucket holding the key, else the first deleted bucket on its probe
  // sequence, else the empty bucket that ends it.  With every bucket live and
  // none holding the key: error 1006 and null.
  VellHashEntry *findEntry(int32_t hash, const void *key);
  // findEntry(hashKey(key), key); null for a null key.  Use isLive() to tell
  // a hit from an insertion point.
  VellHashEntry *find(const void *key);
  // Enters the key (or finds it) and answers its bucket, for the caller to
  // fill any further fields.  A null key is ignored and answers null.
  VellHashEntry *insert(const void *key);
  // Stores `hash` and `key` in `entry`, a bucket that findEntry() answered
  // for them, growing the table first when it is close to full (and then
  // looking the bucket up again).  Answers the bucket the key is now in, or
  // null for a null key or entry.
  VellHashEntry *insertAt(int32_t hash, const void *key, VellHashEntry *entry);
  // Marks the key's bucket deleted when it is live (its hash stays, so probe
  // sequences through it still go on).  Answers the bucket found, as find().
  VellHashEntry *remove(const void *key);

  // Whether a bucket holds a key.
  static bool isLive(const VellHashEntry *entry) {
    return entry && entry->hash != 0 && entry->key != nullptr;
  }

  // Number of live buckets.
  int count() const { return count_; }
  int buckets() const { return buckets_; }
  int entrySize() const { return entrySize_; }
  VellTypePtr *entryType() const { return entryType_; }
  // Bucket `index` (0 <= index < buckets()), for walking the whole table.
  VellHashEntry *bucket(int index);

 private:
  std::unique_ptr<unsigned char[]> table_;
  int count_;
  int buckets_;
  int entrySize_;
  VellTypePtr *entryType_;
};

// A map from texts to ints, keyed by the texts' case-insensitive hash and
// compared exactly (the default) or ignoring case.  The texts are not copied:
// the caller keeps every stored text alive while it is in the table.
class VellDictHash : public VellHash {
 public:
  // `buckets` as for VellHash, buckets described as "VellDictHashEntry";
  // keys compared exactly.
  explicit VellDictHash(int buckets);
  ~VellDictHash() override;

  // A well-mixed hash of the text folded to lower case, so the same in both
  // case modes (never 0).  It is never stored or shown.
  int32_t hashKey(const void *key) override;
  // strcmp equality when case-sensitive, compareNoCase equality otherwise.
  bool sameKey(const void *storedKey, const void *key) override;

  // Enters the text (or finds it) and sets its value.  False, changing
  // nothing, for a null text.
  bool put(const char *text, int value);
  // Removes the text when present and lowers by one every value above its
  // value, so that values that are dense list indexes stay dense.  False when
  // the text was not present.
  bool remove(const char *text);
  // The text's value, or -1 when it is absent or null.
  int valueOf(const char *text);

  bool caseSensitive() const { return caseSensitive_; }
  // Takes effect for later lookups; the keys are not re-entered.
  void setCaseSensitive(bool flag) { caseSensitive_ = flag; }

 private:
  bool caseSensitive_;
};
