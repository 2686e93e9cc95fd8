// Header controls and their sections.
#include "platform/controls/HeaderControl.h"

namespace vcl {

// Implements the sections of a header control and the control that owns them. A section is plain
// data in a collection: a change of text or width, or a whole Assign, is reported through Changed.
// The control creates its section collection in its constructor, with itself as owner, and frees
// it in its destructor.
VCL_DEFINE_COLLECTION_ITEM(THeaderSection)
VCL_DEFINE_CLASS(THeaderSections)
VCL_DEFINE_ABSTRACT(TCustomHeaderControl)
VCL_DEFINE_COMPONENT(THeaderControl)

THeaderSection::THeaderSection(TCollection* ACollection) : TCollectionItem(ACollection) {}

void THeaderSection::SetText(const String& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  Changed(false);
}

void THeaderSection::SetWidth(int AValue) {
  if (FWidth == AValue) return;
  FWidth = AValue;
  Changed(false);
}

void THeaderSection::Assign(TPersistent* ASource) {
  auto* src = As<THeaderSection>(ASource);
  if (!src) {
    TCollectionItem::Assign(ASource);
    return;
  }
  // Writing the fields directly instead of calling the setters leaves a single Changed at the end,
  // however many values differ.
  FText = src->FText;
  FWidth = src->FWidth;
  FMinWidth = src->FMinWidth;
  FMaxWidth = src->FMaxWidth;
  FImageIndex = src->FImageIndex;
  FAlignment = src->FAlignment;
  FAllowClick = src->FAllowClick;
  FAutoSize = src->FAutoSize;
  Changed(false);
}

String THeaderSection::DisplayName() const {
  return FText.empty() ? TCollectionItem::DisplayName() : FText;
}

void THeaderSection::PublishProperties(TPropList& AList) {
  // The default values passed in these calls repeat the initial values of the fields in the class,
  // for example 50 for Width; change both together.
  AList.Enum("Alignment", EnumInfo_TAlignment(), &THeaderSection::Alignment,
             &THeaderSection::SetAlignment, taLeftJustify);
  AList.Bool("AllowClick", &THeaderSection::AllowClick, &THeaderSection::SetAllowClick, true);
  AList.Bool("AutoSize", &THeaderSection::AutoSize, &THeaderSection::SetAutoSize, false);
  AList.Int("ImageIndex", &THeaderSection::ImageIndex, &THeaderSection::SetImageIndex, -1);
  AList.Int("MaxWidth", &THeaderSection::MaxWidth, &THeaderSection::SetMaxWidth, 10000);
  AList.Int("MinWidth", &THeaderSection::MinWidth, &THeaderSection::SetMinWidth, 0);
  AList.Str("Text", &THeaderSection::Text, &THeaderSection::SetText);
  AList.Int("Width", &THeaderSection::Width, &THeaderSection::SetWidth, 50);
}

THeaderSections::THeaderSections(TCustomHeaderControl* AOwner) : TOwnedCollectionOf(AOwner) {}

TCustomHeaderControl::TCustomHeaderControl(TComponent* AOwner)
    : TWinControl(AOwner), FSections(std::make_unique<THeaderSections>(this)) {
  SetAlign(alTop);
  SetBounds(0, 0, 170, 17);
}

// reset clears the pointer before it deletes the collection, so Sections() returns null while the
// sections are being freed.
TCustomHeaderControl::~TCustomHeaderControl() { FSections.reset(); }

void THeaderControl::PublishProperties(TPropList& AList) {
  // alTop has to match the alignment set in the constructor.
  PublishAlign(AList, alTop);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Bool("HotTrack", &THeaderControl::HotTrack, &THeaderControl::SetHotTrack, false);
  AList.Object("Sections", &THeaderControl::Sections, &THeaderControl::SetSections);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishVisible(AList);
}

}  // namespace vcl
