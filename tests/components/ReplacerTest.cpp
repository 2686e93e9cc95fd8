// TLumoMultiReplacer: the three passes and their settings, exclusions, the list checks and free
// notifications, copying, its form-file form, and a form translating itself when loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/LumoMultiReplacer.h"
#include "dictionary/LumoMultiFileDD.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "replace/ControlAccess.h"
#include "replace/WalkKit.h"
#include "support/TestSupport.h"

using namespace lumo;
using lumo::test::Make;
using lumo::test::TTraceDD;
using vcl::String;

namespace {

using lumo::test::MessageOf;

/// A form whose texts are all "Open", with one dictionary "Main" that knows the word in German
/// (1031) and French (1036):
///   Form
///     Panel1 (owner Form)  -> Button1 (owner Panel2!), Label1 (owner Form)
///     Panel2 (owner Form)
///     Label2 (owner Form)
struct TReplaceForm {
  // Builds the tree with every text set to "Open" and a replacer that translates to German by
  // default, so a test adds only what differs. Entries() fills one code page; the French row is
  // appended by hand.
  TReplaceForm()
      : DD(nullptr, test::Entries("1031", {{"Open", "Öffnen"}})),
        Form(std::make_unique<vcl::TForm>(nullptr)) {
    DD.FTable.FRows.push_back({"Open", "1036", "", "Ouvrir"});
    DD.SetDDName("Main");
    Form->SetName("Form");
    Form->SetCaption("Open");
    Panel1 = Make<vcl::TPanel>(Form.get(), Form.get(), "Panel1");
    Panel2 = Make<vcl::TPanel>(Form.get(), Form.get(), "Panel2");
    // Make takes the owner first and the parent second. Button1 is the one control where the two
    // are different panels, which lets the cases tell ownership from containment.
    Button1 = Make<vcl::TButton>(Panel2, Panel1, "Button1");
    Label1 = Make<vcl::TLabel>(Form.get(), Panel1, "Label1");
    Label2 = Make<vcl::TLabel>(Form.get(), Form.get(), "Label2");
    for (vcl::TControl* c : Controls()) TControl_Temp::SetTextOf(c, "Open");
    // Owned by the form, so the form frees it and the raw pointer is valid only while Form lives.
    Replacer = new TLumoMultiReplacer(Form.get());
    Replacer->OwnerOption()->SetDDName("Main");
    Replacer->OwnerOption()->SetCodePage("1031");
  }
  // The order here is the order of the expected vectors in the test cases; moving an element
  // changes the meaning of each of them.
  std::vector<vcl::TControl*> Controls() const {
    return {Form.get(), Panel1, Panel2, Button1, Label1, Label2};
  }
  /// The texts of Form, Panel1, Panel2, Button1, Label1, Label2.
  std::vector<String> Texts() const {
    std::vector<String> out;
    for (vcl::TControl* c : Controls()) out.push_back(TControl_Temp::TextOf(c));
    return out;
  }
  // The item is in the list before its component is set, so SetComponent runs the list checks and
  // may throw, leaving an item without options behind.
  TReplaceCom* AddItem(vcl::TComponent* AComponent, const String& ACodePage,
                       const String& ADDName = "Main") {
    TReplaceCom* item = Replacer->ReplaceComs()->Add();
    item->SetComponent(AComponent);
    item->ReplaceOption()->SetDDName(ADDName);
    item->ReplaceOption()->SetCodePage(ACodePage);
    return item;
  }

  // Declared before Form and therefore destroyed after it, so the dictionary is still there while
  // the form and its replacer go.
  TTraceDD DD;
  std::unique_ptr<vcl::TForm> Form;
  // Borrowed pointers: the form frees these controls, Button1 by way of Panel2. A test that
  // deletes one itself must not call Controls() or Texts() afterwards.
  vcl::TPanel *Panel1, *Panel2;
  vcl::TButton* Button1;
  vcl::TLabel *Label1, *Label2;
  TLumoMultiReplacer* Replacer;
};

// An En in a result means that no pass translated the control, since both dictionary entries
// differ from the source text.
const String De = "Öffnen", Fr = "Ouvrir", En = "Open";

}  // namespace

