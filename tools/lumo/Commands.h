// The lumo commands. Each returns the process exit status (0 done, 1 problems found) and
// raises TToolError / TUsageError for failures.
#pragma once

#include <string>
#include <vector>

namespace lumo::tool {

struct TCheckOptions {
  std::vector<std::string> FFiles;
  std::string FFrom;
};
int RunCheck(const TCheckOptions& AOptions);

struct TPreviewOptions {
  std::string FForm, FDict, FFrom, FCodePage, FSeqNo, FOut;
  bool FPseudo = false, FSideBySide = false;
  double FScale = 1.0;
};
int RunPreview(const TPreviewOptions& AOptions);
struct TDesignOptions {
  std::string FForm;
  std::vector<std::string> FPlugins;
  /// The action and its arguments: components, palette, props C, verbs C, verb C N|CAPTION,
  /// set C PROP VALUE, edit C PROP (C may name a sub-object: Replacer1.OwnerOption).
  std::vector<std::string> FCommand;
  /// Answers of the file dialogs, in order; without one a file dialog asks on the terminal.
  std::vector<std::string> FFiles;
  std::string FOut;
  bool FDryRun = false;
};
int RunDesign(const TDesignOptions& AOptions);

}  // namespace lumo::tool
