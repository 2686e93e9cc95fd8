// Datasets and fields: TField family, TDataSet with its cursor and states, TDataSource/TDataLink
// and the transaction interface of database connections.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/classes/Component.h"

namespace vcl {

class TDataSet;
class TDataSource;
class TStream;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
using enum TDataSetState;

enum class TFieldType { ftUnknown, ftString, ftInteger, ftMemo, ftBlob };
using enum TFieldType;

/// Raises EDatabaseError with AMessage, prefixed "<name>: " when AComponent has a name.
[[noreturn]] void DatabaseError(const String& AMessage, const TComponent* AComponent = nullptr);

/// One stored value: the bytes of text and blob fields, the number of integer fields, and a
/// null flag.
struct TFieldData {
  String FBytes;
  int64_t FInt = 0;
  bool FNull = true;
};

/// One record of a dataset's record store. FKey is the engine's row identity (a row id), 0 for
/// an in-memory record; FSerial identifies the record for bookmarks while it exists.
struct TRecordData {
  std::vector<TFieldData> FValues;
  int64_t FKey = 0;
  int64_t FSerial = 0;
  size_t FIndex = 0;
};

/// Definition of one field: what a dataset creates a TField from when it opens.
struct TFieldDef {
  String FName;
  TFieldType FDataType = ftString;
  int FSize = 0;
};

/// The field definitions of a dataset, in column order.
class TFieldDefs {
 public:
  void Add(const String& AName, TFieldType ADataType, int ASize = 0) {
    FItems.push_back({AName, ADataType, ASize});
  }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  /// Raises EListError outside 0 .. Count-1.
  const TFieldDef& Items(int AIndex) const;

 private:
  std::vector<TFieldDef> FItems;
};

/// A column of an open dataset, bound to the dataset's current record. Fields are owned by
/// their dataset, created when it opens and freed when it closes. Reading a field of a
/// dataset without a current record gives null; writing needs the edit or insert state.
class TField : public TComponent {
  VCL_CLASS(TField, TComponent)

 public:
  explicit TField(TComponent* AOwner);

  TDataSet* DataSet() const { return FDataSet; }
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& AValue) { FFieldName = AValue; }
  /// The label shown for the field: FieldName unless a label was set.
  const String& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& AValue) { FDisplayLabel = AValue; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  /// Position in the dataset's Fields.
  int Index() const { return FIndex; }

  virtual String AsString() const;
  virtual void SetAsString(const String& AValue);
  /// Raises EConvertError when the value is not an integer in the 32-bit range.
  virtual int AsInteger() const;
  virtual void SetAsInteger(int AValue);
  bool IsNull() const;
  /// Makes the value null.
  void Clear();
  /// True for binary large objects, memos included.
  virtual bool IsBlob() const { return false; }

 protected:
  friend class TDataSet;
  const TFieldData& Data() const;
  /// The value being edited; raises EDatabaseError unless the dataset is in edit or insert
  /// state.
  TFieldData& EditData();

 private:
  TDataSet* FDataSet = nullptr;
  String FFieldName;
  String FDisplayLabel;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FIndex = 0;
};

/// Text field; Size is the declared length, informative only (values are never cut).
class TStringField : public TField {
  VCL_CLASS(TStringField, TField)

 public:
  using TField::TField;
};

/// 64-bit integer field. AsString of null is ""; SetAsString("") clears; another text that is
/// not an integer raises EConvertError naming it.
class TIntegerField : public TField {
  VCL_CLASS(TIntegerField, TField)

 public:
  using TField::TField;
  String AsString() const override;
  void SetAsString(const String& AValue) override;
  int AsInteger() const override;
  void SetAsInteger(int AValue) override { SetAsLargeInt(AValue); }
  int64_t AsLargeInt() const { return Data().FInt; }
  void SetAsLargeInt(int64_t AValue);
};

/// Binary large object: any bytes, zero bytes included, kept exactly.
class TBlobField : public TField {
  VCL_CLASS(TBlobField, TField)

 public:
  using TField::TField;
  bool IsBlob() const override { return true; }
  /// The content, without a copy (valid until the record changes).
  const String& Bytes() const { return Data().FBytes; }
  /// Writes the whole content at AStream's position.
  void SaveToStream(TStream* AStream) const;
  /// Replaces the content by AStream's whole content, from its start.
  void LoadFromStream(TStream* AStream);
};

/// Text of any length.
class TMemoField : public TBlobField {
  VCL_CLASS(TMemoField, TBlobField)

 public:
  using TBlobField::TBlobField;
};

