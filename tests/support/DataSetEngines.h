// The dataset engines the dataset tests run over: each row makes tables of given columns and
// shows what a table stores. A further engine is one more entry of Engines().
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/PQDataSet.h"
#include "platform/db/SQLiteDataSet.h"
#include "support/TestSupport.h"

namespace lumo_test {

struct TColumnSpec {
  vcl::String FName;
  vcl::TFieldType FType;
};

using lumo::test::TTempDir;

/// One engine: makes open datasets over new tables and reads back what a table stores.
class TEngine {
 public:
  virtual ~TEngine() = default;
  /// An open dataset over a new, empty table ATable with AColumns; owned by the engine.
  virtual vcl::TDataSet* CreateTable(const vcl::String& ATable,
                                     const std::vector<TColumnSpec>& AColumns) = 0;
  /// An open dataset showing what ATable stores now, read afresh where the engine stores
  /// records outside the dataset (the in-memory engine shows the dataset itself).
  virtual vcl::TDataSet* Stored(const vcl::String& ATable) = 0;
  /// Whether the engine's datasets have a connection with transactions.
  virtual bool Transactional() const = 0;
  /// Whether text columns keep a zero byte (PostgreSQL text refuses it; bytea keeps it).
  virtual bool TextKeepsZeroBytes() const { return true; }
};

class TMemoryEngine : public TEngine {
 public:
  vcl::TDataSet* CreateTable(const vcl::String& ATable,
                             const std::vector<TColumnSpec>& AColumns) override {
    auto* ds = new vcl::TMemDataSet(&FOwner);
    ds->SetName(ATable);
    for (const TColumnSpec& c : AColumns) ds->FieldDefs()->Add(c.FName, c.FType);
    ds->Open();
    return ds;
  }
  vcl::TDataSet* Stored(const vcl::String& ATable) override {
    return static_cast<vcl::TDataSet*>(FOwner.FindComponent(ATable));
  }
  bool Transactional() const override { return false; }

 private:
  vcl::TComponent FOwner{nullptr};
};

class TSQLiteEngine : public TEngine {
 public:
  TSQLiteEngine() {
    FConnection = new vcl::TSQLiteConnection(&FOwner);
    FConnection->SetDatabaseName(FFolder.File("test.sqlite"));
    FConnection->Open();
  }
  vcl::TDataSet* CreateTable(const vcl::String& ATable,
                             const std::vector<TColumnSpec>& AColumns) override {
    vcl::String columns;
    for (const TColumnSpec& c : AColumns) {
      if (!columns.empty()) columns += ", ";
      columns += vcl::QuoteIdentifier(c.FName) + " " + TypeName(c.FType);
    }
    FConnection->ExecSQL("CREATE TABLE " + vcl::QuoteIdentifier(ATable) + " (" + columns + ")");
    auto* ds = new vcl::TSQLiteDataSet(&FOwner);
    if (vcl::IsValidIdent(ATable)) ds->SetName(ATable);
    ds->SetConnection(FConnection);
    ds->SetTableName(ATable);
    ds->Open();
    return ds;
  }
  /// Read through a connection of its own, from the file.
  vcl::TDataSet* Stored(const vcl::String& ATable) override {
    auto* connection = new vcl::TSQLiteConnection(&FOwner);
    connection->SetDatabaseName(FConnection->DatabaseName());
    auto* ds = new vcl::TSQLiteDataSet(&FOwner);
    ds->SetConnection(connection);
    ds->SetTableName(ATable);
    ds->Open();
    return ds;
  }
  bool Transactional() const override { return true; }
  vcl::TSQLiteConnection* Connection() const { return FConnection; }

  static const char* TypeName(vcl::TFieldType AType) {
    switch (AType) {
      case vcl::ftInteger:
        return "INTEGER";
      case vcl::ftMemo:
        return "TEXT";
      case vcl::ftBlob:
        return "BLOB";
      default:
        return "VARCHAR(100)";
    }
  }

