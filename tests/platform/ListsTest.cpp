// TList, TStrings and TStringList: search, sorted insertion, duplicates, errors, text forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/classes/Lists.h"
#include "platform/classes/PointerMap.h"
#include "platform/classes/Streams.h"
#include "support/TestSupport.h"

using namespace vcl;

namespace {

// Bars separate entries rather than end them, so a trailing empty entry shows as a final bar: x,
// y, z and an empty string give "x|y|z|". An empty list and a list with one empty string both give
// an empty result, so a test that must tell them apart has to check Count too.
String Joined(const TStrings& AList) {
  String out;
  for (int i = 0; i < AList.Count(); ++i) out += (i ? "|" : "") + AList.Get(i);
  return out;
}

// Goes through Add, so the list's mode at that moment decides the outcome: an unsorted list takes
// the items in the given order, a sorted one places each item and applies its duplicate rule.
void Fill(TStringList& AList, std::initializer_list<const char*> AItems) {
  for (const char* s : AItems) AList.Add(s);
}

using lumo::test::MessageOf;

/// Counts its own destruction, to check who frees attached objects.
class TTracked : public TObject {
 public:
  // The counter is borrowed and is written to in the destructor, so it must outlive whatever may
  // free this object.
  explicit TTracked(int* ACounter) : FCounter(ACounter) {}
  ~TTracked() override { ++*FCounter; }

 private:
  int* FCounter;
};

}  // namespace

// Inserting b between the two added entries gives c, b, a. Sorting makes that a, b, c, moving 0 to
// 2 gives b, c, a, and exchanging 0 and 1 gives c, b, a. Removing b leaves two entries, which
// makes 2 the first index out of range.
TEST(TList, IndexErrorsAndOrderOperations) {
  TList list;
  int a = 1, b = 2, c = 3;
  list.Add(&c);
  list.Add(&a);
  list.Insert(1, &b);
  EXPECT_EQ(list.IndexOf(&b), 1);
  list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  EXPECT_EQ(list.First(), &a);
  EXPECT_EQ(list.Last(), &c);
  list.Move(0, 2);
  list.Exchange(0, 1);
  EXPECT_EQ(list[0], &c);
  EXPECT_EQ(list.Remove(&b), 1);
  EXPECT_EQ(list.Remove(&b), -1);
  EXPECT_EQ(MessageOf<EListError>([&] { list.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Insert(-1, &a); }), "List index out of bounds (-1)");
  EXPECT_THROW(list.Delete(5), EListError);
  EXPECT_THROW(list.Move(0, 7), EListError);
  TList empty;
  EXPECT_THROW(empty.First(), EListError);
}

// Find answers two questions: whether the key is there, and at which index it is or would have to
// be inserted. Among b, d, f the key "e" yields 2, and "z" yields 3, which is the count and
// therefore means appending.
TEST(TStringList, FindOnSortedAndUnsortedLists) {
  struct Case {
    // An initializer_list only points at its backing array. Initialized in place as a member of
    // the named array below, it keeps that array alive as long as cases; a list copied out of a
    // temporary Case would dangle.
    std::initializer_list<const char*> Items;
    TDuplicates Dups;
    const char* Key;
    bool Found;
    int Index;
  };
  // In the row d, a, c, b with key "b", the midpoint of 0..3 is 1. There "a" is too small, so the
  // search goes right to 2, meets "c" and ends at index 2 without a hit, although "b" sits at 3.
  // With five equal entries the first midpoint, 2, is already a hit.
  const Case cases[] = {
      {{}, dupAccept, "a", false, 0},
      {{"b", "d", "f"}, dupIgnore, "a", false, 0},
      {{"b", "d", "f"}, dupIgnore, "D", true, 1},
      {{"b", "d", "f"}, dupIgnore, "e", false, 2},
      {{"b", "d", "f"}, dupIgnore, "z", false, 3},
      // dupAccept finds the first of equal entries.
      {{"a", "b", "b", "b", "b", "c"}, dupAccept, "B", true, 1},
      {{"b", "b", "b", "b", "b"}, dupAccept, "b", true, 0},
      // Other modes stop at the first equal entry the search meets.
      {{"b", "b", "b", "b", "b"}, dupIgnore, "b", true, 2},
      // Unsorted: the answer of the same binary search, whatever the order.
      {{"d", "a", "c", "b"}, dupIgnore, "b", false, 2},
      {{"d", "a", "c", "b"}, dupIgnore, "a", true, 1},
      {{"c", "a", "c", "a", "c"}, dupAccept, "c", true, 0},
  };
  for (const auto& c : cases) {
    TStringList list;
    // The list is not switched to sorted, so equal items all stay, even under dupIgnore. The mode
    // matters here only for which of several equal entries Find reports.
    list.SetDuplicates(c.Dups);
    Fill(list, c.Items);
    // Starts at a value no row expects, so a Find that leaves its output untouched is noticed.
    int index = -7;
    EXPECT_EQ(list.Find(c.Key, index), c.Found) << Joined(list) << " " << c.Key;
    EXPECT_EQ(index, c.Index) << Joined(list) << " " << c.Key;
  }
}

