// TPointerMap: a hash map from pointers to values kept in one flat table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vcl::detail {

/// A map from non-null pointers to values, for the indexes kept beside lists of many objects.
/// Keys and values lie in one table probed in a line (at most half full), so that a lookup
/// reads one or two cache lines, and an insertion allocates only when the table doubles; a
/// node-based map allocates a node per entry and follows a pointer per lookup. An erasure
/// moves the entries behind it back instead of leaving a mark, so the table never fills with
/// marks.
template <class K, class V>
class TPointerMap {
  static_assert(std::is_pointer_v<K>);

 public:
  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }

  /// The value of AKey, or null.
  V* find(K AKey) {
    if (FCount == 0) return nullptr;
    for (size_t i = Home(AKey);; i = (i + 1) & FMask) {
      if (FSlots[i].first == AKey) return &FSlots[i].second;
      if (!FSlots[i].first) return nullptr;
    }
  }
  const V* find(K AKey) const { return const_cast<TPointerMap*>(this)->find(AKey); }
  bool contains(K AKey) const { return find(AKey) != nullptr; }

  /// Adds AKey with AValue; false (and no change) when AKey is there already.
  bool insert(K AKey, V AValue) {
    if (find(AKey)) return false;
    if ((FCount + 1) * 2 > FSlots.size()) Rehash(FSlots.empty() ? 16 : FSlots.size() * 2);
    Place(AKey, std::move(AValue));
    ++FCount;
    return true;
  }

  /// Removes AKey; false when it was not there.
  bool erase(K AKey) {
    if (FCount == 0) return false;
    size_t hole = Home(AKey);
    while (FSlots[hole].first != AKey) {
      if (!FSlots[hole].first) return false;
      hole = (hole + 1) & FMask;
    }
    // Moves back every entry of the run behind the hole whose home is not between the hole
    // and itself, so that each entry stays reachable from its home without a gap.
    for (size_t i = (hole + 1) & FMask; FSlots[i].first; i = (i + 1) & FMask) {
      const size_t home = Home(FSlots[i].first);
      if (((i - home) & FMask) >= ((i - hole) & FMask)) {
        FSlots[hole] = std::move(FSlots[i]);
        hole = i;
      }
    }
    FSlots[hole] = {nullptr, V()};
    --FCount;
    return true;
  }

  void clear() {
    FSlots.clear();
    FMask = 0;
    FCount = 0;
  }

 private:
  size_t Home(K AKey) const {
    return static_cast<size_t>((reinterpret_cast<std::uintptr_t>(AKey) * 0x9E3779B97F4A7C15ull) >>
                               FShift);
  }

  void Place(K AKey, V&& AValue) {
    size_t i = Home(AKey);
    while (FSlots[i].first) i = (i + 1) & FMask;
    FSlots[i] = {AKey, std::move(AValue)};
  }

  void Rehash(size_t ASize) {
    std::vector<std::pair<K, V>> old(ASize, {nullptr, V()});
    old.swap(FSlots);
    FMask = ASize - 1;
    FShift = 64 - static_cast<unsigned>(std::countr_zero(ASize));
    for (auto& slot : old)
      if (slot.first) Place(slot.first, std::move(slot.second));
  }

  std::vector<std::pair<K, V>> FSlots;  // null key: free
  size_t FMask = 0, FCount = 0;
  unsigned FShift = 63;
};

}  // namespace vcl::detail
