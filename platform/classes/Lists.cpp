// TList of pointers, TStrings and TStringList.
#include "platform/classes/Lists.h"

#include <algorithm>
#include <numeric>

#include "platform/classes/Streams.h"
#include "platform/classes/UpdateGuard.h"

namespace vcl {

// Implements a pointer list, the string-list operations that need only a few primitives, and a
// concrete list holding strings with objects. The base string class builds its operations on
// Count, Get, Insert, Delete and Clear, so a descendant supplies those and overrides others where
// it can do better. In the concrete list, changes run between Changing and Changed, which stay
// silent while the update count is above zero; compound operations use that to report once.
// Sorting computes an order of indexes first and moves the items afterwards. The sorted flag
// decides whether a position comes from the caller or from the binary search.
VCL_DEFINE_CLASS(TList)
VCL_DEFINE_CLASS(TStrings)
VCL_DEFINE_CLASS(TStringList)

namespace {

constexpr const char* SSortedListError = "Operation not allowed on sorted list";
constexpr const char* SDuplicateString = "Duplicates not allowed";

/// Order of ACount elements by a stable bottom-up merge sort. ALess is asked only about
/// indexes in range, so an inconsistent comparison gives some order but never a bad access.
template <class Less>
std::vector<int> StableOrder(int ACount, Less ALess) {
  const size_t n = static_cast<size_t>(ACount);
  std::vector<int> order(n), merged(n);
  std::iota(order.begin(), order.end(), 0);
  // Each pass merges neighbouring runs of `width` indexes into `merged`. With 5 elements the
  // widths are 1, 2 and 4; in the last pass the runs are 0..3 and 4..4.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are clamped to n, so a last run without a partner has mid == hi and is just
      // copied. The right element is taken only when it is strictly less, which keeps equal
      // elements in their original order.
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) merged[out++] = ALess(order[b], order[a]) ? order[b++] : order[a++];
      while (a < mid) merged[out++] = order[a++];
      while (b < hi) merged[out++] = order[b++];
    }
    order.swap(merged);
  }
  return order;
}

/// Runs AAction inside BeginUpdate/EndUpdate, closing the bracket when it throws too.
template <class Action>
void WithUpdate(TStrings* AList, Action AAction) {
  TUpdateGuard update(AList);
  AAction();
}

}  // namespace

// ---- TList ----

void* TList::Get(int AIndex) const {
  CheckListIndex(AIndex, Count());
  return FItems[static_cast<size_t>(AIndex)];
}

void TList::Put(int AIndex, void* AItem) {
  CheckListIndex(AIndex, Count());
  FItems[static_cast<size_t>(AIndex)] = AItem;
}

int TList::Add(void* AItem) {
  FItems.push_back(AItem);
  return Count() - 1;
}

void TList::Insert(int AIndex, void* AItem) {
  // One more than Count, since inserting at Count itself is allowed and appends.
  CheckListIndex(AIndex, Count() + 1);
  FItems.insert(FItems.begin() + AIndex, AItem);
}

void TList::Delete(int AIndex) {
  CheckListIndex(AIndex, Count());
  FItems.erase(FItems.begin() + AIndex);
}

// Removes only the first match and returns the index it had, or -1 when the item is not in the
// list.
int TList::Remove(void* AItem) {
  const int i = IndexOf(AItem);
  if (i >= 0) Delete(i);
  return i;
}

