// Class registry (classes creatable by name when forms are read) and global component lookup.
#pragma once

#include <initializer_list>

#include "platform/classes/Object.h"

namespace vcl {

/// Makes AClass, and each of its ancestors not yet registered, findable by name. Registering
/// a class again does nothing; registering another class under a name already taken raises
/// EFilerError "A class named %s already exists".
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> AClasses);
/// Removes AClass (only AClass, not its ancestors); unknown classes are ignored.
void UnRegisterClass(TClass AClass);
/// The registered class named AName (case-insensitive), or null.
TClass GetClass(std::string_view AName);
/// As GetClass, but raises EClassNotFound "Class %s not found".
TClass FindClass(std::string_view AName);

/// Finds a top-level component (a form, a data module) by name, for references across form
/// files ("Form2.Edit1"). Installed by whoever keeps such components (the screen).
using TFindGlobalComponent = TComponent* (*)(const String& AName);
void RegisterFindGlobalComponentProc(TFindGlobalComponent AProc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent AProc);
/// Asks the installed procedures, most recent first; null when none knows AName.
TComponent* FindGlobalComponent(const String& AName);

}  // namespace vcl
