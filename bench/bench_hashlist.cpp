// Benchmarks of TLumoHashList: Add, Find hit and Find miss with StrHash and LumoHash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hashlist/HashList.h"

namespace {

using lumo::TLumoHashList;

/// Keys shaped like the dictionaries' composed keys: text, tab, code page, tab, qualifier.
std::vector<std::string> MakeKeys(int ACount, const char* APrefix) {
  std::vector<std::string> keys;
  keys.reserve(ACount);
  for (int i = 0; i < ACount; ++i)
    keys.push_back(std::string(APrefix) + " caption " + std::to_string(i * 7919) + "\t1252\t" +
                   std::to_string(i % 10));
  return keys;
}

/// Smallest prime not below ACount, as the dictionaries size their tables.
int MinPrime(int ACount) {
  auto prime = [](int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d)
      if (n % d == 0) return false;
    return true;
  };
  int n = ACount < 2 ? 2 : ACount;
  while (!prime(n)) ++n;
  return n;
}

lumo::THashFunc HashOf(int64_t AIndex) { return AIndex == 0 ? &lumo::StrHash : &lumo::LumoHash; }

void SetLabel(benchmark::State& AState) {
  AState.SetLabel(AState.range(1) == 0 ? "StrHash" : "LumoHash");
}

void BM_Add(benchmark::State& AState) {
  const int n = static_cast<int>(AState.range(0));
  const auto keys = MakeKeys(n, "Open");
  const auto hash = HashOf(AState.range(1));
  for (auto _ : AState) {
    TLumoHashList list(MinPrime(n), &lumo::StrCompare, hash);
    for (const auto& k : keys) list.Add(k, nullptr);
    benchmark::DoNotOptimize(list.Count());
    // Tearing the table down is not part of what Add costs.
    AState.PauseTiming();
    list.Clear();
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  SetLabel(AState);
}

void BM_Find(benchmark::State& AState, bool AHit) {
  const int n = static_cast<int>(AState.range(0));
  const auto keys = MakeKeys(n, "Open");
  const auto probes = AHit ? keys : MakeKeys(n, "Close");
  TLumoHashList list(MinPrime(n), &lumo::StrCompare, HashOf(AState.range(1)));
  for (const auto& k : keys) list.Add(k, nullptr);
  for (auto _ : AState) {
    int found = 0;
    void* data = nullptr;
    for (const auto& k : probes) found += list.Find(k, data);
    benchmark::DoNotOptimize(found);
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  SetLabel(AState);
}

void BM_FindHit(benchmark::State& AState) { BM_Find(AState, true); }
void BM_FindMiss(benchmark::State& AState) { BM_Find(AState, false); }

void Sizes(benchmark::internal::Benchmark* ABench) {
  for (int64_t hash : {0, 1})
    for (int64_t n : {1000, 100000, 1000000}) ABench->Args({n, hash});
  ABench->ArgNames({"keys", "hash"})->Unit(benchmark::kMicrosecond);
}

/// Removing every key of a table that records its keys, in insertion order, in reverse order
/// and in a scattered order: the record list must keep up without rescanning itself. Order 3
/// is order 0 without recording: the cost of the table alone.
void BM_RemoveRecorded(benchmark::State& AState) {
  const int n = static_cast<int>(AState.range(0));
  const auto keys = MakeKeys(n, "Open");
  std::vector<size_t> order(static_cast<size_t>(n));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (AState.range(1) == 1) std::reverse(order.begin(), order.end());
  if (AState.range(1) == 2)
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[(i * 7919) % i]);
  for (auto _ : AState) {
    AState.PauseTiming();
    TLumoHashList list(MinPrime(n));
    list.SetRecordItems(AState.range(1) != 3);
    for (const auto& k : keys) list.Add(k, nullptr);
    AState.ResumeTiming();
    for (size_t i : order) list.Remove(keys[i]);
    benchmark::DoNotOptimize(list.Count());
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  static const char* const Labels[] = {"in order", "reversed", "scattered", "not recorded"};
  AState.SetLabel(Labels[AState.range(1)]);
}

}  // namespace

BENCHMARK(BM_RemoveRecorded)
    ->ArgsProduct({{1000, 10000, 40000}, {0, 1, 2, 3}})
    ->ArgNames({"keys", "order"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Apply(Sizes);
BENCHMARK(BM_FindHit)->Apply(Sizes);
BENCHMARK(BM_FindMiss)->Apply(Sizes);

BENCHMARK_MAIN();
