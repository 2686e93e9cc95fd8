// Menu items, their sub-item lists and the menus that hold them.
#include "platform/controls/Menus.h"

#include <algorithm>

#include "platform/controls/ActnList.h"

namespace vcl {

// Keeps menus as trees of items, with one internal item per menu as the root of its tree. A
// parent's FItems and a child's FParent describe the same link: Insert sets both, Delete clears
// both, and the other methods that move items go through these two. An item may also follow an
// action, from which SetAction copies values and whose later changes arrive through a registered
// callback. Freeing an item frees its sub-items and takes it out of its parent.
VCL_DEFINE_COMPONENT(TMenuItem)
VCL_DEFINE_ABSTRACT(TMenu)
VCL_DEFINE_COMPONENT(TMainMenu)
VCL_DEFINE_COMPONENT(TPopupMenu)

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
  // The callback registered in SetAction captures this, so it must be gone before the item is.
  if (FAction) FAction->UnRegisterChanges(this);
  Clear();
  if (FParent) FParent->Remove(this);
}

// ALimit is inclusive: Count() - 1 for an existing item, Count() for an insertion point. For an
// empty list Count() - 1 is -1, which no index can satisfy.
void TMenuItem::CheckIndex(int AIndex, int ALimit) const {
  if (AIndex < 0 || AIndex > ALimit) throw EMenuError("Menu index out of range");
}

TMenuItem* TMenuItem::Items(int AIndex) const {
  CheckIndex(AIndex, Count() - 1);
  return FItems[static_cast<size_t>(AIndex)];
}

void TMenuItem::Add(TMenuItem* AItem) { Insert(Count(), AItem); }

void TMenuItem::Insert(int AIndex, TMenuItem* AItem) {
  if (!AItem) return;
  if (AItem->FParent) throw EMenuError("Menu inserted twice");
  CheckIndex(AIndex, Count());
  // Walks from this item up to the root, since an item placed under itself would form a loop in
  // which GetParentMenu never ends. The tests come before the first change, so a refused item
  // leaves the tree as it was.
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == AItem) throw EMenuError("Menu inserted twice");
  FItems.insert(FItems.begin() + AIndex, AItem);
  AItem->FParent = this;
}

// Only detaches the item and does not free it, unlike Clear.
void TMenuItem::Delete(int AIndex) {
  CheckIndex(AIndex, Count() - 1);
  TMenuItem* item = FItems[static_cast<size_t>(AIndex)];
  FItems.erase(FItems.begin() + AIndex);
  item->FParent = nullptr;
}

void TMenuItem::Remove(TMenuItem* AItem) {
  const int i = IndexOf(AItem);
  if (i >= 0) Delete(i);
}

int TMenuItem::IndexOf(const TMenuItem* AItem) const {
  // An item is in the list at most once; from the end, because sub-items are freed last first.
  auto it = std::find(FItems.rbegin(), FItems.rend(), AItem);
  // With three items, the first is found two steps after rbegin, so rend - it is 1 and the index
  // 0.
  return it == FItems.rend() ? -1 : static_cast<int>(FItems.rend() - it) - 1;
}

void TMenuItem::Clear() {
  // Each sub-item takes itself out of this list when freed.
  while (!FItems.empty()) delete FItems.back();
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int AValue) {
  if (!FParent) return;
  // Remove sets FParent to null, so the parent is kept here for the Insert that follows.
  TMenuItem* parent = FParent;
  const int count = parent->Count();
  // The parent holds at least this item, so the range is not empty. Of four items, moving the
  // first to 9 clamps to 3; once it is removed three remain, and 3 is the end position.
  AValue = std::clamp(AValue, 0, count - 1);
  if (AValue == MenuIndex()) return;
  parent->Remove(this);
  parent->Insert(AValue, this);
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* top = this;
  while (top->FParent) top = top->FParent;
  return top->FMenu;
}

void TMenuItem::SetAction(TBasicAction* AValue) {
  if (FAction == AValue) return;
  if (FAction) {
    FAction->UnRegisterChanges(this);
    FAction->RemoveFreeNotification(this);
  }
  // Set before the registration, because LinkedAction reads FAction both below and in the
  // callback.
  FAction = AValue;
  if (AValue) {
    AValue->RegisterChanges(this, [this](const TActionState& AOld) {
      if (TCustomAction* a = LinkedAction()) ActionChanged(a, AOld);
    });
    AValue->FreeNotification(this);
    // While the item is loading, only attributes still at their defaults are taken over, so values
    // already read survive.
    if (TCustomAction* a = LinkedAction()) ActionChange(a, ComponentState().Contains(csLoading));
  }
}

TCustomAction* TMenuItem::LinkedAction() const { return As<TCustomAction>(FAction); }

// Without a linked action the answer is false, so PublishProperties then treats the value as the
// item's own.
template <class T>
bool TMenuItem::IsLinked(T TMenuItem::*AField, T TActionState::*AActionField) const {
  const TCustomAction* a = LinkedAction();
  return a && this->*AField == a->State().*AActionField;
}

bool TMenuItem::IsCaptionLinked() const {
  return IsLinked(&TMenuItem::FCaption, &TActionState::FCaption);
}

bool TMenuItem::IsHintLinked() const { return IsLinked(&TMenuItem::FHint, &TActionState::FHint); }

