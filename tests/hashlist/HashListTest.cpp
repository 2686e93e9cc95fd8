// Tests of TLumoHashList: hashes, tree order under removal, errors, recording and visitors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "hashlist/HashList.h"
#include "platform/classes/Lists.h"
#include "support/TestSupport.h"

namespace lumo {
namespace {

std::string Repeat(const std::string& APart, int ATimes) {
  std::string s;
  for (int i = 0; i < ATimes; ++i) s += APart;
  return s;
}

/// Keys in iteration order, separated by blanks.
std::string Order(TLumoHashList& AList) {
  std::string out;
  AList.Iterate(&out, [](void* AUserData, const vcl::String& AStr, void*&) {
    auto* s = static_cast<std::string*>(AUserData);
    if (!s->empty()) *s += ' ';
    *s += AStr;
    return true;
  });
  return out;
}

void AddAll(TLumoHashList& AList, const std::vector<std::string>& AKeys, void* AData = nullptr) {
  for (const auto& k : AKeys) AList.Add(k, AData);
}

using lumo::test::MessageOf;

int Tag[8];  // distinct addresses to store

// ---- hash functions ----

struct HashCase {
  std::string S;
  int Lumo, Str, Text;
};

TEST(HashFunctions, KnownValues) {
  const HashCase cases[] = {
      {"", 0, 0, 0},
      {"A", 130, 65, 97},
      {"AB", 658, 67108868, 67108868},
      {"abc", 3354, 370147431, 370147431},
      {"Open", 10518, 1440989256, 1407959084},
      {"open", 10582, 1407959084, 1407959084},
      {"Open\t1252\t", 506678, 74801446, 307284689},
      // Longer than 32 bytes: the shift count wraps while the multiplier keeps growing.
      {"The quick brown fox jumps over the lazy dog", 1650746648, 1879361626, 965482143},
      // High bytes are unsigned, and TextHash leaves them as they are.
      {Repeat("\xff\x80\xe9Z", 10), 1549040748, 1092063827, 1440892121},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.S);
    EXPECT_EQ(LumoHash(c.S), c.Lumo);
    EXPECT_EQ(StrHash(c.S), c.Str);
    EXPECT_EQ(TextHash(c.S), c.Text);
    EXPECT_EQ(TextHash(c.S), StrHash(vcl::LowerCase(c.S)));
  }
}

TEST(HashFunctions, HugeKeysStayNonNegative) {
  const std::string big(100000, '\xff');
  EXPECT_GE(LumoHash(big), 0);
  EXPECT_GE(StrHash(big), 0);
  EXPECT_GE(TextHash(big), 0);
}

int Sign(int AValue) { return (AValue > 0) - (AValue < 0); }

TEST(HashFunctions, CompareFunctionsFollowThePlatform) {
  struct Pair {
    std::string S1, S2;
    int Str, Text;
  };
  const Pair pairs[] = {
      {"abc", "abc", 0, 0},
      {"ABC", "abc", -1, 0},
      // CompareText folds to upper case: 'a' (as 'A', 65) sorts before '_' (95).
      {"a", "_", 1, -1},
      {"ab", "abc", -1, -1},
      {"", "a", -1, -1},
      // Bytes compare unsigned: 0xE9 sorts after 'z'; a zero byte is an ordinary byte.
      {"é", "z", 1, 1},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1, -1},
      {std::string("a\0", 2), "a", 1, 1},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.S1 + " / " + p.S2);
    EXPECT_EQ(Sign(StrCompare(p.S1, p.S2)), p.Str);
    EXPECT_EQ(Sign(StrCompare(p.S1, p.S2)), Sign(vcl::CompareStr(p.S1, p.S2)));
    EXPECT_EQ(Sign(TextCompare(p.S1, p.S2)), p.Text);
  }
}

// ---- keys and lookups ----

