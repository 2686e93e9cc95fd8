// lumo check: everything that would make a dictionary fail or misbehave at run time, each with
// its place, its cause and its fix. Text files are examined byte by byte first (the readers
// accept anything and only yield odd values), then every format is read as a dictionary
// build reads it.
#include <cstdio>
#include <map>
#include <set>

#include "platform/classes/FormBinary.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "reader/LumoCompiledDD.h"
#include "tools/lumo/Commands.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/Formats.h"
#include "tools/lumo/Records.h"
#include "tools/lumo/Text.h"

namespace lumo::tool {

namespace {

// A problem carries a line, a place or neither. Add fills the line and AddAt the place; RunCheck
// prints the line if it is above 0, else the place, else just the file name.
struct TProblem {
  int FLine = 0;  // 0: no line (a record number or the whole file)
  std::string FPlace;
  std::string FWhat;
  std::string FFix;
};

class TChecker {
 public:
  explicit TChecker(std::string APath) : FPath(std::move(APath)) {}
  // Printed in the order of adding, so findings about the bytes of a text file come before those
  // about its records.
  std::vector<TProblem> FProblems;

  void Add(int ALine, std::string AWhat, std::string AFix) {
    FProblems.push_back({ALine, "", std::move(AWhat), std::move(AFix)});
  }
  void AddAt(std::string APlace, std::string AWhat, std::string AFix) {
    FProblems.push_back({0, std::move(APlace), std::move(AWhat), std::move(AFix)});
  }

  /// Byte-level examination of a text dictionary; ACsv selects the CSV syntax, otherwise the
  /// form-file string syntax. Returns the line of each record when the line structure is
  /// sound (records can then be named by line), otherwise an empty list.
  std::vector<int> Text(const std::string& ABytes, bool ACsv);

