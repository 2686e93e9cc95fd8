// TStatusPanel(s) and TCustomStatusBar/TStatusBar.
#pragma once

#include <memory>

#include "platform/classes/Collection.h"
#include "platform/controls/Controls.h"

namespace vcl {

class TCustomStatusBar;

enum class TStatusPanelBevel { pbNone, pbLowered, pbRaised };
using enum TStatusPanelBevel;
VCL_ENUM_INFO(TStatusPanelBevel, "pbNone", "pbLowered", "pbRaised")

enum class TStatusPanelStyle { psText, psOwnerDraw };
using enum TStatusPanelStyle;
VCL_ENUM_INFO(TStatusPanelStyle, "psText", "psOwnerDraw")

/// One panel of a status bar.
class TStatusPanel : public TCollectionItem {
  VCL_CLASS(TStatusPanel, TCollectionItem)

 public:
  explicit TStatusPanel(TCollection* ACollection);

  const String& Text() const { return FText; }
  void SetText(const String& AValue);
  int Width() const { return FWidth; }
  void SetWidth(int AValue);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel AValue) { FBevel = AValue; }
  TStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(TStatusPanelStyle AValue) { FStyle = AValue; }

  void Assign(TPersistent* ASource) override;
  String DisplayName() const override;
  static void PublishProperties(TPropList& AList);

 private:
  String FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
  TStatusPanelStyle FStyle = psText;
};

/// The panels of a status bar, owned by it.
class TStatusPanels : public TOwnedCollectionOf<TStatusPanel> {
  VCL_CLASS(TStatusPanels, TOwnedCollection)

 public:
  explicit TStatusPanels(TCustomStatusBar* AOwner);
};

/// A bar of text panels at the bottom of a form. SimpleText is shown instead of the panels
/// when SimplePanel is set; the bar's own Text (its caption) is protected as on the platform.
class TCustomStatusBar : public TWinControl {
  VCL_CLASS(TCustomStatusBar, TWinControl)

 public:
  explicit TCustomStatusBar(TComponent* AOwner);
  ~TCustomStatusBar() override;

  TStatusPanels* Panels() const { return FPanels.get(); }
  /// Copies AValue (Assign).
  void SetPanels(TStatusPanels* AValue) { FPanels->Assign(AValue); }
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool AValue) { FSimplePanel = AValue; }
  const String& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& AValue) { FSimpleText = AValue; }
  bool SizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool AValue) { FSizeGrip = AValue; }
  bool AutoHint() const { return FAutoHint; }
  void SetAutoHint(bool AValue) { FAutoHint = AValue; }

 private:
  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false, FSizeGrip = true, FAutoHint = false;
  String FSimpleText;
};

class TStatusBar : public TCustomStatusBar {
  VCL_CLASS(TStatusBar, TCustomStatusBar)

 public:
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomStatusBar::TCustomStatusBar;
  static void PublishProperties(TPropList& AList);
};

}  // namespace vcl
