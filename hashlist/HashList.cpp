// TLumoHashList: buckets of unbalanced binary search trees, the hash and compare functions and
// the ready-made iteration visitors.
#include "hashlist/HashList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <unordered_map>

namespace lumo {

VCL_DEFINE_CLASS(TLumoHashList)

// ---- THashKey ----

void THashKey::Assign(std::string_view AKey) {
  if (AKey.size() > std::numeric_limits<uint32_t>::max()) throw EHashList("Hash list key too long");
  char* bytes = nullptr;
  if (!AKey.empty()) {
    bytes = new char[AKey.size()];
    std::memcpy(bytes, AKey.data(), AKey.size());
  }
  Release();
  if (bytes) {
    FData = bytes;
    FOwned = true;
  }
  FSize = static_cast<uint32_t>(AKey.size());
}

void THashKey::Attach(const char* ABytes, std::size_t ACount) noexcept {
  Release();
  FData = ACount ? ABytes : "";
  FSize = static_cast<uint32_t>(ACount);
}

void THashKey::Release() noexcept {
  if (FOwned) delete[] FData;
  FData = "";
  FSize = 0;
  FOwned = false;
}

// ---- Hash and compare functions ----

int LumoHash(std::string_view S) {
  uint32_t sum = 0;
  uint32_t pos = 0;
  for (unsigned char b : S) {
    ++pos;
    // The shift count wraps at 32 while the multiplier does not.
    sum += (static_cast<uint32_t>(b) << (pos % 32)) * pos;
  }
  return static_cast<int>(sum & 0x7FFFFFFFu);
}

namespace {

inline uint32_t StrHashStep(uint32_t h, unsigned char c) { return (h << 26) + (h >> 6) + (c ^ h); }

}  // namespace

int StrHash(std::string_view S) {
  uint32_t h = 0;
  for (unsigned char c : S) h = StrHashStep(h, c);
  return static_cast<int>(h & 0x7FFFFFFFu);
}

int TextHash(std::string_view S) {
  uint32_t h = 0;
  for (unsigned char c : S) {
    // The fold of the platform's LowerCase: ASCII A-Z only.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    h = StrHashStep(h, c);
  }
  return static_cast<int>(h & 0x7FFFFFFFu);
}

int StrCompare(std::string_view S1, std::string_view S2) {
  // The order of the platform's CompareStr (unsigned bytes, then length) through memcmp, which
  // the byte loop of the general folding compare cannot match on long shared key prefixes.
  const int c = S1.compare(S2);
  return (c > 0) - (c < 0);
}

int TextCompare(std::string_view S1, std::string_view S2) { return vcl::CompareText(S1, S2); }

// ---- Ready-made visitors ----

bool Iterate_FreeObjects(void*, const vcl::String&, void*& APtr) {
  delete static_cast<vcl::TObject*>(APtr);
  APtr = nullptr;
  return true;
}

bool Iterate_Dispose(void*, const vcl::String&, void*& APtr) {
  std::free(APtr);
  APtr = nullptr;
  return true;
}

bool Iterate_FreeMem(void* AUserData, const vcl::String& AStr, void*& APtr) {
  return Iterate_Dispose(AUserData, AStr, APtr);
}

// ---- Pre-order walks ----

namespace {

/// Right subtrees still to visit. Shared by the buckets of one walk so that a walk over many
/// buckets allocates at most once.
using TPendingNodes = std::vector<PHashNode>;

/// Pre-order walk (node, left subtree, right subtree) without recursion, so that a bucket
/// degraded to a list of any length is safe. AVisit(node) returns false to stop.
template <class Visit>
bool WalkPreOrder(PHashNode ANode, TPendingNodes& APending, Visit&& AVisit) {
  const std::size_t base = APending.size();
  while (ANode) {
    if (!AVisit(ANode)) {
      APending.resize(base);
      return false;
    }
    if (ANode->Right) APending.push_back(ANode->Right);
    if (ANode->Left) {
      ANode = ANode->Left;
    } else if (APending.size() > base) {
      ANode = APending.back();
      APending.pop_back();
    } else {
      ANode = nullptr;
    }
  }
  return true;
}

/// The key of ANode as the string a visitor receives. One string per walk, refilled for each
/// node, so that a walk allocates only when a key is longer than every key before it.
const vcl::String& VisitorKey(vcl::String& AScratch, PHashNode ANode) {
  AScratch.assign(ANode->Key.data(), ANode->Key.size());
  return AScratch;
}

/// Pre-order walk over links: the visitor receives the link that holds each node.
template <class Visit>
void WalkLinksPreOrder(PPHashNode ALink, std::vector<PPHashNode>& APending, Visit&& AVisit) {
  const std::size_t base = APending.size();
  while (ALink && *ALink) {
    PHashNode node = *ALink;
    AVisit(ALink);
    if (node->Right) APending.push_back(&node->Right);
    if (node->Left) {
      ALink = &node->Left;
    } else if (APending.size() > base) {
      ALink = APending.back();
      APending.pop_back();
    } else {
      ALink = nullptr;
    }
  }
}

}  // namespace

// ---- The record list ----

/// Keys in insertion order, as a list of entries where a removed entry leaves a hole until the
/// list is compacted, and an index from each key to its entries (oldest first, chained through
/// the entries), so that removing the first entry of a key needs no search. Positional access
/// compacts first; so does a removal that leaves more holes than entries. The index views the
/// entries' own key bytes: entries live in a deque (appending moves none) and keep their bytes
/// until compaction, which rebuilds the index.
class TLumoHashList::TRecordList {
 public:
  int Count() const { return static_cast<int>(FEntries.size() - FHoles); }

