// Text helpers of the run-time library: quoting a value in a message, and the Windows-1252 /
// UTF-8 conversions for callers outside the form-file code (over the same tables).
#include "platform/classes/FormBinary.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {

String CutQuotedValue(std::string_view AValue, size_t AMax) {
  if (AValue.size() <= AMax) return String(AValue);
  return String(AValue.substr(0, AMax)) + "... (" + IntToStr(static_cast<int64_t>(AValue.size())) +
         " bytes)";
}

String AnsiToUTF8(std::string_view AValue) {
  String out;
  out.reserve(AValue.size() + AValue.size() / 8);
  for (const char c : AValue) {
    if (static_cast<unsigned char>(c) < 0x80)
      out.push_back(c);
    else
      detail::AppendUTF8(out, detail::AnsiToCodePoint(static_cast<uint8_t>(c)));
  }
  return out;
}

namespace {

/// Bytes of the UTF-8 sequence that ALead starts (0 for a byte that cannot start one).
size_t SequenceLength(unsigned char ALead) {
  if (ALead < 0x80) return 1;
  if (ALead >= 0xC2 && ALead <= 0xDF) return 2;
  if (ALead >= 0xE0 && ALead <= 0xEF) return 3;
  if (ALead >= 0xF0 && ALead <= 0xF4) return 4;
  return 0;
}

}  // namespace

TUTF8ToAnsiResult UTF8ToAnsiBuffer(std::string_view AText, char* AOut) {
  TUTF8ToAnsiResult r;
  const size_t n = AText.size();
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
    const std::string_view sequence = AText.substr(i, len);
    if (len == 0 || sequence.size() < len || !detail::IsValidUTF8(sequence)) {
      r.FFault = TUTF8ToAnsiResult::kMalformed;
      return r;
    }
    const std::u16string units = detail::UTF8ToUTF16(sequence);
    uint32_t code = units[0];
    if (units.size() == 2) code = 0x10000 + ((code - 0xD800u) << 10) + (units[1] - 0xDC00u);
    const int byte = detail::CodePointToAnsi(code);
    if (byte < 0) {
      r.FFault = static_cast<int32_t>(code);
      return r;
    }
    AOut[o++] = static_cast<char>(byte);
    i += len;
  }
  return r;
}

}  // namespace vcl