TEST(Replacer, ThePassesDecideWhoseSettingsEachComponentGets) {
  struct Case {
    const char* FName;
    std::function<void(TReplaceForm&)> FSetUp;
    std::vector<String> FTexts;  // Form, Panel1, Panel2, Button1, Label1, Label2
  };
  // The items run in list order, then the owner's option fills in what is left. With a French item
  // on Panel1, that panel, Button1 and Label1 become "Ouvrir", and the owner pass gives the form,
  // Panel2 and Label2 "Öffnen". A component already translated is not translated again by a later
  // pass.
  const std::vector<Case> cases{
      {"the owner's option alone", [](TReplaceForm&) {}, {De, De, De, De, De, De}},
      {"an item wins for its component and what it contains",
       [](TReplaceForm& f) { f.AddItem(f.Panel1, "1036"); },
       {De, Fr, De, Fr, Fr, De}},
      {"an item without ReplaceSelf leaves its component to the owner",
       [](TReplaceForm& f) { f.AddItem(f.Panel1, "1036")->ReplaceOption()->SetReplaceSelf(false); },
       {De, De, De, Fr, Fr, De}},
      {"the earlier item wins for what several reach (Panel1 contains, Panel2 owns Button1)",
       [](TReplaceForm& f) {
         // Both items reach Button1, one because Panel1 contains it and the other because Panel2
         // owns it. The French item stands first, so Button1 is French.
         f.AddItem(f.Panel1, "1036");
         f.AddItem(f.Panel2, "1031");
       },
       {De, Fr, De, Fr, Fr, De}},
      {"the same two items the other way round",
       [](TReplaceForm& f) {
         // Now the German item reaches Button1 first through Panel2. Panel1 and Label1 are reached
         // by the French item alone and do not change compared with the case above.
         f.AddItem(f.Panel2, "1031");
         f.AddItem(f.Panel1, "1036");
       },
       {De, Fr, De, De, Fr, De}},
      {"an item without component, or naming no dictionary, does nothing",
       [](TReplaceForm& f) {
         // Neither item claims anything: the first has no component and the second finds no
         // dictionary. Panel1 therefore stays open to the owner pass and ends up German instead of
         // untranslated.
         f.AddItem(nullptr, "1036");
         f.AddItem(f.Panel1, "1036", "Nowhere");
       },
       {De, De, De, De, De, De}},
      {"an excluded component, and what is reached only through it, stay",
       [](TReplaceForm& f) { f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1); },
       // Label1 is owned by the form: the owned walk still reaches it.
       {De, En, De, De, De, De}},
      // Button1 is owned by Panel2 and placed on Panel1, which the child walk does not enter
      // again once the owned walk has translated it.
      {"excluding Panel2 also loses Button1",
       [](TReplaceForm& f) { f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel2); },
       {De, De, En, En, De, De}},
      {"the owner itself is never tested against the exclusions",
       [](TReplaceForm& f) { f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Form.get()); },
       {De, De, De, De, De, De}},
      {"an owner option naming no dictionary translates nothing",
       [](TReplaceForm& f) { f.Replacer->OwnerOption()->SetDDName(""); },
       {En, En, En, En, En, En}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    // A new form for each case, because a translated text is no longer "Open" and could not be
    // looked up again.
    TReplaceForm f;
    c.FSetUp(f);
    f.Replacer->Replace();
    EXPECT_EQ(f.Texts(), c.FTexts);
  }
}