  void Add(std::string_view AKey) {
    const auto slot = static_cast<uint32_t>(FEntries.size());
    FEntries.push_back({std::string(AKey), kNoSlot, true});
    if (!FIndexValid) return;
    try {
      auto [it, added] =
          FIndex.try_emplace(std::string_view(FEntries.back().Key), TChain{slot, slot});
      if (!added) {
        FEntries[it->second.Last].Next = slot;
        it->second.Last = slot;
      }
    } catch (...) {
      FEntries.pop_back();
      throw;
    }
  }

  /// Deletes the first entry holding exactly AKey; nothing when there is none.
  void RemoveFirst(std::string_view AKey) {
    if (!FIndexValid) Reindex();
    auto it = FIndex.find(AKey);
    if (it == FIndex.end()) return;
    TChain& chain = it->second;
    TEntry& entry = FEntries[chain.First];
    // The bytes stay: the index may still view them as the key of the later entries.
    entry.Live = false;
    ++FHoles;
    if (chain.First == chain.Last)
      FIndex.erase(it);
    else
      chain.First = entry.Next;
    if (FHoles > FEntries.size() / 2) Compact();
  }

  void Clear() {
    FEntries.clear();
    FIndex.clear();
    FHoles = 0;
    FIndexValid = true;
  }

  /// The key at AIndex; outside 0 .. Count-1 the string list's index error.
  const std::string& Get(int AIndex) {
    vcl::CheckListIndex<vcl::EStringListError>(AIndex, Count());
    if (FHoles > 0) Compact();
    return FEntries[static_cast<std::size_t>(AIndex)].Key;
  }

  /// Every key followed by CR LF.
  vcl::String Text() const {
    vcl::String text;
    for (const TEntry& entry : FEntries)
      if (entry.Live) {
        text += entry.Key;
        text += "\r\n";
      }
    return text;
  }

  /// Stable sort under AnsiCompareText.
  void Sort() {
    if (FHoles > 0) Compact();
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TEntry& A, const TEntry& B) {
      return vcl::AnsiCompareText(A.Key, B.Key) < 0;
    });
    FIndexValid = false;
    FIndex.clear();
  }

 private:
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  struct TEntry {
    std::string Key;
    /// The next entry of the same key, or kNoSlot.
    uint32_t Next;
    bool Live;
  };
  struct TChain {
    uint32_t First, Last;
  };

  void Compact() {
    std::erase_if(FEntries, [](const TEntry& AEntry) { return !AEntry.Live; });
    FHoles = 0;
    FIndexValid = false;
    FIndex.clear();
  }
  void Reindex() {
    FIndex.clear();
    for (auto slot = static_cast<uint32_t>(0); slot < FEntries.size(); ++slot) {
      TEntry& entry = FEntries[slot];
      entry.Next = kNoSlot;
      if (!entry.Live) continue;
      auto [it, added] = FIndex.try_emplace(std::string_view(entry.Key), TChain{slot, slot});
      if (!added) {
        FEntries[it->second.Last].Next = slot;
        it->second.Last = slot;
      }
    }
    FIndexValid = true;
  }

  std::deque<TEntry> FEntries;
  std::size_t FHoles = 0;
  std::unordered_map<std::string_view, TChain> FIndex;
  /// False after compaction or sorting moved the entries; rebuilt at the next removal.
  bool FIndexValid = true;
};

