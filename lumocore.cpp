// Start-up and shut-down of the lumocore library: its modules in dependency order.
#include "lumocore.h"

#include "dictionary/LumoMultiDD.h"

namespace {

struct LumoCoreModules {
  LumoCoreModules() { lumo::LumoMultiDD::Initialize(); }
  ~LumoCoreModules() { lumo::LumoMultiDD::Finalize(); }
};

const LumoCoreModules GModules;

}  // namespace
