// TLumoMultiScreenEye: the screen watcher that translates each form once as it becomes active,
// and its settings tree TMultiReplaceData -> TMultiReplaceDatum -> TMultiReplaceForms ->
// TMultiReplaceForm -> TMultiReplaceComs2 -> TMultiReplaceCom2.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/Lists.h"
#include "platform/controls/Forms.h"
#include "replace/LumoMultiReplace.h"

namespace lumo {

/// Settings of one component of a form, found by the component's name.
class TMultiReplaceCom2 : public vcl::TCollectionItem {
  VCL_CLASS(TMultiReplaceCom2, vcl::TCollectionItem)

 public:
  explicit TMultiReplaceCom2(vcl::TCollection* ACollection);
  ~TMultiReplaceCom2() override;

  const vcl::String& ComName() const { return FComName; }
  /// A case variant of the current name changes nothing. A non-empty AValue that is in the
  /// UnReplaceComs of the form entry owning this item's collection raises "component: \"%s\"
  /// already added in unreplace list.", one that another item of the collection has raises
  /// "component: \"%s\" already added."; the name is then unchanged.
  void SetComName(const vcl::String& AValue);
  TMultiReplaceOption* ReplaceOption() const { return FReplaceOption.get(); }
  void SetReplaceOption(TMultiReplaceOption* AValue) { FReplaceOption->Assign(AValue); }

  /// ComName.
  vcl::String DisplayName() const override;
  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Copies ComName (unchecked) and ReplaceOption into another TMultiReplaceCom2.
  void AssignTo(vcl::TPersistent* ADest) override;

 private:
  vcl::String FComName;
  std::unique_ptr<TMultiReplaceOption> FReplaceOption;
};

/// The per-component settings of a form entry.
class TMultiReplaceComs2 : public vcl::TOwnedCollectionOf<TMultiReplaceCom2> {
  VCL_CLASS(TMultiReplaceComs2, vcl::TOwnedCollection)

 public:
  explicit TMultiReplaceComs2(vcl::TPersistent* AOwner) : TOwnedCollectionOf(AOwner) {}

  TMultiReplaceCom2* GetItem(int AIndex) const { return Items(AIndex); }
  /// Copies AValue into the item at AIndex after the checks of SetComName against the other
  /// items and the owning form entry's UnReplaceComs.
  void SetItem(int AIndex, TMultiReplaceCom2* AValue);
  /// The first item whose ComName is AName (case-insensitive); null for none and for "".
  TMultiReplaceCom2* FindCom(const vcl::String& AName) const;
  /// Copies a collection of TMultiReplaceCom2 items; any other collection raises the
  /// assignment error before anything is cleared.
  void Assign(vcl::TPersistent* ASource) override;
};

/// Settings of the forms of one class with one name (or, named "Self", of any name).
/// Answers the walks' query: the components named in UnReplaceComs are skipped.
class TMultiReplaceForm : public vcl::TCollectionItem, public IMultiReplaceQuery {
  VCL_CLASS(TMultiReplaceForm, vcl::TCollectionItem)

 public:
  explicit TMultiReplaceForm(vcl::TCollection* ACollection);
  ~TMultiReplaceForm() override;

  const vcl::String& FormName() const { return FFormName; }
  void SetFormName(const vcl::String& AValue) { FFormName = AValue; }
  TMultiReplaceOption* ReplaceOption() const { return FReplaceOption.get(); }
  void SetReplaceOption(TMultiReplaceOption* AValue) { FReplaceOption->Assign(AValue); }
  TMultiReplaceComs2* ReplaceComs() const { return FReplaceComs.get(); }
  void SetReplaceComs(TMultiReplaceComs2* AValue) { FReplaceComs->Assign(AValue); }
  /// Names of components never translated: sorted, case-insensitive, duplicates ignored. A
  /// component named here keeps its own texts. A text it shares with a linked action (equal to
  /// the action's) is the action's, though: when the action list's handler translates the
  /// action, the linked text follows and shows the translation, as every client of the action
  /// does. A control that is translated while its action is not (its list named here, or out
  /// of the walks' reach) has its linked texts translated on its own.
  vcl::TStringList* UnReplaceComs() const { return FUnReplaceComs.get(); }
  /// Copies the strings of AValue.
  void SetUnReplaceComs(vcl::TStrings* AValue);

