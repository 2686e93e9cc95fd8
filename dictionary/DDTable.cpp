// The dictionaries' translation table: pool, key hash, key filter, lookups and batched inserts.
#include "dictionary/DDTable.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumo::detail {

// ---- Storage helpers ----

void* THugeBlocks::Allocate(std::size_t ASize) {
#if defined(__linux__)
  // Twice the size, then the parts before and after the aligned block are given back.
  const std::size_t span = ASize + kHugeSize;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::byte*>(p);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  std::byte* aligned = start + ((kHugeSize - (address & (kHugeSize - 1))) & (kHugeSize - 1));
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  std::byte* end = aligned + ASize;
  if (end < start + span) munmap(end, static_cast<std::size_t>(start + span - end));
    // Refused where the kernel has no transparent huge pages: the block still works with
    // ordinary pages.
#if defined(MADV_HUGEPAGE)
  madvise(aligned, ASize, MADV_HUGEPAGE);
#endif
  return aligned;
#else
  void* p = ::operator new (ASize, std::align_val_t{kHugeSize});
  std::memset(p, 0, ASize);
  return p;
#endif
}

void THugeBlocks::Free(void* ABlock, std::size_t ASize) noexcept {
  if (!ABlock) return;
#if defined(__linux__)
  munmap(ABlock, ASize);
#else
  (void)ASize;
  ::operator delete (ABlock, std::align_val_t{kHugeSize});
#endif
}

void TArena::NewChunk(std::size_t AAtLeast) {
  // Doubling from 64 KiB, so that a small table does not hold a huge page it barely uses, up
  // to the huge page's size.
  if (FChunks.size() >= (std::size_t{1} << (32 - kOffsetBits)))
    throw vcl::Exception("Dictionary table too large");
  const std::size_t size = std::max(
      AAtLeast, std::min(THugeBlocks::kHugeSize,
                         std::size_t{64} << 10 << std::min<std::size_t>(FChunks.size(), 5)));
  FChunks.reserve(FChunks.size() + 1);
  std::byte* base = size == THugeBlocks::kHugeSize
                        ? static_cast<std::byte*>(THugeBlocks::Allocate(size))
                        : static_cast<std::byte*>(::operator new (size, std::align_val_t{64}));
  FChunks.push_back({base, size});
  FReserved += size;
  FNext = base;
  FLeft = size;
  // Reference 0 stands for "no row": the first 8 bytes of the first chunk are never handed out.
  if (FChunks.size() == 1) {
    FNext += 8;
    FLeft -= 8;
  }
}

void TArena::FreeChunk(const TChunk& AChunk) noexcept {
  if (AChunk.Size == THugeBlocks::kHugeSize)
    THugeBlocks::Free(AChunk.Base, AChunk.Size);
  else
    ::operator delete (AChunk.Base, std::align_val_t{64});
}

void* TArena::Allocate(std::size_t ASize, std::size_t AAlign) {
  auto misalign = reinterpret_cast<std::uintptr_t>(FNext) & (AAlign - 1);
  std::size_t pad = misalign ? AAlign - misalign : 0;
  if (FNext && pad + ASize <= FLeft) {
    std::byte* p = FNext + pad;
    FNext = p + ASize;
    FLeft -= pad + ASize;
    return p;
  }
  // A request of more than a quarter of the smallest chunk gets its own block, so that one
  // long value does not throw away the rest of the current chunk.
  if (ASize > kMaxRow) {
    FLarge.reserve(FLarge.size() + 1);
    auto* block = static_cast<std::byte*>(::operator new (ASize, std::align_val_t{64}));
    FLarge.push_back({block, ASize});
    FReserved += ASize;
    return block;
  }
  NewChunk(ASize);
  // Chunks start aligned to 64 (and past the reserved 8 bytes, aligned to 8).
  misalign = reinterpret_cast<std::uintptr_t>(FNext) & (AAlign - 1);
  pad = misalign ? AAlign - misalign : 0;
  std::byte* p = FNext + pad;
  FNext = p + ASize;
  FLeft -= pad + ASize;
  return p;
}

