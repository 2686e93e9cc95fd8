// Byte-level driver of the binary form-file layout: value tags, bounds-checked input, output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/classes/FormValueType.h"
#include "platform/classes/StreamLimits.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {
class TStream;
}

namespace vcl::detail {

/// 80-bit extended precision number as stored in form files (little-endian, 10 bytes).
using TExtended80 = std::array<uint8_t, 10>;

/// Malformed binary data (short, unknown tag, bad count): an EReadError that a reader cannot
/// skip past, unlike a property value of the wrong kind.
VCL_DECLARE_EXCEPTION(EFormatError, EReadError);

/// Message of every reader, writer and converter of forms that meets a structure nested deeper
/// than limits::kMaxNestingDepth: "Objects and values nested deeper than 200 levels".
String NestingMessage();

/// Raises NestingMessage() through AReport when ALevel (the root being level 1) is deeper than
/// limits::kMaxNestingDepth. AReport is a callable taking the message, or an object whose
/// Error(message) throws (a TBinaryInput, a text parser), so the error names the place.
template <class Report>
void CheckNesting(int ALevel, Report&& AReport) {
  if (ALevel <= limits::kMaxNestingDepth) return;
  if constexpr (std::is_invocable_v<Report&, const String&>)
    AReport(NestingMessage());
  else
    AReport.Error(NestingMessage());
  throw EFormatError(NestingMessage());
}

/// One nesting level (an object, a list, a collection) for the life of a scope: ADepth goes up
/// on entry and back down on exit, and entering a level deeper than limits::kMaxNestingDepth
/// raises through AReport (see CheckNesting) with ADepth unchanged. Not copyable.
class TNestingLevel {
 public:
  template <class Report>
  TNestingLevel(int& ADepth, Report&& AReport) : FDepth(ADepth) {
    CheckNesting(FDepth + 1, AReport);
    ++FDepth;
  }
  ~TNestingLevel() { --FDepth; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;

 private:
  int& FDepth;
};

/// Prefix flags of an object entry: byte 0xF0 | flags before the class name.
constexpr uint8_t kFlagInherited = 1;
constexpr uint8_t kFlagChildPos = 2;
constexpr uint8_t kFlagInline = 4;

/// The prefix of an object entry: its flags (0 without a prefix) and, with kFlagChildPos, the
/// child position.
struct TObjectPrefix {
  uint8_t FFlags = 0;
  int64_t FChildPos = 0;
};

/// Forward-only cursor over the bytes of a binary form. Every read is checked against the end
/// of the data first; a short or malformed input raises EFormatError (an EReadError) naming the
/// offset (counted from the start of the data, plus ABaseOffset).
class TBinaryInput {
 public:
  explicit TBinaryInput(std::string_view AData, int64_t ABaseOffset = 0)
      : FData(AData), FBase(ABaseOffset) {}

  size_t Position() const { return FPos; }
  void SetPosition(size_t APos) { FPos = APos <= FData.size() ? APos : FData.size(); }
  size_t Remaining() const { return FData.size() - FPos; }
  int64_t Offset() const { return FBase + static_cast<int64_t>(FPos); }

  uint8_t ReadByte();
  uint8_t PeekByte();
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  /// Returns the next ACount bytes and steps over them.
  std::string_view ReadBytes(size_t ACount);
  /// A string with a one-byte length (identifiers, class and property names).
  String ReadShortString();
  /// Next tag, checked to be a known one.
  TValueType ReadValueType();
  TValueType PeekValueType();
  /// A 32-bit count for a value of AUnitSize-byte units, checked against ALimit and against
  /// what remains, before anything is allocated for it.
  uint32_t ReadCount(size_t AUnitSize, uint32_t ALimit, const char* AWhat);

  /// Integer value following an integer tag (vaInt8 .. vaInt64, vaQWord as its bits).
  int64_t ReadIntegerOf(TValueType AType);
  /// The prefix byte of an object entry (0xF0 | flags) when the next byte is one, and the child
  /// position after it, which must be a vaInt8, vaInt16 or vaInt32 value ("child position
  /// expected"); nothing is read when the entry has no prefix.
  TObjectPrefix ReadObjectPrefix();

