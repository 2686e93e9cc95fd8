// The dictionaries' translation table: pooled records, a 64-bit key hash, a filter of key hashes
// and the batched insertion of a build. Internal to lumocore; applications use TCustomMultiDD.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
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

/// Memory for large tables: 2 MiB-aligned mappings advised for transparent huge pages where the
/// system has them, so that random reads over the table do not also miss the address
/// translation cache on every 4 KiB page. Falls back to the heap quietly. Zero-filled.
struct THugeBlocks {
  /// The granule of a huge page.
  static constexpr std::size_t kHugeSize = std::size_t{2} << 20;
  /// ASize bytes (a multiple of kHugeSize, for a huge page) starting on a kHugeSize boundary,
  /// all zero; raises std::bad_alloc when there is no memory.
  static void* Allocate(std::size_t ASize);
  /// Frees what Allocate returned for the same ASize.
  static void Free(void* ABlock, std::size_t ASize) noexcept;
};

/// Bump allocator of chunks: many small objects that are all released together. Chunks grow
/// from 64 KiB to 2 MiB; those of 2 MiB are huge-page blocks. Requests larger than kMaxRow (a
/// quarter of the smallest chunk) get a block of their own. An object allocated by AllocateRow has
/// a 32-bit reference that Row turns back into its address, for indexes that keep four bytes per
/// object.
class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;
  ~TArena() { Release(); }

  /// ASize bytes aligned to AAlign (a power of two no larger than alignof(max_align_t)).
  void* Allocate(std::size_t ASize, std::size_t AAlign);
  /// ASize bytes (at most a quarter of the smallest chunk) aligned to 8 in a chunk, and
  /// their reference (never 0) in ARef.
  void* AllocateRow(std::size_t ASize, uint32_t& ARef);
  /// The address of the row of reference ARef.
  void* Row(uint32_t ARef) const noexcept {
    return FChunks[ARef >> kOffsetBits].Base + (std::size_t{ARef} & kOffsetMask) * 8;
  }
  /// Releases every block.
  void Release() noexcept;
  /// Bytes held in blocks (used or not).
  std::size_t Reserved() const noexcept { return FReserved; }

  /// Largest request AllocateRow takes.
  static constexpr std::size_t kMaxRow = (std::size_t{64} << 10) / 4;

 private:
  struct TChunk {
    std::byte* Base;
    std::size_t Size;
  };
  /// A row's offset in its chunk, in units of 8 bytes: 18 bits cover 2 MiB.
  static constexpr unsigned kOffsetBits = 18;
  static constexpr uint32_t kOffsetMask = (uint32_t{1} << kOffsetBits) - 1;
  void NewChunk(std::size_t AAtLeast);
  static void FreeChunk(const TChunk& AChunk) noexcept;

  /// Row-addressable chunks, in order; the last is the one being filled.
  std::vector<TChunk> FChunks;
  /// Blocks of single large requests.
  std::vector<TChunk> FLarge;
  std::byte* FNext = nullptr;
  std::size_t FLeft = 0;
  std::size_t FReserved = 0;
};

/// Open-addressed index from key hashes to rows: one 8-byte slot per row holding the top 32
/// bits of the key's hash and the row's reference, placed by those same bits, so that a lookup
/// reads one slot line (small enough to stay in cache) and then only the matching row, and a
/// growing index moves its slots without reading any row. Linear probing; a reference of 0 is
/// an empty slot.
class TRowIndex {
 public:
  struct TSlot {
    uint32_t Tag;
    uint32_t Ref;
  };
  TRowIndex() = default;
  TRowIndex(const TRowIndex&) = delete;
  TRowIndex& operator=(const TRowIndex&) = delete;
  ~TRowIndex() { Free(); }

  static uint32_t TagOf(uint64_t AHash) noexcept { return static_cast<uint32_t>(AHash >> 32); }
  /// The slot where probing for ATag starts (< Capacity(), which must not be 0).
  std::size_t Home(uint32_t ATag) const noexcept {
    return static_cast<std::size_t>((uint64_t{ATag} * FCapacity) >> 32);
  }
  std::size_t Capacity() const noexcept { return FCapacity; }
  const TSlot* Slots() const noexcept { return FSlots; }

