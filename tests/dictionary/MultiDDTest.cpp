// Dictionary core: registry names, lazy build and events, lookups, column mapping, failures.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "MemorySource.h"
#include "dictionary/LumoMultiDD.h"
#include "dictionary/LumoMultiFileDD.h"
#include "hashlist/HashList.h"
#include "platform/classes/Lists.h"
#include "support/TestSupport.h"

using namespace lumo;
using lumo::test::DefaultFields;
using lumo::test::TMemoryDD;
using lumo::test::TTable;
using lumo::test::TTempDir;
using vcl::String;

namespace {

// The values of a row must stand in the order of AFields, which defaults to the four standard
// columns.
TTable Table(std::vector<std::vector<String>> ARows,
             std::vector<String> AFields = DefaultFields()) {
  return TTable{std::move(AFields), lumo::test::RowsOf(ARows)};
}

using lumo::test::MessageOf;

// Tests of this fixture rely on default names starting at DD0, so the registry has to be empty
// before and after each one. Dictionaries local to a test body are already destroyed when TearDown
// runs.
class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LumoDDStorage->GetDDCount(), 0); }
  void TearDown() override { EXPECT_EQ(LumoDDStorage->GetDDCount(), 0); }
};

}  // namespace

// ---- Registry and names ----

TEST_F(DictionaryTest, DefaultNamesTakeTheFirstFreeNumberIgnoringCase) {
  TMemoryDD a, b;
  EXPECT_EQ(a.DDName(), "DD0");
  EXPECT_EQ(b.DDName(), "DD1");
  {
    TMemoryDD c;
    c.SetDDName("Other");
    // The rename to "Other" gave up DD2, and "dd2" takes it again in lower case. The next default
    // name must therefore skip it and be DD3.
    c.SetDDName("dd2");
    TMemoryDD d;
    EXPECT_EQ(d.DDName(), "DD3");
  }
  // Destroying frees the names: the next one takes DD2 again.
  TMemoryDD e;
  EXPECT_EQ(e.DDName(), "DD2");
}

TEST_F(DictionaryTest, DefaultNamesReuseWhatRenamesAndDestructionFree) {
  // reset() empties a slot without removing it, so the indexes below keep meaning the order of
  // creation.
  std::vector<std::unique_ptr<TMemoryDD>> dds;
  const auto create = [&] {
    dds.push_back(std::make_unique<TMemoryDD>());
    return dds.back()->DDName();
  };
  for (int i = 0; i < 4; ++i) create();
  dds[1].reset();  // frees DD1
  EXPECT_EQ(create(), "DD1");
  dds[0]->SetDDName("Renamed");  // frees DD0
  dds[2]->SetDDName("dd7");      // frees DD2, takes DD7 in another case
  TMemoryDD leadingZero;
  leadingZero.SetDDName("DD05");  // not the default name DD5
  // Taken at this point are DD1, DD3, dd7, "Renamed" and "DD05". The free numbers come out in
  // rising order, 0, 2, 4, 5, 6 and 8: 7 is passed over although it is written in lower case, and
  // "DD05" does not hold up 5.
  EXPECT_EQ(create(), "DD0");
  EXPECT_EQ(create(), "DD2");
  EXPECT_EQ(create(), "DD4");
  EXPECT_EQ(create(), "DD5");
  EXPECT_EQ(create(), "DD6");
  EXPECT_EQ(create(), "DD8");
  dds[2].reset();  // frees dd7
  EXPECT_EQ(create(), "DD7");
}

TEST_F(DictionaryTest, RenameRulesAndExactMessage) {
  TMemoryDD a, b;
  // An empty name is ignored without an error, and the old one stays.
  a.SetDDName("");
  EXPECT_EQ(a.DDName(), "DD0");
  // Even the dictionary's own name is refused when given in another case, with the same message as
  // a name held by another dictionary.
  EXPECT_EQ(MessageOf([&] { a.SetDDName("dd0"); }), "data dictionary: \"dd0\" already exists.");
  EXPECT_EQ(MessageOf([&] { a.SetDDName("DD1"); }), "data dictionary: \"DD1\" already exists.");
  // Both refused renames left the name as it was.
  EXPECT_EQ(a.DDName(), "DD0");
  EXPECT_EQ(LumoDDStorage->FindDD("dd0"), &a);

  a.SetDDName("Main");
  // The old name must be given up by the rename, or the registry would still lead to the
  // dictionary under it.
  EXPECT_EQ(LumoDDStorage->FindDD("DD0"), nullptr);
  EXPECT_EQ(LumoDDStorage->FindDD("main"), &a);
  EXPECT_EQ(LumoDDStorage->FindDD("MAIN"), &a);
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 2);
  EXPECT_EQ(LumoDDStorage->FindDD(""), nullptr);
}

