// Dictionaries: build, lookups and naming of TCustomMultiDD, and the registry LumoDDStorage.
#include "dictionary/LumoMultiDD.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "dictionary/LumoMultiFileDD.h"
#include "hashlist/HashList.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Lists.h"
#include "reader/LumoMultiDDReader.h"

namespace lumo {

TLumoMultiDDStorage* LumoDDStorage = nullptr;

// ---------------------------------------------------------------------------------------------
// Storage helpers

namespace detail {

void* TArena::Allocate(std::size_t ASize, std::size_t AAlign) {
  auto misalign = reinterpret_cast<std::uintptr_t>(FNext) & (AAlign - 1);
  std::size_t pad = misalign ? AAlign - misalign : 0;
  if (FNext && pad + ASize <= FLeft) {
    std::byte* p = FNext + pad;
    FNext = p + ASize;
    FLeft -= pad + ASize;
    return p;
  }
  // A request of more than a quarter block gets its own block, so that one long value does not
  // throw away the rest of the current block.
  if (ASize > BlockSize / 4) {
    FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(ASize));
    FReserved += ASize;
    return FBlocks.back().get();
  }
  FBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(BlockSize));
  FReserved += BlockSize;
  // new[] returns storage aligned for any fundamental type, so no padding at a block's start.
  FNext = FBlocks.back().get() + ASize;
  FLeft = BlockSize - ASize;
  return FBlocks.back().get();
}

void TArena::Release() noexcept {
  FBlocks.clear();
  FNext = nullptr;
  FLeft = 0;
  FReserved = 0;
}

