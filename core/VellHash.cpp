/*
 * Keeps each table as one zeroed byte array and resolves keys by linear probing, with findEntry()
 * as the search that lookup, insertion, removal and growth share. insert() hashes the key, lets
 * findEntry() pick a bucket and hands both to insertAt(), which may grow the table and search
 * again. Removal clears only the key, so probes still pass through the bucket. VellDictHash
 * supplies its own hash and comparison for texts and keeps an int behind the head of each bucket.
 */
#include "core/VellHash.h"

#include <climits>
#include <cstring>
#include <new>

#include "core/VellInterface.h"
#include "core/VellNames.h"
#include "core/VellValueTypes.h"

namespace {

constexpr int kDefaultBuckets = 200;
constexpr int kGrowth = 3;
constexpr double kLoadLimit = 0.7;

// The heads are read in place, so every bucket must start on a pointer
// boundary.
int bucketBytes(int requested) {
  const int minimum = static_cast<int>(sizeof(VellHashEntry));
  const int align = static_cast<int>(alignof(VellHashEntry));
  // The largest multiple of the alignment that fits an int; capping there keeps the rounding below
  // from overflowing. With a 16-byte head aligned to 8, a request of 4 gives 16 and one of 20
  // gives (20 + 7) / 8 * 8 = 24.
  const int largest = INT_MAX / align * align;
  const int bytes = requested < minimum ? minimum : requested;
  return bytes > largest ? largest : (bytes + align - 1) / align * align;
}

// A zeroed table of `buckets` buckets, or null when it cannot be had.
std::unique_ptr<unsigned char[]> makeTable(int buckets, int entrySize) {
  const size_t bytes = static_cast<size_t>(buckets) * static_cast<size_t>(entrySize);
  // The trailing parentheses zero the bytes, and a zero hash is what makes a bucket empty.
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[bytes]());
}

}  // namespace

VellHash::VellHash(int buckets, int entrySize, VellTypePtr *entryType)
    : count_(0),
      buckets_(buckets > 0 ? buckets : kDefaultBuckets),
      entrySize_(bucketBytes(entrySize)),
      entryType_(entryType) {
  table_ = makeTable(buckets_, entrySize_);
  if (!table_) {
    VELL.error(1028);
    // With no buckets findEntry() answers null at once, so lookups miss and insertions answer null
    // instead of touching a missing table.
    buckets_ = 0;
  }
}

VellHash::~VellHash() = default;

int32_t VellHash::hashKey(const void *key) {
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
  const auto folded = static_cast<uint32_t>(address ^ (address >> 32));
  return folded == 0 ? 1 : static_cast<int32_t>(folded);
}

bool VellHash::sameKey(const void *storedKey, const void *key) { return storedKey == key; }

VellHashEntry *VellHash::bucket(int index) {
  if (index < 0 || index >= buckets_) return nullptr;
  return reinterpret_cast<VellHashEntry *>(table_.get() + static_cast<size_t>(index) * entrySize_);
}

VellHashEntry *VellHash::findEntry(int32_t hash, const void *key) {
  if (hash == 0) hash = 1;
  if (buckets_ <= 0) return nullptr;
  VellHashEntry *firstDeleted = nullptr;
  // Taken unsigned because a stored hash may be negative, and a signed remainder would then give a
  // negative index.
  uint32_t at = static_cast<uint32_t>(hash) % static_cast<uint32_t>(buckets_);
  // Deleted buckets are not in count_, so a table may have no empty bucket left; the bound ends
  // the search after one full round.
  for (int looked = 0; looked < buckets_; ++looked) {
    VellHashEntry *entry = bucket(static_cast<int>(at));
    if (entry->hash == 0) return firstDeleted ? firstDeleted : entry;
    if (entry->key == nullptr) {
      // Only remembered, not answered yet: the key itself may still live further along the
      // sequence.
      if (!firstDeleted) firstDeleted = entry;
    } else if (entry->hash == hash && sameKey(entry->key, key)) {
      return entry;
    }
    at = at + 1 == static_cast<uint32_t>(buckets_) ? 0 : at + 1;
  }
  if (firstDeleted) return firstDeleted;
  VELL.error(1006);
  return nullptr;
}

VellHashEntry *VellHash::find(const void *key) {
  if (!key) return nullptr;
  return findEntry(hashKey(key), key);
}

VellHashEntry *VellHash::insert(const void *key) {
  if (!key) return nullptr;
  const int32_t hash = hashKey(key);
  return insertAt(hash, key, findEntry(hash, key));
}