TEST_F(DictionaryTest, RepeatedLookupsByNameFollowEveryRegistryChange) {
  // The same name asked again after each change must give the dictionary registered now, also
  // one created where a freed one was.
  auto a = std::make_unique<TMemoryDD>();
  a->SetDDName("Main");
  EXPECT_EQ(LumoDDStorage->FindDD("Main"), a.get());
  // Asked before the name exists. A remembered miss must not hide the dictionary that takes this
  // name in the next step.
  EXPECT_EQ(LumoDDStorage->FindDD("Other"), nullptr);
  a->SetDDName("Other");
  EXPECT_EQ(LumoDDStorage->FindDD("Main"), nullptr);
  EXPECT_EQ(LumoDDStorage->FindDD("Other"), a.get());
  a.reset();
  EXPECT_EQ(LumoDDStorage->FindDD("Other"), nullptr);
  auto b = std::make_unique<TMemoryDD>();
  b->SetDDName("Other");
  // The new dictionary may stand at the address of the destroyed one, so the registry must go by
  // what is registered now.
  EXPECT_EQ(LumoDDStorage->FindDD("Other"), b.get());
  LumoDDStorage->DeleteDD("Other");
  // DeleteDD has already destroyed the dictionary. The pointer gives up ownership without deleting
  // it, which would otherwise happen a second time.
  b.release();
  EXPECT_EQ(LumoDDStorage->FindDD("Other"), nullptr);
  // A registry of its own starts empty; what was asked of the global one must not leak into it.
  TLumoMultiDDStorage other;
  EXPECT_EQ(other.FindDD("Other"), nullptr);
}

TEST_F(DictionaryTest, RegistryKeepsNamesInCaseInsensitiveOrder) {
  TMemoryDD z, a, b;
  z.SetDDName("Zeta");
  a.SetDDName("alpha");
  b.SetDDName("Beta");
  // In plain byte order the capitals would come first, giving Beta, Zeta, alpha. Ignoring case,
  // "alpha" leads, whatever the order of registration.
  ASSERT_EQ(LumoDDStorage->GetDDCount(), 3);
  EXPECT_EQ(LumoDDStorage->GetDD(0), &a);
  EXPECT_EQ(LumoDDStorage->GetDD(1), &b);
  EXPECT_EQ(LumoDDStorage->GetDD(2), &z);
  EXPECT_THROW(LumoDDStorage->GetDD(3), vcl::EStringListError);
  EXPECT_THROW(LumoDDStorage->GetDD(-1), vcl::EStringListError);
}

TEST_F(DictionaryTest, DictionariesLeaveRegistryAndOwnerWhenDestroyed) {
  auto owner = std::make_unique<vcl::TComponent>(nullptr);
  // Dictionaries with an owner are destroyed by it, so the test keeps plain pointers and does not
  // delete them itself.
  auto* a = new TMemoryDD(owner.get());
  auto* b = new TMemoryDD(owner.get());
  new TMemoryDD(owner.get());
  a->SetDDName("First");
  b->SetDDName("Second");

  // The registry destroys a dictionary; its owner must not destroy it again.
  LumoDDStorage->DeleteDD("FIRST");
  EXPECT_EQ(LumoDDStorage->FindDD("First"), nullptr);
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 2);
  // The owner has lost a component too, so it cannot destroy the deleted dictionary again.
  EXPECT_EQ(owner->ComponentCount(), 2);
  // An unknown name is passed over without an error.
  LumoDDStorage->DeleteDD("NoSuchName");
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 2);

  // The owner destroys a dictionary: it leaves the registry.
  delete owner->Components(0);
  // Of the three, one went through the registry and one by a direct delete; the last goes with its
  // owner below.
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 1);
  owner.reset();
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 0);
}