TEST(HashList, NullFunctionsAreCaseSensitiveDefaults) {
  TLumoHashList list(17, nullptr, nullptr);
  EXPECT_EQ(list.HashFunc(), &StrHash);
  EXPECT_EQ(list.CompareFunc(), &StrCompare);
  list.Add("abc", &Tag[0]);
  list.Add("ABC", &Tag[1]);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetData("abc"), &Tag[0]);
  EXPECT_EQ(list.GetData("ABC"), &Tag[1]);
  EXPECT_FALSE(list.Has("Abc"));
}

TEST(HashList, CaseInsensitiveTableKeepsFirstKeyText) {
  TLumoHashList list(17, &TextCompare, &TextHash);
  list.Add("abc", &Tag[0]);
  EXPECT_EQ(MessageOf<EHashList>([&] { list.Add("ABC", &Tag[1]); }),
            "Duplicate hash list entry: ABC");
  EXPECT_EQ(list.Count(), 1);
  void* data = nullptr;
  ASSERT_TRUE(list.Find("ABC", data));
  EXPECT_EQ(data, &Tag[0]);
  EXPECT_EQ(list.GetData("aBc"), &Tag[0]);
  EXPECT_EQ(Order(list), "abc");
}

TEST(HashList, ErrorsNameTheKeyAndChangeNothing) {
  TLumoHashList list(5);
  list.Add("key", &Tag[0]);
  EXPECT_EQ(MessageOf<EHashList>([&] { list.Add("key", &Tag[1]); }),
            "Duplicate hash list entry: key");
  EXPECT_EQ(MessageOf<EHashList>([&] { list.Remove("gone 100%"); }),
            "Tried to remove invalid node: gone 100%");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetData("key"), &Tag[0]);
  // The exception class is the module's own and a platform Exception.
  EXPECT_THROW(list.Remove("other"), vcl::Exception);
}

TEST(HashList, FindGetDataSetDataAndRemove) {
  TLumoHashList list(3);
  void* data = &Tag[7];
  EXPECT_FALSE(list.Find("x", data));
  EXPECT_EQ(data, &Tag[7]);
  EXPECT_EQ(list.GetData("x"), nullptr);

  list.SetData("x", &Tag[0]);
  EXPECT_EQ(list.Count(), 1);
  list.SetData("x", &Tag[1]);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetData("x"), &Tag[1]);

  // Keys are byte strings: embedded zero bytes and the empty key are keys like any other.
  const std::string withZero("a\0b", 3);
  list.Add(withZero, &Tag[2]);
  list.Add("", &Tag[3]);
  EXPECT_FALSE(list.Has("a"));
  EXPECT_EQ(list.Remove(withZero), &Tag[2]);
  EXPECT_EQ(list.Remove(""), &Tag[3]);
  EXPECT_EQ(list.Remove("x"), &Tag[1]);
  EXPECT_EQ(list.Count(), 0);
}

// ---- tree order and removal ----

TEST(HashList, OneBucketRemovalAlternatesSuccessorAndPredecessor) {
  TLumoHashList list(1);
  AddAll(list, {"m", "c", "t", "a", "e", "r", "x"});
  EXPECT_EQ(Order(list), "m c a e t r x");
  list.Remove("m");  // first removal: the successor r takes m's place
  EXPECT_EQ(Order(list), "r c a e t x");
  list.Remove("r");  // second removal: the predecessor e takes r's place
  EXPECT_EQ(Order(list), "e c a t x");
  EXPECT_EQ(list.Count(), 5);
}

TEST(HashList, DeleteToggleSurvivesClear) {
  TLumoHashList list(1);
  AddAll(list, {"m", "c", "t"});
  list.Remove("c");  // first removal of the table's life
  list.Clear();
  AddAll(list, {"m", "c", "t"});
  list.Remove("m");  // second removal: predecessor c takes m's place
  EXPECT_EQ(Order(list), "c t");
}

