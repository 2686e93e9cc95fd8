// Datasets and fields: the record store, the cursor, edit states and data links.
#include "platform/db/DB.h"

#include <algorithm>
#include <limits>

#include "platform/classes/Streams.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

// Keeps a dataset's rows in memory and moves a cursor over them, with fields as typed views on the
// current row. Open builds field definitions, then fields, then records; Edit, Insert and Append
// put a separate buffer over the store, which field reads and writes use until Post merges it or
// Cancel drops it. Records carry a serial, used as bookmark, and their own position, so reordering
// must renumber them. State changes travel from dataset to data sources to data links, and can be
// held back by DisableControls.
VCL_DEFINE_ABSTRACT(TField)
VCL_DEFINE_COMPONENT(TStringField)
VCL_DEFINE_COMPONENT(TIntegerField)
VCL_DEFINE_COMPONENT(TBlobField)
VCL_DEFINE_COMPONENT(TMemoField)
VCL_DEFINE_COMPONENT(TDataSource)
VCL_DEFINE_ABSTRACT(TCustomConnection)
VCL_DEFINE_ABSTRACT(TDataSet)
VCL_DEFINE_COMPONENT(TMemDataSet)

void DatabaseError(const String& AMessage, const TComponent* AComponent) {
  // Throws on both paths, so callers put no return after it. A named component prefixes the
  // message: for one named Orders the text starts with "Orders: ".
  if (AComponent && !AComponent->Name().empty())
    throw EDatabaseError(AComponent->Name() + ": " + AMessage);
  throw EDatabaseError(AMessage);
}

const TFieldDef& TFieldDefs::Items(int AIndex) const {
  CheckListIndex(AIndex, Count());
  return FItems[static_cast<size_t>(AIndex)];
}

// ---- Fields ----

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// The reference points into the edit buffer or the current record, so it must not be kept across a
// cursor move, Post or Close.
const TFieldData& TField::Data() const {
  static const TFieldData null;
  return FDataSet ? FDataSet->FieldData(FIndex) : null;
}

// Write access goes through the dataset, which refuses it unless an edit or insert is under way.
TFieldData& TField::EditData() {
  if (!FDataSet) DatabaseError(Format("Field '%s' has no dataset", {FFieldName}));
  return FDataSet->EditFieldData(FIndex);
}

String TField::AsString() const {
  const TFieldData& d = Data();
  return d.FNull ? String() : d.FBytes;
}

void TField::SetAsString(const String& AValue) {
  TFieldData& d = EditData();
  // An empty string is stored as a value that is not null, unlike in TIntegerField, where empty
  // text clears the field.
  d.FBytes = AValue;
  d.FNull = false;
}

int TField::AsInteger() const { return IsNull() ? 0 : StrToInt(AsString()); }

void TField::SetAsInteger(int AValue) { SetAsString(IntToStr(AValue)); }

bool TField::IsNull() const { return Data().FNull; }

void TField::Clear() {
  TFieldData& d = EditData();
  d.FBytes.clear();
  // FInt must be zeroed too: TIntegerField::AsInteger reads it without testing FNull, so this is
  // what makes a cleared field read as 0.
  d.FInt = 0;
  d.FNull = true;
}

String TIntegerField::AsString() const {
  const TFieldData& d = Data();
  return d.FNull ? String() : IntToStr(d.FInt);
}

void TIntegerField::SetAsString(const String& AValue) {
  if (AValue.empty()) {
    Clear();
    return;
  }
  // The text is converted before SetAsLargeInt asks for the edit buffer, so a failed conversion
  // leaves the old value in place.
  SetAsLargeInt(StrToInt64(AValue));
}

int TIntegerField::AsInteger() const {
  // Values are held as 64 bits and narrowed only here. With a 32-bit int, 3000000000 raises
  // EConvertError instead of wrapping to a negative number.
  const int64_t v = Data().FInt;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw EConvertError(Format("%s is not within the range of an integer", {IntToStr(v)}));
  return static_cast<int>(v);
}