TEST_F(DictionaryTest, ClearDDDestroysEveryDictionary) {
  auto owner = std::make_unique<vcl::TComponent>(nullptr);
  new TMemoryDD(owner.get());
  new TMemoryDD(nullptr);
  // A dictionary owning another: destroying the owner takes the other along.
  auto* parent = new TMemoryDD(nullptr);
  new TMemoryDD(parent);
  // One with an owner, one without, the parent and its child.
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 4);
  // Destroying the parent also removes the child from the registry, so the list can shrink by two
  // in one step; the loop that clears it has to cope with that.
  LumoDDStorage->ClearDD();
  EXPECT_EQ(LumoDDStorage->GetDDCount(), 0);
  EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST_F(DictionaryTest, ModuleStartUpIsCountedAndShutDownDestroysDictionaries) {
  TLumoMultiDDStorage* registry = LumoDDStorage;
  // The module is already running, so this only raises the count, and the first Finalize below
  // merely takes it back.
  LumoMultiDD::Initialize();
  EXPECT_EQ(LumoDDStorage, registry);
  auto owner = std::make_unique<vcl::TComponent>(nullptr);
  new TMemoryDD(owner.get());
  LumoMultiDD::Finalize();
  EXPECT_EQ(LumoDDStorage, registry);
  EXPECT_EQ(owner->ComponentCount(), 1);

  LumoMultiDD::Finalize();  // the last one: the registry goes with its dictionaries
  // The global pointer is cleared along with the registry, so code that runs after shut-down can
  // test for it.
  EXPECT_EQ(LumoDDStorage, nullptr);
  EXPECT_EQ(owner->ComponentCount(), 0);
  {
    TMemoryDD orphan;  // no registry: it keeps a name and does not register
    EXPECT_EQ(orphan.DDName(), "DD0");
  }
  // TearDown and the tests that follow go through the global registry, so the module is started
  // again.
  LumoMultiDD::Initialize();
  ASSERT_NE(LumoDDStorage, nullptr);
}

TEST_F(DictionaryTest, RegistryLookupsByName) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}));
  dd.SetDDName("Main");
  // Holds the same key with another text, so the results show that the name picked the dictionary.
  TMemoryDD other(nullptr, Table({{"Open", "1252", "", "Offen"}}));
  EXPECT_EQ(LumoDDStorage->GetDisplayValue("main", "Open", "1252", ""), "Ouvrir");
  // An unknown or empty dictionary name is not an error; the key comes back as if it had not been
  // found.
  EXPECT_EQ(LumoDDStorage->GetDisplayValue("Nobody", "Open", "1252", ""), "Open");
  EXPECT_EQ(LumoDDStorage->GetDisplayValue("", "Open", "1252", ""), "Open");
  // Only the word is replaced; the exclamation mark is copied.
  EXPECT_EQ(LumoDDStorage->GetDisplayValueWordByWord("MAIN", "Open!", "1252", ""), "Ouvrir!");
  EXPECT_EQ(LumoDDStorage->GetDisplayValueWordByWord("Nobody", "Open!", "1252", ""), "Open!");
}

// ---- Lazy build and events ----

TEST_F(DictionaryTest, BuildsOnFirstLookupWithEventsInOrder) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}, {"File", "1252", "", "Fichier"}}));
  std::vector<String> log;
  // The handlers also check the sender: a wrong one would put "?" into the log.
  dd.OnBeforeBuildDD = [&](vcl::TObject* s) { log.push_back(s == &dd ? "before" : "?"); };
  dd.OnAfterBuildDD = [&](vcl::TObject* s) { log.push_back(s == &dd ? "after" : "?"); };
  // The last parameter decides whether the record is taken. The handler leaves it alone, and both
  // records end up in the table.
  dd.OnBuildingDD = [&](vcl::TObject*, const String& k, const String& c, const String& q, bool&) {
    log.push_back("record " + k + "|" + c + "|" + q);
  };
  EXPECT_FALSE(dd.Built());
  EXPECT_EQ(dd.HashList(), nullptr);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  // Records are announced in the order of the source, between the two build events.
  EXPECT_EQ(log,
            (std::vector<String>{"before", "record Open|1252|", "record File|1252|", "after"}));
  // Controls attached to the source are switched off once and on again once for the whole walk,
  // not per record.
  EXPECT_EQ(dd.FDisableCalls, 1);
  EXPECT_EQ(dd.FEnableCalls, 1);

  EXPECT_EQ(dd.GetDisplayValue("File", "1252", ""), "Fichier");
  // The second key is answered from the table, so neither the build count nor the log moves.
  EXPECT_EQ(dd.FBuilds, 1);
  EXPECT_EQ(log.size(), 4u);

  dd.ClearHashTable();
  EXPECT_FALSE(dd.Built());
  EXPECT_EQ(dd.HashList(), nullptr);
  dd.ClearHashTable();  // nothing to clear
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  EXPECT_EQ(dd.FBuilds, 2);
  // The rebuild repeats the full sequence of four entries: before, two records, after.
  EXPECT_EQ(log.size(), 8u);
}

