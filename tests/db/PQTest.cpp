// The PostgreSQL engine: bytes of bytea, hostile names, refused text, hidden passwords, reads in
// batches, read-only queries and notifications between connections.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/classes/Streams.h"
#include "platform/db/PQDataSet.h"
#include "support/DataSetEngines.h"

using namespace lumo_test;
using lumo::test::MessageOf;
using vcl::String;

namespace {

// Exercises what is particular to the PostgreSQL engine on a real server, and skips when no
// connection string is to be had. Open() puts a dataset on the engine's main connection, while
// NewConnection() supplies a second one to act as another user, an administrator or a sender.
// Writes go through a dataset and are checked through Stored(). Inside a transaction posted
// inserts wait for their batch, so a refusal may first appear at Commit. Listeners are polled with
// Changed() and TakeError(), because their news arrives in its own time.
class PQTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string conninfo = PGServerConnInfo(reason);
    // A skip in SetUp also keeps the test body from running, so the bodies need not check FEngine
    // for null.
    if (conninfo.empty()) GTEST_SKIP() << reason;
    FEngine = std::make_unique<TPGEngine>(conninfo);
  }
  // Takes either a table name, for a dataset that can be written, or an empty name and a query,
  // for one that is read-only. FOwner owns the result, so callers need not delete it.
  vcl::TPQDataSet* Open(const String& ATable, const String& ASQL = "") {
    auto* ds = new vcl::TPQDataSet(&FOwner);
    ds->SetConnection(FEngine->Connection());
    ds->SetTableName(ATable);
    ds->SetSQL(ASQL);
    ds->Open();
    return ds;
  }
  // Declared before FOwner and therefore destroyed after it: members go in reverse order, so the
  // datasets FOwner owns are freed while the engine still exists.
  std::unique_ptr<TPGEngine> FEngine;
  vcl::TComponent FOwner{nullptr};
};

TEST_F(PQTest, ByteaKeepsEveryByteAndNamesAreQuoted) {
  const String table = "odd \"name\"; DROP TABLE keep; --";
  const String column = "col \"1\"";
  // The lengths are given because a literal would otherwise end at its first zero. The result has
  // 2 + 256 + 1 = 259 bytes and both starts and ends with zero.
  String bytes(String("\0\0", 2));
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += String("\0", 1);
  vcl::TPQConnection* c = FEngine->Connection();
  // The table that the odd name or the text in t would drop if either reached the server as part
  // of a statement. The DELETE further down would throw if it were gone.
  c->ExecSQL("CREATE TABLE keep (x text)");
  c->ExecSQL("CREATE TABLE " + c->QuoteIdentifier(table) + " (" + c->QuoteIdentifier(column) +
             " bytea, t text, n bigint)");
  vcl::TPQDataSet* ds = Open(table);
  EXPECT_EQ(ds->FieldByName(column)->DataType(), vcl::ftBlob);
  ds->Append();
  ds->FieldByName(column)->SetAsString(bytes);
  ds->FieldByName("t")->SetAsString("'); DROP TABLE keep; --\"");
  ds->Post();
  ds->Edit();
  ds->FieldByName("n")->SetAsInteger(7);  // an update finds the row by its position
  ds->Post();
  for (vcl::TDataSet* view : {static_cast<vcl::TDataSet*>(ds), FEngine->Stored(table)}) {
    view->First();
    EXPECT_EQ(view->FieldByName(column)->AsString(), bytes);
    EXPECT_EQ(view->FieldByName("n")->AsInteger(), 7);
    // Still one row: the Edit after the Post updated the appended row and did not add another.
    EXPECT_EQ(view->RecordCount(), 1);
  }
  EXPECT_EQ(c->ExecSQL("DELETE FROM keep WHERE x = $1", {"'; --"}), 0);  // still there

  // Text cannot hold a zero byte: refused by field, nothing written.
  ds->Append();
  ds->FieldByName("t")->SetAsString(String("a\0b", 3));
  try {
    ds->Post();
    FAIL() << "no error";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_NE(e.Message().find("field 't' holds a zero byte"), String::npos) << e.Message();
  }
  ds->Cancel();
  EXPECT_EQ(FEngine->Stored(table)->RecordCount(), 1);
}

