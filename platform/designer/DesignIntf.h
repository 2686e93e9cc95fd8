// The form designer's editor interfaces: registration of components and editors, property and
// component editors, the designer and its selections, and how a design-time package declares
// itself.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/Interfaces.h"
#include "platform/classes/TypInfo.h"

namespace vcl {

class TPropertyEditor;
class TComponentEditor;

// ---- The designer and its selections ----

/// The designer of one form: editors tell it that the form changed.
class IDesigner : public virtual IInterface {
 public:
  static const TGUID& IID();
  /// The form changed (the designer offers to save it).
  virtual void Modified() = 0;
  /// The component being designed (the form).
  virtual TComponent* GetRoot() = 0;

 protected:
  ~IDesigner() = default;
};

/// A list of selected objects (components, collection items), in selection order.
class IDesignerSelections : public virtual IInterface {
 public:
  static const TGUID& IID();
  /// Appends AItem (null is refused with EInvalidOperation); returns its index.
  virtual int Add(TPersistent* AItem) = 0;
  virtual int Count() = 0;
  /// Raises EListError outside 0 .. Count-1.
  virtual TPersistent* Get(int AIndex) = 0;

 protected:
  ~IDesignerSelections() = default;
};

/// A new, empty selection list.
IntfPtr<IDesignerSelections> CreateSelectionList();

// ---- Property editors ----

enum class TPropertyAttribute {
  paValueList,      // offers a list of values (GetValues)
  paSubProperties,  // has properties of its own (an object)
  paDialog,         // Edit shows a dialog (the inspector's "..." button)
  paMultiSelect,    // offered when several components are selected
  paAutoUpdate,     // SetValue on every change of the text
  paSortList,       // the value list is shown sorted
  paReadOnly,       // the text cannot be edited
  paRevertable,     // can be reverted to its inherited value
  paFullWidthName,  // the name takes the whole row
  paVolatileSubProperties,
  paNotNestable,
  paDisplayReadOnly,
  paValueEditable,
};
using enum TPropertyAttribute;
using TPropertyAttributes = TSet<TPropertyAttribute>;

using TTypeKinds = TSet<TTypeKind>;
/// Every kind of property but events.
inline constexpr TTypeKinds tkProperties{
    TTypeKind::tkInteger,     TTypeKind::tkInt64,    TTypeKind::tkFloat,  TTypeKind::tkBoolean,
    TTypeKind::tkEnumeration, TTypeKind::tkSet,      TTypeKind::tkString, TTypeKind::tkChar,
    TTypeKind::tkClass,       TTypeKind::tkComponent};
inline constexpr TTypeKinds tkMethods{TTypeKind::tkMethod};
inline constexpr TTypeKinds tkAny = tkProperties + tkMethods;

using TGetStrProc = std::function<void(const String& S)>;

/// What the designer's property inspector asks of the editor of one property of the selected
/// objects.
class IProperty : public virtual IInterface {
 public:
  static const TGUID& IID();
  /// The inspector's "..." button or a double click.
  virtual void Edit() = 0;
  virtual TPropertyAttributes GetAttributes() = 0;
  /// The selected object AIndex (0 .. PropCount-1); EListError outside.
  virtual TPersistent* GetComponent(int AIndex) = 0;
  virtual String GetName() = 0;
  virtual const TPropInfo* GetPropInfo() = 0;
  /// The value as the inspector shows it (of the first selected object).
  virtual String GetValue() = 0;
  /// Calls AProc for each value of the value list, in the editor's order.
  virtual void GetValues(const TGetStrProc& AProc) = 0;
  /// Sets the value typed in the inspector on every selected object.
  virtual void SetValue(const String& AValue) = 0;
  /// Whether every selected object has the same value.
  virtual bool AllEqual() = 0;

 protected:
  ~IProperty() = default;
};

/// Called by GetComponentProperties with each editor it made; the editor is lent for the call
/// (take an IntfPtr to keep it).
using TGetPropProc = std::function<void(IProperty* Prop)>;

/// Base of the property editors: one property of PropCount selected objects.
class TPropertyEditor : public TInterfacedObject, public IProperty {
  VCL_CLASS(TPropertyEditor, TInterfacedObject)

