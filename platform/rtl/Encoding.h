// Character encodings: the platform's byte strings are Windows-1252; form files and wide strings
// carry Unicode as UTF-8 or UTF-16. Every conversion between them lives here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace vcl {

// ---- Windows-1252 ----

/// Windows-1252 byte of a Unicode code point, or -1 when the code page lacks it. U+0000 ..
/// U+00FF map to the byte of that value (the C1 controls included: `#150` in a form written in
/// the ANSI era means byte 150), the 27 other characters of the code page to theirs.
int CodePointToAnsi(uint32_t ACode);
/// Unicode code point of a Windows-1252 byte (the five unassigned bytes map to U+0081 etc.).
uint32_t AnsiToCodePoint(uint8_t AByte);

/// UTF-16 text to Windows-1252 character by character (surrogate pairs joined); a character the
/// code page lacks becomes '?'.
String WideToAnsiString(std::u16string_view AValue);
/// UTF-8 text to Windows-1252 as WideToAnsiString does; text that is not well-formed UTF-8 keeps
/// its ASCII and gets '?' for each other byte.
String UTF8ToAnsiString(std::string_view AValue);
/// Windows-1252 bytes to UTF-16, one unit per byte.
std::u16string AnsiToWideString(std::string_view AValue);
/// The UTF-8 encoding of a Windows-1252 string (each byte is one character; the five
/// unassigned bytes become the C1 controls of the same value), for a UTF-8 terminal or file.
String AnsiToUTF8(std::string_view AValue);
/// Outcome of UTF8ToAnsiBuffer.
struct TUTF8ToAnsiResult {
  static constexpr int32_t kMalformed = -2;
  /// Bytes written to the output.
  size_t FWritten = 0;
  /// Bytes of the input converted; on a fault, the offset of the offending character.
  size_t FRead = 0;
  /// -1 when the whole input was converted; kMalformed for bytes that are not UTF-8; else
  /// the code point that Windows-1252 cannot hold.
  int32_t FFault = -1;
};
/// Converts the UTF-8 text AText to Windows-1252 into AOut, which has room for AText.size()
/// bytes and may be AText's own first byte (each character gives one byte, so the output never
/// overtakes the input). Stops at the first character that is malformed or that the code page
/// cannot hold.
TUTF8ToAnsiResult UTF8ToAnsiBuffer(std::string_view AText, char* AOut);

/// True for the five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D), which
/// map to the C1 controls of the same value: a text holding them is almost certainly in another
/// encoding.
bool IsAnsiC1Control(uint8_t AByte);
/// Bytes of the UTF-8 encoding of the character of a Windows-1252 byte (1 to 3).
size_t AnsiCharUTF8Length(uint8_t AByte);
/// True when AText holds a letter of Windows-1252: an ASCII or accented letter, Š Œ Ž Ÿ and
/// their small forms, ƒ, the ordinal indicators ª º and µ (not the signs × and ÷).
bool HasAnsiLetters(std::string_view AText);

/// Lower- and upper-case forms of each Windows-1252 byte (ASCII letters, the accented letters,
/// Š Œ Ž Ÿ and their small forms); other bytes map to themselves.
extern const std::array<unsigned char, 256> kAnsiLowerCase;
extern const std::array<unsigned char, 256> kAnsiUpperCase;

// ---- Unicode ----

/// The byte-order mark that may open a UTF-8 text: EF BB BF.
inline constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";

/// Appends the UTF-8 encoding of ACode (U+0000 .. U+10FFFF, no surrogates).
void AppendUTF8(String& AOut, uint32_t ACode);
/// Appends ACode as one UTF-16 unit, or as a surrogate pair from U+10000 on.
void AppendUTF16(std::u16string& AOut, uint32_t ACode);
/// True when AText is well-formed UTF-8 (no overlong forms, surrogates or codes past U+10FFFF).
bool IsValidUTF8(std::string_view AText);
/// Length of the UTF-8 sequence that starts with ALead (1 for ASCII and stray bytes, 2 to 4).
size_t UTF8SequenceLength(uint8_t ALead);
/// Characters of the UTF-8 text AText: its bytes other than continuation bytes.
size_t UTF8CharCount(std::string_view AText);
/// Decodes well-formed UTF-8 (check with IsValidUTF8 first) to UTF-16; a malformed byte becomes
/// the unit of its value.
std::u16string UTF8ToUTF16(std::string_view AText);
/// Bytes as the first 256 code points (Latin-1), one UTF-16 unit each.
std::u16string Latin1ToUTF16(std::string_view AText);

}  // namespace vcl
