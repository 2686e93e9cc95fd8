// TLumoMultiReplacer: the component that translates its form when loaded, with per-component
// settings (TReplaceComs) and exclusions (TUnReplaceComs).
#pragma once

#include <memory>

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "replace/LumoMultiReplace.h"

namespace lumo {

class TLumoMultiReplacer;

/// One component translated with settings of its own.
class TReplaceCom : public vcl::TCollectionItem {
  VCL_CLASS(TReplaceCom, vcl::TCollectionItem)

 public:
  explicit TReplaceCom(vcl::TCollection* ACollection);
  ~TReplaceCom() override;

  /// The configured component (not owned), or null.
  vcl::TComponent* Component() const { return FComponent; }
  /// Stores AValue after checking, when the item belongs to a replacer, that AValue is in
  /// neither that replacer's UnReplaceComs nor another item of this collection; raises
  /// vcl::Exception "component: \"%s\" already added in unreplace list." or "component: \"%s\"
  /// already added." with AValue's Name otherwise, and changes nothing. Asks AValue for a free
  /// notification to the replacer.
  void SetComponent(vcl::TComponent* AValue);
  TMultiReplaceOption* ReplaceOption() const { return FReplaceOption.get(); }
  /// Copies AValue (Assign).
  void SetReplaceOption(TMultiReplaceOption* AValue) { FReplaceOption->Assign(AValue); }

  /// Copies another TReplaceCom: its Component, through SetComponent and its checks, then its
  /// ReplaceOption. Any other source raises the assignment error.
  void Assign(vcl::TPersistent* ASource) override;
  /// The Name of Component, or the empty string without one.
  vcl::String DisplayName() const override;

  static void PublishProperties(vcl::TPropList& AList);

 private:
  friend class TReplaceComs;
  vcl::TComponent* FComponent = nullptr;
  std::unique_ptr<TMultiReplaceOption> FReplaceOption;
};

/// One component that the walks never translate.
class TUnReplaceCom : public vcl::TCollectionItem {
  VCL_CLASS(TUnReplaceCom, vcl::TCollectionItem)

 public:
  explicit TUnReplaceCom(vcl::TCollection* ACollection) : vcl::TCollectionItem(ACollection) {}

  vcl::TComponent* Component() const { return FComponent; }
  /// As TReplaceCom::SetComponent with the lists' roles exchanged: "component: \"%s\" already
  /// added in replace list." or "component: \"%s\" already added.".
  void SetComponent(vcl::TComponent* AValue);

  /// Copies another TUnReplaceCom's Component through SetComponent and its checks.
  void Assign(vcl::TPersistent* ASource) override;
  vcl::String DisplayName() const override;

  static void PublishProperties(vcl::TPropList& AList);

 private:
  friend class TUnReplaceComs;
  vcl::TComponent* FComponent = nullptr;
};

/// The replacer's list of components with settings of their own.
class TReplaceComs : public vcl::TOwnedCollectionOf<TReplaceCom> {
  VCL_CLASS(TReplaceComs, vcl::TOwnedCollection)

 public:
  explicit TReplaceComs(vcl::TPersistent* AOwner) : TOwnedCollectionOf(AOwner) {}

  /// Copies AValue into the item at AIndex.
  void SetItems(int AIndex, TReplaceCom* AValue) {
    vcl::TOwnedCollection::SetItems(AIndex, AValue);
  }
  /// The first item whose Component is AComponent, or null.
  TReplaceCom* FindCom(const vcl::TComponent* AComponent) const;

 protected:
  /// An item that enters the list any way (created in it, SetCollection) holds to the rules of
  /// its Component setter: a component already in the replacer's UnReplaceComs or in another
  /// item raises the setter's message and the item stays with Component null; otherwise the
  /// replacer asks the component for a free notification. A finished item of another class
  /// raises EInvalidOperation and is taken out again.
  void Notify(vcl::TCollectionItem* AItem, vcl::TCollectionNotification AAction) override;
};

/// The replacer's list of excluded components.
class TUnReplaceComs : public vcl::TOwnedCollectionOf<TUnReplaceCom> {
  VCL_CLASS(TUnReplaceComs, vcl::TOwnedCollection)

 public:
  explicit TUnReplaceComs(vcl::TPersistent* AOwner) : TOwnedCollectionOf(AOwner) {}

