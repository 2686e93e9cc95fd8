// Actions, their change callbacks and the lists that hold them.
#include "platform/controls/ActnList.h"

#include <algorithm>

namespace vcl {

// Keeps the clients linked to an action informed of its state, and keeps actions in ordered lists.
// A state setter of TCustomAction saves the old state, stores the new value and calls Change,
// which hands the old state to the registered callbacks. An action and its list point at each
// other: SetActionList updates both sides, and the action's destructor goes through it, so a list
// that deletes its last action until none is left shrinks by one each time.
VCL_DEFINE_COMPONENT(TBasicAction)
VCL_DEFINE_COMPONENT(TContainedAction)
VCL_DEFINE_COMPONENT(TCustomAction)
VCL_DEFINE_COMPONENT(TAction)
VCL_DEFINE_COMPONENT(TCustomActionList)
VCL_DEFINE_COMPONENT(TActionList)

TBasicAction::~TBasicAction() {
  FClients.clear();
  FClientIndex.clear();
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

void TBasicAction::RegisterChanges(TComponent* AClient, TActionChangeProc AChanged) {
  // A second registration replaces the callback in its old slot, so the client is counted once,
  // keeps its place in the calling order and leaves FClientsVersion alone.
  if (auto it = FClientIndex.find(AClient); it != FClientIndex.end()) {
    FClients[it->second].FChanged = std::move(AChanged);
    return;
  }
  FClientIndex.emplace(AClient, FClients.size());
  FClients.push_back({AClient, std::move(AChanged)});
  ++FClientsVersion;
}

void TBasicAction::UnRegisterChanges(TComponent* AClient) {
  auto it = FClientIndex.find(AClient);
  if (it == FClientIndex.end()) return;
  // A hole keeps the positions of the others; holes go once they are the majority.
  FClients[it->second] = TClient{nullptr, nullptr};
  FClientIndex.erase(it);
  ++FClientsVersion;
  // With 20 clients the fifteenth removal compacts: 5 are left and 20 > 2 * 5 + 8, while after the
  // fourteenth 20 > 20 failed. The survivors move, so their stored positions are rewritten.
  if (FClients.size() > 2 * FClientIndex.size() + 8) {
    std::erase_if(FClients, [](const TClient& c) { return c.FClient == nullptr; });
    for (size_t i = 0; i < FClients.size(); ++i) FClientIndex[FClients[i].FClient] = i;
  }
}

void TBasicAction::Change(const TActionState& AOld) {
  // A callback may unlink its client (or another one): walk a copy of the list and skip the
  // clients that left it meanwhile.
  const auto clients = FClients;
  // While the version stands still nobody has joined or left, and the lookup of each client can be
  // skipped.
  const unsigned version = FClientsVersion;
  for (const auto& c : clients) {
    if (!c.FClient) continue;
    if (version != FClientsVersion && !FClientIndex.contains(c.FClient)) continue;
    if (c.FChanged) c.FChanged(AOld);
  }
}

// ---- TContainedAction ----

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* AValue) {
  if (FActionList == AValue) return;
  if (FActionList) std::erase(FActionList->FActions, this);
  FActionList = AValue;
  if (AValue) AValue->FActions.push_back(this);
}

int TContainedAction::Index() const { return FActionList ? FActionList->IndexOf(this) : -1; }

void TContainedAction::SetIndex(int AValue) {
  if (!FActionList) return;
  auto& list = FActionList->FActions;
  std::erase(list, this);
  // The action is already out of the list, so size() is the last valid position: in a list of 4,
  // index 9 becomes 3 and -2 becomes 0.
  const auto pos = static_cast<size_t>(std::clamp(AValue, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), this);
}

TComponent* TContainedAction::GetParentComponent() const { return FActionList; }

void TContainedAction::SetParentComponent(TComponent* AValue) {
  if (auto* list = As<TCustomActionList>(AValue)) SetActionList(list);
}

void TContainedAction::PublishProperties(TPropList& AList) {
  AList.Str("Category", &TContainedAction::Category, &TContainedAction::SetCategory);
}

// ---- TCustomAction ----

bool TCustomAction::Execute() {
  // The toggle runs before OnExecute, so the handler sees the new Checked and linked clients have
  // been told. The result still reports just whether a handler ran.
  if (FAutoCheck) SetChecked(!Checked());
  return TContainedAction::Execute();
}

void TAction::PublishProperties(TPropList& AList) {
  AList.Bool("AutoCheck", &TAction::AutoCheck, &TAction::SetAutoCheck, false);
  AList.Str("Caption", &TAction::Caption, &TAction::SetCaption);
  AList.Bool("Checked", &TAction::Checked, &TAction::SetChecked, false);
  AList.Bool("Enabled", &TAction::Enabled, &TAction::SetEnabled, true);
  AList.Int("GroupIndex", &TAction::GroupIndex, &TAction::SetGroupIndex, 0);
  AList.Int("HelpContext", &TAction::HelpContext, &TAction::SetHelpContext, 0);
  AList.Str("Hint", &TAction::Hint, &TAction::SetHint);
  AList.Int("ImageIndex", &TAction::ImageIndex, &TAction::SetImageIndex, -1);
  AList.Int("ShortCut", &TAction::ShortCut, &TAction::SetShortCut, 0);
  AList.Bool("Visible", &TAction::Visible, &TAction::SetVisible, true);
  AList.Event("OnExecute", &TAction::OnExecute);
}

// ---- TCustomActionList ----

TCustomActionList::~TCustomActionList() {
  while (!FActions.empty()) delete FActions.back();
}

TContainedAction* TCustomActionList::Actions(int AIndex) const {
  CheckListIndex(AIndex, ActionCount());
  return FActions[static_cast<size_t>(AIndex)];
}

int TCustomActionList::IndexOf(const TContainedAction* AAction) const {
  auto it = std::find(FActions.begin(), FActions.end(), AAction);
  return it == FActions.end() ? -1 : static_cast<int>(it - FActions.begin());
}

// AProc must not add, remove or reorder actions, since the loop walks FActions itself.
void TCustomActionList::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  for (TContainedAction* a : FActions)
    if (a->Owner() == ARoot) AProc(a);
}

void TCustomActionList::SetChildOrder(TComponent* AChild, int AOrder) {
  auto* a = As<TContainedAction>(AChild);
  // An action of another list stays where it is.
  if (a && a->FActionList == this) a->SetIndex(AOrder);
}

}  // namespace vcl
