// Text helpers of the lumo tool.
#include "tools/lumo/Text.h"

#include <cstdio>

#include "platform/classes/FormBinary.h"
#include "tools/lumo/Errors.h"

namespace lumo::tool {

std::string AnsiToUtf8(std::string_view AText) {
  std::string out;
  out.reserve(AText.size());
  for (unsigned char c : AText) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      vcl::detail::AppendUTF8(out, vcl::detail::AnsiToCodePoint(c));
  }
  return out;
}

namespace {

/// Decodes one UTF-8 character at APos; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view AText, size_t APos, uint32_t& ACode) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(AText[APos + i]); };
  const unsigned char c = b(0);
  size_t len;
  uint32_t code;
  if (c < 0x80) return ACode = c, 1;
  if ((c & 0xE0) == 0xC0) len = 2, code = c & 0x1Fu;
  else if ((c & 0xF0) == 0xE0) len = 3, code = c & 0x0Fu;
  else if ((c & 0xF8) == 0xF0) len = 4, code = c & 0x07u;
  else return 0;
  if (APos + len > AText.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i) & 0x3Fu);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMin[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  ACode = code;
  return len;
}

}  // namespace

bool Utf8ToAnsi(std::string_view AText, std::string& AOut, TCharsetFault& AFault) {
  AOut.clear();
  AOut.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    uint32_t code = 0;
    const size_t len = DecodeUtf8(AText, i, code);
    if (len == 0) {
      AFault = {i, 0xFFFFFFFFu};
      return false;
    }
    const int byte = vcl::detail::CodePointToAnsi(code);
    // The C1 controls map to bytes of the same value in the kit's table, but a text holding
    // them is almost certainly in another encoding: only the code page's own characters pass.
    if (byte < 0 || (code >= 0x80 && code <= 0x9F)) {
      AFault = {i, code};
      return false;
    }
    AOut.push_back(static_cast<char>(byte));
    i += len;
  }
  return true;
}

std::string DescribeCode(uint32_t ACode) {
  if (ACode == 0xFFFFFFFFu) return "a malformed UTF-8 sequence";
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ACode));
  return buf;
}

std::string ArgToAnsi(const std::string& AArg, const char* AWhat) {
  std::string out;
  TCharsetFault fault;
  if (Utf8ToAnsi(AArg, out, fault)) return out;
  if (fault.FCode == 0xFFFFFFFFu) return AArg;
  throw TUsageError(std::string(AWhat) + " \"" + AArg + "\" holds " + DescribeCode(fault.FCode) +
                    ", which Windows-1252 cannot hold");
}

std::string Visible(std::string_view AText) {
  std::string raw;
  for (unsigned char c : AText) {
    switch (c) {
      case '\r': raw += "\\r"; break;
      case '\n': raw += "\\n"; break;
      case '\t': raw += "\\t"; break;
      case '\0': raw += "\\0"; break;
      case '\\': raw += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          raw += buf;
        } else {
          raw.push_back(static_cast<char>(c));
        }
    }
  }
  return AnsiToUtf8(raw);
}

size_t Utf8Width(std::string_view AText) {
  size_t n = 0;
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string JsonEscape(std::string_view AText) {
  std::string out;
  for (unsigned char c : AText) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

}  // namespace lumo::tool
