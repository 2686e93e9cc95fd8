// Designer registration: which editor a property and a component get, and what the
// property enumeration offers for one object and for several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/designer/DesignIntf.h"

using namespace vcl;

namespace {

// Supplies two strings and a small integer to register editors for; Name and Tag come from
// TComponent.
class TBaseThing : public TComponent {
  VCL_CLASS(TBaseThing, TComponent)

 public:
  using TComponent::TComponent;
  const String& Text() const { return FText; }
  void SetText(const String& AValue) { FText = AValue; }
  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue) { FHint = AValue; }
  int8_t Level() const { return FLevel; }
  void SetLevel(int8_t AValue) { FLevel = AValue; }
  // The order of these calls is the order in which properties are enumerated: Text, Hint and Level
  // follow the inherited Name and Tag.
  static void PublishProperties(TPropList& AList) {
    AList.Str("Text", &TBaseThing::Text, &TBaseThing::SetText);
    AList.Str("Hint", &TBaseThing::Hint, &TBaseThing::SetHint);
    AList.Int("Level", &TBaseThing::Level, &TBaseThing::SetLevel);
  }

 private:
  String FText, FHint;
  // The 8-bit type sets the range the integer editor has to enforce, -128 to 127.
  int8_t FLevel = 0;
};
VCL_DEFINE_COMPONENT(TBaseThing)

class TDerivedThing : public TBaseThing {
  // Publishes nothing itself. Its Text and Hint are inherited, so a registration for this class
  // competes with one for the base on the same property.
  VCL_CLASS(TDerivedThing, TBaseThing)

 public:
  using TBaseThing::TBaseThing;
};
VCL_DEFINE_COMPONENT(TDerivedThing)

#define EDITOR(Name)                        \
  class Name : public TStringProperty {     \
    VCL_CLASS(Name, TStringProperty)        \
                                            \
   public:                                  \
    using TStringProperty::TStringProperty; \
  };                                        \
  VCL_DEFINE_CLASS(Name)
EDITOR(TAnyString)
EDITOR(TBaseString)
EDITOR(TAnyText)
EDITOR(TBaseText)
EDITOR(TDerivedText)
EDITOR(TLaterBaseText)

class TSingleEditor : public TStringProperty {
  VCL_CLASS(TSingleEditor, TStringProperty)

 public:
  using TStringProperty::TStringProperty;
  // Without paMultiSelect the property is left out when several objects are selected.
  TPropertyAttributes GetAttributes() override { return {paRevertable}; }
};
VCL_DEFINE_CLASS(TSingleEditor)

class TBaseVerbs : public TComponentEditor {
  VCL_CLASS(TBaseVerbs, TComponentEditor)

 public:
  using TComponentEditor::TComponentEditor;
  // The number of verbs identifies the editor in the tests: 0 for the default, 1 here, 2 for the
  // derived one.
  int GetVerbCount() override { return 1; }
};
VCL_DEFINE_CLASS(TBaseVerbs)
class TDerivedVerbs : public TBaseVerbs {
  VCL_CLASS(TDerivedVerbs, TBaseVerbs)

 public:
  using TBaseVerbs::TBaseVerbs;
  int GetVerbCount() override { return 2; }
};
VCL_DEFINE_CLASS(TDerivedVerbs)

/// Registrations of one test, removed when it ends.
class Registrations : public ::testing::Test {
 protected:
  // Registrations are global, so leftovers would change the editors seen by the next test. The
  // fixture's address is the owner key.
  ~Registrations() override { UnregisterOwnedRegistrations(this); }
  template <class F>
  void Register(F AFn) {
    // Whatever AFn registers is booked under this fixture. The scope ends with the function, also
    // when AFn throws.
    TRegistrationOwnerScope scope(this);
    AFn();
  }
};

String EditorOf(TClass AClass, const char* AProp) {
  return GetEditorClass(GetPropInfo(AClass, AProp), AClass)->FClass->ClassName();
}

}  // namespace

