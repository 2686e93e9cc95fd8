// TLumoPseudoDD: a dictionary that answers every key with a pseudo-translation, for testers.
#pragma once

#include <string_view>

#include "dictionary/LumoMultiDD.h"

namespace lumo {

/// Answers every lookup with a pseudo-translation of its key: the ASCII letters replaced by
/// accented look-alikes of Windows-1252, the text lengthened by about a third and bracketed
/// ("Open" becomes "[Öpéñ ~~]"). Run an application in this "language" to find the texts
/// that are not translatable (they stay plain) and the controls too small for longer texts.
/// The letter after an accelerator '&', "&&" and Format specifiers ("%s", "%d", "%0:s",
/// "%-8.2f", "%%") are kept as they are, so shortcuts and formatting still work; each part
/// of a short|long hint is bracketed on its own; a text without letters ("-", "42") comes back
/// unchanged. Lookups with the empty code page (the original language), and, when CodePage is
/// set, with any other code page than CodePage, answer the key unchanged. Holds no records and
/// never builds a table.
class TLumoPseudoDD : public TCustomMultiDD {
  VCL_CLASS(TLumoPseudoDD, TCustomMultiDD)

 public:
  explicit TLumoPseudoDD(vcl::TComponent* AOwner);

  /// The code page answered with pseudo-translations; empty: every non-empty code page.
  const vcl::String& CodePage() const { return FCodePage; }
  void SetCodePage(const vcl::String& AValue) { FCodePage = AValue; }

  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                              const vcl::String& ASeqNo) override;

  /// The pseudo-translation of AText.
  static vcl::String PseudoTranslate(std::string_view AText);

  static void PublishProperties(vcl::TPropList& AList);

 protected:
  /// Nothing to read: the answers are computed.
  void BuildDictionary() override {}

 private:
  vcl::String FCodePage;
};

/// Registration of TLumoPseudoDD for form files; only the first Initialize and the matching
/// last Finalize act.
namespace LumoPseudoDD {
void Initialize();
void Finalize();
}  // namespace LumoPseudoDD

}  // namespace lumo
