// Cool bars and their bands.
#include "platform/controls/CoolBar.h"

namespace vcl {

// Keeps the bands of a cool bar in a collection the bar owns, while each band only points at a
// control it does not own. A band finds its bar through that collection, and SetControl registers
// the bar, not the band, for the control's free notification. When such a control is destroyed,
// the bar's Notification clears the pointer in the bands that hold it.
VCL_DEFINE_COLLECTION_ITEM(TCoolBand)
VCL_DEFINE_CLASS(TCoolBands)
VCL_DEFINE_COMPONENT(TCoolBar)

TCoolBand::TCoolBand(TCollection* ACollection) : TCollectionItem(ACollection) {}

TCoolBand::~TCoolBand() {
  TCoolBar* bar = CoolBar();
  if (FControl && bar) FControl->RemoveFreeNotification(bar);
}

// Null when the band's collection is not a TCoolBands, so callers test the result before using it.
TCoolBar* TCoolBand::CoolBar() const {
  auto* bands = As<TCoolBands>(Collection());
  return bands ? bands->CoolBar() : nullptr;
}

void TCoolBand::SetText(const String& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  Changed(false);
}

void TCoolBand::SetControl(TWinControl* AValue) {
  if (FControl == AValue) return;
  TCoolBar* bar = CoolBar();
  if (FControl && bar) FControl->RemoveFreeNotification(bar);
  FControl = AValue;
  if (AValue && bar) {
    AValue->FreeNotification(bar);
    // Three cases keep their parent: the bar itself, a control already inside the bar, and a
    // control that contains the bar, since parenting that one here would close a loop.
    if (AValue != bar && !bar->ContainsControl(AValue) && !AValue->ContainsControl(bar))
      AValue->SetParent(bar);
  }
  Changed(false);
}

// FControl is not copied, so the target keeps its own control. Changed runs once, after the last
// field is written.
void TCoolBand::Assign(TPersistent* ASource) {
  auto* src = As<TCoolBand>(ASource);
  if (!src) {
    TCollectionItem::Assign(ASource);
    return;
  }
  FText = src->FText;
  FWidth = src->FWidth;
  FMinHeight = src->FMinHeight;
  FMinWidth = src->FMinWidth;
  FImageIndex = src->FImageIndex;
  FBreak = src->FBreak;
  FFixedSize = src->FFixedSize;
  FVisible = src->FVisible;
  Changed(false);
}

String TCoolBand::DisplayName() const {
  return FText.empty() ? TCollectionItem::DisplayName() : FText;
}

void TCoolBand::PublishProperties(TPropList& AList) {
  AList.Bool("Break", &TCoolBand::Break, &TCoolBand::SetBreak, true);
  AList.Component("Control", &TCoolBand::Control, &TCoolBand::SetControl);
  AList.Bool("FixedSize", &TCoolBand::FixedSize, &TCoolBand::SetFixedSize, false);
  AList.Int("ImageIndex", &TCoolBand::ImageIndex, &TCoolBand::SetImageIndex, -1);
  AList.Int("MinHeight", &TCoolBand::MinHeight, &TCoolBand::SetMinHeight, 25);
  AList.Int("MinWidth", &TCoolBand::MinWidth, &TCoolBand::SetMinWidth, 0);
  AList.Str("Text", &TCoolBand::Text, &TCoolBand::SetText);
  AList.Bool("Visible", &TCoolBand::Visible, &TCoolBand::SetVisible, true);
  AList.Int("Width", &TCoolBand::Width, &TCoolBand::SetWidth, 0);
}

TCoolBands::TCoolBands(TCoolBar* AOwner) : TOwnedCollectionOf(AOwner), FCoolBar(AOwner) {}

TCoolBar::TCoolBar(TComponent* AOwner)
    : TToolWindow(AOwner), FBands(std::make_unique<TCoolBands>(this)) {
  SetAlign(alTop);
  SetBounds(0, 0, 150, 75);
}

// reset stores null before it deletes the collection, so a Notification arriving meanwhile stops
// at its null test.
TCoolBar::~TCoolBar() { FBands.reset(); }

// Clears the field directly, because SetControl would call RemoveFreeNotification on the dying
// control. The loop runs on after a match, as more than one band may hold it.
void TCoolBar::Notification(TComponent* AComponent, TOperation AOperation) {
  TToolWindow::Notification(AComponent, AOperation);
  if (AOperation != opRemove || !FBands) return;
  // AComponent may be half destroyed: compare addresses only.
  for (int i = 0; i < FBands->Count(); ++i)
    if (static_cast<TComponent*>(FBands->Items(i)->FControl) == AComponent)
      FBands->Items(i)->FControl = nullptr;
}

void TCoolBar::PublishProperties(TPropList& AList) {
  PublishAlign(AList, alTop);
  AList.Bool("AutoSize", &TCoolBar::AutoSize, &TCoolBar::SetAutoSize, false);
  AList.Object("Bands", &TCoolBar::Bands, &TCoolBar::SetBands);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  AList.Bool("FixedOrder", &TCoolBar::FixedOrder, &TCoolBar::SetFixedOrder, false);
  PublishFont(AList);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("ShowText", &TCoolBar::ShowText, &TCoolBar::SetShowText, true);
  PublishVisible(AList);
}

}  // namespace vcl
