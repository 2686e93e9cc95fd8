// Switching languages from the original texts on a form read from its form file: round trips
// through every built-in handler, texts the application changed, items added and removed,
// components freed between switches, the memory kept, and the missing-translation reports.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiScreen.h"
#include "components/LumoMultiSwitch.h"
#include "dictionary/LumoMultiFileDD.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TabControls.h"
#include "platform/controls/TreeView.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiOriginals.h"
#include "support/TestSupport.h"

using namespace lumo;
using vcl::String;
using Texts = std::vector<String>;

namespace {

/// The form class of the fixture.
class TSwitchForm : public vcl::TForm {
  // The class name also matters as text: one driver below picks this form by the string
  // "TSwitchForm", so renaming the class means changing that string too.
  VCL_CLASS(TSwitchForm, vcl::TForm)

 public:
  using vcl::TForm::TForm;
};
VCL_DEFINE_COMPONENT(TSwitchForm)

String Fixture(const char* AName) { return String(LUMO_TEST_FIXTURES) + "/switch/" + AName; }

/// Reads Switching.dfm into a new form.
std::unique_ptr<TSwitchForm> LoadForm() {
  // The component reader takes the binary form format, so the text of the form file is converted
  // first. The stream is a local because it is needed only while ReadComponent runs.
  vcl::TStringStream binary(
      vcl::ObjectTextToBinary(lumo::test::FileBytes(Fixture("Switching.dfm"))));
  auto form = std::make_unique<TSwitchForm>(nullptr);
  vcl::ReadComponent(&binary, form.get());
  return form;
}

/// Answers every key with itself and records it: run through the handlers, it lists every
/// text they translate, in order.
class TRecorder : public IDataLocate {
 public:
  // Returning the key unchanged means a handler that writes the answer back leaves the component
  // as it was, so a form can be listed again and again. The code page and the qualifier play no
  // part.
  String GetDisplayValue(const String& ADDKey, const String&, const String&) override {
    FKeys.push_back(ADDKey);
    return ADDKey;
  }
  vcl::HRESULT QueryInterface(const vcl::TGUID&, void** AObj) override {
    *AObj = nullptr;
    return vcl::E_NOINTERFACE;
  }
  // Nothing is counted here: the recorder lives on the stack of TextsOf and ends with it, whatever
  // a handler does with its reference.
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }
  Texts FKeys;
};

// Goes depth first through owned components, not through visual parents, so menus and action lists
// are reached as well as controls. For each component the hint comes first, then the texts of its
// handler, then its children. Two lists are equal only when the same texts come in the same order.
void Collect(TRecorder& ARecorder, vcl::TComponent* AComponent) {
  if (auto* control = As<vcl::TControl>(AComponent); control && !control->Hint().empty())
    ARecorder.FKeys.push_back("hint:" + control->Hint());
  // A component may have no entry, or an entry without a method. It then adds only its hint, and
  // the walk still goes on into what it owns.
  if (const TClassMethod* entry =
          LumoClassMethodStorage->GetNearstClassMethod(AComponent->ClassType());
      entry && entry->Method())
    entry->Method()(&ARecorder, AComponent, {}, {}, nullptr);
  for (int i = 0; i < AComponent->ComponentCount(); ++i)
    Collect(ARecorder, AComponent->Components(i));
}

/// Every text the walk and the built-in handlers translate on AForm (outside any walk, so the
/// store is not touched).
Texts TextsOf(vcl::TComponent* AForm) {
  TRecorder recorder;
  Collect(recorder, AForm);
  return recorder.FKeys;
}