TEST_F(DictionaryTest, FailedBuildStaysUnbuiltAndNextLookupRetries) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}));
  int before = 0, after = 0;
  dd.OnBeforeBuildDD = [&](vcl::TObject*) { ++before; };
  dd.OnAfterBuildDD = [&](vcl::TObject*) { ++after; };
  bool fail = true;
  // This runs inside BuildDictionary, after OnBeforeBuildDD has fired. That is why a failing
  // attempt still counts as a before event.
  dd.FBeforeBuild = [&] {
    if (fail) throw vcl::EFOpenError("source unavailable");
  };
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }), "source unavailable");
    EXPECT_FALSE(dd.Built());
    EXPECT_EQ(before, attempt);
    EXPECT_EQ(after, 0);
  }
  fail = false;
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  // Two failed attempts and the one that succeeded, which alone raised the after event.
  EXPECT_EQ(before, 3);
  EXPECT_EQ(after, 1);
}

TEST_F(DictionaryTest, DuplicateComposedKeyFailsUntilOneRecordIsRejected) {
  // The first and the third record compose the same key, since key, code page and SeqNo are equal;
  // the differing text does not matter.
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"},
                               {"Close", "1252", "", "Fermer"},
                               {"Open", "1252", "", "Ouvrez"}}));
  // Records are counted from 1, and the tabs of the composed key are shown as \t.
  EXPECT_EQ(
      MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }),
      "data dictionary \"DD0\" (stream, record 3): Duplicate hash list entry: Open\\t1252\\t");
  // The message gains the context, but the exception keeps its class, so callers can still catch
  // it by type.
  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), EHashList);
  EXPECT_FALSE(dd.Built());
  // The partly filled table is thrown away; the first two records must not stay behind as if they
  // were the whole dictionary.
  EXPECT_EQ(dd.HashList(), nullptr);
  // The controls are switched on again on the way out of a failed build as well.
  EXPECT_EQ(dd.FEnableCalls, dd.FDisableCalls);

  int seen = 0;
  dd.OnBuildingDD = [&](vcl::TObject*, const String&, const String&, const String&, bool& accept) {
    // seen grows with every record offered, and the third, the duplicate, is turned down. The
    // build then ends with two entries.
    accept = ++seen != 3;
  };
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  EXPECT_EQ(dd.HashList()->Count(), 2);
}

TEST_F(DictionaryTest, RejectedRecordsAreNotFound) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}, {"File", "1252", "", "Fichier"}}));
  dd.OnBuildingDD = [](vcl::TObject*, const String& k, const String&, const String&, bool& a) {
    a = k != "File";
  };
  EXPECT_EQ(dd.GetDisplayValue("File", "1252", ""), "File");
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
}

TEST_F(DictionaryTest, BucketCountIsTheSmallestPrimeNotBelowTheRecordCount) {
  // Also when the source reports no count (-1) or a wrong one: the table is sized from the
  // records it walked. Rejected records still count as records.
  struct Case {
    // Records is the number of rows in the source, Reported what it claims (-1 for no count), and
    // Buckets the size of the finished table. An empty source gets one bucket.
    int Records, Reported, Buckets;
  } cases[] = {{0, -1, 1},         {1, -1, 1},         {10, -1, 11},
               {1000, -1, 1009},   {1000, 0, 1009},    {1000, 7, 1009},
               {1000, 5000, 1009}, {20000, -1, 20011}, {0, 50, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Records) + " records, " + std::to_string(c.Reported) +
                 " reported");
    TTable t{DefaultFields(), {}, c.Reported};
    for (int i = 0; i < c.Records; ++i) t.FRows.push_back({"k" + std::to_string(i), "1", "", "v"});
    TMemoryDD dd(nullptr, t);
    // Turns down "k3" to show that a rejected record still counts for the size: 1000 records leave
    // 999 entries but keep 1009 buckets.
    dd.OnBuildingDD = [](vcl::TObject*, const String& AKey, const String&, const String&,
                         bool& AAccept) { AAccept = AKey != "k3"; };
    // A lookup that finds nothing, made to start the build.
    dd.GetDisplayValue("x", "", "");
    EXPECT_EQ(dd.HashList()->HashSize(), c.Buckets);
    // "k3" exists only with more than three records; then the table holds one entry less than the
    // source.
    EXPECT_EQ(dd.HashList()->Count(), c.Records > 3 ? c.Records - 1 : c.Records);
    for (int i = 0; i < c.Records; i += 97)
      EXPECT_EQ(dd.GetDisplayValue("k" + std::to_string(i), "1", ""), i == 3 ? "k3" : "v");
  }
}

