// TScriptedDialogs: a dialog backend for tests that records what was shown and answers as told.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/dialogs/Dialogs.h"

namespace vcl {

/// Installs itself as the dialog backend for its lifetime (restoring the previous one when
/// destroyed). Each dialog is recorded; message dialogs take the next queued answer (a result
/// value such as mrYes or IDNO, which must be one of the dialog's buttons, else
/// EInvalidOperation naming it), or the default button when the queue is empty. File dialogs
/// take the next queued file name (nullopt: cancelled), or are cancelled when none is queued.
class TScriptedDialogs final : public TDialogBackend {
 public:
  TScriptedDialogs();
  ~TScriptedDialogs() override;
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  /// Queues the result of the next message dialog.
  void Answer(int AResult) { FAnswers.push_back(AResult); }
  /// Queues the outcome of the next file dialog.
  void AnswerFile(std::optional<String> AFileName) { FFileAnswers.push_back(std::move(AFileName)); }

  /// Every message dialog shown, in order.
  const std::vector<TDialogRequest>& Shown() const { return FShown; }
  /// Every file dialog offered, in order.
  const std::vector<TFileDialogRequest>& FilesOffered() const { return FFilesOffered; }
  /// The last message dialog; EInvalidOperation when none was shown.
  const TDialogRequest& Last() const;
  void Clear() {
    FShown.clear();
    FFilesOffered.clear();
  }

  int ShowDialog(const TDialogRequest& ARequest) override;
  bool ExecuteFileDialog(const TFileDialogRequest& ARequest, String& AFileName) override;

 private:
  TDialogBackend* FPrevious;
  std::deque<int> FAnswers;
  std::deque<std::optional<String>> FFileAnswers;
  std::vector<TDialogRequest> FShown;
  std::vector<TFileDialogRequest> FFilesOffered;
};

}  // namespace vcl
