// TComponent: ownership, names, state, free notifications.
#include "platform/classes/Component.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

VCL_DEFINE_COMPONENT(TComponent)

namespace {

/// Owners with fewer components than this find names by scanning their list.
constexpr size_t kNameIndexFrom = 32;

}  // namespace

size_t TComponent::TNameHash::operator()(std::string_view AName) const {
  // FNV-1a over the bytes with ASCII letters folded, as SameText compares.
  uint64_t h = 14695981039346656037ull;
  for (char c : AName) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

// ---- TComponent::TNameIndex ----

/// Entries (a name's hash and its component) in a table probed in a line and kept at most half
/// full; an erasure moves the entries behind it back. A lookup compares the hash first, then
/// the component's own name.
class TComponent::TNameIndex {
 public:
  TComponent* Find(std::string_view AName) const {
    if (FCount == 0) return nullptr;
    const size_t hash = TNameHash()(AName);
    for (size_t i = Home(hash);; i = (i + 1) & FMask) {
      const TEntry& e = FSlots[i];
      if (!e.FComponent) return nullptr;
      if (e.FHash == hash && SameText(e.FComponent->FName, AName)) return e.FComponent;
    }
  }

  /// Adds AComponent under its name; false (and no change) when the name is there already.
  bool Add(TComponent* AComponent) {
    if (Find(AComponent->FName)) return false;
    if ((FCount + 1) * 2 > FSlots.size()) Rehash(FSlots.empty() ? 64 : FSlots.size() * 2);
    Place({TNameHash()(AComponent->FName), AComponent});
    ++FCount;
    return true;
  }

  /// Removes the entry of AName, if any.
  void Erase(std::string_view AName) {
    if (FCount == 0) return;
    const size_t hash = TNameHash()(AName);
    size_t hole = Home(hash);
    for (;; hole = (hole + 1) & FMask) {
      const TEntry& e = FSlots[hole];
      if (!e.FComponent) return;
      if (e.FHash == hash && SameText(e.FComponent->FName, AName)) break;
    }
    for (size_t i = (hole + 1) & FMask; FSlots[i].FComponent; i = (i + 1) & FMask) {
      if (((i - Home(FSlots[i].FHash)) & FMask) >= ((i - hole) & FMask)) {
        FSlots[hole] = FSlots[i];
        hole = i;
      }
    }
    FSlots[hole] = TEntry{};
    --FCount;
  }

 private:
  struct TEntry {
    size_t FHash = 0;
    TComponent* FComponent = nullptr;  // null: free
  };

  size_t Home(size_t AHash) const {
    return static_cast<size_t>((static_cast<uint64_t>(AHash) * 0x9E3779B97F4A7C15ull) >> FShift);
  }

  void Place(const TEntry& AEntry) {
    size_t i = Home(AEntry.FHash);
    while (FSlots[i].FComponent) i = (i + 1) & FMask;
    FSlots[i] = AEntry;
  }

  void Rehash(size_t ASize) {
    std::vector<TEntry> old(ASize);
    old.swap(FSlots);
    FMask = ASize - 1;
    FShift = 64 - static_cast<unsigned>(std::countr_zero(ASize));
    for (const TEntry& e : old)
      if (e.FComponent) Place(e);
  }

  std::vector<TEntry> FSlots;
  size_t FMask = 0, FCount = 0;
  unsigned FShift = 63;
};

// ---- detail::TComponentSet ----

namespace detail {

size_t TComponentSet::Find(const TComponent* AComponent) const {
  if (!FIndex.empty()) {
    const size_t* at = FIndex.find(AComponent);
    return at ? *at : FItems.size();
  }
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == AComponent) return i;
  return FItems.size();
}

bool TComponentSet::Contains(const TComponent* AComponent) const {
  return AComponent && Find(AComponent) < FItems.size();
}

bool TComponentSet::Add(TComponent* AComponent) {
  if (Contains(AComponent)) return false;
  FItems.push_back(AComponent);
  ++FCount;
  if (!FIndex.empty()) {
    FIndex.insert(AComponent, FItems.size() - 1);
  } else if (FItems.size() >= kIndexFrom) {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i]) FIndex.insert(FItems[i], i);
  }
  return true;
}

void TComponentSet::Remove(const TComponent* AComponent) {
  const size_t i = AComponent ? Find(AComponent) : FItems.size();
  if (i >= FItems.size()) return;
  FItems[i] = nullptr;
  if (!FIndex.empty()) FIndex.erase(AComponent);
  --FCount;
  while (!FItems.empty() && !FItems.back()) FItems.pop_back();
  if (FItems.size() > 2 * FCount + kIndexFrom) Squeeze();
}

TComponent* TComponentSet::TakeLast() {
  if (FCount == 0) return nullptr;
  TComponent* last = FItems.back();  // never a hole: Remove trims them
  Remove(last);
  return last;
}

