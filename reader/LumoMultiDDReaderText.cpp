// Readers of the two text dictionary syntaxes: the shared line and field parser and the CSV
// and form-file string decoders.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/rtl/Encoding.h"
#include "reader/LumoMultiDDReader.h"
#include "reader/TextScan.h"

namespace lumo {

namespace {

const vcl::String& EmptyString() {
  static const vcl::String empty;
  return empty;
}

/// Value of the digits after a `#`. Codes that fit are converted here; anything else (no
/// digits, a code beyond the 32-bit signed range) goes to StrToInt, which raises the
/// platform's conversion error naming the digits.
int CharCode(std::string_view ADigits) {
  if (!ADigits.empty() && ADigits.size() <= 10) {
    int64_t value = 0;
    for (char c : ADigits) value = value * 10 + (c - '0');
    if (value <= INT_MAX) return static_cast<int>(value);
  }
  // StrToInt's own error, with a run of digits of any length quoted in part.
  if (ADigits.size() > vcl::kMaxQuotedValue)
    throw vcl::EConvertError(
        vcl::Format("'%s' is not a valid integer value", {vcl::CutQuotedValue(ADigits)}));
  return vcl::StrToInt(vcl::String(ADigits));
}

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

}  // namespace

// ---- Decoders ----

using detail::FindByte;
using detail::FindEither;

void DecodeTextCSVStr(std::string_view AText, char AQuote, vcl::String& AValue) {
  const size_t n = AText.size();
  const char* t = AText.data();
  // What the encoder writes for almost every value: one quoted run without escapes.
  if (n >= 2 && t[0] == AQuote && t[n - 1] == AQuote &&
      FindEither(t + 1, n - 2, AQuote, '%') == n - 2) {
    AValue.assign(t + 1, n - 2);
    return;
  }
  if (n >= 2 && n % 2 == 0 && AText.find_first_not_of(AQuote) == std::string_view::npos) {
    AValue.assign((n - 2) / 2, AQuote);
    return;
  }
  // The value is never longer than the text: size once, fill, shorten.
  AValue.resize(n);
  char* out = AValue.data();
  size_t o = 0;
  size_t i = 0;
  while (i < n) {
    const size_t run = FindEither(t + i, n - i, AQuote, '%');
    std::memcpy(out + o, t + i, run);
    o += run;
    i += run;
    if (i >= n) break;
    if (t[i] == AQuote) {  // the quote test comes first, as in the encoder
      if (i + 1 < n && t[i + 1] == AQuote) out[o++] = AQuote, ++i;
      ++i;
    } else if (i + 1 >= n) {
      ++i;  // a final `%` is dropped
    } else {
      const char escaped = t[i + 1];
      switch (escaped) {
        case '%':
          out[o++] = '%';
          break;
        case '0':
          out[o++] = '\0';
          break;
        case 'c':
          out[o++] = '\r';
          break;
        case 'n':
          out[o++] = '\n';
          break;
        default:
          // Not an escape any writer makes: keep the pair as typed.
          out[o++] = '%';
          out[o++] = escaped;
      }
      i += 2;
    }
  }
  AValue.resize(o);
}

void DecodeTextDFMStr(std::string_view AText, char AQuote, vcl::String& AValue) {
  const size_t n = AText.size();
  const char* t = AText.data();
  // One quoted run without doubled quotes: its content, `#` included, is the value.
  if (n >= 2 && t[0] == AQuote && t[n - 1] == AQuote && FindByte(t + 1, n - 2, AQuote) == n - 2) {
    AValue.assign(t + 1, n - 2);
    return;
  }
  // Every construct yields at most as many bytes as it takes, so the text's length bounds
  // the value.
  AValue.resize(n);
  char* out = AValue.data();
  size_t o = 0;
  size_t i = 0;
  bool inside = false;
  while (i < n) {
    const char c = t[i];
    if (c == AQuote) {
      size_t k = 1;
      while (i + k < n && t[i + k] == AQuote) ++k;
      const size_t quotes = inside ? k / 2 : (k - 1) / 2;
      std::memset(out + o, AQuote, quotes);
      o += quotes;
      if (k % 2 == 1) inside = !inside;
      i += k;
    } else if (!inside && c == '#') {
      size_t j = i + 1;
      while (j < n && IsDigit(t[j])) ++j;
      const auto code = static_cast<unsigned>(CharCode(AText.substr(i + 1, j - i - 1)));
      out[o++] = static_cast<char>(code & 0xFFu);
      i = j;
    } else {
      // Plain bytes up to the next quote (inside a run) or the next quote or `#` (outside).
      const size_t run =
          inside ? FindByte(t + i, n - i, AQuote) : FindEither(t + i, n - i, AQuote, '#');
      std::memcpy(out + o, t + i, run);
      o += run;
      i += run;
    }
  }
  AValue.resize(o);
}

// ---- TCustomTextStreamDDReader ----

VCL_DEFINE_CLASS(TCustomTextStreamDDReader)

TCustomTextStreamDDReader::TCustomTextStreamDDReader(vcl::TStream* AStream)
    : TCustomTextStreamDDReader(AStream, ',', '"') {}

TCustomTextStreamDDReader::TCustomTextStreamDDReader(vcl::TStream* AStream, char ASeparator,
                                                     char AQuote)
    : TCustomStreamDDReader(AStream), FSeparator(ASeparator), FQuote(AQuote) {
  FTextStart = Data();
  FTextSize = DataSize();
  if (std::string_view(FTextStart, FTextSize).starts_with(vcl::kUTF8ByteOrderMark))
    ConvertFromUTF8();
  FEof = FTextSize == 0;
  FCurPos = 0;
}

TCustomTextStreamDDReader::~TCustomTextStreamDDReader() { ClearLists(); }

void TCustomTextStreamDDReader::ConvertFromUTF8() {
  // Each character becomes one byte, so the result overwrites the copy from its start.
  char* text = FStream->Memory();
  const vcl::TUTF8ToAnsiResult r =
      vcl::UTF8ToAnsiBuffer(std::string_view(text + 3, FTextSize - 3), text);
  if (r.FFault != -1) {
    // Line ends are ASCII and every character is one byte of the output, so the output so far
    // gives the line and the character's place on it.
    const std::string_view done(text, r.FWritten);
    const size_t lineStart = done.rfind('\n') == std::string_view::npos ? 0 : done.rfind('\n') + 1;
    const long long line = 1 + static_cast<long long>(std::count(done.begin(), done.end(), '\n'));
    const long long column = static_cast<long long>(r.FWritten - lineStart) + 1;
    if (r.FFault == vcl::TUTF8ToAnsiResult::kMalformed)
      throw vcl::EReadError(vcl::Format(
          "Line %d, character %d of a UTF-8 text dictionary: the byte $%.2x is not UTF-8",
          {line, column, static_cast<int>(static_cast<unsigned char>(text[3 + r.FRead]))}));
    throw vcl::EReadError(vcl::Format(
        "Line %d, character %d of a UTF-8 text dictionary: U+%.4x is not in the code page "
        "Windows-1252",
        {line, column, r.FFault}));
  }
  FTextStart = text;
  FTextSize = r.FWritten;
}

void TCustomTextStreamDDReader::Open() {
  if (FTextSize == 0) return;
  try {
    ReadFields();
    FRecordCount = ReadRecordCount();
    _First();
  } catch (const std::bad_alloc&) {
    OutOfMemoryAt(FCurPos);
  }
}

void TCustomTextStreamDDReader::ReadAFieldValue(vcl::String& AValue, bool& AIsNull) {
  const size_t start = FCurPos;
  // The field runs to the next separator outside quotes, or to the end of the text; CR and
  // LF are ordinary bytes here.
  const size_t end = start < FTextSize
                         ? start + detail::FindOutsideQuotes(FTextStart + start, FTextSize - start,
                                                             FQuote, FSeparator)
                         : start;
  if (end == start) {
    AValue.clear();
    AIsNull = true;
  } else {
    DecodeStr(std::string_view(FTextStart + start, end - start), AValue);
    AIsNull = false;
  }
  FCurPos = end + 1;  // past the separator, or one past the end of the text
}

void TCustomTextStreamDDReader::ReadFields() {
  FCurPos = 0;
  int count = 0;
  vcl::String name;
  // A header line that is empty (the text starts with its CR) has no fields: that is what
  // the writers produce for a source without fields, and reading it so keeps the records.
  while (FCurPos < FTextSize && !(count == 0 && FTextStart[FCurPos] == '\r')) {
    CheckFieldCount(count + 1, FCurPos);
    bool isNull;
    ReadAFieldValue(name, isNull);
    SetFieldCount(count + 1);
    SetField(count, name);
    ++count;
    if (FCurPos >= FTextSize || FTextStart[FCurPos] == '\r') break;
  }
  ++FCurPos;  // past the header's CR
  FFirstRecordPos = FCurPos;
  FEof = Remaining(FCurPos) <= 1;
}

int TCustomTextStreamDDReader::ReadRecordCount() {
  const int64_t count = detail::CountOutsideQuotes(FTextStart, FTextSize, FQuote, '\r') - 1;
  return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

void TCustomTextStreamDDReader::ReadARecord() {
  // The position normally sits on the LF that ended the previous line.
  FEof = Remaining(FCurPos) <= 1;
  if (FEof) return;
  ++FCurPos;
  const size_t fields = FFields.size();
  for (size_t i = 0; i < fields; ++i) {
    bool isNull;
    ReadAFieldValue(FValues[i], isNull);
    FNulls[i] = isNull ? 1 : 0;
  }
  ++FCurPos;  // the CR that ends the line
  ++FRecordNo;
}

void TCustomTextStreamDDReader::_First() {
  TCustomStreamDDReader::_First();
  FCurPos = FFirstRecordPos;
  FEof = Remaining(FCurPos) <= 1;
  if (FEof) return;
  try {
    ReadARecord();
  } catch (const std::bad_alloc&) {
    OutOfMemoryAt(FCurPos);
  }
}

void TCustomTextStreamDDReader::_Next() {
  try {
    ReadARecord();
  } catch (const std::bad_alloc&) {
    OutOfMemoryAt(FCurPos);
  }
}

const vcl::String& TCustomTextStreamDDReader::_GetFieldValue(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  return index >= 0 ? FValues[static_cast<size_t>(index)] : EmptyString();
}

bool TCustomTextStreamDDReader::_FieldIsNull(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  return index >= 0 && FNulls[static_cast<size_t>(index)] != 0;
}

// ---- The two syntaxes ----

VCL_DEFINE_CLASS(TTextCSVStreamDDReader)

TTextCSVStreamDDReader::TTextCSVStreamDDReader(vcl::TStream* AStream)
    : TCustomTextStreamDDReader(AStream) {
  Open();
}

TTextCSVStreamDDReader::TTextCSVStreamDDReader(vcl::TStream* AStream, char ASeparator, char AQuote)
    : TCustomTextStreamDDReader(AStream, ASeparator, AQuote) {
  Open();
}

TCustomDDReaderClass TTextCSVStreamDDReader::ReaderClass() {
  static const TDDReaderClassOf<TTextCSVStreamDDReader> reference;
  return &reference;
}

void TTextCSVStreamDDReader::DecodeStr(std::string_view AText, vcl::String& AValue) const {
  DecodeTextCSVStr(AText, FQuote, AValue);
}

void TTextCSVStreamDDReader::ReadAFieldValue(vcl::String& AValue, bool& AIsNull) {
  // What the writer produces for almost every field, decoded as DecodeTextCSVStr would while
  // its end is found: a null field, or a quoted run whose escapes are doubled quotes and the
  // writer's `%` pairs, closed right before the separator. Inside the run neither kind of
  // escape can end the field, so the field scan and the decoder agree on every byte.
  const size_t start = FCurPos;
  const char* t = FTextStart;
  const size_t size = FTextSize;
  const char quote = FQuote, separator = FSeparator;
  const bool plainQuote = quote != '%' && quote != '0' && quote != 'c' && quote != 'n';
  if (start < size && separator != quote && plainQuote) {
    if (t[start] == separator) {
      AValue.clear();
      AIsNull = true;
      FCurPos = start + 1;
      return;
    }
    // A run that opens with two quotes is decoded differently (all quotes, or a quote kept).
    if (t[start] == quote && start + 1 < size && t[start + 1] != quote) {
      AValue.clear();
      size_t i = start + 1;
      for (;;) {
        const size_t p = i + detail::FindEitherNear(t + i, size - i, quote, '%');
        if (p + 1 >= size) break;
        AValue.append(t + i, p - i);
        const char next = t[p + 1];
        if (t[p] == quote) {
          if (next == quote) {
            AValue.push_back(quote);
          } else if (next == separator) {
            AIsNull = false;
            FCurPos = p + 2;
            return;
          } else {
            break;
          }
        } else if (next == '%' || next == '0' || next == 'c' || next == 'n') {
          AValue.push_back(next == '%' ? '%' : next == '0' ? '\0' : next == 'c' ? '\r' : '\n');
        } else {
          break;
        }
        i = p + 2;
      }
    }
  }
  TCustomTextStreamDDReader::ReadAFieldValue(AValue, AIsNull);
}

VCL_DEFINE_CLASS(TTextDFMStreamDDReader)

TTextDFMStreamDDReader::TTextDFMStreamDDReader(vcl::TStream* AStream)
    : TCustomTextStreamDDReader(AStream) {
  Open();
}

TTextDFMStreamDDReader::TTextDFMStreamDDReader(vcl::TStream* AStream, char ASeparator, char AQuote)
    : TCustomTextStreamDDReader(AStream, ASeparator, AQuote) {
  Open();
}

TCustomDDReaderClass TTextDFMStreamDDReader::ReaderClass() {
  static const TDDReaderClassOf<TTextDFMStreamDDReader> reference;
  return &reference;
}

void TTextDFMStreamDDReader::DecodeStr(std::string_view AText, vcl::String& AValue) const {
  DecodeTextDFMStr(AText, FQuote, AValue);
}

void TTextDFMStreamDDReader::ReadAFieldValue(vcl::String& AValue, bool& AIsNull) {
  // A null field, or a quoted run without doubled quotes closed right before the separator:
  // DecodeTextDFMStr gives such a run's content, `#` included, found here in one pass.
  const size_t start = FCurPos;
  const char* t = FTextStart;
  if (start < FTextSize && FSeparator != FQuote) {
    if (t[start] == FSeparator) {
      AValue.clear();
      AIsNull = true;
      FCurPos = start + 1;
      return;
    }
    if (t[start] == FQuote) {
      const size_t from = start + 1;
      const size_t close =
          from + detail::FindEitherNear(t + from, FTextSize - from, FQuote, FQuote);
      if (close + 1 < FTextSize && t[close + 1] == FSeparator) {
        AValue.assign(t + from, close - from);
        AIsNull = false;
        FCurPos = close + 2;
        return;
      }
    }
  }
  TCustomTextStreamDDReader::ReadAFieldValue(AValue, AIsNull);
}

}  // namespace lumo
