// Writers of the dictionary file formats: any IDataRead source as a text or binary dictionary.
#pragma once

#include <functional>
#include <span>

#include "reader/LumoMultiDDReader.h"

namespace lumo {

/// String encoder of the text writers: the value and the quote character in, the encoded
/// field text out. EncodeTextCSVStr and EncodeTextDFMStr are its two implementations.
using TEncodeStrFun = vcl::String (*)(const vcl::String& AValue, char AQuote);

/// Progress callback of every writer, called once per source record before it is written:
/// APercent is the record number over the record count (a finite fraction in 0 .. 1 that is
/// exactly 1 on the last announced record; 1 for records beyond the count, and for every
/// record when the count is 0 or less); ARecord holds the record's values in field order;
/// setting Accept to false skips the record. An empty function is "unassigned".
using TProgressProc =
    std::function<void(double APercent, std::span<const vcl::String> ARecord, bool& Accept)>;

/// CSV syntax: the quote, the value with the quote doubled and NUL, LF, CR and `%` written as
/// `%0`, `%n`, `%c`, `%%`, then the quote. The empty string gives two quotes.
vcl::String EncodeTextCSVStr(const vcl::String& AValue, char AQuote);
/// Form-file string syntax: quoted runs of non-control bytes (quotes doubled) joined with
/// `#<code>` for control bytes 0x00–0x1F, on one line. The empty string gives two quotes.
vcl::String EncodeTextDFMStr(const vcl::String& AValue, char AQuote);

/// Writes ASource as a text dictionary at AStream's current position (the stream is neither
/// truncated nor closed): the header of encoded field names, then one line per accepted
/// record, every field followed by ASeparator (a null value is the separator alone), every
/// line ended by CR LF. ASource is walked by the consumer protocol: `_DisableControls` first
/// and `_EnableControls` on every exit. A null AEncodeStr means EncodeTextCSVStr.
///
/// ASource is a counted reference for the call: a source that nobody counts yet is destroyed
/// when the call ends (hold it in an IntfPtr to keep it). Output is gathered into blocks and
/// passed on with TStream::WriteBuffer, so a stream that takes fewer bytes than it is given
/// raises EWriteError "Stream write error"; on any exception the bytes produced before it are
/// passed on first, so the stream keeps what was written so far.
void _SaveDataToTextStream(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                           TEncodeStrFun AEncodeStr, char ASeparator, char AQuote,
                           const TProgressProc& AProgress = nullptr);
/// Writes ASource as _SaveDataToTextStream does into a new temporary file beside AFileName
/// (vcl::TSafeFileStream), which replaces AFileName only once everything was written and
/// flushed, keeping the old file's permission bits. On any exception (a full disk, a source
/// that raises, a progress callback that raises to cancel) AFileName is left as it was, the
/// temporary file is removed and the exception propagates. A temporary file that cannot be
/// created raises EFCreateError before the source is touched.
void _SaveDataToTextFile(vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFileName,
                         TEncodeStrFun AEncodeStr, char ASeparator, char AQuote,
                         const TProgressProc& AProgress = nullptr);

/// Writes ASource in the binary layout at AStream's current position: field count, names,
/// the source's record count, then the accepted records (−1 for a null value). Source,
/// stream and error handling as _SaveDataToTextStream; a name or value longer than the
/// format's 32-bit lengths raises EWriteError.
void _SaveDataToBinaryStream(vcl::IntfPtr<IDataRead> ASource, vcl::TStream* AStream,
                             const TProgressProc& AProgress = nullptr);
/// Writes ASource in the binary layout and puts it in place of AFileName as
/// _SaveDataToTextFile does.
void _SaveDataToBinaryFile(vcl::IntfPtr<IDataRead> ASource, const vcl::String& AFileName,
                           const TProgressProc& AProgress = nullptr);

namespace LumoMultiDDWriter {
/// Module start-up and shut-down; the writers keep no state, so these only keep the module
/// order of the library (start-up counter as every module).
void Initialize();
void Finalize();
}  // namespace LumoMultiDDWriter

}  // namespace lumo
