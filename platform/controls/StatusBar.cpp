// Status bars and their panels.
#include "platform/controls/StatusBar.h"

namespace vcl {

// Implements a status bar as a control that owns a collection of panels, and publishes both to
// form files. The bar creates its collection while it is constructed and passes itself as the
// owner. Edits to a panel's text or width, and copies of a whole panel, end in Changed, which
// reports them to the collection side. The bar's Panels property copies into the existing
// collection and never replaces it.
VCL_DEFINE_COLLECTION_ITEM(TStatusPanel)
VCL_DEFINE_CLASS(TStatusPanels)
VCL_DEFINE_ABSTRACT(TCustomStatusBar)
VCL_DEFINE_COMPONENT(TStatusBar)

TStatusPanel::TStatusPanel(TCollection* ACollection) : TCollectionItem(ACollection) {}

void TStatusPanel::SetText(const String& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  Changed(false);
}

void TStatusPanel::SetWidth(int AValue) {
  if (FWidth == AValue) return;
  FWidth = AValue;
  Changed(false);
}

void TStatusPanel::Assign(TPersistent* ASource) {
  auto* src = As<TStatusPanel>(ASource);
  if (!src) {
    TCollectionItem::Assign(ASource);
    return;
  }
  // Writing the fields directly, not through SetText and SetWidth, leaves one Changed call for the
  // whole copy.
  FText = src->FText;
  FWidth = src->FWidth;
  FAlignment = src->FAlignment;
  FBevel = src->FBevel;
  FStyle = src->FStyle;
  Changed(false);
}

String TStatusPanel::DisplayName() const {
  return FText.empty() ? TCollectionItem::DisplayName() : FText;
}

void TStatusPanel::PublishProperties(TPropList& AList) {
  AList.Enum("Alignment", EnumInfo_TAlignment(), &TStatusPanel::Alignment,
             &TStatusPanel::SetAlignment, taLeftJustify);
  AList.Enum("Bevel", EnumInfo_TStatusPanelBevel(), &TStatusPanel::Bevel, &TStatusPanel::SetBevel,
             pbLowered);
  AList.Enum("Style", EnumInfo_TStatusPanelStyle(), &TStatusPanel::Style, &TStatusPanel::SetStyle,
             psText);
  AList.Str("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
  // The default 50 repeats the initial value of FWidth; change the two together.
  AList.Int("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth, 50);
}

TStatusPanels::TStatusPanels(TCustomStatusBar* AOwner) : TOwnedCollectionOf(AOwner) {}

TCustomStatusBar::TCustomStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)) {
  SetAlign(alBottom);
  SetBounds(0, 0, 150, 19);
}

// Frees the panels here, while the TWinControl part and the bar's other fields still exist for
// them to refer to.
TCustomStatusBar::~TCustomStatusBar() { FPanels.reset(); }

void TStatusBar::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  PublishAlign(AList, alBottom);
  AList.Bool("AutoHint", &TStatusBar::AutoHint, &TStatusBar::SetAutoHint, false);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Object("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel, false);
  AList.Str("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
  AList.Bool("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip, true);
  PublishVisible(AList);
  PublishOnClick(AList);
}

}  // namespace vcl
