// TLumoMultiScreenEye: the chain of hooked watchers, the once-per-form translation, and the
// checked settings tree.
#include "components/LumoMultiScreen.h"

#include <algorithm>

#include "components/LumoMultiReplacer.h"
#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/controls/Controls.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/WalkInternals.h"

namespace lumo {

VCL_DEFINE_COLLECTION_ITEM(TMultiReplaceCom2)
VCL_DEFINE_COLLECTION_ITEM(TMultiReplaceForm)
VCL_DEFINE_COLLECTION_ITEM(TMultiReplaceDatum)
VCL_DEFINE_CLASS(TMultiReplaceComs2)
VCL_DEFINE_CLASS(TMultiReplaceForms)
VCL_DEFINE_CLASS(TMultiReplaceData)
VCL_DEFINE_COMPONENT(TLumoMultiScreenEye)

namespace {

/// The hooked watchers, oldest first. Never freed: a watcher may be destroyed by a static
/// destructor after this list would have been.
std::vector<TLumoMultiScreenEye*>& HookedWatchers() {
  static auto* watchers = new std::vector<TLumoMultiScreenEye*>;
  return *watchers;
}

/// The KeepOriginals of the watcher whose settings hold AEntry; false outside a watcher.
bool KeepOriginalsOf(const TMultiReplaceForm* AEntry) {
  vcl::TCollection* forms = AEntry->Collection();
  auto* datum = forms ? vcl::As<TMultiReplaceDatum>(forms->GetOwner()) : nullptr;
  vcl::TCollection* data = datum ? datum->Collection() : nullptr;
  auto* eye = data ? vcl::As<TLumoMultiScreenEye>(data->GetOwner()) : nullptr;
  return eye && eye->KeepOriginals();
}

TCustomMultiDD* FindDD(const vcl::String& ADDName) {
  return LumoDDStorage ? LumoDDStorage->FindDD(ADDName) : nullptr;
}

[[noreturn]] void RaiseAdded(const char* AFormat, const vcl::String& AValue) {
  throw vcl::Exception(vcl::Format(AFormat, {AValue}));
}

/// First item of ACollection whose name (by AName) equals AValue case-insensitively; an
/// empty name matches nothing.
template <class TItem>
TItem* FindByName(const vcl::TOwnedCollectionOf<TItem>& ACollection, const vcl::String& AValue,
                  const vcl::String& (TItem::*AName)() const) {
  if (AValue.empty()) return nullptr;
  for (int i = 0, n = ACollection.Count(); i < n; ++i) {
    TItem* item = ACollection.Items(i);
    if (vcl::AnsiSameText((item->*AName)(), AValue)) return item;
  }
  return nullptr;
}

/// The checks of a component entry named AValue in ACollection (either may be missing): not
/// in the owning form entry's UnReplaceComs, not the name of an item other than ATarget.
void CheckComName(const vcl::TCollection* ACollection, const vcl::TCollectionItem* ATarget,
                  const vcl::String& AValue) {
  if (AValue.empty() || !ACollection) return;
  if (auto* form = vcl::As<TMultiReplaceForm>(ACollection->GetOwner());
      form && form->UnReplaceComs()->IndexOf(AValue) >= 0)
    RaiseAdded("component: \"%s\" already added in unreplace list.", AValue);
  if (auto* coms = vcl::As<TMultiReplaceComs2>(ACollection)) {
    const TMultiReplaceCom2* holder = coms->FindCom(AValue);
    if (holder && holder != ATarget) RaiseAdded("component: \"%s\" already added.", AValue);
  }
}

void CheckFormClassName(const vcl::TCollection* ACollection, const vcl::TCollectionItem* ATarget,
                        const vcl::String& AValue) {
  if (AValue.empty()) return;
  if (auto* data = vcl::As<TMultiReplaceData>(ACollection)) {
    const TMultiReplaceDatum* holder = data->FindFormClass(AValue);
    if (holder && holder != ATarget) RaiseAdded("form class: \"%s\" already added.", AValue);
  }
}

/// True when ASource is a collection whose items are not of AItemClass: copying it would fail
/// item by item after the destination was cleared.
bool IsForeignCollection(vcl::TPersistent* ASource, vcl::TClass AItemClass) {
  auto* source = As<vcl::TCollection>(ASource);
  return source && !source->ItemClass()->InheritsFrom(AItemClass);
}

}  // namespace

// ---- Component entries ----

TMultiReplaceCom2::TMultiReplaceCom2(vcl::TCollection* ACollection)
    : vcl::TCollectionItem(ACollection), FReplaceOption(std::make_unique<TMultiReplaceOption>()) {}

TMultiReplaceCom2::~TMultiReplaceCom2() = default;

void TMultiReplaceCom2::SetComName(const vcl::String& AValue) {
  if (vcl::AnsiSameText(AValue, FComName)) return;
  CheckComName(Collection(), this, AValue);
  FComName = AValue;
}

vcl::String TMultiReplaceCom2::DisplayName() const { return FComName; }

void TMultiReplaceCom2::AssignTo(vcl::TPersistent* ADest) {
  auto* dest = vcl::As<TMultiReplaceCom2>(ADest);
  if (!dest) {
    inherited::AssignTo(ADest);
    return;
  }
  if (dest == this) return;
  dest->FComName = FComName;
  dest->FReplaceOption->Assign(FReplaceOption.get());
}

void TMultiReplaceCom2::PublishProperties(vcl::TPropList& AList) {
  using T = TMultiReplaceCom2;
  AList.Object("ReplaceOption", &T::ReplaceOption, &T::SetReplaceOption);
  AList.Str("ComName", &T::ComName, &T::SetComName);
}

void TMultiReplaceComs2::SetItem(int AIndex, TMultiReplaceCom2* AValue) {
  TMultiReplaceCom2* target = Items(AIndex);
  if (AValue && AValue != target) CheckComName(this, target, AValue->ComName());
  target->Assign(AValue);
}

TMultiReplaceCom2* TMultiReplaceComs2::FindCom(const vcl::String& AName) const {
  return FindByName(*this, AName, &TMultiReplaceCom2::ComName);
}

void TMultiReplaceComs2::Assign(vcl::TPersistent* ASource) {
  if (IsForeignCollection(ASource, ItemClass())) AssignError(ASource);
  TOwnedCollection::Assign(ASource);
}

// ---- Form entries ----

TMultiReplaceForm::TMultiReplaceForm(vcl::TCollection* ACollection)
    : vcl::TCollectionItem(ACollection),
      FReplaceOption(std::make_unique<TMultiReplaceOption>()),
      FReplaceComs(std::make_unique<TMultiReplaceComs2>(this)),
      FUnReplaceComs(std::make_unique<vcl::TStringList>()) {
  FUnReplaceComs->SetDuplicates(vcl::dupIgnore);
  FUnReplaceComs->SetSorted(true);
}

TMultiReplaceForm::~TMultiReplaceForm() {
  FUnReplaceComs.reset();
  FReplaceComs.reset();
  FReplaceOption.reset();
}

void TMultiReplaceForm::SetUnReplaceComs(vcl::TStrings* AValue) { FUnReplaceComs->Assign(AValue); }

bool TMultiReplaceForm::AllowReplaceCom(vcl::TComponent* AComponent) {
  if (!AComponent) return false;
  const vcl::String& name = AComponent->Name();
  return name.empty() || FUnReplaceComs->IndexOf(name) < 0;
}

void TMultiReplaceForm::Replace(vcl::TCustomForm* AForm) {
  if (!AForm) return;
  TLumoWalk walk(KeepOriginalsOf(this));
  TWalkDoneList doneList;
  vcl::TStringList* done = doneList.List();
  // Pass 1: the listed components themselves, each with its own settings.
  for (int i = 0; i < AForm->ComponentCount(); ++i) {
    vcl::TComponent* c = AForm->Components(i);
    if (!AllowReplaceCom(c)) continue;
    TMultiReplaceCom2* entry = FReplaceComs->FindCom(c->Name());
    if (!entry) continue;
    TMultiReplaceOption* o = entry->ReplaceOption();
    if (!o->ReplaceSelf()) continue;
    if (TCustomMultiDD* dd = FindDD(o->DDName()))
      dd->ReplaceCom(c, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), done);
  }
  // Pass 2: what they own and contain.
  for (int i = 0; i < AForm->ComponentCount(); ++i) {
    vcl::TComponent* c = AForm->Components(i);
    if (!AllowReplaceCom(c)) continue;
    TMultiReplaceCom2* entry = FReplaceComs->FindCom(c->Name());
    if (!entry) continue;
    TMultiReplaceOption* o = entry->ReplaceOption();
    TCustomMultiDD* dd = FindDD(o->DDName());
    if (!dd) continue;
    if (o->ReplaceOwned())
      dd->ReplaceComOwned(c, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this, done);
    auto* control = vcl::As<vcl::TWinControl>(c);
    if (o->ReplaceSon() && control)
      dd->ReplaceComSon(control, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this,
                        done);
  }
  // Pass 3: the form with the entry's own option; what passes 1 and 2 reached keeps theirs.
  TMultiReplaceOption* o = FReplaceOption.get();
  if (TCustomMultiDD* dd = FindDD(o->DDName())) {
    if (o->ReplaceSelf())
      dd->ReplaceCom(AForm, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), done);
    if (o->ReplaceOwned())
      dd->ReplaceComOwned(AForm, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this,
                          done);
    if (o->ReplaceSon())
      dd->ReplaceComSon(AForm, o->CodePage(), o->SeqNo(), o->Font(), o->ReplaceFont(), this, done);
  }
  doneList.Finish();
}