 private:
  // AField counts from 0 and is shown from 1. ARaw is the field as it stands in the file, with its
  // quotes and escapes still in place.
  void Field(int ALine, size_t AField, std::string_view ARaw, bool ACsv, bool AHeader);
  std::string FPath;
};

std::string Show(std::string_view AText) { return "\"" + Visible(AText) + "\""; }

void TChecker::Field(int ALine, size_t AField, std::string_view ARaw, bool ACsv, bool AHeader) {
  const std::string where = (AHeader ? "column name " : "field ") + std::to_string(AField + 1);
  // Nothing between two separators is a null field. It has no characters to examine, and the test
  // must come first because front and back below need at least one; a null translation is reported
  // by CheckRecords.
  if (ARaw.empty()) return;
  if (ARaw.front() == ' ' || ARaw.back() == ' ' || ARaw.front() == '\t' || ARaw.back() == '\t') {
    if (AHeader)
      Add(ALine,
          where + " " + Show(ARaw) +
              " has spaces around it: they are part of the name, so the column is not found",
          "remove the spaces around the column name");
    else
      Add(ALine,
          where + " " + Show(ARaw) +
              " has spaces outside its quotes: they become part of the value",
          "remove the spaces between the separators and the quotes");
  }
  if (ACsv) {
    // Only-quote fields (the empty string and values made of quotes) decode as the writer meant.
    if (ARaw.find_first_not_of('"') == std::string_view::npos) return;
    // The first and last quote delimit the value; any other quote lies inside the text and has to
    // be doubled.
    const size_t first = ARaw.find('"'), last = ARaw.rfind('"');
    for (size_t i = 0; i < ARaw.size(); ++i) {
      const char c = ARaw[i];
      if (c == '"' && i != first && i != last) {
        // In "a""b" the quotes at 2 and 3 form a pair and are skipped together. In "a"b"c" those
        // at 2 and 4 stand alone and each is reported. The comparison with last keeps the closing
        // quote from being taken as the second half of a pair.
        if (i + 1 < ARaw.size() && ARaw[i + 1] == '"' && i + 1 != last) {
          ++i;
          continue;
        }
        Add(ALine, where + ": a single quote character inside the text is dropped when read",
            "write a quote inside a quoted text twice (\"\")");
      } else if (c == '%') {
        // The zero character stands in when nothing follows the percent sign, a case the next test
        // deals with first.
        const char next = i + 1 < ARaw.size() ? ARaw[i + 1] : '\0';
        if (i + 1 == ARaw.size()) {
          Add(ALine, where + ": a % at the very end is dropped when read",
              "write a percent sign as %%");
        } else if (next == '"' && i + 1 == last) {
          Add(ALine,
              where +
                  ": a % before the closing quote is not an escape, so the quote stays in the "
                  "value (\"100%\" reads as 100%\")",
              "write a percent sign as %%");
          ++i;
        } else if (next != '%' && next != '0' && next != 'c' && next != 'n') {
          Add(ALine,
              where + ": %" + std::string(1, next) + " is not an escape; it is kept as it stands",
              "write a percent sign as %% (the escapes are %%, %0, %c and %n)");
          ++i;
        } else {
          // A line break is %c directly followed by %n, and neither half is then reported. For %n
          // the character three places back matters: in %%c%n the c belongs to an escaped percent
          // sign, so this %n stands alone and is reported. The slice at i + 2 stays in range
          // because a character is known to follow the percent sign.
          const bool pair = (next == 'c' && ARaw.substr(i + 2, 2) == "%n") ||
                            (next == 'n' && i >= 2 && ARaw.substr(i - 2, 2) == "%c" &&
                             (i < 3 || ARaw[i - 3] != '%'));
          if ((next == 'c' || next == 'n') && !pair)
            Add(ALine,
                where + ": %" + std::string(1, next) + " reads as a " +
                    (next == 'c' ? "carriage return" : "line feed") +
                    "; the text probably meant the characters %" + next,
                "write %%" + std::string(1, next) +
                    " for the characters, or %c%n for a line break");
          // Steps over the second character of the escape, so that the second sign of %% is not
          // taken for the start of another one.
          ++i;
        }
      }
    }
  } else {
    std::string value;
    try {
      // The decoding is run for its exception; the decoded value is not used. A field such as #x1
      // fails here, and the reader's own message is passed on.
      DecodeTextDFMStr(ARaw, '"', value);
    } catch (const vcl::Exception& e) {
      Add(ALine,
          where + ": a # code that does not convert; the reader stops here with \"" +
              std::string(e.what()) + "\"",
          "write #<decimal code> (#13#10) outside quotes, or put the text inside quotes");
    }
  }
}

// Passes over the whole text come first (byte-order mark, line ends, encoding), then each physical
// line is split into fields. Several findings can therefore name the same line.
std::vector<int> TChecker::Text(const std::string& ABytes, bool ACsv) {
  std::vector<int> recordLines;
  if (ABytes.empty()) {
    Add(0, "the file is empty: the dictionary has no columns and translates nothing",
        "write the header line \"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\", and the records");
    return recordLines;
  }
  // Turns false as soon as physical lines and records may no longer correspond. The UTF-8 finding
  // and those made in Field leave it alone, since they concern values and not the division into
  // records.
  bool sound = true;
  std::string_view text(ABytes);
  if (text.starts_with(vcl::kUTF8ByteOrderMark)) {
    Add(1,
        "a byte-order mark (EF BB BF) starts the file: it becomes part of the first column name, "
        "so the \"DDKey\" column is missing",
        "save the file without a byte-order mark (as Windows-1252 / ANSI)");
    sound = false;
  }
  // Line ends: the reader knows CR LF only.
  size_t crlf = 0, lf = 0;
  std::vector<int> lfLines;
  int line = 1;
  // The line number is noted before it is raised, so a lone LF is reported on the line that it
  // ends.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      if (i > 0 && text[i - 1] == '\r')
        ++crlf;
      else
        ++lf, lfLines.push_back(line);
      ++line;
    }
  // With no CR LF at all one finding covers the file. In a mixed file the first ten lines are
  // named and the rest counted: 13 lone LFs give ten findings and one that says 3 more.
  if (lf > 0 && crlf == 0) {
    Add(1,
        "the lines end with LF only: the reader ends lines at CR LF, so the whole file reads as "
        "one header line and nothing is translated",
        "convert the line ends to CR LF (for example with unix2dos)");
    sound = false;
  } else if (lf > 0) {
    for (size_t n = 0; n < lfLines.size() && n < 10; ++n)
      Add(lfLines[n],
          "this line ends with LF alone: the reader skips one byte too few and the records after "
          "it shift",
          "end the line with CR LF");
    if (lfLines.size() > 10)
      Add(0, std::to_string(lfLines.size() - 10) + " more lines end with LF alone",
          "convert the line ends to CR LF");
    sound = false;
  }
  // A CR that no LF follows (old Macintosh line ends): the reader takes the byte after it as
  // the line's LF and loses it.
  for (size_t i = 0, lineNo = 1; i < text.size(); ++i) {
    if (text[i] == '\n') ++lineNo;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      if (i + 1 == text.size()) break;  // a last line without LF is read completely
      Add(static_cast<int>(lineNo),
          "a line ends with CR alone: the reader takes the next byte as the line's LF and drops it",
          "end every line with CR LF");
      sound = false;
      break;
    }
  }
  // UTF-8 text shows as two or three Windows-1252 characters per letter.
  bool highBytes = false;
  for (unsigned char c : text) highBytes = highBytes || c >= 0x80;
  // Plain ASCII is valid UTF-8 as well, so at least one high byte is required. Windows-1252 text
  // seldom passes by chance: in D6 66 the first byte calls for a continuation byte, and 66 is
  // none.
  if (highBytes && vcl::IsValidUTF8(text)) {
    Add(0,
        "the text is UTF-8: the kit reads bytes as Windows-1252, so letters such as " + Show("ö") +
            " show as two characters (" + Show(std::string("\xC3\xB6")) + ")",
        "save the file as Windows-1252 (ANSI)");
  }
  // Physical lines.
  std::vector<std::string_view> lines;
  // Splits at LF and takes off one CR before it. A line end at the very end of the file adds no
  // empty line, so an empty last element means a real blank line: A, CR LF, CR LF gives A and one
  // empty line.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    start = end + 1;
  }
  size_t headerFields = 0;
  size_t lastNonBlank = 0;
  // Blank lines up to this index lie between records; those after it trail the last record and get
  // a different message.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty()) lastNonBlank = i;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    std::string_view l = lines[i];
    // The mark has been reported already; without removing it, the first column name would be
    // examined with three foreign bytes in front.
    if (i == 0 && l.starts_with(vcl::kUTF8ByteOrderMark))
      l.remove_prefix(vcl::kUTF8ByteOrderMark.size());
    if (l.empty()) {
      if (i == 0) {
        Add(1, "the header line is empty", "put the column names on the first line");
        sound = false;
      } else if (i > lastNonBlank) {
        Add(lineNo,
            "a blank line after the last record: it reads as one more record whose key is a line "
            "break",
            "delete the blank lines at the end of the file");
        sound = false;
        // Leaves the loop, so a run of blank lines at the end is reported once, at its first line.
        break;
      } else {
        Add(lineNo,
            "a blank line between records: it becomes the beginning of the next record's key",
            "delete the blank line");
        sound = false;
      }
      continue;
    }
    // Fields: the text up to each separator outside quotes, as the reader splits them.
    std::vector<std::string_view> fields;
    // A doubled quote switches the state twice and so leaves it unchanged, which is why the pairs
    // need no special treatment. A comma inside quotes is part of the text.
    bool inQuotes = false;
    size_t start = 0, openAt = 0;
    for (size_t j = 0; j < l.size(); ++j) {
      if (l[j] == '"') {
        if (!inQuotes) openAt = j;
        inQuotes = !inQuotes;
      } else if (l[j] == ',' && !inQuotes) {
        fields.push_back(l.substr(start, j - start));
        start = j + 1;
      }
    }
    // An odd number of quotes leaves the state open. For the line "a,"1","","b", the seventh quote
    // is the one left open, so the message names column 13. The fields are not examined, because
    // their borders cannot be relied on.
    if (inQuotes) {
      Add(lineNo,
          "an unbalanced quote (the one at column " + std::to_string(openAt + 1) +
              "): the reader takes separators and line ends after it as text, so this field "
              "swallows the rest of the file up to the next quote",
          "close the quote, or write a quote inside the text twice");
      sound = false;
      continue;
    }
    // What follows the last separator. It is empty when the line ends with a comma, as it should.
    const std::string_view rest = l.substr(start);
    const bool header = i == 0;
    for (size_t f = 0; f < fields.size(); ++f) Field(lineNo, f, fields[f], ACsv, header);
    if (!rest.empty()) {
      Field(lineNo, fields.size(), rest, ACsv, header);
      Add(lineNo,
          header
              ? "the header's last column name has no separator after it: it swallows the next line"
              : "the last field has no separator after it: it runs into the next line",
          "end every field, the last one too, with a comma");
      sound = false;
      // Counted as a field although its comma is missing, so that a header or record lacking just
      // that comma is not also reported for a wrong number of fields.
      fields.push_back(rest);
    }
    if (header) {
      headerFields = fields.size();
      const std::string_view first = l.substr(0, l.find('\r'));
      for (const char other : {';', '\t'})
        if (fields.size() <= 1 && first.find(other) != std::string_view::npos)
          Add(lineNo,
              std::string("the columns are separated by ") +
                  (other == ';' ? "semicolons" : "tabs") +
                  " (as spreadsheet programs write some CSV files): the kit separates fields with "
                  "commas, so the header is one column",
              "separate the fields with commas, each field followed by one");
      continue;
    }
    if (fields.size() != headerFields) {
      Add(lineNo,
          "this record has " + std::to_string(fields.size()) + " fields and the header " +
              std::to_string(headerFields) + ": the reader " +
              (fields.size() < headerFields ? "takes the missing fields from the next line"
                                            : "pushes the extra fields into the next record"),
          "give every record exactly one field per column, each followed by a comma");
      sound = false;
    }
    recordLines.push_back(lineNo);
  }
  // Wrong line numbers would mislead more than none. With an empty list CheckRecords names each
  // record by its number instead.
  if (!sound) recordLines.clear();
  return recordLines;
}

