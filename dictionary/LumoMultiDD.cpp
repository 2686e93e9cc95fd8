// Dictionaries: build, lookups and naming of TCustomMultiDD, and the registry LumoDDStorage.
#include "dictionary/LumoMultiDD.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "dictionary/DDTable.h"
#include "dictionary/LumoMultiFileDD.h"
#include "hashlist/HashList.h"
#include "hashlist/ModuleStart.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Lists.h"
#include "reader/LumoMultiDDReader.h"

namespace lumo {

TLumoMultiDDStorage* LumoDDStorage = nullptr;

// ---- TDDFieldsOption ----

VCL_DEFINE_CLASS(TDDFieldsOption)

void TDDFieldsOption::PublishProperties(vcl::TPropList& AList) {
  AList.Str("DDKeyField", &TDDFieldsOption::DDKeyField, &TDDFieldsOption::SetDDKeyField);
  AList.Str("CodePageField", &TDDFieldsOption::CodePageField, &TDDFieldsOption::SetCodePageField);
  AList.Str("SeqNoField", &TDDFieldsOption::SeqNoField, &TDDFieldsOption::SetSeqNoField);
  AList.Str("DisplayValueField", &TDDFieldsOption::DisplayValueField,
            &TDDFieldsOption::SetDisplayValueField);
}

void TDDFieldsOption::AssignTo(vcl::TPersistent* ADest) {
  if (auto* dest = vcl::As<TDDFieldsOption>(ADest)) {
    dest->SetDDKeyField(FDDKeyField);
    dest->SetCodePageField(FCodePageField);
    dest->SetSeqNoField(FSeqNoField);
    dest->SetDisplayValueField(FDisplayValueField);
    return;
  }
  inherited::AssignTo(ADest);
}

// ---- TCustomMultiDD ----

VCL_DEFINE_ABSTRACT(TCustomMultiDD)

namespace {

/// The function that AObject's vtable holds for the virtual member AMember, or null where the
/// layout of member pointers is not known. Member pointers and vtables follow the Itanium C++
/// ABI with g++ and clang++: a pointer to a virtual member holds its slot's offset in the
/// vtable, marked by the low bit of the pointer word (x86) or of the adjustment (Arm).
template <class TMember>
const void* VirtualTarget(const TCustomMultiDD* AObject, TMember AMember) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
  struct {
    std::uintptr_t Ptr;
    std::ptrdiff_t Adj;
  } rep;
  static_assert(sizeof(rep) == sizeof(AMember));
  std::memcpy(&rep, &AMember, sizeof rep);
#if defined(__x86_64__)
  if (!(rep.Ptr & 1)) return nullptr;
  const std::uintptr_t offset = rep.Ptr - 1;
  const std::ptrdiff_t adjust = rep.Adj;
#else
  if (!(rep.Adj & 1)) return nullptr;
  const std::uintptr_t offset = rep.Ptr;
  const std::ptrdiff_t adjust = rep.Adj >> 1;
#endif
  const char* self = reinterpret_cast<const char*>(AObject) + adjust;
  const char* vtable;
  std::memcpy(&vtable, self, sizeof vtable);
  const void* target;
  std::memcpy(&target, vtable + offset, sizeof target);
  return target;
#else
  (void)AObject;
  (void)AMember;
  return nullptr;
#endif
}

/// TCustomMultiDD's own GetHashKey and ComposeHashKey as its vtables hold them; taken while a
/// dictionary's TCustomMultiDD part is being constructed, when the object's vtable is
/// TCustomMultiDD's.
struct TBaseKeyFunctions {
  const void* GetHashKey = nullptr;
  const void* ComposeHashKey = nullptr;
};
TBaseKeyFunctions GBaseKeyFunctions;

/// The key of a lookup, composed into a buffer of the calling thread's so that lookups from
/// several threads neither share a buffer nor allocate one each time.
vcl::String& LookupKeyBuffer() {
#if defined(__GNUC__)
  [[gnu::tls_model("initial-exec")]]
#endif
  static thread_local vcl::String buffer;
  return buffer;
}

/// The columns a build reads: index in the source (-1: absent) and the name it was sought by.
struct TDDColumns {
  int Index[4] = {-1, -1, -1, -1};
  vcl::String Name[4];
  int Key() const { return Index[0]; }
  int CodePage() const { return Index[1]; }
  int SeqNo() const { return Index[2]; }
  int Value() const { return Index[3]; }
};

/// Finds the key, code-page, qualifier and display-value columns of AReader by name, compared
/// with AnsiCompareText; a later column of the same name wins.
TDDColumns ResolveColumns(IDataRead* AReader, bool AUseDefaultFields,
                          const TDDFieldsOption& AOption) {
  TDDColumns columns;
  if (AUseDefaultFields) {
    columns.Name[0] = "DDKey";
    columns.Name[1] = "CodePage";
    columns.Name[2] = "SeqNo";
    columns.Name[3] = "DisplayValue";
  } else {
    columns.Name[0] = AOption.DDKeyField();
    columns.Name[1] = AOption.CodePageField();
    columns.Name[2] = AOption.SeqNoField();
    columns.Name[3] = AOption.DisplayValueField();
  }
  const int fieldCount = AReader->_GetFieldCount();
  for (int i = 0; i < fieldCount; ++i) {
    const vcl::String& fieldName = AReader->_GetFieldName(i);
    for (int c = 0; c < 4; ++c)
      if (vcl::AnsiCompareText(fieldName, columns.Name[c]) == 0) {
        columns.Index[c] = i;
        break;
      }
  }
  return columns;
}

}  // namespace