/// The fields of a dataset, in column order; not owning.
class TFields {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  /// Raises EListError outside 0 .. Count-1.
  TField* Fields(int AIndex) const;
  TField* operator[](int AIndex) const { return Fields(AIndex); }
  /// The field named AName (case-insensitive), or null.
  TField* FindField(std::string_view AName) const;

 private:
  friend class TDataSet;
  std::vector<TField*> FItems;
};

/// Identity of a record for GotoBookmark; 0 is no record.
using TBookmark = int64_t;

/// Receives a dataset's changes through a data source (grids and other data-aware controls).
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* AValue);
  /// The data source's dataset, or null.
  TDataSet* DataSet() const;
  bool Active() const;

  /// The dataset opened or closed.
  virtual void ActiveChanged() {}
  /// The dataset's fields changed.
  virtual void LayoutChanged() {}
  /// The records or the cursor changed.
  virtual void DataSetChanged() {}

 private:
  friend class TDataSource;
  TDataSource* FDataSource = nullptr;
};

/// Connects data links to a dataset.
class TDataSource : public TComponent {
  VCL_CLASS(TDataSource, TComponent)

 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* AValue);

  static void PublishProperties(TPropList& AList);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TDataLink;
  friend class TDataSet;
  enum class TEvent { Active, Layout, Data };
  void Notify(TEvent AEvent);
  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FLinks;
};

/// Hears of the changes that other connections announce on a channel of the database.
class TChangeListener {
 public:
  TChangeListener() = default;
  TChangeListener(const TChangeListener&) = delete;
  TChangeListener& operator=(const TChangeListener&) = delete;
  virtual ~TChangeListener() = default;
  /// Whether an announcement arrived since the last call (and clears that). Never waits for
  /// the network; safe from any thread.
  virtual bool Changed() = 0;
  /// What went wrong since the last call, "" when nothing did, and clears that: each loss of
  /// the listener's connection is told once, as is each new reason why connecting again failed
  /// (the listener keeps trying, waiting longer each time, and hears again once connected).
  /// Safe from any thread.
  virtual String TakeError() = 0;
};

/// Transactions of a database connection: the writes of every dataset on it between
/// StartTransaction and Commit become durable together, or none does after Rollback. Rollback
/// also re-reads the records of the connection's open datasets, so that none shows a write
/// that was undone (a pending edit or insert of such a dataset is cancelled first).
class TCustomConnection : public TComponent {
  VCL_CLASS(TCustomConnection, TComponent)

 public:
  using TComponent::TComponent;
  virtual bool Connected() const = 0;
  virtual bool InTransaction() const = 0;
  /// Raises EDatabaseError when a transaction is open already.
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  /// Starts hearing of announcements on AChannel (see Notify). Raises EDatabaseError when the
  /// engine has no such announcements.
  virtual std::unique_ptr<TChangeListener> Listen(const String& AChannel);
  /// Announces a change on AChannel to every listener of the database (at Commit when a
  /// transaction is open). Raises EDatabaseError when the engine has no such announcements.
  virtual void Notify(const String& AChannel, const String& APayload = "");
};

