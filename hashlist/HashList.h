// TLumoHashList: a string-keyed table of untyped pointers whose buckets are binary search trees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/SysUtils.h"

namespace lumo {

/// Hash of a key; must return a value >= 0. Takes a view so that lookups can hash any byte
/// range without building a string (a `const vcl::String&` converts implicitly).
using THashFunc = int (*)(std::string_view AKey);
/// Three-way comparison: negative when S1 sorts before S2, 0 when equal, positive when after.
/// Defines both equality of keys and the order inside a bucket tree.
using TCompareFunc = int (*)(std::string_view S1, std::string_view S2);
/// Visitor of `Iterate`: AStr is the node's key, APtr the node's stored pointer itself (the
/// visitor may replace it). Returning false stops the walk.
using TIterateFunc = bool (*)(void* AUserData, const vcl::String& AStr, void*& APtr);
/// Visitor of `IterateMethod`, the bound-member form of TIterateFunc. A std::function, as the
/// platform's events are: a lambda that captures `this` (or a pointer or two) stays in the
/// function's small buffer, so binding allocates nothing, and the walk takes it by reference.
using TIterateMethod = std::function<bool(void* AUserData, const vcl::String& AStr, void*& APtr)>;

struct THashNode;
using PHashNode = THashNode*;
/// A link: the bucket slot or the Left/Right field that holds a node (or null).
using PPHashNode = PHashNode*;

/// Visitor of `NodeIterate`: receives the link that holds each node; cannot stop the walk.
using TNodeIterateFunc = void (*)(void* AUserData, PPHashNode ALink);

/// A node's own copy of its key: a byte count and the bytes, 16 bytes in the node. The bytes
/// live in a heap block of the key's own (Assign), or in storage that a descendant table hands
/// out together with the node and keeps alive and unchanged as long as the node (Attach), so
/// that such a table can place the bytes next to the node instead of in a block of their own.
class THashKey {
 public:
  THashKey() noexcept = default;
  ~THashKey() { Release(); }
  THashKey(const THashKey&) = delete;
  THashKey& operator=(const THashKey&) = delete;

  const char* data() const noexcept { return FData; }
  std::size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  std::string_view View() const noexcept { return {FData, FSize}; }
  operator std::string_view() const noexcept { return View(); }

  /// Replaces the bytes by a heap copy of AKey. A key of 4 GiB or more raises EHashList.
  void Assign(std::string_view AKey);
  /// Refers to ABytes[0 .. ACount) without copying; the caller keeps them alive and unchanged
  /// as long as this key refers to them. ACount must be below 4 GiB.
  void Attach(const char* ABytes, std::size_t ACount) noexcept;

 private:
  void Release() noexcept;

  const char* FData = "";
  uint32_t FSize = 0;
  /// Whether FData is a heap block of this key's (released with it).
  bool FOwned = false;
};

/// One entry of a bucket tree. A descendant table may allocate a struct derived from this
/// one (extra fields after the four below) in its AllocNode and release it in its FreeNode.
struct THashNode {
  /// The key as it was added (the node's own copy).
  THashKey Key;
  /// The stored value; never owned by the table.
  void* Data = nullptr;
  /// Subtree of keys that compare less than Key.
  PHashNode Left = nullptr;
  /// Subtree of keys that compare greater than Key.
  PHashNode Right = nullptr;
};

/// The bucket array: one root link per bucket, null for an empty bucket.
using THashArray = std::vector<PHashNode>;
using PHashArray = THashArray*;

/// Exception of the hash table (duplicate key, removal of an absent key, bad bucket count).
class EHashList : public vcl::Exception {
 public:
  using Exception::Exception;
};

namespace detail {
/// The key with its control characters written visibly (\t, \r, \n, \xNN), for messages.
std::string VisibleKey(std::string_view AKey);
/// "Duplicate hash list entry: <AKey shown visibly>": how the dictionaries' table and the
/// compiled writer refuse a second record of a composed key.
vcl::String DuplicateKeyMessage(std::string_view AKey);
}  // namespace detail

/// Positional shift-and-multiply hash (bytes shifted by position mod 32, times position).
int LumoHash(std::string_view S);
/// Rotate-and-mix hash; the default hash of the table.
int StrHash(std::string_view S);
/// StrHash of S with the ASCII letters A-Z lower-cased (as the platform's LowerCase does);
/// pairs with TextCompare. Folds while hashing, so it allocates nothing.
int TextHash(std::string_view S);
/// Case-sensitive ordinal comparison (the platform's CompareStr); the default compare.
int StrCompare(std::string_view S1, std::string_view S2);
/// Ordinal comparison after folding ASCII a-z to A-Z (the platform's CompareText).
int TextCompare(std::string_view S1, std::string_view S2);

/// Iterate visitor that deletes the vcl::TObject APtr refers to (nothing when null), sets APtr
/// to null and goes on.
bool Iterate_FreeObjects(void* AUserData, const vcl::String& AStr, void*& APtr);
/// Iterate visitor that releases the plain memory block APtr refers to with `free()` (nothing
/// when null), sets APtr to null and goes on. Blocks stored for it must come from `malloc`,
/// `calloc` or `realloc`.
bool Iterate_Dispose(void* AUserData, const vcl::String& AStr, void*& APtr);
/// Same as Iterate_Dispose.
bool Iterate_FreeMem(void* AUserData, const vcl::String& AStr, void*& APtr);

/// Table that maps byte-string keys to untyped pointers. A fixed array of buckets is chosen at
/// construction; each bucket is an unbalanced binary search tree ordered by the compare
/// function. The table never resizes or rebalances itself and never owns the stored pointers.
/// Optionally it also records every added key, in insertion order, in a string list.
///
/// Lookups (Find, GetData, Has) allocate nothing. Walks and clearing are iterative, so a
/// bucket degraded to a long list (keys added in sorted order) cannot overflow the stack.
/// With recording on, removing a key deletes the first record-list entry of exactly its bytes
/// at a constant cost.
class TLumoHashList : public vcl::TObject {
  VCL_CLASS(TLumoHashList, vcl::TObject)

