// TBlockSeq: the storage of string lists, a sequence whose insertions and removals at any index
// move at most one block of pointers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace vcl::detail {

/// A sequence of T with access by index in O(log n) and insertion or removal at any index in
/// O(kBlock + n / kBlock): the items live in a pool and never move; the order is a list of
/// blocks of at most kBlock pointers, with the index of each block's first item kept beside
/// it. A list filled in descending or random order therefore costs about the same per item
/// as one filled in ascending order, where a plain array shifts half of itself per insertion.
template <class T>
class TBlockSeq {
 public:
  TBlockSeq() = default;
  TBlockSeq(const TBlockSeq&) = delete;
  TBlockSeq& operator=(const TBlockSeq&) = delete;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }

  T& operator[](size_t AIndex) { return *Slot(AIndex); }
  const T& operator[](size_t AIndex) const { return *Slot(AIndex); }

  /// Inserts AValue before the item at AIndex (at the end when AIndex is size()).
  void insert(size_t AIndex, T&& AValue) {
    T* item = Allocate(std::move(AValue));
    if (FBlocks.empty()) {
      FBlocks.emplace_back();
      FStarts.push_back(0);
    }
    // An index at the end belongs to the last block, so that appending never opens a block
    // in front of the others.
    const size_t b = AIndex >= FSize ? FBlocks.size() - 1 : BlockOf(AIndex);
    std::vector<T*>& block = FBlocks[b];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(AIndex - FStarts[b]), item);
    for (size_t i = b + 1; i < FStarts.size(); ++i) ++FStarts[i];
    ++FSize;
    if (block.size() > kBlock) Split(b);
  }

  /// Removes the item at AIndex and returns it.
  T take(size_t AIndex) {
    const size_t b = BlockOf(AIndex);
    std::vector<T*>& block = FBlocks[b];
    const auto at = block.begin() + static_cast<std::ptrdiff_t>(AIndex - FStarts[b]);
    T* item = *at;
    block.erase(at);
    for (size_t i = b + 1; i < FStarts.size(); ++i) --FStarts[i];
    --FSize;
    if (block.empty()) {
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b));
      FStarts.erase(FStarts.begin() + static_cast<std::ptrdiff_t>(b));
    }
    T value = std::move(*item);
    *item = T();
    FFree.push_back(item);
    return value;
  }

  void clear() {
    FBlocks.clear();
    FStarts.clear();
    FPool.clear();
    FFree.clear();
    FSize = 0;
  }

  void swap(TBlockSeq& AOther) noexcept {
    FBlocks.swap(AOther.FBlocks);
    FStarts.swap(AOther.FStarts);
    FPool.swap(AOther.FPool);
    FFree.swap(AOther.FFree);
    std::swap(FSize, AOther.FSize);
  }

  /// Calls AProc on every item, in order.
  template <class Proc>
  void for_each(Proc AProc) {
    for (auto& block : FBlocks)
      for (T* item : block) AProc(*item);
  }

  /// Moves every item out, in order, and leaves the sequence empty.
  std::vector<T> release() {
    std::vector<T> out;
    out.reserve(FSize);
    for_each([&](T& AItem) { out.push_back(std::move(AItem)); });
    clear();
    return out;
  }

  /// Replaces the content by AItems, in their order.
  void assign(std::vector<T>&& AItems) {
    clear();
    for (T& item : AItems) insert(FSize, std::move(item));
  }

 private:
  /// Blocks are split in two when they grow past this: large enough that the table of block
  /// starts stays small, small enough that shifting one block is cheap.
  static constexpr size_t kBlock = 512;

  size_t BlockOf(size_t AIndex) const {
    if (FStarts.size() == 1) return 0;
    return static_cast<size_t>(std::upper_bound(FStarts.begin(), FStarts.end(), AIndex) -
                               FStarts.begin()) -
           1;
  }

  T* Slot(size_t AIndex) const {
    const size_t b = BlockOf(AIndex);
    return FBlocks[b][AIndex - FStarts[b]];
  }

  T* Allocate(T&& AValue) {
    if (!FFree.empty()) {
      T* item = FFree.back();
      FFree.pop_back();
      *item = std::move(AValue);
      return item;
    }
    FPool.push_back(std::move(AValue));
    return &FPool.back();
  }

  void Split(size_t ABlock) {
    std::vector<T*>& block = FBlocks[ABlock];
    const size_t half = block.size() / 2;
    std::vector<T*> tail(block.begin() + static_cast<std::ptrdiff_t>(half), block.end());
    block.resize(half);
    const size_t start = FStarts[ABlock] + half;
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(ABlock) + 1, std::move(tail));
    FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(ABlock) + 1, start);
  }

  std::vector<std::vector<T*>> FBlocks;
  std::vector<size_t> FStarts;
  std::deque<T> FPool;  // push_back keeps the addresses of the items already in it
  std::vector<T*> FFree;
  size_t FSize = 0;
};

}  // namespace vcl::detail
