// Run-time library basics: Format, integer and float conversions, comparisons, paths.
#include "platform/rtl/SysUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/classes/StreamLimits.h"
#include "platform/rtl/Encoding.h"

namespace vcl {

namespace detail {

/// One parsed `%` specifier: where it is in the format string and what it asks for.
struct FormatSpec {
  size_t Start = 0;  // index of the '%'
  size_t End = 0;    // one past the type letter
  bool LeftJustify = false;
  int Width = 0;
  int Precision = -1;  // -1: none given
  char Type = 0;       // upper case
};

/// Walks a format string once, checking every argument access against the list.
class Formatter {
 public:
  Formatter(std::string_view AFormat, const TVarRec* AArgs, size_t ACount)
      : FFormat(AFormat), FArgs(AArgs), FCount(ACount) {}

  // Copies literal text up to each '%', then lets Parse fill FSpec, Convert produce the text and
  // Emit pad it. FNext lives on between specifiers, so an explicit index also moves the ones that
  // follow: "%1:d %d" uses arguments 1 and 2.
  String Run() {
    String out;
    out.reserve(FFormat.size() + 16);
    size_t pos = 0;
    while (pos < FFormat.size()) {
      const size_t percent = FFormat.find('%', pos);
      if (percent == std::string_view::npos) {
        out.append(FFormat.substr(pos));
        break;
      }
      out.append(FFormat.substr(pos, percent - pos));
      // Only two adjacent percent signs make a literal one. "%5%" goes to Parse and is refused by
      // Convert as an unknown type.
      if (percent + 1 < FFormat.size() && FFormat[percent + 1] == '%') {
        out.push_back('%');
        pos = percent + 2;
        continue;
      }
      // Resetting End to 0 also tells SpecText that the specifier has not been fully parsed, so an
      // error raised inside Parse makes it scan for the end itself.
      FSpec = FormatSpec{};
      FSpec.Start = percent;
      pos = Parse(percent + 1);
      Emit(out, Convert());
    }
    return out;
  }

 private:
  /// The specifier as written, for messages: up to its type letter, or as far as it goes.
  std::string_view SpecText() const {
    size_t end = FSpec.End;
    if (end <= FSpec.Start) {
      end = FSpec.Start + 1;
      // strchr also matches the terminating zero of its list, so the last test is needed to stop
      // at a zero byte in the format.
      while (end < FFormat.size() && std::strchr("0123456789:-.*", FFormat[end]) && FFormat[end])
        ++end;
      if (end < FFormat.size()) ++end;
    }
    return FFormat.substr(FSpec.Start, end - FSpec.Start);
  }
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + String(SpecText()) +
                        "' invalid or incompatible with argument");
  }
  [[noreturn]] void Missing() const {
    throw EConvertError("No argument for format '" + String(SpecText()) + "'");
  }
  const TVarRec& TakeArg() {
    if (FNext >= FCount) Missing();
    return FArgs[FNext++];
  }
  // Gives a zero byte past the end, so the parser can look ahead without bounds checks of its own.
  char At(size_t APos) const { return APos < FFormat.size() ? FFormat[APos] : '\0'; }

  /// Reads digits or a `*`; returns whether there was either. Values are capped so that no
  /// width turns into an unbounded allocation and no digit string overflows.
  bool ReadNumber(size_t& APos, int& AValue) {
    if (At(APos) == '*') {
      ++APos;
      // A '*' uses up an argument ahead of the value itself: "%*d" with 5 and 42 gives 42 in a
      // field of five.
      const TVarRec& arg = TakeArg();
      if (arg.VType() != TVarRec::Kind::Integer && arg.VType() != TVarRec::Kind::Int64) Invalid();
      const int64_t v = arg.AsInt64();
      // The range is checked on the 64-bit value, before the narrowing below could change it.
      if (v > limits::kMaxFormatWidth || v < -limits::kMaxFormatWidth) Invalid();
      AValue = static_cast<int>(v);
      return true;
    }
    if (At(APos) < '0' || At(APos) > '9') return false;
    int64_t v = 0;
    while (At(APos) >= '0' && At(APos) <= '9') {
      v = v * 10 + (At(APos) - '0');
      // Checked after every digit, so v stays far from overflow. End is set first so that the
      // message quotes the specifier up to this digit.
      if (v > limits::kMaxFormatWidth) {
        FSpec.End = APos + 1;
        Invalid();
      }
      ++APos;
    }
    AValue = static_cast<int>(v);
    return true;
  }

