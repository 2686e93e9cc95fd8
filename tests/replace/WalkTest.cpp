// The replacement walk: order of self, owned and child walks, exclusions, the done list, hints,
// fonts, the parentless-control rule, failures, and the registry's entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "WalkKit.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "replace/ControlAccess.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/WalkInternals.h"

using namespace lumo;
using lumo::test::Make;
using lumo::test::TTraceDD;
using vcl::String;

namespace {

/// Excludes one component; its reference counting is inert like the replacer's.
class TExclude : public IMultiReplaceQuery {
 public:
  explicit TExclude(vcl::TComponent* AExcluded) : FExcluded(AExcluded) {}
  bool AllowReplaceCom(vcl::TComponent* AComponent) override {
    FAsked.push_back(AComponent);
    return AComponent != FExcluded;
  }
  vcl::HRESULT QueryInterface(const vcl::TGUID&, void** AObj) override {
    *AObj = nullptr;
    return vcl::E_NOINTERFACE;
  }
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }
  vcl::TComponent* FExcluded;
  std::vector<vcl::TComponent*> FAsked;
};

/// A form with controls owned and parented in the ways the walk distinguishes:
///   Form
///     Panel1 (owner Form)    -> Button1 (owner Form), Stray1 (no owner)
///     Panel2 (owner Form)    -> Label1 (owner Panel2)
///     Stray2 (no owner)
///   Orphan: a button owned by the form without a parent; Comp: a plain component.
/// Every control's hint is "h:" and its name, so that the hint lookups show the visit order.
struct TWalkForm {
  TWalkForm() {
    Form = std::make_unique<vcl::TForm>(nullptr);
    Form->SetName("Form");
    Form->SetHint("h:Form");
    Panel1 = Make<vcl::TPanel>(Form.get(), Form.get(), "Panel1", "h:Panel1");
    Button1 = Make<vcl::TButton>(Form.get(), Panel1, "Button1", "h:Button1");
    Panel2 = Make<vcl::TPanel>(Form.get(), Form.get(), "Panel2", "h:Panel2");
    Label1 = Make<vcl::TLabel>(Panel2, Panel2, "Label1", "h:Label1");
    Orphan = Make<vcl::TButton>(Form.get(), nullptr, "Orphan", "h:Orphan");
    Comp = new vcl::TComponent(Form.get());
    Stray1.reset(Make<vcl::TButton>(nullptr, Panel1, "Stray1", "h:Stray1"));
    Stray2.reset(Make<vcl::TButton>(nullptr, Form.get(), "Stray2", "h:Stray2"));
  }
  ~TWalkForm() {
    Stray1.reset();
    Stray2.reset();
  }

  std::unique_ptr<vcl::TForm> Form;
  vcl::TPanel *Panel1, *Panel2;
  vcl::TButton *Button1, *Orphan;
  vcl::TLabel* Label1;
  vcl::TComponent* Comp;
  std::unique_ptr<vcl::TButton> Stray1, Stray2;
};

std::vector<String> Hints(std::initializer_list<const char*> ANames) {
  std::vector<String> out;
  for (const char* n : ANames) out.push_back(String("h:") + n);
  return out;
}

/// Handler of TProbe: remembers the font it was given.
vcl::TFont* GProbeFont = nullptr;
int GProbeCalls = 0;
class TProbe : public vcl::TComponent {
  VCL_CLASS(TProbe, vcl::TComponent)
 public:
  using vcl::TComponent::TComponent;
};
VCL_DEFINE_COMPONENT(TProbe)
void Proc_TProbe(IDataLocate*, vcl::TObject*, const String&, const String&, vcl::TFont* AFont) {
  GProbeFont = AFont;
  ++GProbeCalls;
}

/// Handler of TFaulty: raises.
class TFaulty : public vcl::TComponent {
  VCL_CLASS(TFaulty, vcl::TComponent)
 public:
  using vcl::TComponent::TComponent;
};
VCL_DEFINE_COMPONENT(TFaulty)
void Proc_TFaulty(IDataLocate*, vcl::TObject*, const String&, const String&, vcl::TFont*) {
  throw vcl::Exception("handler failed");
}

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LumoClassMethodStorage->RegisterClassMethod(TProbe::StaticClass(), &Proc_TProbe);
    LumoClassMethodStorage->RegisterClassMethod(TFaulty::StaticClass(), &Proc_TFaulty);
    GProbeFont = nullptr;
    GProbeCalls = 0;
  }
  void TearDown() override {
    LumoClassMethodStorage->UnRegisterClassMethod(TProbe::StaticClass());
    LumoClassMethodStorage->UnRegisterClassMethod(TFaulty::StaticClass());
  }
};

}  // namespace

