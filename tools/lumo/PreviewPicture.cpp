// A stored form laid out as the platform places its controls and drawn with cairo and pango.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>

#include "platform/classes/FormBinary.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/CoolBar.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/HeaderControl.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TabControls.h"
#include "platform/controls/ToolBar.h"
#include "platform/controls/TreeView.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/FormTexts.h"
#include "tools/lumo/Preview.h"
#include "tools/lumo/Text.h"

namespace lumo::tool {

namespace {

using vcl::TRect;

// ---- stored values ----

constexpr int kMaxCoord = 32767;

// Returns a pointer into the object, valid as long as the tree is, or null when the property is
// not stored. The readers below turn null into their default, so a missing property needs no test
// of its own.
const TFormValue* Prop(const TFormObject& AObject, std::string_view AName) {
  const TFormProp* p = AObject.FindProp(AName);
  return p ? &p->FValue : nullptr;
}

bool IsInteger(vcl::TValueType AType) {
  return AType == vcl::vaInt8 || AType == vcl::vaInt16 || AType == vcl::vaInt32 ||
         AType == vcl::vaInt64;
}

// The raw bytes start with the value's type, which has to be read first to know how wide the
// integer is. The clamp keeps later sums of coordinates far from overflow: a stored 100000 becomes
// 32767. A value of another type counts as missing.
int IntOf(const TFormValue* AValue, int ADefault) {
  if (!AValue || !IsInteger(AValue->FType)) return ADefault;
  vcl::detail::TBinaryInput in(AValue->FRaw);
  const int64_t v = in.ReadIntegerOf(in.ReadValueType());
  return static_cast<int>(std::clamp<int64_t>(v, -kMaxCoord, kMaxCoord));
}

int Int(const TFormObject& AObject, std::string_view AName, int ADefault) {
  return IntOf(Prop(AObject, AName), ADefault);
}

// The stored type is itself the value; there are no further bytes to read.
bool BoolOf(const TFormValue* AValue, bool ADefault) {
  if (!AValue) return ADefault;
  if (AValue->FType == vcl::vaTrue) return true;
  if (AValue->FType == vcl::vaFalse) return false;
  return ADefault;
}

bool Bool(const TFormObject& AObject, std::string_view AName, bool ADefault) {
  return BoolOf(Prop(AObject, AName), ADefault);
}

// Gives an empty string for a missing value or one that is not an identifier, so callers can
// compare the result directly and let the empty case stand for the default.
std::string IdentOf(const TFormValue* AValue) {
  if (!AValue || AValue->FType != vcl::vaIdent) return "";
  vcl::detail::TBinaryInput in(AValue->FRaw);
  in.ReadValueType();
  return in.ReadShortString();
}

std::string Ident(const TFormObject& AObject, std::string_view AName) {
  return IdentOf(Prop(AObject, AName));
}

// A stored set is a run of element names closed by an empty name, which ends the loop. A missing
// property counts as an empty set.
bool SetHas(const TFormObject& AObject, std::string_view AName, std::string_view AElement) {
  const TFormValue* v = Prop(AObject, AName);
  if (!v || v->FType != vcl::vaSet) return false;
  vcl::detail::TBinaryInput in(v->FRaw);
  in.ReadValueType();
  for (std::string e = in.ReadShortString(); !e.empty(); e = in.ReadShortString())
    if (vcl::SameText(e, AElement)) return true;
  return false;
}

/// A string property as UTF-8 (form texts are the kit's Windows-1252 strings).
std::string TextOf(const TFormValue* AValue) {
  return AValue && AValue->IsString() ? AnsiToUtf8(AValue->String()) : "";
}

std::string Text(const TFormObject& AObject, std::string_view AName) {
  return TextOf(Prop(AObject, AName));
}

// String lists are stored under the property's name with ".Strings" added. An element that is not
// a string becomes an empty one instead of being left out, so positions still match ItemIndex and
// the names used in reports.
std::vector<std::string> Strings(const TFormObject& AObject, std::string_view AName) {
  std::vector<std::string> out;
  const TFormValue* v = Prop(AObject, std::string(AName) + ".Strings");
  if (v && v->FType == vcl::vaList)
    for (const TFormValue& s : v->FList) out.push_back(TextOf(&s));
  return out;
}

// Null means that no collection is stored; a stored but empty one gives a valid pointer. StatusBar
// tests for both.
const std::vector<TFormItem>* Items(const TFormObject& AObject, std::string_view AName) {
  const TFormValue* v = Prop(AObject, AName);
  return v && v->FType == vcl::vaCollection ? &v->FItems : nullptr;
}

const TFormValue* ItemProp(const TFormItem& AItem, std::string_view AName) {
  for (const TFormProp& p : AItem.FProps)
    if (vcl::SameText(p.FName, AName)) return &p.FValue;
  return nullptr;
}

// ---- kinds of control ----

enum class TKind {
  // Not a visual control: Children leaves it out of both layout and painting, along with
  // everything inside it.
  Skip,
  // A control without a look of its own, drawn as a plain box labelled with its name and class.
  Box,
  Button,
  Label,
  Edit,
  Memo,
  Combo,
  ListBox,
  Check,
  Radio,
  GroupBox,
  RadioGroup,
  Panel,
  PageControl,
  TabSheet,
  TabControl,
  ListView,
  TreeView,
  StatusBar,
  ToolBar,
  ToolButton,
  Header,
  Bevel,
  Splitter
};

// Tries the exact names first, then the class's ancestors. AClass is set on every path and stays
// null for a class that is not known, which Pages uses to recognise foreign page classes.
TKind KindOf(const TFormObject& AObject, vcl::TClass& AClass) {
  struct TNamed {
    const char* FName;
    TKind FKind;
  };
  // Standard classes the platform lacks, by the look they have.
  static const TNamed kNamed[] = {
      {"TEdit", TKind::Edit},        {"TMaskEdit", TKind::Edit},
      {"TSpinEdit", TKind::Edit},    {"TButtonedEdit", TKind::Edit},
      {"TLabeledEdit", TKind::Edit}, {"TDateTimePicker", TKind::Combo},
      {"TMemo", TKind::Memo},        {"TRichEdit", TKind::Memo},
      {"TStaticText", TKind::Label}, {"TRadioGroup", TKind::RadioGroup},
      {"TBevel", TKind::Bevel},      {"TSplitter", TKind::Splitter},
  };
  for (const TNamed& n : kNamed)
    if (vcl::SameText(n.FName, AObject.FClassName))
      return AClass = FormClassOf(AObject.FClassName), n.FKind;
  AClass = FormClassOf(AObject.FClassName);
  // Nothing is known of such a class but its stored properties. A stored size suggests a visual
  // control; without one it is treated as a non-visual component.
  if (!AClass) return Prop(AObject, "Width") || Prop(AObject, "Height") ? TKind::Box : TKind::Skip;
  struct TByClass {
    vcl::TClass (*FClass)();
    TKind FKind;
  };
  // The first match wins, so a descendant must stand before its ancestor: TPageControl is also a
  // TCustomTabControl and would be drawn from a Tabs list if the two were swapped.
  static const TByClass kByClass[] = {
      {&vcl::TCustomLabel::StaticClass, TKind::Label},
      {&vcl::TButton::StaticClass, TKind::Button},
      {&vcl::TSpeedButton::StaticClass, TKind::Button},
      {&vcl::TCheckBox::StaticClass, TKind::Check},
      {&vcl::TRadioButton::StaticClass, TKind::Radio},
      {&vcl::TCustomComboBox::StaticClass, TKind::Combo},
      {&vcl::TCustomListBox::StaticClass, TKind::ListBox},
      {&vcl::TCustomGroupBox::StaticClass, TKind::GroupBox},
      {&vcl::TCustomPanel::StaticClass, TKind::Panel},
      {&vcl::TPageControl::StaticClass, TKind::PageControl},
      {&vcl::TTabSheet::StaticClass, TKind::TabSheet},
      {&vcl::TCustomTabControl::StaticClass, TKind::TabControl},
      {&vcl::TCustomListView::StaticClass, TKind::ListView},
      {&vcl::TCustomTreeView::StaticClass, TKind::TreeView},
      {&vcl::TCustomStatusBar::StaticClass, TKind::StatusBar},
      {&vcl::TToolBar::StaticClass, TKind::ToolBar},
      {&vcl::TToolButton::StaticClass, TKind::ToolButton},
      {&vcl::TCustomHeaderControl::StaticClass, TKind::Header},
      {&vcl::TCoolBar::StaticClass, TKind::Panel},
  };
  for (const TByClass& b : kByClass)
    if (AClass->InheritsFrom(b.FClass())) return b.FKind;
  return AClass->InheritsFrom(vcl::TControl::StaticClass()) ? TKind::Box : TKind::Skip;
}

/// The Align a class has when its form file stores none, as the platform's class sets it.
vcl::TAlign DefaultAlign(vcl::TClass AClass) {
  // Forms and classes that are not controls are answered here and so are not created as probes
  // below.
  if (!AClass || !AClass->InheritsFrom(vcl::TControl::StaticClass()) ||
      AClass->InheritsFrom(vcl::TCustomForm::StaticClass()))
    return vcl::alNone;
  // Probing creates a real control, so each class is tried once per process. A failed probe is
  // remembered as alNone too.
  static std::map<vcl::TClass, vcl::TAlign> cache;
  auto it = cache.find(AClass);
  if (it != cache.end()) return it->second;
  vcl::TAlign align = vcl::alNone;
  try {
    // The default is read from a live instance because the class sets it in its constructor. The
    // probe has no owner and is destroyed at the end of the try block.
    std::unique_ptr<vcl::TComponent> probe(AClass->Create(nullptr));
    if (auto* c = As<vcl::TControl>(probe.get())) align = c->Align();
  } catch (const vcl::Exception&) {
  }
  return cache[AClass] = align;
}

// A stored alNone is not in the table and falls through to the last line. It thus overrides the
// class default, which applies only when no Align is stored.
vcl::TAlign AlignOf(const TFormObject& AObject, vcl::TClass AClass) {
  const std::string a = Ident(AObject, "Align");
  if (a.empty()) return DefaultAlign(AClass);
  static const std::pair<const char*, vcl::TAlign> kNames[] = {
      {"alTop", vcl::alTop},     {"alBottom", vcl::alBottom}, {"alLeft", vcl::alLeft},
      {"alRight", vcl::alRight}, {"alClient", vcl::alClient}, {"alCustom", vcl::alCustom}};
  for (const auto& [name, align] : kNames)
    if (vcl::SameText(a, name)) return align;
  return vcl::alNone;
}

// ---- fonts and texts ----

struct TFontSpec {
  // The font in effect where a form stores none: 8 points at 96 dots per inch are 8 * 96 / 72 =
  // 10.67, about 11 pixels.
  std::string FName = "Tahoma";
  double FPixels = 11;
  bool FBold = false, FItalic = false, FUnderline = false, FStrike = false;
};

// A control has its own font when ParentFont is stored as False or any property starts with
// "Font."; otherwise it takes the parent's whole. An own font starts from the defaults and not
// from the parent, so a control that stores only a style does not inherit the parent's size.
TFontSpec FontOf(const TFormObject& AObject, const TFontSpec& AParent) {
  bool own = !Bool(AObject, "ParentFont", true);
  for (const TFormProp& p : AObject.FProps)
    own = own || vcl::SameText(std::string_view(p.FName).substr(0, 5), "Font.");
  if (!own) return AParent;
  TFontSpec f;
  if (const std::string name = Text(AObject, "Font.Name"); !name.empty()) f.FName = name;
  // Height goes before Size when both are stored. A height of -13 gives 13 pixels, a height of 20
  // gives 20 * 0.8 = 16, and a size of 9 gives 9 * 96 / 72 = 12. Zero keeps the default.
  if (const TFormValue* h = Prop(AObject, "Font.Height")) {
    const int v = IntOf(h, -11);
    // A positive height is the cell height, internal leading included.
    if (v != 0) f.FPixels = v < 0 ? -v : v * 0.8;
  } else if (const TFormValue* s = Prop(AObject, "Font.Size")) {
    const int v = IntOf(s, 8);
    if (v != 0) f.FPixels = std::abs(v) * 96.0 / 72.0;
  }
  // Guards the font library against absurd stored sizes; a height of -32767 is drawn at 400
  // pixels.
  f.FPixels = std::clamp(f.FPixels, 1.0, 400.0);
  f.FBold = SetHas(AObject, "Font.Style", "fsBold");
  f.FItalic = SetHas(AObject, "Font.Style", "fsItalic");
  f.FUnderline = SetHas(AObject, "Font.Style", "fsUnderline");
  f.FStrike = SetHas(AObject, "Font.Style", "fsStrikeOut");
  return f;
}

// Components run from 0 to 1, as cairo takes them.
struct TRgb {
  double R, G, B;
};
constexpr TRgb kFace{0.941, 0.941, 0.941}, kWindow{1, 1, 1}, kText{0, 0, 0},
    kShadow{0.63, 0.63, 0.63}, kDark{0.41, 0.41, 0.41}, kLight{1, 1, 1},
    kButton{0.882, 0.882, 0.882}, kGrey{0.43, 0.43, 0.43};

/// The faces to draw AName with, nearest first. Fontconfig's own substitutes serve most
/// missing faces; the Windows dialog faces it has none for are drawn with Liberation Sans,
/// whose widths come close to theirs, before the DejaVu Sans fallback.
std::string Families(const std::string& AName) {
  static const char* const kDialogFaces[] = {
      "Tahoma",   "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
      "Segoe UI", "default"};
  // The wanted face stays first, so it is used where installed. "Tahoma" becomes
  // "Tahoma,Liberation Sans,DejaVu Sans", while "Arial" becomes "Arial,DejaVu Sans".
  std::string out = AName;
  for (const char* face : kDialogFaces)
    if (vcl::SameText(AName, face)) out += ",Liberation Sans";
  return out + ",DejaVu Sans";
}

/// The face fontconfig draws AName with.
std::string FaceOf(cairo_t* ACairo, const std::string& AName) {
  // Loads a font from the same family list that TTextLayout uses and asks it for its real name, so
  // the answer matches what was drawn. The result is empty if no font can be loaded.
  PangoContext* context = pango_cairo_create_context(ACairo);
  PangoFontDescription* desc = pango_font_description_from_string("");
  pango_font_description_set_family(desc, Families(AName).c_str());
  pango_font_description_set_absolute_size(desc, 11 * PANGO_SCALE);
  std::string face;
  if (PangoFont* font = pango_context_load_font(context, desc)) {
    PangoFontDescription* got = pango_font_describe(font);
    if (const char* family = pango_font_description_get_family(got)) face = family;
    pango_font_description_free(got);
    g_object_unref(font);
  }
  pango_font_description_free(desc);
  g_object_unref(context);
  return face;
}

/// A text laid out in a font; `&` marks the accelerator (underlined), `&&` is an ampersand.
class TTextLayout {
 public:
  // Builds and measures the text at once, so Width and Height are fixed from here on. A negative
  // AWrapWidth keeps it on one line except for line breaks in the text itself. AText must be
  // UTF-8.
  TTextLayout(cairo_t* ACairo, const std::string& AText, const TFontSpec& AFont, bool AAccel,
              int AWrapWidth = -1)
      : FLayout(pango_cairo_create_layout(ACairo)) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinted metrics are rounded to device pixels and would make a text's width depend on the
    // picture's scale. With hinting off, a text that fits at scale 1 also fits at scale 3.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(FLayout), options);
    cairo_font_options_destroy(options);
    // Pango keeps what it computed for the old options until it is told that the context changed.
    pango_layout_context_changed(FLayout);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, Families(AFont.FName).c_str());
    // An absolute size is taken in device units and not in points, so no screen resolution is
    // multiplied in.
    pango_font_description_set_absolute_size(desc, AFont.FPixels * PANGO_SCALE);
    pango_font_description_set_weight(desc, AFont.FBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, AFont.FItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(FLayout, desc);
    pango_font_description_free(desc);

    std::string shown;
    int accel = -1;
    // "&Save && Exit" becomes "Save & Exit" with accel 0. A lone & at the very end has nothing to
    // mark and is shown as it is. Without AAccel every & is kept.
    for (size_t i = 0; i < AText.size(); ++i) {
      if (AAccel && AText[i] == '&' && i + 1 < AText.size()) {
        ++i;
        // Only the first marked character is underlined; later markers are removed from the text
        // all the same. The position is a byte offset into shown, as pango attributes need it.
        if (AText[i] != '&' && accel < 0) accel = static_cast<int>(shown.size());
      }
      shown += AText[i];
    }
    pango_layout_set_text(FLayout, shown.c_str(), static_cast<int>(shown.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    if (AFont.FUnderline || AFont.FStrike) {
      PangoAttribute* a = AFont.FUnderline ? pango_attr_underline_new(PANGO_UNDERLINE_SINGLE)
                                           : pango_attr_strikethrough_new(TRUE);
      pango_attr_list_insert(attrs, a);
    }
    if (accel >= 0) {
      // The underline has to cover whole UTF-8 characters, so the end moves past continuation
      // bytes, which have the form 10xxxxxx. For a marked é at offset 0 (two bytes) the range is 0
      // to 2.
      size_t end = static_cast<size_t>(accel) + 1;
      while (end < shown.size() && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) ++end;
      PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      a->start_index = static_cast<guint>(accel);
      a->end_index = static_cast<guint>(end);
      // The list takes over the attribute, so it is not freed here.
      pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(FLayout, attrs);
    // The layout holds a reference of its own; this gives up ours.
    pango_attr_list_unref(attrs);
    if (AWrapWidth >= 0) {
      // Breaks between words, and inside a word that is wider than the line. At least one pixel is
      // asked for, so a control of width 0 still gives a valid layout.
      pango_layout_set_width(FLayout, std::max(1, AWrapWidth) * PANGO_SCALE);
      pango_layout_set_wrap(FLayout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle ink, logical;
    pango_layout_get_extents(FLayout, &ink, &logical);
    // Uses the logical extents, which include the space around the glyphs, and rounds up: a text
    // of 40.2 pixels needs 41. Rounding down would let a text pass that is slightly too wide.
    FWidth = static_cast<int>(std::ceil(static_cast<double>(logical.width) / PANGO_SCALE));
    FHeight = static_cast<int>(std::ceil(static_cast<double>(logical.height) / PANGO_SCALE));
  }
  ~TTextLayout() { g_object_unref(FLayout); }
  TTextLayout(const TTextLayout&) = delete;
  TTextLayout& operator=(const TTextLayout&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // AX and AY are the top-left corner of the layout, not the baseline.
  void Draw(cairo_t* ACairo, double AX, double AY, TRgb AColor = kText) const {
    cairo_set_source_rgb(ACairo, AColor.R, AColor.G, AColor.B);
    cairo_move_to(ACairo, AX, AY);
    pango_cairo_show_layout(ACairo, FLayout);
  }

 private:
  PangoLayout* FLayout;
  int FWidth = 0, FHeight = 0;
};

void Fill(cairo_t* ACairo, const TRect& AR, TRgb AColor) {
  cairo_set_source_rgb(ACairo, AColor.R, AColor.G, AColor.B);
  cairo_rectangle(ACairo, AR.Left, AR.Top, AR.Width(), AR.Height());
  cairo_fill(ACairo);
}

// A line one pixel wide is centred on its path, so the half pixel keeps it inside one row of
// pixels instead of blurring over two. A rectangle from 0 to 10 is drawn from 0.5 to 9.5 and
// covers exactly its outermost pixels.
void Frame(cairo_t* ACairo, const TRect& AR, TRgb AColor) {
  if (AR.Width() <= 0 || AR.Height() <= 0) return;
  cairo_set_source_rgb(ACairo, AColor.R, AColor.G, AColor.B);
  cairo_set_line_width(ACairo, 1);
  cairo_rectangle(ACairo, AR.Left + 0.5, AR.Top + 0.5, AR.Width() - 1, AR.Height() - 1);
  cairo_stroke(ACairo);
}

void Line(cairo_t* ACairo, double AX1, double AY1, double AX2, double AY2, TRgb AColor) {
  cairo_set_source_rgb(ACairo, AColor.R, AColor.G, AColor.B);
  cairo_set_line_width(ACairo, 1);
  cairo_move_to(ACairo, AX1, AY1);
  cairo_line_to(ACairo, AX2, AY2);
  cairo_stroke(ACairo);
}

/// Raised (or sunken) three-dimensional edge.
void Bevel(cairo_t* ACairo, const TRect& AR, bool ARaised) {
  if (AR.Width() <= 1 || AR.Height() <= 1) return;
  // The light is taken to come from the top left: a raised edge is light there and dark at the
  // bottom right, a sunken one the reverse.
  const TRgb a = ARaised ? kLight : kShadow, b = ARaised ? kShadow : kLight;
  Line(ACairo, AR.Left + 0.5, AR.Bottom - 1, AR.Left + 0.5, AR.Top + 0.5, a);
  Line(ACairo, AR.Left, AR.Top + 0.5, AR.Right - 1, AR.Top + 0.5, a);
  Line(ACairo, AR.Right - 0.5, AR.Top, AR.Right - 0.5, AR.Bottom - 0.5, b);
  Line(ACairo, AR.Right, AR.Bottom - 0.5, AR.Left, AR.Bottom - 0.5, b);
}

// The result is never inverted: when the margins exceed the size, the far edge stops at the near
// one. A rectangle 5 wide with margins 4 and 4 gets Left 4 and Right 4, so its width is 0 and no
// code below sees a negative one.
TRect Inset(const TRect& AR, int AL, int AT, int AR2, int AB) {
  TRect r{AR.Left + AL, AR.Top + AT, AR.Right - AR2, AR.Bottom - AB};
  r.Right = std::max(r.Left, r.Right);
  r.Bottom = std::max(r.Top, r.Bottom);
  return r;
}

/// Keeps everything drawn inside AR until the guard ends.
class TClip {
 public:
  // Saves the whole drawing state, which the destructor restores, so colour and line width set in
  // between are undone too. Nested clips intersect: a child cannot draw outside its parent. Guards
  // must end in reverse order, which scopes ensure.
  TClip(cairo_t* ACairo, const TRect& AR) : FCairo(ACairo) {
    cairo_save(FCairo);
    cairo_rectangle(FCairo, AR.Left, AR.Top, std::max(0, AR.Width()), std::max(0, AR.Height()));
    cairo_clip(FCairo);
  }
  ~TClip() { cairo_restore(FCairo); }
  TClip(const TClip&) = delete;
  TClip& operator=(const TClip&) = delete;

 private:
  cairo_t* FCairo;
};

}  // namespace

struct TFormPicture::TImpl {
  // Only a reference; the form tree must live as long as the picture. FMenu points into the same
  // tree.
  const TFormObject& FRoot;
  int FClientWidth = 0, FClientHeight = 0, FMenuHeight = 0;
  const TFormObject* FMenu = nullptr;
  cairo_t* FCairo = nullptr;
  std::vector<TOverflow> FOverflows;
  // Collected during painting and drawn at the very end, since controls painted later could cover
  // an outline. Coordinates are relative to the client area.
  std::vector<TRect> FMarks;
  /// Depth of hidden pages and controls being painted: measured, drawn into a discarded group.
  int FHidden = 0;
  /// The tool bar whose buttons are being painted shows their captions.
  bool FShowCaptions = false;
  /// Font names of the form and the faces drawn for those that are not installed.
  std::set<std::string> FFontNames;
  // Rebuilt by each Paint; empty before the first one.
  std::vector<std::string> FSubstitutes;

  explicit TImpl(const TFormObject& ARoot) : FRoot(ARoot) {
    // The client size is preferred because controls are placed within it; the outer size serves
    // only when no positive client size is stored. At least 1 by 1 results, even for a form that
    // stores neither.
    const int w = Int(ARoot, "ClientWidth", 0), h = Int(ARoot, "ClientHeight", 0);
    FClientWidth = std::clamp(w > 0 ? w : Int(ARoot, "Width", 0), 1, kMaxCoord);
    FClientHeight = std::clamp(h > 0 ? h : Int(ARoot, "Height", 0), 1, kMaxCoord);
    const std::string menu = Ident(ARoot, "Menu");
    // The Menu property holds a component name, looked up among the form's direct children. A menu
    // without items is ignored and takes no room.
    if (!menu.empty())
      for (const TFormObject& c : ARoot.FChildren)
        if (vcl::SameText(c.FName, menu) && !c.FChildren.empty()) FMenu = &c;
    if (FMenu) FMenuHeight = 20;
  }

  // ---- overflow checks ----

  /// Records AText of AObject's AProperty as overflowing when ANeeded exceeds AAvailable;
  /// AMark is outlined in red.
  bool Check(const TFormObject& AObject, const std::string& AProperty, int ANeeded, int AAvailable,
             const TRect& AMark) {
    // A negative room, as for a tab that begins beyond the strip's right edge, is reported as 0. A
    // text that needs exactly the room it has fits.
    AAvailable = std::max(0, AAvailable);
    if (ANeeded <= AAvailable) return false;
    // A control without a name is reported by its class, so that the line still says something
    // about its place.
    FOverflows.push_back({AObject.FName.empty() ? AObject.FClassName : AObject.FName, AProperty,
                          ANeeded, AAvailable});
    // A hidden text is reported but not outlined, because the outline would lie over whatever is
    // visible at that place.
    if (!FHidden) FMarks.push_back(AMark);
    return true;
  }

  // ---- layout and painting ----

  void Paint(bool AMark) {
    // Paints from back to front: background, menu bar, controls, then the marks. Controls use
    // client coordinates with the origin moved below the menu bar, and the clip keeps them from
    // drawing over it.
    Fill(FCairo, {0, 0, FClientWidth, FMenuHeight + FClientHeight}, kFace);
    const TFontSpec font = FontOf(FRoot, TFontSpec());
    FFontNames.insert(font.FName);
    if (FMenu) MenuBar(font);
    cairo_save(FCairo);
    cairo_translate(FCairo, 0, FMenuHeight);
    const TRect client{0, 0, FClientWidth, FClientHeight};
    {
      TClip clip(FCairo, client);
      Children(FRoot, client, client, font);
    }
    cairo_restore(FCairo);
    FSubstitutes.clear();
    // Compares each font's name with the face really drawn. This comes after the controls because
    // their fonts are collected while they are painted, hidden ones included.
    for (const std::string& name : FFontNames)
      if (const std::string face = FaceOf(FCairo, name); !vcl::SameText(face, name))
        FSubstitutes.push_back(name + " (drawn with " + face + ")");
    // The shift below the menu bar has been undone by now, so its height is added to each mark
    // here.
    if (AMark)
      for (const TRect& r : FMarks) {
        cairo_set_source_rgb(FCairo, 1, 0, 0);
        cairo_set_line_width(FCairo, 1);
        cairo_rectangle(FCairo, r.Left + 0.5, r.Top + FMenuHeight + 0.5, std::max(0, r.Width() - 1),
                        std::max(0, r.Height() - 1));
        cairo_stroke(FCairo);
      }
  }

  void MenuBar(const TFontSpec& AFont) {
    Fill(FCairo, {0, 0, FClientWidth, FMenuHeight}, kWindow);
    int x = 0;
    for (const TFormObject& item : FMenu->FChildren) {
      // Invisible items and those without a caption or with only "-" take no room in the bar.
      if (!Bool(item, "Visible", true)) continue;
      const std::string caption = Text(item, "Caption");
      if (caption.empty() || caption == "-") continue;
      TTextLayout t(FCairo, caption, AFont, true);
      t.Draw(FCairo, x + 7, (FMenuHeight - t.Height()) / 2.0);
      // Seven pixels on either side of the caption: a text 30 wide moves the next item on by 44.
      x += t.Width() + 14;
    }
  }

  /// Lays out and paints the children of AParent, whose own rectangle is AOrigin (absolute)
  /// and whose children align within AAlignArea (absolute).
  void Children(const TFormObject& AParent, const TRect& AOrigin, const TRect& AAlignArea,
                const TFontSpec& AFont,
                const std::function<bool(const TFormObject&, TKind)>& ATake = {}) {
    struct TChild {
      const TFormObject* FObject;
      vcl::TClass FClass;
      TKind FKind;
    };
    // Two lists in step: index i is the same control in both. Alignment needs all siblings at
    // once, so everything is collected first and painted in a second pass, in stored order.
    std::vector<TChild> children;
    std::vector<vcl::TAlignBounds> bounds;
    for (const TFormObject& c : AParent.FChildren) {
      vcl::TClass cls = nullptr;
      const TKind kind = KindOf(c, cls);
      // The filter lets Pages leave out the sheets it has already painted.
      if (kind == TKind::Skip || (ATake && !ATake(c, kind))) continue;
      const int left = Int(c, "Left", 0), top = Int(c, "Top", 0);
      const int width = std::clamp(Int(c, "Width", 0), 0, kMaxCoord),
                height = std::clamp(Int(c, "Height", 0), 0, kMaxCoord);
      // Stored positions are relative to the parent; adding its origin makes them absolute. A
      // button at Left 10 in a panel at 50 starts at 60.
      const TRect r{AOrigin.Left + left, AOrigin.Top + top, AOrigin.Left + left + width,
                    AOrigin.Top + top + height};
      children.push_back({&c, cls, kind});
      // An invisible control gets alNone, so it keeps its stored place and takes no room from the
      // aligned siblings that are shown.
      bounds.push_back({Bool(c, "Visible", true) ? AlignOf(c, cls) : vcl::alNone, r});
    }
    // Moves the aligned controls to their final places within the area, in bounds itself; the
    // stored rectangles serve only as input.
    vcl::ArrangeAlignedBounds(AAlignArea, bounds);
    for (size_t i = 0; i < children.size(); ++i) {
      const TFormObject& c = *children[i].FObject;
      const bool shown = Bool(c, "Visible", true);
      const TFontSpec font = FontOf(c, AFont);
      FFontNames.insert(font.FName);
      Control(c, children[i].FKind, bounds[i].FBounds, font, shown);
    }
  }

  void Control(const TFormObject& AObject, TKind AKind, const TRect& AR, const TFontSpec& AFont,
               bool AShown) {
    // The clip guard stands in a block inside the hidden section, so its restore comes before the
    // group is popped. Cairo requires saves and groups to be closed in the order they nest.
    if (!AShown) Hide();
    {
      TClip clip(FCairo, AR);
      Look(AObject, AKind, AR, AFont);
    }
    if (!AShown) Unhide();
  }

  void Hide() {
    // Drawing goes into a temporary group and the text is still measured. Only the outermost
    // hidden level opens one; a hidden control on a hidden page merely raises the depth.
    if (FHidden++ == 0) cairo_push_group(FCairo);
  }
  void Unhide() {
    // Popping hands back the group as a pattern, and destroying it unpainted throws the drawing
    // away.
    if (--FHidden == 0) cairo_pattern_destroy(cairo_pop_group(FCairo));
  }

  /// A one-line text placed by AHAlign (-1 left, 0 centre, 1 right) in AR, vertically centred;
  /// checked against AR's width.
  void OneLine(const TFormObject& AObject, const std::string& AProperty, const std::string& AText,
               const TFontSpec& AFont, const TRect& AR, int AHAlign, const TRect& AMark,
               bool AAccel = true) {
    // Nothing to measure or draw, so an empty text cannot overflow, whatever the size of the
    // control.
    if (AText.empty()) return;
    TTextLayout t(FCairo, AText, AFont, AAccel);
    // Measured against AR, the room inside the margins, while AMark is the rectangle outlined on
    // overflow. Text and mark often differ by the margins of the control.
    Check(AObject, AProperty, t.Width(), AR.Width(), AMark);
    double x = AR.Left;
    // A text 60 wide in a room of 100 starts 20 from the left.
    if (AHAlign == 0) x = AR.Left + (AR.Width() - t.Width()) / 2.0;
    if (AHAlign > 0) x = AR.Right - t.Width();
    // A centred text that is too wide starts at the left edge, so that its beginning stays
    // readable and only the end is cut off.
    if (AHAlign == 0 && t.Width() > AR.Width()) x = AR.Left;
    // Clips to the whole control and not to the room inside its margins, so a slightly too long
    // text may still run into the margin.
    TClip clip(FCairo, AMark);
    t.Draw(FCairo, std::round(x), std::round(AR.Top + (AR.Height() - t.Height()) / 2.0));
  }

  // The default differs by kind: labels pass left, panels pass centre, and it applies when no
  // known Alignment is stored.
  int HAlign(const TFormObject& AObject, int ADefault) const {
    const std::string a = Ident(AObject, "Alignment");
    if (a == "taCenter") return 0;
    if (a == "taRightJustify") return 1;
    if (a == "taLeftJustify") return -1;
    return ADefault;
  }

  // Draws one control by its kind and then its children on top. Containers call Children with two
  // rectangles: their own, from which stored positions count, and the smaller one left for aligned
  // children. The caller has already clipped to AR.
  void Look(const TFormObject& AObject, TKind AKind, const TRect& AR, const TFontSpec& AFont) {
    const std::string caption = Text(AObject, "Caption");
    switch (AKind) {
      case TKind::Button:
        Fill(FCairo, AR, kButton);
        Frame(FCairo, AR, kGrey);
        // Four pixels on either side stay free: a button 75 wide has room for a caption of 67.
        OneLine(AObject, "Caption", caption, AFont, Inset(AR, 4, 0, 4, 0), 0, AR);
        break;
      case TKind::Label:
        // A wrapping label breaks its text at its own width, so only the one-line form goes
        // through the width check.
        if (Bool(AObject, "WordWrap", false)) {
          TTextLayout t(FCairo, caption, AFont, Bool(AObject, "ShowAccelChar", true), AR.Width());
          t.Draw(FCairo, AR.Left, AR.Top);
        } else if (!caption.empty()) {
          TTextLayout t(FCairo, caption, AFont, Bool(AObject, "ShowAccelChar", true));
          Check(AObject, "Caption", t.Width(), AR.Width(), AR);
          const int align = HAlign(AObject, -1);
          const double x = align < 0 || t.Width() > AR.Width() ? AR.Left
                           : align == 0 ? AR.Left + (AR.Width() - t.Width()) / 2.0
                                        : AR.Right - t.Width();
          t.Draw(FCairo, std::round(x), AR.Top);
        }
        break;
      case TKind::Edit:
      case TKind::Combo: {
        Fill(FCairo, AR, kWindow);
        Frame(FCairo, AR, kGrey);
        std::string text = Text(AObject, "Text");
        // The text of a drop-down list is not stored as Text but follows from the selected item.
        // An index outside the list, -1 included, leaves the box empty.
        if (AKind == TKind::Combo && text.empty()) {
          const std::vector<std::string> items = Strings(AObject, "Items");
          const int index = Int(AObject, "ItemIndex", -1);
          if (index >= 0 && static_cast<size_t>(index) < items.size())
            text = items[static_cast<size_t>(index)];
        }
        // A combo box gives up 18 pixels on the right for its drop-down button. The content of
        // edits and combos is clipped here without an overflow entry.
        TRect inner = Inset(AR, 3, 1, AKind == TKind::Combo ? 18 : 3, 1);
        if (!text.empty()) {
          TTextLayout t(FCairo, text, AFont, false);
          TClip clip(FCairo, inner);
          t.Draw(FCairo, inner.Left, std::round(inner.Top + (inner.Height() - t.Height()) / 2.0));
        }
        if (AKind == TKind::Combo) {
          const TRect b = Inset(AR, AR.Width() - 18, 1, 1, 1);
          Fill(FCairo, b, kButton);
          const double cx = b.Left + b.Width() / 2.0, cy = b.Top + b.Height() / 2.0;
          cairo_set_source_rgb(FCairo, 0.2, 0.2, 0.2);
          cairo_move_to(FCairo, cx - 4, cy - 2);
          cairo_line_to(FCairo, cx + 4, cy - 2);
          cairo_line_to(FCairo, cx, cy + 2);
          cairo_close_path(FCairo);
          cairo_fill(FCairo);
        }
        break;
      }
      case TKind::Memo:
      case TKind::ListBox: {
        Fill(FCairo, AR, kWindow);
        Frame(FCairo, AR, kGrey);
        const std::vector<std::string> lines =
            Strings(AObject, AKind == TKind::Memo ? "Lines" : "Items");
        TClip clip(FCairo, Inset(AR, 1, 1, 1, 1));
        int y = AR.Top + 2;
        for (const std::string& line : lines) {
          // Lines below the control would be clipped away, so they are not laid out at all; this
          // keeps long lists cheap.
          if (y > AR.Bottom) break;
          TTextLayout t(FCairo, line, AFont, false);
          t.Draw(FCairo, AR.Left + 3, y);
          y += std::max(t.Height(), 1);
        }
        break;
      }
      case TKind::Check:
      case TKind::Radio: {
        const int box = 13;
        const double top = std::round(AR.Top + (AR.Height() - box) / 2.0);
        // A check box may store its state either way. A greyed state is drawn like an unticked
        // one.
        const bool checked =
            Bool(AObject, "Checked", false) || Ident(AObject, "State") == "cbChecked";
        if (AKind == TKind::Check) {
          Fill(FCairo, {AR.Left, static_cast<int>(top), AR.Left + box, static_cast<int>(top) + box},
               kWindow);
          Frame(FCairo,
                {AR.Left, static_cast<int>(top), AR.Left + box, static_cast<int>(top) + box},
                kDark);
          if (checked) {
            cairo_set_source_rgb(FCairo, 0.1, 0.1, 0.1);
            cairo_set_line_width(FCairo, 2);
            cairo_move_to(FCairo, AR.Left + 3, top + 6.5);
            cairo_line_to(FCairo, AR.Left + 5.5, top + 9.5);
            cairo_line_to(FCairo, AR.Left + 10, top + 3.5);
            cairo_stroke(FCairo);
          }
        } else {
          RadioMark(AR.Left, top, checked);
        }
        // The caption starts 17 pixels in: 13 for the mark and 4 as a gap. A box 97 wide has room
        // for 80.
        OneLine(AObject, "Caption", caption, AFont, Inset(AR, 17, 0, 0, 0), -1, AR);
        break;
      }
      case TKind::GroupBox:
      case TKind::RadioGroup: {
        TTextLayout t(FCairo, caption, AFont, true);
        // The frame's upper line runs through the middle of the caption. Without a caption it
        // starts at the top edge.
        const int mid = caption.empty() ? 0 : t.Height() / 2;
        Frame(FCairo, Inset(AR, 0, mid, 0, 0), kShadow);
        if (!caption.empty()) {
          const TRect room = Inset(AR, 8, 0, 8, 0);
          // The caption has 2 pixels of space on each side, counted as needed width. A box 100
          // wide has a room of 84, so captions up to 80 fit.
          Check(AObject, "Caption", t.Width() + 4, room.Width(), AR);
          TClip clip(FCairo, room);
          // Wipes out the frame line behind the caption; it must come after the frame and before
          // the text.
          Fill(FCairo, {room.Left, AR.Top, room.Left + t.Width() + 4, AR.Top + t.Height()}, kFace);
          t.Draw(FCairo, room.Left + 2, AR.Top);
        }
        // Aligned children start below the caption line. An empty layout still has the height of a
        // line, so the area is the same with no caption.
        const TRect area = Inset(AR, 2, std::max(t.Height(), 2), 2, 2);
        if (AKind == TKind::RadioGroup) RadioItems(AObject, area, AFont);
        Children(AObject, AR, area, AFont);
        break;
      }
      case TKind::Panel: {
        // A missing BevelOuter means the raised default; only bvNone draws no edge.
        if (Ident(AObject, "BevelOuter") != "bvNone")
          Bevel(FCairo, AR, Ident(AObject, "BevelOuter") != "bvLowered");
        if (Bool(AObject, "ShowCaption", true))
          OneLine(AObject, "Caption", caption, AFont, Inset(AR, 2, 0, 2, 0), HAlign(AObject, 0),
                  AR);
        // Stored positions count from the panel's own corner, while aligned children keep one
        // pixel clear for the edge.
        Children(AObject, AR, Inset(AR, 1, 1, 1, 1), AFont);
        break;
      }
      case TKind::PageControl:
        Pages(AObject, AR, AFont);
        break;
      case TKind::TabControl: {
        std::vector<std::string> tabs = Strings(AObject, "Tabs");
        std::vector<std::string> names;
        // Names such as Tabs[0] tell the user which string of the list overflowed, since a tab
        // control has no object for each tab.
        for (size_t i = 0; i < tabs.size(); ++i) names.push_back("Tabs[" + std::to_string(i) + "]");
        const TRect body = TabStrip(AObject, AR, AFont, tabs, names, {},
                                    Int(AObject, "TabIndex", tabs.empty() ? -1 : 0));
        Children(AObject, AR, Inset(body, 2, 2, 2, 2), AFont);
        break;
      }
      case TKind::TabSheet:
        Children(AObject, AR, AR, AFont);
        break;
      case TKind::ListView:
        ListView(AObject, AR, AFont);
        break;
      case TKind::TreeView:
        TreeView(AObject, AR, AFont);
        break;
      case TKind::StatusBar:
        StatusBar(AObject, AR, AFont);
        break;
      case TKind::ToolBar: {
        Line(FCairo, AR.Left, AR.Bottom - 0.5, AR.Right, AR.Bottom - 0.5, kShadow);
        // The flag reaches the buttons through the member, as Children has no parameter for it.
        // The outer value is put back afterwards, so a tool bar inside another does not change the
        // rest of the outer one.
        const bool outer = FShowCaptions;
        FShowCaptions = Bool(AObject, "ShowCaptions", false);
        Children(AObject, AR, AR, AFont);
        FShowCaptions = outer;
        break;
      }
      case TKind::ToolButton:
        ToolButton(AObject, AR, AFont);
        break;
      case TKind::Header:
        Header(AObject, AR, AFont, "Sections", "Text", 0);
        break;
      case TKind::Bevel:
        Frame(FCairo, AR, kShadow);
        break;
      case TKind::Splitter:
        Fill(FCairo, AR, {0.9, 0.9, 0.9});
        break;
      case TKind::Box:
      case TKind::Skip: {
        Fill(FCairo, AR, {0.97, 0.97, 0.97});
        Frame(FCairo, AR, kGrey);
        // The label uses a fixed small font and no overflow check, because it is an aid of the
        // picture and not a text of the form. Children are still drawn, so texts inside an unknown
        // container are checked.
        TFontSpec small;
        small.FName = "DejaVu Sans";
        small.FPixels = 9;
        TTextLayout t(FCairo, AObject.FName + ": " + AObject.FClassName, small, false);
        t.Draw(FCairo, AR.Left + 3, AR.Top + 2, kGrey);
        Children(AObject, AR, AR, AFont);
        break;
      }
    }
  }

  void RadioMark(double AX, double ATop, bool AChecked) {
    cairo_set_source_rgb(FCairo, 1, 1, 1);
    cairo_arc(FCairo, AX + 6.5, ATop + 6.5, 6, 0, 2 * std::numbers::pi);
    // Keeps the circle's path, so the outline below follows the same shape.
    cairo_fill_preserve(FCairo);
    cairo_set_source_rgb(FCairo, kDark.R, kDark.G, kDark.B);
    cairo_set_line_width(FCairo, 1);
    cairo_stroke(FCairo);
    if (AChecked) {
      cairo_arc(FCairo, AX + 6.5, ATop + 6.5, 3, 0, 2 * std::numbers::pi);
      cairo_set_source_rgb(FCairo, 0.1, 0.1, 0.1);
      cairo_fill(FCairo);
    }
  }

  void RadioItems(const TFormObject& AObject, const TRect& AArea, const TFontSpec& AFont) {
    const std::vector<std::string> items = Strings(AObject, "Items");
    // An empty list would give 0 rows and a division by zero below.
    if (items.empty()) return;
    const int columns = std::clamp(Int(AObject, "Columns", 1), 1, 16);
    // Rounds up: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows.
    const int rows = static_cast<int>((items.size() + static_cast<size_t>(columns) - 1) /
                                      static_cast<size_t>(columns));
    const int colWidth = AArea.Width() / columns, rowHeight = std::max(1, AArea.Height() / rows);
    const int index = Int(AObject, "ItemIndex", -1);
    for (size_t i = 0; i < items.size(); ++i) {
      // Items run down a column before the next one starts. With 3 rows, item 3 is at column 1,
      // row 0, and item 4 at column 1, row 1.
      const int col = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
      const TRect cell{AArea.Left + col * colWidth + 4, AArea.Top + row * rowHeight,
                       AArea.Left + (col + 1) * colWidth, AArea.Top + (row + 1) * rowHeight};
      RadioMark(cell.Left, std::round(cell.Top + (cell.Height() - 13) / 2.0),
                static_cast<int>(i) == index);
      OneLine(AObject, "Items[" + std::to_string(i) + "]", items[i], AFont,
              Inset(cell, 17, 0, 0, 0), -1, cell);
    }
  }

  /// Draws a row of tabs along AR's top with the tab at AActive raised; returns the body below.
  /// ATabWidth > 0 gives every tab that width. ASources name the objects of the tabs (null:
  /// AObject).
  TRect TabStrip(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont,
                 const std::vector<std::string>& ATexts,
                 const std::vector<std::string>& AProperties,
                 const std::vector<const TFormObject*>& ASources, int AActive) {
    const int fixed = Int(AObject, "TabWidth", 0);
    const bool multiLine = Bool(AObject, "MultiLine", false);
    // Derived from the font, not from the form: 11 pixels give 13.75, rounded up to 14, plus 8, so
    // 22.
    const int tabHeight = static_cast<int>(std::ceil(AFont.FPixels * 1.25)) + 8;
    // Without tabs there is no strip and the body fills the whole control.
    const TRect body = Inset(AR, 0, ATexts.empty() ? 0 : tabHeight, 0, 0);
    Fill(FCairo, body, kFace);
    Frame(FCairo, body, kShadow);
    int x = AR.Left + 2;
    for (size_t i = 0; i < ATexts.size(); ++i) {
      TTextLayout t(FCairo, ATexts[i], AFont, true);
      const int width = fixed > 0 ? fixed : t.Width() + 12;
      const bool active = static_cast<int>(i) == AActive;
      // The active tab starts 2 pixels higher and reaches 1 pixel into the body, where it covers
      // the body's frame line and so appears joined to the page.
      TRect tab{x, AR.Top + (active ? 0 : 2), x + width, AR.Top + tabHeight + (active ? 1 : 0)};
      Fill(FCairo, tab, active ? kWindow : kButton);
      Frame(FCairo, Inset(tab, 0, 0, 0, active ? 1 : 0), kShadow);
      if (active)
        Line(FCairo, tab.Left + 1, tab.Bottom - 0.5, tab.Right - 1, tab.Bottom - 0.5, kWindow);
      // An overflowing page caption is reported under the sheet that stores it, not under the page
      // control. Missing or null sources fall back to AObject.
      const TFormObject& owner = i < ASources.size() && ASources[i] ? *ASources[i] : AObject;
      const TRect visibleTab{tab.Left, tab.Top, std::min(tab.Right, AR.Right), tab.Bottom};
      if (fixed > 0) {
        // With a fixed width each caption must fit its own tab, less 4 pixels on either side:
        // TabWidth 80 leaves 72.
        Check(owner, AProperties[i], t.Width(), fixed - 8, visibleTab);
      } else if (!multiLine) {
        // Tabs as wide as their captions cannot cut them, but the row can run out of the control.
        // In a strip from 0 to 200 a tab 60 wide at x 150 has 48 left and is reported. With
        // MultiLine this test is left out.
        Check(owner, AProperties[i], width, AR.Right - 2 - x, visibleTab);
      }
      TClip clip(FCairo, Inset(tab, 4, 0, 4, 0));
      t.Draw(FCairo, std::round(tab.Left + (width - t.Width()) / 2.0),
             std::round(tab.Top + (tabHeight - t.Height()) / 2.0));
      x += width;
    }
    return body;
  }

  void Pages(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont) {
    // All pages in stored order, including those without a visible tab, whose texts are checked as
    // well.
    std::vector<const TFormObject*> sheets;
    std::set<const TFormObject*> isSheet;
    for (const TFormObject& c : AObject.FChildren) {
      vcl::TClass cls = nullptr;
      // A page of a class the kit does not know stores no bounds: the page control places it.
      if (KindOf(c, cls) == TKind::TabSheet || (!cls && !Prop(c, "Width") && !Prop(c, "Height"))) {
        sheets.push_back(&c);
        isSheet.insert(&c);
      }
    }
    const std::string activeName = Ident(AObject, "ActivePage");
    const TFormObject* active = nullptr;
    std::vector<std::string> texts, props;
    std::vector<const TFormObject*> shown;
    int activeIndex = -1;
    for (const TFormObject* s : sheets) {
      if (!Bool(*s, "TabVisible", true)) continue;
      // Without a stored ActivePage the first page with a visible tab is active. The index counts
      // only the tabs shown, because TabStrip receives that shorter list.
      if (vcl::SameText(s->FName, activeName) || (!active && activeName.empty()))
        active = s, activeIndex = static_cast<int>(shown.size());
      texts.push_back(Text(*s, "Caption"));
      props.push_back("Caption");
      shown.push_back(s);
    }
    const TRect body = TabStrip(AObject, AR, AFont, texts, props, shown, activeIndex);
    const TRect page = Inset(body, 4, 4, 4, 4);
    // Every page is laid out in the same rectangle, but only the active one reaches the picture.
    // The others are painted hidden so that their overflows are found too. If the named page has
    // no visible tab, all of them are hidden.
    for (const TFormObject* s : sheets) {
      const bool visible = s == active;
      if (!visible) Hide();
      {
        TClip clip(FCairo, page);
        Children(*s, page, page, FontOf(*s, AFont));
      }
      if (!visible) Unhide();
    }
    // Controls of the page control itself (not pages) lie over the pages.
    Children(AObject, AR, body, AFont,
             [&](const TFormObject& c, TKind) { return !isSheet.contains(&c); });
  }

  /// Column headers from a collection; returns the header's height.
  int Header(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont,
             const char* ACollection, const char* ATextProp, int ADefaultWidth) {
    const std::vector<TFormItem>* items = Items(AObject, ACollection);
    // The same font rule as for rows and tabs: 11 pixels give 14 + 7 = 21. ListView puts its first
    // row below the height returned here.
    const int height = static_cast<int>(std::ceil(AFont.FPixels * 1.25)) + 7;
    const TRect bar{AR.Left, AR.Top, AR.Right, AR.Top + height};
    Fill(FCairo, bar, kWindow);
    Line(FCairo, bar.Left, bar.Bottom - 0.5, bar.Right, bar.Bottom - 0.5, kShadow);
    if (!items) return height;
    int x = AR.Left;
    for (size_t i = 0; i < items->size(); ++i) {
      const TFormItem& item = (*items)[i];
      const int width = std::clamp(
          IntOf(ItemProp(item, "Width"), ADefaultWidth ? ADefaultWidth : 50), 0, kMaxCoord);
      const TRect cell{x, bar.Top, x + width, bar.Bottom};
      Line(FCairo, cell.Right - 0.5, cell.Top + 2, cell.Right - 0.5, cell.Bottom - 2, kShadow);
      // Gives names such as Columns[2].Caption for the report.
      const std::string prop =
          std::string(ACollection) + "[" + std::to_string(i) + "]." + ATextProp;
      // Six pixels on either side are kept free, so a column 50 wide has room for 38. The last
      // argument keeps & as an ordinary character.
      OneLine(AObject, prop, TextOf(ItemProp(item, ATextProp)), AFont, Inset(cell, 6, 0, 6, 0),
              HAlign(AObject, -1), cell, false);
      x += width;
    }
    return height;
  }

  // Uses the same default of 50 and the same limits as Header, so that cells line up with the
  // headers above them.
  std::vector<int> ColumnWidths(const TFormObject& AObject) {
    std::vector<int> out;
    if (const std::vector<TFormItem>* items = Items(AObject, "Columns"))
      for (const TFormItem& item : *items)
        out.push_back(std::clamp(IntOf(ItemProp(item, "Width"), 50), 0, kMaxCoord));
    return out;
  }

  void ListView(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont) {
    Fill(FCairo, AR, kWindow);
    const TRect inner = Inset(AR, 1, 1, 1, 1);
    const bool report = Ident(AObject, "ViewStyle") == "vsReport";
    int y = inner.Top + 2;
    {
      TClip clip(FCairo, inner);
      const std::vector<int> widths = ColumnWidths(AObject);
      if (report && Bool(AObject, "ShowColumnHeaders", true))
        y = inner.Top + Header(AObject, inner, AFont, "Columns", "Caption", 50);
      const TFormProp* p = AObject.FindProp("Items.ItemList");
      if (p && p->FValue.FType == vcl::vaBinary) {
        // The binary item data is decoded by the platform's own list view, created only for that
        // and never shown, so the storage format is not repeated here.
        vcl::TListView view(nullptr);
        vcl::TMemoryStream data;
        data.WriteString(p->FValue.Binary());
        // Writing leaves the stream at its end; without going back ReadData would find nothing.
        data.SetPosition(0);
        view.Items()->ReadData(&data);
        const int rowHeight = static_cast<int>(std::ceil(AFont.FPixels * 1.25)) + 4;
        for (int i = 0, n = view.Items()->Count(); i < n && y < inner.Bottom; ++i) {
          vcl::TListItem* item = view.Items()->Item(i);
          // The caption is the first column and the subitems follow, so cell c belongs to column
          // c.
          std::vector<std::string> cells{AnsiToUtf8(item->Caption())};
          for (int j = 0, m = item->SubItems()->Count(); j < m; ++j)
            cells.push_back(AnsiToUtf8(item->SubItems()->Get(j)));
          int x = inner.Left;
          for (size_t c = 0; c < cells.size(); ++c) {
            // Subitems beyond the last column have no width and are not shown in a report.
            if (report && c >= widths.size()) break;
            const int width = report ? widths[c] : inner.Width();
            TTextLayout t(FCairo, cells[c], AFont, false);
            TClip cell(FCairo, {x, y, x + width - 2, y + rowHeight});
            t.Draw(FCairo, x + 6, y + (rowHeight - t.Height()) / 2.0);
            x += width;
            // The other view styles are drawn as a plain list of captions over the full width.
            if (!report) break;
          }
          y += rowHeight;
        }
      }
    }
    // Drawn last, so the border lies over the header and the rows.
    Frame(FCairo, AR, kGrey);
  }

  void TreeView(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont) {
    Fill(FCairo, AR, kWindow);
    const TFormProp* p = AObject.FindProp("Items.NodeList");
    if (p && p->FValue.FType == vcl::vaBinary) {
      TClip clip(FCairo, Inset(AR, 1, 1, 1, 1));
      // As in ListView, a control of the platform reads the stored nodes; the stream has to be
      // rewound first.
      vcl::TTreeView view(nullptr);
      vcl::TMemoryStream data;
      data.WriteString(p->FValue.Binary());
      data.SetPosition(0);
      view.Items()->ReadData(&data);
      const int rowHeight = static_cast<int>(std::ceil(AFont.FPixels * 1.25)) + 4;
      const int indent = std::clamp(Int(AObject, "Indent", 19), 0, 200);
      const bool root = Bool(AObject, "ShowRoot", true);
      int y = AR.Top + 2;
      for (int i = 0, n = view.Items()->Count(); i < n && y < AR.Bottom; ++i) {
        vcl::TTreeNode* node = view.Items()->GetNodeFromIndex(i);
        // With root marks shown, top-level nodes move in by one step to make room for them: at
        // indent 19 their text starts at 4 + 19 = 23 pixels, without root marks at 4.
        const int level = node->Level() + (root ? 1 : 0);
        const int x = AR.Left + 4 + indent * level;
        // Every stored node is drawn with its children below it, so the box in front of a parent
        // carries a minus sign, as for an open branch.
        if (node->Count() > 0) {
          const double bx = x - indent + 5, by = y + rowHeight / 2.0 - 4;
          cairo_set_source_rgb(FCairo, kGrey.R, kGrey.G, kGrey.B);
          cairo_rectangle(FCairo, bx + 0.5, by + 0.5, 8, 8);
          cairo_stroke(FCairo);
          Line(FCairo, bx + 2.5, by + 4.5, bx + 6.5, by + 4.5, kText);
        }
        TTextLayout t(FCairo, AnsiToUtf8(node->Text()), AFont, false);
        t.Draw(FCairo, x, y + (rowHeight - t.Height()) / 2.0);
        y += rowHeight;
      }
    }
    Frame(FCairo, AR, kGrey);
  }

  void StatusBar(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont) {
    Fill(FCairo, AR, kFace);
    Line(FCairo, AR.Left, AR.Top + 0.5, AR.Right, AR.Top + 0.5, kShadow);
    const std::vector<TFormItem>* panels = Items(AObject, "Panels");
    // SimplePanel replaces the panels by one text over the whole bar; a bar without panels is
    // treated the same way.
    if (Bool(AObject, "SimplePanel", false) || !panels || panels->empty()) {
      OneLine(AObject, "SimpleText", Text(AObject, "SimpleText"), AFont, Inset(AR, 4, 1, 4, 0), -1,
              AR, false);
      return;
    }
    int x = AR.Left;
    for (size_t i = 0; i < panels->size(); ++i) {
      const TFormItem& panel = (*panels)[i];
      const int width = std::clamp(IntOf(ItemProp(panel, "Width"), 50), 0, kMaxCoord);
      // The last panel stretches to the bar's right edge: in a bar 300 wide with two panels of 50
      // it runs from 50 to 300, so its text has more room than its stored width says.
      const TRect cell{x, AR.Top + 2,
                       i + 1 == panels->size() ? std::max(AR.Right, x + width) : x + width,
                       AR.Bottom};
      // The last panel gets no dividing line, since it ends at the edge of the bar.
      if (i + 1 < panels->size())
        Line(FCairo, cell.Right - 1.5, cell.Top + 1, cell.Right - 1.5, cell.Bottom - 2, kShadow);
      const std::string align = IdentOf(ItemProp(panel, "Alignment"));
      OneLine(AObject, "Panels[" + std::to_string(i) + "].Text", TextOf(ItemProp(panel, "Text")),
              AFont, Inset(cell, 4, 0, 5, 0),
              align == "taCenter"         ? 0
              : align == "taRightJustify" ? 1
                                          : -1,
              cell, false);
      x += width;
    }
  }

  void ToolButton(const TFormObject& AObject, const TRect& AR, const TFontSpec& AFont) {
    const std::string style = Ident(AObject, "Style");
    // Separators have no caption to check. A divider gets a line through its middle, a plain
    // separator stays blank.
    if (style == "tbsSeparator" || style == "tbsDivider") {
      if (style == "tbsDivider")
        Line(FCairo, AR.Left + AR.Width() / 2.0, AR.Top + 2, AR.Left + AR.Width() / 2.0,
             AR.Bottom - 2, kShadow);
      return;
    }
    Frame(FCairo, AR, {0.8, 0.8, 0.8});
    // Captions hidden by the tool bar are neither drawn nor checked.
    if (FShowCaptions)
      OneLine(AObject, "Caption", Text(AObject, "Caption"), AFont, Inset(AR, 3, 0, 3, 0), 0, AR);
  }
};

TFormPicture::TFormPicture(const TFormObject& ARoot) : FImpl(std::make_unique<TImpl>(ARoot)) {}
// Defined here because destroying the unique_ptr needs the complete TImpl, which the header only
// declares.
TFormPicture::~TFormPicture() = default;

const std::vector<std::string>& TFormPicture::Substitutes() const { return FImpl->FSubstitutes; }

int TFormPicture::Width() const { return FImpl->FClientWidth; }
// Includes the menu bar, so RunPreview can size the surface from it directly.
int TFormPicture::Height() const { return FImpl->FMenuHeight + FImpl->FClientHeight; }

// Draws on a borrowed context whose state is given back as it was. The lists are cleared first, so
// painting twice does not report a text twice.
std::vector<TOverflow> TFormPicture::Paint(cairo_t* ACairo, bool AMark) {
  FImpl->FCairo = ACairo;
  FImpl->FOverflows.clear();
  FImpl->FMarks.clear();
  cairo_save(ACairo);
  // Errors of the platform classes, such as damaged item data, become TToolError; RunPreview then
  // adds the form's name.
  try {
    FImpl->Paint(AMark);
  } catch (const vcl::Exception& e) {
    while (FImpl->FHidden > 0) FImpl->Unhide();
    cairo_restore(ACairo);
    throw TToolError(e.what());
  }
  cairo_restore(ACairo);
  return FImpl->FOverflows;
}

}  // namespace lumo::tool
