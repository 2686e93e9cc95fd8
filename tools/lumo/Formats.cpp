// The tool's table of dictionary formats and the safe way every output file is written.
#include "tools/lumo/Formats.h"

#include <deque>

#include "platform/classes/Streams.h"
#include "platform/db/PQDataSet.h"
#include "platform/rtl/SysUtils.h"
#include "reader/LumoCompiledDD.h"
#include "tools/lumo/Errors.h"

namespace lumo::tool {

namespace {

// The returned function keeps its own copy of the encoder pointer, so the two text formats differ
// only in how a string is encoded. The format options play no part here.
TSaveStreamProc TextWriter(TEncodeStrFun AEncode) {
  return [AEncode](vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream, const TFormatOptions&,
                   const TProgressProc& AProgress) {
    _SaveDataToTextStream(std::move(ASource), AStream, AEncode, ',', '"', AProgress);
  };
}

// The initializers are positional: name, reader ID, extensions, table location, open, save to
// stream, save to location, save to file. A null open procedure sends OpenDictionary to the reader
// registry. ResolveFormat takes the first match, so the order matters if two entries share an
// extension.
std::vector<TDictFormat> BuiltInFormats() {
  std::vector<TDictFormat> formats;
  formats.push_back({"CSV text",
                     "LumoTextCSV",
                     {".ltc", ".lng"},
                     false,
                     nullptr,
                     TextWriter(&EncodeTextCSVStr),
                     nullptr,
                     false});
  formats.push_back({"form-file string text",
                     "LumoTextDFM",
                     {".ltf"},
                     false,
                     nullptr,
                     TextWriter(&EncodeTextDFMStr),
                     nullptr,
                     false});
  formats.push_back({"binary",
                     "LumoBinary",
                     {".lbf"},
                     false,
                     nullptr,
                     [](vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                        const TFormatOptions&, const TProgressProc& AProgress) {
                       _SaveDataToBinaryStream(std::move(ASource), AStream, AProgress);
                     },
                     nullptr,
                     false});
  formats.push_back({"compiled",
                     "LumoCompiled",
                     {".lcd"},
                     false,
                     nullptr,
                     [](vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                        const TFormatOptions&, const TProgressProc& AProgress) {
                       _SaveDataToCompiledStream(std::move(ASource), AStream, AProgress);
                     },
                     nullptr,
                     false});
  formats.push_back(
      {"GNU gettext", "po", {".po", ".pot"}, false, &OpenPo, &SavePo, nullptr, false});
  // A table of a SQLite database, `file.db:table`, and of a PostgreSQL database,
  // `postgresql://…#table` or `pg:CONNINFO#table`: the dataset reader and the dataset writer.
  formats.push_back({"SQLite table",
                     "sqlite",
                     {".db", ".sqlite", ".sqlite3"},
                     true,
                     &OpenSQLiteTable,
                     nullptr,
                     &SaveSQLiteTable,
                     false});
  // Has no extensions, so it is found through the location's FPostgreSQL flag or an explicit ID.
  formats.push_back(
      {"PostgreSQL table", "postgresql", {}, true, &OpenPGTable, nullptr, &SavePGTable, false});
  return formats;
}

/// Formats made on demand for reader IDs that only the registry knows (read-only).
std::deque<TDictFormat>& RegistryOnlyFormats() {
  // A deque keeps references to its elements valid when more are appended at the end;
  // ResolveFormat hands out such references, which a growing vector could leave dangling.
  static std::deque<TDictFormat> formats;
  return formats;
}

// Compares exactly, so the argument must be in the form ExtensionOf returns: lower case, with the
// dot.
bool IsTableExtension(const std::string& AExtension) {
  for (const TDictFormat& f : Formats())
    if (f.FTableLocation)
      for (const std::string& e : f.FExtensions)
        if (e == AExtension) return true;
  return false;
}

// Puts the location in front unless the message already has it. For the path a.po, "a.po:12: bad
// line" stays as it is, while "bad line" becomes "a.po: bad line".
std::string ToolMessage(const TDictLocation& ALocation, const std::exception& AError) {
  const std::string what = AError.what();
  // Messages that already name the file (a gettext line, a file-open error) stand as they are.
  if (what.starts_with(ALocation.FPath + ":") ||
      what.find("\"" + ALocation.FPath + "\"") != std::string::npos)
    return what;
  return ALocation.Display() + ": " + what;
}

}  // namespace

// Built on the first call and shared from then on. ResolveFormat returns references into this
// vector, so appending an entry while one is in use can invalidate it.
std::vector<TDictFormat>& Formats() {
  static std::vector<TDictFormat> formats = BuiltInFormats();
  return formats;
}

std::string ExtensionOf(const std::string& APath) {
  const size_t slash = APath.find_last_of('/');
  const size_t dot = APath.find_last_of('.');
  // A dot before the last slash belongs to a directory: "data.d/words" has no extension, while
  // "data.d/words.LTC" gives ".ltc".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = APath.substr(dot);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // non-ASCII char can have.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string TDictLocation::Display() const {
  if (FPostgreSQL) return "pg:" + vcl::HidePasswords(FPath) + "#" + FTable;
  return FTable.empty() ? FPath : FPath + ":" + FTable;
}

// Tries the PostgreSQL prefixes first, since such a string also contains colons that the
// file:table rule below would look at.
TDictLocation ParseLocation(const std::string& ADictName) {
  for (const char* prefix : {"postgresql://", "postgres://", "pg:"}) {
    if (!ADictName.starts_with(prefix)) continue;
    // The last # separates the table, so an earlier one stays in the connection string. A missing
    // # or an empty table name is a usage error, reported with passwords hidden.
    const size_t hash = ADictName.find_last_of('#');
    if (hash == std::string::npos || hash + 1 == ADictName.size())
      throw TUsageError(
          "pg:" + vcl::HidePasswords(ADictName.substr(0, hash)) +
          ": a PostgreSQL dictionary needs a table, as in postgresql://host/db#translations");
    // "pg:" is only a marker and is cut off, while a URL scheme is part of the connection string
    // and stays. "pg:host=h#t" has its # at 9, so 6 characters from position 3 give "host=h", with
    // table "t".
    const std::string conninfo =
        ADictName.substr(std::string_view(prefix) == "pg:" ? 3 : 0,
                         hash - (std::string_view(prefix) == "pg:" ? 3 : 0));
    TDictLocation location{conninfo, ADictName.substr(hash + 1)};
    location.FPostgreSQL = true;
    return location;
  }
  // The colon counts only after a database extension and before a non-empty name. "x.db:words"
  // splits into path and table, while "C:/x.db" and "x.db:" remain plain paths.
  const size_t colon = ADictName.find_last_of(':');
  if (colon != std::string::npos && colon + 1 < ADictName.size() &&
      IsTableExtension(ExtensionOf(ADictName.substr(0, colon))))
    return {ADictName.substr(0, colon), ADictName.substr(colon + 1)};
  return {ADictName, ""};
}

// An explicit ID wins over the location: the table is searched first, then entries made earlier
// for registry readers, then the registry itself. An ID found nowhere is an error and does not
// fall back to the extension.
const TDictFormat& ResolveFormat(const TDictLocation& ALocation, const std::string& AExplicitID) {
  if (!AExplicitID.empty()) {
    for (const TDictFormat& f : Formats())
      if (vcl::AnsiCompareText(f.FReaderID, AExplicitID) == 0 ||
          vcl::AnsiCompareText(f.FName, AExplicitID) == 0)
        return f;
    for (const TDictFormat& f : RegistryOnlyFormats())
      if (vcl::AnsiCompareText(f.FReaderID, AExplicitID) == 0) return f;
    if (LumoDDReaderStorage && LumoDDReaderStorage->GetDDReader(AExplicitID)) {
      // The spelling the registry keeps, for messages.
      std::string id = AExplicitID;
      for (int i = 0; i < LumoDDReaderStorage->GetCount(); ++i)
        if (vcl::AnsiCompareText(LumoDDReaderStorage->GetDDReaderID(i), AExplicitID) == 0)
          id = LumoDDReaderStorage->GetDDReaderID(i);
      // With both save procedures null the entry is read-only, and SaveDictionary refuses it.
      // Keeping the entry lets a later call with the same ID reuse it from the loop above.
      RegistryOnlyFormats().push_back({id, id, {}, false, nullptr, nullptr, nullptr, false});
      return RegistryOnlyFormats().back();
    }
    std::string known;
    for (const TDictFormat& f : Formats()) known += (known.empty() ? "" : ", ") + f.FReaderID;
    throw TUsageError("unknown format \"" + AExplicitID + "\" for " + ALocation.Display() +
                      " (formats: " + known + ", or a reader ID registered by the application)");
  }
  if (ALocation.FPostgreSQL)
    for (const TDictFormat& f : Formats())
      if (f.FReaderID == "postgresql") return f;
  const std::string ext = ExtensionOf(ALocation.FPath);
  // The extension and the presence of a table must both fit: "x.db:words" finds the SQLite entry,
  // but "x.db" alone does not and reaches the message asking for a table.
  for (const TDictFormat& f : Formats())
    for (const std::string& e : f.FExtensions)
      if (e == ext && f.FTableLocation == !ALocation.FTable.empty()) return f;
  if (IsTableExtension(ext))
    throw TUsageError(ALocation.Display() + ": a database needs a table, as in " + ALocation.FPath +
                      ":translations");
  throw TUsageError(ALocation.Display() +
                    ": cannot tell the format from the extension; name it with --from or --to");
}

// Parsing and format choice stand outside the try block, so their usage errors reach the caller
// unchanged; failures while opening are rethrown as TToolError with the location.
vcl::IntfPtr<IDataRead> OpenDictionary(const std::string& ADictName, const std::string& AExplicitID,
                                       const TFormatOptions& AOptions) {
  const TDictLocation location = ParseLocation(ADictName);
  const TDictFormat& format = ResolveFormat(location, AExplicitID);
  try {
    if (format.FOpen) return format.FOpen(location, AOptions);
    const TCustomDDReaderClass cls =
        LumoDDReaderStorage ? LumoDDReaderStorage->GetDDReader(format.FReaderID) : nullptr;
    if (!cls)
      throw TToolError("reading the " + format.FName + " format (reader ID \"" + format.FReaderID +
                       "\") is not available in this build");
    // The stream is destroyed when this function returns, so a reader class must take what it
    // needs from it during Create.
    vcl::TFileStream file(location.FPath, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    return vcl::IntfPtr<IDataRead>(cls->Create(&file));
  } catch (const TToolError& e) {
    throw TToolError(ToolMessage(location, e));
  } catch (const vcl::Exception& e) {
    throw TToolError(ToolMessage(location, e));
  }
}

void SaveDictionary(vcl::IntfPtr<IDataRead> ASource, const std::string& ADictName,
                    const std::string& AExplicitID, const TFormatOptions& AOptions,
                    const TProgressProc& AProgress) {
  const TDictLocation location = ParseLocation(ADictName);
  const TDictFormat& format = ResolveFormat(location, AExplicitID);
  // Checked before a file is opened, so asking for a read-only format leaves the target untouched.
  if (!format.FSaveStream && !format.FSaveTo)
    throw TToolError(location.Display() + ": writing the " + format.FName +
                     " format is not available in this build");
  try {
    if (format.FSaveStream) {
      vcl::TSafeFileStream out(location.FPath);
      format.FSaveStream(std::move(ASource), &out, AOptions, AProgress);
      // Commit must come last: it puts the finished file in place, and an exception thrown earlier
      // skips it.
      out.Commit();
    } else if (format.FSaveToFile) {
      vcl::TSafeFileStream out(location.FPath);
      // The writer opens the file by name, so it gets a copy of the location pointing at the
      // temporary file; the original location is kept for error messages.
      TDictLocation temp = location;
      temp.FPath = out.TempFileName();
      format.FSaveTo(std::move(ASource), temp, AOptions, AProgress);
      out.Commit();
    } else {
      // No temporary file here: the procedure receives the real location and has to keep the old
      // content itself if it fails, as a database does with a transaction.
      format.FSaveTo(std::move(ASource), location, AOptions, AProgress);
    }
  } catch (const TToolError& e) {
    throw TToolError(ToolMessage(location, e));
  } catch (const vcl::Exception& e) {
    throw TToolError(ToolMessage(location, e));
  }
}

// The size is taken once and the buffer filled in one read. An empty file skips the read and gives
// "".
std::string ReadFileBytes(const std::string& APath) {
  try {
    vcl::TFileStream file(APath, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    if (!bytes.empty()) file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
  } catch (const vcl::Exception& e) {
    throw TToolError(APath + ": " + e.what());
  }
}

// Uses the same commit-at-the-end stream as SaveDictionary, so a failed write does not replace the
// old file.
void WriteFileBytes(const std::string& APath, std::string_view ABytes) {
  try {
    vcl::TSafeFileStream out(APath);
    out.WriteString(ABytes);
    out.Commit();
  } catch (const vcl::Exception& e) {
    throw TToolError(APath + ": " + e.what());
  }
}

}  // namespace lumo::tool
