// TControl and TWinControl: parent/child lists, fonts and colours that follow the parent,
// action links and the child protocol of form files.
#include "platform/controls/Controls.h"

#include <algorithm>

#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"

namespace vcl {

// Maintains the tree of controls and the values that flow through it. InsertControl and
// RemoveControl keep a parent's FControls and the child's FParent in step; SetParent and the
// destructor go through them. Font and colour changes run down the tree, each child passing them
// on while it still follows its parent. A linked action reaches the control through a registered
// callback, and Notification drops the pointers to actions and menus that go away. Alignment is
// computed on plain rectangles first and then written back to the children.
VCL_DEFINE_ABSTRACT(TControl)
VCL_DEFINE_ABSTRACT(TWinControl)
VCL_DEFINE_ABSTRACT(TGraphicControl)
VCL_DEFINE_ABSTRACT(TCustomControl)

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  // Changes made directly on the TFont object reach FontChanged too, not just those made through
  // SetFont.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
  if (FAction) {
    // The registered callback captures this, so it has to go before the control does.
    FAction->UnRegisterChanges(this);
    FAction = nullptr;
  }
  // Taking the control out here keeps the parent from holding a dangling pointer. The parent's
  // ControlListChange runs while this control is partly destroyed.
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent) {
    AParent->InsertControl(this);
  } else {
    // FParent is not null here: with both null the first test has already returned.
    FParent->RemoveControl(this);
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TControl::SetText(const String& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  TextChanged();
}

void TControl::SetHint(const String& AValue) { FHint = AValue; }

void TControl::SetShowHint(bool AValue) {
  FShowHint = AValue;
  // Cleared even when the value stays the same, so an explicit assignment detaches the control
  // from its parent's setting.
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool AValue) {
  FParentShowHint = AValue;
  if (AValue && FParent) FShowHint = FParent->ShowHint();
}

void TControl::SetParentFont(bool AValue) {
  if (FParentFont == AValue) return;
  FParentFont = AValue;
  // Without a parent just the flag is kept; InsertControl copies the font later.
  if (AValue) ApplyParentFont();
}

void TControl::ApplyParentFont() {
  if (!FParentFont || !FParent) return;
  // Assign can call FontChanged through OnChange. The flag tells it that the font comes from the
  // parent, so ParentFont stays set. It is cleared on an exception as well, or a later change of
  // the control's own font would be taken for an inherited one.
  FFollowingParent = true;
  try {
    FFont->Assign(FParent->Font());
  } catch (...) {
    FFollowingParent = false;
    throw;
  }
  FFollowingParent = false;
}

void TControl::FontChanged() {
  // A font set on the control itself no longer follows the parent; one copied from the
  // parent keeps following it.
  if (!FFollowingParent) FParentFont = false;
  // Each child that follows copies the font and gets its own FontChanged, which carries the change
  // one level further down.
  if (auto* w = As<TWinControl>(this)) w->ChildFontsChanged();
}

void TControl::SetColor(TColor AValue) {
  // Comes before the comparison: setting the colour the control already has still stops it from
  // following the parent.
  FParentColor = false;
  if (FColor == AValue) return;
  FColor = AValue;
  if (auto* w = As<TWinControl>(this)) w->ChildColorsChanged();
}

void TControl::SetParentColor(bool AValue) {
  FParentColor = AValue;
  if (AValue) ApplyParentColor();
}

void TControl::ApplyParentColor() {
  // An equal colour ends the descent here, since the children have nothing new to take over.
  if (!FParentColor || !FParent || FColor == FParent->Color()) return;
  // Written directly because SetColor would clear ParentColor.
  FColor = FParent->Color();
  if (auto* w = As<TWinControl>(this)) w->ChildColorsChanged();
}

// Moves the link from the old action to AValue: callback and free notification are withdrawn from
// the old one, then set up on the new one. FAction is assigned before ActionChange runs, so the
// Is...Linked tests already see the new action.
void TControl::SetAction(TBasicAction* AValue) {
  if (FAction == AValue) return;
  if (FAction) {
    FAction->UnRegisterChanges(this);
    FAction->RemoveFreeNotification(this);
  }
  FAction = AValue;
  if (AValue) {
    // The action is looked up at call time. One that is not a TCustomAction has no state to copy,
    // and the callback does nothing.
    AValue->RegisterChanges(this, [this](const TActionState& AOld) {
      if (TCustomAction* a = LinkedAction()) ActionChanged(a, AOld);
    });
    AValue->FreeNotification(this);
    if (TCustomAction* a = LinkedAction()) ActionChange(a, ComponentState().Contains(csLoading));
  }
}

bool TControl::IsActionLinked() const { return LinkedAction() != nullptr; }

TCustomAction* TControl::LinkedAction() const { return As<TCustomAction>(FAction); }

bool TControl::IsCaptionLinked() const {
  // The link is judged by value alone: a caption typed by hand that happens to equal the action's
  // counts as linked.
  const TCustomAction* a = LinkedAction();
  return a && FText == a->Caption();
}

bool TControl::IsHintLinked() const {
  const TCustomAction* a = LinkedAction();
  return a && FHint == a->Hint();
}

bool TControl::IsEnabledLinked() const {
  const TCustomAction* a = LinkedAction();
  return a && Enabled() == a->Enabled();
}

bool TControl::IsVisibleLinked() const {
  const TCustomAction* a = LinkedAction();
  return a && Visible() == a->Visible();
}

void TControl::ActionChange(TCustomAction* AAction, bool ACheckDefaults) {
  // While loading, a control that already read the caption "Save" keeps it when the action says
  // "Save file", but an empty hint is filled from the action. Likewise Enabled or Visible read as
  // false stays false.
  if (!ACheckDefaults || FText.empty()) SetCaption(AAction->Caption());
  if (!ACheckDefaults || FHint.empty()) SetHint(AAction->Hint());
  if (!ACheckDefaults || Enabled()) SetEnabled(AAction->Enabled());
  if (!ACheckDefaults || Visible()) SetVisible(AAction->Visible());
}

void TControl::ActionChanged(TCustomAction* AAction, const TActionState& AOld) {
  // If the action's caption went from "Open" to "Close", a control showing "Open" takes "Close"
  // and one showing "Load" keeps its text. When another property changed, the old and new captions
  // are equal and SetText returns early.
  if (FText == AOld.FCaption) SetCaption(AAction->Caption());
  if (FHint == AOld.FHint) SetHint(AAction->Hint());
  if (Enabled() == AOld.FEnabled) SetEnabled(AAction->Enabled());
  if (Visible() == AOld.FVisible) SetVisible(AAction->Visible());
}

void TControl::SetPopupMenu(TPopupMenu* AValue) {
  if (FPopupMenu == AValue) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = AValue;
  // The free notification lets Notification clear FPopupMenu when the menu is freed.
  if (AValue) AValue->FreeNotification(this);
}

// A handler in OnClick takes the place of the action: with both set, the action is not executed
// from here.
void TControl::Click() {
  if (OnClick)
    OnClick(this);
  else if (FAction)
    FAction->Execute();
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* AValue) {
  if (auto* w = As<TWinControl>(AValue)) SetParent(w);
}

void TControl::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // AComponent may be half destroyed: compare addresses only. An action that merely leaves
  // the tree still holds this control as a client, which must not outlive the link.
  if (static_cast<TComponent*>(FAction) == AComponent) {
    // For an action under destruction the derived part that holds the client list may be gone
    // already, so it must not be called.
    if (!AComponent->ComponentState().Contains(csDestroying)) FAction->UnRegisterChanges(this);
    FAction = nullptr;
  }
  if (static_cast<TComponent*>(FPopupMenu) == AComponent) FPopupMenu = nullptr;
}

