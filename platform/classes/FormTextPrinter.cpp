// The binary form layout to text: `object ... end` with values as the text parser reads them.
#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <new>

#include "platform/classes/FormBinary.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {

namespace {

using detail::TBinaryInput;

/// Writes a string literal in the text syntax, breaking lines that grow past the layout length.
class TLiteralWriter {
 public:
  // ACount is the length in the caller's own units, bytes or UTF-16 units, and only decides
  // whether the value starts on a new line.
  TLiteralWriter(String& AOut, const String& AIndent, size_t ACount)
      : FOut(AOut), FIndent(AIndent) {
    // Long values start on a line of their own, as form files show them.
    if (ACount > limits::kTextLineLength) {
      // The space dropped here is the one ConvertProperty leaves after the equals sign, so that
      // line does not end in a blank.
      if (!FOut.empty() && FOut.back() == ' ') FOut.pop_back();
      FOut += "\n" + FIndent;
    }
  }
  // Takes one character per call, possibly several UTF-8 bytes, and counts it as one towards the
  // line length. An apostrophe is doubled, so `it's` becomes `'it''s'`.
  void Quoted(std::string_view ABytes) {
    // Break has to come before the quote test: it may close the open quote, which must then be
    // reopened on the new line.
    Break();
    if (!FInQuote) FOut.push_back('\'');
    FInQuote = true;
    for (char c : ABytes) {
      FOut.push_back(c);
      if (c == '\'') FOut.push_back('\'');
    }
  }
  // Codes stand outside quotes, so an open run is closed first: a, line feed, b gives `'a'#10'b'`.
  void Code(uint32_t ACode) {
    Break();
    Close();
    FOut.push_back('#');
    FOut += std::to_string(ACode);
  }
  void Finish() {
    // FEmpty still holds only if no character was written; an empty string must yield `''` or the
    // property would have no value.
    if (FEmpty) FOut += "''";
    Close();
  }

 private:
  // Runs before a character is written, not after, so ` +` appears only when another piece
  // follows. FOnLine counts characters, not the quotes or code digits they produce.
  void Break() {
    if (!FEmpty && FOnLine >= limits::kTextLineLength) {
      Close();
      FOut += " +\n" + FIndent;
      FOnLine = 0;
    }
    FEmpty = false;
    ++FOnLine;
  }
  void Close() {
    if (FInQuote) FOut.push_back('\'');
    FInQuote = false;
  }
  String& FOut;
  String FIndent;
  bool FInQuote = false;
  bool FEmpty = true;
  size_t FOnLine = 0;
};

bool IsPrintable(uint32_t c) { return c >= 0x20 && c < 0x7F; }

/// `$` and the upper-case hexadecimal digits of AValue, at least AMinDigits of them.
String HexLiteral(uint64_t AValue, int AMinDigits = 1) {
  char buf[20];
  // to_chars adds no terminator and writes lower-case digits, hence r.ptr and the loop below. A
  // 64-bit value needs at most 16 digits, which fit buf.
  const auto r = std::to_chars(buf, buf + sizeof buf, AValue, 16);
  String digits(buf, r.ptr);
  for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (digits.size() < static_cast<size_t>(AMinDigits))
    digits.insert(0, static_cast<size_t>(AMinDigits) - digits.size(), '0');
  return "$" + digits;
}

/// Text of an infinity (AFraction 0) or a NaN, as the text reader reads it back to the same
/// bits: `Inf`, `-Inf`, `NaN` (the quiet NaN), `NaN($1)` (another payload), with ASuffix.
String SpecialFloatText(bool ANegative, uint64_t AFraction, int AFractionBits,
                        const char* ASuffix) {
  String s = ANegative ? "-" : "";
  if (AFraction == 0) return s + "Inf" + ASuffix;
  s += String("NaN") + ASuffix;
  // A fraction with only its top bit set is the plain quiet NaN. For a single (23 bits) 0x400000
  // gives `NaNs` and 1 gives `NaNs($1)`, the suffix standing before the payload.
  if (AFraction != uint64_t{1} << (AFractionBits - 1)) s += "(" + HexLiteral(AFraction) + ")";
  return s;
}

void PrintBytes(String& AOut, std::string_view ABytes, const String& AIndent) {
  // Non-ASCII bytes that are not UTF-8 text stay raw: read back, they are a byte string again.
  // Those that happen to form UTF-8 are written as codes (read back: a wide string of the same
  // characters), since raw they would read as UTF-8 text.
  const bool raw = !IsValidUTF8(ABytes);
  TLiteralWriter w(AOut, AIndent, ABytes.size());
  for (char c : ABytes) {
    const auto b = static_cast<uint8_t>(c);
    if (IsPrintable(b) || (raw && b >= 0x80))
      w.Quoted(std::string_view(&c, 1));
    else
      w.Code(b);
  }
  w.Finish();
}

// Every UTF-16 unit is written by itself, so a character beyond U+FFFF becomes two codes: U+1F600
// gives `#55357#56832`.
void PrintWide(String& AOut, std::u16string_view AUnits, const String& AIndent) {
  TLiteralWriter w(AOut, AIndent, AUnits.size());
  for (char16_t u : AUnits) {
    if (IsPrintable(u)) {
      const char c = static_cast<char>(u);
      w.Quoted(std::string_view(&c, 1));
    } else {
      w.Code(u);
    }
  }
  w.Finish();
}

void PrintUTF8(String& AOut, std::string_view AText, const String& AIndent) {
  // Characters stay whole: non-ASCII ones as their raw UTF-8 bytes, controls as codes.
  TLiteralWriter w(AOut, AIndent, AText.size());
  for (size_t i = 0; i < AText.size();) {
    const auto b = static_cast<uint8_t>(AText[i]);
    // The lead byte tells how many bytes belong together; min keeps the step inside the text.
    const size_t len = std::min(UTF8SequenceLength(b), AText.size() - i);
    if (b < 0x80 && !IsPrintable(b))
      w.Code(b);
    else
      w.Quoted(AText.substr(i, len));
    i += len;
  }
  w.Finish();
}

class TBinaryToText {
 public:
  TBinaryToText(TBinaryInput& AIn, String& AOut) : FIn(AIn), FOut(AOut) {}

