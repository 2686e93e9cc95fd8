// TComponent: ownership, names, state, free notifications.
#include "platform/classes/Component.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

VCL_DEFINE_COMPONENT(TComponent)

bool IsValidIdent(std::string_view AName) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (AName.empty() || !alpha(AName[0])) return false;
  return std::all_of(AName.begin() + 1, AName.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked; each receiver drops its reference (and may ask to stop
  // notifications, which shrinks the list), so take them from the end one by one.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = other->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::DestroyComponents() {
  // A destructor may free siblings: always take the current last one.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    Remove(c);
    delete c;
  }
}

TComponent* TComponent::Components(int AIndex) const {
  CheckListIndex(AIndex, ComponentCount());
  return FComponents[static_cast<size_t>(AIndex)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& ACurName,
                                const String& ANewName) {
  if (!AComponent || SameText(ACurName, ANewName) || ANewName.empty()) return;
  TComponent* found = FindComponent(ANewName);
  if (found && found != AComponent)
    throw EComponentError(Format("A component named %s already exists", {ANewName}));
}

void TComponent::SetName(const String& AValue) {
  if (FName == AValue) return;
  if (!AValue.empty() && !IsValidIdent(AValue))
    throw EComponentError(Format("Component name \"%s\" is not valid", {AValue}));
  if (FOwner)
    FOwner->ValidateRename(this, FName, AValue);
  else
    ValidateRename(nullptr, FName, AValue);
  FName = AValue;
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), AComponent),
                    FComponents.end());
  AComponent->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  ValidateInsert(AComponent);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  ValidateRename(AComponent, String(), AComponent->FName);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                      FFreeNotifies.end());
  auto& other = AComponent->FFreeNotifies;
  other.erase(std::remove(other.begin(), other.end(), this), other.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Index loop from the end: a receiver may free itself or a sibling in response.
  for (size_t i = FComponents.size(); i-- > 0;) {
    if (i < FComponents.size()) FComponents[i]->Notification(AComponent, AOperation);
  }
}

void TComponent::SetComponentStateItem(TComponentStateItem AItem, bool AOn) {
  if (AOn)
    FComponentState.Include(AItem);
  else
    FComponentState.Exclude(AItem);
}

void TComponent::SetDesigning(bool AValue, bool ASetChildren) {
  SetComponentStateItem(csDesigning, AValue);
  if (ASetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(AValue, true);
}

void TComponent::SetInline(bool AValue) { SetComponentStateItem(csInline, AValue); }
void TComponent::SetDesignInstance(bool AValue) { SetComponentStateItem(csDesignInstance, AValue); }
void TComponent::SetAncestor(bool AValue) { SetComponentStateItem(csAncestor, AValue); }

String TComponent::GetNamePath() const { return FName; }

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::PublishProperties(TPropList& AList) {
  AList.Str("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  AList.Int("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
}

void TComponent::ReadState(TReader* AReader) { AReader->ReadData(this); }
void TComponent::WriteState(TWriter* AWriter) { AWriter->WriteData(this); }

void TComponent::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  if (ARoot != this) return;
  for (TComponent* c : FComponents)
    if (!c->HasParent()) AProc(c);
}

}  // namespace vcl
