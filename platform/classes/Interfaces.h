// Reference-counted interfaces: GUIDs, IInterface, TInterfacedObject and the IntfPtr smart pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/classes/Object.h"

namespace vcl {

/// Interface identifier.
struct TGUID {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
  bool operator==(const TGUID&) const = default;
};

/// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; raises EConvertError naming the text.
TGUID StringToGUID(std::string_view AText);
String GUIDToString(const TGUID& AGuid);

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

/// Base interface: reference counting and interface query.
class IInterface {
 public:
  static const TGUID& IID();
  /// Sets AObj to the requested interface (with one reference added) and returns S_OK, or
  /// sets it to null and returns E_NOINTERFACE.
  virtual HRESULT QueryInterface(const TGUID& AIID, void** AObj) = 0;
  virtual int _AddRef() = 0;
  virtual int _Release() = 0;

 protected:
  ~IInterface() = default;
};

/// Object implementing IInterface with an atomic reference count; frees itself when the count
/// drops to zero. Created with a count of zero: the first IntfPtr takes the first reference.
/// A plain pointer to one is a "lent" reference that keeps nothing alive.
class TInterfacedObject : public TObject, public virtual IInterface {
  VCL_CLASS(TInterfacedObject, TObject)

 public:
  TInterfacedObject() = default;
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  int _AddRef() override { return ++FRefCount; }
  int _Release() override {
    const int count = --FRefCount;
    if (count == 0) delete this;
    return count;
  }
  int RefCount() const { return FRefCount.load(); }

 protected:
  /// Answers for IInterface itself; descendants answer for their own interfaces first.
  virtual void* GetInterface(const TGUID& AIID);

 private:
  std::atomic<int> FRefCount{0};
};

/// Counted reference to an interface (or an interfaced object): adds a reference on copy,
/// releases it on destruction.
template <class T>
class IntfPtr {
 public:
  IntfPtr() = default;
  IntfPtr(std::nullptr_t) {}
  IntfPtr(T* AObj) : FObj(AObj) {
    if (FObj) FObj->_AddRef();
  }
  IntfPtr(const IntfPtr& AOther) : IntfPtr(AOther.FObj) {}
  IntfPtr(IntfPtr&& AOther) noexcept : FObj(std::exchange(AOther.FObj, nullptr)) {}
  template <class U>
  IntfPtr(const IntfPtr<U>& AOther) : IntfPtr(AOther.Get()) {}
  ~IntfPtr() { Reset(); }
  IntfPtr& operator=(IntfPtr AOther) noexcept {
    std::swap(FObj, AOther.FObj);
    return *this;
  }
  void Reset() {
    if (T* obj = std::exchange(FObj, nullptr)) obj->_Release();
  }
  /// Takes over a reference that was already added (as QueryInterface returns it).
  static IntfPtr Adopt(T* AObj) {
    IntfPtr p;
    p.FObj = AObj;
    return p;
  }
  T* Get() const { return FObj; }
  T* operator->() const { return FObj; }
  T& operator*() const { return *FObj; }
  explicit operator bool() const { return FObj != nullptr; }
  bool operator==(const IntfPtr& AOther) const { return FObj == AOther.FObj; }

 private:
  T* FObj = nullptr;
};

/// `Supports`: queries AObj for interface I (identified by I::IID()); null when absent.
template <class I, class S>
IntfPtr<I> Supports(S* AObj) {
  if (!AObj) return nullptr;
  void* out = nullptr;
  if (AObj->QueryInterface(I::IID(), &out) != S_OK || !out) return nullptr;
  return IntfPtr<I>::Adopt(static_cast<I*>(out));
}

}  // namespace vcl