TEST_F(PQTest, LargeResultsAreReadInBatchesAndQueriesAreReadOnly) {
  vcl::TPQConnection* c = FEngine->Connection();
  // Two full batches and 7 rows more, so the read has to cross two batch limits and end on a
  // partly filled batch.
  const int n = vcl::TPQDataSet::kFetchBatch * 2 + 7;
  c->ExecSQL("CREATE TABLE big AS SELECT g AS id, 'text ' || g AS name FROM generate_series(1, " +
             vcl::IntToStr(n) + ") g");
  // The ORDER BY puts id n last, so the values expected after Last() can be worked out from n.
  vcl::TPQDataSet* ds = Open("", "SELECT id, name, id * 2 AS twice FROM big ORDER BY id");
  EXPECT_EQ(ds->RecordCount(), n);
  ds->Last();
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "text " + vcl::IntToStr(n));
  EXPECT_EQ(ds->FieldByName("twice")->AsInteger(), 2 * n);
  EXPECT_FALSE(ds->CanModify());
  EXPECT_THROW(ds->Edit(), vcl::EDatabaseError);
  EXPECT_FALSE(c->InTransaction());  // the read's own transaction ended

  // Inside a transaction, appended records go in batches and all are there at Commit.
  vcl::TPQDataSet* t = Open("big");
  c->StartTransaction();
  // Fills one batch and leaves 5 records over, which Commit has to send. The ids start at n + 1,
  // after those already in the table.
  for (int i = 0; i < vcl::TPQDataSet::kInsertBatch + 5; ++i) {
    t->Append();
    t->FieldByName("id")->SetAsInteger(n + 1 + i);
    t->Post();
  }
  c->Commit();
  EXPECT_EQ(FEngine->Stored("big")->RecordCount(), n + vcl::TPQDataSet::kInsertBatch + 5);
}

TEST_F(PQTest, AServerRefusalOfAWaitingInsertFailsTheCommitAndUndoesItAll) {
  vcl::TPQConnection* c = FEngine->Connection();
  // The default on n tells a column left out of the insert from one sent as null: the first stores
  // 5, the second would store null.
  c->ExecSQL(
      "CREATE TABLE u (k text UNIQUE, n bigint DEFAULT 5, d numeric); INSERT INTO u VALUES "
      "('kept', 1)");
  vcl::TPQDataSet* ds = Open("u");
  c->StartTransaction();
  // The second "a" breaks the UNIQUE rule, yet its Post returns normally because the row is only
  // queued. The refusal comes out of Commit and takes the first "a" and "b" with it.
  for (const char* k : {"a", "b", "a"}) {
    ds->Append();
    ds->FieldByName("k")->SetAsString(k);
    ds->Post();  // waits for its batch
  }
  try {
    c->Commit();
    FAIL() << "no error";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_NE(e.Message().find("\"u\""), String::npos) << e.Message();
    EXPECT_NE(e.Message().find("unique"), String::npos) << e.Message();
  }
  // A failed Commit ends the transaction as well, so no Rollback follows, and both dataset and
  // table are back to the one row from before.
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(Rows(ds), (std::vector<std::string>{"[kept]|[1]|null"}));
  EXPECT_EQ(Rows(FEngine->Stored("u")), (std::vector<std::string>{"[kept]|[1]|null"}));

  // A waiting insert is sent before anything else: an update of it, then its defaults show.
  c->StartTransaction();
  ds->Append();
  ds->FieldByName("k")->SetAsString("c");
  ds->FieldByName("d")->SetAsString("2.50");  // a numeric column takes its text
  ds->Post();
  ds->Append();
  ds->Post();  // every column null: the defaults
  // Steps back from the all-null row to "c", which is then renamed to "d".
  ds->Prior();
  ds->Edit();
  ds->FieldByName("k")->SetAsString("d");
  ds->Post();
  c->Commit();
  // Both new rows got 5 from the default, and 2.50 keeps its last zero because the numeric value
  // is handled as text.
  EXPECT_EQ(SortedRows(FEngine->Stored("u")),
            (std::vector<std::string>{"[d]|[5]|[2.50]", "[kept]|[1]|null", "null|[5]|null"}));
}

