// The designer's registries, the standard property editors and the property enumeration.
#include "platform/designer/DesignIntf.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "platform/classes/ClassRegistry.h"

namespace vcl {

// Gives the properties of selected objects editors that show and change them as text. The
// registries hold palette pages, property editors and component editors under one lock, and tag
// their entries with an owner so that they can be removed together. GetComponentProperties and
// CreatePropertyEditor both go through MakeEditor, which has GetEditorClass choose a class for
// each object, creates one editor for the whole selection and fills its entries before calling
// Initialize. The setters write to the entries in turn and then tell the designer once.
VCL_DEFINE_CLASS(TPropertyEditor)
VCL_DEFINE_CLASS(TIntegerProperty)
VCL_DEFINE_CLASS(TCharProperty)
VCL_DEFINE_CLASS(TEnumProperty)
VCL_DEFINE_CLASS(TSetProperty)
VCL_DEFINE_CLASS(TFloatProperty)
VCL_DEFINE_CLASS(TStringProperty)
VCL_DEFINE_CLASS(TComponentNameProperty)
VCL_DEFINE_CLASS(TClassProperty)
VCL_DEFINE_CLASS(TComponentProperty)
VCL_DEFINE_CLASS(TMethodProperty)
VCL_DEFINE_CLASS(TComponentEditor)

const TGUID& IDesigner::IID() {
  static const TGUID id = StringToGUID("{93F3FCBC-968E-45A9-9641-609E8FB3AC60}");
  return id;
}
const TGUID& IDesignerSelections::IID() {
  static const TGUID id = StringToGUID("{7ED7BF30-E349-11D3-AB4A-00C04FB17A72}");
  return id;
}
const TGUID& IProperty::IID() {
  static const TGUID id = StringToGUID("{7ED7BF29-E349-11D3-AB4A-00C04FB17A72}");
  return id;
}

// ---- Selections ----

namespace {

// The list holds plain pointers and does not own the objects, so they must live at least as long
// as it is used.
class TDesignerSelections final : public TInterfacedObject, public IDesignerSelections {
 public:
  int Add(TPersistent* AItem) override {
    if (!AItem) throw EInvalidOperation("A selection cannot hold nil");
    FItems.push_back(AItem);
    return static_cast<int>(FItems.size()) - 1;
  }
  int Count() override { return static_cast<int>(FItems.size()); }
  TPersistent* Get(int AIndex) override {
    CheckListIndex(AIndex, Count());
    return FItems[static_cast<size_t>(AIndex)];
  }

 protected:
  void* GetInterface(const TGUID& AIID) override {
    // The cast matters because the class has two bases: a caller that receives a void pointer
    // needs the address of the IDesignerSelections part, not that of the whole object.
    if (AIID == IDesignerSelections::IID()) return static_cast<IDesignerSelections*>(this);
    return TInterfacedObject::GetInterface(AIID);
  }