  // Converts one root object and stops. Bytes after it stay unread, and the stream overload of
  // ObjectBinaryToText uses the position left here.
  void Convert() {
    // The length is tested first so that input under four bytes also gets the signature message.
    if (FIn.Remaining() < 4 || FIn.ReadBytes(4) != "TPF0")
      FIn.ErrorAt("signature TPF0 expected", 0);
    ConvertObject(0);
  }

 private:
  static String Indent(int ALevel) { return String(static_cast<size_t>(ALevel) * 2, ' '); }

  // Appends one object and, by recursion, its children. Properties and children are two
  // consecutive lists, each ended by a zero byte.
  void ConvertObject(int ALevel) {
    // Objects, lists and collections all pass the same FDepth, so mixed nesting is counted
    // together.
    detail::TNestingLevel depth(FDepth, FIn);
    const detail::TObjectPrefix prefix = FIn.ReadObjectPrefix();
    const uint8_t flags = prefix.FFlags;
    // The binary form stores the class before the name while the text shows `Name: Class`, so both
    // are read before either is written.
    const String className = FIn.ReadShortString();
    const String name = FIn.ReadShortString();
    FOut += Indent(ALevel);
    // Inline wins when both flags are set.
    FOut += (flags & detail::kFlagInline)      ? "inline "
            : (flags & detail::kFlagInherited) ? "inherited "
                                               : "object ";
    if (!name.empty()) FOut += name + ": ";
    FOut += className;
    if (flags & detail::kFlagChildPos) FOut += " [" + std::to_string(prefix.FChildPos) + "]";
    FOut += "\n";
    while (FIn.PeekByte() != 0) ConvertProperty(ALevel + 1);
    // PeekByte does not consume the zero that ended the loop; it must be read here or the child
    // list would look empty.
    FIn.ReadByte();
    while (FIn.PeekByte() != 0) ConvertObject(ALevel + 1);
    FIn.ReadByte();
    FOut += Indent(ALevel) + "end\n";
  }

