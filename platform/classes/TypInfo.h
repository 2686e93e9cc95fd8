// Published-property descriptions: what the streaming system reads and writes for each class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/Sets.h"

namespace vcl {

class TPersistent;
class TComponent;

enum class TTypeKind {
  tkInteger,      // 8/16/32-bit signed or unsigned integer
  tkInt64,        // 64-bit integer
  tkFloat,        // double
  tkBoolean,      // False/True
  tkEnumeration,  // identifier of an enumeration
  tkSet,          // [a, b] over an enumeration
  tkString,       // byte string
  tkChar,         // one byte
  tkClass,        // owned TPersistent sub-object (dotted names, collections, string lists)
  tkComponent,    // reference to a component, written by name and fixed up after reading
  tkMethod        // event, written by handler name
};

/// Identifiers of an enumeration, in ordinal order (also used for the members of sets).
struct TEnumInfo {
  const char* FName;
  std::vector<const char*> FValues;
  /// Ordinal of AName (case-insensitive), or -1.
  int ValueOf(std::string_view AName) const;
  /// Identifier of AValue, or the empty string when out of range.
  String NameOf(int64_t AValue) const;
};

/// Event value as the streaming system sees it: the handler's name and the handler bound to
/// the root. An empty name means no handler.
struct TMethodValue {
  String FName;
  std::function<void(TObject*)> FCode;
};

/// One published property: name, kind, accessors through TObject*, declared default and
/// stored rule. Accessors of the kinds that do not apply are empty.
struct TPropInfo {
  String FName;
  TTypeKind FKind = TTypeKind::tkInteger;
  const TEnumInfo* FEnum = nullptr;  // tkEnumeration, tkSet
  TClass FClass = nullptr;           // tkClass, tkComponent: declared class
  int FOrdSize = 4;                  // tkInteger: 1, 2 or 4 bytes

  std::function<int64_t(TObject*)> FGetOrd;  // integers, booleans, enums, sets (bits), chars
  std::function<void(TObject*, int64_t)> FSetOrd;
  std::function<double(TObject*)> FGetFloat;
  std::function<void(TObject*, double)> FSetFloat;
  std::function<String(TObject*)> FGetStr;
  std::function<void(TObject*, const String&)> FSetStr;
  std::function<TObject*(TObject*)> FGetObj;  // tkClass, tkComponent
  std::function<void(TObject*, TObject*)> FSetObj;
  std::function<TMethodValue(TObject*)> FGetMethod;
  std::function<void(TObject*, const TMethodValue&)> FSetMethod;

  /// Declared default of ordinal kinds; a value equal to it is not written.
  bool FHasDefault = false;
  int64_t FDefault = 0;
  /// Stored rule; empty means always stored (subject to the default).
  std::function<bool(TObject*)> FStored;

  bool IsStored(TObject* AObj) const { return !FStored || FStored(AObj); }
};

/// The published properties one class declares, in declared order. Filled by the class's
/// `static void PublishProperties(TPropList&)`; ancestors are added by GetPropList.
struct TPropList {
  std::vector<TPropInfo> FProps;

  TPropInfo& Add(TPropInfo AInfo) {
    FProps.push_back(std::move(AInfo));
    return FProps.back();
  }

  // Builders: the class C is deduced from the accessors; getters return by value or by const
  // reference, setters take by value or by const reference.
  template <class C, class G, class S>
  TPropInfo& Int(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S),
                 std::optional<int64_t> ADefault = std::nullopt);
  template <class C, class G, class S>
  TPropInfo& Int64(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S));
  template <class C, class G, class S>
  TPropInfo& Float(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S));
  template <class C>
  TPropInfo& Bool(const char* AName, bool (C::*AGet)() const, void (C::*ASet)(bool),
                  std::optional<bool> ADefault = std::nullopt);
  template <class C, class E>
  TPropInfo& Enum(const char* AName, const TEnumInfo& AInfo, E (C::*AGet)() const,
                  void (C::*ASet)(E), std::type_identity_t<std::optional<E>> ADefault = std::nullopt);
  template <class C, class E>
  TPropInfo& Set(const char* AName, const TEnumInfo& AInfo, TSet<E> (C::*AGet)() const,
                 void (C::*ASet)(TSet<E>), std::type_identity_t<std::optional<TSet<E>>> ADefault = std::nullopt);
  template <class C, class G, class S>
  TPropInfo& Str(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S));
  template <class C>
  TPropInfo& Char(const char* AName, char (C::*AGet)() const, void (C::*ASet)(char));
  /// Owned sub-object; ASet (copying with Assign) may be null for read-only sub-objects.
  template <class C, class T, class S = T*>
  TPropInfo& Object(const char* AName, T* (C::*AGet)() const, void (C::*ASet)(S) = nullptr);
  /// Reference to a component that this object does not own.
  template <class C, class T, class S = T*>
  TPropInfo& Component(const char* AName, T* (C::*AGet)() const, void (C::*ASet)(S));
};

/// All published properties of AClass: ancestors first, each class's in declared order.
/// Computed once per class and cached.
const std::vector<const TPropInfo*>& GetPropList(TClass AClass);
/// The property named AName (case-insensitive) of AClass, or null.
const TPropInfo* GetPropInfo(TClass AClass, std::string_view AName);

/// Registers the identifiers of an enumeration: `VCL_ENUM_INFO(TAlign, "alNone", "alTop", ...)`
/// defines `const vcl::TEnumInfo& EnumInfo_TAlign()`.
#define VCL_ENUM_INFO(Type, ...)                                  \
  inline const ::vcl::TEnumInfo& EnumInfo_##Type() {              \
    static const ::vcl::TEnumInfo info{#Type, {__VA_ARGS__}};     \
    return info;                                                  \
  }

}  // namespace vcl

#include "platform/classes/TypInfo.inl"