TEST(Replacer, EventsFrameEachCompletedTranslation) {
  TReplaceForm f;
  // Without a dictionary name nothing gets translated, yet both events still have to run: they
  // frame the run, not its result.
  f.Replacer->OwnerOption()->SetDDName("");
  std::vector<String> events;
  f.Replacer->OnBeforeReplace = [&](vcl::TObject* s) {
    EXPECT_EQ(s, f.Replacer);
    events.push_back("before");
  };
  f.Replacer->OnAfterReplaced = [&](vcl::TObject* s) {
    EXPECT_EQ(s, f.Replacer);
    events.push_back("after");
  };
  f.Replacer->Replace();
  EXPECT_EQ(events, (std::vector<String>{"before", "after"}));

  // A failing build propagates from the walk: no "after", and the done list is released.
  events.clear();
  f.Replacer->OwnerOption()->SetDDName("Main");
  // The build is triggered by the first lookup inside Replace(), after OnBeforeReplace has run.
  // That is why "before" is logged and "after" is not.
  f.DD.FBeforeBuild = [] { throw vcl::Exception("no dictionary"); };
  EXPECT_EQ(MessageOf([&] { f.Replacer->Replace(); }), "no dictionary");
  EXPECT_EQ(events, std::vector<String>{"before"});

  // A failing OnBeforeReplace stops everything before the first lookup.
  events.clear();
  // The build hook is removed first, so the only exception left to see is the one from the event.
  f.DD.FBeforeBuild = nullptr;
  // This handler logs nothing, so an entry in events could come only from OnAfterReplaced, which
  // must not run after a veto by exception.
  f.Replacer->OnBeforeReplace = [](vcl::TObject*) { throw vcl::Exception("vetoed"); };
  EXPECT_EQ(MessageOf([&] { f.Replacer->Replace(); }), "vetoed");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(f.Texts()[0], En);
}

