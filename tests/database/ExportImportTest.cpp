// Datasets written in each dictionary format and read back into empty tables; the import's
// vetoes, refusals and transactions.
#include <gtest/gtest.h>

#include <filesystem>

#include "DatabaseKit.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

/// One dictionary file format: how a dataset is written in it and which reader reads it.
struct TFormat {
  const char* FName;
  // Each format has a writer to a file and one to a stream, so that a test can compare their
  // bytes.
  std::function<void(vcl::TDataSet*, const String&)> FToFile;
  std::function<void(vcl::TDataSet*, vcl::TStream*)> FToStream;
  // A class and not an object: ReadFile creates a new reader from it for each file.
  TCustomDDReaderClass FReader;
};

const std::vector<TFormat>& Formats() {
  // Built on the first call and shared by all tests; the functions in it hold no state of their
  // own.
  static const std::vector<TFormat> formats = {
      {"CSV",
       [](vcl::TDataSet* ds, const String& f) {
         SaveDataSetToTextFile(ds, f, EncodeTextCSVStr, nullptr, ',', '"');
       },
       [](vcl::TDataSet* ds, vcl::TStream* s) {
         SaveDataSetToTextStream(ds, s, EncodeTextCSVStr, nullptr, ',', '"');
       },
       TTextCSVStreamDDReader::ReaderClass()},
      {"DFM",
       [](vcl::TDataSet* ds, const String& f) {
         SaveDataSetToTextFile(ds, f, EncodeTextDFMStr, nullptr, ',', '"');
       },
       [](vcl::TDataSet* ds, vcl::TStream* s) {
         SaveDataSetToTextStream(ds, s, EncodeTextDFMStr, nullptr, ',', '"');
       },
       TTextDFMStreamDDReader::ReaderClass()},
      {"Binary",
       [](vcl::TDataSet* ds, const String& f) { SaveDataSetToBinaryFile(ds, f, nullptr); },
       [](vcl::TDataSet* ds, vcl::TStream* s) { SaveDataSetToBinaryStream(ds, s, nullptr); },
       TBinaryStreamDDReader::ReaderClass()},
  };
  return formats;
}

/// The sample records; a zero byte in a text where the engine's text keeps one, a control
/// byte elsewhere.
std::vector<TDDRow> SampleRows(const lumo_test::TEngine& AEngine) {
  // The four records cover a line break and a byte above 127, both kinds of quotes with a comma
  // and a control byte, a record with empty key and text, and a null text. Code page or qualifier
  // vary between null, empty and set.
  return {
      {"Open", "1031", nullptr,
       "\xd6"
       "ffnen\r\nzweite Zeile"},
      {"Quote \"x\" 'y' 50%", "1031", "0",
       String(AEngine.TextKeepsZeroBytes() ? "nul\0byte, comma" : "nul\1byte, comma", 15)},
      {"", "1036", "", ""},
      {"Null text", "1036", "", "", true},
  };
}

class ExportImportTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { FEngine = lumo_test::MakeEngine(GetParam()); }
  /// A reader of AFormat over the file AFileName, held by the caller.
  static vcl::IntfPtr<IDataRead> ReadFile(const TFormat& AFormat, const String& AFileName) {
    // This stream ends with the function while the reader lives on, so the reader has to take what
    // it needs from the stream when it is created.
    vcl::TMemoryStream stream;
    stream.LoadFromFile(AFileName);
    return vcl::IntfPtr<IDataRead>(AFormat.FReader->Create(&stream));
  }

  std::unique_ptr<lumo_test::TEngine> FEngine;
  lumo_test::TTempDir FFolder;
};

