// Fuzz target: the binary reader on arbitrary bytes, written back and read again.
#include "FuzzReaderSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace lumo;
  fuzz::RoundTrip<TBinaryStreamDDReader>(AData, ASize, [](auto& ASource, vcl::TStream* AOut) {
    _SaveDataToBinaryStream(ASource, AOut);
  });
  return 0;
}
