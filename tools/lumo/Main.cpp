// lumo: the kit's command-line tool for dictionaries and form files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "lumocore.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/FormFiles.h"
#include "platform/controls/ActnList.h"
#include "platform/db/PQDataSet.h"
#include "platform/rtl/Encoding.h"
#include "tools/lumo/Commands.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/FormTexts.h"
#include "tools/lumo/FormTree.h"
#include "tools/lumo/Formats.h"
#include "tools/lumo/Progress.h"
#include "tools/lumo/Records.h"
#include "tools/lumo/SourceDD.h"
#include "tools/lumo/Text.h"

namespace lumo::tool {

// Parses the command line into one option structure per subcommand, then runs the chosen
// subcommand's Run method or its RunCheck, RunPreview or RunDesign function. The dictionary
// commands defined here open a source and either stream it to a writer, render it, look texts up
// in it or load it into records; the form commands load a component tree, walk or change it and
// save it. Errors travel up as exceptions to Main, which turns them into the exit status.
// Arguments are converted with ArgToAnsi before they are compared with dictionary data, and
// dictionary text is converted back before it is printed.
VCL_DEFINE_CLASS(TSourceDD)

namespace {

// Writes to stderr, so notes never mix with the records, JSON or lookup results that the commands
// print on stdout.
void Note(const std::string& AText) { std::fprintf(stderr, "lumo: %s\n", AText.c_str()); }

// Flattens repeated options and comma lists into one list, in order and without removing
// duplicates. Empty parts are dropped: "1031,,1036" gives 1031 and 1036, and "" gives nothing.
std::vector<std::string> SplitList(const std::vector<std::string>& AValues) {
  std::vector<std::string> out;
  for (const std::string& v : AValues) {
    size_t start = 0;
    // With <= a trailing comma leads to one more round with start == v.size(); substr accepts that
    // position and returns an empty part, which is skipped. The loop ends when no further comma is
    // found.
    while (start <= v.size()) {
      const size_t comma = v.find(',', start);
      std::string part =
          v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!part.empty()) out.push_back(part);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

// Reads a whole dictionary into memory for the commands that need all records at once (extract
// --merge, stats, and the code page hint of translate). Errors met while reading the records are
// rethrown with the dictionary's name in front; those from OpenDictionary pass through as they
// are.
std::vector<TDictRecord> LoadRecords(const std::string& ADictName, const std::string& AFrom,
                                     const std::string& ACodePage) {
  vcl::IntfPtr<IDataRead> source = OpenDictionary(ADictName, AFrom, {ACodePage});
  const TColumnMap map = MapColumns(source.Get());
  // A negative index means the column was not found. Only the key column is demanded here, because
  // records without a key cannot be matched with anything.
  if (map.FKey < 0)
    throw TToolError(ADictName + ": no \"DDKey\" column (run lumo check " + ADictName + ")");
  try {
    return ReadRecords(source.Get(), map);
  } catch (const vcl::Exception& e) {
    throw TToolError(ADictName + ": " + e.what());
  }
}

// Reports the classes a form walk collected as unknown, in one line after the walk. The set has
// removed repeats and sorted the names, so a class used by fifty components appears once.
void NoteUnknown(const std::set<std::string>& AUnknown) {
  if (AUnknown.empty()) return;
  std::string list;
  for (const std::string& c : AUnknown) list += (list.empty() ? "" : ", ") + c;
  Note(
      "classes the kit does not know (their Caption, Hint, Text, Title.Caption, Items, Tabs and "
      "collection texts were taken): " +
      list);
}

// ---- convert ----
/// How a dictionary name is shown: a database location without its passwords.
std::string Shown(const std::string& ADictName) {
  try {
    return ParseLocation(ADictName).Display();
  } catch (const std::exception&) {
    // A name that does not parse as a location can still contain a password, so it is masked as
    // plain text instead of being shown as typed.
    return vcl::HidePasswords(ADictName);
  }
}

// Streams the records from the source straight into the writer, without a list of records in
// between. --codepage goes to both sides, --notify only to the writing side.
struct TConvert {
  std::string FIn, FOut, FFrom, FTo, FCodePage, FNotify;
  int Run() {
    // Opened outside the try block: a failure here happens before OUT is involved, so its message
    // goes out without the remark that OUT is unchanged.
    vcl::IntfPtr<IDataRead> source = OpenDictionary(FIn, FFrom, {FCodePage, ""});
    TProgressBar bar("converting");
    try {
      SaveDictionary(source, FOut, FTo, {FCodePage, FNotify}, bar.Callback());
    } catch (const TToolError& e) {
      // Both names go through Shown, since either can be a database location whose password must
      // not reach the terminal or a log.
      throw TToolError("converting " + Shown(FIn) + ": " + e.what() + " (" + Shown(FOut) +
                       " is unchanged)");
    }
    return 0;
  }
};

// ---- show ----
struct TShow {
  std::string FDict, FFrom, FCodePage, FSeqNo, FKey, FFormat = "table";
  // Tell an option that was not given from one given as empty text: --seqno "" selects the records
  // with an empty qualifier, while leaving --seqno out selects records of any qualifier. Main sets
  // them from the options' each callbacks.
  bool FCodePageSet = false, FSeqNoSet = false;
  int Run() {
    vcl::IntfPtr<IDataRead> source = OpenDictionary(FDict, FFrom, {FCodePage});
    IDataRead* s = source.Get();
    const TColumnMap map = MapColumns(s);
    const std::string cp = ArgToAnsi(FCodePage, "--codepage"), seq = ArgToAnsi(FSeqNo, "--seqno"),
                      key = ArgToAnsi(FKey, "--key");
    std::vector<std::string> names;
    for (int i = 0; i < s->_GetFieldCount(); ++i) names.push_back(AnsiToUtf8(s->_GetFieldName(i)));
    std::vector<std::vector<std::string>> rows;  // UTF-8 renderings
    std::vector<std::vector<bool>> nulls;
    try {
      TDataReadControls controls(s);
      for (s->_First(); !s->_Eof(); s->_Next()) {
        // A column the dictionary lacks reads as empty text. With no SeqNo column, --seqno ""
        // therefore matches the records and --seqno 1 matches none.
        auto value = [&](int AIndex) {
          return AIndex >= 0 ? s->_GetFieldValue(AIndex) : std::string();
        };
        if (FCodePageSet && value(map.FCodePage) != cp) continue;
        if (FSeqNoSet && value(map.FSeqNo) != seq) continue;
        // The key filter is a case-sensitive substring search on the stored bytes, done before any
        // conversion for display. An empty --key filters nothing, so it needs no flag of its own.
        if (!key.empty() && value(map.FKey).find(key) == std::string::npos) continue;
        std::vector<std::string> row;
        std::vector<bool> null;
        for (int i = 0; i < s->_GetFieldCount(); ++i) {
          // Null is kept apart from the text, because the rendered value alone cannot tell a null
          // field from an empty one. Row r and column i of nulls must stay in step with rows.
          null.push_back(s->_FieldIsNull(i));
          // Only the table uses the Visible rendering; csv and json carry the plain UTF-8 text and
          // do their own quoting when printed.
          row.push_back(FFormat == "table" ? Visible(s->_GetFieldValue(i))
                                           : AnsiToUtf8(s->_GetFieldValue(i)));
        }
        rows.push_back(std::move(row));
        nulls.push_back(std::move(null));
      }
    } catch (const vcl::Exception& e) {
      throw TToolError(FDict + ": record " + std::to_string(rows.size() + 1) + ": " + e.what());
    }
    if (FFormat == "json") {
      std::cout << "[";
      for (size_t r = 0; r < rows.size(); ++r) {
        // The separator is written before each record but the first, so no comma follows the last
        // one. Without records the output is the opening bracket, directly followed by "]".
        std::cout << (r ? ",\n " : "\n ") << "{";
        for (size_t i = 0; i < names.size(); ++i) {
          std::cout << (i ? ", " : "") << "\"" << JsonEscape(names[i]) << "\": ";
          if (nulls[r][i])
            std::cout << "null";
          else
            std::cout << "\"" << JsonEscape(rows[r][i]) << "\"";
        }
        std::cout << "}";
      }
      std::cout << (rows.empty() ? "]\n" : "\n]\n");
    } else if (FFormat == "csv") {
      // Puts the field in quotes and doubles the quotes inside it, so commas and line breaks in a
      // text stay within their field: say "hi" becomes "say ""hi""".
      auto field = [](const std::string& AText) {
        std::string out = "\"";
        for (char c : AText) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
      };
      for (size_t i = 0; i < names.size(); ++i) std::cout << (i ? "," : "") << field(names[i]);
      std::cout << "\n";
      // A null field is written as nothing at all and an empty text as a pair of quotes, so a
      // script that looks at the raw line can still tell them apart.
      for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t i = 0; i < names.size(); ++i)
          std::cout << (i ? "," : "") << (nulls[r][i] ? std::string() : field(rows[r][i]));
        std::cout << "\n";
      }
    } else {
      // Widths are counted in UTF-8 characters, not bytes; otherwise a column with accented
      // letters would be padded too little. Null cells are replaced by "(null)" before measuring,
      // so the marker counts towards the width.
      std::vector<size_t> width(names.size());
      for (size_t i = 0; i < names.size(); ++i) width[i] = vcl::UTF8CharCount(names[i]);
      for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < names.size(); ++i) {
          if (nulls[r][i]) rows[r][i] = "(null)";
          width[i] = std::max(width[i], vcl::UTF8CharCount(rows[r][i]));
        }
      // Pads each cell to its column width plus two blanks: in a column of width 7, "Open" is
      // followed by 5. The last cell gets no padding, so lines have no trailing blanks. The
      // subtraction cannot wrap below zero, because each width is the maximum over the header and
      // all the cells.
      auto line = [&](const std::vector<std::string>& ACells) {
        std::string out;
        for (size_t i = 0; i < ACells.size(); ++i) {
          out += ACells[i];
          if (i + 1 < ACells.size())
            out += std::string(width[i] - vcl::UTF8CharCount(ACells[i]) + 2, ' ');
        }
        std::cout << out << "\n";
      };
      line(names);
      std::vector<std::string> rule;
      for (size_t w : width) rule.push_back(std::string(w, '-'));
      line(rule);
      for (const auto& row : rows) line(row);
      std::cout << "(" << rows.size() << (rows.size() == 1 ? " record)\n" : " records)\n");
    }
    return 0;
  }
};

// ---- lookup ----
struct TLookup {
  std::string FDict, FText, FFrom, FCodePage, FSeqNo;
  bool FWords = false;
  int Run() {
    TSourceDD dd(OpenDictionary(FDict, FFrom, {FCodePage}));
    const std::string text = ArgToAnsi(FText, "TEXT"), cp = ArgToAnsi(FCodePage, "--codepage"),
                      seq = ArgToAnsi(FSeqNo, "--seqno");
    std::string result;
    try {
      result =
          FWords ? dd.GetDisplayValueWordByWord(text, cp, seq) : dd.GetDisplayValue(text, cp, seq);
    } catch (const vcl::Exception& e) {
      throw TToolError(FDict + ": " + e.what());
    }
    std::cout << AnsiToUtf8(result) << "\n";
    std::string_view stored;
    // An unchanged result has two possible reasons: no record exists, or a record exists whose
    // value equals the text. FindDisplayValue separates them, and the note appears only for the
    // first. It is skipped for word-by-word lookup, where the result does not come from one record
    // for the whole text.
    if (!FWords && result == text && !dd.FindDisplayValue(text, cp, seq, stored))
      Note("no record for this text, code page " + FCodePage + " and SeqNo \"" + FSeqNo +
           "\": the library returns the text unchanged");
    return 0;
  }
};

// ---- extract ----
struct TExtract {
  std::vector<std::string> FForms, FCodePages;
  std::string FOut, FTo, FMerge, FMergeFrom, FSeqNo;
  bool FDropObsolete = false;
  int Run() {
    std::vector<std::string> texts;
    std::set<std::string> seen, unknown;
    for (const std::string& path : FForms) {
      TFormFile form = LoadFormFile(path);
      try {
        WalkFormTexts(
            form.FRoot,
            [&](const std::string& AText, const std::string&) {
              // The vector keeps the order in which texts are first met, form by form, and the set
              // only filters repeats. The callback returns the text as it came, so the walk leaves
              // the values alone; the same walker can replace texts, and the form is not saved
              // here.
              if (seen.insert(AText).second) texts.push_back(AText);
              return AText;
            },
            unknown);
      } catch (const TToolError& e) {
        throw TToolError(path + ": " + e.what());
      }
    }
    NoteUnknown(unknown);
    std::vector<std::string> pages;
    for (const std::string& p : SplitList(FCodePages)) pages.push_back(ArgToAnsi(p, "--codepage"));
    const std::string seq = ArgToAnsi(FSeqNo, "--seqno");
    std::vector<TDictRecord> out;
    size_t added = 0;
    if (!FMerge.empty()) {
      std::vector<TDictRecord> old = LoadRecords(FMerge, FMergeFrom, pages.empty() ? "" : pages[0]);
      // Without --codepage the template continues with the code pages the old dictionary already
      // has, in order of first appearance. This is why "lumo extract *.dfm --merge app.ltc -o
      // app.ltc" needs no code page.
      if (pages.empty()) {
        for (const TDictRecord& r : old)
          if (std::find(pages.begin(), pages.end(), r.FCodePage) == pages.end())
            pages.push_back(r.FCodePage);
      }
      // A record's identity is key, code page and SeqNo together, so a text that exists for 1031
      // is still added for 1036. Example: the forms use Open and Close, the old dictionary has
      // Open and Save for 1031; Close is added, Open keeps its translation and Save is obsolete.
      std::set<std::string> have;
      // Points into old, which must therefore stay unchanged until the list below has been
      // printed.
      std::vector<const TDictRecord*> obsolete;
      for (const TDictRecord& r : old) {
        have.insert(ComposedKey(r.FKey, r.FCodePage, r.FSeqNo));
        // Whether a record is used depends on its key alone. Old records of code pages or
        // qualifiers not named on this command line are kept as long as a form still has the text.
        const bool used = seen.contains(r.FKey);
        if (!used) obsolete.push_back(&r);
        if (used || !FDropObsolete) out.push_back(r);
      }
      for (const std::string& cp : pages)
        for (const std::string& t : texts)
          if (!have.contains(ComposedKey(t, cp, seq)))
            out.push_back({t, cp, seq, "", true, 0}), ++added;
      if (!obsolete.empty()) {
        Note(FMerge + ": " + std::to_string(obsolete.size()) +
             (FDropObsolete
                  ? " records no form uses any more (dropped):"
                  : " records no form uses any more (kept; --drop-obsolete removes them):"));
        for (const TDictRecord* r : obsolete)
          std::fprintf(stderr, "  record %d: %s [%s]\n", r->FRecordNo, Visible(r->FKey).c_str(),
                       AnsiToUtf8(r->FCodePage).c_str());
      }
    } else {
      if (pages.empty())
        throw TUsageError(
            "name the code pages the template is for with --codepage (for example --codepage "
            "1031,1036)");
      // A fresh template is the full product: 3 texts and the pages 1031 and 1036 give 6 records,
      // grouped by page and holding no translation yet.
      for (const std::string& cp : pages)
        for (const std::string& t : texts) out.push_back({t, cp, seq, "", true, 0}), ++added;
    }
    TProgressBar bar("writing");
    SaveDictionary(RecordsSource(out), FOut, FTo, {pages.empty() ? "" : pages[0]}, bar.Callback());
    Note(FOut + ": " + std::to_string(texts.size()) + " texts, " + std::to_string(added) +
         " records added");
    return 0;
  }
};

// ---- translate ----
struct TTranslate {
  std::string FForm, FDict, FFrom, FCodePage, FSeqNo, FOut, FTo;
  int Run() {
    TFormFile form = LoadFormFile(FForm);
    TSourceDD dd(OpenDictionary(FDict, FFrom, {FCodePage}));
    const std::string cp = ArgToAnsi(FCodePage, "--codepage"), seq = ArgToAnsi(FSeqNo, "--seqno");
    std::set<std::string> unknown;
    size_t total = 0, changed = 0;
    try {
      const TTranslateCount count = TranslateFormTexts(form.FRoot, dd, cp, seq, unknown);
      total = count.FTotal;
      changed = count.FChanged;
    } catch (const std::exception& e) {
      throw TToolError(FDict + ": " + e.what());
    }
    NoteUnknown(unknown);
    // Texts were found but none changed, which often means a code page the dictionary does not
    // have. The dictionary is then read a second time to list the pages it does have. This is only
    // a hint: the form is written all the same.
    if (changed == 0 && total > 0) {
      std::set<std::string> pages;
      for (const TDictRecord& r : LoadRecords(FDict, FFrom, FCodePage))
        pages.insert(AnsiToUtf8(r.FCodePage));
      if (!pages.contains(FCodePage)) {
        std::string list;
        for (const std::string& p : pages) list += (list.empty() ? "" : ", ") + p;
        Note(FDict + " has no records of code page " + FCodePage + " (it has: " + list + ")");
      }
    }
    SaveFormFile(form.FRoot, FormKind(form.FKind), FOut);
    Note(FOut + ": " + std::to_string(changed) + " of " + std::to_string(total) +
         " texts translated");
    return 0;
  }
  // Keeps the kind of the input unless --to is given. Main admits only "text" and "binary" for
  // that option, so the else branch means binary.
  TFormKind FormKind(TFormKind AIn) const {
    if (FTo.empty()) return AIn;
    return FTo == "text" ? TFormKind::Text : TFormKind::Binary;
  }
};

// ---- stats ----
struct TStats {
  std::string FDict, FFrom, FCodePage, FAgainst;
  int Run() {
    const std::vector<TDictRecord> records = LoadRecords(FDict, FFrom, FCodePage);
    std::map<std::pair<std::string, std::string>, size_t> counts;
    // The SeqNo is part of the identity: Open without a qualifier and Open with SeqNo 1 count as
    // two texts, while Open in 1031 and in 1036 counts as one. Being sets, these also ignore
    // duplicate records, which the record counts do include.
    std::map<std::string, std::set<std::string>> translated;  // code page -> key TAB seqno
    std::set<std::string> all;
    for (const TDictRecord& r : records) {
      ++counts[{r.FCodePage, r.FSeqNo}];
      const std::string k = r.FKey + '\t' + r.FSeqNo;
      all.insert(k);
      // A null or empty value counts as untranslated. The else branch only creates the page's
      // entry, so a code page with nothing translated is still listed, with 0.0%, and is accepted
      // for --against.
      if (!r.FValueNull && !r.FValue.empty())
        translated[r.FCodePage].insert(k);
      else
        translated[r.FCodePage];
    }
    std::printf("%-10s %-10s %8s\n", "CodePage", "SeqNo", "Records");
    for (const auto& [k, n] : counts)
      std::printf("%-10s %-10s %8zu\n", Visible(k.first).c_str(), Visible(k.second).c_str(), n);
    std::printf("%zu records, %zu distinct texts\n", records.size(), all.size());
    // Nothing to translate counts as complete, which avoids a division by zero. 3 translated of 4
    // texts give 75.0.
    auto percent = [](size_t A, size_t B) {
      return B ? 100.0 * static_cast<double>(A) / static_cast<double>(B) : 100.0;
    };
    if (FAgainst.empty()) {
      std::printf("\ncoverage (texts translated of all %zu texts):\n", all.size());
      for (const auto& [cp, keys] : translated)
        std::printf("  %-10s %6zu  %5.1f%%\n", Visible(cp).c_str(), keys.size(),
                    percent(keys.size(), all.size()));
      return 0;
    }
    const std::string cp = ArgToAnsi(FCodePage, "--codepage"),
                      ref = ArgToAnsi(FAgainst, "--against");
    // Checked before the operator[] below, which would silently create an empty reference page and
    // report full coverage.
    if (!translated.contains(ref))
      throw TUsageError(FDict + ": no records of code page \"" + FAgainst + "\"");
    const auto& refKeys = translated[ref];
    // A code page without records gets an empty set here, so all the reference texts are listed as
    // missing. Adding the entry does not disturb refKeys, because std::map keeps references to its
    // elements valid on insertion.
    const auto& keys = translated[cp];
    std::vector<std::string> missing;
    // Walks the reference set, so the missing texts come out sorted. Texts that only the examined
    // code page has play no part in the result.
    for (const std::string& k : refKeys)
      if (!keys.contains(k)) missing.push_back(k);
    std::printf("\ncode page %s against %s: %zu of %zu texts translated (%.1f%%)\n",
                Visible(cp).c_str(), Visible(ref).c_str(), refKeys.size() - missing.size(),
                refKeys.size(), percent(refKeys.size() - missing.size(), refKeys.size()));
    for (const std::string& k : missing) {
      const size_t tab = k.find('\t');
      // The SeqNo is shown only when something follows the tab. The temporary strings behind the
      // c_str() pointers live until the end of this statement, so they must not be moved into
      // pointer variables before the call.
      std::printf(
          "  missing: %s%s\n", Visible(k.substr(0, tab)).c_str(),
          tab + 1 < k.size() ? (" [SeqNo " + Visible(k.substr(tab + 1)) + "]").c_str() : "");
    }
    return 0;
  }
};

// ---- embed / unembed ----
TFormObject* FindComponent(TFormObject& AObject, const std::string& AName) {
  if (vcl::SameText(AObject.FName, AName)) return &AObject;
  for (TFormObject& child : AObject.FChildren)
    if (TFormObject* found = FindComponent(child, AName)) return found;
  return nullptr;
}

// Finds the component that embed and unembed work on. The result refers into AForm, so the form
// must outlive it; changes made through it are what SaveFormFile later writes.
TFormObject& StreamDictionary(TFormFile& AForm, const std::string& APath,
                              const std::string& AName) {
  TFormObject* o = FindComponent(AForm.FRoot, AName);
  if (!o) throw TToolError(APath + ": no component named \"" + AName + "\"");
  // A class that is not registered gives no class reference and is accepted, so a form may use a
  // descendant the tool does not know. Only a known class that is not a TLumoMultiStreamDD is
  // refused.
  const vcl::TClass cls = vcl::GetClass(o->FClassName);
  if (cls && !cls->InheritsFrom(TLumoMultiStreamDD::StaticClass()))
    throw TToolError(APath + ": " + AName + " is a " + o->FClassName +
                     ", not a stream dictionary (TLumoMultiStreamDD)");
  return *o;
}

// Stores the file's bytes unchanged in the component and sets the reader ID that matches them. The
// component, the format and the readability of the dictionary are checked before the tree is
// changed, and the form file is written last.
struct TEmbed {
  std::string FForm, FComponent, FDict, FFrom, FOut;
  int Run() {
    TFormFile form = LoadFormFile(FForm);
    TFormObject& dd = StreamDictionary(form, FForm, FComponent);
    const TDictFormat& format = ResolveFormat(ParseLocation(FDict), FFrom);
    // The component stores only bytes and a reader ID, so the format must have a reader registered
    // under its ID. Formats that are opened through a function of their own are refused, with the
    // advice to convert first.
    if (format.FOpen || !LumoDDReaderStorage->GetDDReader(format.FReaderID))
      throw TToolError(FDict +
                       ": a stream dictionary stores a format it reads through a reader ID; "
                       "convert the " +
                       format.FName + " file to .ltc, .ltf or .lbf first");
    const std::string bytes = ReadFileBytes(FDict);
    OpenDictionary(FDict, FFrom, {});  // the bytes must read in their format
    TFormProp* data = dd.FindProp("Dictionary.Data");
    // The pointer is taken after push_back, since growing the vector can move its elements. The
    // insertion of DDReaderID below may move them again, so data must not be used after that
    // point.
    if (!data) dd.FProps.push_back({"Dictionary.Data", {}}), data = &dd.FProps.back();
    data->FValue.SetBinary(bytes);
    TFormProp* id = dd.FindProp("DDReaderID");
    if (!id) {
      // A missing reader ID is put at the front, ahead of the dictionary data in the saved form.
      dd.FProps.insert(dd.FProps.begin(), {"DDReaderID", {}});
      id = &dd.FProps.front();
      // No note here: the form had no reader ID, so no setting of the user is replaced. The branch
      // below replaces one and says so. IDs that differ only in case count as equal and stay as
      // they are.
      id->FValue.SetString(format.FReaderID);
    } else if (!id->FValue.IsString() ||
               vcl::AnsiCompareText(id->FValue.String(), format.FReaderID) != 0) {
      Note(FComponent + ".DDReaderID set to " + format.FReaderID + " for " + FDict);
      id->FValue.SetString(format.FReaderID);
    }
    // The form keeps its text or binary layout, and without -o it replaces the input file.
    SaveFormFile(form.FRoot, form.FKind, FOut.empty() ? FForm : FOut);
    return 0;
  }
};

// The reverse of embed: the stored bytes are written exactly as they are, without conversion, so
// the extension of OUT should suit the format named by the component's DDReaderID.
struct TUnembed {
  std::string FForm, FComponent, FOut;
  int Run() {
    TFormFile form = LoadFormFile(FForm);
    TFormObject& dd = StreamDictionary(form, FForm, FComponent);
    const TFormProp* data = dd.FindProp("Dictionary.Data");
    // A missing property, a value of another type and an empty one are all reported alike, before
    // OUT is created. The type is tested before Binary() is called.
    if (!data || data->FValue.FType != vcl::vaBinary || data->FValue.Binary().empty())
      throw TToolError(FForm + ": " + FComponent + " holds no dictionary data");
    WriteFileBytes(FOut, data->FValue.Binary());
    return 0;
  }
};

// ---- form ----
struct TFormConvert {
  std::string FIn, FOut, FTo;
  int Run() {
    const std::string bytes = ReadFileBytes(FIn);
    const TFormKind kind = DetectFormKind(FIn, bytes);
    // Without --to the result is the other layout: text becomes binary, while binary and resource
    // files become text.
    const std::string to = FTo.empty() ? (kind == TFormKind::Text ? "binary" : "text") : FTo;
    std::string out;
    try {
      std::string text;
      // Resource files take a detour through text for either target, so text is filled only for
      // this kind. The conversions below may read it only when kind is Resource.
      if (kind == TFormKind::Resource) {
        vcl::TStringStream in(bytes), t;
        vcl::ObjectResourceToText(&in, &t);
        text = t.DataString();
      }
      // A file that already has the wanted layout is copied byte for byte, so its formatting is
      // not touched and its content is not parsed.
      if (to == "binary")
        out = kind == TFormKind::Binary
                  ? bytes
                  : vcl::ObjectTextToBinary(kind == TFormKind::Text ? bytes : text);
      else
        out = kind == TFormKind::Text
                  ? bytes
                  : (kind == TFormKind::Binary ? vcl::ObjectBinaryToText(bytes) : text);
    } catch (const vcl::Exception& e) {
      throw TToolError(FIn + ": " + e.what());
    }
    // Reached only after the conversion has succeeded, so a malformed input leaves an existing OUT
    // as it was.
    WriteFileBytes(FOut, out);
    return 0;
  }
};

// Builds the format list from the table returned by Formats(), so a new entry there shows up in
// the help by itself. IDs are padded to 14 columns: one of 4 characters gets 10 blanks, and one of
// 14 or more gets a single blank so that it does not run into the extensions.
std::string FormatsHelp() {
  std::string out = "Dictionary formats (by extension, or --from/--to with the ID):\n";
  for (const TDictFormat& f : Formats()) {
    std::string ext;
    for (const std::string& e : f.FExtensions) ext += (ext.empty() ? "" : " ") + e;
    out += "  " + f.FReaderID +
           std::string(f.FReaderID.size() < 14 ? 14 - f.FReaderID.size() : 1, ' ') + ext +
           (f.FTableLocation ? " (file:table)" : "") + "  " + f.FName + "\n";
  }
  return out + "  and any reader ID the application registered (read only).\n";
}

}  // namespace