 private:
  TTempDir FFolder;
  // Declared after the folder: the datasets and connections go before the file's folder.
  vcl::TComponent FOwner{nullptr};
  vcl::TSQLiteConnection* FConnection = nullptr;
};

/// The private test server's connection string, from the state file the test fixture writes
/// (its name in LUMO_PG_STATE); empty, with AReason saying why, when there is no server.
inline std::string PGServerConnInfo(std::string& AReason) {
  const char* state = std::getenv("LUMO_PG_STATE");
  if (!state || !*state) {
    AReason =
        "no private PostgreSQL server (LUMO_PG_STATE unset): run the tests through ctest or make "
        "test";
    return "";
  }
  std::ifstream in(state);
  std::string word, rest;
  if (!(in >> word) || !std::getline(in, rest)) {
    AReason =
        std::string("no private PostgreSQL server: state file ") + state + " missing or empty";
    return "";
  }
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (word == "conninfo") return rest;
  AReason = "PostgreSQL tests skipped: " + rest;
  return "";
}

/// Skips the running test, saying why there is no server.
inline void SkipWithoutServer(const std::string& AReason) { GTEST_SKIP() << AReason; }

/// A database of the private server in a schema of its own (tests run in parallel), dropped
/// at the end.
class TPGEngine : public TEngine {
 public:
  explicit TPGEngine(const std::string& AConnInfo) {
    static std::atomic<int> counter{0};
    FSchema = "lumo_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    auto* admin = new vcl::TPQConnection(&FOwner);
    admin->SetConnectionString(AConnInfo);
    admin->ExecSQL("DROP SCHEMA IF EXISTS " + admin->QuoteIdentifier(FSchema) +
                   " CASCADE; CREATE SCHEMA " + admin->QuoteIdentifier(FSchema));
    delete admin;
    FConnInfo = AConnInfo + " options='-csearch_path=" + FSchema + "'";
    FConnection = NewConnection();
  }
  ~TPGEngine() override {
    FOwner.DestroyComponents();
    try {
      vcl::TPQConnection admin(nullptr);
      admin.SetConnectionString(FConnInfo);
      admin.ExecSQL("DROP SCHEMA " + admin.QuoteIdentifier(FSchema) + " CASCADE");
    } catch (const vcl::Exception&) {
    }
  }
  vcl::TPQConnection* NewConnection() {
    auto* c = new vcl::TPQConnection(&FOwner);
    c->SetConnectionString(FConnInfo);
    c->Open();
    return c;
  }
  vcl::TDataSet* CreateTable(const vcl::String& ATable,
                             const std::vector<TColumnSpec>& AColumns) override {
    vcl::String columns;
    for (const TColumnSpec& c : AColumns) {
      if (!columns.empty()) columns += ", ";
      columns += FConnection->QuoteIdentifier(c.FName) + " " + TypeName(c.FType);
    }
    FConnection->ExecSQL("CREATE TABLE " + FConnection->QuoteIdentifier(ATable) + " (" + columns +
                         ")");
    vcl::TPQDataSet* ds = Open(FConnection, ATable);
    if (vcl::IsValidIdent(ATable)) ds->SetName(ATable);
    return ds;
  }
  /// Read through a connection of its own.
  vcl::TDataSet* Stored(const vcl::String& ATable) override {
    return Open(NewConnection(), ATable);
  }
  bool Transactional() const override { return true; }
  bool TextKeepsZeroBytes() const override { return false; }
  vcl::TPQConnection* Connection() const { return FConnection; }
  const std::string& ConnInfo() const { return FConnInfo; }
  /// ABase made unique to this engine: notification channels are shared by the whole
  /// database, and tests run in parallel.
  std::string Channel(const std::string& ABase) const { return ABase + " " + FSchema; }

  static const char* TypeName(vcl::TFieldType AType) {
    switch (AType) {
      case vcl::ftInteger:
        return "BIGINT";
      case vcl::ftMemo:
        return "TEXT";
      case vcl::ftBlob:
        return "BYTEA";
      default:
        return "VARCHAR(100)";
    }
  }

 private:
  vcl::TPQDataSet* Open(vcl::TPQConnection* AConnection, const vcl::String& ATable) {
    auto* ds = new vcl::TPQDataSet(&FOwner);
    ds->SetConnection(AConnection);
    ds->SetTableName(ATable);
    ds->Open();
    return ds;
  }

  std::string FSchema;
  std::string FConnInfo;
  vcl::TComponent FOwner{nullptr};
  vcl::TPQConnection* FConnection = nullptr;
};

/// The engines, by name; the dataset tests are instantiated once per entry.
struct TEngineEntry {
  const char* FName;
  std::function<std::unique_ptr<TEngine>()> FCreate;
};

inline const std::vector<TEngineEntry>& Engines() {
  static const std::vector<TEngineEntry> engines = {
      {"Memory", [] { return std::make_unique<TMemoryEngine>(); }},
      {"SQLite", [] { return std::make_unique<TSQLiteEngine>(); }},
      {"PostgreSQL",
       []() -> std::unique_ptr<TEngine> {
         std::string reason;
         const std::string conninfo = PGServerConnInfo(reason);
         if (conninfo.empty()) {
           SkipWithoutServer(reason);
           return nullptr;
         }
         return std::make_unique<TPGEngine>(conninfo);
       }},
  };
  return engines;
}

inline std::vector<std::string> EngineNames() {
  std::vector<std::string> names;
  for (const TEngineEntry& e : Engines()) names.push_back(e.FName);
  return names;
}

inline std::unique_ptr<TEngine> MakeEngine(const std::string& AName) {
  for (const TEngineEntry& e : Engines())
    if (AName == e.FName) return e.FCreate();
  return nullptr;
}

/// Every record of ADataSet, each value "null" or its bytes in brackets, fields joined by "|".
inline std::vector<std::string> Rows(vcl::TDataSet* ADataSet) {
  std::vector<std::string> rows;
  for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next()) {
    std::string row;
    for (int i = 0; i < ADataSet->FieldCount(); ++i) {
      vcl::TField* f = ADataSet->Fields()->Fields(i);
      if (i) row += "|";
      row += f->IsNull() ? "null" : "[" + f->AsString() + "]";
    }
    rows.push_back(row);
  }
  return rows;
}

/// Rows(ADataSet) in ascending order, for engines whose tables keep no order of their own (a
/// PostgreSQL table without a key moves an updated row).
inline std::vector<std::string> Sorted(std::vector<std::string> ARows) {
  std::sort(ARows.begin(), ARows.end());
  return ARows;
}
inline std::vector<std::string> SortedRows(vcl::TDataSet* ADataSet) {
  return Sorted(Rows(ADataSet));
}

}  // namespace lumo_test
