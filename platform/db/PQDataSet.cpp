// PostgreSQL engine: connection, transactions, notifications and a dataset read through a
// cursor and written with bound parameters.
#include "platform/db/PQDataSet.h"

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/classes/TypInfo.h"

namespace vcl {

VCL_DEFINE_COMPONENT(TPQConnection)
VCL_DEFINE_COMPONENT(TPQDataSet)

namespace {

// Type OIDs of the built-in types the fields are made from (pg_type.h).
constexpr Oid kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kBpChar = 1042, kVarChar = 1043;

/// Frees a result when it goes out of scope.
struct TResult {
  PGresult* FResult = nullptr;
  explicit TResult(PGresult* AResult = nullptr) : FResult(AResult) {}
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
  ~TResult() { PQclear(FResult); }
  PGresult* operator->() const { return FResult; }
  operator PGresult*() const { return FResult; }
};

/// Every password the connection string holds: the value of each password keyword (as
/// written and as libpq reads it) and the password of a URI's user information.
std::vector<String> PasswordsOf(const String& AConnectionString) {
  std::vector<String> found;
  if (PQconninfoOption* options = PQconninfoParse(AConnectionString.c_str(), nullptr)) {
    for (PQconninfoOption* o = options; o->keyword; ++o)
      if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) found.emplace_back(o->val);
    PQconninfoFree(options);
  }
  // As written: "password = value", "password='va lue'", "?password=value&", "user:value@".
  const String& s = AConnectionString;
  for (size_t at = s.find("password"); at != String::npos; at = s.find("password", at + 1)) {
    size_t i = at + 8;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '=') continue;
    ++i;
    while (i < s.size() && s[i] == ' ') ++i;
    size_t end = i;
    if (i < s.size() && s[i] == '\'') {
      end = i + 1;
      while (end < s.size() && s[end] != '\'') end += s[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, s.size());
    } else {
      while (end < s.size() && s[end] != ' ' && s[end] != '&' && s[end] != '#') ++end;
    }
    if (end > i) found.push_back(s.substr(i, end - i));
  }
  if (const size_t scheme = s.find("://"); scheme != String::npos) {
    const size_t start = scheme + 3;
    const size_t hostEnd = s.find_first_of("/?#", start);
    const size_t at = s.rfind('@', hostEnd == String::npos ? String::npos : hostEnd);
    if (at != String::npos && at > start) {
      const size_t colon = s.find(':', start);
      if (colon != String::npos && colon < at && at > colon + 1)
        found.push_back(s.substr(colon + 1, at - colon - 1));
    }
  }
  // Longest first, so that a password containing another is hidden whole.
  std::sort(found.begin(), found.end(),
            [](const String& a, const String& b) { return a.size() > b.size(); });
  return found;
}

String ReplaceAll(String AText, const String& AWhat, const String& AWith) {
  if (AWhat.empty()) return AText;
  for (size_t at = AText.find(AWhat); at != String::npos; at = AText.find(AWhat, at + AWith.size()))
    AText.replace(at, AWhat.size(), AWith);
  return AText;
}

/// libpq's message without its trailing line break.
String MessageOf(const char* AMessage) {
  String m = AMessage ? AMessage : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

/// The row position "(block,offset)" as one number, and back.
int64_t TidToKey(const char* ATid) {
  unsigned long block = 0, offset = 0;
  if (!ATid || std::sscanf(ATid, "(%lu,%lu)", &block, &offset) != 2)
    throw EDatabaseError(Format("Unexpected row position \"%s\"", {String(ATid ? ATid : "")}));
  return static_cast<int64_t>((block << 16) | (offset & 0xFFFF));
}

String KeyToTid(int64_t AKey) {
  return "(" + IntToStr(AKey >> 16) + "," + IntToStr(AKey & 0xFFFF) + ")";
}

TFieldType TypeOfColumn(Oid AType, int AModifier, int& ASize) {
  ASize = 0;
  switch (AType) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return ftInteger;
    case kBytea:
      return ftBlob;
    case kText:
      return ftMemo;
    case kVarChar:
    case kBpChar:
      if (AModifier > 4) {
        ASize = AModifier - 4;
        return ftString;
      }
      return ftMemo;
    default:
      return ftString;
  }
}

std::atomic<int> GCursorCount{0};

const char* const kRowChanged = "Record not found or changed by another user";

}  // namespace

String HidePasswordsIn(const String& AMessage, const String& AConnectionString) {
  String out = AMessage;
  for (const String& p : PasswordsOf(AConnectionString)) out = ReplaceAll(out, p, "***");
  return out;
}

