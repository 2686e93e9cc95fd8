// The one bracket around BeginUpdate/EndUpdate.
#pragma once

#include <exception>

namespace vcl {

/// Calls AObject->BeginUpdate() when made and the matching EndUpdate() when it goes out of
/// scope, on every way out. Works for any class with BeginUpdate/EndUpdate (TStrings,
/// TCollection, TTreeNodes, TListItems, …). An EndUpdate that throws on the normal way out
/// passes its exception on; while another exception unwinds, that one wins. Not copyable.
template <class T>
class TUpdateGuard {
 public:
  explicit TUpdateGuard(T* AObject) : FObject(AObject), FUncaught(std::uncaught_exceptions()) {
    FObject->BeginUpdate();
  }
  ~TUpdateGuard() noexcept(false) {
    if (std::uncaught_exceptions() == FUncaught) {
      FObject->EndUpdate();
      return;
    }
    try {
      FObject->EndUpdate();
    } catch (...) {
    }
  }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

 private:
  T* FObject;
  int FUncaught;
};

}  // namespace vcl
