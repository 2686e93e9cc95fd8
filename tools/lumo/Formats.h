// The dictionary formats the tool reads and writes: one table of entries, each naming its
// reader ID, its file extensions and how to open and save it. A new format is one more entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reader/LumoMultiDDWriter.h"

namespace lumo::tool {

/// Where a dictionary lives: a file, or a table of a database file (`file.db:table`).
struct TDictLocation {
  std::string FPath;
  std::string FTable;
  /// A PostgreSQL table: FPath is the connection string.
  bool FPostgreSQL = false;
  /// How messages name it: the path, or path:table (a connection string without passwords).
  std::string Display() const;
};

/// Settings a format may need besides the location.
struct TFormatOptions {
  TFormatOptions(std::string ACodePage = "", std::string ANotify = "")
      : FCodePage(std::move(ACodePage)), FNotify(std::move(ANotify)) {}
  /// The code page of a format that holds one language (gettext): records read get it, and
  /// only records of it are written.
  std::string FCodePage;
  /// Channel announced on after a database table was written (its dictionaries refresh).
  std::string FNotify;
};

using TOpenProc =
    std::function<vcl::IntfPtr<IDataRead>(const TDictLocation&, const TFormatOptions&)>;
/// Writes a source to a stream (the tool gives it a stream that replaces the target file only
/// when everything was written).
using TSaveStreamProc = std::function<void(vcl::IntfPtr<IDataRead>, vcl::TStream*,
                                           const TFormatOptions&, const TProgressProc&)>;
/// Writes a source to a location by itself (a database table, or a writer that takes a file
/// name; a file writer gets a temporary name beside the target, renamed into place after).
using TSaveToProc = std::function<void(vcl::IntfPtr<IDataRead>, const TDictLocation&,
                                       const TFormatOptions&, const TProgressProc&)>;

struct TDictFormat {
  /// Short name shown in messages and in `--help` ("CSV text").
  std::string FName;
  /// The reader ID (`--from`/`--to` accept it; reading goes through the reader registry
  /// under it unless FOpen is set).
  std::string FReaderID;
  /// Extensions with their dot, lower case (".ltc").
  std::vector<std::string> FExtensions;
  /// True for formats whose location is `file:table`.
  bool FTableLocation = false;
  /// Reads the dictionary; empty: through the reader registry under FReaderID.
  TOpenProc FOpen;
  /// Exactly one of these writes the format; both empty: the format is read-only here.
  TSaveStreamProc FSaveStream;
  TSaveToProc FSaveTo;
  /// When FSaveTo takes a file name: it is given a temporary name and the result is renamed.
  bool FSaveToFile = false;
};

/// The tool's formats, in the order `--help` lists them.
std::vector<TDictFormat>& Formats();

/// The format a location and an optional `--from`/`--to` value stand for: the explicit ID
/// (compared case-insensitively with the table's reader IDs and names, then looked up in the
/// reader registry, so that readers an application registered are reachable), otherwise the
/// extension. Raises TUsageError naming the file or the ID when neither tells.
const TDictFormat& ResolveFormat(const TDictLocation& ALocation, const std::string& AExplicitID);

/// Splits `file.db:table` (a database extension before the last colon) from a plain path.
TDictLocation ParseLocation(const std::string& ADictName);

/// Opens a dictionary for reading; failures raise TToolError naming the location.
vcl::IntfPtr<IDataRead> OpenDictionary(const std::string& ADictName, const std::string& AExplicitID,
                                       const TFormatOptions& AOptions);
/// Writes ASource to the dictionary ADictName. A file is written to a temporary name beside it and
/// renamed into place only when the whole source was written, so that a failure leaves the old
/// file as it was. AProgress may be empty.
void SaveDictionary(vcl::IntfPtr<IDataRead> ASource, const std::string& ADictName,
                    const std::string& AExplicitID, const TFormatOptions& AOptions,
                    const TProgressProc& AProgress);

/// Reads a whole file; TToolError naming it when it cannot be read.
std::string ReadFileBytes(const std::string& APath);
/// Replaces APath by ABytes through a temporary file renamed into place.
void WriteFileBytes(const std::string& APath, std::string_view ABytes);

/// Lower-case extension with its dot, "" when none.
std::string ExtensionOf(const std::string& APath);

/// Database tables (Tables.cpp): read through the dataset reader; written in one transaction
/// that replaces the table's records (the table is created when absent).
vcl::IntfPtr<IDataRead> OpenSQLiteTable(const TDictLocation& ALocation,
                                        const TFormatOptions& AOptions);
void SaveSQLiteTable(vcl::IntfPtr<IDataRead> ASource, const TDictLocation& ALocation,
                     const TFormatOptions& AOptions, const TProgressProc& AProgress);
vcl::IntfPtr<IDataRead> OpenPGTable(const TDictLocation& ALocation, const TFormatOptions& AOptions);
void SavePGTable(vcl::IntfPtr<IDataRead> ASource, const TDictLocation& ALocation,
                 const TFormatOptions& AOptions, const TProgressProc& AProgress);

/// The gettext format's reader and writer (Po.cpp).
vcl::IntfPtr<IDataRead> OpenPo(const TDictLocation& ALocation, const TFormatOptions& AOptions);
void SavePo(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream, const TFormatOptions& AOptions,
            const TProgressProc& AProgress);

}  // namespace lumo::tool