// One list is carried through three duplicate modes, so the steps depend on each other: the later
// indices assume Apple, fig, pear at 0, 1, 2.
TEST(TStringList, SortedInsertionHonoursDuplicates) {
  TStringList list;
  list.SetSorted(true);
  Fill(list, {"pear", "Apple", "fig", "apple"});  // dupIgnore drops the second apple
  EXPECT_EQ(Joined(list), "Apple|fig|pear");
  // Even when the string is dropped, Add returns a usable index, that of the equal entry already
  // in the list.
  EXPECT_EQ(list.Add("FIG"), 1);
  EXPECT_EQ(list.IndexOf("PEAR"), 2);
  EXPECT_EQ(list.IndexOf("plum"), -1);

  // The error comes before anything is stored, which is why Count is still 3 afterwards.
  list.SetDuplicates(dupError);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add("apple"); }), "Duplicates not allowed");
  EXPECT_EQ(list.Count(), 3);

  // Only the address of this int is used, as a recognizable tag. It is no real TObject, so the
  // list must neither own nor call it.
  int one = 0;
  list.SetDuplicates(dupAccept);
  EXPECT_EQ(list.AddObject("APPLE", reinterpret_cast<TObject*>(&one)), 0);  // before the equal one
  EXPECT_EQ(Joined(list), "APPLE|Apple|fig|pear");

  // A caller-chosen position or replacement text could break the order that searches rely on, so
  // Insert and Put are refused while the list is sorted, whatever the value.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(0, "x"); }),
            "Operation not allowed on sorted list");
  EXPECT_THROW(list.Put(0, "x"), EStringListError);

  // Case-sensitive order is ordinal: capitals first.
  TStringList cs;
  // The strings go in while the list is unsorted, so SetSorted has to sort what is already there.
  // Turning case sensitivity off then makes A equal to a and B equal to b, and each pair keeps its
  // previous order.
  cs.SetCaseSensitive(true);
  Fill(cs, {"b", "B", "a", "A"});
  cs.SetSorted(true);
  EXPECT_EQ(Joined(cs), "A|B|a|b");
  cs.SetCaseSensitive(false);
  EXPECT_EQ(Joined(cs), "A|a|B|b");  // re-sorted, stably
}

