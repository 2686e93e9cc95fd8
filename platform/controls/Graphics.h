// TFont and the colour and character-set constants of the platform's graphics unit.
#pragma once

#include <cstdint>

#include "platform/classes/Component.h"
#include "platform/classes/Persistent.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

/// Colour: 0x00BBGGRR for RGB values; 0xFF0000nn names system colour nn.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012u);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000Du);
constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000Eu);
constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018u);
constexpr TColor clInfoText = static_cast<TColor>(0xFF000017u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

/// Colour identifier ("clWindowText") for AColor; false when it has none.
bool ColorToIdent(int64_t AColor, String& AIdent);
/// Colour of an identifier (case-insensitive); false when unknown.
bool IdentToColor(std::string_view AIdent, int64_t& AColor);

/// Character set of a font (the platform's byte-sized charset numbers).
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;
constexpr TFontCharset HANGEUL_CHARSET = 129;
constexpr TFontCharset GB2312_CHARSET = 134;
constexpr TFontCharset CHINESEBIG5_CHARSET = 136;
constexpr TFontCharset OEM_CHARSET = 255;
constexpr TFontCharset GREEK_CHARSET = 161;
constexpr TFontCharset TURKISH_CHARSET = 162;
constexpr TFontCharset HEBREW_CHARSET = 177;
constexpr TFontCharset ARABIC_CHARSET = 178;
constexpr TFontCharset BALTIC_CHARSET = 186;
constexpr TFontCharset RUSSIAN_CHARSET = 204;
constexpr TFontCharset THAI_CHARSET = 222;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;

/// Charset identifier ("DEFAULT_CHARSET") for ACharset; false when it has none.
bool CharsetToIdent(int64_t ACharset, String& AIdent);
/// Charset of an identifier (case-insensitive); false when unknown.
bool IdentToCharset(std::string_view AIdent, int64_t& ACharset);

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using enum TFontStyle;
using TFontStyles = TSet<TFontStyle>;
VCL_ENUM_INFO(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")

enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;
VCL_ENUM_INFO(TFontPitch, "fpDefault", "fpVariable", "fpFixed")

/// A font description. Height is what is stored; Size is derived from it at 96 pixels per
/// inch: Size = -MulDiv(Height, 72, 96) and setting Size stores Height = -MulDiv(Size, 96, 72),
/// where MulDiv rounds halves away from zero (Size 8 <-> Height -11, Size 10 <-> Height -13).
/// A positive Height (cell height) gives a negative Size, as on the platform.
/// Defaults: Name "Tahoma", Height -11 (Size 8), Color clWindowText, Style [],
/// Charset DEFAULT_CHARSET, Pitch fpDefault. Every change calls OnChange once.
class TFont : public TPersistent {
  VCL_CLASS(TFont, TPersistent)

 public:
  static constexpr int PixelsPerInch = 96;

  TFont() = default;

  /// Copies another font (one OnChange); any other source raises the assignment error
  /// "Cannot assign a %s to a TFont".
  void Assign(TPersistent* ASource) override;
  /// True when every attribute equals AOther's.
  bool SameAs(const TFont& AOther) const;

  const String& Name() const { return FName; }
  void SetName(const String& AValue);
  int Height() const { return FHeight; }
  void SetHeight(int AValue);
  int Size() const;
  void SetSize(int AValue);
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles AValue);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset AValue);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch AValue);

  /// Called after every change of an attribute.
  TNotifyEvent OnChange;

  static void PublishProperties(TPropList& AList);

 protected:
  virtual void Changed();

 private:
  String FName = "Tahoma";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
};

/// The platform's MulDiv: A * B / C in 64 bits, rounded half away from zero; -1 when C is 0.
int MulDiv(int A, int B, int C);

}  // namespace vcl
