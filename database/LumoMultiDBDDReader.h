// Record source over a live dataset: TDBDDReader.
#pragma once

#include <vector>

#include "platform/db/DB.h"
#include "reader/LumoMultiDDReader.h"

namespace lumo {

/// IDataRead over a dataset: every operation is answered from the dataset's current state and
/// record; nothing is copied. The reader never opens, closes or frees the dataset. Field i is
/// the dataset's Fields[i]; names are resolved by the dataset's FieldByName (its error for an
/// unknown name applies). A blob or memo field's value is its bytes, unchanged (zero bytes
/// included); any other field's is its AsString; a null value reads as "".
class TDBDDReader : public TCustomDDReader {
  VCL_CLASS(TDBDDReader, TCustomDDReader)

 public:
  /// Stores the reference; reads nothing and moves no cursor. A null dataset raises
  /// vcl::Exception naming the argument.
  explicit TDBDDReader(vcl::TDataSet* ADataSet);

  vcl::TDataSet* DataSet() const { return FDataSet; }

  void _First() override { FDataSet->First(); }
  void _Next() override { FDataSet->Next(); }
  bool _Eof() override { return FDataSet->Eof(); }
  int _GetFieldCount() override { return FDataSet->FieldCount(); }
  int _GetRecordCount() override { return FDataSet->RecordCount(); }
  int _GetRecordNo() override { return FDataSet->RecNo(); }
  const vcl::String& _GetFieldName(int AIndex) override;
  const vcl::String& _GetFieldValue(int AIndex) override;
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override;
  bool _FieldIsNull(int AIndex) override;
  bool _FieldIsNull(const vcl::String& AFieldName) override;
  bool _FieldIsBlob(int AIndex) override;
  bool _FieldIsBlob(const vcl::String& AFieldName) override;
  void _DisableControls() override { FDataSet->DisableControls(); }
  void _EnableControls() override { FDataSet->EnableControls(); }

 private:
  const vcl::String& ValueOf(vcl::TField* AField);

  vcl::TDataSet* FDataSet;
  /// One buffer per column for values that are computed (AsString), so that references to
  /// different columns stay apart until the next record.
  std::vector<vcl::String> FValues;
};

/// Module start-up and shut-down (nothing to set up; they keep the library's module order).
namespace LumoMultiDBDDReader {
void Initialize();
void Finalize();
}  // namespace LumoMultiDBDDReader

}  // namespace lumo
