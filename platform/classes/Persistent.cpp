// TPersistent: assignment protocol and its standard error.
#include "platform/classes/Persistent.h"

namespace vcl {

VCL_DEFINE_CLASS(TPersistent)

void TPersistent::Assign(TPersistent* ASource) {
  if (ASource) {
    ASource->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* ADest) {
  // Reached when neither side knows the pair: report it from the destination's view.
  ADest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* ASource) {
  const String source = ASource ? ASource->ClassName() : String("nil");
  throw EConvertError(Format("Cannot assign a %s to a %s", {source, ClassName()}));
}

void TPersistent::DefineProperties(TFiler*) {}

String TPersistent::GetNamePath() const {
  // Objects without a name of their own are named by their class, as the platform does.
  return ClassName();
}

}  // namespace vcl