// Binary and compiled dictionaries are generated, so the advice is to make them again from their
// source; every other format gets the general advice to correct the place named.
std::string FixForFormat(const TDictFormat& AFormat) {
  if (AFormat.FReaderID == "LumoBinary")
    return "write the file again from its source (lumo convert SOURCE "
           "FILE.lbf); a binary dictionary cannot be mended by hand";
  if (AFormat.FReaderID == "LumoCompiled")
    return "compile the dictionary again (lumo convert SOURCE FILE.lcd)";
  return "correct the file at the place named";
}

/// The whole compiled file as the library verifies it: every directory word, entry and record
/// against one another. False when it is damaged: its records are then not examined, since the
/// file has to be compiled again first.
bool CheckCompiled(TChecker& AChecker, const std::string& APath, const TDictFormat& AFormat) {
  // Limits how many faults are listed singly. If 50 are counted and 20 returned, one more line
  // speaks of the remaining 30.
  constexpr std::size_t kShown = 20;
  std::string bytes;
  try {
    bytes = ReadFileBytes(APath);
  } catch (const std::exception&) {
    return true;  // the record check reports the reader's failure
  }
  const TCompiledVerdict verdict =
      VerifyCompiledFile({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()}, kShown);
  // The texts in the messages are Windows-1252, as the dictionary holds them.
  for (const TCompiledFault& fault : verdict.Faults)
    AChecker.AddAt(fault.Place, AnsiToUtf8(fault.What), FixForFormat(AFormat));
  if (verdict.FaultCount > verdict.Faults.size())
    AChecker.Add(0,
                 std::to_string(verdict.FaultCount - verdict.Faults.size()) +
                     " more damaged places follow from the ones above",
                 FixForFormat(AFormat));
  return verdict.Sound();
}

