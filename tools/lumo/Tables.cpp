// Dictionaries in database tables: a SQLite table (`file.db:table`) and a PostgreSQL table
// (`postgresql://…#table`, or `pg:CONNINFO#table` for a key/value connection string), read
// through the dataset reader and written by the dataset writer in one transaction.
#include <memory>

#include "lumodb.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/Formats.h"

namespace lumo::tool {

namespace {

/// The dataset reader over a table, owning the connection and dataset it reads: they live as
/// long as the reader.
class TTableReader : public TDBDDReader {
 public:
  TTableReader(std::unique_ptr<vcl::TComponent> AOwner, vcl::TDataSet* ADataSet)
      : TDBDDReader(ADataSet), FOwner(std::move(AOwner)) {}

 private:
  std::unique_ptr<vcl::TComponent> FOwner;
};

const char* const kCreateColumns =
    " (\"DDKey\" TEXT, \"CodePage\" VARCHAR(20), \"SeqNo\" VARCHAR(20), \"DisplayValue\" TEXT)";

/// Replaces the table's records by the source's, in one transaction of ADataSet's connection;
/// announces the change on ANotify (when given) in that transaction, so listeners hear of it
/// at the commit.
template <class C>
void ReplaceRecords(vcl::TDataSet* ADataSet, C* AConnection, const vcl::String& AQuotedTable,
                    IDataRead* ASource, const TFormatOptions& AOptions,
                    const TProgressProc& AProgress) {
  vcl::TCustomConnection* connection = AConnection;
  connection->StartTransaction();
  try {
    AConnection->ExecSQL("DELETE FROM " + AQuotedTable);
    ADataSet->Refresh();
    SaveDataToDataSet(ADataSet, ASource, AProgress);
    if (!AOptions.FNotify.empty()) connection->Notify(AOptions.FNotify);
    connection->Commit();
  } catch (...) {
    ADataSet->Cancel();
    if (connection->InTransaction()) {
      try {
        connection->Rollback();
      } catch (const vcl::Exception&) {
      }
    }
    throw;
  }
}

std::unique_ptr<vcl::TComponent> SQLiteTable(const TDictLocation& ALocation, bool ACreate,
                                             vcl::TSQLiteDataSet*& ADataSet) {
  auto owner = std::make_unique<vcl::TComponent>(nullptr);
  auto* connection = new vcl::TSQLiteConnection(owner.get());
  connection->SetDatabaseName(ALocation.FPath);
  connection->Open();
  if (ACreate)
    connection->ExecSQL("CREATE TABLE IF NOT EXISTS " + vcl::QuoteIdentifier(ALocation.FTable) +
                        kCreateColumns);
  ADataSet = new vcl::TSQLiteDataSet(owner.get());
  ADataSet->SetConnection(connection);
  ADataSet->SetTableName(ALocation.FTable);
  ADataSet->Open();
  return owner;
}

std::unique_ptr<vcl::TComponent> PGTable(const TDictLocation& ALocation, bool ACreate,
                                         vcl::TPQDataSet*& ADataSet) {
  auto owner = std::make_unique<vcl::TComponent>(nullptr);
  auto* connection = new vcl::TPQConnection(owner.get());
  connection->SetConnectionString(ALocation.FPath);
  connection->Open();
  if (ACreate)
    connection->ExecSQL("CREATE TABLE IF NOT EXISTS " +
                        connection->QuoteIdentifier(ALocation.FTable) + kCreateColumns);
  ADataSet = new vcl::TPQDataSet(owner.get());
  ADataSet->SetConnection(connection);
  ADataSet->SetTableName(ALocation.FTable);
  ADataSet->Open();
  return owner;
}

}  // namespace

vcl::IntfPtr<IDataRead> OpenSQLiteTable(const TDictLocation& ALocation, const TFormatOptions&) {
  vcl::TSQLiteDataSet* ds = nullptr;
  auto owner = SQLiteTable(ALocation, false, ds);
  return vcl::IntfPtr<IDataRead>(new TTableReader(std::move(owner), ds));
}

void SaveSQLiteTable(vcl::IntfPtr<IDataRead> ASource, const TDictLocation& ALocation,
                     const TFormatOptions& AOptions, const TProgressProc& AProgress) {
  vcl::TSQLiteDataSet* ds = nullptr;
  auto owner = SQLiteTable(ALocation, true, ds);
  ReplaceRecords(ds, ds->SQLiteConnection(), vcl::QuoteIdentifier(ALocation.FTable), ASource.Get(),
                 AOptions, AProgress);
}

vcl::IntfPtr<IDataRead> OpenPGTable(const TDictLocation& ALocation, const TFormatOptions&) {
  vcl::TPQDataSet* ds = nullptr;
  auto owner = PGTable(ALocation, false, ds);
  return vcl::IntfPtr<IDataRead>(new TTableReader(std::move(owner), ds));
}

void SavePGTable(vcl::IntfPtr<IDataRead> ASource, const TDictLocation& ALocation,
                 const TFormatOptions& AOptions, const TProgressProc& AProgress) {
  vcl::TPQDataSet* ds = nullptr;
  auto owner = PGTable(ALocation, true, ds);
  ReplaceRecords(ds, ds->PQConnection(), ds->PQConnection()->QuoteIdentifier(ALocation.FTable),
                 ASource.Get(), AOptions, AProgress);
}

}  // namespace lumo::tool
