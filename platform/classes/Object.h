// TObject and metaclasses: class names, ancestry and virtual construction by class reference.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace vcl {

class TObject;
class TComponent;
class TCollection;
class TCollectionItem;
struct TClassRecord;
struct TPropList;

/// Class reference ("metaclass"): a pointer to the static record of a class.
using TClass = const TClassRecord*;

/// Static description of one class. Created once per class by VCL_CLASS / VCL_DEFINE_*.
struct TClassRecord {
  const char* FName;
  TClass FParent;
  /// Virtual constructor of component classes: creates an instance with an owner. Null for
  /// abstract classes and classes that are not components.
  TComponent* (*FCreate)(TComponent* AOwner);
  /// Describes the published properties declared by this class itself (not its ancestors);
  /// null when it declares none. Filled in by the streaming system's registration macros.
  void (*FPublish)(TPropList& AList);
  /// Constructor of collection item classes: creates an item in ACollection. Null for classes
  /// that are not collection items (set by VCL_DEFINE_COLLECTION_ITEM).
  TCollectionItem* (*FCreateItem)(TCollection* ACollection) = nullptr;

  String ClassName() const { return FName; }
  TClass ClassParent() const { return FParent; }
  bool InheritsFrom(TClass AClass) const {
    for (TClass c = this; c; c = c->FParent)
      if (c == AClass) return true;
    return false;
  }
  bool ClassNameIs(std::string_view AName) const { return SameText(FName, AName); }
  /// Creates an instance through the class's virtual constructor; raises EInvalidOperation
  /// for a class that has none (abstract or not a component).
  TComponent* Create(TComponent* AOwner) const;
};

/// Root of the class hierarchy. Objects have identity: not copyable, created with `new`.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  String ClassName() const { return ClassType()->ClassName(); }
  TClass ClassParent() const { return ClassType()->ClassParent(); }
  bool InheritsFrom(TClass AClass) const { return ClassType()->InheritsFrom(AClass); }
  bool ClassNameIs(std::string_view AName) const { return ClassType()->ClassNameIs(AName); }
};

/// `Obj is TFoo`: true when Obj is non-null and of class TFoo or a descendant. T declares
/// VCL_CLASS (its own metaclass); the test is the metaclass chain, not RTTI.
template <class T>
bool Is(const TObject* AObj) {
  return AObj && AObj->InheritsFrom(T::StaticClass());
}

/// Obj as a TFoo when `Obj is TFoo`, otherwise null (also for a null Obj). The one way to
/// test an object's class and use it as that class.
template <class T>
T* As(TObject* AObj) {
  return Is<T>(AObj) ? static_cast<T*>(AObj) : nullptr;
}
template <class T>
const T* As(const TObject* AObj) {
  return Is<T>(AObj) ? static_cast<const T*>(AObj) : nullptr;
}

}  // namespace vcl

namespace vcl::detail {
struct TPublishAccess;
/// Parameter of the placeholder hook VCL_CLASS declares in every class (see TPublishAccess).
struct TPublishPlaceholder {
  explicit TPublishPlaceholder() = default;
};
}  // namespace vcl::detail

/// Declares the metaclass members inside a class body: `VCL_CLASS(TButton, TButtonControl)`.
/// Pair with one VCL_DEFINE_CLASS / VCL_DEFINE_COMPONENT / VCL_DEFINE_ABSTRACT in a source file.
#define VCL_CLASS(Cls, Parent)                                            \
 public:                                                                  \
  using inherited = Parent;                                               \
  static ::vcl::TClass StaticClass();                                     \
  ::vcl::TClass ClassType() const override { return Cls::StaticClass(); } \
  friend struct ::vcl::detail::TPublishAccess;                            \
  static void PublishProperties(::vcl::detail::TPublishPlaceholder) {}    \
                                                                          \
 private:

namespace vcl::detail {
template <class Cls>
TComponent* CreateComponent(TComponent* AOwner) {
  return new Cls(AOwner);
}
/// Finds a class's publish hook. VCL_CLASS declares a placeholder PublishProperties in every
/// class, which hides the ancestors' hooks: `Cls::PublishProperties(list)` compiles only when
/// Cls itself declares `static void PublishProperties(TPropList&)`. A friend of every class, so
/// that the hook may be public, protected or private.
struct TPublishAccess {
  template <class Cls>
  static constexpr void (*Of())(TPropList&) {
    if constexpr (requires(TPropList & l) { Cls::PublishProperties(l); })
      return static_cast<void (*)(TPropList&)>(&Cls::PublishProperties);
    else
      return nullptr;
  }
};
/// Publish hook of a class: found when the class declares `static void
/// PublishProperties(TPropList&)` itself (not only through an ancestor); null otherwise.
template <class Cls>
constexpr void (*PublishOf())(TPropList&) {
  return TPublishAccess::Of<Cls>();
}
}  // namespace vcl::detail

#define VCL_DEFINE_CLASS_IMPL(Cls, Factory)                                               \
  ::vcl::TClass Cls::StaticClass() {                                                      \
    static const ::vcl::TClassRecord record{#Cls, Cls::inherited::StaticClass(), Factory, \
                                            ::vcl::detail::PublishOf<Cls>()};             \
    return &record;                                                                       \
  }

/// A class that is not created by class reference (non-components, helpers).
#define VCL_DEFINE_CLASS(Cls) VCL_DEFINE_CLASS_IMPL(Cls, nullptr)
/// A component class creatable through its metaclass (`new Cls(AOwner)`).
#define VCL_DEFINE_COMPONENT(Cls) VCL_DEFINE_CLASS_IMPL(Cls, &::vcl::detail::CreateComponent<Cls>)
/// An abstract component class: has a metaclass but no virtual constructor.
#define VCL_DEFINE_ABSTRACT(Cls) VCL_DEFINE_CLASS_IMPL(Cls, nullptr)
