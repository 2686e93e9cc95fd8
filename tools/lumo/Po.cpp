// GNU gettext catalogues as dictionaries of one code page: msgid the key, msgctxt the sequence
// qualifier, msgstr the translation; the file's charset converted to and from Windows-1252.
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/classes/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/Formats.h"
#include "tools/lumo/Records.h"
#include "tools/lumo/Text.h"

namespace lumo::tool {

namespace {

// How Convert treats the raw bytes of the file: Utf8 is transcoded, Ansi passes unchanged, Latin1
// and Ascii pass only after a check for bytes whose meaning would change or that the charset does
// not have.
enum class TCharset { Utf8, Ansi, Latin1, Ascii };

// Works byte for byte, so the length and every offset stay the same. ReadHeader depends on this
// when it cuts the original header at an offset found in the lowered one.
std::string Lower(std::string AText) {
  for (char& c : AText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return AText;
}

/// One entry being read, with the line of each keyword for messages.
struct TPoEntry {
  // A keyword is present as soon as its line has been read, even when its string is empty, so
  // contains() tells a missing msgctxt from an empty one. The bytes stay unconverted until Take,
  // when the charset is known from the header.
  std::map<std::string, std::string> FStrings;  // keyword -> raw (undecoded charset) text
  std::map<std::string, int> FLines;
  bool FFuzzy = false;
  int FLine = 0;
  bool Empty() const { return FStrings.empty(); }
};

class TPoParser {
 public:
  // FText is only a view: the caller's text must outlive the parser, as the local string in OpenPo
  // does.
  TPoParser(std::string APath, std::string_view AText) : FPath(std::move(APath)), FText(AText) {}

  // Reads line by line, collecting one entry at a time and handing it to Take when a blank line, a
  // comment, a new msgctxt or msgid after a msgstr, or the end of the text closes it. Every syntax
  // error throws, so a result is a complete catalogue and not a part of one.
  std::vector<TDictRecord> Parse(const std::string& ACodePage) {
    std::vector<TDictRecord> records;
    TPoEntry entry;
    // The string that continuation lines are appended to, inside entry.FStrings. Map elements stay
    // in place when other keywords are added, but finish() replaces the entry and so must reset
    // this pointer too.
    std::string* current = nullptr;
    bool fuzzyNext = false;
    // Safe to call with nothing collected: blank lines in a row and comments at the top of the
    // file reach it with an empty entry, which is not passed on.
    auto finish = [&] {
      if (!entry.Empty()) Take(entry, ACodePage, records);
      entry = TPoEntry();
      current = nullptr;
    };
    size_t pos = 0;
    while (pos < FText.size()) {
      ++FLineNo;
      size_t end = FText.find('\n', pos);
      if (end == std::string_view::npos) end = FText.size();
      std::string_view line = FText.substr(pos, end - pos);
      pos = end + 1;
      // Files with CR LF line ends leave the CR on the line; kept, it would stand after the
      // closing quote and make Unquote refuse the string.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos) {
        finish();
        continue;
      }
      line.remove_prefix(first);
      if (line[0] == '#') {
        if (line.starts_with("#~")) continue;  // obsolete entries are not translations
        // A comment after an entry's strings belongs to the next entry, so the open one is closed
        // first. Its own fuzzy flag was already copied when its first keyword was read.
        if (!entry.Empty()) finish();
        if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos)
          fuzzyNext = true;
        continue;
      }
      // A continuation line. msgid "" followed by "Open " and "file" gives "Open file": the pieces
      // are joined without a separator.
      if (line[0] == '"') {
        if (!current) Fail("a string without a keyword before it");
        *current += Unquote(line);
        continue;
      }
      const size_t space = line.find_first_of(" \t");
      if (space == std::string_view::npos) Fail("a keyword without its string");
      std::string keyword(line.substr(0, space));
      // A new entry begins (without a blank line) when the current one is complete.
      if ((keyword == "msgctxt" || keyword == "msgid") && entry.FStrings.contains("msgstr"))
        finish();
      if (keyword == "msgid_plural")
        Fail(
            "plural forms (msgid_plural) cannot be stored in a dictionary, which holds one "
            "translation per text; give each form an entry of its own");
      if (keyword != "msgctxt" && keyword != "msgid" && keyword != "msgstr") {
        if (keyword.starts_with("msgstr["))
          Fail("plural forms (msgstr[n]) cannot be stored in a dictionary");
        Fail("unknown keyword \"" + keyword + "\"");
      }
      if (entry.FStrings.contains(keyword)) Fail("a second " + keyword + " in one entry");
      // The first keyword of an entry takes over the pending fuzzy flag and clears it, so the flag
      // does not spread to the entries after this one. The line is kept for errors about the entry
      // as a whole.
      if (entry.Empty()) {
        entry.FLine = FLineNo;
        entry.FFuzzy = fuzzyNext;
        fuzzyNext = false;
      }
      std::string_view rest = line.substr(space);
      rest.remove_prefix(rest.find_first_not_of(" \t") == std::string_view::npos
                             ? rest.size()
                             : rest.find_first_not_of(" \t"));
      current = &entry.FStrings[keyword];
      entry.FLines[keyword] = FLineNo;
      *current = Unquote(rest);
    }
    // The last entry needs no blank line after it.
    finish();
    return records;
  }

