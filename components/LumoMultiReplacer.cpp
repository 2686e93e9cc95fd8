// TLumoMultiReplacer: its three translation passes, the checked component lists and their
// free notifications.
#include "components/LumoMultiReplacer.h"

#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Lists.h"
#include "platform/controls/Controls.h"
#include "replace/LumoMultiOriginals.h"

namespace lumo {

// Translates the components of a form in three passes: the listed components, then what they own
// and contain, then the replacer's owner with everything reached from it. The passes share one
// list of finished components, so the more specific settings, applied first, take precedence. Two
// collections name the components to translate and those to leave alone, and a component may stand
// only once in either and not in both. That rule is checked both when an item's component is set
// and when an item enters a list. The items hold plain pointers, which the replacer clears when it
// is notified that a component is being removed.
VCL_DEFINE_COLLECTION_ITEM(TReplaceCom)
VCL_DEFINE_COLLECTION_ITEM(TUnReplaceCom)
VCL_DEFINE_CLASS(TReplaceComs)
VCL_DEFINE_CLASS(TUnReplaceComs)
VCL_DEFINE_COMPONENT(TLumoMultiReplacer)

namespace {

/// The replacer whose list holds AItem, or null for an item outside a replacer's lists.
TLumoMultiReplacer* ReplacerOf(const vcl::TCollectionItem* AItem) {
  vcl::TCollection* collection = AItem->Collection();
  vcl::TPersistent* owner = collection ? collection->GetOwner() : nullptr;
  return vcl::As<TLumoMultiReplacer>(owner);
}

/// The dictionary registered under ADDName; null for none, also after the registry's shut-down.
TCustomMultiDD* FindDD(const vcl::String& ADDName) {
  return LumoDDStorage ? LumoDDStorage->FindDD(ADDName) : nullptr;
}

// AFormat needs exactly one %s, which receives the component's name.
[[noreturn]] void RaiseAdded(const char* AFormat, const vcl::TComponent* AValue) {
  throw vcl::Exception(vcl::Format(AFormat, {AValue->Name()}));
}

/// The checks and the free notification shared by both item classes: AValue must not be in
/// AOtherList of the replacer, nor in another item of AOwnList.
template <class TItem, class TOwnList, class TOtherList>
void CheckComponent(TItem* AItem, vcl::TComponent* AValue,
                    TOtherList* (TLumoMultiReplacer::*AOther)() const, const char* AOtherMessage) {
  TLumoMultiReplacer* replacer = ReplacerOf(AItem);
  // AOther points to the getter of the opposite list, so one template serves both item classes. An
  // item without a replacer has no opposite list to compare with and skips this check.
  if (replacer && (replacer->*AOther)()->FindCom(AValue)) RaiseAdded(AOtherMessage, AValue);
  if (vcl::Is<TOwnList>(AItem->Collection())) {
    // An item that is just entering is already in the list and may find itself here, which is not
    // a duplicate.
    TItem* holder = static_cast<TOwnList*>(AItem->Collection())->FindCom(AValue);
    if (holder && holder != AItem) RaiseAdded("component: \"%s\" already added.", AValue);
  }
  // Comes after the checks, so a refused component is not watched. Without this request the
  // replacer might not hear of the removal of a component belonging to another owner, and the item
  // would keep a dangling pointer.
  if (replacer) AValue->FreeNotification(replacer);
}

/// An item entered AList: an item of the wrong class is taken out again; the component of a
/// right one passes the setter's checks (or is dropped, and the check's error raised), and
/// the list's replacer watches it.
template <class TItem, class TOwnList, class TOtherList>
void CheckEnteringItem(TOwnList* AList, vcl::TCollectionItem* AItem, vcl::TComponent*& AComponent,
                       TOtherList* (TLumoMultiReplacer::*AOther)() const,
                       const char* AOtherMessage) {
  // An item created in the list enters it from the TCollectionItem constructor, when it is
  // nothing more yet (and its component is null): only a finished item of another class is
  // refused.
  if (AItem->ClassType() == vcl::TCollectionItem::StaticClass()) return;
  auto* item = vcl::As<TItem>(AItem);
  if (!item) {
    // The item is taken out before the error is raised, because FindIn casts the items to TItem
    // without testing them.
    AItem->SetCollection(nullptr);
    throw vcl::EInvalidOperation(
        vcl::Format("%s cannot hold a %s", {AList->ClassName(), AItem->ClassName()}));
  }
  // A component set while the item was outside a list has met neither list check, so the checks
  // are made up for here.
  if (!AComponent) return;
  try {
    CheckComponent<TItem, TOwnList>(item, AComponent, AOther, AOtherMessage);
  } catch (...) {
    // AComponent refers to the item's own field, so this empties the item. Unlike an item of the
    // wrong class, it is not taken out of the list here.
    AComponent = nullptr;
    throw;
  }
}

// Linear search that returns the first match. A null AComponent matches the first item that has no
// component set.
template <class TItem>
TItem* FindIn(const vcl::TCollection* ACollection, const vcl::TComponent* AComponent) {
  for (int i = 0, n = ACollection->Count(); i < n; ++i) {
    auto* item = static_cast<TItem*>(ACollection->Items(i));
    if (item->Component() == AComponent) return item;
  }
  return nullptr;
}

}  // namespace

// ---- Items and lists ----

TReplaceCom::TReplaceCom(vcl::TCollection* ACollection)
    : vcl::TCollectionItem(ACollection), FReplaceOption(std::make_unique<TMultiReplaceOption>()) {}

TReplaceCom::~TReplaceCom() = default;

// The checks run before the field changes, so a refused value leaves the old component in place.
// Null skips them, which lets Notification clear an item without risking an error.
void TReplaceCom::SetComponent(vcl::TComponent* AValue) {
  if (AValue == FComponent) return;
  if (AValue)
    CheckComponent<TReplaceCom, TReplaceComs>(this, AValue, &TLumoMultiReplacer::UnReplaceComs,
                                              "component: \"%s\" already added in unreplace list.");
  FComponent = AValue;
}

// The component goes through the setter, so copying from an item of the same list raises the
// "already added" error if the source has a component. The options are copied only after the
// component was accepted.
void TReplaceCom::Assign(vcl::TPersistent* ASource) {
  auto* source = vcl::As<TReplaceCom>(ASource);
  if (!source) {
    inherited::Assign(ASource);
    return;
  }
  SetComponent(source->FComponent);
  FReplaceOption->Assign(source->FReplaceOption.get());
}

vcl::String TReplaceCom::DisplayName() const {
  return FComponent ? FComponent->Name() : vcl::String();
}

void TReplaceCom::PublishProperties(vcl::TPropList& AList) {
  AList.Component("Component", &TReplaceCom::Component, &TReplaceCom::SetComponent);
  AList.Object("ReplaceOption", &TReplaceCom::ReplaceOption, &TReplaceCom::SetReplaceOption);
}

// Mirror of TReplaceCom::SetComponent: here the list to be avoided is ReplaceComs.
void TUnReplaceCom::SetComponent(vcl::TComponent* AValue) {
  if (AValue == FComponent) return;
  if (AValue)
    CheckComponent<TUnReplaceCom, TUnReplaceComs>(
        this, AValue, &TLumoMultiReplacer::ReplaceComs,
        "component: \"%s\" already added in replace list.");
  FComponent = AValue;
}

void TUnReplaceCom::Assign(vcl::TPersistent* ASource) {
  auto* source = vcl::As<TUnReplaceCom>(ASource);
  if (!source) {
    inherited::Assign(ASource);
    return;
  }
  SetComponent(source->FComponent);
}

vcl::String TUnReplaceCom::DisplayName() const {
  return FComponent ? FComponent->Name() : vcl::String();
}

void TUnReplaceCom::PublishProperties(vcl::TPropList& AList) {
  AList.Component("Component", &TUnReplaceCom::Component, &TUnReplaceCom::SetComponent);
}

TReplaceCom* TReplaceComs::FindCom(const vcl::TComponent* AComponent) const {
  return FindIn<TReplaceCom>(this, AComponent);
}

TUnReplaceCom* TUnReplaceComs::FindCom(const vcl::TComponent* AComponent) const {
  return FindIn<TUnReplaceCom>(this, AComponent);
}

void TReplaceComs::Notify(vcl::TCollectionItem* AItem, vcl::TCollectionNotification AAction) {
  inherited::Notify(AItem, AAction);
  if (AAction != vcl::cnAdded) return;
  vcl::TComponent* none = nullptr;
  // The cast gives null while only the base part of the item has been constructed, and also for a
  // foreign class. In both cases "none" merely gives the reference something to bind to;
  // CheckEnteringItem returns or raises before using it.
  auto* item = vcl::As<TReplaceCom>(AItem);
  CheckEnteringItem<TReplaceCom, TReplaceComs>(
      this, AItem, item ? item->FComponent : none, &TLumoMultiReplacer::UnReplaceComs,
      "component: \"%s\" already added in unreplace list.");
}

void TUnReplaceComs::Notify(vcl::TCollectionItem* AItem, vcl::TCollectionNotification AAction) {
  inherited::Notify(AItem, AAction);
  if (AAction != vcl::cnAdded) return;
  vcl::TComponent* none = nullptr;
  auto* item = vcl::As<TUnReplaceCom>(AItem);
  CheckEnteringItem<TUnReplaceCom, TUnReplaceComs>(
      this, AItem, item ? item->FComponent : none, &TLumoMultiReplacer::ReplaceComs,
      "component: \"%s\" already added in replace list.");
}

// ---- The replacer ----

TLumoMultiReplacer::TLumoMultiReplacer(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner),
      FOwnerOption(std::make_unique<TMultiReplaceOption>()),
      FReplaceComs(std::make_unique<TReplaceComs>(this)),
      FUnReplaceComs(std::make_unique<TUnReplaceComs>(this)) {}

TLumoMultiReplacer::~TLumoMultiReplacer() {
  FOwnerOption.reset();
  FReplaceComs.reset();
  FUnReplaceComs.reset();
}

// Copies the settings into the existing object, so a pointer obtained from OwnerOption stays
// valid. Null is ignored.
void TLumoMultiReplacer::SetOwnerOption(TMultiReplaceOption* AValue) {
  if (AValue) FOwnerOption->Assign(AValue);
}

void TLumoMultiReplacer::Replace() {
  // Runs before the lists and options are read, so a handler can still change them for this run.
  if (OnBeforeReplace) OnBeforeReplace(this);
  FReplaced = true;
  // Must live through all three passes, since the coverage is read from it at the end.
  TLumoWalk walk(FKeepOriginals);
  TWalkDoneList doneList;
  vcl::TStringList* done = doneList.List();
  // Pass 1: the listed components themselves, each with its own settings.
  for (int i = 0, n = FReplaceComs->Count(); i < n; ++i) {
    TReplaceCom* item = FReplaceComs->Items(i);
    TMultiReplaceOption* o = item->ReplaceOption();
    // Example: a listed label sits on a listed panel. This pass gives the label its own dictionary
    // and font before pass 2 reaches it through the panel, even if the panel comes first in the
    // list.
    if (!o->ReplaceSelf()) continue;
    if (TCustomMultiDD* dd = FindDD(o->DDName()))
      dd->ReplaceCom(item->Component(), o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(),
                     done);
  }
  // Pass 2: what they own and contain; the earlier item wins for what several reach.
  for (int i = 0, n = FReplaceComs->Count(); i < n; ++i) {
    TReplaceCom* item = FReplaceComs->Items(i);
    TMultiReplaceOption* o = item->ReplaceOption();
    TCustomMultiDD* dd = FindDD(o->DDName());
    // An unknown dictionary name skips just this item; the others still run.
    if (!dd) continue;
    // The replacer passes itself along here and for contained controls, but not to ReplaceCom,
    // which handles a single component named directly.
    if (o->ReplaceOwned())
      dd->ReplaceComOwned(item->Component(), o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(),
                          this, done);
    // Only a windowed control can contain others, so for any other component the cast gives null
    // and this step is left out.
    auto* control = vcl::As<vcl::TWinControl>(item->Component());
    if (o->ReplaceSon() && control)
      dd->ReplaceComSon(control, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this,
                        done);
  }
  // Pass 3: the owner and everything reached from it.
  if (vcl::TComponent* owner = Owner()) {
    TMultiReplaceOption* o = FOwnerOption.get();
    // A missing dictionary for the owner skips all of pass 3, while the results of the first two
    // passes stay.
    if (TCustomMultiDD* dd = FindDD(o->DDName())) {
      if (o->ReplaceSelf())
        dd->ReplaceCom(owner, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), done);
      if (o->ReplaceOwned())
        dd->ReplaceComOwned(owner, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this,
                            done);
      auto* control = vcl::As<vcl::TWinControl>(owner);
      if (o->ReplaceSon() && control)
        dd->ReplaceComSon(control, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this,
                          done);
    }
  }
  // Finish, coverage and event follow in this order, so a handler of OnAfterReplaced already sees
  // the new FLastCoverage. An exception in a pass skips all three, although FReplaced is already
  // true.
  doneList.Finish();
  FLastCoverage = walk.Coverage();
  if (OnAfterReplaced) OnAfterReplaced(this);
}

