// TControl, TWinControl, TGraphicControl and TCustomControl: the visual object tree.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Graphics.h"

namespace vcl {

class TWinControl;
class TCustomForm;
class TBasicAction;
class TCustomAction;
struct TActionState;
class TPopupMenu;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;
VCL_ENUM_INFO(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom")

enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
using enum TAnchorKind;
using TAnchors = TSet<TAnchorKind>;
VCL_ENUM_INFO(TAnchorKind, "akLeft", "akTop", "akRight", "akBottom")

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;
VCL_ENUM_INFO(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")

/// A rectangle by its edges; Right and Bottom lie just outside it.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

/// One child as alignment sees it: its Align, and its bounds in the parent's client area
/// (designed bounds going in, laid-out bounds coming out).
struct TAlignBounds {
  TAlign FAlign = alNone;
  TRect FBounds;
};

/// Lays out aligned children inside AClient as the platform does: first every alTop child,
/// then alBottom, alLeft, alRight and last alClient. Within one kind the children go in order
/// of their designed position (top to bottom for alTop, bottom up for alBottom, left to right
/// for alLeft, right to left for alRight), ties in list order. Each one takes its designed
/// height (alTop, alBottom) or width (alLeft, alRight) at that edge of the space still free
/// and all of the free space across; alClient children take what is left. The free space
/// never shrinks below nothing. Children of other alignments keep their bounds.
void ArrangeAlignedBounds(const TRect& AClient, std::vector<TAlignBounds>& AItems);

/// A visual element. Its Parent (a TWinControl) contains it for display; its Owner frees it.
/// Setting Parent moves the control to the new parent's Controls list; a control freed first
/// leaves its parent's list. Caption and Text are one text, protected here as on the platform;
/// classes that publish it make Caption/Text public. With ParentFont set the control's Font
/// follows its parent's; changing the Font clears ParentFont.
///
/// Published here: Left, Top, Width, Height, Hint. Descendants publish the rest with the
/// Publish* helpers below, in the order they call them.
class TControl : public TComponent {
  VCL_CLASS(TControl, TComponent)

 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  /// Raises EInvalidOperation "A control cannot have itself or its child as its parent".
  virtual void SetParent(TWinControl* AParent);

  int Left() const { return FLeft; }
  void SetLeft(int AValue) { FLeft = AValue; }
  int Top() const { return FTop; }
  void SetTop(int AValue) { FTop = AValue; }
  int Width() const { return FWidth; }
  void SetWidth(int AValue) { FWidth = AValue; }
  int Height() const { return FHeight; }
  void SetHeight(int AValue) { FHeight = AValue; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue);
  bool ShowHint() const { return FShowHint; }
  /// Also clears ParentShowHint.
  void SetShowHint(bool AValue);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool AValue);
  virtual bool Visible() const { return FVisible; }
  virtual void SetVisible(bool AValue) { FVisible = AValue; }
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool AValue) { FEnabled = AValue; }
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign AValue) { FAlign = AValue; }
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors AValue) { FAnchors = AValue; }

  /// The linked action (not owned). Linking copies the action's Caption, Hint, Enabled and
  /// Visible; while the control is being read from a form file (csLoading) only into those
  /// it still has at their defaults (empty texts, Enabled and Visible true), so that the texts
  /// the file gave it stay. A property stays linked while its value equals the action's: a
  /// later change of the action reaches it only then.
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* AValue);
  /// True when a TCustomAction is linked.
  bool IsActionLinked() const;
  /// The linked TCustomAction, or null.
  TCustomAction* LinkedAction() const;
  /// True when a TCustomAction is linked and the property equals the action's. Linked
  /// properties are not written to form files (reading links them again).
  bool IsCaptionLinked() const;
  bool IsHintLinked() const;
  bool IsEnabledLinked() const;
  bool IsVisibleLinked() const;
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* AValue);

  /// Fires OnClick, or executes the linked action when OnClick is empty.
  virtual void Click();
  TNotifyEvent OnClick;

  // Streaming: controls are stored as children of their parent.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* AValue) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  static void PublishProperties(TPropList& AList);

 protected:
  friend class TWinControl;

  const String& Caption() const { return FText; }
  void SetCaption(const String& AValue) { SetText(AValue); }
  const String& Text() const { return FText; }
  void SetText(const String& AValue);
  String GetText() const { return FText; }
  /// Called after the text changed.
  virtual void TextChanged() {}

  TFont* Font() const { return FFont.get(); }
  /// Copies AValue (TFont::Assign); never takes it.
  void SetFont(TFont* AValue) { FFont->Assign(AValue); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool AValue);
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool AValue);
  /// Called when an action is linked: copies its texts and states; with ACheckDefaults only
  /// into the properties that still have their defaults.
  virtual void ActionChange(TCustomAction* AAction, bool ACheckDefaults);
  /// Called after the linked action changed from AOld: each property whose value equals
  /// AOld's takes the action's new value; the others are the control's own and stay.
  virtual void ActionChanged(TCustomAction* AAction, const TActionState& AOld);
  /// Called after the parent changed (also when it became null).
  virtual void ParentChanged() {}

  // Builders for descendants' PublishProperties (the platform publishes these per class).
  static void PublishAction(TPropList& AList);
  static void PublishAlign(TPropList& AList, TAlign ADefault = alNone);
  static void PublishCaption(TPropList& AList);
  /// Color (stored only when ParentColor is off), then ParentColor when AWithParentColor.
  static void PublishColor(TPropList& AList, TColor ADefault, bool AWithParentColor = true,
                           bool ADefaultParentColor = true);
  static void PublishEnabled(TPropList& AList);
  /// Font (stored only when ParentFont is off), then ParentFont (default ADefaultParentFont).
  static void PublishFont(TPropList& AList, bool ADefaultParentFont = true);
  /// ParentShowHint (when AWithParent), then ShowHint (stored only when ParentShowHint is off).
  static void PublishShowHint(TPropList& AList, bool AWithParent = true);
  static void PublishPopupMenu(TPropList& AList);
  static void PublishOnClick(TPropList& AList);
  static void PublishVisible(TPropList& AList, bool ADefault = true);

 private:
  void FontChanged();
  void ApplyParentFont();
  void ApplyParentColor();

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  String FText;
  String FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  bool FVisible = true;
  bool FEnabled = true;
  bool FParentFont = true;
  bool FParentColor = true;
  bool FFollowingParent = false;
  TColor FColor = clWindow;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  std::unique_ptr<TFont> FFont;
  TBasicAction* FAction = nullptr;
  TPopupMenu* FPopupMenu = nullptr;
};

