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
  /// The title of column AIndex, or null once the grid has fewer columns.
  static vcl::TColumnTitle* TitleOf(const vcl::TCustomDBGrid* AGrid, int AIndex) {
    vcl::TDBGridColumns* columns = ColumnsOf(AGrid);
    return AIndex < columns->Count() ? columns->Items(AIndex)->Title() : nullptr;
  }
};

/// True when the handler of ADataSet's class is the built-in one, which translates the label of
/// every field; another handler may leave some labels as they are.
bool TranslatesEveryLabel(const vcl::TDataSet* ADataSet) {
  const TClassMethod* entry =
      ADataSet && LumoClassMethodStorage
          ? LumoClassMethodStorage->GetNearstClassMethod(ADataSet->ClassType())
          : nullptr;
  return entry && entry->Method() == &Proc_TDataSet;
}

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
    vcl::TColumn* column = columns->Items(i);
    vcl::TColumnTitle* title = column->Title();
    const detail::TTextSite site{grid, "Columns", i, "Title.Caption"};
    // A title never set shows its field's label. The built-in dataset handler translates every
    // label: where it runs, the title follows the dataset's translation.
    vcl::TField* field = title->IsCaptionStored() ? nullptr : column->Field();
    if (field && TranslatesEveryLabel(field->DataSet())) {
      const auto read = [grid, i] {
        vcl::TColumnTitle* t = TCustomDBGrid_Temp::TitleOf(grid, i);
        return t ? t->Caption() : vcl::String();
      };
      const auto write = [grid, i](const vcl::String& AValue) {
        if (vcl::TColumnTitle* t = TCustomDBGrid_Temp::TitleOf(grid, i)) t->SetCaption(AValue);
      };
      if (detail::FollowsTextOf(ALocate, field->DataSet(), {site, read, write}, ACodePage, ASeqNo))
        continue;
    }
    detail::NoteTextSite(ALocate, site);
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