TEST_F(DictionaryTest, BuildErrorsNameTheDictionaryTheSourceAndTheRecord) {
  TMemoryDD stopping(nullptr,
                     Table({{"a", "1", "", "x"}, {"b", "1", "", "y"}, {"c", "1", "", "z"}}));
  stopping.SetDDName("App");
  stopping.OnBuildingDD = [](vcl::TObject*, const String& AKey, const String&, const String&,
                             bool&) {
    // The handler's own exception stops the build at the third record. It gets the same context as
    // an error of the table and stays an EConvertError.
    if (AKey == "c") throw vcl::EConvertError("bad record");
  };
  EXPECT_EQ(MessageOf([&] { stopping.GetDisplayValue("a", "1", ""); }),
            "data dictionary \"App\" (stream, record 3): bad record");
  EXPECT_THROW(stopping.GetDisplayValue("a", "1", ""), vcl::EConvertError);

  // Errors of the source, in the walk or while its reader is made (header, field limit, UTF-8
  // text, first record), get the same context from a file and from a stream dictionary.
  // Control characters of a duplicate key are shown, not printed raw.
  const String header = "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n";
  // FMessage is what follows the context. In the UTF-8 case the place is counted in characters:
  // the quoted "Open" takes 6, the commas 3, the opening quote 1 and the two-byte Ö 1, so the bad
  // byte is character 12. In the last case the value begins at byte 21 and 3 of its 9 bytes are
  // there.
  struct Case {
    const char* FName;
    const char* FReaderID;
    String FContent;
    const char* FContext;  // record <n>
    String FMessage;
  } cases[] = {
      {"duplicate", "LumoTextCSV",
       header +
           "\"Open\",,,\"x\",\r\n\"Invoice manager\",,,\"x\",\r\n\"Invoice manager\",,,\"y\",\r\n",
       "record 3", "Duplicate hash list entry: Invoice manager\\t\\t"},
      {"bad header", "LumoBinary", String("\x02\x00\x00", 3), "record 1",
       "Invalid binary dictionary at byte 0: expected the 4-byte field count, 3 bytes remain"},
      {"field limit", "LumoTextCSV", String(4097, ',') + "\r\n", "record 1",
       "Invalid dictionary at byte 4096: more than 4096 fields, the readers' limit"},
      {"UTF-8 text", "LumoTextCSV", "\xEF\xBB\xBF" + header + "\"Open\",,,\"\xC3\x96\xFF\",\r\n",
       "record 1", "Line 2, character 12 of a UTF-8 text dictionary: the byte $FF is not UTF-8"},
      {"first record", "LumoBinary",
       String("\x01\x00\x00\x00\x05\x00\x00\x00"
              "DDKey\x01\x00\x00\x00\x09\x00\x00\x00"
              "abc",
              24),
       "record 1",
       "Invalid binary dictionary at byte 21: expected 9 bytes of value \"DDKey\" of record 1, 3 "
       "bytes remain"},
  };
  TTempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    const String path = folder.File(String(c.FName) + ".dic");
    {
      // The inner block closes the stream, so the content is complete on disk before the
      // dictionary opens it.
      vcl::TFileStream out(path, vcl::fmCreate);
      out.WriteString(c.FContent);
    }
    TLumoMultiFileDD file(nullptr);
    // Naming this one leaves DD0 free for the stream dictionary, whose message is checked with
    // that default name. Both are destroyed at the end of each round, which frees the names again.
    file.SetDDName("Files");
    file.SetDDReaderID(c.FReaderID);
    file.SetFileName(path);
    TLumoMultiStreamDD stream(nullptr);
    stream.SetDDReaderID(c.FReaderID);
    stream.Dictionary()->Stream()->WriteString(c.FContent);
    // A file dictionary gives its path as the source, a stream dictionary just the word "stream";
    // the rest of the message is the same.
    EXPECT_EQ(MessageOf([&] { file.GetDisplayValue("Open", "", ""); }),
              "data dictionary \"Files\" (" + path + ", " + c.FContext + "): " + c.FMessage);
    EXPECT_EQ(MessageOf([&] { stream.GetDisplayValue("Open", "", ""); }),
              "data dictionary \"DD0\" (stream, " + String(c.FContext) + "): " + c.FMessage);
  }
}

TEST_F(DictionaryTest, ReportedRecordCountOnlySizesTheTableUpToALimit) {
  TTable t = Table({{"Open", "1252", "", "Ouvrir"}});
  // Taken at its word, this count would ask for more than two billion buckets before the first
  // record is read.
  t.FRecordCount = std::numeric_limits<int>::max();
  TMemoryDD dd(nullptr, t);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  // The forged count is not kept: the finished table has the bucket count of its one record.
  EXPECT_EQ(dd.HashList()->HashSize(), 1);
}

TEST(GetMinPrime, Values) {
  // 0 and 1 are no primes but come back unchanged, and a prime is its own result. Other numbers
  // move up to the next prime, such as 24 to 29.
  const std::pair<int, int> cases[] = {{0, 0},   {1, 1},     {2, 2},       {3, 3},
                                       {4, 5},   {8, 11},    {10, 11},     {24, 29},
                                       {25, 29}, {100, 101}, {1000, 1009}, {1000000, 1000003}};
  for (auto [n, prime] : cases) EXPECT_EQ(GetMinPrime(n), prime) << n;
}

