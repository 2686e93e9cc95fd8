// List view columns and items, their form-file data and the list view.
#include "platform/controls/ListView.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/classes/UpdateGuard.h"
#include "platform/controls/StoredData.h"

namespace vcl {

// Implements the columns and rows of a list view, the copying of both and the binary form in which
// rows are stored. Columns live in an owned collection and report changes through Changed; rows
// are separate objects whose pointers TListItems keeps in a vector. List and row work as a pair:
// Insert makes a row, and the row's destructor takes it out of the vector, so the code that frees
// rows only deletes them. WriteData and ReadData must agree on the order of the fields, and
// DefineProperties hooks them into the form file.
VCL_DEFINE_COLLECTION_ITEM(TListColumn)
VCL_DEFINE_CLASS(TListColumns)
VCL_DEFINE_CLASS(TListItem)
VCL_DEFINE_CLASS(TListItems)
VCL_DEFINE_ABSTRACT(TCustomListView)
VCL_DEFINE_COMPONENT(TListView)

// ---- TListColumn ----

TListColumn::TListColumn(TCollection* ACollection) : TCollectionItem(ACollection) {}

void TListColumn::SetCaption(const String& AValue) {
  if (FCaption == AValue) return;
  FCaption = AValue;
  Changed(false);
}

void TListColumn::SetWidth(int AValue) {
  if (FWidth == AValue) return;
  FWidth = AValue;
  Changed(false);
}

void TListColumn::SetAlignment(TAlignment AValue) {
  if (FAlignment == AValue) return;
  FAlignment = AValue;
  Changed(false);
}

void TListColumn::Assign(TPersistent* ASource) {
  auto* src = As<TListColumn>(ASource);
  if (!src) {
    TCollectionItem::Assign(ASource);
    return;
  }
  FCaption = src->FCaption;
  FWidth = src->FWidth;
  FAlignment = src->FAlignment;
  FAutoSize = src->FAutoSize;
  FImageIndex = src->FImageIndex;
  FMaxWidth = src->FMaxWidth;
  FMinWidth = src->FMinWidth;
  FTag = src->FTag;
  Changed(false);
}

String TListColumn::DisplayName() const {
  return FCaption.empty() ? TCollectionItem::DisplayName() : FCaption;
}

void TListColumn::PublishProperties(TPropList& AList) {
  AList.Enum("Alignment", EnumInfo_TAlignment(), &TListColumn::Alignment,
             &TListColumn::SetAlignment, taLeftJustify);
  AList.Bool("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize, false);
  AList.Str("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  AList.Int("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex, -1);
  AList.Int("MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth, 0);
  AList.Int("MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth, 0);
  AList.Int("Tag", &TListColumn::Tag, &TListColumn::SetTag, 0);
  AList.Int("Width", &TListColumn::Width, &TListColumn::SetWidth, 50);
}

TListColumns::TListColumns(TCustomListView* AOwner)
    : TOwnedCollectionOf(AOwner), FListView(AOwner) {}

// ---- TListItem ----

TListItem::TListItem(TListItems* AOwner)
    : FOwner(AOwner), FSubItems(std::make_unique<TStringList>()) {}

TListItem::~TListItem() {
  // Works whether the row is freed through the list or directly with delete. The list must outlive
  // its rows, since this line reaches into its vector.
  if (FOwner) std::erase(FOwner->FItems, this);
}

int TListItem::Index() const { return FOwner ? FOwner->IndexOf(this) : -1; }

void TListItem::Assign(TPersistent* ASource) {
  auto* src = As<TListItem>(ASource);
  if (!src) {
    TPersistent::Assign(ASource);
    return;
  }
  FCaption = src->FCaption;
  // The sub-items are copied into this row's own list, while FData is copied as a bare pointer, so
  // both rows then refer to the same data.
  FSubItems->Assign(src->FSubItems.get());
  FImageIndex = src->FImageIndex;
  FStateIndex = src->FStateIndex;
  FChecked = src->FChecked;
  FData = src->FData;
}

// ---- TListItems ----

TListItems::TListItems(TCustomListView* AOwner) : FOwner(AOwner) {}

// Clear runs in the destructor body because each row's destructor still needs FItems, which is
// destroyed only afterwards.
TListItems::~TListItems() { Clear(); }

TListItem* TListItems::Item(int AIndex) const {
  CheckListIndex<EListViewError>(AIndex, Count());
  return FItems[static_cast<size_t>(AIndex)];
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int AIndex) {
  // Count() + 1 makes Count() itself a valid index, which is how Add appends.
  CheckListIndex<EListViewError>(AIndex, Count() + 1);
  // The constructor is private, which rules out make_unique. Until the vector has taken the
  // pointer the unique_ptr owns the row, so a failed insert frees it instead of leaking it.
  auto item = std::unique_ptr<TListItem>(new TListItem(this));
  FItems.insert(FItems.begin() + AIndex, item.get());
  return item.release();
}

void TListItems::Delete(int AIndex) { delete Item(AIndex); }

void TListItems::Clear() {
  // Each item takes itself out of FItems when freed.
  while (!FItems.empty()) delete FItems.back();
}

int TListItems::IndexOf(const TListItem* AItem) const {
  auto it = std::find(FItems.begin(), FItems.end(), AItem);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TListItems::Assign(TPersistent* ASource) {
  auto* src = As<TListItems>(ASource);
  if (!src) {
    TPersistent::Assign(ASource);
    return;
  }
  // Without this test Clear would free the very rows that are about to be copied.
  if (src == this) return;
  TUpdateGuard update(this);
  Clear();
  for (TListItem* item : src->FItems) Add()->Assign(item);
}

TPersistent* TListItems::GetOwner() const { return FOwner; }

namespace {

// The fixed part of a row: two indexes, the check byte, the caption length and the sub-item count,
// 17 bytes in all. ReadData uses it to reject impossible counts: 3 rows need at least 51 bytes.
constexpr int64_t kMinItemSize = 4 + 4 + 1 + 4 + 4;

}  // namespace

// A list with one row captioned "ab" and no sub-items takes 4 + 17 + 2 = 23 bytes.
void TListItems::WriteData(TStream* AStream) const {
  detail::WriteStoredInt(AStream, Count());
  for (const TListItem* item : FItems) {
    detail::WriteStoredInt(AStream, item->ImageIndex());
    detail::WriteStoredInt(AStream, item->StateIndex());
    const uint8_t checked = item->Checked() ? 1 : 0;
    AStream->WriteBuffer(&checked, 1);
    detail::WriteStoredText(AStream, item->Caption());
    detail::WriteStoredInt(AStream, item->SubItems()->Count());
    for (int i = 0; i < item->SubItems()->Count(); ++i)
      detail::WriteStoredText(AStream, item->SubItems()->Get(i));
  }
}

void TListItems::ReadData(TStream* AStream) {
  // Declared outside the try block so that it still covers the Clear in the handler.
  TUpdateGuard update(this);
  try {
    Clear();
    detail::TStoredDataReader reader(AStream, "Invalid list item data");
    const int32_t count = reader.Count(kMinItemSize);
    for (int32_t i = 0; i < count; ++i) {
      TListItem* item = Add();
      item->SetImageIndex(reader.Int());
      item->SetStateIndex(reader.Int());
      uint8_t checked = 0;
      reader.Bytes(&checked, 1);
      item->SetChecked(checked != 0);
      item->SetCaption(reader.Text());
      // Each sub-item takes at least its 4-byte length, even when its text is empty.
      const int32_t subs = reader.Count(4);
      for (int32_t j = 0; j < subs; ++j) item->SubItems()->Add(reader.Text());
    }
  } catch (...) {
    // Rows read before the error are dropped, so a failed read leaves an empty list and not a
    // partial one; the former rows are gone already.
    Clear();
    throw;
  }
}

void TListItems::DefineProperties(TFiler* AFiler) {
  TPersistent::DefineProperties(AFiler);
  // The last argument tells whether there is anything to write, so an empty list leaves ItemList
  // out.
  AFiler->DefineBinaryProperty(
      "ItemList", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); },
      Count() > 0);
}

// ---- TCustomListView ----

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner),
      FColumns(std::make_unique<TListColumns>(this)),
      FItems(std::make_unique<TListItems>(this)) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 250, 150);
}

TCustomListView::~TCustomListView() {
  // Rows go before columns, the reverse of their construction, and Items() already returns null
  // while the rows are being freed.
  FItems.reset();
  FColumns.reset();
}

void TListView::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  AList.Bool("Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes, false);
  PublishColor(AList, clWindow, true, false);
  AList.Object("Columns", &TListView::Columns, &TListView::SetColumns);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Bool("GridLines", &TListView::GridLines, &TListView::SetGridLines, false);
  AList.Object("Items", &TListView::Items, &TListView::SetItems);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly, false);
  AList.Bool("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect, false);
  AList.Bool("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders,
             true);
  PublishTabOrder(AList);
  PublishTabStop(AList, true);
  AList.Enum("ViewStyle", EnumInfo_TViewStyle(), &TListView::ViewStyle, &TListView::SetViewStyle,
             vsIcon);
  PublishVisible(AList);
  PublishOnClick(AList);
}

}  // namespace vcl
