// The dictionary lumo preview --pseudo translates with.
#include "tools/lumo/Errors.h"
#include "tools/lumo/Preview.h"

namespace lumo::tool {

// Builds dictionary/'s pseudo-translation dictionary, TLumoPseudoDD, once this build has it;
// until then the option says so.
std::unique_ptr<TCustomMultiDD> MakePseudoDictionary() {
  throw TToolError("--pseudo: the pseudo-translation dictionary is not available in this build");
}

}  // namespace lumo::tool