  // Payloads of the other value kinds, after their tag.
  /// vaExtended: the 10 bytes as stored.
  TExtended80 ReadExtended();
  /// vaSingle: a 4-byte IEEE float.
  float ReadSingle();
  /// vaDouble and vaDate: an 8-byte IEEE double.
  double ReadDouble();
  /// vaCurrency: the 64-bit count of ten-thousandths.
  int64_t ReadCurrency();
  /// vaLString and vaUTF8String: a 32-bit length and the bytes.
  std::string_view ReadLongString();
  /// vaWString: a 32-bit count and the UTF-16 units (little-endian).
  std::u16string ReadWideString();
  /// vaBinary: a 32-bit count and the bytes.
  std::string_view ReadBinary();
  /// Skips the value that follows tag AType (already read), nested values included; ADepth is
  /// the nesting level the value sits at (each list and collection adds one).
  void SkipValueOf(TValueType AType, int ADepth = 0);

  [[noreturn]] void Error(const String& AMessage) const;
  [[noreturn]] void ErrorAt(const String& AMessage, size_t APos) const;

 private:
  void Need(size_t ACount) const;
  std::string_view FData;
  size_t FPos = 0;
  int64_t FBase = 0;
};

/// Appends values in the binary layout to a byte string.
class TBinaryOutput {
 public:
  std::string& Data() { return FData; }
  void WriteByte(uint8_t AValue) { FData.push_back(static_cast<char>(AValue)); }
  void WriteValueType(TValueType AType) { WriteByte(static_cast<uint8_t>(AType)); }
  void WriteU16(uint16_t AValue);
  void WriteU32(uint32_t AValue);
  void WriteU64(uint64_t AValue);
  void WriteBytes(std::string_view ABytes) { FData.append(ABytes); }
  /// One-byte length and bytes; raises EWriteError for more than 255 bytes.
  void WriteShortString(std::string_view AValue);
  /// Integer with the smallest tag that holds it.
  void WriteInteger(int64_t AValue);
  /// vaString (up to 255 bytes) or vaLString.
  void WriteStringValue(std::string_view AValue);
  void WriteWideValue(std::u16string_view AValue);
  void WriteUTF8Value(std::string_view AValue);
  void WriteBinaryValue(std::string_view ABytes);
  void WriteExtended(const TExtended80& AValue);

 private:
  std::string FData;
};

/// The next ACount bytes of AStream, for a reader that holds the whole form; more than
/// limits::kMaxFormFileSize is refused before memory is taken for it, and no room for the
/// copy raises EOutOfMemory naming the count and the stream's offset.
std::string ReadFormData(TStream* AStream, int64_t ACount);
/// ReadFormData of everything from the stream's position to its end.
std::string ReadFormRest(TStream* AStream);
/// AStream->WriteBuffer of AData; a stream in memory that cannot grow raises EOutOfMemory
/// naming the count and the offset.
void WriteFormData(TStream* AStream, std::string_view AData);
/// ObjectBinaryToText of ABinary, which starts at AOffset of a stream: running out of memory
/// raises EOutOfMemory naming the offset in that stream.
std::string ObjectBinaryToTextAt(std::string_view ABinary, int64_t AOffset);
/// Exact widening of a double.
TExtended80 DoubleToExtended(double AValue);
/// Nearest double (round to nearest even); out-of-range values become infinities.
double ExtendedToDouble(const TExtended80& AValue);
/// Shortest decimal text that reads back to the same extended value ("1.5", "1E300").
String ExtendedToText(const TExtended80& AValue);
/// Parses decimal text (as the text reader accepts it) to the nearest extended value; false
/// when the text is not a number.
bool TextToExtended(std::string_view AText, TExtended80& AValue);

/// Shortest decimal text of a double or single that reads back to the same value, always with a
/// fraction or an exponent so that it reads as a float ("1.0", "2.5E-10").
String DoubleToText(double AValue);
String SingleToText(float AValue);
bool TextToDouble(std::string_view AText, double& AValue);
bool TextToSingle(std::string_view AText, float& AValue);

}  // namespace vcl::detail