/// The dictionary of the fixture, the action-list handler registered, for one test.
class SwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dictionary is found by its name: the tests pass "Switch" to LumoDDStorage or set it on
    // an option, so FDD must exist under that name before a form is translated.
    FDD = std::make_unique<TLumoMultiFileDD>(nullptr);
    FDD->SetDDName("Switch");
    FDD->SetDDReaderID("LumoTextCSV");
    FDD->SetFileName(Fixture("Switching.ltc"));
    LumoClassMethodStorage->RegisterClassMethod(vcl::TCustomActionList::StaticClass(),
                                                Proc_TCustomActionList);
  }
  void TearDown() override {
    // The handler table is shared by the whole program, so the registration made in SetUp is taken
    // back here. Otherwise later tests would run with an action-list handler they did not ask for.
    LumoClassMethodStorage->UnRegisterClassMethod(vcl::TCustomActionList::StaticClass());
    FDD.reset();
  }

  /// The texts of a fresh form translated once into ACodePage.
  Texts Fresh(const String& ACodePage) {
    // A new form is read for every call, so the result depends only on the form file and the
    // dictionary. That makes it the yardstick for a form that has been through several languages.
    std::unique_ptr<TSwitchForm> fresh = LoadForm();
    LumoDDStorage->ReplaceComLanguage("Switch", fresh.get(), ACodePage, "", nullptr, true, true,
                                      true, false);
    return TextsOf(fresh.get());
  }

  std::unique_ptr<TLumoMultiFileDD> FDD;
};

// An unknown name, or a component of another class, fails the test with the name in the message
// and returns null. The failure does not stop the test, so callers must ask for components that
// the form file really holds.
template <class T>
T* Find(vcl::TComponent* AForm, const char* AName) {
  auto* c = vcl::As<T>(AForm->FindComponent(AName));
  EXPECT_NE(c, nullptr) << AName;
  return c;
}

/// How a test drives the form: the first translation and every switch.
struct Driver {
  const char* FName;
  // Called once, before the first switch. Whatever it creates belongs to AHost, so it lives until
  // the host is destroyed.
  std::function<void(TSwitchForm*, vcl::TComponent* AHost)> FStart;
  // Called for each code page in turn; the empty code page asks for the original language.
  std::function<void(TSwitchForm*, const String& ACodePage)> FSwitch;
};

std::vector<Driver> Drivers() {
  // The form is ignored on purpose: LumoSwitchLanguage takes only a code page and has to find the
  // form through the replacer or watcher that FStart set up.
  auto switchAll = [](TSwitchForm*, const String& cp) { LumoSwitchLanguage(cp); };
  return {
      {"the form's replacer and LumoSwitchLanguage",
       [](TSwitchForm* f, vcl::TComponent*) { Find<TLumoMultiReplacer>(f, "Replacer")->Replace(); },
       switchAll},
      {"a screen watcher and LumoSwitchLanguage",
       [](TSwitchForm* f, vcl::TComponent* host) {
         auto* eye = new TLumoMultiScreenEye(host);
         eye->SetKeepOriginals(true);
         eye->DefaultReplaceOption()->SetDDName("Switch");
         eye->Replace(f);
       },
       switchAll},
      {"a screen watcher's form entry and LumoSwitchLanguage",
       [](TSwitchForm* f, vcl::TComponent* host) {
         auto* eye = new TLumoMultiScreenEye(host);
         eye->SetKeepOriginals(true);
         // Here the dictionary is named only on the option of the form entry and not on the
         // watcher's default option, so the translation has to go through the entry matched by
         // class name.
         TMultiReplaceDatum* datum = eye->ReplaceData()->Add();
         datum->SetFormClassName("TSwitchForm");
         TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
         entry->SetFormName("Self");
         entry->ReplaceOption()->SetDDName("Switch");
         eye->Replace(f);
       },
       switchAll},
      {"the registry's walk with KeepOriginals", [](TSwitchForm*, vcl::TComponent*) {},
       [](TSwitchForm* f, const String& cp) {
         // No component remembers the form in this case, so each switch passes it explicitly. The
         // last argument turns on the keeping of originals; without it, a second language would
         // have to start from the texts of the first.
         LumoDDStorage->ReplaceComLanguage("Switch", f, cp, "", nullptr, true, true, true, false,
                                           true);
       }},
  };
}

}  // namespace