  void ConvertProperty(int ALevel) {
    FOut += Indent(ALevel) + FIn.ReadShortString() + " = ";
    ConvertValue(ALevel);
    FOut += "\n";
  }

  // Appends the value without a final line break, which the caller adds. ALevel is the level of
  // the line holding the value; continuation lines go one deeper.
  void ConvertValue(int ALevel) {
    const TValueType t = FIn.ReadValueType();
    switch (t) {
      // Reached only for a property's value, since inside a list a zero byte ends the list.
      case vaNull:
        FOut += "Null";
        break;
      case vaList: {
        detail::TNestingLevel depth(FDepth, FIn);
        FOut += "(";
        while (FIn.PeekByte() != 0) {
          FOut += "\n" + Indent(ALevel + 1);
          ConvertValue(ALevel + 1);
        }
        FIn.ReadByte();
        FOut += ")";
        break;
      }
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        FOut += std::to_string(FIn.ReadIntegerOf(t));
        break;
      case vaQWord: {
        // Read back as the signed value of the same 64 bits, the standard reading.
        const uint64_t v = FIn.ReadU64();
        // Values above INT64_MAX have the top bit set and go out as 16 hex digits: 2^63 becomes
        // `$8000000000000000`.
        FOut += v > static_cast<uint64_t>(INT64_MAX) ? HexLiteral(v, 16) : std::to_string(v);
        break;
      }
      case vaExtended: {
        const detail::TExtended80 e = FIn.ReadExtended();
        // Bytes are little-endian: e[9] holds the sign and the top seven exponent bits, e[8] the
        // other eight. All ones mean infinity or NaN.
        if ((e[9] & 0x7F) == 0x7F && e[8] == 0xFF) {
          uint64_t mant = 0;
          for (int i = 7; i >= 0; --i) mant = (mant << 8) | e[static_cast<size_t>(i)];
          // Bit 63 is the explicit integer bit, not part of the fraction. Without the mask an
          // infinity, mantissa 0x8000000000000000, would print as a NaN.
          FOut += SpecialFloatText(e[9] & 0x80, mant & ~(uint64_t{1} << 63), 63, "");
        } else {
          FOut += detail::ExtendedToText(e);
        }
        break;
      }
      case vaSingle: {
        const float f = FIn.ReadSingle();
        const auto bits = std::bit_cast<uint32_t>(f);
        if (std::isfinite(f))
          FOut += detail::SingleToText(f) + "s";
        else
          FOut += SpecialFloatText(bits >> 31, bits & 0x7FFFFF, 23, "s");
        break;
      }
      // Both are 8-byte doubles; only the `d` suffix tells a date apart in the text.
      case vaDate:
      case vaDouble: {
        const double d = FIn.ReadDouble();
        const auto bits = std::bit_cast<uint64_t>(d);
        const char* suffix = t == vaDate ? "d" : "";
        if (std::isfinite(d))
          FOut += detail::DoubleToText(d) + suffix;
        else
          FOut += SpecialFloatText(bits >> 63, bits & ((uint64_t{1} << 52) - 1), 52, suffix);
        break;
      }
      case vaCurrency: {
        const int64_t v = FIn.ReadCurrency();
        // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing.
        const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        String frac = std::to_string(mag % 10000);
        // Padding must precede the trimming of zeros: 50 gives `0050`, then `0.005c`. One digit
        // always stays, so 10000 gives `1.0c`, and -12500 gives `-1.25c`.
        frac.insert(0, 4 - frac.size(), '0');
        while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
        FOut += (v < 0 ? "-" : "") + std::to_string(mag / 10000) + "." + frac + "c";
        break;
      }
      case vaString:
        PrintBytes(FOut, FIn.ReadShortString(), Indent(ALevel + 1));
        break;
      case vaLString:
        PrintBytes(FOut, FIn.ReadLongString(), Indent(ALevel + 1));
        break;
      case vaUTF8String: {
        const std::string_view text = FIn.ReadLongString();
        // Bytes tagged as UTF-8 but malformed go to PrintBytes, which then keeps the non-ASCII
        // ones raw.
        if (IsValidUTF8(text))
          PrintUTF8(FOut, text, Indent(ALevel + 1));
        else
          PrintBytes(FOut, text, Indent(ALevel + 1));
        break;
      }
      case vaWString:
        PrintWide(FOut, FIn.ReadWideString(), Indent(ALevel + 1));
        break;
      case vaIdent:
        FOut += FIn.ReadShortString();
        break;
      case vaFalse:
        FOut += "False";
        break;
      case vaTrue:
        FOut += "True";
        break;
      case vaNil:
        FOut += "nil";
        break;
      case vaSet: {
        FOut += "[";
        bool first = true;
        // An empty identifier ends the set, so an empty set prints `[]`.
        for (String s = FIn.ReadShortString(); !s.empty(); s = FIn.ReadShortString()) {
          if (!first) FOut += ", ";
          FOut += s;
          first = false;
        }
        FOut += "]";
        break;
      }
      case vaCollection: {
        detail::TNestingLevel depth(FDepth, FIn);
        FOut += "<";
        while (FIn.PeekByte() != 0) {
          FOut += "\n" + Indent(ALevel + 1) + "item";
          TValueType it = FIn.ReadValueType();
          // An integer tag here is the optional item index, printed as `item [3]`; the tag after
          // it must then be vaList.
          if (it == vaInt8 || it == vaInt16 || it == vaInt32) {
            FOut += " [" + std::to_string(FIn.ReadIntegerOf(it)) + "]";
            it = FIn.ReadValueType();
          }
          if (it != vaList)
            FIn.Error(Format("collection item expected but %s found", {ValueTypeName(it)}));
          FOut += "\n";
          while (FIn.PeekByte() != 0) ConvertProperty(ALevel + 2);
          FIn.ReadByte();
          FOut += Indent(ALevel + 1) + "end";
        }
        FIn.ReadByte();
        FOut += ">";
        break;
      }
      case vaBinary: {
        const std::string_view bytes = FIn.ReadBinary();
        static const char hex[] = "0123456789ABCDEF";
        FOut += "{";
        for (size_t i = 0; i < bytes.size(); ++i) {
          // Starts a new line every 32 bytes, including before the first; an empty value stays
          // `{}`.
          if (i % 32 == 0) FOut += "\n" + Indent(ALevel + 1);
          const auto b = static_cast<uint8_t>(bytes[i]);
          FOut.push_back(hex[b >> 4]);
          FOut.push_back(hex[b & 15]);
        }
        FOut += "}";
        break;
      }
    }
  }

