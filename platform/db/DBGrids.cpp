// Data grids and their columns; registration of the database classes for form reading.
#include "platform/db/DBGrids.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/classes/UpdateGuard.h"
#include "platform/db/SQLiteDataSet.h"

namespace vcl {

// Keeps a grid's columns in step with the fields of the dataset it shows. A private data link
// passes open, close and layout events to LinkActive, which rebuilds the columns for as long as
// their state is csDefault; a column added from elsewhere makes them csCustomized and ends the
// rebuilding. A column stores just a field name and finds its field through its collection, the
// grid and the link at each call. A start-up object at the end registers the database classes.
VCL_DEFINE_CLASS(TColumnTitle)
VCL_DEFINE_COLLECTION_ITEM(TColumn)
VCL_DEFINE_CLASS(TDBGridColumns)
VCL_DEFINE_ABSTRACT(TCustomDBGrid)
VCL_DEFINE_COMPONENT(TDBGrid)

// ---- Columns ----

String TColumnTitle::Caption() const {
  if (FCaptionAssigned) return FCaption;
  if (TField* f = FColumn->Field()) return f->DisplayLabel();
  return FColumn->FieldName();
}

// An empty AValue counts as set too: Caption then returns "" and not the field's label, until
// RestoreDefaults.
void TColumnTitle::SetCaption(const String& AValue) {
  FCaption = AValue;
  FCaptionAssigned = true;
}

void TColumnTitle::RestoreDefaults() {
  FCaption.clear();
  FCaptionAssigned = false;
}

void TColumnTitle::Assign(TPersistent* ASource) {
  auto* src = As<TColumnTitle>(ASource);
  if (!src) {
    TPersistent::Assign(ASource);
    return;
  }
  // Copied with the flag and not through SetCaption, so a source still on its fallback leaves this
  // title on its own fallback.
  FCaption = src->FCaption;
  FCaptionAssigned = src->FCaptionAssigned;
}

TPersistent* TColumnTitle::GetOwner() const { return FColumn; }

void TColumnTitle::PublishProperties(TPropList& AList) {
  AList.Str("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption)
      .StoredBy(&TColumnTitle::IsCaptionStored);
}

TColumn::TColumn(TCollection* ACollection)
    : TCollectionItem(ACollection), FTitle(std::make_unique<TColumnTitle>(this)) {}

TColumn::~TColumn() = default;

TCustomDBGrid* TColumn::Grid() const {
  auto* columns = As<TDBGridColumns>(Collection());
  return columns ? columns->Grid() : nullptr;
}

TField* TColumn::Field() const {
  TCustomDBGrid* grid = Grid();
  TDataSet* ds = grid ? grid->DataSet() : nullptr;
  // Closing the dataset frees its fields, so callers must not keep the result across a close.
  return ds && ds->Active() ? ds->FindField(FFieldName) : nullptr;
}

void TColumn::Assign(TPersistent* ASource) {
  auto* src = As<TColumn>(ASource);
  if (!src) {
    TCollectionItem::Assign(ASource);
    return;
  }
  FFieldName = src->FFieldName;
  // Copies into the existing title, whose FColumn must go on pointing at this column.
  FTitle->Assign(src->FTitle.get());
}

String TColumn::DisplayName() const {
  return FFieldName.empty() ? TCollectionItem::DisplayName() : FFieldName;
}

void TColumn::PublishProperties(TPropList& AList) {
  AList.Str("FieldName", &TColumn::FieldName, &TColumn::SetFieldName);
  AList.Object("Title", &TColumn::Title, &TColumn::SetTitle);
}

TDBGridColumns::TDBGridColumns(TCustomDBGrid* AGrid) : TOwnedCollectionOf(AGrid), FGrid(AGrid) {}

void TDBGridColumns::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  TOwnedCollectionOf::Notify(AItem, AAction);
  // FBuilding marks LinkActive's own additions. Without it the first default column would switch
  // the state to csCustomized, and the next open would rebuild nothing.
  if (AAction == cnAdded && !FBuilding) FState = csCustomized;
}

void TDBGridColumns::SetState(TDBGridColumnsState AValue) {
  FState = AValue;
  // LinkActive returns early unless FState is csDefault, so the state is set before the call.
  if (AValue == csDefault) FGrid->LinkActive();
}

// ---- The grid ----

class TCustomDBGrid::TGridDataLink : public TDataLink {
 public:
  explicit TGridDataLink(TCustomDBGrid* AGrid) : FGrid(AGrid) {}
  // DataSetChanged is not overridden: moving the cursor rebuilds no columns.
  void ActiveChanged() override { FGrid->LinkActive(); }
  void LayoutChanged() override { FGrid->LinkActive(); }

