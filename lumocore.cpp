// Start-up and shut-down of the lumocore library: its modules in dependency order.
#include "lumocore.h"

namespace {

struct LumoCoreModules {
  LumoCoreModules() {
    lumo::LumoMultiDDReader::Initialize();
    lumo::LumoMultiClassMethod::Initialize();
    lumo::LumoMultiDD::Initialize();
    lumo::LumoMultiMappedDD::Initialize();
    lumo::LumoMultiReplacer::Initialize();
    lumo::LumoMultiDDWriter::Initialize();
  }
  ~LumoCoreModules() {
    lumo::LumoMultiDDWriter::Finalize();
    lumo::LumoMultiReplacer::Finalize();
    lumo::LumoMultiMappedDD::Finalize();
    lumo::LumoMultiDD::Finalize();
    lumo::LumoMultiClassMethod::Finalize();
    lumo::LumoMultiDDReader::Finalize();
  }
};

const LumoCoreModules GModules;

}  // namespace
