// Dictionaries in a SQLite and a PostgreSQL table: importing a binary dictionary file in one
// transaction, exporting the table back to a binary file, and building a dataset dictionary from
// it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "lumodb.h"

namespace {

using bench::FileOf;

/// A binary dictionary file of ACount records (memo-sized texts), written once per size.
std::string BinaryFile(int ACount) {
  const std::string file = FileOf("dd" + std::to_string(ACount) + ".lbf");
  if (std::filesystem::exists(file)) return file;
  vcl::TMemDataSet ds(nullptr);
  for (const char* name : {"DDKey", "CodePage", "SeqNo", "DisplayValue"})
    ds.FieldDefs()->Add(name, vcl::ftMemo);
  ds.Open();
  for (int i = 0; i < ACount; ++i) {
    ds.Append();
    ds.Fields()->Fields(0)->SetAsString("Message number " + std::to_string(i) +
                                        " of the application");
    ds.Fields()->Fields(1)->SetAsString("1031");
    ds.Fields()->Fields(3)->SetAsString("Meldung Nummer " + std::to_string(i) + " der Anwendung");
    ds.Post();
  }
  lumo::SaveDataSetToBinaryFile(&ds, file, nullptr);
  return file;
}

/// A SQLite database with the dictionary table, empty or filled from the binary file.
struct TDatabase {
  vcl::TComponent FOwner{nullptr};
  vcl::TSQLiteConnection* FConnection;
  vcl::TSQLiteDataSet* FDataSet;

  TDatabase(const std::string& AFile, bool ACreate) {
    if (ACreate) std::filesystem::remove(AFile);
    FConnection = new vcl::TSQLiteConnection(&FOwner);
    FConnection->SetDatabaseName(AFile);
    if (ACreate)
      FConnection->ExecSQL(
          "CREATE TABLE dd (DDKey TEXT, CodePage VARCHAR(10), SeqNo VARCHAR(10), DisplayValue "
          "TEXT)");
    FDataSet = new vcl::TSQLiteDataSet(&FOwner);
    FDataSet->SetConnection(FConnection);
    FDataSet->SetTableName("dd");
    FDataSet->Open();
  }
};

/// Imports the binary dictionary file into a dataset of either engine.
void Import(vcl::TDataSet* ADataSet, const std::string& ABinaryFile) {
  vcl::TMemoryStream stream;
  stream.LoadFromFile(ABinaryFile);
  vcl::IntfPtr<lumo::IDataRead> reader(lumo::TBinaryStreamDDReader::ReaderClass()->Create(&stream));
  lumo::SaveDataToDataSet(ADataSet, reader.Get(), nullptr);
}

/// A filled database file for the export and build benchmarks, made once per size.
std::string FilledDatabase(int ACount) {
  const std::string file = FileOf("filled" + std::to_string(ACount) + ".sqlite");
  if (!std::filesystem::exists(file)) {
    TDatabase db(file, true);
    Import(db.FDataSet, BinaryFile(ACount));
  }
  return file;
}

void BM_ExportSQLiteToBinaryFile(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TDatabase db(FilledDatabase(count), false);
  const std::string out = FileOf("export.lbf");
  for (auto _ : state) lumo::SaveDataSetToBinaryFile(db.FDataSet, out, nullptr);
  state.SetItemsProcessed(state.iterations() * count);
}

// ---- PostgreSQL ----
// The server of LUMO_PG_CONNINFO, or a private one started for the run.

const std::string& PGConnInfo() {
  static const struct TServer {
    std::string FConnInfo, FState;
    TServer() {
      if (const char* env = std::getenv("LUMO_PG_CONNINFO"); env && *env) {
        FConnInfo = env;
        return;
      }
      FState = FileOf("pg.state");
      const std::string start = std::string(LUMO_SOURCE_DIR) + "/scripts/pg-test-server.sh start " +
                                FState + " >/dev/null";
      if (std::system(start.c_str()) != 0) return;
      std::ifstream in(FState);
      std::string word;
      if (in >> word && word == "conninfo") {
        std::getline(in, FConnInfo);
        if (!FConnInfo.empty() && FConnInfo[0] == ' ') FConnInfo.erase(0, 1);
      }
    }
    ~TServer() {
      if (FState.empty()) return;
      const std::string stop =
          std::string(LUMO_SOURCE_DIR) + "/scripts/pg-test-server.sh stop " + FState;
      [[maybe_unused]] const int rc = std::system(stop.c_str());
    }
  } server;
  return server.FConnInfo;
}

/// The dictionary table on the server, created anew (ACreate) or as it is.
struct TPGDatabase {
  vcl::TComponent FOwner{nullptr};
  vcl::TPQConnection* FConnection;
  vcl::TPQDataSet* FDataSet;

