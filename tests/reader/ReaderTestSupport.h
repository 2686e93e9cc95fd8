// Test support for the reader tests: a table read back from any source and a stream that
// takes only so many bytes.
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
#include "support/MemorySource.h"
#include "support/TestSupport.h"

namespace lumo::test {

/// Walks ASource by the consumer protocol and returns what it holds.
inline TTable ReadAll(IDataRead* ASource) {
  TTable t;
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
inline TTable ReadWith(const vcl::String& AReaderID, const std::string& AData) {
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