TEST_F(PQTest, AnUpdateOrDeleteOfARowChangedMeanwhileWritesNothingAndSaysSo) {
  vcl::TPQConnection* c = FEngine->Connection();
  vcl::TPQConnection* other = FEngine->NewConnection();
  const String columns = " (k text, v varchar(20), n bigint, d numeric, b bytea)";
  const String changed = "Record not found or changed by another user";
  struct Case {
    const char* FTable;
    std::vector<String> FOthers;  // what the other connection does meanwhile
    std::vector<std::string> FTheirs;
  } cases[] = {
      {"updated", {"UPDATE updated SET v = 'theirs'"}, {"[a]|[theirs]|null|[2.50]|[\x01]"}},
      // Emptied and filled again: the row's position now holds another row.
      {"refilled",
       {"TRUNCATE refilled", "INSERT INTO refilled VALUES ('b', 'theirs', 2, 2.5, '\\x01')"},
       {"[b]|[theirs]|[2]|[2.5]|[\x01]"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.FTable);
    c->ExecSQL("CREATE TABLE " + String(k.FTable) + columns + "; INSERT INTO " + k.FTable +
               " VALUES ('a', 'mine', NULL, 2.50, '\\x01')");
    vcl::TPQDataSet* ds = Open(k.FTable);
    // The dataset is already open, so it goes on holding 'mine' while the row changes underneath
    // it.
    for (const String& sql : k.FOthers) other->ExecSQL(sql);
    ds->Edit();
    ds->FieldByName("v")->SetAsString("ours");
    // The write must match the row as it was read. That row now says 'theirs', or another row sits
    // in its position, so the update finds nothing to change and Post reports it.
    EXPECT_EQ(MessageOf<vcl::EDatabaseError>([&] { ds->Post(); }), changed);
    EXPECT_EQ(ds->State(), vcl::dsEdit);  // the edit stays pending
    // Cancel brings back the values as read, so the delete is tried against the same outdated row
    // and must be refused too.
    ds->Cancel();
    EXPECT_EQ(MessageOf<vcl::EDatabaseError>([&] { ds->Delete(); }), changed);
    EXPECT_EQ(Rows(ds), (std::vector<std::string>{"[a]|[mine]|null|[2.50]|[\x01]"}));
    EXPECT_EQ(Rows(FEngine->Stored(k.FTable)), k.FTheirs);
  }

  // The dataset's own updates follow the row it moves, nulls, numbers and bytes compared.
  c->ExecSQL("CREATE TABLE own" + columns +
             "; INSERT INTO own VALUES ('a', 'mine', NULL, 2.50, "
             "'\\x00ff'), ('z', 'other', 9, NULL, NULL)");
  vcl::TPQDataSet* ds = Open("own");
  ASSERT_EQ(ds->FieldByName("k")->AsString(), "a");
  // PostgreSQL stores an updated row as a new version at a new position, so the second and third
  // updates succeed only if the dataset took over the position and values left by the one before.
  for (const char* v : {"one", "two", "three"}) {
    ds->Edit();
    ds->FieldByName("v")->SetAsString(v);
    ds->Post();
  }
  // The old n is null, and in SQL a plain n = NULL is never true, so nulls need a comparison of
  // their own for the row to be found.
  ds->Edit();
  ds->FieldByName("n")->SetAsInteger(3);
  ds->Post();
  EXPECT_EQ(SortedRows(FEngine->Stored("own")),
            (std::vector<std::string>{"[a]|[three]|[3]|[2.50]|[" + String("\0\xff", 2) + "]",
                                      "[z]|[other]|[9]|null|null"}));
  ds->First();
  // The delete, too, has to find the row where the fourth update left it.
  ds->Delete();
  EXPECT_EQ(Rows(FEngine->Stored("own")), (std::vector<std::string>{"[z]|[other]|[9]|null|null"}));
}

TEST_F(PQTest, FailuresNameWhatFailedAndNeverThePassword) {
  // The password appears in each form a connection string allows: plain, quoted with spaces round
  // the equals sign, and in both places of a URI. A host that starts with a slash, written %2F in
  // a URI, is a socket directory, so these fail without any network. The last string fails in
  // parsing, as dbname has no value.
  struct Case {
    const char* FWhat;
    String FConnInfo;
  } cases[] = {
      {"key/value", "host=/nonexistent/socket/dir user=u password=s3cr3t-pw dbname=x"},
      {"quoted", "host=/nonexistent/socket/dir password = 's3cr3t-pw' dbname=x"},
      {"URI", "postgresql://u:s3cr3t-pw@%2Fnonexistent%2Fsocket/x"},
      {"URI query", "postgresql:///x?host=/nonexistent/socket&password=s3cr3t-pw"},
      {"malformed", "host=/nonexistent password=s3cr3t-pw dbname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FWhat);
    vcl::TPQConnection connection(nullptr);
    connection.SetConnectionString(c.FConnInfo);
    try {
      connection.Open();
      ADD_FAILURE() << "no error";
    } catch (const vcl::EDatabaseError& e) {
      EXPECT_EQ(e.Message().find("s3cr3t-pw"), String::npos) << e.Message();
      EXPECT_NE(e.Message().find("Cannot connect to PostgreSQL"), String::npos) << e.Message();
    }
  }
  struct OpenCase {
    const char* FWhat;
    String FTable, FSQL, FNamed;
  } opens[] = {
      {"missing table", "nothere", "", "\"nothere\""},
      {"bad query", "", "SELEC 1", "SELEC 1"},
  };
  for (const OpenCase& c : opens) {
    SCOPED_TRACE(c.FWhat);
    try {
      Open(c.FTable, c.FSQL);
      ADD_FAILURE() << "no error";
    } catch (const vcl::EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.FNamed), String::npos) << e.Message();
    }
    // The failed open must end the transaction it read in, since PostgreSQL refuses further
    // commands in a failed one until it is rolled back.
    EXPECT_FALSE(FEngine->Connection()->InTransaction());
  }
}

