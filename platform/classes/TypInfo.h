// Published-property descriptions: what the streaming system reads and writes for each class.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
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

/// Event value as the streaming system sees it: the handler's name and, when reading, the
/// handler the root offers under that name (a `std::function` of the event's own type, held in
/// a `std::any`). An empty name means no handler.
struct TMethodValue {
  String FName;
  std::any FCode;
};

/// Maps identifiers of an integer property (colour or cursor names) to values and back; each
/// returns false when there is no such identifier.
using TIdentToInt = bool (*)(std::string_view AIdent, int64_t& AValue);
using TIntToIdent = bool (*)(int64_t AValue, String& AIdent);

/// One published property: name, kind, accessors through TObject*, declared default and
/// stored rule. Accessors of the kinds that do not apply are empty.
struct TPropInfo {
  String FName;
  TTypeKind FKind = TTypeKind::tkInteger;
  const TEnumInfo* FEnum = nullptr;  // tkEnumeration, tkSet
  TClass FClass = nullptr;           // tkClass, tkComponent: declared class
  int FOrdSize = 4;                  // tkInteger: 1, 2 or 4 bytes; tkInt64: 8
  /// Range of values the property's type holds (integers and chars); a value read from a
  /// form file outside it is refused.
  int64_t FMinValue = std::numeric_limits<int64_t>::min();
  int64_t FMaxValue = std::numeric_limits<int64_t>::max();

  std::function<int64_t(TObject*)> FGetOrd;  // integers, booleans, enums, sets (bits), chars
  std::function<void(TObject*, int64_t)> FSetOrd;
  std::function<double(TObject*)> FGetFloat;
  std::function<void(TObject*, double)> FSetFloat;
  std::function<String(TObject*)> FGetStr;
  std::function<void(TObject*, const String&)> FSetStr;
  std::function<TObject*(TObject*)> FGetObj;  // tkClass, tkComponent
  std::function<void(TObject*, TObject*)> FSetObj;
  /// tkMethod: the getter gives the name of the assigned handler (empty when none or when
  /// the handler was assigned without a name); the setter assigns the handler in FCode, or
  /// clears the event for an empty name, and raises EReadError when FCode is not of the
  /// event's type. A name with an empty FCode assigns a named handler that does nothing (a
  /// form read in the designer, where the reader finds no handlers, keeps its events).
  std::function<TMethodValue(TObject*)> FGetMethod;
  std::function<void(TObject*, const TMethodValue&)> FSetMethod;

  /// Declared default of ordinal kinds; a value equal to it is not written.
  bool FHasDefault = false;
  int64_t FDefault = 0;
  /// Declared default of floats.
  double FFloatDefault = 0;
  /// Stored rule; empty means always stored (subject to the default).
  std::function<bool(TObject*)> FStored;
  /// Integer properties only: identifiers that stand for values in form files.
  TIdentToInt FIdentToInt = nullptr;
  TIntToIdent FIntToIdent = nullptr;

