// A form file's structure: parsing and writing the binary layout, and the three file layouts.
#include "tools/lumo/FormTree.h"

#include "platform/classes/Filer.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Encoding.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/Formats.h"
#include "tools/lumo/Text.h"

namespace lumo::tool {

using vcl::detail::TBinaryInput;
using vcl::detail::TBinaryOutput;

// Goes by the tag alone. These four tags are the ones String() decodes; for another tag it returns
// "", so test here first to tell an empty text from a value that is no text.
bool TFormValue::IsString() const {
  return FType == vcl::vaString || FType == vcl::vaLString || FType == vcl::vaWString ||
         FType == vcl::vaUTF8String;
}

// Decodes by the tag stored at the front of FRaw, not by FType. FRaw must therefore hold a stored
// value; a list or collection leaves it empty. A short string has a one-byte length, the other
// kinds a four-byte one.
std::string TFormValue::String() const {
  TBinaryInput in(FRaw);
  switch (in.ReadValueType()) {
    case vcl::vaString:
      return std::string(in.ReadBytes(in.ReadByte()));
    case vcl::vaLString:
      return std::string(in.ReadBytes(in.ReadU32()));
    case vcl::vaUTF8String:
      return vcl::UTF8ToAnsiString(in.ReadBytes(in.ReadU32()));
    case vcl::vaWString: {
      // The count is in UTF-16 units, not bytes: a count of 3 is followed by 6 bytes.
      const uint32_t n = in.ReadU32();
      std::u16string units;
      units.reserve(n);
      for (uint32_t i = 0; i < n; ++i) units.push_back(static_cast<char16_t>(in.ReadU16()));
      return vcl::WideToAnsiString(units);
    }
    default:
      return "";
  }
}

// The old FType decides the encoding, so it is read before being replaced below. For a value that
// is not UTF-8, the byte E9 gives a wide string of the single unit 00E9, while plain "OK" goes
// through WriteStringValue even if the value was wide before.
void TFormValue::SetString(const std::string& AAnsi) {
  TBinaryOutput out;
  bool ascii = true;
  for (unsigned char c : AAnsi) ascii = ascii && c < 0x80;
  if (FType == vcl::vaUTF8String) {
    out.WriteUTF8Value(AnsiToUtf8(AAnsi));
  } else if (ascii) {
    out.WriteStringValue(AAnsi);
  } else {
    std::u16string units;
    for (unsigned char c : AAnsi) units.push_back(static_cast<char16_t>(vcl::AnsiToCodePoint(c)));
    out.WriteWideValue(units);
  }
  FRaw = std::move(out.Data());
  // The output object picks the tag, so it is read back from the first byte written. FType and
  // FRaw[0] must agree, because WriteValue chooses by FType and String() by the stored tag.
  FType = static_cast<vcl::TValueType>(static_cast<uint8_t>(FRaw[0]));
}

// Skips the tag without checking it, then takes a four-byte length and that many bytes. The caller
// must know that the value is binary.
std::string TFormValue::Binary() const {
  TBinaryInput in(FRaw);
  in.ReadValueType();
  return std::string(in.ReadBytes(in.ReadU32()));
}

// Parts left in FList or FItems are not cleared, but WriteValue ignores them once FType is
// vaBinary.
void TFormValue::SetBinary(std::string_view ABytes) {
  TBinaryOutput out;
  out.WriteBinaryValue(ABytes);
  FRaw = std::move(out.Data());
  FType = vcl::vaBinary;
}

// Returns the first match, ignoring case, or null. The pointer leads into FProps, so adding or
// removing properties can invalidate it.
TFormProp* TFormObject::FindProp(std::string_view AName) {
  for (TFormProp& p : FProps)
    if (vcl::SameText(p.FName, AName)) return &p;
  return nullptr;
}

const TFormProp* TFormObject::FindProp(std::string_view AName) const {
  return const_cast<TFormObject*>(this)->FindProp(AName);
}

namespace {

// Recursive descent over one buffer seen twice: FIn decodes and advances, while FData lets the
// same positions be cut out as raw bytes. The buffer must outlive the parser, but the finished
// tree owns copies.
class TParser {
 public:
  explicit TParser(std::string_view AData) : FData(AData), FIn(AData) {}

