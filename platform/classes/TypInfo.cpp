// Published-property lists per class (cached), enumeration names and method tables.
#include "platform/classes/TypInfo.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vcl {

int TEnumInfo::ValueOf(std::string_view AName) const {
  for (size_t i = 0; i < FValues.size(); ++i)
    if (SameText(FValues[i], AName)) return static_cast<int>(i);
  return -1;
}

String TEnumInfo::NameOf(int64_t AValue) const {
  if (AValue < 0 || static_cast<uint64_t>(AValue) >= FValues.size()) return String();
  return FValues[static_cast<size_t>(AValue)];
}

namespace {

/// What GetPropList keeps per class: the class's own descriptions and the flattened list.
struct TClassProps {
  TPropList FOwn;
  std::vector<const TPropInfo*> FAll;
};

std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

std::map<TClass, std::unique_ptr<TClassProps>>& Cache() {
  static std::map<TClass, std::unique_ptr<TClassProps>> cache;
  return cache;
}

/// Builds (or finds) the entry of AClass; the lock is held by the caller. Entries are never
/// removed, so the pointers handed out stay valid for the life of the process.
const TClassProps& Entry(TClass AClass) {
  auto& cache = Cache();
  auto it = cache.find(AClass);
  if (it != cache.end()) return *it->second;
  auto entry = std::make_unique<TClassProps>();
  if (AClass->FParent) entry->FAll = Entry(AClass->FParent).FAll;
  if (AClass->FPublish) AClass->FPublish(entry->FOwn);
  for (const TPropInfo& p : entry->FOwn.FProps) {
    // A class that redeclares an ancestor's property (to change its default, say) replaces
    // that description in place, so the property is still streamed once, in its first place.
    auto same = std::find_if(entry->FAll.begin(), entry->FAll.end(),
                             [&](const TPropInfo* q) { return SameText(q->FName, p.FName); });
    if (same != entry->FAll.end())
      *same = &p;
    else
      entry->FAll.push_back(&p);
  }
  return *cache.emplace(AClass, std::move(entry)).first->second;
}

}  // namespace

const std::vector<const TPropInfo*>& GetPropList(TClass AClass) {
  static const std::vector<const TPropInfo*> none;
  if (!AClass) return none;
  std::lock_guard<std::mutex> guard(CacheLock());
  return Entry(AClass).FAll;
}

const TPropInfo* GetPropInfo(TClass AClass, std::string_view AName) {
  for (const TPropInfo* p : GetPropList(AClass))
    if (SameText(p->FName, AName)) return p;
  return nullptr;
}

void TMethodTable::Put(const String& AName, std::any AHandler) {
  for (auto& entry : FMethods)
    if (SameText(entry.first, AName)) {
      entry.second = std::move(AHandler);
      return;
    }
  FMethods.emplace_back(AName, std::move(AHandler));
}

const std::any* TMethodTable::Find(std::string_view AName) const {
  for (const auto& entry : FMethods)
    if (SameText(entry.first, AName)) return &entry.second;
  return nullptr;
}

}  // namespace vcl