  /// Empties the index and sizes it for AExpected rows.
  void Reset(std::size_t AExpected);
  /// Adds the row ARef of a key of hash AHash; grows first when the index is crowded.
  void Insert(uint64_t AHash, uint32_t ARef);
  /// Takes out the row ARef of a key of hash AHash (nothing when it is not there).
  void Erase(uint64_t AHash, uint32_t ARef) noexcept;
  /// Starts fetching the slot where the probe for a key of hash AHash starts.
  void Prefetch(uint64_t AHash) const noexcept {
    if (FCapacity > 0) PrefetchLine(&FSlots[Home(TagOf(AHash))]);
  }

 private:
  void Allocate(std::size_t ACapacity);
  void Free() noexcept;
  void Place(TSlot ASlot) noexcept;

  TSlot* FSlots = nullptr;
  std::size_t FCapacity = 0;
  std::size_t FCount = 0;
  /// Bytes of FSlots' block, and whether it came from THugeBlocks.
  std::size_t FBytes = 0;
  bool FHuge = false;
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

/// The dictionary's table: each record is one row of the pool, node, key and value in a row,
/// instead of three heap blocks. That saves the allocator's per-block overhead on every record
/// and releases everything at once. The base class's bucket trees hold the rows for its own
/// operations; lookups go through an index of their own, whose slots carry a tag of the key's
/// hash and the row's reference, so that a hit reads a slot (small enough to stay in cache) and
/// then its row, the only read that usually misses the cache; a filter of the keys' hashes
/// answers most misses with no row read at all. Changes through the base class keep the index
/// right (its node hooks maintain it).
///
/// Built by one thread; once built, any number of threads may call FindValue at once (it reads
/// only). Every other operation needs the table to itself.
class TDDTable : public TLumoHashList {
  VCL_CLASS(TDDTable, TLumoHashList)

 public:
  /// ASize buckets, the filter and the index sized for AExpected keys.
  TDDTable(int ASize, int AExpected);
  // The base destructor would free the pooled nodes with its own FreeNode: clear them here,
  // while this class's FreeNode is still the one called.
  ~TDDTable() override;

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

  /// A record placed in the pool but not yet in the table: its node (key and value follow it)
  /// and the node's reference.
  struct TRow {
    PHashNode Node;
    uint32_t Ref;
  };
  /// Places a record with the composed key AKeyParts[0] TAB AKeyParts[1] TAB AKeyParts[2]
  /// (AParts 3) or AKeyParts[0] alone (AParts 1) and the display value AValue in the pool, as
  /// one row; AddRow then links it.
  TRow PlaceRow(const std::string_view* AKeyParts, int AParts, std::string_view AValue);
  /// Links the row ARow, whose key hashes to AHash and falls in ABucket. Raises EHashList
  /// "Duplicate hash list entry: %s" (the key with its control characters shown visibly) for a
  /// key already present (table unchanged; the row stays unused in the pool).
  void AddRow(const TRow& ARow, uint64_t AHash, std::size_t ABucket);
  /// The stored value of the composed key AKey, or null. Inline, in the lookups' own code.
  const TDDValue* FindValue(std::string_view AKey) const {
    const std::size_t capacity = FIndex.Capacity();
    if (capacity == 0) return nullptr;
    const uint64_t hash = ComposedKeyHash64(AKey);
    const uint32_t tag = TRowIndex::TagOf(hash);
    // Both addresses first, then both loads, so that for a present key the filter word and the
    // index slot are fetched at the same time instead of one after the other.
    std::size_t i = FIndex.Home(tag);
    const TRowIndex::TSlot* slots = FIndex.Slots();
    TRowIndex::TSlot slot = slots[i];
    if (!FFilter.MayContain(hash)) return nullptr;
    for (; slot.Ref != 0; slot = slots[i]) {
      if (slot.Tag == tag) {
        const char* row = static_cast<const char*>(FPool.Row(slot.Ref));
        // The row is node, key and value in a row: its next lines are needed right after the
        // node's, so ask for them together rather than on each miss of the compare and the copy.
        PrefetchLine(row + 64);
        PrefetchLine(row + 128);
        const auto* node = reinterpret_cast<const THashNode*>(row);
        if (node->Key.size() == AKey.size() &&
            (AKey.empty() || std::memcmp(node->Key.data(), AKey.data(), AKey.size()) == 0))
          return static_cast<const TDDValue*>(node->Data);
      }
      if (++i == capacity) i = 0;
    }
    return nullptr;
  }