// The code pages cover the step from one language to another, back to the original, and out again.
// After "1031" the form shows German, so "1036" can match a fresh French form only if the lookup
// uses the remembered original texts as keys and not the German ones.
TEST_F(SwitchTest, EverySwitchShowsWhatAFreshFormTranslatedOnceShows) {
  for (const Driver& driver : Drivers()) {
    SCOPED_TRACE(driver.FName);
    // Declared before the form and so destroyed after it: a watcher owned by the host outlives the
    // form it translated, and is gone before the next driver starts.
    vcl::TForm host(nullptr);
    std::unique_ptr<TSwitchForm> form = LoadForm();
    const Texts original = TextsOf(form.get());
    // Guards the comparisons below, which would also hold between two empty or nearly empty lists.
    ASSERT_GT(original.size(), 40u);
    driver.FStart(form.get(), &host);
    for (const char* cp : {"1031", "1036", "1031", "", "1036", "1031", ""}) {
      SCOPED_TRACE(cp);
      driver.FSwitch(form.get(), cp);
      EXPECT_EQ(TextsOf(form.get()), Fresh(cp));
    }
    EXPECT_EQ(TextsOf(form.get()), original);
    // Back in the original language, nothing is left to remember.
    EXPECT_EQ(LumoOriginals->ComponentCount(), 0u);
  }
}

TEST_F(SwitchTest, RestoreOriginalsPutsEveryTextBackAndForgetsIt) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  const Texts original = TextsOf(form.get());
  auto* replacer = Find<TLumoMultiReplacer>(form.get(), "Replacer");
  replacer->OwnerOption()->SetCodePage("1036");
  replacer->Replace();
  // Without this check, a Replace that changed nothing would let the restore below pass without
  // having done anything.
  ASSERT_NE(TextsOf(form.get()), original);
  replacer->RestoreOriginals();
  EXPECT_EQ(TextsOf(form.get()), original);
  EXPECT_EQ(LumoOriginals->ComponentCount(), 0u);
}

// Three kinds of change are tried after a translation into German: a text without an entry, a list
// item with an entry, and a hint. Each must count as the new original, while the untouched
// neighbours in the same list keep theirs.
TEST_F(SwitchTest, ATextTheApplicationChangedIsANewOriginal) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  auto* label = Find<vcl::TLabel>(form.get(), "Label1");
  auto* list = Find<vcl::TListBox>(form.get(), "ListBox1");
  auto* button = Find<vcl::TButton>(form.get(), "Button1");
  // The switch comes before the first Replace, and Replace names no language itself. The "zwei"
  // checked below shows that it took 1031 from here.
  LumoSwitchLanguage("1031");
  Find<TLumoMultiReplacer>(form.get(), "Replacer")->Replace();
  ASSERT_EQ(list->Items()->Get(1), "zwei");
  label->SetCaption("Custom");     // no entry
  list->Items()->Put(1, "Close");  // English, with an entry
  button->SetHint("Eins");         // reads as nothing the walk wrote
  LumoSwitchLanguage("1036");
  EXPECT_EQ(label->Caption(), "Custom");
  // The item was remembered as "two" and shown as "zwei". Now it reads "Close", which the walk did
  // not write, so "Close" is looked up and gives "Fermer"; an outdated memory would give "deux".
  EXPECT_EQ(list->Items()->Get(1), "Fermer");
  EXPECT_EQ((Texts{list->Items()->Get(0), list->Items()->Get(2)}), (Texts{"un", "trois"}));
  EXPECT_EQ(button->Hint(), "Eins");
  LumoSwitchLanguage("");
  EXPECT_EQ(label->Caption(), "Custom");
  // The way back leads to the application's own text, not to the "two" of the form file.
  EXPECT_EQ(list->Items()->Get(1), "Close");
  EXPECT_EQ(list->Items()->Get(0), "one");
}

