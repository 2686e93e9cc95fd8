// Bounds-checked little-endian reading and writing of the item data controls store in form files.
#pragma once

#include <cstdint>

#include "platform/classes/Streams.h"

namespace vcl::detail {

inline void WriteStoredInt(TStream* AStream, int32_t AValue) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(AValue) >> (8 * i));
  AStream->WriteBuffer(b, 4);
}

/// A 32-bit byte count followed by the bytes.
inline void WriteStoredText(TStream* AStream, const String& AText) {
  WriteStoredInt(AStream, static_cast<int32_t>(AText.size()));
  AStream->WriteString(AText);
}

/// Reads what WriteStored* wrote from the stream's position to its end. Every count and length
/// is checked against the bytes that remain before anything is read or allocated; a check that
/// fails raises EReadError with the reader's message.
class TStoredDataReader {
 public:
  TStoredDataReader(TStream* AStream, const char* AErrorMessage)
      : FStream(AStream), FErrorMessage(AErrorMessage) {
    FRemaining = AStream->Size() - AStream->Position();
  }
  int32_t Int() {
    uint8_t b[4];
    Bytes(b, 4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return static_cast<int32_t>(v);
  }
  void Bytes(void* ABuffer, int64_t ACount) {
    if (ACount < 0 || ACount > FRemaining) Fail();
    if (ACount > 0) FStream->ReadBuffer(ABuffer, ACount);
    FRemaining -= ACount;
  }
  /// A count of entries each at least AMinSize bytes long.
  int32_t Count(int64_t AMinSize) {
    const int32_t n = Int();
    if (n < 0 || static_cast<int64_t>(n) * AMinSize > FRemaining) Fail();
    return n;
  }
  String Text() {
    String s(static_cast<size_t>(Count(1)), '\0');
    Bytes(s.data(), static_cast<int64_t>(s.size()));
    return s;
  }
  [[noreturn]] void Fail() const { throw EReadError(FErrorMessage); }

 private:
  TStream* FStream;
  const char* FErrorMessage;
  int64_t FRemaining;
};

}  // namespace vcl::detail