String HidePasswords(const String& AConnectionString) {
  return HidePasswordsIn(AConnectionString, AConnectionString);
}

// ---- Listener ----
// A connection of its own and a thread that waits for its notifications, and connects again
// when the connection is lost.

namespace {

class TPQListener : public TChangeListener {
 public:
  /// Waits before the first attempt to connect again, doubled after each failed one up to
  /// the last.
  static constexpr int FirstRetryMs = 100, LastRetryMs = 5000;

  TPQListener(const String& AConnectionString, const String& AChannel)
      : FConnectionString(AConnectionString), FChannel(AChannel) {
    if (::pipe(FWake) != 0) throw EDatabaseError("Cannot listen: no pipe for the listener");
    String reason;
    if (Connect(reason) != TStep::Done) {
      ::close(FWake[0]);
      ::close(FWake[1]);
      throw EDatabaseError(
          HidePasswordsIn(Format("Cannot listen on channel \"%s\" of %s: %s",
                                 {AChannel, HidePasswords(AConnectionString), reason}),
                          AConnectionString));
    }
    FThread = std::thread([this] { Run(); });
  }

  ~TPQListener() override {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(FWake[1], &stop, 1);
    FThread.join();
    ::close(FWake[0]);
    ::close(FWake[1]);
    PQfinish(FHandle);
  }

  bool Changed() override { return FChanged.exchange(false, std::memory_order_acq_rel); }

  String TakeError() override {
    std::lock_guard lock(FErrorLock);
    String out;
    for (const String& e : FErrors) out += (out.empty() ? "" : "; ") + e;
    if (FDropped) out += "; " + IntToStr(FDropped) + " more";
    FErrors.clear();
    FDropped = 0;
    return out;
  }

 private:
  enum class TStep { Done, Failed, Stopped };

  /// Waits until ASocket is ready for AEvents; Stopped when the listener is being destroyed.
  TStep Wait(int ASocket, short AEvents, int ATimeoutMs = -1) {
    for (;;) {
      pollfd fds[2] = {{FWake[0], POLLIN, 0}, {ASocket, AEvents, 0}};
      const int n = ::poll(fds, ASocket < 0 ? 1 : 2, ATimeoutMs);
      if (n < 0) continue;  // a signal
      if (fds[0].revents) return TStep::Stopped;
      return n > 0 ? TStep::Done : TStep::Failed;  // Failed: the time ran out
    }
  }

  /// Opens FHandle and listens on the channel, without blocking the stop.
  TStep Connect(String& AReason) {
    PGconn* h = PQconnectStart(FConnectionString.c_str());
    auto fail = [&](TStep AStep) {
      if (AStep == TStep::Failed) AReason = h ? MessageOf(PQerrorMessage(h)) : "out of memory";
      PQfinish(h);
      return AStep;
    };
    if (!h || PQstatus(h) == CONNECTION_BAD) return fail(TStep::Failed);
    for (PostgresPollingStatusType poll = PGRES_POLLING_WRITING; poll != PGRES_POLLING_OK;) {
      if (poll == PGRES_POLLING_FAILED) return fail(TStep::Failed);
      if (Wait(PQsocket(h), poll == PGRES_POLLING_READING ? POLLIN : POLLOUT) == TStep::Stopped)
        return fail(TStep::Stopped);
      poll = PQconnectPoll(h);
    }
    PQsetNoticeProcessor(
        h, [](void*, const char*) {}, nullptr);
    char* quoted = PQescapeIdentifier(h, FChannel.data(), FChannel.size());
    const String sql = "LISTEN " + String(quoted ? quoted : "\"\"");
    PQfreemem(quoted);
    if (!PQsendQuery(h, sql.c_str())) return fail(TStep::Failed);
    bool listening = false;
    for (;;) {
      if (!PQconsumeInput(h)) return fail(TStep::Failed);
      if (PQisBusy(h)) {
        if (Wait(PQsocket(h), POLLIN) == TStep::Stopped) return fail(TStep::Stopped);
        continue;
      }
      PGresult* r = PQgetResult(h);
      if (!r) break;
      if (PQresultStatus(r) == PGRES_COMMAND_OK) listening = true;
      PQclear(r);
    }
    if (!listening) return fail(TStep::Failed);
    FHandle = h;
    return TStep::Done;
  }

