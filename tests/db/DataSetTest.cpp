// Datasets over every engine: cursor, states, fields, errors, write-through and transactions.
#include <gtest/gtest.h>

#include "platform/classes/Streams.h"
#include "platform/db/DB.h"
#include "support/DataSetEngines.h"

using namespace lumo_test;
using vcl::String;

namespace {

// Runs one set of dataset rules against each engine that EngineNames() lists, so the test bodies
// know only the common dataset classes and the engine's interface. SetUp makes a fresh engine,
// Table() creates the table, and the test then works through the dataset's cursor and edit states.
// Where a write must have reached storage, the test also reads the table through Stored(). Rows
// are compared as text, with each value in brackets or the word null, joined by bars.
class DataSetTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { FEngine = MakeEngine(GetParam()); }

  /// A table T of an integer, a string, a memo and a blob column.
  vcl::TDataSet* Table(const String& AName = "T") {
    return FEngine->CreateTable(AName, {{"Id", vcl::ftInteger},
                                        {"Name", vcl::ftString},
                                        {"Note", vcl::ftMemo},
                                        {"Data", vcl::ftBlob}});
  }
  // Leaves Note and Data null, which is why such rows read as [1]|[one]|null|null. The new record
  // is the current one afterwards.
  static void AddRecord(vcl::TDataSet* ADataSet, int AId, const String& AName) {
    ADataSet->Append();
    ADataSet->FieldByName("Id")->SetAsInteger(AId);
    ADataSet->FieldByName("Name")->SetAsString(AName);
    ADataSet->Post();
  }

  // The tests use the datasets it hands out without deleting them, so it has to live until the
  // test ends.
  std::unique_ptr<TEngine> FEngine;
};

TEST_P(DataSetTest, CursorWalksTheRecordsAndCountsThemExactly) {
  vcl::TDataSet* ds = Table();
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 0);
  EXPECT_EQ(ds->RecordCount(), 0);
  for (int i = 1; i <= 3; ++i) AddRecord(ds, i, "r" + std::to_string(i));
  EXPECT_EQ(ds->RecordCount(), 3);

  ds->First();
  EXPECT_TRUE(ds->Bof());
  std::vector<int> seen;
  // Packs position and value into one number: record 2 with Id 2 gives 22. A skipped, repeated or
  // wrongly numbered record would show in the list.
  for (; !ds->Eof(); ds->Next())
    seen.push_back(ds->RecNo() * 10 + ds->FieldByName("Id")->AsInteger());
  EXPECT_EQ(seen, (std::vector<int>{11, 22, 33}));
  EXPECT_EQ(ds->RecNo(), 3);  // Next past the last record stays on it

  ds->Last();
  EXPECT_TRUE(ds->Eof());
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);
  ds->SetRecNo(1);
  // Prior has nowhere to go from record 1, and Bof reports that.
  ds->Prior();
  EXPECT_TRUE(ds->Bof());

  // The Ids are 1, 2, 3 here. Inserting at position 2 makes them 1, 9, 2, 3, so the new record is
  // number 2 and the former second one becomes number 3.
  ds->SetRecNo(2);
  ds->Insert();  // before the current record
  EXPECT_EQ(ds->State(), vcl::dsInsert);
  ds->FieldByName("Id")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);
}

TEST_P(DataSetTest, EditPostCancelAndDeleteReachTheStoredTable) {
  vcl::TDataSet* ds = Table();
  AddRecord(ds, 1, "one");
  AddRecord(ds, 2, "two");
  AddRecord(ds, 3, "three");

  ds->SetRecNo(2);
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("TWO");
  ds->Post();
  ds->SetRecNo(3);
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("lost");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "three");
  ds->SetRecNo(1);
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);  // the next record becomes current

  const std::vector<std::string> expected = {"[2]|[TWO]|null|null", "[3]|[three]|null|null"};
  // The dataset could look right from its own buffers with nothing written, so the stored table is
  // compared as well, sorted because its order does not matter here.
  EXPECT_EQ(Rows(ds), expected);
  EXPECT_EQ(SortedRows(FEngine->Stored("T")), expected);
}