void TLumoMultiReplacer::RestoreOriginals() {
  // The qualifier is needed: inside this method the plain name finds the member, which takes no
  // argument.
  if (Owner()) lumo::RestoreOriginals(Owner());
}

bool TLumoMultiReplacer::AllowReplaceCom(vcl::TComponent* AComponent) {
  // Null is refused before the search, because FindCom would compare it with items that have no
  // component.
  return AComponent && !FUnReplaceComs->FindCom(AComponent);
}

void TLumoMultiReplacer::Loaded() {
  inherited::Loaded();
  // At design time the texts stay untranslated, so that translations do not end up in the saved
  // form.
  if (!ComponentState().Contains(vcl::csDesigning) && FAutoReplace) Replace();
}

void TLumoMultiReplacer::Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // During the replacer's own destruction the lists may already be freed, so they must not be
  // touched.
  if (AOperation != vcl::opRemove || ComponentState().Contains(vcl::csDestroying)) return;
  // AComponent may be half destroyed: it is only compared.
  for (int i = 0, n = FReplaceComs->Count(); i < n; ++i)
    if (FReplaceComs->Items(i)->Component() == AComponent)
      FReplaceComs->Items(i)->SetComponent(nullptr);
  for (int i = 0, n = FUnReplaceComs->Count(); i < n; ++i)
    if (FUnReplaceComs->Items(i)->Component() == AComponent)
      FUnReplaceComs->Items(i)->SetComponent(nullptr);
}

