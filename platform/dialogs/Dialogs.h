// Dialogs: ShowMessage, MessageDlg, MessageBoxA and the file dialogs, all shown by one
// replaceable backend (by default on the terminal).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {

// ---- Message dialogs ----

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;

enum class TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using enum TMsgDlgBtn;
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

/// The result of a modal dialog: which button closed it.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                              mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9,
                              mrYesToAll = 10, mrClose = 11;

/// Rows of texts under column headings, shown below a dialog's text.
struct TDialogTable {
  std::vector<String> FColumns;
  std::vector<std::vector<String>> FRows;  // each as many cells as FColumns
};

/// Shows AMsg with an OK button, titled with the application's title; returns when closed.
void ShowMessage(const String& AMsg);
/// As ShowMessage, with ATable shown below the text (rows with fewer cells than columns are
/// filled with empty ones, extra cells dropped).
void ShowMessageTable(const String& AMsg, TDialogTable ATable);
/// Shows AMsg as a dialog of ADlgType (titled "Warning", "Error", "Information", "Confirm",
/// or the application's title for mtCustom) with the buttons of AButtons in their declared
/// order, and returns the modal result of the button chosen. The default button is OK, else
/// Yes, else the first; mbHelp only notes AHelpCtx and closes nothing. No button but mbHelp
/// gives an OK button.
int MessageDlg(const String& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int AHelpCtx);

// ---- The window system's message box ----

/// Owner window handle: as wide as a pointer.
using HWND = std::uintptr_t;

inline constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2,
                          MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
                          MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10,
                          MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
                          MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
                          MB_DEFBUTTON4 = 0x300, MB_DEFMASK = 0xF00;
inline constexpr unsigned MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
                          MB_HELP = 0x4000;

inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                     IDNO = 7, IDCLOSE = 8, IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;

/// Shows the zero-terminated AText titled ACaption (null: "Error", as the window system does)
/// with the buttons of AType's button bits, the default one chosen by its MB_DEFBUTTONn bits
/// (one past the last button means the first), and returns the ID of the button chosen.
/// AWnd and the other bits are passed to the backend unchanged. A button type outside
/// MB_OK .. MB_CANCELTRYCONTINUE raises EInvalidOperation naming it; nothing is shown.
int MessageBoxA(HWND AWnd, const char* AText, const char* ACaption, unsigned AType);

// ---- File dialogs ----

/// Base of the file dialogs: the chosen file and how to offer a choice.
class TOpenDialog : public TComponent {
  VCL_CLASS(TOpenDialog, TComponent)

 public:
  using TComponent::TComponent;

  /// The file chosen by the last Execute that succeeded (or the one to suggest).
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  /// "Description|pattern[;pattern]|..." pairs, e.g. "Dictionaries (*.ltc)|*.ltc|All (*.*)|*.*".
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& AValue) { FFilter = AValue; }
  /// 1-based index of the pair offered first.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int AValue) { FFilterIndex = AValue; }
  const String& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& AValue) { FDefaultExt = AValue; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& AValue) { FInitialDir = AValue; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }

  /// Lets the user choose a file: true and FileName set when one was chosen, false (FileName
  /// unchanged) when the dialog was cancelled. A chosen name without an extension gets
  /// DefaultExt.
  virtual bool Execute();

  static void PublishProperties(TPropList& AList);

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  String FFileName, FFilter, FDefaultExt, FInitialDir, FTitle;
  int FFilterIndex = 1;
};

/// The file dialog that asks where to save.
class TSaveDialog : public TOpenDialog {
  VCL_CLASS(TSaveDialog, TOpenDialog)

 public:
  using TOpenDialog::TOpenDialog;

 protected:
  bool IsSaveDialog() const override { return true; }
};

// ---- The backend ----

/// One button offered to the user and the result it gives.
struct TDialogButton {
  String FCaption;
  int FResult = 0;
};

enum class TDialogKind { dkShowMessage, dkMessageDlg, dkMessageBox };
using enum TDialogKind;

/// Everything a message dialog shows, and the caller's arguments as they were passed.
struct TDialogRequest {
  TDialogKind FKind = dkShowMessage;
  String FTitle;
  String FText;
  std::vector<TDialogButton> FButtons;   // never empty
  int FDefaultButton = 0;                // index into FButtons
  TMsgDlgType FDlgType = mtInformation;  // dkMessageDlg
  TMsgDlgButtons FDlgButtons;            // dkMessageDlg
  int FHelpCtx = 0;                      // dkMessageDlg
  HWND FOwner = 0;                       // dkMessageBox
  unsigned FFlags = 0;                   // dkMessageBox
  TDialogTable FTable;                   // shown below the text when it has columns
};

/// What a file dialog offers.
struct TFileDialogRequest {
  bool FSave = false;
  String FTitle;
  String FFileName;
  String FFilter;
  int FFilterIndex = 1;
  String FInitialDir;
  String FDefaultExt;
};

/// Shows dialogs. Every dialog function calls the installed backend.
class TDialogBackend {
 public:
  virtual ~TDialogBackend() = default;
  /// Shows ARequest and returns the FResult of the button chosen.
  virtual int ShowDialog(const TDialogRequest& ARequest) = 0;
  /// Offers ARequest; true with AFileName set when a file was chosen.
  virtual bool ExecuteFileDialog(const TFileDialogRequest& ARequest, String& AFileName) = 0;
};

/// The default backend: prints the dialog on standard output (title, text, the buttons
/// numbered as choices) and, when standard input is a terminal, reads the choice (a number or
/// the start of a caption; an empty line or the end of input takes the default). When standard
/// input is not a terminal it takes the default button (a file dialog: cancels) and says so.
TDialogBackend& TerminalDialogBackend();

/// Installs ABackend (not owned; null: the terminal backend) and returns the one it replaces.
TDialogBackend* SetDialogBackend(TDialogBackend* ABackend);
/// The backend in use.
TDialogBackend& DialogBackend();

}  // namespace vcl
