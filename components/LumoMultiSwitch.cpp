// LumoSwitchLanguage: the options of every replacer and screen watcher, then their walks.
#include "components/LumoMultiSwitch.h"

#include <algorithm>
#include <vector>

#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiScreen.h"
#include "platform/controls/Forms.h"

namespace lumo {

namespace {

/// Components gathered for the switch, dropped from the list when freed meanwhile (an event
/// of one walk may free another form).
class TGathered : public vcl::TComponent {
 public:
  TGathered() : vcl::TComponent(nullptr) {}
  void Add(vcl::TComponent* AComponent) {
    // A component can be reached twice, for instance when a form on the screen's list is also
    // owned by another one; dropping the repeat here means it is switched and walked once.
    if (std::find(FList.begin(), FList.end(), AComponent) != FList.end()) return;
    FList.push_back(AComponent);
    AComponent->FreeNotification(this);
  }
  /// The component at AIndex, or null when it was freed.
  vcl::TComponent* At(std::size_t AIndex) const { return FList[AIndex]; }
  std::size_t Count() const { return FList.size(); }
  // A freed component leaves a null in its slot instead of being erased, so the indices and Count
  // that LumoSwitchLanguage loops over stay valid while a walk frees something.
  void Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) override {
    vcl::TComponent::Notification(AComponent, AOperation);
    if (AOperation != vcl::opRemove) return;
    for (auto& c : FList)
      if (c == AComponent) c = nullptr;
  }

 private:
  std::vector<vcl::TComponent*> FList;
};

// Descends by ownership, depth first, and also below a component it has just added. AComponent
// itself is not tested, only what it owns.
void Gather(vcl::TComponent* AComponent, TGathered& AList) {
  for (int i = 0, n = AComponent->ComponentCount(); i < n; ++i) {
    vcl::TComponent* c = AComponent->Components(i);
    if (vcl::Is<TLumoMultiReplacer>(c) || vcl::Is<TLumoMultiScreenEye>(c)) AList.Add(c);
    Gather(c, AList);
  }
}

/// AOption follows AOwner when it names the same dictionary and language.
bool Follows(const TMultiReplaceOption* AOption, const vcl::String& ADDName,
             const vcl::String& ACodePage) {
  // The dictionary name is compared without regard to case, the code page exactly: main/en follows
  // Main/en, but main/EN does not.
  return vcl::AnsiSameText(AOption->DDName(), ADDName) && AOption->CodePage() == ACodePage;
}

void SwitchReplacer(TLumoMultiReplacer* AReplacer, const vcl::String& ACodePage) {
  TMultiReplaceOption* owner = AReplacer->OwnerOption();
  for (int i = 0, n = AReplacer->ReplaceComs()->Count(); i < n; ++i) {
    TMultiReplaceOption* o = AReplacer->ReplaceComs()->Items(i)->ReplaceOption();
    if (Follows(o, owner->DDName(), owner->CodePage())) o->SetCodePage(ACodePage);
  }
  // The owner changes last because Follows compares with its old language. With the owner on
  // Main/en and a switch to fr, a component on Main/en moves to fr and one on Main/de stays; had
  // the owner moved first, Main/en would no longer match Main/fr.
  owner->SetCodePage(ACodePage);
}

void SwitchWatcher(TLumoMultiScreenEye* AEye, const vcl::String& ACodePage) {
  AEye->DefaultReplaceOption()->SetCodePage(ACodePage);
  TMultiReplaceData* data = AEye->ReplaceData();
  for (int d = 0, nd = data->Count(); d < nd; ++d) {
    TMultiReplaceForms* forms = data->Items(d)->ReplaceForms();
    for (int f = 0, nf = forms->Count(); f < nf; ++f) {
      TMultiReplaceForm* entry = forms->Items(f);
      TMultiReplaceOption* own = entry->ReplaceOption();
      for (int c = 0, nc = entry->ReplaceComs()->Count(); c < nc; ++c) {
        TMultiReplaceOption* o = entry->ReplaceComs()->Items(c)->ReplaceOption();
        if (Follows(o, own->DDName(), own->CodePage())) o->SetCodePage(ACodePage);
      }
      // Set after the inner loop for the same reason as the owner in SwitchReplacer.
      own->SetCodePage(ACodePage);
    }
  }
}

}  // namespace

// Works in two passes, options first and walks second, so that no walk starts while a gathered
// component still holds the old language.
TLumoCoverage LumoSwitchLanguage(const vcl::String& ACodePage) {
  TGathered gathered;
  for (int i = 0, n = vcl::Screen->CustomFormCount(); i < n; ++i)
    Gather(vcl::Screen->CustomForms(i), gathered);
  for (std::size_t i = 0; i < gathered.Count(); ++i) {
    vcl::TComponent* c = gathered.At(i);
    if (!c || c->ComponentState().Contains(vcl::csDesigning)) continue;
    if (auto* replacer = vcl::As<TLumoMultiReplacer>(c))
      SwitchReplacer(replacer, ACodePage);
    else
      SwitchWatcher(static_cast<TLumoMultiScreenEye*>(c), ACodePage);
  }
  TLumoCoverage total;
  for (std::size_t i = 0; i < gathered.Count(); ++i) {
    vcl::TComponent* c = gathered.At(i);
    if (!c || c->ComponentState().Contains(vcl::csDesigning)) continue;
    if (auto* replacer = vcl::As<TLumoMultiReplacer>(c)) {
      // A replacer that has not translated yet only keeps the new option and adds nothing to the
      // total.
      if (!replacer->Replaced()) continue;
      replacer->Replace();
      total += replacer->LastCoverage();
    } else {
      total += static_cast<TLumoMultiScreenEye*>(c)->ReplaceAgain();
    }
  }
  return total;
}

}  // namespace lumo
