// TWriter: writes components and their published properties in the binary form layout.
#include <algorithm>
#include <vector>

#include "platform/classes/Collection.h"
#include "platform/classes/Filer.h"
#include "platform/classes/FormBinary.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"

namespace vcl {

VCL_DEFINE_CLASS(TWriter)

namespace {

/// How the writer refuses a structure nested too deeply: an object, a collection, a sub-object
/// (which also keeps a cycle of sub-objects from recursing without end) count one level each.
[[noreturn]] void NestingError(const String& AMessage) { throw EWriteError(AMessage); }

}  // namespace

// ---- the writer's state ----

/// What a write holds besides the protocol: the output buffer, the component being written and
/// the dotted path of its sub-object; and the work on objects and properties that uses them,
/// calling back into the writer for its values.
class TWriter::TState {
 public:
  explicit TState(TWriter& AWriter) : FWriter(AWriter) {}

  void WriteComponent(TComponent* AComponent);
  void WriteProperties(TPersistent* AInstance);
  void WriteCollection(TCollection* ACollection);
  /// The name of a property stored by hand, behind the path of the sub-object written.
  void WritePropName(const String& AName);

  TWriter& FWriter;
  /// Output buffer in the binary layout (the byte driver of FormBinary.h).
  detail::TBinaryOutput FOut;

 private:
  /// One published property, when stored and away from its default (as ReadPropValue, by kind).
  void WriteProperty(TPersistent* AInstance, const TPropInfo* AProp);
  void WriteOrdinal(TPersistent* AInstance, const TPropInfo* AProp);
  void WriteObjectValue(TPersistent* AInstance, const TPropInfo* AProp);
  void WriteMethodValue(TPersistent* AInstance, const TPropInfo* AProp);
  String ReferenceName(TComponent* ARef) const;

  /// Dotted prefix of the sub-object being written ("Font.").
  String FPropPath;
  /// Component whose entry is being written (for reference names).
  TComponent* FCurrent = nullptr;
  int FDepth = 0;
};

// ---- construction ----

TWriter::TWriter(TStream* AStream) : TFiler(AStream), FState(std::make_unique<TState>(*this)) {}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // Documented: call FlushBuffer to see write errors.
  }
}

void TWriter::FlushBuffer() {
  std::string& data = FState->FOut.Data();
  if (data.empty()) return;
  FStream->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  data.clear();
}

void TWriter::WriteSignature() { FState->FOut.WriteBytes("TPF0"); }

void TWriter::WritePrefix(TFilerFlags AFlags, int AChildPos) {
  uint8_t flags = 0;
  if (AFlags.Contains(ffInherited)) flags |= detail::kFlagInherited;
  if (AFlags.Contains(ffChildPos)) flags |= detail::kFlagChildPos;
  if (AFlags.Contains(ffInline)) flags |= detail::kFlagInline;
  if (!flags) return;
  FState->FOut.WriteByte(0xF0 | flags);
  if (flags & detail::kFlagChildPos) FState->FOut.WriteInteger(AChildPos);
}

void TWriter::WriteComponent(TComponent* AComponent) { FState->WriteComponent(AComponent); }
void TWriter::WriteProperties(TPersistent* AInstance) { FState->WriteProperties(AInstance); }
void TWriter::WriteCollection(TCollection* ACollection) { FState->WriteCollection(ACollection); }

void TWriter::WriteRootComponent(TComponent* ARoot) {
  FRoot = FLookupRoot = ARoot;
  WriteSignature();
  WriteComponent(ARoot);
  FlushBuffer();
}

void TWriter::TState::WriteComponent(TComponent* AComponent) {
  detail::TNestingLevel depth(FDepth, NestingError);
  TFilerFlags flags;
  if (AComponent != FWriter.FRoot) {
    if (AComponent->ComponentState().Contains(csInline)) flags.Include(ffInline);
    if (AComponent->ComponentState().Contains(csAncestor)) flags.Include(ffInherited);
  }
  FWriter.WritePrefix(flags, 0);
  FWriter.WriteStr(AComponent->ClassName());
  FWriter.WriteStr(AComponent->Name());
  TComponent* oldCurrent = FCurrent;
  TComponent* oldRoot = FWriter.FRoot;
  TComponent* oldLookup = FWriter.FLookupRoot;
  const String oldPath = FPropPath;
  FCurrent = AComponent;
  FPropPath.clear();
  // An inline component (a frame) is a root of its own: its children are the ones it owns.
  if (flags.Contains(ffInline)) FWriter.FRoot = FWriter.FLookupRoot = AComponent;
  AComponent->SetComponentStateItem(csWriting, true);
  try {
    AComponent->WriteState(&FWriter);
  } catch (...) {
    AComponent->SetComponentStateItem(csWriting, false);
    FCurrent = oldCurrent, FWriter.FRoot = oldRoot, FWriter.FLookupRoot = oldLookup,
    FPropPath = oldPath;
    throw;
  }
  AComponent->SetComponentStateItem(csWriting, false);
  FCurrent = oldCurrent, FWriter.FRoot = oldRoot, FWriter.FLookupRoot = oldLookup,
  FPropPath = oldPath;
}