std::vector<TComponent*> TComponentSet::Items() const {
  std::vector<TComponent*> out;
  out.reserve(FCount);
  for (TComponent* c : FItems)
    if (c) out.push_back(c);
  return out;
}

void TComponentSet::Squeeze() {
  std::erase(FItems, nullptr);
  FIndex.clear();
  if (FItems.size() >= kIndexFrom)
    for (size_t i = 0; i < FItems.size(); ++i) FIndex.insert(FItems[i], i);
}

}  // namespace detail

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
  while (TComponent* other = FFreeNotifies.TakeLast()) {
    other->FFreeNotifies.Remove(this);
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

void TComponent::SetTreeNotification(bool AValue) {
  if (FTreeNotification == AValue) return;
  const bool heard = HearsTree();
  FTreeNotification = AValue;
  if (FOwner && heard != HearsTree()) FOwner->ListenerChanged(this, HearsTree());
}

void TComponent::ListenerChanged(TComponent* AComponent, bool AHears) {
  const bool heard = HearsTree();
  if (AHears)
    FTreeListeners.push_back(AComponent);
  else
    std::erase(FTreeListeners, AComponent);
  // An owner forwards what it hears to its listeners, so it hears its own owner's tree
  // exactly while one of them (or itself) asks.
  if (FOwner && heard != HearsTree()) FOwner->ListenerChanged(this, HearsTree());
}

bool TComponent::OwnsAtAnyDepth(const TComponent* AComponent) const {
  for (const TComponent* o = AComponent ? AComponent->FOwner : nullptr; o; o = o->FOwner)
    if (o == this) return true;
  return false;
}

void TComponent::NotifyReceiversInTree(TComponent* AComponent) {
  if (AComponent->FFreeNotifies.Empty()) return;
  // Receivers drop their links when told: walk a copy, newest first as a freed one tells them.
  const std::vector<TComponent*> receivers = AComponent->FFreeNotifies.Items();
  for (auto it = receivers.rbegin(); it != receivers.rend(); ++it) {
    TComponent* r = *it;
    // A receiver told earlier may have freed this one (which then dropped its link).
    if (!AComponent->FFreeNotifies.Contains(r)) continue;
    if (r->FTreeNotification || !OwnsAtAnyDepth(r)) continue;  // told by the tree, or outside it
    r->Notification(AComponent, opRemove);
  }
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty()) return nullptr;
  if (FNameIndex) {
    return FNameIndex->Find(AName);
  }
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::BuildNameIndex() {
  FNameIndex = std::make_unique<TNameIndex>();
  FNameClash = false;
  for (TComponent* c : FComponents)
    if (!c->FName.empty() && !FNameIndex->Add(c)) FNameClash = true;
}

void TComponent::IndexName(TComponent* AComponent, bool AAppended) {
  if (!FNameIndex) {
    if (FComponents.size() >= kNameIndexFrom) BuildNameIndex();
    return;
  }
  if (AComponent->FName.empty()) return;
  if (FNameIndex->Add(AComponent)) return;
  // A name already held: by an earlier component when AComponent was just appended (it stays
  // first); after a rename the list order decides, so the index is built again.
  if (AAppended)
    FNameClash = true;
  else
    BuildNameIndex();
}

void TComponent::UnindexName(TComponent* AComponent) {
  if (!FNameIndex || AComponent->FName.empty()) return;
  if (FNameIndex->Find(AComponent->FName) != AComponent) return;
  if (FNameClash)
    FNameIndex.reset();  // another component of this name may take the place; rebuilt below
  else
    FNameIndex->Erase(AComponent->FName);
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
  if (FOwner) FOwner->UnindexName(this);
  FName = AValue;
  if (FOwner) FOwner->IndexName(this, false);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  IndexName(AComponent, true);
  if (AComponent->HearsTree()) ListenerChanged(AComponent, true);
}

void TComponent::Remove(TComponent* AComponent) {
  // From the end: an owner frees its components last first.
  auto it = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  if (it == FComponents.rend()) return;
  UnindexName(AComponent);
  FComponents.erase(std::next(it).base());
  AComponent->FOwner = nullptr;
  if (AComponent->HearsTree()) ListenerChanged(AComponent, false);
  // An index dropped for a clash is rebuilt, except while the owner empties itself.
  if (!FNameIndex && FComponents.size() >= kNameIndexFrom &&
      !FComponentState.Contains(csDestroying))
    BuildNameIndex();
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
  NotifyReceiversInTree(AComponent);
  Remove(AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (FFreeNotifies.Add(AComponent)) AComponent->FFreeNotifies.Add(this);
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  FFreeNotifies.Remove(AComponent);
  AComponent->FFreeNotifies.Remove(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Index loop from the end: a receiver may free itself or a sibling in response.
  for (size_t i = FTreeListeners.size(); i-- > 0;) {
    if (i < FTreeListeners.size()) FTreeListeners[i]->Notification(AComponent, AOperation);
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
