// The in-memory record source of the tests: a table of fields and rows, walked by the
// consumer protocol.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "reader/LumoMultiDDReader.h"

namespace lumo::test {

using Value = std::optional<vcl::String>;  // nullopt is a null value
using Row = std::vector<Value>;

/// Header and rows of a record source (a row holds one value per field) and the record count
/// it reports: the number of rows unless given (a forged header, or -1 for "not known").
struct TTable {
  std::vector<vcl::String> FFields;
  std::vector<Row> FRows;
  std::optional<int> FRecordCount = std::nullopt;
  bool operator==(const TTable&) const = default;
};

/// Shows a table in failure messages, bytes outside printable ASCII as \xNN.
inline void PrintTo(const TTable& ATable, std::ostream* AOut) {
  auto show = [&](const vcl::String& AText) {
    *AOut << '"';
    for (unsigned char c : AText) {
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        *AOut << c;
      } else {
        static const char* digits = "0123456789ABCDEF";
        *AOut << "\\x" << digits[c >> 4] << digits[c & 15];
      }
    }
    *AOut << '"';
  };
  *AOut << "fields[";
  for (const auto& f : ATable.FFields) {
    show(f);
    *AOut << ' ';
  }
  *AOut << "] count ";
  if (ATable.FRecordCount)
    *AOut << *ATable.FRecordCount;
  else
    *AOut << "(rows)";
  *AOut << " rows[";
  for (const Row& r : ATable.FRows) {
    *AOut << '(';
    for (const Value& v : r) {
      if (v)
        show(*v);
      else
        *AOut << "null";
      *AOut << ' ';
    }
    *AOut << ')';
  }
  *AOut << ']';
}

/// Default header of a dictionary source.
inline std::vector<vcl::String> DefaultFields() {
  return {"DDKey", "CodePage", "SeqNo", "DisplayValue"};
}

/// Forward-only record source over a TTable; counts the control calls of a walk and reports
/// its destruction through an optional flag. A column that does not exist fails loudly
/// (std::out_of_range).
class TMemorySource : public TCustomDDReader {
 public:
  explicit TMemorySource(TTable ATable, bool* ADestroyed = nullptr)
      : FTable(std::move(ATable)), FDestroyed(ADestroyed) {}
  ~TMemorySource() override {
    if (FDestroyed) *FDestroyed = true;
  }

  void _First() override { FRecNo = FTable.FRows.empty() ? 0 : 1; }
  void _Next() override {
    if (FRecNo >= 1 && FRecNo <= static_cast<int>(FTable.FRows.size())) ++FRecNo;
  }
  bool _Eof() override { return FRecNo < 1 || FRecNo > static_cast<int>(FTable.FRows.size()); }
  int _GetFieldCount() override { return static_cast<int>(FTable.FFields.size()); }
  int _GetRecordCount() override {
    return FTable.FRecordCount ? *FTable.FRecordCount : static_cast<int>(FTable.FRows.size());
  }
  int _GetRecordNo() override { return _Eof() ? 0 : FRecNo; }
  const vcl::String& _GetFieldName(int AIndex) override { return FTable.FFields.at(Col(AIndex)); }
  const vcl::String& _GetFieldValue(int AIndex) override {
    const Value& v = Cell(AIndex);
    return v ? *v : FEmpty;
  }
  const vcl::String& _GetFieldValue(const vcl::String& AFieldName) override {
    const int i = IndexOf(AFieldName);
    return i >= 0 ? _GetFieldValue(i) : FEmpty;
  }
  bool _FieldIsNull(int AIndex) override { return !Cell(AIndex); }
  bool _FieldIsNull(const vcl::String& AFieldName) override {
    const int i = IndexOf(AFieldName);
    return i < 0 || _FieldIsNull(i);
  }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override { ++FDisableCalls; }
  void _EnableControls() override { ++FEnableCalls; }

  int FDisableCalls = 0;
  int FEnableCalls = 0;

 private:
  static size_t Col(int AIndex) { return static_cast<size_t>(AIndex); }
  const Value& Cell(int AIndex) const {
    return FTable.FRows.at(static_cast<size_t>(FRecNo - 1)).at(Col(AIndex));
  }
  int IndexOf(const vcl::String& AFieldName) const {
    for (size_t i = 0; i < FTable.FFields.size(); ++i)
      if (vcl::AnsiSameText(FTable.FFields[i], AFieldName)) return static_cast<int>(i);
    return -1;
  }

  TTable FTable;
  bool* FDestroyed;
  int FRecNo = 0;
  const vcl::String FEmpty;
};

/// Rows of plain values (none null).
inline std::vector<Row> RowsOf(const std::vector<std::vector<vcl::String>>& ARows) {
  std::vector<Row> rows;
  rows.reserve(ARows.size());
  for (const auto& r : ARows) rows.emplace_back(r.begin(), r.end());
  return rows;
}

}  // namespace lumo::test