/// A table of records with a cursor. The records of an open dataset are held in a record
/// store, so the record count is exact and moving, RecNo, RecordCount and Post cost O(1)
/// (inserting before or deleting a record in the middle moves the later ones). Engines derive
/// from it and supply the Internal* operations: reading the field definitions and records
/// when the dataset opens, and writing a posted or deleted record through.
class TDataSet : public TComponent {
  VCL_CLASS(TDataSet, TComponent)

 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool AValue) { AValue ? Open() : Close(); }
  TDataSetState State() const { return FState; }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const { return FRecords.empty(); }
  /// 1-based position of the current record; 0 when there is none; in insert state, the
  /// position the new record will take.
  int RecNo() const;
  /// Makes record AValue (1-based) current; raises EDatabaseError outside 1 .. RecordCount.
  void SetRecNo(int AValue);
  /// The exact number of records (not counting one being inserted).
  int RecordCount() const;

  /// Starts a new record at the end.
  void Append();
  /// Starts a new record before the current one.
  void Insert();
  void Edit();
  /// Writes the record being edited or inserted through to the engine and stores it. On
  /// failure the dataset stays in its edit or insert state.
  void Post();
  /// Drops the pending edit or insert.
  void Cancel();
  void Delete();
  /// Whether records may be edited, inserted and deleted.
  virtual bool CanModify() const { return true; }
  /// Re-reads the records from the engine (keeps the fields and, where possible, RecNo).
  void Refresh();
  /// Name of a field that keeps the records in ascending order of its values (nulls first,
  /// numbers by value, other values by their bytes), or empty for the engine's order. With an
  /// order, a posted record moves to its place (and stays current) and Insert places the new
  /// record by its value. Raises EDatabaseError for a name that is not a field.
  const String& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const String& AValue);

  TFields* Fields() { return &FFields; }
  const TFields* Fields() const { return &FFields; }
  int FieldCount() const { return FFields.Count(); }
  /// Raises EDatabaseError "Field '%s' not found".
  TField* FieldByName(std::string_view AName) const;
  TField* FindField(std::string_view AName) const { return FFields.FindField(AName); }

  /// Counted: data links hear nothing until the last EnableControls, which tells them once.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  /// The current record's identity, 0 when there is none.
  TBookmark GetBookmark() const;
  bool BookmarkValid(TBookmark ABookmark) const;
  /// Makes the bookmarked record current; raises EDatabaseError when it no longer exists.
  void GotoBookmark(TBookmark ABookmark);

  /// The connection whose transactions cover this dataset's writes, or null when its records
  /// live only in memory.
  virtual TCustomConnection* Connection() const { return nullptr; }

 protected:
  friend class TField;
  friend class TDataSource;
  /// Engine: fills the field definitions (AddFieldDef) of the dataset being opened.
  virtual void InternalInitFieldDefs() = 0;
  /// Engine: adds every record (NewRecord) after the fields were created.
  virtual void InternalFetchRecords() = 0;
  /// Engine: releases what the open dataset holds (statements and the like).
  virtual void InternalClose() {}
  /// Engine: re-reads the records; by default drops the store and fetches again.
  virtual void InternalRefresh();
  /// Engine: writes ARecord through. AOriginal is the record as it was before the edit (an
  /// engine writes only the values that changed), null for a new record. May set
  /// ARecord.FKey and refresh its values from the engine.
  virtual void InternalPost(TRecordData& ARecord, const TRecordData* AOriginal) = 0;
  /// Engine: removes ARecord.
  virtual void InternalDelete(const TRecordData& ARecord) = 0;

  void AddFieldDef(const String& AName, TFieldType ADataType, int ASize = 0);
  /// A new record at the end of the store, every value null, for InternalFetchRecords.
  TRecordData& NewRecord();
  /// Frees the records of the store.
  void ClearRecords();
  void CheckActive() const;
  /// CheckActive, and posts a pending edit or insert (as moving the cursor does).
  void CheckBrowseMode();
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void CreateFields();
  void DestroyFields();
  void Renumber(size_t AFrom);
  void StartRecord(bool AAppend);
  void DataEvent(TDataSource::TEvent AEvent);
  TRecordData* CurrentRecord() const;
  const TFieldData& FieldData(int AIndex) const;
  TFieldData& EditFieldData(int AIndex);
  void SetEofBof();
  /// The field of IndexFieldNames, or null.
  const TField* OrderField() const;
  bool OrderedBefore(const TRecordData& A, const TRecordData& B) const;
  void SortRecords();
  /// Moves the record at FCursor to its ordered place; the cursor follows it.
  void Reposition();

  TDataSetState FState = dsInactive;
  std::vector<TFieldDef> FDefs;
  TFields FFields;
  std::vector<std::unique_ptr<TRecordData>> FRecords;
  std::unordered_map<int64_t, TRecordData*> FBySerial;
  int64_t FNextSerial = 1;
  /// Current record index; meaningful while records exist.
  size_t FCursor = 0;
  bool FEof = true, FBof = true;
  /// The record being edited or inserted, and where an insert goes.
  std::unique_ptr<TRecordData> FEditBuffer;
  size_t FInsertAt = 0;
  int FDisableCount = 0;
  int FPendingEvent = -1;
  std::vector<TDataSource*> FDataSources;
  String FIndexFieldNames;
};

/// Dataset whose records live in memory: define FieldDefs, Open, then add records. Closing
/// drops the records.
class TMemDataSet : public TDataSet {
  VCL_CLASS(TMemDataSet, TDataSet)

 public:
  using TDataSet::TDataSet;
  TFieldDefs* FieldDefs() { return &FFieldDefs; }

 protected:
  void InternalInitFieldDefs() override;
  void InternalFetchRecords() override {}
  /// The records are the data: nothing to re-read.
  void InternalRefresh() override {}
  void InternalPost(TRecordData&, const TRecordData*) override {}
  void InternalDelete(const TRecordData&) override {}

 private:
  TFieldDefs FFieldDefs;
};

}  // namespace vcl