 public:
  /// Creates a table of ASize buckets (>= 0; a negative size raises EHashList). Null functions
  /// select StrCompare and StrHash. Recording starts off.
  explicit TLumoHashList(int ASize, TCompareFunc ACompareFunc = nullptr,
                         THashFunc AHashFunc = nullptr);
  /// Clears the table and releases the bucket array and the record list. Stored pointers are
  /// not touched.
  ~TLumoHashList() override;

  /// Number of buckets.
  int HashSize() const { return static_cast<int>(FHashArray.size()); }
  /// Changes the number of buckets (>= 0, else EHashList "Invalid hash list size: %d"). A table
  /// that still holds nodes is cleared first (nodes released, stored pointers untouched, record
  /// list emptied when recording); there is no rehashing.
  void SetHashSize(int ASize);
  /// The bucket array, for callers that walk the trees themselves.
  const THashArray& HashArray() const { return FHashArray; }
  THashFunc HashFunc() const { return FHashFunc; }
  TCompareFunc CompareFunc() const { return FCompareFunc; }

  /// Adds a new key. Raises EHashList "Duplicate hash list entry: %s" when it is present
  /// (table unchanged), or "Hash list has no buckets: %s" on a table of 0 buckets.
  void Add(std::string_view AKey, void* AData);
  /// Stores AData under the key, adding the key when absent.
  void SetData(std::string_view AKey, void* AData);
  /// The stored pointer, or null when the key is absent.
  void* GetData(std::string_view AKey) const;
  bool Has(std::string_view AKey) const;
  /// True and the stored pointer when present; false and AData untouched when absent.
  bool Find(std::string_view AKey, void*& AData) const;
  /// Removes the key and returns its stored pointer. Raises EHashList "Tried to remove
  /// invalid node: %s" when it is absent (table unchanged).
  void* Remove(std::string_view AKey);
  /// Removes every node whose stored pointer is AData (compared as addresses).
  void RemoveData(void* AData);
  /// Key of the first node, in iteration order, that stores AData; false and AKey untouched
  /// when there is none.
  bool FindData(void* AData, vcl::String& AKey) const;
  /// Visits the nodes in iteration order (buckets ascending, each tree in pre-order: node,
  /// left subtree, right subtree) until a visitor call returns false. A visitor may replace
  /// the stored pointer but must not add or remove keys. A visitor's exception propagates;
  /// the table is unchanged by it.
  void Iterate(void* AUserData, TIterateFunc AIterateFunc);
  /// Same as Iterate with a bound visitor.
  void IterateMethod(void* AUserData, const TIterateMethod& AIterateMethod);
  /// Removes all nodes; stored pointers are not touched. Empties the record list when
  /// recording.
  void Clear();

