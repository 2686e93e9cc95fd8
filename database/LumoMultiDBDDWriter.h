// Dataset export and import: datasets written as dictionary files, record sources appended to
// datasets.
#pragma once

#include "database/LumoMultiDBDDReader.h"
#include "reader/LumoMultiDDWriter.h"

namespace lumo {

/// Appends every record of ASource to ADataSet, each source column into the dataset field of
/// the same name (AnsiCompareText; two columns naming one field: the later one's value wins).
/// A null source value clears its field; a blob or memo field receives the value's bytes
/// unchanged. AProgress (may be empty) is told of each record first, with a finite APercent
/// in 0 .. 1 as the writers give it, and may veto it.
///
/// Refused before the first record is appended, with EDatabaseError naming them: source
/// columns that match no field, or a source without columns. A null argument raises
/// vcl::Exception naming it; a closed or read-only dataset, or one with a pending edit or
/// insert, raises EDatabaseError. When the dataset's connection supports transactions and none is
/// open, the import runs in one it opens: committed at the end, rolled back on any failure (a
/// refused value, a failing Post, the source's error, an exception from AProgress), so the table is
/// left as it was. Within the caller's own transaction the import leaves that transaction open:
/// on SQLite the records posted before a failure remain in it. On PostgreSQL that holds only
/// for a failure the server never saw (a value refused before it is sent, the source's error,
/// AProgress); a statement the server refuses (a key twice under a unique constraint, a value
/// the column's type does not take) aborts the caller's whole transaction: nothing of it
/// remains, every further statement in it is refused, and the caller's Commit raises
/// EDatabaseError and rolls it back. Since records are sent in batches (see TPQConnection),
/// such a refusal is raised by the import when its batch is sent during the import, and
/// otherwise only by the caller's Commit. On failure the pending insert is cancelled before
/// the exception leaves.
///
/// ASource is borrowed: the import neither counts nor destroys it. A caller holding it in an
/// IntfPtr keeps it alive; a caller that lent it deletes it afterwards.
void SaveDataToDataSet(vcl::TDataSet* ADataSet, IDataRead* ASource, const TProgressProc& AProgress);

/// Writes ADataSet as a text dictionary file (see _SaveDataToTextStream): the header of field
/// names, then one line per accepted record, walked from First to Eof with controls disabled
/// (the dataset is left at its end). The dataset is checked (assigned, open, no pending edit)
/// before the file is created; the file is written to a temporary name in its folder and
/// renamed into place at the end, so a failure leaves any previous file untouched.
void SaveDataSetToTextFile(vcl::TDataSet* ADataSet, const vcl::String& AFileName,
                           TEncodeStrFun AEncodeStr, const TProgressProc& AProgress,
                           char ASeparator, char AQuote);
/// As SaveDataSetToTextFile, at AStream's position.
void SaveDataSetToTextStream(vcl::TDataSet* ADataSet, vcl::TStream* AStream,
                             TEncodeStrFun AEncodeStr, const TProgressProc& AProgress,
                             char ASeparator, char AQuote);
/// Writes ADataSet as a binary dictionary file, checked and replaced as SaveDataSetToTextFile.
void SaveDataSetToBinaryFile(vcl::TDataSet* ADataSet, const vcl::String& AFileName,
                             const TProgressProc& AProgress);
/// As SaveDataSetToBinaryFile, at AStream's position.
void SaveDataSetToBinaryStream(vcl::TDataSet* ADataSet, vcl::TStream* AStream,
                               const TProgressProc& AProgress);

/// Module start-up and shut-down (nothing to set up; they keep the library's module order).
namespace LumoMultiDBDDWriter {
void Initialize();
void Finalize();
}  // namespace LumoMultiDBDDWriter

}  // namespace lumo