  /// Gives the table ASize buckets (at most vcl::limits::kMaxBucketCount) and relinks every node
  /// into them; the filter is rebuilt for the new size.
  void Resize(int ASize);
  /// Resizes when the table holds more than two keys per bucket, so that a build whose source
  /// did not know its record count stays linear: each growth at least doubles the buckets.
  /// True when it resized (bucket indexes computed before are stale then).
  bool GrowIfCrowded();

  /// Starts fetching what inserting a key of hash AHash into ABucket reads first, its bucket
  /// slot and index slot, so that several inserts can wait for memory at the same time.
  void PrefetchBucket(uint64_t AHash, std::size_t ABucket) const noexcept {
    if (HashSize() > 0) PrefetchLine(&HashArray()[ABucket]);
    FIndex.Prefetch(AHash);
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
  /// A pooled node: the base node, then the reference of its own row.
  struct TNode : THashNode {
    uint32_t Ref = 0;
  };
  void SetModulus();

  TArena FPool;
  /// Released nodes and their references, for reuse.
  std::vector<std::pair<void*, uint32_t>> FFree;
  TKeyFilter FFilter;
  TRowIndex FIndex;
  /// The row AddRow is linking: AllocNode hands out its node and AssignKey keeps its key.
  const TRow* FPendingRow = nullptr;
  uint64_t FPendingHash = 0;
  /// Set while the destructor clears: the index and free list are not kept up.
  bool FDiscarding = false;
  /// Bucket count that FModMagic was made for (0: none), and the constant of its remainder.
  uint32_t FModSize = 0;
  uint64_t FModMagic = 0;
};

/// Inserts the records of a build into a TDDTable a few at a time. Each record is placed in the
/// pool as it comes (its key composed there directly, its value copied once), while inserting
/// waits mostly for memory: the bucket and index slots, then the nodes already in the bucket;
/// so records are gathered, their slots fetched together, and then linked in their order. A
/// batch of 1 inserts each record at once (a build whose per-record event must see the table
/// complete up to the record before).
class TDDTableInserter {
 public:
  TDDTableInserter(TDDTable& ATable, std::size_t ABatch);
  TDDTableInserter(const TDDTableInserter&) = delete;
  TDDTableInserter& operator=(const TDDTableInserter&) = delete;

  /// Queues the record of composed key ADDKey TAB ACodePage TAB ASeqNo with its display value
  /// and its ordinal in the source; inserts the batch when it is full. A duplicate key raises
  /// EHashList here or at a later Push or Flush.
  void Push(std::string_view ADDKey, std::string_view ACodePage, std::string_view ASeqNo,
            std::string_view AValue, int ARecordNo) {
    const std::string_view parts[3] = {ADDKey, ACodePage, ASeqNo};
    Queue(FTable.PlaceRow(parts, 3, AValue), ARecordNo);
  }
  /// Same with a key composed by the caller.
  void Push(std::string_view AKey, std::string_view AValue, int ARecordNo) {
    Queue(FTable.PlaceRow(&AKey, 1, AValue), ARecordNo);
  }
  /// Inserts what is queued, in order.
  void Flush();
  /// Ordinal of the record whose insertion raised (0 before any insertion).
  int FailedRecordNo() const { return FFailedRecordNo; }

 private:
  struct TPending {
    TDDTable::TRow Row{};
    uint64_t Hash = 0;
    std::size_t Bucket = 0;
    int RecordNo = 0;
  };
  static constexpr std::size_t kMaxBatch = 16;

  void Queue(const TDDTable::TRow& ARow, int ARecordNo) {
    TPending& record = FPending[FFilled];
    record.Row = ARow;
    record.Hash = ComposedKeyHash64(ARow.Node->Key.View());
    record.Bucket = FTable.BucketOfHash(record.Hash);
    record.RecordNo = ARecordNo;
    FTable.PrefetchBucket(record.Hash, record.Bucket);
    if (++FFilled == FBatch) Flush();
  }

  TDDTable& FTable;
  std::size_t FBatch;
  std::size_t FFilled = 0;
  int FFailedRecordNo = 0;
  TPending FPending[kMaxBatch];
};

}  // namespace lumo::detail
