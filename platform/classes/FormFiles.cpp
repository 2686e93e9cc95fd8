// Reading and writing components as form files and form resources, and format detection.
#include "platform/classes/FormFiles.h"

#include <new>

#include "platform/classes/Filer.h"
#include "platform/classes/FormBinary.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {

namespace {

/// Resource header of a compiled form: 0xFF, the type RT_RCDATA (10) as a 16-bit ordinal, the
/// upper-case name ending in NUL, 16-bit memory flags, 32-bit payload size.
constexpr uint16_t kResourceFlags = 0x1030;

std::string ResourceHeader(const String& AName, uint32_t ASize) {
  detail::TBinaryOutput out;
  out.WriteByte(0xFF);
  out.WriteU16(10);
  out.WriteBytes(UpperCase(AName));
  out.WriteByte(0);
  out.WriteU16(kResourceFlags);
  out.WriteU32(ASize);
  return std::move(out.Data());
}

/// Reads a resource header at the stream's position and returns the payload's size.
uint32_t ReadResourceHeader(TStream* AStream) {
  const int64_t start = AStream->Position();
  auto fail = [&]() -> uint32_t {
    throw EReadError(
        Format("Invalid stream format: resource header expected at offset %d", {start}));
  };
  uint8_t b = 0;
  auto byte = [&]() {
    if (AStream->Read(&b, 1) != 1) fail();
    return b;
  };
  if (byte() != 0xFF || byte() != 10 || byte() != 0) fail();
  // Name: a NUL-terminated string, or 0xFF and a 16-bit ordinal.
  if (const uint8_t first = byte(); first == 0xFF) {
    byte();
    byte();
  } else {
    int n = 0;
    for (uint8_t c = first; c != 0; c = byte())
      if (++n > 256) fail();
  }
  byte();
  byte();
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(byte()) << (8 * i);
  if (size > AStream->Size() - AStream->Position()) fail();
  return size;
}

std::string BinaryOf(TComponent* AInstance) {
  TMemoryStream stream;
  {
    TWriter writer(&stream);
    writer.WriteRootComponent(AInstance);
  }
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

/// Reads a component from AStream. Running out of memory raises EOutOfMemory with the message
/// AWhere gives for the offset the reader reached (a failed read leaves the stream there).
/// AStream is the caller's own, whose offsets the reader's errors name, or (ACopy) a copy in
/// memory, whose offsets mean nothing to the caller: then the reader's own out-of-memory errors
/// are named by AWhere too.
template <class TWhere>
TComponent* ReadFrom(TStream* AStream, TComponent* AInstance, bool ACopy, const TWhere& AWhere) {
  try {
    TReader reader(AStream);
    return reader.ReadRootComponent(AInstance);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(AWhere(AStream->Position()));
  } catch (const EOutOfMemory&) {
    if (!ACopy) throw;
    throw EOutOfMemory(AWhere(AStream->Position()));
  }
}

String ComponentAt(int64_t AOffset) {
  return Format("Out of memory reading a component at offset %d", {AOffset});
}

}  // namespace

TStreamOriginalFormat TestStreamFormat(TStream* AStream) {
  const int64_t start = AStream->Position();
  char head[4] = {};
  const int64_t n = AStream->Read(head, 4);
  AStream->SetPosition(start);
  if (n >= 4 && std::string_view(head, 4) == "TPF0") return sofBinary;
  if (n >= 3 && static_cast<uint8_t>(head[0]) == 0xFF && head[1] == 10 && head[2] == 0)
    return sofBinary;
  if (n >= 3 && std::string_view(head, 3) == kUTF8ByteOrderMark) return sofUTF8Text;
  if (n >= 1 && std::string_view("oOiI \t\r\n").find(head[0]) != std::string_view::npos)
    return sofText;
  return sofUnknown;
}

void ObjectResourceToText(TStream* AInput, TStream* AOutput) {
  const uint32_t size = ReadResourceHeader(AInput);
  const int64_t start = AInput->Position();
  const std::string text = detail::ObjectBinaryToTextAt(detail::ReadFormData(AInput, size), start);
  detail::WriteFormData(AOutput, text);
}

void ObjectTextToResource(TStream* AInput, TStream* AOutput) {
  const std::string text = detail::ReadFormRest(AInput);
  const std::string binary = ObjectTextToBinary(text);
  // The resource is named after the root's class, as compiled forms are.
  detail::TBinaryInput in(binary);
  in.ReadBytes(4);
  if ((in.PeekByte() & 0xF0) == 0xF0 && (in.ReadByte() & detail::kFlagChildPos))
    in.SkipValueOf(in.ReadValueType());
  const std::string header =
      ResourceHeader(in.ReadShortString(), static_cast<uint32_t>(binary.size()));
  detail::WriteFormData(AOutput, header);
  detail::WriteFormData(AOutput, binary);
}

TComponent* ReadComponent(TStream* AStream, TComponent* AInstance) {
  return ReadFrom(AStream, AInstance, false, ComponentAt);
}

void WriteComponent(TStream* AStream, TComponent* AInstance) {
  TWriter writer(AStream);
  writer.WriteRootComponent(AInstance);
}

TComponent* ReadComponentRes(TStream* AStream, TComponent* AInstance) {
  switch (TestStreamFormat(AStream)) {
    case sofBinary: {
      const int64_t start = AStream->Position();
      uint8_t first = 0;
      AStream->Read(&first, 1);
      AStream->SetPosition(start);
      if (first != 0xFF) return ReadComponent(AStream, AInstance);
      const uint32_t size = ReadResourceHeader(AStream);
      const int64_t payload = AStream->Position();
      TStringStream binary(detail::ReadFormData(AStream, size));
      return ReadFrom(&binary, AInstance, true,
                      [&](int64_t AOffset) { return ComponentAt(payload + AOffset); });
    }
    case sofText:
    case sofUTF8Text: {
      const int64_t start = AStream->Position();
      TStringStream binary(ObjectTextToBinary(detail::ReadFormRest(AStream)));
      return ReadFrom(&binary, AInstance, true, [&](int64_t) {
        return Format("Out of memory reading a component from the text form at offset %d", {start});
      });
    }
    case sofUnknown:
      break;
  }
  throw EReadError("Invalid stream format: neither a binary nor a text form");
}

void WriteComponentRes(TStream* AStream, const String& AResName, TComponent* AInstance) {
  const std::string binary = BinaryOf(AInstance);
  const std::string header = ResourceHeader(AResName, static_cast<uint32_t>(binary.size()));
  AStream->WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  AStream->WriteBuffer(binary.data(), static_cast<int64_t>(binary.size()));
}

TComponent* ReadComponentResFile(const String& AFileName, TComponent* AInstance) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  try {
    return ReadComponentRes(&stream, AInstance);
  } catch (EOutOfMemory& e) {
    e.SetMessage(e.Message() + Format(" of \"%s\"", {AFileName}));
    throw;
  }
}

void WriteComponentResFile(const String& AFileName, TComponent* AInstance) {
  // Built in memory first, then written beside the target and renamed into place: a component
  // that fails to write, a full disk or a size limit leaves the old file as it was.
  TMemoryStream data;
  WriteComponentRes(&data, AInstance->ClassName(), AInstance);
  TSafeFileStream stream(AFileName);
  stream.WriteBuffer(data.Memory(), data.Size());
  stream.Commit();
}

void WriteComponentTextFile(const String& AFileName, TComponent* AInstance) {
  const std::string text = ObjectBinaryToText(BinaryOf(AInstance));
  TSafeFileStream stream(AFileName);
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.Commit();
}

}  // namespace vcl
