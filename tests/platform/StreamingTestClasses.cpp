// Metaclasses of the component streaming test classes.
#include "StreamingTestClasses.h"

namespace streamtest {

VCL_DEFINE_CLASS(TTestFont)
VCL_DEFINE_COLLECTION_ITEM(TTestItem)
VCL_DEFINE_COMPONENT(TThing)
VCL_DEFINE_COMPONENT(TTestForm)
VCL_DEFINE_COMPONENT(TTestFrame)

}  // namespace streamtest