 private:
  std::vector<TPersistent*> FItems;
};

}  // namespace

IntfPtr<IDesignerSelections> CreateSelectionList() { return new TDesignerSelections; }

// ---- TPropertyEditor ----

TPropertyEditor::TPropertyEditor(IDesigner* ADesigner, int APropCount)
    : FDesigner(ADesigner), FPropList(static_cast<size_t>(std::max(APropCount, 0))) {}

TPropertyEditor::~TPropertyEditor() = default;

void* TPropertyEditor::GetInterface(const TGUID& AIID) {
  if (AIID == IProperty::IID()) return static_cast<IProperty*>(this);
  return inherited::GetInterface(AIID);
}

void TPropertyEditor::SetPropEntry(int AIndex, TPersistent* AInstance, const TPropInfo* AProp) {
  // The number of entries is fixed by the constructor; this fills one of them and never adds any.
  CheckListIndex(AIndex, PropCount());
  FPropList[static_cast<size_t>(AIndex)] = {AInstance, AProp};
}

const TPropertyEditor::TEntry& TPropertyEditor::Entry(int AIndex) const {
  // An entry not yet filled by SetPropEntry is refused like an index out of range, so the callers
  // can use FProp without testing it.
  if (AIndex < 0 || AIndex >= PropCount() || !FPropList[static_cast<size_t>(AIndex)].FProp)
    throw EListError(Format(SListIndexError, {AIndex}));
  return FPropList[static_cast<size_t>(AIndex)];
}

void TPropertyEditor::Modified() {
  if (FDesigner) FDesigner->Modified();
}

void TPropertyEditor::Edit() {
  if (!GetAttributes().Contains(paValueList)) return;
  std::vector<String> values;
  GetValues([&](const String& s) { values.push_back(s); });
  if (values.empty()) return;
  const String current = GetValue();
  auto it = std::find(values.begin(), values.end(), current);
  // Moves on to the next value and wraps at the end: with False and True listed, True goes back to
  // False. A current value that is not in the list also leads to the first one.
  SetValue(it == values.end() || it + 1 == values.end() ? values.front() : *(it + 1));
}

TPropertyAttributes TPropertyEditor::GetAttributes() { return {paRevertable}; }
TPersistent* TPropertyEditor::GetComponent(int AIndex) { return Entry(AIndex).FInstance; }
String TPropertyEditor::GetName() { return Entry(0).FProp->FName; }
const TPropInfo* TPropertyEditor::GetPropInfo() { return Entry(0).FProp; }
String TPropertyEditor::GetValue() { return "(unknown)"; }
void TPropertyEditor::GetValues(const TGetStrProc&) {}
void TPropertyEditor::SetValue(const String&) {
  throw EPropertyError(Format("Property %s cannot be set", {GetName()}));
}
// A single object always agrees with itself. Several count as different until a derived editor
// compares their values.
bool TPropertyEditor::AllEqual() { return PropCount() == 1; }

String TPropertyEditor::GetStrValueAt(int AIndex) {
  const TEntry& e = Entry(AIndex);
  // A property without a getter of this kind reads as empty; the getters below likewise give zero
  // or null. The setters raise instead.
  return e.FProp->FGetStr ? e.FProp->FGetStr(e.FInstance) : String();
}

int64_t TPropertyEditor::GetOrdValueAt(int AIndex) {
  const TEntry& e = Entry(AIndex);
  return e.FProp->FGetOrd ? e.FProp->FGetOrd(e.FInstance) : 0;
}

double TPropertyEditor::GetFloatValueAt(int AIndex) {
  const TEntry& e = Entry(AIndex);
  return e.FProp->FGetFloat ? e.FProp->FGetFloat(e.FInstance) : 0;
}

TObject* TPropertyEditor::GetObjValueAt(int AIndex) {
  const TEntry& e = Entry(AIndex);
  return e.FProp->FGetObj ? e.FProp->FGetObj(e.FInstance) : nullptr;
}

String TPropertyEditor::GetMethodNameAt(int AIndex) {
  const TEntry& e = Entry(AIndex);
  return e.FProp->FGetMethod ? e.FProp->FGetMethod(e.FInstance).FName : String();
}

namespace {

[[noreturn]] void ReadOnlyProperty(const String& AName) {
  throw EPropertyError(Format("Property %s is read-only", {AName}));
}

}  // namespace

// Setters change every selected object, then tell the designer once.
void TPropertyEditor::SetStrValue(const String& AValue) {
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    // Setting stops at the first object whose property has no setter. Objects before it keep the
    // new value, and Modified is not reached.
    if (!e.FProp->FSetStr) ReadOnlyProperty(e.FProp->FName);
    e.FProp->FSetStr(e.FInstance, AValue);
  }
  Modified();
}