vcl::HRESULT TMultiReplaceForm::QueryInterface(const vcl::TGUID& AIID, void** AObj) {
  if (AIID == IMultiReplaceQuery::IID()) {
    *AObj = static_cast<IMultiReplaceQuery*>(this);
  } else if (AIID == vcl::IInterface::IID()) {
    *AObj = static_cast<vcl::IInterface*>(this);
  } else {
    *AObj = nullptr;
    return vcl::E_NOINTERFACE;
  }
  _AddRef();
  return vcl::S_OK;
}

vcl::String TMultiReplaceForm::DisplayName() const {
  return FFormName + " - " + std::to_string(FReplaceComs->Count()) + " - " +
         std::to_string(FUnReplaceComs->Count());
}

void TMultiReplaceForm::AssignTo(vcl::TPersistent* ADest) {
  auto* dest = vcl::As<TMultiReplaceForm>(ADest);
  if (!dest) {
    inherited::AssignTo(ADest);
    return;
  }
  if (dest == this) return;
  dest->FFormName = FFormName;
  dest->FReplaceOption->Assign(FReplaceOption.get());
  dest->FReplaceComs->Assign(FReplaceComs.get());
  dest->FUnReplaceComs->Assign(FUnReplaceComs.get());
}

void TMultiReplaceForm::PublishProperties(vcl::TPropList& AList) {
  using T = TMultiReplaceForm;
  AList.Str("FormName", &T::FormName, &T::SetFormName);
  AList.Object("ReplaceOption", &T::ReplaceOption, &T::SetReplaceOption);
  // ReplaceComs before UnReplaceComs: while a file is read, ComName's check against the
  // unreplace list finds that list still empty.
  AList.Object("ReplaceComs", &T::ReplaceComs, &T::SetReplaceComs);
  AList.Object("UnReplaceComs", &T::UnReplaceComs, &T::SetUnReplaceComs);
}