  /// Translates AForm with these settings: the listed components, then what they own and
  /// contain, then the form with ReplaceOption, over one done list.
  virtual void Replace(vcl::TCustomForm* AForm);
  /// False for null and for the names in UnReplaceComs; an unnamed component matches no line.
  bool AllowReplaceCom(vcl::TComponent* AComponent) override;

  // IInterface: counted, but the collection alone decides the entry's lifetime.
  vcl::HRESULT QueryInterface(const vcl::TGUID& AIID, void** AObj) override;
  int _AddRef() override { return ++FRefCount; }
  int _Release() override { return --FRefCount; }

  /// FormName - ReplaceComs count - UnReplaceComs count.
  vcl::String DisplayName() const override;
  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Copies every setting (names unchecked) into another TMultiReplaceForm.
  void AssignTo(vcl::TPersistent* ADest) override;

 private:
  std::atomic<int> FRefCount{1};
  vcl::String FFormName;
  std::unique_ptr<TMultiReplaceOption> FReplaceOption;
  std::unique_ptr<TMultiReplaceComs2> FReplaceComs;
  std::unique_ptr<vcl::TStringList> FUnReplaceComs;
};

/// The form entries of one form class.
class TMultiReplaceForms : public vcl::TOwnedCollectionOf<TMultiReplaceForm> {
  VCL_CLASS(TMultiReplaceForms, vcl::TOwnedCollection)

 public:
  explicit TMultiReplaceForms(vcl::TPersistent* AOwner) : TOwnedCollectionOf(AOwner) {}

  TMultiReplaceForm* GetItem(int AIndex) const { return Items(AIndex); }
  void SetItem(int AIndex, TMultiReplaceForm* AValue) { Items(AIndex)->Assign(AValue); }
  /// The first item whose FormName is AName (case-insensitive); null for none and for "".
  TMultiReplaceForm* FindForm(const vcl::String& AName) const;
  /// Copies a collection of TMultiReplaceForm items; any other collection raises the
  /// assignment error before anything is cleared.
  void Assign(vcl::TPersistent* ASource) override;
};

/// Settings of one form class.
class TMultiReplaceDatum : public vcl::TCollectionItem {
  VCL_CLASS(TMultiReplaceDatum, vcl::TCollectionItem)

 public:
  explicit TMultiReplaceDatum(vcl::TCollection* ACollection);
  ~TMultiReplaceDatum() override;

  const vcl::String& FormClassName() const { return FFormClassName; }
  /// A case variant of the current name changes nothing; a non-empty AValue that another item
  /// of the collection has raises "form class: \"%s\" already added." and changes nothing.
  void SetFormClassName(const vcl::String& AValue);
  TMultiReplaceForms* ReplaceForms() const { return FReplaceForms.get(); }
  void SetReplaceForms(TMultiReplaceForms* AValue) { FReplaceForms->Assign(AValue); }

  /// FormClassName : ReplaceForms count.
  vcl::String DisplayName() const override;
  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Copies FormClassName (unchecked) and ReplaceForms into another TMultiReplaceDatum.
  void AssignTo(vcl::TPersistent* ADest) override;

 private:
  vcl::String FFormClassName;
  std::unique_ptr<TMultiReplaceForms> FReplaceForms;
};

/// The watcher's settings: one datum per form class.
class TMultiReplaceData : public vcl::TOwnedCollectionOf<TMultiReplaceDatum> {
  VCL_CLASS(TMultiReplaceData, vcl::TOwnedCollection)

 public:
  explicit TMultiReplaceData(vcl::TPersistent* AOwner) : TOwnedCollectionOf(AOwner) {}

  TMultiReplaceDatum* GetItem(int AIndex) const { return Items(AIndex); }
  /// Copies AValue into the item at AIndex after the duplicate check of SetFormClassName
  /// against the other items.
  void SetItem(int AIndex, TMultiReplaceDatum* AValue);
  /// The first item whose FormClassName is AName (case-insensitive); null for none and "".
  TMultiReplaceDatum* FindFormClass(const vcl::String& AName) const;
  /// Copies a collection of TMultiReplaceDatum items; any other collection raises the
  /// assignment error before anything is cleared.
  void Assign(vcl::TPersistent* ASource) override;
};

using TBeforeReplaceFormEvent =
    std::function<void(vcl::TObject* Sender, vcl::TCustomForm* AForm, bool& Replace)>;
using TAfterReplaceFormEvent = std::function<void(vcl::TObject* Sender, vcl::TCustomForm* AForm)>;

/// Translates forms as they become active, each at most once in its lifetime: by the settings
/// of its class and name (or the class's "Self" entry), else, when ReplaceNotRegister is set
/// (or on an explicit Replace), with DefaultReplaceOption. A form owning a TLumoMultiReplacer
/// with AutoReplace set is left to that replacer.
///
/// Watchers hooked into Screen->OnActiveFormChange form a chain: each calls the handler it
/// displaced first. Unhooking any of them, in any order (also by destroying it), keeps the
/// chain whole: the newest hands its saved handler back to the screen, any other to the next
/// newer watcher. Any handler in the chain, and either event, may free any watcher, the one
/// running included: a freed watcher stops where the handler or event returns to it.
class TLumoMultiScreenEye : public vcl::TComponent {
  VCL_CLASS(TLumoMultiScreenEye, vcl::TComponent)

