// Benchmark of string lists at three sizes: adding to a sorted list, and the done list's pair of
// a binary search and an insertion at the position it returned, in ascending, descending and
// random order of the added strings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/classes/Lists.h"

namespace {

enum TOrder { kAscending, kDescending, kRandom };

/// ACount distinct strings of one length (so that text order is number order), in AOrder.
std::vector<std::string> Keys(int ACount, int AOrder) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(ACount));
  for (int i = 0; i < ACount; ++i) keys.push_back(std::to_string(100000000 + i * 7));
  if (AOrder == kDescending) std::reverse(keys.begin(), keys.end());
  if (AOrder == kRandom) std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  return keys;
}

void BM_SortedAdd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto keys = Keys(count, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    vcl::TStringList list;
    list.SetSorted(true);
    for (const auto& k : keys) list.Add(k);
    if (list.Count() != count) state.SkipWithError("strings lost");
  }
  bench::PerObject(state, "per_string", count);
}

void BM_FindInsert(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto keys = Keys(count, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    vcl::TStringList list;
    for (const auto& k : keys) {
      int position;
      if (!list.Find(k, position)) list.Insert(position, k);
    }
    if (list.Count() != count) state.SkipWithError("strings lost");
  }
  bench::PerObject(state, "per_string", count);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"strings", "order"});
  for (int order : {kAscending, kDescending, kRandom})
    for (int n : {1000, 10000, 100000}) b->Args({n, order});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SortedAdd)->Apply(Sizes);
BENCHMARK(BM_FindInsert)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
