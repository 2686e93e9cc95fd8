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

}  // namespace lumo::tool
