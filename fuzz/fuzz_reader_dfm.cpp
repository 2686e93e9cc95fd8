// Fuzz target: the form-file-syntax text reader on arbitrary bytes, and its encoder/decoder
// pair.
#include "FuzzReaderSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace lumo;
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
  for (char quote : {'"', '\''}) {
    vcl::String decoded;
    DecodeTextDFMStr(EncodeTextDFMStr(bytes, quote), quote, decoded);
    fuzz::Check(decoded == bytes);
    try {
      DecodeTextDFMStr(bytes, quote, decoded);  // hand-written field text
    } catch (const vcl::EConvertError&) {
    }
  }
  fuzz::RoundTrip<TTextDFMStreamDDReader>(AData, ASize, [](auto& ASource, vcl::TStream* AOut) {
    _SaveDataToTextStream(ASource, AOut, &EncodeTextDFMStr, ',', '"');
  });
  return 0;
}
