// Records in memory: a record source over a table the tool builds, and a dictionary's records
// read the way the dictionary build reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/LumoMultiDDReader.h"

namespace lumo::tool {

/// A record source over rows held in memory (templates, merged dictionaries, gettext files).
class TMemorySource : public TCustomDDReader {
  VCL_CLASS(TMemorySource, TCustomDDReader)

 public:
  explicit TMemorySource(std::vector<std::string> AFields) : FFields(std::move(AFields)) {}
  /// Appends a row; AValues and ANulls have one entry per field.
  void Add(std::vector<std::string> AValues, std::vector<uint8_t> ANulls);
  size_t Count() const { return FRows.size(); }

  void _First() override { FRow = 0; }
  void _Next() override {
    if (FRow < FRows.size()) ++FRow;
  }
  bool _Eof() override { return FRow >= FRows.size(); }
  int _GetFieldCount() override { return static_cast<int>(FFields.size()); }
  int _GetRecordCount() override { return static_cast<int>(FRows.size()); }
  int _GetRecordNo() override {
    return _Eof() ? static_cast<int>(FRows.size()) : static_cast<int>(FRow) + 1;
  }
  const vcl::String& _GetFieldName(int AIndex) override { return FFields[Index(AIndex)]; }
  const vcl::String& _GetFieldValue(int AIndex) override {
    return Current().FValues[Index(AIndex)];
  }
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override;
  bool _FieldIsNull(int AIndex) override { return Current().FNulls[Index(AIndex)] != 0; }
  bool _FieldIsNull(const vcl::String& AFieldName) override;
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override {}
  void _EnableControls() override {}

 private:
  struct TRow {
    std::vector<std::string> FValues;
    std::vector<uint8_t> FNulls;
  };
  static size_t Index(int AIndex) { return static_cast<size_t>(AIndex); }
  /// The current row, or the last one after the end (its values stay readable).
  const TRow& Current() const { return FRows[FRow < FRows.size() ? FRow : FRows.size() - 1]; }
  int Find(const vcl::String& AFieldName) const;

  std::vector<std::string> FFields;
  std::vector<TRow> FRows;
  size_t FRow = 0;
};

/// The four default column names of a dictionary.
inline const std::vector<std::string>& DefaultFields() {
  static const std::vector<std::string> fields{"DDKey", "CodePage", "SeqNo", "DisplayValue"};
  return fields;
}

/// One dictionary record as a dictionary's build sees it.
struct TDictRecord {
  std::string FKey, FCodePage, FSeqNo, FValue;
  bool FValueNull = false;
  /// Ordinal of the record in its source, 1 for the first.
  int FRecordNo = 0;
};

/// Where a dictionary's build finds its four columns: the indexes into the source's fields,
/// −1 when absent. A code-page or sequence column in the first position counts as absent, as
/// the build reads it; the last of several columns with the same name wins.
struct TColumnMap {
  int FKey = -1, FCodePage = -1, FSeqNo = -1, FValue = -1;
  /// Set when a code-page or sequence column sits first and is therefore ignored.
  bool FCodePageFirst = false, FSeqNoFirst = false;
};
TColumnMap MapColumns(IDataRead* ASource);

/// Every record of ASource, read by the consumer protocol. ASource must have a key column.
std::vector<TDictRecord> ReadRecords(IDataRead* ASource, const TColumnMap& AMap);

/// A source of the four default columns over ARecords (a null value stays null).
vcl::IntfPtr<IDataRead> RecordsSource(const std::vector<TDictRecord>& ARecords);

/// The dictionary's composed key of a record: key TAB code page TAB sequence.
inline std::string ComposedKey(const std::string& AKey, const std::string& ACodePage,
                               const std::string& ASeqNo) {
  return AKey + '\t' + ACodePage + '\t' + ASeqNo;
}

}  // namespace lumo::tool