/// Reads the dictionary as a build does and checks its records.
void CheckRecords(TChecker& AChecker, const std::string& ADictName, const std::string& AFrom,
                  const TDictFormat& AFormat, const std::vector<int>& ARecordLines) {
  vcl::IntfPtr<IDataRead> source;
  try {
    // A gettext file gets a placeholder code page: only its structure matters here.
    source = OpenDictionary(ADictName, AFrom, {"1"});
  } catch (const std::exception& e) {
    AChecker.Add(0, std::string("the reader fails: ") + e.what(), FixForFormat(AFormat));
    return;
  }
  const TColumnMap map = MapColumns(source.Get());
  // A negative index means that the column was not found. All header findings are added before the
  // function gives up, so one run shows every column to correct.
  if (map.FKey < 0)
    AChecker.Add(1,
                 "no \"DDKey\" column: the build stops at the first record (\"the record source "
                 "has no column\")",
                 "name the key column DDKey (any letter case, no spaces around it)");
  if (map.FValue < 0)
    AChecker.Add(1, "no \"DisplayValue\" column: the build stops at the first record",
                 "name the translation column DisplayValue");
  if (map.FCodePageFirst)
    AChecker.Add(1,
                 "the CodePage column is the first column: the build reads a code page only from a "
                 "later column, so every record gets an empty code page",
                 "put DDKey first");
  if (map.FSeqNoFirst)
    AChecker.Add(1, "the SeqNo column is the first column: the build ignores it there",
                 "put DDKey first");
  // Without a key and a value column the records cannot be judged, so reading them is not
  // attempted.
  if (map.FKey < 0 || map.FValue < 0) return;
  std::vector<TDictRecord> records;
  try {
    // The records are read in one go before any is checked; if the reader throws halfway, the
    // failure is reported and the checks below are left out.
    records = ReadRecords(source.Get(), map);
  } catch (const std::exception& e) {
    AChecker.AddAt("record " + std::to_string(source->_GetRecordNo() + 1),
                   std::string("the reader fails: ") + e.what(), FixForFormat(AFormat));
    return;
  }
  // Record numbers start at 1 and the list at 0. The result begins with a digit for a line and
  // with a letter for a record, and RunCheck chooses its punctuation by that first character.
  auto place = [&](const TDictRecord& ARecord) {
    const size_t i = static_cast<size_t>(ARecord.FRecordNo - 1);
    return i < ARecordLines.size() ? std::to_string(ARecordLines[i])
                                   : "record " + std::to_string(ARecord.FRecordNo);
  };
  // The pointers refer to elements of records, which must not be changed while this map is in use.
  std::map<std::string, const TDictRecord*> seen;
  for (const TDictRecord& r : records) {
    auto [it, fresh] = seen.emplace(ComposedKey(r.FKey, r.FCodePage, r.FSeqNo), &r);
    if (!fresh)
      AChecker.AddAt(
          place(r),
          "duplicate of " + place(*it->second) + " (key " + Show(r.FKey) + ", code page " +
              Show(r.FCodePage) + ", SeqNo " + Show(r.FSeqNo) +
              "): the build stops with \"Duplicate hash list entry\" and nothing is translated",
          "remove one of the two records, or give them different SeqNo values");
    if (r.FKey.empty())
      AChecker.AddAt(place(r), "the key is empty: an empty text is never looked up",
                     "remove the record");
    else if (r.FKey.find_first_of("\r\n") == 0)
      AChecker.AddAt(
          place(r),
          "the key begins with a line break " + Show(r.FKey) + " (a blank line before it?)",
          "remove the blank line");
    // Null is not the same as an empty text: two commas with nothing between them give null, while
    // a pair of quotes gives an empty string and no finding.
    if (r.FValueNull)
      AChecker.AddAt(
          place(r),
          "no translation (the DisplayValue is null): the text " + Show(r.FKey) +
              " becomes empty at run time",
          "fill in the translation, or remove the record so that the text stays as designed");
  }
}

}  // namespace