 private:
  [[noreturn]] void Fail(const std::string& AWhat) const { FailAt(FLineNo, AWhat); }
  [[noreturn]] void FailAt(int ALine, const std::string& AWhat) const {
    throw TToolError(FPath + ":" + std::to_string(ALine) + ": " + AWhat);
  }

  /// The text of one quoted string with its C escapes decoded (bytes in the file's charset).
  std::string Unquote(std::string_view AText) const {
    while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t')) AText.remove_suffix(1);
    if (AText.size() < 2 || AText.front() != '"' || AText.back() != '"')
      Fail("a string must stand in double quotes");
    AText = AText.substr(1, AText.size() - 2);
    std::string out;
    for (size_t i = 0; i < AText.size(); ++i) {
      const char c = AText[i];
      if (c == '"') Fail("a double quote inside a string must be written \\\"");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // The increment moves on to the character after the backslash; a string such as "abc\" has
      // none, and reading on would go past the end.
      if (++i == AText.size()) Fail("a string ends with a lone backslash");
      const char e = AText[i];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 'a':
          out.push_back('\a');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'v':
          out.push_back('\v');
          break;
        case '\\':
        case '"':
        case '\'':
        case '?':
          out.push_back(e);
          break;
        // Takes at most two digits, so the value fits in one byte: \x41B is the byte 0x41 followed
        // by the letter B.
        case 'x': {
          int value = 0, digits = 0;
          while (i + 1 < AText.size() && std::isxdigit(static_cast<unsigned char>(AText[i + 1])) &&
                 digits < 2) {
            const char h = AText[++i];
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                      ? h - '0'
                                      : (std::tolower(h) - 'a' + 10));
            ++digits;
          }
          if (digits == 0) Fail("\\x without hexadecimal digits");
          out.push_back(static_cast<char>(value));
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            // The first digit is already in value, so up to two more follow: \101 gives 1, 8, 65,
            // the letter A. Three digits can reach 511, hence the mask to one byte.
            int value = e - '0', digits = 1;
            while (i + 1 < AText.size() && AText[i + 1] >= '0' && AText[i + 1] <= '7' &&
                   digits < 3) {
              value = value * 8 + (AText[++i] - '0');
              ++digits;
            }
            out.push_back(static_cast<char>(value & 0xFF));
            break;
          }
          Fail(std::string("unknown escape \\") + e);
      }
    }
    return out;
  }

  /// A text of the file's charset as Windows-1252.
  std::string Convert(const std::string& AText, int ALine, const char* AKeyword) const {
    // Throws through FailAt, so the code after a call to it is not reached and no partly converted
    // text is returned.
    auto refuse = [&](uint32_t ACode) {
      FailAt(ALine, std::string(AKeyword) + " holds " + DescribeCode(ACode) +
                        ", which Windows-1252 (the kit's character set) cannot hold");
    };
    switch (FCharset) {
      case TCharset::Utf8: {
        std::string out;
        TCharsetFault fault;
        if (!Utf8ToAnsi(AText, out, fault)) refuse(fault.FCode);
        return out;
      }
      case TCharset::Ansi:
        return AText;
      // The two charsets agree except from 0x80 to 0x9F, where ISO-8859-1 has control codes and
      // Windows-1252 mostly printable characters: 0x80 would turn into the euro sign. Outside that
      // range the bytes can be kept as they are.
      case TCharset::Latin1:
        for (unsigned char c : AText)
          if (c >= 0x80 && c <= 0x9F) refuse(c);
        return AText;
      case TCharset::Ascii:
        for (unsigned char c : AText)
          if (c >= 0x80)
            FailAt(
                ALine,
                std::string(AKeyword) +
                    " holds a byte above 127 in a file declared ASCII; declare its real charset");
        return AText;
    }
    return AText;
  }

  // Sets FCharset for the entries taken after this one. Entries before the header have already
  // been converted with the charset valid until then, UTF-8 at first. A header without a charset
  // leaves the setting alone.
  void ReadHeader(const TPoEntry& AEntry) {
    const std::string header = AEntry.FStrings.at("msgstr");
    const size_t at = Lower(header).find("charset=");
    if (at == std::string::npos) return;
    // The name begins 8 characters after the start of "charset=" and ends at a blank, semicolon or
    // newline. In "text/plain; charset=UTF-8\n" this cuts out "UTF-8"; without an end mark the
    // rest of the header is the name.
    size_t end = header.find_first_of(" ;\n", at + 8);
    const std::string spelled =
        header.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
    const std::string name = Lower(spelled);
    // A template that nobody filled in says charset=CHARSET, which is read as UTF-8 instead of
    // being refused.
    if (name == "utf-8" || name == "utf8" || name == "charset")
      FCharset = TCharset::Utf8;
    else if (name == "cp1252" || name == "windows-1252")
      FCharset = TCharset::Ansi;
    else if (name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1")
      FCharset = TCharset::Latin1;
    else if (name == "ascii" || name == "us-ascii")
      FCharset = TCharset::Ascii;
    else
      FailAt(AEntry.FLines.at("msgstr"),
             "charset \"" + spelled +
                 "\" is not supported; save the catalogue as UTF-8, Windows-1252 or ISO-8859-1");
  }

  // Turns a finished entry into a record, or into the charset when it is the header. The checks
  // for msgid and msgstr come first because at() is used on both below. Line numbers are those of
  // the keywords, so a conversion error points to the text at fault.
  void Take(const TPoEntry& AEntry, const std::string& ACodePage,
            std::vector<TDictRecord>& ARecords) {
    if (!AEntry.FStrings.contains("msgid")) FailAt(AEntry.FLine, "an entry without msgid");
    if (!AEntry.FStrings.contains("msgstr")) FailAt(AEntry.FLine, "an entry without msgstr");
    const std::string& id = AEntry.FStrings.at("msgid");
    // An empty msgid marks the header only when there is no msgctxt; with one it is an ordinary
    // entry. The header is handled before the fuzzy test, so a header marked fuzzy still sets the
    // charset.
    if (id.empty() && !AEntry.FStrings.contains("msgctxt")) {
      ReadHeader(AEntry);
      return;
    }
    // Untranslated and fuzzy entries are not translations: gettext falls back to the msgid
    // for them, which is what a dictionary without the record does.
    const std::string& str = AEntry.FStrings.at("msgstr");
    if (str.empty() || AEntry.FFuzzy) return;
    TDictRecord r;
    r.FKey = Convert(id, AEntry.FLines.at("msgid"), "msgid");
    r.FCodePage = ACodePage;
    if (AEntry.FStrings.contains("msgctxt"))
      r.FSeqNo = Convert(AEntry.FStrings.at("msgctxt"), AEntry.FLines.at("msgctxt"), "msgctxt");
    r.FValue = Convert(str, AEntry.FLines.at("msgstr"), "msgstr");
    // Numbers count the records kept, from 1, without the header and the skipped entries.
    r.FRecordNo = static_cast<int>(ARecords.size()) + 1;
    ARecords.push_back(std::move(r));
  }

  std::string FPath;
  std::string_view FText;
  int FLineNo = 0;
  TCharset FCharset = TCharset::Utf8;
};

