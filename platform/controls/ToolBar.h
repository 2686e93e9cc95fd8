// TToolWindow, TToolBar and TToolButton.
#pragma once

#include <vector>

#include "platform/controls/Controls.h"

namespace vcl {

class TToolBar;
class TMenuItem;

/// Base of the bar containers (tool bars, cool bars).
class TToolWindow : public TWinControl {
  VCL_CLASS(TToolWindow, TWinControl)

 public:
  using TWinControl::TWinControl;
};

enum class TToolButtonStyle {
  tbsButton,
  tbsCheck,
  tbsDropDown,
  tbsSeparator,
  tbsDivider,
  tbsTextButton
};
using enum TToolButtonStyle;
VCL_ENUM_INFO(TToolButtonStyle, "tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator",
              "tbsDivider", "tbsTextButton")

/// A button of a tool bar. Placed on a tool bar (its Parent) it joins the bar's Buttons.
class TToolButton : public TGraphicControl {
  VCL_CLASS(TToolButton, TGraphicControl)

 public:
  explicit TToolButton(TComponent* AOwner);
  using TControl::Caption;
  using TControl::GetText;
  using TControl::SetCaption;
  using TControl::SetText;
  using TControl::Text;

  /// The tool bar this button is on (its Parent), or null.
  TToolBar* ToolBar() const;
  /// Position among the bar's buttons, -1 without a bar.
  int Index() const;
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle AValue) { FStyle = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  bool Down() const { return FDown; }
  void SetDown(bool AValue) { FDown = AValue; }
  bool Grouped() const { return FGrouped; }
  void SetGrouped(bool AValue) { FGrouped = AValue; }
  bool Wrap() const { return FWrap; }
  void SetWrap(bool AValue) { FWrap = AValue; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue) { FAllowAllUp = AValue; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue) { FAutoSize = AValue; }
  bool Indeterminate() const { return FIndeterminate; }
  void SetIndeterminate(bool AValue) { FIndeterminate = AValue; }
  bool Marked() const { return FMarked; }
  void SetMarked(bool AValue) { FMarked = AValue; }
  /// The menu shown by a drop-down button (not owned).
  TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* AValue);
  /// A menu item whose sub-items the button shows (not owned).
  TMenuItem* MenuItem() const { return FMenuItem; }
  void SetMenuItem(TMenuItem* AValue);

  void Notification(TComponent* AComponent, TOperation AOperation) override;
  static void PublishProperties(TPropList& AList);

 private:
  TToolButtonStyle FStyle = tbsButton;
  int FImageIndex = -1;
  bool FDown = false, FGrouped = false, FWrap = false, FAllowAllUp = false, FAutoSize = false;
  bool FIndeterminate = false, FMarked = false;
  TPopupMenu* FDropdownMenu = nullptr;
  TMenuItem* FMenuItem = nullptr;
};

/// A bar of tool buttons (and other controls). Buttons(i) lists the TToolButton children in
/// the order they joined; the bar's caption is its Text.
class TToolBar : public TToolWindow {
  VCL_CLASS(TToolBar, TToolWindow)

 public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;

  int ButtonCount() const { return static_cast<int>(FButtons.size()); }
  /// Raises EListError "List index out of bounds (%d)".
  TToolButton* Buttons(int AIndex) const;
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int AValue) { FButtonHeight = AValue; }
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int AValue) { FButtonWidth = AValue; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool AValue) { FFlat = AValue; }
  bool List() const { return FList; }
  void SetList(bool AValue) { FList = AValue; }
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool AValue) { FShowCaptions = AValue; }
  bool Wrapable() const { return FWrapable; }
  void SetWrapable(bool AValue) { FWrapable = AValue; }

  /// The buttons owned by ARoot in button order, then the other children owned by ARoot.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;

  static void PublishProperties(TPropList& AList);

 protected:
  void ControlListChange(TControl* AControl, bool AInserting) override;

 private:
  friend class TToolButton;
  std::vector<TToolButton*> FButtons;
  int FButtonHeight = 22, FButtonWidth = 23;
  bool FFlat = false, FList = false, FShowCaptions = false, FWrapable = true;
};

}  // namespace vcl
