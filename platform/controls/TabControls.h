// TCustomTabControl/TTabControl, TPageControl and its TTabSheet pages.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Lists.h"
#include "platform/controls/Controls.h"

namespace vcl {

class TTabSheet;

enum class TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
using enum TTabPosition;
VCL_ENUM_INFO(TTabPosition, "tpTop", "tpBottom", "tpLeft", "tpRight")

/// A strip of tabs (Tabs, one string each) with the selected TabIndex.
class TCustomTabControl : public TWinControl {
  VCL_CLASS(TCustomTabControl, TWinControl)

 public:
  explicit TCustomTabControl(TComponent* AOwner);
  ~TCustomTabControl() override;

  TStrings* Tabs() const { return FTabs.get(); }
  /// Copies AValue (Assign).
  void SetTabs(TStrings* AValue) { FTabs->Assign(AValue); }
  /// -1 for none. Kept as read while loading (the tabs may follow).
  int TabIndex() const { return FTabIndex; }
  virtual void SetTabIndex(int AValue);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool AValue) { FMultiLine = AValue; }
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition AValue) { FTabPosition = AValue; }

 private:
  std::unique_ptr<TStringList> FTabs;
  int FTabIndex = -1;
  bool FMultiLine = false;
  TTabPosition FTabPosition = tpTop;
};

class TTabControl : public TCustomTabControl {
  VCL_CLASS(TTabControl, TCustomTabControl)

 public:
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomTabControl::TCustomTabControl;
  static void PublishProperties(TPropList& AList);
};

/// A control with pages: each TTabSheet child is a page, its caption the text of its tab.
/// A sheet joins Pages when its Parent (or PageControl) becomes the page control and leaves
/// when it leaves or is freed; Tabs mirrors the captions of the visible pages.
class TPageControl : public TCustomTabControl {
  VCL_CLASS(TPageControl, TCustomTabControl)

 public:
  using TCustomTabControl::TCustomTabControl;
  ~TPageControl() override;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  /// Raises EListError "List index out of bounds (%d)".
  TTabSheet* Pages(int AIndex) const;
  TTabSheet* ActivePage() const { return FActivePage; }
  /// A sheet of another control (or null) is ignored.
  void SetActivePage(TTabSheet* AValue);
  int ActivePageIndex() const;
  void SetActivePageIndex(int AValue);
  void SetTabIndex(int AValue) override;

  /// The pages owned by ARoot, in page order, then the other children owned by ARoot.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;

  static void PublishProperties(TPropList& AList);

 protected:
  void ControlListChange(TControl* AControl, bool AInserting) override;

 private:
  friend class TTabSheet;
  void UpdateTabs();
  void MovePage(TTabSheet* APage, int AIndex);
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};

/// One page of a TPageControl.
class TTabSheet : public TWinControl {
  VCL_CLASS(TTabSheet, TWinControl)

 public:
  explicit TTabSheet(TComponent* AOwner);
  using TControl::Caption;
  using TControl::Font;
  using TControl::GetText;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TControl::SetText;
  using TControl::Text;

  /// The page control this sheet is a page of (its Parent), or null.
  TPageControl* PageControl() const;
  void SetPageControl(TPageControl* AValue) { SetParent(AValue); }
  /// Position among the pages, -1 outside a page control.
  int PageIndex() const;
  void SetPageIndex(int AValue);
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool AValue);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  /// Position among the visible tabs, -1 when the tab is hidden.
  int TabIndex() const;

  static void PublishProperties(TPropList& AList);

 protected:
  void TextChanged() override;

 private:
  bool FTabVisible = true;
  int FImageIndex = -1;
};

}  // namespace vcl
