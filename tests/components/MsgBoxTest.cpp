// Translated message boxes: what each function shows and returns, with and without a
// dictionary entry, formatting, and the TLumoMsgBox component.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/LumoMultiMsgBox.h"
#include "dictionary/MemorySource.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/dialogs/ScriptedDialogs.h"

using namespace lumo;
using vcl::String;

namespace {

/// A dictionary "Msg" with German (1031) and French (1036) messages; "Box" qualifies a
/// sequence of its own.
struct TMessages {
  // Each row holds the source text, the code page, the qualifier and the translation, so the two
  // "Disk" texts differ in their qualifier as well as their wording. The "Cut" row needs the
  // explicit length 12 (7 + NUL + 4), because a plain literal would end at the NUL and leave
  // nothing to cut off.
  TMessages() : DD(nullptr, {test::DefaultFields(), {}}) {
    DD.FTable.FRows = {
        {"Save changes?", "1031", "", "Änderungen speichern?"},
        {"Save changes?", "1036", "", "Enregistrer les modifications ?"},
        {"%d files copied", "1031", "", "%d Dateien kopiert"},
        {"%s of %s", "1031", "", "%s von %s"},
        {"Progress %d%%", "1031", "", "Fortschritt %d%%"},
        {"Copy %s", "1031", "", "Kopiere %d"},  // the translator's slip: %d for %s
        {"Disk", "1031", "Box", "Datentraeger"},
        {"Disk %d", "1031", "", "Laufwerk %d"},
        {"", "1031", "", "(leer)"},
        {"Cut", "1031", "", String("Schnitt\0rest", 12)},
    };
    // The functions under test receive only a name, so this call is what lets them find the
    // dictionary.
    DD.SetDDName("Msg");
  }
  test::TMemoryDD DD;
  vcl::TScriptedDialogs Dialogs;
};

// Reads the latest request only, so a test with several dialogs has to call it before showing the
// next one.
String Shown(const vcl::TScriptedDialogs& ADialogs) { return ADialogs.Last().FText; }

}  // namespace

