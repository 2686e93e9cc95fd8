// Benchmark of switching languages from the original texts: a form of N labels, each with a
// caption and a hint, translated from English the first time (without and with
// KeepOriginals), then switched back and forth between German and French with KeepOriginals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "dictionary/LumoMultiFileDD.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/LumoMultiReplace.h"

namespace {

constexpr int kTexts = 10000;

std::string Caption(int AIndex) { return "Caption " + std::to_string(AIndex); }
std::string Hint(int AIndex) { return "Hint number " + std::to_string(AIndex); }

/// The dictionary file (German and French for every text), written once per process.
std::string DictionaryFile() {
  return bench::WrittenOnce("switch.ltc", [](std::ostream& AOut) {
    AOut << "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n";
    for (int i = 0; i < kTexts; ++i) {
      AOut << '"' << Caption(i) << "\",\"1031\",,\"Beschriftung " << i << "\",\r\n";
      AOut << '"' << Caption(i) << "\",\"1036\",,\"Libelle " << i << "\",\r\n";
      AOut << '"' << Hint(i) << "\",\"1031\",,\"Hinweis Nummer " << i << "\",\r\n";
      AOut << '"' << Hint(i) << "\",\"1036\",,\"Bulle numero " << i << "\",\r\n";
    }
  });
}

/// A form of ACount labels owned in address order (the done list's cheap order), the
/// dictionary built.
struct TBenchForm {
  explicit TBenchForm(int ACount) {
    FDD.SetFileName(DictionaryFile());
    FDD.GetDisplayValue("", "", "");  // builds the table outside the measurement
    for (int i = 0; i < ACount; ++i) {
      auto* label = new vcl::TLabel(nullptr);
      label->SetParent(&FForm);
      FLabels.push_back(label);
    }
    std::sort(FLabels.begin(), FLabels.end());
    for (vcl::TLabel* label : FLabels) FForm.InsertComponent(label);
    Reset();
  }
  /// Back to English, nothing remembered.
  void Reset() {
    for (std::size_t i = 0; i < FLabels.size(); ++i) {
      lumo::LumoOriginals->Forget(FLabels[i]);
      FLabels[i]->SetCaption(Caption(static_cast<int>(i % kTexts)));
      FLabels[i]->SetHint(Hint(static_cast<int>(i % kTexts)));
    }
  }
  void Translate(const char* ACodePage, bool AKeep) {
    FDD.ReplaceComLanguage(&FForm, ACodePage, "", nullptr, true, true, true, false, AKeep);
  }

  lumo::TLumoMultiFileDD FDD{nullptr};
  vcl::TForm FForm{nullptr};
  std::vector<vcl::TLabel*> FLabels;
};

/// The first translation, texts looked up as they read; with AKeepOriginals every text's
/// original is remembered as well.
void BM_FirstTranslation(benchmark::State& state, bool AKeepOriginals) {
  const int count = static_cast<int>(state.range(0));
  TBenchForm form(count);
  for (auto _ : state) {
    state.PauseTiming();
    form.Reset();
    state.ResumeTiming();
    form.Translate("1031", AKeepOriginals);
  }
  if (AKeepOriginals) {
    if (lumo::LumoOriginals->TextCount() != 2 * static_cast<std::size_t>(count))
      state.SkipWithError("originals not kept");
  } else if (form.FLabels.back()->Caption().rfind("Beschriftung", 0) != 0) {
    state.SkipWithError("form not translated");
  }
  bench::PerObject(state, "per_component", count);
}

/// One switch between German and French, from the originals.
void BM_SwitchLanguage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TBenchForm form(count);
  form.Translate("1031", true);
  bool french = true;
  for (auto _ : state) {
    form.Translate(french ? "1036" : "1031", true);
    french = !french;
  }
  const std::string expected = french ? "Beschriftung" : "Libelle";
  if (form.FLabels.back()->Caption().rfind(expected, 0) != 0)
    state.SkipWithError("form not switched");
  form.Reset();
  bench::PerObject(state, "per_component", count);
}

void Sizes(benchmark::internal::Benchmark* ABenchmark) {
  ABenchmark->ArgName("components")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_FirstTranslation, looked_up, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FirstTranslation, keeping_originals, true)->Apply(Sizes);
BENCHMARK(BM_SwitchLanguage)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
