// Design-time registration of the dataset dictionary (plug-in lumodbdesign).
#include "design/LumoMultiDBReg.h"

#include "database/LumoMultiDBDD.h"
#include "platform/designer/DesignIntf.h"

namespace lumo {

// Puts the dataset dictionary component on the designer's palette: the package macro at the end
// passes Register to the designer along with the palette bitmaps and their count.
extern const vcl::TPackageResource LumoMultiDBRegBitmaps[];
extern const std::size_t LumoMultiDBRegBitmapsCount;

void LumoMultiDBReg::Register() {
  vcl::RegisterComponents("Lumo MultiLang", {TLumoMultiDBDD::StaticClass()});
}

}  // namespace lumo

VCL_DESIGN_PACKAGE("Lumo Multi-Language DB Component", &lumo::LumoMultiDBReg::Register,
                   lumo::LumoMultiDBRegBitmaps, lumo::LumoMultiDBRegBitmapsCount)
