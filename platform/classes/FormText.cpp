// Text form files: the parser that turns `object ... end` text into the binary layout, and the
// printer that turns the binary layout back into text.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/classes/FormBinary.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {

namespace {

using detail::TBinaryInput;
using detail::TBinaryOutput;

// ==== text -> binary ==========================================================================

/// Longest part of an offending token quoted in a message; the rest is summarised by its size.
constexpr size_t kQuoteLength = 200;

// Tokens of up to kQuoteLength bytes are quoted whole. A longer one is cut to its first 200 bytes
// and followed by its full size, so a 5000-byte number ends in "... (5000 bytes)" and the message
// stays short whatever the input holds.
String Excerpt(std::string_view AText) {
  if (AText.size() <= kQuoteLength) return String(AText);
  return Format("%s... (%u bytes)", {AText.substr(0, kQuoteLength), static_cast<uint64_t>(AText.size())});
}

// Kinds of token that Next() produces. toChar covers each byte that starts none of the others, so
// punctuation and stray bytes alike reach the converter, which decides whether they fit.
enum class TToken { toEOF, toSymbol, toString, toInteger, toFloat, toChar };

// Plain ASCII ranges, independent of the locale and of whether char is signed. A byte of 0x80 or
// above outside a string therefore becomes a toChar token and cannot be part of a name.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Accepts both cases. The -1 for any other character serves as the loop end in ReadLiteral() and
// ReadNumber() and as the error test in ReadBinary().
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// Tokenizer of text forms. The position is an index that may reach the size of the text,
/// never beyond; every look at a byte checks it first.
class TTextParser {
 public:
  // Steps over a UTF-8 byte-order mark and reads the first token at once, so Token() is valid as
  // soon as the parser exists. An error in that first token is therefore thrown from the
  // constructor. FText is a view: the caller's text must outlive the parser.
  explicit TTextParser(std::string_view AText) : FText(AText) {
    if (FText.size() >= 3 && FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
    Next();
  }

  TToken Token() const { return FToken; }
  const String& Text() const { return FTokenText; }
  char Char() const { return FChar; }
  char FloatSuffix() const { return FSuffix; }
  /// Source text of the string literal token (quoted runs and codes, already checked).
  size_t LiteralBegin() const { return FLitBegin; }
  size_t LiteralEnd() const { return FLitEnd; }
  std::string_view Source() const { return FText; }
  int Line() const { return FTokenLine; }

  // FChar keeps its old value when a token of another kind is read, so the kind has to be tested
  // before the character.
  bool IsChar(char c) const { return FToken == TToken::toChar && FChar == c; }
  bool SymbolIs(const char* AName) const { return FToken == TToken::toSymbol && SameText(FTokenText, AName); }

  // For a token that is not the one wanted: names that token and the line it starts on. Call it
  // before Next(), or the message describes the wrong token.
  [[noreturn]] void Expected(const String& AWhat) const {
    throw EParserError(Format("%s expected but %s found on line %d", {AWhat, Describe(), FTokenLine}));
  }
  // For a fault inside a token or value: names the line the scan has reached, which in a `{...}`
  // block spread over several lines is the line of the bad digit and not that of the brace.
  [[noreturn]] void Error(const String& AWhat) const {
    throw EParserError(Format("%s on line %d", {AWhat, FLine}));
  }
  void CheckChar(char c) {
    if (!IsChar(c)) Expected(Format("'%s'", {String(1, c)}));
  }
  // Returns a copy, because Next() overwrites FTokenText. On return the parser stands on the token
  // after the identifier.
  String CheckSymbol() {
    if (FToken != TToken::toSymbol) Expected("Identifier");
    String s = FTokenText;
    Next();
    return s;
  }

  // Reads exactly one token and looks no further ahead. ReadBinary() depends on this: while `{` is
  // the current token, FPos is still at the first byte after it.
  void Next() {
    SkipBlanks();
    // Taken after the blanks are skipped, so it is the line of the token itself and not of the end
    // of the previous one.
    FTokenLine = FLine;
    FTokenText.clear();
    FSuffix = 0;
    if (FPos >= FText.size()) {
      FToken = TToken::toEOF;
      return;
    }
    const char c = FText[FPos];
    if (IsIdentStart(c)) {
      const size_t start = FPos;
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
      FTokenText.assign(FText.substr(start, FPos - start));
      FToken = TToken::toSymbol;
    } else if (c == '\'' || c == '#') {
      ReadLiteral();
      FToken = TToken::toString;
    } else if (IsDigit(c) || c == '$') {
      ReadNumber();
    } else {
      // A single byte is consumed whatever it is, so each call moves forward and the tokenizer
      // cannot stall on an unexpected byte.
      FChar = c;
      ++FPos;
      FToken = TToken::toChar;
    }
  }

  /// After a `{` token: the hexadecimal digits up to `}` as bytes; then the next token.
  String ReadBinary() {
    // Digits are paired with the high half first: `4A6F` gives the bytes 0x4A and 0x6F. `high`
    // holds the first digit of a pair, or -1 between pairs, and blanks or line breaks may fall
    // anywhere, even inside a pair.
    String bytes;
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (FPos >= FText.size()) Error("'}' expected at the end of binary data");
      const char c = FText[FPos++];
      if (c == '}') break;
      const int v = HexValue(c);
      if (v < 0) Error(Format("Invalid binary value (character '%s')", {String(1, c)}));
      if (high < 0) {
        high = v;
      } else {
        // Tested before the byte is appended, so the string does not grow past the limit however
        // long the block in the text is.
        if (bytes.size() >= limits::kMaxBinaryLength) Error("Binary value too long");
        bytes.push_back(static_cast<char>(high * 16 + v));
        high = -1;
      }
    }
    // A digit still waiting for its partner at `}` means an odd count: `{123}` is refused and not
    // padded.
    if (high >= 0) Error("Invalid binary value (odd number of hexadecimal digits)");
    Next();
    return bytes;
  }

 private:
  void SkipBlanks() {
    // Every byte up to 0x20 counts as blank, control characters and NUL included. The cast matters
    // where char is signed: without it bytes from 0x80 up would be negative and be skipped as
    // blanks.
    while (FPos < FText.size() && static_cast<uint8_t>(FText[FPos]) <= ' ') {
      // LF, CR LF and a lone CR each end a line.
      if (FText[FPos] == '\n' || (FText[FPos] == '\r' && (FPos + 1 >= FText.size() || FText[FPos + 1] != '\n')))
        ++FLine;
      ++FPos;
    }
  }

