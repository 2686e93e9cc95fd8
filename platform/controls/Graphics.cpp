// TFont, MulDiv and the identifier tables of colours and character sets.
#include "platform/controls/Graphics.h"

#include <cstdlib>
#include <utility>

namespace vcl {

// Maps colour and character-set numbers to identifiers and back by linear search of two constant
// tables, and implements a font as a set of attributes with change notification. The font's
// setters compare, store and then call Changed, which passes the event on to OnChange. Of height
// and size only the height is kept: Size is computed from it through MulDiv, and setting a size
// ends in SetHeight. PublishProperties joins the two halves by giving the Charset and Color
// properties the lookup functions.
VCL_DEFINE_CLASS(TFont)

namespace {

struct TIdentMapEntry {
  int64_t FValue;
  const char* FName;
};

// FValue is 64 bits wide while TColor is a signed 32-bit type, so the system colours are held as
// negative numbers: clWindow, 0xFF000005, is stored as -16777211. A lookup with the unsigned value
// 4278190085 finds nothing, so callers must pass a sign-extended TColor.
constexpr TIdentMapEntry kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {0x008080, "clOlive"},
    {clNavy, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {0x00FFFF, "clYellow"},
    {clBlue, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {clWhite, "clWhite"},
    {static_cast<TColor>(0xFF000000u), "clScrollBar"},
    {static_cast<TColor>(0xFF000001u), "clBackground"},
    {static_cast<TColor>(0xFF000002u), "clActiveCaption"},
    {static_cast<TColor>(0xFF000003u), "clInactiveCaption"},
    {static_cast<TColor>(0xFF000004u), "clMenu"},
    {clWindow, "clWindow"},
    {static_cast<TColor>(0xFF000006u), "clWindowFrame"},
    {static_cast<TColor>(0xFF000007u), "clMenuText"},
    {clWindowText, "clWindowText"},
    {static_cast<TColor>(0xFF000009u), "clCaptionText"},
    {static_cast<TColor>(0xFF00000Au), "clActiveBorder"},
    {static_cast<TColor>(0xFF00000Bu), "clInactiveBorder"},
    {static_cast<TColor>(0xFF00000Cu), "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {static_cast<TColor>(0xFF000010u), "clBtnShadow"},
    {static_cast<TColor>(0xFF000011u), "clGrayText"},
    {clBtnText, "clBtnText"},
    {static_cast<TColor>(0xFF000013u), "clInactiveCaptionText"},
    {static_cast<TColor>(0xFF000014u), "clBtnHighlight"},
    {static_cast<TColor>(0xFF000015u), "cl3DDkShadow"},
    {static_cast<TColor>(0xFF000016u), "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {static_cast<TColor>(0xFF00001Au), "clHotLight"},
    {static_cast<TColor>(0xFF00001Bu), "clGradientActiveCaption"},
    {static_cast<TColor>(0xFF00001Cu), "clGradientInactiveCaption"},
    {static_cast<TColor>(0xFF00001Du), "clMenuHighlight"},
    {static_cast<TColor>(0xFF00001Eu), "clMenuBar"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

// Each number and each name occurs once here, so a charset turned into its identifier comes back
// as the same number.
constexpr TIdentMapEntry kCharsets[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
    {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},
    {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"},
    {163, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"},
    {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
};

// The array is taken by reference so that N is deduced and the loop knows its length. AIdent is
// left untouched when no entry matches.
template <size_t N>
bool ToIdent(const TIdentMapEntry (&AMap)[N], int64_t AValue, String& AIdent) {
  for (const auto& e : AMap)
    if (e.FValue == AValue) {
      AIdent = e.FName;
      return true;
    }
  return false;
}

// AValue keeps its old contents when no name matches, so callers must test the result before using
// it.
template <size_t N>
bool FromIdent(const TIdentMapEntry (&AMap)[N], std::string_view AIdent, int64_t& AValue) {
  for (const auto& e : AMap)
    if (SameText(e.FName, AIdent)) {
      AValue = e.FValue;
      return true;
    }
  return false;
}

}  // namespace

bool ColorToIdent(int64_t AColor, String& AIdent) { return ToIdent(kColors, AColor, AIdent); }
bool IdentToColor(std::string_view AIdent, int64_t& AColor) {
  return FromIdent(kColors, AIdent, AColor);
}
bool CharsetToIdent(int64_t ACharset, String& AIdent) {
  return ToIdent(kCharsets, ACharset, AIdent);
}
bool IdentToCharset(std::string_view AIdent, int64_t& ACharset) {
  return FromIdent(kCharsets, AIdent, ACharset);
}

// The product is formed in 64 bits because two ints can overflow 32 bits before the division
// brings the result back into range.
int MulDiv(int A, int B, int C) {
  if (C == 0) return -1;
  const int64_t num = static_cast<int64_t>(A) * B;
  const int64_t q = num / C;
  // Division truncates towards zero and the remainder takes the sign of num. The rounding step
  // takes its direction from the signs of num and C, not from q, which may be 0: for -1 * 1 / 2, q
  // is 0 and r is -1, twice 1 reaches 2, and the result is -1.
  const int64_t r = num % C;
  // Round half away from zero: compare twice the remainder with the divisor.
  if (std::llabs(r) * 2 >= std::llabs(static_cast<int64_t>(C)))
    return static_cast<int>(q + (((num < 0) != (C < 0)) ? -1 : 1));
  return static_cast<int>(q);
}

void TFont::Assign(TPersistent* ASource) {
  auto* src = As<TFont>(ASource);
  if (!src) {
    TPersistent::Assign(ASource);
    return;
  }
  if (src == this) return;
  // The fields are written directly rather than through the setters, so a listener gets one
  // notification, after the last field, and does not see a half-copied font. OnChange itself is
  // not copied.
  FName = src->FName;
  FHeight = src->FHeight;
  FColor = src->FColor;
  FStyle = src->FStyle;
  FCharset = src->FCharset;
  FPitch = src->FPitch;
  Changed();
}

bool TFont::SameAs(const TFont& AOther) const {
  return FName == AOther.FName && FHeight == AOther.FHeight && FColor == AOther.FColor &&
         FStyle == AOther.FStyle && FCharset == AOther.FCharset && FPitch == AOther.FPitch;
}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::SetName(const String& AValue) {
  // An empty name is ignored, so the font keeps the name it has.
  if (AValue.empty() || FName == AValue) return;
  FName = AValue;
  Changed();
}

void TFont::SetHeight(int AValue) {
  if (FHeight == AValue) return;
  FHeight = AValue;
  Changed();
}

// Height -11 gives -792 / 96 = -8.25, rounded to -8, hence Size 8. Height -10 gives -7.5, which
// also rounds to -8, so different heights can share one Size.
int TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch); }

// Notification is left to SetHeight and depends on the height: setting Size 8 on a font of Height
// -10 changes it to -11 and calls OnChange, although Size read 8 before.
void TFont::SetSize(int AValue) { SetHeight(-MulDiv(AValue, PixelsPerInch, 72)); }

void TFont::SetColor(TColor AValue) {
  if (FColor == AValue) return;
  FColor = AValue;
  Changed();
}

void TFont::SetStyle(TFontStyles AValue) {
  if (FStyle == AValue) return;
  FStyle = AValue;
  Changed();
}

void TFont::SetCharset(TFontCharset AValue) {
  if (FCharset == AValue) return;
  FCharset = AValue;
  Changed();
}

void TFont::SetPitch(TFontPitch AValue) {
  if (FPitch == AValue) return;
  FPitch = AValue;
  Changed();
}

void TFont::PublishProperties(TPropList& AList) {
  AList.Int("Charset", &TFont::Charset, &TFont::SetCharset).Idents(IdentToCharset, CharsetToIdent);
  AList.Int("Color", &TFont::Color, &TFont::SetColor).Idents(IdentToColor, ColorToIdent);
  AList.Int("Height", &TFont::Height, &TFont::SetHeight);
  AList.Str("Name", &TFont::Name, &TFont::SetName);
  AList.Enum("Pitch", EnumInfo_TFontPitch(), &TFont::Pitch, &TFont::SetPitch, fpDefault);
  // Size mirrors Height; storing both would let them disagree in a file.
  AList.Int("Size", &TFont::Size, &TFont::SetSize).FStored = [](TObject*) { return false; };
  AList.Set("Style", EnumInfo_TFontStyle(), &TFont::Style, &TFont::SetStyle);
}

}  // namespace vcl
