// File and stream dictionaries: reader lookup by ID, path resolution, the stored "Data" bytes.
#include "dictionary/LumoMultiFileDD.h"

#include "platform/rtl/Application.h"
#include "reader/LumoMultiDDReader.h"

namespace lumo {

// ---------------------------------------------------------------------------------------------
// TCustomMultiReaderDD

VCL_DEFINE_ABSTRACT(TCustomMultiReaderDD)

TCustomMultiReaderDD::TCustomMultiReaderDD(vcl::TComponent* AOwner)
    : TCustomMultiDD(AOwner), FDDReaderID("LumoTextCSV") {}

const TDDReaderClass* TCustomMultiReaderDD::ReaderClass() const {
  TCustomDDReaderClass readerClass =
      LumoDDReaderStorage ? LumoDDReaderStorage->GetDDReader(FDDReaderID) : nullptr;
  if (!readerClass)
    throw vcl::Exception(
        vcl::Format("dictionary reader ID \"%s\" ,not registered!", {FDDReaderID}));
  return readerClass;
}

void TCustomMultiReaderDD::BuildFromStream(vcl::TStream* AStream) {
  const TDDReaderClass* readerClass = ReaderClass();
  AStream->SetPosition(0);
  // Lent to the build: this function owns the reader and no counted reference is taken.
  std::unique_ptr<TCustomStreamDDReader> reader(readerClass->Create(AStream));
  BuildHashTable(reader.get());
}

void TCustomMultiReaderDD::PublishDDReaderID(vcl::TPropList& L) {
  L.Str("DDReaderID", &TCustomMultiReaderDD::DDReaderID, &TCustomMultiReaderDD::SetDDReaderID);
}

// ---------------------------------------------------------------------------------------------
// TLumoMultiFileDD

VCL_DEFINE_COMPONENT(TLumoMultiFileDD)

TLumoMultiFileDD::TLumoMultiFileDD(vcl::TComponent* AOwner) : TCustomMultiReaderDD(AOwner) {}

vcl::String TLumoMultiFileDD::ResolvedFileName() const {
  const bool absolute = FFileName.starts_with('/') || FFileName.starts_with("\\\\") ||
                        FFileName.find(':') != vcl::String::npos;
  if (absolute) return FFileName;
  return vcl::ExtractFilePath(vcl::Application->ExeName()) + FFileName;
}

void TLumoMultiFileDD::BuildDictionary() {
  ReaderClass();  // an unknown ID fails before anything is opened
  vcl::TFileStream file(ResolvedFileName(), vcl::fmOpenRead | vcl::fmShareDenyWrite);
  BuildFromStream(&file);
}

void TLumoMultiFileDD::PublishProperties(vcl::TPropList& L) {
  PublishDDName(L);
  PublishDDReaderID(L);
  L.Str("FileName", &TLumoMultiFileDD::FileName, &TLumoMultiFileDD::SetFileName);
  PublishFields(L);
}

// ---------------------------------------------------------------------------------------------
// TMultiDictionary

VCL_DEFINE_CLASS(TMultiDictionary)

TMultiDictionary::TMultiDictionary() : FStream(std::make_unique<vcl::TMemoryStream>()) {}

TMultiDictionary::~TMultiDictionary() = default;

void TMultiDictionary::ReadDictionary(vcl::TStream* AStream) {
  FStream->Clear();
  const int64_t size = AStream->Size();
  const int64_t position = AStream->Position();
  if (size > position) FStream->CopyFrom(AStream, size - position);
  FStream->SetPosition(0);
}

void TMultiDictionary::WriteDictionary(vcl::TStream* AStream) {
  if (FStream->Size() > 0) AStream->WriteBuffer(FStream->Memory(), FStream->Size());
}

void TMultiDictionary::AssignTo(vcl::TPersistent* ADest) {
  if (vcl::Is<TMultiDictionary>(ADest)) {
    auto* dest = static_cast<TMultiDictionary*>(ADest);
    if (dest == this) return;
    dest->FStream->Clear();
    FStream->SetPosition(0);
    dest->FStream->LoadFromStream(FStream.get());
    return;
  }
  inherited::AssignTo(ADest);
}

void TMultiDictionary::DefineProperties(vcl::TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
}

// ---------------------------------------------------------------------------------------------
// TLumoMultiStreamDD

VCL_DEFINE_COMPONENT(TLumoMultiStreamDD)

TLumoMultiStreamDD::TLumoMultiStreamDD(vcl::TComponent* AOwner)
    : TCustomMultiReaderDD(AOwner), FDictionary(std::make_unique<TMultiDictionary>()) {}

TLumoMultiStreamDD::~TLumoMultiStreamDD() = default;

void TLumoMultiStreamDD::SetDictionary(TMultiDictionary* AValue) { FDictionary->Assign(AValue); }

void TLumoMultiStreamDD::BuildDictionary() {
  // The reader copies the bytes; the stored dictionary keeps its content.
  BuildFromStream(FDictionary->Stream());
}

void TLumoMultiStreamDD::PublishProperties(vcl::TPropList& L) {
  PublishDDName(L);
  PublishDDReaderID(L);
  PublishFields(L);
  L.Object("Dictionary", &TLumoMultiStreamDD::Dictionary, &TLumoMultiStreamDD::SetDictionary);
}

}  // namespace lumo
