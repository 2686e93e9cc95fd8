// Records in memory.
#include "tools/lumo/Records.h"

#include "platform/rtl/SysUtils.h"
#include "tools/lumo/Errors.h"

namespace lumo::tool {

// Holds dictionary records in memory and moves them between record sources and plain structs.
// MapColumns finds the four columns, ReadRecords uses that map to walk a source into a vector, and
// RecordsSource turns such a vector back into a source.
VCL_DEFINE_CLASS(TMemorySource)

void TMemorySource::Add(std::vector<std::string> AValues, std::vector<uint8_t> ANulls) {
  // Short rows are padded with empty, non-null values and extra values are dropped, so an index
  // that Find returns is valid in each row.
  AValues.resize(FFields.size());
  ANulls.resize(FFields.size());
  FRows.push_back({std::move(AValues), std::move(ANulls)});
}

int TMemorySource::Find(const vcl::String& AFieldName) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (vcl::AnsiCompareText(FFields[i], AFieldName) == 0) return static_cast<int>(i);
  return -1;
}

const vcl::String& TMemorySource::_GetFieldValue(const vcl::String& AFieldName) {
  static const vcl::String empty;
  const int i = Find(AFieldName);
  // The empty check must come before Current(), whose size() - 1 would wrap around with no rows.
  return i < 0 || FRows.empty() ? empty : Current().FValues[Index(i)];
}

bool TMemorySource::_FieldIsNull(const vcl::String& AFieldName) {
  const int i = Find(AFieldName);
  return i < 0 || FRows.empty() || Current().FNulls[Index(i)] != 0;
}

TColumnMap MapColumns(IDataRead* ASource) {
  TColumnMap map;
  const auto& names = DefaultFields();
  for (int i = 0, n = ASource->_GetFieldCount(); i < n; ++i) {
    const vcl::String& name = ASource->_GetFieldName(i);
    if (vcl::AnsiCompareText(name, names[0]) == 0)
      map.FKey = i;
    else if (vcl::AnsiCompareText(name, names[1]) == 0)
      map.FCodePage = i;
    else if (vcl::AnsiCompareText(name, names[2]) == 0)
      map.FSeqNo = i;
    else if (vcl::AnsiCompareText(name, names[3]) == 0)
      map.FValue = i;
  }
  // Tested only after the loop, since a later column of the same name may have replaced index 0:
  // CodePage, DDKey, CodePage gives 2 and leaves the flag unset.
  if (map.FCodePage == 0) map.FCodePage = -1, map.FCodePageFirst = true;
  if (map.FSeqNo == 0) map.FSeqNo = -1, map.FSeqNoFirst = true;
  return map;
}

std::vector<TDictRecord> ReadRecords(IDataRead* ASource, const TColumnMap& AMap) {
  std::vector<TDictRecord> records;
  // A negative count cast to size_t would ask for a huge reservation; the loop itself relies on
  // _Eof alone.
  if (ASource->_GetRecordCount() > 0)
    records.reserve(static_cast<size_t>(ASource->_GetRecordCount()));
  TDataReadControls controls(ASource);
  int no = 0;
  for (ASource->_First(); !ASource->_Eof(); ASource->_Next()) {
    TDictRecord r;
    r.FRecordNo = ++no;
    if (AMap.FKey >= 0) r.FKey = ASource->_GetFieldValue(AMap.FKey);
    if (AMap.FCodePage > 0) r.FCodePage = ASource->_GetFieldValue(AMap.FCodePage);
    if (AMap.FSeqNo > 0) r.FSeqNo = ASource->_GetFieldValue(AMap.FSeqNo);
    if (AMap.FValue >= 0) {
      r.FValue = ASource->_GetFieldValue(AMap.FValue);
      r.FValueNull = ASource->_FieldIsNull(AMap.FValue);
    } else {
      r.FValueNull = true;
    }
    records.push_back(std::move(r));
  }
  return records;
}

vcl::IntfPtr<IDataRead> RecordsSource(const std::vector<TDictRecord>& ARecords) {
  auto* source = new TMemorySource(DefaultFields());
  // Takes ownership before the rows are added, so an exception in Add does not leak the source.
  vcl::IntfPtr<IDataRead> held(source);
  for (const TDictRecord& r : ARecords)
    source->Add({r.FKey, r.FCodePage, r.FSeqNo, r.FValue},
                {0, 0, 0, static_cast<uint8_t>(r.FValueNull)});
  return held;
}

}  // namespace lumo::tool