TEST_P(DataSetTest, BlobAndMemoKeepEveryByte) {
  String bytes;
  // All 256 byte values and then two zeros and three letters, 261 bytes in all. The first byte is
  // already zero, so a copy that stopped at a zero would keep nothing.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += String("\0\0end", 5);
  const String memo = "line one\r\nline \"two\"\n%0 'three'";

  vcl::TDataSet* ds = Table();
  ds->Append();
  vcl::TMemoryStream in;
  in.WriteString(bytes);  // loaded from the stream's start whatever its position
  static_cast<vcl::TBlobField*>(ds->FieldByName("Data"))->LoadFromStream(&in);
  ds->FieldByName("Note")->SetAsString(memo);
  ds->FieldByName("Name")->SetAsString("");
  ds->Post();

  // The same checks run on the dataset that wrote the record and on the stored table. Id was never
  // assigned, so it is the null to set against Name's empty string.
  for (vcl::TDataSet* view : {ds, FEngine->Stored("T")}) {
    view->First();
    auto* data = static_cast<vcl::TBlobField*>(view->FieldByName("Data"));
    EXPECT_TRUE(data->IsBlob());
    EXPECT_TRUE(view->FieldByName("Note")->IsBlob());
    EXPECT_FALSE(view->FieldByName("Name")->IsBlob());
    vcl::TMemoryStream out;
    data->SaveToStream(&out);
    EXPECT_EQ(String(out.Memory(), static_cast<size_t>(out.Size())), bytes);
    EXPECT_EQ(view->FieldByName("Note")->AsString(), memo);
    EXPECT_FALSE(view->FieldByName("Name")->IsNull());  // empty is not null
    EXPECT_TRUE(view->FieldByName("Id")->IsNull());
  }
}

TEST_P(DataSetTest, IntegerFieldsConvertTextAndClearOnEmpty) {
  vcl::TDataSet* ds = Table();
  ds->Append();
  vcl::TField* id = ds->FieldByName("Id");
  // Fits 64 bits but not 32, where the lowest value is -2147483648, so AsLargeInt returns it and
  // AsInteger throws instead of cutting it off.
  id->SetAsString("-9000000000");
  EXPECT_EQ(static_cast<vcl::TIntegerField*>(id)->AsLargeInt(), -9000000000LL);
  EXPECT_THROW(id->AsInteger(), vcl::EConvertError);
  id->SetAsString("");
  EXPECT_TRUE(id->IsNull());
  EXPECT_EQ(id->AsString(), "");
  try {
    id->SetAsString("12x");
    FAIL() << "no error";
  } catch (const vcl::EConvertError& e) {
    EXPECT_NE(e.Message().find("12x"), String::npos) << e.Message();
  }
  ds->Cancel();
}

TEST_P(DataSetTest, MisuseRaisesDatabaseErrors) {
  vcl::TDataSet* ds = Table();
  AddRecord(ds, 1, "one");
  struct Case {
    const char* FWhat;
    std::function<void()> FRun;
    const char* FMessage;
  } cases[] = {
      {"unknown field", [&] { ds->FieldByName("Nope"); }, "Field 'Nope' not found"},
      {"post in browse mode", [&] { ds->Post(); }, "Dataset not in edit or insert mode"},
      {"write in browse mode", [&] { ds->FieldByName("Name")->SetAsString("x"); },
       "Dataset not in edit or insert mode"},
      {"record number", [&] { ds->SetRecNo(5); }, "Record number 5 out of range"},
      {"closed dataset",
       [&] {
         // This case comes last because it closes the dataset, which the cases before it need open
         // to get their own messages.
         ds->Close();
         ds->First();
       },
       "Cannot perform this operation on a closed dataset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FWhat);
    try {
      c.FRun();
      ADD_FAILURE() << "no error";
    } catch (const vcl::EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.FMessage), String::npos) << e.Message();
    }
  }
  EXPECT_EQ(ds->FindField("Name"), nullptr);  // a closed dataset has no fields
}