TEST_F(SwitchTest, AddedItemsTranslateFromTheirOwnTextAndRemovedOnesAreForgotten) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  auto* list = Find<vcl::TListBox>(form.get(), "ListBox1");
  auto* tree = Find<vcl::TTreeView>(form.get(), "TreeView1");
  auto* view = Find<vcl::TListView>(form.get(), "ListView1");
  auto* recent = Find<vcl::TMenuItem>(form.get(), "Recent1");
  auto* replacer = Find<TLumoMultiReplacer>(form.get(), "Replacer");
  replacer->OwnerOption()->SetCodePage("1031");
  replacer->Replace();

  // The list goes from eins, zwei, drei to zwei, one, drei. The positions no longer match those of
  // the first walk, so the originals must follow the texts: index 0 has to become "deux", although
  // "one" stood there when the form was read.
  list->Items()->Delete(0);          // "eins"
  list->Items()->Insert(1, "one");   // added in English between "zwei" and "drei"
  tree->Items()->Item(3)->Delete();  // "Andere"
  // The new node comes after the two children of the root and so takes index 3, the place of the
  // deleted one. It must be translated from its own "Other".
  tree->Items()->AddChild(tree->Items()->Item(0), "Other");
  // The second row moves up to index 0, and its sub-item, shown in German by now, must still be
  // known as "2 KB".
  view->Items()->Delete(0);
  // The form owns the item, and the submenu only holds it. It is freed with the form.
  auto* item = new vcl::TMenuItem(form.get());
  item->SetCaption("Save");
  recent->Add(item);

  LumoSwitchLanguage("1036");
  EXPECT_EQ((Texts{list->Items()->Get(0), list->Items()->Get(1), list->Items()->Get(2)}),
            (Texts{"deux", "un", "trois"}));
  Texts nodes;
  for (int i = 0; i < tree->Items()->Count(); ++i) nodes.push_back(tree->Items()->Item(i)->Text());
  EXPECT_EQ(nodes, (Texts{"Racine", "Enfant1", "Enfant2", "Autre"}));
  EXPECT_EQ(view->Items()->Item(0)->Caption(), "b.txt");
  EXPECT_EQ(view->Items()->Item(0)->SubItems()->Get(0), "2 ko");
  EXPECT_EQ(item->Caption(), "Enregistrer");
  // No stale entries: one per translated text still shown.
  EXPECT_EQ(LumoOriginals->TextCount(list), 3u);
  EXPECT_EQ(LumoOriginals->TextCount(tree), 4u);

  LumoSwitchLanguage("");
  EXPECT_EQ(list->Items()->Get(0), "two");
  EXPECT_EQ(item->Caption(), "Save");
  EXPECT_EQ(view->Items()->Item(0)->SubItems()->Get(0), "2 KB");
}

TEST_F(SwitchTest, ComponentsFreedBetweenSwitchesAreForgotten) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  // Translates without a replacer or watcher, with the last argument set so that the originals are
  // kept.
  LumoDDStorage->ReplaceComLanguage("Switch", form.get(), "1031", "", nullptr, true, true, true,
                                    false, true);
  const std::size_t before = LumoOriginals->ComponentCount();
  ASSERT_GT(before, 10u);
  auto* list = Find<vcl::TListBox>(form.get(), "ListBox1");
  delete Find<vcl::TTabSheet>(form.get(), "TabSheet2");  // with the tree and the list view
  delete Find<vcl::TMenuItem>(form.get(), "Recent1");
  delete list;
  EXPECT_EQ(LumoOriginals->TextCount(list), 0u);
  // No walk has run since the deletions, so the count can only have dropped because freeing a
  // component removes its entries.
  EXPECT_LT(LumoOriginals->ComponentCount(), before);
  // These walks run over what is left of the form and must not come upon the freed components. The
  // last one ends in German, which the caption below confirms.
  for (const char* cp : {"1036", "", "1031"})
    LumoDDStorage->ReplaceComLanguage("Switch", form.get(), cp, "", nullptr, true, true, true,
                                      false, true);
  EXPECT_EQ(Find<vcl::TButton>(form.get(), "Button1")->Caption(), "&Schliessen");
  // The form is still translated at this point, so there are entries left, and its destruction has
  // to clear them all.
  form.reset();
  EXPECT_EQ(LumoOriginals->ComponentCount(), 0u);
}

TEST_F(SwitchTest, MemoryIsTheOriginalsBytesPlusAConstantAndNothingWhenOff) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  const Texts original = TextsOf(form.get());
  // The last argument is false: the form is translated, but nothing may be stored for it.
  LumoDDStorage->ReplaceComLanguage("Switch", form.get(), "1031", "", nullptr, true, true, true,
                                    false, false);
  EXPECT_EQ(LumoOriginals->ComponentCount(), 0u);

  std::unique_ptr<TSwitchForm> kept = LoadForm();
  LumoDDStorage->ReplaceComLanguage("Switch", kept.get(), "1031", "", nullptr, true, true, true,
                                    false, true);
  std::size_t bytes = 0;
  for (const String& t : original) bytes += t.size();
  const std::size_t texts = LumoOriginals->TextCount();
  EXPECT_GT(texts, 40u);
  // The bound allows each text its own length plus 48 bytes. With 50 texts of 400 bytes in all,
  // that is 400 + 48 * 50 = 2800. The first form keeps nothing, so the whole store belongs to the
  // second one.
  EXPECT_LE(LumoOriginals->Bytes(), bytes + 48 * texts);
  // Translated again with the setting off, the form keeps nothing.
  LumoDDStorage->ReplaceComLanguage("Switch", kept.get(), "1036", "", nullptr, true, true, true,
                                    false, false);
  EXPECT_EQ(LumoOriginals->ComponentCount(), 0u);
}

