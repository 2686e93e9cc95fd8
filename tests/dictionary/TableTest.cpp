// Dictionary table: lookups stay exact however the table is filled or changed, and a batched
// build reports the first fault in record order.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemorySource.h"
#include "dictionary/DDTable.h"
#include "dictionary/LumoMultiDD.h"
#include "hashlist/HashList.h"

using namespace lumo;
using lumo::detail::TDDValue;
using lumo::test::DefaultFields;
using lumo::test::TMemoryDD;
using lumo::test::TTable;
using vcl::String;

namespace {

/// ACount records "key<i>" -> "value<i>" (keys of many lengths, some longer than a block of
/// the hash), reporting AReported as the record count.
TTable Numbered(int ACount, std::optional<int> AReported = std::nullopt) {
  TTable t{DefaultFields(), {}, AReported};
  for (int i = 0; i < ACount; ++i)
    t.FRows.push_back({"key" + std::to_string(i) + std::string(static_cast<size_t>(i % 70), 'x'),
                       "1252", "", "value" + std::to_string(i)});
  return t;
}

String KeyOf(int AIndex) {
  return "key" + std::to_string(AIndex) + std::string(static_cast<size_t>(AIndex % 70), 'x');
}

}  // namespace

TEST(DictionaryTable, EveryRecordIsFoundWhateverTheReportedCount) {
  // A count far below the truth leaves the table and its key filter undersized: lookups must
  // still find every record and nothing else.
  for (int reported : {-1, 0, 1, 5000}) {
    TMemoryDD dd(nullptr, Numbered(3000, reported));
    for (int i = 0; i < 3000; ++i)
      ASSERT_EQ(dd.GetDisplayValue(KeyOf(i), "1252", ""), "value" + std::to_string(i))
          << reported << " " << i;
    for (int i = 3000; i < 3300; ++i) EXPECT_EQ(dd.GetDisplayValue(KeyOf(i), "1252", ""), KeyOf(i));
    EXPECT_EQ(dd.GetDisplayValue(KeyOf(1), "1251", ""), KeyOf(1));
    EXPECT_EQ(dd.HashList()->Count(), 3000);
  }
}

TEST(DictionaryTable, ChangesThroughTheHashListAreSeenByLookups) {
  TMemoryDD dd(nullptr, Numbered(10));
  std::string_view found;
  ASSERT_EQ(dd.GetDisplayValue(KeyOf(3), "1252", ""), "value3");
  // Data stored through the base table's own operations is a TDDValue too.
  alignas(TDDValue) unsigned char raw[sizeof(TDDValue) + 3];
  auto* value = new (raw) TDDValue{3};
  std::memcpy(value + 1, "new", 3);
  dd.HashList()->Add(dd.GetHashKey("added", "1252", ""), value);
  EXPECT_TRUE(dd.FindDisplayValue("added", "1252", "", found));
  EXPECT_EQ(found, "new");
  EXPECT_EQ(dd.HashList()->Remove(dd.GetHashKey(KeyOf(3), "1252", "")) != nullptr, true);
  EXPECT_EQ(dd.GetDisplayValue(KeyOf(3), "1252", ""), KeyOf(3));
  dd.HashList()->SetData(dd.GetHashKey(KeyOf(3), "1252", ""), value);
  EXPECT_EQ(dd.GetDisplayValue(KeyOf(3), "1252", ""), "new");
  EXPECT_EQ(dd.GetDisplayValue(KeyOf(4), "1252", ""), "value4");
  dd.HashList()->Clear();
  EXPECT_FALSE(dd.FindDisplayValue("added", "1252", "", found));
}

