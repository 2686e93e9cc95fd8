// TList of pointers, TStrings and TStringList.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/classes/BlockSeq.h"
#include "platform/classes/Persistent.h"

namespace vcl {

using TNotifyEvent = std::function<void(TObject* Sender)>;

/// List of untyped pointers. Index errors raise EListError "List index out of bounds (%d)".
class TList : public TObject {
  VCL_CLASS(TList, TObject)

 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void* Get(int AIndex) const;
  void Put(int AIndex, void* AItem);
  void* operator[](int AIndex) const { return Get(AIndex); }
  int Add(void* AItem);
  void Insert(int AIndex, void* AItem);
  void Delete(int AIndex);
  int Remove(void* AItem);
  int IndexOf(void* AItem) const;
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  /// Empties the list; virtual, so that a descendant that owns its items frees them also when
  /// it is cleared through a TList pointer.
  virtual void Clear() { FItems.clear(); }
  void Exchange(int AIndex1, int AIndex2);
  void Move(int ACurIndex, int ANewIndex);
  /// Stable sort by ACompare (negative, zero or positive).
  void Sort(const std::function<int(void*, void*)>& ACompare);

 private:
  std::vector<void*> FItems;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };
using enum TDuplicates;

class TStrings;
using TStringListSortCompare = std::function<int(TStrings* AList, int AIndex1, int AIndex2)>;

/// Abstract list of strings with attached objects. Text joins lines with CR LF; setting Text
/// splits at CR LF, LF or CR.
class TStrings : public TPersistent {
  VCL_CLASS(TStrings, TPersistent)

 public:
  virtual int Count() const = 0;
  int GetCount() const { return Count(); }
  virtual String Get(int AIndex) const = 0;
  virtual void Put(int AIndex, const String& AValue);
  String operator[](int AIndex) const { return Get(AIndex); }
  String Strings(int AIndex) const { return Get(AIndex); }
  virtual TObject* GetObject(int AIndex) const;
  virtual void PutObject(int AIndex, TObject* AObject);
  TObject* Objects(int AIndex) const { return GetObject(AIndex); }
  virtual int Add(const String& AValue);
  virtual int AddObject(const String& AValue, TObject* AObject);
  virtual void Insert(int AIndex, const String& AValue) = 0;
  virtual void InsertObject(int AIndex, const String& AValue, TObject* AObject);
  virtual void Delete(int AIndex) = 0;
  virtual void Clear() = 0;
  void Exchange(int AIndex1, int AIndex2);
  void Move(int ACurIndex, int ANewIndex);
  virtual int IndexOf(const String& AValue) const;
  int IndexOfObject(TObject* AObject) const;
  int IndexOfName(const String& AName) const;
  /// Name=Value helpers.
  String Names(int AIndex) const;
  String Values(const String& AName) const;
  void SetValues(const String& AName, const String& AValue);
  void AddStrings(TStrings* AStrings);
  /// Every line followed by CR LF.
  virtual String Text() const;
  /// Replaces the lines by AValue split at CR LF, LF or CR; a last line without a break counts.
  virtual void SetText(const String& AValue);
  String GetText() const { return Text(); }
  /// Lines joined by ',', each quoted with '"' (inner quotes doubled) when it holds a blank,
  /// a control character, ',' or '"'; a single empty line is written `""`.
  String CommaText() const;
  /// Replaces the lines by the items of AValue: split at ',' and at blanks outside quotes.
  void SetCommaText(const String& AValue);
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  /// Same count and the same lines, compared case-sensitively.
  bool Equals(TStrings* AStrings) const;
  /// Copies the lines and objects of another TStrings; anything else is the assignment error.
  void Assign(TPersistent* ASource) override;
  /// Replaces the lines by the text from the stream's position to its end.
  void LoadFromStream(class TStream* AStream);
  /// Writes Text() at the stream's position.
  void SaveToStream(class TStream* AStream) const;
  void LoadFromFile(const String& AFileName);
  /// Saves through a TSafeFileStream: a failed save leaves the old file as it was.
  void SaveToFile(const String& AFileName) const;