void TControl::PublishProperties(TPropList& AList) {
  AList.Int("Left", &TControl::Left, &TControl::SetLeft);
  AList.Int("Top", &TControl::Top, &TControl::SetTop);
  AList.Int("Width", &TControl::Width, &TControl::SetWidth);
  AList.Int("Height", &TControl::Height, &TControl::SetHeight);
  // Hint is left out of the form file while it equals the linked action's, because linking on load
  // brings it back.
  AList.Str("Hint", &TControl::Hint, &TControl::SetHint).FStored = [](TObject* o) {
    return !static_cast<TControl*>(o)->IsHintLinked();
  };
}

void TControl::PublishAction(TPropList& AList) {
  AList.Component("Action", &TControl::Action, &TControl::SetAction);
}

void TControl::PublishAlign(TPropList& AList, TAlign ADefault) {
  AList.Enum("Align", EnumInfo_TAlign(), &TControl::Align, &TControl::SetAlign, ADefault);
  AList.Set("Anchors", EnumInfo_TAnchorKind(), &TControl::Anchors, &TControl::SetAnchors,
            TAnchors{akLeft, akTop});
}

void TControl::PublishCaption(TPropList& AList) {
  AList.Str("Caption", &TControl::Caption, &TControl::SetCaption).FStored = [](TObject* o) {
    return !static_cast<TControl*>(o)->IsCaptionLinked();
  };
}

