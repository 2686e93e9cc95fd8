// The texts of a form file that the built-in handlers translate, found in the form's stored
// structure: the walk's hints, then each object's texts by the rule of its nearest registered
// handler class; classes the kit does not know get the usual text properties.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "dictionary/DataLocate.h"
#include "tools/lumo/FormTree.h"

namespace lumo::tool {

/// Called for every non-empty text, in the form's order, with where it stands
/// ("Form1.Button1.Caption"); returns the text to store in its place.
using TTextVisit = std::function<std::string(const std::string& AText, const std::string& APath)>;

/// Visits the translatable texts of ARoot (each one once) and stores what AVisit returns.
/// AUnknown receives the class names the kit does not know.
void WalkFormTexts(TFormObject& ARoot, const TTextVisit& AVisit, std::set<std::string>& AUnknown);

struct TTranslateCount {
  size_t FTotal = 0, FChanged = 0;
};
/// Translates the texts WalkFormTexts visits with what ADict returns for them.
TTranslateCount TranslateFormTexts(TFormObject& ARoot, IDataLocate& ADict,
                                   const std::string& ACodePage, const std::string& ASeqNo,
                                   std::set<std::string>& AUnknown);

/// The class an object of a form file is treated as: the registered class of its name, else
/// the usual ancestor of a standard class the platform lacks; null for a class the kit does
/// not know.
vcl::TClass FormClassOf(const std::string& AName);

}  // namespace lumo::tool
