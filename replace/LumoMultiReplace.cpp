// The replacement walk of a dictionary (self, owned components, child controls) and its options.
#include "replace/LumoMultiReplace.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/Lists.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "replace/ControlAccess.h"
#include "replace/LinkedTexts.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/WalkInternals.h"

namespace lumo {

VCL_DEFINE_CLASS(TMultiReplaceOption)

const vcl::TGUID& IMultiReplaceQuery::IID() {
  static const vcl::TGUID id = vcl::StringToGUID("{BE95786D-3D0F-4936-A47D-C0E22DC3DDA5}");
  return id;
}

// ---- TMultiReplaceOption ----

TMultiReplaceOption::TMultiReplaceOption() : FFont(std::make_unique<vcl::TFont>()) {}

TMultiReplaceOption::~TMultiReplaceOption() = default;

void TMultiReplaceOption::Assign(vcl::TPersistent* ASource) {
  if (!vcl::Is<TMultiReplaceOption>(ASource)) {
    inherited::Assign(ASource);
    return;
  }
  auto* source = static_cast<TMultiReplaceOption*>(ASource);
  // The font first: it is the only copy that can fail, and the option stays unchanged then.
  FFont->Assign(source->FFont.get());
  FDDName = source->FDDName;
  FCodePage = source->FCodePage;
  FSeqNo = source->FSeqNo;
  FReplaceSelf = source->FReplaceSelf;
  FReplaceOwned = source->FReplaceOwned;
  FReplaceSon = source->FReplaceSon;
  FReplaceFont = source->FReplaceFont;
}

void TMultiReplaceOption::PublishProperties(vcl::TPropList& AList) {
  using T = TMultiReplaceOption;
  AList.Str("DDName", &T::DDName, &T::SetDDName);
  AList.Str("CodePage", &T::CodePage, &T::SetCodePage);
  AList.Str("SeqNo", &T::SeqNo, &T::SetSeqNo);
  AList.Object("Font", &T::Font, &T::SetFont);
  AList.Bool("ReplaceSelf", &T::ReplaceSelf, &T::SetReplaceSelf, true);
  AList.Bool("ReplaceOwned", &T::ReplaceOwned, &T::SetReplaceOwned, true);
  AList.Bool("ReplaceSon", &T::ReplaceSon, &T::SetReplaceSon, true);
  // No declared default: always written to the form file.
  AList.Bool("ReplaceFont", &T::ReplaceFont, &T::SetReplaceFont);
}

// ---- The walk ----

namespace detail {

namespace {

/// The action of AClient (a control or a menu item) when its AText is linked to it, else null.
const vcl::TCustomAction* LinkedActionOf(vcl::TComponent* AClient, TLinkedText AText) {
  const bool caption = AText == TLinkedText::Caption;
  if (auto* control = vcl::As<vcl::TControl>(AClient))
    return (caption ? control->IsCaptionLinked() : control->IsHintLinked())
               ? control->LinkedAction()
               : nullptr;
  if (auto* item = vcl::As<vcl::TMenuItem>(AClient))
    return (caption ? item->IsCaptionLinked() : item->IsHintLinked()) ? item->LinkedAction()
                                                                      : nullptr;
  return nullptr;
}

vcl::String LinkedTextOf(vcl::TComponent* AClient, TLinkedText AText) {
  const bool caption = AText == TLinkedText::Caption;
  if (auto* control = vcl::As<vcl::TControl>(AClient))
    return caption ? TControl_Temp::TextOf(control) : control->Hint();
  auto* item = static_cast<vcl::TMenuItem*>(AClient);
  return caption ? item->Caption() : item->Hint();
}

void SetLinkedText(vcl::TComponent* AClient, TLinkedText AText, const vcl::String& AValue) {
  const bool caption = AText == TLinkedText::Caption;
  if (auto* control = vcl::As<vcl::TControl>(AClient)) {
    if (caption)
      TControl_Temp::SetTextOf(control, AValue);
    else
      control->SetHint(AValue);
    return;
  }
  auto* item = static_cast<vcl::TMenuItem*>(AClient);
  if (caption)
    item->SetCaption(AValue);
  else
    item->SetHint(AValue);
}

}  // namespace

vcl::String DoneKey(const vcl::TObject* AObject) {
  // The whole address: a 32-bit key would let two live objects of a 64-bit process share it.
  return std::to_string(reinterpret_cast<std::uintptr_t>(AObject));
}

/// The done list of the walks running on this thread over one list: the objects recorded by
/// the walk are kept in a hash set (their membership test is one probe) and their keys are
/// put into the list in one merge when the outermost walk over it ends, instead of one
/// binary search and insertion each. The list's own entries from before the walk are looked
/// up in it, which it leaves untouched until then; nothing else reads it meanwhile.
class TDoneIndex {
 public:
  explicit TDoneIndex(vcl::TStringList* AList) : FList(AList), FOuter(GCurrent) { GCurrent = this; }
  ~TDoneIndex() { GCurrent = FOuter; }
  TDoneIndex(const TDoneIndex&) = delete;
  TDoneIndex& operator=(const TDoneIndex&) = delete;

