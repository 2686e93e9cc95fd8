// PostgreSQL engine: a connection through libpq and a dataset over one of its tables or a query.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/SQLDataSet.h"

struct pg_conn;
struct pg_result;

namespace vcl {

class TPQDataSet;

/// A PostgreSQL database reached through libpq. ConnectionString is a libpq connection string
/// ("host=/run/db dbname=app") or URI ("postgresql://user@host/app"); a password comes from
/// libpq's own sources (environment, service file, password file) or from the string itself,
/// and never appears in a message: errors raise EDatabaseError with the server's message and
/// the connection string, every password in them replaced by "***". Unless the string or the
/// environment (PGCLIENTENCODING) names a client encoding, texts travel as Windows-1252, the
/// kit's own code page.
///
/// Inside a transaction, records appended to the connection's tables are sent in batches: the
/// inserts wait until a batch is full or until anything else is sent on the connection (a
/// read, an update, Commit), so that an import costs one round trip per batch, not per record;
/// a failure of a waiting insert is raised by the operation that sends it. Outside a
/// transaction every Post is written at once.
///
/// When the server ends the session (a restart, an administrator's terminate) while no
/// transaction is open, the statement that finds it out fails, unless it is the BEGIN that
/// opens a transaction or a dataset's read, which is sent again on a new session; the next
/// statement connects again. A session lost inside a transaction takes the transaction with
/// it: every statement fails until the connection is closed and opened again.
class TPQConnection : public TSQLConnection {
  VCL_CLASS(TPQConnection, TSQLConnection)

 public:
  explicit TPQConnection(TComponent* AOwner);
  /// Closes the datasets on the connection, then the connection.
  ~TPQConnection() override;

  const String& ConnectionString() const { return FConnectionString; }
  /// Raises EDatabaseError while connected.
  void SetConnectionString(const String& AValue);
  void Open() override;
  /// Closes the datasets on the connection, then the connection (an open transaction is
  /// rolled back by the server).
  void Close() override;
  bool Connected() const override { return FHandle != nullptr; }

  /// Runs ASQL with AParams bound to $1, $2, ... as text (never pasted into the text); several
  /// statements only when AParams is empty. Returns the number of rows the last one changed.
  int ExecSQL(const String& ASQL, const std::vector<String>& AParams = {});
  /// AName as one SQL identifier (PQescapeIdentifier), whatever it holds.
  String QuoteIdentifier(const String& AName);

  bool InTransaction() const override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

  /// A second connection of its own that LISTENs on AChannel; its thread waits for the
  /// server's notifications so that Changed never touches the network. When that connection is
  /// lost the thread connects again, first after 0.1 s, then waiting twice as long after each
  /// failed attempt, up to 5 s; the loss is reported (TakeError) and Changed turns true, as it
  /// does once connected again (announcements made meanwhile were not heard). Raises
  /// EDatabaseError when the first connection or LISTEN fails.
  std::unique_ptr<TChangeListener> Listen(const String& AChannel) override;
  /// NOTIFY AChannel (through pg_notify, with bound values); delivered at Commit when a
  /// transaction is open.
  void Notify(const String& AChannel, const String& APayload = "") override;

  /// The libpq handle, for the datasets on this connection; null while not connected.
  pg_conn* Handle() const { return FHandle; }

  static void PublishProperties(TPropList& AList);

 private:
  friend class TPQDataSet;
  /// Sends the inserts the datasets hold back, then runs one statement; the result is the
  /// caller's. Raises EDatabaseError "<AWhat>: <server's message>" on failure.
  pg_result* Execute(const String& AWhat, const String& ASQL, const std::vector<String>& AParams,
                     const std::vector<int>& ABinary = {});
  /// The same without sending waiting inserts first.
  pg_result* ExecuteNow(const String& AWhat, const String& ASQL, const std::vector<String>& AParams,
                        const std::vector<int>& ABinary = {});
  /// Opens a transaction; a session the server had ended is replaced and the BEGIN sent again
  /// (it had no effect). Raises EDatabaseError "<AWhat>: <server's message>" on failure.
  void Begin(const String& AWhat);
  void FlushInserts();
  void DiscardInserts();
  /// The client encoding of a new session; raises EDatabaseError.
  void SetUpSession(pg_conn* AHandle);
  /// A new session in place of the one the server ended; raises EDatabaseError.
  void Reconnect();