  /// Switches recording on or off; nothing else (no back-filling, no clearing).
  void SetRecordItems(bool AValue) { FRecordItems = AValue; }
  bool RecordItems() const { return FRecordItems; }
  /// When recording: the stored pointer of the key at position AIndex of the record list (null
  /// when that key is no longer in the table; an index out of range raises the string list's
  /// index error). When not recording: null.
  void* GetItems(int AIndex) const;
  /// When recording: the recorded keys in record order, each followed by CR LF. Otherwise "".
  vcl::String GetText() const;
  /// Sorts the record list once, ascending under AnsiCompareText; false when the sort raised
  /// (the exception is swallowed). Later additions are appended unsorted.
  bool ItemsSort();
  int Count() const { return FCount; }

 protected:
  /// Allocates one node with an empty Key and null Left/Right; the caller sets Key and Data.
  /// The base destructor releases the remaining nodes through the base FreeNode, so a
  /// descendant that overrides the pair calls Clear in its own destructor.
  virtual PHashNode AllocNode();
  /// Releases a node and its Key, never its Data.
  virtual void FreeNode(PHashNode ANode);
  /// Gives a node fresh from AllocNode its copy of AKey. The default makes a heap copy
  /// (Key.Assign); a table that pools its nodes may place the bytes in its pool and Attach
  /// them. Raising leaves the node to FreeNode and the table unchanged.
  virtual void AssignKey(PHashNode ANode, std::string_view AKey) { ANode->Key.Assign(AKey); }

  /// The link that holds the key's node, or the null link where it would be inserted; null
  /// itself (no link) on a table of 0 buckets.
  PPHashNode FindNode(std::string_view AKey);
  /// FindNode in bucket ABucket (< HashSize()), for a descendant that has computed the bucket
  /// of AKey itself (BucketOf gives the right one): saves hashing the key a second time.
  PPHashNode FindNodeInBucket(std::size_t ABucket, std::string_view AKey);
  /// Allocates a node for a key known to be absent, gives it the key (AssignKey), records the
  /// key when recording, and places the node in ALink, the null link FindNode returned for the
  /// key. Raising leaves the table unchanged.
  PHashNode InsertNode(PPHashNode ALink, std::string_view AKey, void* AData);
  /// Pre-order walk of one subtree; false when a visitor stopped it. A null node gives true.
  bool IterateNode(PHashNode ANode, void* AUserData, TIterateFunc AIterateFunc);
  bool IterateMethodNode(PHashNode ANode, void* AUserData, const TIterateMethod& AIterateMethod);
  /// Pre-order walk of the subtree held in ALink passing each node's link; no early stop.
  /// The visitor must not change the tree.
  void NodeIterate(PPHashNode ALink, void* AUserData, TNodeIterateFunc AIterateFunc);
  /// Unlinks and frees the node held in ALink. The table's delete toggle alternates between
  /// replacing an inner node by its in-order successor and by its predecessor.
  void DeleteNode(PPHashNode ALink);
  /// Frees the whole subtree held in ALink post-order (left subtree, right subtree, then the
  /// node) and sets the link to null. Count and the record list are not touched.
  void DeleteNodes(PPHashNode ALink);

  /// Gives the table ASize (>= 1, else EHashList "Invalid hash list size: %d") buckets and
  /// relinks every node into the bucket its hash selects there. Nodes, keys, stored pointers,
  /// Count and the record list stay as they are; only the trees' shapes change. For a
  /// descendant that sizes its table as it fills.
  void Rehash(int ASize);

  /// Bucket index of a key.
  std::size_t BucketOf(std::string_view AKey) const {
    // Unsigned so that a faulty hash function returning a negative value still selects a
    // bucket inside the array; for values >= 0 this is the signed remainder.
    return static_cast<uint32_t>(FHashFunc(AKey)) % static_cast<uint32_t>(FHashArray.size());
  }

 private:
  class TRecordList;
  PHashNode LookupNode(std::string_view AKey) const;
  /// Frees the subtree held in ALink post-order, with APending as the walk's stack.
  void DeleteSubtree(PPHashNode ALink, std::vector<PHashNode>& APending);

  THashFunc FHashFunc;
  TCompareFunc FCompareFunc;
  int FCount = 0;
  THashArray FHashArray;
  bool FDeleteToggle = false;
  bool FRecordItems = false;
  /// The record list: keys in insertion order. Removing the first entry of a key costs the
  /// same however long the list is.
  std::unique_ptr<TRecordList> FItems;
};

}  // namespace lumo
