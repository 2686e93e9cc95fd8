// Dialogs: the requests the dialog functions build, the terminal backend and the file dialogs.
#include "platform/dialogs/Dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Application.h"

namespace vcl {

// Turns each dialog call into a request structure, hands it to the current backend and returns the
// backend's answer. Message functions fill in the title, text, buttons and default index, and keep
// the button list non-empty, because the terminal backend indexes it without checking. That
// backend prints the request and reads a choice from standard input, or takes the default when no
// terminal is attached. File dialogs follow the same path, but store the chosen name only on
// success. The installed backend is shared by all dialog functions and looked up anew for each
// dialog.
VCL_DEFINE_COMPONENT(TOpenDialog)
VCL_DEFINE_COMPONENT(TSaveDialog)

namespace {

// Null selects the terminal backend. Nothing here deletes the object, so whoever installs a
// backend must keep it alive until it is replaced.
TDialogBackend* GBackend = nullptr;

// Without a title, the executable's file name is used, stripped of its directory.
String ApplicationTitle() {
  if (!Application->Title().empty()) return Application->Title();
  return ExtractFileName(Application->ExeName());
}

// Ties a button of the set to its caption and modal result. mbHelp has no row in the table below,
// so MessageDlg offers no button for it.
struct TButtonInfo {
  TMsgDlgBtn FButton;
  const char* FCaption;
  TModalResult FResult;
};

// Declared order of the buttons, which is also the order they are shown in.
constexpr TButtonInfo kDlgButtons[] = {
    {mbYes, "Yes", mrYes},
    {mbNo, "No", mrNo},
    {mbOK, "OK", mrOk},
    {mbCancel, "Cancel", mrCancel},
    {mbAbort, "Abort", mrAbort},
    {mbRetry, "Retry", mrRetry},
    {mbIgnore, "Ignore", mrIgnore},
    {mbAll, "All", mrAll},
    {mbNoToAll, "No to All", mrNoToAll},
    {mbYesToAll, "Yes to All", mrYesToAll},
    {mbClose, "Close", mrClose},
};

// Null means that the type has no title of its own; MessageDlg then uses the application's title.
const char* DlgTitle(TMsgDlgType AType) {
  switch (AType) {
    case mtWarning:
      return "Warning";
    case mtError:
      return "Error";
    case mtInformation:
      return "Information";
    case mtConfirmation:
      return "Confirm";
    case mtCustom:
      break;
  }
  return nullptr;
}

// The outer loop runs over the results, so OK wins over Yes whatever their positions: for the
// buttons Yes, OK the index is 1. The fallback 0 is a valid index only for a non-empty list.
int DefaultIndex(const std::vector<TDialogButton>& AButtons) {
  for (int result : {mrOk, mrYes})
    for (size_t i = 0; i < AButtons.size(); ++i)
      if (AButtons[i].FResult == result) return static_cast<int>(i);
  return 0;
}

/// The buttons of a message box's button type, or empty for an unknown type.
std::vector<TDialogButton> MessageBoxButtons(unsigned AType) {
  // The mask drops the icon, default-button and modality bits. MB_YESNO | MB_ICONQUESTION |
  // MB_DEFBUTTON2 is 0x124, which leaves 0x4 and so gives Yes and No.
  switch (AType & MB_TYPEMASK) {
    case MB_OK:
      return {{"OK", IDOK}};
    case MB_OKCANCEL:
      return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO:
      return {{"Yes", IDYES}, {"No", IDNO}};
    case MB_RETRYCANCEL:
      return {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    case MB_CANCELTRYCONTINUE:
      return {{"Cancel", IDCANCEL}, {"Try Again", IDTRYAGAIN}, {"Continue", IDCONTINUE}};
    default:
      return {};
  }
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

/// One line of standard input without its line end; false at the end of input.
bool ReadLine(String& ALine) {
  ALine.clear();
  // An int, not a char, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') ALine.push_back(static_cast<char>(c));
  if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
  // A last line without a line end still counts as a line; the result is false only when input has
  // ended and no text is left.
  return c != EOF || !ALine.empty();
}

/// The button AAnswer names: its number, or the start of its caption (any letter case).
int ParseChoice(const String& AAnswer, const std::vector<TDialogButton>& AButtons) {
  // At most three digits are taken as a number, so stoi cannot overflow. AAnswer must not be
  // empty, since an empty text passes this test and makes stoi throw; ShowDialog filters that out.
  // "2" gives index 1, while "0" or a number beyond the last button gives -1.
  if (AAnswer.find_first_not_of("0123456789") == String::npos && AAnswer.size() < 4) {
    const int n = std::stoi(AAnswer);
    return n >= 1 && n <= static_cast<int>(AButtons.size()) ? n - 1 : -1;
  }
  // The first caption that starts with the answer wins. With Cancel, Try Again and Continue, "c"
  // picks Cancel and "co" picks Continue.
  for (size_t i = 0; i < AButtons.size(); ++i)
    if (CompareText(AButtons[i].FCaption.substr(0, AAnswer.size()), AAnswer) == 0)
      return static_cast<int>(i);
  return -1;
}

/// The table in aligned columns, a line per row; control characters as '.'.
void PrintTable(const TDialogTable& ATable) {
  if (ATable.FColumns.empty()) return;
  // Replaces byte for byte, so the length stays equal to the one measured for the widths. The
  // unsigned cast keeps bytes from 0x80 up, which a signed char would make negative and turn into
  // dots.
  auto cell = [](const String& AText) {
    String out = AText;
    for (char& c : out)
      if (static_cast<unsigned char>(c) < 32) c = '.';
    return out;
  };
  std::vector<size_t> widths;
  for (const String& c : ATable.FColumns) widths.push_back(c.size());
  for (const auto& row : ATable.FRows)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], row[i].size());
  auto line = [&](const std::vector<String>& ACells) {
    String out;
    for (size_t i = 0; i < widths.size(); ++i) {
      // Short rows get empty cells, and cells beyond the last heading are not printed. The padding
      // count cannot go below zero, because each width is the maximum over the heading and all
      // rows.
      const String text = i < ACells.size() ? cell(ACells[i]) : String();
      out += (i ? " | " : "  ") + text +
             (i + 1 < widths.size() ? String(widths[i] - text.size(), ' ') : String());
    }
    std::printf("%s\n", out.c_str());
  };
  line(ATable.FColumns);
  String rule;
  // The "-+-" is as wide as " | ", so the plus signs fall under the bars. Widths 4 and 2 give two
  // spaces, then "-----+---".
  for (size_t i = 0; i < widths.size(); ++i) rule += (i ? "-+-" : "  ") + String(widths[i], '-');
  std::printf("%s\n", rule.c_str());
  for (const auto& row : ATable.FRows) line(row);
}

class TTerminalBackend final : public TDialogBackend {
 public:
  int ShowDialog(const TDialogRequest& ARequest) override {
    std::printf("[%s]\n%s\n", ARequest.FTitle.c_str(), ARequest.FText.c_str());
    PrintTable(ARequest.FTable);
    if (ARequest.FKind == dkMessageDlg && ARequest.FHelpCtx != 0)
      std::printf("(help context %d)\n", ARequest.FHelpCtx);
    const auto& buttons = ARequest.FButtons;
    // Numbers start at 1, matching what ParseChoice accepts.
    for (size_t i = 0; i < buttons.size(); ++i)
      std::printf("  %zu) %s%s", i + 1, buttons[i].FCaption.c_str(),
                  static_cast<int>(i) == ARequest.FDefaultButton ? " (default)" : "");
    std::printf("\n");
    int choice = ARequest.FDefaultButton;
    // Input is not read at all in this case, so a run with piped input neither waits nor loses
    // data to the dialog.
    if (!StdinIsTerminal()) {
      std::printf("-> %s (standard input is not a terminal: the default button)\n",
                  buttons[static_cast<size_t>(choice)].FCaption.c_str());
    } else {
      for (;;) {
        std::printf("choice: ");
        std::fflush(stdout);
        String line;
        // Leaves the loop with choice still at the default. An unknown answer asks again instead.
        if (!ReadLine(line) || line.empty()) break;
        if (const int picked = ParseChoice(line, buttons); picked >= 0) {
          choice = picked;
          break;
        }
        std::printf("no such button: %s\n", line.c_str());
      }
    }
    std::fflush(stdout);
    return buttons[static_cast<size_t>(choice)].FResult;
  }

