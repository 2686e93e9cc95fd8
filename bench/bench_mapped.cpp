// Benchmarks of the compiled, memory-mapped dictionary: compiling, opening, lookups (hit,
// miss, with and without the copy), and the memory floor the lookups are judged against.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/LumoMultiMappedDD.h"
#include "reader/LumoCompiledDD.h"

namespace {

using vcl::String;
namespace fs = std::filesystem;

/// N messages with keys and translations of varied length, as an application has them.
struct TCatalogue {
  // The two vectors run in parallel: index i in both is one message, and TCatalogueSource reads
  // them with a single position.
  std::vector<String> FKeys, FValues;
  String FPath;

  // Builds the strings and the file name only. The file itself appears when CatalogueOf compiles
  // the catalogue.
  explicit TCatalogue(int ACount) {
    static const char* const words[] = {"file",  "open",   "save", "window",   "the",
                                        "print", "cancel", "of",   "document", "settings"};
    // Xorshift state with a fixed seed, so each run gets the same texts. It must not be zero,
    // because shifts and xors would then yield zero for ever.
    uint32_t x = 2463534242u;
    for (int i = 0; i < ACount; ++i) {
      String key = "Message " + std::to_string(i);
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      // Adds 0 to 11 words, each chosen from a different shift of the same x. The number in front
      // already keeps the keys distinct.
      for (uint32_t w = 0; w < x % 12; ++w) (key += ' ') += words[(x >> (w % 24)) % 10];
      FKeys.push_back(key);
      // substr(8) cuts off "Message ", so "Message 7 file" becomes "Texte 7 file traduit".
      FValues.push_back("Texte " + key.substr(8) + " traduit");
    }
    // The process id and the count keep concurrent runs and different sizes from sharing a file.
    FPath = (fs::temp_directory_path() /
             ("lumo-bench-" + std::to_string(getpid()) + "-" + std::to_string(ACount) + ".lcd"))
                .string();
  }
  ~TCatalogue() {
    // The error code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove(FPath, ignored);
  }
};

// Presents a catalogue as four-column records. It keeps a reference, so the catalogue must outlive
// it.
class TCatalogueSource : public lumo::TCustomDDReader {
 public:
  explicit TCatalogueSource(const TCatalogue& ACat) : FCat(ACat) {}
  void _First() override { FNo = 0; }
  void _Next() override { ++FNo; }
  bool _Eof() override { return FNo >= FCat.FKeys.size(); }
  int _GetFieldCount() override { return 4; }
  int _GetRecordCount() override { return static_cast<int>(FCat.FKeys.size()); }
  int _GetRecordNo() override { return static_cast<int>(FNo) + 1; }
  const String& _GetFieldName(int AIndex) override { return FNames[static_cast<size_t>(AIndex)]; }
  // Columns follow the order of FNames; the code page is the same for each record and SeqNo is
  // empty text, not null. FNo is not checked, so call this only while _Eof is false.
  const String& _GetFieldValue(int AIndex) override {
    switch (AIndex) {
      case 0:
        return FCat.FKeys[FNo];
      case 1:
        return FCodePage;
      case 2:
        return FEmpty;
      default:
        return FCat.FValues[FNo];
    }
  }
  const String& _GetFieldValue(const String&) override { return FEmpty; }
  bool _FieldIsNull(int) override { return false; }
  bool _FieldIsNull(const String&) override { return false; }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const String&) override { return false; }
  void _DisableControls() override {}
  void _EnableControls() override {}

