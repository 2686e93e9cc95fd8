// Test kit of the database tests: dictionary tables over every engine and their records.
#pragma once

#include <string>
#include <vector>

#include "dictionary/MemorySource.h"
#include "lumodb.h"
#include "support/DataSetEngines.h"
#include "support/TestSupport.h"

namespace lumo::test {

/// One record of a dictionary table; a null pointer is a null value.
struct TDDRow {
  const char* FKey;
  const char* FCodePage;
  const char* FSeqNo;
  vcl::String FValue;
  bool FValueNull = false;
};

/// Sets AField from AValue, or clears it for a null pointer.
inline void SetOrClear(vcl::TField* AField, const char* AValue) {
  if (AValue)
    AField->SetAsString(AValue);
  else
    AField->Clear();
}

/// Appends ARows to a dataset with the four default dictionary columns.
inline void AddRows(vcl::TDataSet* ADataSet, const std::vector<TDDRow>& ARows) {
  for (const TDDRow& r : ARows) {
    ADataSet->Append();
    SetOrClear(ADataSet->FieldByName("DDKey"), r.FKey);
    SetOrClear(ADataSet->FieldByName("CodePage"), r.FCodePage);
    SetOrClear(ADataSet->FieldByName("SeqNo"), r.FSeqNo);
    if (r.FValueNull)
      ADataSet->FieldByName("DisplayValue")->Clear();
    else
      ADataSet->FieldByName("DisplayValue")->SetAsString(r.FValue);
    ADataSet->Post();
  }
}

/// A new dictionary table: key and text as memos, code page and qualifier as strings, the
/// text as a blob when AValueType says so.
inline vcl::TDataSet* DictionaryTable(lumo_test::TEngine& AEngine, const vcl::String& AName,
                                      vcl::TFieldType AValueType = vcl::ftMemo) {
  return AEngine.CreateTable(AName, {{"DDKey", vcl::ftMemo},
                                     {"CodePage", vcl::ftString},
                                     {"SeqNo", vcl::ftString},
                                     {"DisplayValue", AValueType}});
}

}  // namespace lumo::test