// Long lists are kept in blocks; inserting and deleting anywhere, across block boundaries,
// must keep the order and the attached objects exactly as a plain array would.
TEST(TStringList, LongListsKeepOrderThroughInsertionsAndDeletionsAnywhere) {
  // A plain vector of pairs receives the same operations as the list and serves as the expected
  // result. One deletion follows every three insertions, so the 3000-step rows end with 2000
  // entries and the 5000-step row with 3334.
  struct Case {
    const char* FName;
    int FCount;
    int FWhere;  // 0 front, 1 back, 2 random
  };
  for (const Case& c : {Case{"front", 3000, 0}, Case{"back", 3000, 1}, Case{"random", 5000, 2}}) {
    SCOPED_TRACE(c.FName);
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 random(7);
    TStringList list;
    std::vector<std::pair<String, TObject*>> model;
    // The limit is inclusive: an insertion passes the size, so appending is possible, while a
    // deletion passes the size minus one, the last valid index. The first deletion comes at step 2
    // with three entries present, so that subtraction cannot wrap.
    auto position = [&](size_t ALimit) -> size_t {
      if (c.FWhere == 0) return 0;
      if (c.FWhere == 1) return ALimit;
      return ALimit ? random() % (ALimit + 1) : 0;
    };
    for (int i = 0; i < c.FCount; ++i) {
      // Tags count from 1, so none is null, and each differs from its string's number by exactly
      // one. A string that parts from its object during a block split or merge therefore shows up.
      // The pointers are never dereferenced.
      auto* object = reinterpret_cast<TObject*>(static_cast<intptr_t>(i + 1));
      const size_t at = position(model.size());
      list.InsertObject(static_cast<int>(at), std::to_string(i), object);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), {std::to_string(i), object});
      if (i % 3 == 2) {  // every third step deletes one, so blocks also shrink and vanish
        const size_t gone = position(model.size() - 1);
        list.Delete(static_cast<int>(gone));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(gone));
      }
    }
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(list.Get(static_cast<int>(i)), model[i].first) << i;
      ASSERT_EQ(list.Objects(static_cast<int>(i)), model[i].second) << i;
    }
    list.Sort();
    // The numbers compare as text, so "10" comes before "9". The model must use the list's own
    // kind of comparison, or the two orders would differ.
    std::stable_sort(model.begin(), model.end(), [](const auto& a, const auto& b) {
      return AnsiCompareText(a.first, b.first) < 0;
    });
    for (size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(list.Get(static_cast<int>(i)), model[i].first);
    // Find needs the order that Sort has just made. The strings are all different, so the middle
    // one has a single possible index.
    int at = -1;
    EXPECT_TRUE(list.Find(model[model.size() / 2].first, at));
    EXPECT_EQ(at, static_cast<int>(model.size() / 2));
    while (list.Count() > 0) list.Delete(list.Count() / 2);
    EXPECT_EQ(list.Text(), "");
  }
}

// Get and Delete accept 0 to Count - 1, while Insert also accepts Count itself. With two entries,
// index 2 is an error for Get but a valid place to insert, and 3 is an error for both.
TEST(TStringList, IndexErrorsNameTheIndex) {
  TStringList list;
  Fill(list, {"a", "b"});
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(3, "x"); }),
            "List index out of bounds (3)");
  EXPECT_THROW(list.GetObject(9), EStringListError);
  EXPECT_THROW(list.PutObject(2, nullptr), EStringListError);
  EXPECT_THROW(list.Move(0, 5), EStringListError);  // checked before anything moves
  list.Insert(2, "c");                              // appending at Count is allowed
  EXPECT_EQ(Joined(list), "a|b|c");
}

TEST(TStringList, TextAndCommaTextRoundTrip) {
  TStringList list;
  list.SetText("one\r\ntwo\nthree\rfour");
  EXPECT_EQ(Joined(list), "one|two|three|four");
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  // A carriage return followed by a line feed is one break, but "\n\r" is two. A break ends a line
  // rather than starting another, so "a\r\n\r\n" holds "a" and one empty line, and a last line
  // without a break still counts.
  const std::pair<const char*, int> counts[] = {
      {"", 0}, {"\r\n", 1}, {"a\r\n\r\n", 2}, {"\n\r", 2}, {"a", 1}};
  for (const auto& [text, n] : counts) {
    list.SetText(text);
    EXPECT_EQ(list.Count(), n) << text;
  }
  list.Clear();
  Fill(list, {"plain", "two words", "say \"hi\"", "", "a,b"});
  // Entries with a blank, a comma or a quote are put in quotes, with inner quotes doubled. An
  // empty entry among others needs no quotes because the commas around it mark its place.
  EXPECT_EQ(list.CommaText(), "plain,\"two words\",\"say \"\"hi\"\"\",,\"a,b\"");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(&list)) << Joined(back);
  // Blanks separate like commas, but a run of them counts once and leading ones are skipped. A
  // comma at the end does announce one more entry, an empty one.
  back.SetCommaText(" x  y,z,");
  EXPECT_EQ(Joined(back), "x|y|z|");
  // A quote that is never closed takes the rest of the text and raises no error.
  back.SetCommaText("\"open");
  EXPECT_EQ(Joined(back), "open");
  list.Clear();
  // A lone empty entry has no comma beside it to mark it, so it is written as a pair of quotes
  // instead of nothing.
  list.Add("");
  EXPECT_EQ(list.CommaText(), "\"\"");
}