 private:
  const TCatalogue& FCat;
  size_t FNo = 0;
  const String FNames[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  const String FCodePage = "1252", FEmpty;
};

/// The catalogue of ACount messages, compiled once per process.
const TCatalogue& CatalogueOf(int ACount) {
  // Holding pointers keeps the returned references valid when the vector grows. The catalogues are
  // destroyed at process exit, which removes their files.
  static std::vector<std::unique_ptr<TCatalogue>> cache;
  for (auto& c : cache)
    if (static_cast<int>(c->FKeys.size()) == ACount) return *c;
  cache.push_back(std::make_unique<TCatalogue>(ACount));
  lumo::_SaveDataToCompiledFile(vcl::IntfPtr<lumo::IDataRead>(new TCatalogueSource(*cache.back())),
                                cache.back()->FPath);
  return *cache.back();
}

/// Probe keys in pseudo-random order over the whole catalogue.
std::vector<String> Probes(const TCatalogue& ACat, bool AHit) {
  // The count of 65536 is a power of two, which the callers rely on when they wrap their index
  // with a mask.
  std::vector<String> probes;
  uint32_t x = 12345;
  const auto n = static_cast<uint32_t>(ACat.FKeys.size());
  for (size_t i = 0; i < 65536; ++i) {
    // The low bits of this kind of generator repeat after a few steps, so the index is taken from
    // x without its lowest four.
    x = x * 1103515245u + 12345u;
    const String& key = ACat.FKeys[(x >> 4) % n];
    // No key contains a question mark, so a miss is certain although the probe starts with a whole
    // existing key.
    probes.push_back(AHit ? key : key + "?");
  }
  return probes;
}

void BM_Compile(benchmark::State& AState) {
  const int n = static_cast<int>(AState.range(0));
  // The first call for a size also compiles the file, outside the loop. The iterations then
  // rewrite that same file from the same data.
  const TCatalogue& cat = CatalogueOf(n);
  for (auto _ : AState)
    lumo::_SaveDataToCompiledFile(vcl::IntfPtr<lumo::IDataRead>(new TCatalogueSource(cat)),
                                  cat.FPath);
  AState.SetItemsProcessed(AState.iterations() * n);
}
BENCHMARK(BM_Compile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// Open to first answer, then close: what an application pays at start-up.
void BM_OpenFirstLookupClose(benchmark::State& AState) {
  const TCatalogue& cat = CatalogueOf(static_cast<int>(AState.range(0)));
  const String& probe = cat.FKeys[cat.FKeys.size() / 2];
  for (auto _ : AState) {
    // Created inside the loop so that its destruction is measured too.
    lumo::TLumoMultiMappedDD dd(nullptr);
    dd.SetFileName(cat.FPath);
    benchmark::DoNotOptimize(dd.GetDisplayValue(probe, "1252", ""));
  }
}
BENCHMARK(BM_OpenFirstLookupClose)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_MappedGetDisplayValue(benchmark::State& AState, bool AHit) {
  const TCatalogue& cat = CatalogueOf(static_cast<int>(AState.range(0)));
  lumo::TLumoMultiMappedDD dd(nullptr);
  dd.SetFileName(cat.FPath);
  const std::vector<String> probes = Probes(cat, AHit);
  // Built once, so that making these strings is not part of each timed lookup.
  const String codePage = "1252", seqNo;
  // One pass over all probes before timing keeps the cost of the first lookups, such as the first
  // touch of mapped pages, out of the result.
  for (const String& p : probes) benchmark::DoNotOptimize(dd.GetDisplayValue(p, codePage, seqNo));
  size_t i = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(dd.GetDisplayValue(probes[i], codePage, seqNo));
    // With 65536 probes the mask is 65535, so index 65535 is followed by 0 without a division.
    i = (i + 1) & (probes.size() - 1);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK_CAPTURE(BM_MappedGetDisplayValue, hit, true)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_MappedGetDisplayValue, miss, false)->Arg(10000)->Arg(100000)->Arg(1000000);

/// The lookup alone: the answer is a view into the mapping.
void BM_MappedFindDisplayValue(benchmark::State& AState, bool AHit) {
  const TCatalogue& cat = CatalogueOf(static_cast<int>(AState.range(0)));
  lumo::TLumoMultiMappedDD dd(nullptr);
  dd.SetFileName(cat.FPath);
  // The answer is dropped. The call comes first so that any work done on a first lookup is over
  // before FindDisplayValue is used.
  dd.GetDisplayValue(cat.FKeys[0], "1252", "");
  const std::vector<String> probes = Probes(cat, AHit);
  std::string_view value;
  for (const String& p : probes)
    benchmark::DoNotOptimize(dd.FindDisplayValue(p, "1252", "", value));
  size_t i = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(dd.FindDisplayValue(probes[i], "1252", "", value));
    i = (i + 1) & (probes.size() - 1);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK_CAPTURE(BM_MappedFindDisplayValue, hit, true)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_MappedFindDisplayValue, miss, false)->Arg(10000)->Arg(100000)->Arg(1000000);

/// The memory floor: one dependent read of a random cache line over a working set of the
/// compiled file's size.
void BM_MemoryFloor(benchmark::State& AState) {
  const TCatalogue& cat = CatalogueOf(static_cast<int>(AState.range(0)));
  // A file of 1000000 bytes gives 15625 lines. The minimum of 2 avoids an empty mapping and keeps
  // lines - 1 from wrapping.
  const size_t lines = std::max<size_t>(2, fs::file_size(cat.FPath) / 64);
  void* p = mmap(nullptr, lines * 64, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    AState.SkipWithError("cannot map the buffer");
    return;
  }
  char* data = static_cast<char*>(p);
  std::vector<uint32_t> next(lines);
  for (size_t i = 0; i < lines; ++i) next[i] = static_cast<uint32_t>(i);
  uint64_t s = 88172645463325252ull;
  // The partner s % i is strictly below i, which is what yields a single cycle; allowing i itself
  // could leave short loops that fit in the cache. With 4 lines and partners 0, 1, 0 the result is
  // 2, 3, 1, 0, walked as 0, 2, 1, 3, 0.
  for (size_t i = lines - 1; i > 0; --i) {  // one cycle through every line
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    std::swap(next[i], next[s % i]);
  }
  // Only the first four bytes of a line carry the next index. Writing them also brings the pages
  // into memory before timing.
  for (size_t i = 0; i < lines; ++i) std::memcpy(data + i * 64, &next[i], 4);
  uint32_t at = 0;
  for (auto _ : AState) {
    // The address depends on the value just read, so the processor cannot overlap the reads.
    std::memcpy(&at, data + size_t{at} * 64, 4);
    benchmark::DoNotOptimize(at);
  }
  munmap(p, lines * 64);
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_MemoryFloor)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
