// Class handlers for datasets and data grids.
#include "database/LumoMultiDBClassMethod.h"

#include "hashlist/ModuleStart.h"
#include "platform/db/DBGrids.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/WalkInternals.h"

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
  auto* dataSet = static_cast<vcl::TDataSet*>(AObject);
  vcl::TFields* fields = dataSet->Fields();
  for (int i = 0, n = fields->Count(); i < n; ++i) {
    vcl::TField* field = fields->Fields(i);
    detail::NoteTextSite(ALocate, {dataSet, "Fields", i, "DisplayLabel"});
    field->SetDisplayLabel(GetDisplayValue(ALocate, field->DisplayLabel(), ACodePage, ASeqNo));
  }
}

void Proc_TCustomDBGrid(IDataLocate* ALocate, vcl::TObject* AObject, const vcl::String& ACodePage,
                        const vcl::String& ASeqNo, vcl::TFont*) {
  auto* grid = static_cast<vcl::TCustomDBGrid*>(AObject);
  vcl::TDBGridColumns* columns = TCustomDBGrid_Temp::ColumnsOf(grid);
  for (int i = 0, n = columns->Count(); i < n; ++i) {
    vcl::TColumnTitle* title = columns->Items(i)->Title();
    detail::NoteTextSite(ALocate, {grid, "Columns", i, "Title.Caption"});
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