// Each file gets its own checker, and its problems are printed before the next file is begun. The
// result is the exit status: 0 when no file had a problem, 1 otherwise.
int RunCheck(const TCheckOptions& AOptions) {
  size_t problems = 0, faulty = 0;
  for (const std::string& dictName : AOptions.FFiles) {
    TChecker checker(dictName);
    const TDictLocation location = ParseLocation(dictName);
    const TDictFormat& format = ResolveFormat(location, AOptions.FFrom);
    std::vector<int> recordLines;
    const bool csv = format.FReaderID == "LumoTextCSV", dfm = format.FReaderID == "LumoTextDFM";
    // Byte-level checks are for the two text formats; for the others recordLines stays empty and
    // records are named by number. An exception while reading the file is not caught here and ends
    // the whole run.
    if (csv || dfm) recordLines = checker.Text(ReadFileBytes(location.FPath), csv);
    // CheckCompiled runs for compiled files alone, and the records are skipped when it returns
    // false. For the other formats the first test already decides.
    if (format.FReaderID != "LumoCompiled" || CheckCompiled(checker, location.FPath, format))
      CheckRecords(checker, dictName, AOptions.FFrom, format, recordLines);
    for (const TProblem& p : checker.FProblems) {
      std::string where = location.Display();
      if (p.FLine > 0)
        where += ":" + std::to_string(p.FLine);
      else if (!p.FPlace.empty())
        where += (p.FPlace[0] >= '0' && p.FPlace[0] <= '9' ? ":" : ": ") + p.FPlace;
      std::printf("%s: %s\n    fix: %s\n", where.c_str(), p.FWhat.c_str(), p.FFix.c_str());
    }
    // Counts files and not findings: two files with three problems in one of them end in 3
    // problems in 1 of 2 files.
    if (!checker.FProblems.empty()) ++faulty;
    problems += checker.FProblems.size();
  }
  if (problems == 0)
    std::printf("no problems found in %zu %s\n", AOptions.FFiles.size(),
                AOptions.FFiles.size() == 1 ? "file" : "files");
  else
    std::printf("%zu %s in %zu of %zu %s\n", problems, problems == 1 ? "problem" : "problems",
                faulty, AOptions.FFiles.size(), AOptions.FFiles.size() == 1 ? "file" : "files");
  return problems == 0 ? 0 : 1;
}

}  // namespace lumo::tool
