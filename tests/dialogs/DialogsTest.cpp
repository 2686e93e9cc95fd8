// Dialogs: what each dialog function offers and returns (through the scripted backend), the
// terminal backend when standard input is not a terminal, and the file dialogs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/rtl/Application.h"
#include "support/TestSupport.h"

using namespace vcl;

namespace {

std::vector<String> Captions(const TDialogRequest& ARequest) {
  std::vector<String> out;
  for (const TDialogButton& b : ARequest.FButtons) out.push_back(b.FCaption);
  return out;
}

// The default button is kept as an index into FButtons. at() throws std::out_of_range for an index
// outside the vector, and a negative one becomes a huge size_t, so a request without a valid
// default fails the test instead of reading stray memory.
String DefaultCaption(const TDialogRequest& ARequest) {
  return ARequest.FButtons.at(static_cast<size_t>(ARequest.FDefaultButton)).FCaption;
}

/// Runs AAction with standard input read from /dev/null and standard output caught; returns
/// what was printed.
String WithoutTerminal(const std::function<void()>& AAction) {
  // The directory has to live until the return statement has read the file; locals are destroyed
  // after the returned string is built.
  const lumo::test::TTempDir dir;
  const std::string path = dir.File("out.txt");
  // Text still buffered by stdio belongs to the real output. Without this flush it would be
  // written after the switch and turn up in the caught text.
  std::fflush(stdout);
  const int savedIn = ::dup(STDIN_FILENO), savedOut = ::dup(STDOUT_FILENO);
  // /dev/null is no terminal and reports end of input at once, so an action that does read cannot
  // wait for a key.
  const int null = ::open("/dev/null", O_RDONLY);
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(null, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::close(null);
  ::close(out);
  // The descriptors belong to the whole process. An exception from AAction must not leave them
  // redirected, or later tests would print into the file.
  try {
    AAction();
  } catch (...) {
    std::fflush(stdout);
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    throw;
  }
  // Flushing has to come before the descriptors are put back; otherwise the tail of the output
  // would go to the real stdout and be missing from the result.
  std::fflush(stdout);
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedIn);
  ::close(savedOut);
  return lumo::test::FileBytes(path);
}

}  // namespace

TEST(MessageDlg, OffersTheButtonsInTheirOrderTitledByType) {
  // One MessageDlg call and the request expected from it: FButtons is the set passed in, FCaptions
  // the buttons shown, from first to last.
  struct Case {
    TMsgDlgType FType;
    TMsgDlgButtons FButtons;
    const char* FTitle;
    std::vector<String> FCaptions;
    const char* FDefault;
  };
  Application->SetTitle("App");
  // The order inside a set does not matter: {mbNo, mbYes} is shown as Yes, No. mbHelp gets no
  // button, and a set that leaves nothing to show gets OK. The default need not be the first
  // button: Yes, OK, Cancel defaults to OK. Only mtCustom takes its title from the application.
  const std::vector<Case> cases{
      {mtConfirmation, {mbNo, mbYes}, "Confirm", {"Yes", "No"}, "Yes"},
      {mtWarning, {mbCancel, mbOK, mbYes}, "Warning", {"Yes", "OK", "Cancel"}, "OK"},
      {mtError, mbAbortRetryIgnore, "Error", {"Abort", "Retry", "Ignore"}, "Abort"},
      {mtInformation, {mbHelp}, "Information", {"OK"}, "OK"},
      {mtCustom, {}, "App", {"OK"}, "OK"},
      {mtCustom,
       {mbYesToAll, mbNoToAll, mbAll, mbClose, mbHelp},
       "App",
       {"All", "No to All", "Yes to All", "Close"},
       "All"},
  };
  TScriptedDialogs dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FTitle);
    // No answer is scripted, so the call takes the default button and returns. The 7 is a help
    // context that must arrive unchanged in FHelpCtx.
    MessageDlg("Text", c.FType, c.FButtons, 7);
    const TDialogRequest& shown = dialogs.Last();
    EXPECT_EQ(shown.FKind, dkMessageDlg);
    EXPECT_EQ(shown.FTitle, c.FTitle);
    EXPECT_EQ(shown.FText, "Text");
    EXPECT_EQ(Captions(shown), c.FCaptions);
    EXPECT_EQ(DefaultCaption(shown), c.FDefault);
    EXPECT_EQ(shown.FHelpCtx, 7);
    // The request also carries the set as the caller gave it: mbHelp is still in it, and it stays
    // empty where an OK button was added.
    EXPECT_EQ(shown.FDlgButtons, c.FButtons);
  }
  // Application is shared by the tests in this program, so the title is cleared again for those
  // that run later.
  Application->SetTitle("");
}

