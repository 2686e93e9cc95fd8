// Translated message boxes: translate, then format, then show.
#include "components/LumoMultiMsgBox.h"

#include "dictionary/LumoMultiDD.h"
#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"

namespace lumo {

// Shows message boxes whose texts are first looked up in a dictionary and then, where arguments
// are given, formatted. The free functions do the work through two helpers, one for the lookup and
// one for formatting with a fallback to the untranslated text. The component's methods add only
// their stored code page and dictionary name and forward to those functions. Lookup and formatting
// are finished before a dialog is called, so an exception from either leaves nothing on screen.
VCL_DEFINE_COMPONENT(TLumoMsgBox)

namespace {

// Without a dictionary registry the text comes back unchanged, so message boxes work before it
// exists and after it is gone. GetDisplayValue takes the dictionary name first, unlike the
// functions here, and since all four are strings the compiler would not notice a swap.
vcl::String Translate(const vcl::String& AText, const vcl::String& ACodePage,
                      const vcl::String& ASeqNo, const vcl::String& ADDName) {
  return LumoDDStorage ? LumoDDStorage->GetDisplayValue(ADDName, AText, ACodePage, ASeqNo) : AText;
}

/// ATranslated formatted with AArgs; the caller's AOriginal when the translation does not fit.
vcl::String FormatMessage(const vcl::String& ATranslated, const vcl::String& AOriginal,
                          const vcl::TVarRecs& AArgs) {
  // Without arguments Format is not called at all, so a doubled "%%" also stays doubled; with
  // arguments it becomes a single "%".
  if (AArgs.empty()) return ATranslated;
  try {
    // Example: the original "File %s", the translation "Datei %d" and the argument "a.txt" raise
    // EConvertError here, and the last line then returns "File a.txt".
    return vcl::Format(ATranslated, AArgs);
  } catch (const vcl::EConvertError&) {
    // An untranslated text would fail again in the same way, so its error is passed on at once.
    if (ATranslated == AOriginal) throw;
  }
  // Stands outside the try block, so an error in the caller's own format string reaches the
  // caller.
  return vcl::Format(AOriginal, AArgs);
}

vcl::String TextOf(const char* AText) { return AText ? vcl::String(AText) : vcl::String(); }

}  // namespace

void MultiShowMessage(const vcl::String& AMsg, const vcl::String& ACodePage,
                      const vcl::String& ASeqNo, const vcl::String& ADDName) {
  vcl::ShowMessage(Translate(AMsg, ACodePage, ASeqNo, ADDName));
}

void MultiShowMessage2(const vcl::String& AMsg, const vcl::String& ACodePage,
                       const vcl::TVarRecs& AArgs, const vcl::String& ASeqNo,
                       const vcl::String& ADDName) {
  vcl::ShowMessage(FormatMessage(Translate(AMsg, ACodePage, ASeqNo, ADDName), AMsg, AArgs));
}

int MultiMessageBox(vcl::HWND AWnd, const char* AText, const char* ACaption, unsigned AFlags,
                    const vcl::String& ACodePage, const vcl::String& ASeqNo,
                    const vcl::String& ADDName) {
  // The two empty lists make FormatMessage return each translation as it is, so both variants
  // share one path.
  return MultiMessageBox2(AWnd, AText, ACaption, AFlags, ACodePage, {}, {}, ASeqNo, ADDName);
}

int MultiMessageBox2(vcl::HWND AWnd, const char* AText, const char* ACaption, unsigned AFlags,
                     const vcl::String& ACodePage, const vcl::TVarRecs& ATextArgs,
                     const vcl::TVarRecs& ACaptionArgs, const vcl::String& ASeqNo,
                     const vcl::String& ADDName) {
  // Both are kept as strings because each serves twice: as the lookup key and as the fallback for
  // formatting.
  const vcl::String text = TextOf(AText), caption = TextOf(ACaption);
  // The shown strings are named locals because the box receives pointers into them, which must
  // stay valid until it closes.
  const vcl::String shownText =
      FormatMessage(Translate(text, ACodePage, ASeqNo, ADDName), text, ATextArgs);
  // The caption is looked up with the same ASeqNo as the text, and a caption that cannot be
  // formatted keeps the whole box from opening.
  const vcl::String shownCaption =
      FormatMessage(Translate(caption, ACodePage, ASeqNo, ADDName), caption, ACaptionArgs);
  // Never a null pointer: an empty caption is an empty title, not the window system's default.
  return vcl::MessageBoxA(AWnd, shownText.c_str(), shownCaption.c_str(), AFlags);
}

int MultiMessageDlg(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType,
                    vcl::TMsgDlgButtons AButtons, int AHelpCtx, const vcl::String& ACodePage,
                    const vcl::String& ASeqNo, const vcl::String& ADDName) {
  return vcl::MessageDlg(Translate(AMsg, ACodePage, ASeqNo, ADDName), ADlgType, AButtons, AHelpCtx);
}

int MultiMessageDlg2(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType,
                     vcl::TMsgDlgButtons AButtons, int AHelpCtx, const vcl::String& ACodePage,
                     const vcl::TVarRecs& AArgs, const vcl::String& ASeqNo,
                     const vcl::String& ADDName) {
  return vcl::MessageDlg(FormatMessage(Translate(AMsg, ACodePage, ASeqNo, ADDName), AMsg, AArgs),
                         ADlgType, AButtons, AHelpCtx);
}

// ---- TLumoMsgBox ----

void TLumoMsgBox::ShowMessage(const vcl::String& AMsg, const vcl::String& ASeqNo) {
  MultiShowMessage(AMsg, FCodePage, ASeqNo, FDDName);
}

void TLumoMsgBox::ShowMessage2(const vcl::String& AMsg, const vcl::TVarRecs& AArgs,
                               const vcl::String& ASeqNo) {
  MultiShowMessage2(AMsg, FCodePage, AArgs, ASeqNo, FDDName);
}

int TLumoMsgBox::MessageBox(vcl::HWND AWnd, const char* AText, const char* ACaption,
                            unsigned AFlags, const vcl::String& ASeqNo) {
  return MultiMessageBox(AWnd, AText, ACaption, AFlags, FCodePage, ASeqNo, FDDName);
}

int TLumoMsgBox::MessageBox2(vcl::HWND AWnd, const char* AText, const char* ACaption,
                             unsigned AFlags, const vcl::TVarRecs& ATextArgs,
                             const vcl::TVarRecs& ACaptionArgs, const vcl::String& ASeqNo) {
  return MultiMessageBox2(AWnd, AText, ACaption, AFlags, FCodePage, ATextArgs, ACaptionArgs, ASeqNo,
                          FDDName);
}

int TLumoMsgBox::MessageDlg(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType,
                            vcl::TMsgDlgButtons AButtons, int AHelpCtx, const vcl::String& ASeqNo) {
  return MultiMessageDlg(AMsg, ADlgType, AButtons, AHelpCtx, FCodePage, ASeqNo, FDDName);
}

int TLumoMsgBox::MessageDlg2(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType,
                             vcl::TMsgDlgButtons AButtons, int AHelpCtx, const vcl::TVarRecs& AArgs,
                             const vcl::String& ASeqNo) {
  return MultiMessageDlg2(AMsg, ADlgType, AButtons, AHelpCtx, FCodePage, AArgs, ASeqNo, FDDName);
}

// Does the lookup without formatting: placeholders such as %s are still in the result for the
// caller to fill.
vcl::String TLumoMsgBox::GetDisplayValue(const vcl::String& ADDKey,
                                         const vcl::String& ASeqNo) const {
  return Translate(ADDKey, FCodePage, ASeqNo, FDDName);
}

void TLumoMsgBox::PublishProperties(vcl::TPropList& AList) {
  AList.Str("CodePage", &TLumoMsgBox::CodePage, &TLumoMsgBox::SetCodePage);
  AList.Str("DDName", &TLumoMsgBox::DDName, &TLumoMsgBox::SetDDName);
}

namespace LumoMultiMsgBox {

namespace {
// Shared by Initialize and Finalize; a call that returns early still counts and needs its partner.
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  vcl::RegisterClass(TLumoMsgBox::StaticClass());
}

void Finalize() {
  if (!GStart.Leave()) return;
  vcl::UnRegisterClass(TLumoMsgBox::StaticClass());
}

}  // namespace LumoMultiMsgBox

}  // namespace lumo
