// THeaderSection(s) and TCustomHeaderControl/THeaderControl.
#pragma once

#include <memory>

#include "platform/classes/Collection.h"
#include "platform/controls/Controls.h"

namespace vcl {

// Declares a header control as a window control that owns a collection of sections, each carrying
// its text, width limits and display flags. The control holds the collection in a unique_ptr and
// hands out a bare pointer, so callers may edit the sections but must not free the collection. The
// collection's constructor takes the control and the control stores the collection, which is why
// the control is named here before it is defined. THeaderControl adds no state; it publishes
// properties and makes the font members public.
class TCustomHeaderControl;

/// One section (column heading) of a header control.
class THeaderSection : public TCollectionItem {
  VCL_CLASS(THeaderSection, TCollectionItem)

 public:
  explicit THeaderSection(TCollection* ACollection);

  const String& Text() const { return FText; }
  void SetText(const String& AValue);
  int Width() const { return FWidth; }
  void SetWidth(int AValue);
  int MinWidth() const { return FMinWidth; }
  // Stores the limit only: it neither adjusts FWidth nor calls Changed, unlike SetWidth.
  void SetMinWidth(int AValue) { FMinWidth = AValue; }
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int AValue) { FMaxWidth = AValue; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  bool AllowClick() const { return FAllowClick; }
  void SetAllowClick(bool AValue) { FAllowClick = AValue; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue) { FAutoSize = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }

  void Assign(TPersistent* ASource) override;
  // The section's text, or the base class's name for it when the text is empty.
  String DisplayName() const override;
  static void PublishProperties(TPropList& AList);

 private:
  String FText;
  int FWidth = 50, FMinWidth = 0, FMaxWidth = 10000, FImageIndex = -1;
  TAlignment FAlignment = taLeftJustify;
  bool FAllowClick = true, FAutoSize = false;
};

/// The sections of a header control, owned by it.
class THeaderSections : public TOwnedCollectionOf<THeaderSection> {
  VCL_CLASS(THeaderSections, TOwnedCollection)

 public:
  explicit THeaderSections(TCustomHeaderControl* AOwner);
};

/// A row of column headings.
class TCustomHeaderControl : public TWinControl {
  VCL_CLASS(TCustomHeaderControl, TWinControl)

 public:
  explicit TCustomHeaderControl(TComponent* AOwner);
  ~TCustomHeaderControl() override;

  THeaderSections* Sections() const { return FSections.get(); }
  /// Copies AValue (Assign).
  void SetSections(THeaderSections* AValue) { FSections->Assign(AValue); }
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool AValue) { FHotTrack = AValue; }

 private:
  // Created in the constructor and released only by the destructor, so SetSections can copy into
  // it without a null test.
  std::unique_ptr<THeaderSections> FSections;
  bool FHotTrack = false;
};

class THeaderControl : public TCustomHeaderControl {
  VCL_CLASS(THeaderControl, TCustomHeaderControl)

 public:
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomHeaderControl::TCustomHeaderControl;
  static void PublishProperties(TPropList& AList);
};

}  // namespace vcl