  TFormObject Root() {
    if (FIn.ReadBytes(4) != "TPF0") FIn.Error("Invalid stream format");
    return Object(0);
  }

 private:
  // Called on entry to Object and Value, the two functions that recurse, so the depth is checked
  // before more input is read at that level.
  void Deeper(int ADepth) { vcl::detail::CheckNesting(ADepth, FIn); }

  TFormObject Object(int ADepth) {
    Deeper(ADepth);
    TFormObject o;
    const uint8_t prefix = FIn.PeekByte();
    // The prefix is optional and is told from the class name's length byte by its high four bits.
    // F1 gives flags 1 and is consumed; 07 is the length of a seven-character class name and stays
    // unread.
    if ((prefix & 0xF0) == 0xF0) {
      FIn.ReadByte();
      o.FFlags = prefix & 0x0F;
      if (o.FFlags & vcl::detail::kFlagChildPos) {
        // The slice starts at the integer's tag, so the position is written back in the width it
        // was stored in.
        const size_t start = FIn.Position();
        FIn.ReadIntegerOf(FIn.ReadValueType());
        o.FChildPosRaw = std::string(FData.substr(start, FIn.Position() - start));
      }
    }
    o.FClassName = FIn.ReadShortString();
    o.FName = FIn.ReadShortString();
    while (FIn.PeekByte() != 0) o.FProps.push_back(Prop(ADepth));
    // A zero byte where a name's length would stand ends the properties, and a second one ends the
    // children. An object with neither closes with 00 00.
    FIn.ReadByte();
    while (FIn.PeekByte() != 0) o.FChildren.push_back(Object(ADepth + 1));
    FIn.ReadByte();
    return o;
  }

  TFormProp Prop(int ADepth) {
    TFormProp p;
    p.FName = FIn.ReadShortString();
    p.FValue = Value(ADepth + 1);
    return p;
  }

  // Lists and collections are taken apart and leave FRaw empty; other values are kept as one slice
  // from their tag to their last byte.
  TFormValue Value(int ADepth) {
    Deeper(ADepth);
    TFormValue v;
    const size_t start = FIn.Position();
    v.FType = FIn.ReadValueType();
    if (v.FType == vcl::vaList) {
      while (FIn.PeekValueType() != vcl::vaNull) v.FList.push_back(Value(ADepth + 1));
      FIn.ReadByte();
    } else if (v.FType == vcl::vaCollection) {
      while (FIn.PeekValueType() != vcl::vaNull) {
        TFormItem item;
        const vcl::TValueType t = FIn.PeekValueType();
        // An integer tag ahead of the item's vaList is its order value. Without one, FOrderRaw
        // stays empty and WriteValue adds nothing for it.
        if (t == vcl::vaInt8 || t == vcl::vaInt16 || t == vcl::vaInt32) {
          const size_t at = FIn.Position();
          FIn.ReadIntegerOf(FIn.ReadValueType());
          item.FOrderRaw = std::string(FData.substr(at, FIn.Position() - at));
        }
        // An item opens with the list tag but holds named properties, which is why Prop reads its
        // content instead of Value.
        if (FIn.ReadValueType() != vcl::vaList) FIn.Error("Collection item expected");
        while (FIn.PeekByte() != 0) item.FProps.push_back(Prop(ADepth));
        FIn.ReadByte();
        v.FItems.push_back(std::move(item));
      }
      FIn.ReadByte();
    } else {
      FIn.SkipValueOf(v.FType, ADepth);
      v.FRaw = std::string(FData.substr(start, FIn.Position() - start));
    }
    return v;
  }

