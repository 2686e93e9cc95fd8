// The walk's lookups (originals, coverage, missing translations), the store of originals with
// its free notifications, and restoring the originals.
#include "replace/LumoMultiOriginals.h"

#include <algorithm>
#include <atomic>

#include "hashlist/ModuleStart.h"
#include "platform/controls/Controls.h"
#include "platform/rtl/Encoding.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/WalkInternals.h"

namespace lumo {

TLumoOriginals* LumoOriginals = nullptr;

/// Hears of the remembered components' destruction. Compares the component only: it is half
/// destroyed by then.
class TLumoOriginals::TForgetter : public vcl::TComponent {
 public:
  explicit TForgetter(TLumoOriginals* AStore) : vcl::TComponent(nullptr), FStore(AStore) {}
  void Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) override {
    vcl::TComponent::Notification(AComponent, AOperation);
    if (AOperation == vcl::opRemove) FStore->Removed(AComponent);
  }

 private:
  TLumoOriginals* FStore;
};

namespace detail {

uint64_t WrittenHash(std::string_view AText) {
  // FNV-1a: the texts are short and the hash is only compared, never used to place anything.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : AText) h = (h ^ c) * 1099511628211ull;
  return h;
}

void NoteTextSite(IDataLocate* ALocate, const TTextSite& ASite) {
  TLumoWalk* walk = TLumoWalk::Current();
  if (walk && ALocate == walk) TObjectTexts::SiteOf(*walk) = ASite;
}

vcl::String LookupEmptyText(IDataLocate* ALocate, const vcl::String& ACodePage,
                            const vcl::String& ASeqNo) {
  TLumoWalk* walk = TLumoWalk::Current();
  if (!walk || ALocate != walk) return {};
  const TObjectTexts* object = TObjectTexts::ObjectOf(*walk);
  if (!object || !object->FOldHasEmpty) {
    // The place noted for this text goes with it, not to the next lookup.
    TObjectTexts::SiteOf(*walk) = {};
    return {};
  }
  return walk->GetDisplayValue(vcl::String(), ACodePage, ASeqNo);
}

namespace {

const uint64_t kEmptyHash = WrittenHash({});

/// Below this many remembered texts a component's texts are matched by a scan.
constexpr std::size_t kScanLimit = 16;

}  // namespace

// ---- One object of a walk ----

TObjectTexts::TObjectTexts(TCustomMultiDD* ADD, vcl::TObject* AObject)
    : FWalk(TLumoWalk::Current()), FDD(ADD), FLocate(ADD) {
  if (!FWalk) return;
  FLocate = FWalk;
  FOuter = FWalk->FObject;
  FWalk->FObject = this;
  // A place noted for another object is not one of this object's texts.
  FWalk->FSite = {};
  if (ADD) FWalk->Joined(ADD);
  auto* component = vcl::As<vcl::TComponent>(AObject);
  if (!component || !LumoOriginals) return;
  FComponent = component;
  auto& records = LumoOriginals->FRecords;
  if (!FWalk->FKeepOriginals && !FWalk->FRestore) {
    // Nothing is kept for a component translated with the setting off.
    if (!records.empty()) LumoOriginals->Forget(FComponent);
    return;
  }
  FKeep = true;
  FListed = true;
  LumoOriginals->FActive.push_back(this);
  // The entries move out while the object is translated; its node stays, so that the
  // component is still known as one with a free notification.
  auto it = records.find(FComponent);
  if (it == records.end()) return;
  FOld = std::move(it->second.Entries);
  FUsed.assign(FOld.size(), 0);
  FOldHasEmpty = std::any_of(FOld.begin(), FOld.end(),
                             [](const TOriginal& o) { return o.Written == kEmptyHash; });
}

TObjectTexts::~TObjectTexts() {
  if (!FWalk) return;
  if (!FDone) Store(false);
  FWalk->FObject = FOuter;
  // Listed whatever Store did since: FKeep only says whether the texts are still to be stored.
  if (FListed && LumoOriginals) {
    auto& active = LumoOriginals->FActive;
    active.erase(std::remove(active.begin(), active.end(), this), active.end());
  }
}

void TObjectTexts::Done() {
  FDone = true;
  Store(true);
}

void TObjectTexts::Postpone(std::string_view AText) {
  if (!FKeep) return;
  if (vcl::String* original = Match(AText))
    FNew.push_back({std::move(*original), WrittenHash(AText)});
}

vcl::String* TObjectTexts::Match(std::string_view AText) {
  if (FOld.empty()) return nullptr;
  const uint64_t h = WrittenHash(AText);
  std::size_t found = FOld.size();
  // Nothing changed since the last walk: the texts come in the same order.
  if (FCursor < FOld.size() && !FUsed[FCursor] && FOld[FCursor].Written == h) {
    found = FCursor;
  } else if (AText.empty()) {
    // An empty text says nothing about where it belongs: it takes the original of a text the
    // walk blanked only in its very place.
    return nullptr;
  } else if (FOld.size() <= kScanLimit) {
    for (std::size_t k = 0; k < FOld.size() && found == FOld.size(); ++k) {
      const std::size_t i = (FCursor + k) % FOld.size();
      if (!FUsed[i] && FOld[i].Written == h) found = i;
    }
  } else {
    if (!FIndexed) {
      FIndex.reserve(FOld.size());
      for (std::size_t i = 0; i < FOld.size(); ++i)
        FIndex.emplace(FOld[i].Written, static_cast<uint32_t>(i));
      FIndexed = true;
    }
    // The first unused entry after the cursor, else the first unused one: items inserted or
    // removed keep the others in their order.
    std::size_t after = FOld.size(), before = FOld.size();
    auto [first, last] = FIndex.equal_range(h);
    for (auto it = first; it != last; ++it) {
      const std::size_t i = it->second;
      if (FUsed[i]) continue;
      if (i >= FCursor)
        after = std::min(after, i);
      else
        before = std::min(before, i);
    }
    found = after != FOld.size() ? after : before;
  }
  if (found == FOld.size()) return nullptr;
  FUsed[found] = 1;
  FCursor = found + 1;
  return &FOld[found].Original;
}

void TObjectTexts::Store(bool AComplete) {
  if (!FKeep || FFreed || !LumoOriginals) return;
  FKeep = false;
  if (FWalk->FRestore) FNew.clear();
  // After a failure the texts not reached keep their originals; after a complete walk they
  // belonged to items that are gone.
  if (!AComplete)
    for (std::size_t i = 0; i < FOld.size(); ++i)
      if (!FUsed[i]) FNew.push_back(std::move(FOld[i]));
  auto& records = LumoOriginals->FRecords;
  auto it = records.find(FComponent);
  if (FNew.empty()) {
    if (it == records.end()) return;
    records.erase(it);
    FComponent->RemoveFreeNotification(LumoOriginals->FForgetter.get());
    return;
  }
  if (it == records.end()) {
    it = records.emplace(FComponent, TLumoOriginals::TRecord{}).first;
    FComponent->FreeNotification(LumoOriginals->FForgetter.get());
  }
  FNew.shrink_to_fit();
  it->second.Entries = std::move(FNew);
}

}  // namespace detail