uint64_t ComposedKeyHash64(std::string_view AKey) {
  // Four independent lanes of eight bytes each, every word folded in by a multiply, so that the
  // multiplies of a long key overlap instead of waiting on each other; then the lanes are
  // combined and fully avalanched: every input bit reaches every output bit.
  constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
  const char* p = AKey.data();
  std::size_t n = AKey.size();
  uint64_t h = n * k;
  if (n >= 32) {
    uint64_t a = h, b = h ^ k2, c = h + k, d = h - k2;
    for (; n >= 32; p += 32, n -= 32) {
      uint64_t w[4];
      std::memcpy(w, p, 32);
      a = (a ^ w[0]) * k;
      b = (b ^ w[1]) * k;
      c = (c ^ w[2]) * k;
      d = (d ^ w[3]) * k;
      a ^= a >> 29;
      b ^= b >> 29;
      c ^= c >> 29;
      d ^= d >> 29;
    }
    h = ((a * k2) ^ std::rotl(b, 17)) + ((c * k2) ^ std::rotl(d, 41));
  }
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k;
    h ^= h >> 29;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * k;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

int ComposedKeyHash(std::string_view AKey) {
  return static_cast<int>(ComposedKeyHash64(AKey) & 0x7FFFFFFFu);
}

namespace {

/// Asks the processor to start loading the cache line at AAddress.
inline void PrefetchLine(const void* AAddress) noexcept {
#if defined(__GNUC__)
  // GCC drops a prefetch whose address needs a division (which could trap) unless the address
  // is opaque to it.
  asm volatile("" : "+r"(AAddress));
  __builtin_prefetch(AAddress);
#else
  (void)AAddress;
#endif
}

/// Set of the hashes of every key ever added, answering "certainly absent" or "maybe present":
/// one 64-bit word per lookup, chosen by some hash bits, with four bits set in it chosen by
/// others. With 16 to 32 bits per expected key about one absent key in a hundred gets "maybe";
/// the others are answered without touching the table, whose bucket and node reads are the
/// slow part of a lookup. Keys are never taken out (a removed key just stays a "maybe"), so
/// the set never says "absent" for a key of the table, however the table was changed.
class TKeyFilter {
 public:
  explicit TKeyFilter(int AExpected) {
    // A power of two of words, at least 16 bits per expected key.
    const std::size_t bits = static_cast<std::size_t>(std::max(AExpected, 64)) * 16;
    std::size_t words = 1;
    while (words * 64 < bits) words *= 2;
    FWords.assign(words, 0);
    FMask = words - 1;
  }
  void Add(uint64_t AHash) noexcept { FWords[Word(AHash)] |= Bits(AHash); }
  bool MayContain(uint64_t AHash) const noexcept {
    const uint64_t bits = Bits(AHash);
    return (FWords[Word(AHash)] & bits) == bits;
  }

 private:
  // The bits from 40 up pick the word, so words and bit positions come from different bits.
  std::size_t Word(uint64_t AHash) const noexcept {
    return static_cast<std::size_t>(AHash >> 40) & FMask;
  }
  static uint64_t Bits(uint64_t AHash) noexcept {
    return uint64_t{1} << (AHash & 63) | uint64_t{1} << ((AHash >> 6) & 63) |
           uint64_t{1} << ((AHash >> 12) & 63) | uint64_t{1} << ((AHash >> 18) & 63);
  }

  std::vector<uint64_t> FWords;
  std::size_t FMask = 0;
};

/// The dictionary's table: nodes, their keys and the TDDValue records come from one pool
/// instead of one heap block each. That saves the allocator's per-block overhead on every
/// record, releases everything at once, and lays out each record as node, key, value in a row,
/// so that a hit reads neighbouring cache lines after the bucket instead of three distant
/// blocks. A filter of the keys' hashes answers most misses before the table is touched.
class TDDHashList : public TLumoHashList {
  VCL_CLASS(TDDHashList, TLumoHashList)

 public:
  /// ASize buckets, the filter sized for AExpected keys.
  TDDHashList(int ASize, int AExpected)
      : TLumoHashList(ASize, &StrCompare, &ComposedKeyHash), FFilter(AExpected) {
    FModSize = static_cast<uint32_t>(HashSize());
    if (FModSize > 1) FModMagic = ~uint64_t{0} / FModSize + 1;
    else FModSize = 0;  // no constant for 1 bucket (it would be 0): the plain remainder
  }
  // The base destructor would free the pooled nodes with its own FreeNode: clear them here,
  // while this class's FreeNode is still the one called.
  ~TDDHashList() override { Clear(); }

  /// The bucket BucketOf gives for a key of hash AHash (ComposedKeyHash is its low 31 bits);
  /// 0 on a table without buckets.
  std::size_t BucketOfHash(uint64_t AHash) const noexcept {
    const auto size = static_cast<uint32_t>(HashSize());
    if (size == 0) return 0;
    const auto h = static_cast<uint32_t>(AHash & 0x7FFFFFFFu);
    // The remainder by a multiply with a constant made for the bucket count (exact for every
    // 32-bit value), instead of a division, which is the slowest step of a hit's arithmetic.
    // The count can change under the table (SetHashSize): then the constant is not used.
    if (size != FModSize) return h % size;
    const uint64_t low = FModMagic * h;
    return static_cast<std::size_t>((static_cast<unsigned __int128>(low) * size) >> 64);
  }

  /// Adds the composed key AKey, whose ComposedKeyHash64 is AHash and BucketOfHash ABucket,
  /// with a TDDValue holding AValue. Raises EHashList for a key already present (table
  /// unchanged).
  void AddRecord(std::string_view AKey, uint64_t AHash, std::size_t ABucket,
                 std::string_view AValue) {
    if (AValue.size() > std::numeric_limits<uint32_t>::max())
      throw vcl::Exception("Display value too long for a dictionary");
    if (HashSize() == 0) throw EHashList(vcl::Format("Hash list has no buckets: %s", {AKey}));
    PPHashNode link = FindNodeInBucket(ABucket, AKey);
    if (*link) throw EHashList(vcl::Format("Duplicate hash list entry: %s", {AKey}));
    FPendingKey = AKey.data();
    FPendingHash = AHash;
    PHashNode node;
    try {
      node = InsertNode(link, AKey, nullptr);
    } catch (...) {
      FPendingKey = nullptr;
      throw;
    }
    FPendingKey = nullptr;
    // Right after the key that AssignKey placed right after the node.
    void* p = FPool.Allocate(sizeof(TDDValue) + AValue.size(), alignof(TDDValue));
    auto* value = new (p) TDDValue{static_cast<uint32_t>(AValue.size())};
    if (!AValue.empty()) std::memcpy(value + 1, AValue.data(), AValue.size());
    node->Data = value;
  }

  /// Starts fetching what inserting a key of hash AHash reads first, its bucket, so that
  /// several inserts can wait for memory at the same time.
  void PrefetchBucket(std::size_t ABucket) const noexcept {
    if (HashSize() > 0) PrefetchLine(&HashArray()[ABucket]);
  }
  /// Same for what it reads next, the first node of that bucket.
  void PrefetchFirstNode(std::size_t ABucket) const noexcept {
    if (HashSize() == 0) return;
    if (PHashNode node = HashArray()[ABucket]) PrefetchLine(node);
  }

  /// The stored value of the composed key AKey, or null.
  const TDDValue* FindValue(std::string_view AKey) const {
    if (HashSize() == 0) return nullptr;
    const uint64_t hash = ComposedKeyHash64(AKey);
    // Both addresses first, then both loads, so that for a present key the filter word and the
    // bucket slot are fetched at the same time instead of one after the other.
    const PHashNode* bucket = &HashArray()[BucketOfHash(hash)];
    PHashNode node = *bucket;
    if (!FFilter.MayContain(hash)) return nullptr;
    if (node) {
      // The record is node, key and value in a row: its next lines are needed right after the
      // node's, so ask for them together rather than on each miss of the compare and the copy.
      PrefetchLine(reinterpret_cast<const char*>(node) + 64);
      PrefetchLine(reinterpret_cast<const char*>(node) + 128);
    }
    while (node) {
      const int c = StrCompare(AKey, node->Key.View());
      if (c == 0) return static_cast<const TDDValue*>(node->Data);
      node = c < 0 ? node->Left : node->Right;
    }
    return nullptr;
  }

 protected:
  PHashNode AllocNode() override {
    void* p;
    if (FFree) {
      p = FFree;
      FFree = *reinterpret_cast<void**>(FFree);
    } else {
      p = FPool.Allocate(sizeof(THashNode), alignof(THashNode));
    }
    return new (p) THashNode();
  }
  void AssignKey(PHashNode ANode, std::string_view AKey) override {
    if (AKey.size() > std::numeric_limits<uint32_t>::max())
      throw EHashList("Hash list key too long");
    // Every key enters the filter, also one added through the base class's operations.
    const uint64_t hash = AKey.data() == FPendingKey ? FPendingHash : ComposedKeyHash64(AKey);
    // Allocated right after the node (a bump of the same pool), so the compare of a lookup
    // reads the key from the node's cache line or the next one.
    char* bytes = nullptr;
    if (!AKey.empty()) {
      bytes = static_cast<char*>(FPool.Allocate(AKey.size(), 1));
      std::memcpy(bytes, AKey.data(), AKey.size());
    }
    ANode->Key.Attach(bytes, AKey.size());
    FFilter.Add(hash);
  }
  void FreeNode(PHashNode ANode) override {
    ANode->~THashNode();
    void* p = ANode;
    *reinterpret_cast<void**>(p) = FFree;
    FFree = p;
  }

 private:
  TArena FPool;
  /// Released nodes, linked through their first bytes, for reuse.
  void* FFree = nullptr;
  TKeyFilter FFilter;
  /// The key AddRecord is inserting and its hash, so that AssignKey need not hash it again.
  const char* FPendingKey = nullptr;
  uint64_t FPendingHash = 0;
  /// Bucket count that FModMagic was made for (0: none), and the constant of its remainder.
  uint32_t FModSize = 0;
  uint64_t FModMagic = 0;
};

VCL_DEFINE_CLASS(TDDHashList)

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// TDDFieldsOption

VCL_DEFINE_CLASS(TDDFieldsOption)

void TDDFieldsOption::PublishProperties(vcl::TPropList& L) {
  L.Str("DDKeyField", &TDDFieldsOption::DDKeyField, &TDDFieldsOption::SetDDKeyField);
  L.Str("CodePageField", &TDDFieldsOption::CodePageField, &TDDFieldsOption::SetCodePageField);
  L.Str("SeqNoField", &TDDFieldsOption::SeqNoField, &TDDFieldsOption::SetSeqNoField);
  L.Str("DisplayValueField", &TDDFieldsOption::DisplayValueField,
        &TDDFieldsOption::SetDisplayValueField);
}

void TDDFieldsOption::AssignTo(vcl::TPersistent* ADest) {
  if (vcl::Is<TDDFieldsOption>(ADest)) {
    auto* dest = static_cast<TDDFieldsOption*>(ADest);
    dest->SetDDKeyField(FDDKeyField);
    dest->SetCodePageField(FCodePageField);
    dest->SetSeqNoField(FSeqNoField);
    dest->SetDisplayValueField(FDisplayValueField);
    return;
  }
  inherited::AssignTo(ADest);
}

// ---------------------------------------------------------------------------------------------
// TCustomMultiDD

VCL_DEFINE_ABSTRACT(TCustomMultiDD)

TCustomMultiDD::TCustomMultiDD(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FFieldsOption(std::make_unique<TDDFieldsOption>()) {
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
  for (int n = 0;; ++n) {
    vcl::String name = "DD" + vcl::IntToStr(n);
    if (!LumoDDStorage->Search(name, index)) {
      FDDName = std::move(name);
      break;
    }
  }
  LumoDDStorage->FDDList->InsertObject(index, FDDName, this);
}

void TCustomMultiDD::Unregister() {
  if (!LumoDDStorage) return;
  vcl::TStringList& list = *LumoDDStorage->FDDList;
  int index = 0;
  if (LumoDDStorage->Search(FDDName, index) && list.Objects(index) == this) {
    list.Delete(index);
    return;
  }
  // The entry under our name should be ours; fall back to a scan so that the registry never
  // keeps a pointer to a destroyed dictionary.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.Objects(i) == this) {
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
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list.Objects(i) == this) {
      list.Delete(i);
      break;
    }
  FDDName = AValue;
  LumoDDStorage->Search(FDDName, index);
  list.InsertObject(index, FDDName, this);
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

void TCustomMultiDD::ClearHashTable() {
  if (!FHashList) return;
  FHashList.reset();
  FBuilt = false;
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

bool TCustomMultiDD::FindDisplayValue(std::string_view ADDKey, std::string_view ACodePage,
                                      std::string_view ASeqNo, std::string_view& AValue) {
  if (!FHashList) return false;
  // Every table of a dictionary is made by BuildHashTable.
  ComposeHashKey(FKeyBuffer, ADDKey, ACodePage, ASeqNo);
  const TDDValue* value =
      static_cast<const detail::TDDHashList*>(FHashList.get())->FindValue(FKeyBuffer);
  if (!value) return false;
  AValue = value->Value();
  return true;
}

vcl::String TCustomMultiDD::GetDisplayValue(const vcl::String& ADDKey,
                                            const vcl::String& ACodePage,
                                            const vcl::String& ASeqNo) {
  if (!FBuilt) LoadDictionaryData();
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

namespace {

/// Restores a record source's controls on every way out of a walk.
class TControlsGuard {
 public:
  explicit TControlsGuard(IDataRead* AReader) : FReader(AReader) { FReader->_DisableControls(); }
  TControlsGuard(const TControlsGuard&) = delete;
  TControlsGuard& operator=(const TControlsGuard&) = delete;
  ~TControlsGuard() noexcept(false) {
    // While an exception is already on its way, a second one from _EnableControls would end the
    // program: the first one is the one the caller needs to see.
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FReader->_EnableControls();
      } catch (...) {
      }
    } else {
      FReader->_EnableControls();
    }
  }

 private:
  IDataRead* FReader;
  int FUncaught = std::uncaught_exceptions();
};

}  // namespace

void TCustomMultiDD::BuildHashTable(IDataRead* AReader) {
  vcl::String names[4];
  if (FUseDefaultFields) {
    names[0] = "DDKey";
    names[1] = "CodePage";
    names[2] = "SeqNo";
    names[3] = "DisplayValue";
  } else {
    names[0] = FFieldsOption->DDKeyField();
    names[1] = FFieldsOption->CodePageField();
    names[2] = FFieldsOption->SeqNoField();
    names[3] = FFieldsOption->DisplayValueField();
  }
  // -1 means the column is absent; a later column of the same name wins.
  int columns[4] = {-1, -1, -1, -1};
  const int fieldCount = AReader->_GetFieldCount();
  for (int i = 0; i < fieldCount; ++i) {
    const vcl::String& fieldName = AReader->_GetFieldName(i);
    for (int c = 0; c < 4; ++c)
      if (vcl::AnsiCompareText(fieldName, names[c]) == 0) {
        columns[c] = i;
        break;
      }
  }
  const auto [keyColumn, codePageColumn, seqNoColumn, valueColumn] = columns;

  ClearHashTable();
  // The record count comes from the source (a file's header field, for the binary format) and
  // is only a hint: capped, a forged count cannot make the bucket array huge, and a larger
  // table merely gets a few nodes per bucket.
  const int recordCount = std::min(AReader->_GetRecordCount(), MaxBucketCount);
  auto table = std::make_unique<detail::TDDHashList>(
      recordCount > 0 ? GetMinPrime(recordCount) : 1, std::max(recordCount, 0));
  detail::TDDHashList& values = *table;
  FHashList = std::move(table);
  try {
    TControlsGuard controls(AReader);
    AReader->_First();
    if (!AReader->_Eof() && (keyColumn < 0 || valueColumn < 0))
      throw vcl::Exception(vcl::Format(
          "data dictionary \"%s\": the record source has no column \"%s\".",
          {FDDName, keyColumn < 0 ? names[0] : names[3]}));
    // Inserting waits mostly for memory: the bucket, then the nodes already in it. Records are
    // therefore copied out of the reader a few at a time and their buckets fetched together
    // before they are inserted in their order. With OnBuildingDD assigned one record is taken
    // at a time, so that the handler sees the table as complete up to the record before.
    struct TPendingRecord {
      vcl::String Key;
      vcl::String Value;
      uint64_t Hash = 0;
      std::size_t Bucket = 0;
    };
    constexpr std::size_t BatchSize = 16;
    TPendingRecord pending[BatchSize];
    const std::size_t batch = OnBuildingDD ? 1 : BatchSize;
    std::size_t filled = 0;
    const auto insertPending = [&] {
      for (std::size_t i = 0; i < filled; ++i) values.PrefetchFirstNode(pending[i].Bucket);
      for (std::size_t i = 0; i < filled; ++i)
        values.AddRecord(pending[i].Key, pending[i].Hash, pending[i].Bucket, pending[i].Value);
      filled = 0;
    };
    // An error of the source is raised after the records before it have been inserted, so that
    // a duplicate among those is still the error reported, as in a walk one record at a time.
    std::exception_ptr sourceError;
    const vcl::String noValue;
    for (;;) {
      try {
        if (AReader->_Eof()) break;
        // The references stay valid until the reader's next _Next.
        const vcl::String& key = AReader->_GetFieldValue(keyColumn);
        const vcl::String& codePage =
            codePageColumn >= 0 ? AReader->_GetFieldValue(codePageColumn) : noValue;
        const vcl::String& seqNo =
            seqNoColumn >= 0 ? AReader->_GetFieldValue(seqNoColumn) : noValue;
        const vcl::String& value = AReader->_GetFieldValue(valueColumn);
        bool accept = true;
        if (OnBuildingDD) OnBuildingDD(this, key, codePage, seqNo, accept);
        if (accept) {
          TPendingRecord& record = pending[filled];
          ComposeHashKey(record.Key, key, codePage, seqNo);
          record.Value.assign(value);
          record.Hash = detail::ComposedKeyHash64(record.Key);
          record.Bucket = values.BucketOfHash(record.Hash);
          values.PrefetchBucket(record.Bucket);
          ++filled;
        }
        AReader->_Next();
      } catch (...) {
        sourceError = std::current_exception();
        break;
      }
      if (filled == batch) insertPending();
    }
    insertPending();
    if (sourceError) std::rethrow_exception(sourceError);
  } catch (...) {
    // A partial table is never consulted (the next lookup rebuilds): release it now.
    FHashList.reset();
    FBuilt = false;
    throw;
  }
  FBuilt = true;
}

void TCustomMultiDD::PublishDDName(vcl::TPropList& L) {
  L.Str("DDName", &TCustomMultiDD::DDName, &TCustomMultiDD::SetDDName);
}

void TCustomMultiDD::PublishFields(vcl::TPropList& L) {
  L.Bool("UseDefaultFields", &TCustomMultiDD::UseDefaultFields,
         &TCustomMultiDD::SetUseDefaultFields, true);
  L.Object("FieldsOption", &TCustomMultiDD::FieldsOption, &TCustomMultiDD::SetFieldsOption);
}

void TCustomMultiDD::PublishEvents(vcl::TPropList& L) {
  L.Event("OnBeforeBuildDD", &TCustomMultiDD::OnBeforeBuildDD);
  L.Event("OnAfterBuildDD", &TCustomMultiDD::OnAfterBuildDD);
  L.Event("OnBuildingDD", &TCustomMultiDD::OnBuildingDD);
  L.Event("OnMissingTranslation", &TCustomMultiDD::OnMissingTranslation);
}

// ---------------------------------------------------------------------------------------------
// TLumoMultiDDStorage

VCL_DEFINE_CLASS(TLumoMultiDDStorage)

TLumoMultiDDStorage::TLumoMultiDDStorage() : FDDList(std::make_unique<vcl::TStringList>()) {}

TLumoMultiDDStorage::~TLumoMultiDDStorage() { ClearDD(); }

bool TLumoMultiDDStorage::Search(std::string_view AName, int& AIndex) const {
  int low = 0;
  int high = FDDList->Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int c = vcl::AnsiCompareText(FDDList->Get(middle), AName);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        low = middle;
      }
    }
  }
  AIndex = low;
  return found;
}

