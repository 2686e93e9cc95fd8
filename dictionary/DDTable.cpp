// The dictionaries' translation table: pool, key hash, key filter, lookups and batched inserts.
#include "dictionary/DDTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>


namespace lumo::detail {

// ---------------------------------------------------------------------------------------------
// Storage helpers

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

uint64_t ComposedKeyHash64(std::string_view AKey) {
  // Four independent lanes of eight bytes each, every word folded in by a multiply, so that the
  // multiplies of a long key overlap instead of waiting on each other; then the lanes are
  // combined and fully avalanched: every input bit reaches every output bit.
  constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
  const char* p = AKey.data();
  std::size_t n = AKey.size();
  uint64_t h = n * k;
  if (n >= 32) {
    uint64_t a = h, b = h ^ k2, c = h + k, d = h - k2;
    for (; n >= 32; p += 32, n -= 32) {
      uint64_t w[4];
      std::memcpy(w, p, 32);
      a = (a ^ w[0]) * k;
      b = (b ^ w[1]) * k;
      c = (c ^ w[2]) * k;
      d = (d ^ w[3]) * k;
      a ^= a >> 29;
      b ^= b >> 29;
      c ^= c >> 29;
      d ^= d >> 29;
    }
    h = ((a * k2) ^ std::rotl(b, 17)) + ((c * k2) ^ std::rotl(d, 41));
  }
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * k;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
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

namespace {

/// Asks the processor to start loading the cache line at AAddress.
inline void PrefetchLine(const void* AAddress) noexcept {
#if defined(__GNUC__)
  // GCC drops a prefetch whose address needs a division (which could trap) unless the address
  // is opaque to it.
  asm volatile("" : "+r"(AAddress));
  __builtin_prefetch(AAddress);
#else
  (void)AAddress;
#endif
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDDTable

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

const TDDValue* TDDTable::FindValue(std::string_view AKey) const {
  if (HashSize() == 0) return nullptr;
  const uint64_t hash = ComposedKeyHash64(AKey);
  // Both addresses first, then both loads, so that for a present key the filter word and the
  // bucket slot are fetched at the same time instead of one after the other.
  const PHashNode* bucket = &HashArray()[BucketOfHash(hash)];
  PHashNode node = *bucket;
  if (!FFilter.MayContain(hash)) return nullptr;
  if (node) {
    // The record is node, key and value in a row: its next lines are needed right after the
    // node's, so ask for them together rather than on each miss of the compare and the copy.
    PrefetchLine(reinterpret_cast<const char*>(node) + 64);
    PrefetchLine(reinterpret_cast<const char*>(node) + 128);
  }
  while (node) {
    const int c = StrCompare(AKey, node->Key.View());
    if (c == 0) return static_cast<const TDDValue*>(node->Data);
    node = c < 0 ? node->Left : node->Right;
  }
  return nullptr;
}

void TDDTable::Resize(int ASize) {
  ASize = std::clamp(ASize, 1, GetMinPrime(MaxBucketCount));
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
  if (size >= MaxBucketCount || Count() <= 2 * size) return false;
  Resize(GetMinPrime(static_cast<int>(std::min<int64_t>(4 * size + 1, MaxBucketCount))));
  return true;
}

void TDDTable::PrefetchBucket(std::size_t ABucket) const noexcept {
  if (HashSize() > 0) PrefetchLine(&HashArray()[ABucket]);
}

void TDDTable::PrefetchFirstNode(std::size_t ABucket) const noexcept {
  if (HashSize() == 0) return;
  if (PHashNode node = HashArray()[ABucket]) PrefetchLine(node);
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

// ---------------------------------------------------------------------------------------------
// TDDTableInserter

TDDTableInserter::TDDTableInserter(TDDTable& ATable, std::size_t ABatch)
    : FTable(ATable), FBatch(std::clamp<std::size_t>(ABatch, 1, MaxBatch)) {}

void TDDTableInserter::Push(std::string_view AValue, int ARecordNo) {
  TPending& record = FPending[FFilled];
  record.Value.assign(AValue);
  record.Hash = ComposedKeyHash64(record.Key);
  record.RecordNo = ARecordNo;
  FTable.PrefetchBucket(FTable.BucketOfHash(record.Hash));
  if (++FFilled == FBatch) Flush();
}

void TDDTableInserter::Flush() {
  // Growing before the batch keeps the buckets computed below valid for all of it.
  if (FFilled > 0 && FTable.GrowIfCrowded()) {
    for (std::size_t i = 0; i < FFilled; ++i)
      FTable.PrefetchBucket(FTable.BucketOfHash(FPending[i].Hash));
  }
  std::size_t buckets[MaxBatch];
  for (std::size_t i = 0; i < FFilled; ++i) {
    buckets[i] = FTable.BucketOfHash(FPending[i].Hash);
    FTable.PrefetchFirstNode(buckets[i]);
  }
  const std::size_t filled = FFilled;
  FFilled = 0;
  for (std::size_t i = 0; i < filled; ++i) {
    const TPending& record = FPending[i];
    FFailedRecordNo = record.RecordNo;
    FTable.AddRecord(record.Key, record.Hash, buckets[i], record.Value);
  }
}

}  // namespace lumo::detail
