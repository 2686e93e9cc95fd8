// Test support for the reader tests: an in-memory record source, a table read back from any
// source, a stream that takes only so many bytes, and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"
#include "support/TestSupport.h"

namespace lumo::test {

using Value = std::optional<vcl::String>;  // nullopt is a null value
using Row = std::vector<Value>;

/// What a source holds, as read by the consumer protocol.
struct Table {
  std::vector<vcl::String> FFields;
  std::vector<Row> FRows;
  int FRecordCount = 0;
  bool operator==(const Table&) const = default;
};

/// Shows a table in failure messages, bytes outside printable ASCII as \xNN.
inline void PrintTo(const Table& ATable, std::ostream* AOut) {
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
  *AOut << "] count " << ATable.FRecordCount << " rows[";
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

inline const std::vector<vcl::String> kDefaultFields = {"DDKey", "CodePage", "SeqNo",
                                                        "DisplayValue"};

/// Record source over a table in memory; counts the protocol calls and reports its
/// destruction through an optional flag.
class TTableSource : public TCustomDDReader {
 public:
  explicit TTableSource(Table ATable, bool* ADestroyed = nullptr)
      : FTable(std::move(ATable)), FDestroyed(ADestroyed) {}
  ~TTableSource() override {
    if (FDestroyed) *FDestroyed = true;
  }
  void _First() override { FNo = FTable.FRows.empty() ? 0 : 1; }
  void _Next() override {
    if (FNo >= 1 && FNo <= static_cast<int>(FTable.FRows.size())) ++FNo;
  }
  bool _Eof() override { return FNo < 1 || FNo > static_cast<int>(FTable.FRows.size()); }
  int _GetFieldCount() override { return static_cast<int>(FTable.FFields.size()); }
  int _GetRecordCount() override { return FTable.FRecordCount; }
  int _GetRecordNo() override { return FNo; }
  const vcl::String& _GetFieldName(int AIndex) override { return FTable.FFields.at(AIndex); }
  const vcl::String& _GetFieldValue(int AIndex) override {
    const Value& v = Cell(AIndex);
    return v ? *v : FEmpty;
  }
  const vcl::String& _GetFieldValue(const vcl::String&) override { return FEmpty; }
  bool _FieldIsNull(int AIndex) override { return !Cell(AIndex); }
  bool _FieldIsNull(const vcl::String&) override { return true; }
  bool _FieldIsBlob(int) override { return false; }
  bool _FieldIsBlob(const vcl::String&) override { return false; }
  void _DisableControls() override { ++FDisableCalls; }
  void _EnableControls() override { ++FEnableCalls; }

  int FDisableCalls = 0;
  int FEnableCalls = 0;

 private:
  const Value& Cell(int AIndex) const {
    return FTable.FRows.at(static_cast<size_t>(FNo - 1)).at(static_cast<size_t>(AIndex));
  }
  Table FTable;
  bool* FDestroyed;
  int FNo = 0;
  const vcl::String FEmpty;
};

/// Walks ASource by the consumer protocol and returns what it holds.
inline Table ReadAll(IDataRead* ASource) {
  Table t;
  for (int i = 0; i < ASource->_GetFieldCount(); ++i)
    t.FFields.push_back(ASource->_GetFieldName(i));
  t.FRecordCount = ASource->_GetRecordCount();
  ASource->_DisableControls();
  ASource->_First();
  while (!ASource->_Eof()) {
    Row row;
    for (int i = 0; i < ASource->_GetFieldCount(); ++i) {
      if (ASource->_FieldIsNull(i))
        row.push_back(std::nullopt);
      else
        row.push_back(ASource->_GetFieldValue(i));
    }
    EXPECT_EQ(ASource->_GetRecordNo(), static_cast<int>(t.FRows.size()) + 1);
    t.FRows.push_back(std::move(row));
    ASource->_Next();
  }
  ASource->_EnableControls();
  return t;
}

/// Reads AData with the reader registered under AReaderID.
inline Table ReadWith(const vcl::String& AReaderID, const std::string& AData) {
  vcl::TStringStream stream(AData);
  vcl::IntfPtr<IDataRead> reader(LumoDDReaderStorage->GetDDReader(AReaderID)->Create(&stream));
  return ReadAll(reader.Get());
}

/// Memory stream that takes at most FLimit bytes in all, then reports short writes.
class TShortStream : public vcl::TMemoryStream {
 public:
  explicit TShortStream(int64_t ALimit) : FLimit(ALimit) {}
  int64_t Write(const void* ABuffer, int64_t ACount) override {
    const int64_t room = FLimit - Size();
    return TMemoryStream::Write(ABuffer, ACount < room ? ACount : (room > 0 ? room : 0));
  }

 private:
  int64_t FLimit;
};

using lumo::test::TTempDir;

/// Bytes of a file.
inline std::string FileBytes(const std::string& AFileName) {
  vcl::TMemoryStream m;
  m.LoadFromFile(AFileName);
  return std::string(m.Memory(), static_cast<size_t>(m.Size()));
}

}  // namespace lumo::test
