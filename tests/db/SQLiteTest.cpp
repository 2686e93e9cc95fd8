// The SQLite engine: field types from declared types, quoting, bound values, defaults,
// constraint failures, read-only queries and file errors.
#include <gtest/gtest.h>

#include "platform/db/SQLiteDataSet.h"
#include "support/DataSetEngines.h"

using namespace lumo_test;
using vcl::String;

namespace {

// Exercises what is particular to the SQLite engine on a database file in a temporary folder, new
// for each test. Tests create their tables with ExecSQL on the fixture's connection and then open
// datasets on it through Open(), by table name for writing or by query for reading. Value() runs a
// query in a dataset of its own, so it shows what the table holds and not what the dataset under
// test has in its buffers.
class SQLiteTest : public testing::Test {
 protected:
  SQLiteTest() {
    FConnection = new vcl::TSQLiteConnection(&FOwner);
    // Only the name is set. The tests go straight on to ExecSQL, so the connection has to open
    // itself when first used.
    FConnection->SetDatabaseName(FFolder.File("t.sqlite"));
  }
  vcl::TSQLiteDataSet* Open(const String& ATable, const String& ASQL = "") {
    auto* ds = new vcl::TSQLiteDataSet(&FOwner);
    ds->SetConnection(FConnection);
    ds->SetTableName(ATable);
    ds->SetSQL(ASQL);
    ds->Open();
    return ds;
  }
  /// The single value of a query, as text.
  String Value(const String& ASQL) {
    vcl::TSQLiteDataSet* ds = Open("", ASQL);
    // The marker keeps a query without rows apart from one whose value is empty text.
    String v = ds->IsEmpty() ? "<none>" : ds->Fields()->Fields(0)->AsString();
    delete ds;
    return v;
  }

  // Declared before FOwner and therefore destroyed after it, when the connection has been freed
  // and no longer holds the file open.
  TTempDir FFolder;
  vcl::TComponent FOwner{nullptr};
  vcl::TSQLiteConnection* FConnection;
};

TEST_F(SQLiteTest, FieldsFollowTheDeclaredColumnTypes) {
  // SQLite accepts any type name, so the field has to be chosen from the declaration: a length
  // makes b a string of 20, TEXT and CLOB become memos, and e, with no type at all, a blob like d.
  // The REAL column is read as a string.
  FConnection->ExecSQL(
      "CREATE TABLE t (a INTEGER, b VARCHAR(20), c TEXT, d BLOB, e, f REAL, g BIGINT, h CLOB)");
  vcl::TSQLiteDataSet* ds = Open("t");
  struct Case {
    const char* FName;
    vcl::TFieldType FType;
    vcl::TClass FClass;
    int FSize;
  } cases[] = {
      {"a", vcl::ftInteger, vcl::TIntegerField::StaticClass(), 0},
      {"b", vcl::ftString, vcl::TStringField::StaticClass(), 20},
      {"c", vcl::ftMemo, vcl::TMemoField::StaticClass(), 0},
      {"d", vcl::ftBlob, vcl::TBlobField::StaticClass(), 0},
      {"e", vcl::ftBlob, vcl::TBlobField::StaticClass(), 0},
      {"f", vcl::ftString, vcl::TStringField::StaticClass(), 0},
      {"g", vcl::ftInteger, vcl::TIntegerField::StaticClass(), 0},
      {"h", vcl::ftMemo, vcl::TMemoField::StaticClass(), 0},
  };
  ASSERT_EQ(ds->FieldCount(), 8);  // the row id is not a field
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    vcl::TField* f = ds->FieldByName(c.FName);
    EXPECT_EQ(f->DataType(), c.FType);
    EXPECT_EQ(f->ClassType(), c.FClass);
    EXPECT_EQ(f->Size(), c.FSize);
  }
}

TEST_F(SQLiteTest, NamesAreQuotedAndValuesBound) {
  const String table = "odd \"name\"; DROP TABLE keep; --";
  const String value = "'); DROP TABLE keep; --\"";
  // The table that the odd name or the value would drop if either were pasted into a statement as
  // it stands.
  FConnection->ExecSQL("CREATE TABLE keep (x)");
  FConnection->ExecSQL("CREATE TABLE " + vcl::QuoteIdentifier(table) + " (" +
                       vcl::QuoteIdentifier("col \"1\"") + " TEXT)");
  vcl::TSQLiteDataSet* ds = Open(table);
  ds->Append();
  ds->FieldByName("col \"1\"")->SetAsString(value);
  ds->Post();
  // An update is a different statement from the insert, so quoting and binding are put to the test
  // again.
  ds->Edit();
  ds->FieldByName("col \"1\"")->SetAsString(value + "2");
  ds->Post();

  EXPECT_EQ(Value("SELECT count(*) FROM sqlite_master WHERE name = 'keep'"), "1");
  EXPECT_EQ(Value("SELECT * FROM " + vcl::QuoteIdentifier(table)), value + "2");
  EXPECT_EQ(FConnection->ExecSQL("DELETE FROM keep WHERE x = ?", {value}), 0);
}