TEST(HashList, RemoveDataAcrossBuckets) {
  const int size = 7;
  TLumoHashList list(size);
  // Three keys in three different buckets store the same pointer.
  std::vector<std::string> shared;
  std::vector<bool> used(size);
  for (int i = 0; shared.size() < 3; ++i) {
    std::string k = "k" + std::to_string(i);
    int b = StrHash(k) % size;
    if (!used[b]) {
      used[b] = true;
      shared.push_back(k);
    }
  }
  AddAll(list, shared, &Tag[0]);
  list.Add("other", &Tag[1]);
  list.RemoveData(&Tag[0]);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(Order(list), "other");
  list.RemoveData(&Tag[5]);
  EXPECT_EQ(list.Count(), 1);
}

TEST(HashList, RemoveDataOfAncestorsAndDescendantsInOneTree) {
  TLumoHashList list(1);
  AddAll(list, {"m", "c", "t", "a", "e", "r", "x", "b", "s"});
  for (const char* k : {"m", "c", "a", "b", "r", "s"}) list.SetData(k, &Tag[0]);
  list.RemoveData(&Tag[0]);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(Order(list), "e t x");
  EXPECT_FALSE(list.Has("m"));
}

TEST(HashList, FindDataReturnsFirstMatchInIterationOrder) {
  TLumoHashList list(1);
  AddAll(list, {"m", "c", "t", "a"});
  list.SetData("t", &Tag[0]);
  list.SetData("a", &Tag[0]);  // a comes before t in pre-order
  std::string key = "untouched";
  ASSERT_TRUE(list.FindData(&Tag[0], key));
  EXPECT_EQ(key, "a");
  key = "untouched";
  EXPECT_FALSE(list.FindData(&Tag[1], key));
  EXPECT_EQ(key, "untouched");
}

// ---- recording ----

TEST(HashList, RecordingKeepsInsertionOrderAndSorts) {
  TLumoHashList list(11);
  list.SetRecordItems(true);
  list.Add("b", &Tag[1]);
  list.Add("a", &Tag[0]);
  EXPECT_EQ(list.GetText(), "b\r\na\r\n");
  // The sort ignores case, of accented letters too: an ordinal sort would put "C" first and
  // the capital E acute (0xC9) before the small one (0xE9).
  list.Add("C", &Tag[2]);
  list.Add(
      "\xc9"
      "b",
      &Tag[3]);
  list.Add("f", &Tag[4]);
  list.Add(
      "\xe9"
      "a",
      &Tag[5]);
  EXPECT_TRUE(list.ItemsSort());
  EXPECT_EQ(list.GetText(),
            "a\r\nb\r\nC\r\nf\r\n\xe9"
            "a\r\n\xc9"
            "b\r\n");
  EXPECT_EQ(list.GetItems(0), &Tag[0]);
  EXPECT_EQ(list.GetItems(2), &Tag[2]);
  list.Add("0", &Tag[6]);  // appended after the sort, not sorted in
  EXPECT_EQ(list.GetItems(6), &Tag[6]);
  EXPECT_THROW(list.GetItems(7), vcl::EStringListError);
  // The bucket trees are not affected by the sort.
  EXPECT_EQ(list.GetData("\xc9"
                         "b"),
            &Tag[3]);

  list.Remove("b");
  EXPECT_EQ(list.GetText(),
            "a\r\nC\r\nf\r\n\xe9"
            "a\r\n\xc9"
            "b\r\n0\r\n");
  list.Clear();
  EXPECT_EQ(list.GetText(), "");
}

TEST(HashList, RecordingOffGivesNothing) {
  TLumoHashList list(11);
  list.Add("a", &Tag[0]);
  EXPECT_EQ(list.GetText(), "");
  EXPECT_EQ(list.GetItems(0), nullptr);
  EXPECT_EQ(list.GetItems(42), nullptr);
  EXPECT_EQ(list.GetItems(-1), nullptr);
}

