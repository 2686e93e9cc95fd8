// Fuzz target: both form-file readers (text and binary) and the component reader on arbitrary
// bytes; a text the parser accepts must convert to text and back to the same binary.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"

namespace {

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

/// Reads AData as a binary form into a plain component, skipping whatever it cannot use.
void ReadInto(const std::string& AData) {
  vcl::TComponent root(nullptr);
  vcl::TStringStream stream(AData);
  try {
    vcl::TReader reader(&stream);
    reader.OnError = [](vcl::TReader*, const vcl::String&, bool& AHandled) { AHandled = true; };
    reader.ReadRootComponent(&root);
  } catch (const vcl::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static const bool registered = (vcl::RegisterClass(vcl::TComponent::StaticClass()), true);
  (void)registered;
  const std::string bytes(reinterpret_cast<const char*>(AData), ASize);

  try {
    (void)vcl::ObjectBinaryToText(bytes);
  } catch (const vcl::EReadError&) {
  }
  ReadInto(bytes);

  std::string binary;
  try {
    binary = vcl::ObjectTextToBinary(bytes);
  } catch (const vcl::EParserError&) {
    return 0;
  }
  const std::string text = vcl::ObjectBinaryToText(binary);  // must not fail on its own output
  Check(vcl::ObjectTextToBinary(text) == binary);
  ReadInto(binary);
  return 0;
}