 private:
  TCustomDBGrid* FGrid;
};

TCustomDBGrid::TCustomDBGrid(TComponent* AOwner)
    : TCustomControl(AOwner),
      FColumns(std::make_unique<TDBGridColumns>(this)),
      FLink(std::make_unique<TGridDataLink>(this)) {
  SetBounds(0, 0, 320, 120);
}

TCustomDBGrid::~TCustomDBGrid() {
  // The link goes first, so that no dataset event reaches columns already freed. reset() nulls
  // each pointer before deleting, which the null tests on FLink and FColumns rely on.
  FLink.reset();
  FColumns.reset();
}

TDataSource* TCustomDBGrid::DataSource() const { return FLink ? FLink->DataSource() : nullptr; }

TDataSet* TCustomDBGrid::DataSet() const { return FLink ? FLink->DataSet() : nullptr; }

void TCustomDBGrid::SetDataSource(TDataSource* AValue) {
  if (AValue == FLink->DataSource()) return;
  if (TDataSource* old = FLink->DataSource()) old->RemoveFreeNotification(this);
  FLink->SetDataSource(AValue);
  // Asks to be told when the source goes away, so that Notification can drop the link's pointer to
  // it.
  if (AValue) AValue->FreeNotification(this);
}

void TCustomDBGrid::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove && FLink && AComponent == FLink->DataSource())
    FLink->SetDataSource(nullptr);
}

void TCustomDBGrid::LinkActive() {
  if (!FColumns || FColumns->FState != csDefault) return;
  FColumns->FBuilding = true;
  try {
    TUpdateGuard update(FColumns.get());
    FColumns->Clear();
    if (TDataSet* ds = DataSet(); ds && ds->Active())
      for (int i = 0; i < ds->FieldCount(); ++i)
        FColumns->Add()->SetFieldName(ds->Fields()->Fields(i)->FieldName());
  } catch (...) {
    // A flag left raised would stop later additions from customizing the columns.
    FColumns->FBuilding = false;
    throw;
  }
  FColumns->FBuilding = false;
}

void TDBGrid::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  AList.Object("Columns", &TDBGrid::Columns, &TDBGrid::SetColumns);
  AList.Component("DataSource", &TDBGrid::DataSource, &TDBGrid::SetDataSource);
  PublishShowHint(AList);
  PublishVisible(AList);
}

// ---- Registration ----

void RegisterDBClasses() {
  // The initializer of a local static runs once, so repeated calls register nothing twice.
  static const bool registered = [] {
    RegisterClasses({
        TDataSource::StaticClass(),
        TMemDataSet::StaticClass(),
        TSQLiteConnection::StaticClass(),
        TSQLiteDataSet::StaticClass(),
        TCustomDBGrid::StaticClass(),
        TDBGrid::StaticClass(),
        TColumn::StaticClass(),
        TStringField::StaticClass(),
        TIntegerField::StaticClass(),
        TMemoField::StaticClass(),
        TBlobField::StaticClass(),
    });
    return true;
  }();
  (void)registered;
}

namespace {
// Library start-up: the class registry is created on first use, so it exists here.
const struct TDBClassesRegistrar {
  TDBClassesRegistrar() { RegisterDBClasses(); }
} GDBClassesRegistrar;
}  // namespace

}  // namespace vcl
