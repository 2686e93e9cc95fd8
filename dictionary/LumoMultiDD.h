// Dictionaries: the dictionary component base TCustomMultiDD and the registry LumoDDStorage.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "dictionary/DataLocate.h"
#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

namespace vcl {
class TStringList;
class TFont;
class TWinControl;
}  // namespace vcl

namespace lumo {

class IDataRead;
class TLumoHashList;
class TLumoMultiDDStorage;
class IMultiReplaceQuery;
class TLumoMultiReplacer;
class TMultiReplaceForm;
class TLumoWalk;

namespace detail {
class TDDTable;
}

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

  static void PublishProperties(vcl::TPropList& AList);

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
///
/// Threads: the lookups (GetDisplayValue, FindDisplayValue, GetDisplayValueWordByWord, and
/// those of IDataLocate and of the registry by name) may run on any number of threads at once,
/// also as the first lookups: one of them builds while the others wait, then all answer from
/// the same table. A lookup on a built table takes no lock. Everything else stays on one
/// thread with no lookup running: creating, renaming and freeing dictionaries, ClearHashTable,
/// an explicit LoadDictionaryData or BuildHashTable of a built dictionary, and changing its
/// properties and events. The build's events run on the thread that builds.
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
  bool Built() const { return FBuilt.load(std::memory_order_acquire); }
  /// The translation table, or null when there is none.
  TLumoHashList* HashList() const;

  /// Releases the table; the next lookup rebuilds. Does nothing when there is no table.
  virtual void ClearHashTable();
  /// The composed key: ADDKey, TAB, ACodePage, TAB, ASeqNo (as ComposeHashKey makes it). A
  /// descendant that overrides it is obeyed by the build and every lookup; one that overrides
  /// only ComposeHashKey lets lookups compose without allocating.
  virtual vcl::String GetHashKey(std::string_view ADDKey, std::string_view ACodePage,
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
  /// cleared), or false. Never builds and answers false while the dictionary is not built
  /// (except to the build's own events, which see the table filled so far): for callers that
  /// have made sure the dictionary is built and want no copy.
  virtual bool FindDisplayValue(std::string_view ADDKey, std::string_view ACodePage,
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
  /// allocate nothing: the path behind GetHashKey that build and lookups take unless a
  /// descendant overrides GetHashKey itself. Must not change the dictionary (lookups call it
  /// from several threads).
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
  /// built and holds no table. An error of the walk (of the source, of OnBuildingDD, or a
  /// duplicate) keeps its class and gets the prefix `data dictionary "<DDName>" (<source>,
  /// record <n>): `, with the source named by BuildSourceName and n counting from 1; running
  /// out of memory raises vcl::EOutOfMemory with the same prefix, never std::bad_alloc.
  virtual void BuildHashTable(IDataRead* AReader);
  /// How build errors name the records' origin: the FileName of a file dictionary, otherwise
  /// "stream".
  virtual vcl::String BuildSourceName() const;
  /// Puts `data dictionary "<DDName>" (<source>, record <ARecordNo>): ` before AError's message:
  /// for the errors of a build that arise outside BuildHashTable (creating its reader).
  void AnnotateBuildError(vcl::Exception& AError, int ARecordNo) const;
  /// Raises vcl::EOutOfMemory "<the same context>Out of memory <AWhat>": what a build makes of
  /// std::bad_alloc, which never leaves it.
  [[noreturn]] void RaiseOutOfMemory(int ARecordNo, const char* AWhat) const;

  /// Declare DDName; UseDefaultFields and FieldsOption; the three events, for the concrete
  /// dictionaries to publish among their own properties in their order.
  static void PublishDDName(vcl::TPropList& AList);
  static void PublishFields(vcl::TPropList& AList);
  static void PublishEvents(vcl::TPropList& AList);

 private:
  void Register();
  void Unregister();
  /// Builds unless built, once for all the threads that ask at the same time.
  void EnsureBuilt();
  /// The table the calling thread may read: the built one, or the one being filled when the
  /// caller is the build's own thread; null otherwise.
  const detail::TDDTable* ReadableTable() const;
  /// The walk of BuildHashTable; ARecordNo follows the record being read.
  void FillHashTable(IDataRead* AReader, int& ARecordNo);
  /// `data dictionary "<DDName>" (<source>, record <ARecordNo>): `.
  vcl::String BuildErrorContext(int ARecordNo) const;
  /// Composes the key of a lookup into AKey through GetHashKey or ComposeHashKey.
  void LookupKey(vcl::String& AKey, std::string_view ADDKey, std::string_view ACodePage,
                 std::string_view ASeqNo) const {
    if (FKeyPath == TKeyPath::OwnGetHashKey)
      AKey = GetHashKey(ADDKey, ACodePage, ASeqNo);
    else
      ComposeHashKey(AKey, ADDKey, ACodePage, ASeqNo);
  }

  vcl::String FDDName;
  std::unique_ptr<TDDFieldsOption> FFieldsOption;
  bool FUseDefaultFields = true;
  std::unique_ptr<detail::TDDTable> FTable;
  /// Set (release) after the table is complete; lookups that read it set (acquire) read it
  /// without a lock.
  std::atomic<bool> FBuilt{false};
  /// Held by the thread that builds; recursive, so that the build's events may look up.
  mutable std::recursive_mutex FBuildLock;
  /// Whether a build is running (read and written under FBuildLock).
  bool FBuilding = false;
  /// How lookups compose their keys, decided when a build starts: in their own frame when the
  /// class overrides neither GetHashKey nor ComposeHashKey; else through the override.
  enum class TKeyPath { Direct, OwnComposeHashKey, OwnGetHashKey };
  static TKeyPath KeyPathOf(const TCustomMultiDD* ADD);
  /// Longest composed key a lookup composes in its own frame.
  static constexpr std::size_t kDirectKeyBytes = 256;
  TKeyPath FKeyPath = TKeyPath::Direct;
  /// Kept by the walks: the figures of the last walk and that walk's serial number.
  friend class TLumoWalk;
  TLumoCoverage FLastCoverage;
  uint64_t FLastWalk = 0;
};

/// The process-wide registry of dictionaries by DDName. Names are kept in ascending
/// AnsiCompareText order and compared without regard to case. Dictionaries enter and leave
/// it themselves; the registry destroys them on request and when it is destroyed.
///
/// Threads: the lookups by name (FindDD, GetDisplayValue, GetDisplayValueWordByWord) may run on
/// any number of threads at once; everything that changes the registry (dictionaries created,
/// renamed or freed, DeleteDD, ClearDD) stays on one thread with no lookup running.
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
  /// A name leaves the registry: when it is a default name "DD<n>", n may be free again.
  void NameReleased(std::string_view AName);
  /// Called on every change of a registry's names or entries: what a thread found by name
  /// before is searched again.
  static void Changed() noexcept;

  std::unique_ptr<vcl::TStringList> FDDList;
  /// Every default name "DD0" .. "DD<n-1>" below this n is registered, so the search for a
  /// free default name starts here instead of at "DD0".
  int FDefaultNamesTaken = 0;
};

/// The registry; null before the module's start-up and after its shut-down.
extern TLumoMultiDDStorage* LumoDDStorage;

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