TEST(DictionaryTable, BuildReportsTheFirstFaultInRecordOrder) {
  // Row 2 duplicates row 0; the short row fails when its value column is read.
  const std::vector<String> shortRow = {"short", "1252"};
  struct Case {
    std::vector<std::vector<String>> Rows;
    bool DuplicateFirst;
  } cases[] = {
      {{{"a", "1", "", "x"}, {"b", "1", "", "y"}, {"a", "1", "", "z"}, shortRow}, true},
      {{{"a", "1", "", "x"}, shortRow, {"a", "1", "", "z"}}, false},
  };
  for (const Case& c : cases) {
    TMemoryDD dd(nullptr, TTable{DefaultFields(), lumo::test::RowsOf(c.Rows)});
    if (c.DuplicateFirst)
      EXPECT_THROW(dd.GetDisplayValue("a", "1", ""), EHashList);
    else
      EXPECT_THROW(dd.GetDisplayValue("a", "1", ""), std::out_of_range);
    EXPECT_FALSE(dd.Built());
    EXPECT_EQ(dd.HashList(), nullptr);
    EXPECT_EQ(dd.FEnableCalls, dd.FDisableCalls);
  }
}

TEST(DictionaryTable, BuildingEventSeesTheTableUpToTheRecordBefore) {
  TMemoryDD dd(nullptr, Numbered(40));
  std::vector<int> counts;
  dd.OnBuildingDD = [&](vcl::TObject*, const String&, const String&, const String&, bool&) {
    counts.push_back(dd.HashList()->Count());
  };
  dd.LoadDictionaryData();
  ASSERT_EQ(counts.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(counts[static_cast<size_t>(i)], i);
}

TEST(DictionaryTable, LookupsFromTheBuildsOwnEventsDoNotStartItAgain) {
  // Before the build the table is empty; during it, lookups see the records before; neither
  // starts a second build inside the first.
  TMemoryDD dd(nullptr, Numbered(5));
  String before;
  std::vector<String> during;
  dd.OnBeforeBuildDD = [&](vcl::TObject*) { before = dd.GetDisplayValue(KeyOf(0), "1252", ""); };
  dd.OnBuildingDD = [&](vcl::TObject*, const String& AKey, const String&, const String&, bool&) {
    if (AKey != KeyOf(0)) during.push_back(dd.GetDisplayValue(KeyOf(0), "1252", ""));
  };
  EXPECT_EQ(dd.GetDisplayValue(KeyOf(4), "1252", ""), "value4");
  EXPECT_EQ(dd.FBuilds, 1);
  EXPECT_EQ(before, KeyOf(0));
  EXPECT_EQ(during, std::vector<String>(4, "value0"));
}

TEST(DictionaryTable, ManyRemovalsAndAdditionsThroughTheHashListKeepLookupsExact) {
  // Removing shifts later entries of the lookups' own index back into the gap: after removing
  // and re-adding keys in a pattern, every remaining key is found and no removed one is.
  constexpr int n = 4000;
  TMemoryDD dd(nullptr, Numbered(n, 0));
  ASSERT_EQ(dd.GetDisplayValue(KeyOf(0), "1252", ""), "value0");
  alignas(TDDValue) unsigned char raw[sizeof(TDDValue) + 5];
  auto* readded = new (raw) TDDValue{5};
  std::memcpy(readded + 1, "again", 5);
  TLumoHashList& table = *dd.HashList();
  for (int i = 0; i < n; i += 3) table.Remove(dd.GetHashKey(KeyOf(i), "1252", ""));
  for (int i = 0; i < n; i += 6) table.Add(dd.GetHashKey(KeyOf(i), "1252", ""), readded);
  for (int i = n; i < n + 500; ++i) table.Add(dd.GetHashKey(KeyOf(i), "1252", ""), readded);
  for (int i = 0; i < n + 600; ++i) {
    SCOPED_TRACE(i);
    String expected = i >= n + 500           ? KeyOf(i)
                      : i >= n || i % 6 == 0 ? String("again")
                      : i % 3 == 0           ? KeyOf(i)
                                             : "value" + std::to_string(i);
    ASSERT_EQ(dd.GetDisplayValue(KeyOf(i), "1252", ""), expected);
  }
  EXPECT_EQ(table.Count(), n - (n + 2) / 3 + (n + 5) / 6 + 500);
}