TEST_F(WalkTest, FlagsDecideWhatTheWalkReachesAndInWhichOrder) {
  struct Case {
    bool FSelf, FOwned, FSon;
    std::vector<String> FHints;
  };
  const std::vector<Case> cases{
      // The owned walk reaches everything the form owns, at any depth of ownership; the child
      // walk then stops at Panel1 (already done), so Stray1 is missed, while Stray2 is reached.
      {true, true, true, Hints({"Form", "Panel1", "Button1", "Panel2", "Label1", "Stray2"})},
      {false, true, false, Hints({"Panel1", "Button1", "Panel2", "Label1"})},
      // Alone, the child walk reaches every control nested in the form through its parents.
      {false, false, true, Hints({"Panel1", "Button1", "Stray1", "Panel2", "Label1", "Stray2"})},
      {true, false, true,
       Hints({"Form", "Panel1", "Button1", "Stray1", "Panel2", "Label1", "Stray2"})},
      {true, false, false, Hints({"Form"})},
      {false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.FSelf << c.FOwned << c.FSon);
    TWalkForm f;
    TTraceDD dd;
    dd.ReplaceComLanguage(f.Form.get(), "1031", "", nullptr, c.FSelf, c.FOwned, c.FSon, false);
    EXPECT_EQ(dd.AskedWith("h:"), c.FHints);
    // Empty texts are never looked up.
    EXPECT_EQ(std::count(dd.FAsked.begin(), dd.FAsked.end(), String()), 0);
  }
}

TEST_F(WalkTest, HintsAreLookedUpWholeAndWrittenBack) {
  TWalkForm f;
  f.Panel1->SetHint("Save|Saves the file");
  f.Panel2->SetHint("");
  TTraceDD dd(nullptr, test::Entries("1031", {{"Save|Saves the file", "Speichern|Speichert"},
                                              {"h:Button1", "H:Button1"}}));
  dd.ReplaceComLanguage(f.Form.get(), "1031", "", nullptr, true, true, true, false);
  EXPECT_EQ(f.Panel1->Hint(), "Speichern|Speichert");
  EXPECT_EQ(f.Button1->Hint(), "H:Button1");
  EXPECT_EQ(f.Panel2->Hint(), "");
  // Untranslated: no entry, a parentless control, a control reached by no walk.
  EXPECT_EQ(f.Label1->Hint(), "h:Label1");
  EXPECT_EQ(f.Orphan->Hint(), "h:Orphan");
  EXPECT_EQ(f.Stray1->Hint(), "h:Stray1");
}

TEST_F(WalkTest, ReplaceComRecordsEachObjectOnceUnderItsFullAddress) {
  TWalkForm f;
  TTraceDD dd;
  vcl::TStringList done;
  EXPECT_FALSE(dd.ReplaceCom(nullptr, "1031", "", nullptr, false, &done));
  // A form needs no parent; a control that is not a form does, or it is left alone.
  EXPECT_TRUE(dd.ReplaceCom(f.Form.get(), "1031", "", nullptr, false, &done));
  EXPECT_FALSE(dd.ReplaceCom(f.Orphan, "1031", "", nullptr, false, &done));
  EXPECT_EQ(done.Count(), 1);
  EXPECT_EQ(done.Get(0), std::to_string(reinterpret_cast<std::uintptr_t>(f.Form.get())));
  // A second time within one done list: nothing is looked up again.
  const size_t asked = dd.FAsked.size();
  EXPECT_FALSE(dd.ReplaceCom(f.Form.get(), "1031", "", nullptr, false, &done));
  EXPECT_EQ(dd.FAsked.size(), asked);
  // An object without a handler is recorded and counts as translated.
  EXPECT_TRUE(dd.ReplaceCom(f.Comp, "1031", "", nullptr, false, &done));

  dd.ReplaceComOwned(f.Form.get(), "1031", "", nullptr, false, nullptr, &done);
  dd.ReplaceComSon(f.Form.get(), "1031", "", nullptr, false, nullptr, &done);
  // Form, Comp, Panel1, Button1, Panel2, Label1, Stray2; kept in the list's own order without
  // its sorting mode.
  EXPECT_EQ(done.Count(), 7);
  EXPECT_FALSE(done.Sorted());
  vcl::TStringList sorted;
  sorted.Assign(&done);
  sorted.Sort();
  for (int i = 0; i < done.Count(); ++i) EXPECT_EQ(done.Get(i), sorted.Get(i));
  // Nil roots are ignored.
  dd.ReplaceComOwned(nullptr, "1031", "", nullptr, false, nullptr, &done);
  dd.ReplaceComSon(nullptr, "1031", "", nullptr, false, nullptr, &done);
  EXPECT_EQ(done.Count(), 7);
}