TEST_F(SQLiteTest, PostedRecordsShowWhatTheTableFilledIn) {
  FConnection->ExecSQL(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT 'unnamed', n INTEGER)");
  vcl::TSQLiteDataSet* ds = Open("t");
  ds->Append();
  // id and name stay null in the record and must be left out of the insert: a null sent for name
  // would break NOT NULL instead of bringing in the default.
  ds->FieldByName("n")->SetAsInteger(7);
  ds->Post();
  // SQLite numbers an INTEGER PRIMARY KEY itself, with 1 in an empty table, so the dataset must
  // fetch the row's values after the insert to show them.
  EXPECT_EQ(ds->FieldByName("id")->AsInteger(), 1);
  EXPECT_EQ(ds->FieldByName("name")->AsString(), "unnamed");

  ds->Append();
  ds->Post();  // every column null: the table's defaults
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Value("SELECT count(*) FROM t WHERE name = 'unnamed'"), "2");
}

TEST_F(SQLiteTest, AFailedPostKeepsTheInsertPendingAndStoresNothing) {
  FConnection->ExecSQL("CREATE TABLE t (k TEXT UNIQUE)");
  vcl::TSQLiteDataSet* ds = Open("t");
  ds->Append();
  ds->FieldByName("k")->SetAsString("a");
  ds->Post();
  ds->Append();
  ds->FieldByName("k")->SetAsString("a");
  try {
    ds->Post();
    FAIL() << "no error";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_NE(e.Message().find("UNIQUE"), String::npos) << e.Message();
    EXPECT_NE(e.Message().find("\"t\""), String::npos) << e.Message();
  }
  // The record is still being inserted, so correcting k and posting again is enough, without
  // another Append.
  EXPECT_EQ(ds->State(), vcl::dsInsert);
  ds->FieldByName("k")->SetAsString("b");
  ds->Post();  // the statement is reusable after the failure
  EXPECT_EQ(Value("SELECT group_concat(k) FROM t"), "a,b");
}

TEST_F(SQLiteTest, AnUpdateWritesOnlyTheChangedColumns) {
  // A REAL read as text has 15 digits; written back it would lose the value's last bits.
  FConnection->ExecSQL("CREATE TABLE t (r REAL, name TEXT); INSERT INTO t VALUES (0.1 + 0.2, 'a')");
  vcl::TSQLiteDataSet* ds = Open("t");
  ds->Edit();
  ds->FieldByName("name")->SetAsString("b");
  ds->Post();
  ds->Edit();
  ds->Post();  // nothing changed: nothing written
  // SQLite compares the stored value itself. 0.1 + 0.2 is 0.30000000000000004 as a double;
  // rewritten from 15 digits it would be 0.3 and the result 0.
  EXPECT_EQ(Value("SELECT r = 0.1 + 0.2 FROM t WHERE name = 'b'"), "1");
}

TEST_F(SQLiteTest, TextInAnIntegerColumnIsRefusedNotReadAsZero) {
  // The column's affinity turns 2.0 into the integer 2, which reads well. 'abc' cannot be
  // converted, and SQLite stores it as text all the same, so this row makes Open fail.
  FConnection->ExecSQL("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (2.0), ('abc')");
  try {
    Open("t");
    FAIL() << "no error";
  } catch (const vcl::EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Value 'abc' of column 'a' is not an integer"), String::npos)
        << e.Message();
  }
}

TEST_F(SQLiteTest, AQueryIsReadOnly) {
  FConnection->ExecSQL("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x')");
  // c and d are expressions and have no declared type. Their values decide instead: 1 + 1 is an
  // integer, and 'k' is text and so a memo.
  vcl::TSQLiteDataSet* ds = Open("", "SELECT a, b, a + 1 AS c, 'k' AS d FROM t");
  EXPECT_FALSE(ds->CanModify());
  EXPECT_EQ(ds->FieldByName("c")->DataType(), vcl::ftInteger);  // from its value
  EXPECT_EQ(ds->FieldByName("d")->DataType(), vcl::ftMemo);
  EXPECT_EQ(ds->FieldByName("c")->AsInteger(), 2);
  EXPECT_THROW(ds->Edit(), vcl::EDatabaseError);
  EXPECT_THROW(ds->Append(), vcl::EDatabaseError);
}

TEST_F(SQLiteTest, OpenErrorsNameWhatFailed) {
  struct Case {
    const char* FWhat;
    std::function<void()> FRun;
    String FNamed;
  } cases[] = {
      {"missing table", [&] { Open("nothere"); }, "\"nothere\""},
      {"bad query", [&] { Open("", "SELEC 1"); }, "SELEC 1"},
      {"unopenable file",
       [&] {
         // Uses a connection of its own so that the fixture's keeps its valid file. SQLite can
         // create a missing file but not the folders above it, so Open fails.
         vcl::TSQLiteConnection c(nullptr);
         c.SetDatabaseName(FFolder.File("no/such/dir/x.sqlite"));
         c.Open();
       },
       "no/such/dir/x.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FWhat);
    try {
      c.FRun();
      ADD_FAILURE() << "no error";
    } catch (const vcl::EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.FNamed), String::npos) << e.Message();
    }
  }
}

TEST_F(SQLiteTest, FreeingTheConnectionClosesItsDatasets) {
  FConnection->ExecSQL("CREATE TABLE t (a)");
  vcl::TSQLiteDataSet* ds = Open("t");
  // The dataset belongs to FOwner, not to the connection, so it outlives this delete. It must be
  // closed and forget its connection, and opening it again then fails with an error.
  delete FConnection;
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->SQLiteConnection(), nullptr);
  EXPECT_THROW(ds->Open(), vcl::EDatabaseError);
}

}  // namespace