TMultiReplaceForm* TMultiReplaceForms::FindForm(const vcl::String& AName) const {
  return FindByName(*this, AName, &TMultiReplaceForm::FormName);
}

void TMultiReplaceForms::Assign(vcl::TPersistent* ASource) {
  if (IsForeignCollection(ASource, ItemClass())) AssignError(ASource);
  TOwnedCollection::Assign(ASource);
}

// ---- Form-class entries ----

TMultiReplaceDatum::TMultiReplaceDatum(vcl::TCollection* ACollection)
    : vcl::TCollectionItem(ACollection),
      FReplaceForms(std::make_unique<TMultiReplaceForms>(this)) {}

TMultiReplaceDatum::~TMultiReplaceDatum() = default;

void TMultiReplaceDatum::SetFormClassName(const vcl::String& AValue) {
  if (vcl::AnsiSameText(AValue, FFormClassName)) return;
  CheckFormClassName(Collection(), this, AValue);
  FFormClassName = AValue;
}

vcl::String TMultiReplaceDatum::DisplayName() const {
  return FFormClassName + " : " + std::to_string(FReplaceForms->Count());
}

void TMultiReplaceDatum::AssignTo(vcl::TPersistent* ADest) {
  auto* dest = vcl::As<TMultiReplaceDatum>(ADest);
  if (!dest) {
    inherited::AssignTo(ADest);
    return;
  }
  if (dest == this) return;
  dest->FFormClassName = FFormClassName;
  dest->FReplaceForms->Assign(FReplaceForms.get());
}

