// Text form files to the binary layout: the tokenizer and the recursive-descent converter.
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "platform/classes/FormBinary.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {

namespace {

using detail::TBinaryOutput;

// Numbers leave the tokenizer as toInteger or toFloat without a sign. A `-` is a toChar token of
// its own, as is every other byte that starts none of the longer tokens.
enum class TToken { toEOF, toSymbol, toString, toInteger, toFloat, toChar };

// Only ASCII letters, digits and underscore form identifiers, whatever the locale. A byte of 0x80
// or above outside quotes therefore becomes a toChar token.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for anything that is not a hexadecimal digit, so the scanning loops use the sign of
// the result as their stop test.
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
  // Loads the first token at once, so Token() is valid as soon as the object exists. That also
  // means construction can already throw EParserError, for example when the text opens with an
  // unterminated string.
  explicit TTextParser(std::string_view AText) : FText(AText) {
    if (FText.starts_with(kUTF8ByteOrderMark)) FPos = kUTF8ByteOrderMark.size();
    Next();
  }

  TToken Token() const { return FToken; }
  // A reference to the token buffer, which the following Next() clears. Callers that need the text
  // beyond that point copy it first, as CheckSymbol does.
  const String& Text() const { return FTokenText; }
  // Meaningful only while the token is toChar. Next() does not reset it for other tokens, which is
  // why IsChar tests the token kind as well.
  char Char() const { return FChar; }
  // Lower-case suffix letter of a float token, or 0 when the number was written without one.
  char FloatSuffix() const { return FSuffix; }
  /// Source text of the string literal token (quoted runs and codes, already checked).
  size_t LiteralBegin() const { return FLitBegin; }
  size_t LiteralEnd() const { return FLitEnd; }
  std::string_view Source() const { return FText; }
  int Line() const { return FTokenLine; }

  bool IsChar(char c) const { return FToken == TToken::toChar && FChar == c; }
  bool SymbolIs(const char* AName) const {
    return FToken == TToken::toSymbol && SameText(FTokenText, AName);
  }

  // Reports the line on which the current token starts, since that token is what was found instead
  // of AWhat.
  [[noreturn]] void Expected(const String& AWhat) const {
    throw EParserError(
        Format("%s expected but %s found on line %d", {AWhat, Describe(), FTokenLine}));
  }
  // Reports the line the reading position has reached. That is the useful one inside a token under
  // construction; once a token is complete, it is the line where that token ends.
  [[noreturn]] void Error(const String& AWhat) const {
    throw EParserError(Format("%s on line %d", {AWhat, FLine}));
  }
  // Checks without advancing; the caller calls Next() to step over the character.
  void CheckChar(char c) {
    if (!IsChar(c)) Expected(Format("'%s'", {String(1, c)}));
  }
  // The copy has to be taken before Next(), which clears FTokenText.
  String CheckSymbol() {
    if (FToken != TToken::toSymbol) Expected("Identifier");
    String s = FTokenText;
    Next();
    return s;
  }