// First the built-in choice, then the choice among six competing registrations, then the built-in
// one again after removal.
TEST_F(Registrations, TheMostSpecificPropertyEditorWins) {
  EXPECT_EQ(EditorOf(TBaseThing::StaticClass(), "Text"), "TStringProperty");
  EXPECT_EQ(EditorOf(TBaseThing::StaticClass(), "Name"), "TComponentNameProperty");
  EXPECT_EQ(EditorOf(TBaseThing::StaticClass(), "Level"), "TIntegerProperty");
  Register([] {
    // Registered from the most specific to the least, so that order alone cannot explain
    // the outcome; TLaterBaseText ties with TBaseText and wins by coming later.
    RegisterPropertyEditor(TypeInfo<String>(), TDerivedThing::StaticClass(), "Text",
                           PropertyEditorClass<TDerivedText>());
    RegisterPropertyEditor(TypeInfo<String>(), TBaseThing::StaticClass(), "Text",
                           PropertyEditorClass<TBaseText>());
    RegisterPropertyEditor(TypeInfo<String>(), TBaseThing::StaticClass(), "Text",
                           PropertyEditorClass<TLaterBaseText>());
    RegisterPropertyEditor(TypeInfo<String>(), nullptr, "Text", PropertyEditorClass<TAnyText>());
    RegisterPropertyEditor(TypeInfo<String>(), TBaseThing::StaticClass(), "",
                           PropertyEditorClass<TBaseString>());
    // Names neither class nor property, so it applies where nothing closer matches. It still
    // displaces the built-in editor of Name, as the third case shows.
    RegisterPropertyEditor(TypeInfo<String>(), nullptr, "", PropertyEditorClass<TAnyString>());
  });
  struct TCase {
    TClass FClass;
    const char* FProp;
    const char* FEditor;
  } cases[] = {
      {TDerivedThing::StaticClass(), "Text", "TDerivedText"},
      {TBaseThing::StaticClass(), "Text", "TLaterBaseText"},
      {TComponent::StaticClass(), "Name", "TAnyString"},  // a named editor for "Text" only
      {TBaseThing::StaticClass(), "Hint", "TBaseString"},
      {TDerivedThing::StaticClass(), "Hint", "TBaseString"},
      {TBaseThing::StaticClass(), "Level", "TIntegerProperty"},  // another kind
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.FClass->ClassName()) + "." + c.FProp);
    EXPECT_EQ(EditorOf(c.FClass, c.FProp), c.FEditor);
  }
  // Done by hand to look at the state afterwards; the destructor repeats the call with nothing
  // left to remove.
  UnregisterOwnedRegistrations(this);
  EXPECT_EQ(EditorOf(TDerivedThing::StaticClass(), "Text"), "TStringProperty");
}

// The derived class is registered first, so a rule by which the latest match wins would give it 1
// verb instead of 2.
TEST_F(Registrations, TheNearestComponentEditorWins) {
  TDerivedThing derived(nullptr);
  TBaseThing base(nullptr);
  EXPECT_EQ(GetComponentEditor(&derived, nullptr)->GetVerbCount(), 0);
  Register([] {
    RegisterComponentEditor(TDerivedThing::StaticClass(), ComponentEditorClass<TDerivedVerbs>());
    RegisterComponentEditor(TBaseThing::StaticClass(), ComponentEditorClass<TBaseVerbs>());
  });
  EXPECT_EQ(GetComponentEditor(&derived, nullptr)->GetVerbCount(), 2);
  EXPECT_EQ(GetComponentEditor(&base, nullptr)->GetVerbCount(), 1);
  EXPECT_EQ(GetComponentEditor(&base, nullptr)->Component(), &base);
}

