// SQLite engine: a connection to a database file and a dataset over one of its tables or a query.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/SQLDataSet.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vcl {

/// A SQLite database file. Errors raise EDatabaseError naming the file (or the statement) and
/// SQLite's reason.
class TSQLiteConnection : public TSQLConnection {
  VCL_CLASS(TSQLiteConnection, TSQLConnection)

 public:
  explicit TSQLiteConnection(TComponent* AOwner);
  /// Closes the datasets on the connection, then the file.
  ~TSQLiteConnection() override;

  const String& DatabaseName() const { return FDatabaseName; }
  /// The file's name; raises EDatabaseError while connected.
  void SetDatabaseName(const String& AValue);
  /// Opens (creating when absent) the file.
  void Open() override;
  /// Closes the datasets on the connection, then the file.
  void Close() override;
  bool Connected() const override { return FHandle != nullptr; }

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
  String FDatabaseName;
  sqlite3* FHandle = nullptr;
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
class TSQLiteDataSet : public TSQLDataSet {
  VCL_CLASS(TSQLiteDataSet, TSQLDataSet)

 public:
  explicit TSQLiteDataSet(TComponent* AOwner);
  ~TSQLiteDataSet() override;

  TSQLiteConnection* SQLiteConnection() const {
    return static_cast<TSQLiteConnection*>(SQLConnection());
  }
  void SetConnection(TSQLiteConnection* AValue) { SetSQLConnection(AValue); }

  static void PublishProperties(TPropList& AList);

 protected:
  void InternalInitFieldDefs() override;
  void InternalFetchRecords() override;
  void InternalClose() override;
  void InternalPost(TRecordData& ARecord, const TRecordData* AOriginal) override;
  void InternalDelete(const TRecordData& ARecord) override;

 private:
  struct TStatements;
  String SelectSQL() const;
  /// The handle of the connection, opened.
  sqlite3* Db() const;
  void ReadRow(sqlite3_stmt* AStmt, int AFirstColumn, TRecordData& ARecord) const;
  /// Binds the values of the columns marked '1' in AColumns, in column order, from 1.
  void BindValues(sqlite3_stmt* AStmt, const TRecordData& ARecord, const String& AColumns) const;

  std::unique_ptr<TStatements> FStatements;
};

}  // namespace vcl