TEST_P(ExportImportTest, ATableWrittenInEachFormatReadsBackIdentically) {
  vcl::TDataSet* source = DictionaryTable(*FEngine, "Source");
  AddRows(source, SampleRows(*FEngine));
  const std::vector<std::string> expected = lumo_test::Rows(source);
  for (const TFormat& format : Formats()) {
    SCOPED_TRACE(format.FName);
    const String file = FFolder.File(String("dd.") + format.FName);
    format.FToFile(source, file);
    EXPECT_TRUE(source->Eof());
    vcl::TMemoryStream stream;
    format.FToStream(source, &stream);
    vcl::TMemoryStream written;
    written.LoadFromFile(file);
    // Both writers must produce the same bytes. Memory and size are compared as one string, so
    // zero bytes in the binary format count too.
    EXPECT_EQ(String(written.Memory(), static_cast<size_t>(written.Size())),
              String(stream.Memory(), static_cast<size_t>(stream.Size())));

    // Each format gets an empty table of its own, so that no records from an earlier format can
    // stand in for missing ones.
    vcl::TDataSet* target = DictionaryTable(*FEngine, String("Target") + format.FName);
    vcl::IntfPtr<IDataRead> reader = ReadFile(format, file);
    SaveDataToDataSet(target, reader.Get(), nullptr);
    EXPECT_EQ(lumo_test::Rows(target), expected);
    // Reads the table through the engine again, to show that the records were stored and are not
    // merely held by the open dataset.
    EXPECT_EQ(lumo_test::Rows(FEngine->Stored(String("Target") + format.FName)), expected);
  }
}

