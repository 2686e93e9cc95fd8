// Standard controls: defaults, radio-button groups, list selection and published properties.
#include "platform/controls/StdCtrls.h"

namespace vcl {

// Sets up the standard controls and gives them their behaviour beyond plain storage. Constructors
// set sizes, tab stops and colours, and each PublishProperties repeats those values as defaults,
// so the two must agree. Three pieces of logic stand out: a label drops its link when the focus
// control goes away, a radio button clears its siblings, and a list control checks its index. The
// combo box builds on that index check to copy the selected string into its text.
VCL_DEFINE_ABSTRACT(TCustomGroupBox)
VCL_DEFINE_COMPONENT(TGroupBox)
VCL_DEFINE_ABSTRACT(TCustomLabel)
VCL_DEFINE_COMPONENT(TLabel)
VCL_DEFINE_ABSTRACT(TButtonControl)
VCL_DEFINE_COMPONENT(TButton)
VCL_DEFINE_COMPONENT(TCheckBox)
VCL_DEFINE_COMPONENT(TRadioButton)
VCL_DEFINE_ABSTRACT(TCustomListControl)
VCL_DEFINE_ABSTRACT(TCustomComboBox)
VCL_DEFINE_COMPONENT(TComboBox)
VCL_DEFINE_ABSTRACT(TCustomListBox)
VCL_DEFINE_COMPONENT(TListBox)

void TGroupBox::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  PublishCaption(AList);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  PublishFont(AList);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishTabOrder(AList);
  // A group box publishes TabStop with default false, unlike the push button, check box and list
  // controls below.
  PublishTabStop(AList, false);
  PublishVisible(AList);
  PublishOnClick(AList);
}

// ---- TCustomLabel ----

void TCustomLabel::SetFocusControl(TWinControl* AValue) {
  if (FFocusControl == AValue) return;
  // The old target must stop reporting to this label before the pointer is overwritten, since
  // afterwards nothing here remembers it.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = AValue;
  // Asks the new target to announce its destruction, which arrives in Notification. Null simply
  // leaves the label unlinked.
  if (AValue) AValue->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation AOperation) {
  TGraphicControl::Notification(AComponent, AOperation);
  // Clears the field directly, because SetFocusControl would call RemoveFreeNotification on a
  // component that is just being removed. The cast brings both pointers to the same type for an
  // identity test.
  if (AOperation == opRemove && static_cast<TComponent*>(FFocusControl) == AComponent)
    FFocusControl = nullptr;
}

void TLabel::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  AList.Enum("Alignment", EnumInfo_TAlignment(), &TLabel::Alignment, &TLabel::SetAlignment,
             taLeftJustify);
  AList.Bool("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true);
  PublishCaption(AList);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  AList.Component("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
  PublishFont(AList);
  AList.Enum("Layout", EnumInfo_TTextLayout(), &TLabel::Layout, &TLabel::SetLayout, tlTop);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar, true);
  AList.Bool("Transparent", &TLabel::Transparent, &TLabel::SetTransparent, false);
  PublishVisible(AList);
  AList.Bool("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap, false);
  PublishOnClick(AList);
}

// ---- buttons ----

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 75, 25); }

void TButton::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  PublishAlign(AList);
  AList.Bool("Cancel", &TButton::Cancel, &TButton::SetCancel, false);
  PublishCaption(AList);
  AList.Bool("Default", &TButton::Default, &TButton::SetDefault, false);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Int("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, 0);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishTabOrder(AList);
  PublishTabStop(AList, true);
  PublishVisible(AList);
  PublishOnClick(AList);
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  AList.Enum("Alignment", EnumInfo_TAlignment(), &TCheckBox::Alignment, &TCheckBox::SetAlignment,
             taRightJustify);
  AList.Bool("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed, false);
  PublishAlign(AList);
  PublishCaption(AList);
  // Checked and State share one field, and Checked gives false for both cbUnchecked and cbGrayed.
  // Storing it would add nothing and could not express the grayed state, so it can be read and set
  // by name but is not stored.
  AList.Bool("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked, false).FStored = [](TObject*) {
    return false;
  };  // State carries it
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  PublishFont(AList);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Enum("State", EnumInfo_TCheckBoxState(), &TCheckBox::State, &TCheckBox::SetState,
             cbUnchecked);
  PublishTabOrder(AList);
  PublishTabStop(AList, true);
  PublishVisible(AList);
  PublishOnClick(AList);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 113, 17);
  // Undoes the tab stop that the TButtonControl constructor has just set, and matches the default
  // false published below.
  SetTabStop(false);
}

