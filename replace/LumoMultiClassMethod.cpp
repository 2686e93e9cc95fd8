// Class-handler registry: registration, nearest-class lookup, removal and the module's start-up.
#include "replace/LumoMultiClassMethod.h"

#include "hashlist/ModuleStart.h"
#include "platform/classes/UpdateGuard.h"
#include "platform/controls/TreeView.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/WalkInternals.h"

namespace lumo {

VCL_DEFINE_CLASS(TClassMethod)
VCL_DEFINE_CLASS(TMultiClassMethodStorage)

TMultiClassMethodStorage* LumoClassMethodStorage = nullptr;

vcl::String GetDisplayValue(IDataLocate* ALocate, const vcl::String& ADDKey,
                            const vcl::String& ACodePage, const vcl::String& ASeqNo) {
  // Empty unless a walk that keeps originals wrote "" as a translation here.
  if (ADDKey.empty()) return detail::LookupEmptyText(ALocate, ACodePage, ASeqNo);
  return ALocate->GetDisplayValue(ADDKey, ACodePage, ASeqNo);
}

TClassMethod::~TClassMethod() {
  delete FNextSibling;
  delete FFirstChild;
}

namespace {

/// Entry of AChain (a child chain, followed through FNextSibling) whose class is AClass or an
/// ancestor of it; by the invariants at most one entry of a chain qualifies.
TClassMethod* MatchInChain(TClassMethod* AChain, vcl::TClass AClass) {
  for (TClassMethod* e = AChain; e; e = e->NextSibling())
    if (AClass->InheritsFrom(e->Class())) return e;
  return nullptr;
}

}  // namespace

TMultiClassMethodStorage::~TMultiClassMethodStorage() { Clear(); }

void TMultiClassMethodStorage::RegisterClassMethod(vcl::TClass AClass, TMultiLanguageProc AMethod) {
  if (!AClass) return;
  if (TClassMethod* existing = GetClassMethod(AClass)) {
    existing->FMethod = AMethod;
    return;
  }
  auto* entry = new TClassMethod(AClass, AMethod);
  // Top-level descendants of the new class move under it. Going backwards and pushing at the
  // head keeps their former list order in the new chain.
  for (int i = Count() - 1; i >= 0; --i) {
    TClassMethod* top = TopLevel(i);
    if (!top->FClass->InheritsFrom(AClass)) continue;
    Delete(i);
    top->FNextSibling = entry->FFirstChild;
    top->FParent = entry;
    entry->FFirstChild = top;
  }
  TClassMethod* parent = GetNearstClassMethod(AClass);
  if (!parent) {
    Add(entry);
    return;
  }
  // Children of the new entry's parent that descend from the new class move under it.
  TClassMethod** link = &parent->FFirstChild;
  while (TClassMethod* child = *link) {
    if (child->FClass->InheritsFrom(AClass)) {
      *link = child->FNextSibling;
      child->FNextSibling = entry->FFirstChild;
      child->FParent = entry;
      entry->FFirstChild = child;
    } else {
      link = &child->FNextSibling;
    }
  }
  entry->FNextSibling = parent->FFirstChild;
  entry->FParent = parent;
  parent->FFirstChild = entry;
}

void TMultiClassMethodStorage::UnRegisterClassMethod(vcl::TClass AClass) {
  TClassMethod* entry = GetNearstClassMethod(AClass);
  if (!entry || entry->FClass != AClass) return;
  if (TClassMethod* parent = entry->FParent) {
    // The entry's children, in chain order, then its next sibling take its place.
    TClassMethod** link = &parent->FFirstChild;
    while (*link != entry) link = &(*link)->FNextSibling;
    TClassMethod* replacement = entry->FNextSibling;
    if (TClassMethod* child = entry->FFirstChild) {
      replacement = child;
      for (;; child = child->FNextSibling) {
        child->FParent = parent;
        if (!child->FNextSibling) break;
      }
      child->FNextSibling = entry->FNextSibling;
    }
    *link = replacement;
  } else {
    for (TClassMethod* child = entry->FFirstChild; child;) {
      TClassMethod* next = child->FNextSibling;
      child->FParent = nullptr;
      child->FNextSibling = nullptr;
      Add(child);
      child = next;
    }
    Remove(entry);
  }
  entry->FFirstChild = entry->FNextSibling = entry->FParent = nullptr;
  delete entry;
}

TClassMethod* TMultiClassMethodStorage::GetClassMethod(vcl::TClass AClass) const {
  // The registry's own walk, not the virtual lookup a descendant may change: registration
  // relies on this answer to keep one entry per class. Under the invariants the entry of a
  // class is on the path of its nearest-class walk, which finds it without visiting the whole
  // forest.
  TClassMethod* entry = NearestEntry(AClass);
  return entry && entry->FClass == AClass ? entry : nullptr;
}

TClassMethod* TMultiClassMethodStorage::GetNearstClassMethod(vcl::TClass AClass) const {
  return NearestEntry(AClass);
}

TClassMethod* TMultiClassMethodStorage::NearestEntry(vcl::TClass AClass) const {
  if (!AClass) return nullptr;
  TClassMethod* result = nullptr;
  for (int i = 0, n = Count(); i < n && !result; ++i)
    if (AClass->InheritsFrom(TopLevel(i)->FClass)) result = TopLevel(i);
  if (!result) return nullptr;
  while (TClassMethod* nearer = MatchInChain(result->FFirstChild, AClass)) result = nearer;
  return result;
}

void TMultiClassMethodStorage::Clear() {
  for (int i = Count() - 1; i >= 0; --i) delete TopLevel(i);
  vcl::TList::Clear();
}

namespace {

void AddToTree(vcl::TTreeNodes* ANodes, vcl::TTreeNode* AParentNode, const TClassMethod* AEntry) {
  // Siblings are a loop and children a recursion, so the depth is that of the class tree.
  for (; AEntry; AEntry = AEntry->NextSibling()) {
    vcl::TTreeNode* node = ANodes->AddChild(AParentNode, AEntry->Class()->ClassName());
    if (AEntry->FirstChild()) AddToTree(ANodes, node, AEntry->FirstChild());
  }
}

}  // namespace

void TMultiClassMethodStorage::DumpToTree(vcl::TCustomTreeView* ATreeView) const {
  vcl::TTreeNodes* nodes = ATreeView->Items();
  vcl::TUpdateGuard update(nodes);
  nodes->Clear();
  for (int i = 0, n = Count(); i < n; ++i) AddToTree(nodes, nullptr, TopLevel(i));
}

namespace LumoMultiClassMethod {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  LumoClassMethodStorage = new TMultiClassMethodStorage();
  detail::RegisterBuiltInHandlers(LumoClassMethodStorage);
}

void Finalize() {
  if (!GStart.Leave()) return;
  delete LumoClassMethodStorage;
  LumoClassMethodStorage = nullptr;
}

}  // namespace LumoMultiClassMethod

}  // namespace lumo
