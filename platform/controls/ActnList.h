// Actions and action lists: TBasicAction, TContainedAction, TCustomAction, TAction,
// TCustomActionList and TActionList.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

class TCustomActionList;

/// The properties a TCustomAction hands to the controls and menu items linked to it.
struct TActionState {
  String FCaption, FHint;
  bool FEnabled = true, FChecked = false, FVisible = true;
  int FImageIndex = -1, FShortCut = 0, FHelpContext = 0;
};

/// Called after a linked property of an action changed, with the action's values before the
/// change: a client keeps a property linked only while its own value equals the action's, so
/// it follows the change exactly where its value equals AOld's.
using TActionChangeProc = std::function<void(const TActionState& AOld)>;

/// An action that controls and menu items link to. Clients register a change callback; the
/// action calls them after each change of a linked property. Freed, it drops its clients
/// (which hear of it through their free notification).
class TBasicAction : public TComponent {
  VCL_CLASS(TBasicAction, TComponent)

 public:
  using TComponent::TComponent;
  ~TBasicAction() override;

  /// Fires OnExecute; true when a handler ran.
  virtual bool Execute();
  TNotifyEvent OnExecute;

  /// Registers (or replaces) AClient's change callback.
  void RegisterChanges(TComponent* AClient, TActionChangeProc AChanged);
  void UnRegisterChanges(TComponent* AClient);
  int ClientCount() const { return static_cast<int>(FClientIndex.size()); }

 protected:
  /// Tells every registered client, with the values before the change.
  void Change(const TActionState& AOld);

 private:
  struct TClient {
    TComponent* FClient;
    TActionChangeProc FChanged;
  };
  std::vector<TClient> FClients;  // in the order they registered; null where one left
  std::unordered_map<const TComponent*, size_t> FClientIndex;  // position in FClients
  unsigned FClientsVersion = 0;  // changes whenever a client joins or leaves
};

/// An action that lives in an action list. Stored in form files as a nested object of its
/// list (owned by the form).
class TContainedAction : public TBasicAction {
  VCL_CLASS(TContainedAction, TBasicAction)

 public:
  using TBasicAction::TBasicAction;
  ~TContainedAction() override;

  TCustomActionList* ActionList() const { return FActionList; }
  /// Moves the action to AValue (or out of any list).
  void SetActionList(TCustomActionList* AValue);
  const String& Category() const { return FCategory; }
  void SetCategory(const String& AValue) { FCategory = AValue; }
  /// Position in the action list, -1 without one.
  int Index() const;
  void SetIndex(int AValue);

  bool HasParent() const override { return FActionList != nullptr; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* AValue) override;

  static void PublishProperties(TPropList& AList);

 private:
  friend class TCustomActionList;
  TCustomActionList* FActionList = nullptr;
  String FCategory;
};

/// An action with the texts and states its clients copy. A client linked to it copies them
/// when it is linked (while it is read from a form file, only into the properties it still has
/// at their defaults), and afterwards follows each change of a property whose value it still
/// shares with the action.
class TCustomAction : public TContainedAction {
  VCL_CLASS(TCustomAction, TContainedAction)

 public:
  using TContainedAction::TContainedAction;

  const TActionState& State() const { return FState; }
  const String& Caption() const { return FState.FCaption; }
  void SetCaption(const String& AValue) { Update(&TActionState::FCaption, AValue); }
  const String& Hint() const { return FState.FHint; }
  void SetHint(const String& AValue) { Update(&TActionState::FHint, AValue); }
  bool Enabled() const { return FState.FEnabled; }
  void SetEnabled(bool AValue) { Update(&TActionState::FEnabled, AValue); }
  bool Checked() const { return FState.FChecked; }
  void SetChecked(bool AValue) { Update(&TActionState::FChecked, AValue); }
  bool Visible() const { return FState.FVisible; }
  void SetVisible(bool AValue) { Update(&TActionState::FVisible, AValue); }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool AValue) { FAutoCheck = AValue; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int AValue) { FGroupIndex = AValue; }
  int HelpContext() const { return FState.FHelpContext; }
  void SetHelpContext(int AValue) { Update(&TActionState::FHelpContext, AValue); }
  int ImageIndex() const { return FState.FImageIndex; }
  void SetImageIndex(int AValue) { Update(&TActionState::FImageIndex, AValue); }
  int ShortCut() const { return FState.FShortCut; }
  void SetShortCut(int AValue) { Update(&TActionState::FShortCut, AValue); }

  /// Toggles Checked when AutoCheck is set, then fires OnExecute.
  bool Execute() override;

 private:
  template <class T>
  void Update(T TActionState::*AField, const T& AValue) {
    if (FState.*AField == AValue) return;
    const TActionState old = FState;
    FState.*AField = AValue;
    Change(old);
  }

  TActionState FState;
  bool FAutoCheck = false;
  int FGroupIndex = 0;
};

/// The ordinary action class of form files.
class TAction : public TCustomAction {
  VCL_CLASS(TAction, TCustomAction)

 public:
  using TCustomAction::TCustomAction;
  static void PublishProperties(TPropList& AList);
};

/// A list of actions. Freeing the list frees the actions still in it (each leaves its Owner).
class TCustomActionList : public TComponent {
  VCL_CLASS(TCustomActionList, TComponent)

 public:
  using TComponent::TComponent;
  ~TCustomActionList() override;

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  /// Raises EListError "List index out of bounds (%d)".
  TContainedAction* Actions(int AIndex) const;
  int IndexOf(const TContainedAction* AAction) const;

  /// The actions owned by ARoot, in list order.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> FActions;
};

class TActionList : public TCustomActionList {
  VCL_CLASS(TActionList, TCustomActionList)

 public:
  using TCustomActionList::TCustomActionList;
};

}  // namespace vcl
