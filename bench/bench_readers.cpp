// Benchmarks of the dictionary readers and writers against the floor of reading the file into
// memory, for 100 000 and 1 000 000 generated records in each format.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"

namespace {

using lumo::IDataRead;

// One dictionary row. A FSeqNo without a value stands for a null column, which is different from
// an empty text.
struct Record {
  std::string FKey, FCodePage;
  std::optional<std::string> FSeqNo;
  std::string FDisplay;
};

/// Text of realistic length: mostly short captions, some phrases, a few long sentences.
std::string Text(std::mt19937& ARandom) {
  // Includes a word with single bytes above ASCII, one with double quotes and one with a percent
  // sign, so the encoders meet more than plain letters.
  static const char* words[] = {
      "File",   "Open",     "Save",   "the",   "document",   "is",        "not",    "found",
      "Cancel", "settings", "window", "of",    "change",     "\xE9t\xE9", "please", "select",
      "a",      "value",    "OK",     "print", "\"quoted\"", "100%",      "line",   "and"};
  std::uniform_int_distribution<int> kind(0, 99);
  const int k = kind(ARandom);
  // Below 70 the count is 1 to 4 words, below 95 it is 5 to 19, and the last five values give 40
  // to 44. For example, k = 82 gives 5 + 82 % 15 = 12 words.
  const int count = k < 70 ? 1 + k % 4 : k < 95 ? 5 + k % 15 : 25 + k % 40;
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += words[ARandom() % (sizeof words / sizeof *words)];
  }
  // True for 0, 17, 34, 51, 68 and 85, so about 6 texts in 100 contain a line break that the
  // writers have to represent.
  if (k % 17 == 0) s += "\r\nsecond line";
  return s;
}

// The fixed seed makes the records the same in each run. Keys are drawn independently, so the same
// key may occur more than once.
std::vector<Record> Generate(int ACount) {
  std::mt19937 random(12345);
  static const char* pages[] = {"1031", "1036", "1040", "1034"};
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(ACount));
  for (int i = 0; i < ACount; ++i) {
    std::optional<std::string> seq;
    // Four records in five keep a null sequence number. Record 10 gets "3", since 10 % 7 is 3.
    if (i % 5 == 0) seq = std::to_string(i % 7);
    // Braces evaluate from left to right, so the key is always drawn before the display text and
    // the data stays reproducible.
    records.push_back({Text(random), pages[i % 4], seq, Text(random)});
  }
  return records;
}

/// Record source over the generated records.
class TVectorSource : public lumo::TCustomDDReader {
 public:
  // Keeps a reference to the records, which must outlive the source.
  explicit TVectorSource(const std::vector<Record>& ARecords) : FRecords(ARecords) {}
  void _First() override { FIndex = 0; }
  void _Next() override { ++FIndex; }
  bool _Eof() override { return FIndex >= FRecords.size(); }
  int _GetFieldCount() override { return 4; }
  int _GetRecordCount() override { return static_cast<int>(FRecords.size()); }
  int _GetRecordNo() override { return static_cast<int>(FIndex) + 1; }
  const vcl::String& _GetFieldName(int AIndex) override { return FNames[AIndex]; }
  const vcl::String& _GetFieldValue(int AIndex) override {
    const Record& r = FRecords[FIndex];
    switch (AIndex) {
      case 0:
        return r.FKey;
      case 1:
        return r.FCodePage;
      case 2:
        // Null reads as empty text here; only _FieldIsNull tells the two apart.
        return r.FSeqNo ? *r.FSeqNo : FEmpty;
      default:
        return r.FDisplay;
    }
  }
  const vcl::String& _GetFieldValue(const vcl::String&) override { return FEmpty; }
  // SeqNo is the only column that can be null. Like the value, this needs a current record when
  // column 2 is asked for.
  bool _FieldIsNull(int AIndex) override { return AIndex == 2 && !FRecords[FIndex].FSeqNo; }
  bool _FieldIsNull(const vcl::String&) override { return true; }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override {}
  void _EnableControls() override {}

