// Byte-level driver of the binary form-file layout, extended-precision numbers, UTF-8 helpers.
#include "platform/classes/FormBinary.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {

// The table is indexed by the tag's numeric value, so its order must follow TValueType and a new
// tag needs an entry at the matching place. A value past the end gives "unknown" instead of
// reading outside the array.
const char* ValueTypeName(TValueType AType) {
  static const char* const names[] = {
      "vaNull",    "vaList",  "vaInt8",       "vaInt16",  "vaInt32",    "vaExtended",
      "vaString",  "vaIdent", "vaFalse",      "vaTrue",   "vaBinary",   "vaSet",
      "vaLString", "vaNil",   "vaCollection", "vaSingle", "vaCurrency", "vaDate",
      "vaWString", "vaInt64", "vaUTF8String", "vaDouble", "vaQWord"};
  const auto i = static_cast<size_t>(AType);
  return i < std::size(names) ? names[i] : "unknown";
}

}  // namespace vcl

namespace vcl::detail {

String NestingMessage() {
  return Format("Objects and values nested deeper than %d levels", {limits::kMaxNestingDepth});
}

// ---- input ----

void TBinaryInput::ErrorAt(const String& AMessage, size_t APos) const {
  // APos is an index into FData; FBase shifts it to the offset that the message reports.
  throw EFormatError(Format("Invalid stream format: %s at offset %d",
                            {AMessage, FBase + static_cast<int64_t>(APos)}));
}

void TBinaryInput::Error(const String& AMessage) const { ErrorAt(AMessage, FPos); }

// Called before bytes are touched. Comparing with what remains, rather than adding ACount to FPos,
// means a huge count cannot wrap around. On failure FPos has not moved, so the reported offset is
// where the read would have begun.
void TBinaryInput::Need(size_t ACount) const {
  if (ACount > Remaining())
    Error(Format("unexpected end of data (%u more bytes needed, %u left)",
                 {static_cast<uint64_t>(ACount), static_cast<uint64_t>(Remaining())}));
}

uint8_t TBinaryInput::ReadByte() {
  Need(1);
  return static_cast<uint8_t>(FData[FPos++]);
}

uint8_t TBinaryInput::PeekByte() {
  Need(1);
  return static_cast<uint8_t>(FData[FPos]);
}

uint16_t TBinaryInput::ReadU16() {
  Need(2);
  // Low byte first: the bytes 34 12 give 0x1234.
  uint16_t v = static_cast<uint8_t>(FData[FPos]) |
               (static_cast<uint16_t>(static_cast<uint8_t>(FData[FPos + 1])) << 8);
  FPos += 2;
  return v;
}

uint32_t TBinaryInput::ReadU32() {
  Need(4);
  uint32_t v = 0;
  // Going from the last byte down to the first leaves the first byte lowest, whatever the byte
  // order of the machine: 78 56 34 12 gives 0x12345678.
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(FData[FPos + static_cast<size_t>(i)]);
  FPos += 4;
  return v;
}

uint64_t TBinaryInput::ReadU64() {
  Need(8);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(FData[FPos + static_cast<size_t>(i)]);
  FPos += 8;
  return v;
}

// The result is a view of the input's own bytes, not a copy, so it must not outlive the data
// behind FData.
std::string_view TBinaryInput::ReadBytes(size_t ACount) {
  Need(ACount);
  std::string_view v = FData.substr(FPos, ACount);
  FPos += ACount;
  return v;
}

String TBinaryInput::ReadShortString() {
  const uint8_t len = ReadByte();
  return String(ReadBytes(len));
}

// Checks the tag's range before the cast, so callers get values up to vaQWord only. A tag added
// after vaQWord would be refused here until this bound is raised. The position stays on the tag.
TValueType TBinaryInput::PeekValueType() {
  Need(1);
  const auto tag = static_cast<uint8_t>(FData[FPos]);
  if (tag > static_cast<uint8_t>(vaQWord))
    Error(Format("unknown value tag %d", {static_cast<int>(tag)}));
  return static_cast<TValueType>(tag);
}

TValueType TBinaryInput::ReadValueType() {
  const TValueType t = PeekValueType();
  ++FPos;
  return t;
}

// Reads a 32-bit element count and checks it before the caller allocates or reads anything of that
// size. The result counts units, not bytes.
uint32_t TBinaryInput::ReadCount(size_t AUnitSize, uint32_t ALimit, const char* AWhat) {
  // Kept so that both errors point at the count itself, not at the byte after it.
  const size_t at = FPos;
  const uint32_t n = ReadU32();
  if (n > ALimit) ErrorAt(Format("%s of %u units exceeds the limit of %u", {AWhat, n, ALimit}), at);
  // The product is formed in 64 bits so that it cannot wrap. Ten units of two bytes need 20 bytes
  // still unread.
  if (static_cast<uint64_t>(n) * AUnitSize > Remaining())
    ErrorAt(Format("%s of %u units runs past the end of the data", {AWhat, n}), at);
  return n;
}

// The tag must already be consumed; only the payload is read here. The signed casts extend the
// sign, so a vaInt8 byte of 0xFF gives -1.
int64_t TBinaryInput::ReadIntegerOf(TValueType AType) {
  switch (AType) {
    case vaInt8:
      return static_cast<int8_t>(ReadByte());
    case vaInt16:
      return static_cast<int16_t>(ReadU16());
    case vaInt32:
      return static_cast<int32_t>(ReadU32());
    case vaInt64:
    // A vaQWord above the signed 64-bit maximum comes back as the negative number with the same
    // bits.
    case vaQWord:
      return static_cast<int64_t>(ReadU64());
    default:
      // Error ends in a throw, so this branch needs no return value.
      Error(Format("integer expected but %s found", {ValueTypeName(AType)}));
  }
}

TObjectPrefix TBinaryInput::ReadObjectPrefix() {
  TObjectPrefix prefix;
  // The prefix is optional and recognised by a high nibble of F. Any other byte is left unread for
  // the caller, and the default prefix is returned.
  if ((PeekByte() & 0xF0) != 0xF0) return prefix;
  // The low nibble carries the flags: 0xF2 gives 2.
  prefix.FFlags = ReadByte() & 0x0F;
  if (prefix.FFlags & kFlagChildPos) {
    const TValueType t = ReadValueType();
    if (t != vaInt8 && t != vaInt16 && t != vaInt32) Error("child position expected");
    prefix.FChildPos = ReadIntegerOf(t);
  }
  return prefix;
}

// Takes the ten bytes in file order without interpreting them; ExtendedToDouble and ExtendedToText
// do that.
TExtended80 TBinaryInput::ReadExtended() {
  TExtended80 e;
  std::memcpy(e.data(), ReadBytes(e.size()).data(), e.size());
  return e;
}

float TBinaryInput::ReadSingle() {
  const uint32_t bits = ReadU32();
  float f;
  // Copying the bits avoids reading an integer through a float pointer, which the language does
  // not allow.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

double TBinaryInput::ReadDouble() {
  const uint64_t bits = ReadU64();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Returns the stored 64-bit integer as it is; no scaling is applied here.
int64_t TBinaryInput::ReadCurrency() { return static_cast<int64_t>(ReadU64()); }

std::string_view TBinaryInput::ReadLongString() {
  return ReadBytes(ReadCount(1, limits::kMaxStringLength, "string"));
}

std::u16string TBinaryInput::ReadWideString() {
  // The count is in UTF-16 units, so a character outside the basic plane counts as two. ReadCount
  // has checked it against the limit and the remaining data before the string is allocated.
  const uint32_t n = ReadCount(2, limits::kMaxStringLength, "wide string");
  std::u16string w(n, u'\0');
  for (auto& c : w) c = static_cast<char16_t>(ReadU16());
  return w;
}

std::string_view TBinaryInput::ReadBinary() {
  return ReadBytes(ReadCount(1, limits::kMaxBinaryLength, "binary value"));
}

// Consumes the payload of a value whose tag has already been read, leaving the position on the
// byte after it. ADepth is a copy, so the increment for a list or collection counts for what is
// nested inside it and not for its siblings.
void TBinaryInput::SkipValueOf(TValueType AType, int ADepth) {
  if (AType == vaList || AType == vaCollection) CheckNesting(++ADepth, *this);
  switch (AType) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      return;
    case vaInt8:
      ReadBytes(1);
      return;
    case vaInt16:
      ReadBytes(2);
      return;
    case vaInt32:
    case vaSingle:
      ReadBytes(4);
      return;
    case vaInt64:
    case vaQWord:
    case vaCurrency:
    case vaDate:
    case vaDouble:
      ReadBytes(8);
      return;
    case vaExtended:
      ReadBytes(10);
      return;
    case vaString:
    case vaIdent:
      ReadShortString();
      return;
    case vaLString:
    case vaUTF8String:
      ReadLongString();
      return;
    case vaWString:
      // ReadCount returns units, so the bytes to pass over are twice that: a count of 3 skips 6
      // bytes.
      ReadBytes(size_t{2} * ReadCount(2, limits::kMaxStringLength, "wide string"));
      return;
    case vaBinary:
      ReadBinary();
      return;
    case vaSet:
      // A set is a run of short strings closed by an empty one. The byte tested is the length of
      // the next name, so a nonzero one is handed back for ReadShortString to read again: 03 a b c
      // 00 skips one name and stops at the zero.
      while (ReadByte() != 0) {
        --FPos;
        ReadShortString();
      }
      return;
    case vaList:
      // vaNull closes the list, so it cannot be an element of one.
      for (TValueType t = ReadValueType(); t != vaNull; t = ReadValueType()) SkipValueOf(t, ADepth);
      return;
    case vaCollection:
      for (TValueType t = ReadValueType(); t != vaNull; t = ReadValueType()) {
        // An item may carry an integer ahead of its list; after skipping it, t must be reloaded
        // with the tag that follows, which has to be vaList.
        if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
          SkipValueOf(t, ADepth);
          t = ReadValueType();
        }
        if (t != vaList) Error(Format("collection item expected but %s found", {ValueTypeName(t)}));
        // An item is a list of properties: name, value, ... up to vaNull.
        while (ReadByte() != 0) {
          --FPos;
          ReadShortString();
          // The item itself adds no level: its property values are skipped at the collection's
          // depth, and only a list or collection among them goes deeper.
          SkipValueOf(ReadValueType(), ADepth);
        }
      }
      return;
  }
  Error("unknown value tag");
}

// ---- output ----

void TBinaryOutput::WriteU16(uint16_t AValue) {
  WriteByte(static_cast<uint8_t>(AValue));
  WriteByte(static_cast<uint8_t>(AValue >> 8));
}

void TBinaryOutput::WriteU32(uint32_t AValue) {
  // Low byte first, the order ReadU32 expects: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(AValue >> (8 * i)));
}

void TBinaryOutput::WriteU64(uint64_t AValue) {
  for (int i = 0; i < 8; ++i) WriteByte(static_cast<uint8_t>(AValue >> (8 * i)));
}

void TBinaryOutput::WriteShortString(std::string_view AValue) {
  // The length has to fit one byte; 300 would be stored as 44 and the reader would take the rest
  // of the name for other data. The message quotes only the first 64 bytes.
  if (AValue.size() > 255)
    throw EWriteError(Format("Name too long for a form file (%u bytes): %s",
                             {static_cast<uint64_t>(AValue.size()), AValue.substr(0, 64)}));
  WriteByte(static_cast<uint8_t>(AValue.size()));
  WriteBytes(AValue);
}

// Picks the narrowest signed form that holds the value: 127 and -128 take vaInt8, 128 takes
// vaInt16 with the bytes 80 00. ReadIntegerOf restores the same number from each of them.
void TBinaryOutput::WriteInteger(int64_t AValue) {
  if (AValue >= INT8_MIN && AValue <= INT8_MAX) {
    WriteValueType(vaInt8);
    WriteByte(static_cast<uint8_t>(AValue));
  } else if (AValue >= INT16_MIN && AValue <= INT16_MAX) {
    WriteValueType(vaInt16);
    WriteU16(static_cast<uint16_t>(AValue));
  } else if (AValue >= INT32_MIN && AValue <= INT32_MAX) {
    WriteValueType(vaInt32);
    WriteU32(static_cast<uint32_t>(AValue));
  } else {
    WriteValueType(vaInt64);
    WriteU64(static_cast<uint64_t>(AValue));
  }
}

namespace {
// Compares at full size_t width before narrowing, so an oversized length cannot be cut down to a
// small count that passes.
uint32_t CheckedCount(size_t ACount, uint32_t ALimit, const char* AWhat) {
  if (ACount > ALimit)
    throw EWriteError(Format("%s of %u units is too long for a form file",
                             {AWhat, static_cast<uint64_t>(ACount)}));
  return static_cast<uint32_t>(ACount);
}
}  // namespace

void TBinaryOutput::WriteStringValue(std::string_view AValue) {
  // 255 bytes is the most a one-byte length can state; from 256 on the string takes vaLString with
  // a four-byte count.
  if (AValue.size() <= 255) {
    WriteValueType(vaString);
    WriteShortString(AValue);
  } else {
    WriteValueType(vaLString);
    WriteU32(CheckedCount(AValue.size(), limits::kMaxStringLength, "String"));
    WriteBytes(AValue);
  }
}

void TBinaryOutput::WriteWideValue(std::u16string_view AValue) {
  WriteValueType(vaWString);
  // The count is in UTF-16 units, matching ReadWideString, although each unit takes two bytes.
  WriteU32(CheckedCount(AValue.size(), limits::kMaxStringLength, "Wide string"));
  for (char16_t c : AValue) WriteU16(c);
}

void TBinaryOutput::WriteUTF8Value(std::string_view AValue) {
  WriteValueType(vaUTF8String);
  WriteU32(CheckedCount(AValue.size(), limits::kMaxStringLength, "String"));
  WriteBytes(AValue);
}

void TBinaryOutput::WriteBinaryValue(std::string_view ABytes) {
  WriteValueType(vaBinary);
  WriteU32(CheckedCount(ABytes.size(), limits::kMaxBinaryLength, "Binary value"));
  WriteBytes(ABytes);
}

void TBinaryOutput::WriteExtended(const TExtended80& AValue) {
  WriteValueType(vaExtended);
  WriteBytes(std::string_view(reinterpret_cast<const char*>(AValue.data()), AValue.size()));
}

// ---- whole forms from streams ----

std::string ReadFormData(TStream* AStream, int64_t ACount) {
  // Tested before the allocation, so an oversized request is reported as a read error and no
  // memory is asked for.
  if (ACount > limits::kMaxFormFileSize)
    throw EReadError(Format("Form data of %d bytes exceeds the limit of %d bytes",
                            {ACount, limits::kMaxFormFileSize}));
  // Taken before the transfer, because the out-of-memory message reports where it began and the
  // position may have moved by then.
  const int64_t start = AStream->Position();
  try {
    // A zero or negative count, such as ReadFormRest passes when the position is at or past the
    // end, gives an empty string without touching the stream.
    std::string data(static_cast<size_t>(ACount > 0 ? ACount : 0), '\0');
    if (ACount > 0) AStream->ReadBuffer(data.data(), ACount);
    return data;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(
        Format("Out of memory reading %d bytes of form data at offset %d", {ACount, start}));
  }
}

void WriteFormData(TStream* AStream, std::string_view AData) {
  const int64_t start = AStream->Position();
  try {
    AStream->WriteBuffer(AData.data(), static_cast<int64_t>(AData.size()));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(Format("Out of memory writing %d bytes of form data at offset %d",
                              {static_cast<int64_t>(AData.size()), start}));
  }
}

std::string ReadFormRest(TStream* AStream) {
  return ReadFormData(AStream, AStream->Size() - AStream->Position());
}

// ---- extended precision ----

namespace {

constexpr int kExtBias = 16383;

// Lays out the mantissa in bytes 0 to 7, low byte first, then the exponent with the sign in the
// top bit of byte 9. The leading 1 is stored explicitly in bit 63, so callers must set it for
// normal numbers. For 1.0 the exponent is 16383 and the mantissa 2^63, giving seven zero bytes,
// then 80 FF 3F.
TExtended80 PackExtended(bool ANegative, uint32_t AExponent, uint64_t AMantissa) {
  TExtended80 e{};
  for (int i = 0; i < 8; ++i)
    e[static_cast<size_t>(i)] = static_cast<uint8_t>(AMantissa >> (8 * i));
  const uint16_t top = static_cast<uint16_t>((ANegative ? 0x8000u : 0u) | (AExponent & 0x7FFFu));
  e[8] = static_cast<uint8_t>(top);
  e[9] = static_cast<uint8_t>(top >> 8);
  return e;
}

/// AValue >> AShift rounded to nearest, ties to even; AShift may exceed 63.
uint64_t RoundShift(uint64_t AValue, int AShift) {
  if (AShift <= 0) return AValue;
  // Past 64 the value is below half a unit of the result, so it rounds to zero.
  if (AShift > 64) return 0;
  // Shifting a 64-bit value by 64 is undefined, so that case is spelled out: nothing is kept and
  // the whole value is the remainder.
  const uint64_t kept = AShift == 64 ? 0 : AValue >> AShift;
  const uint64_t rest = AShift == 64 ? AValue : AValue & ((uint64_t{1} << AShift) - 1);
  const uint64_t half = uint64_t{1} << (AShift - 1);
  // With a shift of 2, 10 leaves 2 and a tie, and stays at the even 2; 14 leaves 3 and a tie, and
  // goes up to 4.
  if (rest > half || (rest == half && (kept & 1))) return kept + 1;
  return kept;
}

// True where long double has the 64-bit mantissa of the ten-byte format and its bytes can be
// copied directly. Elsewhere the text conversions go through double and keep only its precision.
constexpr bool kLongDoubleIsExtended = LDBL_MANT_DIG == 64 && sizeof(long double) >= 10;

}  // namespace

// The conversion is exact, since the extended format has more mantissa and exponent bits than a
// double.
TExtended80 DoubleToExtended(double AValue) {
  uint64_t bits;
  std::memcpy(&bits, &AValue, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int exp = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  if (exp == 0x7FF)  // infinity, or NaN keeping its payload
    return PackExtended(negative, 0x7FFF, (uint64_t{1} << 63) | (frac << 11));
  if (exp == 0) {
    if (frac == 0) return PackExtended(negative, 0, 0);
    // A subnormal is frac * 2^-1074 with no implied leading 1. Its highest set bit is moved to bit
    // 63 and the exponent adjusted to match: frac 1 has high 0, giving exponent 15309 and mantissa
    // 2^63. The zero test above guarantees that the search ends.
    int high = 51;
    while (!(frac >> high)) --high;
    return PackExtended(negative, static_cast<uint32_t>(kExtBias - 1074 + high),
                        frac << (63 - high));
  }
  // Changes the exponent's bias from 1023 to 16383, makes the implied 1 explicit and moves the 52
  // fraction bits up by 11 to sit just below it.
  return PackExtended(negative, static_cast<uint32_t>(exp - 1023 + kExtBias),
                      (uint64_t{1} << 63) | (frac << 11));
}

double ExtendedToDouble(const TExtended80& AValue) {
  uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | AValue[static_cast<size_t>(i)];
  const uint32_t top = AValue[8] | (static_cast<uint32_t>(AValue[9]) << 8);
  const bool negative = (top & 0x8000u) != 0;
  const int exp = static_cast<int>(top & 0x7FFFu);
  const uint64_t sign = negative ? uint64_t{1} << 63 : 0;
  uint64_t bits;
  if (exp == 0x7FFF) {
    const uint64_t payload = (mant << 1) >> 12;  // fraction bits below the integer bit
    // The quiet bit is forced on so that a NaN whose payload lay only in the dropped low bits does
    // not turn into an infinity.
    bits =
        sign | (uint64_t{0x7FF} << 52) | ((mant << 1) == 0 ? 0 : (payload | (uint64_t{1} << 51)));
  } else if (mant == 0) {
    bits = sign;
  } else {
    // Normalise (unnormals and denormals of the extended format included).
    int e2 = (exp == 0 ? 1 : exp) - kExtBias;
    // mant is nonzero here, so the loop ends. Each doubling of the mantissa is balanced by
    // lowering e2.
    while (!(mant >> 63)) {
      mant <<= 1;
      --e2;
    }
    // From -1022 up the result is a normal double, and 11 of the 64 mantissa bits are rounded
    // away. Below that, the shift grows as the exponent falls: 12 at e2 = -1023, 64 at -1075,
    // where exactly half the smallest subnormal ties to zero.
    if (e2 >= -1022) {
      uint64_t m53 = RoundShift(mant, 11);
      // Rounding an all-ones mantissa up gives 2^53, one bit too many; halving it and raising the
      // exponent keeps the value. This must come before the overflow test, as the raised exponent
      // may no longer fit.
      if (m53 >> 53) {
        m53 >>= 1;
        ++e2;
      }
      if (e2 > 1023)
        bits = sign | (uint64_t{0x7FF} << 52);
      else
        bits = sign | (static_cast<uint64_t>(e2 + 1023) << 52) | (m53 & ((uint64_t{1} << 52) - 1));
    } else {
      // Subnormal double: value = m * 2^-1074; a carry into bit 52 yields the smallest normal.
      bits = sign | RoundShift(mant, -1011 - e2);
    }
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

namespace {

/// Makes sure the text reads back as a float, not an integer, and writes the exponent as the
/// form files do ("1E300", "2.5E-10").
String FloatText(const char* ABegin, const char* AEnd) {
  String s(ABegin, AEnd);
  for (auto& c : s)
    if (c == 'e') c = 'E';
  const size_t e = s.find('E');
  // to_chars writes a plus sign in positive exponents: "1e+300" becomes "1E300".
  if (e != String::npos && e + 1 < s.size() && s[e + 1] == '+') s.erase(e + 1, 1);
  // Text with a point or an exponent already reads as a float, and infinities and NaNs are left
  // alone; "5" becomes "5.0".
  if (s.find_first_of(".EIN", 0) == String::npos && s.find("inf") == String::npos &&
      s.find("nan") == String::npos)
    s.append(".0");
  return s;
}

}  // namespace

String ExtendedToText(const TExtended80& AValue) {
  char buf[64];
  if constexpr (kLongDoubleIsExtended) {
    long double v = 0;
    // Only ten bytes carry the number; a long double may be larger, and its padding is left out of
    // the copy.
    std::memcpy(&v, AValue.data(), 10);
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return FloatText(buf, r.ptr);
  } else {
    auto r = std::to_chars(buf, buf + sizeof buf, ExtendedToDouble(AValue));
    return FloatText(buf, r.ptr);
  }
}

String DoubleToText(double AValue) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, AValue);
  return FloatText(buf, r.ptr);
}

String SingleToText(float AValue) {
  char buf[64];
  // The float overload gives the shortest text that identifies the float: 0.1f becomes "0.1", not
  // the longer digits of its double value.
  auto r = std::to_chars(buf, buf + sizeof buf, AValue);
  return FloatText(buf, r.ptr);
}

// The whole text must be a number in range; empty text and "1.5x" fail. AValue may be changed even
// then: "1.5x" returns false after storing 1.5.
bool TextToDouble(std::string_view AText, double& AValue) {
  auto r = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return r.ec == std::errc() && r.ptr == AText.data() + AText.size();
}

bool TextToSingle(std::string_view AText, float& AValue) {
  // Parsing straight to float rounds once; going through double could round twice and land on a
  // neighbouring value.
  auto r = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return r.ec == std::errc() && r.ptr == AText.data() + AText.size();
}

bool TextToExtended(std::string_view AText, TExtended80& AValue) {
  const char* first = AText.data();
  const char* last = first + AText.size();
  if constexpr (kLongDoubleIsExtended) {
    long double v = 0;
    auto r = std::from_chars(first, last, v);
    // An end pointer at the end of the text shows that all of it was a number and only its size
    // was the problem.
    if (r.ec == std::errc::result_out_of_range && r.ptr == last) {
      // Below the normal range (`4E-4951`): gradual underflow gives the nearest subnormal or
      // zero, which is what the text means; only an overflow is out of range.
      static const locale_t kC = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
      // strtold_l needs a terminated string, which a view does not promise. The "C" locale keeps
      // the decimal point a dot whatever locale the process uses.
      const std::string text(AText);
      v = strtold_l(text.c_str(), nullptr, kC);
      if (!std::isfinite(v)) return false;
    } else if (r.ec != std::errc() || r.ptr != last) {
      return false;
    }
    std::memset(AValue.data(), 0, AValue.size());
    std::memcpy(AValue.data(), &v, 10);
  } else {
    double v = 0;
    auto r = std::from_chars(first, last, v);
    // On this path a number outside the range of double is refused, even if the ten-byte format
    // could hold it.
    if (r.ec != std::errc() || r.ptr != last) return false;
    AValue = DoubleToExtended(v);
  }
  return true;
}

}  // namespace vcl::detail