void TLumoMultiDDStorage::ClearDD() {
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
}

void TLumoMultiDDStorage::DeleteDD(const vcl::String& ADDName) {
  int index = 0;
  if (Search(ADDName, index)) delete static_cast<TCustomMultiDD*>(FDDList->Objects(index));
}

TCustomMultiDD* TLumoMultiDDStorage::FindDD(std::string_view ADDName) const {
  int index = 0;
  if (!Search(ADDName, index)) return nullptr;
  return static_cast<TCustomMultiDD*>(FDDList->Objects(index));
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

// ---------------------------------------------------------------------------------------------
// Module functions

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
int GStartCount = 0;
}

void Initialize() {
  if (GStartCount++ != 0) return;
  LumoDDStorage = new TLumoMultiDDStorage();
  // Form files name the dictionaries by class: make them creatable by name.
  vcl::RegisterClasses({TLumoMultiFileDD::StaticClass(), TLumoMultiStreamDD::StaticClass()});
}

void Finalize() {
  if (GStartCount == 0 || --GStartCount != 0) return;
  // The pointer stays set while the registry destroys its dictionaries, so that each of them
  // still finds and removes its own entry.
  delete LumoDDStorage;
  LumoDDStorage = nullptr;
  vcl::UnRegisterClass(TLumoMultiStreamDD::StaticClass());
  vcl::UnRegisterClass(TLumoMultiFileDD::StaticClass());
}

}  // namespace LumoMultiDD

}  // namespace lumo