TEST_F(WalkTest, ExcludedComponentsAreSkippedWithWhatIsReachedOnlyThroughThem) {
  struct Case {
    const char* FExcluded;
    std::vector<String> FHints;
  };
  const std::vector<Case> cases{
      // Button1 is owned by the form, so the owned walk still reaches it; Stray1 is reached
      // only through Panel1.
      {"Panel1", Hints({"Form", "Button1", "Panel2", "Label1", "Stray2"})},
      // Label1 is owned by Panel2 and placed on it: reached only through Panel2.
      {"Panel2", Hints({"Form", "Panel1", "Button1", "Stray2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FExcluded);
    TWalkForm f;
    TTraceDD dd;
    TExclude query(f.Form->FindComponent(c.FExcluded));
    vcl::TStringList done;
    dd.ReplaceCom(f.Form.get(), "1031", "", nullptr, false, &done);
    dd.ReplaceComOwned(f.Form.get(), "1031", "", nullptr, false, &query, &done);
    dd.ReplaceComSon(f.Form.get(), "1031", "", nullptr, false, &query, &done);
    EXPECT_EQ(dd.AskedWith("h:"), c.FHints);
    // The query is asked before the done list: also for children already translated.
    EXPECT_GE(std::count(query.FAsked.begin(), query.FAsked.end(), f.Panel1), 2);
  }
}

TEST_F(WalkTest, FontsGoToEveryTranslatedControlOnlyWhenAsked) {
  vcl::TFont font;
  font.SetName("Courier New");
  font.SetSize(12);
  for (bool replaceFont : {true, false}) {
    SCOPED_TRACE(replaceFont);
    TWalkForm f;
    auto* probe = new TProbe(f.Form.get());
    (void)probe;
    TTraceDD dd;
    dd.ReplaceComLanguage(f.Form.get(), "1031", "", &font, true, true, true, replaceFont);
    for (vcl::TControl* c : std::vector<vcl::TControl*>{f.Form.get(), f.Panel1, f.Button1, f.Panel2,
                                                        f.Label1, f.Stray2.get()})
      EXPECT_EQ(TControl_Temp::FontOf(c)->SameAs(font), replaceFont) << c->Name();
    // (Stray1 is not translated, but follows its parent's font as ParentFont says.)
    EXPECT_FALSE(TControl_Temp::FontOf(f.Orphan)->SameAs(font));
    // Handlers get the walk's font either way.
    EXPECT_EQ(GProbeFont, &font);
  }
  // Asked to assign a font that is not there, the walk leaves fonts alone.
  TWalkForm f;
  TTraceDD dd;
  dd.ReplaceComLanguage(f.Form.get(), "1031", "", nullptr, true, true, true, true);
  EXPECT_EQ(TControl_Temp::FontOf(f.Panel1)->Name(), vcl::TFont().Name());
}

TEST_F(WalkTest, AFailingHandlerStopsTheWalkAndItsObjectIsNotRecorded) {
  TWalkForm f;
  auto* faulty = new TFaulty(f.Form.get());
  auto* after = Make<vcl::TPanel>(f.Form.get(), f.Form.get(), "After", "h:After");
  TTraceDD dd(nullptr, test::Entries("1031", {{"h:Panel1", "H:Panel1"}, {"h:After", "H:After"}}));
  EXPECT_THROW(dd.ReplaceComLanguage(f.Form.get(), "1031", "", nullptr, true, true, true, false),
               vcl::Exception);
  EXPECT_EQ(f.Panel1->Hint(), "H:Panel1");
  EXPECT_EQ(after->Hint(), "h:After");

  vcl::TStringList done;
  EXPECT_THROW(dd.ReplaceCom(faulty, "1031", "", nullptr, false, &done), vcl::Exception);
  EXPECT_EQ(done.Count(), 0);

  // Through a caller's done list: an entry it held already is skipped with what is reached
  // only through it, and what was translated before the failure stays recorded, in order.
  f.Panel1->SetHint("h:Panel1");
  done.Add(detail::DoneKey(f.Panel2));
  EXPECT_THROW(dd.ReplaceComOwned(f.Form.get(), "1031", "", nullptr, false, nullptr, &done),
               vcl::Exception);
  EXPECT_EQ(f.Panel1->Hint(), "H:Panel1");
  const vcl::TObject* recorded[] = {f.Panel1, f.Button1, f.Panel2, f.Comp};
  std::vector<String> expected;
  for (const vcl::TObject* o : recorded) expected.push_back(detail::DoneKey(o));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(done.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < done.Count(); ++i) EXPECT_EQ(done.Get(i), expected[static_cast<size_t>(i)]);
}

TEST_F(WalkTest, TheRegistryWalksByDictionaryNameAndIgnoresUnknownNames) {
  TTraceDD dd(nullptr, test::Entries("1031", {{"Open", "Öffnen"}}));
  dd.SetDDName("Main");
  vcl::TForm form(nullptr);
  form.SetCaption("Open");
  for (const char* name : {"", "Other"}) {
    EXPECT_NO_THROW(LumoDDStorage->ReplaceComLanguage(name, &form, "1031", "", nullptr, true, true,
                                                      true, false));
  }
  EXPECT_EQ(form.Caption(), "Open");
  LumoDDStorage->ReplaceComLanguage("MAIN", &form, "1031", "", nullptr, true, true, true, false);
  EXPECT_EQ(form.Caption(), "Öffnen");
  // A second walk looks up the text as it now reads, which has no entry.
  dd.FAsked.clear();
  LumoDDStorage->ReplaceComLanguage("Main", &form, "1031", "", nullptr, true, true, true, false);
  EXPECT_EQ(dd.FAsked, std::vector<String>{"Öffnen"});
  EXPECT_EQ(form.Caption(), "Öffnen");
}
