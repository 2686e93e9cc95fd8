// Forms and the screen: registration of every form, activation and its event.
#include "platform/controls/Forms.h"

#include <algorithm>

#include "platform/controls/Menus.h"

namespace vcl {

// Tracks the forms of the process in one screen object and decides which of them is active. A form
// adds itself to the screen in its constructor and removes itself in its destructor, and the
// screen holds plain pointers without owning the forms. Show, Hide and SetFocus all change the
// active form through SetActiveCustomForm, which fires the activation events, while Close ends in
// Hide unless a handler refuses. References from a form to its active control and menu are cleared
// through free notifications.
VCL_DEFINE_COMPONENT(TScrollingWinControl)
VCL_DEFINE_COMPONENT(TCustomForm)
VCL_DEFINE_COMPONENT(TForm)
VCL_DEFINE_COMPONENT(TScreen)

TScreen* TScreenRef::Get() {
  // Never destroyed: forms created or freed by static destructors still find it.
  static TScreen* const screen = new TScreen(nullptr);
  return screen;
}

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  // These calls set the same starting state that PublishProperties passes as defaults: invisible,
  // own font, clBtnFace and own hint setting.
  SetVisible(false);
  SetParentFont(false);
  SetColor(clBtnFace);
  SetParentShowHint(false);
  Screen->AddForm(this);
}

TCustomForm::~TCustomForm() { Screen->RemoveForm(this); }

// OnShow runs before activation, so its handler still sees the previously active form. It fires on
// every call, even when the form was visible already.
void TCustomForm::Show() {
  SetVisible(true);
  if (OnShow) OnShow(this);
  SetFocus();
}

void TCustomForm::Hide() {
  if (!Visible()) return;
  SetVisible(false);
  if (OnHide) OnHide(this);
  // Tested after OnHide, so a handler that activates another form keeps its choice. Otherwise no
  // successor is picked and the screen has no active form.
  if (Screen->ActiveCustomForm() == this) Screen->SetActiveCustomForm(nullptr);
}

void TCustomForm::SetFocus() { Screen->SetActiveCustomForm(this); }

bool TCustomForm::Active() const { return Screen->ActiveCustomForm() == this; }

// Both handlers change their second argument by reference; without handlers the form is simply
// hidden.
void TCustomForm::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  Hide();
  // Deletion comes last because no member may be touched after it. It also happens for a form that
  // was already invisible, where Hide returns at once.
  if (action == caFree) delete this;
}

void TCustomForm::SetActiveControl(TWinControl* AValue) {
  if (FActiveControl == AValue) return;
  // Thrown before anything changes, so the previous active control and its notification stay in
  // place. Null skips the test and just clears the reference.
  if (AValue && GetParentForm(AValue) != this)
    throw EInvalidOperation("Cannot focus a control that is not on this form");
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = AValue;
  if (AValue) AValue->FreeNotification(this);
}

void TCustomForm::SetMenu(TMainMenu* AValue) {
  if (FMenu == AValue) return;
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = AValue;
  if (AValue) AValue->FreeNotification(this);
}

// Writes the fields directly, since the setters would call RemoveFreeNotification on a component
// that is being destroyed.
void TCustomForm::Notification(TComponent* AComponent, TOperation AOperation) {
  TScrollingWinControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (static_cast<TComponent*>(FActiveControl) == AComponent) FActiveControl = nullptr;
  if (static_cast<TComponent*>(FMenu) == AComponent) FMenu = nullptr;
}

// The inherited step runs first, so OnCreate sees a form whose loading is finished.
void TCustomForm::Loaded() {
  TScrollingWinControl::Loaded();
  if (OnCreate) OnCreate(this);
}

