// Dictionaries: the dictionary component base TCustomMultiDD and the registry LumoDDStorage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "dictionary/DataLocate.h"
#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

namespace vcl {
class TStringList;
class TFont;
class TWinControl;
}

namespace lumo {

class IDataRead;
class TLumoHashList;
class TLumoMultiDDStorage;
class IMultiReplaceQuery;
class TLumoMultiReplacer;
class TMultiReplaceForm;
class TLumoWalk;

/// One stored translation: its length, followed in memory by the display value's bytes. Lives
/// in the table's pool from the build until the table is cleared.
struct TDDValue {
  uint32_t Length;
  std::string_view Value() const noexcept {
    return {reinterpret_cast<const char*>(this + 1), Length};
  }
};

namespace detail {

/// Hash of the dictionaries' tables: a multiply-and-avalanche hash over 64-bit words, >= 0.
/// Composed keys differ mostly in a few characters at the same positions (numbered texts of
/// one length); LumoHash and StrHash gather such keys in a few buckets, which makes the
/// unbalanced bucket trees deep, while this hash spreads them evenly.
int ComposedKeyHash(std::string_view AKey);
/// The full 64-bit hash whose low 31 bits ComposedKeyHash returns.
uint64_t ComposedKeyHash64(std::string_view AKey);

/// Bump allocator of fixed-size blocks: many small objects that are all released together.
/// Requests larger than a block get a block of their own.
class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;

  /// ASize bytes aligned to AAlign (a power of two no larger than alignof(max_align_t)).
  void* Allocate(std::size_t ASize, std::size_t AAlign);
  /// Releases every block.
  void Release() noexcept;
  /// Bytes held in blocks (used or not).
  std::size_t Reserved() const noexcept { return FReserved; }

 private:
  /// 64 KiB keeps the per-block overhead negligible and the waste at a block's end small.
  static constexpr std::size_t BlockSize = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> FBlocks;
  std::byte* FNext = nullptr;
  std::size_t FLeft = 0;
  std::size_t FReserved = 0;
};

}  // namespace detail

/// Column names of a record source: which columns hold key, code page, qualifier and text.
class TDDFieldsOption : public vcl::TPersistent {
  VCL_CLASS(TDDFieldsOption, vcl::TPersistent)

 public:
  TDDFieldsOption() = default;

  const vcl::String& DDKeyField() const { return FDDKeyField; }
  void SetDDKeyField(const vcl::String& AValue) { FDDKeyField = AValue; }
  const vcl::String& CodePageField() const { return FCodePageField; }
  void SetCodePageField(const vcl::String& AValue) { FCodePageField = AValue; }
  const vcl::String& SeqNoField() const { return FSeqNoField; }
  void SetSeqNoField(const vcl::String& AValue) { FSeqNoField = AValue; }
  const vcl::String& DisplayValueField() const { return FDisplayValueField; }
  void SetDisplayValueField(const vcl::String& AValue) { FDisplayValueField = AValue; }

  static void PublishProperties(vcl::TPropList& L);

 protected:
  /// Copies the four names into another TDDFieldsOption; any other destination raises the
  /// assignment error.
  void AssignTo(vcl::TPersistent* ADest) override;

 private:
  vcl::String FDDKeyField;
  vcl::String FCodePageField;
  vcl::String FSeqNoField;
  vcl::String FDisplayValueField;
};

/// Fired once per record during a build; clearing Accept leaves the record out of the table.
using TBuildingDDEvent =
    std::function<void(vcl::TObject* Sender, const vcl::String& ADDKey,
                       const vcl::String& ACodePage, const vcl::String& ASeqNo, bool& Accept)>;

/// Fired by a walk once for each text with letters that the dictionary has no entry for:
/// the key, the code page and qualifier it was looked up with, and, where the walk knows
/// them, the component showing the text and the property ("Caption", "Items[2]", ...).
using TMissingTranslationEvent = std::function<void(
    vcl::TObject* Sender, const vcl::String& ADDKey, const vcl::String& ACodePage,
    const vcl::String& ASeqNo, vcl::TComponent* AComponent, const vcl::String& APropName)>;

/// The lookups of one walk: every non-empty text looked up, those the dictionary has an entry
/// for, and those without an entry that hold letters, looked up with a non-empty code page
/// (what OnMissingTranslation reports). Any other text without an entry counts in LookedUp
/// only.
struct TLumoCoverage {
  int LookedUp = 0;
  int Found = 0;
  int Missing = 0;
  TLumoCoverage& operator+=(const TLumoCoverage& AOther) {
    LookedUp += AOther.LookedUp;
    Found += AOther.Found;
    Missing += AOther.Missing;
    return *this;
  }
};

/// Abstract dictionary: registers itself under a unique DDName in LumoDDStorage, builds its
/// table from a record source on the first lookup and answers lookups by (key, code page,
/// qualifier). Descendants implement BuildDictionary by handing a record source to
/// BuildHashTable.
class TCustomMultiDD : public vcl::TComponent, public IDataLocate {
  VCL_CLASS(TCustomMultiDD, vcl::TComponent)