  std::string_view FData;
  TBinaryInput FIn;
};

// Declared ahead because WriteProps and WriteValue call each other for properties nested in
// collection items.
void WriteValue(TBinaryOutput& AOut, const TFormValue& AValue);

void WriteProps(TBinaryOutput& AOut, const std::vector<TFormProp>& AProps) {
  for (const TFormProp& p : AProps) {
    AOut.WriteShortString(p.FName);
    WriteValue(AOut, p.FValue);
  }
  AOut.WriteByte(0);
}

void WriteValue(TBinaryOutput& AOut, const TFormValue& AValue) {
  if (AValue.FType == vcl::vaList) {
    AOut.WriteValueType(vcl::vaList);
    for (const TFormValue& v : AValue.FList) WriteValue(AOut, v);
    AOut.WriteByte(0);
  } else if (AValue.FType == vcl::vaCollection) {
    AOut.WriteValueType(vcl::vaCollection);
    for (const TFormItem& item : AValue.FItems) {
      AOut.WriteBytes(item.FOrderRaw);
      AOut.WriteValueType(vcl::vaList);
      WriteProps(AOut, item.FProps);
    }
    AOut.WriteByte(0);
  } else {
    AOut.WriteBytes(AValue.FRaw);
  }
}

// Mirrors TParser::Object step by step. FChildPosRaw is written whenever there is a prefix, so it
// must be filled exactly when the child-position flag is set; otherwise a reader would take the
// following bytes wrongly.
void WriteObject(TBinaryOutput& AOut, const TFormObject& AObject) {
  if (AObject.FFlags) {
    AOut.WriteByte(static_cast<uint8_t>(0xF0 | AObject.FFlags));
    AOut.WriteBytes(AObject.FChildPosRaw);
  }
  AOut.WriteShortString(AObject.FClassName);
  AOut.WriteShortString(AObject.FName);
  WriteProps(AOut, AObject.FProps);
  for (const TFormObject& child : AObject.FChildren) WriteObject(AOut, child);
  AOut.WriteByte(0);
}

}  // namespace

TFormObject ParseBinaryForm(std::string_view ABinary) { return TParser(ABinary).Root(); }

std::string SerializeBinaryForm(const TFormObject& ARoot) {
  TBinaryOutput out;
  out.WriteBytes("TPF0");
  WriteObject(out, ARoot);
  return std::move(out.Data());
}

TFormKind DetectFormKind(const std::string& APath, const std::string& ABytes) {
  vcl::TStringStream probe(ABytes);
  switch (vcl::TestStreamFormat(&probe)) {
    case vcl::sofBinary:
      // The probe gives one answer for both binary layouts; only the bare form starts with the
      // signature itself, so the first four bytes separate them.
      return ABytes.starts_with("TPF0") ? TFormKind::Binary : TFormKind::Resource;
    case vcl::sofText:
    case vcl::sofUTF8Text:
      return TFormKind::Text;
    default:
      throw TToolError(APath + ": not a form file (neither \"object ...\" text nor a binary form)");
  }
}

// Brings each layout to the bare binary form so that one parser serves them all; a resource gets
// there by way of text. Reading and detection stand outside the try block because their own errors
// already carry the path.
TFormFile LoadFormFile(const std::string& APath) {
  const std::string bytes = ReadFileBytes(APath);
  TFormFile form;
  form.FKind = DetectFormKind(APath, bytes);
  try {
    std::string binary;
    if (form.FKind == TFormKind::Binary) {
      binary = bytes;
    } else if (form.FKind == TFormKind::Text) {
      binary = vcl::ObjectTextToBinary(bytes);
    } else {
      vcl::TStringStream in(bytes), text;
      vcl::ObjectResourceToText(&in, &text);
      binary = vcl::ObjectTextToBinary(text.DataString());
    }
    form.FRoot = ParseBinaryForm(binary);
  } catch (const vcl::Exception& e) {
    throw TToolError(APath + ": " + e.what());
  }
  return form;
}

// The whole conversion happens in memory before the file is touched, so a form that cannot be
// converted leaves the target as it was.
void SaveFormFile(const TFormObject& ARoot, TFormKind AKind, const std::string& APath) {
  std::string bytes;
  try {
    const std::string binary = SerializeBinaryForm(ARoot);
    if (AKind == TFormKind::Binary) {
      bytes = binary;
    } else {
      const std::string text = vcl::ObjectBinaryToText(binary);
      if (AKind == TFormKind::Text) {
        bytes = text;
      } else {
        vcl::TStringStream in(text), out;
        vcl::ObjectTextToResource(&in, &out);
        bytes = out.DataString();
      }
    }
  } catch (const vcl::Exception& e) {
    throw TToolError(APath + ": " + e.what());
  }
  WriteFileBytes(APath, bytes);
}

}  // namespace lumo::tool