TEST(Replacer, AComponentIsInAtMostOneListAndOnceInEach) {
  struct Case {
    const char* FName;
    std::function<void(TReplaceForm&)> FAction;
    const char* FMessage;
  };
  // The checks run on both ways in: when a listed item is given a component, and when an item that
  // already has one enters a list. The message tells whether the other list or the same list holds
  // the component.
  const std::vector<Case> cases{
      {"replace list, then unreplace list",
       [](TReplaceForm& f) {
         f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
         f.Replacer->ReplaceComs()->Add()->SetComponent(f.Panel1);
       },
       "component: \"Panel1\" already added in unreplace list."},
      {"unreplace list, then replace list",
       [](TReplaceForm& f) {
         f.Replacer->ReplaceComs()->Add()->SetComponent(f.Panel1);
         f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
       },
       "component: \"Panel1\" already added in replace list."},
      {"twice in the replace list",
       [](TReplaceForm& f) {
         f.Replacer->ReplaceComs()->Add()->SetComponent(f.Panel1);
         f.Replacer->ReplaceComs()->Add()->SetComponent(f.Panel1);
       },
       "component: \"Panel1\" already added."},
      {"twice in the unreplace list",
       [](TReplaceForm& f) {
         f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
         f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
       },
       "component: \"Panel1\" already added."},
      {"an item entering the replace list with a component of the unreplace list",
       [](TReplaceForm& f) {
         f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
         // An item without a collection has nothing to be checked against, so it takes Panel1
         // freely and the check waits for SetCollection. The list owns the item even when it
         // refuses the component, hence the plain new.
         auto* item = new TReplaceCom(nullptr);
         item->SetComponent(f.Panel1);
         item->SetCollection(f.Replacer->ReplaceComs());
       },
       "component: \"Panel1\" already added in unreplace list."},
      {"an item entering the unreplace list with a component of the replace list",
       [](TReplaceForm& f) {
         f.Replacer->ReplaceComs()->Add()->SetComponent(f.Panel1);
         // The item is valid in the other replacer, whose replace list is empty, and meets the
         // conflict only when it moves into this one.
         TLumoMultiReplacer other(nullptr);
         TUnReplaceCom* item = other.UnReplaceComs()->Add();
         item->SetComponent(f.Panel1);
         item->SetCollection(f.Replacer->UnReplaceComs());
       },
       "component: \"Panel1\" already added in replace list."},
      {"an item entering a list that has its component",
       [](TReplaceForm& f) {
         f.Replacer->ReplaceComs()->Add()->SetComponent(f.Panel1);
         auto* item = new TReplaceCom(nullptr);
         item->SetComponent(f.Panel1);
         item->SetCollection(f.Replacer->ReplaceComs());
       },
       "component: \"Panel1\" already added."},
      {"an item of the other list's class",
       [](TReplaceForm& f) {
         // Held by a unique_ptr because a list refuses an item of the wrong class outright and
         // does not take it over, unlike an item whose component is refused.
         auto item = std::make_unique<TUnReplaceCom>(nullptr);
         item->SetCollection(f.Replacer->ReplaceComs());
       },
       "TReplaceComs cannot hold a TUnReplaceCom"},
      {"again on the same item, and nil on many items, are accepted",
       [](TReplaceForm& f) {
         // The duplicate check leaves out the item that is being set, so the same component may be
         // assigned to it twice. Null takes no part in the checks at all.
         TReplaceCom* item = f.Replacer->ReplaceComs()->Add();
         item->SetComponent(f.Panel1);
         item->SetComponent(f.Panel1);
         f.Replacer->ReplaceComs()->Add()->SetComponent(nullptr);
         f.Replacer->ReplaceComs()->Add()->SetComponent(nullptr);
         f.Replacer->UnReplaceComs()->Add()->SetComponent(nullptr);
       },
       "(no exception)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    // A form for each case, since the actions leave their items in the lists.
    TReplaceForm f;
    EXPECT_EQ(MessageOf([&] { c.FAction(f); }), c.FMessage);
  }
  {
    // A refused entering item stays in the list without its component.
    TReplaceForm f;
    f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
    auto* item = new TReplaceCom(nullptr);
    item->SetComponent(f.Panel1);
    // The exception comes after the item has joined the list: Count() is 1 and the list will free
    // the item, but its component has been cleared so that the conflict does not persist.
    EXPECT_THROW(item->SetCollection(f.Replacer->ReplaceComs()), vcl::Exception);
    EXPECT_EQ(item->Collection(), f.Replacer->ReplaceComs());
    EXPECT_EQ(item->Component(), nullptr);
    EXPECT_EQ(f.Replacer->ReplaceComs()->FindCom(f.Panel1), nullptr);
    EXPECT_EQ(f.Replacer->ReplaceComs()->Count(), 1);
  }
  // A refused component leaves the item as it was.
  TReplaceForm f;
  f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Panel1);
  TReplaceCom* item = f.AddItem(f.Panel2, "1036");
  // Here the check comes before the change, so Panel2 stays in place. This differs from an
  // entering item, which loses its component.
  EXPECT_THROW(item->SetComponent(f.Panel1), vcl::Exception);
  EXPECT_EQ(item->Component(), f.Panel2);
  EXPECT_EQ(f.Replacer->ReplaceComs()->FindCom(f.Panel2), item);
  EXPECT_EQ(f.Replacer->ReplaceComs()->FindCom(f.Panel1), nullptr);
  // Only the unreplace list and null give a refusal. Panel2 is in the replace list and is still
  // allowed.
  EXPECT_FALSE(f.Replacer->AllowReplaceCom(f.Panel1));
  EXPECT_FALSE(f.Replacer->AllowReplaceCom(nullptr));
  // The replace list is not consulted by the query.
  EXPECT_TRUE(f.Replacer->AllowReplaceCom(f.Panel2));
}

