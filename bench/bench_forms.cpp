// Benchmark of reading a form file of N objects (labels with a name and a caption), from the
// binary form and from the text form. Each object costs one class lookup, one name check among
// its siblings, one insertion into its owner and one read of its properties.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

namespace {

std::string FormText(int ACount) {
  std::string text = "object Form1: TForm\n  Caption = 'Form'\n";
  for (int i = 0; i < ACount; ++i)
    text += "  object Label" + std::to_string(i) + ": TLabel\n    Left = 8\n    Caption = 'Text " +
            std::to_string(i) + "'\n  end\n";
  return text + "end\n";
}

void ReadForm(benchmark::State& state, bool AText) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = FormText(count);
  const std::string data = AText ? text : vcl::ObjectTextToBinary(text);
  for (auto _ : state) {
    vcl::TMemoryStream stream;
    stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    stream.SetPosition(0);
    vcl::TComponent* form = nullptr;
    if (AText) {
      vcl::TMemoryStream binary;
      vcl::ObjectTextToBinary(&stream, &binary);
      binary.SetPosition(0);
      form = vcl::ReadComponent(&binary, nullptr);
    } else {
      form = vcl::ReadComponent(&stream, nullptr);
    }
    state.PauseTiming();
    if (form->ComponentCount() != count) state.SkipWithError("form not read whole");
    delete form;
    state.ResumeTiming();
  }
  bench::PerObject(state, "per_object", count);
}

void BM_ReadBinaryForm(benchmark::State& state) { ReadForm(state, false); }
void BM_ReadTextForm(benchmark::State& state) { ReadForm(state, true); }

/// Freeing a form of N owned labels on a panel it owns (the panel, created first, is freed
/// last: each label leaves the panel's children first).
void BM_FreeForm(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto* form = new vcl::TForm(nullptr);
    auto* panel = new vcl::TPanel(form);
    panel->SetParent(form);
    for (int i = 0; i < count; ++i) {
      auto* label = new vcl::TLabel(form);
      label->SetParent(panel);
    }
    state.ResumeTiming();
    delete form;
  }
  bench::PerObject(state, "per_object", count);
}

// A warm-up for every size: the first read of a large form runs on memory the process never
// touched before (page faults, a growing heap), which a short run at 100 000 objects would
// measure alone while the smaller sizes average it away over hundreds of reads.
BENCHMARK(BM_ReadBinaryForm)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextForm)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeForm)
    ->ArgName("objects")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
