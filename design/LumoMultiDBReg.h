// Design-time registration of the dataset dictionary.
#pragma once

namespace lumo::LumoMultiDBReg {
/// Puts TLumoMultiDBDD on the page "Lumo MultiLang".
void Register();
}  // namespace lumo::LumoMultiDBReg
