// TCustomPanel and TPanel.
#pragma once

#include "platform/controls/Controls.h"

namespace vcl {

// Holds the state of a panel's caption alignment, bevels and border, and splits it over two
// classes. TCustomPanel stores the values behind plain accessors that neither check nor repaint,
// and TPanel adds no state, only published properties and wider access to inherited members.
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using enum TBevelCut;
// The names follow the order of the enumerators, so a new value needs its string at the same
// position.
VCL_ENUM_INFO(TBevelCut, "bvNone", "bvLowered", "bvRaised", "bvSpace")

/// A bevelled container with a caption (its Text).
class TCustomPanel : public TCustomControl {
  VCL_CLASS(TCustomPanel, TCustomControl)

 public:
  explicit TCustomPanel(TComponent* AOwner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut AValue) { FBevelInner = AValue; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut AValue) { FBevelOuter = AValue; }
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int AValue) { FBevelWidth = AValue; }
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int AValue) { FBorderWidth = AValue; }

 private:
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone, FBevelOuter = bvRaised;
  int FBevelWidth = 1, FBorderWidth = 0;
};

// The using declarations make the named TControl members public here, whatever their access in the
// base.
class TPanel : public TCustomPanel {
  VCL_CLASS(TPanel, TCustomPanel)

 public:
  using TControl::Caption;
  using TControl::Color;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetColor;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomPanel::TCustomPanel;
  static void PublishProperties(TPropList& AList);
};

}  // namespace vcl