// ---- TLumoHashList ----

TLumoHashList::TLumoHashList(int ASize, TCompareFunc ACompareFunc, THashFunc AHashFunc)
    : FHashFunc(AHashFunc ? AHashFunc : &StrHash),
      FCompareFunc(ACompareFunc ? ACompareFunc : &StrCompare),
      FItems(std::make_unique<TRecordList>()) {
  SetHashSize(ASize);
}

TLumoHashList::~TLumoHashList() { Clear(); }

void TLumoHashList::SetHashSize(int ASize) {
  if (ASize < 0) throw EHashList(vcl::Format("Invalid hash list size: %d", {ASize}));
  if (static_cast<std::size_t>(ASize) == FHashArray.size()) return;
  // Nodes live in the bucket their hash selects under the current size; without rehashing they
  // would be lost, so the table is emptied before it is resized.
  if (FCount > 0) Clear();
  THashArray buckets(static_cast<std::size_t>(ASize), nullptr);
  FHashArray.swap(buckets);
}

void TLumoHashList::Rehash(int ASize) {
  if (ASize < 1) throw EHashList(vcl::Format("Invalid hash list size: %d", {ASize}));
  std::vector<PHashNode> nodes;
  nodes.reserve(static_cast<std::size_t>(FCount));
  TPendingNodes pending;
  for (PHashNode root : FHashArray)
    WalkPreOrder(root, pending, [&](PHashNode n) {
      nodes.push_back(n);
      return true;
    });
  THashArray buckets(static_cast<std::size_t>(ASize), nullptr);
  FHashArray.swap(buckets);
  // A node is linked in only after its old subtrees were read (the walk is over), so clearing
  // its links here loses nothing.
  for (PHashNode n : nodes) {
    n->Left = n->Right = nullptr;
    *FindNodeInBucket(BucketOf(n->Key), n->Key) = n;
  }
}

PHashNode TLumoHashList::AllocNode() { return new THashNode; }

void TLumoHashList::FreeNode(PHashNode ANode) { delete ANode; }

PPHashNode TLumoHashList::FindNode(std::string_view AKey) {
  if (FHashArray.empty()) return nullptr;
  return FindNodeInBucket(BucketOf(AKey), AKey);
}

PPHashNode TLumoHashList::FindNodeInBucket(std::size_t ABucket, std::string_view AKey) {
  PPHashNode link = &FHashArray[ABucket];
  while (PHashNode node = *link) {
    const int c = FCompareFunc(AKey, node->Key.View());
    if (c < 0)
      link = &node->Left;
    else if (c > 0)
      link = &node->Right;
    else
      break;
  }
  return link;
}

PHashNode TLumoHashList::LookupNode(std::string_view AKey) const {
  if (FHashArray.empty()) return nullptr;
  PHashNode node = FHashArray[BucketOf(AKey)];
  while (node) {
    const int c = FCompareFunc(AKey, node->Key.View());
    if (c == 0) break;
    node = c < 0 ? node->Left : node->Right;
  }
  return node;
}

PHashNode TLumoHashList::InsertNode(PPHashNode ALink, std::string_view AKey, void* AData) {
  PHashNode node = AllocNode();
  // Everything that can throw happens before the node is linked, so a failure leaves the table
  // as it was.
  try {
    AssignKey(node, AKey);
    if (FRecordItems) FItems->Add(AKey);
  } catch (...) {
    FreeNode(node);
    throw;
  }
  node->Data = AData;
  *ALink = node;
  ++FCount;
  return node;
}

