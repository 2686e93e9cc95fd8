// File and stream dictionaries: reader lookup by ID, path resolution, the stored "Data" bytes.
#include "dictionary/LumoMultiFileDD.h"

#include <sys/stat.h>

#include <new>

#include "platform/classes/Filer.h"
#include "platform/classes/StreamLimits.h"
#include "platform/rtl/Application.h"
#include "reader/LumoMultiDDReader.h"

namespace lumo {

// ---- TCustomMultiReaderDD ----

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
  std::unique_ptr<TCustomStreamDDReader> reader;
  try {
    // The reader reads the header and the first record: what fails there fails at record 1.
    reader.reset(readerClass->Create(AStream));
  } catch (vcl::Exception& e) {
    AnnotateBuildError(e, 1);
    throw;
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(1, "reading the dictionary");
  }
  BuildHashTable(reader.get());
}

void TCustomMultiReaderDD::PublishDDReaderID(vcl::TPropList& AList) {
  AList.Str("DDReaderID", &TCustomMultiReaderDD::DDReaderID, &TCustomMultiReaderDD::SetDDReaderID);
}

// ---- TLumoMultiFileDD ----

VCL_DEFINE_COMPONENT(TLumoMultiFileDD)

TLumoMultiFileDD::TLumoMultiFileDD(vcl::TComponent* AOwner) : TCustomMultiReaderDD(AOwner) {}

vcl::String TLumoMultiFileDD::ResolvedFileName() const {
  const bool absolute = FFileName.starts_with('/') || FFileName.starts_with("\\\\") ||
                        FFileName.find(':') != vcl::String::npos;
  if (absolute) return FFileName;
  return vcl::ExtractFilePath(vcl::Application->ExeName()) + FFileName;
}

namespace {

[[noreturn]] void NotARegularFile(const vcl::String& AFileName) {
  throw vcl::EFOpenError(
      vcl::Format("Cannot open file \"%s\". Not a regular file (a dictionary file is read whole)",
                  {AFileName}));
}

}  // namespace

void TLumoMultiFileDD::BuildDictionary() {
  ReaderClass();  // an unknown ID fails before anything is opened
  const vcl::String path = ResolvedFileName();
  vcl::TFileStream::CheckFileName(path, false);
  // Looked at before opening: opening a FIFO would wait for a writer. Directories and missing
  // files are left to the open, which names them.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    NotARegularFile(path);
  vcl::TFileStream file(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  if (::fstat(file.Handle(), &st) != 0 || !S_ISREG(st.st_mode)) NotARegularFile(path);
  try {
    if (st.st_size > 0) {
      BuildFromStream(&file);
      return;
    }
    // A file that reports no size (procfs, sysfs) is read to its end, up to a limit.
    vcl::TMemoryStream data;
    char chunk[16384];
    for (int64_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) {
      if (data.Size() + n > vcl::limits::kMaxUnsizedDictionaryFile)
        throw vcl::EReadError(
            vcl::Format("Cannot read \"%s\": the file reports no size and holds more than %d bytes",
                        {path, vcl::limits::kMaxUnsizedDictionaryFile}));
      data.WriteBuffer(chunk, n);
    }
    BuildFromStream(&data);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory(1, "reading the file");
  }
}

void TLumoMultiFileDD::PublishProperties(vcl::TPropList& AList) {
  PublishDDName(AList);
  PublishDDReaderID(AList);
  AList.Str("FileName", &TLumoMultiFileDD::FileName, &TLumoMultiFileDD::SetFileName);
  PublishFields(AList);
  PublishEvents(AList);
}

// ---- TMultiDictionary ----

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
  if (auto* dest = vcl::As<TMultiDictionary>(ADest)) {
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
  AFiler->DefineBinaryProperty(
      "Data", [this](vcl::TStream* s) { ReadDictionary(s); },
      [this](vcl::TStream* s) { WriteDictionary(s); }, true);
}

// ---- TLumoMultiStreamDD ----

VCL_DEFINE_COMPONENT(TLumoMultiStreamDD)

TLumoMultiStreamDD::TLumoMultiStreamDD(vcl::TComponent* AOwner)
    : TCustomMultiReaderDD(AOwner), FDictionary(std::make_unique<TMultiDictionary>()) {}

TLumoMultiStreamDD::~TLumoMultiStreamDD() = default;

void TLumoMultiStreamDD::SetDictionary(TMultiDictionary* AValue) { FDictionary->Assign(AValue); }

void TLumoMultiStreamDD::BuildDictionary() {
  // The reader copies the bytes; the stored dictionary keeps its content.
  BuildFromStream(FDictionary->Stream());
}

void TLumoMultiStreamDD::PublishProperties(vcl::TPropList& AList) {
  PublishDDName(AList);
  PublishDDReaderID(AList);
  PublishFields(AList);
  AList.Object("Dictionary", &TLumoMultiStreamDD::Dictionary, &TLumoMultiStreamDD::SetDictionary);
  PublishEvents(AList);
}

}  // namespace lumo
