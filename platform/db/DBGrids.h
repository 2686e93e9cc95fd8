// Data grids: TCustomDBGrid/TDBGrid showing a dataset through a data link, and their columns.
#pragma once

#include <memory>

#include "platform/classes/Collection.h"
#include "platform/controls/Controls.h"
#include "platform/db/DB.h"

namespace vcl {

class TColumn;
class TCustomDBGrid;

/// The title of a grid column. Its caption falls back to the column's field's DisplayLabel
/// (or to the column's FieldName when the field is absent) until one is set.
class TColumnTitle : public TPersistent {
  VCL_CLASS(TColumnTitle, TPersistent)

 public:
  explicit TColumnTitle(TColumn* AColumn) : FColumn(AColumn) {}

  String Caption() const;
  void SetCaption(const String& AValue);
  /// True once a caption was set (it is then stored).
  bool IsCaptionStored() const { return FCaptionAssigned; }
  /// Forgets the set caption: the fallback applies again.
  void RestoreDefaults();
  void Assign(TPersistent* ASource) override;

  static void PublishProperties(TPropList& AList);

 protected:
  TPersistent* GetOwner() const override;

 private:
  TColumn* FColumn;
  String FCaption;
  bool FCaptionAssigned = false;
};

/// One column of a data grid: a field by name and a title.
class TColumn : public TCollectionItem {
  VCL_CLASS(TColumn, TCollectionItem)

 public:
  explicit TColumn(TCollection* ACollection);
  ~TColumn() override;

  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& AValue) { FFieldName = AValue; }
  /// The field of the grid's dataset named FieldName, or null (looked up at each call, so a
  /// reopened dataset's new fields are found).
  TField* Field() const;
  TColumnTitle* Title() const { return FTitle.get(); }
  /// Copies AValue (Assign).
  void SetTitle(TColumnTitle* AValue) { FTitle->Assign(AValue); }
  /// The grid the column belongs to, or null.
  TCustomDBGrid* Grid() const;

  void Assign(TPersistent* ASource) override;
  String DisplayName() const override;
  static void PublishProperties(TPropList& AList);

 private:
  String FFieldName;
  std::unique_ptr<TColumnTitle> FTitle;
};

enum class TDBGridColumnsState { csDefault, csCustomized };
using enum TDBGridColumnsState;

/// The columns of a data grid. While State is csDefault the grid makes one column per field
/// of its open dataset; adding a column makes the columns csCustomized, and setting the state
/// back to csDefault rebuilds them from the fields.
class TDBGridColumns : public TOwnedCollectionOf<TColumn> {
  VCL_CLASS(TDBGridColumns, TOwnedCollection)

 public:
  explicit TDBGridColumns(TCustomDBGrid* AGrid);
  TCustomDBGrid* Grid() const { return FGrid; }
  TDBGridColumnsState State() const { return FState; }
  void SetState(TDBGridColumnsState AValue);

 protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;

 private:
  friend class TCustomDBGrid;
  TCustomDBGrid* FGrid;
  TDBGridColumnsState FState = csDefault;
  bool FBuilding = false;
};

/// A grid that shows a dataset's records through a data source. Columns is protected here,
/// as on the platform, and published by TDBGrid.
class TCustomDBGrid : public TCustomControl {
  VCL_CLASS(TCustomDBGrid, TCustomControl)

 public:
  explicit TCustomDBGrid(TComponent* AOwner);
  ~TCustomDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  /// The dataset shown, or null.
  TDataSet* DataSet() const;

 protected:
  friend class TDBGridColumns;
  TDBGridColumns* Columns() const { return FColumns.get(); }
  /// Copies AValue (Assign).
  void SetColumns(TDBGridColumns* AValue) { FColumns->Assign(AValue); }
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  /// Rebuilds default columns from the dataset's fields (none while it is closed).
  void LinkActive();

 private:
  class TGridDataLink;
  std::unique_ptr<TDBGridColumns> FColumns;
  std::unique_ptr<TGridDataLink> FLink;
};

class TDBGrid : public TCustomDBGrid {
  VCL_CLASS(TDBGrid, TCustomDBGrid)

 public:
  using TCustomDBGrid::Columns;
  using TCustomDBGrid::SetColumns;
  using TCustomDBGrid::TCustomDBGrid;
  static void PublishProperties(TPropList& AList);
};

/// Registers the database classes for form reading (runs once when the platform loads).
void RegisterDBClasses();

}  // namespace vcl