TEST(HashList, RecordingSwitchedOnLateLeavesListAloneForUnrecordedKeys) {
  TLumoHashList list(11);
  list.Add("early", &Tag[0]);
  list.SetRecordItems(true);
  list.Add("late", &Tag[1]);
  list.Remove("early");
  EXPECT_EQ(list.GetText(), "late\r\n");
  EXPECT_EQ(list.GetItems(0), &Tag[1]);
}

TEST(HashList, RecordingRemovesTheExactKeyInCaseSensitiveTable) {
  // The record list itself compares case-insensitively; removal must still take the key that
  // was removed and not another that differs only in case.
  TLumoHashList list(11);
  list.SetRecordItems(true);
  AddAll(list, {"abc", "ABC"});
  list.Remove("ABC");
  EXPECT_EQ(list.GetText(), "abc\r\n");
}

TEST(HashList, RemovalDeletesTheFirstRecordOfTheKey) {
  // "a" is recorded twice (the first record outlived the key while recording was off).
  TLumoHashList list(11);
  list.SetRecordItems(true);
  AddAll(list, {"a", "b"});
  list.SetRecordItems(false);
  list.Remove("a");
  list.SetRecordItems(true);
  list.Add("a", &Tag[1]);
  EXPECT_EQ(list.GetText(), "a\r\nb\r\na\r\n");
  list.Remove("a");
  EXPECT_EQ(list.GetText(), "b\r\na\r\n");
  EXPECT_EQ(list.GetItems(1), nullptr);
}

TEST(HashList, RecordListFollowsEveryAddAndRemove) {
  // Against a plain list: removing deletes the first entry of exactly the key's bytes, also
  // across sorting, positional reads and many removals in a row.
  TLumoHashList list(13, &TextCompare, &TextHash);
  list.SetRecordItems(true);
  std::vector<std::string> model;
  uint32_t x = 7;
  for (int step = 0; step < 4000; ++step) {
    x = x * 1103515245u + 12345u;
    const std::string key = ((x >> 20) & 1 ? "K" : "k") + std::to_string((x >> 8) % 60);
    const int action = static_cast<int>((x >> 4) % 16);
    if (action < 8) {
      if (list.Has(key)) continue;
      list.Add(key, &Tag[0]);
      model.push_back(key);
    } else if (action < 14) {
      if (!list.Has(key)) continue;
      // The table ignores case: the node holds the spelling of its first addition.
      vcl::String stored;
      list.SetData(key, &Tag[1]);
      ASSERT_TRUE(list.FindData(&Tag[1], stored));
      list.SetData(key, &Tag[0]);
      list.Remove(key);
      model.erase(std::find(model.begin(), model.end(), stored));
    } else if (action == 14) {
      if (!model.empty()) {
        EXPECT_EQ(list.GetItems(static_cast<int>(model.size()) - 1), &Tag[0]);
      }
    } else {
      ASSERT_TRUE(list.ItemsSort());
      std::stable_sort(model.begin(), model.end(), [](const std::string& A, const std::string& B) {
        return vcl::AnsiCompareText(A, B) < 0;
      });
    }
    std::string text;
    for (const std::string& k : model) text += k + "\r\n";
    ASSERT_EQ(list.GetText(), text) << "step " << step;
  }
}

TEST(HashList, GetItemsOfAKeyNoLongerInTheTableIsNull) {
  TLumoHashList list(11);
  list.SetRecordItems(true);
  list.Add("a", &Tag[0]);
  list.SetRecordItems(false);
  list.Remove("a");  // not recording: the list keeps "a"
  list.SetRecordItems(true);
  EXPECT_EQ(list.GetText(), "a\r\n");
  EXPECT_EQ(list.GetItems(0), nullptr);
}

// ---- visitors ----

