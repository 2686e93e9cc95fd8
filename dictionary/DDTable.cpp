// The dictionaries' translation table: pool, key hash, key filter, lookups and batched inserts.
#include "dictionary/DDTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>


namespace lumo::detail {

// ---- Storage helpers ----

void* TArena::Allocate(std::size_t ASize, std::size_t AAlign) {
  auto misalign = reinterpret_cast<std::uintptr_t>(FNext) & (AAlign - 1);
  std::size_t pad = misalign ? AAlign - misalign : 0;
  if (FNext && pad + ASize <= FLeft) {
    std::byte* p = FNext + pad;
    FNext = p + ASize;
    FLeft -= pad + ASize;
    return p;
  }
  // A request of more than a quarter block gets its own block, so that one long value does not
  // throw away the rest of the current block.
  if (ASize > BlockSize / 4) {
    FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(ASize));
    FReserved += ASize;
    return FBlocks.back().get();
  }
  FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(BlockSize));
  FReserved += BlockSize;
  // new[] returns storage aligned for any fundamental type, so no padding at a block's start.
  FNext = FBlocks.back().get() + ASize;
  FLeft = BlockSize - ASize;
  return FBlocks.back().get();
}

void TArena::Release() noexcept {
  FBlocks.clear();
  FNext = nullptr;
  FLeft = 0;
  FReserved = 0;
}

int ComposedKeyHash(std::string_view AKey) {
  return static_cast<int>(ComposedKeyHash64(AKey) & 0x7FFFFFFFu);
}

std::string VisibleKey(std::string_view AKey) {
  static constexpr char Hex[] = "0123456789ABCDEF";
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
      result.push_back(Hex[b >> 4]);
      result.push_back(Hex[b & 15]);
    } else {
      result.push_back(c);
    }
  }
  return result;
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
  SetModulus();
}

void TDDTable::SetModulus() {
  FModSize = static_cast<uint32_t>(HashSize());
  if (FModSize > 1)
    FModMagic = ~uint64_t{0} / FModSize + 1;
  else
    FModSize = 0;  // no constant for 1 bucket (it would be 0): the plain remainder
}

void TDDTable::AddRecord(std::string_view AKey, uint64_t AHash, std::size_t ABucket,
                         std::string_view AValue) {
  if (AValue.size() > std::numeric_limits<uint32_t>::max())
    throw vcl::Exception("Display value too long for a dictionary");
  if (HashSize() == 0)
    throw EHashList(vcl::Format("Hash list has no buckets: %s", {VisibleKey(AKey)}));
  PPHashNode link = FindNodeInBucket(ABucket, AKey);
  if (*link) throw EHashList(vcl::Format("Duplicate hash list entry: %s", {VisibleKey(AKey)}));
  FPendingKey = AKey.data();
  FPendingHash = AHash;
  PHashNode node;
  try {
    node = InsertNode(link, AKey, nullptr);
  } catch (...) {
    FPendingKey = nullptr;
    throw;
  }
  FPendingKey = nullptr;
  // Right after the key that AssignKey placed right after the node.
  void* p = FPool.Allocate(sizeof(TDDValue) + AValue.size(), alignof(TDDValue));
  auto* value = new (p) TDDValue{static_cast<uint32_t>(AValue.size())};
  if (!AValue.empty()) std::memcpy(value + 1, AValue.data(), AValue.size());
  node->Data = value;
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
  Resize(GetMinPrime(static_cast<int>(std::min<int64_t>(4 * size + 1, vcl::limits::kMaxBucketCount))));
  return true;
}

PHashNode TDDTable::AllocNode() {
  void* p;
  if (FFree) {
    p = FFree;
    FFree = *reinterpret_cast<void**>(FFree);
  } else {
    p = FPool.Allocate(sizeof(THashNode), alignof(THashNode));
  }
  return new (p) THashNode();
}

void TDDTable::AssignKey(PHashNode ANode, std::string_view AKey) {
  if (AKey.size() > std::numeric_limits<uint32_t>::max()) throw EHashList("Hash list key too long");
  // Every key enters the filter, also one added through the base class's operations.
  const uint64_t hash = AKey.data() == FPendingKey ? FPendingHash : ComposedKeyHash64(AKey);
  // Allocated right after the node (a bump of the same pool), so the compare of a lookup reads
  // the key from the node's cache line or the next one.
  char* bytes = nullptr;
  if (!AKey.empty()) {
    bytes = static_cast<char*>(FPool.Allocate(AKey.size(), 1));
    std::memcpy(bytes, AKey.data(), AKey.size());
  }
  ANode->Key.Attach(bytes, AKey.size());
  FFilter.Add(hash);
}

void TDDTable::FreeNode(PHashNode ANode) {
  ANode->~THashNode();
  void* p = ANode;
  *reinterpret_cast<void**>(p) = FFree;
  FFree = p;
}

// ---- TDDTableInserter ----

TDDTableInserter::TDDTableInserter(TDDTable& ATable, std::size_t ABatch)
    : FTable(ATable), FBatch(std::clamp<std::size_t>(ABatch, 1, MaxBatch)) {}

void TDDTableInserter::Flush() {
  // Growing before the batch keeps the buckets valid for all of it; growth changes them.
  if (FFilled > 0 && FTable.GrowIfCrowded())
    for (std::size_t i = 0; i < FFilled; ++i) FPending[i].Bucket = FTable.BucketOfHash(FPending[i].Hash);
  for (std::size_t i = 0; i < FFilled; ++i) FTable.PrefetchFirstNode(FPending[i].Bucket);
  const std::size_t filled = FFilled;
  FFilled = 0;
  for (std::size_t i = 0; i < filled; ++i) {
    const TPending& record = FPending[i];
    FFailedRecordNo = record.RecordNo;
    FTable.AddRecord(record.Key, record.Hash, record.Bucket, record.Value);
  }
}

}  // namespace lumo::detail
