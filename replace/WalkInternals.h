// What the files of a walk share and no user of the kit needs: the done list's key, the built-in
// handlers' registration, and one object's texts within a walk. Internal: not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiOriginals.h"

namespace lumo::detail {

// ---- The done list ----

/// The done-list key of AObject: its full address in decimal.
vcl::String DoneKey(const vcl::TObject* AObject);

// ---- The built-in handlers ----

/// Registers the built-in handlers on AStorage in their fixed order.
void RegisterBuiltInHandlers(TMultiClassMethodStorage* AStorage);

// ---- One object's texts ----

/// One remembered text: its original and a 64-bit hash of the translation the walk wrote.
/// The hash tells whether the text still reads as written (else the application changed it).
struct TOriginal {
  vcl::String Original;
  uint64_t Written;
};

/// The 64-bit hash of a written text.
uint64_t WrittenHash(std::string_view AText);

/// Tells the walk that ALocate's next lookup is the text at ASite. Does nothing unless ALocate
/// is the lookup of the walk running on this thread; handlers call it before each lookup. The
/// next lookup uses the place up, also when its text is empty, and so does the start of the
/// next object: a lookup without a place of its own is reported at its component alone.
void NoteTextSite(IDataLocate* ALocate, const TTextSite& ASite);

/// The lookup of an empty text by a handler: "" unless the walk blanked that very text (a
/// translation to "") the last time, which then gets its original back.
vcl::String LookupEmptyText(IDataLocate* ALocate, const vcl::String& ACodePage,
                            const vcl::String& ASeqNo);

/// ReplaceCom's view of the walk for one object: the lookup to hand to the hint and the
/// handler (the dictionary itself when no walk runs), and the object's originals, matched
/// while it is translated and stored by Done. Without Done (a handler raised), the texts not
/// reached keep what was remembered for them.
class TObjectTexts {
 public:
  TObjectTexts(TCustomMultiDD* ADD, vcl::TObject* AObject);
  ~TObjectTexts();
  TObjectTexts(const TObjectTexts&) = delete;
  TObjectTexts& operator=(const TObjectTexts&) = delete;

  IDataLocate* Locate() const { return FLocate; }
  void Done();
  /// AText, a text of the object, is left to a lookup later in the walk: the original
  /// remembered for it, if any, stays remembered as it is, for that lookup to find.
  void Postpone(std::string_view AText);

 private:
  friend class lumo::TLumoWalk;
  friend class lumo::TLumoOriginals;
  friend void NoteTextSite(IDataLocate*, const TTextSite&);
  friend vcl::String LookupEmptyText(IDataLocate*, const vcl::String&, const vcl::String&);
  /// The parts of a walk that NoteTextSite and LookupEmptyText use (the walk befriends this
  /// class only).
  static TTextSite& SiteOf(TLumoWalk& AWalk) { return AWalk.FSite; }
  static TObjectTexts* ObjectOf(const TLumoWalk& AWalk) { return AWalk.FObject; }
  /// The original of a text that reads AText, or null when it is a new original.
  vcl::String* Match(std::string_view AText);
  void Store(bool AComplete);

  TLumoWalk* FWalk;
  TCustomMultiDD* FDD;
  IDataLocate* FLocate;
  TObjectTexts* FOuter = nullptr;
  vcl::TComponent* FComponent = nullptr;
  bool FKeep = false;
  /// In the store's list of objects being translated.
  bool FListed = false;
  bool FFreed = false;
  bool FDone = false;
  std::vector<TOriginal> FOld;
  std::vector<uint8_t> FUsed;
  std::size_t FCursor = 0;
  bool FOldHasEmpty = false;
  /// Written hash -> indexes into FOld, built on the first text out of order.
  std::unordered_multimap<uint64_t, uint32_t> FIndex;
  bool FIndexed = false;
  std::vector<TOriginal> FNew;
};

}  // namespace lumo::detail
