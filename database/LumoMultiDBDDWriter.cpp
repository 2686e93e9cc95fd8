// Dataset export through the dictionary writers, and import of any record source.
#include "database/LumoMultiDBDDWriter.h"

#include <cmath>
#include <vector>

#include "database/DBChecks.h"
#include "hashlist/ModuleStart.h"
#include "platform/classes/Streams.h"

namespace lumo {

namespace {

/// Rolls back on the way out of a failure; the failure, not a rollback error, is what leaves.
void RollbackQuietly(vcl::TCustomConnection* AConnection) {
  try {
    AConnection->Rollback();
  } catch (const vcl::Exception&) {
  }
}

/// The reader of an export, counted for the call.
vcl::IntfPtr<IDataRead> ExportReader(vcl::TDataSet* ADataSet, const char* AFunction) {
  detail::CheckAssigned(ADataSet, AFunction, "ADataSet");
  // Has to follow the null check, because it calls into the dataset.
  detail::CheckBrowsing(ADataSet, AFunction);
  return vcl::IntfPtr<IDataRead>(new TDBDDReader(ADataSet));
}

/// The progress fraction of the writers: finite, within 0 .. 1.
double Percent(int ARecordNo, int ARecordCount) {
  // Tested first so that the division below never sees a zero or negative count. An unknown or
  // empty total therefore reports 1.0 even at record 0; record 5 of 20 gives 0.25, and record 21
  // of 20 is held at 1.0.
  if (ARecordCount <= 0 || ARecordNo >= ARecordCount) return 1.0;
  if (ARecordNo <= 0) return 0.0;
  return static_cast<double>(ARecordNo) / ARecordCount;
}

/// Maps each source column to the first field of the same name; refuses unmatched columns.
std::vector<vcl::TField*> MapColumns(vcl::TDataSet* ADataSet, IDataRead* ASource) {
  const int n = ASource->_GetFieldCount();
  if (n <= 0)
    throw vcl::EDatabaseError(
        vcl::Format("SaveDataToDataSet: the source has no columns to import into dataset %s",
                    {detail::DataSetName(ADataSet)}));
  std::vector<vcl::TField*> map(static_cast<size_t>(n));
  // Collects all unmatched names before raising, so one error lists the complete set, for example
  // "Foo", "Bar", instead of stopping at the first.
  vcl::String unmatched;
  for (int i = 0; i < n; ++i) {
    const vcl::String& name = ASource->_GetFieldName(i);
    // The result has one entry per source column, in source order; ImportRecords uses the same
    // index for the map, the values and the null test.
    map[static_cast<size_t>(i)] = ADataSet->FindField(name);
    if (!map[static_cast<size_t>(i)])
      unmatched += (unmatched.empty() ? "\"" : ", \"") + name + "\"";
  }
  if (!unmatched.empty())
    throw vcl::EDatabaseError(
        vcl::Format("SaveDataToDataSet: source columns without a field in dataset %s: %s",
                    {detail::DataSetName(ADataSet), unmatched}));
  return map;
}

// Each record passes through three steps: its values are copied out of the source, AProgress may
// refuse it, and then it is appended and posted. Exceptions are not handled here;
// SaveDataToDataSet cancels the pending insert and ends the transaction.
void ImportRecords(vcl::TDataSet* ADataSet, IDataRead* ASource,
                   const std::vector<vcl::TField*>& AMap, const TProgressProc& AProgress) {
  vcl::TMemoryStream scratch;
  std::vector<vcl::String> values(AMap.size());
  TDataReadControls controls(ASource);
  for (ASource->_First(); !ASource->_Eof(); ASource->_Next()) {
    // Copies the values, because a source may return references into buffers it reuses, as
    // TDBDDReader does for each column.
    for (size_t i = 0; i < AMap.size(); ++i)
      values[i] = ASource->_GetFieldValue(static_cast<int>(i));
    // Starts as true, so an empty AProgress, or one that leaves the flag alone, imports the
    // record.
    bool accept = true;
    if (AProgress)
      AProgress(Percent(ASource->_GetRecordNo(), ASource->_GetRecordCount()), values, accept);
    // A vetoed record is dropped before Append, so there is no insert to cancel; the loop still
    // advances through _Next.
    if (!accept) continue;
    ADataSet->Append();
    // Assignments run in source order, which settles two columns that share a field: if the first
    // holds "x" and the second is null, the field ends up cleared.
    for (size_t i = 0; i < AMap.size(); ++i) {
      vcl::TField* field = AMap[i];
      // Nullness is asked of the source because the copied text cannot show it: TDBDDReader
      // returns "" for a null as well as for an empty string. The source must still be on this
      // record.
      if (ASource->_FieldIsNull(static_cast<int>(i))) {
        field->Clear();
      } else if (field->IsBlob()) {
        // The scratch stream is shared by all blobs of the import. Without Clear, a 3-byte value
        // after a 10-byte one would keep the last 7 old bytes; without the rewind, the position
        // would still be behind the bytes just written.
        scratch.Clear();
        scratch.WriteBuffer(values[i].data(), static_cast<int64_t>(values[i].size()));
        scratch.SetPosition(0);
        static_cast<vcl::TBlobField*>(field)->LoadFromStream(&scratch);
      } else {
        field->SetAsString(values[i]);
      }
    }
    ADataSet->Post();
  }
}

}  // namespace

// Runs every check and the column mapping before a transaction is opened, so a refusal at that
// stage leaves nothing to undo.
void SaveDataToDataSet(vcl::TDataSet* ADataSet, IDataRead* ASource,
                       const TProgressProc& AProgress) {
  detail::CheckAssigned(ADataSet, "SaveDataToDataSet", "ADataSet");
  detail::CheckAssigned(ASource, "SaveDataToDataSet", "ASource");
  detail::CheckBrowsing(ADataSet, "SaveDataToDataSet");
  if (!ADataSet->CanModify())
    throw vcl::EDatabaseError(
        vcl::Format("SaveDataToDataSet: dataset %s is read-only", {detail::DataSetName(ADataSet)}));
  const std::vector<vcl::TField*> map = MapColumns(ADataSet, ASource);

  vcl::TCustomConnection* connection = ADataSet->Connection();
  // False both without a connection and inside a caller's transaction. It decides commit and
  // rollback alike, so a transaction opened by the caller is ended by neither.
  const bool ownTransaction = connection && !connection->InTransaction();
  if (ownTransaction) connection->StartTransaction();
  try {
    ImportRecords(ADataSet, ASource, map, AProgress);
    // Inside the try block so that a failing Commit also reaches the handler.
    if (ownTransaction) connection->Commit();
  } catch (...) {
    // Takes the dataset out of its insert before the transaction beneath it is rolled back. The
    // failure may also have come between records, for instance from the source's _Next, with no
    // insert pending.
    ADataSet->Cancel();
    // InTransaction is asked again because a failed Commit may already have ended the transaction,
    // leaving nothing to roll back.
    if (ownTransaction && connection->InTransaction()) RollbackQuietly(connection);
    throw;
  }
}

void SaveDataSetToTextStream(vcl::TDataSet* ADataSet, vcl::TStream* AStream,
                             TEncodeStrFun AEncodeStr, const TProgressProc& AProgress,
                             char ASeparator, char AQuote) {
  // Checked before the dataset, so when both arguments are null the error names AStream.
  detail::CheckAssigned(AStream, "SaveDataSetToTextStream", "AStream");
  vcl::IntfPtr<IDataRead> reader = ExportReader(ADataSet, "SaveDataSetToTextStream");
  // Writes directly into the caller's stream; nothing here takes back bytes already written when
  // the export fails midway.
  _SaveDataToTextStream(reader, AStream, AEncodeStr, ASeparator, AQuote, AProgress);
}

void SaveDataSetToTextFile(vcl::TDataSet* ADataSet, const vcl::String& AFileName,
                           TEncodeStrFun AEncodeStr, const TProgressProc& AProgress,
                           char ASeparator, char AQuote) {
  // Built before the file stream so that a refused dataset raises before anything is created on
  // disk.
  vcl::IntfPtr<IDataRead> reader = ExportReader(ADataSet, "SaveDataSetToTextFile");
  vcl::TSafeFileStream file(AFileName);
  _SaveDataToTextStream(reader, &file, AEncodeStr, ASeparator, AQuote, AProgress);
  // Reached only when the writer returned normally; an exception skips it, and with it the
  // replacement of the old file.
  file.Commit();
}

void SaveDataSetToBinaryStream(vcl::TDataSet* ADataSet, vcl::TStream* AStream,
                               const TProgressProc& AProgress) {
  detail::CheckAssigned(AStream, "SaveDataSetToBinaryStream", "AStream");
  vcl::IntfPtr<IDataRead> reader = ExportReader(ADataSet, "SaveDataSetToBinaryStream");
  _SaveDataToBinaryStream(reader, AStream, AProgress);
}

void SaveDataSetToBinaryFile(vcl::TDataSet* ADataSet, const vcl::String& AFileName,
                             const TProgressProc& AProgress) {
  // Same order as the text export: dataset checks, then the file, then Commit as the last step.
  vcl::IntfPtr<IDataRead> reader = ExportReader(ADataSet, "SaveDataSetToBinaryFile");
  vcl::TSafeFileStream file(AFileName);
  _SaveDataToBinaryStream(reader, &file, AProgress);
  file.Commit();
}

namespace LumoMultiDBDDWriter {
namespace {
detail::TModuleStart GStart;
}
void Initialize() { GStart.Enter(); }
void Finalize() { GStart.Leave(); }
}  // namespace LumoMultiDBDDWriter

}  // namespace lumo