TCustomMultiDD::TCustomMultiDD(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FFieldsOption(std::make_unique<TDDFieldsOption>()) {
  // Once, by the first dictionary: later constructions never write it.
  static const bool taken =
      (GBaseKeyFunctions = {VirtualTarget(this, &TCustomMultiDD::GetHashKey),
                            VirtualTarget(this, &TCustomMultiDD::ComposeHashKey)},
       true);
  (void)taken;
  Register();
}

TCustomMultiDD::~TCustomMultiDD() {
  Unregister();
  ClearHashTable();
}

void TCustomMultiDD::Register() {
  int index = 0;
  if (!LumoDDStorage) {
    // Created before the module's start-up: there is no registry to enter.
    FDDName = "DD0";
    return;
  }
  for (int n = LumoDDStorage->FDefaultNamesTaken;; ++n) {
    vcl::String name = "DD" + vcl::IntToStr(n);
    if (!LumoDDStorage->Search(name, index)) {
      FDDName = std::move(name);
      LumoDDStorage->FDefaultNamesTaken = n + 1;
      break;
    }
  }
  TLumoMultiDDStorage::Changed();
  LumoDDStorage->FDDList->AddObject(FDDName, this);
}

void TCustomMultiDD::Unregister() {
  if (!LumoDDStorage) return;
  TLumoMultiDDStorage::Changed();
  vcl::TStringList& list = *LumoDDStorage->FDDList;
  int index = 0;
  if (LumoDDStorage->Search(FDDName, index) && list.Objects(index) == this) {
    list.Delete(index);
    LumoDDStorage->NameReleased(FDDName);
    return;
  }
  // The entry under our name should be ours; fall back to a scan so that the registry never
  // keeps a pointer to a destroyed dictionary.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.Objects(i) == this) {
      LumoDDStorage->NameReleased(list.Get(i));
      list.Delete(i);
      return;
    }
}

void TCustomMultiDD::SetDDName(const vcl::String& AValue) {
  if (AValue.empty() || AValue == FDDName) return;
  if (!LumoDDStorage) {
    FDDName = AValue;
    return;
  }
  int index = 0;
  if (LumoDDStorage->Search(AValue, index))
    throw vcl::Exception(vcl::Format("data dictionary: \"%s\" already exists.", {AValue}));
  vcl::TStringList& list = *LumoDDStorage->FDDList;
  TLumoMultiDDStorage::Changed();
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.Objects(i) == this) {
      LumoDDStorage->NameReleased(list.Get(i));
      list.Delete(i);
      break;
    }
  FDDName = AValue;
  list.AddObject(FDDName, this);
}