void TPropertyEditor::SetOrdValue(int64_t AValue) {
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    if (!e.FProp->FSetOrd) ReadOnlyProperty(e.FProp->FName);
    // The bounds are inclusive and belong to the entry's own property, so they are tested anew for
    // each object. With bounds 0 and 255, 255 is accepted and 256 raises.
    if (AValue < e.FProp->FMinValue || AValue > e.FProp->FMaxValue)
      throw EPropertyError(
          Format("%d is not within the range of %s (%d..%d)",
                 {AValue, e.FProp->FName, e.FProp->FMinValue, e.FProp->FMaxValue}));
    e.FProp->FSetOrd(e.FInstance, AValue);
  }
  Modified();
}

void TPropertyEditor::SetFloatValue(double AValue) {
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    if (!e.FProp->FSetFloat) ReadOnlyProperty(e.FProp->FName);
    e.FProp->FSetFloat(e.FInstance, AValue);
  }
  Modified();
}

void TPropertyEditor::SetObjValue(TObject* AValue) {
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    if (!e.FProp->FSetObj) ReadOnlyProperty(e.FProp->FName);
    e.FProp->FSetObj(e.FInstance, AValue);
  }
  Modified();
}

// ---- Standard editors ----

TPropertyAttributes TIntegerProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }
String TIntegerProperty::GetValue() { return IntToStr(GetOrdValue()); }
void TIntegerProperty::SetValue(const String& AValue) {
  int64_t v;
  try {
    v = StrToInt64(AValue);
  } catch (const EConvertError&) {
    // The conversion error is replaced so that a bad value raises EPropertyError, as in the other
    // editors, and names the property.
    throw EPropertyError(Format("'%s' is not a valid integer value for %s", {AValue, GetName()}));
  }
  SetOrdValue(v);
}
bool TIntegerProperty::AllEqual() {
  // Comparing each later object with the first is enough, and a single object skips the loop and
  // gives true.
  for (int i = 1; i < PropCount(); ++i)
    if (GetOrdValueAt(i) != GetOrdValue()) return false;
  return true;
}

String TCharProperty::GetValue() {
  const auto c = static_cast<unsigned char>(GetOrdValue());
  // Codes 33 to 126 are shown as the character itself and the rest as a number: 65 gives A, while
  // a space gives #32.
  return c > 32 && c < 127 ? String(1, static_cast<char>(c)) : "#" + IntToStr(c);
}
void TCharProperty::SetValue(const String& AValue) {
  // One character is taken as it stands, so a lone # sets the code of that sign and is not read as
  // an unfinished number.
  if (AValue.size() == 1) return SetOrdValue(static_cast<unsigned char>(AValue[0]));
  if (AValue.size() > 1 && AValue[0] == '#') {
    // The text #13 sets 13. With #300 the number is out of range and with #x the default -1 is
    // used, so both reach the error below.
    const int n = StrToIntDef(AValue.substr(1), -1);
    if (n >= 0 && n <= 255) return SetOrdValue(n);
  }
  throw EPropertyError(Format("'%s' is not a valid character for %s", {AValue, GetName()}));
}

namespace {

String BoolIdent(int64_t AValue) { return AValue ? "True" : "False"; }

}  // namespace

TPropertyAttributes TEnumProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}
String TEnumProperty::GetValue() {
  const TPropInfo* p = GetPropInfo();
  if (p->FKind == TTypeKind::tkBoolean) return BoolIdent(GetOrdValue());
  // Without a table of names the value is shown as its number.
  return p->FEnum ? p->FEnum->NameOf(GetOrdValue()) : IntToStr(GetOrdValue());
}
void TEnumProperty::GetValues(const TGetStrProc& AProc) {
  const TPropInfo* p = GetPropInfo();
  if (p->FKind == TTypeKind::tkBoolean) {
    AProc("False");
    AProc("True");
  } else if (p->FEnum) {
    for (const char* v : p->FEnum->FValues) AProc(v);
  }
}
void TEnumProperty::SetValue(const String& AValue) {
  const TPropInfo* p = GetPropInfo();
  // Stays negative when the text names no value, which the test below turns into an error.
  int64_t v = -1;
  if (p->FKind == TTypeKind::tkBoolean)
    v = SameText(AValue, "True") ? 1 : SameText(AValue, "False") ? 0 : -1;
  else if (p->FEnum)
    v = p->FEnum->ValueOf(AValue);
  if (v < 0) throw EPropertyError(Format("Invalid property value %s for %s", {AValue, GetName()}));
  SetOrdValue(v);
}
bool TEnumProperty::AllEqual() {
  for (int i = 1; i < PropCount(); ++i)
    if (GetOrdValueAt(i) != GetOrdValue()) return false;
  return true;
}