TEST(MessageDlg, ReturnsTheModalResultOfTheChosenButton) {
  TScriptedDialogs dialogs;
  // An answer serves one dialog. The first two calls use theirs up, so the third finds none and
  // gets the default button, Yes.
  dialogs.Answer(mrNo);
  EXPECT_EQ(MessageDlg("Save?", mtConfirmation, mbYesNoCancel, 0), mrNo);
  dialogs.Answer(mrCancel);
  EXPECT_EQ(MessageDlg("Save?", mtConfirmation, mbYesNoCancel, 0), mrCancel);
  EXPECT_EQ(MessageDlg("Save?", mtConfirmation, mbYesNoCancel, 0), mrYes) << "default button";
  // mrOk has the value 1, the number in the message, and mbYesNo has no button returning it.
  dialogs.Answer(mrOk);
  try {
    MessageDlg("Save?", mtConfirmation, mbYesNo, 0);
    ADD_FAILURE() << "an answer that is no button was accepted";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Scripted answer 1 is not a button of \"Save?\"");
  }
  // Three answered dialogs and the refused one: a request is recorded before its answer is
  // checked.
  EXPECT_EQ(dialogs.Shown().size(), 4u);
}

TEST(ShowMessage, ShowsTheTextWithOneOKButtonUnderTheApplicationsTitle) {
  TScriptedDialogs dialogs;
  // With no title set, the dialog falls back to the executable's file name.
  Application->SetTitle("");
  // The percent sign must come through as it is, which shows the text is not used as a format
  // string.
  ShowMessage("Hello 100%");
  const TDialogRequest& shown = dialogs.Last();
  EXPECT_EQ(shown.FKind, dkShowMessage);
  EXPECT_EQ(shown.FText, "Hello 100%");
  EXPECT_EQ(shown.FTitle, ExtractFileName(Application->ExeName()));
  EXPECT_EQ(Captions(shown), std::vector<String>{"OK"});
}

TEST(MessageBoxA, ButtonsAndDefaultComeFromTheStyleFlags) {
  // FAnswer is both the scripted answer and the value MessageBoxA must return. Where it differs
  // from the default, as with IDRETRY against Ignore, it proves that the answer was used.
  struct Case {
    unsigned FFlags;
    std::vector<String> FCaptions;
    const char* FDefault;
    int FAnswer;
  };
  const std::vector<Case> cases{
      {MB_OK, {"OK"}, "OK", IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"OK", "Cancel"}, "Cancel", IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {"Abort", "Retry", "Ignore"}, "Ignore", IDRETRY},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {"Yes", "No", "Cancel"}, "Yes", IDNO},
      {MB_YESNO | MB_DEFBUTTON3, {"Yes", "No"}, "Yes", IDYES},  // no third button: the first
      {MB_RETRYCANCEL, {"Retry", "Cancel"}, "Retry", IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2,
       {"Cancel", "Try Again", "Continue"},
       "Try Again",
       IDCONTINUE},
  };
  TScriptedDialogs dialogs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FFlags);
    dialogs.Answer(c.FAnswer);
    EXPECT_EQ(MessageBoxA(0, "Text", "Title", c.FFlags), c.FAnswer);
    EXPECT_EQ(Captions(dialogs.Last()), c.FCaptions);
    EXPECT_EQ(DefaultCaption(dialogs.Last()), c.FDefault);
    // The flags reach the backend whole, with the icon and default-button bits still in them.
    EXPECT_EQ(dialogs.Last().FFlags, c.FFlags);
  }
}

TEST(MessageBoxA, PassesTheOwnerWholeAndTitlesANullCaptionError) {
  TScriptedDialogs dialogs;
  const HWND owner = static_cast<HWND>(~uintptr_t{0} - 0x1234);  // above 32 bits on 64-bit hosts
  MessageBoxA(owner, nullptr, nullptr, MB_OK);
  EXPECT_EQ(dialogs.Last().FOwner, owner);
  EXPECT_EQ(dialogs.Last().FTitle, "Error");
  EXPECT_EQ(dialogs.Last().FText, "");
  // Only a null caption is replaced by "Error"; an empty one stays empty.
  MessageBoxA(owner, "Text", "", MB_OK);
  EXPECT_EQ(dialogs.Last().FTitle, "");
}

