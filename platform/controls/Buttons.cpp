// Speed buttons: grouping of Down and published properties.
#include "platform/controls/Buttons.h"

namespace vcl {

// Keeps the Down state of grouped buttons and publishes the button's properties. SetDown releases
// the other buttons of the group, which it finds through the parent's child list.
VCL_DEFINE_COMPONENT(TSpeedButton)

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetDown(bool AValue) {
  // A button outside a group cannot be put down.
  if (FGroupIndex == 0) AValue = false;
  if (FDown == AValue) return;
  FDown = AValue;
  // Releasing a button, or pressing one without a parent, affects no other button.
  if (!AValue || !Parent()) return;
  TWinControl* parent = Parent();
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* other = As<TSpeedButton>(parent->Controls(i));
        other && other != this && other->FGroupIndex == FGroupIndex)
      other->FDown = false;
}

void TSpeedButton::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  PublishAlign(AList);
  AList.Bool("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp, false);
  AList.Int("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex, 0);
  // Down follows GroupIndex because SetDown turns true into false while the group is still 0.
  AList.Bool("Down", &TSpeedButton::Down, &TSpeedButton::SetDown, false);
  PublishCaption(AList);
  PublishEnabled(AList);
  AList.Bool("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat, false);
  PublishFont(AList);
  AList.Int("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin, -1);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Int("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing, 4);
  PublishVisible(AList);
  PublishOnClick(AList);
}

}  // namespace vcl