  // Reads one token from FPos and leaves FPos just behind it. The first byte alone decides the
  // kind, and FTokenText is filled only for symbols and numbers; string literals are described by
  // FLitBegin and FLitEnd instead.
  void Next() {
    SkipBlanks();
    // Taken after the blanks are skipped, so that it names the line of the token and not the line
    // of the token before it.
    FTokenLine = FLine;
    FTokenText.clear();
    FSuffix = 0;
    // FPos stays at the end, so further calls keep returning toEOF. Loops in the converter can
    // rely on seeing it again.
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
      // No token kind is set here because ReadNumber chooses between toInteger and toFloat itself.
      ReadNumber();
    } else {
      FChar = c;
      ++FPos;
      FToken = TToken::toChar;
    }
  }

  /// After a `{` token: the hexadecimal digits up to `}` as bytes; then the next token.
  String ReadBinary() {
    String bytes;
    // Holds the first digit of a pair, or -1 between pairs. For `4A` it is 4 when the A arrives,
    // giving 4 * 16 + 10 = 74. Blanks are skipped before each digit, so a pair may even be split
    // by a line break.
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
        // Tested before the byte is added, so a value of exactly kMaxBinaryLength bytes is still
        // accepted.
        if (bytes.size() >= limits::kMaxBinaryLength) Error("Binary value too long");
        bytes.push_back(static_cast<char>(high * 16 + v));
        high = -1;
      }
    }
    // A digit still waiting for its partner at the `}` would otherwise be dropped silently.
    if (high >= 0) Error("Invalid binary value (odd number of hexadecimal digits)");
    Next();
    return bytes;
  }

 private:
  void SkipBlanks() {
    // Control characters count as blanks along with the space. The cast matters where char is
    // signed: without it, bytes from 0x80 up would be negative and would be skipped too.
    while (FPos < FText.size() && static_cast<uint8_t>(FText[FPos]) <= ' ') {
      // LF, CR LF and a lone CR each end a line.
      if (FText[FPos] == '\n' ||
          (FText[FPos] == '\r' && (FPos + 1 >= FText.size() || FText[FPos + 1] != '\n')))
        ++FLine;
      ++FPos;
    }
  }

  String Describe() const {
    switch (FToken) {
      case TToken::toEOF:
        return "end of file";
      case TToken::toSymbol:
        return "'" + CutQuotedValue(FTokenText) + "'";
      case TToken::toString:
        return "string";
      case TToken::toInteger:
      case TToken::toFloat:
        return "number " + CutQuotedValue(FTokenText);
      case TToken::toChar:
        // Only visible ASCII is shown as itself. Other bytes are given by number, so 0xE9 reads
        // `character #233` and the message stays printable.
        if (static_cast<uint8_t>(FChar) > ' ' && static_cast<uint8_t>(FChar) < 0x7F)
          return "'" + String(1, FChar) + "'";
        return Format("character #%d", {static_cast<int>(static_cast<uint8_t>(FChar))});
    }
    return String();
  }

  /// Checks a literal and steps over it; the converter reads its text again from the source,
  /// so that no memory grows with the number of runs and codes it holds.
  void ReadLiteral() {
    // The range starts at the opening quote or `#` and ends after the last closing quote or digit,
    // so it can be walked again with the same syntax.
    FLitBegin = FPos;
    while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
      if (FText[FPos] == '\'') {
        ++FPos;
        for (;;) {
          // A literal cannot span lines; a longer string is written as pieces joined with `+`.
          if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
            Error("Unterminated string");
          if (FText[FPos++] != '\'') continue;
          // Two quotes in a row stand for one quote inside the run, so `'it''s'` goes on after the
          // pair. A single quote closes the run.
          if (FPos < FText.size() && FText[FPos] == '\'') {
            ++FPos;
            continue;
          }
          break;
        }
      } else {
        ++FPos;
        uint32_t code = 0;
        size_t digits = 0;
        if (FPos < FText.size() && FText[FPos] == '$') {
          ++FPos;
          // The limit is tested after each digit, so the code never exceeds 0x10FFFF before the
          // next multiplication and cannot overflow 32 bits, however many digits follow.
          for (int v; FPos < FText.size() && (v = HexValue(FText[FPos])) >= 0; ++FPos, ++digits)
            if ((code = code * 16 + static_cast<uint32_t>(v)) > 0x10FFFF)
              Error("Invalid character code");
        } else {
          for (; FPos < FText.size() && IsDigit(FText[FPos]); ++FPos, ++digits)
            if ((code = code * 10 + static_cast<uint32_t>(FText[FPos] - '0')) > 0x10FFFF)
              Error("Invalid character code");
        }
        // Counts digits rather than testing the code, because `#0` is a valid character while a
        // bare `#` is not.
        if (!digits) Error("Invalid character code");
      }
    }
    FLitEnd = FPos;
  }

  void ReadNumber() {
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
        // Looks ahead with a separate index. If no digit follows the `e` and its optional sign,
        // FPos has not moved and the `e` is left for the next token: `1e` reads as the integer 1
        // and the symbol e.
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
        FToken = TToken::toFloat;
        // Setting bit 0x20 turns the letter into lower case, so ConvertFloat compares with one
        // case only. The suffix is kept out of the token text: `12C` gives the text 12 with suffix
        // c, and is a float although it has no point.
        FSuffix = static_cast<char>(FText[FPos] | 0x20);
        FTokenText.assign(FText.substr(start, FPos - start));
        ++FPos;
        return;
      }
    }
    FTokenText.assign(FText.substr(start, FPos - start));
    // Reached when no hexadecimal digit follows the `$`. ParseInteger depends on this check, as it
    // strips the `$` and expects digits.
    if (FTokenText == "$") Error("Invalid hexadecimal number");
  }

  // A view, not a copy: the text must outlive the parser and anything still using Source().
  std::string_view FText;
  size_t FPos = 0;
  // Line of the reading position FPos; FTokenLine is the line where the current token began. The
  // two differ once a token such as `{` is followed by data on later lines.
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
  String run;
  bool inRun = false;
  // Tests inRun and not whether the run is empty, so that an empty literal `''` still produces one
  // call with an empty run.
  auto flush = [&] {
    if (inRun) ARun(std::string_view(run));
    run.clear();
    inRun = false;
  };
  for (size_t i = 0; i < AText.size();) {
    const char c = AText[i];
    if (c == '\'') {
      inRun = true;
      // Reads AText[i] without a bounds check. This holds only because ReadLiteral has already
      // refused literals without a closing quote; do not call this with unchecked text.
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
      // A code ends the run before it, so pieces arrive in source order: `'ab'#13'c'` gives the
      // run ab, the code 13 and the run c.
      flush();
      uint32_t code = 0;
      // The tokenizer guarantees at least one digit after `#` or `#$`, so this index is inside the
      // text, and the code was already limited to 0x10FFFF.
      if (AText[++i] == '$')
        for (++i; i < AText.size() && HexValue(AText[i]) >= 0; ++i)
          code = code * 16 + static_cast<uint32_t>(HexValue(AText[i]));
      else
        for (; i < AText.size() && IsDigit(AText[i]); ++i)
          code = code * 10 + static_cast<uint32_t>(AText[i] - '0');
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
  // wide records a code above 127, which calls for a UTF-16 value; high records a quoted byte
  // above 127, which matters only when wide is false. So `'A'#8364` becomes a wide value, while
  // the same character typed in quotes as UTF-8 stays bytes.
  bool wide = false, high = false;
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
  // total counts quoted bytes plus one for each code. The test comes before the second walk, so an
  // oversized value is refused before it is built.
  if (total > limits::kMaxStringLength) AParser.Error("String too long");
  if (wide) {
    std::u16string w;
    // Each run is judged separately: one that is not valid UTF-8 is taken as Latin-1, where each
    // byte becomes the character of the same number, without affecting the other runs.
    WalkLiteral(
        AText,
        [&](std::string_view ARun) {
          w += IsValidUTF8(ARun) ? UTF8ToUTF16(ARun) : Latin1ToUTF16(ARun);
        },
        [&](uint32_t ACode) { AppendUTF16(w, ACode); });
    AOut.WriteWideValue(w);
    return;
  }
  // Every code is ASCII here: the bytes are the text, UTF-8 when they form it.
  String bytes;
  bytes.reserve(static_cast<size_t>(total));
  WalkLiteral(
      AText, [&](std::string_view ARun) { bytes += ARun; },
      [&](uint32_t ACode) { bytes.push_back(static_cast<char>(ACode)); });
  // Plain ASCII text skips the UTF-8 check and takes the string kind, as do high bytes that do not
  // form valid UTF-8.
  if (high && IsValidUTF8(bytes))
    AOut.WriteUTF8Value(bytes);
  else
    AOut.WriteStringValue(bytes);
}

/// Recursive-descent converter from text to binary; AOut receives the binary layout.
class TTextToBinary {
 public:
  TTextToBinary(std::string_view AText, TBinaryOutput& AOut) : FParser(AText), FOut(AOut) {}
  /// The line where the object, property or value being converted starts.
  int Line() const { return FLine; }

  // Writes the signature and exactly one root object. Anything but blanks after its `end` is an
  // error.
  void Convert() {
    FOut.WriteBytes("TPF0");
    ConvertObject();
    if (FParser.Token() != TToken::toEOF) FParser.Expected("End of file");
  }

 private:
  bool AtObject() const {
    return FParser.SymbolIs("object") || FParser.SymbolIs("inherited") ||
           FParser.SymbolIs("inline");
  }

  // Writes an object as an optional prefix byte with child position, class name, object name,
  // properties, a zero byte, child objects and another zero byte. Children are converted by
  // recursion, so all properties of an object must come before its first child.
  void ConvertObject() {
    FLine = FParser.Line();
    // Objects, lists and collections all pass the same FDepth, so nesting of mixed kinds adds up
    // in one counter.
    detail::TNestingLevel depth(FDepth, FParser);
    uint8_t flags = 0;
    if (FParser.SymbolIs("inherited"))
      flags |= detail::kFlagInherited;
    else if (FParser.SymbolIs("inline"))
      flags |= detail::kFlagInline;
    else if (!FParser.SymbolIs("object"))
      FParser.Expected("'object'");
    FParser.Next();
    // The first identifier is the class unless a `:` follows. `object Button1: TButton` moves
    // Button1 to name and reads TButton as the class; `object TButton` leaves the name empty.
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
    // An `object` without a child position has no flags and gets no prefix byte at all.
    if (flags) {
      FOut.WriteByte(0xF0 | flags);
      if (flags & detail::kFlagChildPos) FOut.WriteInteger(childPos);
    }
    // The binary layout has the class name first, the reverse of the text.
    WriteName(className);
    WriteName(name);
    while (FParser.Token() == TToken::toSymbol && !AtObject() && !FParser.SymbolIs("end"))
      ConvertProperty();
    // Ends the property list. Property names come from CheckSymbol and are never empty, so a zero
    // length byte cannot be mistaken for one.
    FOut.WriteByte(0);
    while (AtObject()) ConvertObject();
    FOut.WriteByte(0);
    if (!FParser.SymbolIs("end"))
      FParser.Expected(FParser.Token() == TToken::toSymbol ? "'end'" : "Property, object or 'end'");
    FParser.Next();
  }

  // The limit applies to the whole name, so a dotted property name or identifier value must fit
  // with its dots included.
  void WriteName(const String& AName) {
    if (AName.size() > limits::kMaxIdentLength) FParser.Error("Name longer than 255 characters");
    FOut.WriteShortString(AName);
  }

  // Blanks around the dots are accepted but not kept, since the name is rebuilt from the tokens.
  // On return the current token is the one after the name.
  String DottedName() {
    String name = FParser.CheckSymbol();
    while (FParser.IsChar('.')) {
      FParser.Next();
      name += "." + FParser.CheckSymbol();
    }
    return name;
  }

  void ConvertProperty() {
    FLine = FParser.Line();
    WriteName(DottedName());
    FParser.CheckChar('=');
    FParser.Next();
    ConvertValue();
  }

  // Reads an unsigned magnitude; a minus sign is a separate token and is dealt with by
  // ConvertNumber. The whole text must be consumed, and a value beyond 64 bits is an error, not a
  // wrapped result.
  uint64_t ParseInteger(const String& AText) {
    uint64_t v = 0;
    const bool hex = !AText.empty() && AText[0] == '$';
    const char* first = AText.data() + (hex ? 1 : 0);
    auto r = std::from_chars(first, AText.data() + AText.size(), v, hex ? 16 : 10);
    if (r.ec != std::errc() || r.ptr != AText.data() + AText.size())
      FParser.Error("Integer " + CutQuotedValue(AText) + " out of range");
    return v;
  }

  /// Integers are signed 64-bit values in the smallest tag that holds them. A hexadecimal
  /// literal is the value's 64 bits (two's complement: `$FFFFFFFFFFFFFFFF` is -1); a decimal
  /// one beyond the signed range is refused.
  void ConvertNumber(bool ANegative) {
    if (FParser.Token() == TToken::toInteger) {
      // Refers to the parser's own buffer, so the token must not be advanced until the value is
      // written. Next() is therefore called at the end, for integers and floats alike.
      const String& text = FParser.Text();
      const uint64_t v = ParseInteger(text);
      const bool hex = text[0] == '$';
      if (!hex && v > (ANegative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX)))
        FParser.Error(Format("Integer %s%s out of range (signed 64-bit)",
                             {ANegative ? "-" : "", CutQuotedValue(text)}));
      // Negation is done in unsigned arithmetic, where it cannot overflow. For
      // -9223372036854775808, v is 2^63, 0 - v is again 2^63, and the cast yields INT64_MIN.
      FOut.WriteInteger(static_cast<int64_t>(ANegative ? 0 - v : v));
    } else {
      ConvertFloat(ANegative);
    }
    FParser.Next();
  }

  // The suffix selects the stored kind, extended when there is none. The sign is applied after the
  // conversion because the token text never contains it; this also keeps the sign of `-0.0`.
  void ConvertFloat(bool ANegative) {
    const String& text = FParser.Text();
    switch (FParser.FloatSuffix()) {
      case 's': {
        float f;
        if (!detail::TextToSingle(text, f)) FParser.Error("Invalid number " + CutQuotedValue(text));
        if (ANegative) f = -f;
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        FOut.WriteValueType(vaSingle);
        FOut.WriteU32(bits);
        return;
      }
      case 'd': {
        double d;
        if (!detail::TextToDouble(text, d)) FParser.Error("Invalid number " + CutQuotedValue(text));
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
        if (!detail::TextToExtended(text, e))
          FParser.Error("Invalid number " + CutQuotedValue(text));
        // The sign is the top bit of the last of the ten bytes, as the value is stored with its
        // lowest byte first.
        if (ANegative) e[9] ^= 0x80;
        FOut.WriteExtended(e);
      }
    }
  }

  /// Index of AIdent among the words of the infinities and NaNs, or -1.
  static int SpecialFloatWord(const String& AIdent) {
    static constexpr const char* kWords[] = {"Inf", "Infs", "Infd", "NaN", "NaNs", "NaNd"};
    for (int i = 0; i < 6; ++i)
      if (SameText(AIdent, kWords[i])) return i;
    return -1;
  }

  /// `Inf` and `NaN` (case-insensitive, after an optional `-`; `NaN` optionally followed by
  /// `($hex)`, the fraction bits of the NaN) with the suffixes of the float kinds: `Infs`,
  /// `NaNd`. Called once the word was read; false when AIdent is none of them.
  bool ConvertSpecialFloat(const String& AIdent, bool ANegative) {
    const int word = SpecialFloatWord(AIdent);
    if (word < 0) return false;
    const bool nan = word >= 3;
    // The order of kWords encodes both facts: `NaNd` has index 5, which is at least 3 and so a
    // NaN, and 5 % 3 = 2 picks d. `Inf`, at index 0, picks the zero character, meaning extended.
    const char suffix = "\0sd"[word % 3];
    // Default: the quiet NaN, the top fraction bit set.
    const int fractionBits = suffix == 's' ? 23 : suffix == 'd' ? 52 : 63;
    uint64_t fraction = nan ? uint64_t{1} << (fractionBits - 1) : 0;
    if (nan && FParser.IsChar('(')) {
      FParser.Next();
      if (FParser.Token() != TToken::toInteger) FParser.Expected("NaN payload");
      fraction = ParseInteger(FParser.Text());
      // A zero fraction would encode an infinity instead of a NaN, and bits beyond the fraction
      // field would spill into the exponent. For `NaNs` the payload must therefore be 1 to
      // $7FFFFF.
      if (fraction == 0 || fraction >> fractionBits)
        FParser.Error("NaN payload " + CutQuotedValue(FParser.Text()) + " out of range");
      FParser.Next();
      FParser.CheckChar(')');
      FParser.Next();
    }
    const uint64_t sign = ANegative ? 1 : 0;
    switch (suffix) {
      case 's':
        FOut.WriteValueType(vaSingle);
        // Sign, exponent with all bits set, fraction. `NaNs` gives $7F800000 + $400000 =
        // $7FC00000, and `-Infs` gives $FF800000.
        FOut.WriteU32(static_cast<uint32_t>(sign << 31 | uint64_t{0xFF} << 23 | fraction));
        break;
      case 'd':
        FOut.WriteValueType(vaDate);
        FOut.WriteU64(sign << 63 | uint64_t{0x7FF} << 52 | fraction);
        break;
      default:
        FOut.WriteValueType(vaExtended);
        // Unlike the shorter formats, extended stores the leading integer bit explicitly, here bit
        // 63. The significand is written first, then the word with sign and exponent: `Inf` is
        // $8000000000000000 followed by $7FFF.
        FOut.WriteU64(uint64_t{1} << 63 | fraction);
        FOut.WriteU16(static_cast<uint16_t>(sign << 15 | 0x7FFF));
    }
    return true;
  }

  /// Currency is a 64-bit integer of ten-thousandths; plain decimals convert exactly.
  int64_t ParseCurrency(const String& AText, bool ANegative) {
    const size_t dot = AText.find('.');
    if (AText.find_first_of("eE") == String::npos) {
      String digits = AText.substr(0, dot);
      String frac = dot == String::npos ? String() : AText.substr(dot + 1);
      if (frac.size() > 4) frac.resize(4);  // finer than the type holds
      // Padding to four decimals makes the joined digits the scaled integer, with no floating
      // point involved: `12.5` becomes 12 and 5000, hence 125000. Digits past the fourth are cut
      // off, not rounded, so `1.23456` becomes 12345.
      frac.append(4 - frac.size(), '0');
      const String all = digits + frac;
      uint64_t v = 0;
      auto r2 = std::from_chars(all.data(), all.data() + all.size(), v);
      if (r2.ec != std::errc() ||
          v > (ANegative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX)))
        FParser.Error("Currency value " + CutQuotedValue(AText) + " out of range");
      return static_cast<int64_t>(ANegative ? 0 - v : v);
    }
    double d;
    // Only text with an exponent goes through a double: `1.5e2` gives 150 and then 1500000. The
    // bound lies just below 2^63, so llround stays in range, and the negated comparison also
    // refuses a NaN.
    if (!detail::TextToDouble(AText, d) || !(std::fabs(d) * 10000.0 < 9.2e18))
      FParser.Error("Currency value " + CutQuotedValue(AText) + " out of range");
    const auto v = static_cast<int64_t>(std::llround(d * 10000.0));
    return ANegative ? -v : v;
  }

  // Writes one value and leaves the parser on the token after it. AInList is true for items of a
  // `( )` list, where a Null value is refused.
  void ConvertValue(bool AInList = false) {
    FLine = FParser.Line();
    switch (FParser.Token()) {
      case TToken::toInteger:
      case TToken::toFloat:
        ConvertNumber(false);
        return;
      case TToken::toString: {
        // The pieces joined with `+` and the blanks between them are one stretch of the text.
        const size_t begin = FParser.LiteralBegin();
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
        // Reads past the identifier before comparing it, which is the state ConvertSpecialFloat
        // expects: a `(` after NaN must already be the current token.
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
      case TToken::toChar:
        break;
      case TToken::toEOF:
        FParser.Expected("Property value");
    }
    switch (FParser.Char()) {
      case '-':
        FParser.Next();
        if (FParser.Token() == TToken::toSymbol && SpecialFloatWord(FParser.Text()) >= 0) {
          // Copied because Next() clears the token text, while ConvertSpecialFloat needs the word
          // after the parser has moved beyond it.
          const String word = FParser.Text();
          FParser.Next();
          ConvertSpecialFloat(word, true);
          return;
        }
        if (FParser.Token() != TToken::toInteger && FParser.Token() != TToken::toFloat)
          FParser.Expected("Number");
        ConvertNumber(true);
        return;
      case '[':
        FParser.Next();
        // A set is a series of names ended by an empty one, the zero byte written below. `[]`
        // writes just the tag and that byte, and a trailing comma is an error because CheckSymbol
        // demands another name.
        FOut.WriteValueType(vaSet);
        if (!FParser.IsChar(']')) {
          for (;;) {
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
        detail::TNestingLevel depth(FDepth, FParser);
        FParser.Next();
        // Items follow one another without separators until `)`. If the text ends first,
        // ConvertValue meets toEOF and throws, so the loop cannot run on.
        FOut.WriteValueType(vaList);
        while (!FParser.IsChar(')')) ConvertValue(true);
        FOut.WriteByte(0);
        FParser.Next();
        return;
      }
      case '<': {
        detail::TNestingLevel depth(FDepth, FParser);
        FParser.Next();
        FOut.WriteValueType(vaCollection);
        while (!FParser.IsChar('>')) {
          if (!FParser.SymbolIs("item")) FParser.Expected("'item' or '>'");
          FParser.Next();
          if (FParser.IsChar('[')) {
            FParser.Next();
            if (FParser.Token() != TToken::toInteger) FParser.Expected("Item index");
            const uint64_t index = ParseInteger(FParser.Text());
            if (index > INT32_MAX) FParser.Error("Item index out of range");
            // The optional index is written ahead of the item's vaList tag, and only when the text
            // gives one. Each item ends with its own zero byte, and one more after the loop ends
            // the collection.
            FOut.WriteInteger(static_cast<int64_t>(index));
            FParser.Next();
            FParser.CheckChar(']');
            FParser.Next();
          }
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
        // Must be called while `{` is the current token, since ReadBinary continues from the byte
        // after it. It also loads the token after `}`, so no Next() follows here.
        FOut.WriteBinaryValue(FParser.ReadBinary());
        return;
      default:
        FParser.Expected("Property value");
    }
  }

  TTextParser FParser;
  TBinaryOutput& FOut;
  int FDepth = 0;
  // Updated on entering each object, property and value, and read by ObjectTextToBinary when
  // memory runs out.
  int FLine = 1;
};

}  // namespace

std::string ObjectTextToBinary(std::string_view AText) {
  TBinaryOutput out;
  std::optional<TTextToBinary> converter;
  try {
    converter.emplace(AText, out);
    converter->Convert();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(Format("Out of memory converting a text form on line %d",
                              {converter ? converter->Line() : 1}));
  }
  return std::move(out.Data());
}

// The conversion finishes before anything is written, so a syntax error leaves AOutput untouched,
// although AInput has already been read.
void ObjectTextToBinary(TStream* AInput, TStream* AOutput) {
  const std::string binary = ObjectTextToBinary(detail::ReadFormRest(AInput));
  detail::WriteFormData(AOutput, binary);
}

}  // namespace vcl