TEST_F(SwitchTest, MissingTranslationsAreReportedOncePerWalkWithWhereTheyAre) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  // The form owns the label, so the walk reaches it. Its caption repeats that of Button1, which
  // sets the number of reports apart from the number of lookups.
  auto* extra = new vcl::TLabel(form.get());
  extra->SetName("Extra");
  extra->SetParent(Find<vcl::TPanel>(form.get(), "Panel1"));
  extra->SetCaption("&Close");  // again: reported once
  auto* number = new vcl::TLabel(form.get());
  number->SetParent(form.get());
  number->SetCaption("42");                                   // no letters: not reported
  using Report = std::tuple<String, String, String, String>;  // key, code page, where, property
  std::vector<Report> reports;
  FDD->OnMissingTranslation = [&](vcl::TObject* Sender, const String& AKey, const String& ACodePage,
                                  const String& ASeqNo, vcl::TComponent* AComponent,
                                  const String& AProp) {
    EXPECT_EQ(Sender, FDD.get());
    EXPECT_EQ(ASeqNo, "Q");
    reports.emplace_back(AKey, ACodePage, AComponent ? AComponent->Name() : "?", AProp);
  };
  // Two walks, because a text is reported once per walk and not once for the life of the
  // dictionary: the second must report everything again.
  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk);
    reports.clear();
    // Nothing has the qualifier Q: every text is missing.
    FDD->ReplaceComLanguage(form.get(), "1036", "Q", nullptr, true, true, true, false);
    std::set<Report> seen(reports.begin(), reports.end());
    // A set drops duplicates, so equal sizes mean that no report came twice.
    EXPECT_EQ(seen.size(), reports.size());
    // The last column gives the path to the text inside the component, with indexes from zero:
    // "Items[1].SubItems[0]" is the first sub-item of the second row.
    for (const Report& r :
         std::vector<Report>{{"&Close", "1036", "Button1", "Caption"},
                             {"Close the form", "1036", "Button1", "Hint"},
                             {"two", "1036", "ListBox1", "Items[1]"},
                             {"2 KB", "1036", "ListView1", "Items[1].SubItems[0]"},
                             {"Size", "1036", "ListView1", "Columns[1].Caption"},
                             {"Child1", "1036", "TreeView1", "Items[1].Text"},
                             {"Line 1", "1036", "StatusBar1", "Panels[1].Text"},
                             {"&Recent", "1036", "Recent1", "Caption"},
                             {"&File", "1036", "File1", "Caption"},
                             {"General", "1036", "TabSheet1", "Caption"}}) {
      SCOPED_TRACE(std::get<0>(r));
      EXPECT_TRUE(seen.count(r));
    }
    // Each text with letters once; a lookup of each counts as missing.
    std::set<String> distinct;
    // Counts every occurrence, while the set holds each text once. "&Close" stands on Button1 and
    // on the extra label, so it adds two here and one to the set.
    int withLetters = 0;
    for (String t : TextsOf(form.get())) {
      // Collect marks hints with a prefix of five characters. It is cut off because the dictionary
      // is asked for the bare text, and a hint equal to a caption is the same key.
      if (t.starts_with("hint:")) t = t.substr(5);
      if (t == "42" || t == "-") continue;
      distinct.insert(t);
      ++withLetters;
    }
    EXPECT_EQ(reports.size(), distinct.size());
    const TLumoCoverage& c = FDD->LastCoverage();
    EXPECT_EQ(c.Found, 0);
    // Counted per lookup and not per report, so a repeated text counts each time.
    EXPECT_EQ(c.Missing, withLetters);
    EXPECT_EQ(c.LookedUp, withLetters + 2);  // "42" and the separator
  }
  reports.clear();
  FDD->ReplaceComLanguage(form.get(), "", "Q", nullptr, true, true, true, false);
  EXPECT_TRUE(reports.empty());  // the original language is not missing anything
}

