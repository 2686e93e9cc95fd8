// Access shim to the protected text and font of a TControl, for the walk and the handlers.
#pragma once

#include "platform/controls/Controls.h"

namespace lumo {

/// Never instantiated: it only names TControl's protected members from a derived class, which
/// the language allows, and applies them to any TControl through member pointers.
class TControl_Temp : public vcl::TControl {
 public:
  TControl_Temp() = delete;

  static const vcl::String& TextOf(const vcl::TControl* AControl) {
    return (AControl->*(&TControl_Temp::Text))();
  }
  static void SetTextOf(vcl::TControl* AControl, const vcl::String& AValue) {
    (AControl->*(&TControl_Temp::SetText))(AValue);
  }
  /// Copies AFont into the control's own font (TFont::Assign).
  static void SetFontOf(vcl::TControl* AControl, vcl::TFont* AFont) {
    (AControl->*(&TControl_Temp::SetFont))(AFont);
  }
  static vcl::TFont* FontOf(const vcl::TControl* AControl) {
    return (AControl->*(&TControl_Temp::Font))();
  }
};

}  // namespace lumo
