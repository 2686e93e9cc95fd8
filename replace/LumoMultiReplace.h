// Replace options and the query that lets form-level components exclude components from a walk.
#pragma once

#include <memory>

#include "dictionary/LumoMultiDD.h"
#include "platform/classes/Interfaces.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Persistent.h"
#include "platform/classes/TypInfo.h"
#include "platform/controls/Graphics.h"

namespace lumo {

/// Asked by a walk for each component it meets through ownership or parenthood.
class IMultiReplaceQuery : public virtual vcl::IInterface {
 public:
  /// {BE95786D-3D0F-4936-A47D-C0E22DC3DDA5}
  static const vcl::TGUID& IID();
  /// True when the walk may translate AComponent and go on through it; false skips it.
  virtual bool AllowReplaceCom(vcl::TComponent* AComponent) = 0;

 protected:
  ~IMultiReplaceQuery() = default;
};

/// The persisted settings of a walk: which dictionary, which language, what to translate and
/// which font to give to every translated control.
class TMultiReplaceOption : public vcl::TPersistent {
  VCL_CLASS(TMultiReplaceOption, vcl::TPersistent)

 public:
  /// DDName, CodePage and SeqNo empty; ReplaceSelf, ReplaceOwned and ReplaceSon true;
  /// ReplaceFont false; a font with the platform's defaults.
  TMultiReplaceOption();
  ~TMultiReplaceOption() override;

  /// Copies all eight settings of another option (the font by TFont::Assign). Any other
  /// source, null included, raises the assignment error and changes nothing.
  void Assign(vcl::TPersistent* ASource) override;

  const vcl::String& DDName() const { return FDDName; }
  void SetDDName(const vcl::String& AValue) { FDDName = AValue; }
  const vcl::String& CodePage() const { return FCodePage; }
  void SetCodePage(const vcl::String& AValue) { FCodePage = AValue; }
  const vcl::String& SeqNo() const { return FSeqNo; }
  void SetSeqNo(const vcl::String& AValue) { FSeqNo = AValue; }
  vcl::TFont* Font() const { return FFont.get(); }
  /// Copies AValue into the owned font; anything but a font raises the assignment error.
  void SetFont(vcl::TFont* AValue) { FFont->Assign(AValue); }
  bool ReplaceSelf() const { return FReplaceSelf; }
  void SetReplaceSelf(bool AValue) { FReplaceSelf = AValue; }
  bool ReplaceOwned() const { return FReplaceOwned; }
  void SetReplaceOwned(bool AValue) { FReplaceOwned = AValue; }
  bool ReplaceSon() const { return FReplaceSon; }
  void SetReplaceSon(bool AValue) { FReplaceSon = AValue; }
  bool ReplaceFont() const { return FReplaceFont; }
  void SetReplaceFont(bool AValue) { FReplaceFont = AValue; }

  static void PublishProperties(vcl::TPropList& AList);

 private:
  vcl::String FDDName;
  vcl::String FCodePage;
  vcl::String FSeqNo;
  std::unique_ptr<vcl::TFont> FFont;
  bool FReplaceSelf = true;
  bool FReplaceOwned = true;
  bool FReplaceSon = true;
  bool FReplaceFont = false;
};

/// The done list of one walk made of several calls (`ReplaceCom`, `ReplaceComOwned`,
/// `ReplaceComSon` on one or several dictionaries) that nobody reads afterwards: pass List()
/// to each call, and call Finish after the last. While the object lives, the calls on this
/// thread share one index of what they translated, and no key is ever written into the list (a
/// list the caller reads after the walk is passed as it is instead, and receives the keys). Create
/// it on the thread that walks, as a local: walks over different lists nest, each ending before the
/// one around it.
class TWalkDoneList {
 public:
  TWalkDoneList();
  ~TWalkDoneList();
  TWalkDoneList(const TWalkDoneList&) = delete;
  TWalkDoneList& operator=(const TWalkDoneList&) = delete;

  vcl::TStringList* List() { return &FList; }
  /// The walk's last step: settles the texts linked to actions that the calls left to their
  /// action (see FollowsAction). A walk that raised does not take it.
  void Finish();

 private:
  struct TIndex;
  vcl::TStringList FList;
  std::unique_ptr<TIndex> FIndex;
};

}  // namespace lumo
