// Template builders of TPropList (included by TypInfo.h).
#pragma once

#include <limits>
#include <type_traits>
#include <utility>

namespace vcl::detail {

template <class C>
C* As(TObject* AObj) {
  return static_cast<C*>(AObj);
}

/// Callable that remembers the name of the handler it forwards to; what NamedHandler stores
/// in an event so that a writer can give the name back.
template <class Sig>
struct TNamedHandler;
template <class R, class... A>
struct TNamedHandler<R(A...)> {
  String FName;
  std::function<R(A...)> FCode;
  R operator()(A... AArgs) const { return FCode(std::forward<A>(AArgs)...); }
};

/// Stands in for a handler that only has a name (a form read in the designer, where the
/// application's code does not exist): does nothing and returns a default value.
template <class Sig>
struct TNoHandler;
template <class R, class... A>
struct TNoHandler<R(A...)> {
  R operator()(A...) const {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

}  // namespace vcl::detail

namespace vcl {

template <class C, class G, class S>
TPropInfo& TPropList::Int(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S),
                          std::optional<int64_t> ADefault) {
  using V = std::remove_cvref_t<G>;
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkInteger;
  p.FOrdSize = sizeof(V) >= 4 ? 4 : static_cast<int>(sizeof(V));
  if constexpr (sizeof(V) < 8) {
    p.FMinValue = static_cast<int64_t>(std::numeric_limits<V>::min());
    p.FMaxValue = static_cast<int64_t>(std::numeric_limits<V>::max());
  }
  p.FGetOrd = [AGet](TObject* o) { return static_cast<int64_t>((detail::As<C>(o)->*AGet)()); };
  if (ASet)
    p.FSetOrd = [ASet](TObject* o, int64_t v) { (detail::As<C>(o)->*ASet)(static_cast<V>(v)); };
  if (ADefault) {
    p.FHasDefault = true;
    p.FDefault = *ADefault;
  }
  return Add(std::move(p));
}

template <class C, class G, class S>
TPropInfo& TPropList::Int64(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S)) {
  TPropInfo& p = Int(AName, AGet, ASet);
  p.FKind = TTypeKind::tkInt64;
  p.FOrdSize = 8;
  return p;
}

template <class C, class G, class S>
TPropInfo& TPropList::Float(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S),
                            std::optional<double> ADefault) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkFloat;
  p.FGetFloat = [AGet](TObject* o) { return static_cast<double>((detail::As<C>(o)->*AGet)()); };
  if (ASet) p.FSetFloat = [ASet](TObject* o, double v) { (detail::As<C>(o)->*ASet)(v); };
  if (ADefault) {
    p.FHasDefault = true;
    p.FFloatDefault = *ADefault;
  }
  return Add(std::move(p));
}

template <class C>
TPropInfo& TPropList::Bool(const char* AName, bool (C::*AGet)() const, void (C::*ASet)(bool),
                           std::optional<bool> ADefault) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkBoolean;
  p.FGetOrd = [AGet](TObject* o) { return static_cast<int64_t>((detail::As<C>(o)->*AGet)()); };
  if (ASet) p.FSetOrd = [ASet](TObject* o, int64_t v) { (detail::As<C>(o)->*ASet)(v != 0); };
  if (ADefault) {
    p.FHasDefault = true;
    p.FDefault = *ADefault ? 1 : 0;
  }
  return Add(std::move(p));
}

template <class C, class E>
TPropInfo& TPropList::Enum(const char* AName, const TEnumInfo& AInfo, E (C::*AGet)() const,
                           void (C::*ASet)(E), std::type_identity_t<std::optional<E>> ADefault) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkEnumeration;
  p.FEnum = &AInfo;
  p.FOrdSize = 1;
  p.FGetOrd = [AGet](TObject* o) { return static_cast<int64_t>((detail::As<C>(o)->*AGet)()); };
  if (ASet)
    p.FSetOrd = [ASet](TObject* o, int64_t v) { (detail::As<C>(o)->*ASet)(static_cast<E>(v)); };
  if (ADefault) {
    p.FHasDefault = true;
    p.FDefault = static_cast<int64_t>(*ADefault);
  }
  return Add(std::move(p));
}

template <class C, class E>
TPropInfo& TPropList::Set(const char* AName, const TEnumInfo& AInfo, TSet<E> (C::*AGet)() const,
                          void (C::*ASet)(TSet<E>),
                          std::type_identity_t<std::optional<TSet<E>>> ADefault) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkSet;
  p.FEnum = &AInfo;
  p.FGetOrd = [AGet](TObject* o) {
    return static_cast<int64_t>((detail::As<C>(o)->*AGet)().Bits());
  };
  if (ASet)
    p.FSetOrd = [ASet](TObject* o, int64_t v) {
      (detail::As<C>(o)->*ASet)(TSet<E>::FromBits(static_cast<uint64_t>(v)));
    };
  if (ADefault) {
    p.FHasDefault = true;
    p.FDefault = static_cast<int64_t>(ADefault->Bits());
  }
  return Add(std::move(p));
}