void* TArena::AllocateRow(std::size_t ASize, uint32_t& ARef) {
  void* p = Allocate(ASize, 8);
  const TChunk& chunk = FChunks.back();
  const auto offset = static_cast<std::size_t>(static_cast<std::byte*>(p) - chunk.Base);
  ARef = static_cast<uint32_t>(((FChunks.size() - 1) << kOffsetBits) | (offset / 8));
  return p;
}

void TArena::Release() noexcept {
  for (const TChunk& chunk : FChunks) FreeChunk(chunk);
  for (const TChunk& block : FLarge) ::operator delete (block.Base, std::align_val_t{64});
  FChunks.clear();
  FLarge.clear();
  FNext = nullptr;
  FLeft = 0;
  FReserved = 0;
}

// ---- TRowIndex ----

void TRowIndex::Allocate(std::size_t ACapacity) {
  const std::size_t bytes = ACapacity * sizeof(TSlot);
  // Nothing changes unless the block is had: the caller may still hold the old slots.
  if (bytes >= THugeBlocks::kHugeSize) {
    const std::size_t rounded =
        (bytes + THugeBlocks::kHugeSize - 1) & ~(THugeBlocks::kHugeSize - 1);
    FSlots = static_cast<TSlot*>(THugeBlocks::Allocate(rounded));
    FBytes = rounded;
    FHuge = true;
  } else {
    auto* slots = static_cast<TSlot*>(std::calloc(ACapacity, sizeof(TSlot)));
    if (!slots) throw std::bad_alloc();
    FSlots = slots;
    FBytes = bytes;
    FHuge = false;
  }
  FCapacity = ACapacity;
  FCount = 0;
}

void TRowIndex::Free() noexcept {
  if (FHuge)
    THugeBlocks::Free(FSlots, FBytes);
  else
    std::free(FSlots);
  FSlots = nullptr;
  FCapacity = 0;
  FCount = 0;
  FBytes = 0;
  FHuge = false;
}

void TRowIndex::Reset(std::size_t AExpected) {
  Free();
  // About 0.7 rows per slot when full: a hit's probe then stays within its first line, and
  // the filter keeps most misses from probing at all.
  Allocate(std::max<std::size_t>(16, AExpected + AExpected * 3 / 7 + 1));
}

void TRowIndex::Place(TSlot ASlot) noexcept {
  std::size_t i = Home(ASlot.Tag);
  while (FSlots[i].Ref != 0)
    if (++i == FCapacity) i = 0;
  FSlots[i] = ASlot;
  ++FCount;
}

void TRowIndex::Insert(uint64_t AHash, uint32_t ARef) {
  // Grows at 0.8 rows per slot, doubling: the slots' homes depend only on their tags, so they
  // are moved without reading any row.
  if (FCapacity == 0 || (FCount + 1) * 5 > FCapacity * 4) {
    TSlot* old = FSlots;
    const std::size_t oldCapacity = FCapacity, oldBytes = FBytes;
    const bool oldHuge = FHuge;
    Allocate(std::max<std::size_t>(16, oldCapacity * 2));
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i].Ref != 0) Place(old[i]);
    if (oldHuge)
      THugeBlocks::Free(old, oldBytes);
    else
      std::free(old);
  }
  Place({TagOf(AHash), ARef});
}

void TRowIndex::Erase(uint64_t AHash, uint32_t ARef) noexcept {
  if (FCapacity == 0) return;
  const uint32_t tag = TagOf(AHash);
  std::size_t i = Home(tag);
  while (FSlots[i].Ref != ARef) {
    if (FSlots[i].Ref == 0) return;
    if (++i == FCapacity) i = 0;
  }
  // Backward shift: every later slot of the run whose home is not between the hole and itself
  // moves into the hole, so that no probe meets an empty slot before its row.
  std::size_t hole = i;
  for (std::size_t j = hole;;) {
    if (++j == FCapacity) j = 0;
    if (FSlots[j].Ref == 0) break;
    const std::size_t home = Home(FSlots[j].Tag);
    // The slot stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (stays) continue;
    FSlots[hole] = FSlots[j];
    hole = j;
  }
  FSlots[hole] = {0, 0};
  --FCount;
}

int ComposedKeyHash(std::string_view AKey) {
  return static_cast<int>(ComposedKeyHash64(AKey) & 0x7FFFFFFFu);
}