 public:
  explicit TLumoMultiScreenEye(vcl::TComponent* AOwner);
  /// Unhooks a hooked watcher first.
  ~TLumoMultiScreenEye() override;

  bool ReplaceNotRegister() const { return FReplaceNotRegister; }
  void SetReplaceNotRegister(bool AValue) { FReplaceNotRegister = AValue; }
  TMultiReplaceOption* DefaultReplaceOption() const { return FDefaultReplaceOption.get(); }
  void SetDefaultReplaceOption(TMultiReplaceOption* AValue) {
    FDefaultReplaceOption->Assign(AValue);
  }
  TMultiReplaceData* ReplaceData() const { return FReplaceData.get(); }
  void SetReplaceData(TMultiReplaceData* AValue) { FReplaceData->Assign(AValue); }
  /// Remember the originals of the texts translated, so that translating a form again in
  /// another language switches it (TLumoOriginals). Off: nothing is kept.
  bool KeepOriginals() const { return FKeepOriginals; }
  void SetKeepOriginals(bool AValue) { FKeepOriginals = AValue; }

  TBeforeReplaceFormEvent OnBeforeReplace;
  TAfterReplaceFormEvent OnAfterReplace;

  /// Installs the watcher into Screen->OnActiveFormChange, chaining to the handler there.
  /// Does nothing when already hooked.
  virtual void HookScreenEvent();
  /// Takes the watcher out of the chain. Does nothing when not hooked.
  virtual void UnHookScreenEvent();
  bool Hooked() const { return FHooked; }

  /// The screen's handler: the displaced handler first, then the active form (unless the
  /// displaced handler freed this watcher).
  void ActiveFormChange(vcl::TObject* Sender);
  /// Translates AForm now unless it was translated already (ReplaceNotRegister not asked).
  void Replace(vcl::TCustomForm* AForm) { ReplaceForm(AForm, false); }
  void ReplaceForm(vcl::TCustomForm* AForm, bool AFromScreen);
  /// Translates every form translated so far again with the current settings, events
  /// included (an event that frees the watcher ends it); returns what the walks looked up.
  TLumoCoverage ReplaceAgain();
  /// Puts the original texts of every form translated so far back, and forgets them.
  void RestoreOriginals();

  /// Forgets a destroyed form.
  void Notification(vcl::TComponent* AComponent, vcl::TOperation AOperation) override;

  static void PublishProperties(vcl::TPropList& AList);

 private:
  /// A call into the watcher that is on the stack while handlers and events run: the
  /// destructor clears FEye when they free the watcher, Notification sets FRemoved when they
  /// free FForm. After each call out the call goes on only while FEye is set.
  struct TCall {
    TCall(TLumoMultiScreenEye* AEye, vcl::TCustomForm* AForm);
    ~TCall();
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

    TLumoMultiScreenEye* FEye;
    vcl::TCustomForm* FForm;  // null: no form to watch
    bool FRemoved = false;
  };
  TMultiReplaceForm* FindEntry(vcl::TCustomForm* AForm) const;

  std::unique_ptr<vcl::TStringList> FReplacedForms;
  bool FReplaceNotRegister = true;
  bool FKeepOriginals = false;
  std::unique_ptr<TMultiReplaceOption> FDefaultReplaceOption;
  vcl::TNotifyEvent FOldActiveFormChange;
  bool FHooked = false;
  std::unique_ptr<TMultiReplaceData> FReplaceData;
  std::vector<TCall*> FCalls;  // innermost last
};

/// Registration of the watcher's classes for form files; only the first Initialize and the
/// matching last Finalize act.
namespace LumoMultiScreen {
void Initialize();
void Finalize();
}  // namespace LumoMultiScreen

}  // namespace lumo
