// Text helpers of the lumo tool.
#include "tools/lumo/Text.h"

#include <cstdio>

#include "platform/rtl/Encoding.h"
#include "tools/lumo/Errors.h"

namespace lumo::tool {

// Converts text between UTF-8 and Windows-1252 and writes control characters as readable escapes.
// Utf8ToAnsi reports the first character it rejects, and ArgToAnsi decides from that report
// whether to keep the bytes or raise an error. Visible also converts to UTF-8, while EscapeQuoted
// leaves the encoding as it is.
std::string AnsiToUtf8(std::string_view AText) { return vcl::AnsiToUTF8(AText); }

bool Utf8ToAnsi(std::string_view AText, std::string& AOut, TCharsetFault& AFault) {
  // The input length is enough room: each character takes at least one byte in UTF-8 and exactly
  // one in Windows-1252.
  AOut.resize(AText.size());
  const vcl::TUTF8ToAnsiResult r = vcl::UTF8ToAnsiBuffer(AText, AOut.data());
  if (r.FFault != -1) {
    AFault = {r.FRead, r.FFault == vcl::TUTF8ToAnsiResult::kMalformed
                           ? 0xFFFFFFFFu
                           : static_cast<uint32_t>(r.FFault)};
    return false;
  }
  AOut.resize(r.FWritten);
  // The C1 controls map to bytes of the same value in the kit's table, but a text holding
  // them is almost certainly in another encoding: only the code page's own characters pass.
  for (size_t i = 0, in = 0; i < AOut.size(); ++i) {
    // i counts output bytes and in the matching input offset. For E2 82 AC C2 81 the output is 80
    // 81, and the fault is reported at offset 3 with code 0x81.
    const auto byte = static_cast<unsigned char>(AOut[i]);
    if (vcl::IsAnsiC1Control(byte)) {
      AFault = {in, byte};
      return false;
    }
    in += vcl::AnsiCharUTF8Length(byte);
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
  // Malformed input is taken as already being in the code page, such as a lone E9 byte.
  if (fault.FCode == 0xFFFFFFFFu) return AArg;
  throw TUsageError(std::string(AWhat) + " \"" + AArg + "\" holds " + DescribeCode(fault.FCode) +
                    ", which Windows-1252 cannot hold");
}

std::string Visible(std::string_view AText) {
  std::string raw;
  for (unsigned char c : AText) {
    switch (c) {
      case '\r':
        raw += "\\r";
        break;
      case '\n':
        raw += "\\n";
        break;
      case '\t':
        raw += "\\t";
        break;
      case '\0':
        raw += "\\0";
        break;
      case '\\':
        raw += "\\\\";
        break;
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
  // Converted last, because the loop tests single Windows-1252 bytes; the escapes it adds are
  // ASCII and pass unchanged.
  return AnsiToUtf8(raw);
}

std::string EscapeQuoted(std::string_view AText, TControlEscape AEscape) {
  std::string out;
  // With a signed char, bytes from 0x80 up would be negative and fall under the c < 0x20 test,
  // breaking UTF-8 sequences.
  for (unsigned char c : AText) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          // Octal always gets three digits, so a digit that follows in the text is not read as
          // part of the escape: byte 1 then "7" gives \0017.
          if (AEscape == TControlEscape::Octal)
            std::snprintf(buf, sizeof buf, "\\%03o", c);
          else
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

std::string JsonEscape(std::string_view AText) {
  return EscapeQuoted(AText, TControlEscape::Unicode);
}

}  // namespace lumo::tool