  /// Reads notifications until the connection is lost (false, with the reason) or the
  /// listener stops (true).
  bool Hear(String& AReason) {
    const int socket = PQsocket(FHandle);
    for (;;) {
      if (Wait(socket, POLLIN) == TStep::Stopped) return true;
      if (!PQconsumeInput(FHandle)) {
        AReason = MessageOf(PQerrorMessage(FHandle));
        return false;
      }
      bool any = false;
      while (PGnotify* n = PQnotifies(FHandle)) {
        any = true;
        PQfreemem(n);
      }
      if (any) FChanged.store(true, std::memory_order_release);
      if (PQstatus(FHandle) != CONNECTION_OK) {
        AReason = "the connection was closed";
        return false;
      }
    }
  }

  void Run() {
    for (;;) {
      String reason;
      if (Hear(reason)) return;
      PQfinish(FHandle);
      FHandle = nullptr;
      Report("Listening connection lost: " + reason + "; connecting again");
      // Again and again, waiting longer each time; a reason is told once, not at every try.
      String told = reason;
      for (int wait = FirstRetryMs;; wait = std::min(2 * wait, LastRetryMs)) {
        if (Wait(-1, 0, wait) == TStep::Stopped) return;
        const TStep step = Connect(reason);
        if (step == TStep::Stopped) return;
        if (step == TStep::Done) break;
        if (reason != told) Report("Listening connection cannot connect again: " + reason);
        told = reason;
      }
      // What was announced while nobody listened is read now.
      FChanged.store(true, std::memory_order_release);
    }
  }

  /// Keeps AMessage for TakeError (the first few; the others are counted). Changes may have
  /// gone unheard: the next lookup reads the table, and takes the error.
  void Report(const String& AMessage) {
    {
      std::lock_guard lock(FErrorLock);
      if (FErrors.size() < 8)
        FErrors.push_back(HidePasswordsIn(AMessage, FConnectionString));
      else
        ++FDropped;
    }
    FChanged.store(true, std::memory_order_release);
  }

  String FConnectionString;
  String FChannel;
  PGconn* FHandle = nullptr;
  int FWake[2] = {-1, -1};
  std::atomic<bool> FChanged{false};
  std::mutex FErrorLock;
  std::vector<String> FErrors;
  int64_t FDropped = 0;
  std::thread FThread;
};

}  // namespace

// ---- TPQConnection ----

TPQConnection::TPQConnection(TComponent* AOwner) : TSQLConnection(AOwner) {}

TPQConnection::~TPQConnection() { Close(); }

void TPQConnection::SetConnectionString(const String& AValue) {
  if (Connected()) DatabaseError("Cannot change the connection string of an open connection", this);
  FConnectionString = AValue;
}

void TPQConnection::Open() {
  if (Connected()) return;
  PGconn* handle = PQconnectdb(FConnectionString.c_str());
  if (!handle) DatabaseError("Cannot connect to PostgreSQL: out of memory", this);
  if (PQstatus(handle) != CONNECTION_OK) {
    const String reason = MessageOf(PQerrorMessage(handle));
    PQfinish(handle);
    DatabaseError(HidePasswordsIn(Format("Cannot connect to PostgreSQL (%s): %s",
                                         {HidePasswords(FConnectionString), reason}),
                                  FConnectionString),
                  this);
  }
  // The server's notices (a cascading drop and the like) are not errors; nothing is logged.
  PQsetNoticeProcessor(
      handle, [](void*, const char*) {}, nullptr);
  try {
    SetUpSession(handle);
  } catch (...) {
    PQfinish(handle);
    throw;
  }
  FHandle = handle;
  FLostIdle = false;
}

void TPQConnection::SetUpSession(pg_conn* AHandle) {
  // Texts are the kit's Windows-1252 bytes unless the user chose another client encoding.
  bool encodingChosen = std::getenv("PGCLIENTENCODING") != nullptr;
  if (PQconninfoOption* options = PQconninfoParse(FConnectionString.c_str(), nullptr)) {
    for (PQconninfoOption* o = options; o->keyword; ++o)
      if (std::strcmp(o->keyword, "client_encoding") == 0 && o->val && *o->val)
        encodingChosen = true;
    PQconninfoFree(options);
  }
  if (!encodingChosen && PQsetClientEncoding(AHandle, "WIN1252") != 0)
    DatabaseError("Cannot set the client encoding WIN1252: " + MessageOf(PQerrorMessage(AHandle)),
                  this);
}

void TPQConnection::Reconnect() {
  // Tried again by the next statement while it fails.
  FLostIdle = true;
  PQreset(FHandle);
  if (PQstatus(FHandle) != CONNECTION_OK)
    DatabaseError(HidePasswordsIn(Format("Cannot connect to PostgreSQL again (%s): %s",
                                         {HidePasswords(FConnectionString),
                                          MessageOf(PQerrorMessage(FHandle))}),
                                  FConnectionString),
                  this);
  SetUpSession(FHandle);
  FLostIdle = false;
}

