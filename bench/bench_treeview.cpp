// Benchmark of tree nodes at three sizes: the position of every node among its siblings on one
// flat level, the numbering of the whole tree after a change, and clearing the tree.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchSupport.h"
#include "platform/controls/TreeView.h"

namespace {

// Adds to whatever the tree already holds, so callers that need exactly ACount nodes must start
// with an empty tree.
void Fill(vcl::TTreeView& ATree, int ACount) {
  for (int i = 0; i < ACount; ++i) ATree.Items()->Add(nullptr, "Node " + std::to_string(i));
}

void BM_NodeIndex(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  vcl::TTreeView tree(nullptr);
  Fill(tree, count);
  // One iteration walks the whole level and asks each node for its index, hence the figure per
  // node.
  for (auto _ : state)
    for (vcl::TTreeNode* n = tree.Items()->GetFirstNode(); n; n = n->GetNextSibling())
      benchmark::DoNotOptimize(n->Index());
  bench::PerObject(state, "per_node", count);
}

void BM_Numbering(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  vcl::TTreeView tree(nullptr);
  Fill(tree, count);
  for (auto _ : state) {
    state.PauseTiming();
    // The untimed addition changes the tree, so that the AbsoluteIndex call below is measured
    // after a change.
    tree.Items()->Add(nullptr, "last");
    state.ResumeTiming();
    benchmark::DoNotOptimize(tree.Items()->Item(count / 2)->AbsoluteIndex());
    state.PauseTiming();
    // The added node has index count, after the nodes 0 to count - 1. Deleting it brings the tree
    // back to its size for the next iteration.
    delete tree.Items()->Item(count);
    state.ResumeTiming();
  }
  bench::PerObject(state, "per_node", count);
}

void BM_ClearTree(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  vcl::TTreeView tree(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    // Clear has emptied the tree in the previous iteration, so each one clears exactly count
    // nodes.
    Fill(tree, count);
    state.ResumeTiming();
    tree.Items()->Clear();
  }
  bench::PerObject(state, "per_node", count);
}

BENCHMARK(BM_NodeIndex)
    ->ArgName("nodes")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Numbering)
    ->ArgName("nodes")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearTree)
    ->ArgName("nodes")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
