// Fuzzes Format with arbitrary format strings over a fixed mixed argument list.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static int local = 0;
  const vcl::TVarRecs args = {7, -3, int64_t{1} << 40, 2.5, -1e300, "text", 'c', true, &local, 12};
  const std::string_view format(reinterpret_cast<const char*>(AData), ASize);
  try {
    vcl::Format(format, args);
  } catch (const vcl::EConvertError&) {
  }
  try {
    vcl::StrToInt64(std::string(format));
  } catch (const vcl::EConvertError&) {
  }
  return 0;
}