TEST(Replacer, ItemsForgetComponentsThatAreFreed) {
  TReplaceForm f;
  // Stray is owned by nobody: only its free notification tells the replacer.
  auto* stray = new vcl::TButton(nullptr);
  stray->SetName("Stray");
  // The component need not belong to the form of the replacer; Stray has neither an owner nor a
  // parent.
  TReplaceCom* a = f.AddItem(stray, "1036");
  TUnReplaceCom* b = f.Replacer->UnReplaceComs()->Add();
  b->SetComponent(f.Label2);
  EXPECT_EQ(a->DisplayName(), "Stray");
  EXPECT_EQ(b->DisplayName(), "Label2");
  delete stray;
  // Label2 is owned by the form, so this deletion also takes it out of the form's own list and the
  // form does not free it twice.
  delete f.Label2;
  EXPECT_EQ(a->Component(), nullptr);
  EXPECT_EQ(b->Component(), nullptr);
  EXPECT_EQ(a->DisplayName(), "");
  // Only the reference is cleared. The items stay in their lists with their options and an empty
  // display name.
  EXPECT_EQ(f.Replacer->ReplaceComs()->Count(), 1);
  EXPECT_EQ(f.Replacer->UnReplaceComs()->Count(), 1);
  // From here on Controls() would hand out a null pointer, so the rest of this test does not read
  // the texts.
  f.Label2 = nullptr;
  // Items that enter the lists later, on their own or from another replacer, are watched too.
  auto* late = new vcl::TButton(nullptr);
  auto* lone = new TReplaceCom(nullptr);
  // The component is set before the item knows a replacer, so the watching has to start when the
  // item enters the list.
  lone->SetComponent(late);
  lone->SetCollection(f.Replacer->ReplaceComs());
  auto* moved = new vcl::TButton(nullptr);
  TUnReplaceCom* movedItem;
  {
    // The other replacer is destroyed at the end of this block, after the item has left it. From
    // then on only the replacer that received the item can clear it when the component is freed.
    TLumoMultiReplacer other(nullptr);
    movedItem = other.UnReplaceComs()->Add();
    movedItem->SetComponent(moved);
    movedItem->SetCollection(f.Replacer->UnReplaceComs());
  }
  delete late;
  delete moved;
  EXPECT_EQ(lone->Component(), nullptr);
  EXPECT_EQ(movedItem->Component(), nullptr);
  // The lists now hold several items without a component, and the passes must get through them
  // without touching the freed controls.
  f.Replacer->Replace();
  // The form goes first here: the replacer's references must not be used while it goes.
  auto* stray2 = new vcl::TButton(nullptr);
  f.AddItem(stray2, "1031");
  // The form destroys the replacer while stray2 is still alive. The later deletion of stray2 must
  // not notify the replacer, which no longer exists.
  f.Form.reset();
  delete stray2;
}

TEST(Replacer, SettingsAreCopiedNotTaken) {
  TReplaceForm f;
  // SeqNo is set to a value used nowhere else, so the copy can show that the whole option came
  // along and not just the dictionary and code page.
  f.AddItem(f.Panel1, "1036")->ReplaceOption()->SetSeqNo("menu");
  f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Label1);

  // A second replacer on the same form takes copies of both lists and of the option.
  auto* copy = new TLumoMultiReplacer(f.Form.get());
  // Copies new items into the second replacer. The two lists name different components, Panel1 and
  // Label1, so the cross-check between them passes.
  copy->SetReplaceComs(f.Replacer->ReplaceComs());
  copy->SetUnReplaceComs(f.Replacer->UnReplaceComs());
  copy->SetOwnerOption(f.Replacer->OwnerOption());
  // Assigning null is ignored and does not reset the option: the checks below still find "Main"
  // and "1031".
  copy->SetOwnerOption(nullptr);
  ASSERT_EQ(copy->ReplaceComs()->Count(), 1);
  // Different item objects, so a later change to one replacer's list does not reach the other.
  EXPECT_NE(copy->ReplaceComs()->Items(0), f.Replacer->ReplaceComs()->Items(0));
  EXPECT_EQ(copy->ReplaceComs()->Items(0)->Component(), f.Panel1);
  EXPECT_EQ(copy->ReplaceComs()->Items(0)->ReplaceOption()->SeqNo(), "menu");
  EXPECT_EQ(copy->ReplaceComs()->Items(0)->ReplaceOption()->CodePage(), "1036");
  EXPECT_EQ(copy->UnReplaceComs()->Items(0)->Component(), f.Label1);
  EXPECT_EQ(copy->OwnerOption()->DDName(), "Main");
  EXPECT_EQ(copy->OwnerOption()->CodePage(), "1031");

  // Copying goes through the checks: Label1 is excluded in the copy, so it cannot be listed.
  TReplaceCom* other = copy->ReplaceComs()->Add();
  // A free-standing item can hold Label1 although the copy excludes it. The conflict shows only
  // when the item is copied over index 1, which is the item just added.
  TReplaceCom source(nullptr);
  source.SetComponent(f.Label1);
  EXPECT_EQ(MessageOf([&] { copy->ReplaceComs()->SetItems(1, &source); }),
            "component: \"Label1\" already added in unreplace list.");
  // The refused copy leaves the target as it was, without a component.
  EXPECT_EQ(other->Component(), nullptr);
  // An item accepts only another item as its source; an option raises, although an item contains
  // one.
  EXPECT_THROW(other->Assign(copy->OwnerOption()), vcl::EConvertError);
}