 public:
  /// ADesigner may be null (nothing is told of changes).
  TPropertyEditor(IDesigner* ADesigner, int APropCount);
  ~TPropertyEditor() override;

  IDesigner* Designer() const { return FDesigner.Get(); }
  int PropCount() const { return static_cast<int>(FPropList.size()); }
  /// Sets the object and property of entry AIndex; done by whoever creates the editor.
  void SetPropEntry(int AIndex, TPersistent* AInstance, const TPropInfo* AProp);
  /// Called once every entry is set.
  virtual void Initialize() {}

  /// Default: with paValueList, sets the value that follows the current one in the value
  /// list (the first after the last, or when the current one is not in it); otherwise nothing.
  void Edit() override;
  /// Default: paRevertable.
  TPropertyAttributes GetAttributes() override;
  TPersistent* GetComponent(int AIndex) override;
  String GetName() override;
  const TPropInfo* GetPropInfo() override;
  /// Default: "(unknown)".
  String GetValue() override;
  /// Default: no values.
  void GetValues(const TGetStrProc& AProc) override;
  /// Default: refuses with EPropertyError (the property cannot be typed in).
  void SetValue(const String& AValue) override;
  /// Default: true for one object; editors of values compare them.
  bool AllEqual() override;

 protected:
  void* GetInterface(const TGUID& AIID) override;
  /// Tells the designer that the form changed.
  void Modified();

  String GetStrValue() { return GetStrValueAt(0); }
  String GetStrValueAt(int AIndex);
  void SetStrValue(const String& AValue);
  int64_t GetOrdValue() { return GetOrdValueAt(0); }
  int64_t GetOrdValueAt(int AIndex);
  void SetOrdValue(int64_t AValue);
  double GetFloatValueAt(int AIndex);
  void SetFloatValue(double AValue);
  TObject* GetObjValueAt(int AIndex);
  void SetObjValue(TObject* AValue);
  /// The handler name of an event.
  String GetMethodNameAt(int AIndex);

 private:
  struct TEntry {
    TPersistent* FInstance = nullptr;
    const TPropInfo* FProp = nullptr;
  };
  const TEntry& Entry(int AIndex) const;

  IntfPtr<IDesigner> FDesigner;
  std::vector<TEntry> FPropList;
};

VCL_DECLARE_EXCEPTION(EPropertyError, Exception);

/// Integer properties: decimal text, checked against the property's range.
class TIntegerProperty : public TPropertyEditor {
  VCL_CLASS(TIntegerProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
  void SetValue(const String& AValue) override;
  bool AllEqual() override;
};

/// One-byte properties: the character, or #n for a control character.
class TCharProperty : public TIntegerProperty {
  VCL_CLASS(TCharProperty, TIntegerProperty)

 public:
  using TIntegerProperty::TIntegerProperty;
  String GetValue() override;
  void SetValue(const String& AValue) override;
};

/// Enumerations and Booleans: the identifiers as the value list.
class TEnumProperty : public TPropertyEditor {
  VCL_CLASS(TEnumProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
  void GetValues(const TGetStrProc& AProc) override;
  void SetValue(const String& AValue) override;
  bool AllEqual() override;
};

/// Sets: "[a,b]", shown only.
class TSetProperty : public TPropertyEditor {
  VCL_CLASS(TSetProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
};

class TFloatProperty : public TPropertyEditor {
  VCL_CLASS(TFloatProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
  void SetValue(const String& AValue) override;
};

/// String properties: the text as it is.
class TStringProperty : public TPropertyEditor {
  VCL_CLASS(TStringProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  /// paMultiSelect, paRevertable.
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
  void SetValue(const String& AValue) override;
  bool AllEqual() override;
};

/// A component's Name: never offered for several components at once.
class TComponentNameProperty : public TStringProperty {
  VCL_CLASS(TComponentNameProperty, TStringProperty)

