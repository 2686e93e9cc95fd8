// The dictionaries' translation table: pooled records, a 64-bit key hash, a filter of key hashes
// and the batched insertion of a build. Internal to lumocore; applications use TCustomMultiDD.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "dictionary/LumoMultiDD.h"
#include "hashlist/HashList.h"
#include "platform/classes/StreamLimits.h"

namespace lumo::detail {

/// One stored translation: its length, followed in memory by the display value's bytes. Lives
/// in the table's pool from the build until the table is cleared.
struct TDDValue {
  uint32_t Length;
  std::string_view Value() const noexcept {
    return {reinterpret_cast<const char*>(this + 1), Length};
  }
};

/// Hash of the dictionaries' tables: a multiply-and-avalanche hash over 64-bit words, >= 0.
/// Composed keys differ mostly in a few characters at the same positions (numbered texts of
/// one length); LumoHash and StrHash gather such keys in a few buckets, which makes the
/// unbalanced bucket trees deep, while this hash spreads them evenly.
int ComposedKeyHash(std::string_view AKey);
/// The full 64-bit hash whose low 31 bits ComposedKeyHash returns. Inline: a build hashes
/// every record and a lookup its key, each from its own file.
inline uint64_t ComposedKeyHash64(std::string_view AKey) {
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

/// The key with its control characters written visibly (\t, \r, \n, \xNN), for messages.
std::string VisibleKey(std::string_view AKey);

/// Bump allocator of fixed-size blocks: many small objects that are all released together.
/// Requests larger than a block get a block of their own.
class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;

  /// ASize bytes aligned to AAlign (a power of two no larger than alignof(max_align_t)).
  void* Allocate(std::size_t ASize, std::size_t AAlign);
  /// Releases every block.
  void Release() noexcept;
  /// Bytes held in blocks (used or not).
  std::size_t Reserved() const noexcept { return FReserved; }

 private:
  /// 64 KiB keeps the per-block overhead negligible and the waste at a block's end small.
  static constexpr std::size_t BlockSize = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> FBlocks;
  std::byte* FNext = nullptr;
  std::size_t FLeft = 0;
  std::size_t FReserved = 0;
};

/// Set of the hashes of every key ever added, answering "certainly absent" or "maybe present":
/// one 64-bit word per lookup, chosen by some hash bits, with four bits set in it chosen by
/// others. With 16 to 32 bits per expected key about one absent key in a hundred gets "maybe";
/// the others are answered without touching the table, whose bucket and node reads are the
/// slow part of a lookup. Keys are never taken out (a removed key just stays a "maybe"), so
/// the set never says "absent" for a key of the table, however the table was changed.
class TKeyFilter {
 public:
  explicit TKeyFilter(int AExpected) { Reset(AExpected); }
  /// Empties the set and sizes it for AExpected keys.
  void Reset(int AExpected);
  void Add(uint64_t AHash) noexcept { FWords[Word(AHash)] |= Bits(AHash); }
  bool MayContain(uint64_t AHash) const noexcept {
    const uint64_t bits = Bits(AHash);
    return (FWords[Word(AHash)] & bits) == bits;
  }

 private:
  // The bits from 40 up pick the word, so words and bit positions come from different bits.
  std::size_t Word(uint64_t AHash) const noexcept {
    return static_cast<std::size_t>(AHash >> 40) & FMask;
  }
  static uint64_t Bits(uint64_t AHash) noexcept {
    return uint64_t{1} << (AHash & 63) | uint64_t{1} << ((AHash >> 6) & 63) |
           uint64_t{1} << ((AHash >> 12) & 63) | uint64_t{1} << ((AHash >> 18) & 63);
  }

  std::vector<uint64_t> FWords;
  std::size_t FMask = 0;
};

/// The dictionary's table: nodes, their keys and the TDDValue records come from one pool
/// instead of one heap block each. That saves the allocator's per-block overhead on every
/// record, releases everything at once, and lays out each record as node, key, value in a row,
/// so that a hit reads neighbouring cache lines after the bucket instead of three distant
/// blocks. A filter of the keys' hashes answers most misses before the table is touched.
///
/// Built by one thread; once built, any number of threads may call FindValue at once (it reads
/// only). Every other operation needs the table to itself.
class TDDTable : public TLumoHashList {
  VCL_CLASS(TDDTable, TLumoHashList)

 public:
  /// ASize buckets, the filter sized for AExpected keys.
  TDDTable(int ASize, int AExpected);
  // The base destructor would free the pooled nodes with its own FreeNode: clear them here,
  // while this class's FreeNode is still the one called.
  ~TDDTable() override { Clear(); }