int TList::IndexOf(void* AItem) const {
  auto it = std::find(FItems.begin(), FItems.end(), AItem);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Both indexes go through Get before the first write, so a bad index leaves the list as it was.
void TList::Exchange(int AIndex1, int AIndex2) {
  void* first = Get(AIndex1);
  FItems[static_cast<size_t>(AIndex1)] = Get(AIndex2);
  FItems[static_cast<size_t>(AIndex2)] = first;
}

// ANewIndex is the position the item has afterwards, not a gap in the old list: Move(0, 2) on A B
// C D removes A and inserts it at 2 of B C D, giving B C A D.
void TList::Move(int ACurIndex, int ANewIndex) {
  if (ACurIndex == ANewIndex) {
    // Called only for its index check, so that a bad index raises even when nothing has to move.
    Get(ACurIndex);
    return;
  }
  CheckListIndex(ANewIndex, Count());
  void* item = Get(ACurIndex);
  FItems.erase(FItems.begin() + ACurIndex);
  FItems.insert(FItems.begin() + ANewIndex, item);
}

// The comparisons finish before FItems is touched, so an exception from ACompare leaves the list
// in its old order.
void TList::Sort(const std::function<int(void*, void*)>& ACompare) {
  const std::vector<int> order = StableOrder(Count(), [&](int a, int b) {
    return ACompare(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]) < 0;
  });
  std::vector<void*> sorted;
  sorted.reserve(order.size());
  for (int i : order) sorted.push_back(FItems[static_cast<size_t>(i)]);
  FItems.swap(sorted);
}

// ---- TStrings ----

void TStrings::Put(int AIndex, const String& AValue) {
  WithUpdate(this, [&] {
    TObject* object = GetObject(AIndex);
    Delete(AIndex);
    InsertObject(AIndex, AValue, object);
  });
}

// By default a list stores no objects: reading gives null and writing is ignored. A descendant
// that keeps objects overrides both.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const String& AValue) {
  const int index = Count();
  Insert(index, AValue);
  return index;
}

// Uses the index Add returns rather than Count() - 1, because a descendant may place the string
// elsewhere than at the end.
int TStrings::AddObject(const String& AValue, TObject* AObject) {
  const int index = Add(AValue);
  PutObject(index, AObject);
  return index;
}

void TStrings::InsertObject(int AIndex, const String& AValue, TObject* AObject) {
  Insert(AIndex, AValue);
  PutObject(AIndex, AObject);
}

void TStrings::Exchange(int AIndex1, int AIndex2) {
  WithUpdate(this, [&] {
    const String text = Get(AIndex1);
    TObject* object = GetObject(AIndex1);
    Put(AIndex1, Get(AIndex2));
    PutObject(AIndex1, GetObject(AIndex2));
    Put(AIndex2, text);
    PutObject(AIndex2, object);
  });
}

void TStrings::Move(int ACurIndex, int ANewIndex) {
  if (ACurIndex == ANewIndex) return;
  // Both indexes are checked before the entry leaves, so a bad target loses nothing.
  if (ANewIndex < 0 || ANewIndex >= Count()) Error(SListIndexError, ANewIndex);
  WithUpdate(this, [&] {
    const String text = Get(ACurIndex);
    TObject* object = GetObject(ACurIndex);
    // Detach the object first so that a list owning its objects does not free it.
    PutObject(ACurIndex, nullptr);
    Delete(ACurIndex);
    InsertObject(ANewIndex, text, object);
  });
}

int TStrings::IndexOf(const String& AValue) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Get(i), AValue) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

int TStrings::IndexOfName(const String& AName) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    const String line = Get(i);
    const size_t eq = line.find('=');
    // Only the first '=' separates name from value, and lines without one never match. In "a=b=c"
    // the name is "a" and the value "b=c".
    if (eq != String::npos && CompareStrings(line.substr(0, eq), AName) == 0) return i;
  }
  return -1;
}

String TStrings::Names(int AIndex) const {
  const String line = Get(AIndex);
  const size_t eq = line.find('=');
  return eq == String::npos ? String() : line.substr(0, eq);
}

String TStrings::Values(const String& AName) const {
  const int i = IndexOfName(AName);
  if (i < 0) return String();
  const String line = Get(i);
  // The find cannot fail here, since IndexOfName returns only lines that contain '='.
  return line.substr(line.find('=') + 1);
}

// An empty value means removal: an existing entry is deleted, and a missing one is not added.
void TStrings::SetValues(const String& AName, const String& AValue) {
  const int i = IndexOfName(AName);
  if (AValue.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(AName + "=" + AValue);
  } else {
    Put(i, AName + "=" + AValue);
  }
}

