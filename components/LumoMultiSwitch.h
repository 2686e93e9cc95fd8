// Switching the language of the whole application in one call.
#pragma once

#include "dictionary/LumoMultiDD.h"

namespace lumo {

/// Switches the application to ACodePage. Every replacer and screen watcher owned (at any
/// depth) by the screen's forms takes ACodePage into its own options (a replacer's
/// OwnerOption; a watcher's DefaultReplaceOption and form entries), and so do the
/// per-component options that follow them: those with the same dictionary and language as
/// their replacer's OwnerOption or form entry. A component with a dictionary or language of
/// its own keeps them. Then each replacer that has translated before translates its owner
/// again, and each watcher the forms it has translated. Languages switch from the original
/// texts where KeepOriginals is set; the empty code page gives the originals back. Returns the
/// figures of all these walks.
TLumoCoverage LumoSwitchLanguage(const vcl::String& ACodePage);

}  // namespace lumo