// ---- The store ----

TLumoOriginals::TLumoOriginals() : FForgetter(std::make_unique<TForgetter>(this)) {}

// The forgetter's destruction takes it off every remembered component's notification list.
TLumoOriginals::~TLumoOriginals() = default;

std::size_t TLumoOriginals::TextCount() const {
  std::size_t n = 0;
  for (const auto& [component, record] : FRecords) n += record.Entries.size();
  return n;
}

std::size_t TLumoOriginals::TextCount(const vcl::TComponent* AComponent) const {
  auto it = FRecords.find(const_cast<vcl::TComponent*>(AComponent));
  return it == FRecords.end() ? 0 : it->second.Entries.size();
}

std::size_t TLumoOriginals::Bytes() const {
  std::size_t n = 0;
  const std::size_t inlineCapacity = vcl::String().capacity();
  for (const auto& [component, record] : FRecords)
    for (const detail::TOriginal& o : record.Entries)
      n += sizeof(o) + (o.Original.capacity() > inlineCapacity ? o.Original.capacity() + 1 : 0);
  return n;
}

void TLumoOriginals::Forget(vcl::TComponent* AComponent) {
  auto it = FRecords.find(AComponent);
  if (it == FRecords.end()) return;
  FRecords.erase(it);
  AComponent->RemoveFreeNotification(FForgetter.get());
}

void TLumoOriginals::Removed(const vcl::TComponent* AComponent) {
  for (detail::TObjectTexts* active : FActive)
    if (active->FComponent == AComponent) active->FFreed = true;
  FRecords.erase(const_cast<vcl::TComponent*>(AComponent));
}

// ---- The walk ----

namespace {

thread_local TLumoWalk* GCurrentWalk = nullptr;
std::atomic<uint64_t> GWalkSerial{0};

vcl::String SiteName(const detail::TTextSite& ASite) {
  vcl::String name;
  if (!ASite.Prop) return name;
  name = ASite.Prop;
  if (ASite.Index >= 0) name += "[" + std::to_string(ASite.Index) + "]";
  if (ASite.SubProp) name += vcl::String(".") + ASite.SubProp;
  if (ASite.SubIndex >= 0) name += "[" + std::to_string(ASite.SubIndex) + "]";
  return name;
}

}  // namespace

TLumoWalk::TLumoWalk(bool AKeepOriginals)
    : FKeepOriginals(AKeepOriginals), FOuter(GCurrentWalk), FSerial(++GWalkSerial) {
  GCurrentWalk = this;
}

TLumoWalk::~TLumoWalk() {
  GCurrentWalk = FOuter;
  if (FOuter) FOuter->FCoverage += FCoverage;
}

TLumoWalk* TLumoWalk::Current() { return GCurrentWalk; }

TCustomMultiDD* TLumoWalk::Dictionary() const { return FObject ? FObject->FDD : nullptr; }

