// Speed of the core building blocks that every design load and lookup goes
// through: hash tables, name hashing and the design storage pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/VellHash.h"
#include "core/VellNames.h"
#include "core/VellStorage.h"

namespace {

// Names of the kind a schema holds: words of letters and underscores of
// varied length, from a fixed seed.
std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  out.reserve(n);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  while (static_cast<int>(out.size()) < n) {
    std::string name;
    size_t length = 6 + (next() >> 16) % 20;
    for (size_t i = 0; i < length; ++i) name += alphabet[(next() >> 16) % (sizeof alphabet - 1)];
    out.push_back(name);
  }
  return out;
}

// Lookup must stay O(1) on average whatever the table size.
void BM_DictHashLookup(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> keys = names(n);
  VellDictHash hash(0);
  for (int i = 0; i < n; ++i) hash.put(keys[i].c_str(), i);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash.valueOf(keys[i].c_str()));
    if (++i == n) i = 0;
  }
}
BENCHMARK(BM_DictHashLookup)->Range(64, 1 << 16);

// Numbered names ("Class_Entity_123") are permutations of one another's
// characters: a lookup among 65k of them must cost about what it costs
// among 64.
void BM_DictHashLookupNumbered(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> keys;
  keys.reserve(n);
  for (int i = 0; i < n; ++i) keys.push_back("Class_Entity_" + std::to_string(i));
  VellDictHash hash(0);
  for (int i = 0; i < n; ++i) hash.put(keys[i].c_str(), i);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash.valueOf(keys[i].c_str()));
    if (++i == n) i = 0;
  }
}
BENCHMARK(BM_DictHashLookupNumbered)->Range(64, 1 << 16);

// Growth by three keeps rehashing rare: inserting n keys is amortised O(1).
void BM_PointerHashInsert(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> objects(n);
  for (auto _ : state) {
    VellHash hash(0, 0, nullptr);
    for (int i = 0; i < n; ++i) hash.insert(&objects[i]);
    benchmark::DoNotOptimize(hash.count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PointerHashInsert)->Range(256, 1 << 16);

void BM_HashNoCase(benchmark::State &state) {
  const char *name = "Class_Entity_Reference_Attribute";
  for (auto _ : state) benchmark::DoNotOptimize(hashNoCase(name));
}
BENCHMARK(BM_HashNoCase);

// Loading a design of many thousand objects makes few heap allocations: the
// storage carves objects and strings from large blocks.
void BM_StorageAllocate(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VellStorage storage(nullptr, 512, 1024);
    for (int i = 0; i < n; ++i) {
      benchmark::DoNotOptimize(storage.allocateObject(40));
      benchmark::DoNotOptimize(storage.allocateString(16));
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StorageAllocate)->Range(1024, 1 << 16);

}  // namespace

BENCHMARK_MAIN();