void TCustomMultiDD::SetFieldsOption(TDDFieldsOption* AValue) { FFieldsOption->Assign(AValue); }

vcl::HRESULT TCustomMultiDD::QueryInterface(const vcl::TGUID& AIID, void** AObj) {
  if (AIID == IDataLocate::IID()) {
    *AObj = static_cast<IDataLocate*>(this);
    return vcl::S_OK;
  }
  if (AIID == vcl::IInterface::IID()) {
    *AObj = static_cast<vcl::IInterface*>(this);
    return vcl::S_OK;
  }
  *AObj = nullptr;
  return vcl::E_NOINTERFACE;
}

TLumoHashList* TCustomMultiDD::HashList() const { return FTable.get(); }

void TCustomMultiDD::ClearHashTable() {
  if (!FTable) return;
  FBuilt.store(false, std::memory_order_relaxed);
  FTable.reset();
}

void TCustomMultiDD::ComposeHashKey(vcl::String& AKey, std::string_view ADDKey,
                                    std::string_view ACodePage, std::string_view ASeqNo) const {
  AKey.clear();
  AKey.reserve(ADDKey.size() + ACodePage.size() + ASeqNo.size() + 2);
  AKey.append(ADDKey);
  AKey.push_back('\t');
  AKey.append(ACodePage);
  AKey.push_back('\t');
  AKey.append(ASeqNo);
}

vcl::String TCustomMultiDD::GetHashKey(std::string_view ADDKey, std::string_view ACodePage,
                                       std::string_view ASeqNo) const {
  vcl::String key;
  ComposeHashKey(key, ADDKey, ACodePage, ASeqNo);
  return key;
}

TCustomMultiDD::TKeyPath TCustomMultiDD::KeyPathOf(const TCustomMultiDD* ADD) {
  // A target that cannot be read counts as an override, so that none is ever missed.
  const void* getHashKey = VirtualTarget(ADD, &TCustomMultiDD::GetHashKey);
  if (!getHashKey || getHashKey != GBaseKeyFunctions.GetHashKey) return TKeyPath::OwnGetHashKey;
  const void* compose = VirtualTarget(ADD, &TCustomMultiDD::ComposeHashKey);
  if (!compose || compose != GBaseKeyFunctions.ComposeHashKey) return TKeyPath::OwnComposeHashKey;
  return TKeyPath::Direct;
}

void TCustomMultiDD::DoBeforeBuildDD() {
  if (OnBeforeBuildDD) OnBeforeBuildDD(this);
}

void TCustomMultiDD::DoAfterBuildDD() {
  if (OnAfterBuildDD) OnAfterBuildDD(this);
}

void TCustomMultiDD::LoadDictionaryData() {
  DoBeforeBuildDD();
  BuildDictionary();
  DoAfterBuildDD();
}

void TCustomMultiDD::EnsureBuilt() {
  std::lock_guard lock(FBuildLock);
  // Built by another thread while this one waited; or a lookup made by the build's own events,
  // which answers from the table so far instead of starting the build again.
  if (FBuilding || FBuilt.load(std::memory_order_relaxed)) return;
  FBuilding = true;
  try {
    LoadDictionaryData();
  } catch (...) {
    FBuilding = false;
    throw;
  }
  FBuilding = false;
}

const detail::TDDTable* TCustomMultiDD::ReadableTable() const {
  if (FBuilt.load(std::memory_order_acquire)) return FTable.get();
  // Succeeds at once for the thread that holds the lock (it is recursive), or when nobody
  // does; fails while another thread builds.
  if (!FBuildLock.try_lock()) return nullptr;
  const detail::TDDTable* table = FBuilding ? FTable.get() : nullptr;
  FBuildLock.unlock();
  return table;
}

