// Class handlers for datasets and data grids.
#include "database/LumoMultiDBClassMethod.h"

#include "hashlist/ModuleStart.h"
#include "platform/db/DBGrids.h"

namespace lumo {

namespace {

/// Never instantiated: names the grid's protected Columns from a derived class and applies it
/// to any grid through a member pointer.
class TCustomDBGrid_Temp : public vcl::TCustomDBGrid {
 public:
  TCustomDBGrid_Temp() = delete;
  static vcl::TDBGridColumns* ColumnsOf(const vcl::TCustomDBGrid* AGrid) {
    return (AGrid->*(&TCustomDBGrid_Temp::Columns))();
  }
};

}  // namespace

void Proc_TDataSet(IDataLocate* ALocate, vcl::TObject* AObject, const vcl::String& ACodePage,
                   const vcl::String& ASeqNo, vcl::TFont*) {
  vcl::TFields* fields = static_cast<vcl::TDataSet*>(AObject)->Fields();
  for (int i = 0, n = fields->Count(); i < n; ++i) {
    vcl::TField* field = fields->Fields(i);
    field->SetDisplayLabel(GetDisplayValue(ALocate, field->DisplayLabel(), ACodePage, ASeqNo));
  }
}

void Proc_TCustomDBGrid(IDataLocate* ALocate, vcl::TObject* AObject, const vcl::String& ACodePage,
                        const vcl::String& ASeqNo, vcl::TFont*) {
  vcl::TDBGridColumns* columns =
      TCustomDBGrid_Temp::ColumnsOf(static_cast<vcl::TCustomDBGrid*>(AObject));
  for (int i = 0, n = columns->Count(); i < n; ++i) {
    vcl::TColumnTitle* title = columns->Items(i)->Title();
    title->SetCaption(GetDisplayValue(ALocate, title->Caption(), ACodePage, ASeqNo));
  }
}

namespace LumoMultiDBClassMethod {
namespace {
detail::TModuleStart GStart;
}
void Initialize() {
  if (!GStart.Enter()) return;
  if (LumoClassMethodStorage)
    LumoClassMethodStorage->RegisterClassMethod(vcl::TCustomDBGrid::StaticClass(),
                                                &Proc_TCustomDBGrid);
}
void Finalize() {
  if (!GStart.Leave()) return;
  // The core library may have been shut down first (static linking orders shut-down freely).
  if (LumoClassMethodStorage)
    LumoClassMethodStorage->UnRegisterClassMethod(vcl::TCustomDBGrid::StaticClass());
}
}  // namespace LumoMultiDBClassMethod

}  // namespace lumo
