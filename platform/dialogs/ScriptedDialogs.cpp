// TScriptedDialogs: recorded dialogs and queued answers.
#include "platform/dialogs/ScriptedDialogs.h"

namespace vcl {

// Swaps itself in as the dialog backend on construction and puts the replaced one back on
// destruction, so nested instances must end in reverse order. Both dialog calls record their
// request before they look at a queue, so a call that throws or reports a cancel still shows up in
// the records.
TScriptedDialogs::TScriptedDialogs() : FPrevious(SetDialogBackend(this)) {}

TScriptedDialogs::~TScriptedDialogs() {
  SetDialogBackend(FPrevious == &TerminalDialogBackend() ? nullptr : FPrevious);
}

const TDialogRequest& TScriptedDialogs::Last() const {
  if (FShown.empty()) throw EInvalidOperation("No dialog was shown");
  return FShown.back();
}

int TScriptedDialogs::ShowDialog(const TDialogRequest& ARequest) {
  FShown.push_back(ARequest);
  if (FAnswers.empty())
    return ARequest.FButtons.at(static_cast<size_t>(ARequest.FDefaultButton)).FResult;
  const int answer = FAnswers.front();
  // The answer leaves the queue before it is checked, so a rejected one does not come up again.
  FAnswers.pop_front();
  for (const TDialogButton& b : ARequest.FButtons)
    if (b.FResult == answer) return answer;
  throw EInvalidOperation(
      Format("Scripted answer %d is not a button of \"%s\"", {answer, ARequest.FText}));
}

bool TScriptedDialogs::ExecuteFileDialog(const TFileDialogRequest& ARequest, String& AFileName) {
  FFilesOffered.push_back(ARequest);
  if (FFileAnswers.empty()) return false;
  std::optional<String> answer = std::move(FFileAnswers.front());
  FFileAnswers.pop_front();
  if (!answer) return false;
  AFileName = *answer;
  return true;
}

}  // namespace vcl
