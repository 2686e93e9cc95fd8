// TMenuItem, TMenu, TMainMenu and TPopupMenu: menus as trees of items.
#pragma once

#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

class TMenu;
class TBasicAction;
class TCustomAction;
struct TActionState;

VCL_DECLARE_EXCEPTION(EMenuError, Exception);

/// One menu entry with its sub-items. A sub-item belongs to one parent item at a time; an
/// item frees its sub-items when it is freed (each leaves its Owner's list), and an item freed
/// first leaves its parent. In form files items are nested objects below their menu or
/// parent item, owned by the form.
class TMenuItem : public TComponent {
  VCL_CLASS(TMenuItem, TComponent)

 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& AValue) { FCaption = AValue; }
  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue) { FHint = AValue; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue) { FChecked = AValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  bool Default() const { return FDefault; }
  void SetDefault(bool AValue) { FDefault = AValue; }
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool AValue) { FRadioItem = AValue; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool AValue) { FAutoCheck = AValue; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int AValue) { FGroupIndex = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  /// Key code and modifier bits, as the platform stores them (Ctrl+O = 16463).
  int ShortCut() const { return FShortCut; }
  void SetShortCut(int AValue) { FShortCut = AValue; }
  /// The caption "-" marks a separator line.
  bool IsLine() const { return FCaption == "-"; }

  /// Linked action (not owned): copies its Caption, Hint, Enabled, Checked, Visible, ShortCut
  /// and ImageIndex; while the item is being read from a form file (csLoading) only into those
  /// it still has at their defaults. A property stays linked while its value equals the
  /// action's: a later change of the action reaches it only then, and only linked properties
  /// are left out of form files.
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* AValue);
  /// The linked TCustomAction, or null.
  TCustomAction* LinkedAction() const;
  /// True when a TCustomAction is linked and the property equals the action's.
  bool IsCaptionLinked() const;
  bool IsHintLinked() const;

  int Count() const { return static_cast<int>(FItems.size()); }
  /// Raises EMenuError "Menu index out of range".
  TMenuItem* Items(int AIndex) const;
  TMenuItem* operator[](int AIndex) const { return Items(AIndex); }
  /// Appends AItem; raises EMenuError "Menu inserted twice" when it already has a parent.
  void Add(TMenuItem* AItem);
  /// Inserts at AIndex (0 .. Count); same errors as Add and Items.
  void Insert(int AIndex, TMenuItem* AItem);
  /// Takes the sub-item at AIndex out without freeing it.
  void Delete(int AIndex);
  void Remove(TMenuItem* AItem);
  int IndexOf(const TMenuItem* AItem) const;
  /// Frees every sub-item.
  void Clear();
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;
  void SetMenuIndex(int AValue);
  /// The menu whose tree holds this item, or null.
  TMenu* GetParentMenu() const;

  /// Toggles Checked when AutoCheck is set, then fires OnClick or executes the action.
  virtual void Click();
  TNotifyEvent OnClick;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* AValue) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  static void PublishProperties(TPropList& AList);

 private:
  friend class TMenu;
  void CheckIndex(int AIndex, int ALimit) const;
  void ActionChange(TCustomAction* AAction, bool ACheckDefaults);
  void ActionChanged(TCustomAction* AAction, const TActionState& AOld);
  template <class T>
  bool IsLinked(T TMenuItem::*AField, T TActionState::*AActionField) const;

  String FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FDefault = false;
  bool FRadioItem = false, FAutoCheck = false;
  int FGroupIndex = 0, FImageIndex = -1, FShortCut = 0;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item of a menu
  std::vector<TMenuItem*> FItems;
  TBasicAction* FAction = nullptr;
};

/// A menu: a root item (Items) that is not itself shown or stored, and its sub-items.
class TMenu : public TComponent {
  VCL_CLASS(TMenu, TComponent)

 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;

  /// The root item: it has no Owner; the menu frees it, and with it every item of the tree.
  TMenuItem* Items() const { return FItems; }

  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;

 private:
  TMenuItem* FItems;
};

/// The menu bar of a form.
class TMainMenu : public TMenu {
  VCL_CLASS(TMainMenu, TMenu)

 public:
  using TMenu::TMenu;
  bool AutoMerge() const { return FAutoMerge; }
  void SetAutoMerge(bool AValue) { FAutoMerge = AValue; }
  static void PublishProperties(TPropList& AList);

 private:
  bool FAutoMerge = false;
};

/// A context menu. Popup records the position and fires OnPopup (there is no window to show).
class TPopupMenu : public TMenu {
  VCL_CLASS(TPopupMenu, TMenu)

 public:
  using TMenu::TMenu;
  virtual void Popup(int AX, int AY);
  int PopupX() const { return FPopupX; }
  int PopupY() const { return FPopupY; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool AValue) { FAutoPopup = AValue; }
  TNotifyEvent OnPopup;
  static void PublishProperties(TPropList& AList);

 private:
  int FPopupX = 0, FPopupY = 0;
  bool FAutoPopup = true;
};

}  // namespace vcl
