// Fuzz target: the compiled dictionary on arbitrary bytes, as the mapped dictionary looks keys
// up in it and as its reader converts it; lookups answer from inside the bytes or not at all.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzReaderSupport.h"
#include "reader/LumoCompiledDD.h"

namespace {

/// Looks AKey up and checks that a found value lies inside the AData .. AData + ASize.
void Probe(const lumo::compiled::TCompiledImage& AImage, std::string_view AKey,
           const std::byte* AData, size_t ASize) {
  std::string_view value;
  if (!AImage.Find(AKey, value)) return;
  const auto* first = reinterpret_cast<const char*>(AData);
  lumo::fuzz::Check(value.data() >= first && value.size() <= ASize &&
                    value.data() - first <= static_cast<std::ptrdiff_t>(ASize - value.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  using namespace lumo;
  // A copy of exactly the input's size: a read past its end is a heap overflow.
  std::unique_ptr<std::byte[]> bytes(new std::byte[ASize ? ASize : 1]);
  if (ASize) std::memcpy(bytes.get(), AData, ASize);
  try {
    const auto image = compiled::TCompiledImage::Open({bytes.get(), ASize}, "fuzz");
    for (const char* key : {"Yes\t1031\t", "Open\t1252\t", "\t\t", ""})
      Probe(image, key, bytes.get(), ASize);
    // Keys cut from the input itself reach the entries a well-formed file would hold.
    for (size_t at = 64; at + 8 <= ASize && at < 64 + 64 * 16; at += 16)
      Probe(image,
            std::string_view(reinterpret_cast<const char*>(AData) + at,
                             std::min<size_t>(8 + at % 24, ASize - at)),
            bytes.get(), ASize);
  } catch (const vcl::EReadError&) {
  }
  fuzz::RoundTrip<TCompiledStreamDDReader>(AData, ASize, [](auto& ASource, vcl::TStream* AOut) {
    try {
      _SaveDataToCompiledStream(ASource, AOut);
    } catch (const vcl::Exception& e) {
      // A damaged table may hold one key twice or lack the key columns: refused as a file
      // whose table is inconsistent.
      throw vcl::EReadError(e.Message());
    }
  });
  return 0;
}
