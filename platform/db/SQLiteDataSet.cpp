// SQLite engine: connection, transactions and a dataset written through with bound parameters.
#include "platform/db/SQLiteDataSet.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "platform/classes/TypInfo.h"

namespace vcl {

// Opens a SQLite database and moves rows between it and the records a dataset holds in memory.
// Opening a dataset prepares its select and takes the first step while the fields are defined,
// since a column's type may depend on the first row; the fetch then starts from that step and
// reads the rest. Updates and deletes find their row by row id, and an inserted row is read back.
// The statements live in TStatements until the dataset closes, and a connection closes its
// datasets before its handle.
VCL_DEFINE_COMPONENT(TSQLiteConnection)
VCL_DEFINE_COMPONENT(TSQLiteDataSet)

String QuoteIdentifier(const String& AName) {
  String out;
  out.reserve(AName.size() + 2);
  out += '"';
  for (char c : AName) {
    // An inner quote is written twice, so a"b becomes "a""b" and cannot end the identifier early.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

/// Finalizes a statement when it goes out of scope.
struct TStmt {
  sqlite3_stmt* FStmt = nullptr;
  TStmt() = default;
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
  // sqlite3_finalize does nothing on null, so a statement that was never prepared needs no test.
  ~TStmt() { sqlite3_finalize(FStmt); }
};

/// Resets a statement (and drops its bindings) when it goes out of scope, so that a failed
/// step leaves it reusable.
struct TResetGuard {
  sqlite3_stmt* FStmt;
  ~TResetGuard() {
    // Resetting keeps the bound values, so they are cleared separately.
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }
};

/// The field type of a declared column type, as SQLite's affinity rules read it.
TFieldType TypeOfDecl(const char* ADecl, int& ASize) {
  ASize = 0;
  // A missing declaration is left as ftUnknown for InternalInitFieldDefs to settle; an empty one
  // becomes a blob further down.
  if (!ADecl) return ftUnknown;
  const String decl = UpperCase(ADecl);
  // INT is looked for first, so a declaration that contains both INT and CHAR gives an integer
  // field.
  if (decl.find("INT") != String::npos) return ftInteger;
  const bool chars = decl.find("CHAR") != String::npos;
  if (chars || decl.find("CLOB") != String::npos || decl.find("TEXT") != String::npos) {
    if (const size_t open = decl.find('('); chars && open != String::npos) {
      // For VARCHAR(20) the bracket is at 7 and its partner at 10, so two characters from position
      // 8 are read and the size is 20. A size that is zero or not a number leaves the column a
      // memo.
      ASize = StrToIntDef(Trim(decl.substr(open + 1, decl.find(')', open) - open - 1)), 0);
      if (ASize > 0) return ftString;
    }
    return ftMemo;
  }
  if (decl.empty() || decl.find("BLOB") != String::npos) return ftBlob;
  return ftString;
}

}  // namespace

// ---- TSQLiteConnection ----

TSQLiteConnection::TSQLiteConnection(TComponent* AOwner) : TSQLConnection(AOwner) {}

// The handle has to be closed here, because the base destructor only unlinks the datasets and
// knows nothing of SQLite.
TSQLiteConnection::~TSQLiteConnection() { Close(); }

void TSQLiteConnection::SetDatabaseName(const String& AValue) {
  if (Connected()) DatabaseError("Cannot change the database of an open connection", this);
  FDatabaseName = AValue;
}

void TSQLiteConnection::Fail(const String& AWhat) const {
  DatabaseError(
      Format("%s: %s", {AWhat, String(FHandle ? sqlite3_errmsg(FHandle) : "not connected")}), this);
}

void TSQLiteConnection::Open() {
  if (Connected()) return;
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(FDatabaseName.c_str(), &handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message, so the text is
    // copied before the handle is closed. Without a handle the result code has to supply it.
    const String reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    DatabaseError(Format("Cannot open database \"%s\": %s", {FDatabaseName, reason}), this);
  }
  sqlite3_extended_result_codes(handle, 1);
  // A locked database is retried for up to 5000 milliseconds before a call gives up as busy.
  sqlite3_busy_timeout(handle, 5000);
  // The member is set last, so Connected() stays false when opening fails.
  FHandle = handle;
}

void TSQLiteConnection::Close() {
  if (!FHandle) return;
  // Closing the datasets finalizes their statements, which belong to this handle, so it comes
  // before the handle is closed.
  CloseDataSets();
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
}

int TSQLiteConnection::ExecSQL(const String& ASQL, const std::vector<String>& AParams) {
  Open();
  // sqlite3_exec runs every statement in the text, while sqlite3_prepare_v2 below compiles just
  // the first one; that is why several statements go without parameters.
  if (AParams.empty()) {
    if (sqlite3_exec(FHandle, ASQL.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(Format("Cannot execute \"%s\"", {ASQL}));
    return sqlite3_changes(FHandle);
  }
  TStmt stmt;
  if (sqlite3_prepare_v2(FHandle, ASQL.data(), static_cast<int>(ASQL.size()), &stmt.FStmt,
                         nullptr) != SQLITE_OK)
    Fail(Format("Cannot prepare \"%s\"", {ASQL}));
  // SQLite would read an unbound parameter as NULL, so a wrong count is refused before anything
  // runs.
  if (static_cast<size_t>(sqlite3_bind_parameter_count(stmt.FStmt)) != AParams.size())
    DatabaseError(
        Format("\"%s\" takes %d parameters, %d given",
               {ASQL, sqlite3_bind_parameter_count(stmt.FStmt), static_cast<int>(AParams.size())}),
        this);
  // SQLite numbers parameters from 1, so AParams[0] goes to parameter 1. The values are bound as
  // text, and SQLITE_TRANSIENT makes SQLite take its own copy.
  for (size_t i = 0; i < AParams.size(); ++i)
    sqlite3_bind_text(stmt.FStmt, static_cast<int>(i + 1), AParams[i].data(),
                      static_cast<int>(AParams[i].size()), SQLITE_TRANSIENT);
  int rc;
  // Rows that the statement returns are stepped over and dropped, so that it runs to its end.
  while ((rc = sqlite3_step(stmt.FStmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(Format("Cannot execute \"%s\"", {ASQL}));
  return sqlite3_changes(FHandle);
}

bool TSQLiteConnection::InTransaction() const {
  // Autocommit is off from BEGIN until COMMIT or ROLLBACK, so a transaction begun directly through
  // ExecSQL counts too.
  return FHandle && sqlite3_get_autocommit(FHandle) == 0;
}

void TSQLiteConnection::StartTransaction() {
  Open();
  if (InTransaction()) DatabaseError("A transaction is already active", this);
  ExecSQL("BEGIN");
}

void TSQLiteConnection::Commit() {
  if (!InTransaction()) DatabaseError("No transaction is active", this);
  ExecSQL("COMMIT");
}

void TSQLiteConnection::Rollback() {
  if (!InTransaction()) DatabaseError("No transaction is active", this);
  ExecSQL("ROLLBACK");
  RefreshDataSets();
}

void TSQLiteConnection::PublishProperties(TPropList& AList) {
  AList.Str("DatabaseName", &TSQLiteConnection::DatabaseName, &TSQLiteConnection::SetDatabaseName);
}

// ---- TSQLiteDataSet ----

/// The statements of an open dataset: the select, and the writes prepared on first use.
struct TSQLiteDataSet::TStatements {
  sqlite3_stmt* FSelect = nullptr;
  /// Result of the first step of FSelect, taken while the fields were defined.
  int FFirstStep = SQLITE_DONE;
  // True while the row from FFirstStep is still waiting to be read by InternalFetchRecords.
  bool FStepped = false;
  /// Inserts and updates by the columns they write ('1' per column written).
  std::unordered_map<String, sqlite3_stmt*> FInserts;
  std::unordered_map<String, sqlite3_stmt*> FUpdates;
  sqlite3_stmt* FDelete = nullptr;
  sqlite3_stmt* FReread = nullptr;

  TStatements() = default;
  TStatements(const TStatements&) = delete;
  TStatements& operator=(const TStatements&) = delete;
  ~TStatements() {
    sqlite3_finalize(FSelect);
    for (auto& [key, stmt] : FInserts) sqlite3_finalize(stmt);
    for (auto& [key, stmt] : FUpdates) sqlite3_finalize(stmt);
    sqlite3_finalize(FDelete);
    sqlite3_finalize(FReread);
  }
};

TSQLiteDataSet::TSQLiteDataSet(TComponent* AOwner) : TSQLDataSet(AOwner) {}

// Closing must happen while this class still exists, as a base destructor could no longer reach
// its InternalClose.
TSQLiteDataSet::~TSQLiteDataSet() { Close(); }

sqlite3* TSQLiteDataSet::Db() const {
  // The cast relies on SetConnection, which accepts nothing but a TSQLiteConnection.
  return static_cast<TSQLiteConnection*>(OpenConnection())->Handle();
}

String TSQLiteDataSet::SelectSQL() const {
  // The row id leads, so that posts and deletes find their row whatever the table's keys.
  if (!TableName().empty()) return "SELECT _rowid_, * FROM " + QuoteIdentifier(TableName());
  // Reached only without a table name, so the table wins when both are set.
  if (SQL().empty()) DatabaseError("No table name or SQL assigned", this);
  return SQL();
}

void TSQLiteDataSet::InternalInitFieldDefs() {
  sqlite3* db = Db();
  FStatements = std::make_unique<TStatements>();
  const String sql = SelectSQL();
  // Text that holds nothing but blanks or a comment prepares without error yet gives no statement,
  // hence the extra null test.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &FStatements->FSelect,
                         nullptr) != SQLITE_OK ||
      !FStatements->FSelect)
    SQLiteConnection()->Fail(TableName().empty()
                                 ? Format("Cannot open query \"%s\"", {sql})
                                 : Format("Cannot open table \"%s\"", {TableName()}));
  sqlite3_stmt* select = FStatements->FSelect;
  // An error in this step is not raised here; InternalFetchRecords starts from the saved result
  // and reports it.
  FStatements->FFirstStep = sqlite3_step(select);
  FStatements->FStepped = true;
  // A table's select has the row id in column 0, so its fields start at column 1; a query's start
  // at 0.
  const int first = TableName().empty() ? 0 : 1;
  for (int c = first; c < sqlite3_column_count(select); ++c) {
    int size = 0;
    TFieldType type = TypeOfDecl(sqlite3_column_decltype(select, c), size);
    // A table column without a declared type has blob affinity; a query's computed column
    // has no declared type at all and is judged by its first value.
    if (type == ftUnknown && first) type = ftBlob;
    if (type == ftUnknown) {
      // Only the first row is looked at. A null there, or an empty result, makes the column a memo
      // whatever later rows hold.
      const int stored =
          FStatements->FFirstStep == SQLITE_ROW ? sqlite3_column_type(select, c) : SQLITE_NULL;
      type = stored == SQLITE_INTEGER ? ftInteger
             : stored == SQLITE_BLOB  ? ftBlob
             : stored == SQLITE_FLOAT ? ftString
                                      : ftMemo;
    }
    AddFieldDef(sqlite3_column_name(select, c), type, size);
  }
}

// Value i of the record comes from column AFirstColumn + i. The caller passes 1 when the row id
// leads the select and 0 otherwise, and the record must already have one value per field.
void TSQLiteDataSet::ReadRow(sqlite3_stmt* AStmt, int AFirstColumn, TRecordData& ARecord) const {
  for (size_t i = 0; i < ARecord.FValues.size(); ++i) {
    const int c = AFirstColumn + static_cast<int>(i);
    TFieldData& d = ARecord.FValues[i];
    if (sqlite3_column_type(AStmt, c) == SQLITE_NULL) {
      d = TFieldData();
      continue;
    }
    d.FNull = false;
    if (Fields()->Fields(static_cast<int>(i))->DataType() == ftInteger) {
      // The stored type is taken before the value is read, since SQLite leaves it undefined after
      // a conversion.
      const int stored = sqlite3_column_type(AStmt, c);
      d.FInt = sqlite3_column_int64(AStmt, c);
      // A float passes only when it is whole: 3.0 reads as 3, while 3.5 is cut to 3, no longer
      // compares equal and raises. Text and blobs raise even if they look like numbers.
      if (stored != SQLITE_INTEGER &&
          !(stored == SQLITE_FLOAT &&
            sqlite3_column_double(AStmt, c) == static_cast<double>(d.FInt))) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(AStmt, c));
        DatabaseError(
            Format("Value '%s' of column '%s' is not an integer",
                   {String(text ? text : ""), Fields()->Fields(static_cast<int>(i))->FieldName()}),
            this);
      }
      d.FBytes.clear();
    } else {
      // The bytes are fetched before their count, because the fetch may convert the value and so
      // change its length. An empty blob comes back as a null pointer and is stored as empty, not
      // as null.
      const void* bytes = sqlite3_column_blob(AStmt, c);
      const int n = sqlite3_column_bytes(AStmt, c);
      d.FBytes.assign(static_cast<const char*>(bytes), bytes ? static_cast<size_t>(n) : 0);
      d.FInt = 0;
    }
  }
}

void TSQLiteDataSet::InternalFetchRecords() {
  sqlite3_stmt* select = FStatements->FSelect;
  int rc;
  // The first fetch after opening uses the step already taken, as stepping again would lose the
  // first row. A later fetch runs the select from its start.
  if (FStatements->FStepped) {
    rc = FStatements->FFirstStep;
    FStatements->FStepped = false;
  } else {
    sqlite3_reset(select);
    rc = sqlite3_step(select);
  }
  const int first = TableName().empty() ? 0 : 1;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(select)) {
    TRecordData& rec = NewRecord();
    if (first) rec.FKey = sqlite3_column_int64(select, 0);
    ReadRow(select, first, rec);
  }
  // The loop also ends on an error, including one saved from the first step, so anything but
  // SQLITE_DONE is raised.
  if (rc != SQLITE_DONE)
    SQLiteConnection()->Fail(TableName().empty()
                                 ? Format("Cannot read query \"%s\"", {SQL()})
                                 : Format("Cannot read table \"%s\"", {TableName()}));
  sqlite3_reset(select);
}

void TSQLiteDataSet::InternalClose() { FStatements.reset(); }

void TSQLiteDataSet::BindValues(sqlite3_stmt* AStmt, const TRecordData& ARecord,
                                const String& AColumns) const {
  // Counts the marked columns only: with the mask 101, value 0 goes to parameter 1 and value 2 to
  // parameter 2.
  int param = 1;
  for (size_t i = 0; i < ARecord.FValues.size(); ++i) {
    if (AColumns[i] != '1') continue;
    const TFieldData& d = ARecord.FValues[i];
    if (d.FNull) {
      sqlite3_bind_null(AStmt, param++);
      continue;
    }
    const TFieldType type = Fields()->Fields(static_cast<int>(i))->DataType();
    // SQLite takes the length as an int, so a value beyond 2147483647 bytes is refused before the
    // cast below could change its size.
    if (d.FBytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
      DatabaseError(Format("Value of field '%s' is too long for SQLite (%s bytes)",
                           {Fields()->Fields(static_cast<int>(i))->FieldName(),
                            IntToStr(static_cast<int64_t>(d.FBytes.size()))}),
                    this);
    const int n = static_cast<int>(d.FBytes.size());
    if (type == ftInteger)
      sqlite3_bind_int64(AStmt, param, d.FInt);
    else if (type == ftBlob)
      sqlite3_bind_blob(AStmt, param, d.FBytes.data(), n, SQLITE_TRANSIENT);
    else
      sqlite3_bind_text(AStmt, param, d.FBytes.data(), n, SQLITE_TRANSIENT);
    ++param;
  }
}

namespace {

// The caller owns the returned statement; the callers here store it in TStatements, which
// finalizes it.
sqlite3_stmt* Prepare(TSQLiteConnection* AConnection, const String& ASQL) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(AConnection->Handle(), ASQL.data(), static_cast<int>(ASQL.size()), &stmt,
                         nullptr) != SQLITE_OK)
    AConnection->Fail(Format("Cannot prepare \"%s\"", {ASQL}));
  return stmt;
}

}  // namespace

void TSQLiteDataSet::InternalPost(TRecordData& ARecord, const TRecordData* AOriginal) {
  Db();
  const String table = QuoteIdentifier(TableName());
  const int count = FieldCount();
  const bool inserting = AOriginal == nullptr;
  // The columns written: on insert the non-null ones, so that the table's defaults apply to
  // the others; on update the ones whose value changed.
  String mask(static_cast<size_t>(count), '0');
  for (size_t i = 0; i < mask.size(); ++i) {
    const TFieldData& d = ARecord.FValues[i];
    if (inserting) {
      if (!d.FNull) mask[i] = '1';
      continue;
    }
    const TFieldData& o = AOriginal->FValues[i];
    // Contents are compared only when both values are non-null, so two nulls count as equal
    // whatever else they hold.
    if (d.FNull != o.FNull || (!d.FNull && (d.FInt != o.FInt || d.FBytes != o.FBytes)))
      mask[i] = '1';
  }
  // An UPDATE needs at least one column to set. An insert with an empty mask goes on and uses
  // DEFAULT VALUES.
  if (!inserting && mask.find('1') == String::npos) return;  // nothing changed
  // The reference points at the map's own slot, so a statement prepared below stays there for
  // later records that write the same columns. If preparing raises, the slot stays null and the
  // next post tries again.
  sqlite3_stmt*& stmt = (inserting ? FStatements->FInserts : FStatements->FUpdates)[mask];
  if (!stmt) {
    String names, params;
    for (int i = 0; i < count; ++i) {
      if (mask[static_cast<size_t>(i)] == '0') continue;
      if (!names.empty()) names += ", ", params += ", ";
      names += QuoteIdentifier(Fields()->Fields(i)->FieldName()) + (inserting ? "" : " = ?");
      params += '?';
    }
    if (inserting)
      stmt = Prepare(SQLiteConnection(), names.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                                       : "INSERT INTO " + table + " (" + names +
                                                             ") VALUES (" + params + ")");
    else
      stmt =
          Prepare(SQLiteConnection(), "UPDATE " + table + " SET " + names + " WHERE _rowid_ = ?");
  }
  BindValues(stmt, ARecord, mask);
  // The row id follows the written columns: the mask 011 has two, so it is parameter 3.
  if (!inserting)
    sqlite3_bind_int64(stmt, static_cast<int>(std::count(mask.begin(), mask.end(), '1')) + 1,
                       ARecord.FKey);
  {
    // Fail copies SQLite's message before it raises, so resetting on the way out does not lose the
    // reason.
    TResetGuard reset{stmt};
    if (sqlite3_step(stmt) != SQLITE_DONE)
      SQLiteConnection()->Fail(Format("Cannot post to table \"%s\"", {TableName()}));
  }
  if (!inserting) {
    // No changed row means that the row id no longer exists in the table.
    if (sqlite3_changes(SQLiteConnection()->Handle()) != 1)
      DatabaseError(Format("Record of table \"%s\" not found", {TableName()}), this);
    return;
  }
  // Read the new row back: defaults and an INTEGER PRIMARY KEY are filled in by SQLite.
  ARecord.FKey = sqlite3_last_insert_rowid(SQLiteConnection()->Handle());
  if (!FStatements->FReread)
    FStatements->FReread =
        Prepare(SQLiteConnection(), "SELECT * FROM " + table + " WHERE _rowid_ = ?");
  TResetGuard reset{FStatements->FReread};
  sqlite3_bind_int64(FStatements->FReread, 1, ARecord.FKey);
  // This select has no leading row id, so the fields start at column 0. If no row comes back, the
  // record keeps the values as posted.
  if (sqlite3_step(FStatements->FReread) == SQLITE_ROW) ReadRow(FStatements->FReread, 0, ARecord);
}

void TSQLiteDataSet::InternalDelete(const TRecordData& ARecord) {
  Db();
  if (!FStatements->FDelete)
    FStatements->FDelete = Prepare(
        SQLiteConnection(), "DELETE FROM " + QuoteIdentifier(TableName()) + " WHERE _rowid_ = ?");
  TResetGuard reset{FStatements->FDelete};
  sqlite3_bind_int64(FStatements->FDelete, 1, ARecord.FKey);
  // Deleting a row that is already gone also ends in SQLITE_DONE, so unlike an update it raises
  // nothing.
  if (sqlite3_step(FStatements->FDelete) != SQLITE_DONE)
    SQLiteConnection()->Fail(Format("Cannot delete from table \"%s\"", {TableName()}));
}

void TSQLiteDataSet::PublishProperties(TPropList& AList) {
  AList.Component("Connection", &TSQLiteDataSet::SQLiteConnection, &TSQLiteDataSet::SetConnection);
  AList.Str("TableName", &TSQLiteDataSet::TableName, &TSQLiteDataSet::SetTableName);
  AList.Str("SQL", &TSQLiteDataSet::SQL, &TSQLiteDataSet::SetSQL);
}

}  // namespace vcl
