// Published-property lists (publish hooks, ancestor order, redeclaration) and the class registry.
#include <gtest/gtest.h>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

using namespace vcl;

namespace {

class TBase : public TPersistent {
  VCL_CLASS(TBase, TPersistent)

 public:
  int A() const { return FA; }
  void SetA(int AValue) { FA = AValue; }
  int B() const { return FB; }
  void SetB(int AValue) { FB = AValue; }
  // The order of these calls is the order in which the list test expects the names. The getters
  // and setters are passed as member pointers.
  static void PublishProperties(TPropList& AList) {
    AList.Int("A", &TBase::A, &TBase::SetA);
    AList.Int("B", &TBase::B, &TBase::SetB);
  }

 private:
  int FA = 0, FB = 0;
};

/// Declares no hook of its own: must not be taken for one that publishes TBase's again.
class TMiddle : public TBase {
  VCL_CLASS(TMiddle, TBase)
};

/// Hook declared private (VCL_CLASS leaves the class body private); redeclares A with a default.
class TLeaf : public TMiddle {
  VCL_CLASS(TLeaf, TMiddle)

  int C() const { return 0; }
  // Does nothing: C is there only to be listed, and no test stores a value through it.
  void SetC(int) {}
  static void PublishProperties(TPropList& AList) {
    AList.Int("C", &TLeaf::C, &TLeaf::SetC);
    // Uses TBase's accessors again; only the default of 5 is new. It comes after C here, yet A
    // must keep its first place in the list.
    AList.Int("A", &TBase::A, &TBase::SetA, 5);
  }
};

// A component without a hook, so its list consists of what TComponent publishes. It also serves as
// the class that the registry test registers and removes.
class TOtherLeaf : public TComponent {
  VCL_CLASS(TOtherLeaf, TComponent)

 public:
  using TComponent::TComponent;
};

}  // namespace

VCL_DEFINE_CLASS(TBase)
VCL_DEFINE_CLASS(TMiddle)
VCL_DEFINE_CLASS(TLeaf)
VCL_DEFINE_COMPONENT(TOtherLeaf)

namespace {
/// A second class that calls itself TOtherLeaf, for the registry's name clash.
struct TImpostor : public TComponent {
  VCL_CLASS(TImpostor, TComponent)
};
}  // namespace
::vcl::TClass TImpostor::StaticClass() {
  // Written by hand because the record has to carry another class's name. It is static, so every
  // call returns the same address; the registry test needs this record to be distinct from that of
  // the real TOtherLeaf.
  static const TClassRecord record{"TOtherLeaf", TComponent::StaticClass(), nullptr, nullptr};
  return &record;
}

TEST(TypInfo, PublishHooksAreFoundOnlyWhereDeclared) {
  EXPECT_NE(TBase::StaticClass()->FPublish, nullptr);
  // TMiddle::PublishProperties does compile, as it names the inherited function, so testing only
  // whether the name exists would run TBase's hook twice. The record must hold null instead.
  EXPECT_EQ(TMiddle::StaticClass()->FPublish, nullptr);
  EXPECT_NE(TLeaf::StaticClass()->FPublish, nullptr);
  EXPECT_NE(TLeaf::StaticClass()->FPublish, TBase::StaticClass()->FPublish);
  EXPECT_EQ(TOtherLeaf::StaticClass()->FPublish, nullptr);
}

TEST(TypInfo, ListsHoldAncestorsFirstInDeclaredOrder) {
  // Reduces a class's property list to its names in list order, so a whole list can be compared at
  // once.
  auto names = [](TClass AClass) {
    std::vector<std::string> out;
    for (const TPropInfo* p : GetPropList(AClass)) out.push_back(p->FName);
    return out;
  };
  EXPECT_EQ(names(TMiddle::StaticClass()), (std::vector<std::string>{"A", "B"}));
  // A redeclared property keeps its place and takes the new description.
  EXPECT_EQ(names(TLeaf::StaticClass()), (std::vector<std::string>{"A", "B", "C"}));
  // Looked up in lower case although it was published as "A": property names ignore case.
  const TPropInfo* a = GetPropInfo(TLeaf::StaticClass(), "a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->FHasDefault);
  EXPECT_EQ(a->FDefault, 5);
  // The addresses are compared, not the contents: the second call has to return the very same
  // list.
  EXPECT_EQ(&GetPropList(TLeaf::StaticClass()), &GetPropList(TLeaf::StaticClass()));  // cached
  EXPECT_EQ(GetPropInfo(TLeaf::StaticClass(), "D"), nullptr);
  EXPECT_EQ(names(TOtherLeaf::StaticClass()), (std::vector<std::string>{"Name", "Tag"}));
}

TEST(ClassRegistry, FindsRegisteredClassesAndTheirAncestorsByName) {
  // Must run before the registration below. The registry outlives a single test, which is why the
  // class is unregistered again at the end.
  EXPECT_EQ(GetClass("TOtherLeaf"), nullptr);
  EXPECT_THROW(FindClass("TOtherLeaf"), EClassNotFound);
  RegisterClass(TOtherLeaf::StaticClass());
  RegisterClass(TOtherLeaf::StaticClass());  // again: no effect
  // Class names ignore case as well.
  EXPECT_EQ(FindClass("totherleaf"), TOtherLeaf::StaticClass());
  // TComponent was not registered by this test; registering a descendant makes its ancestors
  // available by name.
  EXPECT_EQ(GetClass("TComponent"), TComponent::StaticClass());
  try {
    // Same name but a different class record, which is an error, whereas the repeated registration
    // of the same record above is not.
    RegisterClass(TImpostor::StaticClass());
    ADD_FAILURE();
  } catch (const EFilerError& e) {
    EXPECT_EQ(e.Message(), "A class named TOtherLeaf already exists");
  }
  UnRegisterClass(TOtherLeaf::StaticClass());
  try {
    FindClass("TOtherLeaf");
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TOtherLeaf not found");
  }
}

TEST(ClassRegistry, GlobalComponentsAreFoundThroughInstalledFinders) {
  // Static so that the finder can reach it without a capture; a lambda with captures would not
  // convert to a plain function pointer.
  static TComponent* global = nullptr;
  TComponent form(nullptr);
  form.SetName("Form7");
  global = &form;
  TFindGlobalComponent finder = [](const String& AName) {
    return SameText(AName, "Form7") ? global : nullptr;
  };
  // Before the finder is installed the name is unknown: giving a component a name does not make it
  // global.
  EXPECT_EQ(FindGlobalComponent("Form7"), nullptr);
  RegisterFindGlobalComponentProc(finder);
  EXPECT_EQ(FindGlobalComponent("form7"), &form);
  EXPECT_EQ(FindGlobalComponent("Form8"), nullptr);
  // Has to happen before form goes out of scope, since global keeps pointing at it and an
  // installed finder would hand out a dangling pointer.
  UnregisterFindGlobalComponentProc(finder);
  EXPECT_EQ(FindGlobalComponent("Form7"), nullptr);
}