TEST(Replacer, AnswersTheQueryInterfaceWithoutCounting) {
  TReplaceForm f;
  // The pointer is declared after the form and is therefore released first. That release must not
  // free the replacer, because the form still owns it and destroys it afterwards.
  vcl::IntfPtr<IMultiReplaceQuery> query = vcl::Supports<IMultiReplaceQuery>(f.Replacer);
  ASSERT_TRUE(query);
  // The interface is part of the replacer itself and not of a helper object, so the query stays
  // valid as long as the replacer does.
  EXPECT_EQ(query.Get(), static_cast<IMultiReplaceQuery*>(f.Replacer));
  EXPECT_FALSE(vcl::Supports<IDataLocate>(f.Replacer));
}

// ---- Form files ----

namespace {

/// A temp folder with the dictionary file of the form tests.
struct TFormFiles {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a test reads it. Binary mode keeps the written line ends as they are on each platform.
  // The empty third field is the qualifier.
  TFormFiles() : Dir(FTemp.Path()) {
    std::ofstream(Dir / "main.ltc", std::ios::binary)
        << "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
        << "\"File\",\"1031\",,\"Datei\",\r\n"
        << "\"Open\",\"1031\",,\"Öffnen\",\r\n"
        << "\"Opens a file\",\"1031\",,\"Öffnet eine Datei\",\r\n";
  }

  /// A form file with a file dictionary and a replacer, its AutoReplace as given.
  String Write(bool AAutoReplace) const {
    // Each call overwrites the same file, so a test can use only the form it wrote last.
    // AutoReplace appears only when it is False, which leaves the other variant to the default.
    const auto path = Dir / "form.dfm";
    std::ofstream(path, std::ios::binary) << "object MainForm: TForm\n"
                                             "  Caption = 'File'\n"
                                             "  object Button1: TButton\n"
                                             "    Caption = 'Open'\n"
                                             "    Hint = 'Opens a file'\n"
                                             "  end\n"
                                             "  object Dictionary: TLumoMultiFileDD\n"
                                             "    DDName = 'FormDD'\n"
                                             "    FileName = '"
                                          << (Dir / "main.ltc").string()
                                          << "'\n"
                                             "  end\n"
                                             "  object Replacer: TLumoMultiReplacer\n"
                                          << (AAutoReplace ? "" : "    AutoReplace = False\n")
                                          << "    OwnerOption.DDName = 'FormDD'\n"
                                             "    OwnerOption.CodePage = '1031'\n"
                                             "    OwnerOption.ReplaceFont = False\n"
                                             "  end\n"
                                             "end\n";
    return path.string();
  }

  // Must stay above Dir: members are initialised in the order of their declaration, and Dir takes
  // its value from FTemp.Path().
  lumo::test::TTempDir FTemp;
  std::filesystem::path Dir;
};

// The cast is unchecked, so the form must have been read from a file that declares Button1 as a
// TButton.
vcl::TButton* Button(vcl::TForm& AForm) {
  return static_cast<vcl::TButton*>(AForm.FindComponent("Button1"));
}

}  // namespace