  /// The index of the walk running over AList on this thread, if any.
  static TDoneIndex* Of(vcl::TStringList* AList) {
    for (TDoneIndex* index = GCurrent; index; index = index->FOuter)
      if (index->FList == AList) return index;
    return nullptr;
  }

  /// A following text that FollowsTextOf left to the translation of the object it follows
  /// before the walk reached that object: settled when the walk ends.
  struct TPostponed {
    vcl::TObject* Object;  // what ReplaceCom translated: the texts' owner for the originals
    TFollowingText Text;
    const vcl::TObject* Followed;
    TCustomMultiDD* DD;
    vcl::String CodePage, SeqNo;
    vcl::String Value;  // the text as it read
  };
  void Postpone(TPostponed AText) { FPostponed.push_back(std::move(AText)); }

  /// Looks up on its own each postponed text whose followed object the walk did not translate
  /// and that still reads as it did; the others followed that object's translation.
  void SettlePostponed() {
    for (size_t i = 0; i < FPostponed.size(); ++i) {
      const TPostponed& p = FPostponed[i];
      if (Contains(p.Followed) || p.Text.Read() != p.Value) continue;
      // No Done: the other remembered texts of the object, not looked up here, stay.
      TObjectTexts texts(p.DD, p.Object);
      NoteTextSite(texts.Locate(), p.Text.Site);
      p.Text.Write(lumo::GetDisplayValue(texts.Locate(), p.Value, p.CodePage, p.SeqNo));
    }
    FPostponed.clear();
  }

  bool Contains(const vcl::TObject* AObject) const {
    if (FCount) {
      for (size_t i = Hash(AObject);; i = (i + 1) & FMask) {
        if (FSlots[i] == AObject) return true;
        if (!FSlots[i]) break;
      }
    }
    int position;
    return FList->Count() > 0 && FList->Find(DoneKey(AObject), position);
  }

  void Add(const vcl::TObject* AObject) {
    // Room for the key first: once in the set, it cannot be lost to a failed growth.
    if (FAdded.size() == FAdded.capacity()) FAdded.reserve(std::max<size_t>(16, FAdded.size() * 2));
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    size_t i = Hash(AObject);
    while (FSlots[i]) i = (i + 1) & FMask;
    FSlots[i] = AObject;
    ++FCount;
    FAdded.push_back(reinterpret_cast<std::uintptr_t>(AObject));
  }

  /// Puts the keys of the recorded objects into the list, in the order of their bytes: for
  /// keys of digits alone that is the list's own order, which the list then only checks.
  /// The bytes of two decimal numbers compare as the numbers do once both are padded with
  /// zeros on the right to the same width (the shorter first when that makes them equal), so
  /// the addresses are sorted as numbers without writing their keys first.
  void Flush() {
    struct TOrder {
      unsigned __int128 FPadded;
      unsigned FDigits;
      std::uintptr_t FAddress;
    };
    std::vector<TOrder> order;
    order.reserve(FAdded.size());
    for (std::uintptr_t address : FAdded) {
      unsigned digits = 1;
      unsigned __int128 padded = address;
      for (std::uintptr_t rest = address / 10; rest; rest /= 10) ++digits;
      for (unsigned i = digits; i < 20; ++i) padded *= 10;
      order.push_back({padded, digits, address});
    }
    std::sort(order.begin(), order.end(), [](const TOrder& A, const TOrder& B) {
      return A.FPadded != B.FPadded ? A.FPadded < B.FPadded : A.FDigits < B.FDigits;
    });
    std::vector<vcl::String> keys;
    keys.reserve(order.size());
    for (const TOrder& o : order)
      keys.push_back(DoneKey(reinterpret_cast<const vcl::TObject*>(o.FAddress)));
    FList->InsertInOrder(std::move(keys));
    FAdded.clear();
  }

