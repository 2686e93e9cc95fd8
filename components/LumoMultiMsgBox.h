// Translated message boxes: the six Multi... functions and the component TLumoMsgBox that
// carries their dictionary name and code page.
#pragma once

#include "platform/classes/Component.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/rtl/SysUtils.h"

namespace lumo {

// Every function translates its texts with the dictionary registered under ADDName (an exact
// lookup of the text, ACodePage and ASeqNo; the text itself when there is no such dictionary
// or entry), formats them in the ...2 variants, shows the dialog with every other argument
// passed through and returns its result. A dictionary that fails to build raises before any
// dialog is shown.
//
// Formatting: an empty argument list leaves the text as it is (a "%" stays a "%"). When a
// translation does not fit the arguments (a translator wrote %d for %s), the caller's
// untranslated text is formatted instead, so the message is still shown; when that fails too,
// the EConvertError of Format propagates and nothing is shown.

/// Shows the translation of AMsg.
void MultiShowMessage(const vcl::String& AMsg, const vcl::String& ACodePage,
                      const vcl::String& ASeqNo, const vcl::String& ADDName);
/// Shows the translation of AMsg formatted with AArgs.
void MultiShowMessage2(const vcl::String& AMsg, const vcl::String& ACodePage,
                       const vcl::TVarRecs& AArgs, const vcl::String& ASeqNo,
                       const vcl::String& ADDName);
/// The window system's message box with AText and ACaption translated (a null pointer is the
/// empty string, which is looked up and shown: a null caption gives an empty title). The
/// texts are passed as zero-terminated strings, so a translation is cut at its first NUL byte.
int MultiMessageBox(vcl::HWND AWnd, const char* AText, const char* ACaption, unsigned AFlags,
                    const vcl::String& ACodePage, const vcl::String& ASeqNo,
                    const vcl::String& ADDName);
/// As MultiMessageBox; text and caption are each formatted with their own argument list.
int MultiMessageBox2(vcl::HWND AWnd, const char* AText, const char* ACaption, unsigned AFlags,
                     const vcl::String& ACodePage, const vcl::TVarRecs& ATextArgs,
                     const vcl::TVarRecs& ACaptionArgs, const vcl::String& ASeqNo,
                     const vcl::String& ADDName);
/// MessageDlg with AMsg translated (the dialog's title and buttons are the platform's);
/// returns the modal result.
int MultiMessageDlg(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType,
                    vcl::TMsgDlgButtons AButtons, int AHelpCtx, const vcl::String& ACodePage,
                    const vcl::String& ASeqNo, const vcl::String& ADDName);
/// As MultiMessageDlg, the translation formatted with AArgs.
int MultiMessageDlg2(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType,
                     vcl::TMsgDlgButtons AButtons, int AHelpCtx, const vcl::String& ACodePage,
                     const vcl::TVarRecs& AArgs, const vcl::String& ASeqNo,
                     const vcl::String& ADDName);

/// A component that holds the dictionary name and code page of a form's messages, so that a
/// call passes only the sequence qualifier. DDName is resolved at each call.
class TLumoMsgBox : public vcl::TComponent {
  VCL_CLASS(TLumoMsgBox, vcl::TComponent)

 public:
  using vcl::TComponent::TComponent;

  const vcl::String& CodePage() const { return FCodePage; }
  void SetCodePage(const vcl::String& AValue) { FCodePage = AValue; }
  const vcl::String& DDName() const { return FDDName; }
  void SetDDName(const vcl::String& AValue) { FDDName = AValue; }

  void ShowMessage(const vcl::String& AMsg, const vcl::String& ASeqNo);
  void ShowMessage2(const vcl::String& AMsg, const vcl::TVarRecs& AArgs, const vcl::String& ASeqNo);
  int MessageBox(vcl::HWND AWnd, const char* AText, const char* ACaption, unsigned AFlags,
                 const vcl::String& ASeqNo);
  int MessageBox2(vcl::HWND AWnd, const char* AText, const char* ACaption, unsigned AFlags,
                  const vcl::TVarRecs& ATextArgs, const vcl::TVarRecs& ACaptionArgs,
                  const vcl::String& ASeqNo);
  int MessageDlg(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType, vcl::TMsgDlgButtons AButtons,
                 int AHelpCtx, const vcl::String& ASeqNo);
  int MessageDlg2(const vcl::String& AMsg, vcl::TMsgDlgType ADlgType, vcl::TMsgDlgButtons AButtons,
                  int AHelpCtx, const vcl::TVarRecs& AArgs, const vcl::String& ASeqNo);
  /// The translation of ADDKey with this component's dictionary and code page.
  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ASeqNo) const;

  static void PublishProperties(vcl::TPropList& AList);

 private:
  vcl::String FCodePage;
  vcl::String FDDName;
};

/// Registration of TLumoMsgBox for form files; only the first Initialize and the matching last
/// Finalize act.
namespace LumoMultiMsgBox {
void Initialize();
void Finalize();
}  // namespace LumoMultiMsgBox

}  // namespace lumo