  TBinaryInput& FIn;
  String& FOut;
  int FDepth = 0;
};

/// Converts what AIn holds to text; ABase is the offset of AIn's start in the stream that
/// running out of memory names.
String ConvertBinary(TBinaryInput& AIn, int64_t ABase) {
  String out;
  try {
    TBinaryToText(AIn, out).Convert();
  } catch (const std::bad_alloc&) {
    // AIn belongs to the caller and outlives the failed conversion, so its position still shows
    // how far reading got: base 100 and position 40 report 140.
    throw EOutOfMemory(Format("Out of memory converting a binary form at offset %d",
                              {ABase + static_cast<int64_t>(AIn.Position())}));
  }
  return out;
}

}  // namespace

namespace detail {

std::string ObjectBinaryToTextAt(std::string_view ABinary, int64_t AOffset) {
  TBinaryInput in(ABinary);
  return ConvertBinary(in, AOffset);
}

}  // namespace detail

std::string ObjectBinaryToText(std::string_view ABinary) {
  return detail::ObjectBinaryToTextAt(ABinary, 0);
}

void ObjectBinaryToText(TStream* AInput, TStream* AOutput) {
  // Taken before ReadFormRest moves the stream, since in.Position() counts from the start of the
  // form.
  const int64_t start = AInput->Position();
  const std::string data = detail::ReadFormRest(AInput);
  TBinaryInput in(data);
  // The whole text is built before anything is written, so a failed conversion leaves AOutput
  // untouched.
  const String text = ConvertBinary(in, start);
  // Leave the input after the form, as a reader of the stream would.
  AInput->SetPosition(start + static_cast<int64_t>(in.Position()));
  detail::WriteFormData(AOutput, text);
}

}  // namespace vcl