 private:
  size_t Hash(const vcl::TObject* AObject) const {
    return static_cast<size_t>(reinterpret_cast<std::uintptr_t>(AObject) * 0x9E3779B97F4A7C15ull >>
                               FShift);
  }

  void Grow() {
    std::vector<const vcl::TObject*> old(std::max<size_t>(64, FSlots.size() * 2), nullptr);
    old.swap(FSlots);
    FMask = FSlots.size() - 1;
    FShift = 64 - static_cast<unsigned>(std::countr_zero(FSlots.size()));
    for (const vcl::TObject* object : old) {
      if (!object) continue;
      size_t i = Hash(object);
      while (FSlots[i]) i = (i + 1) & FMask;
      FSlots[i] = object;
    }
  }

  static thread_local TDoneIndex* GCurrent;
  vcl::TStringList* FList;
  TDoneIndex* FOuter;
  std::vector<const vcl::TObject*> FSlots;
  size_t FMask = 0, FCount = 0;
  unsigned FShift = 63;
  std::vector<std::uintptr_t> FAdded;  // in the order they were recorded
  std::vector<TPostponed> FPostponed;
};

thread_local TDoneIndex* TDoneIndex::GCurrent = nullptr;

/// The object ReplaceCom translates now on this thread (the innermost call), for the handlers'
/// questions about linked texts.
class TReplacing {
 public:
  TReplacing(TCustomMultiDD* ADD, vcl::TObject* AObject, vcl::TStringList* ADoneList,
             TDoneIndex* AIndex, TObjectTexts* ATexts)
      : FDD(ADD),
        FObject(AObject),
        FDoneList(ADoneList),
        FIndex(AIndex),
        FTexts(ATexts),
        FOuter(GCurrent) {
    GCurrent = this;
  }
  ~TReplacing() { GCurrent = FOuter; }
  TReplacing(const TReplacing&) = delete;
  TReplacing& operator=(const TReplacing&) = delete;

  static TReplacing* Current() { return GCurrent; }

  TCustomMultiDD* FDD;
  vcl::TObject* FObject;
  vcl::TStringList* FDoneList;
  TDoneIndex* FIndex;  // null: a single ReplaceCom, outside any longer walk
  TObjectTexts* FTexts;