void TLumoHashList::Add(std::string_view AKey, void* AData) {
  PPHashNode link = FindNode(AKey);
  if (!link) throw EHashList(vcl::Format("Hash list has no buckets: %s", {AKey}));
  if (*link) throw EHashList(vcl::Format("Duplicate hash list entry: %s", {AKey}));
  InsertNode(link, AKey, AData);
}

void TLumoHashList::SetData(std::string_view AKey, void* AData) {
  PPHashNode link = FindNode(AKey);
  if (!link) throw EHashList(vcl::Format("Hash list has no buckets: %s", {AKey}));
  if (*link)
    (*link)->Data = AData;
  else
    InsertNode(link, AKey, AData);
}

void* TLumoHashList::GetData(std::string_view AKey) const {
  PHashNode node = LookupNode(AKey);
  return node ? node->Data : nullptr;
}

bool TLumoHashList::Has(std::string_view AKey) const { return LookupNode(AKey) != nullptr; }

bool TLumoHashList::Find(std::string_view AKey, void*& AData) const {
  PHashNode node = LookupNode(AKey);
  if (!node) return false;
  AData = node->Data;
  return true;
}

void* TLumoHashList::Remove(std::string_view AKey) {
  PPHashNode link = FindNode(AKey);
  if (!link || !*link) throw EHashList(vcl::Format("Tried to remove invalid node: %s", {AKey}));
  void* data = (*link)->Data;
  DeleteNode(link);
  return data;
}

void TLumoHashList::DeleteNode(PPHashNode ALink) {
  PHashNode n = *ALink;
  FDeleteToggle = !FDeleteToggle;
  if (FDeleteToggle) {
    // Replace n by its in-order successor.
    if (!n->Right) {
      *ALink = n->Left;
    } else if (PHashNode r = n->Right; !r->Left) {
      r->Left = n->Left;
      *ALink = r;
    } else {
      PHashNode p = r;
      PHashNode s = r->Left;
      while (s->Left) {
        p = s;
        s = s->Left;
      }
      s->Left = n->Left;
      p->Left = s->Right;
      s->Right = n->Right;
      *ALink = s;
    }
  } else {
    // Mirror image: replace n by its in-order predecessor.
    if (!n->Left) {
      *ALink = n->Right;
    } else if (PHashNode l = n->Left; !l->Right) {
      l->Right = n->Right;
      *ALink = l;
    } else {
      PHashNode p = l;
      PHashNode s = l->Right;
      while (s->Right) {
        p = s;
        s = s->Right;
      }
      s->Right = n->Right;
      p->Right = s->Left;
      s->Left = n->Left;
      *ALink = s;
    }
  }
  --FCount;
  // Exact bytes: the list's own case-insensitive comparison could meet another key that
  // differs only in case. A key added while recording was off leaves the list as it is.
  if (FRecordItems) FItems->RemoveFirst(n->Key);
  FreeNode(n);
}

void TLumoHashList::DeleteNodes(PPHashNode ALink) {
  std::vector<PHashNode> pending;
  DeleteSubtree(ALink, pending);
}

void TLumoHashList::DeleteSubtree(PPHashNode ALink, std::vector<PHashNode>& APending) {
  // Post-order without recursion: the stack holds the nodes whose right subtree is still to
  // free; a node is freed when its right subtree is done (or empty).
  PHashNode node = *ALink;
  PHashNode done = nullptr;
  APending.clear();
  while (node || !APending.empty()) {
    if (node) {
      APending.push_back(node);
      node = node->Left;
      continue;
    }
    PHashNode top = APending.back();
    if (top->Right && top->Right != done) {
      node = top->Right;
    } else {
      APending.pop_back();
      done = top;
      FreeNode(top);
    }
  }
  *ALink = nullptr;
}

void TLumoHashList::Clear() {
  std::vector<PHashNode> pending;
  for (PHashNode& root : FHashArray)
    if (root) DeleteSubtree(&root, pending);
  FCount = 0;
  if (FRecordItems) FItems->Clear();
}