void TRadioButton::SetChecked(bool AValue) {
  // Setting the same value again ends here, so checking a button that is already checked does not
  // visit its siblings.
  if (Checked() == AValue) return;
  // The qualified call stores the flag in the base class; an unqualified one would call this
  // override again without end.
  TButtonControl::SetChecked(AValue);
  // Unchecking leaves the whole group without a checked button. A button without a parent has no
  // siblings to clear.
  if (!AValue || !Parent()) return;
  // Radio buttons of one parent form one group: checking one clears the others.
  TWinControl* parent = Parent();
  // Only direct children of the parent are visited, so buttons inside a nested panel form their
  // own group. With A checked, B.SetChecked(true) stores B first, then clears A and skips B.
  // Siblings are cleared through the base method, which keeps them from starting a loop of their
  // own.
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* other = As<TRadioButton>(parent->Controls(i)); other && other != this)
      other->TButtonControl::SetChecked(false);
}

void TRadioButton::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  AList.Enum("Alignment", EnumInfo_TAlignment(), &TRadioButton::Alignment,
             &TRadioButton::SetAlignment, taRightJustify);
  PublishAlign(AList);
  PublishCaption(AList);
  // The class is named explicitly because Checked comes from TButtonControl and SetChecked from
  // TRadioButton, so the two member pointers would give the template conflicting classes to
  // deduce.
  AList.Bool<TRadioButton>("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked, false);
  PublishColor(AList, clBtnFace);
  PublishEnabled(AList);
  PublishFont(AList);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishTabOrder(AList);
  PublishTabStop(AList, false);
  PublishVisible(AList);
  PublishOnClick(AList);
}

// ---- list controls ----

TCustomListControl::TCustomListControl(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>()) {
  SetTabStop(true);
  // The same colour is the published default in TComboBox and TListBox.
  SetColor(clWindow);
}

TCustomListControl::~TCustomListControl() = default;

void TCustomListControl::SetItemIndex(int AValue) {
  // An index read before its items would fail the range check against an empty list and become -1,
  // losing the stored selection.
  if (ComponentState().Contains(csLoading)) {
    FItemIndex = AValue;
    return;
  }
  // With three items, 2 is kept, while 3 and -5 both become -1. An empty list accepts no index.
  FItemIndex = (AValue >= 0 && AValue < FItems->Count()) ? AValue : -1;
}

void TCustomComboBox::SetItemIndex(int AValue) {
  TCustomListControl::SetItemIndex(AValue);
  // Reads the index back, because the base method may have turned AValue into -1. With no
  // selection the text stays as it was, so typed text survives. During loading the text is left to
  // the Text property.
  if (!ComponentState().Contains(csLoading) && ItemIndex() >= 0) SetText(Items()->Get(ItemIndex()));
}

void TComboBox::PublishProperties(TPropList& AList) {
  AList.Enum("Style", EnumInfo_TComboBoxStyle(), &TComboBox::Style, &TComboBox::SetStyle,
             csDropDown);
  PublishAlign(AList);
  PublishColor(AList, clWindow, true, false);
  AList.Int("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount, 8);
  PublishEnabled(AList);
  PublishFont(AList);
  // ItemIndex is declared in TCustomListControl and SetItemIndex in TCustomComboBox, so the
  // template arguments are spelled out. The index is also published ahead of Items here, which is
  // a case the loading branch of SetItemIndex allows for.
  AList.Int<TComboBox, int, int>("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex, -1);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted, false);
  PublishTabOrder(AList);
  PublishTabStop(AList, true);
  AList.Str("Text", &TComboBox::Text, &TComboBox::SetText);
  PublishVisible(AList);
  AList.Object("Items", &TComboBox::Items, &TComboBox::SetItems);
  PublishOnClick(AList);
}

void TListBox::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  PublishColor(AList, clWindow, true, false);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Int("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight, 13);
  AList.Object("Items", &TListBox::Items, &TListBox::SetItems);
  AList.Int<TListBox, int, int>("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex, -1);
  AList.Bool("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect, false);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("Sorted", &TListBox::Sorted, &TListBox::SetSorted, false);
  PublishTabOrder(AList);
  PublishTabStop(AList, true);
  PublishVisible(AList);
  PublishOnClick(AList);
}

}  // namespace vcl
