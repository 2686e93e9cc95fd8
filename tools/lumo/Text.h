// Text helpers of the lumo tool: Windows-1252 and UTF-8, visible control characters, widths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumo::tool {

/// Windows-1252 bytes (the kit's strings) as UTF-8, for the terminal and for JSON.
std::string AnsiToUtf8(std::string_view AText);

/// Where a UTF-8 text cannot become Windows-1252: the byte offset and the character
/// (0xFFFFFFFF when the bytes are not well-formed UTF-8).
struct TCharsetFault {
  size_t FOffset = 0;
  uint32_t FCode = 0;
};
/// Converts UTF-8 to Windows-1252; false (AOut incomplete) at the first character the code page
/// cannot hold or at malformed UTF-8, described in AFault.
bool Utf8ToAnsi(std::string_view AText, std::string& AOut, TCharsetFault& AFault);
/// "U+20AC" for a code point, "a malformed UTF-8 sequence" for 0xFFFFFFFF.
std::string DescribeCode(uint32_t ACode);

/// A command-line argument (UTF-8 on this system) as the kit's Windows-1252 bytes; arguments
/// that are not well-formed UTF-8 are taken byte for byte. A character Windows-1252 lacks
/// raises TUsageError naming AWhat.
std::string ArgToAnsi(const std::string& AArg, const char* AWhat);

/// AText (Windows-1252) as UTF-8 with every control character made visible: \r \n \t \0 and
/// \xNN for the others; a backslash is doubled so that the rendering is unambiguous.
std::string Visible(std::string_view AText);

/// How EscapeQuoted writes a control character other than \n, \r and \t.
enum class TControlEscape { Octal /* \001, as C and gettext */, Unicode /* \u0001, as JSON */ };
/// AText with quotes, backslashes, \n, \r and \t escaped by a backslash and the other control
/// characters written as AEscape says: the inside of a quoted C, gettext or JSON string.
std::string EscapeQuoted(std::string_view AText, TControlEscape AEscape);
/// AText escaped as the inside of a JSON string (AText is UTF-8).
std::string JsonEscape(std::string_view AText);

}  // namespace lumo::tool
