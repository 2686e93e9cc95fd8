// Switching languages from the original texts: the state of one walk (originals kept or not,
// missing translations reported, coverage), the store of the originals and the one-call switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dictionary/LumoMultiDD.h"

namespace vcl {
class TComponent;
}

namespace lumo {

/// Puts back the original of every remembered text of AObject, of what it owns and of its
/// child controls (at any depth), and forgets them.
void RestoreOriginals(vcl::TObject* AObject);

namespace detail {

/// Where a handler is about to look a text up, for OnMissingTranslation: the component that
/// shows it and the property, as Prop[Index].SubProp[SubIndex] (negative indexes and null
/// names are left out). The walk keeps the last one noted (replace/WalkInternals.h has the rest
/// of the walk's internals).
struct TTextSite {
  vcl::TComponent* Component = nullptr;
  const char* Prop = nullptr;
  int Index = -1;
  const char* SubProp = nullptr;
  int SubIndex = -1;
};

struct TOriginal;
class TObjectTexts;

}  // namespace detail

/// The originals of the texts translated under KeepOriginals, per component (the object a walk
/// translated; a handler's texts belong to the object it was called for, in the order it looks
/// them up). A text that reads as the translation written last is looked up by its original;
/// any other text is taken as a new original. Nothing is kept for a text whose translation is
/// the text itself, nor for a component translated without KeepOriginals. A component's texts
/// are forgotten when it is freed (free notification), restored, or translated with the
/// setting off; texts of items no longer there are dropped at the component's next walk.
/// Cost: each text's original bytes plus a constant per text.
class TLumoOriginals {
 public:
  TLumoOriginals();
  ~TLumoOriginals();
  TLumoOriginals(const TLumoOriginals&) = delete;
  TLumoOriginals& operator=(const TLumoOriginals&) = delete;

  /// Components with remembered texts.
  std::size_t ComponentCount() const { return FRecords.size(); }
  /// Remembered texts of all components.
  std::size_t TextCount() const;
  /// Remembered texts of AComponent.
  std::size_t TextCount(const vcl::TComponent* AComponent) const;
  /// Bytes held by the remembered originals (their texts' bytes beyond the short-string
  /// buffer, plus the per-text constant).
  std::size_t Bytes() const;
  /// Forgets the texts of AComponent (its texts stay as they read).
  void Forget(vcl::TComponent* AComponent);

 private:
  friend class detail::TObjectTexts;
  friend void RestoreOriginals(vcl::TObject* AObject);
  class TForgetter;
  struct TRecord {
    std::vector<detail::TOriginal> Entries;
  };
  void Removed(const vcl::TComponent* AComponent);

  std::unordered_map<vcl::TComponent*, TRecord> FRecords;
  /// Receives the free notifications of the components in FRecords.
  std::unique_ptr<TForgetter> FForgetter;
  /// The object states of the walks translating now, told when their component is freed.
  std::vector<detail::TObjectTexts*> FActive;
};

/// The process-wide store; null before the module's start-up and after its shut-down.
extern TLumoOriginals* LumoOriginals;

/// The state of one walk, alive for its duration (a scope on the stack of whoever starts the
/// walk: ReplaceComLanguage, the replacer, the screen watcher). While it is the innermost walk
/// of the thread, ReplaceCom looks every text up through it: with KeepOriginals by its
/// original, counting the coverage, reporting each missing text once to the dictionary's
/// OnMissingTranslation (texts looked up with the empty code page, the original language, are
/// neither reported nor counted as missing). A walk inside another adds its figures to the outer
/// one when it ends.
class TLumoWalk final : public IDataLocate {
 public:
  explicit TLumoWalk(bool AKeepOriginals);
  ~TLumoWalk();
  TLumoWalk(const TLumoWalk&) = delete;
  TLumoWalk& operator=(const TLumoWalk&) = delete;

  /// The innermost walk of this thread, or null.
  static TLumoWalk* Current();

  bool KeepOriginals() const { return FKeepOriginals; }
  /// The lookups of this walk so far, over every dictionary.
  const TLumoCoverage& Coverage() const { return FCoverage; }

  /// The dictionary of the object being translated now (null between objects): for a
  /// handler that needs more of it than IDataLocate offers.
  TCustomMultiDD* Dictionary() const;

  // IDataLocate: the lookup the handlers get; valid while ReplaceCom translates an object.
  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                              const vcl::String& ASeqNo) override;
  vcl::HRESULT QueryInterface(const vcl::TGUID& AIID, void** AObj) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }

 private:
  friend class detail::TObjectTexts;
  friend void RestoreOriginals(vcl::TObject* AObject);
  /// ADD's figures start afresh when it first takes part in this walk.
  void Joined(TCustomMultiDD* ADD);
  void Report(TCustomMultiDD* ADD, const vcl::String& ADDKey, const vcl::String& ACodePage,
              const vcl::String& ASeqNo, const detail::TTextSite& ASite);

  bool FKeepOriginals;
  /// Restoring: every text gets its original back and nothing is looked up.
  bool FRestore = false;
  TLumoWalk* FOuter;
  uint64_t FSerial;
  TLumoCoverage FCoverage;
  detail::TObjectTexts* FObject = nullptr;
  detail::TTextSite FSite;
  /// Missing texts reported so far: dictionary, key, code page, qualifier.
  std::unordered_set<std::string> FReported;
};

/// Start-up and shut-down of the store; only the first Initialize and the matching last
/// Finalize act.
namespace LumoMultiOriginals {
void Initialize();
void Finalize();
}  // namespace LumoMultiOriginals

}  // namespace lumo
