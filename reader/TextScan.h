// Byte scans of the text readers over 64-byte blocks: bit masks of the bytes sought and of the
// spans inside quotes, so that the cost does not depend on how often quotes occur.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumo::detail {

constexpr size_t kBlock = 64;

/// Bit j set when AData[j] == AChar, for the 64 bytes at AData (all readable); the plain
/// form, used where no vector instructions are known.
inline uint64_t BlockMaskScalar(const char* AData, char AChar) {
  uint64_t mask = 0;
  for (size_t j = 0; j < kBlock; ++j) mask |= static_cast<uint64_t>(AData[j] == AChar) << j;
  return mask;
}

/// Same as BlockMaskScalar, with 16-byte compares where the target has them (SSE2 is part of
/// every x86-64 processor).
inline uint64_t BlockMask(const char* AData, char AChar) {
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(AChar);
  uint64_t mask = 0;
  for (size_t j = 0; j < kBlock; j += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + j));
    const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
    mask |= static_cast<uint64_t>(bits) << j;
  }
  return mask;
#else
  return BlockMaskScalar(AData, AChar);
#endif
}

/// Bit j set when an odd number of bits at or below j are set in AQuotes: the bytes from an
/// opening quote up to (not including) its closing quote.
inline uint64_t InsideQuotes(uint64_t AQuotes) {
  uint64_t x = AQuotes;
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

/// All ones when the block ended inside quotes (its last bit), else zero: the next block's
/// starting state.
inline uint64_t CarryInside(uint64_t AInside) {
  return static_cast<uint64_t>(-static_cast<int64_t>(AInside >> 63));
}

/// Index of the first byte equal to A or B in AData[0 .. ACount), ACount when there is none,
/// 16 bytes at a time from the start: for a hit that is usually within a few bytes (the end of
/// a short field), where FindEither's 64-byte blocks would waste their work.
inline size_t FindEitherNear(const char* AData, size_t ACount, char A, char B) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(A);
  const __m128i b = _mm_set1_epi8(B);
  for (; i + 16 <= ACount; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + i));
    const auto hits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b))));
    if (hits) return i + static_cast<size_t>(std::countr_zero(hits));
  }
#endif
  for (; i < ACount; ++i)
    if (AData[i] == A || AData[i] == B) return i;
  return ACount;
}

/// Index of the first byte equal to A or B in AData[0 .. ACount); ACount when there is none.
inline size_t FindEither(const char* AData, size_t ACount, char A, char B) {
  size_t i = 0;
  for (; i + kBlock <= ACount; i += kBlock) {
    const uint64_t hits = BlockMask(AData + i, A) | BlockMask(AData + i, B);
    if (hits) return i + static_cast<size_t>(std::countr_zero(hits));
  }
  // Field values are mostly shorter than a block: the rest 16 bytes at a time.
  return i + FindEitherNear(AData + i, ACount - i, A, B);
}

/// Index of the first AChar in AData[0 .. ACount); ACount when there is none.
inline size_t FindByte(const char* AData, size_t ACount, char AChar) {
  return FindEither(AData, ACount, AChar, AChar);
}

/// Index of the first byte the CSV encoder escapes (AQuote, `%`, NUL, LF, CR) in
/// AData[0 .. ACount); ACount when there is none.
inline size_t FindCSVSpecial(const char* AData, size_t ACount, char AQuote) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(AQuote);
  const __m128i percent = _mm_set1_epi8('%');
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= ACount; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, percent)),
                     _mm_or_si128(_mm_cmpeq_epi8(b, nul),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr))));
    if (const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(hit)))
      return i + static_cast<size_t>(std::countr_zero(bits));
  }
#endif
  for (; i < ACount; ++i) {
    const char c = AData[i];
    if (c == AQuote || c == '%' || c == '\0' || c == '\n' || c == '\r') return i;
  }
  return ACount;
}

/// Index of the first byte that ends a quoted run of the form-file syntax (AQuote or a
/// control byte 0x00-0x1F) in AData[0 .. ACount); ACount when there is none.
inline size_t FindDFMSpecial(const char* AData, size_t ACount, char AQuote) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(AQuote);
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; i + 16 <= ACount; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + i));
    // min(b, 0x1F) == b exactly for the unsigned bytes up to 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, lastControl), b);
    const __m128i hit = _mm_or_si128(control, _mm_cmpeq_epi8(b, quote));
    if (const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(hit)))
      return i + static_cast<size_t>(std::countr_zero(bits));
  }
#endif
  for (; i < ACount; ++i)
    if (AData[i] == AQuote || static_cast<unsigned char>(AData[i]) < 0x20) return i;
  return ACount;
}

/// Index of the first AStop outside quotes in AData[0 .. ACount), starting outside quotes;
/// ACount when there is none. A quote toggles inside/outside and is tested first, so an AStop
/// equal to AQuote never stops the scan.
inline size_t FindOutsideQuotes(const char* AData, size_t ACount, char AQuote, char AStop) {
  uint64_t inside = 0;
  size_t i = 0;
  for (; i + kBlock <= ACount; i += kBlock) {
    const uint64_t quotes = BlockMask(AData + i, AQuote);
    const uint64_t in = InsideQuotes(quotes) ^ inside;
    const uint64_t stops = BlockMask(AData + i, AStop) & ~in & ~quotes;
    if (stops) return i + static_cast<size_t>(std::countr_zero(stops));
    inside = CarryInside(in);
  }
  bool in = inside != 0;
  for (; i < ACount; ++i) {
    if (AData[i] == AQuote)
      in = !in;
    else if (AData[i] == AStop && !in)
      return i;
  }
  return ACount;
}

/// Number of AStop bytes outside quotes in AData[0 .. ACount), starting outside quotes.
inline int64_t CountOutsideQuotes(const char* AData, size_t ACount, char AQuote, char AStop) {
  int64_t count = 0;
  uint64_t inside = 0;
  size_t i = 0;
  for (; i + kBlock <= ACount; i += kBlock) {
    const uint64_t quotes = BlockMask(AData + i, AQuote);
    const uint64_t in = InsideQuotes(quotes) ^ inside;
    // Line ends are sparse: clearing bits one by one beats a generic population count, which
    // without a target option is a library call.
    for (uint64_t stops = BlockMask(AData + i, AStop) & ~in & ~quotes; stops; stops &= stops - 1)
      ++count;
    inside = CarryInside(in);
  }
  bool in = inside != 0;
  for (; i < ACount; ++i) {
    if (AData[i] == AQuote)
      in = !in;
    else if (AData[i] == AStop && !in)
      ++count;
  }
  return count;
}

}  // namespace lumo::detail
