// Actions and action lists: TBasicAction, TContainedAction, TCustomAction, TAction,
// TCustomActionList and TActionList.
#pragma once

#include <functional>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

class TCustomActionList;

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
  void RegisterChanges(TComponent* AClient, std::function<void()> AChanged);
  void UnRegisterChanges(TComponent* AClient);
  int ClientCount() const { return static_cast<int>(FClients.size()); }

 protected:
  /// Tells every registered client.
  void Change();

 private:
  struct TClient {
    TComponent* FClient;
    std::function<void()> FChanged;
  };
  std::vector<TClient> FClients;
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

/// An action with the texts and states its clients copy.
class TCustomAction : public TContainedAction {
  VCL_CLASS(TCustomAction, TContainedAction)

 public:
  using TContainedAction::TContainedAction;

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& AValue);
  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue);
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool AValue) { FAutoCheck = AValue; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int AValue) { FGroupIndex = AValue; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int AValue) { FHelpContext = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue);
  int ShortCut() const { return FShortCut; }
  void SetShortCut(int AValue);

  /// Toggles Checked when AutoCheck is set, then fires OnExecute.
  bool Execute() override;

 private:
  String FCaption, FHint;
  bool FEnabled = true, FChecked = false, FVisible = true, FAutoCheck = false;
  int FGroupIndex = 0, FHelpContext = 0, FImageIndex = -1, FShortCut = 0;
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
