// Benchmarks of the dictionaries: build from a record source, lookups (hit, miss), memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "dictionary/LumoMultiDD.h"
#include "dictionary/LumoMultiFileDD.h"
#include "hashlist/HashList.h"
#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"

// Heap bytes of a build: while GCounting is on, every global operator new/delete is counted by
// the usable size of the block malloc returned (what a record really costs, allocator rounding
// included, the allocator's own per-block header excluded). Off outside the measured build, so
// that the lookups run at full speed.
namespace {
bool GCounting = false;
int64_t GLiveBytes = 0;
}  // namespace

// The replacements pair malloc with free themselves; GCC sees only new paired with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t ASize) {
  void* p = std::malloc(ASize ? ASize : 1);
  if (!p) throw std::bad_alloc();
  if (GCounting) GLiveBytes += static_cast<int64_t>(malloc_usable_size(p));
  return p;
}
void* operator new[](std::size_t ASize) { return ::operator new(ASize); }
void operator delete(void* APtr) noexcept {
  if (!APtr) return;
  if (GCounting) GLiveBytes -= static_cast<int64_t>(malloc_usable_size(APtr));
  std::free(APtr);
}
void operator delete[](void* APtr) noexcept { ::operator delete(APtr); }
void operator delete(void* APtr, std::size_t) noexcept { ::operator delete(APtr); }
void operator delete[](void* APtr, std::size_t) noexcept { ::operator delete(APtr); }

namespace {

using vcl::String;

/// N records shaped like an application's messages: a caption key, code page 1252, an empty
/// qualifier and a translation a little longer than the key.
struct TRecords {
  std::vector<String> FFields{"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  std::vector<String> FKeys, FValues;
  String FCodePage = "1252", FSeqNo;
  /// Size of the same records as a CSV dictionary file.
  int64_t FCsvBytes = 0;
  bool FSorted = false;

  /// ASorted: keys with zero-padded numbers, so that the records come in ascending key order.
  explicit TRecords(int ACount, bool ASorted = false) : FSorted(ASorted) {
    FKeys.reserve(static_cast<size_t>(ACount));
    FValues.reserve(static_cast<size_t>(ACount));
    FCsvBytes = 40;  // header line
    for (int i = 0; i < ACount; ++i) {
      std::string number = std::to_string(i);
      if (ASorted) number.insert(0, 7 - std::min<size_t>(7, number.size()), '0');
      FKeys.push_back("Message text number " + number);
      FValues.push_back("Texte du message num\xE9ro " + std::to_string(i));
      // "key","1252",,"value", CR LF
      FCsvBytes += static_cast<int64_t>(FKeys.back().size() + FValues.back().size()) + 16;
    }
  }
};

/// Record source over TRecords; hands out references, so the walk itself costs little.
class TRecordsSource : public lumo::TCustomDDReader {
 public:
  /// AKnownCount false: the source reports -1 records, as one that cannot count them ahead.
  explicit TRecordsSource(const TRecords& ARecords, bool AKnownCount = true)
      : FRecords(ARecords), FKnownCount(AKnownCount) {}
  void _First() override { FRecNo = 0; }
  void _Next() override { ++FRecNo; }
  bool _Eof() override { return FRecNo >= FRecords.FKeys.size(); }
  int _GetFieldCount() override { return 4; }
  int _GetRecordCount() override {
    return FKnownCount ? static_cast<int>(FRecords.FKeys.size()) : -1;
  }
  int _GetRecordNo() override { return static_cast<int>(FRecNo) + 1; }
  const String& _GetFieldName(int AIndex) override {
    return FRecords.FFields[static_cast<size_t>(AIndex)];
  }
  const String& _GetFieldValue(int AIndex) override {
    switch (AIndex) {
      case 0:
        return FRecords.FKeys[FRecNo];
      case 1:
        return FRecords.FCodePage;
      case 2:
        return FRecords.FSeqNo;
      default:
        return FRecords.FValues[FRecNo];
    }
  }
  const String& _GetFieldValue(const String&) override { return FRecords.FSeqNo; }
  bool _FieldIsNull(int) override { return false; }
  bool _FieldIsNull(const String&) override { return false; }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const String&) override { return false; }
  void _DisableControls() override {}
  void _EnableControls() override {}

