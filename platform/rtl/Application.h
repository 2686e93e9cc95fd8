// The process-wide Application object: executable path and title.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace vcl {

class TApplication {
 public:
  /// Full path of the running executable (from /proc/self/exe on Linux).
  String ExeName() const;
  const String& Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }

 private:
  String FTitle;
};

/// The one application object of the process.
extern TApplication* const Application;

}  // namespace vcl