  void SetItems(int AIndex, TUnReplaceCom* AValue) {
    vcl::TOwnedCollection::SetItems(AIndex, AValue);
  }
  TUnReplaceCom* FindCom(const vcl::TComponent* AComponent) const;

 protected:
  /// As TReplaceComs::Notify with the lists' roles exchanged.
  void Notify(vcl::TCollectionItem* AItem, vcl::TCollectionNotification AAction) override;
};

/// Translates its Owner (normally the form) once the form file is loaded, and on every call of
/// Replace: first the components of ReplaceComs with their own settings, then what they own and
/// contain, then the owner with OwnerOption, all over one done list. Components of
/// UnReplaceComs are skipped by the walks through ownership and parenthood: a control there
/// keeps its own texts. A text it shares with a linked action (equal to the action's) is the
/// action's, though: when the action list's handler translates the action, the linked text
/// follows and shows the translation, as every client of the action does. A control that is
/// translated while its action is not (its list in UnReplaceComs, or out of the walks' reach)
/// has its linked texts translated on its own.
class TLumoMultiReplacer : public vcl::TComponent, public IMultiReplaceQuery {
  VCL_CLASS(TLumoMultiReplacer, vcl::TComponent)

 public:
  explicit TLumoMultiReplacer(vcl::TComponent* AOwner);
  ~TLumoMultiReplacer() override;

  /// Translate when loading completes (never in the form designer).
  bool AutoReplace() const { return FAutoReplace; }
  void SetAutoReplace(bool AValue) { FAutoReplace = AValue; }
  TMultiReplaceOption* OwnerOption() const { return FOwnerOption.get(); }
  /// Copies AValue; null is ignored.
  void SetOwnerOption(TMultiReplaceOption* AValue);
  TReplaceComs* ReplaceComs() const { return FReplaceComs.get(); }
  /// Copies AValue's items (each through its checking Component setter).
  void SetReplaceComs(TReplaceComs* AValue) { FReplaceComs->Assign(AValue); }
  TUnReplaceComs* UnReplaceComs() const { return FUnReplaceComs.get(); }
  void SetUnReplaceComs(TUnReplaceComs* AValue) { FUnReplaceComs->Assign(AValue); }
  /// Remember the original of every text translated, and look texts up by their originals
  /// from then on, so that translating again in another language switches (TLumoOriginals).
  /// Off: texts are looked up as they read, and nothing is kept.
  bool KeepOriginals() const { return FKeepOriginals; }
  void SetKeepOriginals(bool AValue) { FKeepOriginals = AValue; }
  /// Puts the original texts of the owner and everything on it back, and forgets them.
  void RestoreOriginals();
  /// What the last Replace looked up, over all its dictionaries.
  const TLumoCoverage& LastCoverage() const { return FLastCoverage; }
  /// True once Replace has run.
  bool Replaced() const { return FReplaced; }

  /// Called with the replacer before each translation.
  vcl::TNotifyEvent OnBeforeReplace;
  /// Called with the replacer after each translation that completed.
  vcl::TNotifyEvent OnAfterReplaced;

  /// Translates now, in three passes over one done list (see the class comment). A DDName that
  /// names no registered dictionary makes its pass do nothing.
  virtual void Replace();
  /// False for null and for the components of UnReplaceComs.
  bool AllowReplaceCom(vcl::TComponent* AComponent) override;

  void Loaded() override;
  /// A component that items refer to is being freed: those items forget it.
  void Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) override;

  // IInterface: the query never governs the replacer's lifetime.
  vcl::HRESULT QueryInterface(const vcl::TGUID& AIID, void** AObj) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }

  static void PublishProperties(vcl::TPropList& AList);

 private:
  bool FAutoReplace = true;
  bool FKeepOriginals = false;
  bool FReplaced = false;
  TLumoCoverage FLastCoverage;
  std::unique_ptr<TMultiReplaceOption> FOwnerOption;
  std::unique_ptr<TReplaceComs> FReplaceComs;
  std::unique_ptr<TUnReplaceComs> FUnReplaceComs;
};

/// Registration of the replacer's classes for form files; only the first Initialize and the
/// matching last Finalize act.
namespace LumoMultiReplacer {
void Initialize();
void Finalize();
}  // namespace LumoMultiReplacer

}  // namespace lumo
