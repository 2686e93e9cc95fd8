// What the files of a walk share and no user of the kit needs: the done list's key, the built-in
// handlers' registration, texts that follow another object's, and one object's texts within a
// walk. Internal: not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiOriginals.h"

namespace lumo::detail {

// ---- The done list ----

/// The done-list key of AObject: its full address in decimal.
vcl::String DoneKey(const vcl::TObject* AObject);

// ---- Texts that follow another object's ----

/// A text that shows another object's text until it is set (a control's caption linked to its
/// action, a grid column's title that shows its field's label): how to read and set it, and
/// where a lookup of it is reported.
struct TFollowingText {
  TTextSite Site;
  std::function<vcl::String()> Read;
  std::function<void(const vcl::String&)> Write;
};

/// Asked by a handler before it looks up a following text. True when the text follows the
/// translation of AFollowed (an object with a handler of its own) instead: looking it up after
/// AFollowed's would look the translated text up a second time. So it is when the walk that
/// handed out ALocate has already translated AFollowed, or may still do so before it ends: the
/// walk then settles the text when it ends, looking it up on its own (with ACodePage and
/// ASeqNo, through AText) unless it translated AFollowed meanwhile and unless the text reads
/// otherwise by then. Outside a walk (ALocate not handed out by the ReplaceCom running now) the
/// handler is taken to run over AFollowed as well: true whenever AFollowed has a handler.
/// False: the text is looked up now, like any other; so it is when nobody translates
/// AFollowed (or it is null), and in a single ReplaceCom that is not part of a longer walk.
bool FollowsTextOf(IDataLocate* ALocate, const vcl::TObject* AFollowed, TFollowingText AText,
                   const vcl::String& ACodePage, const vcl::String& ASeqNo);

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