void TPQConnection::Close() {
  if (!FHandle) return;
  CloseDataSets();
  PQfinish(FHandle);
  FHandle = nullptr;
}

PGresult* TPQConnection::ExecuteNow(const String& AWhat, const String& ASQL,
                                    const std::vector<String>& AParams,
                                    const std::vector<int>& ABinary) {
  Open();
  if (FLostIdle) Reconnect();
  const bool idle = PQtransactionStatus(FHandle) == PQTRANS_IDLE;
  PGresult* result;
  if (AParams.empty() && ABinary.empty()) {
    result = PQexec(FHandle, ASQL.c_str());
  } else {
    std::vector<const char*> values(AParams.size());
    std::vector<int> lengths(AParams.size()), formats(AParams.size());
    for (size_t i = 0; i < AParams.size(); ++i) {
      values[i] = AParams[i].c_str();
      lengths[i] = static_cast<int>(AParams[i].size());
      formats[i] = i < ABinary.size() && ABinary[i] ? 1 : 0;
    }
    result = PQexecParams(FHandle, ASQL.c_str(), static_cast<int>(AParams.size()), nullptr,
                          values.data(), lengths.data(), formats.data(), 0);
  }
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  // The server ended the session (a restart, an administrator's terminate). Without a
  // transaction open nothing was lost with it: the next statement connects again. This one may
  // have had its effect and is not sent again (Begin does, having none). A session lost inside
  // a transaction fails until the connection is closed, as the transaction is gone.
  if (idle && PQstatus(FHandle) == CONNECTION_BAD) FLostIdle = true;
  const String reason = MessageOf(result ? PQresultErrorMessage(result) : PQerrorMessage(FHandle));
  PQclear(result);
  DatabaseError(
      Format("%s: %s", {AWhat, reason.empty() ? MessageOf(PQerrorMessage(FHandle)) : reason}),
      this);
}

void TPQConnection::Begin(const String& AWhat) {
  const bool lostBefore = FLostIdle;
  try {
    TResult r(ExecuteNow(AWhat, "BEGIN", {}));
  } catch (const EDatabaseError&) {
    // The session was found gone by this BEGIN, which had no effect: once more on a new one.
    if (lostBefore || !FLostIdle) throw;
    TResult r(ExecuteNow(AWhat, "BEGIN", {}));
  }
}

PGresult* TPQConnection::Execute(const String& AWhat, const String& ASQL,
                                 const std::vector<String>& AParams,
                                 const std::vector<int>& ABinary) {
  FlushInserts();
  return ExecuteNow(AWhat, ASQL, AParams, ABinary);
}

void TPQConnection::FlushInserts() {
  for (TSQLDataSet* ds : DataSets()) static_cast<TPQDataSet*>(ds)->FlushInserts();
}

void TPQConnection::DiscardInserts() {
  for (TSQLDataSet* ds : DataSets()) static_cast<TPQDataSet*>(ds)->FPendingInserts.clear();
}

int TPQConnection::ExecSQL(const String& ASQL, const std::vector<String>& AParams) {
  TResult r(Execute(Format("Cannot execute \"%s\"", {ASQL}), ASQL, AParams));
  const char* n = PQcmdTuples(r);
  return n && *n ? static_cast<int>(StrToInt64(n)) : 0;
}

String TPQConnection::QuoteIdentifier(const String& AName) {
  Open();
  char* quoted = PQescapeIdentifier(FHandle, AName.data(), AName.size());
  if (!quoted)
    DatabaseError(
        Format("Cannot quote the name \"%s\": %s", {AName, MessageOf(PQerrorMessage(FHandle))}),
        this);
  String out = quoted;
  PQfreemem(quoted);
  return out;
}

bool TPQConnection::InTransaction() const {
  // A session the server ended with no transaction open had none (libpq cannot tell any more).
  return FHandle && !FLostIdle && PQtransactionStatus(FHandle) != PQTRANS_IDLE;
}

void TPQConnection::StartTransaction() {
  Open();
  if (InTransaction()) DatabaseError("A transaction is already active", this);
  Begin("Cannot start a transaction");
}

void TPQConnection::Commit() {
  if (!InTransaction()) DatabaseError("No transaction is active", this);
  try {
    FlushInserts();
  } catch (...) {
    // The transaction failed with its inserts: undo it whole, then say why.
    Rollback();
    throw;
  }
  TResult r(ExecuteNow("Cannot commit", "COMMIT", {}));
  // COMMIT of a failed transaction is a rollback: say so rather than report success.
  if (std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0) {
    RefreshDataSets();
    DatabaseError("Cannot commit: the transaction had failed and was rolled back", this);
  }
}

