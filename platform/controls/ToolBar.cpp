// Tool bars and tool buttons: the button list that follows the parent links.
#include "platform/controls/ToolBar.h"

#include <algorithm>

#include "platform/controls/Menus.h"

namespace vcl {

VCL_DEFINE_ABSTRACT(TToolWindow)
VCL_DEFINE_COMPONENT(TToolButton)
VCL_DEFINE_COMPONENT(TToolBar)

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 23, 22); }

TToolBar* TToolButton::ToolBar() const { return As<TToolBar>(Parent()); }

int TToolButton::Index() const {
  TToolBar* bar = ToolBar();
  if (!bar) return -1;
  auto it = std::find(bar->FButtons.begin(), bar->FButtons.end(), this);
  return it == bar->FButtons.end() ? -1 : static_cast<int>(it - bar->FButtons.begin());
}

void TToolButton::SetDropdownMenu(TPopupMenu* AValue) {
  if (FDropdownMenu == AValue) return;
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = AValue;
  if (AValue) AValue->FreeNotification(this);
}

void TToolButton::SetMenuItem(TMenuItem* AValue) {
  if (FMenuItem == AValue) return;
  if (FMenuItem) FMenuItem->RemoveFreeNotification(this);
  FMenuItem = AValue;
  if (AValue) AValue->FreeNotification(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TGraphicControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (static_cast<TComponent*>(FDropdownMenu) == AComponent) FDropdownMenu = nullptr;
  if (static_cast<TComponent*>(FMenuItem) == AComponent) FMenuItem = nullptr;
}

void TToolButton::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  AList.Bool("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp, false);
  AList.Bool("AutoSize", &TToolButton::AutoSize, &TToolButton::SetAutoSize, false);
  PublishCaption(AList);
  AList.Bool("Down", &TToolButton::Down, &TToolButton::SetDown, false);
  AList.Component("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
  PublishEnabled(AList);
  AList.Bool("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped, false);
  AList.Int("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex, -1);
  AList.Bool("Indeterminate", &TToolButton::Indeterminate, &TToolButton::SetIndeterminate, false);
  AList.Bool("Marked", &TToolButton::Marked, &TToolButton::SetMarked, false);
  AList.Component("MenuItem", &TToolButton::MenuItem, &TToolButton::SetMenuItem);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("Wrap", &TToolButton::Wrap, &TToolButton::SetWrap, false);
  AList.Enum("Style", EnumInfo_TToolButtonStyle(), &TToolButton::Style, &TToolButton::SetStyle,
             tbsButton);
  PublishVisible(AList);
  PublishOnClick(AList);
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* AOwner) : TToolWindow(AOwner) {
  SetAlign(alTop);
  SetBounds(0, 0, 150, 29);
}

TToolBar::~TToolBar() { FButtons.clear(); }

TToolButton* TToolBar::Buttons(int AIndex) const {
  CheckListIndex(AIndex, ButtonCount());
  return FButtons[static_cast<size_t>(AIndex)];
}

void TToolBar::ControlListChange(TControl* AControl, bool AInserting) {
  if (AInserting) {
    if (auto* button = As<TToolButton>(AControl)) FButtons.push_back(button);
    return;
  }
  // AControl may be under destruction: find it by address only.
  std::erase(FButtons, AControl);
}

void TToolBar::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  for (TToolButton* b : FButtons)
    if (b->Owner() == ARoot) AProc(b);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Owner() == ARoot && std::find(FButtons.begin(), FButtons.end(), c) == FButtons.end())
      AProc(c);
  }
  TComponent::GetChildren(AProc, ARoot);
}

void TToolBar::SetChildOrder(TComponent* AChild, int AOrder) {
  auto it = std::find(FButtons.begin(), FButtons.end(), AChild);
  if (it == FButtons.end()) {
    TToolWindow::SetChildOrder(AChild, AOrder);
    return;
  }
  TToolButton* b = *it;
  FButtons.erase(it);
  const auto pos = static_cast<size_t>(std::clamp(AOrder, 0, ButtonCount()));
  FButtons.insert(FButtons.begin() + static_cast<std::ptrdiff_t>(pos), b);
}

void TToolBar::PublishProperties(TPropList& AList) {
  PublishAlign(AList, alTop);
  AList.Int("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight, 22);
  AList.Int("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth, 23);
  PublishCaption(AList);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  AList.Bool("Flat", &TToolBar::Flat, &TToolBar::SetFlat, false);
  PublishFont(AList);
  AList.Bool("List", &TToolBar::List, &TToolBar::SetList, false);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions, false);
  PublishTabOrder(AList);
  PublishVisible(AList);
  AList.Bool("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable, true);
}

}  // namespace vcl