  /// The bucket BucketOf gives for a key of hash AHash (ComposedKeyHash is its low 31 bits);
  /// 0 on a table without buckets.
  std::size_t BucketOfHash(uint64_t AHash) const noexcept {
    const auto size = static_cast<uint32_t>(HashSize());
    if (size == 0) return 0;
    const auto h = static_cast<uint32_t>(AHash & 0x7FFFFFFFu);
    // The remainder by a multiply with a constant made for the bucket count (exact for every
    // 32-bit value), instead of a division, which is the slowest step of a hit's arithmetic.
    // The count can change under the table (SetHashSize): then the constant is not used.
    if (size != FModSize) return h % size;
    const uint64_t low = FModMagic * h;
    return static_cast<std::size_t>((static_cast<unsigned __int128>(low) * size) >> 64);
  }

  /// Adds the composed key AKey, whose ComposedKeyHash64 is AHash and BucketOfHash ABucket,
  /// with a TDDValue holding AValue. Raises EHashList "Duplicate hash list entry: %s" (the key
  /// with its control characters shown visibly) for a key already present (table unchanged).
  void AddRecord(std::string_view AKey, uint64_t AHash, std::size_t ABucket,
                 std::string_view AValue);
  /// The stored value of the composed key AKey, or null. Inline, in the lookups' own code.
  const TDDValue* FindValue(std::string_view AKey) const {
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

  /// Gives the table ASize buckets (at most vcl::limits::kMaxBucketCount) and relinks every node into
  /// them; the filter is rebuilt for the new size.
  void Resize(int ASize);
  /// Resizes when the table holds more than two keys per bucket, so that a build whose source
  /// did not know its record count stays linear: each growth at least doubles the buckets.
  /// True when it resized (bucket indexes computed before are stale then).
  bool GrowIfCrowded();

  /// Starts fetching what inserting into ABucket reads first, its slot, so that several inserts
  /// can wait for memory at the same time.
  void PrefetchBucket(std::size_t ABucket) const noexcept {
    if (HashSize() > 0) PrefetchLine(&HashArray()[ABucket]);
  }
  /// Same for what it reads next, the first node of that bucket.
  void PrefetchFirstNode(std::size_t ABucket) const noexcept {
    if (HashSize() == 0) return;
    if (PHashNode node = HashArray()[ABucket]) PrefetchLine(node);
  }

 protected:
  PHashNode AllocNode() override;
  void AssignKey(PHashNode ANode, std::string_view AKey) override;
  void FreeNode(PHashNode ANode) override;

 private:
  void SetModulus();

  TArena FPool;
  /// Released nodes, linked through their first bytes, for reuse.
  void* FFree = nullptr;
  TKeyFilter FFilter;
  /// The key AddRecord is inserting and its hash, so that AssignKey need not hash it again.
  const char* FPendingKey = nullptr;
  uint64_t FPendingHash = 0;
  /// Bucket count that FModMagic was made for (0: none), and the constant of its remainder.
  uint32_t FModSize = 0;
  uint64_t FModMagic = 0;
};

/// Inserts the records of a build into a TDDTable a few at a time. Inserting waits mostly for
/// memory: the bucket, then the nodes already in it; so records are gathered, their buckets
/// fetched together, and then inserted in their order. A batch of 1 inserts each record at
/// once (a build whose per-record event must see the table complete up to the record before).
class TDDTableInserter {
 public:
  TDDTableInserter(TDDTable& ATable, std::size_t ABatch);
  TDDTableInserter(const TDDTableInserter&) = delete;
  TDDTableInserter& operator=(const TDDTableInserter&) = delete;

  /// The key buffer of the next record: the caller composes the record's key into it, then
  /// calls Push.
  std::string& NextKey() { return FPending[FFilled].Key; }
  /// Queues the record whose key is in NextKey(), with its display value and its ordinal in
  /// the source; inserts the batch when it is full. A duplicate key raises EHashList here or
  /// at a later Push or Flush.
  void Push(std::string_view AValue, int ARecordNo) {
    TPending& record = FPending[FFilled];
    record.Value.assign(AValue);
    record.Hash = ComposedKeyHash64(record.Key);
    record.Bucket = FTable.BucketOfHash(record.Hash);
    record.RecordNo = ARecordNo;
    FTable.PrefetchBucket(record.Bucket);
    if (++FFilled == FBatch) Flush();
  }
  /// Inserts what is queued, in order.
  void Flush();
  /// Ordinal of the record whose insertion raised (0 before any insertion).
  int FailedRecordNo() const { return FFailedRecordNo; }

 private:
  struct TPending {
    std::string Key;
    std::string Value;
    uint64_t Hash = 0;
    std::size_t Bucket = 0;
    int RecordNo = 0;
  };
  static constexpr std::size_t MaxBatch = 16;

  TDDTable& FTable;
  std::size_t FBatch;
  std::size_t FFilled = 0;
  int FFailedRecordNo = 0;
  TPending FPending[MaxBatch];
};

}  // namespace lumo::detail
