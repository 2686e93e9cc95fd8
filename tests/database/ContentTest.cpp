// Translation of stored dataset contents, over every engine.
#include <gtest/gtest.h>

#include "DatabaseKit.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

// Translates the stored field values of a dataset in place and checks both the open dataset and
// the table behind it. Each test runs once per engine: SetUp makes the engine named by the
// parameter and a dictionary called "Content", Table fills a dataset, and ReplaceDataSetContent
// then walks it. Besides the plain case, the tests cover refusals that must leave the data alone,
// records that move during the walk, a dictionary read from the very dataset being changed, and a
// failure halfway. Where the outcome depends on transactions, the engine is asked whether it has
// them.
class ContentTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    FEngine = lumo_test::MakeEngine(GetParam());
    // The columns are key, code page, qualifier and text. "Close" has the empty qualifier on
    // purpose, so that a lookup under "0" does not find it.
    FDD = new TMemoryDD(&FOwner, TTable{DefaultFields(),
                                        {{"Open", "1031", "0", "Öffnen"},
                                         {"Save", "1031", "0", "Speichern"},
                                         {"Close", "1031", "", "Schließen"},
                                         {"Open", "1036", "0", "Ouvrir"}}});
    FDD->SetDDName("Content");
  }
  /// Table T: Name (string), Title (memo), Qty (integer), with ARows of name and title.
  vcl::TDataSet* Table(const std::vector<std::pair<const char*, const char*>>& ARows) {
    vcl::TDataSet* ds = FEngine->CreateTable(
        "T", {{"Name", vcl::ftString}, {"Title", vcl::ftMemo}, {"Qty", vcl::ftInteger}});
    for (const auto& [name, title] : ARows) {
      ds->Append();
      SetOrClear(ds->FieldByName("Name"), name);
      SetOrClear(ds->FieldByName("Title"), title);
      ds->Post();
    }
    return ds;
  }

  std::unique_ptr<lumo_test::TEngine> FEngine;
  // Owns the dictionaries that the tests create with new, which is why FDD is a plain pointer.
  vcl::TComponent FOwner{nullptr};
  TMemoryDD* FDD;
};

TEST_P(ContentTest, ListedFieldsAreTranslatedUnderQualifierZero) {
  vcl::TDataSet* ds = Table({{"Open", "Save"}, {"Close", nullptr}, {"Unknown", "Open"}});
  // The dictionary is registered as "Content"; the small letters show that its name is found
  // regardless of case.
  ReplaceDataSetContent(ds, "Name;Title", "content", "1031");
  // "Close" has an entry only under the empty qualifier; null titles stay null.
  const std::vector<std::string> expected = {"[Öffnen]|[Speichern]|null", "[Close]|null|null",
                                             "[Unknown]|[Öffnen]|null"};
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(lumo_test::Rows(ds), expected);
  EXPECT_EQ(lumo_test::SortedRows(FEngine->Stored("T")), lumo_test::Sorted(expected));
}

TEST_P(ContentTest, ABadNameInTheListRaisesBeforeAnyRecordIsTouched) {
  vcl::TDataSet* ds = Table({{"Open", "Save"}, {"Save", "Open"}});
  const std::vector<std::string> before = lumo_test::Rows(ds);
  struct Case {
    const char* FList;
    const char* FMessage;
  } cases[] = {
      {"Name;", "Field '' not found"},
      {";Name", "Field '' not found"},
      {"Name;;Title", "Field '' not found"},
      {"Name;Nope", "Field 'Nope' not found"},
      {"Name; Title", "Field ' Title' not found"},  // names are not trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FList);
    EXPECT_NE(MessageOf<vcl::EDatabaseError>([&] {
                ReplaceDataSetContent(ds, c.FList, "Content", "1031");
              }).find(c.FMessage),
              String::npos);
    // No edit was left open, although "Name" is a valid field and comes first in most of the
    // lists.
    EXPECT_EQ(ds->State(), vcl::dsBrowse);
    EXPECT_EQ(lumo_test::Rows(ds), before);
  }
  EXPECT_EQ(lumo_test::Rows(FEngine->Stored("T")), before);
}

TEST_P(ContentTest, NoDictionaryOrNoFieldsLeavesTheDatasetWhereItWas) {
  vcl::TDataSet* ds = Table({{"Open", "Save"}, {"Save", "Open"}});
  // The second record serves as a marker: a walk would leave the cursor at the end, so a record
  // number still at 2 shows that none took place.
  ds->SetRecNo(2);
  ReplaceDataSetContent(ds, "Name", "NotRegistered", "1031");
  ReplaceDataSetContent(ds, "", "Content", "1031");
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(lumo_test::Rows(ds)[0], "[Open]|[Save]|null");
  EXPECT_EQ(
      MessageOf<vcl::Exception>([] { ReplaceDataSetContent(nullptr, "Name", "Content", "1031"); }),
      "ReplaceDataSetContent: ADataSet is nil");

  vcl::TDataSet* empty = FEngine->CreateTable("E", {{"Name", vcl::ftString}});
  ReplaceDataSetContent(empty, "Name", "Content", "1031");
  EXPECT_TRUE(empty->Eof());
}

