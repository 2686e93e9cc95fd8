// Class registry and global component lookup.
#include "platform/classes/ClassRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/classes/Persistent.h"

namespace vcl {

namespace {

// Keeps one process-wide table from class name, compared without regard to case, to class, and a
// list of functions that find components by name. Code reaches both through Registry() and holds
// its one mutex while it touches them. That mutex is not recursive, so FindClass and
// RegisterClasses take no lock themselves and leave it to the GetClass and RegisterClass calls
// they make.
struct TNameLess {
  bool operator()(std::string_view A, std::string_view B) const { return CompareText(A, B) < 0; }
};

struct TRegistry {
  std::mutex FLock;
  std::map<String, TClass, TNameLess> FClasses;
  std::vector<TFindGlobalComponent> FFinders;
};

TRegistry& Registry() {
  // Built on the first call, so static initializers elsewhere can register classes in whatever
  // order they run.
  static TRegistry registry;
  return registry;
}

}  // namespace

void RegisterClass(TClass AClass) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.FLock);
  // Ancestors become creatable too, up to TPersistent, as on the platform.
  for (TClass c = AClass; c; c = c->FParent) {
    auto [it, added] = r.FClasses.emplace(c->FName, c);
    if (!added && it->second != c)
      throw EFilerError(Format("A class named %s already exists", {c->ClassName()}));
    // A class already present was added by a walk that went on to its ancestors, so this one can
    // stop. After TOwnedCollection, registering TCollection ends at its first step.
    if (!added || c == TPersistent::StaticClass()) break;
  }
}

void RegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass c : AClasses) RegisterClass(c);
}

void UnRegisterClass(TClass AClass) {
  if (!AClass) return;
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.FLock);
  auto it = r.FClasses.find(AClass->FName);
  // The pointer check keeps a different class that holds the same name.
  if (it != r.FClasses.end() && it->second == AClass) r.FClasses.erase(it);
}

TClass GetClass(std::string_view AName) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.FLock);
  auto it = r.FClasses.find(String(AName));
  return it == r.FClasses.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view AName) {
  TClass c = GetClass(AName);
  if (!c) throw EClassNotFound(Format("Class %s not found", {AName}));
  return c;
}

void RegisterFindGlobalComponentProc(TFindGlobalComponent AProc) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.FLock);
  if (AProc && std::find(r.FFinders.begin(), r.FFinders.end(), AProc) == r.FFinders.end())
    r.FFinders.push_back(AProc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent AProc) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.FLock);
  r.FFinders.erase(std::remove(r.FFinders.begin(), r.FFinders.end(), AProc), r.FFinders.end());
}

TComponent* FindGlobalComponent(const String& AName) {
  std::vector<TFindGlobalComponent> finders;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.FLock);
    // Because this is a copy, a finder unregistered during the search can still be called.
    finders = r.FFinders;
  }
  // Called without the lock: a finder may itself look up classes.
  for (auto it = finders.rbegin(); it != finders.rend(); ++it)
    if (TComponent* c = (*it)(AName)) return c;
  return nullptr;
}

}  // namespace vcl