void TControl::PublishColor(TPropList& AList, TColor ADefault, bool AWithParentColor,
                            bool ADefaultParentColor) {
  // Color is published ahead of ParentColor: SetColor clears ParentColor, so the flag, when it is
  // set afterwards, has the last word.
  AList.Int("Color", &TControl::Color, &TControl::SetColor, ADefault)
      .Idents(IdentToColor, ColorToIdent)
      .FStored = [](TObject* o) { return !static_cast<TControl*>(o)->ParentColor(); };
  if (AWithParentColor)
    AList.Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor,
               ADefaultParentColor);
}

void TControl::PublishEnabled(TPropList& AList) {
  AList.Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled, true).FStored = [](TObject* o) {
    return !static_cast<TControl*>(o)->IsEnabledLinked();
  };
}

void TControl::PublishFont(TPropList& AList, bool ADefaultParentFont) {
  AList.Object("Font", &TControl::Font, &TControl::SetFont).FStored = [](TObject* o) {
    return !static_cast<TControl*>(o)->ParentFont();
  };
  // Follows Font for the same reason: assigning the font can clear ParentFont through FontChanged.
  AList.Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, ADefaultParentFont);
}

void TControl::PublishShowHint(TPropList& AList, bool AWithParent) {
  // Here the flag goes first. ShowHint is stored just when the flag is off, so the clearing done
  // by SetShowHint does no harm to a stored true.
  if (AWithParent)
    AList.Bool("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint, true);
  AList.Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint, false).FStored =
      [](TObject* o) { return !static_cast<TControl*>(o)->ParentShowHint(); };
}

