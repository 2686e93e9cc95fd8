// Character encodings: Windows-1252 and Unicode.
#include "platform/rtl/Encoding.h"

#include <array>

namespace vcl {

// ---- Windows-1252 ----

namespace {
// Unicode code points of the Windows-1252 bytes 0x80..0x9F; the unassigned ones keep their
// C1 control code, as the system's conversion does.
constexpr uint16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Starts from the identity, so that only bytes with a small form need to be overwritten.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
  // The accented capitals lie 32 below their small forms, as ASCII letters do: 0xC9 becomes 0xE9.
  // 0xD7 is the multiplication sign and stays as it is.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) t[c] = static_cast<unsigned char>(c + 32);
  // These four pairs do not follow the distance of 32, so each is set by hand.
  t[0x8A] = 0x9A;
  t[0x8C] = 0x9C;
  t[0x8E] = 0x9E;
  t[0x9F] = 0xFF;
  return t;
}

constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  // Stops at 0xFE because the capital of 0xFF is at 0x9F, not 32 below. 0xDF, the sharp s, has no
  // capital in the code page and keeps its identity entry.
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9E] = 0x8E;
  t[0xFF] = 0x9F;
  return t;
}

}  // namespace

// constinit forces both tables to be built at compile time, so static initializers in other files
// can already read them.
constinit const std::array<unsigned char, 256> kAnsiLowerCase = MakeLowerTable();
constinit const std::array<unsigned char, 256> kAnsiUpperCase = MakeUpperTable();

int CodePointToAnsi(uint32_t ACode) {
  // Comes before the search, so U+0096 gives byte 0x96 even though that byte stands for U+2013.
  // U+20AC goes on to the table, matches at index 0 and gives 0x80.
  if (ACode <= 0xFF) return static_cast<int>(ACode);
  for (int i = 0; i < 32; ++i)
    if (kAnsiHigh[i] == ACode) return 0x80 + i;
  return -1;
}

uint32_t AnsiToCodePoint(uint8_t AByte) {
  return AByte >= 0x80 && AByte < 0xA0 ? kAnsiHigh[AByte - 0x80] : AByte;
}

bool IsAnsiC1Control(uint8_t AByte) {
  // kAnsiHigh holds the byte's own value just for the unassigned bytes, so mapping to itself
  // within this range identifies them.
  return AByte >= 0x80 && AByte <= 0x9F && AnsiToCodePoint(AByte) == AByte;
}

size_t AnsiCharUTF8Length(uint8_t AByte) {
  // No entry of kAnsiHigh reaches 0x10000, so three bytes are the maximum: 0x83 (U+0192) takes
  // two, 0x80 (U+20AC) takes three.
  return AByte < 0x80 ? 1 : AnsiToCodePoint(AByte) < 0x800 ? 2 : 3;
}

bool HasAnsiLetters(std::string_view AText) {
  for (unsigned char c : AText) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // S/s, OE/oe, Z/z with caron, Y with diaeresis, f hook, the ordinal indicators, micro, and
    // the accented letters (without the multiplication and division signs).
    switch (c) {
      case 0x83:
      case 0x8A:
      case 0x8C:
      case 0x8E:
      case 0x9A:
      case 0x9C:
      case 0x9E:
      case 0x9F:
      case 0xAA:
      case 0xB5:
      case 0xBA:
        return true;
      default:
        break;
    }
    if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;
  }
  return false;
}