void TStrings::AddStrings(TStrings* AStrings) {
  WithUpdate(this, [&] {
    // The count is read once before the loop, so adding a list to itself ends instead of chasing
    // its own growth.
    for (int i = 0, n = AStrings->Count(); i < n; ++i)
      AddObject(AStrings->Get(i), AStrings->GetObject(i));
  });
}

String TStrings::Text() const {
  String out;
  for (int i = 0, n = Count(); i < n; ++i) {
    out += Get(i);
    out += "\r\n";
  }
  return out;
}

// Breaks end lines rather than separate them: "a\r\n" gives one line, while "a\n\nb" gives "a", an
// empty line and "b".
void TStrings::SetText(const String& AValue) {
  WithUpdate(this, [&] {
    Clear();
    size_t start = 0;
    while (start < AValue.size()) {
      const size_t end = AValue.find_first_of("\r\n", start);
      if (end == String::npos) {
        Add(AValue.substr(start));
        break;
      }
      Add(AValue.substr(start, end - start));
      start = end + 1;
      // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
      // an empty line.
      if (AValue[end] == '\r' && start < AValue.size() && AValue[start] == '\n') ++start;
    }
  });
}

String TStrings::CommaText() const {
  const int n = Count();
  // Without this case a single empty line would give the same empty result as a list with no
  // lines.
  if (n == 1 && Get(0).empty()) return "\"\"";
  String out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    const String item = Get(i);
    const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
      // The cast keeps bytes from 0x80 up from being negative where char is signed; they would
      // otherwise pass as control characters and force quotes.
      return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
    });
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

