// TCoolBand(s) and TCoolBar.
#pragma once

#include <memory>

#include "platform/classes/Collection.h"
#include "platform/controls/ToolBar.h"

namespace vcl {

class TCoolBar;

/// One band of a cool bar; it may carry a control (not owned; a child of the bar).
class TCoolBand : public TCollectionItem {
  VCL_CLASS(TCoolBand, TCollectionItem)

 public:
  explicit TCoolBand(TCollection* ACollection);
  ~TCoolBand() override;

  const String& Text() const { return FText; }
  void SetText(const String& AValue);
  int Width() const { return FWidth; }
  void SetWidth(int AValue) { FWidth = AValue; }
  bool Break() const { return FBreak; }
  void SetBreak(bool AValue) { FBreak = AValue; }
  bool FixedSize() const { return FFixedSize; }
  void SetFixedSize(bool AValue) { FFixedSize = AValue; }
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int AValue) { FMinHeight = AValue; }
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int AValue) { FMinWidth = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  /// The control shown on the band; it becomes a child of the bar.
  TWinControl* Control() const { return FControl; }
  void SetControl(TWinControl* AValue);
  /// The bar that owns the band's collection, or null.
  TCoolBar* CoolBar() const;

  void Assign(TPersistent* ASource) override;
  String DisplayName() const override;
  static void PublishProperties(TPropList& AList);

 private:
  friend class TCoolBar;
  String FText;
  int FWidth = 0, FMinHeight = 25, FMinWidth = 0, FImageIndex = -1;
  bool FBreak = true, FFixedSize = false, FVisible = true;
  TWinControl* FControl = nullptr;
};

/// The bands of a cool bar, owned by it.
class TCoolBands : public TOwnedCollectionOf<TCoolBand> {
  VCL_CLASS(TCoolBands, TOwnedCollection)

 public:
  explicit TCoolBands(TCoolBar* AOwner);
  TCoolBar* CoolBar() const { return FCoolBar; }

 private:
  TCoolBar* FCoolBar;
};

/// A container of movable bands, each with a text and usually a tool bar.
class TCoolBar : public TToolWindow {
  VCL_CLASS(TCoolBar, TToolWindow)

 public:
  explicit TCoolBar(TComponent* AOwner);
  ~TCoolBar() override;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;

  TCoolBands* Bands() const { return FBands.get(); }
  /// Copies AValue (Assign).
  void SetBands(TCoolBands* AValue) { FBands->Assign(AValue); }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue) { FAutoSize = AValue; }
  bool FixedOrder() const { return FFixedOrder; }
  void SetFixedOrder(bool AValue) { FFixedOrder = AValue; }
  bool ShowText() const { return FShowText; }
  void SetShowText(bool AValue) { FShowText = AValue; }

  void Notification(TComponent* AComponent, TOperation AOperation) override;
  static void PublishProperties(TPropList& AList);

 private:
  std::unique_ptr<TCoolBands> FBands;
  bool FAutoSize = false, FFixedOrder = false, FShowText = true;
};

}  // namespace vcl