void TLumoWalk::Joined(TCustomMultiDD* ADD) {
  if (ADD->FLastWalk == FSerial) return;
  ADD->FLastWalk = FSerial;
  ADD->FLastCoverage = {};
}

vcl::HRESULT TLumoWalk::QueryInterface(const vcl::TGUID& AIID, void** AObj) {
  if (AIID == IDataLocate::IID() || AIID == vcl::IInterface::IID()) {
    *AObj = static_cast<IDataLocate*>(this);
    return vcl::S_OK;
  }
  *AObj = nullptr;
  return vcl::E_NOINTERFACE;
}

vcl::String TLumoWalk::GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                                       const vcl::String& ASeqNo) {
  const detail::TTextSite site = FSite;
  FSite = {};
  detail::TObjectTexts* object = FObject;
  if (!object) return ADDKey;
  vcl::String original;
  bool matched = false;
  if (object->FKeep)
    if (vcl::String* o = object->Match(ADDKey)) {
      original = std::move(*o);
      matched = true;
    }
  const vcl::String& key = matched ? original : ADDKey;
  if (FRestore || key.empty()) return key;

  TCustomMultiDD* dd = object->FDD;
  vcl::String text = dd->GetDisplayValue(key, ACodePage, ASeqNo);
  std::string_view stored;
  // A descendant may answer without a table entry (a pseudo-translation): a changed text
  // counts as found; an unchanged one only when the table holds it.
  const bool found = text != key || dd->FindDisplayValue(key, ACodePage, ASeqNo, stored);
  TLumoCoverage counted;
  counted.LookedUp = 1;
  if (found)
    counted.Found = 1;
  else if (!ACodePage.empty() && vcl::HasAnsiLetters(key))
    counted.Missing = 1;
  FCoverage += counted;
  dd->FLastCoverage += counted;
  if (counted.Missing && dd->OnMissingTranslation) Report(dd, key, ACodePage, ASeqNo, site);

  if (object->FKeep && text != key)
    object->FNew.push_back({matched ? std::move(original) : ADDKey, detail::WrittenHash(text)});
  return text;
}

void TLumoWalk::Report(TCustomMultiDD* ADD, const vcl::String& ADDKey, const vcl::String& ACodePage,
                       const vcl::String& ASeqNo, const detail::TTextSite& ASite) {
  std::string id(reinterpret_cast<const char*>(&ADD), sizeof(ADD));
  id += ADDKey;
  id += '\t';
  id += ACodePage;
  id += '\t';
  id += ASeqNo;
  if (!FReported.insert(std::move(id)).second) return;
  vcl::TComponent* component =
      ASite.Component ? ASite.Component : (FObject ? FObject->FComponent : nullptr);
  // A copy: the handler may reassign the event.
  const TMissingTranslationEvent event = ADD->OnMissingTranslation;
  event(ADD, ADDKey, ACodePage, ASeqNo, component, SiteName(ASite));
}

// ---- Restoring ----

namespace {

/// Runs the hint and the handler of AObject through a restoring walk.
void RestoreObject(TLumoWalk& AWalk, vcl::TObject* AObject) {
  detail::TObjectTexts texts(nullptr, AObject);
  if (auto* control = vcl::As<vcl::TControl>(AObject)) {
    if (!control->Hint().empty())
      control->SetHint(GetDisplayValue(&AWalk, control->Hint(), {}, {}));
  }
  const TClassMethod* entry =
      LumoClassMethodStorage ? LumoClassMethodStorage->GetNearstClassMethod(AObject->ClassType())
                             : nullptr;
  if (entry && entry->Method()) entry->Method()(&AWalk, AObject, {}, {}, nullptr);
  texts.Done();
}

}  // namespace

void RestoreOriginals(vcl::TObject* AObject) {
  if (!AObject || !LumoOriginals || LumoOriginals->FRecords.empty()) return;
  TLumoWalk walk(true);
  walk.FRestore = true;
  std::unordered_set<vcl::TObject*> seen;
  std::vector<vcl::TObject*> pending{AObject};
  while (!pending.empty()) {
    vcl::TObject* object = pending.back();
    pending.pop_back();
    if (!seen.insert(object).second) continue;
    if (auto* component = vcl::As<vcl::TComponent>(object)) {
      if (LumoOriginals->FRecords.count(component)) RestoreObject(walk, object);
      for (int i = component->ComponentCount() - 1; i >= 0; --i)
        pending.push_back(component->Components(i));
    }
    if (auto* control = vcl::As<vcl::TWinControl>(object)) {
      for (int i = control->ControlCount() - 1; i >= 0; --i)
        pending.push_back(control->Controls(i));
    }
  }
}

namespace LumoMultiOriginals {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  LumoOriginals = new TLumoOriginals();
}

void Finalize() {
  if (!GStart.Leave()) return;
  delete LumoOriginals;
  LumoOriginals = nullptr;
}

}  // namespace LumoMultiOriginals

}  // namespace lumo