TEST(ReplacerFormFile, AFormTranslatesItselfWhenLoaded) {
  TFormFiles files;
  vcl::TForm form(nullptr);
  // Nothing here calls Replace(); loading alone has to open the dictionary and run the replacer.
  // "File" becomes "Datei", and both the caption and the hint of the button are translated.
  vcl::ReadComponentResFile(files.Write(true), &form);
  EXPECT_EQ(form.Caption(), "Datei");
  EXPECT_EQ(Button(form)->Caption(), "Öffnen");
  EXPECT_EQ(Button(form)->Hint(), "Öffnet eine Datei");
}

TEST(ReplacerFormFile, WithoutAutoReplaceOnlyAnExplicitReplaceTranslates) {
  TFormFiles files;
  vcl::TForm form(nullptr);
  vcl::ReadComponentResFile(files.Write(false), &form);
  EXPECT_EQ(form.Caption(), "File");
  // The dictionary was loaded along with the form, so the explicit call needs no further setup and
  // gives the same caption as automatic replacement.
  static_cast<TLumoMultiReplacer*>(form.FindComponent("Replacer"))->Replace();
  EXPECT_EQ(form.Caption(), "Datei");
}

TEST(ReplacerFormFile, TheDesignerNeverTranslates) {
  TFormFiles files;
  vcl::TForm form(nullptr);
  // Has to be set before reading, since the decision to translate is made as the form loads.
  // AutoReplace is on in this file, so only the design state holds it back; otherwise translated
  // texts could be saved as source texts.
  form.SetDesigning(true);
  vcl::ReadComponentResFile(files.Write(true), &form);
  EXPECT_EQ(form.Caption(), "File");
  EXPECT_EQ(Button(form)->Caption(), "Open");
}

TEST(ReplacerFormFile, SettingsAreWrittenInTheirOrderWithTheirDefaults) {
  TReplaceForm f;
  f.Replacer->SetName("Replacer1");
  // Differs from the default and is therefore written. ReplaceSelf is left alone and does not
  // appear in the expected text.
  f.AddItem(f.Panel1, "1036")->ReplaceOption()->SetReplaceSon(false);
  f.Replacer->UnReplaceComs()->Add()->SetComponent(f.Label2);
  f.Replacer->SetAutoReplace(false);
  vcl::TMemoryStream binary;
  // Only the replacer is written, not the form, so Panel1 and Label2 appear as bare names that a
  // reader has to resolve against components it finds elsewhere.
  vcl::WriteComponent(&binary, f.Replacer);
  binary.SetPosition(0);
  vcl::TMemoryStream text;
  vcl::ObjectBinaryToText(&binary, &text);
  const std::string out(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
  // The replace list comes first, then the unreplace list, AutoReplace and the owner's option. The
  // whole text is compared, so a property added to the class or moved within it has to be changed
  // here too.
  EXPECT_EQ(out,
            "object Replacer1: TLumoMultiReplacer\n"
            "  ReplaceComs = <\n"
            "    item\n"
            "      Component = Panel1\n"
            "      ReplaceOption.DDName = 'Main'\n"
            "      ReplaceOption.CodePage = '1036'\n"
            "      ReplaceOption.Font.Charset = DEFAULT_CHARSET\n"
            "      ReplaceOption.Font.Color = clWindowText\n"
            "      ReplaceOption.Font.Height = -11\n"
            "      ReplaceOption.Font.Name = 'Tahoma'\n"
            "      ReplaceOption.Font.Style = []\n"
            "      ReplaceOption.ReplaceSon = False\n"
            "      ReplaceOption.ReplaceFont = False\n"
            "    end>\n"
            "  UnReplaceComs = <\n"
            "    item\n"
            "      Component = Label2\n"
            "    end>\n"
            "  AutoReplace = False\n"
            "  OwnerOption.DDName = 'Main'\n"
            "  OwnerOption.CodePage = '1031'\n"
            "  OwnerOption.Font.Charset = DEFAULT_CHARSET\n"
            "  OwnerOption.Font.Color = clWindowText\n"
            "  OwnerOption.Font.Height = -11\n"
            "  OwnerOption.Font.Name = 'Tahoma'\n"
            "  OwnerOption.Font.Style = []\n"
            "  OwnerOption.ReplaceFont = False\n"
            "end\n");
}