  size_t Parse(size_t APos) {
    int number = 0;
    // The first number may be an argument index or a width; only a following ':' tells which.
    // Without one it is kept as the width and the second read is skipped.
    bool haveNumber = ReadNumber(APos, number);
    if (haveNumber && At(APos) == ':') {
      if (number < 0) Invalid();
      // No check against the count is needed here, since TakeArg refuses an index past the list.
      FNext = static_cast<size_t>(number);
      ++APos;
      haveNumber = false;
    }
    if (!haveNumber) {
      if (At(APos) == '-') {
        FSpec.LeftJustify = true;
        ++APos;
      }
      haveNumber = ReadNumber(APos, number);
    }
    if (haveNumber) {
      // Only a '*' argument can be negative here, as digits are read without a sign. -6 then means
      // width 6, left-justified.
      if (number < 0) {
        FSpec.LeftJustify = true;
        number = -number;
      }
      FSpec.Width = number;
    }
    if (At(APos) == '.') {
      ++APos;
      int prec = 0;
      // A '.' with no number after it means precision 0, which differs from having no '.' at all.
      if (!ReadNumber(APos, prec)) prec = 0;
      // A negative precision, possible only through '*', counts as none given.
      FSpec.Precision = prec < 0 ? -1 : prec;
    }
    if (APos >= FFormat.size()) {
      // The format ended before a type letter; End is set so that the message quotes everything
      // from the '%' on.
      FSpec.End = FFormat.size();
      Invalid();
    }
    char type = FFormat[APos++];
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    FSpec.Type = type;
    FSpec.End = APos;
    return APos;
  }

  String Convert();
  String ConvertInteger(const TVarRec& AArg);
  String ConvertFloat(const TVarRec& AArg);

  void Emit(String& AOut, const String& AText) const {
    // Width only pads. Text that is already longer goes out whole; Precision is what shortens
    // strings.
    const size_t width = static_cast<size_t>(FSpec.Width);
    if (AText.size() >= width) {
      AOut.append(AText);
    } else if (FSpec.LeftJustify) {
      AOut.append(AText);
      AOut.append(width - AText.size(), ' ');
    } else {
      AOut.append(width - AText.size(), ' ');
      AOut.append(AText);
    }
  }

  std::string_view FFormat;
  const TVarRec* FArgs;
  size_t FCount;
  size_t FNext = 0;
  FormatSpec FSpec;
};