void TCustomForm::PublishProperties(TPropList& AList) {
  PublishAction(AList);
  AList.Component("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  PublishCaption(AList);
  // The default 0 means that no client size is set: ClientRect then uses Height or Width for that
  // side.
  AList.Int("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight, 0);
  AList.Int("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth, 0);
  PublishColor(AList, clBtnFace, false);
  PublishFont(AList, false);
  PublishShowHint(AList, false);
  AList.Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview, false);
  AList.Component("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
  AList.Bool("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder,
             false);
  PublishPopupMenu(AList);
  AList.Enum("Position", EnumInfo_TPosition(), &TCustomForm::Position, &TCustomForm::SetPosition,
             poDesigned);
  PublishVisible(AList, false);
  AList.Event("OnActivate", &TCustomForm::OnActivate);
  AList.Event("OnClick", &TCustomForm::OnClick);
  AList.Event("OnClose", &TCustomForm::OnClose);
  AList.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
  AList.Event("OnCreate", &TCustomForm::OnCreate);
  AList.Event("OnDeactivate", &TCustomForm::OnDeactivate);
  AList.Event("OnDestroy", &TCustomForm::OnDestroy);
  AList.Event("OnHide", &TCustomForm::OnHide);
  AList.Event("OnShow", &TCustomForm::OnShow);
  AList.Int("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch, 96);
  AList.Int("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight, 13);
}

// ---- TScreen ----

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

// The check raises before the cast, so a negative index never turns into a huge size_t.
TCustomForm* TScreen::CustomForms(int AIndex) const {
  CheckListIndex(AIndex, CustomFormCount());
  return FCustomForms[static_cast<size_t>(AIndex)];
}

int TScreen::FormCount() const {
  return static_cast<int>(std::count_if(FCustomForms.begin(), FCustomForms.end(),
                                        [](TCustomForm* f) { return Is<TForm>(f); }));
}

TForm* TScreen::Forms(int AIndex) const {
  int n = 0;
  // n advances only on a TForm, because && skips n++ when the cast gives null. With a plain
  // TCustomForm followed by TForms A and B, index 1 passes the first, compares 0 at A and returns
  // B. A negative or too large index matches nothing and reaches the throw.
  for (TCustomForm* f : FCustomForms)
    if (TForm* form = As<TForm>(f); form && n++ == AIndex) return form;
  throw EListError(Format(SListIndexError, {AIndex}));
}

TForm* TScreen::ActiveForm() const { return As<TForm>(FActiveCustomForm); }

void TScreen::SetActiveCustomForm(TCustomForm* AForm) {
  // Activating the form that is already active fires no events.
  if (AForm == FActiveCustomForm) return;
  if (AForm && std::find(FCustomForms.begin(), FCustomForms.end(), AForm) == FCustomForms.end())
    throw EInvalidOperation("Form is not on the screen");
  TCustomForm* old = FActiveCustomForm;
  // Stored before any handler runs, so even the old form's OnDeactivate sees the new form as
  // active.
  FActiveCustomForm = AForm;
  if (old && old->OnDeactivate) old->OnDeactivate(old);
  if (AForm && AForm->OnActivate) AForm->OnActivate(AForm);
  // A copy: the handler may replace itself (a watcher unhooking) while it runs.
  if (const TNotifyEvent handler = OnActiveFormChange) handler(this);
}

// Appending keeps creation order, which the indexes of CustomForms and Forms rely on.
void TScreen::AddForm(TCustomForm* AForm) { FCustomForms.push_back(AForm); }

void TScreen::RemoveForm(TCustomForm* AForm) {
  // The form leaves the list before the change event, so a handler that walks the screen's forms
  // does not meet it. Removing an inactive form ends after this step without an event.
  FCustomForms.erase(std::remove(FCustomForms.begin(), FCustomForms.end(), AForm),
                     FCustomForms.end());
  if (FActiveCustomForm != AForm) return;
  // The form is being destroyed: no events of its own, only the screen's change.
  FActiveCustomForm = nullptr;
  // A copy: the handler may replace itself (a watcher unhooking) while it runs.
  if (const TNotifyEvent handler = OnActiveFormChange) handler(this);
}

}  // namespace vcl