void TIntegerField::SetAsLargeInt(int64_t AValue) {
  TFieldData& d = EditData();
  d.FInt = AValue;
  // An integer lives in FInt alone; text left in FBytes would be a second, stale value.
  d.FBytes.clear();
  d.FNull = false;
}

void TBlobField::SaveToStream(TStream* AStream) const {
  const String& bytes = Bytes();
  // A null field and an empty one both write nothing, so the stream cannot tell them apart.
  if (!bytes.empty()) AStream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TBlobField::LoadFromStream(TStream* AStream) {
  const int64_t size = AStream->Size();
  String bytes(static_cast<size_t>(size), '\0');
  // The stream is read whole from its start, wherever its position was. The bytes go to a local
  // string first, so a failed read leaves the field unchanged; an empty stream gives an empty
  // value that is not null.
  AStream->SetPosition(0);
  if (size > 0) AStream->ReadBuffer(bytes.data(), size);
  TFieldData& d = EditData();
  d.FBytes = std::move(bytes);
  d.FNull = false;
}

TField* TFields::Fields(int AIndex) const {
  CheckListIndex(AIndex, Count());
  return FItems[static_cast<size_t>(AIndex)];
}

TField* TFields::FindField(std::string_view AName) const {
  // Linear search that ignores case; with duplicate names the first field wins. FieldByName is the
  // variant that raises when nothing matches.
  for (TField* f : FItems)
    if (AnsiSameText(f->FieldName(), AName)) return f;
  return nullptr;
}

// ---- Data links and data sources ----

TDataLink::~TDataLink() {
  // The source holds a bare pointer to this link, which must be gone before the link is.
  if (FDataSource) std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* AValue) {
  if (FDataSource == AValue) return;
  if (FDataSource) std::erase(FDataSource->FLinks, this);
  FDataSource = AValue;
  if (FDataSource) FDataSource->FLinks.push_back(this);
  // Called once both sides agree, so the link already sees the new source's dataset, or null after
  // detaching.
  ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

bool TDataLink::Active() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active();
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Done while the links are still attached, so they are told that the dataset is gone. The loop
  // below then cuts their back pointers, which keeps a link that outlives the source from touching
  // it in its destructor.
  SetDataSet(nullptr);
  for (TDataLink* link : FLinks) link->FDataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet* AValue) {
  if (FDataSet == AValue) return;
  if (FDataSet) {
    // The tie has two halves, the entry in FDataSources for events and the free notification for
    // destruction, and both are undone and made together.
    std::erase(FDataSet->FDataSources, this);
    FDataSet->RemoveFreeNotification(this);
  }
  FDataSet = AValue;
  if (FDataSet) {
    FDataSet->FDataSources.push_back(this);
    FDataSet->FreeNotification(this);
  }
  Notify(TEvent::Active);
}

void TDataSource::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FDataSet) {
    // Just the pointer is cleared. SetDataSet would call back into a dataset that is being
    // destroyed.
    FDataSet = nullptr;
    Notify(TEvent::Active);
  }
}

void TDataSource::Notify(TEvent AEvent) {
  const std::vector<TDataLink*> links = FLinks;  // a link may leave while told
  for (TDataLink* link : links) {
    // An earlier link's handler may have detached or destroyed this one, so its address is looked
    // up in the live list before it is used.
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) continue;
    switch (AEvent) {
      case TEvent::Active:
        link->ActiveChanged();
        break;
      case TEvent::Layout:
        link->LayoutChanged();
        break;
      case TEvent::Data:
        link->DataSetChanged();
        break;
    }
  }
}

