// Registration of the control classes with the class registry.
#pragma once

namespace vcl {

/// Registers every class of platform/controls (forms, controls, menus, actions, fonts) so that
/// form files can create them by name. Runs once when the platform library is loaded; calling
/// it again does nothing.
void RegisterControlClasses();

}  // namespace vcl
