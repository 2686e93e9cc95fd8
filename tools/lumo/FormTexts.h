// The texts of a form file that the built-in handlers translate, found in the form's stored
// structure: the walk's hints, then each object's texts by the rule of its nearest registered
// handler class; classes the kit does not know get the usual text properties.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "tools/lumo/FormTree.h"

namespace lumo::tool {

/// Called for every non-empty text, in the form's order, with where it stands
/// ("Form1.Button1.Caption"); returns the text to store in its place.
using TTextVisit = std::function<std::string(const std::string& AText, const std::string& APath)>;

/// Visits the translatable texts of ARoot (each one once) and stores what AVisit returns.
/// AUnknown receives the class names the kit does not know.
void WalkFormTexts(TFormObject& ARoot, const TTextVisit& AVisit, std::set<std::string>& AUnknown);

}  // namespace lumo::tool