TPropertyAttributes TSetProperty::GetAttributes() {
  return {paMultiSelect, paReadOnly, paRevertable};
}
String TSetProperty::GetValue() {
  const TPropInfo* p = GetPropInfo();
  // Unsigned, so that testing bit 63 works like testing the others.
  const auto bits = static_cast<uint64_t>(GetOrdValue());
  String out = "[";
  // The value 5 has bits 0 and 2 set, which gives [0,2] when there are no names. A comma is added
  // once something follows the opening bracket, and an empty set gives [].
  for (unsigned i = 0; i < 64; ++i) {
    if (!(bits & (uint64_t{1} << i))) continue;
    if (out.size() > 1) out += ",";
    out += p->FEnum ? p->FEnum->NameOf(i) : IntToStr(i);
  }
  return out + "]";
}

TPropertyAttributes TFloatProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }
String TFloatProperty::GetValue() { return FloatToStr(GetFloatValueAt(0)); }
void TFloatProperty::SetValue(const String& AValue) {
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(AValue, &used);
  } catch (const std::exception&) {
    // std::stod throws when it finds no number or one out of range; zero then marks the text as
    // unread.
    used = 0;
  }
  // std::stod stops at the first character it cannot use, so 1.5x gives 3 used out of 4 and is
  // refused. Empty text needs its own test, because both counts are then zero.
  if (AValue.empty() || used != AValue.size())
    throw EPropertyError(
        Format("'%s' is not a valid floating point value for %s", {AValue, GetName()}));
  SetFloatValue(v);
}

TPropertyAttributes TStringProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }
String TStringProperty::GetValue() { return GetStrValue(); }
void TStringProperty::SetValue(const String& AValue) { SetStrValue(AValue); }
bool TStringProperty::AllEqual() {
  for (int i = 1; i < PropCount(); ++i)
    if (GetStrValueAt(i) != GetStrValue()) return false;
  return true;
}

// Without paMultiSelect, GetComponentProperties leaves this property out when several objects are
// selected, so one name is not given to all of them.
TPropertyAttributes TComponentNameProperty::GetAttributes() { return {}; }

TPropertyAttributes TClassProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly};
}
String TClassProperty::GetValue() { return "(" + GetPropInfo()->FClass->ClassName() + ")"; }

TPropertyAttributes TComponentProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}
String TComponentProperty::GetValue() {
  auto* c = As<TComponent>(GetObjValueAt(0));
  return c ? c->Name() : String();
}
void TComponentProperty::GetValues(const TGetStrProc& AProc) {
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  // The names come from the designer's root, so without one there is nothing to offer.
  if (!root) return;
  const TClass cls = GetPropInfo()->FClass;
  if (root->InheritsFrom(cls) && !root->Name().empty()) AProc(root->Name());
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    // Components without a name are left out, since SetValue finds its target by name. A property
    // without a class accepts them all.
    if ((!cls || c->InheritsFrom(cls)) && !c->Name().empty()) AProc(c->Name());
  }
}
void TComponentProperty::SetValue(const String& AValue) {
  // Empty text clears the reference instead of being looked up.
  if (AValue.empty()) return SetObjValue(nullptr);
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  TComponent* found = nullptr;
  // The root's own name is tried before the search among its components, which matches the list
  // that GetValues offers.
  if (root) found = SameText(root->Name(), AValue) ? root : root->FindComponent(AValue);
  const TClass cls = GetPropInfo()->FClass;
  // The text may be typed and not picked from the list, so a component of the wrong class is
  // refused just like an unknown name.
  if (!found || (cls && !found->InheritsFrom(cls)))
    throw EPropertyError(Format("Invalid property value %s for %s", {AValue, GetName()}));
  SetObjValue(found);
}