TEST(TStringList, ObjectsNamesAndValues) {
  // Declared outside the inner block because the list's destructor frees the last two objects at
  // the end of that block and they still write here.
  int freed = 0;
  {
    TStringList list;
    list.SetOwnsObjects(true);
    list.AddObject("a", new TTracked(&freed));
    list.AddObject("b", new TTracked(&freed));
    list.AddObject("c", new TTracked(&freed));
    TObject* b = list.Objects(1);
    list.Move(1, 0);  // moving keeps the object alive
    EXPECT_EQ(list.Objects(0), b);
    EXPECT_EQ(list.IndexOfObject(b), 0);
    EXPECT_EQ(freed, 0);
    list.Delete(0);
    EXPECT_EQ(freed, 1);
    list.Exchange(0, 1);
    EXPECT_EQ(Joined(list), "c|a");
  }
  EXPECT_EQ(freed, 3);

  TStringList values;
  // Lines split at the first equals sign, so "New=x=y" has the value "x=y". Names are matched
  // without regard to case, and a line without the sign has neither name nor value.
  Fill(values, {"Name=Lumo", "Lang=1031", "novalue"});
  EXPECT_EQ(values.Values("lang"), "1031");
  EXPECT_EQ(values.Values("novalue"), "");
  EXPECT_EQ(values.Names(0), "Name");
  EXPECT_EQ(values.Names(2), "");
  values.SetValues("Lang", "1036");
  values.SetValues("New", "x=y");
  EXPECT_EQ(values.Values("New"), "x=y");
  // Setting an empty value removes the whole line instead of leaving "Name=" behind.
  values.SetValues("Name", "");
  EXPECT_EQ(Joined(values), "Lang=1036|novalue|New=x=y");
}

TEST(TStringList, CustomSortIsStableAndSortedListsIgnoreIt) {
  TStringList list;
  Fill(list, {"bb", "a", "ccc", "dd", "e", "ff"});
  // The comparison gets indices and reads the strings back through the list. Sizes are cast to int
  // before subtracting, since an unsigned difference would wrap instead of going negative.
  list.CustomSort([](TStrings* l, int i, int j) {
    return static_cast<int>(l->Get(i).size()) - static_cast<int>(l->Get(j).size());
  });
  EXPECT_EQ(Joined(list), "a|e|bb|dd|ff|ccc");
  // A comparison that answers at random orders somehow but never reads out of range.
  unsigned seed = 1;
  for (int i = 0; i < 200; ++i) list.Add(std::to_string(i));
  // The unsigned arithmetic may wrap without harm, and the result is -1, 0 or 1. Such answers
  // contradict each other, so only the count of 6 + 200 entries can be checked.
  list.CustomSort([&](TStrings*, int, int) {
    return static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 3 - 1;
  });
  EXPECT_EQ(list.Count(), 206);
  list.Sort();
  list.SetSorted(true);
  list.CustomSort([](TStrings*, int, int) { return 1; });
  EXPECT_EQ(list[0], "0");
}

// Add on its own raises one event of each kind. The nested bracket with SetText inside adds just
// one more of each, and the change event waits for the outermost EndUpdate.
TEST(TStringList, UpdateBracketsAndChangeEvents) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TObject*) { ++changing; };
  list.OnChange = [&](TObject*) { ++changed; };
  list.Add("a");
  EXPECT_EQ(changed, 1);
  list.BeginUpdate();
  list.BeginUpdate();
  list.SetText("x\ny\nz");
  list.EndUpdate();
  EXPECT_EQ(changed, 1);
  list.EndUpdate();
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  list.EndUpdate();  // unbalanced: ignored
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(TStringList, AssignCopiesStringsOrRaisesAssignError) {
  TStringList source, dest;
  int tag = 0;
  source.AddObject("one", reinterpret_cast<TObject*>(&tag));
  source.Add("two");
  dest.Add("old");
  // Replaces the old contents and copies the object pointers along with the strings. Assigning the
  // list to itself must not clear it first, or both entries would be lost.
  dest.Assign(&source);
  EXPECT_EQ(Joined(dest), "one|two");
  EXPECT_EQ(dest.Objects(0), reinterpret_cast<TObject*>(&tag));
  dest.Assign(&dest);
  EXPECT_EQ(dest.Count(), 2);
  TPersistent other;
  EXPECT_EQ(MessageOf<EConvertError>([&] { dest.Assign(&other); }),
            "Cannot assign a TPersistent to a TStringList");
}