void TKeyFilter::Reset(int AExpected) {
  // A power of two of words, at least 16 bits per expected key.
  const std::size_t bits = static_cast<std::size_t>(std::max(AExpected, 64)) * 16;
  std::size_t words = 1;
  while (words * 64 < bits) words *= 2;
  FWords.assign(words, 0);
  FMask = words - 1;
}

// ---- TDDTable ----

VCL_DEFINE_CLASS(TDDTable)

TDDTable::TDDTable(int ASize, int AExpected)
    : TLumoHashList(ASize, &StrCompare, &ComposedKeyHash), FFilter(AExpected) {
  FIndex.Reset(static_cast<std::size_t>(std::max(AExpected, 0)));
  SetModulus();
}

TDDTable::~TDDTable() {
  // The pool and the index go as a whole: the nodes need not leave them one by one.
  FDiscarding = true;
  Clear();
}

void TDDTable::SetModulus() {
  FModSize = static_cast<uint32_t>(HashSize());
  if (FModSize > 1)
    FModMagic = ~uint64_t{0} / FModSize + 1;
  else
    FModSize = 0;  // no constant for 1 bucket (it would be 0): the plain remainder
}

TDDTable::TRow TDDTable::PlaceRow(const std::string_view* AKeyParts, int AParts,
                                  std::string_view AValue) {
  std::size_t keySize = AParts == 3
                            ? AKeyParts[0].size() + AKeyParts[1].size() + AKeyParts[2].size() + 2
                            : AKeyParts[0].size();
  if (keySize > std::numeric_limits<uint32_t>::max()) throw EHashList("Hash list key too long");
  if (AValue.size() > std::numeric_limits<uint32_t>::max())
    throw vcl::Exception("Display value too long for a dictionary");
  // Node, key, then the value's length (aligned) and bytes: one bump of the pool, so that a
  // lookup reads them from neighbouring lines. A row too long for a chunk keeps its node in
  // one and the rest in a block of its own.
  const std::size_t keyEnd = sizeof(TNode) + keySize;
  const std::size_t valueAt = (keyEnd + alignof(TDDValue) - 1) & ~(alignof(TDDValue) - 1);
  const std::size_t rowSize = valueAt + sizeof(TDDValue) + AValue.size();
  TRow row{};
  char* bytes;
  char* valueBytes;
  if (rowSize <= TArena::kMaxRow) {
    char* p = static_cast<char*>(FPool.AllocateRow(rowSize, row.Ref));
    row.Node = new (p) TNode();
    bytes = p + sizeof(TNode);
    valueBytes = p + valueAt;
  } else {
    row.Node = new (FPool.AllocateRow(sizeof(TNode), row.Ref)) TNode();
    char* rest = static_cast<char*>(FPool.Allocate(rowSize - sizeof(TNode), alignof(TDDValue)));
    bytes = rest;
    valueBytes = rest + (valueAt - sizeof(TNode));
  }
  static_cast<TNode*>(row.Node)->Ref = row.Ref;
  char* k = bytes;
  const auto put = [&k](std::string_view APart) {
    if (!APart.empty()) std::memcpy(k, APart.data(), APart.size());
    k += APart.size();
  };
  put(AKeyParts[0]);
  if (AParts == 3) {
    *k++ = '\t';
    put(AKeyParts[1]);
    *k++ = '\t';
    put(AKeyParts[2]);
  }
  row.Node->Key.Attach(bytes, keySize);
  auto* value = new (valueBytes) TDDValue{static_cast<uint32_t>(AValue.size())};
  if (!AValue.empty()) std::memcpy(value + 1, AValue.data(), AValue.size());
  row.Node->Data = value;
  return row;
}

void TDDTable::AddRow(const TRow& ARow, uint64_t AHash, std::size_t ABucket) {
  const std::string_view key = ARow.Node->Key.View();
  if (HashSize() == 0)
    throw EHashList(vcl::Format("Hash list has no buckets: %s", {VisibleKey(key)}));
  PPHashNode link = FindNodeInBucket(ABucket, key);
  if (*link) throw EHashList(DuplicateKeyMessage(key));
  void* value = ARow.Node->Data;
  FPendingRow = &ARow;
  FPendingHash = AHash;
  try {
    InsertNode(link, key, value);
  } catch (...) {
    FPendingRow = nullptr;
    throw;
  }
  FPendingRow = nullptr;
}