TEST_P(ExportImportTest, VetoedRecordsAreSkippedAndProgressStaysWithinOne) {
  vcl::TDataSet* source = DictionaryTable(*FEngine, "Source");
  AddRows(source, SampleRows(*FEngine));
  vcl::TDataSet* target = DictionaryTable(*FEngine, "Target");
  TDBDDReader reader(source);  // lent: the import neither counts nor frees it
  std::vector<double> percents;
  SaveDataToDataSet(target, &reader,
                    [&](double APercent, std::span<const String> ARecord, bool& Accept) {
                      percents.push_back(APercent);
                      EXPECT_EQ(ARecord.size(), 4u);
                      // The size is taken after the push: it is 1 for the first record, which is
                      // refused, and 2 for the second, which is accepted. Records two and four
                      // therefore arrive. The progress counts refused records as well.
                      Accept = percents.size() % 2 == 0;
                    });
  EXPECT_EQ(percents, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  const std::vector<std::string> all = lumo_test::Rows(source);
  EXPECT_EQ(lumo_test::Rows(target), (std::vector<std::string>{all[1], all[3]}));
  EXPECT_EQ(reader._GetFieldCount(), 4);  // still alive

  SaveDataToDataSet(target, &reader,
                    [](double, std::span<const String>, bool& Accept) { Accept = false; });
  // The two records from the first import are still the only ones, since the second refuses every
  // record.
  EXPECT_EQ(target->RecordCount(), 2);
}

TEST_P(ExportImportTest, ImportRefusesBeforeTheFirstRecord) {
  vcl::TDataSet* target = DictionaryTable(*FEngine, "Target");
  vcl::TDataSet* closed = DictionaryTable(*FEngine, "Closed");
  closed->Close();
  // "displayvalue" fits the field DisplayValue in spite of its case, so only "Bogus" and "Other"
  // may appear in the message.
  TMemorySource unmatched(
      TTable{{"DDKey", "Bogus", "displayvalue", "Other"}, {{"k", "b", "v", "o"}}});
  TMemorySource noColumns(TTable{});
  TMemorySource good(TTable{{"DDKey"}, {{"k"}}});
  struct Case {
    const char* FWhat;
    std::function<void()> FRun;
    // Only a part of the message, searched for in the whole text.
    String FMessage;
  } cases[] = {
      {"unmatched columns", [&] { SaveDataToDataSet(target, &unmatched, nullptr); },
       "source columns without a field in dataset Target: \"Bogus\", \"Other\""},
      {"no columns", [&] { SaveDataToDataSet(target, &noColumns, nullptr); }, "no columns"},
      {"nil dataset", [&] { SaveDataToDataSet(nullptr, &good, nullptr); },
       "SaveDataToDataSet: ADataSet is nil"},
      {"nil source", [&] { SaveDataToDataSet(target, nullptr, nullptr); },
       "SaveDataToDataSet: ASource is nil"},
      {"closed dataset", [&] { SaveDataToDataSet(closed, &good, nullptr); },
       "dataset Closed is closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FWhat);
    EXPECT_NE(MessageOf<vcl::Exception>(c.FRun).find(c.FMessage), String::npos);
    // Checked after each case, so a refusal that had already added a record would be seen at once.
    EXPECT_EQ(target->RecordCount(), 0);
  }
  EXPECT_EQ(unmatched.FDisableCalls, 0);  // refused before the walk began

  AddRows(target, {{"x", "1", "", "X"}});
  // The source is a good one here, so the open edit is the only reason left for the refusal.
  target->Edit();
  EXPECT_NE(MessageOf<vcl::EDatabaseError>([&] {
              SaveDataToDataSet(target, &good, nullptr);
            }).find("pending edit"),
            String::npos);
  EXPECT_EQ(target->State(), vcl::dsEdit);
  target->Cancel();
}

TEST_P(ExportImportTest, AFailedImportLeavesATransactionalTableAsItWas) {
  vcl::TDataSet* source = DictionaryTable(*FEngine, "Source");
  AddRows(source, SampleRows(*FEngine));
  vcl::TDataSet* target = DictionaryTable(*FEngine, "Target");
  AddRows(target, {{"before", "1", "", "kept"}});
  TDBDDReader reader(source);
  int seen = 0;
  EXPECT_THROW(SaveDataToDataSet(target, &reader,
                                 [&](double, std::span<const String>, bool&) {
                                   // Thrown while the third record is being offered, so two
                                   // records have been taken over by then.
                                   if (++seen == 3) throw vcl::EAbort("cancelled");
                                 }),
               vcl::EAbort);
  EXPECT_EQ(target->State(), vcl::dsBrowse);
  // The source, too, must be released after a failure, or it would stay cut off from its controls.
  EXPECT_FALSE(source->ControlsDisabled());
  // With transactions nothing of the import remains; without, the records before it do.
  const size_t expected = FEngine->Transactional() ? 1 : 3;
  EXPECT_EQ(lumo_test::Rows(target).size(), expected);
  EXPECT_EQ(lumo_test::Rows(FEngine->Stored("Target")).size(), expected);
  // An engine may have no connection at all; where there is one, the import must not leave its
  // transaction open.
  if (vcl::TCustomConnection* c = target->Connection()) {
    EXPECT_FALSE(c->InTransaction());
  }
}

TEST_P(ExportImportTest, ExportChecksTheDatasetFirstAndKeepsTheOldFileOnFailure) {
  vcl::TDataSet* source = DictionaryTable(*FEngine, "Source");
  AddRows(source, SampleRows(*FEngine));
  const String file = FFolder.File("old.lbf");
  {
    // The inner block closes the file before the export tries to replace it.
    vcl::TFileStream old(file, vcl::fmCreate);
    old.WriteString("previous");
  }
  EXPECT_EQ(MessageOf<vcl::Exception>([&] { SaveDataSetToBinaryFile(nullptr, file, nullptr); }),
            "SaveDataSetToBinaryFile: ADataSet is nil");
  EXPECT_EQ(MessageOf<vcl::Exception>(
                [&] { SaveDataSetToTextStream(source, nullptr, nullptr, nullptr, ',', '"'); }),
            "SaveDataSetToTextStream: AStream is nil");
  // The event stops the export once it is more than half done, so the failure comes after writing
  // could have begun. The old content is checked at the end of the test.
  EXPECT_THROW(SaveDataSetToBinaryFile(source, file,
                                       [](double APercent, std::span<const String>, bool&) {
                                         if (APercent > 0.5) throw vcl::EAbort("cancelled");
                                       }),
               vcl::EAbort);
  source->Close();
  EXPECT_THROW(
      SaveDataSetToTextFile(source, FFolder.File("new.ltc"), EncodeTextCSVStr, nullptr, ',', '"'),
      vcl::EDatabaseError);
  // The closed dataset is noticed before the file is created, so not even an empty one remains.
  EXPECT_FALSE(vcl::FileExists(FFolder.File("new.ltc")));

  vcl::TMemoryStream kept;
  kept.LoadFromFile(file);
  EXPECT_EQ(String(kept.Memory(), static_cast<size_t>(kept.Size())), "previous");
  // The folder holds just the old file, which also rules out a leftover from the cancelled export.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder.Path()), {}),
            1);  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportImportTest, testing::ValuesIn(lumo_test::EngineNames()),
                         [](const testing::TestParamInfo<std::string>& AInfo) {
                           return AInfo.param;
                         });

/// A constraint failing midway, and an import inside the caller's own transaction.
TEST(SQLiteImportTest, AConstraintMidwayRollsBackOnlyTheImportsOwnTransaction) {
  lumo_test::TSQLiteEngine engine;
  engine.Connection()->ExecSQL("CREATE TABLE t (DDKey TEXT UNIQUE, DisplayValue TEXT)");
  auto* target = new vcl::TSQLiteDataSet(nullptr);
  std::unique_ptr<vcl::TSQLiteDataSet> owned(target);
  target->SetConnection(engine.Connection());
  target->SetTableName("t");
  target->Open();
  // The third row repeats the key "a", so the UNIQUE column refuses it after two rows have gone
  // in.
  TMemorySource source(TTable{{"DDKey", "DisplayValue"}, {{"a", "1"}, {"b", "2"}, {"a", "3"}}});

  EXPECT_THROW(SaveDataToDataSet(target, &source, nullptr), vcl::EDatabaseError);
  // The import started the transaction itself, so it also takes back the two good rows.
  EXPECT_EQ(target->RecordCount(), 0);
  EXPECT_EQ(target->State(), vcl::dsBrowse);

  // The same import again, now inside a transaction that the caller has begun. The import may not
  // end it, so the two good rows stay until the caller rolls back.
  engine.Connection()->StartTransaction();
  EXPECT_THROW(SaveDataToDataSet(target, &source, nullptr), vcl::EDatabaseError);
  EXPECT_TRUE(engine.Connection()->InTransaction());  // the caller's to end
  EXPECT_EQ(target->RecordCount(), 2);
  engine.Connection()->Rollback();
  EXPECT_EQ(target->RecordCount(), 0);
}

TEST(PQImportTest, AFailedStatementInTheCallersTransactionUndoesAllOfIt) {
  std::string reason;
  const std::string conninfo = lumo_test::PGServerConnInfo(reason);
  // Without a server to connect to, the test is skipped with the reason and does not fail.
  if (conninfo.empty()) GTEST_SKIP() << reason;
  lumo_test::TPGEngine engine(conninfo);
  vcl::TPQConnection* c = engine.Connection();
  // The column names are quoted because PostgreSQL folds unquoted names to lower case.
  c->ExecSQL("CREATE TABLE t (\"DDKey\" text UNIQUE, \"DisplayValue\" text)");
  vcl::TPQDataSet target(nullptr);
  target.SetConnection(c);
  target.SetTableName("t");
  target.Open();
  // Two batches of inserts: the first is sent and taken, the second holds a key twice.
  TTable table{{"DDKey", "DisplayValue"}, {}};
  // One row less than two full batches, and the repeated key fills the last place. With a batch of
  // 100, these are k0 to k198, and the second "k0" is row 200, so the first batch has been sent
  // before the error.
  for (int i = 0; i < 2 * vcl::TPQDataSet::kInsertBatch - 1; ++i)
    table.FRows.push_back({"k" + vcl::IntToStr(i), "v"});
  table.FRows.push_back({"k0", "again"});
  TMemorySource source(table);

  c->StartTransaction();
  EXPECT_NE(MessageOf<vcl::EDatabaseError>([&] {
              SaveDataToDataSet(&target, &source, nullptr);
            }).find("unique"),
            String::npos);
  EXPECT_TRUE(c->InTransaction());  // the caller's, failed
  // PostgreSQL ends a failed transaction with a rollback even when asked to commit. The connection
  // must report this as an error and not let the commit pass for a success.
  EXPECT_NE(MessageOf<vcl::EDatabaseError>([&] { c->Commit(); }).find("rolled back"), String::npos);
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(target.RecordCount(), 0);
  EXPECT_EQ(engine.Stored("t")->RecordCount(), 0);  // the first batch too
}

TEST(SQLiteImportTest, AQueryIsRefusedAsReadOnly) {
  lumo_test::TSQLiteEngine engine;
  engine.Connection()->ExecSQL("CREATE TABLE t (DDKey TEXT)");
  vcl::TSQLiteDataSet query(nullptr);
  query.SetName("Query");
  query.SetConnection(engine.Connection());
  // The dataset is opened from a SELECT and not from a table name, and so offers nothing to insert
  // into.
  query.SetSQL("SELECT DDKey FROM t");
  query.Open();
  TMemorySource source(TTable{{"DDKey"}, {{"a"}}});
  EXPECT_EQ(MessageOf<vcl::EDatabaseError>([&] { SaveDataToDataSet(&query, &source, nullptr); }),
            "SaveDataToDataSet: dataset Query is read-only");
  // The source was not even prepared for reading: the check of the target comes before the walk.
  EXPECT_EQ(source.FDisableCalls, 0);
}

}  // namespace
