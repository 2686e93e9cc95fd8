// What the SQL engines share: a connection that keeps the list of its datasets, and a dataset
// over one of its tables or a query.
#pragma once

#include <vector>

#include "platform/db/DB.h"

namespace vcl {

class TSQLDataSet;

/// A connection of a SQL engine: it opens and closes, and knows the datasets assigned to it.
/// Destroying it leaves those datasets without a connection.
class TSQLConnection : public TCustomConnection {
  VCL_CLASS(TSQLConnection, TCustomConnection)

 public:
  using TCustomConnection::TCustomConnection;
  ~TSQLConnection() override;

  virtual void Open() = 0;
  /// Closes the datasets on the connection, then the connection.
  virtual void Close() = 0;
  void SetConnected(bool AValue) { AValue ? Open() : Close(); }

 protected:
  /// The datasets whose connection this is, in the order they were assigned.
  const std::vector<TSQLDataSet*>& DataSets() const { return FDataSets; }
  void CloseDataSets();
  /// Cancels the pending edit or insert of each open dataset on the connection and reads its
  /// records again (after a rollback, the stores may hold writes that were undone).
  void RefreshDataSets();

 private:
  friend class TSQLDataSet;
  std::vector<TSQLDataSet*> FDataSets;
};

/// A dataset of a SQL engine over a table (TableName) or a query (SQL) of its connection; only
/// a table is writable. The connection, the table and the query change only while the dataset
/// is closed (EDatabaseError "Cannot perform this operation on an open dataset").
class TSQLDataSet : public TDataSet {
  VCL_CLASS(TSQLDataSet, TDataSet)

 public:
  using TDataSet::TDataSet;
  /// Leaves the connection's datasets; the engine has closed the dataset already.
  ~TSQLDataSet() override;

  TCustomConnection* Connection() const override { return FConnection; }
  /// The table to open; quoted as one identifier, never pasted into SQL as it is.
  const String& TableName() const { return FTableName; }
  void SetTableName(const String& AValue);
  /// A query to open instead of a table (read-only); the application's own SQL text.
  const String& SQL() const { return FSQL; }
  void SetSQL(const String& AValue);
  bool CanModify() const override { return !FTableName.empty(); }

 protected:
  TSQLConnection* SQLConnection() const { return FConnection; }
  /// Joins AValue's datasets and hears of its destruction.
  void SetSQLConnection(TSQLConnection* AValue);
  /// The connection, opened; raises EDatabaseError "No connection assigned" without one.
  TSQLConnection* OpenConnection() const;
  void CheckInactive() const;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TSQLConnection;
  void Detach() noexcept;

  TSQLConnection* FConnection = nullptr;
  String FTableName;
  String FSQL;
};

}  // namespace vcl