 public:
  using TStringProperty::TStringProperty;
  TPropertyAttributes GetAttributes() override;
};

/// Owned sub-objects: "(" and the property's class name and ")"; edited through their own
/// properties.
class TClassProperty : public TPropertyEditor {
  VCL_CLASS(TClassProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  /// paMultiSelect, paSubProperties, paReadOnly.
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
};

/// References to components: the name, chosen from the form's components of the property's
/// class.
class TComponentProperty : public TPropertyEditor {
  VCL_CLASS(TComponentProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
  /// The names of the designer's root and its owned components that fit the property, in
  /// component order.
  void GetValues(const TGetStrProc& AProc) override;
  /// An empty text clears the reference; a name no fitting component has raises
  /// EPropertyError naming it.
  void SetValue(const String& AValue) override;
};

/// Events: the handler's name, shown only (handlers are the application's code).
class TMethodProperty : public TPropertyEditor {
  VCL_CLASS(TMethodProperty, TPropertyEditor)

 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
};

// ---- Component editors ----

/// The context menu of a component in the designer: verbs and what they do.
class TComponentEditor : public TInterfacedObject {
  VCL_CLASS(TComponentEditor, TInterfacedObject)

 public:
  TComponentEditor(TComponent* AComponent, IDesigner* ADesigner);
  ~TComponentEditor() override;

  TComponent* Component() const { return FComponent; }
  IDesigner* Designer() const { return FDesigner.Get(); }
  /// A double click on the component: the first verb, when there is one.
  virtual void Edit();
  virtual void ExecuteVerb(int AIndex);
  /// The caption of verb AIndex; empty for an index that is no verb.
  virtual String GetVerb(int AIndex);
  virtual int GetVerbCount();

