// IDataRead, the reader base classes, the reader registry and the module's start-up.
#include "reader/LumoMultiDDReader.h"

#include <cassert>
#include <new>

#include "hashlist/ModuleStart.h"
#include "platform/classes/Component.h"
#include "platform/classes/Lists.h"
#include "reader/LumoCompiledDD.h"

namespace lumo {

const vcl::TGUID& IDataRead::IID() {
  static const vcl::TGUID id = vcl::StringToGUID("{BDAA7F4C-EB82-4D0F-848A-D0F52142225D}");
  return id;
}

// ---- TCustomDDReader ----

VCL_DEFINE_CLASS(TCustomDDReader)

void* TCustomDDReader::GetInterface(const vcl::TGUID& AIID) {
  if (AIID == IDataRead::IID()) return static_cast<IDataRead*>(this);
  return inherited::GetInterface(AIID);
}

// ---- TCustomStreamDDReader ----

VCL_DEFINE_CLASS(TCustomStreamDDReader)

TCustomStreamDDReader::TCustomStreamDDReader(vcl::TStream* AStream)
    : FStream(std::make_unique<vcl::TMemoryStream>()) {
  assert(AStream);
  // LoadFromStream copies from the source's start and leaves the source at its end.
  try {
    FStream->LoadFromStream(AStream);
  } catch (const std::bad_alloc&) {
    throw vcl::EOutOfMemory(vcl::Format("Out of memory copying a dictionary stream of %d bytes",
                                        {static_cast<long long>(AStream->Size())}));
  }
  FStream->SetPosition(0);
  FData = FStream->Memory();
  FDataSize = static_cast<size_t>(FStream->Size());
}

TCustomStreamDDReader::~TCustomStreamDDReader() = default;

void TCustomStreamDDReader::_First() { FRecordNo = 0; }

void TCustomStreamDDReader::OutOfMemoryAt(size_t AOffset) const {
  throw vcl::EOutOfMemory(
      vcl::Format("Out of memory reading the dictionary stream at byte %d (record %d)",
                  {static_cast<long long>(AOffset), FRecordNo + 1}));
}

void TCustomStreamDDReader::CheckFieldCount(int64_t ACount, size_t AOffset) const {
  if (ACount > vcl::limits::kMaxDictionaryFields)
    throw vcl::EReadError(
        vcl::Format("Invalid dictionary at byte %d: more than %d fields, the readers' limit",
                    {static_cast<long long>(AOffset), vcl::limits::kMaxDictionaryFields}));
}

void TCustomStreamDDReader::SetFieldCount(int AValue) {
  const size_t count = AValue > 0 ? static_cast<size_t>(AValue) : 0;
  FFields.resize(count);
  FNulls.resize(count, 0);
  FValues.resize(count);
  FNameCache.clear();
}

void TCustomStreamDDReader::SetField(int AIndex, const vcl::String& AValue) {
  FFields[Slot(AIndex)] = AValue;
  FNameCache.clear();
}

void TCustomStreamDDReader::ClearLists() {
  FFields.clear();
  FNulls.clear();
  FValues.clear();
  FNameCache.clear();
}

int TCustomStreamDDReader::IndexOfField(const vcl::String& AFieldName) {
  // The cache holds names exactly as asked, so a hit needs no case folding; its answer is the
  // scan's answer because the field names only change through SetField/SetFieldCount, which
  // empty it.
  for (const NameSlot& slot : FNameCache)
    if (slot.FName == AFieldName) return slot.FIndex;
  int index = -1;
  for (size_t i = 0; i < FFields.size(); ++i)
    if (vcl::AnsiCompareText(FFields[i], AFieldName) == 0) {
      index = static_cast<int>(i);
      break;
    }
  // A handful of names is what consumers use (the four columns of a dictionary); beyond that
  // the oldest slot is reused so that arbitrary names cannot grow the cache.
  constexpr size_t kNameCacheSize = 8;
  if (FNameCache.size() < kNameCacheSize) {
    FNameCache.push_back({AFieldName, index});
  } else {
    FNameCache[FNameCacheNext] = {AFieldName, index};
    FNameCacheNext = (FNameCacheNext + 1) % kNameCacheSize;
  }
  return index;
}

// ---- TDDReaderClass ----

VCL_DEFINE_CLASS(TDDReaderClass)

// ---- TLumoMultiStreamDDReaderStorage ----

VCL_DEFINE_CLASS(TLumoMultiStreamDDReaderStorage)

TLumoMultiStreamDDReaderStorage* LumoDDReaderStorage = nullptr;

TLumoMultiStreamDDReaderStorage::TLumoMultiStreamDDReaderStorage()
    : FDDReaderList(std::make_unique<vcl::TStringList>()) {}

TLumoMultiStreamDDReaderStorage::~TLumoMultiStreamDDReaderStorage() = default;

bool TLumoMultiStreamDDReaderStorage::FindID(std::string_view AID, int& AIndex) const {
  // The list is kept in AnsiCompareText order by inserting at the place Find gives.
  return FDDReaderList->Find(AID, AIndex);
}

void TLumoMultiStreamDDReaderStorage::RegisterDDReader(const vcl::String& AID,
                                                       TCustomDDReaderClass AClass) {
  int index;
  if (FindID(AID, index))
    throw vcl::Exception(vcl::Format("dictionary reader \"%s\" already registered!", {AID}));
  // The list holds the class as an entry's object; the registry never frees it.
  FDDReaderList->InsertObject(index, AID, const_cast<TDDReaderClass*>(AClass));
}

void TLumoMultiStreamDDReaderStorage::UnRegisterDDReader(TCustomDDReaderClass AClass) {
  for (int i = 0; i < FDDReaderList->Count(); ++i)
    if (FDDReaderList->GetObject(i) == AClass) {
      FDDReaderList->Delete(i);
      return;
    }
}

TCustomDDReaderClass TLumoMultiStreamDDReaderStorage::GetDDReader(const vcl::String& AID) const {
  int index;
  if (!FindID(AID, index)) return nullptr;
  return static_cast<TCustomDDReaderClass>(FDDReaderList->GetObject(index));
}

vcl::String TLumoMultiStreamDDReaderStorage::GetDDReaderID(int AIndex) const {
  return FDDReaderList->Get(AIndex);
}

int TLumoMultiStreamDDReaderStorage::GetCount() const { return FDDReaderList->Count(); }

// ---- Module start-up ----

namespace LumoMultiDDReader {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  LumoDDReaderStorage = new TLumoMultiStreamDDReaderStorage();
  LumoDDReaderStorage->RegisterDDReader("LumoTextDFM", TTextDFMStreamDDReader::ReaderClass());
  LumoDDReaderStorage->RegisterDDReader("LumoTextCSV", TTextCSVStreamDDReader::ReaderClass());
  LumoDDReaderStorage->RegisterDDReader("LumoBinary", TBinaryStreamDDReader::ReaderClass());
  LumoDDReaderStorage->RegisterDDReader("LumoCompiled", TCompiledStreamDDReader::ReaderClass());
}

void Finalize() {
  if (!GStart.Leave()) return;
  delete LumoDDReaderStorage;
  LumoDDReaderStorage = nullptr;
}

}  // namespace LumoMultiDDReader

}  // namespace lumo