void TPQConnection::Rollback() {
  if (!InTransaction()) DatabaseError("No transaction is active", this);
  DiscardInserts();
  TResult r(ExecuteNow("Cannot roll back", "ROLLBACK", {}));
  RefreshDataSets();
}

std::unique_ptr<TChangeListener> TPQConnection::Listen(const String& AChannel) {
  if (AChannel.empty()) DatabaseError("Cannot listen: no channel named", this);
  return std::make_unique<TPQListener>(FConnectionString, AChannel);
}

void TPQConnection::Notify(const String& AChannel, const String& APayload) {
  TResult r(Execute(Format("Cannot notify channel \"%s\"", {AChannel}), "SELECT pg_notify($1, $2)",
                    {AChannel, APayload}));
}

void TPQConnection::PublishProperties(TPropList& AList) {
  AList.Str("ConnectionString", &TPQConnection::ConnectionString,
            &TPQConnection::SetConnectionString);
}

// ---- TPQDataSet ----

/// The open cursor of a read and the batch fetched last.
struct TPQDataSet::TCursor {
  String FName;
  bool FOwnTransaction = false;
  bool FOpen = false;
  PGresult* FBatch = nullptr;
  ~TCursor() { PQclear(FBatch); }
};

TPQDataSet::TPQDataSet(TComponent* AOwner) : TSQLDataSet(AOwner) {}

TPQDataSet::~TPQDataSet() {
  try {
    Close();
  } catch (const Exception&) {
    // Closing sends waiting inserts; a destructor cannot report their failure.
  }
}

String TPQDataSet::SelectSQL() {
  // The row position leads, so that posts and deletes find their row whatever the table's keys.
  if (!TableName().empty()) return "SELECT ctid, * FROM " + Conn()->QuoteIdentifier(TableName());
  if (SQL().empty()) DatabaseError("No table name or SQL assigned", this);
  return SQL();
}

void TPQDataSet::OpenCursor() {
  TPQConnection* c = Conn();
  const String select = SelectSQL();
  auto cursor = std::make_unique<TCursor>();
  cursor->FName = "lumo_cursor_" + IntToStr(++GCursorCount);
  const String what = TableName().empty() ? Format("Cannot open query \"%s\"", {SQL()})
                                          : Format("Cannot open table \"%s\"", {TableName()});
  // A cursor lives in a transaction: the caller's, or one of the read's own.
  if (!c->InTransaction()) {
    // (Outside a transaction no insert waits to be sent.)
    c->Begin(what);
    cursor->FOwnTransaction = true;
  }
  try {
    TResult r(c->Execute(what, "DECLARE " + cursor->FName + " NO SCROLL CURSOR FOR " + select, {}));
  } catch (...) {
    if (cursor->FOwnTransaction) PQclear(PQexec(c->Handle(), "ROLLBACK"));
    throw;
  }
  cursor->FOpen = true;
  FCursor = std::move(cursor);
}

bool TPQDataSet::NextBatch() {
  PQclear(FCursor->FBatch);
  FCursor->FBatch = nullptr;
  if (!FCursor->FOpen) return false;
  FetchBatch();
  if (PQntuples(FCursor->FBatch) > 0) return true;
  CloseCursor();
  return false;
}

