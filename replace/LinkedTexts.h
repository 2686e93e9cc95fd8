// Texts a control or menu item shares with its action: translated once, through the action.
#pragma once

#include "dictionary/DataLocate.h"
#include "platform/classes/Component.h"

namespace lumo {

/// The texts a client (a control or a menu item) may share with its action.
enum class TLinkedText { Caption, Hint };

/// Asked before a text of AClient is looked up through ALocate. True when the text is linked
/// to AClient's action (equal to the action's) and follows the action's translation instead:
/// looking it up after the action's would look the translated text up a second time. So it is
/// when the walk translating AClient now (the ReplaceCom that handed out ALocate) has already
/// translated the action's list with the list's handler, or may still do so before it ends:
/// the walk then settles the text when it ends, looking it up on its own (with ACodePage and
/// ASeqNo) unless it translated the list meanwhile. Outside a walk (ALocate not handed out by
/// the ReplaceCom running now) the handler is taken to run over the action lists as well, as it
/// does when the originals are restored: true whenever the list has a handler. False: the text
/// is looked up now, like any other. So it is for an own text, for an action nobody translates,
/// and in a single ReplaceCom that is not part of a longer walk.
bool FollowsAction(IDataLocate* ALocate, vcl::TComponent* AClient, TLinkedText AText,
                   const vcl::String& ACodePage, const vcl::String& ASeqNo);

}  // namespace lumo