TEST(TStringList, LoadAndSaveThroughStreamsAndFiles) {
  TStringList list;
  Fill(list, {"first", "", "\xe9t\xe9"});
  TMemoryStream mem;
  // Puts foreign data before the list, so loading must begin at the stream's current position and
  // not at 0.
  mem.WriteString("ignored\n");
  const int64_t start = mem.Position();
  list.SaveToStream(&mem);
  mem.SetPosition(start);
  TStringList back;
  back.LoadFromStream(&mem);
  EXPECT_TRUE(back.Equals(&list));

  const lumo::test::TTempDir temp;
  const auto& dir = temp.Path();
  const String file = (dir / "list.txt").string();
  list.SaveToFile(file);
  TStringList fromFile;
  fromFile.LoadFromFile(file);
  EXPECT_EQ(fromFile.Text(), list.Text());
  EXPECT_THROW(fromFile.LoadFromFile((dir / "missing.txt").string()), EFOpenError);
}

// The model receives each new value singly through Find and Insert, the list receives them all in
// one InsertInOrder call, and both must end up identical.
TEST(TStringList, InsertInOrderPutsEachValueWhereFindPlacesIt) {
  struct Case {
    const char* FName;
    int FOld, FNew;  // few new values into a long list, or many
  };
  for (const Case& c :
       {Case{"few", 4000, 20}, Case{"many", 300, 2000}, Case{"into empty", 0, 500}}) {
    SCOPED_TRACE(c.FName);
    std::mt19937 random(11);
    // Mixed case and lengths: the list's own comparison decides, not the bytes.
    auto value = [&] { return (random() % 2 ? "K" : "k") + std::to_string(random() % 5000); };
    // Neither list is set to sorted, since Insert would then be refused. They stay ordered only
    // because each value goes to the index Find returned.
    TStringList list, model;
    for (int i = 0; i < c.FOld; ++i) {
      const String v = value();
      int at = 0;
      list.Find(v, at);
      list.Insert(at, v);
      model.Find(v, at);
      model.Insert(at, v);
    }
    // Values are collected as they are drawn, not in sorted order, so placing them is left
    // entirely to InsertInOrder.
    std::vector<String> values;
    for (int i = 0; i < c.FNew; ++i) {
      String v = value();
      int at = 0;
      if (model.Find(v, at)) continue;  // the walk's use: values not in the list yet
      if (std::find(values.begin(), values.end(), v) != values.end()) continue;
      model.Insert(at, v);
      values.push_back(std::move(v));
    }
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.InsertInOrder(std::move(values));
    // The whole batch counts as one change, however many values it brings.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(list.Count(), model.Count());
    for (int i = 0; i < model.Count(); ++i) ASSERT_EQ(list.Get(i), model.Get(i)) << i;
  }
  TStringList sorted;
  sorted.SetSorted(true);
  EXPECT_THROW(sorted.InsertInOrder({"a"}), EStringListError);
}

// Each operation runs on this map and on std::unordered_map, and their return values must agree.
// Insertion is drawn twice as often as erasure, so roughly 400 of the 600 keys are present once
// the run has settled.
TEST(TPointerMap, AgreesWithAHashMapThroughInsertionsAndErasures) {
  // Keys packed closely so that probe runs collide, wrap around the table and get erased
  // from their middle.
  std::mt19937 random(3);
  detail::TPointerMap<const int*, size_t> map;
  std::unordered_map<const int*, size_t> model;
  // Only the addresses serve as keys; the ints are never read. Neighbours in one array give keys
  // that lie sizeof(int) apart.
  static int base[4096];
  for (int step = 0; step < 60000; ++step) {
    const int* key = &base[random() % 600];
    switch (random() % 3) {
      case 0:
      case 1:
        // Like emplace, insert must report false for a key already present and keep its old value;
        // the comparison of values below would expose an overwrite.
        EXPECT_EQ(map.insert(key, step), model.emplace(key, step).second);
        break;
      default:
        EXPECT_EQ(map.erase(key), model.erase(key) == 1);
    }
    // A full comparison looks up all 600 keys, so it runs at every thousandth step and then after
    // each step beyond 59000.
    if (step % 1000 == 0 || step > 59000) {
      ASSERT_EQ(map.size(), model.size());
      for (int i = 0; i < 600; ++i) {
        const auto it = model.find(&base[i]);
        const size_t* at = map.find(&base[i]);
        ASSERT_EQ(at != nullptr, it != model.end()) << step << " " << i;
        if (at) {
          ASSERT_EQ(*at, it->second);
        }
      }
    }
  }
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(&base[0]));
}