 private:
  const std::vector<Record>& FRecords;
  size_t FIndex = 0;
  const vcl::String FNames[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  const vcl::String FEmpty;
};

// The values index kExtension, FFiles, FBytes and the reader classes in BM_Load, so a change of
// order must be made in all of them.
enum Format { kCSV, kDFM, kBinary };
const char* kExtension[] = {".ltc", ".ltf", ".lbf"};

// The two text formats share one writer and differ only in the function that encodes a string.
void Write(Format AFormat, IDataRead* ASource, const std::string& AFileName) {
  switch (AFormat) {
    case kCSV:
      lumo::_SaveDataToTextFile(ASource, AFileName, &lumo::EncodeTextCSVStr, ',', '"');
      break;
    case kDFM:
      lumo::_SaveDataToTextFile(ASource, AFileName, &lumo::EncodeTextDFMStr, ',', '"');
      break;
    case kBinary:
      lumo::_SaveDataToBinaryFile(ASource, AFileName);
      break;
  }
}

/// The generated data set of ACount records and its three files, made once per size.
struct DataSet {
  // Kept after the files are written, because BM_Write reads the records again.
  std::vector<Record> FRecords;
  std::string FFiles[3];
  // File sizes in bytes, from which Report derives the throughput.
  int64_t FBytes[3];
};

const DataSet& Data(int ACount) {
  // A map does not move its entries when others are added, so references handed out earlier stay
  // valid.
  static std::map<int, DataSet> sets;
  auto it = sets.find(ACount);
  if (it != sets.end()) return it->second;
  DataSet& d = sets[ACount];
  d.FRecords = Generate(ACount);
  for (int f = kCSV; f <= kBinary; ++f) {
    d.FFiles[f] = bench::FileOf("dict" + std::to_string(ACount) + kExtension[f]);
    // A new source for each format starts at the first record, whatever position the previous
    // writer left behind.
    vcl::IntfPtr<IDataRead> source(new TVectorSource(d.FRecords));
    Write(static_cast<Format>(f), source.Get(), d.FFiles[f]);
    d.FBytes[f] = static_cast<int64_t>(std::filesystem::file_size(d.FFiles[f]));
  }
  return d;
}

// Takes the amounts of one iteration and multiplies them, so call it after the loop, when the
// iteration count is final.
void Report(benchmark::State& AState, int64_t ARecords, int64_t ABytes) {
  AState.SetItemsProcessed(AState.iterations() * ARecords);
  AState.SetBytesProcessed(AState.iterations() * ABytes);
}

/// The floor: the file's bytes into memory, nothing else.
void BM_ReadIntoMemory(benchmark::State& AState, Format AFormat) {
  const DataSet& d = Data(static_cast<int>(AState.range(0)));
  for (auto _ : AState) {
    // Opening and closing are inside the loop here as in BM_Load, so the two figures can be
    // compared.
    vcl::TFileStream file(d.FFiles[AFormat], vcl::fmOpenRead | vcl::fmShareDenyWrite);
    vcl::TMemoryStream memory;
    memory.LoadFromStream(&file);
    benchmark::DoNotOptimize(memory.Memory());
  }
  Report(AState, AState.range(0), d.FBytes[AFormat]);
}

/// Open the file, create the reader from the file stream as the file dictionary does, and
/// walk every record reading all four columns.
void BM_Load(benchmark::State& AState, Format AFormat) {
  const DataSet& d = Data(static_cast<int>(AState.range(0)));
  // Must stay in the order of Format, which is used as the index.
  const lumo::TCustomDDReaderClass cls[] = {lumo::TTextCSVStreamDDReader::ReaderClass(),
                                            lumo::TTextDFMStreamDDReader::ReaderClass(),
                                            lumo::TBinaryStreamDDReader::ReaderClass()};
  for (auto _ : AState) {
    vcl::TFileStream file(d.FFiles[AFormat], vcl::fmOpenRead | vcl::fmShareDenyWrite);
    // Declared after the file, so the reader is destroyed first, while its stream still exists.
    vcl::IntfPtr<IDataRead> reader(cls[AFormat]->Create(&file));
    size_t total = 0;
    reader->_First();
    while (!reader->_Eof()) {
      for (int i = 0; i < 4; ++i)
        total += reader->_GetFieldValue(i).size() + (reader->_FieldIsNull(i) ? 1 : 0);
      reader->_Next();
    }
    benchmark::DoNotOptimize(total);
  }
  Report(AState, AState.range(0), d.FBytes[AFormat]);
}

void BM_Write(benchmark::State& AState, Format AFormat) {
  const DataSet& d = Data(static_cast<int>(AState.range(0)));
  // A separate target leaves the files that BM_Load reads untouched. Both sizes overwrite the same
  // one.
  const std::string target = bench::FileOf("out" + std::string(kExtension[AFormat]));
  for (auto _ : AState) {
    vcl::IntfPtr<IDataRead> source(new TVectorSource(d.FRecords));
    Write(AFormat, source.Get(), target);
  }
  // The bytes are those of the file made by Data, which comes from the same records and the same
  // writer.
  Report(AState, AState.range(0), d.FBytes[AFormat]);
}

void Sizes(benchmark::internal::Benchmark* ABench) {
  ABench->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// Each floor is registered just before the load of the same format, so the two stand together in
// the output.
BENCHMARK_CAPTURE(BM_ReadIntoMemory, csv, kCSV)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Load, csv, kCSV)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ReadIntoMemory, dfm, kDFM)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Load, dfm, kDFM)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ReadIntoMemory, binary, kBinary)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Load, binary, kBinary)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Write, csv, kCSV)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Write, dfm, kDFM)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Write, binary, kBinary)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
