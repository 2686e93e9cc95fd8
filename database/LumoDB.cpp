// Start-up and shut-down of the lumodb library: its modules in dependency order, after lumocore.
#include "lumodb.h"

namespace {

struct LumoDBModules {
  LumoDBModules() {
    lumo::LumoMultiDBDDReader::Initialize();
    lumo::LumoMultiDBDDWriter::Initialize();
    lumo::LumoMultiDBDD::Initialize();
    lumo::LumoMultiDBClassMethod::Initialize();
  }
  ~LumoDBModules() {
    lumo::LumoMultiDBClassMethod::Finalize();
    lumo::LumoMultiDBDD::Finalize();
    lumo::LumoMultiDBDDWriter::Finalize();
    lumo::LumoMultiDBDDReader::Finalize();
  }
};

const LumoDBModules GModules;

}  // namespace