/// A control that contains other controls. Controls(i) lists the children in the order they
/// were inserted. Freeing a TWinControl takes its children out of its list and leaves them
/// without a parent; they stay alive until their Owner frees them, as on the platform.
class TWinControl : public TControl {
  VCL_CLASS(TWinControl, TControl)

 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  /// Raises EListError "List index out of bounds (%d)".
  TControl* Controls(int AIndex) const;
  /// Makes AControl a child of this control (its Parent becomes this).
  void InsertControl(TControl* AControl);
  /// Takes AControl out of the children; its Parent becomes null.
  void RemoveControl(TControl* AControl);
  /// True when AControl is this control or one of its children at any depth.
  bool ContainsControl(const TControl* AControl) const;

  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int AValue) { FTabOrder = AValue; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool AValue) { FTabStop = AValue; }
  /// Gives this control the focus: it becomes its form's ActiveControl and the form becomes
  /// the screen's active form.
  virtual void SetFocus();
  bool Focused() const;

  /// The area the children are placed in, in the control's own coordinates.
  virtual TRect ClientRect() const { return {0, 0, Width(), Height()}; }
  /// Moves the visible aligned children to where ArrangeAlignedBounds puts them.
  void AlignControls();

  /// Children whose Owner is ARoot; when ARoot is this control, then also the components it
  /// owns that are not stored with a parent (menus, action lists, non-visual components).
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int AOrder) override;

 protected:
  /// Told after AControl joined (AInserting) or left the children. On leaving, AControl may be
  /// under destruction: compare its address only.
  virtual void ControlListChange(TControl* AControl, bool AInserting);
  static void PublishTabOrder(TPropList& AList);
  static void PublishTabStop(TPropList& AList, bool ADefault);

 private:
  friend class TControl;
  void ChildFontsChanged();
  void ChildColorsChanged();
  std::vector<TControl*> FControls;
  int FTabOrder = -1;
  bool FTabStop = false;
};

/// A control without a window of its own (labels, speed buttons, tool buttons).
class TGraphicControl : public TControl {
  VCL_CLASS(TGraphicControl, TControl)

 public:
  using TControl::TControl;
};

/// A windowed control that paints itself (panels, group boxes).
class TCustomControl : public TWinControl {
  VCL_CLASS(TCustomControl, TWinControl)

 public:
  using TWinControl::TWinControl;
};

/// The form that contains AControl (its topmost parent when that is a form), or null.
TCustomForm* GetParentForm(const TControl* AControl);

}  // namespace vcl
