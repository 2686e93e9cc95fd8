// Class-handler registry: per-class replacement handlers kept as a forest ordered by inheritance.
#pragma once

#include "dictionary/DataLocate.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Object.h"

namespace vcl {
class TFont;
class TCustomTreeView;
}  // namespace vcl

namespace lumo {

/// A replacement handler: translates the texts of AObject, an instance of the class it was
/// registered for (or of a descendant), through ALocate with ACodePage and ASeqNo. AFont is the
/// walk's font (possibly null); the walk assigns fonts itself, so a handler may ignore it.
using TMultiLanguageProc = void (*)(IDataLocate* ALocate, vcl::TObject* AObject,
                                    const vcl::String& ACodePage, const vcl::String& ASeqNo,
                                    vcl::TFont* AFont);

/// ADDKey translated through ALocate; the empty key gives "" without consulting ALocate, which
/// must be assigned otherwise. Every handler translates each text through this.
vcl::String GetDisplayValue(IDataLocate* ALocate, const vcl::String& ADDKey,
                            const vcl::String& ACodePage, const vcl::String& ASeqNo);

/// One registry entry: a class, its handler (possibly null) and its place in the forest.
/// Children are the entries whose nearest registered proper ancestor is this entry's class.
class TClassMethod : public vcl::TObject {
  VCL_CLASS(TClassMethod, vcl::TObject)

 public:
  TClassMethod(vcl::TClass AClass, TMultiLanguageProc AMethod) : FClass(AClass), FMethod(AMethod) {}
  /// Frees the rest of the sibling chain, then the whole subtree.
  ~TClassMethod() override;

  vcl::TClass Class() const { return FClass; }
  TMultiLanguageProc Method() const { return FMethod; }
  TClassMethod* FirstChild() const { return FFirstChild; }
  TClassMethod* NextSibling() const { return FNextSibling; }
  TClassMethod* Parent() const { return FParent; }

 private:
  friend class TMultiClassMethodStorage;
  vcl::TClass FClass;
  TMultiLanguageProc FMethod;
  TClassMethod* FFirstChild = nullptr;
  TClassMethod* FNextSibling = nullptr;
  TClassMethod* FParent = nullptr;
};

/// Registry of handlers by class. The list's items are the top-level entries (classes with no
/// registered ancestor), in registration order; every other entry hangs in the child chain of
/// its nearest registered proper ancestor, newest first. At most one entry per class; within
/// a chain, and among the top-level entries, no class descends from another. Owns its entries.
class TMultiClassMethodStorage : public vcl::TList {
  VCL_CLASS(TMultiClassMethodStorage, vcl::TList)

 public:
  TMultiClassMethodStorage() = default;
  ~TMultiClassMethodStorage() override;

  /// Registers AMethod (null allowed) for AClass, or replaces the handler of an entry that
  /// AClass already has without moving it. Registered classes that descend from AClass move
  /// under the new entry. A null class is ignored.
  void RegisterClassMethod(vcl::TClass AClass, TMultiLanguageProc AMethod);
  /// Removes the entry of exactly AClass; its children take its place. Nothing happens for a
  /// class without an entry of its own, or for null.
  virtual void UnRegisterClassMethod(vcl::TClass AClass);
  /// The entry of exactly AClass, or null; searches the forest itself.
  TClassMethod* GetClassMethod(vcl::TClass AClass) const;
  /// The entry of AClass or of its nearest registered ancestor, or null: one walk down a
  /// single path of the forest.
  virtual TClassMethod* GetNearstClassMethod(vcl::TClass AClass) const;
  /// Frees every entry.
  void Clear() override;
  /// Shows the registry in ATreeView: one node per entry labelled with its class name, each
  /// entry under its parent's node, siblings in chain order, top-level nodes in list order.
  virtual void DumpToTree(vcl::TCustomTreeView* ATreeView) const;

  /// The top-level entry at AIndex.
  TClassMethod* TopLevel(int AIndex) const { return static_cast<TClassMethod*>(Get(AIndex)); }

 private:
  /// The nearest-class walk itself, whatever a descendant makes of GetNearstClassMethod.
  TClassMethod* NearestEntry(vcl::TClass AClass) const;
};

/// The system's registry; null before the module's start-up and after its shut-down.
extern TMultiClassMethodStorage* LumoClassMethodStorage;

/// Translates the Caption and then the Hint of every TCustomAction of a TCustomActionList;
/// other actions are skipped. Not registered at start-up: register it for TCustomActionList
/// to have actions translated.
void Proc_TCustomActionList(IDataLocate* ALocate, vcl::TObject* AObject,
                            const vcl::String& ACodePage, const vcl::String& ASeqNo,
                            vcl::TFont* AFont);

/// Start-up and shut-down of the module; only the first Initialize and the matching last
/// Finalize act. Start-up creates LumoClassMethodStorage and registers the built-in handlers;
/// shut-down frees the registry with every entry.
namespace LumoMultiClassMethod {
void Initialize();
void Finalize();
}  // namespace LumoMultiClassMethod

}  // namespace lumo
