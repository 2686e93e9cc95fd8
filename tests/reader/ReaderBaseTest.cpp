// Tests of IDataRead's reference patterns, the stream reader base and the reader registry.
#include "ReaderTestSupport.h"

namespace lumo::test {
namespace {

/// The stream base with its abstract operations filled in trivially, to observe the state
/// the base leaves before a descendant parses anything.
class TBareStreamReader : public TCustomStreamDDReader {
 public:
  using TCustomStreamDDReader::Data;
  using TCustomStreamDDReader::DataSize;
  using TCustomStreamDDReader::TCustomStreamDDReader;
  // Does nothing, so a walk that waits for _Eof would not end if a test set Eof to false.
  void _Next() override {}
  const vcl::String& _GetFieldName(int AIndex) override { return GetField(AIndex); }
  const vcl::String& _GetFieldValue(int AIndex) override { return GetValue(AIndex); }
  // Ignores the name and returns entry 0, so at least one field must exist when it is called.
  const vcl::String& _GetFieldValue(const vcl::String&) override { return GetValue(0); }
  bool _FieldIsNull(int AIndex) override { return GetNull(AIndex); }
  bool _FieldIsNull(const vcl::String&) override { return false; }
};

TEST(DataReadInterface, QueryInterfaceAnswersIDataReadWithItsGuid) {
  EXPECT_EQ(vcl::GUIDToString(IDataRead::IID()), "{BDAA7F4C-EB82-4D0F-848A-D0F52142225D}");
  vcl::IntfPtr<TMemorySource> source(new TMemorySource({}));
  vcl::IntfPtr<IDataRead> read = vcl::Supports<IDataRead>(source.Get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read.Get(), static_cast<IDataRead*>(source.Get()));
  // One reference is held by source and one by read; Supports hands out a counted reference.
  EXPECT_EQ(source->RefCount(), 2);
  EXPECT_TRUE(vcl::Supports<vcl::IInterface>(source.Get()));
  // Starts as a non-null dummy so that the check below proves a refused query sets the pointer to
  // null.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      source->QueryInterface(vcl::StringToGUID("{11111111-2222-3333-4444-555555555555}"), &other),
      vcl::E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST(DataReadInterface, CountedSourceDiesWithItsLastReferenceLentSourceWithItsCreator) {
  bool destroyed = false;
  {
    vcl::IntfPtr<IDataRead> counted(new TMemorySource({DefaultFields(), {}, 0}, &destroyed));
    vcl::IntfPtr<IDataRead> copy = counted;
    // copy still holds a reference, so the object survives this and dies when the block ends.
    counted.Reset();
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);

  destroyed = false;
  // No IntfPtr takes this object, so its count stays 0 and the delete below is what destroys it.
  // Had ReadAll counted and released it, the drop back to 0 would have destroyed it early and the
  // delete would hit a dead object.
  auto* lent = new TMemorySource({{"A"}, {{"x"}}, 1}, &destroyed);
  IDataRead* borrowed = lent;  // a callee that neither counts nor keeps it
  EXPECT_EQ(ReadAll(borrowed).FRows.size(), 1u);
  EXPECT_EQ(lent->RefCount(), 0);
  EXPECT_FALSE(destroyed);
  delete lent;
  EXPECT_TRUE(destroyed);
}

TEST(StreamReaderBase, CopiesTheWholeSourceAndStartsEmpty) {
  auto* source = new vcl::TStringStream("abcdef");
  // Leaves the source in mid-stream: the reader must still copy all six bytes from the start and
  // leave the position at 6.
  source->SetPosition(4);
  auto* reader = new TBareStreamReader(source);
  EXPECT_EQ(source->Position(), 6);
  delete source;  // the reader keeps its own copy
  EXPECT_EQ(std::string(reader->Data(), reader->DataSize()), "abcdef");
  EXPECT_EQ(reader->_GetFieldCount(), 0);
  EXPECT_EQ(reader->_GetRecordCount(), 0);
  EXPECT_EQ(reader->_GetRecordNo(), 0);
  // Eof is true until a descendant changes it, so a walk over an unparsed reader ends at once.
  EXPECT_TRUE(reader->_Eof());
  delete reader;
}

TEST(StreamReaderBase, SetFieldCountResizesTheThreeListsKeepingLowEntries) {
  vcl::TStringStream source("");
  TBareStreamReader reader(&source);
  reader.SetFieldCount(3);
  ASSERT_EQ(reader.FieldCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.GetField(i), "");
    EXPECT_EQ(reader.GetValue(i), "");
    EXPECT_FALSE(reader.GetNull(i));
  }
  // Name, value and null flag of one column sit in separate lists under the same index; the shrink
  // to one column below must keep index 0 in all three.
  reader.SetField(0, "Key");
  reader.SetValue(0, "v");
  reader.SetNull(0, true);
  reader.SetField(2, "Gone");
  reader.SetFieldCount(1);
  ASSERT_EQ(reader._GetFieldCount(), 1);
  EXPECT_EQ(reader.GetField(0), "Key");
  EXPECT_EQ(reader.GetValue(0), "v");
  EXPECT_TRUE(reader.GetNull(0));
  reader.SetFieldCount(2);
  EXPECT_EQ(reader.GetField(1), "");
}

TEST(StreamReaderBase, FirstOnlyResetsTheRecordNumberAndNothingIsABlob) {
  vcl::TStringStream source("x");
  TBareStreamReader reader(&source);
  reader.SetFieldCount(1);
  reader.SetRecordNo(5);
  reader.SetRecordCount(7);
  reader.SetEof(false);
  // Only the record number goes back to 0. Eof and the record count stay as set, so a descendant
  // that rewinds has to move to its first record and set Eof itself.
  reader._First();
  EXPECT_EQ(reader.RecordNo(), 0);
  EXPECT_EQ(reader.RecordCount(), 7);
  EXPECT_FALSE(reader.Eof());
  EXPECT_FALSE(reader._FieldIsBlob(0));
  EXPECT_FALSE(reader._FieldIsBlob("anything"));
}

// ---- Registry ----

TEST(ReaderRegistry, StartUpRegistersTheBuiltInReadersInIdOrder) {
  // Fatal check, because the lines below go through the pointer.
  ASSERT_NE(LumoDDReaderStorage, nullptr);
  ASSERT_EQ(LumoDDReaderStorage->GetCount(), 4);
  EXPECT_EQ(LumoDDReaderStorage->GetDDReaderID(0), "LumoBinary");
  EXPECT_EQ(LumoDDReaderStorage->GetDDReaderID(1), "LumoCompiled");
  EXPECT_EQ(LumoDDReaderStorage->GetDDReaderID(2), "LumoTextCSV");
  EXPECT_EQ(LumoDDReaderStorage->GetDDReaderID(3), "LumoTextDFM");
  // Valid indexes run from 0 to 3; one past either end raises.
  EXPECT_THROW(LumoDDReaderStorage->GetDDReaderID(4), vcl::EStringListError);
  EXPECT_THROW(LumoDDReaderStorage->GetDDReaderID(-1), vcl::EStringListError);

  // Start-up and shut-down are counted: a second start-up changes nothing, and undoing it
  // leaves the registry in place.
  TLumoMultiStreamDDReaderStorage* before = LumoDDReaderStorage;
  // The two calls must stay paired. The registry is shared by the other tests in this program, so
  // an extra Finalize could take it away from them.
  LumoMultiDDReader::Initialize();
  EXPECT_EQ(LumoDDReaderStorage, before);
  EXPECT_EQ(LumoDDReaderStorage->GetCount(), 4);
  LumoMultiDDReader::Finalize();
  EXPECT_EQ(LumoDDReaderStorage, before);
}

TEST(ReaderRegistry, LookupIgnoresCaseAndAnswersNullForUnknownIds) {
  struct Case {
    const char* FID;
    TCustomDDReaderClass FClass;
  };
  // An ID has to match as a whole apart from case: the prefix LumoText and the ID with a trailing
  // blank both find nothing.
  const Case cases[] = {
      {"lumotextcsv", TTextCSVStreamDDReader::ReaderClass()},
      {"LUMOTEXTDFM", TTextDFMStreamDDReader::ReaderClass()},
      {"LumoBinary", TBinaryStreamDDReader::ReaderClass()},
      {"", nullptr},
      {"LumoText", nullptr},
      {"LumoTextCSV ", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(LumoDDReaderStorage->GetDDReader(c.FID), c.FClass) << c.FID;

  // The class reference is the virtual constructor of its exact class.
  vcl::TStringStream empty("");
  vcl::IntfPtr<TCustomStreamDDReader> reader(
      LumoDDReaderStorage->GetDDReader("lumobinary")->Create(&empty));
  EXPECT_EQ(reader->ClassName(), "TBinaryStreamDDReader");
  EXPECT_EQ(TTextCSVStreamDDReader::ReaderClass()->ReaderClassName(), "TTextCSVStreamDDReader");
}

TEST(ReaderRegistry, DuplicateIdInAnyCaseRaisesAndChangesNothing) {
  try {
    LumoDDReaderStorage->RegisterDDReader("LUMOBINARY", TTextCSVStreamDDReader::ReaderClass());
    FAIL() << "no exception";
  } catch (const vcl::Exception& e) {
    // The message shows the ID as the caller wrote it, not the spelling already registered.
    EXPECT_EQ(e.Message(), "dictionary reader \"LUMOBINARY\" already registered!");
  }
  EXPECT_EQ(LumoDDReaderStorage->GetCount(), 4);
  EXPECT_EQ(LumoDDReaderStorage->GetDDReader("LumoBinary"), TBinaryStreamDDReader::ReaderClass());
}

TEST(ReaderRegistry, KeepsIdsInOrderAndUnregistersOneEntryAtATime) {
  // A registry of its own, so that removing readers here leaves the shared LumoDDReaderStorage
  // untouched.
  TLumoMultiStreamDDReaderStorage registry;
  const TCustomDDReaderClass csv = TTextCSVStreamDDReader::ReaderClass();
  const TCustomDDReaderClass dfm = TTextDFMStreamDDReader::ReaderClass();
  registry.RegisterDDReader("LumoTextDFM", dfm);
  registry.RegisterDDReader("LumoTextCSV", csv);
  registry.RegisterDDReader("Zeta", csv);
  registry.RegisterDDReader("alpha", csv);  // sorts first although lower case
  auto ids = [&] {
    std::vector<vcl::String> out;
    for (int i = 0; i < registry.GetCount(); ++i) out.push_back(registry.GetDDReaderID(i));
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<vcl::String>{"alpha", "LumoTextCSV", "LumoTextDFM", "Zeta"}));

  // Removal goes by class, not by ID. csv stands under alpha, LumoTextCSV and Zeta, so the first
  // call drops alpha, the next LumoTextCSV, and Zeta is left.
  registry.UnRegisterDDReader(csv);  // the first in ID order only
  EXPECT_EQ(ids(), (std::vector<vcl::String>{"LumoTextCSV", "LumoTextDFM", "Zeta"}));
  registry.UnRegisterDDReader(csv);
  EXPECT_EQ(ids(), (std::vector<vcl::String>{"LumoTextDFM", "Zeta"}));
  registry.UnRegisterDDReader(TBinaryStreamDDReader::ReaderClass());  // not registered
  EXPECT_EQ(registry.GetCount(), 2);

  registry.RegisterDDReader("LumoTextCSV", csv);  // registrable again once removed
  EXPECT_EQ(registry.GetDDReader("LUMOTEXTCSV"), csv);
  EXPECT_EQ(ids(), (std::vector<vcl::String>{"LumoTextCSV", "LumoTextDFM", "Zeta"}));
}

TEST(ReaderRegistry, AccentedIdsCompareWithoutRegardToCase) {
  TLumoMultiStreamDDReaderStorage registry;
  registry.RegisterDDReader("\xC9tude", TTextCSVStreamDDReader::ReaderClass());  // Étude
  // The bytes C9 and E9 are the upper and lower case of one letter in Windows-1252, so plain ASCII
  // case folding would miss this match.
  EXPECT_EQ(registry.GetDDReader("\xE9TUDE"), TTextCSVStreamDDReader::ReaderClass());
  EXPECT_THROW(registry.RegisterDDReader("\xE9tude", TTextCSVStreamDDReader::ReaderClass()),
               vcl::Exception);
}

}  // namespace
}  // namespace lumo::test