VellHashEntry *VellHash::insertAt(int32_t hash, const void *key, VellHashEntry *entry) {
  if (!key) return nullptr;
  if (hash == 0) hash = 1;
  // With 200 buckets the limit is 140, so an insertion that finds 139 live keys grows the table to
  // 600 first. The old bucket pointer dies with the old array, hence the second search.
  if (static_cast<double>(buckets_) * kLoadLimit <= static_cast<double>(count_) + 1) {
    rehash();
    entry = findEntry(hash, key);
  }
  if (!entry) return nullptr;
  if (!isLive(entry)) ++count_;
  entry->hash = hash;
  // Also replaces the pointer of a key that was already there, so for texts it is the newest
  // pointer that must stay alive. Fields behind the head are left as they were.
  entry->key = key;
  return entry;
}

VellHashEntry *VellHash::remove(const void *key) {
  VellHashEntry *entry = find(key);
  if (isLive(entry)) {
    entry->key = nullptr;
    --count_;
  }
  return entry;
}

void VellHash::rehash() {
  const long long grown = static_cast<long long>(buckets_) * kGrowth;
  const int newBuckets = grown > INT_MAX ? INT_MAX : static_cast<int>(grown);
  // True for a table of no buckets and for one already at INT_MAX; neither can grow.
  if (newBuckets <= buckets_) return;
  std::unique_ptr<unsigned char[]> fresh = makeTable(newBuckets, entrySize_);
  if (!fresh) {
    VELL.error(1028);
    return;
  }
  std::unique_ptr<unsigned char[]> old = std::move(table_);
  const int oldBuckets = buckets_;
  // The members are switched before the loop because findEntry() probes through them.
  table_ = std::move(fresh);
  buckets_ = newBuckets;
  count_ = 0;
  for (int i = 0; i < oldBuckets; ++i) {
    const auto *entry =
        reinterpret_cast<const VellHashEntry *>(old.get() + static_cast<size_t>(i) * entrySize_);
    if (!isLive(entry)) continue;
    // Uses the stored hash again: 450 sat at or after bucket 50 of 200 and now starts at bucket
    // 450 of 600.
    VellHashEntry *slot = findEntry(entry->hash, entry->key);
    if (!slot) continue;
    std::memcpy(slot, entry, static_cast<size_t>(entrySize_));
    ++count_;
  }
}

VellDictHash::VellDictHash(int buckets)
    : VellHash(buckets, static_cast<int>(sizeof(VellDictHashEntry)), &vellDictHashEntryType),
      caseSensitive_(true) {}

VellDictHash::~VellDictHash() = default;

int32_t VellDictHash::hashKey(const void *key) {
  // Schema names are often permutations or numbered series of one another
  // ("Class_Entity_123"), which a sum of characters piles into a few runs of
  // buckets; the hash lives only in memory, so it can mix every byte.  It
  // folds case so that turning case sensitivity on or off keeps the keys
  // where they are.
  uint32_t hash = 2166136261u;
  for (const unsigned char *p = static_cast<const unsigned char *>(key); *p; ++p) {
    const unsigned char c = *p;
    hash ^= (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    hash *= 16777619u;
  }
  // The bucket comes from a remainder, so these steps carry the influence of the high bits down
  // into the low ones.
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash == 0 ? 1 : static_cast<int32_t>(hash);
}

bool VellDictHash::sameKey(const void *storedKey, const void *key) {
  const auto *stored = static_cast<const char *>(storedKey);
  const auto *text = static_cast<const char *>(key);
  return caseSensitive_ ? std::strcmp(stored, text) == 0 : compareNoCase(stored, text) == 0;
}

bool VellDictHash::put(const char *text, int value) {
  VellHashEntry *entry = insert(text);
  if (!entry) return false;
  static_cast<VellDictHashEntry *>(entry)->value = value;
  return true;
}

bool VellDictHash::remove(const char *text) {
  VellHashEntry *entry = find(text);
  if (!isLive(entry)) return false;
  const int removed = static_cast<VellDictHashEntry *>(entry)->value;
  VellHash::remove(text);
  // Walks the whole table, so the cost follows the bucket count. Removing the text with value 1
  // from values 0, 1, 2, 3 leaves 0, 1, 2.
  for (int i = 0; i < buckets(); ++i) {
    auto *other = static_cast<VellDictHashEntry *>(bucket(i));
    if (isLive(other) && other->value > removed) --other->value;
  }
  return true;
}

int VellDictHash::valueOf(const char *text) {
  VellHashEntry *entry = find(text);
  return isLive(entry) ? static_cast<VellDictHashEntry *>(entry)->value : -1;
}