void TPQDataSet::FetchBatch() {
  const String what = TableName().empty() ? Format("Cannot read query \"%s\"", {SQL()})
                                          : Format("Cannot read table \"%s\"", {TableName()});
  try {
    FCursor->FBatch = PQConnection()->ExecuteNow(
        what, "FETCH FORWARD " + IntToStr(kFetchBatch) + " FROM " + FCursor->FName, {});
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TPQDataSet::CloseCursor() noexcept {
  if (!FCursor || !FCursor->FOpen || !PQConnection() || !PQConnection()->Handle()) return;
  FCursor->FOpen = false;
  PGconn* h = PQConnection()->Handle();
  if (PQtransactionStatus(h) == PQTRANS_INERROR) {
    if (FCursor->FOwnTransaction) PQclear(PQexec(h, "ROLLBACK"));
    return;
  }
  PQclear(PQexec(h, ("CLOSE " + FCursor->FName).c_str()));
  if (FCursor->FOwnTransaction) PQclear(PQexec(h, "COMMIT"));
}

void TPQDataSet::InternalInitFieldDefs() {
  OpenCursor();
  // The first batch tells the columns (an empty batch too).
  FetchBatch();
  PGresult* r = FCursor->FBatch;
  const int first = TableName().empty() ? 0 : 1;
  FColumnTypes.clear();
  for (int c = first; c < PQnfields(r); ++c) {
    FColumnTypes.push_back(PQftype(r, c));
    int size = 0;
    const TFieldType type = TypeOfColumn(PQftype(r, c), PQfmod(r, c), size);
    AddFieldDef(PQfname(r, c), type, size);
  }
}

void TPQDataSet::ReadRow(PGresult* AResult, int ARow, int AFirstColumn,
                         TRecordData& ARecord) const {
  for (size_t i = 0; i < ARecord.FValues.size(); ++i) {
    const int c = AFirstColumn + static_cast<int>(i);
    TFieldData& d = ARecord.FValues[i];
    if (PQgetisnull(AResult, ARow, c)) {
      d = TFieldData();
      continue;
    }
    d.FNull = false;
    const char* text = PQgetvalue(AResult, ARow, c);
    const size_t length = static_cast<size_t>(PQgetlength(AResult, ARow, c));
    const TFieldType type = Fields()->Fields(static_cast<int>(i))->DataType();
    if (type == ftInteger) {
      d.FInt = StrToInt64(String(text, length));
      d.FBytes.clear();
    } else if (PQftype(AResult, c) == kBytea) {
      size_t n = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      if (!bytes) DatabaseError("Out of memory reading a bytea value", this);
      d.FBytes.assign(reinterpret_cast<const char*>(bytes), n);
      PQfreemem(bytes);
      d.FInt = 0;
    } else {
      d.FBytes.assign(text, length);
      d.FInt = 0;
    }
  }
}

void TPQDataSet::InternalFetchRecords() {
  if (!FCursor || (!FCursor->FBatch && !FCursor->FOpen)) {
    FCursor.reset();
    OpenCursor();
    NextBatch();
  }
  const int first = TableName().empty() ? 0 : 1;
  try {
    while (FCursor->FBatch && PQntuples(FCursor->FBatch) > 0) {
      PGresult* r = FCursor->FBatch;
      for (int row = 0; row < PQntuples(r); ++row) {
        TRecordData& rec = NewRecord();
        if (first) rec.FKey = TidToKey(PQgetvalue(r, row, 0));
        ReadRow(r, row, first, rec);
      }
      if (!NextBatch()) break;
    }
  } catch (...) {
    CloseCursor();
    FCursor.reset();
    throw;
  }
  CloseCursor();
  FCursor.reset();
}

void TPQDataSet::InternalClose() {
  CloseCursor();
  FCursor.reset();
  if (FPendingInserts.empty()) return;
  // Records leave the store now: their inserts go first. A failure leaves the transaction
  // failed, so that its Commit reports it; closing itself cannot.
  try {
    if (PQConnection() && PQConnection()->Handle()) FlushInserts();
  } catch (const Exception&) {
  }
  FPendingInserts.clear();
}

void TPQDataSet::InternalRefresh() {
  // The store is dropped: waiting inserts of its records go first.
  if (PQConnection()) PQConnection()->FlushInserts();
  TDataSet::InternalRefresh();
}

void TPQDataSet::AddParam(const TRecordData& ARecord, size_t AIndex, std::vector<String>& AParams,
                          std::vector<int>& ABinary) const {
  const TFieldData& d = ARecord.FValues[AIndex];
  const TField* field = Fields()->Fields(static_cast<int>(AIndex));
  if (field->DataType() == ftInteger) {
    AParams.push_back(IntToStr(d.FInt));
    ABinary.push_back(0);
  } else if (field->DataType() == ftBlob) {
    AParams.push_back(d.FBytes);  // bytea travels as it is, in binary form
    ABinary.push_back(1);
  } else {
    if (d.FBytes.find('\0') != String::npos)
      DatabaseError(
          Format("Value of field '%s' holds a zero byte, which PostgreSQL text cannot store",
                 {field->FieldName()}),
          this);
    AParams.push_back(d.FBytes);
    ABinary.push_back(0);
  }
}

namespace {

/// AValue as one element of an array literal: quoted, with backslashes and quotes escaped.
void AppendArrayElement(String& AArray, std::string_view AValue) {
  AArray += '"';
  for (char ch : AValue) {
    if (ch == '"' || ch == '\\') AArray += '\\';
    AArray += ch;
  }
  AArray += '"';
}

const char kHex[] = "0123456789abcdef";

}  // namespace

void TPQDataSet::InsertRun(const std::vector<TRecordData*>& ARecords, size_t AFrom, size_t ATo,
                           const std::vector<bool>& AMask) {
  TPQConnection* c = PQConnection();
  const String table = c->QuoteIdentifier(TableName());
  String names, columns;
  std::vector<String> params;
  std::vector<String> casts;  // per written column: how its text value becomes the column's type
  for (size_t i = 0; i < AMask.size(); ++i) {
    if (!AMask[i]) continue;
    const TField* field = Fields()->Fields(static_cast<int>(i));
    const Oid type = i < FColumnTypes.size() ? FColumnTypes[i] : kText;
    String cast;
    if (type != kText && type != kVarChar && type != kBpChar && type != kBytea && type != kInt2 &&
        type != kInt4 && type != kInt8) {
      // Another type (numeric, a date, ...) takes the text as a value of its own would.
      TResult name(c->ExecuteNow("Cannot name a column type", "SELECT $1::oid::regtype::text",
                                 {IntToStr(static_cast<int64_t>(type))}));
      cast = "::" + String(PQgetvalue(name, 0, 0));
    }
    casts.push_back(cast);
    if (!names.empty()) names += ", ", columns += ", ";
    names += c->QuoteIdentifier(field->FieldName());
    // Each column's values as one array: the statement is as short for 5000 records as for one.
    String array = "{";
    for (size_t r = AFrom; r < ATo; ++r) {
      const TFieldData& d = ARecords[r]->FValues[i];
      if (r != AFrom) array += ',';
      if (field->DataType() == ftInteger) {
        array += IntToStr(d.FInt);
      } else if (field->DataType() == ftBlob) {
        String hex = "\\x";
        hex.reserve(2 + 2 * d.FBytes.size());
        for (unsigned char b : d.FBytes) hex += kHex[b >> 4], hex += kHex[b & 15];
        AppendArrayElement(array, hex);
      } else {
        AppendArrayElement(array, d.FBytes);
      }
    }
    array += '}';
    params.push_back(std::move(array));
    const char* arrayType = field->DataType() == ftInteger ? "int8"
                            : field->DataType() == ftBlob  ? "bytea"
                                                           : "text";
    columns += "$" + IntToStr(static_cast<int>(params.size())) + "::" + arrayType + "[]";
  }
  // Every column null: one row of defaults per record.
  String fixed = "INSERT INTO " + table + " SELECT FROM generate_series(1, " +
                 IntToStr(static_cast<int64_t>(ATo - AFrom)) + ") RETURNING ctid, *";
  if (!names.empty()) {
    // The ordinality column is not inserted: select the values by position.
    String list;
    int n = 0;
    for (bool m : AMask) n += m ? 1 : 0;
    for (int i = 1; i <= n; ++i)
      list += (i > 1 ? ", v.c" : "v.c") + IntToStr(i) + casts[static_cast<size_t>(i - 1)];
    String aliases;
    for (int i = 1; i <= n; ++i) aliases += "c" + IntToStr(i) + ", ";
    fixed = "INSERT INTO " + table + " (" + names + ") SELECT " + list + " FROM unnest(" + columns +
            ") WITH ORDINALITY AS v(" + aliases + "o) ORDER BY v.o RETURNING ctid, *";
  }
  TResult result(
      c->ExecuteNow(Format("Cannot post to table \"%s\"", {TableName()}), fixed, params));
  for (int row = 0; row < PQntuples(result) && AFrom + static_cast<size_t>(row) < ATo; ++row) {
    TRecordData& rec = *ARecords[AFrom + static_cast<size_t>(row)];
    rec.FKey = TidToKey(PQgetvalue(result, row, 0));
    ReadRow(result, row, 1, rec);
  }
}

void TPQDataSet::FlushInserts() {
  if (FPendingInserts.empty()) return;
  std::vector<TRecordData*> records;
  records.swap(FPendingInserts);
  // Runs of records that write the same columns (null values are left to the column's
  // default, as a single insert leaves them out), in their order.
  const size_t count = static_cast<size_t>(FieldCount());
  auto maskOf = [&](const TRecordData* ARecord) {
    std::vector<bool> mask(count);
    for (size_t i = 0; i < count; ++i) mask[i] = !ARecord->FValues[i].FNull;
    return mask;
  };
  size_t from = 0;
  while (from < records.size()) {
    const std::vector<bool> mask = maskOf(records[from]);
    size_t to = from + 1;
    while (to < records.size() && to - from < static_cast<size_t>(kInsertBatch) &&
           maskOf(records[to]) == mask)
      ++to;
    InsertRun(records, from, to, mask);
    from = to;
  }
}

void TPQDataSet::InternalPost(TRecordData& ARecord, const TRecordData* AOriginal) {
  TPQConnection* c = Conn();
  const String table = c->QuoteIdentifier(TableName());
  const int count = FieldCount();
  if (!AOriginal) {
    // Checked now, so that a refused value fails its own Post even when the insert waits.
    std::vector<String> params;
    std::vector<int> binary;
    for (size_t i = 0; i < static_cast<size_t>(count); ++i)
      if (!ARecord.FValues[i].FNull) AddParam(ARecord, i, params, binary);
    if (c->InTransaction() && PQtransactionStatus(c->Handle()) == PQTRANS_INTRANS) {
      FPendingInserts.push_back(&ARecord);
      if (FPendingInserts.size() >= static_cast<size_t>(kInsertBatch)) {
        c->FlushInserts();
      }
      return;
    }
    c->FlushInserts();
    FPendingInserts.push_back(&ARecord);
    FlushInserts();
    return;
  }
  std::vector<String> params;
  std::vector<int> binary;
  String sets;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const TFieldData& d = ARecord.FValues[i];
    const TFieldData& o = AOriginal->FValues[i];
    if (d.FNull == o.FNull && (d.FNull || (d.FInt == o.FInt && d.FBytes == o.FBytes))) continue;
    if (!sets.empty()) sets += ", ";
    sets += c->QuoteIdentifier(Fields()->Fields(static_cast<int>(i))->FieldName()) + " = ";
    if (d.FNull) {
      sets += "NULL";
      continue;
    }
    AddParam(ARecord, i, params, binary);
    sets += "$" + IntToStr(static_cast<int>(params.size()));
  }
  if (sets.empty()) return;  // nothing changed
  // A record appended in this transaction gets its row position (and its defaults) when its
  // insert is sent.
  c->FlushInserts();
  const String sql = "UPDATE " + table + " SET " + sets + " WHERE " +
                     RowAsRead(*AOriginal, params, binary) + " RETURNING ctid, *";
  TResult r(c->Execute(Format("Cannot post to table \"%s\"", {TableName()}), sql, params, binary));
  if (PQntuples(r) != 1) DatabaseError(kRowChanged, this);
  ARecord.FKey = TidToKey(PQgetvalue(r, 0, 0));
  ReadRow(r, 0, 1, ARecord);
}

void TPQDataSet::InternalDelete(const TRecordData& ARecord) {
  TPQConnection* c = Conn();
  c->FlushInserts();  // the record may be one whose insert waits
  std::vector<String> params;
  std::vector<int> binary;
  const String sql = "DELETE FROM " + c->QuoteIdentifier(TableName()) + " WHERE " +
                     RowAsRead(ARecord, params, binary);
  TResult r(
      c->Execute(Format("Cannot delete from table \"%s\"", {TableName()}), sql, params, binary));
  const char* n = PQcmdTuples(r);
  if (!n || std::strcmp(n, "1") != 0) DatabaseError(kRowChanged, this);
}

String TPQDataSet::RowAsRead(const TRecordData& ARecord, std::vector<String>& AParams,
                             std::vector<int>& ABinary) {
  TPQConnection* c = PQConnection();
  AParams.push_back(KeyToTid(ARecord.FKey));
  ABinary.push_back(0);
  String where = "ctid = $" + IntToStr(static_cast<int>(AParams.size())) + "::tid";
  for (size_t i = 0; i < ARecord.FValues.size(); ++i) {
    const String column = c->QuoteIdentifier(Fields()->Fields(static_cast<int>(i))->FieldName());
    if (ARecord.FValues[i].FNull) {
      where += " AND " + column + " IS NULL";
      continue;
    }
    AddParam(ARecord, i, AParams, ABinary);
    const String param = "$" + IntToStr(static_cast<int>(AParams.size()));
    const Oid type = i < FColumnTypes.size() ? FColumnTypes[i] : kText;
    if (type == kBytea)
      where += " AND " + column + " IS NOT DISTINCT FROM " + param + "::bytea";
    else if (type == kText || type == kVarChar || type == kBpChar || type == kInt2 ||
             type == kInt4 || type == kInt8 || type == kOid)
      where += " AND " + column + " IS NOT DISTINCT FROM " + param;  // of the column's type
    else
      // Any other type as the text it was read as: that needs no equality of its own (json,
      // point) and tells apart what equality would not (numeric 2.5 and 2.50).
      where += " AND " + column + "::text IS NOT DISTINCT FROM " + param + "::text";
  }
  return where;
}

void TPQDataSet::PublishProperties(TPropList& AList) {
  AList.Component("Connection", &TPQDataSet::PQConnection, &TPQDataSet::SetConnection);
  AList.Str("TableName", &TPQDataSet::TableName, &TPQDataSet::SetTableName);
  AList.Str("SQL", &TPQDataSet::SQL, &TPQDataSet::SetSQL);
}

}  // namespace vcl