 private:
  TComponent* FComponent;
  IntfPtr<IDesigner> FDesigner;
};

// ---- Registration ----

/// A property editor class: its metaclass and its constructor (designer, property count).
struct TPropertyEditorClassRec {
  TClass FClass;
  TPropertyEditor* (*FCreate)(IDesigner* ADesigner, int APropCount);
};
using TPropertyEditorClass = const TPropertyEditorClassRec*;

struct TComponentEditorClassRec {
  TClass FClass;
  TComponentEditor* (*FCreate)(TComponent* AComponent, IDesigner* ADesigner);
};
using TComponentEditorClass = const TComponentEditorClassRec*;

/// The class reference of editor class E: `PropertyEditorClass<TStringProperty>()`.
template <class E>
TPropertyEditorClass PropertyEditorClass() {
  static const TPropertyEditorClassRec rec{
      E::StaticClass(), [](IDesigner* d, int n) -> TPropertyEditor* { return new E(d, n); }};
  return &rec;
}
template <class E>
TComponentEditorClass ComponentEditorClass() {
  static const TComponentEditorClassRec rec{
      E::StaticClass(),
      [](TComponent* c, IDesigner* d) -> TComponentEditor* { return new E(c, d); }};
  return &rec;
}

/// The type of property a registration names: a kind, and for class types the declared class
/// (tkClass and tkComponent properties of that class or a descendant match), for
/// enumerations and sets the enumeration (null: any).
struct TTypeInfo {
  TTypeKind FKind = TTypeKind::tkString;
  TClass FClass = nullptr;
  const TEnumInfo* FEnum = nullptr;
};
/// `TypeInfo<String>()`, `TypeInfo<TMultiDictionary>()`, `TypeInfo<int>()`.
template <class T>
TTypeInfo TypeInfo() {
  if constexpr (std::is_same_v<T, String>)
    return {TTypeKind::tkString};
  else if constexpr (std::is_same_v<T, bool>)
    return {TTypeKind::tkBoolean};
  else if constexpr (std::is_same_v<T, char>)
    return {TTypeKind::tkChar};
  else if constexpr (std::is_floating_point_v<T>)
    return {TTypeKind::tkFloat};
  else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
    return {TTypeKind::tkInt64};
  else if constexpr (std::is_integral_v<T>)
    return {TTypeKind::tkInteger};
  else
    return {TTypeKind::tkClass, T::StaticClass()};
}

/// Puts AClasses on the palette page APage (pages in order of first registration, classes in
/// order of registration; a class registered again moves to its new place) and registers them
/// for form reading.
void RegisterComponents(const String& APage, std::initializer_list<TClass> AClasses);
/// Makes AEditor the editor of the properties of type APropertyType named APropertyName (any
/// name when empty) of AComponentClass and its descendants (any class when null).
/// The most specific registration wins: one naming the property over one that does not, then
/// the nearer component class, then the nearer declared class; of equal ones the later.
void RegisterPropertyEditor(const TTypeInfo& APropertyType, TClass AComponentClass,
                            const String& APropertyName, TPropertyEditorClass AEditor);
/// Makes AEditor the component editor of AComponentClass and its descendants; the nearest
/// registered class wins, of equal ones the later.
void RegisterComponentEditor(TClass AComponentClass, TComponentEditorClass AEditor);

/// A palette page and its components, in registration order.
struct TPalettePage {
  String FName;
  std::vector<TClass> FClasses;
};
std::vector<TPalettePage> GetPalettePages();
/// The owner tag of the registration that put AClass on the palette (see
/// TRegistrationOwnerScope), or null.
const void* PaletteClassOwner(TClass AClass);

/// The editor class for property AProp of an object of class AInstanceClass: the registered
/// one, else the standard one for the property's kind.
TPropertyEditorClass GetEditorClass(const TPropInfo* AProp, TClass AInstanceClass);
/// The component editor for AComponent (the base TComponentEditor, which has no verbs, when
/// none is registered).
IntfPtr<TComponentEditor> GetComponentEditor(TComponent* AComponent, IDesigner* ADesigner);

/// Calls AProc with an editor for each published property, of a kind in AFilter, that every
/// selected object has (same name and kind) and whose editor is the same for all; with several
/// objects selected only editors with paMultiSelect are offered. Each editor covers all
/// selected objects, the first first.
void GetComponentProperties(IDesignerSelections* AComponents, TTypeKinds AFilter,
                            IDesigner* ADesigner, const TGetPropProc& AProc);
/// The editor of the property APropertyName of every selected object, whatever its
/// attributes (as a program, rather than the inspector, asks for it); null when not every
/// object has that property.
IntfPtr<IProperty> CreatePropertyEditor(IDesignerSelections* AComponents,
                                        const String& APropertyName, IDesigner* ADesigner);

/// Registrations made while one lives are tagged with AOwner (a design-time package), so that
/// they can be removed together. Not nestable.
class TRegistrationOwnerScope {
 public:
  explicit TRegistrationOwnerScope(const void* AOwner);
  ~TRegistrationOwnerScope();
  TRegistrationOwnerScope(const TRegistrationOwnerScope&) = delete;
  TRegistrationOwnerScope& operator=(const TRegistrationOwnerScope&) = delete;
};
/// Removes every palette entry and editor registered with the tag AOwner.
void UnregisterOwnedRegistrations(const void* AOwner);

// ---- Design-time packages ----

/// A resource of a package: named bytes (a palette bitmap is named after its class in
/// capitals and holds a device-independent bitmap without file header).
struct TPackageResource {
  const char* FName;
  const unsigned char* FData;
  std::size_t FSize;
};

/// What a design-time package offers its host through its entry point VclDesignPackage.
struct TDesignPackageInfo {
  int FLayout;  // kDesignPackageLayout of the platform it was built with
  const char* FDescription;
  void (*FRegister)();
  const TPackageResource* FResources;
  std::size_t FResourceCount;
};
inline constexpr int kDesignPackageLayout = 1;

}  // namespace vcl

/// Declares a design-time package's entry point, once per plug-in:
/// `VCL_DESIGN_PACKAGE("My Components", &MyReg::Register, kResources, kResourceCount)`.
#define VCL_DESIGN_PACKAGE(Description, RegisterProc, Resources, ResourceCount)           \
  extern "C" __attribute__((visibility("default"))) const ::vcl::TDesignPackageInfo*      \
  VclDesignPackage() {                                                                    \
    static const ::vcl::TDesignPackageInfo info{::vcl::kDesignPackageLayout, Description, \
                                                RegisterProc, Resources, ResourceCount};  \
    return &info;                                                                         \
  }
