// A design-time package whose Register fails halfway, for the host's tests.
#include "platform/designer/DesignIntf.h"

namespace {

class TFailingThing : public vcl::TComponent {
  VCL_CLASS(TFailingThing, vcl::TComponent)

 public:
  using vcl::TComponent::TComponent;
};
VCL_DEFINE_COMPONENT(TFailingThing)

void Register() {
  vcl::RegisterComponents("Failing", {TFailingThing::StaticClass()});
  throw vcl::Exception("the package is broken");
}

}  // namespace

VCL_DESIGN_PACKAGE("Failing package", &Register, nullptr, 0)