TEST_F(Registrations, PaletteKeepsPagesAndClassesInRegistrationOrder) {
  Register([] {
    // Second goes before First so that alphabetical order would fail the test.
    RegisterComponents("Second", {TDerivedThing::StaticClass()});
    RegisterComponents("First", {TBaseThing::StaticClass()});
  });
  std::vector<String> seen;
  for (const TPalettePage& p : GetPalettePages())
    for (TClass c : p.FClasses)
      if (PaletteClassOwner(c) == this) seen.push_back(p.FName + "/" + c->ClassName());
  EXPECT_EQ(seen, (std::vector<String>{"Second/TDerivedThing", "First/TBaseThing"}));
  // A palette class has to be a component, and TPersistent is not one.
  EXPECT_THROW(RegisterComponents("Bad", {TPersistent::StaticClass()}), EInvalidOperation);
}

// Properties offered for several objects are those whose editors all allow multiple selection.
// Creating an editor by name skips that filter.
TEST_F(Registrations, PropertiesOfOneOrSeveralObjects) {
  TBaseThing a(nullptr), b(nullptr);
  a.SetName("A");
  a.SetText("same");
  b.SetText("same");
  a.SetHint("one");
  b.SetHint("two");
  Register([] {
    RegisterPropertyEditor(TypeInfo<String>(), TBaseThing::StaticClass(), "Hint",
                           PropertyEditorClass<TSingleEditor>());
  });
  // Builds a new selection for each call and records the names in the order they are delivered.
  auto names = [](std::vector<TPersistent*> AItems, TTypeKinds AFilter) {
    IntfPtr<IDesignerSelections> s = CreateSelectionList();
    for (TPersistent* p : AItems) s->Add(p);
    std::vector<String> out;
    GetComponentProperties(s.Get(), AFilter, nullptr,
                           [&](IProperty* p) { out.push_back(p->GetName()); });
    return out;
  };
  EXPECT_EQ(names({&a}, tkAny), (std::vector<String>{"Name", "Tag", "Text", "Hint", "Level"}));
  EXPECT_EQ(names({&a}, TTypeKinds{TTypeKind::tkInteger}), (std::vector<String>{"Tag", "Level"}));
  // Neither Name nor the single-object Hint editor is offered for two objects.
  EXPECT_EQ(names({&a, &b}, tkAny), (std::vector<String>{"Tag", "Text", "Level"}));

  IntfPtr<IDesignerSelections> both = CreateSelectionList();
  both->Add(&a);
  both->Add(&b);
  IntfPtr<IProperty> text = CreatePropertyEditor(both.Get(), "Text", nullptr);
  // Both texts are "same". Hint, with "one" and "two", gives the opposite result below, although
  // enumeration would not offer it here.
  EXPECT_TRUE(text->AllEqual());
  text->SetValue("new");
  // Looks at the second object, as a write to the first alone would pass if a were checked.
  EXPECT_EQ(b.Text(), "new");
  EXPECT_FALSE(CreatePropertyEditor(both.Get(), "Hint", nullptr)->AllEqual());
  EXPECT_EQ(CreatePropertyEditor(both.Get(), "NoSuch", nullptr), nullptr);

  IntfPtr<IProperty> level = CreatePropertyEditor(both.Get(), "Level", nullptr);
  // 127 and -128 are the ends of the range and 128 is the first value beyond it; text that is no
  // number, or is empty, is refused too.
  struct TCase {
    const char* FText;
    bool FAccepted;
  } cases[] = {{"127", true}, {"-128", true}, {"128", false}, {"x", false}, {"", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FText);
    // Puts a known value back before each case, so a refused text can be shown to have left it at
    // 5.
    a.SetLevel(5);
    if (c.FAccepted) {
      level->SetValue(c.FText);
      EXPECT_EQ(level->GetValue(), c.FText);
    } else {
      EXPECT_THROW(level->SetValue(c.FText), EPropertyError);
      EXPECT_EQ(a.Level(), 5);
    }
  }
}
