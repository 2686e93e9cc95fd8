// Shared part of the reader fuzz targets: read a source completely, write it back with the
// matching writer and check that the copy reads back the same.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "reader/LumoMultiDDReader.h"
#include "reader/LumoMultiDDWriter.h"

namespace lumo::fuzz {

struct Table {
  std::vector<vcl::String> FFields;
  std::vector<std::vector<std::optional<vcl::String>>> FRows;
  bool operator==(const Table&) const = default;
};

/// Walks the source by the consumer protocol, by index and by name.
inline Table ReadAll(IDataRead* ASource) {
  Table t;
  const int fields = ASource->_GetFieldCount();
  for (int i = 0; i < fields; ++i) t.FFields.push_back(ASource->_GetFieldName(i));
  ASource->_First();
  while (!ASource->_Eof()) {
    auto& row = t.FRows.emplace_back();
    for (int i = 0; i < fields; ++i) {
      const vcl::String& byName = ASource->_GetFieldValue(t.FFields[static_cast<size_t>(i)]);
      (void)byName;
      if (ASource->_FieldIsNull(i))
        row.emplace_back();
      else
        row.emplace_back(ASource->_GetFieldValue(i));
    }
    ASource->_Next();
  }
  return t;
}

inline void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

/// Reads AData with reader R, writes what it read with AWrite and checks the copy.
template <class R, class W>
void RoundTrip(const uint8_t* AData, size_t ASize, W&& AWrite) {
  vcl::TStringStream input(std::string(reinterpret_cast<const char*>(AData), ASize));
  Table first;
  try {
    vcl::IntfPtr<IDataRead> reader(new R(&input));
    first = ReadAll(reader.Get());
    vcl::TMemoryStream copy;
    AWrite(reader, &copy);
    vcl::IntfPtr<IDataRead> again(new R(&copy));
    Check(ReadAll(again.Get()) == first);
  } catch (const vcl::EConvertError&) {  // `#` without a code in the form-file syntax
  } catch (const vcl::EReadError&) {     // truncated or inconsistent binary data
  }
}

}  // namespace lumo::fuzz