TEST_P(ContentTest, AnOrderedDatasetHasEachRecordTranslatedOnce) {
  // a -> b -> c -> d: visiting a moved record again would translate it twice.
  auto* chain = new TMemoryDD(
      &FOwner,
      TTable{DefaultFields(), {{"a", "1", "0", "b"}, {"b", "1", "0", "c"}, {"c", "1", "0", "d"}}});
  chain->SetDDName("Chain");
  vcl::TDataSet* ds = Table({{"c", nullptr}, {"a", nullptr}, {"b", nullptr}});
  // Sorting by the translated field makes a record move when it is posted. The order is a, b, c at
  // first; "a" turned into "b" must not be met again and become "c". Each value moves on by
  // exactly one step, to b, c, d.
  ds->SetIndexFieldNames("Name");
  ReplaceDataSetContent(ds, "Name", "Chain", "1");
  EXPECT_EQ(lumo_test::Rows(ds),
            (std::vector<std::string>{"[b]|null|null", "[c]|null|null", "[d]|null|null"}));
}

TEST_P(ContentTest, ADictionaryOverTheSameDatasetIsBuiltBeforeTheWalk) {
  vcl::TDataSet* ds = DictionaryTable(*FEngine, "D");
  // The text column is translated with the rows as they were at the start: "k2" becomes "done",
  // "done" has no entry, and "k1" becomes "k2". If the table were read after the first record had
  // changed, "k1" would already lead to "done".
  AddRows(ds, {{"k1", "1", "0", "k2"}, {"k2", "1", "0", "done"}, {"k3", "1", "0", "k1"}});
  auto* dd = new TLumoMultiDBDD(&FOwner);
  dd->SetDDName("Self");
  dd->SetDataSet(ds);
  ReplaceDataSetContent(ds, "DisplayValue", "Self", "1");
  EXPECT_TRUE(dd->Built());
  EXPECT_EQ(lumo_test::Rows(ds),
            (std::vector<std::string>{"[k1]|[1]|[0]|[done]", "[k2]|[1]|[0]|[done]",
                                      "[k3]|[1]|[0]|[k2]"}));
}

TEST_P(ContentTest, APendingEditIsRefusedAndKept) {
  vcl::TDataSet* ds = Table({{"Open", "Save"}});
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("Save");
  // Raises instead of posting or dropping the caller's edit. The state and the typed value are
  // checked afterwards.
  EXPECT_THROW(ReplaceDataSetContent(ds, "Name", "Content", "1031"), vcl::EDatabaseError);
  EXPECT_EQ(ds->State(), vcl::dsEdit);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Save");
  ds->Cancel();
}

TEST_P(ContentTest, AFailureMidwayCancelsTheEditAndUndoesATransactionalTable) {
  // Record 1 turns "1" into "one" and keeps 10, which has no entry. Record 2 keeps "2", but its 20
  // would become "twenty", which an integer field cannot hold.
  auto* numbers = new TMemoryDD(
      &FOwner, TTable{DefaultFields(), {{"1", "1", "0", "one"}, {"20", "1", "0", "twenty"}}});
  numbers->SetDDName("Numbers");
  vcl::TDataSet* ds = FEngine->CreateTable("N", {{"Name", vcl::ftString}, {"Qty", vcl::ftInteger}});
  for (int i = 1; i <= 3; ++i) {
    ds->Append();
    ds->FieldByName("Name")->SetAsString(std::to_string(i));
    ds->FieldByName("Qty")->SetAsInteger(i * 10);
    ds->Post();
  }
  // The first record becomes "one"; the integer field refuses "twenty" on the second.
  EXPECT_THROW(ReplaceDataSetContent(ds, "Name;Qty", "Numbers", "1"), vcl::EConvertError);
  EXPECT_EQ(ds->State(), vcl::dsBrowse);
  EXPECT_FALSE(ds->ControlsDisabled());
  // With transactions the first record returns to "1"; without them it stays "one", as it was
  // posted before the failure.
  const std::vector<std::string> expected = {FEngine->Transactional() ? "[1]|[10]" : "[one]|[10]",
                                             "[2]|[20]", "[3]|[30]"};
  EXPECT_EQ(lumo_test::Rows(ds), expected);
  EXPECT_EQ(lumo_test::Rows(FEngine->Stored("N")), expected);
}

INSTANTIATE_TEST_SUITE_P(Engines, ContentTest, testing::ValuesIn(lumo_test::EngineNames()),
                         [](const testing::TestParamInfo<std::string>& AInfo) {
                           return AInfo.param;
                         });

}  // namespace