namespace {

String UnsignedDigits(uint64_t AValue, unsigned ABase) {
  // The largest 64-bit value has 20 decimal digits, so 24 characters are enough for bases 10 and
  // 16. Digits are written from the end backwards.
  char buf[24];
  char* p = buf + sizeof buf;
  // The body runs at least once, so that zero gives "0" and not an empty string.
  do {
    *--p = "0123456789ABCDEF"[AValue % ABase];
    AValue /= ABase;
  } while (AValue);
  return String(p, static_cast<size_t>(buf + sizeof buf - p));
}

/// printf into a string of exactly the needed size.
template <class... Args>
String PrintF(const char* AFormat, Args... AArgs) {
  // The first call only measures. The second is given one more byte than the size, for the zero
  // that lands on the string's own terminator.
  const int n = std::snprintf(nullptr, 0, AFormat, AArgs...);
  if (n <= 0) return String();
  String s(static_cast<size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, AFormat, AArgs...);
  return s;
}

/// A rounded result with no non-zero digit carries no sign ("-0.00" is "0.00").
void DropNegativeZero(String& S) {
  if (!S.empty() && S[0] == '-' && S.find_first_of("123456789") == String::npos) S.erase(0, 1);
}

bool SpecialFloat(double AValue, String& AText) {
  if (std::isnan(AValue)) {
    AText = "NAN";
    return true;
  }
  if (std::isinf(AValue)) {
    AText = AValue < 0 ? "-INF" : "INF";
    return true;
  }
  return false;
}

String FixedText(double AValue, int ADecimals) {
  String s = PrintF("%.*f", ADecimals, AValue);
  DropNegativeZero(s);
  return s;
}

String ExponentText(double AValue, int APrecision) {
  // APrecision counts significant digits while printf counts those after the point, hence one
  // less.
  String s = PrintF("%.*E", APrecision - 1, AValue);
  // printf writes at least two exponent digits; the platform writes at least three.
  const size_t e = s.find('E');
  // e + 2 is the first exponent digit, past 'E' and the sign. "1.5E+05" has two digits there, so
  // one zero is inserted: "1.5E+005".
  if (e != String::npos && s.size() - (e + 2) < 3) s.insert(e + 2, 3 - (s.size() - (e + 2)), '0');
  DropNegativeZero(s);
  return s;
}

String GeneralText(double AValue, int APrecision) {
  // Negative zero also compares equal to 0, so it comes out without a sign.
  if (AValue == 0) return "0";
  // Round once to the wanted significant digits, then lay the digits out.
  const String sci = PrintF("%.*E", APrecision - 1, AValue);
  const size_t e = sci.find('E');
  // The exponent is taken after rounding, so a carry is included: 9.996 at three digits is
  // "1.00E+01", giving exponent 1 and the text "10".
  const int exponent = std::atoi(sci.c_str() + e + 1);
  const bool negative = sci[0] == '-';
  String digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  String out = negative ? "-" : "";
  // Plain notation covers exponents from -5 up to one below the precision: 0.00001 stays plain,
  // 0.000001 becomes "1E-6", and 1e15 at 15 digits becomes "1E15".
  if (exponent < APrecision && exponent >= -5) {
    if (exponent < 0) {
      out += "0.";
      // 0.0025 has digits "25" and exponent -3, so two zeros go between the point and the digits.
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else if (digits.size() > static_cast<size_t>(exponent) + 1) {
      out += digits.substr(0, static_cast<size_t>(exponent) + 1);
      out += '.';
      out += digits.substr(static_cast<size_t>(exponent) + 1);
    } else {
      out += digits;
      // Puts back the integer zeros trimmed above: 1200 has digits "12" and exponent 3, so two
      // zeros are added.
      out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'E';
  out += std::to_string(exponent);
  return out;
}

/// Puts ',' between groups of three integer digits of a fixed-point text.
String WithThousands(const String& AFixed) {
  const size_t begin = AFixed[0] == '-' ? 1 : 0;
  size_t end = AFixed.find('.');
  if (end == String::npos) end = AFixed.size();
  String out = AFixed.substr(0, begin);
  for (size_t i = begin; i < end; ++i) {
    // Counts from the point leftwards: in "1234567.89" end is 7, so commas go before indexes 1 and
    // 4, giving "1,234,567.89". The first test prevents a comma ahead of the first digit.
    if (i > begin && (end - i) % 3 == 0) out += ',';
    out += AFixed[i];
  }
  out += AFixed.substr(end);
  return out;
}

}  // namespace

String Formatter::ConvertInteger(const TVarRec& AArg) {
  const bool isInt = AArg.VType() == TVarRec::Kind::Integer;
  if (!isInt && AArg.VType() != TVarRec::Kind::Int64) Invalid();
  const int64_t v = AArg.AsInt64();
  String sign;
  String digits;
  switch (FSpec.Type) {
    case 'D':
      if (v < 0) sign = "-";
      // The negation is done unsigned because the lowest 64-bit value has no positive signed
      // counterpart.
      digits = UnsignedDigits(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 10);
      break;
    case 'U':
      // An Integer argument is cut to 32 bits first, so -1 prints as 4294967295; as an Int64 it
      // prints as 18446744073709551615. Hexadecimal below does the same.
      digits = UnsignedDigits(isInt ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v), 10);
      break;
    default:
      digits = UnsignedDigits(isInt ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v), 16);
      break;
  }
  // For integers the precision is a minimum digit count. The sign is added afterwards, so "%.5d"
  // with -42 gives "-00042".
  if (FSpec.Precision > 0 && digits.size() < static_cast<size_t>(FSpec.Precision))
    digits.insert(0, static_cast<size_t>(FSpec.Precision) - digits.size(), '0');
  return sign + digits;
}

String Formatter::ConvertFloat(const TVarRec& AArg) {
  // Integer arguments are refused, not converted: "%f" needs a floating-point value.
  if (AArg.VType() != TVarRec::Kind::Extended) Invalid();
  const double v = AArg.AsExtended();
  String text;
  // Infinities and NaN skip precision, grouping and the currency sign, but Emit still pads them to
  // the width.
  if (SpecialFloat(v, text)) return text;
  const int prec = FSpec.Precision;
  switch (FSpec.Type) {
    case 'E':
      // For E and G the precision counts significant digits, so it is at least 1; for F, N and M
      // it counts decimals and may be 0.
      return ExponentText(v, prec < 0 ? 15 : std::clamp(prec, 1, 18));
    case 'F':
      return FixedText(v, prec < 0 ? 2 : std::min(prec, 18));
    case 'G':
      return GeneralText(v, prec < 0 ? 15 : std::clamp(prec, 1, 18));
    case 'N':
      return WithThousands(FixedText(v, prec < 0 ? 2 : std::min(prec, 18)));
    default: {  // 'M'
      String amount = WithThousands(FixedText(v, prec < 0 ? 2 : std::min(prec, 18)));
      // The sign goes ahead of the currency mark: -1234.5 gives "-$1,234.50".
      if (amount[0] == '-') return "-$" + amount.substr(1);
      return "$" + amount;
    }
  }
}

String Formatter::Convert() {
  switch (FSpec.Type) {
    case 'D':
    case 'U':
    case 'X':
      return ConvertInteger(TakeArg());
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M':
      return ConvertFloat(TakeArg());
    case 'P': {
      const TVarRec& arg = TakeArg();
      if (arg.VType() != TVarRec::Kind::Pointer) Invalid();
      String digits = UnsignedDigits(reinterpret_cast<uintptr_t>(arg.AsPointer()), 16);
      // Pads to the full pointer width, 16 digits on a 64-bit system. An address cannot have more,
      // so the subtraction does not wrap.
      digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
      return digits;
    }
    case 'S': {
      const TVarRec& arg = TakeArg();
      String text;
      if (arg.VType() == TVarRec::Kind::String)
        text = String(arg.AsString());
      else if (arg.VType() == TVarRec::Kind::Char)
        text = String(1, static_cast<char>(arg.AsInt64()));
      else
        Invalid();
      // Precision cuts by bytes; without one the string is kept whole.
      if (FSpec.Precision >= 0 && text.size() > static_cast<size_t>(FSpec.Precision))
        text.resize(static_cast<size_t>(FSpec.Precision));
      return text;
    }
    default:
      Invalid();
  }
}

namespace {

unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

template <class Fold>
int CompareFolded(std::string_view S1, std::string_view S2, Fold AFold) {
  // Compares the common part as unsigned bytes, so 0xE9 sorts after 'z'. If that part is equal the
  // shorter text comes first: "ab" before "abc".
  const size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = AFold(static_cast<unsigned char>(S1[i]));
    const unsigned char b = AFold(static_cast<unsigned char>(S2[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return S1.size() == S2.size() ? 0 : (S1.size() < S2.size() ? -1 : 1);
}

template <class Fold>
String MapBytes(std::string_view S, Fold AFold) {
  String out(S);
  for (char& c : out) c = static_cast<char>(AFold(static_cast<unsigned char>(c)));
  return out;
}

/// Parses the integer syntax of StrToInt into AResult; false when the text is not one.
/// ABits is 32 or 64: the signed range, or the full unsigned width for unsigned hexadecimal.
bool ParseInteger(std::string_view S, int ABits, int64_t& AResult) {
  size_t i = 0;
  bool negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) negative = S[i++] == '-';
  unsigned base = 10;
  if (i < S.size() && S[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses an empty text as well as a sign or a hexadecimal prefix with no digits after it.
  if (i >= S.size()) return false;
  const uint64_t signedMax = ABits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
  // A negative value may reach one further than a positive one, so "-2147483648" fits in 32 bits.
  // Unsigned hexadecimal may fill every bit: "$FFFFFFFF" is accepted and becomes -1.
  const uint64_t limit = negative     ? signedMax + 1
                         : base == 16 ? (ABits == 32 ? 0xFFFFFFFFull : ~0ull)
                                      : signedMax;
  uint64_t acc = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    // Rearranged so that acc * base + d is never computed when it would pass the limit. With
    // 2147483647 and acc 214748364, digit 7 passes since (limit - 7) / 10 is 214748364, but digit
    // 8 gives 214748363 and fails.
    if (acc > (limit - d) / base) return false;
    acc = acc * base + d;
  }
  // AResult is written only from here on, after the whole text has been accepted. Subtracting from
  // 0 unsigned also handles the lowest value.
  if (negative)
    AResult = static_cast<int64_t>(0 - acc);
  else if (ABits == 32)
    AResult = static_cast<int32_t>(static_cast<uint32_t>(acc));
  else
    AResult = static_cast<int64_t>(acc);
  return true;
}

[[noreturn]] void NotAnInteger(const String& AValue) {
  throw EConvertError("'" + AValue + "' is not a valid integer value");
}

}  // namespace
}  // namespace detail

String Format(std::string_view AFormat, std::initializer_list<TVarRec> AArgs) {
  // The formatter keeps a pointer to the arguments, not a copy, so it is run within this statement
  // while the list is alive.
  return detail::Formatter(AFormat, AArgs.begin(), AArgs.size()).Run();
}

String Format(std::string_view AFormat, const TVarRecs& AArgs) {
  return detail::Formatter(AFormat, AArgs.data(), AArgs.size()).Run();
}

String IntToStr(int64_t AValue) { return std::to_string(AValue); }

String IntToHex(int64_t AValue, int ADigits) {
  // A negative value always shows all 64 bits: IntToHex(-1, 4) gives sixteen F digits, as ADigits
  // only sets a minimum.
  String digits = detail::UnsignedDigits(static_cast<uint64_t>(AValue), 16);
  if (ADigits > 0 && digits.size() < static_cast<size_t>(ADigits))
    digits.insert(0, static_cast<size_t>(ADigits) - digits.size(), '0');
  return digits;
}

int StrToInt(const String& AValue) {
  int64_t v = 0;
  if (!detail::ParseInteger(AValue, 32, v)) detail::NotAnInteger(AValue);
  return static_cast<int>(v);
}

int64_t StrToInt64(const String& AValue) {
  int64_t v = 0;
  if (!detail::ParseInteger(AValue, 64, v)) detail::NotAnInteger(AValue);
  return v;
}

int StrToIntDef(const String& AValue, int ADefault) {
  int64_t v = 0;
  return detail::ParseInteger(AValue, 32, v) ? static_cast<int>(v) : ADefault;
}

String FloatToStr(double AValue) {
  String text;
  if (detail::SpecialFloat(AValue, text)) return text;
  // Fifteen significant digits hide binary rounding noise: the sum of 0.1 and 0.2 prints as "0.3".
  return detail::GeneralText(AValue, 15);
}

int CompareStr(std::string_view S1, std::string_view S2) {
  return detail::CompareFolded(S1, S2, [](unsigned char c) { return c; });
}

int CompareText(std::string_view S1, std::string_view S2) {
  return detail::CompareFolded(S1, S2, detail::AsciiUpper);
}

bool SameText(std::string_view S1, std::string_view S2) {
  // Folding maps byte to byte, so texts of different length can never match and the comparison is
  // skipped.
  return S1.size() == S2.size() && CompareText(S1, S2) == 0;
}

int AnsiCompareText(std::string_view S1, std::string_view S2) {
  // Folds to lower case, whereas CompareText folds to upper. This changes the order around '_'
  // (0x5F): it sorts before letters here and after them there.
  return detail::CompareFolded(S1, S2, [](unsigned char c) { return kAnsiLowerCase[c]; });
}

int AnsiCompareStr(std::string_view S1, std::string_view S2) { return CompareStr(S1, S2); }

bool AnsiSameText(std::string_view S1, std::string_view S2) {
  return S1.size() == S2.size() && AnsiCompareText(S1, S2) == 0;
}

String LowerCase(std::string_view S) { return detail::MapBytes(S, detail::AsciiLower); }
String UpperCase(std::string_view S) { return detail::MapBytes(S, detail::AsciiUpper); }

String AnsiLowerCase(std::string_view S) {
  return detail::MapBytes(S, [](unsigned char c) { return kAnsiLowerCase[c]; });
}

String AnsiUpperCase(std::string_view S) {
  return detail::MapBytes(S, [](unsigned char c) { return kAnsiUpperCase[c]; });
}

String CutQuotedValue(std::string_view AValue, size_t AMax) {
  if (AValue.size() <= AMax) return String(AValue);
  // AMax limits only the quoted bytes; the note comes on top. "abcdef" with AMax 3 gives "abc...
  // (6 bytes)".
  return String(AValue.substr(0, AMax)) + "... (" + IntToStr(static_cast<int64_t>(AValue.size())) +
         " bytes)";
}

String Trim(std::string_view S) {
  // Control characters such as tab and newline count as blank too. The unsigned cast keeps bytes
  // from 0x80 up, which could be negative as char, from being trimmed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t b = 0, e = S.size();
  while (b < e && blank(S[b])) ++b;
  while (e > b && blank(S[e - 1])) --e;
  return String(S.substr(b, e - b));
}

String ExtractFilePath(std::string_view AFileName) {
  const size_t p = AFileName.rfind(PathDelim);
  // The last delimiter stays with the path, so this result followed by ExtractFileName's gives the
  // input back.
  return p == std::string_view::npos ? String() : String(AFileName.substr(0, p + 1));
}

String ExtractFileName(std::string_view AFileName) {
  const size_t p = AFileName.rfind(PathDelim);
  return String(p == std::string_view::npos ? AFileName : AFileName.substr(p + 1));
}

String ExtractFileExt(std::string_view AFileName) {
  const size_t dot = AFileName.rfind('.');
  const size_t delim = AFileName.rfind(PathDelim);
  // A dot ahead of the last delimiter belongs to a directory name, so it starts no extension.
  if (dot == std::string_view::npos || (delim != std::string_view::npos && dot < delim))
    return String();
  // The dot is part of the result and only the last one counts: "a.tar.gz" gives ".gz", and
  // ".profile" is returned whole.
  return String(AFileName.substr(dot));
}

String IncludeTrailingPathDelimiter(std::string_view APath) {
  String out(APath);
  // An empty path becomes the delimiter alone.
  if (out.empty() || out.back() != PathDelim) out.push_back(PathDelim);
  return out;
}

bool FileExists(const String& AFileName) {
  struct stat st;
  // stat follows symbolic links, so a dangling link gives false, as does a failure of any other
  // kind. Whatever is not a directory counts as a file, devices included.
  return ::stat(AFileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace vcl
