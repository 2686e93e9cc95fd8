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

}  // namespace lumo::tool