// ---- Lookups ----

TEST_F(DictionaryTest, LookupIsExactAndReturnsTheKeyOnMiss) {
  // The header is written in mixed case on purpose: column names are matched without regard to
  // case, while keys and qualifiers below must match exactly.
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"},
                               {"Open", "1252", "menu", "Ouvrir..."},
                               {"Open", "1031", "", "Öffnen"},
                               {"a\tb", "1252", "", "tab"}},
                              {"ddkey", "CODEPAGE", "SeqNo", "displayVALUE"}));
  // Another case, a trailing blank or a differing SeqNo is a miss and gives back the key. A key
  // with a tab in it is found, although tabs also separate the parts of the composed key.
  struct Case {
    String key, codePage, seqNo, expected;
  } cases[] = {
      {"Open", "1252", "", "Ouvrir"}, {"Open", "1252", "menu", "Ouvrir..."},
      {"Open", "1031", "", "Öffnen"}, {"Open", "1250", "", "Open"},
      {"open", "1252", "", "open"},   {"Open", "1252", "Menu", "Open"},
      {"Open ", "1252", "", "Open "}, {"", "1252", "", ""},
      {"a\tb", "1252", "", "tab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dd.GetDisplayValue(c.key, c.codePage, c.seqNo), c.expected)
        << c.key << "/" << c.codePage << "/" << c.seqNo;
  // The separator after the code page is written even when SeqNo is empty.
  EXPECT_EQ(dd.GetHashKey("Open", "1252", ""), "Open\t1252\t");

  std::string_view view;
  ASSERT_TRUE(dd.FindDisplayValue("Open", "1031", "", view));
  EXPECT_EQ(view, "Öffnen");
  EXPECT_FALSE(dd.FindDisplayValue("Open", "9999", "", view));
}

TEST_F(DictionaryTest, LookupsComposeKeysAsTheDescendantDoes) {
  // A descendant's own composed key is used by the build and by every lookup.
  class TFoldedDD : public TMemoryDD {
   public:
    using TMemoryDD::TMemoryDD;

   protected:
    // Lowers the key before composing. The build has to use this as well: if it stored "Open" as
    // it stands, a lookup for "open" would never meet it.
    void ComposeHashKey(String& AKey, std::string_view ADDKey, std::string_view ACodePage,
                        std::string_view ASeqNo) const override {
      TMemoryDD::ComposeHashKey(AKey, vcl::LowerCase(ADDKey), ACodePage, ASeqNo);
    }
  };
  // The same through the GetHashKey slot: the code page is ignored.
  class TAnyCodePageDD : public TMemoryDD {
   public:
    using TMemoryDD::TMemoryDD;
    // The code page parameter has no name because it is dropped; an empty one is composed in its
    // place, for stored records and lookups alike.
    String GetHashKey(std::string_view ADDKey, std::string_view,
                      std::string_view ASeqNo) const override {
      return TMemoryDD::GetHashKey(ADDKey, "", ASeqNo);
    }
  };
  TFoldedDD folded(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}));
  EXPECT_EQ(folded.GetDisplayValue("OPEN", "1252", ""), "Ouvrir");
  // A miss returns the key as the caller wrote it, not the lowered form.
  EXPECT_EQ(folded.GetDisplayValue("Open", "1031", ""), "Open");
  TAnyCodePageDD anyCodePage(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}));
  std::string_view view;
  EXPECT_EQ(anyCodePage.GetDisplayValue("Open", "1031", ""), "Ouvrir");
  EXPECT_TRUE(anyCodePage.FindDisplayValue("Open", "9", "", view));
  // Only the code page is ignored; a SeqNo that no record has is still a miss.
  EXPECT_EQ(anyCodePage.GetDisplayValue("Open", "1031", "x"), "Open");

  // Long keys and qualifiers.
  const String longKey(300, 'k'), longSeqNo(600, 's');
  TMemoryDD plain(nullptr,
                  Table({{longKey, "1252", longSeqNo, "long"}, {"k", "1252", "", "short"}}));
  EXPECT_EQ(plain.GetDisplayValue(longKey, "1252", longSeqNo), "long");
  EXPECT_EQ(plain.GetDisplayValue(longKey, "1252", ""), longKey);
  EXPECT_EQ(plain.GetDisplayValue("k", "1252", ""), "short");
}

