// TSpeedButton: a flat tool button without a window of its own.
#pragma once

#include "platform/controls/Controls.h"

namespace vcl {

/// A graphic button; buttons of one parent with the same non-zero GroupIndex act as a group
/// in which at most one is Down.
class TSpeedButton : public TGraphicControl {
  VCL_CLASS(TSpeedButton, TGraphicControl)

 public:
  explicit TSpeedButton(TComponent* AOwner);
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;

  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue) { FAllowAllUp = AValue; }
  bool Down() const { return FDown; }
  void SetDown(bool AValue);
  bool Flat() const { return FFlat; }
  void SetFlat(bool AValue) { FFlat = AValue; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int AValue) { FGroupIndex = AValue; }
  int Margin() const { return FMargin; }
  void SetMargin(int AValue) { FMargin = AValue; }
  int Spacing() const { return FSpacing; }
  void SetSpacing(int AValue) { FSpacing = AValue; }
  static void PublishProperties(TPropList& AList);

 private:
  bool FAllowAllUp = false, FDown = false, FFlat = false;
  int FGroupIndex = 0, FMargin = -1, FSpacing = 4;
};

}  // namespace vcl