 private:
  static thread_local TReplacing* GCurrent;
  TReplacing* FOuter;
};

thread_local TReplacing* TReplacing::GCurrent = nullptr;

/// Runs AWalk with the done index of ADoneList: its own when no walk over the list runs on
/// this thread yet, whose postponed linked texts are settled when AWalk returns and whose keys
/// go into the list when it ends (also when it raises).
template <class Walk>
void WithDoneIndex(vcl::TStringList* ADoneList, Walk AWalk) {
  if (TDoneIndex* running = TDoneIndex::Of(ADoneList)) {
    AWalk(running);
    return;
  }
  TDoneIndex index(ADoneList);
  try {
    AWalk(&index);
    index.SettlePostponed();
  } catch (...) {
    index.Flush();
    throw;
  }
  index.Flush();
}

bool FollowsTextOf(IDataLocate* ALocate, const vcl::TObject* AFollowed, TFollowingText AText,
                   const vcl::String& ACodePage, const vcl::String& ASeqNo) {
  const TClassMethod* entry =
      AFollowed && LumoClassMethodStorage
          ? LumoClassMethodStorage->GetNearstClassMethod(AFollowed->ClassType())
          : nullptr;
  // Nobody translates the followed object.
  if (!entry || !entry->Method()) return false;
  TReplacing* replacing = TReplacing::Current();
  // Outside a walk the handler is run over the followed objects too (restoring the originals,
  // or listing the texts).
  if (!replacing || replacing->FTexts->Locate() != ALocate) return true;
  int position;
  if (replacing->FIndex ? replacing->FIndex->Contains(AFollowed)
                        : replacing->FDoneList->Find(DoneKey(AFollowed), position))
    return true;  // the followed object was translated, and the text with it
  if (!replacing->FIndex) return false;
  vcl::String value = AText.Read();
  replacing->FTexts->Postpone(value);
  replacing->FIndex->Postpone({replacing->FObject, std::move(AText), AFollowed, replacing->FDD,
                               ACodePage, ASeqNo, std::move(value)});
  return true;
}

}  // namespace detail

bool FollowsAction(IDataLocate* ALocate, vcl::TComponent* AClient, TLinkedText AText,
                   const vcl::String& ACodePage, const vcl::String& ASeqNo) {
  const vcl::TCustomAction* action = detail::LinkedActionOf(AClient, AText);
  const vcl::TCustomActionList* list = action ? action->ActionList() : nullptr;
  if (!list) return false;
  return detail::FollowsTextOf(ALocate, list,
                               {{AClient, AText == TLinkedText::Caption ? "Caption" : "Hint"},
                                [AClient, AText] { return detail::LinkedTextOf(AClient, AText); },
                                [AClient, AText](const vcl::String& AValue) {
                                  detail::SetLinkedText(AClient, AText, AValue);
                                }},
                               ACodePage, ASeqNo);
}

// ---- TWalkDoneList ----

struct TWalkDoneList::TIndex : detail::TDoneIndex {
  using detail::TDoneIndex::TDoneIndex;
};

TWalkDoneList::TWalkDoneList() : FIndex(std::make_unique<TIndex>(&FList)) {}

// The index goes without putting its keys into the list: nobody reads them.
TWalkDoneList::~TWalkDoneList() = default;

void TWalkDoneList::Finish() { FIndex->SettlePostponed(); }

bool TCustomMultiDD::ReplaceCom(vcl::TObject* AObject, const vcl::String& ACodePage,
                                const vcl::String& ASeqNo, vcl::TFont* AFont, bool AReplaceFont,
                                vcl::TStringList* ADoneList) {
  if (!AObject) return false;
  detail::TDoneIndex* index = detail::TDoneIndex::Of(ADoneList);
  vcl::String key;
  int position = 0;
  if (index) {
    if (index->Contains(AObject)) return false;
  } else {
    key = detail::DoneKey(AObject);
    if (ADoneList->Find(key, position)) return false;
  }
  // The lookups of the walk running now (originals, coverage, missing texts), else this.
  detail::TObjectTexts texts(this, AObject);
  const detail::TReplacing replacing(this, AObject, ADoneList, index, &texts);
  if (vcl::Is<vcl::TControl>(AObject)) {
    auto* control = static_cast<vcl::TControl*>(AObject);
    // A control outside any parent is not on screen (being built or taken out): it is left
    // alone and the walks do not go through it. A form is a top-level window by nature.
    if (!control->Parent() && !vcl::Is<vcl::TCustomForm>(control)) return false;
    // The hint is looked up whole: a short|long hint is one key. One linked to an action
    // the walk translates follows the action's translation instead.
    if (!control->Hint().empty() &&
        !FollowsAction(texts.Locate(), control, TLinkedText::Hint, ACodePage, ASeqNo)) {
      detail::NoteTextSite(texts.Locate(), {control, "Hint"});
      control->SetHint(lumo::GetDisplayValue(texts.Locate(), control->Hint(), ACodePage, ASeqNo));
    }
    if (AReplaceFont && AFont) TControl_Temp::SetFontOf(control, AFont);
  }
  const TClassMethod* entry =
      LumoClassMethodStorage ? LumoClassMethodStorage->GetNearstClassMethod(AObject->ClassType())
                             : nullptr;
  if (entry && entry->Method()) entry->Method()(texts.Locate(), AObject, ACodePage, ASeqNo, AFont);
  texts.Done();
  // Recorded only now: an object whose handler raised is not taken as translated.
  if (index)
    index->Add(AObject);
  else
    ADoneList->Insert(position, key);
  return true;
}

void TCustomMultiDD::ReplaceComOwned(vcl::TComponent* AComponent, const vcl::String& ACodePage,
                                     const vcl::String& ASeqNo, vcl::TFont* AFont,
                                     bool AReplaceFont, IMultiReplaceQuery* AQuery,
                                     vcl::TStringList* ADoneList) {
  if (!AComponent) return;
  detail::WithDoneIndex(ADoneList, [&](detail::TDoneIndex*) {
    // Handlers must not add or remove components; the count is read once per level.
    for (int i = 0, n = AComponent->ComponentCount(); i < n; ++i) {
      vcl::TComponent* child = AComponent->Components(i);
      if (AQuery && !AQuery->AllowReplaceCom(child)) continue;
      if (ReplaceCom(child, ACodePage, ASeqNo, AFont, AReplaceFont, ADoneList))
        ReplaceComOwned(child, ACodePage, ASeqNo, AFont, AReplaceFont, AQuery, ADoneList);
    }
  });
}

void TCustomMultiDD::ReplaceComSon(vcl::TWinControl* AControl, const vcl::String& ACodePage,
                                   const vcl::String& ASeqNo, vcl::TFont* AFont, bool AReplaceFont,
                                   IMultiReplaceQuery* AQuery, vcl::TStringList* ADoneList) {
  if (!AControl) return;
  detail::WithDoneIndex(ADoneList, [&](detail::TDoneIndex*) {
    for (int i = 0, n = AControl->ControlCount(); i < n; ++i) {
      vcl::TControl* child = AControl->Controls(i);
      if (AQuery && !AQuery->AllowReplaceCom(child)) continue;
      if (ReplaceCom(child, ACodePage, ASeqNo, AFont, AReplaceFont, ADoneList) &&
          vcl::Is<vcl::TWinControl>(child))
        ReplaceComSon(static_cast<vcl::TWinControl*>(child), ACodePage, ASeqNo, AFont, AReplaceFont,
                      AQuery, ADoneList);
    }
  });
}

void TCustomMultiDD::ReplaceComLanguage(vcl::TObject* AObject, const vcl::String& ACodePage,
                                        const vcl::String& ASeqNo, vcl::TFont* AFont,
                                        bool AReplaceSelf, bool AReplaceOwned, bool AReplaceSon,
                                        bool AReplaceFont, bool AKeepOriginals) {
  TLumoWalk walk(AKeepOriginals);
  TWalkDoneList done;
  if (AReplaceSelf) ReplaceCom(AObject, ACodePage, ASeqNo, AFont, AReplaceFont, done.List());
  if (AReplaceOwned && vcl::Is<vcl::TComponent>(AObject))
    ReplaceComOwned(static_cast<vcl::TComponent*>(AObject), ACodePage, ASeqNo, AFont, AReplaceFont,
                    nullptr, done.List());
  if (AReplaceSon && vcl::Is<vcl::TWinControl>(AObject))
    ReplaceComSon(static_cast<vcl::TWinControl*>(AObject), ACodePage, ASeqNo, AFont, AReplaceFont,
                  nullptr, done.List());
  done.Finish();
}

void TLumoMultiDDStorage::ReplaceComLanguage(const vcl::String& ADDName, vcl::TObject* AObject,
                                             const vcl::String& ACodePage,
                                             const vcl::String& ASeqNo, vcl::TFont* AFont,
                                             bool AReplaceSelf, bool AReplaceOwned,
                                             bool AReplaceSon, bool AReplaceFont,
                                             bool AKeepOriginals) const {
  if (TCustomMultiDD* dd = FindDD(ADDName))
    dd->ReplaceComLanguage(AObject, ACodePage, ASeqNo, AFont, AReplaceSelf, AReplaceOwned,
                           AReplaceSon, AReplaceFont, AKeepOriginals);
}

}  // namespace lumo
