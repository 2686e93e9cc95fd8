// Start-up and shut-down of the lumocore library: its modules in dependency order.
#include "lumocore.h"

namespace {

struct LumoCoreModules {
  LumoCoreModules() {}
  ~LumoCoreModules() {}
};

const LumoCoreModules GModules;

}  // namespace
