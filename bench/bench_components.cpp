// Benchmark of component ownership at three sizes: creating N named components under one
// owner (each insertion tells the owner's tree; each name is checked among the siblings),
// finding each by name, and freeing the owner.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/classes/Component.h"
#include "platform/controls/StdCtrls.h"

namespace {

// Times three stages of an owner's life, each for the component count in state.range(0), which
// PerObject also receives to bring an iteration down to one component. Names are built before the
// timed loops, so string building is not measured; they are distinct, "Component0" to
// "Component999" for 1000.
std::vector<std::string> Names(int ACount) {
  std::vector<std::string> names;
  for (int i = 0; i < ACount; ++i) names.push_back("Component" + std::to_string(i));
  return names;
}

void BM_CreateNamed(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto names = Names(count);
  for (auto _ : state) {
    auto* owner = new vcl::TComponent(nullptr);
    for (const auto& name : names) (new vcl::TButton(owner))->SetName(name);
    // Teardown stays outside the measured time, yet must happen in each iteration, or owners would
    // pile up.
    state.PauseTiming();
    delete owner;
    state.ResumeTiming();
  }
  // An iteration of 2 ms with 1000 components is reported as 2 us.
  bench::PerObject(state, "per_component", count);
}

void BM_FindComponent(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto names = Names(count);
  vcl::TComponent owner(nullptr);
  for (const auto& name : names) (new vcl::TComponent(&owner))->SetName(name);
  // One iteration looks up every name once, so it stands for count searches.
  for (auto _ : state)
    for (const auto& name : names) benchmark::DoNotOptimize(owner.FindComponent(name));
  bench::PerObject(state, "per_component", count);
}

void BM_FreeOwner(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto* owner = new vcl::TComponent(nullptr);
    // These buttons stay unnamed, as only their release is timed.
    for (int i = 0; i < count; ++i) new vcl::TButton(owner);
    state.ResumeTiming();
    delete owner;
  }
  bench::PerObject(state, "per_component", count);
}

// Across the tenfold steps, per_component stays level if the cost is linear and grows about
// tenfold if it is quadratic.
BENCHMARK(BM_CreateNamed)
    ->ArgName("components")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindComponent)
    ->ArgName("components")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeOwner)
    ->ArgName("components")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