// Hands out plain pointers and counts no reference here. The output is set to null for an unknown
// interface, so the caller never keeps an old value.
vcl::HRESULT TLumoMultiReplacer::QueryInterface(const vcl::TGUID& AIID, void** AObj) {
  if (AIID == IMultiReplaceQuery::IID()) {
    *AObj = static_cast<IMultiReplaceQuery*>(this);
    return vcl::S_OK;
  }
  if (AIID == vcl::IInterface::IID()) {
    *AObj = static_cast<vcl::IInterface*>(this);
    return vcl::S_OK;
  }
  *AObj = nullptr;
  return vcl::E_NOINTERFACE;
}

void TLumoMultiReplacer::PublishProperties(vcl::TPropList& AList) {
  using T = TLumoMultiReplacer;
  AList.Object("ReplaceComs", &T::ReplaceComs, &T::SetReplaceComs);
  AList.Object("UnReplaceComs", &T::UnReplaceComs, &T::SetUnReplaceComs);
  // The last argument is the published default, which should agree with the field's initial value:
  // the VCL leaves a property at its default out of the form file.
  AList.Bool("AutoReplace", &T::AutoReplace, &T::SetAutoReplace, true);
  AList.Object("OwnerOption", &T::OwnerOption, &T::SetOwnerOption);
  AList.Bool("KeepOriginals", &T::KeepOriginals, &T::SetKeepOriginals, false);
  AList.Event("OnBeforeReplace", &T::OnBeforeReplace);
  AList.Event("OnAfterReplaced", &T::OnAfterReplaced);
}

namespace LumoMultiReplacer {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  // Registers the replacer alone; the item and list classes are not registered here.
  vcl::RegisterClass(TLumoMultiReplacer::StaticClass());
}

void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoMultiReplacer::StaticClass());
}

}  // namespace LumoMultiReplacer

}  // namespace lumo
