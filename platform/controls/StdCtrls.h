// Standard controls: group boxes, labels, buttons, check boxes, radio buttons, combo boxes
// and list boxes.
#pragma once

#include <memory>

#include "platform/classes/Lists.h"
#include "platform/controls/Controls.h"

namespace vcl {

/// A framed box with a caption that groups controls.
class TCustomGroupBox : public TCustomControl {
  VCL_CLASS(TCustomGroupBox, TCustomControl)

 public:
  using TCustomControl::TCustomControl;
};

// Adds no state of its own: the using lines make the inherited caption and font members public,
// and PublishProperties offers them to form files.
class TGroupBox : public TCustomGroupBox {
  VCL_CLASS(TGroupBox, TCustomGroupBox)

 public:
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomGroupBox::TCustomGroupBox;
  static void PublishProperties(TPropList& AList);
};

enum class TTextLayout { tlTop, tlCenter, tlBottom };
using enum TTextLayout;
// The names follow the order of the enumerators, so tlCenter, with value 1, pairs with the second
// string. A new value must go into both lists at the same place.
VCL_ENUM_INFO(TTextLayout, "tlTop", "tlCenter", "tlBottom")

/// A text shown on its parent; its caption is its Text.
class TCustomLabel : public TGraphicControl {
  VCL_CLASS(TCustomLabel, TGraphicControl)

 public:
  using TGraphicControl::TGraphicControl;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue) { FAutoSize = AValue; }
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout AValue) { FLayout = AValue; }
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool AValue) { FShowAccelChar = AValue; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool AValue) { FTransparent = AValue; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue) { FWordWrap = AValue; }
  /// The control that an accelerator in the caption focuses (not owned).
  TWinControl* FocusControl() const { return FFocusControl; }
  // Null removes the link. While a control is linked, the label is registered for its free
  // notification, so the target may be freed before the label.
  void SetFocusControl(TWinControl* AValue);

  // Resets FocusControl to null when the linked control is removed; other components only pass
  // through to the base class.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  TAlignment FAlignment = taLeftJustify;
  // These initial values are repeated as defaults in TLabel::PublishProperties, as are those of
  // FAlignment and FLayout. Changing one side alone makes a fresh label differ from its published
  // defaults.
  bool FAutoSize = true, FShowAccelChar = true, FTransparent = false, FWordWrap = false;
  TTextLayout FLayout = tlTop;
  // Write it only through SetFocusControl or Notification, which keep the free notification in
  // step with the pointer.
  TWinControl* FFocusControl = nullptr;
};

// Opens the caption and font members to callers; the label's behaviour is all in TCustomLabel.
class TLabel : public TCustomLabel {
  VCL_CLASS(TLabel, TCustomLabel)

 public:
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomLabel::TCustomLabel;
  static void PublishProperties(TPropList& AList);
};

/// Base of buttons, check boxes and radio buttons: a windowed control whose Text is its
/// caption.
class TButtonControl : public TWinControl {
  VCL_CLASS(TButtonControl, TWinControl)

 public:
  // Turns the tab stop on for every derived class; TRadioButton turns it off again.
  explicit TButtonControl(TComponent* AOwner);

 protected:
  // Virtual together with SetChecked because derived classes differ: TCheckBox computes the value
  // from its State, and TRadioButton adds the clearing of its group. Both stay protected here, so
  // TButton does not offer them to callers.
  virtual bool Checked() const { return FChecked; }
  virtual void SetChecked(bool AValue) { FChecked = AValue; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue) { FWordWrap = AValue; }

 private:
  // Holds the value for radio buttons. TCheckBox overrides both accessors and never touches this
  // field, so code in this class must go through Checked() to get the right answer.
  bool FChecked = false;
  bool FWordWrap = false;
};

/// A push button.
class TButton : public TButtonControl {
  VCL_CLASS(TButton, TButtonControl)

 public:
  explicit TButton(TComponent* AOwner);
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;

  bool Cancel() const { return FCancel; }
  void SetCancel(bool AValue) { FCancel = AValue; }
  bool Default() const { return FDefault; }
  void SetDefault(bool AValue) { FDefault = AValue; }
  // The button only stores this number; its own code does not act on it.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int AValue) { FModalResult = AValue; }
  static void PublishProperties(TPropList& AList);

 private:
  bool FCancel = false, FDefault = false;
  int FModalResult = 0;
};

enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
using enum TCheckBoxState;
// The strings are the names of the states in enumerator order, so the third, "cbGrayed", stands
// for value 2.
VCL_ENUM_INFO(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed")

/// A check box; Checked is State == cbChecked.
class TCheckBox : public TButtonControl {
  VCL_CLASS(TCheckBox, TButtonControl)

 public:
  explicit TCheckBox(TComponent* AOwner);
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;

  // Grayed counts as not checked, so callers that must tell the three states apart need State.
  bool Checked() const override { return FState == cbChecked; }
  // Can only produce two states: a grayed box given false becomes cbUnchecked, and given true
  // becomes cbChecked.
  void SetChecked(bool AValue) override { SetState(AValue ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  // Accepts cbGrayed whatever AllowGrayed says; the two values are stored independently.
  void SetState(TCheckBoxState AValue) { FState = AValue; }
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool AValue) { FAllowGrayed = AValue; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  static void PublishProperties(TPropList& AList);

 private:
  // The single source for both Checked and State, so the two cannot disagree.
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  // Starts as taRightJustify, where a label starts as taLeftJustify; the published default is the
  // same.
  TAlignment FAlignment = taRightJustify;
};

/// A radio button; checking one unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
  VCL_CLASS(TRadioButton, TButtonControl)

 public:
  explicit TRadioButton(TComponent* AOwner);
  using TControl::Caption;
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetFont;
  using TControl::SetParentFont;

  using TButtonControl::Checked;
  // Setting true also changes sibling buttons, provided the button has a parent at that moment.
  // Giving a checked button its parent later does not go through this method.
  void SetChecked(bool AValue) override;
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
  static void PublishProperties(TPropList& AList);

 private:
  TAlignment FAlignment = taRightJustify;
};

/// Base of the controls that show a list of strings with a selected index.
class TCustomListControl : public TWinControl {
  VCL_CLASS(TCustomListControl, TWinControl)

 public:
  explicit TCustomListControl(TComponent* AOwner);
  ~TCustomListControl() override;

  // The list stays owned by the control, so callers may edit it but must not free it or keep the
  // pointer beyond the control's life.
  TStrings* Items() const { return FItems.get(); }
  /// Copies AValue (Assign).
  void SetItems(TStrings* AValue) { FItems->Assign(AValue); }
  /// -1 for no selection. While loading the value is kept as read (the items may follow).
  int ItemIndex() const { return FItemIndex; }
  // Outside loading, an index outside the list becomes -1 and raises no error. Virtual so that a
  // combo box can update its text whichever base pointer the caller holds.
  virtual void SetItemIndex(int AValue);
  // The flag lives in the string list, so there is no second copy here to keep in step.
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool AValue) { FItems->SetSorted(AValue); }

 private:
  // Created in the constructor and never replaced, since SetItems copies into it; the accessors
  // can therefore use it without a null test.
  std::unique_ptr<TStringList> FItems;
  // A plain position, not tied to a string: SetItems and SetSorted leave it as it is, so code that
  // changes the items must set the index again if the selection should follow.
  int FItemIndex = -1;
};

enum class TComboBoxStyle {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable
};
using enum TComboBoxStyle;
// Five names for five enumerators in the same order; csDropDown, value 0, is also the initial
// style.
VCL_ENUM_INFO(TComboBoxStyle, "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
              "csOwnerDrawVariable")

/// An edit field with a drop-down list; selecting an item sets the Text.
class TCustomComboBox : public TCustomListControl {
  VCL_CLASS(TCustomComboBox, TCustomListControl)

 public:
  using TCustomListControl::TCustomListControl;
  // Copies the chosen string into Text, but not while loading and not when the index ends as -1.
  void SetItemIndex(int AValue) override;
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle AValue) { FStyle = AValue; }
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int AValue) { FDropDownCount = AValue; }

 private:
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
};

// Opens Text where the other controls open Caption, because here it is the content of the edit
// field.
class TComboBox : public TCustomComboBox {
  VCL_CLASS(TComboBox, TCustomComboBox)

 public:
  using TControl::Font;
  using TControl::GetText;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TControl::SetText;
  using TControl::Text;
  using TCustomComboBox::TCustomComboBox;
  static void PublishProperties(TPropList& AList);
};

/// A list of strings to choose from.
class TCustomListBox : public TCustomListControl {
  VCL_CLASS(TCustomListBox, TCustomListControl)

 public:
  using TCustomListControl::TCustomListControl;
  // Setting this leaves ItemIndex alone, which still holds a single position.
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool AValue) { FMultiSelect = AValue; }
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int AValue) { FItemHeight = AValue; }

 private:
  bool FMultiSelect = false;
  // The published default of ItemHeight repeats this 13.
  int FItemHeight = 13;
};

// Makes only the font members public, so unlike TComboBox it offers callers no Text.
class TListBox : public TCustomListBox {
  VCL_CLASS(TListBox, TCustomListBox)

 public:
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomListBox::TCustomListBox;
  static void PublishProperties(TPropList& AList);
};

}  // namespace vcl
