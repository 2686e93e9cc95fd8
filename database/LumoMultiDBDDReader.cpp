// Record source over a live dataset.
#include "database/LumoMultiDBDDReader.h"

#include "database/DBChecks.h"
#include "hashlist/ModuleStart.h"

namespace lumo {

// Answers record-reading calls straight from a dataset's current row, so moving that dataset's
// cursor, by whatever route, changes what the next call returns. Value lookups by index and by
// name both end in ValueOf, which returns a reference to the blob field's bytes or to a per-column
// buffer in FValues. The check helpers at the end supply the precondition errors that import and
// export share.
VCL_DEFINE_CLASS(TDBDDReader)

TDBDDReader::TDBDDReader(vcl::TDataSet* ADataSet) : FDataSet(ADataSet) {
  detail::CheckAssigned(ADataSet, "TDBDDReader.Create", "ADataSet");
}

const vcl::String& TDBDDReader::_GetFieldName(int AIndex) {
  return FDataSet->Fields()->Fields(AIndex)->FieldName();
}

// The reference for a non-blob field is overwritten when the same column is read again, so a
// caller that needs it past the next record must copy it.
const vcl::String& TDBDDReader::ValueOf(vcl::TField* AField) {
  if (AField->IsBlob()) return static_cast<vcl::TBlobField*>(AField)->Bytes();
  const auto slot = static_cast<size_t>(AField->Index());
  // Growing the vector relocates its strings and would break references already handed out, so the
  // first read makes room for every column at once. With 3 fields, reading column 1 first grows it
  // from 0 to 4 slots, and reading columns 0 and 2 then moves nothing.
  if (FValues.size() <= slot) FValues.resize(static_cast<size_t>(FDataSet->FieldCount()) + 1);
  return FValues[slot] = AField->AsString();
}

const vcl::String& TDBDDReader::_GetFieldValue(int AIndex) {
  return ValueOf(FDataSet->Fields()->Fields(AIndex));
}

const vcl::String& TDBDDReader::_GetFieldValue(const vcl::String& AFieldName) {
  return ValueOf(FDataSet->FieldByName(AFieldName));
}

bool TDBDDReader::_FieldIsNull(int AIndex) { return FDataSet->Fields()->Fields(AIndex)->IsNull(); }

bool TDBDDReader::_FieldIsNull(const vcl::String& AFieldName) {
  return FDataSet->FieldByName(AFieldName)->IsNull();
}

bool TDBDDReader::_FieldIsBlob(int AIndex) { return FDataSet->Fields()->Fields(AIndex)->IsBlob(); }

bool TDBDDReader::_FieldIsBlob(const vcl::String& AFieldName) {
  return FDataSet->FieldByName(AFieldName)->IsBlob();
}

namespace detail {

vcl::String DataSetName(const vcl::TDataSet* ADataSet) {
  return ADataSet->Name().empty() ? ADataSet->ClassName() : ADataSet->Name();
}

void CheckAssigned(const void* AObject, const char* AFunction, const char* AArgument) {
  if (!AObject) throw vcl::Exception(vcl::Format("%s: %s is nil", {AFunction, AArgument}));
}

// Dereferences the dataset at once, so CheckAssigned has to run first.
void CheckBrowsing(const vcl::TDataSet* ADataSet, const char* AFunction) {
  if (!ADataSet->Active())
    throw vcl::EDatabaseError(
        vcl::Format("%s: dataset %s is closed", {AFunction, DataSetName(ADataSet)}));
  if (ADataSet->State() == vcl::dsEdit || ADataSet->State() == vcl::dsInsert)
    throw vcl::EDatabaseError(
        vcl::Format("%s: dataset %s has a pending edit or insert; post or cancel it first",
                    {AFunction, DataSetName(ADataSet)}));
}

}  // namespace detail

namespace LumoMultiDBDDReader {
namespace {
detail::TModuleStart GStart;
}
void Initialize() { GStart.Enter(); }
void Finalize() { GStart.Leave(); }
}  // namespace LumoMultiDBDDReader

}  // namespace lumo
