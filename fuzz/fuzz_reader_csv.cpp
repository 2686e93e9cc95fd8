// Fuzz target: the CSV-syntax text reader on arbitrary bytes, and its encoder/decoder pair.
#include "FuzzReaderSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace lumo;
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
  for (char quote : {'"', '\''}) {
    vcl::String decoded;
    DecodeTextCSVStr(EncodeTextCSVStr(bytes, quote), quote, decoded);
    fuzz::Check(decoded == bytes);
    DecodeTextCSVStr(bytes, quote, decoded);  // hand-written field text: any result, no fault
  }
  fuzz::RoundTrip<TTextCSVStreamDDReader>(AData, ASize, [](auto& ASource, vcl::TStream* AOut) {
    _SaveDataToTextStream(ASource, AOut, &EncodeTextCSVStr, ',', '"');
  });
  return 0;
}