  TPGDatabase(const std::string& ATable, bool ACreate) {
    FConnection = new vcl::TPQConnection(&FOwner);
    FConnection->SetConnectionString(PGConnInfo());
    if (ACreate)
      FConnection->ExecSQL("DROP TABLE IF EXISTS " + ATable + "; CREATE TABLE " + ATable +
                           " (\"DDKey\" TEXT, \"CodePage\" VARCHAR(10), \"SeqNo\" VARCHAR(10), "
                           "\"DisplayValue\" TEXT)");
    FDataSet = new vcl::TPQDataSet(&FOwner);
    FDataSet->SetConnection(FConnection);
    FDataSet->SetTableName(ATable);
    FDataSet->Open();
  }
};

std::string FilledPGTable(int ACount) {
  const std::string table = "filled" + std::to_string(ACount);
  static std::vector<int> made;
  if (std::find(made.begin(), made.end(), ACount) == made.end()) {
    TPGDatabase db(table, true);
    Import(db.FDataSet, BinaryFile(ACount));
    made.push_back(ACount);
  }
  return table;
}

// ---- The same measurements on either engine ----

/// What the measurements ask of an engine: whether it can be reached, an empty dictionary
/// table to import into, and a filled one.
struct TSQLite {
  static bool Available() { return true; }
  static TDatabase Empty() { return TDatabase(FileOf("import.sqlite"), true); }
  static TDatabase Filled(int ACount) { return TDatabase(FilledDatabase(ACount), false); }
};

struct TPostgreSQL {
  static bool Available() { return !PGConnInfo().empty(); }
  static TPGDatabase Empty() { return TPGDatabase("import", true); }
  static TPGDatabase Filled(int ACount) { return TPGDatabase(FilledPGTable(ACount), false); }
};

/// The binary file imported into an empty table in one transaction (committed to the file on
/// SQLite, inserts sent in batches on PostgreSQL).
template <class TEngine>
void BM_ImportBinaryFile(benchmark::State& state) {
  if (!TEngine::Available()) return state.SkipWithError("no PostgreSQL server");
  const int count = static_cast<int>(state.range(0));
  const std::string binary = BinaryFile(count);
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto db = TEngine::Empty();
      state.ResumeTiming();
      Import(db.FDataSet, binary);
      state.PauseTiming();
      if (db.FDataSet->RecordCount() != count) state.SkipWithError("records missing");
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

template <class TEngine>
void BM_OpenTable(benchmark::State& state) {
  if (!TEngine::Available()) return state.SkipWithError("no PostgreSQL server");
  const int count = static_cast<int>(state.range(0));
  auto db = TEngine::Filled(count);
  for (auto _ : state) {
    db.FDataSet->Close();
    db.FDataSet->Open();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

template <class TEngine>
void BM_BuildDictionary(benchmark::State& state) {
  if (!TEngine::Available()) return state.SkipWithError("no PostgreSQL server");
  const int count = static_cast<int>(state.range(0));
  auto db = TEngine::Filled(count);
  lumo::TLumoMultiDBDD dd(nullptr);
  dd.SetDataSet(db.FDataSet);
  for (auto _ : state) {
    dd.ClearHashTable();
    dd.LoadDictionaryData();
  }
  if (dd.GetDisplayValue("Message number 7 of the application", "1031", "") !=
      "Meldung Nummer 7 der Anwendung")
    state.SkipWithError("lookup failed");
  state.SetItemsProcessed(state.iterations() * count);
}

#define LUMO_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK_TEMPLATE(BM_ImportBinaryFile, TSQLite) LUMO_SIZES;
BENCHMARK(BM_ExportSQLiteToBinaryFile) LUMO_SIZES;
BENCHMARK_TEMPLATE(BM_OpenTable, TSQLite) LUMO_SIZES;
BENCHMARK_TEMPLATE(BM_BuildDictionary, TSQLite) LUMO_SIZES;
BENCHMARK_TEMPLATE(BM_ImportBinaryFile, TPostgreSQL) LUMO_SIZES;
BENCHMARK_TEMPLATE(BM_OpenTable, TPostgreSQL) LUMO_SIZES;
BENCHMARK_TEMPLATE(BM_BuildDictionary, TPostgreSQL) LUMO_SIZES;

}  // namespace

BENCHMARK_MAIN();