bool TCustomMultiDD::FindDisplayValue(std::string_view ADDKey, std::string_view ACodePage,
                                      std::string_view ASeqNo, std::string_view& AValue) {
  const detail::TDDTable* table = ReadableTable();
  if (!table) return false;
  const detail::TDDValue* value;
  const std::size_t size = ADDKey.size() + ACodePage.size() + ASeqNo.size() + 2;
  if (FKeyPath == TKeyPath::Direct && size <= kDirectKeyBytes) {
    // The usual case: the key as ComposeHashKey makes it, in this frame's own bytes.
    char key[kDirectKeyBytes];
    char* p = key;
    std::memcpy(p, ADDKey.data(), ADDKey.size());
    p += ADDKey.size();
    *p++ = '\t';
    std::memcpy(p, ACodePage.data(), ACodePage.size());
    p += ACodePage.size();
    *p++ = '\t';
    std::memcpy(p, ASeqNo.data(), ASeqNo.size());
    value = table->FindValue(std::string_view(key, size));
  } else {
    vcl::String& key = LookupKeyBuffer();
    LookupKey(key, ADDKey, ACodePage, ASeqNo);
    value = table->FindValue(key);
  }
  if (!value) return false;
  AValue = value->Value();
  return true;
}

vcl::String TCustomMultiDD::GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                                            const vcl::String& ASeqNo) {
  if (!FBuilt.load(std::memory_order_acquire)) EnsureBuilt();
  std::string_view value;
  if (FindDisplayValue(ADDKey, ACodePage, ASeqNo, value)) return vcl::String(value);
  return ADDKey;
}

vcl::String TCustomMultiDD::GetDisplayValueWordByWord(const vcl::String& ADDKey,
                                                      const vcl::String& ACodePage,
                                                      const vcl::String& ASeqNo) {
  if (ADDKey.empty()) return vcl::String();
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool keepSpaces = ACodePage == "1252";
  const std::size_t n = ADDKey.size();
  vcl::String result;
  result.reserve(n);
  std::size_t wordStart = n;  // n: no word open
  // One position past the end stands for the appended space that closes the last word.
  for (std::size_t i = 0; i <= n; ++i) {
    const char c = i < n ? ADDKey[i] : ' ';
    if (isLetter(c)) {
      if (wordStart == n) wordStart = i;
      continue;
    }
    if (wordStart != n) {
      result += GetDisplayValue(ADDKey.substr(wordStart, i - wordStart), ACodePage, ASeqNo);
      wordStart = n;
    }
    if (c != ' ')
      result.push_back(c);
    else if (keepSpaces && i < n)
      result.push_back(' ');
  }
  return result;
}

vcl::String TCustomMultiDD::BuildSourceName() const {
  if (const auto* file = vcl::As<TLumoMultiFileDD>(this)) return file->FileName();
  return "stream";
}

void TCustomMultiDD::BuildHashTable(IDataRead* AReader) {
  std::lock_guard lock(FBuildLock);
  const bool wasBuilding = std::exchange(FBuilding, true);
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FBuilding, wasBuilding};
  int recordNo = 1;
  try {
    FillHashTable(AReader, recordNo);
  } catch (const std::bad_alloc&) {
    // The table is released by now: a partial one is never kept.
    RaiseOutOfMemory(recordNo, "building the table");
  }
  FBuilt.store(true, std::memory_order_release);
}

