// Class handlers of the database package: dataset field labels and data grid column titles.
#pragma once

#include "replace/LumoMultiClassMethod.h"

namespace lumo {

/// Translates the DisplayLabel of every field of a TDataSet (a label not set reads as the
/// FieldName) and stores the translation. Not registered at start-up: register it for
/// TDataSet (or a descendant) to have field labels translated.
void Proc_TDataSet(IDataLocate* ALocate, vcl::TObject* AObject, const vcl::String& ACodePage,
                   const vcl::String& ASeqNo, vcl::TFont* AFont);
/// Translates the Title.Caption of every column of a TCustomDBGrid (a title not set reads as
/// its field's label) and stores the translation. Registered for TCustomDBGrid at start-up.
void Proc_TCustomDBGrid(IDataLocate* ALocate, vcl::TObject* AObject, const vcl::String& ACodePage,
                        const vcl::String& ASeqNo, vcl::TFont* AFont);

/// Start-up registers Proc_TCustomDBGrid for TCustomDBGrid in LumoClassMethodStorage;
/// shut-down removes it, only while that registry still exists.
namespace LumoMultiDBClassMethod {
void Initialize();
void Finalize();
}  // namespace LumoMultiDBClassMethod

}  // namespace lumo