template <class C, class G, class S>
TPropInfo& TPropList::Str(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S)) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkString;
  p.FGetStr = [AGet](TObject* o) { return String((detail::As<C>(o)->*AGet)()); };
  if (ASet) p.FSetStr = [ASet](TObject* o, const String& v) { (detail::As<C>(o)->*ASet)(v); };
  return Add(std::move(p));
}

template <class C>
TPropInfo& TPropList::Char(const char* AName, char (C::*AGet)() const, void (C::*ASet)(char),
                           std::optional<char> ADefault) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkChar;
  p.FOrdSize = 1;
  p.FMinValue = 0;
  p.FMaxValue = 255;
  p.FGetOrd = [AGet](TObject* o) {
    return static_cast<int64_t>(static_cast<unsigned char>((detail::As<C>(o)->*AGet)()));
  };
  if (ASet)
    p.FSetOrd = [ASet](TObject* o, int64_t v) { (detail::As<C>(o)->*ASet)(static_cast<char>(v)); };
  if (ADefault) {
    p.FHasDefault = true;
    p.FDefault = static_cast<unsigned char>(*ADefault);
  }
  return Add(std::move(p));
}

template <class C, class T, class S>
TPropInfo& TPropList::Object(const char* AName, T* (C::*AGet)() const, void (C::*ASet)(S)) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkClass;
  p.FClass = T::StaticClass();
  p.FGetObj = [AGet](TObject* o) -> TObject* { return (detail::As<C>(o)->*AGet)(); };
  if (ASet)
    p.FSetObj = [ASet](TObject* o, TObject* v) { (detail::As<C>(o)->*ASet)(static_cast<T*>(v)); };
  return Add(std::move(p));
}

template <class C, class T, class S>
TPropInfo& TPropList::Component(const char* AName, T* (C::*AGet)() const, void (C::*ASet)(S)) {
  TPropInfo& p = Object(AName, AGet, ASet);
  p.FKind = TTypeKind::tkComponent;
  return p;
}

template <class C, class Sig>
TPropInfo& TPropList::Event(const char* AName, std::function<Sig> C::*AMember) {
  TPropInfo p;
  p.FName = AName;
  p.FKind = TTypeKind::tkMethod;
  p.FGetMethod = [AMember](TObject* o) {
    return TMethodValue{HandlerName(detail::As<C>(o)->*AMember), {}};
  };
  p.FSetMethod = [AMember, name = p.FName](TObject* o, const TMethodValue& v) {
    auto& event = detail::As<C>(o)->*AMember;
    if (v.FName.empty()) {
      event = nullptr;
      return;
    }
    if (!v.FCode.has_value()) {  // a name without code: a form in the designer keeps the name
      event = NamedHandler<Sig>(v.FName, std::function<Sig>(detail::TNoHandler<Sig>{}));
      return;
    }
    auto* code = std::any_cast<std::function<Sig>>(&v.FCode);
    if (!code) throw EReadError("Method " + v.FName + " does not match the type of event " + name);
    event = NamedHandler<Sig>(v.FName, *code);
  };
  return Add(std::move(p));
}

template <class C>
TPropInfo& TPropInfo::StoredBy(bool (C::*AIsStored)() const) {
  FStored = [AIsStored](TObject* o) { return (detail::As<C>(o)->*AIsStored)(); };
  return *this;
}

inline TPropInfo& TPropInfo::Stored(bool AStored) {
  FStored = [AStored](TObject*) { return AStored; };
  return *this;
}

inline TPropInfo& TPropInfo::Idents(TIdentToInt AIdentToInt, TIntToIdent AIntToIdent) {
  FIdentToInt = AIdentToInt;
  FIntToIdent = AIntToIdent;
  return *this;
}

template <class Sig>
void TMethodTable::Add(const String& AName, std::function<Sig> AHandler) {
  Put(AName, std::any(std::move(AHandler)));
}

template <class C, class R, class... A>
void TMethodTable::Add(const String& AName, C* AObject, R (C::*AMethod)(A...)) {
  Add<R(A...)>(AName, std::function<R(A...)>([AObject, AMethod](A... AArgs) -> R {
                 return (AObject->*AMethod)(std::forward<A>(AArgs)...);
               }));
}

template <class Sig>
std::function<Sig> NamedHandler(const String& AName, std::function<Sig> AHandler) {
  if (!AHandler) return {};
  if (auto* named = AHandler.template target<detail::TNamedHandler<Sig>>())
    return detail::TNamedHandler<Sig>{AName, named->FCode};
  return detail::TNamedHandler<Sig>{AName, std::move(AHandler)};
}

template <class Sig>
String HandlerName(const std::function<Sig>& AEvent) {
  auto* named = AEvent.template target<detail::TNamedHandler<Sig>>();
  return named ? named->FName : String();
}

}  // namespace vcl