void TCustomMultiDD::FillHashTable(IDataRead* AReader, int& ARecordNo) {
  FKeyPath = KeyPathOf(this);
  const TDDColumns columns = ResolveColumns(AReader, FUseDefaultFields, *FFieldsOption);

  ClearHashTable();
  // The record count comes from the source (a file's header field, for the binary format) and
  // is only a hint: capped, a forged count cannot make the bucket array huge; a count that is
  // too small or unknown makes the table grow as it fills, and a wrong count is corrected at
  // the end, so that the table has one bucket per record in every case.
  const int reported = std::min(AReader->_GetRecordCount(), vcl::limits::kMaxBucketCount);
  FTable = std::make_unique<detail::TDDTable>(reported > 0 ? GetMinPrime(reported) : 1,
                                              std::max(reported, 0));
  detail::TDDTable& table = *FTable;
  try {
    TDataReadControls controls(AReader);
    AReader->_First();
    if (!AReader->_Eof() && (columns.Key() < 0 || columns.Value() < 0))
      throw vcl::Exception(
          vcl::Format("data dictionary \"%s\": the record source has no column \"%s\".",
                      {FDDName, columns.Key() < 0 ? columns.Name[0] : columns.Name[3]}));
    // With OnBuildingDD assigned one record is inserted at a time, so that the handler sees the
    // table complete up to the record before.
    detail::TDDTableInserter inserter(table, OnBuildingDD ? 1 : 16);
    // An error of the source is raised after the records before it have been inserted, so that
    // a duplicate among those is still the error reported, as in a walk one record at a time.
    std::exception_ptr sourceError;
    const vcl::String noValue;
    // The key of a class that composes its own, reused from record to record; the others are
    // composed straight into the table's pool.
    vcl::String composed;
    const bool direct = FKeyPath == TKeyPath::Direct;
    try {
      for (;;) {
        bool accept = true;
        const vcl::String* key = nullptr;
        const vcl::String* codePage = &noValue;
        const vcl::String* seqNo = &noValue;
        const vcl::String* value = nullptr;
        try {
          if (AReader->_Eof()) break;
          // The references stay valid until the reader's next _Next.
          key = &AReader->_GetFieldValue(columns.Key());
          if (columns.CodePage() >= 0) codePage = &AReader->_GetFieldValue(columns.CodePage());
          if (columns.SeqNo() >= 0) seqNo = &AReader->_GetFieldValue(columns.SeqNo());
          value = &AReader->_GetFieldValue(columns.Value());
          if (OnBuildingDD) OnBuildingDD(this, *key, *codePage, *seqNo, accept);
          if (accept && !direct) LookupKey(composed, *key, *codePage, *seqNo);
        } catch (...) {
          sourceError = std::current_exception();
          break;
        }
        if (accept) {
          if (direct)
            inserter.Push(*key, *codePage, *seqNo, *value, ARecordNo);
          else
            inserter.Push(composed, *value, ARecordNo);
        }
        try {
          ++ARecordNo;
          AReader->_Next();
        } catch (...) {
          sourceError = std::current_exception();
          break;
        }
      }
      inserter.Flush();
    } catch (vcl::Exception& e) {
      AnnotateBuildError(e, inserter.FailedRecordNo());
      throw;
    }
    if (sourceError) {
      try {
        std::rethrow_exception(sourceError);
      } catch (vcl::Exception& e) {
        AnnotateBuildError(e, ARecordNo);
        throw;
      }
    }
    // A count that was unknown or wrong: the bucket count the right one would have given.
    const int records = ARecordNo - 1;
    if (records != reported)
      table.Resize(GetMinPrime(std::clamp(records, 1, vcl::limits::kMaxBucketCount)));
  } catch (...) {
    // A partial table is never consulted (the next lookup rebuilds): release it now.
    FTable.reset();
    FBuilt.store(false, std::memory_order_relaxed);
    throw;
  }
}

vcl::String TCustomMultiDD::BuildErrorContext(int ARecordNo) const {
  return vcl::Format("data dictionary \"%s\" (%s, record %d): ",
                     {FDDName, BuildSourceName(), ARecordNo});
}

void TCustomMultiDD::AnnotateBuildError(vcl::Exception& AError, int ARecordNo) const {
  AError.SetMessage(BuildErrorContext(ARecordNo) + AError.Message());
}

void TCustomMultiDD::RaiseOutOfMemory(int ARecordNo, const char* AWhat) const {
  throw vcl::EOutOfMemory(BuildErrorContext(ARecordNo) + "Out of memory " + AWhat);
}