// Declares all subcommands, parses the arguments and dispatches. Returns 0 for success, 1 for a
// failed command and 2 for wrong usage; check and preview choose their own status through their
// return values.
int Main(int argc, char** argv) {
  // The tool's walk translates actions too: the kit offers this handler for applications
  // that want their actions' captions and hints translated.
  LumoClassMethodStorage->RegisterClassMethod(vcl::TCustomActionList::StaticClass(),
                                              &Proc_TCustomActionList);

  CLI::App app{"lumo: dictionaries and form files of the Lumo localisation kit"};
  app.require_subcommand(1);
  app.footer("\n" + FormatsHelp() +
             "\nExit status: 0 done (check: no problems), 1 problems found or the command failed, "
             "2 usage error.\n"
             "Example:\n  lumo extract MainForm.dfm -o main.ltc --codepage 1031\n"
             "Run 'lumo COMMAND --help' for the options and an example of each command.");

  // The option structures are bound by reference and filled during app.parse, so they must live in
  // this function until the chosen command has run. Options that are not given keep the defaults
  // set in the structures.
  TConvert convert;
  auto* c = app.add_subcommand("convert", "Convert a dictionary into another format");
  c->add_option("IN", convert.FIn, "Dictionary to read")->required();
  c->add_option("OUT", convert.FOut, "Dictionary to write (replaced only when complete)")
      ->required();
  c->add_option("--from", convert.FFrom,
                "Format of IN (reader ID), when the extension does not tell");
  c->add_option("--to", convert.FTo, "Format of OUT, when the extension does not tell");
  c->add_option(
      "--codepage", convert.FCodePage,
      "Code page of a gettext file (read: given to its records; written: the records kept)");
  c->add_option("--notify", convert.FNotify,
                "After writing a database table, announce it on this channel (dictionaries with "
                "that RefreshChannel rebuild)");
  c->footer(
      "A database table is written as a whole in one transaction (created when absent):\n"
      "  app.db:translations                      a table of a SQLite file\n"
      "  postgresql://user@host/app#translations  a PostgreSQL table (URI)\n"
      "  'pg:host=/run/pg dbname=app#translations' a PostgreSQL table (key/value connection "
      "string)\n"
      "Passwords come from libpq's environment, service or password file and never appear in "
      "messages.\n"
      "Example:\n  lumo convert de.po de.ltc --codepage 1031\n  lumo convert main.ltc main.lbf\n"
      "  lumo convert main.ltc postgresql://db.example/app#translations --notify lumo_dd");

  TShow show;
  auto* s = app.add_subcommand("show", "Show a dictionary's records as a table");
  s->add_option("DICT", show.FDict, "Dictionary")->required();
  s->add_option("--from", show.FFrom, "Format of DICT (reader ID)");
  // The each callback runs only when a value was given, which is how Run learns that even an empty
  // code page was asked for.
  s->add_option("--codepage", show.FCodePage, "Only records of this code page")
      ->each([&](const std::string&) { show.FCodePageSet = true; });
  s->add_option("--seqno", show.FSeqNo, "Only records of this sequence qualifier")
      ->each([&](const std::string&) { show.FSeqNoSet = true; });
  s->add_option("--key", show.FKey, "Only records whose key contains this text");
  s->add_option("--format", show.FFormat, "table (default), csv or json (UTF-8, for scripts)")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  s->footer("Example:\n  lumo show main.ltc --codepage 1031 --key Open");

  TLookup lookup;
  auto* l = app.add_subcommand("lookup", "Print what the library returns for a text");
  l->add_option("DICT", lookup.FDict, "Dictionary")->required();
  l->add_option("TEXT", lookup.FText, "Text to look up")->required();
  l->add_option("--codepage", lookup.FCodePage, "Code page (language code)")->required();
  l->add_option("--seqno", lookup.FSeqNo, "Sequence qualifier");
  l->add_flag("--words", lookup.FWords, "Word-by-word lookup");
  l->add_option("--from", lookup.FFrom, "Format of DICT (reader ID)");
  l->footer("Example:\n  lumo lookup main.ltc '&Open' --codepage 1031");

  TCheckOptions check;
  auto* k = app.add_subcommand("check",
                               "Find what would make dictionaries fail or misbehave at run time");
  k->add_option("DICT", check.FFiles, "Dictionaries")->required();
  k->add_option("--from", check.FFrom, "Format of the files (reader ID)");
  k->footer(
      "Example:\n  lumo check de.ltc fr.ltf\nExit status 0 when clean, 1 when problems were "
      "found.");

  TExtract extract;
  auto* e = app.add_subcommand(
      "extract", "Collect the translatable texts of form files into a dictionary template");
  e->add_option("FORM", extract.FForms, "Form files (text or binary)")->required();
  e->add_option("-o,--output", extract.FOut, "Template to write")->required();
  e->add_option("--codepage", extract.FCodePages,
                "Code pages of the template (repeat or separate with commas)");
  e->add_option("--seqno", extract.FSeqNo, "Sequence qualifier of the new records");
  e->add_option("--merge", extract.FMerge,
                "Existing dictionary: keep its translations, add new texts, report unused ones");
  e->add_option("--merge-from", extract.FMergeFrom, "Format of the --merge dictionary (reader ID)");
  e->add_flag("--drop-obsolete", extract.FDropObsolete,
              "With --merge: leave out records no form uses any more");
  e->add_option("--to", extract.FTo, "Format of the template (reader ID)");
  e->footer(
      "Example:\n  lumo extract MainForm.dfm About.dfm -o app.ltc --codepage 1031,1036\n"
      "  lumo extract *.dfm --merge app.ltc -o app.ltc");

  TTranslate translate;
  auto* t = app.add_subcommand("translate", "Translate a form file offline with a dictionary");
  t->add_option("FORM", translate.FForm, "Form file")->required();
  t->add_option("DICT", translate.FDict, "Dictionary")->required();
  t->add_option("--codepage", translate.FCodePage, "Code page (language code)")->required();
  t->add_option("--seqno", translate.FSeqNo, "Sequence qualifier");
  t->add_option("-o,--output", translate.FOut, "Translated form file to write")->required();
  t->add_option("--to", translate.FTo, "text or binary (default: as FORM)")
      ->check(CLI::IsMember({"text", "binary"}));
  t->add_option("--from", translate.FFrom, "Format of DICT (reader ID)");
  t->footer("Example:\n  lumo translate MainForm.dfm app.ltc --codepage 1031 -o MainForm.de.dfm");

  TStats stats;
  auto* st =
      app.add_subcommand("stats", "Count records per code page and show translation coverage");
  st->add_option("DICT", stats.FDict, "Dictionary")->required();
  st->add_option("--from", stats.FFrom, "Format of DICT (reader ID)");
  st->add_option("--codepage", stats.FCodePage, "Code page whose coverage to show");
  // The needs condition makes the parser reject --against without --codepage, so the comparison in
  // stats always has both sides named.
  st->add_option("--against", stats.FAgainst,
                 "Reference code page: list its texts that --codepage lacks")
      ->needs(st->get_option("--codepage"));
  st->footer("Example:\n  lumo stats app.ltc --codepage 1036 --against 1031");

  TEmbed embed;
  auto* em = app.add_subcommand(
      "embed", "Store a dictionary file inside a stream dictionary of a form file");
  em->add_option("FORM", embed.FForm, "Form file")->required();
  em->add_option("COMPONENT", embed.FComponent, "Name of the TLumoMultiStreamDD")->required();
  em->add_option("DICT", embed.FDict, "Dictionary file (.ltc, .ltf, .lbf or a registered format)")
      ->required();
  em->add_option("--from", embed.FFrom, "Format of DICT (reader ID)");
  em->add_option("-o,--output", embed.FOut, "Form file to write (default: FORM itself)");
  em->footer("Example:\n  lumo embed MainForm.dfm Dictionary app.ltc");

  TUnembed unembed;
  auto* un =
      app.add_subcommand("unembed", "Take the dictionary stored in a form file out into a file");
  un->add_option("FORM", unembed.FForm, "Form file")->required();
  un->add_option("COMPONENT", unembed.FComponent, "Name of the TLumoMultiStreamDD")->required();
  un->add_option("OUT", unembed.FOut, "Dictionary file to write")->required();
  un->footer("Example:\n  lumo unembed MainForm.dfm Dictionary app.ltc");

  TFormConvert form;
  auto* f = app.add_subcommand("form", "Convert a form file between its text and binary forms");
  f->add_option("IN", form.FIn, "Form file (layout detected from its first bytes)")->required();
  f->add_option("OUT", form.FOut, "Form file to write")->required();
  f->add_option("--to", form.FTo, "text or binary (default: the other one)")
      ->check(CLI::IsMember({"text", "binary"}));
  f->footer("Example:\n  lumo form MainForm.dfm MainForm.bin --to binary");

  TPreviewOptions preview;
  auto* pv = app.add_subcommand(
      "preview", "Draw a form as designed, translated, and list the texts that do not fit");
  pv->add_option("FORM", preview.FForm, "Form file")->required();
  pv->add_option("DICT", preview.FDict, "Dictionary to translate with (none: the form as it is)");
  pv->add_option("--codepage", preview.FCodePage, "Code page (language code) of the translation");
  pv->add_option("--seqno", preview.FSeqNo, "Sequence qualifier");
  pv->add_option("--from", preview.FFrom, "Format of DICT (reader ID)");
  pv->add_flag("--pseudo", preview.FPseudo,
               "Translate with the pseudo-translation dictionary instead of DICT");
  pv->add_option("-o,--output", preview.FOut, "PNG picture to write")->required();
  pv->add_flag("--side-by-side", preview.FSideBySide,
               "The original and the translated form next to each other");
  pv->add_option("--scale", preview.FScale, "Size factor of the picture (default 1)");
  pv->footer(
      "Example:\n  lumo preview MainForm.dfm app.ltc --codepage 1031 -o MainForm.de.png "
      "--side-by-side\n"
      "Texts that do not fit are outlined in red and listed (component.property: needed and "
      "available\n"
      "width in pixels); the exit status is then 1.");
  TDesignOptions design;
  auto* ds = app.add_subcommand(
      "design", "Edit a form file with the design-time packages' property and component editors");
  ds->add_option("FORM", design.FForm,
                 "Form file (text or binary; saved in the same layout when changed)")
      ->required();
  ds->add_option("ACTION", design.FCommand,
                 "components | palette | props C | verbs C | verb C N|CAPTION | set C PROP VALUE | "
                 "edit C PROP");
  // Limited to one value per occurrence. A vector option would otherwise go on collecting, and in
  // "--plugin lumodesign.so verb Dictionary1 1" it would take the action words as further plugins.
  // The same holds for --file.
  ds->add_option("--plugin", design.FPlugins, "Design-time package to load (repeat for several)")
      ->required()
      ->allow_extra_args(false);
  ds->add_option("--file", design.FFiles,
                 "Answer of the next file dialog (repeat; without one the dialog asks)")
      ->allow_extra_args(false);
  ds->add_option("-o,--output", design.FOut,
                 "Form file to write a changed form to (default: FORM itself)");
  ds->add_flag("--dry-run", design.FDryRun, "Do not save a changed form");
  ds->footer(
      "Example:\n  lumo design Main.dfm --plugin lumodesign.so verb Dictionary1 1 --file de.ltc\n"
      "  lumo design Main.dfm --plugin lumodesign.so props Replacer1.OwnerOption");

  std::string names;
  bool known = false;
  // The empty filter asks for all declared subcommands; the call without an argument would return
  // only the parsed ones, and nothing has been parsed yet.
  for (const CLI::App* sub : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
    known = known || (argc > 1 && sub->get_name() == argv[1]);
  }
  // Catches a mistyped command before the parser sees it, so that the message can list the valid
  // ones. A first argument starting with '-' is left to the parser, as is an empty command line,
  // which fails there because one subcommand is required.
  if (argc > 1 && argv[1][0] != '-' && !known) {
    std::fprintf(stderr, "lumo: error: unknown command \"%s\" (commands: %s; see lumo --help)\n",
                 argv[1], names.c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& err) {
    // exit prints the help or the error message and returns 0 for a request such as --help. The
    // parser's various error codes are all reduced to 2, the documented status for usage errors.
    const int rc = app.exit(err);
    return rc == 0 ? 0 : 2;
  }
  try {
    // A subcommand converts to true when it was given on the command line. Exactly one is
    // required, so the order of these tests does not matter.
    if (*c) return convert.Run();
    if (*s) return show.Run();
    if (*l) return lookup.Run();
    if (*k) return RunCheck(check);
    if (*e) return extract.Run();
    if (*t) return translate.Run();
    if (*st) return stats.Run();
    if (*em) return embed.Run();
    if (*un) return unembed.Run();
    if (*f) return form.Run();
    if (*pv) return RunPreview(preview);
    // Handlers are tried in order, so the one for TUsageError must stay ahead of the general one
    // to give status 2 instead of 1.
    if (*ds) return RunDesign(design);
  } catch (const TUsageError& err) {
    std::fprintf(stderr, "lumo: error: %s\n", err.what());
    return 2;
  } catch (const std::exception& err) {
    std::fprintf(stderr, "lumo: %s\n", err.what());
    return 1;
  }
  return 2;
}

}  // namespace lumo::tool

int main(int argc, char** argv) { return lumo::tool::Main(argc, argv); }
