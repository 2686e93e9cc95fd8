// TListColumn(s), TListItem(s) and TCustomListView/TListView.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/Lists.h"
#include "platform/controls/Controls.h"

namespace vcl {

class TCustomListView;
class TListItems;
class TStream;

VCL_DECLARE_EXCEPTION(EListViewError, Exception);

/// One column of a report-style list view.
class TListColumn : public TCollectionItem {
  VCL_CLASS(TListColumn, TCollectionItem)

 public:
  explicit TListColumn(TCollection* ACollection);

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& AValue);
  int Width() const { return FWidth; }
  void SetWidth(int AValue);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue) { FAutoSize = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int AValue) { FMaxWidth = AValue; }
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int AValue) { FMinWidth = AValue; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t AValue) { FTag = AValue; }

  void Assign(TPersistent* ASource) override;
  String DisplayName() const override;
  static void PublishProperties(TPropList& AList);

 private:
  String FCaption;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = false;
  int FImageIndex = -1, FMaxWidth = 0, FMinWidth = 0;
  intptr_t FTag = 0;
};

/// The columns of a list view, owned by it.
class TListColumns : public TOwnedCollectionOf<TListColumn> {
  VCL_CLASS(TListColumns, TOwnedCollection)

 public:
  explicit TListColumns(TCustomListView* AOwner);
  TCustomListView* Owner() const { return FListView; }

 private:
  TCustomListView* FListView;
};

/// One row of a list view: a caption and the texts of the further columns (SubItems).
class TListItem : public TPersistent {
  VCL_CLASS(TListItem, TPersistent)

 public:
  ~TListItem() override;

  TListItems* Owner() const { return FOwner; }
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& AValue) { FCaption = AValue; }
  TStrings* SubItems() const { return FSubItems.get(); }
  /// Copies AValue (Assign).
  void SetSubItems(TStrings* AValue) { FSubItems->Assign(AValue); }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  int StateIndex() const { return FStateIndex; }
  void SetStateIndex(int AValue) { FStateIndex = AValue; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue) { FChecked = AValue; }
  void* Data() const { return FData; }
  void SetData(void* AValue) { FData = AValue; }
  /// Position in the list.
  int Index() const;
  /// Frees the item; it leaves its list.
  void Delete() { delete this; }

  /// Copies another item's caption, sub-items, indexes, check mark and data.
  void Assign(TPersistent* ASource) override;

 private:
  friend class TListItems;
  explicit TListItem(TListItems* AOwner);

  TListItems* FOwner;
  String FCaption;
  std::unique_ptr<TStringList> FSubItems;
  int FImageIndex = -1, FStateIndex = -1;
  bool FChecked = false;
  void* FData = nullptr;
};

/// The rows of a list view.
///
/// Form files: the rows are stored as the binary property `Items.ItemList`, little-endian:
///   int32 item count, then each item as
///   int32 ImageIndex, int32 StateIndex, uint8 Checked (0/1), int32 caption length, the caption
///   bytes, int32 sub-item count, then each sub-item as int32 length and its bytes.
/// Counts and lengths are checked against the bytes that remain (EReadError "Invalid list item
/// data" otherwise). Data pointers are not stored.
class TListItems : public TPersistent {
  VCL_CLASS(TListItems, TPersistent)

 public:
  explicit TListItems(TCustomListView* AOwner);
  ~TListItems() override;

  TCustomListView* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  int GetCount() const { return Count(); }
  /// Raises EListViewError "List index out of bounds (%d)".
  TListItem* Item(int AIndex) const;
  TListItem* operator[](int AIndex) const { return Item(AIndex); }
  TListItem* Add();
  /// Inserts a new item at AIndex (0 .. Count).
  TListItem* Insert(int AIndex);
  /// Frees the item at AIndex.
  void Delete(int AIndex);
  void Clear();
  int IndexOf(const TListItem* AItem) const;

  void BeginUpdate() { ++FUpdateCount; }
  /// Without a matching BeginUpdate it does nothing (the count never goes below 0).
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  int UpdateCount() const { return FUpdateCount; }

  /// Copies every item of other TListItems.
  void Assign(TPersistent* ASource) override;

  void WriteData(TStream* AStream) const;
  void ReadData(TStream* AStream);

 protected:
  void DefineProperties(TFiler* AFiler) override;
  TPersistent* GetOwner() const override;

 private:
  friend class TListItem;
  TCustomListView* FOwner;
  std::vector<TListItem*> FItems;
  int FUpdateCount = 0;
};

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
using enum TViewStyle;
VCL_ENUM_INFO(TViewStyle, "vsIcon", "vsSmallIcon", "vsList", "vsReport")

/// A control listing items, in report style with columns.
class TCustomListView : public TWinControl {
  VCL_CLASS(TCustomListView, TWinControl)

 public:
  explicit TCustomListView(TComponent* AOwner);
  ~TCustomListView() override;

  TListColumns* Columns() const { return FColumns.get(); }
  /// Copies AValue (Assign).
  void SetColumns(TListColumns* AValue) { FColumns->Assign(AValue); }
  TListItems* Items() const { return FItems.get(); }
  void SetItems(TListItems* AValue) { FItems->Assign(AValue); }
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle AValue) { FViewStyle = AValue; }
  bool Checkboxes() const { return FCheckboxes; }
  void SetCheckboxes(bool AValue) { FCheckboxes = AValue; }
  bool GridLines() const { return FGridLines; }
  void SetGridLines(bool AValue) { FGridLines = AValue; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool AValue) { FRowSelect = AValue; }
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool AValue) { FShowColumnHeaders = AValue; }

 private:
  std::unique_ptr<TListColumns> FColumns;
  std::unique_ptr<TListItems> FItems;
  TViewStyle FViewStyle = vsIcon;
  bool FCheckboxes = false, FGridLines = false, FReadOnly = false, FRowSelect = false;
  bool FShowColumnHeaders = true;
};

class TListView : public TCustomListView {
  VCL_CLASS(TListView, TCustomListView)

 public:
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomListView::TCustomListView;
  static void PublishProperties(TPropList& AList);
};

}  // namespace vcl
