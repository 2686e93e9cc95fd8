// Progress bar of long commands on standard error: drawn only when standard error is a
// terminal and the work has run for half a second, so scripts and quick runs see nothing.
#pragma once

#include <chrono>
#include <string>

#include "reader/LumoMultiDDWriter.h"

namespace lumo::tool {

class TProgressBar {
 public:
  explicit TProgressBar(std::string ALabel);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  /// AFraction of the work is done (0 .. 1).
  void Update(double AFraction);
  /// A writers' progress callback that reports to this bar and accepts every record.
  TProgressProc Callback();

 private:
  std::string FLabel;
  bool FTerminal;
  bool FShown = false;
  std::chrono::steady_clock::time_point FStart;
  std::chrono::steady_clock::time_point FLastDraw;
};

}  // namespace lumo::tool
