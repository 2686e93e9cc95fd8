// Start-up and shut-down of the lumocore library: its modules in dependency order.
#include "lumocore.h"

namespace {

// Ties the modules' lifetime to one static object: the constructor runs each Initialize, and the
// destructor runs the Finalize calls in exact reverse.
struct LumoCoreModules {
  LumoCoreModules() {
    lumo::LumoMultiDDReader::Initialize();
    lumo::LumoMultiClassMethod::Initialize();
    lumo::LumoMultiDD::Initialize();
    lumo::LumoMultiMappedDD::Initialize();
    lumo::LumoMultiReplacer::Initialize();
    lumo::LumoMultiMsgBox::Initialize();
    lumo::LumoMultiDDWriter::Initialize();
    lumo::LumoMultiScreen::Initialize();
    lumo::LumoMultiOriginals::Initialize();
    lumo::LumoPseudoDD::Initialize();
  }
  // Keep this mirrored when adding a module: LumoMultiDDReader, started first, must stay last.
  ~LumoCoreModules() {
    lumo::LumoPseudoDD::Finalize();
    lumo::LumoMultiOriginals::Finalize();
    lumo::LumoMultiScreen::Finalize();
    lumo::LumoMultiDDWriter::Finalize();
    lumo::LumoMultiMsgBox::Finalize();
    lumo::LumoMultiReplacer::Finalize();
    lumo::LumoMultiMappedDD::Finalize();
    lumo::LumoMultiDD::Finalize();
    lumo::LumoMultiClassMethod::Finalize();
    lumo::LumoMultiDDReader::Finalize();
  }
};

// Constructed during static initialization, in no fixed order relative to globals of other source
// files, and destroyed at normal program exit.
const LumoCoreModules GModules;

}  // namespace
