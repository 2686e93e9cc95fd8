// TBlockSeq: the storage of string lists, a sequence whose insertions and removals at any index
// move at most one block of slot numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vcl::detail {

/// A sequence of T with access by index and insertion or removal at any index in
/// O(kBlock + n / kBlock).
///
/// A sequence that only grows or shrinks at its end (or stays short) is a plain array, the
/// fastest to read. The first insertion or removal elsewhere in a long sequence cuts it into
/// blocks of at most kBlock items, with the index of each block's first item kept beside them.
/// A block keeps its items in slots that never move while they belong to it, and their order
/// as a short array of slot numbers: an insertion shifts slot numbers of one block, never
/// items, so a list filled in descending or random order costs about the same per item as one
/// filled in ascending order, where a plain array shifts half of itself per insertion. The
/// slots of a block lie together, so a binary search that narrows down to one block stays
/// within a small piece of memory.
template <class T>
class TBlockSeq {
  struct TBlock;

 public:
  TBlockSeq() = default;
  TBlockSeq(const TBlockSeq&) = delete;
  TBlockSeq& operator=(const TBlockSeq&) = delete;

  size_t size() const { return FBlocked ? FSize : FFlat.size(); }
  bool empty() const { return size() == 0; }

  T& operator[](size_t AIndex) { return FBlocked ? *Slot(AIndex) : FFlat[AIndex]; }
  const T& operator[](size_t AIndex) const { return FBlocked ? *Slot(AIndex) : FFlat[AIndex]; }

  /// Reads by index, remembering the block of the last read: a binary search, whose last
  /// steps stay within one block, then finds each item without looking for its block.
  class TReader {
   public:
    explicit TReader(const TBlockSeq& ASeq) : FSeq(ASeq) {}
    const T& operator[](size_t AIndex) {
      if (!FSeq.FBlocked) return FSeq.FFlat[AIndex];
      if (AIndex - FStart >= FCount) {
        const size_t b = FSeq.BlockOf(AIndex);
        FBlock = &FSeq.FBlocks[b];
        FStart = FSeq.FStarts[b];
        FCount = FBlock->FOrder.size();
      }
      return FBlock->FSlots[FBlock->FOrder[AIndex - FStart]];
    }

   private:
    const TBlockSeq& FSeq;
    const TBlock* FBlock = nullptr;
    size_t FStart = 0, FCount = 0;
  };

  /// Inserts AValue before the item at AIndex (at the end when AIndex is size()).
  void insert(size_t AIndex, T&& AValue) {
    if (!FBlocked) {
      if (FFlat.size() - std::min(AIndex, FFlat.size()) <= kFlatShift) {
        FFlat.insert(FFlat.begin() + static_cast<std::ptrdiff_t>(AIndex), std::move(AValue));
        return;
      }
      CutIntoBlocks();
    }
    // An index at the end belongs to the last block, so that appending never opens a block
    // in front of the others.
    const size_t b = AIndex >= FSize ? FBlocks.size() - 1 : BlockOf(AIndex);
    TBlock& block = FBlocks[b];
    const TSlot slot = block.Put(std::move(AValue));
    block.FOrder.insert(block.FOrder.begin() + static_cast<std::ptrdiff_t>(AIndex - FStarts[b]),
                        slot);
    ShiftStarts(b + 1, 1);
    ++FSize;
    if (block.FOrder.size() > kBlock) Split(b);
  }

