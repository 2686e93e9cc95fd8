// The dataset reader and the dataset dictionary, over every engine.
#include <gtest/gtest.h>

#include "DatabaseKit.h"
#include "support/AddressSpaceLimit.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

// Reads dictionaries out of datasets, through the reader alone and through the dictionary that
// builds its table from it. Each test runs once per engine and fills a table with DictionaryTable
// and AddRows. Assigning a dataset builds nothing: the first lookup does, and later lookups are
// answered from the built table even when the dataset is gone. The tests also cover the cases in
// which a build is refused or fails.
class DBDDTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { FEngine = lumo_test::MakeEngine(GetParam()); }
  std::unique_ptr<lumo_test::TEngine> FEngine;
  vcl::TComponent FOwner{nullptr};
};

TEST_P(DBDDTest, BuildsFromATableWithMemosNullsAndBlobs) {
  // The length is given because the text holds a zero byte, at which a plain C string would end:
  // three letters, the zero, three letters and three more bytes make 10.
  const String bytes("bin\0ary\xff\r\n", 10);
  vcl::TDataSet* memo = DictionaryTable(*FEngine, "Memo");
  // The literal is split after \xd6 because the letters f that follow are hex digits and would be
  // read as part of the escape.
  AddRows(memo, {{"Open", "1031", nullptr,
                  "\xd6"
                  "ffnen\r\nund zu"},
                 {"Null", "1031", nullptr, "", true},
                 {"Seq", "1031", "2", "zwei"}});
  vcl::TDataSet* blob = DictionaryTable(*FEngine, "Blob", vcl::ftBlob);
  AddRows(blob, {{"Data", "1252", "", bytes}});

  auto* dd = new TLumoMultiDBDD(&FOwner);
  dd->SetDataSet(memo);
  EXPECT_EQ(dd->GetDisplayValue("Open", "1031", ""),
            "\xd6"
            "ffnen\r\nund zu");
  EXPECT_EQ(dd->GetDisplayValue("Null", "1031", ""), "");  // a null text reads as ""
  EXPECT_EQ(dd->GetDisplayValue("Seq", "1031", "2"), "zwei");
  // No entry for this code page, so the key itself comes back.
  EXPECT_EQ(dd->GetDisplayValue("Open", "1036", ""), "Open");
  EXPECT_TRUE(memo->Eof());  // the build leaves the cursor at the end
  EXPECT_FALSE(memo->ControlsDisabled());

  auto* bin = new TLumoMultiDBDD(&FOwner);
  bin->SetDataSet(blob);
  EXPECT_EQ(bin->GetDisplayValue("Data", "1252", ""), bytes);
}

TEST_P(DBDDTest, ReaderAnswersFromTheCurrentRecord) {
  vcl::TDataSet* ds = DictionaryTable(*FEngine, "T");
  AddRows(ds, {{"k", nullptr, "s", "v"}});
  TDBDDReader reader(ds);
  reader._First();
  EXPECT_EQ(reader._GetRecordCount(), 1);
  EXPECT_EQ(reader._GetRecordNo(), 1);
  // Columns count from zero: index 1 is the second column. By name they are found regardless of
  // case, as "seqno" shows below.
  EXPECT_EQ(reader._GetFieldName(1), "CodePage");
  EXPECT_TRUE(reader._FieldIsNull(1));
  EXPECT_EQ(reader._GetFieldValue(1), "");
  EXPECT_EQ(reader._GetFieldValue("seqno"), "s");
  EXPECT_TRUE(reader._FieldIsBlob("DisplayValue"));
  EXPECT_FALSE(reader._FieldIsBlob(2));
  EXPECT_THROW(reader._GetFieldValue("Nope"), vcl::EDatabaseError);
  reader._Next();
  EXPECT_TRUE(reader._Eof());
}

TEST_P(DBDDTest, BuildRefusesWhatItCannotReadAndTouchesNothing) {
  auto* dd = new TLumoMultiDBDD(&FOwner);
  dd->SetDDName("Orders");
  EXPECT_EQ(MessageOf<vcl::Exception>([&] { dd->LoadDictionaryData(); }),
            "data dictionary: \"Orders\" has no DataSet assigned.");

  vcl::TDataSet* ds = DictionaryTable(*FEngine, "T");
  AddRows(ds, {{"a", "1", "", "A"}});
  dd->SetDataSet(ds);
  ds->Edit();
  // The stored text is still "A". The refused build must not take in the typed value, and must not
  // post it either.
  ds->FieldByName("DisplayValue")->SetAsString("pending");
  EXPECT_NE(MessageOf<vcl::EDatabaseError>([&] {
              dd->GetDisplayValue("a", "1", "");
            }).find("pending edit"),
            String::npos);
  EXPECT_EQ(ds->State(), vcl::dsEdit);  // neither posted nor dropped
  EXPECT_EQ(ds->FieldByName("DisplayValue")->AsString(), "pending");
  EXPECT_FALSE(dd->Built());
  ds->Post();
  // The refusal left the dictionary unbuilt, so this lookup builds it and finds the value that has
  // been posted by now.
  EXPECT_EQ(dd->GetDisplayValue("a", "1", ""), "pending");
}

TEST_P(DBDDTest, AFreedDatasetLeavesTheBuiltTableAnswering) {
  vcl::TDataSet* ds = DictionaryTable(*FEngine, "T");
  AddRows(ds, {{"a", "1", "", "A"}});
  auto* dd = new TLumoMultiDBDD(&FOwner);
  dd->SetDataSet(ds);
  EXPECT_EQ(dd->GetDisplayValue("a", "1", ""), "A");
  delete ds;
  // The dictionary has noticed the deletion and dropped its pointer; the next lookup needs only
  // the table built before.
  EXPECT_EQ(dd->DataSet(), nullptr);
  EXPECT_EQ(dd->GetDisplayValue("a", "1", ""), "A");
}

TEST_P(DBDDTest, RunningOutOfMemoryInTheBuildRaisesEOutOfMemoryNamingTheRecord) {
#ifdef LUMO_TEST_SANITIZED
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer's shadow memory";
#endif
  // A text of 64 MiB in record 2, read in place from the dataset's records (fetched when it
  // opened): the table has no room for its copy.
  constexpr size_t kValue = 64u << 20;
  vcl::TDataSet* ds = DictionaryTable(*FEngine, "Big");
  AddRows(ds, {{"a", "1", "", "A"}, {"b", "1", "", String(kValue, 'v')}});
  auto* dd = new TLumoMultiDBDD(&FOwner);
  dd->SetDDName("Orders");
  dd->SetDataSet(ds);
  // The lookup asks for "a", which is in record 1, yet the message names record 2: the first
  // lookup builds the whole table, and the large text is met there.
  EXPECT_EQ(OutOfMemoryMessage(
                kValue / 2, [] {}, [&] { dd->GetDisplayValue("a", "1", ""); }),
            "data dictionary \"Orders\" (stream, record 2): Out of memory building the table");
}

INSTANTIATE_TEST_SUITE_P(Engines, DBDDTest, testing::ValuesIn(lumo_test::EngineNames()),
                         [](const testing::TestParamInfo<std::string>& AInfo) {
                           return AInfo.param;
                         });

}  // namespace
