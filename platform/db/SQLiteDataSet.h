// SQLite engine: a connection to a database file and a dataset over one of its tables or a query.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DB.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vcl {

class TSQLiteDataSet;

/// A SQLite database file. Errors raise EDatabaseError naming the file (or the statement) and
/// SQLite's reason.
class TSQLiteConnection : public TCustomConnection {
  VCL_CLASS(TSQLiteConnection, TCustomConnection)

 public:
  explicit TSQLiteConnection(TComponent* AOwner);
  /// Closes the datasets on the connection, then the file.
  ~TSQLiteConnection() override;

  const String& DatabaseName() const { return FDatabaseName; }
  /// The file's name; raises EDatabaseError while connected.
  void SetDatabaseName(const String& AValue);
  /// Opens (creating when absent) the file.
  void Open();
  /// Closes the datasets on the connection, then the file.
  void Close();
  bool Connected() const override { return FHandle != nullptr; }
  void SetConnected(bool AValue) { AValue ? Open() : Close(); }

  /// Runs ASQL with AParams bound to its `?` parameters in order (never pasted into the text);
  /// several statements only when AParams is empty. Returns the number of rows changed.
  int ExecSQL(const String& ASQL, const std::vector<String>& AParams = {});

  bool InTransaction() const override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

  /// The raw handle, for the datasets on this connection; null while not connected.
  sqlite3* Handle() const { return FHandle; }
  /// Raises EDatabaseError "<AWhat>: <SQLite's message>".
  [[noreturn]] void Fail(const String& AWhat) const;

  static void PublishProperties(TPropList& AList);

 private:
  friend class TSQLiteDataSet;
  String FDatabaseName;
  sqlite3* FHandle = nullptr;
  std::vector<TSQLiteDataSet*> FDataSets;
};

/// `"name"` with every `"` doubled: AName as one SQL identifier, whatever it holds.
String QuoteIdentifier(const String& AName);

/// A table (TableName) or query (SQL) of a SQLite database. Column types give the fields:
/// declared INT types an integer field, CHAR(n)/VARCHAR(n) a string field, other text types a
/// memo, BLOB or no declared type a blob field, any other type a string field; a query column
/// without a declared type takes the type of its first non-null value. A table is writable:
/// Post and Delete write each record through at once with bound parameters, identified by its
/// row id (an update writes the columns that changed); a query is read-only. A stored value
/// that an integer field cannot hold (text in an INTEGER column) raises EDatabaseError when
/// the table is read, rather than being read as 0 and written back so.
class TSQLiteDataSet : public TDataSet {
  VCL_CLASS(TSQLiteDataSet, TDataSet)

 public:
  explicit TSQLiteDataSet(TComponent* AOwner);
  ~TSQLiteDataSet() override;

  TSQLiteConnection* SQLiteConnection() const { return FConnection; }
  void SetConnection(TSQLiteConnection* AValue);
  TCustomConnection* Connection() const override { return FConnection; }
  /// The table to open; quoted as an identifier, never pasted into SQL as it is.
  const String& TableName() const { return FTableName; }
  void SetTableName(const String& AValue);
  /// A query to open instead of a table (read-only); the application's own SQL text.
  const String& SQL() const { return FSQL; }
  void SetSQL(const String& AValue);
  bool CanModify() const override { return !FTableName.empty(); }

  static void PublishProperties(TPropList& AList);

 protected:
  void InternalInitFieldDefs() override;
  void InternalFetchRecords() override;
  void InternalClose() override;
  void InternalPost(TRecordData& ARecord, const TRecordData* AOriginal) override;
  void InternalDelete(const TRecordData& ARecord) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TSQLiteConnection;
  struct TStatements;
  String SelectSQL() const;
  sqlite3* Db() const;
  void CheckInactive() const;
  void ReadRow(sqlite3_stmt* AStmt, int AFirstColumn, TRecordData& ARecord) const;
  /// Binds the values of the columns marked '1' in AColumns, in column order, from 1.
  void BindValues(sqlite3_stmt* AStmt, const TRecordData& ARecord, const String& AColumns) const;

  TSQLiteConnection* FConnection = nullptr;
  String FTableName;
  String FSQL;
  std::unique_ptr<TStatements> FStatements;
};

}  // namespace vcl
