// Benchmark of the replacement walk: a form of N labels, one text each, translated with a
// dictionary file of 100 000 entries. The second argument orders the form's components by
// address, ascending (0), descending (1) or at random (2): the done list is ordered by address,
// so the walk order decides where each new entry is inserted (at the end, at the front, or
// anywhere). A second benchmark translates one tree view of N nodes on one level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "dictionary/LumoMultiFileDD.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TreeView.h"
#include "replace/LumoMultiReplace.h"

namespace {

constexpr int kEntries = 100000;

std::string Text(int AIndex) { return "Text " + std::to_string(AIndex); }

/// The dictionary file, written once per process.
std::string DictionaryFile() {
  return bench::WrittenOnce("replace.ltc", [](std::ostream& AOut) {
    AOut << "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n";
    for (int i = 0; i < kEntries; ++i)
      AOut << '"' << Text(i) << "\",\"1031\",,\"Texte " << i << "\",\r\n";
  });
}

void BM_TranslateForm(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  lumo::TLumoMultiFileDD dd(nullptr);
  dd.SetFileName(DictionaryFile());
  dd.GetDisplayValue("", "", "");  // builds the table outside the measurement

  vcl::TForm form(nullptr);
  std::vector<vcl::TLabel*> labels;
  labels.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto* label = new vcl::TLabel(nullptr);
    label->SetParent(&form);
    labels.push_back(label);
  }
  // The form owns the labels in address order: the owned walk visits them in that order.
  std::sort(labels.begin(), labels.end());
  if (state.range(1) == 1) std::reverse(labels.begin(), labels.end());
  if (state.range(1) == 2) std::shuffle(labels.begin(), labels.end(), std::mt19937(42));
  for (vcl::TLabel* label : labels) form.InsertComponent(label);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < count; ++i) labels[static_cast<size_t>(i)]->SetCaption(Text(i));
    state.ResumeTiming();
    dd.ReplaceComLanguage(&form, "1031", "", nullptr, true, true, true, false);
  }
  if (labels.back()->Caption() != "Texte " + std::to_string(count - 1))
    state.SkipWithError("form not translated");
  bench::PerObject(state, "per_component", count);
}
BENCHMARK(BM_TranslateForm)
    ->ArgNames({"components", "order"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

void BM_TranslateTreeView(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  lumo::TLumoMultiFileDD dd(nullptr);
  dd.SetFileName(DictionaryFile());
  dd.GetDisplayValue("", "", "");

  vcl::TForm form(nullptr);
  auto* tree = new vcl::TTreeView(&form);
  tree->SetParent(&form);
  for (int i = 0; i < count; ++i) tree->Items()->Add(nullptr, std::string());
  for (auto _ : state) {
    state.PauseTiming();
    // A new text for every node; the first node is inserted again so that the tree's
    // numbering is built anew inside the measurement, as after any change of the tree.
    delete tree->Items()->GetFirstNode();
    tree->Items()->AddFirst(nullptr, std::string());
    for (int i = 0; i < count; ++i) tree->Items()->Item(i)->SetText(Text(i));
    delete tree->Items()->GetFirstNode();
    tree->Items()->AddFirst(nullptr, Text(0));
    state.ResumeTiming();
    dd.ReplaceComLanguage(&form, "1031", "", nullptr, true, true, true, false);
  }
  if (tree->Items()->Item(count - 1)->Text() != "Texte " + std::to_string(count - 1))
    state.SkipWithError("tree not translated");
  bench::PerObject(state, "per_node", count);
}
BENCHMARK(BM_TranslateTreeView)
    ->ArgName("nodes")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