void TControl::PublishPopupMenu(TPropList& AList) {
  AList.Component("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
}

void TControl::PublishOnClick(TPropList& AList) { AList.Event("OnClick", &TControl::OnClick); }

void TControl::PublishVisible(TPropList& AList, bool ADefault) {
  AList.Bool("Visible", &TControl::Visible, &TControl::SetVisible, ADefault).FStored =
      [](TObject* o) { return !static_cast<TControl*>(o)->IsVisibleLinked(); };
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Children stay alive (their owner frees them); they only lose their parent.
  for (TControl* c : FControls) c->FParent = nullptr;
  FControls.clear();
}

TControl* TWinControl::Controls(int AIndex) const {
  CheckListIndex(AIndex, ControlCount());
  return FControls[static_cast<size_t>(AIndex)];
}

bool TWinControl::ContainsControl(const TControl* AControl) const {
  // Walks up from AControl, so the cost is its depth and not the size of the tree; null gives
  // false.
  for (const TControl* c = AControl; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* AControl) {
  if (!AControl || AControl->FParent == this) return;
  // The check comes before any change, so a refused insertion leaves both parents as they were. If
  // A contains B, inserting A into B is refused because A already contains B; it would close a
  // loop that the walks up the parents could not leave.
  auto* win = As<TWinControl>(AControl);
  if (AControl == this || (win && win->ContainsControl(this)))
    throw EInvalidOperation("A control cannot have itself or its child as its parent");
  // On a move ParentChanged runs twice: here with no parent, and below with the new one.
  if (AControl->FParent) AControl->FParent->RemoveControl(AControl);
  FControls.push_back(AControl);
  AControl->FParent = this;
  // Written directly because SetShowHint would clear ParentShowHint.
  if (AControl->FParentShowHint) AControl->FShowHint = ShowHint();
  AControl->ApplyParentFont();
  AControl->ApplyParentColor();
  // By now the child has the parent's font, colour and hint setting, as far as it follows them, so
  // the overrides see the final values.
  AControl->ParentChanged();
  ControlListChange(AControl, true);
}

void TWinControl::RemoveControl(TControl* AControl) {
  // From the end: an owner frees its components, and so the children, last first.
  auto it = std::find(FControls.rbegin(), FControls.rend(), AControl);
  if (it == FControls.rend()) return;
  // A reverse iterator's base() lies one element behind it, hence the step. With children A, B, C
  // and C found, std::next(it).base() points at C.
  FControls.erase(std::next(it).base());
  AControl->FParent = nullptr;
  ControlListChange(AControl, false);
  AControl->ParentChanged();
}

void TWinControl::ControlListChange(TControl*, bool) {}

void TWinControl::AlignControls() {
  std::vector<TControl*> aligned;
  std::vector<TAlignBounds> bounds;
  for (TControl* c : FControls) {
    // Hidden children take up no space. The two vectors grow together, so index i means the same
    // child in both.
    if (!c->Visible() || c->Align() == alNone || c->Align() == alCustom) continue;
    aligned.push_back(c);
    bounds.push_back(
        {c->Align(), {c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}});
  }
  ArrangeAlignedBounds(ClientRect(), bounds);
  for (size_t i = 0; i < aligned.size(); ++i) {
    const TRect& r = bounds[i].FBounds;
    aligned[i]->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

// Each placed item cuts its strip off the free space. In a client area of 100 by 80, an alTop item
// 20 high gets {0, 0, 100, 20}, an alLeft item 30 wide then gets {0, 20, 30, 80}, and alClient is
// left with {30, 20, 100, 80}.
void ArrangeAlignedBounds(const TRect& AClient, std::vector<TAlignBounds>& AItems) {
  TRect space = AClient;
  auto place = [&](TAlign AAlign, auto AKey) {
    std::vector<size_t> order;
    for (size_t i = 0; i < AItems.size(); ++i)
      if (AItems[i].FAlign == AAlign) order.push_back(i);
    // The order is settled before the loop below overwrites the designed bounds that serve as
    // keys.
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) {
      return AKey(AItems[A].FBounds) < AKey(AItems[B].FBounds);
    });
    for (size_t i : order) {
      TRect& r = AItems[i].FBounds;
      // An item 50 high with 30 left gets 30; a negative size counts as 0.
      const int h = std::max(0, std::min(r.Height(), space.Height()));
      const int w = std::max(0, std::min(r.Width(), space.Width()));
      switch (AAlign) {
        case alTop:
          r = {space.Left, space.Top, space.Right, space.Top + h};
          space.Top += h;
          break;
        case alBottom:
          r = {space.Left, space.Bottom - h, space.Right, space.Bottom};
          space.Bottom -= h;
          break;
        case alLeft:
          r = {space.Left, space.Top, space.Left + w, space.Bottom};
          space.Left += w;
          break;
        case alRight:
          r = {space.Right - w, space.Top, space.Right, space.Bottom};
          space.Right -= w;
          break;
        // Reached for alClient. The space is not reduced, so several such items get the same
        // rectangle.
        default:
          r = space;
          break;
      }
    }
  };
  // A client area with its edges reversed is treated as empty.
  space.Right = std::max(space.Left, space.Right);
  space.Bottom = std::max(space.Top, space.Bottom);
  place(alTop, [](const TRect& R) { return R.Top; });
  // Negated to put the lowest first: bottoms of 300 and 280 give -300 and -280, so the item at 300
  // gets the edge.
  place(alBottom, [](const TRect& R) { return -R.Bottom; });
  place(alLeft, [](const TRect& R) { return R.Left; });
  place(alRight, [](const TRect& R) { return -R.Right; });
  place(alClient, [](const TRect&) { return 0; });
}

void TWinControl::ChildFontsChanged() {
  for (TControl* c : FControls) c->ApplyParentFont();
}

void TWinControl::ChildColorsChanged() {
  for (TControl* c : FControls) c->ApplyParentColor();
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  // A form asked to take the focus itself does not become its own ActiveControl.
  if (form != this) form->SetActiveControl(this);
  form->SetFocus();
}

// Being the form's ActiveControl is not enough: that form must also be the active one on the
// screen.
bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm(this);
  return form && form->ActiveControl() == this && Screen->ActiveCustomForm() == form;
}

void TWinControl::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  // Children with another owner are skipped. AProc must not change the child list during the walk.
  for (TControl* c : FControls)
    if (c->Owner() == ARoot) AProc(c);
  TComponent::GetChildren(AProc, ARoot);
}

void TWinControl::SetChildOrder(TComponent* AChild, int AOrder) {
  auto it = std::find(FControls.begin(), FControls.end(), AChild);
  if (it == FControls.end()) return;
  TControl* c = *it;
  FControls.erase(it);
  // The child is already out of the list, so ControlCount() is the last valid position: of 3
  // children, order 5 becomes 2.
  const auto pos = static_cast<size_t>(std::clamp(AOrder, 0, ControlCount()));
  FControls.insert(FControls.begin() + static_cast<std::ptrdiff_t>(pos), c);
}

void TWinControl::PublishTabOrder(TPropList& AList) {
  AList.Int("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder, -1);
}

void TWinControl::PublishTabStop(TPropList& AList, bool ADefault) {
  AList.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, ADefault);
}

TCustomForm* GetParentForm(const TControl* AControl) {
  if (!AControl) return nullptr;
  const TControl* top = AControl;
  while (top->Parent()) top = top->Parent();
  // A form without a parent yields itself; a tree whose topmost control is no form yields null.
  return As<TCustomForm>(const_cast<TControl*>(top));
}

}  // namespace vcl