 public:
  /// Registers the dictionary under the first free name "DD0", "DD1", ... (case-insensitive).
  explicit TCustomMultiDD(vcl::TComponent* AOwner);
  /// Leaves the registry (while it exists) and releases the table.
  ~TCustomMultiDD() override;

  const vcl::String& DDName() const { return FDDName; }
  /// Renames the dictionary in the registry. An empty value is ignored; a name already
  /// registered (compared without regard to case, this dictionary's own included) raises
  /// vcl::Exception "data dictionary: \"%s\" already exists." and changes nothing.
  void SetDDName(const vcl::String& AValue);
  /// True: the columns are "DDKey", "CodePage", "SeqNo", "DisplayValue"; false: FieldsOption.
  /// Takes effect at the next build.
  bool UseDefaultFields() const { return FUseDefaultFields; }
  void SetUseDefaultFields(bool AValue) { FUseDefaultFields = AValue; }
  TDDFieldsOption* FieldsOption() const { return FFieldsOption.get(); }
  /// Copies the four names (Assign); null raises the assignment error.
  void SetFieldsOption(TDDFieldsOption* AValue);

  /// True once a build has completed, false again after ClearHashTable or a failed build.
  bool Built() const { return FBuilt; }
  /// The translation table, or null when there is none.
  TLumoHashList* HashList() const { return FHashList.get(); }

  /// Releases the table; the next lookup rebuilds. Does nothing when there is no table.
  virtual void ClearHashTable();
  /// The composed key: ADDKey, TAB, ACodePage, TAB, ASeqNo (as ComposeHashKey makes it).
  vcl::String GetHashKey(std::string_view ADDKey, std::string_view ACodePage,
                         std::string_view ASeqNo) const;
  /// The translation of the triple, or ADDKey itself when there is none. Builds first when
  /// not built; a failing build raises here and the next lookup tries again. The answer of
  /// IDataLocate too.
  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                              const vcl::String& ASeqNo) override;
  /// Translates each run of ASCII letters of ADDKey on its own and copies every other byte;
  /// spaces are kept only when ACodePage is exactly "1252". The empty key gives "" without a
  /// build.
  virtual vcl::String GetDisplayValueWordByWord(const vcl::String& ADDKey,
                                                const vcl::String& ACodePage,
                                                const vcl::String& ASeqNo);
  /// The stored translation of the triple as a view into the table (valid until the table is
  /// cleared), or false. Never builds: for callers that have made sure the dictionary is built
  /// and want no copy.
  bool FindDisplayValue(std::string_view ADDKey, std::string_view ACodePage,
                        std::string_view ASeqNo, std::string_view& AValue);
  /// Fires OnBeforeBuildDD, runs BuildDictionary, fires OnAfterBuildDD. An exception of the
  /// build propagates and OnAfterBuildDD is not fired.
  virtual void LoadDictionaryData();

  vcl::TNotifyEvent OnBeforeBuildDD;
  vcl::TNotifyEvent OnAfterBuildDD;
  TBuildingDDEvent OnBuildingDD;
  TMissingTranslationEvent OnMissingTranslation;

  /// What this dictionary looked up in the last walk it took part in.
  const TLumoCoverage& LastCoverage() const { return FLastCoverage; }

  // IInterface: lookups through IDataLocate never keep the dictionary alive.
  vcl::HRESULT QueryInterface(const vcl::TGUID& AIID, void** AObj) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }

  // The replacement walk (defined with the walk in replace/LumoMultiReplace.cpp).
  /// One complete walk with its own done list: AObject itself (AReplaceSelf), what it owns
  /// (AReplaceOwned), then its child controls (AReplaceSon); no component is excluded.
  /// With AKeepOriginals, every text is looked up by its original (see TLumoWalk).
  void ReplaceComLanguage(vcl::TObject* AObject, const vcl::String& ACodePage,
                          const vcl::String& ASeqNo, vcl::TFont* AFont, bool AReplaceSelf,
                          bool AReplaceOwned, bool AReplaceSon, bool AReplaceFont,
                          bool AKeepOriginals = false);

 protected:
  friend class TLumoMultiReplacer;
  friend class TMultiReplaceForm;
  /// Translates AObject once per done list: true when it was translated now. A parentless
  /// control that is not a form is neither translated nor recorded.
  bool ReplaceCom(vcl::TObject* AObject, const vcl::String& ACodePage, const vcl::String& ASeqNo,
                  vcl::TFont* AFont, bool AReplaceFont, vcl::TStringList* ADoneList);
  /// Walks what AComponent owns, at any depth, skipping what AQuery (may be null) refuses.
  void ReplaceComOwned(vcl::TComponent* AComponent, const vcl::String& ACodePage,
                       const vcl::String& ASeqNo, vcl::TFont* AFont, bool AReplaceFont,
                       IMultiReplaceQuery* AQuery, vcl::TStringList* ADoneList);
  /// Walks the child controls of AControl, at any depth, skipping what AQuery refuses.
  void ReplaceComSon(vcl::TWinControl* AControl, const vcl::String& ACodePage,
                     const vcl::String& ASeqNo, vcl::TFont* AFont, bool AReplaceFont,
                     IMultiReplaceQuery* AQuery, vcl::TStringList* ADoneList);

 protected:
  /// Writes the composed key of a triple into AKey, reusing its storage, so that lookups
  /// allocate nothing. Build and lookups both compose through it.
  virtual void ComposeHashKey(vcl::String& AKey, std::string_view ADDKey,
                              std::string_view ACodePage, std::string_view ASeqNo) const;
  virtual void DoBeforeBuildDD();
  virtual void DoAfterBuildDD();
  /// Obtains a record source and calls BuildHashTable with it; only then is the dictionary
  /// built.
  virtual void BuildDictionary() = 0;
  /// Rebuilds the table from AReader (borrowed for the call). Raises vcl::Exception when the
  /// source yields records but has no key or no display-value column, EHashList for two
  /// accepted records with the same composed key; after a failure the dictionary is not
  /// built and holds no table.
  virtual void BuildHashTable(IDataRead* AReader);

  /// Declare DDName; UseDefaultFields and FieldsOption; the three events, for the concrete
  /// dictionaries to publish among their own properties in their order.
  static void PublishDDName(vcl::TPropList& L);
  static void PublishFields(vcl::TPropList& L);
  static void PublishEvents(vcl::TPropList& L);

 private:
  void Register();
  void Unregister();

  vcl::String FDDName;
  std::unique_ptr<TDDFieldsOption> FFieldsOption;
  bool FUseDefaultFields = true;
  std::unique_ptr<TLumoHashList> FHashList;
  bool FBuilt = false;
  /// Composed key of the last lookup; keeps its capacity between lookups.
  vcl::String FKeyBuffer;
  /// Kept by the walks: the figures of the last walk and that walk's serial number.
  friend class TLumoWalk;
  TLumoCoverage FLastCoverage;
  uint64_t FLastWalk = 0;
};

