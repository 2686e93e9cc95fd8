// The dictionary lumo preview --pseudo translates with.
#include "dictionary/LumoPseudoDD.h"
#include "tools/lumo/Preview.h"

namespace lumo::tool {

std::unique_ptr<TCustomMultiDD> MakePseudoDictionary() {
  return std::make_unique<TLumoPseudoDD>(nullptr);
}

}  // namespace lumo::tool
