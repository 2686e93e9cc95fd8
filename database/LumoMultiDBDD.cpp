// The dataset dictionary and the translation of dataset contents.
#include "database/LumoMultiDBDD.h"

#include <new>
#include <unordered_set>
#include <vector>

#include "database/DBChecks.h"
#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"

namespace lumo {

VCL_DEFINE_COMPONENT(TLumoMultiDBDD)

void TLumoMultiDBDD::SetDataSet(vcl::TDataSet* AValue) {
  FDataSet = AValue;
  if (FDataSet) FDataSet->FreeNotification(this);
}

TLumoMultiDBDD::~TLumoMultiDBDD() { StopListening(); }

// The listener was obtained from the dataset's connection, so it goes when the dataset goes. The
// table is not touched here.
void TLumoMultiDBDD::Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == vcl::opRemove && AComponent == FDataSet) {
    FDataSet = nullptr;
    StopListening();
  }
}

// The pointer that lookups read is cleared before the listener is destroyed, so a lookup that
// starts afterwards finds null and takes the path without refresh.
void TLumoMultiDBDD::StopListening() {
  FListening.store(nullptr, std::memory_order_release);
  FListener.reset();
}

void TLumoMultiDBDD::SetRefreshChannel(const vcl::String& AValue) {
  // Setting the same channel again must not drop a listener that is already running.
  if (AValue == FRefreshChannel) return;
  StopListening();
  FRefreshChannel = AValue;
}

vcl::String TLumoMultiDBDD::RefreshError() const {
  std::lock_guard lock(FRefreshLock);
  return FRefreshError;
}

void TLumoMultiDBDD::BuildDictionary() {
  if (!FDataSet)
    throw vcl::Exception(
        vcl::Format("data dictionary: \"%s\" has no DataSet assigned.", {DDName()}));
  // Only a pending edit or insert is turned away here. CheckBrowsing would raise for a closed
  // dataset too, which is why the state is tested first.
  if (FDataSet->State() == vcl::dsEdit || FDataSet->State() == vcl::dsInsert)
    detail::CheckBrowsing(FDataSet, "TLumoMultiDBDD.BuildDictionary");
  // The FListener test makes this a one-time step: later builds keep the listener and do not read
  // the dataset a second time.
  if (!FRefreshChannel.empty() && !FListener) {
    vcl::TCustomConnection* connection = FDataSet->Connection();
    if (!connection)
      throw vcl::Exception(
          vcl::Format("data dictionary: \"%s\" cannot refresh on channel \"%s\": its DataSet has "
                      "no connection.",
                      {DDName(), FRefreshChannel}));
    FListener = connection->Listen(FRefreshChannel);
    // Listening from now on: what was committed before the dataset was read is read now.
    if (FDataSet->Active()) FDataSet->Refresh();
    // Published last: a lookup that sees the pointer through its acquire load also sees the
    // finished listener, and it cannot take an announcement before the dataset was read again.
    FListening.store(FListener.get(), std::memory_order_release);
  }
  TDBDDReader reader(FDataSet);  // lent to the build, never counted
  BuildHashTable(&reader);
}

namespace {
/// The dictionary whose table the calling thread is swapping: its build's events may look up.
thread_local const TLumoMultiDBDD* tRebuilding = nullptr;
}  // namespace

// Three paths: a lookup made from inside this thread's own rebuild goes straight to the table, one
// without a listener needs no lock, and the rest refresh if an announcement is waiting and then
// read under the shared lock.
vcl::String TLumoMultiDBDD::GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                                            const vcl::String& ASeqNo) {
  vcl::TChangeListener* listener = FListening.load(std::memory_order_acquire);
  // Refresh holds FTableLock exclusively on this thread during the swap, so an event of the build
  // that looks something up here must not try to lock it again.
  if (tRebuilding == this) return inherited::GetDisplayValue(ADDKey, ACodePage, ASeqNo);
  if (!listener) {
    vcl::String value = inherited::GetDisplayValue(ADDKey, ACodePage, ASeqNo);
    // The lookup above may itself have caused the first build, which publishes a listener. Its
    // value is then discarded and the lookup repeated under the lock.
    if (!FListening.load(std::memory_order_acquire)) return value;
    listener = FListening.load(std::memory_order_acquire);  // the build just started listening
  }
  // Only the lookup that takes the announcement refreshes; the others answer meanwhile.
  if (listener->Changed()) Refresh();
  std::shared_lock lock(FTableLock);
  return inherited::GetDisplayValue(ADDKey, ACodePage, ASeqNo);
}

// Called by Refresh with FRefreshLock held, which guards FRefreshError; the event also runs under
// that lock, so a handler should use AMessage and not call RefreshError.
void TLumoMultiDBDD::ReportRefreshError(const vcl::String& AMessage) {
  FRefreshError = AMessage;
  if (OnRefreshError) OnRefreshError(this, AMessage);
}