TPropertyAttributes TMethodProperty::GetAttributes() { return {paMultiSelect, paReadOnly}; }
String TMethodProperty::GetValue() { return GetMethodNameAt(0); }

// ---- TComponentEditor ----

TComponentEditor::TComponentEditor(TComponent* AComponent, IDesigner* ADesigner)
    : FComponent(AComponent), FDesigner(ADesigner) {}
TComponentEditor::~TComponentEditor() = default;
void TComponentEditor::Edit() {
  // The first verb serves as the default action. The base class has no verbs, so its Edit does
  // nothing.
  if (GetVerbCount() > 0) ExecuteVerb(0);
}
void TComponentEditor::ExecuteVerb(int) {}
String TComponentEditor::GetVerb(int) { return String(); }
int TComponentEditor::GetVerbCount() { return 0; }

// ---- Registries ----

namespace {

struct TPaletteEntry {
  String FPage;
  TClass FClass;
  // The value of FCurrentOwner at registration, null outside an owner scope.
  // UnregisterOwnedRegistrations compares it by address and nothing here reads through it.
  const void* FOwner;
};

// One rule for choosing an editor. A null FComponentClass fits every class and an empty
// FPropertyName every property of the type; GetEditorClass ranks the rules that fit.
struct TPropertyEditorEntry {
  TTypeInfo FType;
  TClass FComponentClass;
  String FPropertyName;
  TPropertyEditorClass FEditor;
  const void* FOwner;
};

struct TComponentEditorEntry {
  TClass FComponentClass;
  TComponentEditorClass FEditor;
  const void* FOwner;
};

struct TRegistries {
  // Guards the fields below: lookups take it shared, registrations and removals take it
  // exclusively.
  std::shared_mutex FLock;
  std::vector<String> FPages;  // in order of first registration
  std::vector<TPaletteEntry> FPalette;
  // The order of registration is kept because GetEditorClass lets a later entry win over an equal
  // one.
  std::vector<TPropertyEditorEntry> FPropertyEditors;
  std::vector<TComponentEditorEntry> FComponentEditors;
  // One value for the whole process, so registrations from any thread get this owner while a scope
  // is alive.
  const void* FCurrentOwner = nullptr;
};

TRegistries& Registries() {
  // Created on first use, so that registering during static initialization finds the lists ready
  // whatever the order of the source files.
  static TRegistries r;
  return r;
}

/// Steps from AClass up to AAncestor; -1 when AClass does not descend from it.
int Distance(TClass AClass, TClass AAncestor) {
  int d = 0;
  // AClass itself counts as 0, its parent as 1 and so on up to the root.
  for (TClass c = AClass; c; c = c->ClassParent(), ++d)
    if (c == AAncestor) return d;
  return -1;
}

bool TypeMatches(const TTypeInfo& AType, const TPropInfo* AProp, int& AClassDistance) {
  AClassDistance = 0;
  // Class and component kinds are treated alike, so a rule declared for one also fits a property
  // of the other if the classes agree.
  const bool classType = AType.FKind == TTypeKind::tkClass || AType.FKind == TTypeKind::tkComponent;
  if (classType) {
    if (AProp->FKind != TTypeKind::tkClass && AProp->FKind != TTypeKind::tkComponent) return false;
    if (!AType.FClass) return true;
    // The property's class must be the rule's class or descend from it, and the steps between them
    // tell GetEditorClass how close the rule is.
    AClassDistance = AProp->FClass ? Distance(AProp->FClass, AType.FClass) : -1;
    return AClassDistance >= 0;
  }
  if (AType.FKind != AProp->FKind) return false;
  // A rule without FEnum fits any property of its kind; otherwise both must point to the same
  // table, as the addresses are compared and not the names.
  return !AType.FEnum || AType.FEnum == AProp->FEnum;
}

TPropertyEditorClass StandardEditorClass(const TPropInfo* AProp) {
  switch (AProp->FKind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      return PropertyEditorClass<TIntegerProperty>();
    case TTypeKind::tkChar:
      return PropertyEditorClass<TCharProperty>();
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
      return PropertyEditorClass<TEnumProperty>();
    case TTypeKind::tkSet:
      return PropertyEditorClass<TSetProperty>();
    case TTypeKind::tkFloat:
      return PropertyEditorClass<TFloatProperty>();
    case TTypeKind::tkString:
      // A string property called Name, in any letter case, gets the editor that is left out of a
      // multiple selection.
      return SameText(AProp->FName, "Name") ? PropertyEditorClass<TComponentNameProperty>()
                                            : PropertyEditorClass<TStringProperty>();
    case TTypeKind::tkClass:
      return PropertyEditorClass<TClassProperty>();
    case TTypeKind::tkComponent:
      return PropertyEditorClass<TComponentProperty>();
    case TTypeKind::tkMethod:
      return PropertyEditorClass<TMethodProperty>();
  }
  // For a kind the switch does not list: this editor shows (unknown) and refuses to set a value.
  return PropertyEditorClass<TPropertyEditor>();
}

template <class V>
void EraseOwned(V& AList, const void* AOwner) {
  // Works for the three lists of entries because their types share the FOwner field.
  std::erase_if(AList, [&](const auto& e) { return e.FOwner == AOwner; });
}

}  // namespace