TEST_F(DictionaryTest, LookupThroughIDataLocateIsInert) {
  TMemoryDD dd(nullptr, Table({{"Yes", "1031", "", "Ja"}}));
  {
    // The interface reference is let go at the end of this block while the dictionary is a local
    // variable, so counting down must not delete it.
    vcl::IntfPtr<IDataLocate> locate = vcl::Supports<IDataLocate>(&dd);
    ASSERT_TRUE(locate);
    EXPECT_EQ(locate->GetDisplayValue("Yes", "1031", ""), "Ja");
    EXPECT_EQ(locate->GetDisplayValue("No", "1031", ""), "No");
  }
  // Releasing the last interface reference did not free the dictionary.
  EXPECT_EQ(dd.GetDisplayValue("Yes", "1031", ""), "Ja");
}

TEST_F(DictionaryTest, WordByWord) {
  // 1251 has no entry for "As", and its text for "Save" contains a blank, which must survive
  // although the blanks between words are dropped there.
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"},
                               {"File", "1252", "", "Fichier"},
                               {"Save", "1252", "", "Enregistrer"},
                               {"As", "1252", "", "sous"},
                               {"Open", "1251", "", "Otkryt"},
                               {"File", "1251", "", "Fail"},
                               {"Save", "1251", "", "So hranit"},
                               {"caf", "1252", "", "CAF"}}));
  // Words are runs of ASCII letters: "File2Open" is two words around a digit, and the byte \xE9
  // ends "caf" and is copied. With 1252 the blanks are kept, while with 1251 or an empty code page
  // they are left out, so "Open File" becomes "OtkrytFail". Words not found stay as they are.
  struct Case {
    String key, codePage, expected;
  } cases[] = {
      {"Open File", "1252", "Ouvrir Fichier"},
      {"Open File", "1251", "OtkrytFail"},
      {" Save As... ", "1252", " Enregistrer sous... "},
      {" Save As... ", "1251", "So hranitAs..."},
      {"File2Open", "1252", "Fichier2Ouvrir"},
      {"caf\xE9 Open", "1252", "CAF\xE9 Ouvrir"},
      {"Open  File", "", "OpenFile"},
      {"Unknown word", "1252", "Unknown word"},
      {"...", "1252", "..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dd.GetDisplayValueWordByWord(c.key, c.codePage, ""), c.expected) << c.key;
}

TEST_F(DictionaryTest, WordByWordOfTheEmptyKeyDoesNotBuild) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}));
  // The empty key is answered before the table is needed, so a dictionary with a costly source is
  // not built for it.
  EXPECT_EQ(dd.GetDisplayValueWordByWord("", "1252", ""), "");
  EXPECT_EQ(dd.FBuilds, 0);
  EXPECT_EQ(dd.GetDisplayValueWordByWord(" 1 ", "1252", ""), " 1 ");
  EXPECT_EQ(dd.FBuilds, 0);  // no word: nothing looked up
}

// ---- Column mapping ----

TEST_F(DictionaryTest, QualifierColumnsAreReadWhereverTheyStand) {
  // Any column found is read, the first one included.
  const std::vector<std::vector<String>> headers = {
      {"CodePage", "DDKey", "SeqNo", "DisplayValue"},
      {"SeqNo", "CodePage", "DisplayValue", "DDKey"},
      {"DDKey", "CodePage", "SeqNo", "DisplayValue"},
  };
  for (const auto& header : headers) {
    // The row is filled by column name, so the three headers describe the same record in different
    // column orders.
    std::vector<String> row(4);
    for (size_t i = 0; i < 4; ++i) {
      if (header[i] == "DDKey") row[i] = "Open";
      if (header[i] == "CodePage") row[i] = "1252";
      if (header[i] == "SeqNo") row[i] = "menu";
      if (header[i] == "DisplayValue") row[i] = "Ouvrir";
    }
    TMemoryDD dd(nullptr, Table({row}, header));
    EXPECT_EQ(dd.GetDisplayValue("Open", "1252", "menu"), "Ouvrir") << header[0];
    // With empty qualifiers the lookup has to miss. A hit would mean that CodePage or SeqNo had
    // been passed over, for example because it stands in the first column.
    EXPECT_EQ(dd.GetDisplayValue("Open", "", ""), "Open") << header[0];
  }
}

TEST_F(DictionaryTest, LaterColumnOfTheSameNameWinsAndAbsentQualifiersAreEmpty) {
  // Both value columns match when case is ignored, and the later one supplies the text. With no
  // CodePage or SeqNo column those parts are composed as empty, so the lookup with empty
  // qualifiers finds the record.
  TMemoryDD dd(nullptr,
               Table({{"Open", "first", "second"}}, {"DDKey", "DisplayValue", "displayvalue"}));
  EXPECT_EQ(dd.GetDisplayValue("Open", "", ""), "second");
}