// With ACheckDefaults, a value counts as unset when it equals the default tested here: a caption
// of "Open" stays, while a shortcut of 0 takes the action's.
void TMenuItem::ActionChange(TCustomAction* AAction, bool ACheckDefaults) {
  const TActionState& a = AAction->State();
  if (!ACheckDefaults || FCaption.empty()) FCaption = a.FCaption;
  if (!ACheckDefaults || FHint.empty()) FHint = a.FHint;
  if (!ACheckDefaults || FEnabled) FEnabled = a.FEnabled;
  if (!ACheckDefaults || !FChecked) FChecked = a.FChecked;
  if (!ACheckDefaults || FVisible) FVisible = a.FVisible;
  if (!ACheckDefaults || FShortCut == 0) FShortCut = a.FShortCut;
  if (!ACheckDefaults || FImageIndex == -1) FImageIndex = a.FImageIndex;
}

// An attribute follows the action as long as it still has the action's previous value. If the
// action goes from "Save" to "Save all", an item showing "Save" changes too, while one renamed
// "Store" keeps its text.
void TMenuItem::ActionChanged(TCustomAction* AAction, const TActionState& AOld) {
  const TActionState& a = AAction->State();
  if (FCaption == AOld.FCaption) FCaption = a.FCaption;
  if (FHint == AOld.FHint) FHint = a.FHint;
  if (FEnabled == AOld.FEnabled) FEnabled = a.FEnabled;
  if (FChecked == AOld.FChecked) FChecked = a.FChecked;
  if (FVisible == AOld.FVisible) FVisible = a.FVisible;
  if (FShortCut == AOld.FShortCut) FShortCut = a.FShortCut;
  if (FImageIndex == AOld.FImageIndex) FImageIndex = a.FImageIndex;
}

void TMenuItem::Click() {
  // Toggled first, so OnClick sees the new state. The handler takes precedence: the action runs
  // only when there is none.
  if (FAutoCheck) FChecked = !FChecked;
  if (OnClick)
    OnClick(this);
  else if (FAction)
    FAction->Execute();
}

TComponent* TMenuItem::GetParentComponent() const {
  // A top-level item names the menu as its parent instead of the internal root item;
  // SetParentComponent maps the menu back to that root.
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(TComponent* AValue) {
  // Insert refuses an item that has a parent, so the old link goes first. A value that is neither
  // a menu nor an item leaves this item detached.
  if (FParent) FParent->Remove(this);
  if (auto* menu = As<TMenu>(AValue))
    menu->Items()->Add(this);
  else if (auto* item = As<TMenuItem>(AValue))
    item->Add(this);
}

void TMenuItem::GetChildren(const TGetChildProc& AProc, TComponent*) {
  // AProc must not add or remove sub-items of this item, as that would invalidate the loop's
  // iterators.
  for (TMenuItem* item : FItems) AProc(item);
}

void TMenuItem::SetChildOrder(TComponent* AChild, int AOrder) {
  auto* item = As<TMenuItem>(AChild);
  if (item && item->FParent == this) item->SetMenuIndex(AOrder);
}

void TMenuItem::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove || static_cast<TComponent*>(FAction) != AComponent) return;
  // An action freed has dropped its clients; one that merely leaves the tree has not.
  if (!AComponent->ComponentState().Contains(csDestroying)) FAction->UnRegisterChanges(this);
  FAction = nullptr;
}

void TMenuItem::PublishProperties(TPropList& AList) {
  // A property equal to its linked action's is left out: reading links it again.
  auto own = [](auto AField, auto AActionField) {
    return [AField, AActionField](TObject* o) {
      return !static_cast<TMenuItem*>(o)->IsLinked(AField, AActionField);
    };
  };
  AList.Component("Action", &TMenuItem::Action, &TMenuItem::SetAction);
  AList.Bool("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck, false);
  AList.Str("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption).FStored =
      own(&TMenuItem::FCaption, &TActionState::FCaption);
  AList.Bool("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked, false).FStored =
      own(&TMenuItem::FChecked, &TActionState::FChecked);
  AList.Bool("Default", &TMenuItem::Default, &TMenuItem::SetDefault, false);
  AList.Bool("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled, true).FStored =
      own(&TMenuItem::FEnabled, &TActionState::FEnabled);
  AList.Int("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0);
  AList.Str("Hint", &TMenuItem::Hint, &TMenuItem::SetHint).FStored =
      own(&TMenuItem::FHint, &TActionState::FHint);
  AList.Int("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex, -1).FStored =
      own(&TMenuItem::FImageIndex, &TActionState::FImageIndex);
  AList.Bool("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem, false);
  AList.Int("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut, 0).FStored =
      own(&TMenuItem::FShortCut, &TActionState::FShortCut);
  AList.Bool("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible, true).FStored =
      own(&TMenuItem::FVisible, &TActionState::FVisible);
  AList.Event("OnClick", &TMenuItem::OnClick);
}

// ---- TMenu ----

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {
  FItems->FMenu = this;
}

// The root item was created without an owner, so the menu has to free it, and the items below go
// with it.
TMenu::~TMenu() { delete FItems; }

void TMenu::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  FItems->GetChildren(AProc, ARoot);
}

void TMenu::SetChildOrder(TComponent* AChild, int AOrder) { FItems->SetChildOrder(AChild, AOrder); }

void TMainMenu::PublishProperties(TPropList& AList) {
  AList.Bool("AutoMerge", &TMainMenu::AutoMerge, &TMainMenu::SetAutoMerge, false);
}

void TPopupMenu::Popup(int AX, int AY) {
  // The position is stored before the event so that the handler can read it.
  FPopupX = AX;
  FPopupY = AY;
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::PublishProperties(TPropList& AList) {
  AList.Bool("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup, true);
  AList.Event("OnPopup", &TPopupMenu::OnPopup);
}

}  // namespace vcl