void TCustomMultiDD::PublishDDName(vcl::TPropList& AList) {
  AList.Str("DDName", &TCustomMultiDD::DDName, &TCustomMultiDD::SetDDName);
}

void TCustomMultiDD::PublishFields(vcl::TPropList& AList) {
  AList.Bool("UseDefaultFields", &TCustomMultiDD::UseDefaultFields,
             &TCustomMultiDD::SetUseDefaultFields, true);
  AList.Object("FieldsOption", &TCustomMultiDD::FieldsOption, &TCustomMultiDD::SetFieldsOption);
}

void TCustomMultiDD::PublishEvents(vcl::TPropList& AList) {
  AList.Event("OnBeforeBuildDD", &TCustomMultiDD::OnBeforeBuildDD);
  AList.Event("OnAfterBuildDD", &TCustomMultiDD::OnAfterBuildDD);
  AList.Event("OnBuildingDD", &TCustomMultiDD::OnBuildingDD);
  AList.Event("OnMissingTranslation", &TCustomMultiDD::OnMissingTranslation);
}

// ---- TLumoMultiDDStorage ----

VCL_DEFINE_CLASS(TLumoMultiDDStorage)

TLumoMultiDDStorage::TLumoMultiDDStorage() : FDDList(std::make_unique<vcl::TStringList>()) {
  // The list keeps itself in order (under AnsiCompareText, as it is not case-sensitive), so
  // that registering costs what a sorted insertion into the list costs; names are checked for
  // uniqueness before they are added.
  FDDList->SetSorted(true);
  FDDList->SetDuplicates(vcl::dupError);
}

TLumoMultiDDStorage::~TLumoMultiDDStorage() { ClearDD(); }

bool TLumoMultiDDStorage::Search(std::string_view AName, int& AIndex) const {
  return FDDList->Find(AName, AIndex);
}

void TLumoMultiDDStorage::NameReleased(std::string_view AName) {
  // "DD" in either case followed by a decimal number without leading zeros: the names the
  // constructor hands out (equal to them under AnsiCompareText).
  if (AName.size() < 3 || AName.size() > 12 || (AName[0] | 0x20) != 'd' || (AName[1] | 0x20) != 'd')
    return;
  if (AName[2] == '0' && AName.size() > 3) return;
  int64_t n = 0;
  for (const char c : AName.substr(2)) {
    if (c < '0' || c > '9') return;
    n = n * 10 + (c - '0');
  }
  if (n < FDefaultNamesTaken) FDefaultNamesTaken = static_cast<int>(n);
}

void TLumoMultiDDStorage::ClearDD() {
  Changed();
  // Each destructor deletes its own entry (the last one); a dictionary that owns other
  // dictionaries takes them along, so always look at the current last entry.
  while (FDDList->Count() > 0) {
    const int last = FDDList->Count() - 1;
    auto* dd = static_cast<TCustomMultiDD*>(FDDList->Objects(last));
    delete dd;
    // Only LumoDDStorage is kept up to date by the destructors; any other instance drops the
    // entry itself.
    if (FDDList->Count() == last + 1 && FDDList->Objects(last) == dd) FDDList->Delete(last);
  }
  FDDList->Clear();
  Changed();
}

void TLumoMultiDDStorage::DeleteDD(const vcl::String& ADDName) {
  Changed();
  int index = 0;
  if (Search(ADDName, index)) delete static_cast<TCustomMultiDD*>(FDDList->Objects(index));
}

namespace {

/// Counts the changes of every registry: a name found before the last change is searched again.
std::atomic<uint64_t> GRegistryChanges{1};

/// The last name a thread found, and in which registry at which count of changes: lookups by
/// name mostly ask for the same dictionary again and again, and comparing its bytes is much
/// cheaper than the search (a copy of the name and compares that fold each byte's case).
struct TLastFound {
  const TLumoMultiDDStorage* Storage = nullptr;
  uint64_t Changes = 0;
  std::size_t Size = 0;
  TCustomMultiDD* DD = nullptr;
  char Name[48];
};

TLastFound& LastFound() {
#if defined(__GNUC__)
  [[gnu::tls_model("initial-exec")]]
#endif
  static thread_local TLastFound last;
  return last;
}

}  // namespace

