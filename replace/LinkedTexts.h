// Texts a control or menu item shares with its action: translated once, through the action.
#pragma once

#include "platform/controls/ActnList.h"
#include "replace/LumoMultiClassMethod.h"

namespace lumo {

/// True when AAction's texts are translated by the handler of its action list. A client's
/// text linked to such an action (equal to the action's) follows the action's translation and
/// is not looked up on its own, which would look up the translated text a second time; a
/// client's own text, and every text linked to an action nobody translates, is looked up as
/// any other.
inline bool ActionIsTranslated(const vcl::TCustomAction* AAction) {
  if (!AAction || !AAction->ActionList() || !LumoClassMethodStorage) return false;
  const TClassMethod* entry =
      LumoClassMethodStorage->GetNearstClassMethod(AAction->ActionList()->ClassType());
  return entry && entry->Method();
}

}  // namespace lumo
