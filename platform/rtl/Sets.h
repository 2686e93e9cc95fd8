// TSet: the platform's `set of` over a small enumeration, as a bit mask.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vcl {

/// Set of up to 64 members of the enumeration E (members numbered from 0).
template <class E>
class TSet {
  static_assert(std::is_enum_v<E>);

 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> AItems) {
    for (E e : AItems) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t ABits) {
    TSet s;
    s.FBits = ABits;
    return s;
  }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr bool Contains(E AItem) const { return (FBits & Bit(AItem)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E AItem) {
    FBits |= Bit(AItem);
    return *this;
  }
  constexpr TSet& Exclude(E AItem) {
    FBits &= ~Bit(AItem);
    return *this;
  }
  constexpr TSet operator+(TSet AOther) const { return FromBits(FBits | AOther.FBits); }
  constexpr TSet operator-(TSet AOther) const { return FromBits(FBits & ~AOther.FBits); }
  constexpr TSet operator*(TSet AOther) const { return FromBits(FBits & AOther.FBits); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint64_t Bit(E AItem) { return uint64_t{1} << static_cast<unsigned>(AItem); }
  uint64_t FBits = 0;
};

}  // namespace vcl