void TDataSource::PublishProperties(TPropList& AList) {
  AList.Component("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
}

// Default for connections without change notifications: it raises, naming the class. Engines that
// have them override it.
std::unique_ptr<TChangeListener> TCustomConnection::Listen(const String& AChannel) {
  DatabaseError(Format("Connection cannot listen on channel \"%s\": %s has no change notifications",
                       {AChannel, ClassName()}),
                this);
}

void TCustomConnection::Notify(const String& AChannel, const String&) {
  DatabaseError(Format("Connection cannot notify channel \"%s\": %s has no change notifications",
                       {AChannel, ClassName()}),
                this);
}

// ---- TDataSet ----

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // Engines close in their own destructors (InternalClose is theirs); what is left here is
  // the store and the fields.
  FEditBuffer.reset();
  ClearRecords();
  // Fields go after the records because they hold no row data themselves, only an index into it.
  DestroyFields();
  // The pointer is cleared before the source is told, so links that ask for the dataset get null
  // and not an object halfway through destruction.
  for (TDataSource* ds : FDataSources)
    ds->FDataSet = nullptr, ds->Notify(TDataSource::TEvent::Active);
  FDataSources.clear();
}

void TDataSet::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // Compared by address only: the component is being destroyed.
  if (AOperation == opRemove) {
    std::erase_if(FDataSources, [&](const TComponent* ds) { return ds == AComponent; });
    std::erase_if(FFields.FItems, [&](const TComponent* f) { return f == AComponent; });
  }
}

void TDataSet::AddFieldDef(const String& AName, TFieldType ADataType, int ASize) {
  FDefs.push_back({AName, ADataType, ASize});
}

TRecordData& TDataSet::NewRecord() {
  auto rec = std::make_unique<TRecordData>();
  // Needs the fields to exist already: a record has one value slot for each field, addressed by
  // the field's FIndex.
  rec->FValues.resize(FFields.FItems.size());
  rec->FSerial = FNextSerial++;
  rec->FIndex = FRecords.size();
  // The map holds bare pointers. They stay valid when FRecords grows or is sorted, since only the
  // owning unique_ptrs move and not the records.
  FBySerial.emplace(rec->FSerial, rec.get());
  FRecords.push_back(std::move(rec));
  return *FRecords.back();
}

void TDataSet::ClearRecords() {
  // FNextSerial is not reset here, so a bookmark taken before a reload is not found afterwards
  // instead of naming some other record.
  FRecords.clear();
  FBySerial.clear();
  FCursor = 0;
}

void TDataSet::CreateFields() {
  for (size_t i = 0; i < FDefs.size(); ++i) {
    const TFieldDef& def = FDefs[i];
    TField* f = nullptr;
    switch (def.FDataType) {
      case ftInteger:
        f = new TIntegerField(this);
        break;
      case ftMemo:
        f = new TMemoField(this);
        break;
      case ftBlob:
        f = new TBlobField(this);
        break;
      default:
        f = new TStringField(this);
        break;
    }
    f->FDataSet = this;
    f->FFieldName = def.FName;
    // An unknown type has fallen through to a string field above, so it is reported as ftString.
    f->FDataType = def.FDataType == ftUnknown ? ftString : def.FDataType;
    f->FSize = def.FSize;
    // Equals the slot in a record's FValues. It relies on FFields being empty when this method
    // starts.
    f->FIndex = static_cast<int>(i);
    FFields.FItems.push_back(f);
  }
}

void TDataSet::DestroyFields() {
  std::vector<TField*> fields;
  // The list is emptied first because deleting a field can reach Notification, which erases from
  // the same vector and would upset this loop.
  fields.swap(FFields.FItems);
  for (TField* f : fields) delete f;
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive)
    DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // A pending edit is posted, not dropped, by moves, refreshes and new inserts. If Post raises,
  // the calling operation stops and the edit stays pending.
  if (FState == dsEdit || FState == dsInsert) Post();
}

void TDataSet::Open() {
  if (Active()) return;
  FDefs.clear();
  try {
    InternalInitFieldDefs();
    CreateFields();
    // Set before fetching, so the dataset already counts as active while its records come in. The
    // handler below turns it back if fetching fails.
    FState = dsBrowse;
    InternalFetchRecords();
  } catch (...) {
    FState = dsInactive;
    ClearRecords();
    DestroyFields();
    InternalClose();
    throw;
  }
  // The name may have been set while closed, when there were no fields to check it against. It is
  // cleared before raising, so the next Open does not fail for the same reason.
  if (!FIndexFieldNames.empty() && !FindField(FIndexFieldNames)) {
    const String name = FIndexFieldNames;
    FIndexFieldNames.clear();
    Close();
    DatabaseError(Format("Field '%s' not found", {name}), this);
  }
  SortRecords();
  SetEofBof();
  DataEvent(TDataSource::TEvent::Active);
}