TRegistrationOwnerScope::TRegistrationOwnerScope(const void* AOwner) {
  // The lock covers just the assignment and not the life of the scope; the Register functions take
  // it themselves and would otherwise block.
  std::unique_lock lock(Registries().FLock);
  Registries().FCurrentOwner = AOwner;
}
TRegistrationOwnerScope::~TRegistrationOwnerScope() {
  std::unique_lock lock(Registries().FLock);
  // The owner becomes null, not what it was before, so scopes must not be nested.
  Registries().FCurrentOwner = nullptr;
}

void UnregisterOwnedRegistrations(const void* AOwner) {
  TRegistries& r = Registries();
  std::unique_lock lock(r.FLock);
  EraseOwned(r.FPalette, AOwner);
  EraseOwned(r.FPropertyEditors, AOwner);
  EraseOwned(r.FComponentEditors, AOwner);
  // Pages are tidied after the palette entries are gone. A page stays as long as a class of
  // another owner is still on it.
  std::erase_if(r.FPages, [&](const String& page) {
    return std::none_of(r.FPalette.begin(), r.FPalette.end(),
                        [&](const TPaletteEntry& e) { return e.FPage == page; });
  });
}

void RegisterComponents(const String& APage, std::initializer_list<TClass> AClasses) {
  // The whole list is checked before anything is registered, so one wrong class leaves the palette
  // untouched.
  for (TClass cls : AClasses)
    if (!cls || !cls->InheritsFrom(TComponent::StaticClass()))
      throw EInvalidOperation(Format("Cannot put %s on the palette: not a component class",
                                     {cls ? cls->ClassName() : String("nil")}));
  // Done before the lock is taken, so that no code outside these registries runs while it is held.
  for (TClass cls : AClasses) RegisterClass(cls);
  TRegistries& r = Registries();
  std::unique_lock lock(r.FLock);
  for (TClass cls : AClasses) {
    // A class has one place on the palette, so registering it again moves it to the new page and
    // the new owner.
    std::erase_if(r.FPalette, [&](const TPaletteEntry& e) { return e.FClass == cls; });
    r.FPalette.push_back({APage, cls, r.FCurrentOwner});
  }
  if (std::find(r.FPages.begin(), r.FPages.end(), APage) == r.FPages.end())
    r.FPages.push_back(APage);
}