void TWriter::WriteData(TComponent* AInstance) {
  WriteProperties(AInstance);
  WriteListEnd();
  AInstance->GetChildren([this](TComponent* AChild) { WriteComponent(AChild); }, FRoot);
  WriteListEnd();
}

void TWriter::TState::WriteProperties(TPersistent* AInstance) {
  for (const TPropInfo* p : GetPropList(AInstance->ClassType()))
    if (p->IsStored(AInstance)) WriteProperty(AInstance, p);
  AInstance->DefineProperties(&FWriter);
}

void TWriter::TState::WritePropName(const String& AName) { FWriter.WriteStr(FPropPath + AName); }

void TWriter::TState::WriteProperty(TPersistent* AInstance, const TPropInfo* AProp) {
  switch (AProp->FKind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkChar:
      if (AProp->FGetOrd) WriteOrdinal(AInstance, AProp);
      return;
    case TTypeKind::tkFloat: {
      if (!AProp->FGetFloat) return;
      const double v = AProp->FGetFloat(AInstance);
      if (AProp->FHasDefault && v == AProp->FFloatDefault) return;
      WritePropName(AProp->FName);
      FWriter.WriteFloat(v);
      return;
    }
    case TTypeKind::tkString: {
      if (!AProp->FGetStr) return;
      const String v = AProp->FGetStr(AInstance);
      if (v.empty()) return;
      WritePropName(AProp->FName);
      FWriter.WriteString(v);
      return;
    }
    case TTypeKind::tkClass:
    case TTypeKind::tkComponent:
      WriteObjectValue(AInstance, AProp);
      return;
    case TTypeKind::tkMethod:
      WriteMethodValue(AInstance, AProp);
      return;
  }
}

void TWriter::TState::WriteOrdinal(TPersistent* AInstance, const TPropInfo* AProp) {
  const int64_t v = AProp->FGetOrd(AInstance);
  if (AProp->FHasDefault && v == AProp->FDefault) return;
  switch (AProp->FKind) {
    case TTypeKind::tkBoolean:
      WritePropName(AProp->FName);
      FWriter.WriteBoolean(v != 0);
      return;
    case TTypeKind::tkEnumeration: {
      const String ident = AProp->FEnum ? AProp->FEnum->NameOf(v) : String();
      if (ident.empty()) return;  // a value without a name cannot be stored
      WritePropName(AProp->FName);
      FOut.WriteValueType(vaIdent);
      FOut.WriteShortString(ident);
      return;
    }
    case TTypeKind::tkSet: {
      WritePropName(AProp->FName);
      FOut.WriteValueType(vaSet);
      const auto bits = static_cast<uint64_t>(v);
      for (int i = 0; i < 64; ++i)
        if (bits & (uint64_t{1} << i)) {
          const String ident = AProp->FEnum ? AProp->FEnum->NameOf(i) : String();
          if (!ident.empty()) FOut.WriteShortString(ident);
        }
      FOut.WriteByte(0);
      return;
    }
    case TTypeKind::tkChar:
      WritePropName(AProp->FName);
      FWriter.WriteChar(static_cast<char>(v));
      return;
    default: {
      WritePropName(AProp->FName);
      String ident;
      if (AProp->FIntToIdent && AProp->FIntToIdent(v, ident))
        FWriter.WriteIdent(ident);
      else
        FWriter.WriteInteger(v);
    }
  }
}

void TWriter::TState::WriteObjectValue(TPersistent* AInstance, const TPropInfo* AProp) {
  if (AProp->FKind == TTypeKind::tkComponent) {
    auto* ref = As<TComponent>(AProp->FGetObj ? AProp->FGetObj(AInstance) : nullptr);
    if (!ref) return;
    const String name = ReferenceName(ref);
    if (name.empty()) return;  // unnamed components cannot be referred to
    WritePropName(AProp->FName);
    FOut.WriteValueType(vaIdent);
    FOut.WriteShortString(name);
    return;
  }
  auto* sub = As<TPersistent>(AProp->FGetObj ? AProp->FGetObj(AInstance) : nullptr);
  if (!sub) return;
  if (auto* collection = As<TCollection>(sub)) {
    WritePropName(AProp->FName);
    WriteCollection(collection);
    return;
  }
  // An owned sub-object: its properties as dotted names (`Font.Name`).
  detail::TNestingLevel depth(FDepth, NestingError);
  const String old = FPropPath;
  FPropPath += AProp->FName + ".";
  try {
    WriteProperties(sub);
  } catch (...) {
    FPropPath = old;
    throw;
  }
  FPropPath = old;
}