void TDataSet::Close() {
  if (!Active()) return;
  // A pending edit is discarded here; callers that want to keep it must post first.
  FEditBuffer.reset();
  FState = dsInactive;
  InternalClose();
  ClearRecords();
  DestroyFields();
  FEof = FBof = true;
  DataEvent(TDataSource::TEvent::Active);
}

void TDataSet::SetEofBof() {
  FCursor = 0;
  FBof = true;
  // On a non-empty dataset only BOF is set; an empty one is at both ends at once.
  FEof = FRecords.empty();
}

TRecordData* TDataSet::CurrentRecord() const {
  return FCursor < FRecords.size() ? FRecords[FCursor].get() : nullptr;
}

const TFieldData& TDataSet::FieldData(int AIndex) const {
  static const TFieldData null;
  const auto i = static_cast<size_t>(AIndex);
  // The buffer hides the stored record, so readers see unposted values. During an insert it is the
  // sole place where the new row exists.
  if (FEditBuffer) return FEditBuffer->FValues[i];
  if (FState == dsInactive) return null;
  const TRecordData* rec = CurrentRecord();
  return rec ? rec->FValues[i] : null;
}

TFieldData& TDataSet::EditFieldData(int AIndex) {
  CheckActive();
  if (!FEditBuffer) DatabaseError("Dataset not in edit or insert mode", this);
  return FEditBuffer->FValues[static_cast<size_t>(AIndex)];
}