void TDDTable::Resize(int ASize) {
  ASize = std::clamp(ASize, 1, GetMinPrime(vcl::limits::kMaxBucketCount));
  if (ASize == HashSize()) return;
  Rehash(ASize);
  SetModulus();
  FFilter.Reset(std::max(ASize, Count()));
  Iterate(&FFilter, [](void* AFilter, const vcl::String& AKey, void*&) {
    static_cast<TKeyFilter*>(AFilter)->Add(ComposedKeyHash64(AKey));
    return true;
  });
}

bool TDDTable::GrowIfCrowded() {
  const int64_t size = HashSize();
  if (size >= vcl::limits::kMaxBucketCount || Count() <= 2 * size) return false;
  Resize(
      GetMinPrime(static_cast<int>(std::min<int64_t>(4 * size + 1, vcl::limits::kMaxBucketCount))));
  return true;
}

PHashNode TDDTable::AllocNode() {
  // The row being linked brings its own node.
  if (FPendingRow) return FPendingRow->Node;
  if (!FFree.empty()) {
    const auto [block, ref] = FFree.back();
    FFree.pop_back();
    auto* node = new (block) TNode();
    node->Ref = ref;
    return node;
  }
  uint32_t ref = 0;
  auto* node = new (FPool.AllocateRow(sizeof(TNode), ref)) TNode();
  node->Ref = ref;
  return node;
}

void TDDTable::AssignKey(PHashNode ANode, std::string_view AKey) {
  if (AKey.size() > std::numeric_limits<uint32_t>::max()) throw EHashList("Hash list key too long");
  // Every key enters the filter and the index, also one added through the base class's
  // operations. The index may grow (and fail) first: the node is not in it until then.
  const bool pending = FPendingRow && ANode == FPendingRow->Node;
  const uint64_t hash = pending ? FPendingHash : ComposedKeyHash64(AKey);
  FIndex.Insert(hash, static_cast<TNode*>(ANode)->Ref);
  if (!pending) {
    // Right after the node when the pool's chunk has room, so the compare of a lookup reads
    // the key from the node's cache line or the next one.
    char* bytes = nullptr;
    if (!AKey.empty()) {
      try {
        bytes = static_cast<char*>(FPool.Allocate(AKey.size(), 1));
      } catch (...) {
        FIndex.Erase(hash, static_cast<TNode*>(ANode)->Ref);
        throw;
      }
      std::memcpy(bytes, AKey.data(), AKey.size());
    }
    ANode->Key.Attach(bytes, AKey.size());
  }
  FFilter.Add(hash);
}

void TDDTable::FreeNode(PHashNode ANode) {
  auto* node = static_cast<TNode*>(ANode);
  if (FDiscarding) {
    node->~TNode();
    return;
  }
  // A node whose AssignKey failed is not in the index; Erase then finds nothing.
  FIndex.Erase(ComposedKeyHash64(node->Key.View()), node->Ref);
  const uint32_t ref = node->Ref;
  node->~TNode();
  FFree.emplace_back(static_cast<void*>(node), ref);
}

// ---- TDDTableInserter ----

TDDTableInserter::TDDTableInserter(TDDTable& ATable, std::size_t ABatch)
    : FTable(ATable), FBatch(std::clamp<std::size_t>(ABatch, 1, kMaxBatch)) {}

void TDDTableInserter::Flush() {
  // Growing before the batch keeps the buckets valid for all of it; growth changes them.
  if (FFilled > 0 && FTable.GrowIfCrowded())
    for (std::size_t i = 0; i < FFilled; ++i)
      FPending[i].Bucket = FTable.BucketOfHash(FPending[i].Hash);
  for (std::size_t i = 0; i < FFilled; ++i) FTable.PrefetchFirstNode(FPending[i].Bucket);
  const std::size_t filled = FFilled;
  FFilled = 0;
  for (std::size_t i = 0; i < filled; ++i) {
    const TPending& record = FPending[i];
    FFailedRecordNo = record.RecordNo;
    FTable.AddRow(record.Row, record.Hash, record.Bucket);
  }
}

}  // namespace lumo::detail