void TWriter::TState::WriteMethodValue(TPersistent* AInstance, const TPropInfo* AProp) {
  if (!AProp->FGetMethod) return;
  const String name = AProp->FGetMethod(AInstance).FName;
  if (name.empty()) return;
  WritePropName(AProp->FName);
  FOut.WriteValueType(vaIdent);
  FOut.WriteShortString(name);
}

String TWriter::TState::ReferenceName(TComponent* ARef) const {
  // Owners of the component being written (its context), where the reader will look first.
  std::vector<TComponent*> context;
  for (TComponent* o = FCurrent ? FCurrent->Owner() : nullptr; o && context.size() < 256;
       o = o->Owner())
    context.push_back(o);
  if (FCurrent == FWriter.FRoot && FWriter.FRoot) context.insert(context.begin(), FWriter.FRoot);
  auto inContext = [&](TComponent* AComponent) {
    return std::find(context.begin(), context.end(), AComponent) != context.end();
  };
  // The reference's name, qualified by its owners up to one the context shares.
  String name = ARef->Name();
  if (name.empty()) return String();
  size_t guard = 0;
  for (TComponent* o = ARef->Owner(); o && !inContext(o) && guard < 256; o = o->Owner(), ++guard) {
    if (o->Name().empty()) return String();
    name = o->Name() + "." + name;
  }
  return name;
}

void TWriter::TState::WriteCollection(TCollection* ACollection) {
  detail::TNestingLevel depth(FDepth, NestingError);
  FOut.WriteValueType(vaCollection);
  const String old = FPropPath;
  FPropPath.clear();
  try {
    for (int i = 0; i < ACollection->Count(); ++i) {
      FWriter.WriteListBegin();
      WriteProperties(ACollection->Items(i));
      FWriter.WriteListEnd();
    }
  } catch (...) {
    FPropPath = old;
    throw;
  }
  FPropPath = old;
  FWriter.WriteListEnd();
}

void TWriter::WriteListBegin() { FState->FOut.WriteValueType(vaList); }
void TWriter::WriteListEnd() { FState->FOut.WriteValueType(vaNull); }
void TWriter::WriteInteger(int64_t AValue) { FState->FOut.WriteInteger(AValue); }
void TWriter::WriteBoolean(bool AValue) { FState->FOut.WriteValueType(AValue ? vaTrue : vaFalse); }

void TWriter::WriteFloat(double AValue) {
  FState->FOut.WriteExtended(detail::DoubleToExtended(AValue));
}

void TWriter::WriteChar(char AValue) {
  FState->FOut.WriteStringValue(std::string_view(&AValue, 1));
}
void TWriter::WriteString(const String& AValue) {
  // Non-ASCII text goes out as a wide value, so that tools that read the format in another
  // code page (or in Unicode) see the same characters; it reads back to the same bytes.
  for (char c : AValue)
    if (static_cast<uint8_t>(c) >= 0x80) {
      FState->FOut.WriteWideValue(AnsiToWideString(AValue));
      return;
    }
  FState->FOut.WriteStringValue(AValue);
}
void TWriter::WriteWideString(std::u16string_view AValue) { FState->FOut.WriteWideValue(AValue); }
void TWriter::WriteUTF8String(std::string_view AValue) { FState->FOut.WriteUTF8Value(AValue); }

void TWriter::WriteIdent(const String& AValue) {
  if (SameText(AValue, "False")) {
    FState->FOut.WriteValueType(vaFalse);
  } else if (SameText(AValue, "True")) {
    FState->FOut.WriteValueType(vaTrue);
  } else if (SameText(AValue, "nil")) {
    FState->FOut.WriteValueType(vaNil);
  } else {
    FState->FOut.WriteValueType(vaIdent);
    FState->FOut.WriteShortString(AValue);
  }
}

void TWriter::WriteStr(const String& AValue) { FState->FOut.WriteShortString(AValue); }
void TWriter::WriteBinary(std::string_view ABytes) { FState->FOut.WriteBinaryValue(ABytes); }

void TWriter::DefineProperty(const String& AName, const TReaderProc& /*AReadData*/,
                             const TWriterProc& AWriteData, bool AHasData) {
  if (!AHasData || !AWriteData) return;
  FState->WritePropName(AName);
  AWriteData(this);
}

void TWriter::DefineBinaryProperty(const String& AName, const TStreamProc& /*AReadData*/,
                                   const TStreamProc& AWriteData, bool AHasData) {
  if (!AHasData || !AWriteData) return;
  TMemoryStream payload;
  AWriteData(&payload);
  FState->WritePropName(AName);
  FState->FOut.WriteBinaryValue(
      std::string_view(payload.Memory(), static_cast<size_t>(payload.Size())));
}

}  // namespace vcl