// Dry run of a build: it finds the columns, then composes each record's key with GetHashKey and
// looks for repeats. Refresh calls it before clearing anything, so bad records are found while the
// old table is still whole.
void TLumoMultiDBDD::CheckRecords() {
  vcl::String names[4] = {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  if (!UseDefaultFields()) {
    names[0] = FieldsOption()->DDKeyField();
    names[1] = FieldsOption()->CodePageField();
    names[2] = FieldsOption()->SeqNoField();
    names[3] = FieldsOption()->DisplayValueField();
  }
  TDBDDReader reader(FDataSet);
  // An index of -1 marks a column the dataset lacks. Only the key and the display value are
  // required; a missing code page or sequence column counts as an empty string in the key.
  int columns[4] = {-1, -1, -1, -1};
  for (int i = 0; i < reader._GetFieldCount(); ++i)
    for (int c = 0; c < 4; ++c)
      if (vcl::AnsiCompareText(reader._GetFieldName(i), names[c]) == 0) {
        columns[c] = i;
        break;
      }
  TDataReadControls controls(&reader);
  reader._First();
  // Missing columns are an error only when there is a record to read, so an empty dataset passes.
  if (!reader._Eof() && (columns[0] < 0 || columns[3] < 0))
    throw vcl::Exception(
        vcl::Format("data dictionary \"%s\": the record source has no column \"%s\".",
                    {DDName(), columns[0] < 0 ? names[0] : names[3]}));
  // A handler that filters records may drop a duplicate: only the build can judge then.
  if (!OnBuildingDD) {
    // Counts from 1 and is used only to say which record was reached when memory runs out.
    int recordNo = 1;
    try {
      std::unordered_set<vcl::String> keys;
      // A record count below zero is raised to 0, since the cast to size_t would turn it into a
      // huge reservation.
      keys.reserve(static_cast<size_t>(std::max(reader._GetRecordCount(), 0)));
      const vcl::String none;
      for (; !reader._Eof(); reader._Next(), ++recordNo) {
        vcl::String key = GetHashKey(reader._GetFieldValue(columns[0]),
                                     columns[1] >= 0 ? reader._GetFieldValue(columns[1]) : none,
                                     columns[2] >= 0 ? reader._GetFieldValue(columns[2]) : none);
        if (!keys.insert(key).second)
          throw vcl::Exception(vcl::Format("data dictionary \"%s\": the key \"%s\" appears twice.",
                                           {DDName(), vcl::CutQuotedValue(key)}));
      }
    } catch (const std::bad_alloc&) {
      RaiseOutOfMemory(recordNo, "checking the records");
    }
  }
}

// Runs in two stages. Reading and checking the dataset happens under FRefreshLock alone, so other
// lookups go on with the old table; FTableLock is taken only for the swap. Errors derived from
// vcl::Exception in either stage are reported instead of thrown to the lookup.
void TLumoMultiDBDD::Refresh() {
  std::lock_guard refresh(FRefreshLock);
  if (FListener)
    if (const vcl::String error = FListener->TakeError(); !error.empty())
      ReportRefreshError(vcl::Format("data dictionary \"%s\": %s", {DDName(), error}));
  try {
    if (!FDataSet)
      throw vcl::Exception(
          vcl::Format("data dictionary: \"%s\" has no DataSet assigned.", {DDName()}));
    detail::CheckBrowsing(FDataSet, "TLumoMultiDBDD.Refresh");
    // The other threads' lookups read the table, not the dataset: they go on meanwhile.
    FDataSet->Refresh();
    CheckRecords();
  } catch (const vcl::Exception& e) {
    ReportRefreshError(
        vcl::Format("data dictionary \"%s\": refresh failed, the old table stays: %s",
                    {DDName(), e.Message()}));
    return;
  }
  std::unique_lock table(FTableLock);
  // Marks this thread as rebuilding and restores the previous mark on every exit. If an event in
  // the rebuild of dictionary A makes B refresh, the mark goes from A to B and back to A.
  struct TRebuildMark {
    const TLumoMultiDBDD* FOuter = tRebuilding;
    explicit TRebuildMark(const TLumoMultiDBDD* ADD) { tRebuilding = ADD; }
    ~TRebuildMark() { tRebuilding = FOuter; }
  } mark(this);
  try {
    ClearHashTable();
    LoadDictionaryData();
  } catch (const vcl::Exception& e) {
    // The table has already been cleared at this point, so unlike the message above this one does
    // not say that the old table stays.
    ReportRefreshError(
        vcl::Format("data dictionary \"%s\": refresh failed: %s", {DDName(), e.Message()}));
  }
}

void TLumoMultiDBDD::PublishProperties(vcl::TPropList& AList) {
  PublishDDName(AList);
  AList.Component("DataSet", &TLumoMultiDBDD::DataSet, &TLumoMultiDBDD::SetDataSet);
  AList.Str("RefreshChannel", &TLumoMultiDBDD::RefreshChannel, &TLumoMultiDBDD::SetRefreshChannel);
  PublishFields(AList);
  PublishEvents(AList);
}

namespace {

/// Rolls back on the way out of a failure; the failure, not a rollback error, is what leaves.
void RollbackQuietly(vcl::TCustomConnection* AConnection) {
  try {
    AConnection->Rollback();
  } catch (const vcl::Exception&) {
  }
}

/// The names of a ";"-separated list: every separator ends a name, and one is added at the end.
std::vector<vcl::String> SplitFieldNames(const vcl::String& AFieldNames) {
  // The added separator closes the last name: "a;;b" becomes "a;;b;", with separators at 1, 2 and
  // 4, which gives "a", "" and "b".
  std::vector<vcl::String> names;
  const vcl::String list = AFieldNames + ";";
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != ';') continue;
    names.push_back(list.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

void TranslateRecords(vcl::TDataSet* ADataSet, const std::vector<vcl::TField*>& AFields,
                      TCustomMultiDD* ADictionary, const vcl::String& ACodePage) {
  // All bookmarks are collected before the first edit, because a Post that changes a sorted field
  // can move the record and make a First/Next loop skip it or meet it twice.
  std::vector<vcl::TBookmark> records;
  records.reserve(static_cast<size_t>(ADataSet->RecordCount()));
  for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next())
    records.push_back(ADataSet->GetBookmark());
  if (records.empty()) return;
  static const vcl::String seqNo = "0";
  for (vcl::TBookmark bookmark : records) {
    ADataSet->GotoBookmark(bookmark);
    ADataSet->Edit();
    for (vcl::TField* field : AFields) {
      // Reading a null as a string and writing it back would store a value where there was none.
      if (field->IsNull()) continue;
      field->SetAsString(ADictionary->GetDisplayValue(field->AsString(), ACodePage, seqNo));
    }
    ADataSet->Post();
  }
  // The last bookmark visited need not be the last record once posts have moved records, so the
  // cursor is sent to the end explicitly.
  ADataSet->Last();
  ADataSet->Next();
}

}  // namespace

void ReplaceDataSetContent(vcl::TDataSet* ADataSet, const vcl::String& AFieldNames,
                           const vcl::String& ADDName, const vcl::String& ACodePage) {
  detail::CheckAssigned(ADataSet, "ReplaceDataSetContent", "ADataSet");
  TCustomMultiDD* dictionary = LumoDDStorage ? LumoDDStorage->FindDD(ADDName) : nullptr;
  if (!dictionary || AFieldNames.empty()) return;
  detail::CheckBrowsing(ADataSet, "ReplaceDataSetContent");
  // Names are resolved before controls are disabled or a transaction starts, so an unknown field
  // leaves nothing to undo.
  std::vector<vcl::TField*> fields;
  for (const vcl::String& name : SplitFieldNames(AFieldNames))
    fields.push_back(ADataSet->FieldByName(name));
  // Built now, not lazily inside the walk: a dictionary over this same dataset would move its
  // cursor in the middle of an edit.
  if (!dictionary->Built()) dictionary->LoadDictionaryData();

  vcl::TCustomConnection* connection = ADataSet->Connection();
  // A transaction the caller already opened is neither committed nor rolled back here; on failure
  // its outcome stays with the caller.
  const bool ownTransaction = connection && !connection->InTransaction();
  ADataSet->DisableControls();
  try {
    if (ownTransaction) connection->StartTransaction();
    TranslateRecords(ADataSet, fields, dictionary, ACodePage);
    if (ownTransaction) connection->Commit();
  } catch (...) {
    // The pending edit is dropped first, then the transaction is undone. InTransaction is asked
    // again because the failure may have come from StartTransaction or Commit, with no transaction
    // left open.
    ADataSet->Cancel();
    if (ownTransaction && connection->InTransaction()) RollbackQuietly(connection);
    ADataSet->EnableControls();
    throw;
  }
  ADataSet->EnableControls();
}

namespace LumoMultiDBDD {
namespace {
detail::TModuleStart GStart;
}
// Registration depends on GStart.Enter() and removal on GStart.Leave(), so the two calls must stay
// paired.
void Initialize() {
  if (!GStart.Enter()) return;
  vcl::RegisterClasses({TLumoMultiDBDD::StaticClass()});
}
void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoMultiDBDD::StaticClass());
}
}  // namespace LumoMultiDBDD

}  // namespace lumo
