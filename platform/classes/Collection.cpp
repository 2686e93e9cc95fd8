// TCollection, TCollectionItem and TOwnedCollection.
#include "platform/classes/Collection.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/classes/UpdateGuard.h"

namespace vcl {

// Links items to the collection that owns them and reports changes to it. Both sides of the link,
// FItems and FCollection, are set in InsertItem and cleared in RemoveItem, which an item reaches
// from its constructor, its destructor or SetCollection. Creating or deleting an item is therefore
// enough to add or remove it. Changes end in Update, held back while FUpdateCount is above zero.
VCL_DEFINE_COLLECTION_ITEM(TCollectionItem)
VCL_DEFINE_CLASS(TCollection)
VCL_DEFINE_CLASS(TOwnedCollection)

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* AValue) {
  if (AValue == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (AValue) AValue->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int AValue) {
  const int cur = Index();
  if (cur < 0) return;
  auto& items = FCollection->FItems;
  const int last = static_cast<int>(items.size()) - 1;
  const int to = std::clamp(AValue, 0, last);
  if (to == cur) return;
  // In A B C D, moving A to 2 first leaves B C D, then gives B C A D. The target is a position
  // after the erasure, so the old last index is still a valid place to insert.
  items.erase(items.begin() + cur);
  items.insert(items.begin() + to, this);
  Changed(true);
}

String TCollectionItem::DisplayName() const { return ClassName(); }
void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

String TCollectionItem::GetNamePath() const {
  if (!FCollection) return ClassName();
  return Format("%s[%d]", {FCollection->GetNamePath(), Index()});
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

void TCollectionItem::Changed(bool AAllItems) {
  // Inside an update a single item's change is dropped; the outermost EndUpdate reports the whole
  // collection instead.
  if (FCollection && FCollection->FUpdateCount == 0)
    FCollection->Update(AAllItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(TClass AItemClass) : FItemClass(AItemClass) {
  if (!AItemClass || !AItemClass->InheritsFrom(TCollectionItem::StaticClass()) ||
      !AItemClass->FCreateItem)
    throw EInvalidOperation(Format("%s is not a collection item class",
                                   {AItemClass ? AItemClass->ClassName() : String("nil")}));
}

TCollection::~TCollection() {
  // No change notifications while the items go: a descendant's Update is already gone.
  FUpdateCount = 1;
  while (!FItems.empty()) delete FItems.back();
}

TCollectionItem* TCollection::CreateItem() { return FItemClass->FCreateItem(this); }

TCollectionItem* TCollection::Add() { return CreateItem(); }

TCollectionItem* TCollection::Insert(int AIndex) {
  // One past the end is allowed: with 3 items, 0 to 3. The item is appended and then moved, so
  // cnAdded comes while it is still last.
  CheckListIndex(AIndex, Count() + 1);
  TCollectionItem* item = CreateItem();
  item->SetIndex(AIndex);
  return item;
}

void TCollection::Delete(int AIndex) {
  TCollectionItem* item = Items(AIndex);
  // Sent while the item is whole; the cnExtracting that follows comes from its base destructor,
  // when the derived part is gone.
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  TUpdateGuard update(this);
  // Take the current last item each time: an item's destructor may free others.
  while (!FItems.empty()) {
    TCollectionItem* item = FItems.back();
    Notify(item, cnDeleting);
    delete item;
  }
}

TCollectionItem* TCollection::Items(int AIndex) const {
  CheckListIndex(AIndex, Count());
  return FItems[static_cast<size_t>(AIndex)];
}

void TCollection::SetItems(int AIndex, TCollectionItem* AValue) { Items(AIndex)->Assign(AValue); }

TCollectionItem* TCollection::FindItemID(int AID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == AID) return item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  // A count of 2 drops to 1 silently, and a call without a matching BeginUpdate is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Assign(TPersistent* ASource) {
  auto* source = As<TCollection>(ASource);
  if (!source) {
    TPersistent::Assign(ASource);
    return;
  }
  // Clear would free the very items about to be copied.
  if (source == this) return;
  TUpdateGuard update(this);
  Clear();
  for (TCollectionItem* item : source->FItems) Add()->Assign(item);
}

String TCollection::PropName() const {
  TPersistent* owner = GetOwner();
  if (!owner) return String();
  // The match is by identity: the property whose getter returns this very object.
  for (const TPropInfo* p : GetPropList(owner->ClassType()))
    if (p->FKind == TTypeKind::tkClass && p->FGetObj && p->FGetObj(owner) == this) return p->FName;
  return String();
}

String TCollection::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  const String path = owner->GetNamePath();
  const String prop = PropName();
  if (path.empty() || prop.empty()) return ClassName();
  return path + "." + prop;
}

void TCollection::InsertItem(TCollectionItem* AItem) {
  FItems.push_back(AItem);
  AItem->FCollection = this;
  // Numbers are not reused: after 0, 1 and 2, deleting 2 still makes the next item 3. An item
  // moved here from another collection gets a new number.
  AItem->FID = FNextID++;
  // For an item under construction the derived part does not exist yet, so a handler can rely only
  // on its TCollectionItem members.
  Notify(AItem, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* AItem) {
  Notify(AItem, cnExtracting);
  FItems.erase(std::remove(FItems.begin(), FItems.end(), AItem), FItems.end());
  AItem->FCollection = nullptr;
  Changed();
}

}  // namespace vcl
