// TScrollingWinControl, TCustomForm/TForm and the process-wide TScreen `Screen`.
#pragma once

#include <functional>
#include <vector>

#include "platform/controls/Controls.h"

namespace vcl {

class TMainMenu;
class TForm;

/// A windowed control whose contents can scroll (the base of forms).
class TScrollingWinControl : public TWinControl {
  VCL_CLASS(TScrollingWinControl, TWinControl)

 public:
  using TWinControl::TWinControl;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;

enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
using enum TPosition;
VCL_ENUM_INFO(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
              "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter")

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

/// A top-level window. A form joins Screen when constructed and leaves it when destroyed.
/// Show makes it visible and active; SetFocus makes it active; Hide and Close (with the
/// default action caHide) make it invisible, and a hidden active form stops being active.
/// Setting Visible alone does not activate. Forms are not created from a form file by their
/// constructor: read one into them with the streaming functions.
class TCustomForm : public TScrollingWinControl {
  VCL_CLASS(TCustomForm, TScrollingWinControl)

 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  using TControl::Caption;
  using TControl::Color;
  using TControl::Font;
  using TControl::GetText;
  using TControl::ParentFont;
  using TControl::SetCaption;
  using TControl::SetColor;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TControl::SetText;
  using TControl::Text;

  void Show();
  void Hide();
  /// Makes this form the screen's active form (fires Screen->OnActiveFormChange on a change).
  void SetFocus() override;
  /// Asks OnCloseQuery, then OnClose with the action caHide: caHide hides, caMinimize
  /// hides too (no window manager here), caFree hides and then deletes the form — nothing
  /// may touch it after Close returns —, caNone keeps it.
  void Close();
  bool Active() const;

  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* AValue);
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* AValue);
  int ClientWidth() const { return FClientWidth; }
  void SetClientWidth(int AValue) { FClientWidth = AValue; }
  int ClientHeight() const { return FClientHeight; }
  void SetClientHeight(int AValue) { FClientHeight = AValue; }
  /// ClientWidth x ClientHeight; Width or Height for a side whose client size is not set.
  TRect ClientRect() const override {
    return {0, 0, FClientWidth ? FClientWidth : Width(), FClientHeight ? FClientHeight : Height()};
  }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition AValue) { FPosition = AValue; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int AValue) { FPixelsPerInch = AValue; }
  int TextHeight() const { return FTextHeight; }
  void SetTextHeight(int AValue) { FTextHeight = AValue; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool AValue) { FOldCreateOrder = AValue; }
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool AValue) { FKeyPreview = AValue; }

  TNotifyEvent OnShow, OnHide, OnActivate, OnDeactivate;
  /// OnCreate fires in Loaded, once a form file was read into the form; OnDestroy is kept for
  /// form files only (a base destructor cannot call into a half-destroyed form).
  TNotifyEvent OnCreate, OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  /// A form is the root of its form file, never stored as a child.
  bool HasParent() const override { return false; }
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void Loaded() override;

  static void PublishProperties(TPropList& AList);

 private:
  friend class TScreen;
  TWinControl* FActiveControl = nullptr;
  TMainMenu* FMenu = nullptr;
  int FClientWidth = 0, FClientHeight = 0;
  TPosition FPosition = poDesigned;
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  bool FOldCreateOrder = false;
  bool FKeyPreview = false;
};

/// The application's ordinary form class; form files name their descendants (TForm1).
class TForm : public TCustomForm {
  VCL_CLASS(TForm, TCustomForm)

 public:
  using TCustomForm::TCustomForm;
};

/// The screen: every live form in creation order and the active one. Created on first use
/// and alive for the whole process.
class TScreen : public TComponent {
  VCL_CLASS(TScreen, TComponent)

 public:
  explicit TScreen(TComponent* AOwner);

  /// Every TCustomForm (and descendant).
  int CustomFormCount() const { return static_cast<int>(FCustomForms.size()); }
  /// Raises EListError "List index out of bounds (%d)".
  TCustomForm* CustomForms(int AIndex) const;
  /// The forms of class TForm (and descendants) only.
  int FormCount() const;
  TForm* Forms(int AIndex) const;

  TCustomForm* ActiveCustomForm() const { return FActiveCustomForm; }
  /// The active form when it is a TForm, else null.
  TForm* ActiveForm() const;
  /// Makes AForm (a form on this screen, or null) the active form. On a change:
  /// OnDeactivate of the old form, OnActivate of the new one, then OnActiveFormChange.
  void SetActiveCustomForm(TCustomForm* AForm);

  /// Called after the active form changed; the only hook of the screen watcher.
  TNotifyEvent OnActiveFormChange;

 private:
  friend class TCustomForm;
  void AddForm(TCustomForm* AForm);
  void RemoveForm(TCustomForm* AForm);
  std::vector<TCustomForm*> FCustomForms;
  TCustomForm* FActiveCustomForm = nullptr;
};

/// The process-wide screen: `Screen->ActiveCustomForm()`.
struct TScreenRef {
  TScreen* operator->() const { return Get(); }
  operator TScreen*() const { return Get(); }
  static TScreen* Get();
};
inline constexpr TScreenRef Screen{};

}  // namespace vcl