void TLumoMultiDDStorage::Changed() noexcept {
  GRegistryChanges.fetch_add(1, std::memory_order_release);
}

TCustomMultiDD* TLumoMultiDDStorage::FindDD(std::string_view ADDName) const {
  TLastFound& last = LastFound();
  const uint64_t changes = GRegistryChanges.load(std::memory_order_acquire);
  if (last.Changes == changes && last.Storage == this && last.Size == ADDName.size() &&
      (ADDName.empty() || std::memcmp(last.Name, ADDName.data(), ADDName.size()) == 0))
    return last.DD;
  int index = 0;
  TCustomMultiDD* dd =
      Search(ADDName, index) ? static_cast<TCustomMultiDD*>(FDDList->Objects(index)) : nullptr;
  if (ADDName.size() <= sizeof last.Name) {
    if (!ADDName.empty()) std::memcpy(last.Name, ADDName.data(), ADDName.size());
    last.Size = ADDName.size();
    last.Storage = this;
    last.DD = dd;
    last.Changes = changes;
  }
  return dd;
}

TCustomMultiDD* TLumoMultiDDStorage::GetDD(int AIndex) const {
  return static_cast<TCustomMultiDD*>(FDDList->Objects(AIndex));
}

int TLumoMultiDDStorage::GetDDCount() const { return FDDList->Count(); }

vcl::String TLumoMultiDDStorage::GetDisplayValue(const vcl::String& ADDName,
                                                 const vcl::String& ADDKey,
                                                 const vcl::String& ACodePage,
                                                 const vcl::String& ASeqNo) const {
  TCustomMultiDD* dd = LumoDDStorage ? LumoDDStorage->FindDD(ADDName) : nullptr;
  return dd ? dd->GetDisplayValue(ADDKey, ACodePage, ASeqNo) : ADDKey;
}

vcl::String TLumoMultiDDStorage::GetDisplayValueWordByWord(const vcl::String& ADDName,
                                                           const vcl::String& ADDKey,
                                                           const vcl::String& ACodePage,
                                                           const vcl::String& ASeqNo) const {
  TCustomMultiDD* dd = LumoDDStorage ? LumoDDStorage->FindDD(ADDName) : nullptr;
  return dd ? dd->GetDisplayValueWordByWord(ADDKey, ACodePage, ASeqNo) : ADDKey;
}

// ---- Module functions ----

int GetMinPrime(int N) {
  // A composite number has a divisor no larger than its square root, so testing D*D <= N is
  // the square-root bound; 64-bit products cannot overflow.
  for (;; ++N) {
    bool prime = true;
    for (int64_t d = 2; d * d <= N; ++d)
      if (N % d == 0) {
        prime = false;
        break;
      }
    if (prime) return N;
  }
}

const vcl::TGUID& IDataLocate::IID() {
  static const vcl::TGUID id = vcl::StringToGUID("{E0020B29-2C10-4100-93AE-97D807E00E01}");
  return id;
}

namespace LumoMultiDD {

namespace {
detail::TModuleStart GStart;
}

void Initialize() {
  if (!GStart.Enter()) return;
  LumoDDStorage = new TLumoMultiDDStorage();
  // Form files name the dictionaries by class: make them creatable by name.
  vcl::RegisterClasses({TLumoMultiFileDD::StaticClass(), TLumoMultiStreamDD::StaticClass()});
}

void Finalize() {
  if (!GStart.Leave()) return;
  // The pointer stays set while the registry destroys its dictionaries, so that each of them
  // still finds and removes its own entry.
  delete LumoDDStorage;
  LumoDDStorage = nullptr;
  vcl::UnRegisterClass(TLumoMultiStreamDD::StaticClass());
  vcl::UnRegisterClass(TLumoMultiFileDD::StaticClass());
}

}  // namespace LumoMultiDD

}  // namespace lumo