TEST_F(SwitchTest, CoverageCountsFoundAndMissingTexts) {
  std::unique_ptr<TSwitchForm> form = LoadForm();
  auto* replacer = Find<TLumoMultiReplacer>(form.get(), "Replacer");
  replacer->OwnerOption()->SetCodePage("1031");
  replacer->Replace();
  const TLumoCoverage c = replacer->LastCoverage();
  // Every text that the handlers pass on is one lookup, so the total must match the list from an
  // untranslated form. The temporary form lives until the end of the statement.
  EXPECT_EQ(c.LookedUp, static_cast<int>(TextsOf(LoadForm().get()).size()));
  // Only "first.txt" has no German entry; the separator has no letters.
  EXPECT_EQ(c.Missing, 1);
  // Two lookups are not found: the missing "first.txt" and the separator, which counts as neither
  // found nor missing. Of 50 lookups, 48 would be found and 1 missing.
  EXPECT_EQ(c.Found, c.LookedUp - 2);
  EXPECT_EQ(FDD->LastCoverage().LookedUp, c.LookedUp);
  const TLumoCoverage all = LumoSwitchLanguage("1036");
  // Only one form takes part, so the sum over the whole switch equals the figure of the single
  // replacer.
  EXPECT_EQ(all.LookedUp, c.LookedUp);
}

TEST_F(SwitchTest, OneCallSwitchesEveryOptionThatFollowsItsOwner) {
  vcl::TForm form(nullptr);
  auto* label = new vcl::TLabel(&form);
  label->SetParent(&form);
  auto* replacer = new TLumoMultiReplacer(&form);
  replacer->OwnerOption()->SetDDName("Switch");
  replacer->OwnerOption()->SetCodePage("1031");
  auto* eye = new TLumoMultiScreenEye(&form);
  eye->DefaultReplaceOption()->SetCodePage("1031");
  TMultiReplaceForm* entry = eye->ReplaceData()->Add()->ReplaceForms()->Add();
  entry->ReplaceOption()->SetDDName("Other");
  entry->ReplaceOption()->SetCodePage("1031");
  struct Case {
    const char* FName;
    // A pointer and not a copy of the code page: the cases are set up before the switch and read
    // after it.
    TMultiReplaceOption* FOption;
    const char* FExpected;
  };
  auto option = [](TMultiReplaceOption* AOption, const char* ADDName, const char* ACodePage) {
    AOption->SetDDName(ADDName);
    AOption->SetCodePage(ACodePage);
    return AOption;
  };
  auto item = [&](const char* ADDName, const char* ACodePage) {
    return option(replacer->ReplaceComs()->Add()->ReplaceOption(), ADDName, ACodePage);
  };
  auto com = [&](const char* ADDName, const char* ACodePage) {
    return option(entry->ReplaceComs()->Add()->ReplaceOption(), ADDName, ACodePage);
  };
  // An item follows its owner when both its dictionary and its language match the owner's before
  // the switch; "switch" and "Switch" count as the same name. An item at 1033, or one with the
  // dictionary "Names", stays as it is. The component entries are measured in the same way against
  // their form entry, whose dictionary is "Other".
  const Case cases[] = {
      {"the replacer's own option", replacer->OwnerOption(), "1036"},
      {"an item with the owner's dictionary and language", item("switch", "1031"), "1036"},
      {"an item with a language of its own", item("Switch", "1033"), "1033"},
      {"an item with a dictionary of its own", item("Names", "1031"), "1031"},
      {"the watcher's default option", eye->DefaultReplaceOption(), "1036"},
      {"a form entry, whatever its dictionary", entry->ReplaceOption(), "1036"},
      {"a component entry following its form entry", com("Other", "1031"), "1036"},
      {"a component entry with a language of its own", com("Other", "1033"), "1033"},
  };
  replacer->Replace();
  LumoSwitchLanguage("1036");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(c.FOption->CodePage(), c.FExpected);
  }
}