  bool IsStored(TObject* AObj) const { return !FStored || FStored(AObj); }
  /// Sets the stored rule to a member function of the object: `.StoredBy(&TFoo::IsCaptionStored)`.
  template <class C>
  TPropInfo& StoredBy(bool (C::*AIsStored)() const);
  /// Sets a constant stored rule (`stored False` never writes the property).
  TPropInfo& Stored(bool AStored);
  /// Lets an integer property be written and read as identifiers.
  TPropInfo& Idents(TIdentToInt AIdentToInt, TIntToIdent AIntToIdent);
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
  TPropInfo& Float(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S),
                   std::optional<double> ADefault = std::nullopt);
  template <class C>
  TPropInfo& Bool(const char* AName, bool (C::*AGet)() const, void (C::*ASet)(bool),
                  std::optional<bool> ADefault = std::nullopt);
  template <class C, class E>
  TPropInfo& Enum(const char* AName, const TEnumInfo& AInfo, E (C::*AGet)() const,
                  void (C::*ASet)(E),
                  std::type_identity_t<std::optional<E>> ADefault = std::nullopt);
  template <class C, class E>
  TPropInfo& Set(const char* AName, const TEnumInfo& AInfo, TSet<E> (C::*AGet)() const,
                 void (C::*ASet)(TSet<E>),
                 std::type_identity_t<std::optional<TSet<E>>> ADefault = std::nullopt);
  /// String property; written unless empty.
  template <class C, class G, class S>
  TPropInfo& Str(const char* AName, G (C::*AGet)() const, void (C::*ASet)(S));
  template <class C>
  TPropInfo& Char(const char* AName, char (C::*AGet)() const, void (C::*ASet)(char),
                  std::optional<char> ADefault = std::nullopt);
  /// Owned sub-object; ASet (copying with Assign) may be null for read-only sub-objects.
  template <class C, class T, class S = T*>
  TPropInfo& Object(const char* AName, T* (C::*AGet)() const, void (C::*ASet)(S) = nullptr);
  /// Reference to a component that this object does not own.
  template <class C, class T, class S = T*>
  TPropInfo& Component(const char* AName, T* (C::*AGet)() const, void (C::*ASet)(S));
  /// Event held in a public `std::function` member named as the property:
  /// `Event("OnClick", &TButton::OnClick)`. Written as the handler's name (see NamedHandler).
  template <class C, class Sig>
  TPropInfo& Event(const char* AName, std::function<Sig> C::*AMember);
};

/// Name -> handler table that a root component offers for the events of what it loads
/// (TComponent::MethodTable). Handlers are `std::function`s of the events' own types.
class TMethodTable {
 public:
  TMethodTable() = default;
  TMethodTable(const TMethodTable&) = delete;
  TMethodTable& operator=(const TMethodTable&) = delete;

  /// Adds or replaces the handler AName.
  template <class Sig>
  void Add(const String& AName, std::function<Sig> AHandler);
  /// Adds a member function bound to AObject: `Add("Button1Click", this, &TForm1::Button1Click)`.
  template <class C, class R, class... A>
  void Add(const String& AName, C* AObject, R (C::*AMethod)(A...));
  /// The handler named AName (case-insensitive), or null.
  const std::any* Find(std::string_view AName) const;
  int Count() const { return static_cast<int>(FMethods.size()); }

 private:
  void Put(const String& AName, std::any AHandler);
  std::vector<std::pair<String, std::any>> FMethods;
};

/// Wraps AHandler so that the event it is assigned to remembers the handler's name and a
/// writer stores it: `Button1->OnClick = NamedHandler<void(TObject*)>("Button1Click", fn)`.
template <class Sig>
std::function<Sig> NamedHandler(const String& AName, std::function<Sig> AHandler);
/// Name of the handler held by AEvent when it was assigned through NamedHandler (as the reader
/// does), else empty.
template <class Sig>
String HandlerName(const std::function<Sig>& AEvent);

/// All published properties of AClass: ancestors first, each class's in declared order.
/// Computed once per class and cached.
const std::vector<const TPropInfo*>& GetPropList(TClass AClass);
/// The property named AName (case-insensitive) of AClass, or null.
const TPropInfo* GetPropInfo(TClass AClass, std::string_view AName);

/// Registers the identifiers of an enumeration: `VCL_ENUM_INFO(TAlign, "alNone", "alTop", ...)`
/// defines `const vcl::TEnumInfo& EnumInfo_TAlign()`.
#define VCL_ENUM_INFO(Type, ...)                              \
  inline const ::vcl::TEnumInfo& EnumInfo_##Type() {          \
    static const ::vcl::TEnumInfo info{#Type, {__VA_ARGS__}}; \
    return info;                                              \
  }

}  // namespace vcl

#include "platform/classes/TypInfo.inl"