void TMultiReplaceDatum::PublishProperties(vcl::TPropList& AList) {
  using T = TMultiReplaceDatum;
  AList.Str("FormClassName", &T::FormClassName, &T::SetFormClassName);
  AList.Object("ReplaceForms", &T::ReplaceForms, &T::SetReplaceForms);
}

void TMultiReplaceData::SetItem(int AIndex, TMultiReplaceDatum* AValue) {
  TMultiReplaceDatum* target = Items(AIndex);
  if (AValue && AValue != target) CheckFormClassName(this, target, AValue->FormClassName());
  target->Assign(AValue);
}

TMultiReplaceDatum* TMultiReplaceData::FindFormClass(const vcl::String& AName) const {
  return FindByName(*this, AName, &TMultiReplaceDatum::FormClassName);
}

void TMultiReplaceData::Assign(vcl::TPersistent* ASource) {
  if (IsForeignCollection(ASource, ItemClass())) AssignError(ASource);
  TOwnedCollection::Assign(ASource);
}

// ---- The watcher ----

TLumoMultiScreenEye::TLumoMultiScreenEye(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner),
      FReplacedForms(std::make_unique<vcl::TStringList>()),
      FDefaultReplaceOption(std::make_unique<TMultiReplaceOption>()),
      FReplaceData(std::make_unique<TMultiReplaceData>(this)) {}

TLumoMultiScreenEye::~TLumoMultiScreenEye() {
  // The calls running on the stack must not touch this watcher again, and the screen must
  // never call it.
  for (TCall* call : FCalls) call->FEye = nullptr;
  FCalls.clear();
  UnHookScreenEvent();
  FReplacedForms.reset();
  FDefaultReplaceOption.reset();
  FReplaceData.reset();
}

void TLumoMultiScreenEye::HookScreenEvent() {
  // A second hook would chain the watcher to itself.
  if (FHooked) return;
  FOldActiveFormChange = vcl::Screen->OnActiveFormChange;
  vcl::Screen->OnActiveFormChange = [this](vcl::TObject* Sender) { ActiveFormChange(Sender); };
  HookedWatchers().push_back(this);
  FHooked = true;
}

void TLumoMultiScreenEye::UnHookScreenEvent() {
  if (!FHooked) return;
  auto& watchers = HookedWatchers();
  const auto self = std::find(watchers.begin(), watchers.end(), this);
  // Only the newest watcher is the screen's handler; an older one is what the next newer
  // watcher calls, so that one inherits the handler this one displaced.
  if (self + 1 == watchers.end())
    vcl::Screen->OnActiveFormChange = FOldActiveFormChange;
  else
    (*(self + 1))->FOldActiveFormChange = FOldActiveFormChange;
  watchers.erase(self);
  FOldActiveFormChange = nullptr;
  FHooked = false;
}

TLumoMultiScreenEye::TCall::TCall(TLumoMultiScreenEye* AEye, vcl::TCustomForm* AForm)
    : FEye(AEye), FForm(AForm) {
  FEye->FCalls.push_back(this);
}

TLumoMultiScreenEye::TCall::~TCall() {
  if (!FEye) return;
  auto& calls = FEye->FCalls;
  calls.erase(std::find(calls.rbegin(), calls.rend(), this).base() - 1);
}

void TLumoMultiScreenEye::ActiveFormChange(vcl::TObject* Sender) {
  // A copy: the handler may unhook watchers, which reassigns the saved one, or free them.
  if (const vcl::TNotifyEvent old = FOldActiveFormChange) {
    const TCall call(this, nullptr);
    old(Sender);
    if (!call.FEye) return;
  }
  ReplaceForm(vcl::Screen->ActiveCustomForm(), true);
}

TMultiReplaceForm* TLumoMultiScreenEye::FindEntry(vcl::TCustomForm* AForm) const {
  TMultiReplaceDatum* datum = FReplaceData->FindFormClass(AForm->ClassName());
  if (!datum) return nullptr;
  TMultiReplaceForm* entry = datum->ReplaceForms()->FindForm(AForm->Name());
  return entry ? entry : datum->ReplaceForms()->FindForm("Self");
}

