// Screen watcher: what an activation of an already translated form costs, against the number
// of forms the watcher has translated (an activation also includes the screen's own check that
// the form is one of its forms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "components/LumoMultiScreen.h"
#include "platform/controls/Forms.h"

namespace {

void BM_ActivateTranslatedForm(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<vcl::TForm>> forms;
  lumo::TLumoMultiScreenEye eye(nullptr);  // its default option names no dictionary
  for (size_t i = 0; i < count; ++i) {
    forms.push_back(std::make_unique<vcl::TForm>(nullptr));
    eye.Replace(forms.back().get());
  }
  eye.HookScreenEvent();
  size_t next = 0;
  for (auto _ : state) {
    forms[next]->SetFocus();
    next = (next + 7919) % count;
  }
  eye.UnHookScreenEvent();
  vcl::Screen->SetActiveCustomForm(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ActivateTranslatedForm)->Arg(100)->Arg(1000)->Arg(10000);

// The watcher's own part of an activation: the search of its list of translated forms.
void BM_ReplaceTranslatedForm(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::unique_ptr<vcl::TForm>> forms;
  lumo::TLumoMultiScreenEye eye(nullptr);
  for (size_t i = 0; i < count; ++i) {
    forms.push_back(std::make_unique<vcl::TForm>(nullptr));
    eye.Replace(forms.back().get());
  }
  size_t next = 0;
  for (auto _ : state) {
    eye.Replace(forms[next].get());
    next = (next + 7919) % count;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReplaceTranslatedForm)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
