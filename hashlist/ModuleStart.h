// The start-up counter every lumocore module guards its Initialize and Finalize with.
#pragma once

namespace lumo::detail {

/// Counts a module's Initialize and Finalize calls, so that only the first Initialize and the
/// matching last Finalize act; a Finalize without an Initialize does nothing. One per module,
/// used from the library's start-up thread only.
class TModuleStart {
 public:
  /// True for the call that must start the module (the count goes from 0 to 1).
  bool Enter() noexcept { return FCount++ == 0; }
  /// True for the call that must shut the module down (the count goes from 1 to 0).
  bool Leave() noexcept { return FCount > 0 && --FCount == 0; }

 private:
  int FCount = 0;
};

}  // namespace lumo::detail