  String Describe() const {
    switch (FToken) {
      case TToken::toEOF: return "end of file";
      case TToken::toSymbol: return "'" + Excerpt(FTokenText) + "'";
      case TToken::toString: return "string";
      case TToken::toInteger:
      case TToken::toFloat: return "number " + Excerpt(FTokenText);
      case TToken::toChar:
        // Printable ASCII is shown as itself, anything else by its number, so no raw control byte
        // gets into a message. The cast to uint8_t makes byte 0xE9 read as 233 and not as a
        // negative number.
        if (static_cast<uint8_t>(FChar) > ' ' && static_cast<uint8_t>(FChar) < 0x7F) return "'" + String(1, FChar) + "'";
        return Format("character #%d", {static_cast<int>(static_cast<uint8_t>(FChar))});
    }
    return String();
  }

  /// Checks a literal and steps over it; the converter reads its text again from the source,
  /// so that no memory grows with the number of runs and codes it holds.
  void ReadLiteral() {
    // Begin and end are offsets into the source, and the next literal overwrites them. A caller
    // that needs them after another Next() has to save them first, as ConvertValue() does.
    FLitBegin = FPos;
    // Runs and codes that touch form one token: `'a'#13'b'` is a single literal. A blank ends the
    // token, after which a `+` is needed to carry on the same value.
    while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
      if (FText[FPos] == '\'') {
        ++FPos;
        for (;;) {
          // A quoted run may not span lines. Longer text is continued with `+` on the next line,
          // and a missing quote is reported on its own line instead of swallowing the rest of the
          // form.
          if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r') Error("Unterminated string");
          if (FText[FPos++] != '\'') continue;
          // A doubled quote stands for one quote inside the run and does not close it: `'it''s'`
          // is the text it's.
          if (FPos < FText.size() && FText[FPos] == '\'') {
            ++FPos;
            continue;
          }
          break;
        }
      } else {
        ++FPos;
        // The limit is tested after each digit, so `code` is at most 0x10FFFF before the next
        // multiplication by 16 or 10 and cannot overflow 32 bits, however many digits follow.
        uint32_t code = 0;
        size_t digits = 0;
        if (FPos < FText.size() && FText[FPos] == '$') {
          ++FPos;
          for (int v; FPos < FText.size() && (v = HexValue(FText[FPos])) >= 0; ++FPos, ++digits)
            if ((code = code * 16 + static_cast<uint32_t>(v)) > 0x10FFFF) Error("Invalid character code");
        } else {
          for (; FPos < FText.size() && IsDigit(FText[FPos]); ++FPos, ++digits)
            if ((code = code * 10 + static_cast<uint32_t>(FText[FPos] - '0')) > 0x10FFFF) Error("Invalid character code");
        }
        // Rejects `#` and `#$` without digits. WalkLiteral() relies on this when it looks at the
        // byte after `#` without a bounds check.
        if (!digits) Error("Invalid character code");
      }
    }
    FLitEnd = FPos;
  }

  void ReadNumber() {
    // A leading minus is not part of the number: it arrives as a toChar token of its own, and
    // ConvertValue() passes the sign on separately.
    const size_t start = FPos;
    FToken = TToken::toInteger;
    if (FText[FPos] == '$') {
      ++FPos;
      while (FPos < FText.size() && HexValue(FText[FPos]) >= 0) ++FPos;
    } else {
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      // A point makes a float, with or without digits after it (`1.`).
      if (FPos < FText.size() && FText[FPos] == '.') {
        FToken = TToken::toFloat;
        ++FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      }
      if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
        // The exponent is tried with a separate index, and FPos moves only once a digit is found.
        // For `1e+` the number thus ends at `1` and the `e` is left for the next token.
        size_t p = FPos + 1;
        if (p < FText.size() && (FText[p] == '+' || FText[p] == '-')) ++p;
        if (p < FText.size() && IsDigit(FText[p])) {
          FToken = TToken::toFloat;
          FPos = p;
          while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        }
      }
      if (FPos < FText.size() && std::strchr("sScCdD", FText[FPos]) &&
          (FPos + 1 >= FText.size() || !IsIdentChar(FText[FPos + 1]))) {
        // A suffix makes a float even of plain digits: `12c` is a currency value, not the integer
        // 12.
        FToken = TToken::toFloat;
        FSuffix = static_cast<char>(FText[FPos] | 0x20);
        // Taken before the suffix is stepped over, so the text holds the bare number: `1.5s` gives
        // the text 1.5 with the suffix kept in FSuffix, which is what the conversion functions
        // need.
        FTokenText.assign(FText.substr(start, FPos - start));
        ++FPos;
        return;
      }
    }
    FTokenText.assign(FText.substr(start, FPos - start));
    if (FTokenText == "$") Error("Invalid hexadecimal number");
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
  int FTokenLine = 1;
  TToken FToken = TToken::toEOF;
  String FTokenText;
  char FChar = 0;
  char FSuffix = 0;
  size_t FLitBegin = 0;
  size_t FLitEnd = 0;
};