TEST_P(DataSetTest, BookmarksFollowTheirRecord) {
  vcl::TDataSet* ds = Table();
  AddRecord(ds, 1, "one");
  AddRecord(ds, 2, "two");
  const vcl::TBookmark second = ds->GetBookmark();
  ds->First();
  const vcl::TBookmark first = ds->GetBookmark();
  // The new record goes in front of both bookmarked ones and moves them from positions 1 and 2 to
  // 2 and 3, so a bookmark that merely held a position would find the wrong record.
  ds->Insert();
  ds->FieldByName("Id")->SetAsInteger(0);
  ds->Post();
  ds->GotoBookmark(second);
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);
  ds->GotoBookmark(first);
  ds->Delete();
  // The bookmark must turn invalid, not slide on to the record that took the deleted one's place.
  EXPECT_FALSE(ds->BookmarkValid(first));
  EXPECT_THROW(ds->GotoBookmark(first), vcl::EDatabaseError);
}

TEST_P(DataSetTest, AnOrderedDatasetMovesAPostedRecordToItsPlace) {
  vcl::TDataSet* ds = Table();
  AddRecord(ds, 1, "b");
  AddRecord(ds, 2, "c");
  AddRecord(ds, 3, "a");
  ds->SetIndexFieldNames("Name");
  EXPECT_EQ(Rows(ds), (std::vector<std::string>{"[3]|[a]|null|null", "[1]|[b]|null|null",
                                                "[2]|[c]|null|null"}));
  ds->First();
  // The first record is Id 3 with the name "a"; renamed to "z" it sorts after "b" and "c".
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("z");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 3);  // the record moved to the end and stays current
  EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
  EXPECT_THROW(ds->SetIndexFieldNames("Nope"), vcl::EDatabaseError);
}

TEST_P(DataSetTest, ControlsHearOnceWhenTheLastEnableComes) {
  struct TCountingLink : vcl::TDataLink {
    int FChanges = 0;
    void DataSetChanged() override { ++FChanges; }
  };
  vcl::TDataSet* ds = Table();
  vcl::TDataSource source(nullptr);
  source.SetDataSet(ds);
  TCountingLink link;
  link.SetDataSource(&source);

  // Disabling nests, so two calls need two enables. The append, the post and First in between are
  // folded into a single notice at the second enable, which takes the count from 0 to 1.
  ds->DisableControls();
  ds->DisableControls();
  AddRecord(ds, 1, "one");
  ds->First();
  ds->EnableControls();
  EXPECT_TRUE(ds->ControlsDisabled());
  EXPECT_EQ(link.FChanges, 0);
  ds->EnableControls();
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_EQ(link.FChanges, 1);
  // With a single record Next only reaches Eof, yet the link still hears of it.
  ds->Next();
  EXPECT_EQ(link.FChanges, 2);
}

TEST_P(DataSetTest, RollbackUndoesWritesInTableAndDataset) {
  if (!FEngine->Transactional()) GTEST_SKIP() << "no transactions";
  vcl::TDataSet* ds = Table();
  AddRecord(ds, 1, "kept");
  vcl::TCustomConnection* connection = ds->Connection();
  ASSERT_NE(connection, nullptr);

  connection->StartTransaction();
  EXPECT_TRUE(connection->InTransaction());
  // Transactions do not nest: the second start throws but leaves the first one open, and the
  // writes below still belong to it.
  EXPECT_THROW(connection->StartTransaction(), vcl::EDatabaseError);
  AddRecord(ds, 2, "undone");
  ds->First();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("changed");
  ds->Post();
  connection->Rollback();
  EXPECT_FALSE(connection->InTransaction());
  // Both the added record and the changed name are undone. The dataset is not reopened here, so
  // the rollback itself must bring its records back in line with the table.
  EXPECT_EQ(Rows(ds), (std::vector<std::string>{"[1]|[kept]|null|null"}));

  connection->StartTransaction();
  AddRecord(ds, 3, "committed");
  connection->Commit();
  EXPECT_EQ(Rows(FEngine->Stored("T")),
            (std::vector<std::string>{"[1]|[kept]|null|null", "[3]|[committed]|null|null"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, DataSetTest, testing::ValuesIn(EngineNames()),
                         [](const testing::TestParamInfo<std::string>& AInfo) {
                           // GoogleTest wants these names unique and made of letters, digits and
                           // underscores, so engine names have to keep to that.
                           return AInfo.param;
                         });

}  // namespace