  bool ExecuteFileDialog(const TFileDialogRequest& ARequest, String& AFileName) override {
    std::printf("[%s]\n", ARequest.FTitle.c_str());
    if (!ARequest.FFilter.empty()) std::printf("files: %s\n", ARequest.FFilter.c_str());
    if (!StdinIsTerminal()) {
      std::printf("-> cancelled (standard input is not a terminal)\n");
      std::fflush(stdout);
      return false;
    }
    std::printf("file name%s%s%s (empty line cancels): ", ARequest.FFileName.empty() ? "" : " [",
                ARequest.FFileName.c_str(), ARequest.FFileName.empty() ? "" : "]");
    std::fflush(stdout);
    String line;
    if (!ReadLine(line)) return false;
    if (line.empty()) line = ARequest.FFileName;
    if (line.empty()) return false;
    // Written only when a name was given, so the caller's string is untouched after a cancel.
    AFileName = line;
    return true;
  }
};

}  // namespace

TDialogBackend& TerminalDialogBackend() {
  // Created on first use, so dialogs work even when called from the initialisation of other static
  // objects.
  static TTerminalBackend backend;
  return backend;
}

TDialogBackend* SetDialogBackend(TDialogBackend* ABackend) {
  // Goes through DialogBackend() rather than GBackend, so the result is not null and can be passed
  // back later to restore the earlier backend.
  TDialogBackend* old = &DialogBackend();
  GBackend = ABackend;
  return old;
}

TDialogBackend& DialogBackend() { return GBackend ? *GBackend : TerminalDialogBackend(); }

void ShowMessage(const String& AMsg) {
  TDialogRequest request;
  request.FKind = dkShowMessage;
  request.FTitle = ApplicationTitle();
  request.FText = AMsg;
  request.FButtons = {{"OK", mrOk}};
  DialogBackend().ShowDialog(request);
}

void ShowMessageTable(const String& AMsg, TDialogTable ATable) {
  // ATable is the function's own copy, so the caller's rows keep their size.
  for (auto& row : ATable.FRows) row.resize(ATable.FColumns.size());
  TDialogRequest request;
  request.FKind = dkShowMessage;
  request.FTitle = ApplicationTitle();
  request.FText = AMsg;
  request.FButtons = {{"OK", mrOk}};
  request.FTable = std::move(ATable);
  DialogBackend().ShowDialog(request);
}

int MessageDlg(const String& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int AHelpCtx) {
  TDialogRequest request;
  request.FKind = dkMessageDlg;
  const char* title = DlgTitle(ADlgType);
  request.FTitle = title ? String(title) : ApplicationTitle();
  request.FText = AMsg;
  request.FDlgType = ADlgType;
  request.FDlgButtons = AButtons;
  request.FHelpCtx = AHelpCtx;
  // Walks the table, not the set, to get the fixed button order. The set itself also goes into the
  // request, so a backend can still see mbHelp there.
  for (const TButtonInfo& b : kDlgButtons)
    if (AButtons.Contains(b.FButton)) request.FButtons.push_back({b.FCaption, b.FResult});
  // Covers an empty set and one with just mbHelp, and keeps DefaultIndex's result valid.
  if (request.FButtons.empty()) request.FButtons.push_back({"OK", mrOk});
  request.FDefaultButton = DefaultIndex(request.FButtons);
  return DialogBackend().ShowDialog(request);
}

int MessageBoxA(HWND AWnd, const char* AText, const char* ACaption, unsigned AType) {
  TDialogRequest request;
  request.FKind = dkMessageBox;
  request.FButtons = MessageBoxButtons(AType);
  if (request.FButtons.empty())
    throw EInvalidOperation(Format("Invalid message box button type: %u", {AType & MB_TYPEMASK}));
  request.FTitle = ACaption ? ACaption : "Error";
  request.FText = AText ? AText : "";
  request.FOwner = AWnd;
  request.FFlags = AType;
  // MB_DEFBUTTON2 is 0x100 and becomes index 1. MB_DEFBUTTON4 gives 3, which is too large for a
  // Yes/No box and falls back to 0.
  const size_t def = (AType & MB_DEFMASK) >> 8;
  request.FDefaultButton = def < request.FButtons.size() ? static_cast<int>(def) : 0;
  return DialogBackend().ShowDialog(request);
}

bool TOpenDialog::Execute() {
  TFileDialogRequest request;
  request.FSave = IsSaveDialog();
  request.FTitle = !FTitle.empty() ? FTitle : String(request.FSave ? "Save As" : "Open");
  request.FFileName = FFileName;
  request.FFilter = FFilter;
  request.FFilterIndex = FFilterIndex;
  request.FInitialDir = FInitialDir;
  request.FDefaultExt = FDefaultExt;
  String chosen;
  if (!DialogBackend().ExecuteFileDialog(request, chosen)) return false;
  // Accepts the extension with or without its dot: "report" becomes "report.txt" for both "txt"
  // and ".txt". A name that already has another extension is kept.
  if (!FDefaultExt.empty() && ExtractFileExt(chosen).empty()) {
    chosen += FDefaultExt.front() == '.' ? FDefaultExt : "." + FDefaultExt;
  }
  FFileName = chosen;
  return true;
}

void TOpenDialog::PublishProperties(TPropList& AList) {
  AList.Str("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  AList.Str("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  AList.Str("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  // The last argument equals the initial value of FFilterIndex; change the two together.
  AList.Int("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex, 1);
  AList.Str("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  AList.Str("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

namespace {

// Library start-up: the class registry is created on first use, so it exists here.
const struct TDialogClassesRegistrar {
  // Runs while static objects are initialised, so both classes are registered without an explicit
  // call.
  TDialogClassesRegistrar() {
    RegisterClasses({TOpenDialog::StaticClass(), TSaveDialog::StaticClass()});
  }
} GDialogClassesRegistrar;

}  // namespace

}  // namespace vcl