// Blanks around a comma belong to the separator, and blanks alone also separate: `a, b c` gives
// three items. Blanks survive inside quotes, which is why CommaText quotes items that hold them.
void TStrings::SetCommaText(const String& AValue) {
  auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
  WithUpdate(this, [&] {
    Clear();
    size_t p = 0;
    const size_t n = AValue.size();
    while (p < n && blank(AValue[p])) ++p;
    while (p < n) {
      String item;
      if (AValue[p] == '"') {
        // Quoted item: doubled quotes stand for one; an unclosed quote runs to the end.
        ++p;
        while (p < n) {
          if (AValue[p] == '"') {
            if (p + 1 < n && AValue[p + 1] == '"') {
              item += '"';
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item += AValue[p++];
        }
      } else {
        while (p < n && AValue[p] != ',' && !blank(AValue[p])) item += AValue[p++];
      }
      Add(item);
      while (p < n && blank(AValue[p])) ++p;
      if (p < n && AValue[p] == ',') {
        ++p;
        // A comma at the very end stands before one more, empty item, so "a," gives "a" and "".
        // The loop would stop without adding it.
        if (p == n) Add(String());
        while (p < n && blank(AValue[p])) ++p;
      }
    }
  });
}

void TStrings::BeginUpdate() {
  // Called before the count rises, and in EndUpdate after it falls, so SetUpdateState sees a count
  // of 0 both times. TStringList relies on this: its Changing and Changed fire only at 0.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

// Compares the text exactly, not through CompareStrings, and leaves attached objects out. A null
// list is unequal.
bool TStrings::Equals(TStrings* AStrings) const {
  const int n = Count();
  if (!AStrings || AStrings->Count() != n) return false;
  for (int i = 0; i < n; ++i)
    if (Get(i) != AStrings->Get(i)) return false;
  return true;
}

void TStrings::Assign(TPersistent* ASource) {
  if (auto* source = As<TStrings>(ASource)) {
    // Assigning a list to itself must stop here, because the Clear below would empty the source
    // before it is copied.
    if (source == this) return;
    WithUpdate(this, [&] {
      Clear();
      AddStrings(source);
    });
    return;
  }
  TPersistent::Assign(ASource);
}

void TStrings::LoadFromStream(TStream* AStream) {
  // A position beyond the end gives a negative remainder, which is taken as zero. The text is read
  // in full before SetText clears the old lines.
  const int64_t remaining = AStream->Size() - AStream->Position();
  String text(static_cast<size_t>(std::max<int64_t>(remaining, 0)), '\0');
  AStream->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  SetText(text);
}

void TStrings::SaveToStream(TStream* AStream) const { AStream->WriteString(Text()); }

void TStrings::LoadFromFile(const String& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::SaveToFile(const String& AFileName) const {
  // Written beside the target and renamed into place: a failed save keeps the old file.
  TSafeFileStream stream(AFileName);
  SaveToStream(&stream);
  // Reached only when the whole text was written; an exception in SaveToStream skips it, and the
  // target is not replaced.
  stream.Commit();
}

int TStrings::CompareStrings(const String& S1, const String& S2) const {
  return AnsiCompareText(S1, S2);
}

void TStrings::Error(const char* AMsg, int AData) const {
  throw EStringListError(Format(AMsg, {AData}));
}

// TStrings::DefineProperties (the Strings property of form files) is in StringsStreaming.cpp.

// ---- TStringList ----

TStringList::~TStringList() {
  // The handlers are dropped before the objects are freed, so a destructor that touches this list
  // cannot call out to them while it is going away.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects) FList.for_each([](Item& AItem) { delete AItem.FObject; });
}

void TStringList::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) Error(SListIndexError, AIndex);
}

String TStringList::Get(int AIndex) const {
  CheckIndex(AIndex);
  return FList[static_cast<size_t>(AIndex)].FString;
}

void TStringList::Put(int AIndex, const String& AValue) {
  if (FSorted) Error(SSortedListError, 0);
  CheckIndex(AIndex);
  Changing();
  FList[static_cast<size_t>(AIndex)].FString = AValue;
  Changed();
}

TObject* TStringList::GetObject(int AIndex) const {
  CheckIndex(AIndex);
  return FList[static_cast<size_t>(AIndex)].FObject;
}

void TStringList::PutObject(int AIndex, TObject* AObject) {
  CheckIndex(AIndex);
  Changing();
  FList[static_cast<size_t>(AIndex)].FObject = AObject;
  Changed();
}

int TStringList::Add(const String& AValue) { return AddObject(AValue, nullptr); }

// Text and object go in together. On a sorted list Find sets the index; otherwise it stays at
// Count and the entry is appended. When dupIgnore meets an equal string, the existing entry's
// index is returned, that entry keeps its own object, and AObject is not stored.
int TStringList::AddObject(const String& AValue, TObject* AObject) {
  int index = Count();
  if (FSorted && Find(AValue, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) Error(SDuplicateString, 0);
  }
  InsertItem(index, AValue, AObject);
  return index;
}

void TStringList::Insert(int AIndex, const String& AValue) {
  InsertObject(AIndex, AValue, nullptr);
}

void TStringList::InsertObject(int AIndex, const String& AValue, TObject* AObject) {
  if (FSorted) Error(SSortedListError, 0);
  if (AIndex < 0 || AIndex > Count()) Error(SListIndexError, AIndex);
  InsertItem(AIndex, AValue, AObject);
}

// Does no checks of its own: callers pass an index from 0 to Count and, on a sorted list, one that
// Find returned.
void TStringList::InsertItem(int AIndex, const String& AValue, TObject* AObject) {
  Changing();
  FList.insert(static_cast<size_t>(AIndex), Item{AValue, AObject});
  Changed();
}

void TStringList::Delete(int AIndex) {
  CheckIndex(AIndex);
  Changing();
  TObject* object = FList.take(static_cast<size_t>(AIndex)).FObject;
  // Freed after it left the list, so its destructor sees a consistent list.
  if (FOwnsObjects) delete object;
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no events.
  if (FList.empty()) return;
  Changing();
  detail::TBlockSeq<Item> old;
  // The entries move to a local sequence first, so destructors of owned objects see a list that is
  // already empty.
  old.swap(FList);
  if (FOwnsObjects) old.for_each([](Item& AItem) { delete AItem.FObject; });
  Changed();
}

int TStringList::IndexOf(const String& AValue) const {
  if (!FSorted) return TStrings::IndexOf(AValue);
  int index = 0;
  return Find(AValue, index) ? index : -1;
}

// On a match, dupAccept keeps searching to the left, while other modes stop. For "b" in a b b b c
// the first probe is index 2: dupAccept goes on and returns 1, the others return 2. Without a
// match, lo ends at the insertion point.
bool TStringList::Find(const String& AValue, int& AIndex) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  detail::TBlockSeq<Item>::TReader items(FList);
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int cmp = CompareStrings(AValue, items[static_cast<size_t>(mid)].FString);
    if (cmp > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (cmp == 0) {
        found = true;
        if (FDuplicates != dupAccept) lo = mid;  // ends the loop at this entry
      }
    }
  }
  AIndex = lo;
  return found;
}