TEST(MessageBoxA, RefusesAnUnknownButtonTypeBeforeShowing) {
  TScriptedDialogs dialogs;
  try {
    MessageBoxA(0, "Text", "Title", 0x7);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Invalid message box button type: 7");
  }
  // The type is checked before the backend is asked, so nothing is recorded, unlike a refused
  // answer.
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(TerminalBackend, WithoutATerminalTakesTheDefaultButtonAndSaysSo) {
  // The rest of the test prints through the terminal backend, so a scripted one still installed
  // would make it meaningless.
  ASSERT_EQ(&DialogBackend(), &TerminalDialogBackend());
  int result = 0;
  const String out =
      WithoutTerminal([&] { result = MessageDlg("Quit now?", mtConfirmation, mbYesNo, 0); });
  EXPECT_EQ(result, mrYes);
  EXPECT_EQ(out,
            "[Confirm]\nQuit now?\n  1) Yes (default)  2) No\n"
            "-> Yes (standard input is not a terminal: the default button)\n");

  // The default is the second button here, so IDCANCEL shows that the default is taken and not
  // simply the first button.
  const String box = WithoutTerminal(
      [&] { result = MessageBoxA(0, "Gone", "Disk", MB_RETRYCANCEL | MB_DEFBUTTON2); });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_NE(box.find("[Disk]\nGone\n"), String::npos) << box;

  TOpenDialog dialog(nullptr);
  dialog.SetFileName("keep.ltc");
  // Starts as true so that the false checked below must come from Execute.
  bool chosen = true;
  const String file = WithoutTerminal([&] { chosen = dialog.Execute(); });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(dialog.FileName(), "keep.ltc");
  EXPECT_NE(file.find("cancelled"), String::npos) << file;
}

TEST(ShowMessageTable, RowsFitTheColumnsAndTheTerminalAlignsThem) {
  // The first row has a cell too many and the second one too few.
  TDialogTable table{{"Key", "Value"}, {{"Open", "Ouvrir", "extra"}, {"A\tB"}}};
  {
    TScriptedDialogs dialogs;
    ShowMessageTable("2 records", table);
    EXPECT_EQ(dialogs.Last().FKind, dkShowMessage);
    EXPECT_EQ(Captions(dialogs.Last()), std::vector<String>{"OK"});
    EXPECT_EQ(dialogs.Last().FTable.FColumns, table.FColumns);
    // The extra cell is dropped and the missing one filled with an empty string. The tab is still
    // in the request; it is replaced only when the terminal prints it.
    EXPECT_EQ(dialogs.Last().FTable.FRows,
              (std::vector<std::vector<String>>{{"Open", "Ouvrir"}, {"A\tB", ""}}));
  }
  Application->SetTitle("T");
  const String out = WithoutTerminal([&] { ShowMessageTable("2 records", table); });
  Application->SetTitle("");
  // The comparison stops before the button line. Columns are as wide as their longest cell: "Open"
  // gives 4 and "Ouvrir" 6, and with the blank beside the bar the rule has 5 and 7 dashes. The tab
  // is printed as a dot.
  EXPECT_EQ(out.substr(0, out.find("  1) OK")),
            "[T]\n2 records\n"
            "  Key  | Value\n"
            "  -----+-------\n"
            "  Open | Ouvrir\n"
            "  A.B  | \n");
}

TEST(ScriptedDialogs, RestoresTheBackendItReplaced) {
  {
    TScriptedDialogs outer;
    {
      TScriptedDialogs inner;
      EXPECT_EQ(&DialogBackend(), &inner);
    }
    EXPECT_EQ(&DialogBackend(), &outer);
  }
  EXPECT_EQ(&DialogBackend(), &TerminalDialogBackend());
}

TEST(FileDialogs, ExecuteSetsTheChosenFileAndKeepsItWhenCancelled) {
  TScriptedDialogs dialogs;
  TSaveDialog save(nullptr);
  save.SetFilter("Dictionaries (*.ltc)|*.ltc");
  save.SetDefaultExt("ltc");
  save.SetFileName("old.ltc");
  // The answer has no extension, so the default one is added and the name becomes "/tmp/new.ltc".
  dialogs.AnswerFile("/tmp/new");
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/new.ltc");
  ASSERT_EQ(dialogs.FilesOffered().size(), 1u);
  EXPECT_TRUE(dialogs.FilesOffered()[0].FSave);
  EXPECT_EQ(dialogs.FilesOffered()[0].FTitle, "Save As");
  // The request keeps the name the dialog started with, although FileName() has changed by now.
  EXPECT_EQ(dialogs.FilesOffered()[0].FFileName, "old.ltc");
  EXPECT_EQ(dialogs.FilesOffered()[0].FFilter, "Dictionaries (*.ltc)|*.ltc");

  TOpenDialog open(nullptr);
  open.SetFileName("a.lbf");
  // An answer of nullopt stands for a cancelled dialog.
  dialogs.AnswerFile(std::nullopt);
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName(), "a.lbf");
  dialogs.AnswerFile("b.ltf");
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), "b.ltf");
  EXPECT_FALSE(dialogs.FilesOffered().back().FSave);
}
