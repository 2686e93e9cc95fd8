// Readers of the two text dictionary syntaxes: the shared line and field parser and the CSV
// and form-file string decoders.
#include <climits>
#include <cstring>

#include "reader/LumoMultiDDReader.h"

namespace lumo {

namespace {

const vcl::String& EmptyString() {
  static const vcl::String empty;
  return empty;
}

/// Index of the first AChar in AText at or after AFrom; AText.size() when there is none.
size_t FindChar(std::string_view AText, char AChar, size_t AFrom) {
  if (AFrom >= AText.size()) return AText.size();
  const void* hit = std::memchr(AText.data() + AFrom, AChar, AText.size() - AFrom);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - AText.data()) : AText.size();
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
  return vcl::StrToInt(vcl::String(ADigits));
}

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

}  // namespace

// ---- Decoders -----------------------------------------------------------------------------

void DecodeTextCSVStr(std::string_view AText, char AQuote, vcl::String& AValue) {
  const size_t n = AText.size();
  if (n >= 2 && n % 2 == 0 && AText.find_first_not_of(AQuote) == std::string_view::npos) {
    AValue.assign((n - 2) / 2, AQuote);
    return;
  }
  // The value is never longer than the text: size once, fill, shorten.
  AValue.resize(n);
  char* out = AValue.data();
  size_t o = 0;
  size_t i = 0;
  size_t nextQuote = FindChar(AText, AQuote, 0);
  size_t nextPercent = FindChar(AText, '%', 0);
  while (i < n) {
    if (nextQuote < i) nextQuote = FindChar(AText, AQuote, i);
    if (nextPercent < i) nextPercent = FindChar(AText, '%', i);
    const size_t special = nextQuote < nextPercent ? nextQuote : nextPercent;
    if (special > i) {
      std::memcpy(out + o, AText.data() + i, special - i);
      o += special - i;
      i = special;
      if (i >= n) break;
    }
    // The quote test comes first, as in the encoder.
    if (AText[i] == AQuote) {
      if (i + 1 < n && AText[i + 1] == AQuote)
        out[o++] = AQuote, i += 2;
      else
        ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a final `%` is dropped
    const char escaped = AText[i + 1];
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
  AValue.resize(o);
}

void DecodeTextDFMStr(std::string_view AText, char AQuote, vcl::String& AValue) {
  const size_t n = AText.size();
  if (n == 2 && AText[0] == AQuote && AText[1] == AQuote) {
    AValue.clear();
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
    const char c = AText[i];
    if (c == AQuote) {
      size_t k = 1;
      while (i + k < n && AText[i + k] == AQuote) ++k;
      const size_t quotes = inside ? k / 2 : (k - 1) / 2;
      std::memset(out + o, AQuote, quotes);
      o += quotes;
      if (k % 2 == 1) inside = !inside;
      i += k;
    } else if (!inside && c == '#') {
      size_t j = i + 1;
      while (j < n && IsDigit(AText[j])) ++j;
      out[o++] = static_cast<char>(static_cast<unsigned>(CharCode(AText.substr(i + 1, j - i - 1))) &
                                   0xFFu);
      i = j;
    } else {
      // A run of plain bytes: up to the next quote inside a quoted run, up to the next quote
      // or `#` outside one.
      size_t end = FindChar(AText, AQuote, i);
      if (!inside)
        for (size_t j = i; j < end; ++j)
          if (AText[j] == '#') {
            end = j;
            break;
          }
      std::memcpy(out + o, AText.data() + i, end - i);
      o += end - i;
      i = end;
    }
  }
  AValue.resize(o);
}

// ---- TCustomTextStreamDDReader ------------------------------------------------------------

VCL_DEFINE_CLASS(TCustomTextStreamDDReader)

TCustomTextStreamDDReader::TCustomTextStreamDDReader(vcl::TStream* AStream)
    : TCustomTextStreamDDReader(AStream, ',', '"') {}

TCustomTextStreamDDReader::TCustomTextStreamDDReader(vcl::TStream* AStream, char ASeparator,
                                                     char AQuote)
    : TCustomStreamDDReader(AStream), FSeparator(ASeparator), FQuote(AQuote) {
  FTextStart = Data();
  FTextSize = DataSize();
  FEof = FTextSize == 0;
  FCurPos = 0;
}

TCustomTextStreamDDReader::~TCustomTextStreamDDReader() { ClearLists(); }

void TCustomTextStreamDDReader::Open() {
  if (FTextSize == 0) return;
  ReadFields();
  FRecordCount = ReadRecordCount();
  _First();
}

void TCustomTextStreamDDReader::ReadAFieldValue(vcl::String& AValue, bool& AIsNull) {
  const std::string_view text(FTextStart, FTextSize);
  const size_t start = FCurPos;
  size_t pos = start;
  bool inQuotes = false;
  while (pos < FTextSize) {
    if (inQuotes) {
      // Inside quotes only the closing quote matters; CR and LF are ordinary bytes.
      pos = FindChar(text, FQuote, pos);
      if (pos >= FTextSize) break;
      inQuotes = false;
      ++pos;
      continue;
    }
    const char c = text[pos];
    if (c == FQuote) {
      inQuotes = true;
      ++pos;
    } else if (c == FSeparator) {
      break;
    } else {
      ++pos;
    }
  }
  if (pos == start) {
    AValue.clear();
    AIsNull = true;
  } else {
    DecodeStr(text.substr(start, pos - start), AValue);
    AIsNull = false;
  }
  FCurPos = pos + 1;  // past the separator, or one past the end of the text
}

void TCustomTextStreamDDReader::ReadFields() {
  FCurPos = 0;
  int count = 0;
  vcl::String name;
  // A header line that is empty (the text starts with its CR) has no fields: that is what
  // the writers produce for a source without fields, and reading it so keeps the records.
  while (FCurPos < FTextSize && !(count == 0 && FTextStart[FCurPos] == '\r')) {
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
  const std::string_view text(FTextStart, FTextSize);
  int64_t count = -1;
  size_t pos = 0;
  bool inQuotes = false;
  while (pos < FTextSize) {
    if (inQuotes) {
      pos = FindChar(text, FQuote, pos);
      if (pos >= FTextSize) break;
      inQuotes = false;
      ++pos;
      continue;
    }
    const char c = text[pos++];
    if (c == FQuote)
      inQuotes = true;
    else if (c == '\r')
      ++count;
  }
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
    FNulls[i] = isNull;
  }
  ++FCurPos;  // the CR that ends the line
  ++FRecordNo;
}

void TCustomTextStreamDDReader::_First() {
  TCustomStreamDDReader::_First();
  FCurPos = FFirstRecordPos;
  FEof = Remaining(FCurPos) <= 1;
  if (!FEof) ReadARecord();
}

void TCustomTextStreamDDReader::_Next() { ReadARecord(); }

const vcl::String& TCustomTextStreamDDReader::_GetFieldValue(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  return index >= 0 ? FValues[static_cast<size_t>(index)] : EmptyString();
}

bool TCustomTextStreamDDReader::_FieldIsNull(const vcl::String& AFieldName) {
  const int index = IndexOfField(AFieldName);
  return index >= 0 ? FNulls[static_cast<size_t>(index)] : false;
}

// ---- The two syntaxes ---------------------------------------------------------------------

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

}  // namespace lumo