bool TLumoHashList::IterateNode(PHashNode ANode, void* AUserData, TIterateFunc AIterateFunc) {
  TPendingNodes pending;
  vcl::String key;
  return WalkPreOrder(ANode, pending, [&](PHashNode n) {
    return AIterateFunc(AUserData, VisitorKey(key, n), n->Data);
  });
}

bool TLumoHashList::IterateMethodNode(PHashNode ANode, void* AUserData,
                                      const TIterateMethod& AIterateMethod) {
  TPendingNodes pending;
  vcl::String key;
  return WalkPreOrder(ANode, pending, [&](PHashNode n) {
    return AIterateMethod(AUserData, VisitorKey(key, n), n->Data);
  });
}

void TLumoHashList::NodeIterate(PPHashNode ALink, void* AUserData, TNodeIterateFunc AIterateFunc) {
  std::vector<PPHashNode> pending;
  WalkLinksPreOrder(ALink, pending, [&](PPHashNode l) { AIterateFunc(AUserData, l); });
}

void TLumoHashList::Iterate(void* AUserData, TIterateFunc AIterateFunc) {
  TPendingNodes pending;
  vcl::String key;
  for (PHashNode root : FHashArray) {
    if (root && !WalkPreOrder(root, pending, [&](PHashNode n) {
          return AIterateFunc(AUserData, VisitorKey(key, n), n->Data);
        }))
      return;
  }
}

void TLumoHashList::IterateMethod(void* AUserData, const TIterateMethod& AIterateMethod) {
  TPendingNodes pending;
  vcl::String key;
  for (PHashNode root : FHashArray) {
    if (root && !WalkPreOrder(root, pending, [&](PHashNode n) {
          return AIterateMethod(AUserData, VisitorKey(key, n), n->Data);
        }))
      return;
  }
}

namespace {

struct TRemoveDataContext {
  void* Sought;
  std::vector<PPHashNode>* Links;
};

void CollectDataLinks(void* AUserData, PPHashNode ALink) {
  auto* context = static_cast<TRemoveDataContext*>(AUserData);
  if ((*ALink)->Data == context->Sought) context->Links->push_back(ALink);
}

}  // namespace

bool TLumoHashList::FindData(void* AData, vcl::String& AKey) const {
  TPendingNodes pending;
  for (PHashNode root : FHashArray) {
    PHashNode found = nullptr;
    if (root && !WalkPreOrder(root, pending, [&](PHashNode n) {
          if (n->Data != AData) return true;
          found = n;
          return false;
        })) {
      AKey.assign(found->Key.View());
      return true;
    }
  }
  return false;
}

void TLumoHashList::RemoveData(void* AData) {
  std::vector<PPHashNode> links;
  TRemoveDataContext context{AData, &links};
  for (PHashNode& root : FHashArray)
    if (root) NodeIterate(&root, &context, &CollectDataLinks);
  // Latest discovered first: a node deeper in a tree goes before its ancestors, and removing a
  // node only changes links inside its own subtree and its own link, so the links of the
  // nodes still to remove stay valid.
  for (auto it = links.rbegin(); it != links.rend(); ++it) DeleteNode(*it);
}

void* TLumoHashList::GetItems(int AIndex) const {
  if (!FRecordItems) return nullptr;
  return GetData(FItems->Get(AIndex));
}

vcl::String TLumoHashList::GetText() const {
  if (!FRecordItems) return {};
  return FItems->Text();
}

bool TLumoHashList::ItemsSort() {
  try {
    FItems->Sort();
    return true;
  } catch (...) {
    return false;
  }
}

namespace detail {

std::string VisibleKey(std::string_view AKey) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(AKey.size());
  for (const char c : AKey) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\t') {
      result += "\\t";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else if (b < 0x20 || b == 0x7F) {
      result += "\\x";
      result.push_back(kHex[b >> 4]);
      result.push_back(kHex[b & 15]);
    } else {
      result.push_back(c);
    }
  }
  return result;
}

vcl::String DuplicateKeyMessage(std::string_view AKey) {
  return "Duplicate hash list entry: " + VisibleKey(AKey);
}

}  // namespace detail

}  // namespace lumo