TEST_F(DictionaryTest, CustomFieldNames) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "Ouvrir"}}, {"Text", "Lang", "Trans"}));
  TDDFieldsOption names;
  names.SetDDKeyField("text");
  names.SetCodePageField("Lang");
  // An empty name means there is no such column, and the records get an empty SeqNo.
  names.SetSeqNoField("");
  names.SetDisplayValueField("Trans");
  // The names are copied into the dictionary's own object, so the local one may go away; the
  // checks below compare both content and address.
  dd.SetFieldsOption(&names);
  dd.SetUseDefaultFields(false);
  EXPECT_EQ(dd.FieldsOption()->DDKeyField(), "text");
  EXPECT_NE(dd.FieldsOption(), &names);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");

  // Switching back takes effect at the next build: then the key column is missing.
  dd.SetUseDefaultFields(true);
  // The table already built does not depend on the setting any more.
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  dd.ClearHashTable();
  EXPECT_THROW(dd.GetDisplayValue("Open", "1252", ""), vcl::Exception);
}

TEST_F(DictionaryTest, SourceWithRecordsButWithoutKeyOrValueColumnStopsTheBuild) {
  struct Case {
    std::vector<String> fields;
    String message;
  } cases[] = {
      {{"Key", "CodePage", "SeqNo", "DisplayValue"},
       "data dictionary \"Texts\": the record source has no column \"DDKey\"."},
      {{"DDKey", "CodePage", "SeqNo", "Value"},
       "data dictionary \"Texts\": the record source has no column \"DisplayValue\"."},
  };
  for (const Case& c : cases) {
    // One record is needed for the error: a source without any builds an empty table whatever its
    // columns are.
    TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}, c.fields));
    dd.SetDDName("Texts");
    int after = 0;
    dd.OnAfterBuildDD = [&](vcl::TObject*) { ++after; };
    EXPECT_EQ(MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }), c.message);
    EXPECT_FALSE(dd.Built());
    EXPECT_EQ(after, 0);
    // The build stopped before a record was stored, but the controls were still switched on again.
    EXPECT_EQ(dd.FEnableCalls, 1);
    EXPECT_EQ(MessageOf([&] { dd.GetDisplayValue("Open", "1252", ""); }), c.message);
    // The second lookup tried again from the start instead of remembering the failure.
    EXPECT_EQ(dd.FBuilds, 2);
  }
}

TEST_F(DictionaryTest, SourceWithoutRecordsBuildsAnEmptyTableWhateverItsColumns) {
  for (const auto& fields :
       {std::vector<String>{}, std::vector<String>{"Other"}, DefaultFields()}) {
    TMemoryDD dd(nullptr, Table({}, fields));
    EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Open");
    // An empty table counts as built, so the second lookup below does not go back to the source.
    EXPECT_TRUE(dd.Built());
    EXPECT_EQ(dd.HashList()->Count(), 0);
    EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Open");
    EXPECT_EQ(dd.FBuilds, 1);
  }
}

TEST_F(DictionaryTest, BuildHashTableCanBeCalledAgainWithAnotherSource) {
  TMemoryDD dd(nullptr, Table({{"Open", "1252", "", "Ouvrir"}}));
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Ouvrir");
  lumo::test::TMemorySource other(Table({{"Open", "1252", "", "Offen"}}));
  // The source is a local variable. The extra reference keeps its count above zero, so the
  // references released during the build cannot delete it.
  other._AddRef();
  // The new table takes the place of the old one. Adding to it would fail, since both sources hold
  // the same composed key.
  dd.BuildHashTable(&other);
  EXPECT_EQ(dd.GetDisplayValue("Open", "1252", ""), "Offen");
  // BuildHashTable was called directly, so BuildDictionary, which does the counting, did not run
  // again.
  EXPECT_EQ(dd.FBuilds, 1);
}

TEST(DDFieldsOption, AssignCopiesTheNamesAndRejectsOtherClasses) {
  TDDFieldsOption a, b;
  // Four different letters, so a name copied into the wrong field would change the order in
  // "KCSV".
  a.SetDDKeyField("K");
  a.SetCodePageField("C");
  a.SetSeqNoField("S");
  a.SetDisplayValueField("V");
  b.Assign(&a);
  EXPECT_EQ(b.DDKeyField() + b.CodePageField() + b.SeqNoField() + b.DisplayValueField(), "KCSV");
  vcl::TStringList list;
  // The refusal names both classes, source first, and a null source is called "nil".
  EXPECT_EQ(MessageOf([&] { list.Assign(&a); }),
            "Cannot assign a TDDFieldsOption to a TStringList");
  EXPECT_EQ(MessageOf([&] { b.Assign(nullptr); }), "Cannot assign a nil to a TDDFieldsOption");
}