 private:
  const TRecords& FRecords;
  bool FKnownCount;
  size_t FRecNo = 0;
};

class TBenchDD : public lumo::TCustomMultiDD {
 public:
  TBenchDD(const TRecords& ARecords, bool AKnownCount = true)
      : TCustomMultiDD(nullptr), FRecords(ARecords), FKnownCount(AKnownCount) {}

 protected:
  void BuildDictionary() override {
    TRecordsSource source(FRecords, FKnownCount);
    source._AddRef();  // lent to the build, freed with this frame
    BuildHashTable(&source);
  }

 private:
  const TRecords& FRecords;
  bool FKnownCount;
};

const TRecords& RecordsOf(int ACount, bool ASorted = false) {
  static std::vector<std::unique_ptr<TRecords>> cache;
  for (auto& r : cache)
    if (static_cast<int>(r->FKeys.size()) == ACount && r->FSorted == ASorted) return *r;
  cache.push_back(std::make_unique<TRecords>(ACount, ASorted));
  return *cache.back();
}

void BM_Build(benchmark::State& AState) {
  const int n = static_cast<int>(AState.range(0));
  const TRecords& records = RecordsOf(n);
  TBenchDD dd(records);
  int64_t perRecord = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    dd.ClearHashTable();
    GLiveBytes = 0;
    GCounting = true;
    AState.ResumeTiming();
    dd.LoadDictionaryData();
    AState.PauseTiming();
    GCounting = false;
    perRecord = GLiveBytes / n;
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  AState.counters["heap_bytes_per_record"] = static_cast<double>(perRecord);
  AState.counters["csv_bytes_per_record"] = static_cast<double>(records.FCsvBytes) / n;
  AState.counters["heap_to_csv"] =
      static_cast<double>(perRecord) * n / static_cast<double>(records.FCsvBytes);
}
BENCHMARK(BM_Build)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// A build from a source that reports no record count, its keys in ascending order (the worst
/// case for one bucket's tree): the table must still end with about one bucket per record, at
/// a cost per record that does not grow with the count.
void BM_BuildUnknownCount(benchmark::State& AState) {
  const int n = static_cast<int>(AState.range(0));
  TBenchDD dd(RecordsOf(n, true), false);
  for (auto _ : AState) {
    AState.PauseTiming();
    dd.ClearHashTable();
    AState.ResumeTiming();
    dd.LoadDictionaryData();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  AState.counters["buckets_per_record"] = static_cast<double>(dd.HashList()->HashSize()) / n;
}
BENCHMARK(BM_BuildUnknownCount)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// Probe keys in a fixed pseudo-random order, so that the walk is not a cache-friendly scan.
std::vector<String> Probes(const TRecords& ARecords, bool AHit) {
  std::vector<String> probes;
  uint32_t x = 12345;
  const auto n = static_cast<uint32_t>(ARecords.FKeys.size());
  for (size_t i = 0; i < 4096; ++i) {
    x = x * 1103515245u + 12345u;
    const String& key = ARecords.FKeys[(x >> 4) % n];
    probes.push_back(AHit ? key : key + "?");
  }
  return probes;
}

void BM_GetDisplayValue(benchmark::State& AState, bool AHit) {
  const int n = static_cast<int>(AState.range(0));
  const TRecords& records = RecordsOf(n);
  TBenchDD dd(records);
  dd.LoadDictionaryData();
  const std::vector<String> probes = Probes(records, AHit);
  const size_t probeCount = probes.size();
  const String codePage = "1252", seqNo;
  size_t i = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(dd.GetDisplayValue(probes[i], codePage, seqNo));
    i = (i + 1) & (probeCount - 1);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK_CAPTURE(BM_GetDisplayValue, hit, true)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_GetDisplayValue, miss, false)->Arg(10000)->Arg(100000)->Arg(1000000);

/// The same lookups by name through the registry, among a few other dictionaries: what the
/// name adds to a direct lookup.
void BM_RegistryGetDisplayValue(benchmark::State& AState, bool AHit) {
  const int n = static_cast<int>(AState.range(0));
  const TRecords& records = RecordsOf(n);
  TBenchDD dd(records);
  dd.SetDDName("BenchDictionary");
  std::vector<std::unique_ptr<TBenchDD>> others;
  for (int i = 0; i < 7; ++i) others.push_back(std::make_unique<TBenchDD>(RecordsOf(1)));
  dd.LoadDictionaryData();
  const std::vector<String> probes = Probes(records, AHit);
  const size_t probeCount = probes.size();
  const String name = "BenchDictionary", codePage = "1252", seqNo;
  size_t i = 0;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(
        lumo::LumoDDStorage->GetDisplayValue(name, probes[i], codePage, seqNo));
    i = (i + 1) & (probeCount - 1);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK_CAPTURE(BM_RegistryGetDisplayValue, hit, true)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_RegistryGetDisplayValue, miss, false)->Arg(10000)->Arg(100000)->Arg(1000000);

/// The lookup without the copy of its result: composed key, hash, tree descent.
void BM_FindDisplayValue(benchmark::State& AState, bool AHit) {
  const int n = static_cast<int>(AState.range(0));
  const TRecords& records = RecordsOf(n);
  TBenchDD dd(records);
  dd.LoadDictionaryData();
  const std::vector<String> probes = Probes(records, AHit);
  size_t i = 0;
  std::string_view value;
  for (auto _ : AState) {
    benchmark::DoNotOptimize(dd.FindDisplayValue(probes[i], "1252", "", value));
    i = (i + 1) & (probes.size() - 1);
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK_CAPTURE(BM_FindDisplayValue, hit, true)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(BM_FindDisplayValue, miss, false)->Arg(100000)->Arg(1000000);

void BM_GetDisplayValueWordByWord(benchmark::State& AState) {
  const TRecords& records = RecordsOf(100000);
  TBenchDD dd(records);
  dd.LoadDictionaryData();
  const String key = "Open the file, then Save As... a copy", codePage = "1252", seqNo;
  for (auto _ : AState)
    benchmark::DoNotOptimize(dd.GetDisplayValueWordByWord(key, codePage, seqNo));
}
BENCHMARK(BM_GetDisplayValueWordByWord);

/// The dictionary file of AReaderID's format with ACount records, written once per format and
/// size.
String BenchFile(const String& AReaderID, int ACount) {
  const String path = bench::FileOf(AReaderID + std::to_string(ACount));
  if (!std::filesystem::exists(path)) {
    vcl::IntfPtr<lumo::IDataRead> source(new TRecordsSource(RecordsOf(ACount)));
    if (AReaderID == "LumoBinary")
      lumo::_SaveDataToBinaryFile(source, path, nullptr);
    else
      lumo::_SaveDataToTextFile(
          source, path,
          AReaderID == "LumoTextDFM" ? &lumo::EncodeTextDFMStr : &lumo::EncodeTextCSVStr, ',', '"');
  }
  return path;
}

/// Loading a file dictionary: open, copy into memory, parse every record, build the table.
void BM_LoadFile(benchmark::State& AState, const char* AReaderID) {
  const int n = static_cast<int>(AState.range(0));
  const String path = BenchFile(AReaderID, n);
  lumo::TLumoMultiFileDD dd(nullptr);
  dd.SetDDReaderID(AReaderID);
  dd.SetFileName(path);
  for (auto _ : AState) {
    dd.ClearHashTable();
    dd.LoadDictionaryData();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  AState.counters["file_bytes_per_record"] =
      static_cast<double>(std::filesystem::file_size(path)) / n;
}
BENCHMARK_CAPTURE(BM_LoadFile, csv, "LumoTextCSV")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFile, dfm, "LumoTextDFM")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFile, binary, "LumoBinary")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

/// Creating many dictionaries that keep their default names "DD0", "DD1", ..., then freeing
/// them: finding each next free name must not rescan the registry.
void BM_CreateDefaultNamed(benchmark::State& AState) {
  const int n = static_cast<int>(AState.range(0));
  const TRecords& records = RecordsOf(1);
  std::vector<std::unique_ptr<TBenchDD>> dictionaries;
  dictionaries.reserve(static_cast<size_t>(n));
  for (auto _ : AState) {
    for (int i = 0; i < n; ++i) dictionaries.push_back(std::make_unique<TBenchDD>(records));
    AState.PauseTiming();
    dictionaries.clear();
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
}
BENCHMARK(BM_CreateDefaultNamed)->Arg(1000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lumo::LumoMultiDD::Initialize();  // idempotent next to the library's own start-up
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lumo::LumoMultiDD::Finalize();
  return 0;
}