void TDataSet::First() {
  CheckBrowseMode();
  SetEofBof();
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Next() {
  CheckBrowseMode();
  if (FCursor + 1 < FRecords.size()) {
    ++FCursor;
    FEof = false;
  } else {
    // EOF is set by trying to pass the last record, not by reaching it. With two records, the
    // first Next moves to the second and the next one leaves the cursor there and sets FEof, so a
    // loop until EOF visits both.
    FEof = true;
  }
  FBof = false;
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Prior() {
  CheckBrowseMode();
  if (FCursor > 0 && !FRecords.empty()) {
    --FCursor;
    FBof = false;
  } else {
    FBof = true;
  }
  FEof = FRecords.empty();
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Last() {
  CheckBrowseMode();
  FCursor = FRecords.empty() ? 0 : FRecords.size() - 1;
  FEof = true;
  FBof = FRecords.empty();
  DataEvent(TDataSource::TEvent::Data);
}

int TDataSet::RecNo() const {
  if (FState == dsInactive) return 0;
  // A row being inserted reports the place it will take: 4 when appending to three records,
  // although RecordCount still gives 3.
  if (FState == dsInsert) return static_cast<int>(FInsertAt) + 1;
  return FRecords.empty() ? 0 : static_cast<int>(FCursor) + 1;
}

void TDataSet::SetRecNo(int AValue) {
  CheckBrowseMode();
  // Record numbers start at 1. The sign is tested first, as a negative number cast to size_t would
  // become huge.
  if (AValue < 1 || static_cast<size_t>(AValue) > FRecords.size())
    DatabaseError(Format("Record number %d out of range", {AValue}), this);
  FCursor = static_cast<size_t>(AValue - 1);
  FEof = FBof = false;
  DataEvent(TDataSource::TEvent::Data);
}

int TDataSet::RecordCount() const {
  CheckActive();
  return static_cast<int>(FRecords.size());
}

void TDataSet::StartRecord(bool AAppend) {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  auto rec = std::make_unique<TRecordData>();
  rec->FValues.resize(FFields.FItems.size());
  // Worked out after CheckBrowseMode, since posting an earlier edit can move the cursor. FCursor
  // itself is left alone, so Cancel returns to the record that was current.
  FInsertAt = AAppend || FRecords.empty() ? FRecords.size() : FCursor;
  FEditBuffer = std::move(rec);
  FState = dsInsert;
  FEof = FBof = false;
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Append() { StartRecord(true); }

void TDataSet::Insert() { StartRecord(false); }

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecords.empty()) {
    Insert();
    return;
  }
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  // Edits go to a full copy, so Cancel just drops it. The copy includes the serial and index,
  // which keeps bookmarks valid when Post moves it back over the record.
  FEditBuffer = std::make_unique<TRecordData>(*FRecords[FCursor]);
  FState = dsEdit;
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Renumber(size_t AFrom) {
  // Restores the rule that a record's FIndex is its position in FRecords; GotoBookmark depends on
  // it. Records before AFrom must not have moved.
  for (size_t i = AFrom; i < FRecords.size(); ++i) FRecords[i]->FIndex = i;
}

void TDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert)
    DatabaseError("Dataset not in edit or insert mode", this);
  const bool inserting = FState == dsInsert;
  // On failure the edit stays pending.
  InternalPost(*FEditBuffer, inserting ? nullptr : FRecords[FCursor].get());
  if (inserting) {
    // The serial is given out only now, so a cancelled insert uses none and has no bookmark.
    FEditBuffer->FSerial = FNextSerial++;
    TRecordData* rec = FEditBuffer.get();
    FRecords.insert(FRecords.begin() + static_cast<std::ptrdiff_t>(FInsertAt),
                    std::move(FEditBuffer));
    FBySerial.emplace(rec->FSerial, rec);
    Renumber(FInsertAt);
    FCursor = FInsertAt;
  } else {
    *FRecords[FCursor] = std::move(*FEditBuffer);
    FEditBuffer.reset();
  }
  // Runs after the record is in the store, because the posted values may have changed its place in
  // the sort order.
  Reposition();
  FState = dsBrowse;
  FEof = FBof = false;
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  FEditBuffer.reset();
  FState = dsBrowse;
  FEof = FBof = FRecords.empty();
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::Delete() {
  CheckActive();
  // The new row was never stored, so deleting it is the same as cancelling; the record under the
  // cursor stays.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  if (FRecords.empty()) DatabaseError("Cannot perform this operation on an empty dataset", this);
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  // The engine goes first: if it raises, the record is still in memory. The map entry is then
  // erased while the serial can still be read.
  InternalDelete(*FRecords[FCursor]);
  FBySerial.erase(FRecords[FCursor]->FSerial);
  FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(FCursor));
  Renumber(FCursor);
  // The cursor now stands on the following record, or on the new last one: deleting index 2 of
  // three records leaves it at 1.
  if (FCursor >= FRecords.size() && FCursor > 0) --FCursor;
  FEof = FBof = FRecords.empty();
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::InternalRefresh() {
  ClearRecords();
  InternalFetchRecords();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  const size_t cursor = FCursor;
  InternalRefresh();
  SortRecords();
  // The position is kept, not the record, as reloaded records get new serials. With the cursor at
  // 4 and three records left, it becomes 2.
  FCursor = FRecords.empty() ? 0 : std::min(cursor, FRecords.size() - 1);
  FEof = FBof = FRecords.empty();
  DataEvent(TDataSource::TEvent::Data);
}

void TDataSet::SetIndexFieldNames(const String& AValue) {
  if (Active()) {
    CheckBrowseMode();
    // Called for its exception: an unknown name is refused before the old order is replaced.
    if (!AValue.empty()) FieldByName(AValue);
  }
  FIndexFieldNames = AValue;
  if (!Active()) return;
  const TBookmark current = GetBookmark();
  SortRecords();
  // Sorting moves records under the cursor, so the current one is found again by its serial. An
  // empty name leaves the records in their present order.
  if (current) FCursor = FBySerial.at(current)->FIndex;
  DataEvent(TDataSource::TEvent::Data);
}

const TField* TDataSet::OrderField() const {
  return FIndexFieldNames.empty() ? nullptr : FindField(FIndexFieldNames);
}

bool TDataSet::OrderedBefore(const TRecordData& A, const TRecordData& B) const {
  const TField* f = OrderField();
  const TFieldData& a = A.FValues[static_cast<size_t>(f->Index())];
  const TFieldData& b = B.FValues[static_cast<size_t>(f->Index())];
  // Nulls sort first and two nulls count as equal, which keeps this a strict ordering as the sort
  // and search algorithms require.
  if (a.FNull || b.FNull) return a.FNull && !b.FNull;
  if (f->DataType() == ftInteger) return a.FInt < b.FInt;
  return CompareStr(a.FBytes, b.FBytes) < 0;
}

void TDataSet::SortRecords() {
  if (!OrderField()) return;
  // Stable, so records with equal keys keep their earlier relative order.
  std::stable_sort(FRecords.begin(), FRecords.end(),
                   [this](const auto& a, const auto& b) { return OrderedBefore(*a, *b); });
  Renumber(0);
}

void TDataSet::Reposition() {
  if (!OrderField() || FCursor >= FRecords.size()) return;
  std::unique_ptr<TRecordData> rec = std::move(FRecords[FCursor]);
  FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(FCursor));
  // After every record that does not sort after it: the last posted of equal records is last.
  auto at =
      std::upper_bound(FRecords.begin(), FRecords.end(), rec,
                       [this](const auto& a, const auto& b) { return OrderedBefore(*a, *b); });
  const size_t index = static_cast<size_t>(at - FRecords.begin());
  FRecords.insert(at, std::move(rec));
  // Only the span between old and new place has shifted. With keys 10, 20, 30 and the first
  // changed to 25, the record goes to index 1, and numbering restarts at 0, the lower of the two.
  Renumber(std::min(index, FCursor));
  FCursor = index;
}

TField* TDataSet::FieldByName(std::string_view AName) const {
  TField* f = FindField(AName);
  if (!f) DatabaseError(Format("Field '%s' not found", {AName}), this);
  return f;
}

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls() {
  // Calls nest, and only the one that brings the count to 0 sends the held event. An extra call is
  // ignored, and a negative FPendingEvent means nothing was held back.
  if (FDisableCount == 0 || --FDisableCount != 0 || FPendingEvent < 0) return;
  const auto event = static_cast<TDataSource::TEvent>(FPendingEvent);
  FPendingEvent = -1;
  DataEvent(event);
}

void TDataSet::DataEvent(TDataSource::TEvent AEvent) {
  if (FDisableCount > 0) {
    // Keep the most far-reaching of the events held back: Active, then Layout, then Data.
    const int e = static_cast<int>(AEvent);
    // Events are merged into one, so many changes under DisableControls cause a single
    // notification. The minimum works because lower enum values reach further.
    FPendingEvent = FPendingEvent < 0 ? e : std::min(FPendingEvent, e);
    return;
  }
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* ds : sources) ds->Notify(AEvent);
}

TBookmark TDataSet::GetBookmark() const {
  // Returns 0 for no bookmark, also during an insert, when the cursor still points at another
  // record.
  if (FState == dsInactive || FState == dsInsert) return 0;
  const TRecordData* rec = CurrentRecord();
  return rec ? rec->FSerial : 0;
}

bool TDataSet::BookmarkValid(TBookmark ABookmark) const { return FBySerial.contains(ABookmark); }

void TDataSet::GotoBookmark(TBookmark ABookmark) {
  CheckBrowseMode();
  // Looked up after CheckBrowseMode, whose Post may reposition records. The stored index then
  // gives the place without a search.
  auto it = FBySerial.find(ABookmark);
  if (it == FBySerial.end()) DatabaseError("Record not found", this);
  FCursor = it->second->FIndex;
  FEof = FBof = false;
  DataEvent(TDataSource::TEvent::Data);
}

// ---- TMemDataSet ----

void TMemDataSet::InternalInitFieldDefs() {
  // Open empties FDefs first, so the definitions are copied afresh each time and changes to
  // FFieldDefs take effect at the next Open.
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& d = FFieldDefs.Items(i);
    AddFieldDef(d.FName, d.FDataType, d.FSize);
  }
}

}  // namespace vcl