String WideToAnsiString(std::u16string_view AValue) {
  String out;
  out.reserve(AValue.size());
  for (size_t i = 0; i < AValue.size(); ++i) {
    uint32_t code = AValue[i];
    // Both halves must be present. A lone surrogate goes through as its own code, which the code
    // page lacks, and becomes '?'.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < AValue.size() && AValue[i + 1] >= 0xDC00 &&
        AValue[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Joining the pair makes it one
      // '?' instead of two.
      code = 0x10000 + ((code - 0xD800) << 10) + (AValue[i + 1] - 0xDC00u);
      ++i;
    }
    const int b = CodePointToAnsi(code);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

String UTF8ToAnsiString(std::string_view AValue) {
  // The text is judged as a whole: a single malformed byte turns the bytes of well-formed accented
  // characters elsewhere in it into '?' too.
  if (!IsValidUTF8(AValue)) {
    String out(AValue);
    for (auto& c : out)
      if (static_cast<uint8_t>(c) >= 0x80) c = '?';
    return out;
  }
  return WideToAnsiString(UTF8ToUTF16(AValue));
}

std::u16string AnsiToWideString(std::string_view AValue) {
  std::u16string out;
  out.reserve(AValue.size());
  for (char c : AValue)
    out.push_back(static_cast<char16_t>(AnsiToCodePoint(static_cast<uint8_t>(c))));
  return out;
}

// ---- Unicode ----

void AppendUTF8(String& AOut, uint32_t ACode) {
  if (ACode < 0x80) {
    AOut.push_back(static_cast<char>(ACode));
  } else if (ACode < 0x800) {
    AOut.push_back(static_cast<char>(0xC0 | (ACode >> 6)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else if (ACode < 0x10000) {
    // U+20AC splits into 2, 0x02 and 0x2C, which gives the bytes E2 82 AC.
    AOut.push_back(static_cast<char>(0xE0 | (ACode >> 12)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else {
    AOut.push_back(static_cast<char>(0xF0 | (ACode >> 18)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 12) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  }
}

namespace {

/// Decodes one well-formed sequence at AText[APos]; returns its length, or 0 when malformed.
size_t DecodeUTF8(std::string_view AText, size_t APos, uint32_t& ACode) {
  // APos must lie inside AText; callers loop only while it does.
  const auto b0 = static_cast<uint8_t>(AText[APos]);
  size_t len;
  uint32_t code, min;
  if (b0 < 0x80) {
    ACode = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // min is the smallest code that needs this length. The check after the loop uses it to refuse
    // overlong forms: C0 80 decodes to 0, which is below 0x80.
    len = 2, code = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, code = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, code = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // Written as a subtraction, which cannot wrap because APos is below the size.
  if (AText.size() - APos < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<uint8_t>(AText[APos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // ACode is set only on success, so after a 0 the caller still has its old value.
  ACode = code;
  return len;
}

}  // namespace

bool IsValidUTF8(std::string_view AText) {
  uint32_t code;
  for (size_t i = 0; i < AText.size();) {
    const size_t n = DecodeUTF8(AText, i, code);
    if (!n) return false;
    i += n;
  }
  return true;
}

size_t UTF8SequenceLength(uint8_t ALead) {
  // Looks at the lead bits alone, so a length from here does not mean that the sequence is well
  // formed.
  if ((ALead & 0xE0) == 0xC0) return 2;
  if ((ALead & 0xF0) == 0xE0) return 3;
  if ((ALead & 0xF8) == 0xF0) return 4;
  return 1;
}

size_t UTF8CharCount(std::string_view AText) {
  size_t n = 0;
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::u16string Latin1ToUTF16(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  // The step through uint8_t prevents sign extension where char is signed; 0xE9 would otherwise
  // become 0xFFE9.
  for (char c : AText) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return out;
}

void AppendUTF16(std::u16string& AOut, uint32_t ACode) {
  if (ACode >= 0x10000) {
    // Reverses the joining in WideToAnsiString: 0x1F600 less 0x10000 is 0xF600, whose upper part
    // 0x3D gives D83D and whose low ten bits 0x200 give DE00.
    AOut.push_back(static_cast<char16_t>(0xD800 + ((ACode - 0x10000) >> 10)));
    AOut.push_back(static_cast<char16_t>(0xDC00 + ((ACode - 0x10000) & 0x3FF)));
  } else {
    AOut.push_back(static_cast<char16_t>(ACode));
  }
}

std::u16string UTF8ToUTF16(std::string_view AText) {
  std::u16string out;
  uint32_t code = 0;
  for (size_t i = 0; i < AText.size();) {
    size_t n = DecodeUTF8(AText, i, code);
    if (!n) {  // not expected after IsValidUTF8; keep the byte as a Latin-1 character
      code = static_cast<uint8_t>(AText[i]);
      n = 1;
    }
    i += n;
    AppendUTF16(out, code);
  }
  return out;
}

// ---- Conversions for callers outside the form-file code ----

String AnsiToUTF8(std::string_view AValue) {
  String out;
  // The extra eighth is only a first guess for accented characters; the string grows if it is too
  // small.
  out.reserve(AValue.size() + AValue.size() / 8);
  for (const char c : AValue) {
    if (static_cast<unsigned char>(c) < 0x80)
      out.push_back(c);
    else
      AppendUTF8(out, AnsiToCodePoint(static_cast<uint8_t>(c)));
  }
  return out;
}

namespace {

/// Bytes of the UTF-8 sequence that ALead starts (0 for a byte that cannot start one).
size_t SequenceLength(unsigned char ALead) {
  if (ALead < 0x80) return 1;
  // C0 and C1 could start only overlong forms, and lead bytes past F4 only codes beyond U+10FFFF.
  if (ALead >= 0xC2 && ALead <= 0xDF) return 2;
  if (ALead >= 0xE0 && ALead <= 0xEF) return 3;
  if (ALead >= 0xF0 && ALead <= 0xF4) return 4;
  return 0;
}

}  // namespace

TUTF8ToAnsiResult UTF8ToAnsiBuffer(std::string_view AText, char* AOut) {
  TUTF8ToAnsiResult r;
  const size_t n = AText.size();
  // i and o refer to the result's own fields, so each early return already carries the right
  // counts.
  size_t& i = r.FRead;
  size_t& o = r.FWritten;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    if (lead < 0x80) {  // ASCII: the same byte
      AOut[o++] = static_cast<char>(lead);
      ++i;
      continue;
    }
    const size_t len = SequenceLength(lead);
    // substr shortens the view at the end of the text, so a sequence cut off there is caught by
    // the size comparison below.
    const std::string_view sequence = AText.substr(i, len);
    if (len == 0 || sequence.size() < len || !IsValidUTF8(sequence)) {
      r.FFault = TUTF8ToAnsiResult::kMalformed;
      return r;
    }
    // The character is fully decoded before its byte is written, which is what lets AOut be the
    // same memory as AText.
    const std::u16string units = UTF8ToUTF16(sequence);
    uint32_t code = units[0];
    if (units.size() == 2) code = 0x10000 + ((code - 0xD800u) << 10) + (units[1] - 0xDC00u);
    const int byte = CodePointToAnsi(code);
    if (byte < 0) {
      // i has not moved yet, so FRead points at the start of the character that could not be
      // converted.
      r.FFault = static_cast<int32_t>(code);
      return r;
    }
    AOut[o++] = static_cast<char>(byte);
    i += len;
  }
  return r;
}

}  // namespace vcl