void TLumoMultiScreenEye::ReplaceForm(vcl::TCustomForm* AForm, bool AFromScreen) {
  if (!AForm) return;
  const vcl::String key = detail::DoneKey(AForm);
  int index;
  if (FReplacedForms->Find(key, index)) return;
  for (int i = 0, n = AForm->ComponentCount(); i < n; ++i)
    if (auto* replacer = vcl::As<TLumoMultiReplacer>(AForm->Components(i));
        replacer && replacer->AutoReplace())
      return;
  const bool useDefault = !AFromScreen || FReplaceNotRegister;
  if (!FindEntry(AForm) && !useDefault) return;

  // From here on, events run: hear of the form's destruction before any of them. Each event
  // is called through a copy, which outlives the watcher if the event frees it.
  AForm->FreeNotification(this);
  const TCall call(this, AForm);

  bool replace = true;
  if (const TBeforeReplaceFormEvent before = OnBeforeReplace) {
    before(this, AForm, replace);
    if (!call.FEye || !replace || call.FRemoved || FReplacedForms->Find(key, index)) return;
  }
  // The handler may have rebuilt the settings: the entry is looked up now.
  if (TMultiReplaceForm* entry = FindEntry(AForm)) {
    entry->Replace(AForm);
  } else if (useDefault) {
    const TMultiReplaceOption* o = FDefaultReplaceOption.get();
    if (LumoDDStorage)
      LumoDDStorage->ReplaceComLanguage(o->DDName(), AForm, o->CodePage(), o->SeqNo(), o->Font(),
                                        o->ReplaceSelf(), o->ReplaceOwned(), o->ReplaceSon(),
                                        o->ReplaceFont(), FKeepOriginals);
  } else {
    return;
  }
  if (!call.FEye || call.FRemoved) return;
  if (const TAfterReplaceFormEvent after = OnAfterReplace) {
    after(this, AForm);
    if (!call.FEye || call.FRemoved) return;
  }
  // A nested activation inside the events may have recorded forms (this one too): the place
  // is searched again.
  if (!FReplacedForms->Find(key, index)) FReplacedForms->InsertObject(index, key, AForm);
}

TLumoCoverage TLumoMultiScreenEye::ReplaceAgain() {
  TLumoWalk walk(FKeepOriginals);  // gathers the figures of the forms' walks
  std::vector<vcl::String> keys;
  for (int i = 0, n = FReplacedForms->Count(); i < n; ++i) keys.push_back(FReplacedForms->Get(i));
  const TCall call(this, nullptr);
  for (const vcl::String& key : keys) {
    // Events of earlier forms may have freed this one, which took it off the list.
    int index;
    if (!FReplacedForms->Find(key, index)) continue;
    auto* form = static_cast<vcl::TCustomForm*>(FReplacedForms->Objects(index));
    FReplacedForms->Delete(index);
    ReplaceForm(form, false);
    if (!call.FEye) break;
  }
  return walk.Coverage();
}

void TLumoMultiScreenEye::RestoreOriginals() {
  for (int i = FReplacedForms->Count() - 1; i >= 0; --i)
    lumo::RestoreOriginals(static_cast<vcl::TCustomForm*>(FReplacedForms->Objects(i)));
}

void TLumoMultiScreenEye::Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation != vcl::opRemove) return;
  // AComponent may be half destroyed: it is only compared.
  for (TCall* call : FCalls)
    if (call->FForm == AComponent) call->FRemoved = true;
  if (ComponentState().Contains(vcl::csDestroying)) return;
  int index;
  if (FReplacedForms->Find(detail::DoneKey(AComponent), index)) FReplacedForms->Delete(index);
}

void TLumoMultiScreenEye::PublishProperties(vcl::TPropList& AList) {
  using T = TLumoMultiScreenEye;
  AList.Bool("ReplaceNotRegister", &T::ReplaceNotRegister, &T::SetReplaceNotRegister, true);
  AList.Bool("KeepOriginals", &T::KeepOriginals, &T::SetKeepOriginals, false);
  AList.Object("DefaultReplaceOption", &T::DefaultReplaceOption, &T::SetDefaultReplaceOption);
  AList.Object("ReplaceData", &T::ReplaceData, &T::SetReplaceData);
  AList.Event("OnBeforeReplace", &T::OnBeforeReplace);
  AList.Event("OnAfterReplace", &T::OnAfterReplace);
}

namespace LumoMultiScreen {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  vcl::RegisterClass(TLumoMultiScreenEye::StaticClass());
}

void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoMultiScreenEye::StaticClass());
}

}  // namespace LumoMultiScreen

}  // namespace lumo