  /// Removes the item at AIndex and returns it.
  T take(size_t AIndex) {
    if (!FBlocked) {
      if (FFlat.size() - AIndex <= kFlatShift) {
        T value = std::move(FFlat[AIndex]);
        FFlat.erase(FFlat.begin() + static_cast<std::ptrdiff_t>(AIndex));
        return value;
      }
      CutIntoBlocks();
    }
    const size_t b = BlockOf(AIndex);
    TBlock& block = FBlocks[b];
    const auto at = block.FOrder.begin() + static_cast<std::ptrdiff_t>(AIndex - FStarts[b]);
    const TSlot slot = *at;
    block.FOrder.erase(at);
    T value = std::move(block.FSlots[slot]);
    block.FSlots[slot] = T();
    block.FFree.push_back(slot);
    ShiftStarts(b + 1, static_cast<uint32_t>(-1));
    --FSize;
    if (block.FOrder.empty()) {
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b));
      FStarts.erase(FStarts.begin() + static_cast<std::ptrdiff_t>(b));
      if (FBlocks.empty()) FBlocked = false;
    }
    return value;
  }

  void clear() {
    FFlat.clear();
    FBlocks.clear();
    FStarts.clear();
    FSize = 0;
    FBlocked = false;
  }

  void swap(TBlockSeq& AOther) noexcept {
    FFlat.swap(AOther.FFlat);
    FBlocks.swap(AOther.FBlocks);
    FStarts.swap(AOther.FStarts);
    std::swap(FSize, AOther.FSize);
    std::swap(FBlocked, AOther.FBlocked);
  }

  /// Calls AProc on every item, in order.
  template <class Proc>
  void for_each(Proc AProc) {
    if (!FBlocked) {
      for (T& item : FFlat) AProc(item);
      return;
    }
    for (TBlock& block : FBlocks)
      for (TSlot slot : block.FOrder) AProc(block.FSlots[slot]);
  }

  /// Moves every item out, in order, and leaves the sequence empty.
  std::vector<T> release() {
    std::vector<T> out;
    if (!FBlocked) {
      out.swap(FFlat);
    } else {
      out.reserve(FSize);
      for_each([&](T& AItem) { out.push_back(std::move(AItem)); });
    }
    clear();
    return out;
  }

  /// Replaces the content by AItems, in their order.
  void assign(std::vector<T>&& AItems) {
    clear();
    FFlat = std::move(AItems);
  }

 private:
  /// Blocks are split in two when they grow past this: large enough that the table of block
  /// starts stays small, small enough that shifting one block's slot numbers is cheap.
  static constexpr size_t kBlock = 512;
  /// A plain array shifts at most this many items; a change further from its end cuts it
  /// into blocks.
  static constexpr size_t kFlatShift = 32;
  using TSlot = uint16_t;  // holds every slot number of a block (at most kBlock + 1 slots)

  struct TBlock {
    std::vector<TSlot> FOrder;  // slot numbers in list order
    std::vector<T> FSlots;
    std::vector<TSlot> FFree;  // slots emptied by take

    TSlot Put(T&& AValue) {
      if (!FFree.empty()) {
        const TSlot slot = FFree.back();
        FFree.pop_back();
        FSlots[slot] = std::move(AValue);
        return slot;
      }
      FSlots.push_back(std::move(AValue));
      return static_cast<TSlot>(FSlots.size() - 1);
    }
  };

  /// The block holding AIndex: the last whose start is not above it (the first starts at 0).
  /// Written without branches on the data, which a binary search over the items would mispredict
  /// at every step.
  size_t BlockOf(size_t AIndex) const {
    const uint32_t* base = FStarts.data();
    for (size_t n = FStarts.size(); n > 1;) {
      const size_t half = n / 2;
      base = base[half] <= AIndex ? base + half : base;
      n -= half;
    }
    return static_cast<size_t>(base - FStarts.data());
  }

  /// Adds ADelta (modulo 2^32) to the starts of the blocks from AFrom on. In runs of eight,
  /// which compilers turn into vector instructions: this is most of the cost of an insertion
  /// into a long list.
  void ShiftStarts(size_t AFrom, uint32_t ADelta) {
    uint32_t* p = FStarts.data() + AFrom;
    const size_t n = FStarts.size() - AFrom;
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
      for (size_t k = 0; k < 8; ++k) p[i + k] += ADelta;
    for (; i < n; ++i) p[i] += ADelta;
  }

  T* Slot(size_t AIndex) const {
    const size_t b = BlockOf(AIndex);
    const TBlock& block = FBlocks[b];
    return const_cast<T*>(&block.FSlots[block.FOrder[AIndex - FStarts[b]]]);
  }

  /// Moves the plain array into half-full blocks, so that the next insertions split none.
  void CutIntoBlocks() {
    FSize = FFlat.size();
    for (size_t i = 0; i < FSize; ++i) {
      if (i % (kBlock / 2) == 0) {
        FBlocks.emplace_back();
        FStarts.push_back(static_cast<uint32_t>(i));
      }
      TBlock& block = FBlocks.back();
      block.FOrder.push_back(block.Put(std::move(FFlat[i])));
    }
    FFlat.clear();
    FFlat.shrink_to_fit();
    FBlocked = true;
  }

  /// Moves the second half of block ABlock into a new block after it; both get their items
  /// in list order in fresh slots, so neither keeps holes.
  void Split(size_t ABlock) {
    TBlock front, back;
    TBlock& old = FBlocks[ABlock];
    const size_t half = old.FOrder.size() / 2;
    for (size_t i = 0; i < old.FOrder.size(); ++i) {
      TBlock& to = i < half ? front : back;
      to.FOrder.push_back(to.Put(std::move(old.FSlots[old.FOrder[i]])));
    }
    const uint32_t start = FStarts[ABlock] + static_cast<uint32_t>(half);
    old = std::move(front);
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(ABlock) + 1, std::move(back));
    FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(ABlock) + 1, start);
  }

  std::vector<T> FFlat;  // the items while FBlocked is off
  bool FBlocked = false;
  std::vector<TBlock> FBlocks;
  std::vector<uint32_t> FStarts;  // 32 bits: a string list counts in int
  size_t FSize = 0;               // while FBlocked
};

}  // namespace vcl::detail