TEST_F(PQTest, AListenerHearsAnotherConnectionsNotifyAtItsCommit) {
  std::unique_ptr<vcl::TChangeListener> listener =
      FEngine->Connection()->Listen(FEngine->Channel("lumo changes"));
  EXPECT_FALSE(listener->Changed());
  vcl::TPQConnection* other = FEngine->NewConnection();
  // PostgreSQL delivers a notification only once its transaction commits; the 100 ms pause gives
  // one that came too early time to show.
  other->StartTransaction();
  other->Notify(FEngine->Channel("lumo changes"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(listener->Changed());  // not before the commit
  other->Commit();
  bool heard = false;
  for (int i = 0; i < 500 && !heard; ++i) {
    // The answer is kept because asking clears it: the next call returns false until something new
    // is heard. The loop waits about 5 seconds at most.
    heard = listener->Changed();
    if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(heard);
  EXPECT_FALSE(listener->Changed());  // heard once
  EXPECT_EQ(listener->TakeError(), "");
}

TEST_F(PQTest, ALostListenerConnectsAgainAndTellsEachReasonOnce) {
  vcl::TPQConnection* admin = FEngine->NewConnection();
  const String role = admin->QuoteIdentifier("listener " + FEngine->Channel(""));
  // Clears away any role of that name first, as the drop at the end of the test is allowed to
  // fail.
  admin->ExecSQL("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN");
  // The bare name, for the quoted value in the connection string and for bound parameters;
  // statements about the role use the quoted identifier above.
  const String user = "listener " + FEngine->Channel("");
  vcl::TPQConnection own(nullptr);
  own.SetConnectionString(FEngine->ConnInfo() + " user='" + user + "'");
  std::unique_ptr<vcl::TChangeListener> listener = own.Listen(FEngine->Channel("lost"));
  const std::vector<String> listening = {user};
  // The server keeps showing the last statement of an idle session, so one matching row means that
  // the role's session has sent its LISTEN.
  const String heard =
      "SELECT 1 FROM pg_stat_activity WHERE usename = $1 AND query LIKE 'LISTEN %'";
  ASSERT_EQ(admin->ExecSQL(heard, listening), 1);

  // Lost, and refused while it tries again: each reason told once, however many tries.
  admin->ExecSQL("ALTER ROLE " + role + " NOLOGIN");
  // Has to follow NOLOGIN, which does not end open sessions: a listener cut off earlier could
  // connect again at once and never be refused.
  admin->ExecSQL("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1",
                 listening);
  String told;
  // Adds the pieces up because TakeError() hands out each reason once, and the loss and the
  // refusal may come in different polls.
  for (int i = 0; i < 300 && told.find("cannot connect again") == String::npos; ++i) {
    told += listener->TakeError() + "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // more tries, nothing new
  told += listener->TakeError();
  EXPECT_TRUE(listener->Changed());  // changes may have gone unheard
  EXPECT_NE(told.find("Listening connection lost: "), String::npos) << told;
  // The reason is looked for from the refusal onwards, and a second refusal after it would mean
  // that repeated tries were reported again.
  const size_t refused = told.find("cannot connect again: ");
  EXPECT_NE(told.find("not permitted to log in", refused), String::npos) << told;
  EXPECT_EQ(told.find("cannot connect again: ", refused + 1), String::npos) << told;

  // Let in again: it listens, and what was announced meanwhile makes it changed.
  admin->ExecSQL("ALTER ROLE " + role + " LOGIN");
  // Waits about 10 seconds at most for the new session's LISTEN; a notification sent before that
  // would not reach it.
  for (int i = 0; i < 1000 && admin->ExecSQL(heard, listening) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(admin->ExecSQL(heard, listening), 1);
  bool changed = false;
  for (int i = 0; i < 500 && !changed; ++i) {
    changed = listener->Changed();
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(changed);
  // The loop above took the change that reconnecting had raised, so this notification has to raise
  // a new one, which shows that the new session really listens.
  admin->Notify(FEngine->Channel("lost"));
  changed = false;
  for (int i = 0; i < 500 && !changed; ++i) {
    changed = listener->Changed();
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(changed);
  EXPECT_EQ(listener->TakeError(), "");
  // The listener goes before the connection it came from, and both before their role is dropped.
  listener.reset();
  own.Close();
  try {
    admin->ExecSQL("DROP ROLE " + role);
  } catch (const vcl::EDatabaseError&) {
    // A backend of the role still on its way out; the private server goes at the end anyway.
  }
}

}  // namespace