 protected:
  /// Called when the update count goes from 0 to 1 (true) and back to 0 (false).
  virtual void SetUpdateState(bool /*AUpdating*/) {}
  /// Compares two strings as this list does (case-insensitive by default, as AnsiCompareText).
  virtual int CompareStrings(const String& S1, const String& S2) const;
  /// Raises EStringListError with Format(AMsg, {AData}).
  [[noreturn]] void Error(const char* AMsg, int AData) const;
  void DefineProperties(TFiler* AFiler) override;

 private:
  int FUpdateCount = 0;
};

/// Concrete string list. CaseSensitive is off by default (AnsiCompareText; on: AnsiCompareStr);
/// Sorted keeps the list in order and honours Duplicates (dupIgnore drops the new string,
/// dupError raises "Duplicates not allowed", dupAccept inserts before the equal entries);
/// Insert, InsertObject and Put on a sorted list raise "Operation not allowed on sorted list".
/// Index errors raise EStringListError "List index out of bounds (%d)". OnChanging/OnChange
/// fire around each change, or once around a BeginUpdate/EndUpdate bracket. Adding to a sorted
/// list, and inserting or deleting at any index, costs the same whatever the position (the
/// strings are kept in blocks, see BlockSeq.h); reading by index is a short binary search.
class TStringList : public TStrings {
  VCL_CLASS(TStringList, TStrings)

 public:
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FList.size()); }
  String Get(int AIndex) const override;
  void Put(int AIndex, const String& AValue) override;
  TObject* GetObject(int AIndex) const override;
  void PutObject(int AIndex, TObject* AObject) override;
  int Add(const String& AValue) override;
  int AddObject(const String& AValue, TObject* AObject) override;
  void Insert(int AIndex, const String& AValue) override;
  void InsertObject(int AIndex, const String& AValue, TObject* AObject) override;
  void Delete(int AIndex) override;
  void Clear() override;
  int IndexOf(const String& AValue) const override;
  /// Binary search under CompareStrings, also on an unsorted list (where its answer is only
  /// as good as the order): returns whether an equal entry was met and sets AIndex to it, or
  /// to the insertion point (the first entry that compares greater, or Count). With dupAccept
  /// the search goes on to the first of equal entries; otherwise it stops at the first equal
  /// entry it meets.
  virtual bool Find(const String& AValue, int& AIndex) const;
  /// Find for a value held in any byte range (a name passed as a view).
  bool Find(std::string_view AValue, int& AIndex) const { return Find(String(AValue), AIndex); }
  bool Find(const char* AValue, int& AIndex) const { return Find(String(AValue), AIndex); }
  /// Sorts by CompareStrings; does nothing on a Sorted list (already in order).
  /// Inserts every value of AValues where Find places it (next to any entries equal to it),
  /// with one notification of change: for a list kept in order by Find and Insert. Few values
  /// are searched and inserted one by one; many are sorted once and merged with the list in
  /// one pass.
  void InsertInOrder(std::vector<String>&& AValues);
  virtual void Sort();
  /// Stable merge sort by ACompare; ACompare sees the list unchanged during the sort (indexes
  /// are those of the list before sorting) and may be inconsistent without harm. Does nothing
  /// on a Sorted list.
  virtual void CustomSort(const TStringListSortCompare& ACompare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool AValue);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue);
  /// When set, the list deletes the attached objects it holds when they are deleted, cleared
  /// or the list is destroyed (PutObject replaces without deleting, as the platform does).
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }
  TNotifyEvent OnChange, OnChanging;

 protected:
  int CompareStrings(const String& S1, const String& S2) const override;
  void SetUpdateState(bool AUpdating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct Item {
    String FString;
    TObject* FObject = nullptr;
  };
  void CheckIndex(int AIndex) const;
  void InsertItem(int AIndex, const String& AValue, TObject* AObject);
  detail::TBlockSeq<Item> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupIgnore;
};

}  // namespace vcl