void TStringList::InsertInOrder(std::vector<String>&& AValues) {
  if (AValues.empty()) return;
  if (FSorted) Error(SSortedListError, 0);
  const size_t n = FList.size(), m = AValues.size();
  // Becomes the number of halvings a search needs, at least 1: for n = 1000 it is 10. Up to 99
  // values are then inserted singly, and 100 or more are merged.
  size_t log = 1;
  while ((size_t{1} << log) < n) ++log;
  Changing();
  if (m * log < n) {
    for (String& value : AValues) {
      int index = 0;
      Find(value, index);
      FList.insert(static_cast<size_t>(index), Item{std::move(value), nullptr});
    }
  } else {
    const auto less = [this](const String& A, const String& B) { return CompareStrings(A, B) < 0; };
    // Values that come in order (a caller may have sorted them more cheaply) cost one pass.
    if (!std::is_sorted(AValues.begin(), AValues.end(), less))
      std::stable_sort(AValues.begin(), AValues.end(), less);
    std::vector<Item> merged;
    merged.reserve(n + m);  // before the list is taken apart: nothing below allocates
    std::vector<Item> old = FList.release();
    size_t i = 0;
    for (String& value : AValues) {
      // Only strictly smaller old entries go first, so a new value lands before the old entries
      // equal to it.
      while (i < old.size() && CompareStrings(old[i].FString, value) < 0)
        merged.push_back(std::move(old[i++]));
      merged.push_back(Item{std::move(value), nullptr});
    }
    for (; i < old.size(); ++i) merged.push_back(std::move(old[i]));
    FList.assign(std::move(merged));
  }
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStrings* AList, int A, int B) {
    auto* self = static_cast<TStringList*>(AList);
    return self->CompareStrings(self->FList[static_cast<size_t>(A)].FString,
                                self->FList[static_cast<size_t>(B)].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& ACompare) {
  if (FSorted || Count() < 2) return;
  Changing();
  // FList stays whole while the order is computed, because ACompare receives indexes into it and
  // may read the entries. Only then are the items taken out and rearranged.
  const std::vector<int> order =
      StableOrder(Count(), [&](int a, int b) { return ACompare(this, a, b) < 0; });
  std::vector<Item> items = FList.release();
  std::vector<Item> sorted;
  sorted.reserve(order.size());
  for (int i : order) sorted.push_back(std::move(items[static_cast<size_t>(i)]));
  FList.assign(std::move(sorted));
  Changed();
}

void TStringList::SetSorted(bool AValue) {
  if (AValue == FSorted) return;
  // Must run before the flag is set, since sorting does nothing on a list marked as sorted. Equal
  // strings already present stay, whatever Duplicates says.
  if (AValue) Sort();
  FSorted = AValue;
}

void TStringList::SetCaseSensitive(bool AValue) {
  if (AValue == FCaseSensitive) return;
  FCaseSensitive = AValue;
  if (FSorted) {
    // The old order may be wrong under the new comparison, and Find depends on it. The flag is
    // lowered for the moment so that Sort does its work.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

int TStringList::CompareStrings(const String& S1, const String& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

void TStringList::SetUpdateState(bool AUpdating) {
  if (AUpdating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

}  // namespace vcl