// Converts before escaping, so the escapes are added to the UTF-8 text that SavePo declares in its
// header. Control characters are requested as octal escapes, a form that Unquote decodes.
std::string Quote(const std::string& AAnsi) {
  return "\"" + EscapeQuoted(AnsiToUtf8(AAnsi), TControlEscape::Octal) + "\"";
}

}  // namespace

vcl::IntfPtr<IDataRead> OpenPo(const TDictLocation& ALocation, const TFormatOptions& AOptions) {
  if (AOptions.FCodePage.empty())
    throw TUsageError(ALocation.Display() +
                      ": a gettext catalogue holds one language; name its code page with "
                      "--codepage (a language code such as 1031)");
  // Must stay alive until Parse returns, since the parser only looks into it; the records hold
  // strings of their own.
  const std::string text = ReadFileBytes(ALocation.FPath);
  TPoParser parser(ALocation.FPath, text);
  return RecordsSource(parser.Parse(AOptions.FCodePage));
}

// Writes one language. Without a code page in the options it is taken from the records, provided
// they all share one. The whole text is built in memory, so an error in any record leaves the
// stream unwritten.
void SavePo(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream, const TFormatOptions& AOptions,
            const TProgressProc& AProgress) {
  const TColumnMap map = MapColumns(ASource.Get());
  if (map.FKey < 0 || map.FValue < 0)
    throw TToolError("the source has no \"DDKey\" or no \"DisplayValue\" column");
  const std::vector<TDictRecord> records = ReadRecords(ASource.Get(), map);
  std::string codePage = AOptions.FCodePage;
  if (codePage.empty()) {
    // Used for its sorted, distinct keys: the error message lists each code page once.
    std::map<std::string, int> pages;
    for (const TDictRecord& r : records) ++pages[r.FCodePage];
    if (pages.size() > 1) {
      std::string list;
      for (const auto& [page, n] : pages) list += (list.empty() ? "" : ", ") + page;
      throw TUsageError(
          "a gettext catalogue holds one language and the dictionary has code pages " + list +
          "; choose one with --codepage");
    }
    // A dictionary without records has no code page to offer; the result is then the header alone,
    // with an empty X-Lumo-CodePage.
    if (!pages.empty()) codePage = pages.begin()->first;
  }
  std::string out =
      "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\"Content-Transfer-Encoding: 8bit\\n\"\n\"X-Lumo-CodePage: " +
      codePage + "\\n\"\n";
  size_t n = 0;
  for (const TDictRecord& r : records) {
    ++n;
    // The callback may clear this to leave the record out. It is called for every record, those of
    // other code pages included, so the fraction runs evenly up to 1.
    bool accept = true;
    if (AProgress) {
      const vcl::String values[4] = {r.FKey, r.FCodePage, r.FSeqNo, r.FValue};
      AProgress(static_cast<double>(n) / static_cast<double>(records.size()), values, accept);
    }
    if (!accept || r.FCodePage != codePage) continue;
    // With a sequence qualifier an empty key is allowed, because the msgctxt line keeps the entry
    // from being read as the header.
    if (r.FKey.empty() && r.FSeqNo.empty())
      throw TToolError("record " + std::to_string(r.FRecordNo) +
                       " has an empty key, which a gettext catalogue reserves for its header");
    out += "\n";
    if (!r.FSeqNo.empty()) out += "msgctxt " + Quote(r.FSeqNo) + "\n";
    out += "msgid " + Quote(r.FKey) + "\nmsgstr " + Quote(r.FValue) + "\n";
  }
  AStream->WriteString(out);
}

}  // namespace lumo::tool
