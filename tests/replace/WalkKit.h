// Test kit of the replacement tests: a dictionary that remembers what it was asked, and control
// builders.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dictionary/MemorySource.h"
#include "platform/classes/Lists.h"
#include "platform/controls/Controls.h"
#include "replace/LumoMultiReplace.h"

namespace lumo::test {

/// Translation pairs (key, text) of one code page and an empty qualifier, as a record table.
inline TTable Entries(const vcl::String& ACodePage,
                      const std::vector<std::pair<vcl::String, vcl::String>>& APairs) {
  TTable table{DefaultFields(), {}};
  for (const auto& [key, text] : APairs) table.FRows.push_back({key, ACodePage, "", text});
  return table;
}

/// A dictionary over a record table that records every key it is asked to translate, in order,
/// and opens the walk's protected steps to the tests.
class TTraceDD : public TMemoryDD {
 public:
  explicit TTraceDD(vcl::TComponent* AOwner = nullptr, TTable ATable = {})
      : TMemoryDD(AOwner, std::move(ATable)) {}

  vcl::String GetDisplayValue(const vcl::String& ADDKey, const vcl::String& ACodePage,
                              const vcl::String& ASeqNo) override {
    FAsked.push_back(ADDKey);
    return TMemoryDD::GetDisplayValue(ADDKey, ACodePage, ASeqNo);
  }

  /// The keys asked so far that start with APrefix, in order.
  std::vector<vcl::String> AskedWith(const vcl::String& APrefix) const {
    std::vector<vcl::String> out;
    for (const auto& k : FAsked)
      if (k.starts_with(APrefix)) out.push_back(k);
    return out;
  }

  using TCustomMultiDD::ReplaceCom;
  using TCustomMultiDD::ReplaceComOwned;
  using TCustomMultiDD::ReplaceComSon;

  std::vector<vcl::String> FAsked;
};

/// A control of class T owned by AOwner, placed on AParent (may be null), with a name and hint.
template <class T>
T* Make(vcl::TComponent* AOwner, vcl::TWinControl* AParent, const vcl::String& AName,
        const vcl::String& AHint = {}) {
  auto* control = new T(AOwner);
  if (!AName.empty()) control->SetName(AName);
  if (AParent) control->SetParent(AParent);
  control->SetHint(AHint);
  return control;
}

}  // namespace lumo::test