  String FConnectionString;
  pg_conn* FHandle = nullptr;
  /// The server ended the session while no transaction was open: the next statement
  /// connects again.
  bool FLostIdle = false;
};

/// The connection string (or URI) with every password replaced by "***"; for messages.
String HidePasswords(const String& AConnectionString);
/// AMessage with every password of AConnectionString replaced by "***".
String HidePasswordsIn(const String& AMessage, const String& AConnectionString);

/// A table (TableName) or query (SQL) of a PostgreSQL database. Column types give the fields:
/// smallint, integer, bigint and oid an integer field, varchar(n) and char(n) a string field of
/// that size, text and varchar without a length a memo, bytea a blob (every byte kept), any
/// other type a string field holding its text. Records are read through a cursor, a batch at a
/// time, so that a large result is never held whole besides the dataset's own store. A table
/// is writable: Post and Delete go through statements with bound parameters; a query is
/// read-only. An update or delete finds its row by the physical position it was read at (ctid,
/// which an update returns anew) and writes only while every column still holds the value read:
/// a row that another connection changed or removed meanwhile, or whose position now holds
/// another row, raises EDatabaseError "Record not found or changed by another user" and nothing
/// is written (the dataset keeps its record, and an edit stays pending). A text value holding a
/// zero byte, which PostgreSQL text cannot store, raises EDatabaseError naming the field.
class TPQDataSet : public TSQLDataSet {
  VCL_CLASS(TPQDataSet, TSQLDataSet)

 public:
  explicit TPQDataSet(TComponent* AOwner);
  ~TPQDataSet() override;

  TPQConnection* PQConnection() const { return static_cast<TPQConnection*>(SQLConnection()); }
  void SetConnection(TPQConnection* AValue) { SetSQLConnection(AValue); }

  /// Records read per round trip.
  static constexpr int kFetchBatch = 10000;
  /// Records per batched insert: each column's values travel as one array parameter.
  static constexpr int kInsertBatch = 5000;

  static void PublishProperties(TPropList& AList);

 protected:
  void InternalInitFieldDefs() override;
  void InternalFetchRecords() override;
  void InternalClose() override;
  void InternalRefresh() override;
  void InternalPost(TRecordData& ARecord, const TRecordData* AOriginal) override;
  void InternalDelete(const TRecordData& ARecord) override;

 private:
  friend class TPQConnection;
  struct TCursor;
  String SelectSQL();
  /// The connection, opened.
  TPQConnection* Conn() const { return static_cast<TPQConnection*>(OpenConnection()); }
  void OpenCursor();
  /// Fetches the next batch into FCursor; false when the result is exhausted (cursor closed).
  bool NextBatch();
  /// Fetches the next batch of the open cursor into FCursor; closes the cursor and raises
  /// EDatabaseError when that fails.
  void FetchBatch();
  void CloseCursor() noexcept;
  void ReadRow(pg_result* AResult, int ARow, int AFirstColumn, TRecordData& ARecord) const;
  /// Parameter text and format of field AIndex's value in ARecord.
  void AddParam(const TRecordData& ARecord, size_t AIndex, std::vector<String>& AParams,
                std::vector<int>& ABinary) const;
  /// The condition that finds ARecord's row as it was read: its position and every column's
  /// value, appended to AParams.
  String RowAsRead(const TRecordData& ARecord, std::vector<String>& AParams,
                   std::vector<int>& ABinary);
  void FlushInserts();
  /// Inserts ARecords[AFrom, ATo), which write the same columns (AMask), in one statement.
  void InsertRun(const std::vector<TRecordData*>& ARecords, size_t AFrom, size_t ATo,
                 const std::vector<bool>& AMask);

  std::unique_ptr<TCursor> FCursor;
  /// Inserted records whose INSERT waits for the next batch (records of the store).
  std::vector<TRecordData*> FPendingInserts;
  /// The type of each field's column (0 for a computed one).
  std::vector<unsigned> FColumnTypes;
};

}  // namespace vcl