TEST(HashList, VisitorReturningFalseStopsAtOnce) {
  TLumoHashList list(4);
  for (int i = 0; i < 40; ++i) list.Add("key" + std::to_string(i), nullptr);
  int calls = 0;
  list.Iterate(&calls, [](void* AUserData, const vcl::String&, void*&) {
    ++*static_cast<int*>(AUserData);
    return false;
  });
  EXPECT_EQ(calls, 1);

  // The bound form: stop at the fifth node, in the middle of some bucket.
  std::vector<std::string> seen;
  list.IterateMethod(nullptr, [&](void*, const vcl::String& AStr, void*&) {
    seen.push_back(AStr);
    return seen.size() < 5;
  });
  std::vector<std::string> all;
  list.IterateMethod(nullptr, [&](void*, const vcl::String& AStr, void*&) {
    all.push_back(AStr);
    return true;
  });
  ASSERT_EQ(all.size(), 40u);
  EXPECT_EQ(seen, std::vector<std::string>(all.begin(), all.begin() + 5));
}

TEST(HashList, VisitorMayReplaceStoredPointer) {
  TLumoHashList list(3);
  AddAll(list, {"a", "b"}, &Tag[0]);
  list.IterateMethod(&Tag[1], [](void* AUserData, const vcl::String&, void*& APtr) {
    APtr = AUserData;
    return true;
  });
  EXPECT_EQ(list.GetData("a"), &Tag[1]);
  EXPECT_EQ(list.GetData("b"), &Tag[1]);
}

TEST(HashList, VisitorExceptionPropagatesAndTableStays) {
  TLumoHashList list(3);
  AddAll(list, {"a", "b", "c"});
  EXPECT_THROW(
      list.Iterate(nullptr,
                   [](void*, const vcl::String&, void*&) -> bool { throw vcl::Exception("stop"); }),
      vcl::Exception);
  EXPECT_EQ(list.Count(), 3);
}

class TCountedObject : public vcl::TObject {
 public:
  explicit TCountedObject(int& ALive) : FLive(ALive) { ++FLive; }
  ~TCountedObject() override { --FLive; }

 private:
  int& FLive;
};

bool AllNull(TLumoHashList& AList) {
  bool all = true;
  AList.Iterate(&all, [](void* AUserData, const vcl::String&, void*& APtr) {
    if (APtr) *static_cast<bool*>(AUserData) = false;
    return true;
  });
  return all;
}

TEST(HashList, FreeObjectsThenClear) {
  int live = 0;
  TLumoHashList list(5);
  for (int i = 0; i < 20; ++i) list.Add("o" + std::to_string(i), new TCountedObject(live));
  list.Add("nil", nullptr);
  list.Iterate(nullptr, &Iterate_FreeObjects);
  EXPECT_EQ(live, 0);
  EXPECT_TRUE(AllNull(list));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Order(list), "");
}

TEST(HashList, DisposeAndFreeMemReleaseMallocBlocks) {
  for (TIterateFunc visitor : {&Iterate_Dispose, &Iterate_FreeMem}) {
    TLumoHashList list(5);
    for (int i = 0; i < 20; ++i) list.Add("m" + std::to_string(i), std::malloc(16 + i));
    list.Add("nil", nullptr);
    list.Iterate(nullptr, visitor);  // a leak here is reported by LeakSanitizer
    EXPECT_TRUE(AllNull(list));
  }
}

// ---- bucket count and node allocation ----

/// Counts the nodes it hands out and takes back.
class TCountingHashList : public TLumoHashList {
 public:
  using TLumoHashList::TLumoHashList;
  int Allocated = 0, Freed = 0;

 protected:
  PHashNode AllocNode() override {
    ++Allocated;
    return TLumoHashList::AllocNode();
  }
  void FreeNode(PHashNode ANode) override {
    ++Freed;
    TLumoHashList::FreeNode(ANode);
  }
};