TEST(MultiShowMessage, ShowsTheTranslationOrTheTextItself) {
  TMessages m;
  struct Case {
    const char* FName;
    String FMsg, FCodePage, FSeqNo, FDDName;
    String FShown;
  };
  // The lookup needs the whole text, the code page and the qualifier to match. A miss in any of
  // them, or an unknown dictionary, gives back the caller's text rather than an error or a near
  // match.
  const std::vector<Case> cases{
      {"entry", "Save changes?", "1031", "", "Msg", "Änderungen speichern?"},
      {"dictionary names compare without case", "Save changes?", "1036", "", "msg",
       "Enregistrer les modifications ?"},
      {"no entry for the code page", "Save changes?", "1040", "", "Msg", "Save changes?"},
      {"no entry for the qualifier", "Save changes?", "1031", "2", "Msg", "Save changes?"},
      {"no such dictionary", "Save changes?", "1031", "", "Other", "Save changes?"},
      {"exact, never word by word", "Save changes? Now", "1031", "", "Msg", "Save changes? Now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    MultiShowMessage(c.FMsg, c.FCodePage, c.FSeqNo, c.FDDName);
    EXPECT_EQ(m.Dialogs.Last().FKind, vcl::dkShowMessage);
    EXPECT_EQ(Shown(m.Dialogs), c.FShown);
  }
}

TEST(MultiShowMessage2, TranslatesFirstThenFormatsOnlyWithArguments) {
  TMessages m;
  struct Case {
    const char* FName;
    String FMsg;
    vcl::TVarRecs FArgs;
    String FShown;
  };
  // An empty argument list skips formatting altogether, which is why "%%" survives as it stands
  // there but becomes "%" with {50}. In the last row "Kopiere %d" cannot take "a.txt", so the
  // arguments are tried on the source text "Copy %s" and give "Copy a.txt".
  const std::vector<Case> cases{
      {"no arguments: no Format", "%d files copied", {}, "%d Dateien kopiert"},
      {"one argument", "%d files copied", {3}, "3 Dateien kopiert"},
      {"no arguments keeps %%", "Progress %d%%", {}, "Fortschritt %d%%"},
      {"formatted", "Progress %d%%", {50}, "Fortschritt 50%"},
      {"untranslated text formatted", "%d left", {2}, "2 left"},
      {"a translation that does not fit: the caller's text", "Copy %s", {"a.txt"}, "Copy a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    MultiShowMessage2(c.FMsg, "1031", c.FArgs, "", "Msg");
    EXPECT_EQ(Shown(m.Dialogs), c.FShown);
  }
}

TEST(MultiShowMessage2, ArgumentsFittingNeitherTextRaiseAndShowNothing) {
  TMessages m;
  // The string "x" fits neither "%d Dateien kopiert" nor the fallback "%d files copied", so the
  // error of the fallback reaches the caller. The next line has no entry at all and fails on its
  // only text.
  EXPECT_THROW(MultiShowMessage2("%d files copied", "1031", {"x"}, "", "Msg"), vcl::EConvertError);
  EXPECT_THROW(MultiShowMessage2("%d left", "1031", {"x"}, "", "Msg"), vcl::EConvertError);
  EXPECT_TRUE(m.Dialogs.Shown().empty());
}

TEST(MultiShowMessage, ADictionaryThatFailsToBuildRaisesBeforeShowing) {
  TMessages m;
  // The hook throws while the dictionary is being built, which happens during the lookup and
  // therefore before a dialog can be requested.
  m.DD.FBeforeBuild = [] { throw vcl::EFOpenError("Cannot open file \"gone.ltc\""); };
  EXPECT_THROW(MultiShowMessage("Save changes?", "1031", "", "Msg"), vcl::EFOpenError);
  EXPECT_TRUE(m.Dialogs.Shown().empty());
  // With the hook gone the same dictionary object must build and translate: a failed build is not
  // remembered as an empty dictionary.
  m.DD.FBeforeBuild = nullptr;
  MultiShowMessage("Save changes?", "1031", "", "Msg");
  EXPECT_EQ(Shown(m.Dialogs), "Änderungen speichern?");
}

TEST(MultiMessageDlg, ShowsTheTranslationAndReturnsTheModalResult) {
  TMessages m;
  // The answer has to be set before the call, since the dialog is answered while the function
  // under test is still running.
  m.Dialogs.Answer(vcl::mrNo);
  EXPECT_EQ(MultiMessageDlg("Save changes?", vcl::mtConfirmation, vcl::mbYesNoCancel, 12, "1031",
                            "", "Msg"),
            vcl::mrNo);
  const vcl::TDialogRequest& shown = m.Dialogs.Last();
  EXPECT_EQ(shown.FText, "Änderungen speichern?");
  EXPECT_EQ(shown.FTitle, "Confirm") << "the platform's own title";
  EXPECT_EQ(shown.FDlgType, vcl::mtConfirmation);
  EXPECT_EQ(shown.FDlgButtons, vcl::mbYesNoCancel);
  EXPECT_EQ(shown.FHelpCtx, 12);

  m.Dialogs.Answer(vcl::mrCancel);
  EXPECT_EQ(MultiMessageDlg2("%d files copied", vcl::mtInformation, {vcl::mbOK, vcl::mbCancel}, 0,
                             "1031", {7}, "", "Msg"),
            vcl::mrCancel);
  EXPECT_EQ(Shown(m.Dialogs), "7 Dateien kopiert");
  // With no arguments the placeholder stays in the translated text, as in MultiShowMessage2.
  MultiMessageDlg2("%d files copied", vcl::mtInformation, {vcl::mbOK}, 0, "1031", {}, "", "Msg");
  EXPECT_EQ(Shown(m.Dialogs), "%d Dateien kopiert");
  MultiMessageDlg("Save changes?", vcl::mtWarning, {vcl::mbOK}, 0, "1031", "", "None");
  EXPECT_EQ(Shown(m.Dialogs), "Save changes?");
}

TEST(MultiMessageBox, TranslatesTextAndCaptionAndPassesTheRestThrough) {
  TMessages m;
  // On a 64-bit platform this is 0xFFFFFFFFFFFFFFAA; a handle cut to its low 32 bits on the way
  // would no longer compare equal.
  const vcl::HWND owner = static_cast<vcl::HWND>(~uintptr_t{0} - 0x55);
  const unsigned flags = vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2;
  m.Dialogs.Answer(vcl::IDYES);
  // One qualifier serves both lookups. "Disk" has a row under "Box" and is translated, while "Save
  // changes?" has rows only without a qualifier and stays.
  EXPECT_EQ(MultiMessageBox(owner, "Save changes?", "Disk", flags, "1031", "Box", "Msg"),
            vcl::IDYES);
  const vcl::TDialogRequest& shown = m.Dialogs.Last();
  EXPECT_EQ(shown.FKind, vcl::dkMessageBox);
  EXPECT_EQ(shown.FText, "Save changes?") << "no entry under the qualifier Box";
  EXPECT_EQ(shown.FTitle, "Datentraeger");
  EXPECT_EQ(shown.FOwner, owner) << "the handle is passed whole";
  EXPECT_EQ(shown.FFlags, flags);
  EXPECT_EQ(m.Dialogs.Last().FButtons.size(), 2u);
  // Without the qualifier the result is reversed: the text now has its row and the caption has
  // none. The earlier IDYES is used up, so the dialog returns IDOK.
  EXPECT_EQ(MultiMessageBox(0, "Save changes?", "Disk", vcl::MB_OK, "1031", "", "Msg"), vcl::IDOK);
  EXPECT_EQ(m.Dialogs.Last().FText, "Änderungen speichern?");
  EXPECT_EQ(m.Dialogs.Last().FTitle, "Disk");
}

TEST(MultiMessageBox, NullTextsAreEmptyStringsLookedUpAndATranslationStopsAtNul) {
  TMessages m;
  // The French rows include none for the empty text, so both null arguments end as empty strings.
  MultiMessageBox(0, nullptr, nullptr, vcl::MB_OK, "1036", "", "Msg");
  EXPECT_EQ(m.Dialogs.Last().FText, "");
  EXPECT_EQ(m.Dialogs.Last().FTitle, "") << "not the window system's default title";
  // The stored "Schnitt\0rest" is shown up to its NUL. The null caption is looked up as the empty
  // text and finds the German row "(leer)".
  MultiMessageBox(0, "Cut", nullptr, vcl::MB_OK, "1031", "", "Msg");
  EXPECT_EQ(m.Dialogs.Last().FText, "Schnitt");
  EXPECT_EQ(m.Dialogs.Last().FTitle, "(leer)") << "the empty caption has an entry in German";
}

TEST(MultiMessageBox2, FormatsTextAndCaptionEachWithItsOwnArguments) {
  TMessages m;
  struct Case {
    const char* FName;
    vcl::TVarRecs FTextArgs, FCaptionArgs;
    String FText, FTitle;
  };
  // Each argument list decides for its own text whether Format runs, so "Laufwerk %d" keeps its
  // placeholder while the text beside it is filled in.
  const std::vector<Case> cases{
      {"neither", {}, {}, "%s von %s", "Laufwerk %d"},
      {"text only", {"1", "9"}, {}, "1 von 9", "Laufwerk %d"},
      {"caption only", {}, {2}, "%s von %s", "Laufwerk 2"},
      {"both", {"3", "4"}, {5}, "3 von 4", "Laufwerk 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    MultiMessageBox2(0, "%s of %s", "Disk %d", vcl::MB_OK, "1031", c.FTextArgs, c.FCaptionArgs, "",
                     "Msg");
    EXPECT_EQ(m.Dialogs.Last().FText, c.FText);
    EXPECT_EQ(m.Dialogs.Last().FTitle, c.FTitle);
  }
}

TEST(LumoMsgBox, UsesItsOwnDictionaryAndCodePageAtEachCall) {
  TMessages m;
  TLumoMsgBox box(nullptr);
  box.ShowMessage("Save changes?", "");
  EXPECT_EQ(Shown(m.Dialogs), "Save changes?") << "no DDName: untranslated";
  box.SetDDName("Msg");
  box.SetCodePage("1031");
  box.ShowMessage("Save changes?", "");
  EXPECT_EQ(Shown(m.Dialogs), "Änderungen speichern?");
  // Only the code page changes here, and the next call must already use it; a translation kept
  // from the call before would still be German.
  box.SetCodePage("1036");
  box.ShowMessage("Save changes?", "");
  EXPECT_EQ(Shown(m.Dialogs), "Enregistrer les modifications ?");
  EXPECT_EQ(box.GetDisplayValue("Save changes?", ""), "Enregistrer les modifications ?");

  box.SetCodePage("1031");
  box.ShowMessage2("%d files copied", {4}, "");
  EXPECT_EQ(Shown(m.Dialogs), "4 Dateien kopiert");
  m.Dialogs.Answer(vcl::IDCANCEL);
  // The qualifier is an argument of the call and not a setting of the component, so "Box" affects
  // this one dialog only.
  EXPECT_EQ(box.MessageBox(0, "Save changes?", "Disk", vcl::MB_OKCANCEL, "Box"), vcl::IDCANCEL);
  EXPECT_EQ(m.Dialogs.Last().FTitle, "Datentraeger");
  box.MessageBox2(0, "%s of %s", "Disk %d", vcl::MB_OK, {"a", "b"}, {1}, "");
  EXPECT_EQ(m.Dialogs.Last().FText, "a von b");
  EXPECT_EQ(m.Dialogs.Last().FTitle, "Laufwerk 1");
  m.Dialogs.Answer(vcl::mrYes);
  EXPECT_EQ(box.MessageDlg("Save changes?", vcl::mtConfirmation, vcl::mbYesNo, 0, ""), vcl::mrYes);
  EXPECT_EQ(Shown(m.Dialogs), "Änderungen speichern?");
  box.MessageDlg2("%d files copied", vcl::mtInformation, {vcl::mbOK}, 0, {1}, "");
  EXPECT_EQ(Shown(m.Dialogs), "1 Dateien kopiert");
}

TEST(LumoMsgBox, ItsSettingsLiveInTheFormFile) {
  TLumoMsgBox box(nullptr);
  box.SetName("MsgBox1");
  // No dictionary called "Msg" exists in this test; the name is stored as plain text and is not
  // resolved when set, written or read.
  box.SetDDName("Msg");
  box.SetCodePage("1031");
  vcl::TMemoryStream binary;
  vcl::WriteComponent(&binary, &box);
  // Writing leaves the position at the end, so the stream must be rewound before it is converted,
  // and again below before it is read.
  binary.SetPosition(0);
  vcl::TMemoryStream text;
  vcl::ObjectBinaryToText(&binary, &text);
  // The text is taken by size, not up to a terminator. CodePage comes before DDName although the
  // setters ran the other way round, so the order belongs to the class and not to the calls.
  EXPECT_EQ(String(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size())),
            "object MsgBox1: TLumoMsgBox\n"
            "  CodePage = '1031'\n"
            "  DDName = 'Msg'\n"
            "end\n");
  binary.SetPosition(0);
  TLumoMsgBox read(nullptr);
  vcl::ReadComponent(&binary, &read);
  EXPECT_EQ(read.DDName(), "Msg");
  EXPECT_EQ(read.CodePage(), "1031");
}
