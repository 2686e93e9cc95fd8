// Panels: defaults and published properties.
#include "platform/controls/ExtCtrls.h"

namespace vcl {

// Gives a panel its starting size and lists the properties it publishes, each with its accessors
// and, for many, a default value.
VCL_DEFINE_ABSTRACT(TCustomPanel)
VCL_DEFINE_COMPONENT(TPanel)

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
}

void TPanel::PublishProperties(TPropList& AList) {
  // The defaults given below for alignment, bevels and border equal the field initialisers in
  // TCustomPanel, for example 1 for BevelWidth and 0 for BorderWidth. Change both places together,
  // or a new panel no longer starts at its published defaults.
  PublishAlign(AList);
  AList.Enum("Alignment", EnumInfo_TAlignment(), &TPanel::Alignment, &TPanel::SetAlignment,
             taCenter);
  AList.Enum("BevelInner", EnumInfo_TBevelCut(), &TPanel::BevelInner, &TPanel::SetBevelInner,
             bvNone);
  AList.Enum("BevelOuter", EnumInfo_TBevelCut(), &TPanel::BevelOuter, &TPanel::SetBevelOuter,
             bvRaised);
  AList.Int("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth, 1);
  AList.Int("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth, 0);
  PublishCaption(AList);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  PublishFont(AList);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishTabOrder(AList);
  PublishTabStop(AList, false);
  PublishVisible(AList);
  PublishOnClick(AList);
}

}  // namespace vcl
