// Start-up and shut-down of the lumocore library: its modules in dependency order.
#include "lumocore.h"

namespace {

struct LumoCoreModules {
  LumoCoreModules() {
    lumo::LumoMultiDDReader::Initialize();
    lumo::LumoMultiDD::Initialize();
    lumo::LumoMultiDDWriter::Initialize();
  }
  ~LumoCoreModules() {
    lumo::LumoMultiDDWriter::Finalize();
    lumo::LumoMultiDD::Finalize();
    lumo::LumoMultiDDReader::Finalize();
  }
};

const LumoCoreModules GModules;

}  // namespace