TEST(HashList, ClearFreesEachTreePostOrder) {
  // Left subtree, right subtree, then the node: what a descendant's FreeNode observes.
  class TFreeOrder : public TLumoHashList {
   public:
    using TLumoHashList::TLumoHashList;
    ~TFreeOrder() override { Clear(); }
    std::string Freed;

   protected:
    void FreeNode(PHashNode ANode) override {
      Freed += std::string(ANode->Key.View());
      TLumoHashList::FreeNode(ANode);
    }
  };
  TFreeOrder list(1);
  AddAll(list, {"m", "c", "t", "a", "e", "r", "x", "b"});
  list.Clear();
  EXPECT_EQ(list.Freed, "baecrxtm");
  EXPECT_EQ(list.Count(), 0);
}

TEST(HashList, SetHashSizeOnFilledTableClearsItFirst) {
  TCountingHashList list(3);
  list.SetRecordItems(true);
  AddAll(list, {"a", "b", "c", "d"});
  list.SetHashSize(3);  // same size: nothing happens
  EXPECT_EQ(list.Count(), 4);
  list.SetHashSize(10);
  EXPECT_EQ(list.HashSize(), 10);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Freed, 4);
  EXPECT_EQ(list.GetText(), "");
  EXPECT_FALSE(list.Has("a"));
  list.Add("a", &Tag[0]);
  EXPECT_EQ(list.GetData("a"), &Tag[0]);
}

TEST(HashList, OverriddenNodeAllocationSeesEveryNode) {
  int allocated = 0, freed = 0;
  {
    TCountingHashList list(2);
    AddAll(list, {"m", "c", "t", "a", "e", "r", "x"});
    list.Remove("c");
    list.SetData("q", nullptr);
    list.RemoveData(nullptr);
    EXPECT_EQ(list.Count(), 0);
    AddAll(list, {"y", "z"});
    EXPECT_THROW(list.Add("y", nullptr), EHashList);
    list.Clear();
    AddAll(list, {"y", "z"});
    allocated = list.Allocated;
    EXPECT_EQ(list.Freed, 10);
    // ~TLumoHashList runs after ~TCountingHashList, so the last nodes are counted here.
    list.Clear();
    freed = list.Freed;
  }
  EXPECT_EQ(allocated, 12);
  EXPECT_EQ(freed, 12);
}

TEST(HashList, BucketCountLimits) {
  EXPECT_EQ(MessageOf<EHashList>([] { TLumoHashList list(-1); }), "Invalid hash list size: -1");
  TLumoHashList list(0);
  void* data = &Tag[0];
  EXPECT_FALSE(list.Find("a", data));
  EXPECT_EQ(list.GetData("a"), nullptr);
  EXPECT_EQ(MessageOf<EHashList>([&] { list.Add("a", nullptr); }), "Hash list has no buckets: a");
  EXPECT_THROW(list.SetData("a", nullptr), EHashList);
  EXPECT_THROW(list.Remove("a"), EHashList);
  EXPECT_THROW(list.SetHashSize(-5), EHashList);
}

/// A hash function that breaks the contract must still not index outside the bucket array.
int NegativeHash(std::string_view S) { return -1 - static_cast<int>(S.size()); }

TEST(HashList, NegativeHashValuesStayInsideTheArray) {
  TLumoHashList list(7, nullptr, &NegativeHash);
  AddAll(list, {"a", "bb", "ccc"});
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.Has("bb"));
}

TEST(HashList, LargeTableRoundTrip) {
  const int n = 20000;
  TLumoHashList list(n / 2, &StrCompare, &LumoHash);
  std::vector<int> values(n);
  for (int i = 0; i < n; ++i) list.Add("Key " + std::to_string(i) + "\t1252\t", &values[i]);
  for (int i = 0; i < n; i += 2) list.Remove("Key " + std::to_string(i) + "\t1252\t");
  EXPECT_EQ(list.Count(), n / 2);
  for (int i = 0; i < n; ++i) {
    void* data = nullptr;
    bool found = list.Find("Key " + std::to_string(i) + "\t1252\t", data);
    ASSERT_EQ(found, i % 2 == 1) << i;
    if (found) {
      ASSERT_EQ(data, &values[i]);
    }
  }
}

}  // namespace
}  // namespace lumo