void RegisterPropertyEditor(const TTypeInfo& APropertyType, TClass AComponentClass,
                            const String& APropertyName, TPropertyEditorClass AEditor) {
  if (!AEditor) throw EInvalidOperation("RegisterPropertyEditor: no editor class");
  TRegistries& r = Registries();
  std::unique_lock lock(r.FLock);
  r.FPropertyEditors.push_back(
      {APropertyType, AComponentClass, APropertyName, AEditor, r.FCurrentOwner});
}

void RegisterComponentEditor(TClass AComponentClass, TComponentEditorClass AEditor) {
  // Unlike a property editor, a component editor must name its class; null does not stand for
  // every component here.
  if (!AComponentClass || !AEditor) throw EInvalidOperation("RegisterComponentEditor: nil class");
  TRegistries& r = Registries();
  std::unique_lock lock(r.FLock);
  r.FComponentEditors.push_back({AComponentClass, AEditor, r.FCurrentOwner});
}

std::vector<TPalettePage> GetPalettePages() {
  TRegistries& r = Registries();
  std::shared_lock lock(r.FLock);
  std::vector<TPalettePage> pages;
  for (const String& name : r.FPages) {
    TPalettePage page{name, {}};
    for (const TPaletteEntry& e : r.FPalette)
      if (e.FPage == name) page.FClasses.push_back(e.FClass);
    // A page can lose its classes when they are registered again elsewhere. It keeps its place in
    // FPages but is not returned while empty.
    if (!page.FClasses.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

const void* PaletteClassOwner(TClass AClass) {
  TRegistries& r = Registries();
  std::shared_lock lock(r.FLock);
  for (const TPaletteEntry& e : r.FPalette)
    if (e.FClass == AClass) return e.FOwner;
  // Null is also the answer for a class registered without an owner, so it does not prove that the
  // class is missing from the palette.
  return nullptr;
}

TPropertyEditorClass GetEditorClass(const TPropInfo* AProp, TClass AInstanceClass) {
  TRegistries& r = Registries();
  std::shared_lock lock(r.FLock);
  // Points into the registry's vector, which is sound only under the lock; the editor class is
  // taken from it before the lock is released.
  const TPropertyEditorEntry* best = nullptr;
  // Specificity, compared in this order: named property, nearer component class (a null
  // class is farthest), nearer declared class. Later registrations win ties.
  struct TRank {
    bool FNamed;
    int FComponentDistance, FTypeDistance;
  } bestRank{};
  auto better = [](const TRank& a, const TRank& b) {
    // A rule that names the property wins even when it has no component class and the other rule
    // is for the exact class of the instance.
    if (a.FNamed != b.FNamed) return a.FNamed;
    if (a.FComponentDistance != b.FComponentDistance)
      return a.FComponentDistance < b.FComponentDistance;
    return a.FTypeDistance <= b.FTypeDistance;
  };
  for (const TPropertyEditorEntry& e : r.FPropertyEditors) {
    int typeDistance;
    if (!TypeMatches(e.FType, AProp, typeDistance)) continue;
    if (!e.FPropertyName.empty() && !SameText(e.FPropertyName, AProp->FName)) continue;
    // The largest int stands for a rule without a component class, so a rule for even a remote
    // ancestor ranks ahead of it.
    int componentDistance = std::numeric_limits<int>::max();
    if (e.FComponentClass) {
      // Without an instance class, rules tied to a component class cannot be matched and are
      // skipped.
      componentDistance = AInstanceClass ? Distance(AInstanceClass, e.FComponentClass) : -1;
      if (componentDistance < 0) continue;
    }
    const TRank rank{!e.FPropertyName.empty(), componentDistance, typeDistance};
    if (!best || better(rank, bestRank)) {
      best = &e;
      bestRank = rank;
    }
  }
  return best ? best->FEditor : StandardEditorClass(AProp);
}

IntfPtr<TComponentEditor> GetComponentEditor(TComponent* AComponent, IDesigner* ADesigner) {
  TComponentEditorClass editor = nullptr;
  {
    // The lock ends with this block, before the editor is created, so that its constructor may use
    // the registries itself.
    TRegistries& r = Registries();
    std::shared_lock lock(r.FLock);
    int bestDistance = std::numeric_limits<int>::max();
    for (const TComponentEditorEntry& e : r.FComponentEditors) {
      const int d = AComponent ? Distance(AComponent->ClassType(), e.FComponentClass) : -1;
      // The nearest registered ancestor wins, and the later entry on equal distance. Without a
      // component the distance is -1, nothing matches and the plain TComponentEditor is returned.
      if (d >= 0 && d <= bestDistance) {
        bestDistance = d;
        editor = e.FEditor;
      }
    }
  }
  if (editor) return editor->FCreate(AComponent, ADesigner);
  return new TComponentEditor(AComponent, ADesigner);
}

namespace {

/// The editor of AName over every selected object, or null when one lacks the property or
/// gets another editor class.
IntfPtr<TPropertyEditor> MakeEditor(IDesignerSelections* AComponents, const String& AName,
                                    IDesigner* ADesigner) {
  const int count = AComponents->Count();
  if (count == 0) return nullptr;
  std::vector<const TPropInfo*> props;
  TPropertyEditorClass editorClass = nullptr;
  for (int i = 0; i < count; ++i) {
    TPersistent* item = AComponents->Get(i);
    const TPropInfo* p = GetPropInfo(item->ClassType(), AName);
    // The property is looked up by name in each object's class, and the kinds must agree because
    // one editor reads and writes them all in the same way.
    if (!p || (i > 0 && p->FKind != props.front()->FKind)) return nullptr;
    TPropertyEditorClass c = GetEditorClass(p, item->ClassType());
    // If one of two selected objects has a special editor for this property and the other does
    // not, the classes differ and no common editor is made.
    if (i > 0 && c != editorClass) return nullptr;
    editorClass = c;
    props.push_back(p);
  }
  // The editor is created with one entry per object, and they are all filled before Initialize,
  // which may already read values.
  IntfPtr<TPropertyEditor> editor(editorClass->FCreate(ADesigner, count));
  for (int i = 0; i < count; ++i)
    editor->SetPropEntry(i, AComponents->Get(i), props[static_cast<size_t>(i)]);
  editor->Initialize();
  return editor;
}

}  // namespace

void GetComponentProperties(IDesignerSelections* AComponents, TTypeKinds AFilter,
                            IDesigner* ADesigner, const TGetPropProc& AProc) {
  if (!AComponents || AComponents->Count() == 0) return;
  const int count = AComponents->Count();
  // The first object's list sets the candidates and their order; MakeEditor then drops those that
  // the other objects do not share.
  for (const TPropInfo* p : GetPropList(AComponents->Get(0)->ClassType())) {
    if (!AFilter.Contains(p->FKind)) continue;
    IntfPtr<TPropertyEditor> editor = MakeEditor(AComponents, p->FName, ADesigner);
    if (!editor) continue;
    if (count > 1 && !editor->GetAttributes().Contains(paMultiSelect)) continue;
    // The local reference ends with this turn of the loop, so a callback that wants to keep the
    // editor must take a reference of its own.
    AProc(editor.Get());
  }
}

IntfPtr<IProperty> CreatePropertyEditor(IDesignerSelections* AComponents,
                                        const String& APropertyName, IDesigner* ADesigner) {
  if (!AComponents) return nullptr;
  IntfPtr<TPropertyEditor> editor = MakeEditor(AComponents, APropertyName, ADesigner);
  // The new pointer takes its own reference to the same editor, which therefore outlives the local
  // one. paMultiSelect is not looked at here, unlike in GetComponentProperties.
  return editor ? IntfPtr<IProperty>(editor.Get()) : nullptr;
}

}  // namespace vcl
