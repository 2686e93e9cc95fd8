// Fuzz target: a stream dictionary built from arbitrary stored bytes in each reader format.
#include <cstddef>
#include <cstdint>

#include "dictionary/LumoMultiFileDD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  static const char* const ids[] = {"LumoTextCSV", "LumoTextDFM", "LumoBinary"};
  lumo::TLumoMultiStreamDD dd(nullptr);
  dd.SetDDReaderID(ids[AData[0] % 3]);
  // The second byte switches to custom column names, so that missing columns are reached too.
  if (ASize > 1 && (AData[1] & 1)) {
    dd.SetUseDefaultFields(false);
    dd.FieldsOption()->SetDDKeyField("DDKey");
    dd.FieldsOption()->SetDisplayValueField("Text");
  }
  dd.Dictionary()->Stream()->WriteBuffer(AData + 1, static_cast<int64_t>(ASize - 1));
  try {
    dd.GetDisplayValue("Open", "1252", "");
    dd.GetDisplayValueWordByWord("Open File", "1252", "");
  } catch (const vcl::Exception&) {
    // Malformed input may be reported; it must never crash, leak or hang.
  }
  return 0;
}