/// The process-wide registry of dictionaries by DDName. Names are kept in ascending
/// AnsiCompareText order and compared without regard to case. Dictionaries enter and leave
/// it themselves; the registry destroys them on request and when it is destroyed.
class TLumoMultiDDStorage : public vcl::TObject {
  VCL_CLASS(TLumoMultiDDStorage, vcl::TObject)

 public:
  TLumoMultiDDStorage();
  /// Destroys every dictionary still registered.
  ~TLumoMultiDDStorage() override;

  /// Destroys every registered dictionary, from the last position to the first.
  void ClearDD();
  /// Destroys the dictionary registered under ADDName; nothing when there is none.
  void DeleteDD(const vcl::String& ADDName);
  /// The dictionary registered under ADDName (case-insensitive), or null.
  TCustomMultiDD* FindDD(std::string_view ADDName) const;
  /// The dictionary at AIndex of the name order; out of range raises EStringListError.
  TCustomMultiDD* GetDD(int AIndex) const;
  int GetDDCount() const;
  /// ADDKey translated by the dictionary of LumoDDStorage named ADDName, or ADDKey unchanged
  /// when no such dictionary is registered.
  vcl::String GetDisplayValue(const vcl::String& ADDName, const vcl::String& ADDKey,
                              const vcl::String& ACodePage, const vcl::String& ASeqNo) const;
  /// Same with the dictionary's word-by-word lookup.
  vcl::String GetDisplayValueWordByWord(const vcl::String& ADDName, const vcl::String& ADDKey,
                                        const vcl::String& ACodePage,
                                        const vcl::String& ASeqNo) const;
  /// The walk of TCustomMultiDD::ReplaceComLanguage by the dictionary registered under
  /// ADDName; nothing when no dictionary has that name (defined in replace/LumoMultiReplace.cpp).
  void ReplaceComLanguage(const vcl::String& ADDName, vcl::TObject* AObject,
                          const vcl::String& ACodePage, const vcl::String& ASeqNo,
                          vcl::TFont* AFont, bool AReplaceSelf, bool AReplaceOwned,
                          bool AReplaceSon, bool AReplaceFont, bool AKeepOriginals = false) const;

 private:
  friend class TCustomMultiDD;
  /// Binary search for AName: true when an equal name is registered; AIndex is its position
  /// or the position where it belongs.
  bool Search(std::string_view AName, int& AIndex) const;

  std::unique_ptr<vcl::TStringList> FDDList;
};

/// The registry; null before the module's start-up and after its shut-down.
extern TLumoMultiDDStorage* LumoDDStorage;

/// Most buckets a build sizes its table for (a bucket array of 32 MiB): the record count a
/// source reports is used up to this value.
constexpr int MaxBucketCount = 1 << 22;

/// The smallest prime >= N for N >= 2; N itself for N < 2 (0 gives 0, 1 gives 1).
int GetMinPrime(int N);

/// Start-up and shut-down of the module; only the first Initialize and the matching last
/// Finalize act. Start-up creates LumoDDStorage, shut-down frees it with every dictionary
/// still registered.
namespace LumoMultiDD {
void Initialize();
void Finalize();
}  // namespace LumoMultiDD

}  // namespace lumo