/// Walks the runs and codes of a literal's source text (pieces joined with `+`, checked by the
/// tokenizer): ARun(bytes) for each quoted run, joined across `+` so that a UTF-8 sequence split
/// by a line break stays whole; ACode(code) for each `#n`.
template <class TRun, class TCode>
void WalkLiteral(std::string_view AText, TRun&& ARun, TCode&& ACode) {
  // `run` collects the bytes of neighbouring quoted pieces. `inRun` is kept apart from its being
  // empty, so that the literal `''` still produces one call of ARun with no bytes.
  String run;
  bool inRun = false;
  auto flush = [&] {
    if (inRun) ARun(std::string_view(run));
    run.clear();
    inRun = false;
  };
  for (size_t i = 0; i < AText.size();) {
    const char c = AText[i];
    if (c == '\'') {
      inRun = true;
      // There is no bounds check on AText[i] because the tokenizer has already verified that each
      // run has its closing quote. Passing text that did not come from ReadLiteral() would break
      // that.
      for (++i;; ++i) {
        if (AText[i] != '\'') {
          run.push_back(AText[i]);
        } else if (i + 1 < AText.size() && AText[i + 1] == '\'') {
          run.push_back('\'');
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else if (c == '#') {
      // Text gathered so far has to be delivered before the code, or the order of the pieces would
      // be lost: `'ab'#13'c'` gives the run ab, the code 13 and the run c.
      flush();
      uint32_t code = 0;
      if (AText[++i] == '$')
        for (++i; i < AText.size() && HexValue(AText[i]) >= 0; ++i) code = code * 16 + static_cast<uint32_t>(HexValue(AText[i]));
      else
        for (; i < AText.size() && IsDigit(AText[i]); ++i) code = code * 10 + static_cast<uint32_t>(AText[i] - '0');
      ACode(code);
    } else {
      ++i;  // blanks and `+` between pieces
    }
  }
  flush();
}

/// Emits a string literal with the value kind it calls for (see ObjectTextToBinary). The text is
/// walked twice, once to choose the kind and once to convert, so that memory stays within the
/// size of the value however many runs and codes it has.
void WriteLiteral(TBinaryOutput& AOut, std::string_view AText, const TTextParser& AParser) {
  // `wide` is set by a code above 127, `high` by a non-ASCII byte in a quoted run. `wide` decides
  // first: with a single such code the whole literal becomes a wide value, its quoted runs
  // included.
  bool wide = false, high = false;
  // Counts one for each byte and each code, in 64 bits so that the count cannot wrap. It is
  // compared with the limit before any buffer is built for the converted value.
  uint64_t total = 0;
  WalkLiteral(
      AText,
      [&](std::string_view ARun) {
        total += ARun.size();
        for (char c : ARun)
          if (static_cast<uint8_t>(c) >= 0x80) high = true;
      },
      [&](uint32_t ACode) {
        ++total;
        if (ACode > 127) wide = true;
      });
  if (total > limits::kMaxStringLength) AParser.Error("String too long");
  if (wide) {
    // A raw é in a run (bytes C3 A9) becomes the one unit 0x00E9 when the run is well-formed
    // UTF-8. A run that is not gives one unit for each byte.
    std::u16string w;
    WalkLiteral(
        AText,
        [&](std::string_view ARun) {
          if (IsValidUTF8(ARun))
            w += UTF8ToUTF16(ARun);
          else
            for (char c : ARun) w.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
        },
        [&](uint32_t ACode) { AppendUTF16(w, ACode); });
    AOut.WriteWideValue(w);
    return;
  }
  // Every code is ASCII here: the bytes are the text, UTF-8 when they form it.
  String bytes;
  // The count is exact here, since each code adds a single byte, so the string is allocated once.
  bytes.reserve(static_cast<size_t>(total));
  WalkLiteral(
      AText, [&](std::string_view ARun) { bytes += ARun; },
      [&](uint32_t ACode) { bytes.push_back(static_cast<char>(ACode)); });
  if (high && IsValidUTF8(bytes))
    AOut.WriteUTF8Value(bytes);
  else
    AOut.WriteStringValue(bytes);
}

/// Recursive-descent converter from text to binary; AOut receives the binary layout.
class TTextToBinary {
 public:
  TTextToBinary(std::string_view AText, TBinaryOutput& AOut) : FParser(AText), FOut(AOut) {}

  // Writes the signature, then exactly one root object. Anything but blanks after the root's `end`
  // is an error, so a second object in the same text is refused.
  void Convert() {
    FOut.WriteBytes("TPF0");
    ConvertObject();
    if (FParser.Token() != TToken::toEOF) FParser.Expected("End of file");
  }

 private:
  // Guard for one open object, list or collection. The recursion of ConvertObject() and
  // ConvertValue() follows the input, so this limit is what keeps a deeply nested text from
  // exhausting the stack. A new construct that recurses needs a guard too.
  class TDepth {
   public:
    explicit TDepth(TTextToBinary& AOwner) : FOwner(AOwner) {
      if (++FOwner.FDepth > limits::kMaxNestingDepth) FOwner.FParser.Error(detail::NestingMessage());
    }
    ~TDepth() { --FOwner.FDepth; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;

   private:
    TTextToBinary& FOwner;
  };

  // These three words, in any case, start an object. ConvertObject() therefore ends the property
  // list at them, and ConvertValue() refuses them as values.
  bool AtObject() const {
    return FParser.SymbolIs("object") || FParser.SymbolIs("inherited") || FParser.SymbolIs("inline");
  }

  // Entry layout: optional prefix, class name, instance name, properties, a zero byte, child
  // objects, a zero byte. TBinaryToText::ConvertObject() reads the same order, so the two have to
  // change together.
  void ConvertObject() {
    TDepth depth(*this);
    uint8_t flags = 0;
    if (FParser.SymbolIs("inherited"))
      flags |= detail::kFlagInherited;
    else if (FParser.SymbolIs("inline"))
      flags |= detail::kFlagInline;
    else if (!FParser.SymbolIs("object"))
      FParser.Expected("'object'");
    FParser.Next();
    // The first identifier is taken as the class until a `:` shows that it was the instance name.
    // `object TPanel` thus gives the class TPanel and an empty name.
    String name, className = FParser.CheckSymbol();
    if (FParser.IsChar(':')) {
      FParser.Next();
      name = className;
      className = FParser.CheckSymbol();
    }
    int64_t childPos = 0;
    if (FParser.IsChar('[')) {
      FParser.Next();
      if (FParser.Token() != TToken::toInteger) FParser.Expected("Child position");
      childPos = ParseInteger(FParser.Text());
      if (childPos > INT32_MAX) FParser.Error("Child position out of range");
      FParser.Next();
      FParser.CheckChar(']');
      FParser.Next();
      flags |= detail::kFlagChildPos;
    }
    // The prefix is written only when a flag is set. `inherited Panel1: TPanel [2]` has the flags
    // 1 and 2, so it gives the byte 0xF3, then the integer value 2, then the names.
    if (flags) {
      FOut.WriteByte(0xF0 | flags);
      if (flags & detail::kFlagChildPos) FOut.WriteInteger(childPos);
    }
    // The class goes first in the binary layout, the reverse of the text's `name: class`.
    WriteName(className);
    WriteName(name);
    while (FParser.Token() == TToken::toSymbol && !AtObject() && !FParser.SymbolIs("end")) ConvertProperty();
    // Ends the property list. A property name has at least one character, so its length byte is
    // not zero and cannot be mistaken for this mark.
    FOut.WriteByte(0);
    while (AtObject()) ConvertObject();
    FOut.WriteByte(0);
    // An identifier at this point comes after the child objects, where properties are no longer
    // accepted, so only `end` is named as expected. For any other token the wider message fits.
    if (!FParser.SymbolIs("end")) FParser.Expected(FParser.Token() == TToken::toSymbol ? "'end'" : "Property, object or 'end'");
    FParser.Next();
  }

  void WriteName(const String& AName) {
    // Tested here although WriteShortString() has its own limit, because the parser's error names
    // the line of the text.
    if (AName.size() > limits::kMaxIdentLength) FParser.Error("Name longer than 255 characters");
    FOut.WriteShortString(AName);
  }

  // Joins identifiers with dots and drops blanks around them: `Font . Size` becomes Font.Size,
  // stored as one name. The parser is left on the first token that does not continue the name.
  String DottedName() {
    String name = FParser.CheckSymbol();
    while (FParser.IsChar('.')) {
      FParser.Next();
      name += "." + FParser.CheckSymbol();
    }
    return name;
  }

  // Writes the name and then the tagged value. There is no separator between properties in the
  // text: the next one begins where ConvertValue() stops.
  void ConvertProperty() {
    WriteName(DottedName());
    FParser.CheckChar('=');
    FParser.Next();
    ConvertValue();
  }

  // Takes a decimal or `$` literal without a sign and returns its 64 bits: `$FF` gives 255. A
  // literal that needs more than 64 bits is an error. Whether the result fits a signed value is
  // left to the caller.
  uint64_t ParseInteger(const String& AText) {
    uint64_t v = 0;
    const bool hex = !AText.empty() && AText[0] == '$';
    const char* first = AText.data() + (hex ? 1 : 0);
    auto r = std::from_chars(first, AText.data() + AText.size(), v, hex ? 16 : 10);
    if (r.ec != std::errc() || r.ptr != AText.data() + AText.size()) FParser.Error("Integer " + Excerpt(AText) + " out of range");
    return v;
  }

  /// Integers are signed 64-bit values in the smallest tag that holds them. A hexadecimal
  /// literal is the value's 64 bits (two's complement: `$FFFFFFFFFFFFFFFF` is -1); a decimal
  /// one beyond the signed range is refused.
  void ConvertNumber(bool ANegative) {
    if (FParser.Token() == TToken::toInteger) {
      // A reference to the parser's own text, valid until the next token is read. That is why
      // Next() comes last in this method, after ConvertFloat() has used the same text.
      const String& text = FParser.Text();
      const uint64_t v = ParseInteger(text);
      const bool hex = text[0] == '$';
      if (!hex && v > (ANegative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX)))
        FParser.Error(Format("Integer %s%s out of range (signed 64-bit)", {ANegative ? "-" : "", Excerpt(text)}));
      // The negation is done on unsigned values, where wrapping is defined. For
      // -9223372036854775808, v is 2^63 and 0 - v is again 2^63, the bit pattern of the smallest
      // int64_t; negating a signed value would overflow.
      FOut.WriteInteger(static_cast<int64_t>(ANegative ? 0 - v : v));
    } else {
      ConvertFloat(ANegative);
    }
    FParser.Next();
  }

  // The suffix picks the stored kind; a number without one is stored as extended. The text has no
  // sign, which is applied after the conversion by flipping the result, so `-0.0` keeps its sign
  // bit.
  void ConvertFloat(bool ANegative) {
    const String& text = FParser.Text();
    switch (FParser.FloatSuffix()) {
      case 's': {
        float f;
        if (!detail::TextToSingle(text, f)) FParser.Error("Invalid number " + Excerpt(text));
        if (ANegative) f = -f;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        FOut.WriteValueType(vaSingle);
        FOut.WriteU32(bits);
        return;
      }
      case 'd': {
        double d;
        if (!detail::TextToDouble(text, d)) FParser.Error("Invalid number " + Excerpt(text));
        if (ANegative) d = -d;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        FOut.WriteValueType(vaDate);
        FOut.WriteU64(bits);
        return;
      }
      case 'c': {
        FOut.WriteValueType(vaCurrency);
        FOut.WriteU64(static_cast<uint64_t>(ParseCurrency(text, ANegative)));
        return;
      }
      default: {
        detail::TExtended80 e;
        if (!detail::TextToExtended(text, e)) FParser.Error("Invalid number " + Excerpt(text));
        // Byte 9 holds the sign in its top bit above the high exponent bits. 1.5 ends in the bytes
        // FF 3F, and -1.5 in FF BF.
        if (ANegative) e[9] ^= 0x80;
        FOut.WriteValueType(vaExtended);
        FOut.WriteBytes(std::string_view(reinterpret_cast<const char*>(e.data()), e.size()));
      }
    }
  }

  /// `Inf` and `NaN` (case-insensitive, after an optional `-`; `NaN` optionally followed by
  /// `($hex)`, the fraction bits of the NaN) with the suffixes of the float kinds: `Infs`,
  /// `NaNd`. False when AIdent is none of them.
  static int SpecialFloatWord(const String& AIdent) {
    // The order of the table is part of the logic: ConvertSpecialFloat() takes an index of 3 or
    // more as NaN and the index modulo 3 as the suffix (none, s, d).
    static constexpr const char* kWords[] = {"Inf", "Infs", "Infd", "NaN", "NaNs", "NaNd"};
    for (int i = 0; i < 6; ++i)
      if (SameText(AIdent, kWords[i])) return i;
    return -1;
  }

  /// Called after the word was read.
  bool ConvertSpecialFloat(const String& AIdent, bool ANegative) {
    // Returns false before anything is written when the word is not a special float, so the caller
    // can still store it as an identifier.
    const int word = SpecialFloatWord(AIdent);
    if (word < 0) return false;
    const bool nan = word >= 3;
    // Indexes a small character table: NaNd is word 5, and 5 % 3 = 2 selects 'd'. Index 0 is the
    // NUL that stands for no suffix.
    const char suffix = "\0sd"[word % 3];
    // Default: the quiet NaN, the top fraction bit set.
    const int fractionBits = suffix == 's' ? 23 : suffix == 'd' ? 52 : 63;
    uint64_t fraction = nan ? uint64_t{1} << (fractionBits - 1) : 0;
    if (nan && FParser.IsChar('(')) {
      FParser.Next();
      if (FParser.Token() != TToken::toInteger) FParser.Expected("NaN payload");
      fraction = ParseInteger(FParser.Text());
      // A zero fraction would be the bit pattern of an infinity, and bits above the fraction would
      // run into the exponent. For a single the allowed payloads are $1 to $7FFFFF.
      if (fraction == 0 || (fractionBits < 64 && fraction >> fractionBits))
        FParser.Error("NaN payload " + Excerpt(FParser.Text()) + " out of range");
      FParser.Next();
      FParser.CheckChar(')');
      FParser.Next();
    }
    const uint64_t sign = ANegative ? 1 : 0;
    switch (suffix) {
      case 's':
        FOut.WriteValueType(vaSingle);
        // Sign, eight exponent bits all set, then the fraction: `Infs` is 0x7F800000, `-Infs` is
        // 0xFF800000 and the plain `NaNs` is 0x7FC00000.
        FOut.WriteU32(static_cast<uint32_t>(sign << 31 | uint64_t{0xFF} << 23 | fraction));
        break;
      case 'd':
        FOut.WriteValueType(vaDate);
        FOut.WriteU64(sign << 63 | uint64_t{0x7FF} << 52 | fraction);
        break;
      default:
        FOut.WriteValueType(vaExtended);
        // Unlike the other two kinds, an extended value stores its leading integer bit, so bit 63
        // is set explicitly. The mantissa comes first and the 16 bits of sign and exponent after
        // it.
        FOut.WriteU64(uint64_t{1} << 63 | fraction);
        FOut.WriteU16(static_cast<uint16_t>(sign << 15 | 0x7FFF));
    }
    return true;
  }

  /// Currency is a 64-bit integer of ten-thousandths; plain decimals convert exactly.
  int64_t ParseCurrency(const String& AText, bool ANegative) {
    const size_t dot = AText.find('.');
    if (AText.find_first_of("eE") == String::npos) {
      // The value is built from its digits, without floating point. `1.5` gives "1" and "5",
      // padded to "5000", and together 15000 ten-thousandths. Without the padding the 5 would
      // count as a single ten-thousandth.
      String digits = AText.substr(0, dot);
      String frac = dot == String::npos ? String() : AText.substr(dot + 1);
      // Digits past the fourth are dropped, not rounded: 1.23456 gives 12345.
      if (frac.size() > 4) frac.resize(4);  // finer than the type holds
      frac.append(4 - frac.size(), '0');
      const String all = digits + frac;
      uint64_t v = 0;
      auto r2 = std::from_chars(all.data(), all.data() + all.size(), v);
      if (r2.ec != std::errc() || v > static_cast<uint64_t>(INT64_MAX)) FParser.Error("Currency value " + Excerpt(AText) + " out of range");
      return ANegative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    }
    double d;
    // Exponent forms go through a double: 1.5e3 becomes 15000000. The bound lies just below 2^63,
    // about 9.22e18, so the rounded result fits int64_t. Writing the test as a negated `<` makes
    // it refuse a NaN as well.
    if (!detail::TextToDouble(AText, d) || !(std::fabs(d) * 10000.0 < 9.2e18)) FParser.Error("Currency value " + Excerpt(AText) + " out of range");
    const auto v = static_cast<int64_t>(std::llround(d * 10000.0));
    return ANegative ? -v : v;
  }

  // Converts one value and leaves the parser on the token after it; each branch takes care of its
  // own last Next(). AInList is true for the direct items of a `(...)` list and matters only for
  // `Null`.
  void ConvertValue(bool AInList = false) {
    switch (FParser.Token()) {
      case TToken::toInteger:
      case TToken::toFloat: ConvertNumber(false); return;
      case TToken::toString: {
        // The pieces joined with `+` and the blanks between them are one stretch of the text.
        const size_t begin = FParser.LiteralBegin();
        // Both offsets are saved before Next(), which may already read another literal and
        // overwrite them, as in the list `('a' 'b')`. Each piece joined with `+` then moves only
        // the end.
        size_t end = FParser.LiteralEnd();
        FParser.Next();
        while (FParser.IsChar('+')) {
          FParser.Next();
          if (FParser.Token() != TToken::toString) FParser.Expected("String");
          end = FParser.LiteralEnd();
          FParser.Next();
        }
        WriteLiteral(FOut, FParser.Source().substr(begin, end - begin), FParser);
        return;
      }
      case TToken::toSymbol: {
        // Reserved words are never values: `X =` followed by `end` lacks its value.
        if (AtObject() || FParser.SymbolIs("end")) FParser.Expected("Property value");
        // DottedName() has already moved past the word, so no branch below calls Next(). Dotted
        // identifiers such as `Unit1.Value` match none of the reserved words and are stored as
        // vaIdent.
        const String ident = DottedName();
        if (SameText(ident, "False")) {
          FOut.WriteValueType(vaFalse);
        } else if (SameText(ident, "True")) {
          FOut.WriteValueType(vaTrue);
        } else if (SameText(ident, "nil")) {
          FOut.WriteValueType(vaNil);
        } else if (SameText(ident, "Null")) {
          // In a list the tag would end the list.
          if (AInList) FParser.Error("Null cannot be an item of a list");
          FOut.WriteValueType(vaNull);
        } else if (!ConvertSpecialFloat(ident, false)) {
          FOut.WriteValueType(vaIdent);
          WriteName(ident);
        }
        return;
      }
      case TToken::toChar: break;
      case TToken::toEOF: FParser.Expected("Property value");
    }
    switch (FParser.Char()) {
      case '-':
        FParser.Next();
        if (FParser.Token() == TToken::toSymbol && SpecialFloatWord(FParser.Text()) >= 0) {
          // A copy and not a reference, since the Next() that follows replaces the token's text.
          const String word = FParser.Text();
          FParser.Next();
          ConvertSpecialFloat(word, true);
          return;
        }
        if (FParser.Token() != TToken::toInteger && FParser.Token() != TToken::toFloat) FParser.Expected("Number");
        ConvertNumber(true);
        return;
      case '[':
        FParser.Next();
        FOut.WriteValueType(vaSet);
        if (!FParser.IsChar(']')) {
          for (;;) {
            // Each member is a non-empty short string, so the zero byte after the last one reads
            // as an empty name and ends the set. `[]` writes just that byte, and `[a,]` fails
            // because an identifier is required after the comma.
            WriteName(FParser.CheckSymbol());
            if (FParser.IsChar(']')) break;
            FParser.CheckChar(',');
            FParser.Next();
          }
        }
        FOut.WriteByte(0);
        FParser.Next();
        return;
      case '(': {
        // Lives until the closing `)` has been consumed, so items are converted one level deeper
        // and sibling lists do not add up.
        TDepth depth(*this);
        FParser.Next();
        FOut.WriteValueType(vaList);
        while (!FParser.IsChar(')')) ConvertValue(true);
        // Ends the list: a reader looks for a zero where the next item's tag would be.
        FOut.WriteByte(0);
        FParser.Next();
        return;
      }
      case '<': {
        // Counts one level for the whole collection; its items add none of their own.
        TDepth depth(*this);
        FParser.Next();
        FOut.WriteValueType(vaCollection);
        while (!FParser.IsChar('>')) {
          if (!FParser.SymbolIs("item")) FParser.Expected("'item' or '>'");
          FParser.Next();
          if (FParser.IsChar('[')) {
            FParser.Next();
            if (FParser.Token() != TToken::toInteger) FParser.Expected("Item index");
            const uint64_t index = ParseInteger(FParser.Text());
            // Besides bounding the index, this keeps WriteInteger() to the tags vaInt8, vaInt16
            // and vaInt32, the only ones TBinaryToText takes for an item index.
            if (index > INT32_MAX) FParser.Error("Item index out of range");
            FOut.WriteInteger(static_cast<int64_t>(index));
            FParser.Next();
            FParser.CheckChar(']');
            FParser.Next();
          }
          // Each item is an optional index, a vaList tag, its properties and a zero byte. The tag
          // is needed even for an item without properties, as it tells an item from the zero that
          // ends the collection.
          FOut.WriteValueType(vaList);
          while (!FParser.SymbolIs("end")) {
            if (FParser.Token() != TToken::toSymbol) FParser.Expected("Property or 'end'");
            ConvertProperty();
          }
          FOut.WriteByte(0);
          FParser.Next();
        }
        FOut.WriteByte(0);
        FParser.Next();
        return;
      }
      case '{':
        // ReadBinary() has to be called while `{` is still the current token, since it reads
        // digits from the byte right after it. It also moves on to the next token itself.
        FOut.WriteBinaryValue(FParser.ReadBinary());
        return;
      default: FParser.Expected("Property value");
    }
  }

  // Constructed before FOut is touched, so an error in the first token is raised with nothing
  // written yet.
  TTextParser FParser;
  TBinaryOutput& FOut;
  int FDepth = 0;
};

// ==== binary -> text ==========================================================================

/// Writes a string literal in the text syntax, breaking lines that grow past the layout length.
class TLiteralWriter {
 public:
  // ACount is the length of the value in its own units (bytes or UTF-16 units) and decides only
  // the layout of the start. The blank left after `=` is removed so that the line does not end in
  // one.
  TLiteralWriter(String& AOut, const String& AIndent, size_t ACount) : FOut(AOut), FIndent(AIndent) {
    // Long values start on a line of their own, as form files show them.
    if (ACount > limits::kTextLineLength) {
      if (!FOut.empty() && FOut.back() == ' ') FOut.pop_back();
      FOut += "\n" + FIndent;
    }
  }
  // The caller passes one character per call, of one or more bytes. Calls in a row share one pair
  // of quotes, and a quote inside the text is doubled, as the tokenizer expects.
  void Quoted(std::string_view ABytes) {
    Break();
    if (!FInQuote) FOut.push_back('\'');
    FInQuote = true;
    for (char c : ABytes) {
      FOut.push_back(c);
      if (c == '\'') FOut.push_back('\'');
    }
  }
  // The open run is closed first. Digits of the text are themselves quoted, so the character 1
  // followed by the text 3 is written `#1'3'` and cannot be read as `#13`.
  void Code(uint32_t ACode) {
    Break();
    Close();
    FOut.push_back('#');
    FOut += std::to_string(ACode);
  }
  // Has to be called once at the end: it closes the last run, and it writes `''` for a value with
  // no characters, which would otherwise leave nothing after the `=`.
  void Finish() {
    if (FEmpty) FOut += "''";
    Close();
  }

 private:
  void Break() {
    // Counts characters and codes, not bytes of output, so doubled quotes or long codes can make a
    // line longer than the limit. A break falls between two calls, which keeps a multi-byte
    // character in one piece.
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

// Excludes 0x7F, so DEL is written as `#127`. Line ends count as unprintable too, so no literal is
// broken by the text it holds.
bool IsPrintable(uint32_t c) { return c >= 0x20 && c < 0x7F; }

/// `$` and the upper-case hexadecimal digits of AValue, at least AMinDigits of them.
String HexLiteral(uint64_t AValue, int AMinDigits = 1) {
  // Sixteen digits are enough for any 64-bit value. to_chars() writes no terminator and uses lower
  // case, so the string is built from the end pointer and then upper-cased: 171 with at least four
  // digits gives `$00AB`.
  char buf[20];
  const auto r = std::to_chars(buf, buf + sizeof buf, AValue, 16);
  String digits(buf, r.ptr);
  for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (digits.size() < static_cast<size_t>(AMinDigits)) digits.insert(0, static_cast<size_t>(AMinDigits) - digits.size(), '0');
  return "$" + digits;
}

/// Text of an infinity (AFraction 0) or a NaN, as the text reader reads it back to the same
/// bits: `Inf`, `-Inf`, `NaN` (the quiet NaN), `NaN($1)` (another payload), with ASuffix.
String SpecialFloatText(bool ANegative, uint64_t AFraction, int AFractionBits, const char* ASuffix) {
  String s = ANegative ? "-" : "";
  // A zero fraction under an all-ones exponent means infinity, so the payload logic below deals
  // with NaNs only.
  if (AFraction == 0) return s + "Inf" + ASuffix;
  s += String("NaN") + ASuffix;
  // The payload is left out when it is the default that ConvertSpecialFloat() fills in. For a
  // single, 0x400000 prints as `NaNs` and 1 as `NaNs($1)`, with the suffix before the parenthesis
  // as the reader takes it.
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

// Works unit by unit, so a character outside the basic plane comes out as the codes of its two
// surrogates: U+1F600 becomes `#55357#56832`.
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
    // The lead byte gives the length of the character: C3 has the form 110xxxxx, so C3 A9 is taken
    // as two bytes and passed to the writer together. The text is expected to be valid UTF-8,
    // which ConvertValue() checks before the call.
    size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    // Keeps the step inside the text, so that `i` cannot pass its size.
    if (len > AText.size() - i) len = AText.size() - i;
    if (b < 0x80 && !IsPrintable(b))
      w.Code(b);
    else
      w.Quoted(AText.substr(i, len));
    i += len;
  }
  w.Finish();
}

// Recursive printer that mirrors TTextToBinary: each method consumes exactly the bytes of its
// element, end marks included, so the next one starts in the right place. Text is appended to FOut
// as it goes, and after an error FOut holds a partial form.
class TBinaryToText {
 public:
  TBinaryToText(TBinaryInput& AIn, String& AOut) : FIn(AIn), FOut(AOut) {}

  void Convert() {
    // The length is tested first so that an input shorter than four bytes gets the same signature
    // message. The error names offset 0, since the cursor may have moved by then.
    if (FIn.Remaining() < 4 || FIn.ReadBytes(4) != "TPF0") FIn.ErrorAt("signature TPF0 expected", 0);
    ConvertObject(0);
  }

 private:
  static String Indent(int ALevel) { return String(static_cast<size_t>(ALevel) * 2, ' '); }

  // Each call is paired with a --FDepth at the end of the construct. An early return added in
  // between would leave the count too high; an exception ends the whole conversion.
  void Enter() {
    if (++FDepth > limits::kMaxNestingDepth) FIn.Error(detail::NestingMessage());
  }

  void ConvertObject(int ALevel) {
    Enter();
    uint8_t flags = 0;
    int64_t childPos = 0;
    // The byte is only looked at here. Without a prefix it is the length of the class name and has
    // to stay in place for ReadShortString().
    if ((FIn.PeekByte() & 0xF0) == 0xF0) {
      flags = FIn.ReadByte() & 0x0F;
      if (flags & detail::kFlagChildPos) {
        const TValueType t = FIn.ReadValueType();
        if (t != vaInt8 && t != vaInt16 && t != vaInt32) FIn.Error("child position expected");
        childPos = FIn.ReadIntegerOf(t);
      }
    }
    const String className = FIn.ReadShortString();
    const String name = FIn.ReadShortString();
    FOut += Indent(ALevel);
    // One keyword is printed for the entry, and inline wins if both flags are set.
    FOut += (flags & detail::kFlagInline) ? "inline " : (flags & detail::kFlagInherited) ? "inherited " : "object ";
    if (!name.empty()) FOut += name + ": ";
    FOut += className;
    if (flags & detail::kFlagChildPos) FOut += " [" + std::to_string(childPos) + "]";
    FOut += "\n";
    while (FIn.PeekByte() != 0) ConvertProperty(ALevel + 1);
    // Consumes the zero byte the loop stopped at. Left in place, it would be taken for the end of
    // the child objects.
    FIn.ReadByte();
    while (FIn.PeekByte() != 0) ConvertObject(ALevel + 1);
    FIn.ReadByte();
    FOut += Indent(ALevel) + "end\n";
    --FDepth;
  }

  void ConvertProperty(int ALevel) {
    FOut += Indent(ALevel) + FIn.ReadShortString() + " = ";
    ConvertValue(ALevel);
    FOut += "\n";
  }

  // Prints one value without a line end, which ConvertProperty() or the enclosing list adds.
  // ALevel is the indentation of the property or item the value belongs to; continuation lines go
  // one level deeper.
  void ConvertValue(int ALevel) {
    const TValueType t = FIn.ReadValueType();
    switch (t) {
      case vaNull: FOut += "Null"; break;
      case vaList:
        Enter();
        FOut += "(";
        while (FIn.PeekByte() != 0) {
          // Each item gets its own line, and the closing parenthesis follows the last item
          // directly. An empty list prints as `()`.
          FOut += "\n" + Indent(ALevel + 1);
          ConvertValue(ALevel + 1);
        }
        FIn.ReadByte();
        FOut += ")";
        --FDepth;
        break;
      case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        FOut += std::to_string(FIn.ReadIntegerOf(t));
        break;
      case vaQWord: {
        // Read back as the signed value of the same 64 bits, the standard reading.
        const uint64_t v = FIn.ReadU64();
        // Values above the signed range are printed in hexadecimal, since ConvertNumber() refuses
        // such decimals: 2^63 becomes `$8000000000000000`. Smaller ones stay decimal.
        FOut += v > static_cast<uint64_t>(INT64_MAX) ? HexLiteral(v, 16) : std::to_string(v);
        break;
      }
      case vaExtended: {
        detail::TExtended80 e;
        std::memcpy(e.data(), FIn.ReadBytes(10).data(), 10);
        // All 15 exponent bits set mark an infinity or a NaN. Bytes 8 and 9 hold the exponent,
        // with the sign in the top bit of byte 9, which is masked out here.
        if ((e[9] & 0x7F) == 0x7F && e[8] == 0xFF) {
          uint64_t mant = 0;
          // The mantissa is stored with its lowest byte first, so it is assembled from byte 7
          // down. The next line clears the stored integer bit to leave the 63 fraction bits.
          for (int i = 7; i >= 0; --i) mant = (mant << 8) | e[static_cast<size_t>(i)];
          FOut += SpecialFloatText(e[9] & 0x80, mant & ~(uint64_t{1} << 63), 63, "");
        } else {
          FOut += detail::ExtendedToText(e);
        }
        break;
      }
      case vaSingle: {
        // The value is kept as an integer as well, because the sign and payload of a NaN are taken
        // from its bits and not from the float.
        const uint32_t bits = FIn.ReadU32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f))
          FOut += detail::SingleToText(f) + "s";
        else
          FOut += SpecialFloatText(bits >> 31, bits & 0x7FFFFF, 23, "s");
        break;
      }
      case vaDate:
      case vaDouble: {
        const uint64_t bits = FIn.ReadU64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        const char* suffix = t == vaDate ? "d" : "";
        if (std::isfinite(d))
          FOut += detail::DoubleToText(d) + suffix;
        else
          FOut += SpecialFloatText(bits >> 63, bits & ((uint64_t{1} << 52) - 1), 52, suffix);
        break;
      }
      case vaCurrency: {
        const auto v = static_cast<int64_t>(FIn.ReadU64());
        // Magnitude by unsigned negation, which is defined even for the smallest int64_t, where -v
        // would overflow.
        const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        String frac = std::to_string(mag % 10000);
        // Leading zeros restore the place value: 50 ten-thousandths have the fraction "50", padded
        // to "0050". The trailing zeros then go, but one digit stays, giving `0.005c`; 10000 gives
        // `1.0c`.
        frac.insert(0, 4 - frac.size(), '0');
        while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
        FOut += (v < 0 ? "-" : "") + std::to_string(mag / 10000) + "." + frac + "c";
        break;
      }
      case vaString: PrintBytes(FOut, FIn.ReadShortString(), Indent(ALevel + 1)); break;
      case vaLString:
        // ReadCount() checks the stored count against the limit and the bytes that remain before
        // ReadBytes() uses it, so a false count ends in an error that names the offset.
        PrintBytes(FOut, FIn.ReadBytes(FIn.ReadCount(1, limits::kMaxStringLength, "string")), Indent(ALevel + 1));
        break;
      case vaUTF8String: {
        const std::string_view text = FIn.ReadBytes(FIn.ReadCount(1, limits::kMaxStringLength, "string"));
        // The tag alone is not relied on: bytes that are not valid UTF-8 are printed as a byte
        // string, because PrintUTF8() steps by lead bytes.
        if (IsValidUTF8(text))
          PrintUTF8(FOut, text, Indent(ALevel + 1));
        else
          PrintBytes(FOut, text, Indent(ALevel + 1));
        break;
      }
      case vaWString: {
        // The count is in units of two bytes. ReadCount() is told so and compares twice the count
        // with what remains, before the string of that size is allocated.
        const uint32_t n = FIn.ReadCount(2, limits::kMaxStringLength, "wide string");
        std::u16string w(n, u'\0');
        for (auto& c : w) c = static_cast<char16_t>(FIn.ReadU16());
        PrintWide(FOut, w, Indent(ALevel + 1));
        break;
      }
      case vaIdent: FOut += FIn.ReadShortString(); break;
      case vaFalse: FOut += "False"; break;
      case vaTrue: FOut += "True"; break;
      case vaNil: FOut += "nil"; break;
      case vaSet: {
        FOut += "[";
        bool first = true;
        // An empty name is the end mark of the set, and reading it also consumes it, so no extra
        // ReadByte() is needed as in the lists.
        for (String s = FIn.ReadShortString(); !s.empty(); s = FIn.ReadShortString()) {
          if (!first) FOut += ", ";
          FOut += s;
          first = false;
        }
        FOut += "]";
        break;
      }
      case vaCollection:
        Enter();
        FOut += "<";
        while (FIn.PeekByte() != 0) {
          FOut += "\n" + Indent(ALevel + 1) + "item";
          // The first tag is either an optional index or the item's vaList. After an index a
          // second tag is read, and that one has to be vaList: the bytes for index 3 print as
          // `item [3]`.
          TValueType it = FIn.ReadValueType();
          if (it == vaInt8 || it == vaInt16 || it == vaInt32) {
            FOut += " [" + std::to_string(FIn.ReadIntegerOf(it)) + "]";
            it = FIn.ReadValueType();
          }
          if (it != vaList) FIn.Error(Format("collection item expected but %s found", {ValueTypeName(it)}));
          FOut += "\n";
          while (FIn.PeekByte() != 0) ConvertProperty(ALevel + 2);
          // This zero ends the item's properties; the one read after the loop ends the collection.
          FIn.ReadByte();
          FOut += Indent(ALevel + 1) + "end";
        }
        FIn.ReadByte();
        FOut += ">";
        --FDepth;
        break;
      case vaBinary: {
        const std::string_view bytes = FIn.ReadBytes(FIn.ReadCount(1, limits::kMaxBinaryLength, "binary value"));
        static const char hex[] = "0123456789ABCDEF";
        FOut += "{";
        for (size_t i = 0; i < bytes.size(); ++i) {
          // Starts a new line every 32 bytes, which is 64 digits. ReadBinary() skips blanks, so
          // the layout does not affect the value read back.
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

// Reads from the current position to the end and leaves the stream there. The size is checked
// against the limit before the string is allocated, and a position at or past the end gives an
// empty string, which the converters then report as malformed.
std::string ReadRest(TStream* AStream) {
  const int64_t size = AStream->Size() - AStream->Position();
  if (size > limits::kMaxFormFileSize)
    throw EReadError(Format("Form data of %d bytes exceeds the limit of %d bytes", {size, limits::kMaxFormFileSize}));
  std::string data(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) AStream->ReadBuffer(data.data(), size);
  return data;
}

}  // namespace

std::string ObjectTextToBinary(std::string_view AText) {
  TBinaryOutput out;
  // The converter keeps views of AText and a reference to `out`, so both have to live until
  // Convert() returns.
  TTextToBinary(AText, out).Convert();
  return std::move(out.Data());
}

std::string ObjectBinaryToText(std::string_view ABinary) {
  TBinaryInput in(ABinary);
  String out;
  TBinaryToText(in, out).Convert();
  return out;
}

void ObjectTextToBinary(TStream* AInput, TStream* AOutput) {
  // The whole text is converted in memory before the first write, so a syntax error leaves AOutput
  // untouched.
  const std::string binary = ObjectTextToBinary(ReadRest(AInput));
  AOutput->WriteBuffer(binary.data(), static_cast<int64_t>(binary.size()));
}

void ObjectBinaryToText(TStream* AInput, TStream* AOutput) {
  // Saved before ReadRest(), which moves the stream to its end. The final position is this start
  // plus the bytes the converter consumed: a 300-byte form at offset 100 leaves the input at 400,
  // even when more data follows.
  const int64_t start = AInput->Position();
  const std::string data = ReadRest(AInput);
  TBinaryInput in(data);
  String text;
  TBinaryToText(in, text).Convert();
  // Leave the input after the form, as a reader of the stream would.
  AInput->SetPosition(start + static_cast<int64_t>(in.Position()));
  AOutput->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace vcl
