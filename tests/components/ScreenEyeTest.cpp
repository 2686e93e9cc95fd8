// TLumoMultiScreenEye: the chain of hooked watchers, translating each form once as it becomes
// active, settings by class, name and "Self", vetoes, events that free forms or rebuild the
// settings, the settings tree's checks and copies, and its form-file form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiScreen.h"
#include "dictionary/MemorySource.h"
#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "replace/WalkKit.h"
#include "support/TestSupport.h"

using namespace lumo;
using lumo::test::Make;
using vcl::String;

namespace {

// Exists for its class name: the settings are looked up by the name of the form's class, so the
// tests need classes other than TForm.
class TOrderForm : public vcl::TForm {
  VCL_CLASS(TOrderForm, vcl::TForm)

 public:
  using vcl::TForm::TForm;
};

// A second class, which lets a test give it settings without a "Self" entry.
class TOtherForm : public vcl::TForm {
  VCL_CLASS(TOtherForm, vcl::TForm)

 public:
  using vcl::TForm::TForm;
};

}  // namespace

// These definitions stand at global scope, which is why the anonymous namespace is closed above
// and opened again below.
VCL_DEFINE_COMPONENT(TOrderForm)
VCL_DEFINE_COMPONENT(TOtherForm)

namespace {

// All three translations differ from each other and from En, so a text alone shows which settings
// were applied, or that none were.
const String De = "Öffnen", Fr = "Ouvrir", It = "Apri", En = "Open";

using lumo::test::MessageOf;

/// A form whose caption and Button1 read "Open".
template <class T = vcl::TForm>
std::unique_ptr<T> MakeForm(const String& AName) {
  // The form has no owner, so the returned pointer decides when it is destroyed. An empty name
  // skips SetName and gives an unnamed form, which the lookup by name needs as a case.
  auto form = std::make_unique<T>(nullptr);
  if (!AName.empty()) form->SetName(AName);
  form->SetCaption("Open");
  Make<vcl::TButton>(form.get(), form.get(), "Button1")->SetCaption("Open");
  return form;
}

vcl::TButton* Button1(vcl::TCustomForm* AForm) {
  return static_cast<vcl::TButton*>(AForm->FindComponent("Button1"));
}

/// The caption of a form and of its Button1, which are always translated alike here.
String TextOf(vcl::TCustomForm* AForm) {
  // If only one of the two texts was translated, the result is "Öffnen / Open". That equals none
  // of the expected words, so a half-translated form fails and the failure shows both parts.
  const String caption = static_cast<vcl::TForm*>(AForm)->Caption();
  return caption == Button1(AForm)->Caption() ? caption
                                              : caption + " / " + Button1(AForm)->Caption();
}

/// A dictionary "Main" that knows "Open" in German, French and Italian, and a watcher whose
/// default option is German. The screen's handler is cleared after each test.
class ScreenEye : public ::testing::Test {
 protected:
  // Prepares a German default option and events that count by form. The watcher is not hooked
  // here; a test that wants translation on activation calls HookScreenEvent() itself.
  ScreenEye() : DD(nullptr, {test::DefaultFields(), {}}) {
    DD.FTable.FRows = {
        {"Open", "1031", "", De}, {"Open", "1036", "", Fr}, {"Open", "1040", "", It}};
    DD.SetDDName("Main");
    Eye = std::make_unique<TLumoMultiScreenEye>(nullptr);
    Eye->DefaultReplaceOption()->SetDDName("Main");
    Eye->DefaultReplaceOption()->SetCodePage("1031");
    // Counts before it vetoes, so a refused form still shows up in Before.
    Eye->OnBeforeReplace = [this](vcl::TObject*, vcl::TCustomForm* AForm, bool& AReplace) {
      ++Before[AForm];
      if (Veto) AReplace = false;
    };
    Eye->OnAfterReplace = [this](vcl::TObject*, vcl::TCustomForm* AForm) { ++After[AForm]; };
  }
  // The watcher goes first and explicitly: its events use Before, After and Veto, which are
  // declared below Eye and would otherwise be destroyed ahead of it. The screen is global and
  // outlives the test, so its handler is cleared too.
  ~ScreenEye() override {
    Eye.reset();
    vcl::Screen->OnActiveFormChange = nullptr;
  }

  // Several entries for one class must share one datum, because a second datum with the same class
  // name is refused. The existing one is therefore looked up first. The entry is returned so that
  // a test can refine it.
  TMultiReplaceForm* AddEntry(const String& AClass, const String& AFormName,
                              const String& ACodePage) {
    TMultiReplaceDatum* datum = Eye->ReplaceData()->FindFormClass(AClass);
    if (!datum) {
      datum = Eye->ReplaceData()->Add();
      datum->SetFormClassName(AClass);
    }
    TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
    entry->SetFormName(AFormName);
    entry->ReplaceOption()->SetDDName("Main");
    entry->ReplaceOption()->SetCodePage(ACodePage);
    return entry;
  }

  test::TMemoryDD DD;
  std::unique_ptr<TLumoMultiScreenEye> Eye;
  // Keyed by address. A new form may get the address of a destroyed one, so tests that destroy
  // forms clear the maps before they count again.
  std::map<vcl::TCustomForm*, int> Before, After;
  // While this is set, OnBeforeReplace refuses each form, and a refused form is asked again at its
  // next activation.
  bool Veto = false;
};

}  // namespace

// ---- Hooking ----

TEST_F(ScreenEye, HookedWatchersChainWhateverOrderTheyLeaveIn) {
  // A script over watchers A, B and C: "+X" hooks X, "-X" unhooks it, "xX" destroys it,
  // "X>YZ" makes X's handler (X's event, or "app", the screen's first handler) destroy Y and Z
  // the next time it runs, and "?" makes another form active and expects the handlers that ran,
  // in order.
  struct Case {
    const char* FName;
    std::vector<std::pair<String, String>> FSteps;
  };
  // Hooking puts a watcher behind whatever handler was there, and that handler runs first: "+A",
  // "+B" gives "app A B". If the older A leaves, B must chain on to "app" and not to the watcher
  // that is gone. With "A>B", A destroys B before B has its turn, so the log stops at "app A".
  const std::vector<Case> cases{
      {"each calls what it displaced first", {{"+A", ""}, {"+B", ""}, {"?", "app A B"}}},
      {"unhooking in reverse order",
       {{"+A", ""}, {"+B", ""}, {"-B", ""}, {"?", "app A"}, {"-A", ""}, {"?", "app"}}},
      {"the older leaves and is freed first",
       {{"+A", ""}, {"+B", ""}, {"-A", ""}, {"xA", ""}, {"?", "app B"}, {"-B", ""}, {"?", "app"}}},
      {"a hooked watcher is unhooked by its destructor",
       {{"+A", ""},
        {"+B", ""},
        {"+C", ""},
        {"xB", ""},
        {"?", "app A C"},
        {"xC", ""},
        {"?", "app A"},
        {"xA", ""},
        {"?", "app"}}},
      {"hooking twice hooks once",
       {{"+A", ""}, {"+A", ""}, {"?", "app A"}, {"-A", ""}, {"?", "app"}}},
      {"unhooking a watcher that never hooked, or twice, changes nothing",
       {{"-A", ""},
        {"?", "app"},
        {"+A", ""},
        {"+B", ""},
        {"-A", ""},
        {"-A", ""},
        {"?", "app B"},
        {"-B", ""},
        {"-B", ""},
        {"?", "app"}}},
      {"hooking again after unhooking goes to the end",
       {{"+A", ""},
        {"+B", ""},
        {"-A", ""},
        {"+A", ""},
        {"?", "app B A"},
        {"-B", ""},
        {"?", "app A"},
        {"-A", ""},
        {"?", "app"}}},
      {"the handler a watcher displaced frees that watcher",
       {{"+A", ""},
        {"+B", ""},
        {"A>B", ""},
        {"?", "app A"},
        {"?", "app A"},
        {"-A", ""},
        {"?", "app"}}},
      {"an older watcher frees one in the middle of the chain",
       {{"+A", ""},
        {"+B", ""},
        {"+C", ""},
        {"A>B", ""},
        {"?", "app A C"},
        {"-C", ""},
        {"?", "app A"},
        {"+C", ""},
        {"-A", ""},
        {"?", "app C"},
        {"-C", ""},
        {"?", "app"}}},
      {"the screen's first handler frees every watcher",
       {{"+A", ""}, {"+B", ""}, {"+C", ""}, {"app>ABC", ""}, {"?", "app"}, {"?", "app"}}},
      {"a watcher frees itself and the one it chains to",
       {{"+A", ""},
        {"+B", ""},
        {"+C", ""},
        {"B>AB", ""},
        {"?", "app A B C"},
        {"?", "app C"},
        {"-C", ""},
        {"?", "app"}}},
  };
  // Two forms are needed because only a change of the active form raises the event.
  auto form1 = MakeForm("Form1"), form2 = MakeForm("Form2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    String log;
    // Declared after log and before run; the script destroys a watcher by erasing its entry.
    std::map<String, std::unique_ptr<TLumoMultiScreenEye>> eyes;
    std::map<String, String> frees;  // handler -> the watchers it destroys when it next runs
    // The victims are copied and the order is removed before anything is destroyed, so it takes
    // effect once. A victim may be the watcher whose event is running, and for that reason log,
    // eyes and frees are kept outside the watchers.
    auto run = [&log, &eyes, &frees](const String& AName) {
      log += (log.empty() ? "" : " ") + AName;
      const String victims = frees[AName];
      frees.erase(AName);
      for (char victim : victims) eyes.erase(String(1, victim));
    };
    // Set before any watcher hooks, so this is the handler that the first one displaces and that
    // must remain when all have left.
    vcl::Screen->OnActiveFormChange = [&run](vcl::TObject*) { run("app"); };
    for (const char* name : {"A", "B", "C"}) {
      auto eye = std::make_unique<TLumoMultiScreenEye>(nullptr);
      eye->OnBeforeReplace = [&run, name](vcl::TObject*, vcl::TCustomForm*, bool& AReplace) {
        // Set before run(), which may destroy this watcher together with this very handler.
        AReplace = false;  // asked again at every activation
        run(name);
      };
      eyes[name] = std::move(eye);
    }
    for (const auto& [step, expected] : c.FSteps) {
      SCOPED_TRACE(step);
      // Such a step only arms the handler: "B>AB" stores "AB" under "B", and the destruction waits
      // until B next runs in a "?" step.
      if (const size_t arrow = step.find('>'); arrow != String::npos) {
        frees[step.substr(0, arrow)] = step.substr(arrow + 1);
        continue;
      }
      // The subscript yields a null pointer for a watcher already destroyed, so a script may hook
      // or unhook only those still alive. "?" names none.
      TLumoMultiScreenEye* eye = step.size() > 1 ? eyes[step.substr(1)].get() : nullptr;
      if (step[0] == '+') eye->HookScreenEvent();
      if (step[0] == '-') eye->UnHookScreenEvent();
      if (step[0] == 'x') eyes.erase(step.substr(1));
      if (step[0] == '?') {
        // The log is emptied right before the switch, so it holds only the handlers that this one
        // activation ran.
        log.clear();
        (vcl::Screen->ActiveCustomForm() == form1.get() ? form2 : form1)->SetFocus();
        EXPECT_EQ(log, expected);
      }
    }
    // The watchers go first, while the variables their handlers refer to still exist. With no
    // active form left, the next case starts from the same state and its first "?" activates
    // form1.
    eyes.clear();
    vcl::Screen->SetActiveCustomForm(nullptr);
  }
}

TEST_F(ScreenEye, NoActiveFormAndNullAreIgnored) {
  Eye->HookScreenEvent();
  EXPECT_TRUE(Eye->Hooked());
  // Called directly, as the screen would do, at a moment when there is no form to translate.
  // Neither this nor Replace(nullptr) may reach the event.
  Eye->ActiveFormChange(vcl::Screen);
  Eye->Replace(nullptr);
  EXPECT_TRUE(Before.empty());
  // The active form's destruction tells the screen, which finds no form to translate.
  auto form = MakeForm("Form1");
  Veto = true;
  form->SetFocus();
  // The destruction changes the active form to none and so calls the hooked watcher once more. The
  // count of one comes from the SetFocus above; the second call adds nothing.
  form.reset();
  EXPECT_EQ(Before.size(), 1u);
}

// ---- Once per form ----

TEST_F(ScreenEye, TranslatesEachFormOnceUntilItIsDestroyed) {
  Eye->HookScreenEvent();
  // Forms built in one place, so that a new form gets the address of a destroyed one.
  alignas(vcl::TForm) unsigned char place[sizeof(vcl::TForm)];
  // Placement new puts each form at the same address on purpose. Such a form has to be ended by
  // calling its destructor, never by delete, and before the buffer goes out of scope.
  auto build = [&] {
    auto* form = new (place) vcl::TForm(nullptr);
    form->SetName("Form1");
    form->SetCaption("Open");
    Make<vcl::TButton>(form, form, "Button1")->SetCaption("Open");
    return form;
  };
  // Takes the activation away from the form under test, so that focusing that form again is a
  // change the screen reports.
  auto other = MakeForm("Other");
  vcl::TForm* form = build();
  form->SetFocus();
  EXPECT_EQ(TextOf(form), De);
  // Changes the default to French after the form became German. Neither the second activation nor
  // the explicit Replace() may translate it again, so each event count stays at one.
  Eye->DefaultReplaceOption()->SetCodePage("1036");
  other->SetFocus();
  form->SetFocus();
  Eye->Replace(form);
  EXPECT_EQ(TextOf(form), De) << "settings changed after the translation do not count";
  EXPECT_EQ(Before[form], 1);
  EXPECT_EQ(After[form], 1);

  form->~TForm();
  // The next form has the same address and would otherwise add to the counts of the destroyed one.
  Before.clear();
  After.clear();
  vcl::TForm* again = build();
  // Without this the test would prove nothing: a form at another address is new to the watcher in
  // any case.
  ASSERT_EQ(static_cast<void*>(again), static_cast<void*>(place));
  again->SetFocus();
  // The new form is French because the default option was changed above. Had the old address
  // stayed on record, the text would still be "Open".
  EXPECT_EQ(TextOf(again), Fr) << "the destroyed form was forgotten";
  EXPECT_EQ(After[again], 1);
  again->~TForm();
}

TEST_F(ScreenEye, AVetoLeavesTheFormToBeAskedAgain) {
  Eye->HookScreenEvent();
  auto form = MakeForm("Form1"), other = MakeForm("Other");
  Veto = true;
  form->SetFocus();
  // Moves the activation away, since focusing the same form twice in a row would raise no second
  // event.
  other->SetFocus();
  form->SetFocus();
  // Two activations give two questions. The third, after the veto is lifted, brings Before to 3
  // and After to 1: a form is recorded once it is translated, not once it is asked about.
  EXPECT_EQ(Before[form.get()], 2);
  EXPECT_EQ(After[form.get()], 0);
  EXPECT_EQ(TextOf(form.get()), En);
  Veto = false;
  other->SetFocus();
  form->SetFocus();
  EXPECT_EQ(TextOf(form.get()), De);
  EXPECT_EQ(Before[form.get()], 3);
  EXPECT_EQ(After[form.get()], 1);
}

TEST_F(ScreenEye, AnExceptionFromAnEventLeavesTheFormUnrecorded) {
  auto form = MakeForm("Form1");
  // An exception here comes before the translation, so the form is neither changed nor recorded.
  Eye->OnBeforeReplace = [](vcl::TObject*, vcl::TCustomForm*, bool&) {
    throw vcl::EAbort("not now");
  };
  EXPECT_THROW(Eye->Replace(form.get()), vcl::EAbort);
  Eye->OnBeforeReplace = nullptr;
  // This one comes after the translation: the text is already German, but the form still does not
  // count as done.
  Eye->OnAfterReplace = [](vcl::TObject*, vcl::TCustomForm*) { throw vcl::EAbort("later"); };
  EXPECT_THROW(Eye->Replace(form.get()), vcl::EAbort);
  EXPECT_EQ(TextOf(form.get()), De);
  Eye->OnAfterReplace = [this](vcl::TObject*, vcl::TCustomForm* AForm) { ++After[AForm]; };
  // The third call goes through because neither exception left a record. After is 1 since only
  // this call used the counting handler.
  Eye->Replace(form.get());
  EXPECT_EQ(After[form.get()], 1) << "asked again after each exception";
}

TEST_F(ScreenEye, AFormIsRecordedEvenWhenItsDictionaryIsMissing) {
  // With an unknown dictionary the run completes without translating anything. It still counts as
  // done, so naming the right dictionary afterwards changes nothing for this form.
  Eye->DefaultReplaceOption()->SetDDName("Absent");
  auto form = MakeForm("Form1");
  Eye->Replace(form.get());
  Eye->DefaultReplaceOption()->SetDDName("Main");
  Eye->Replace(form.get());
  EXPECT_EQ(TextOf(form.get()), En);
  EXPECT_EQ(After[form.get()], 1);
}

// ---- Choosing the settings ----

TEST_F(ScreenEye, SettingsAreFoundByClassThenNameThenSelf) {
  // The class names are written in lower case to show that they are compared without case. All
  // three entries end up in one datum, as AddEntry finds the first again.
  AddEntry("torderform", "OrderForm1", "1036");
  // A trap for unnamed forms: no row has the code page 9999, so a form that matched this entry by
  // its empty name would keep "Open" instead of becoming "Apri" through "SELF".
  AddEntry("torderform", "", "1031")->ReplaceOption()->SetCodePage("9999");  // matches nothing
  AddEntry("torderform", "SELF", "1040");
  // This class gets a named entry but no "Self", so its other forms count as having no settings.
  AddEntry("TOtherForm", "Special", "1036");
  struct Case {
    const char* FName;
    std::function<std::unique_ptr<vcl::TForm>()> FMake;
    String FScreen;     // after activation, ReplaceNotRegister True
    String FNotScreen;  // after activation, ReplaceNotRegister False
  };
  // "OrderForm2" has no entry of its own and takes "SELF", Italian. "Other" finds its class but
  // neither its name nor "Self", so it depends on ReplaceNotRegister: German by the default option
  // when True, untouched when False.
  const std::vector<Case> cases{
      {"class and name", [] { return MakeForm<TOrderForm>("OrderForm1"); }, Fr, Fr},
      {"name in another case", [] { return MakeForm<TOrderForm>("orderform1"); }, Fr, Fr},
      {"another name: Self", [] { return MakeForm<TOrderForm>("OrderForm2"); }, It, It},
      {"no name: Self, never the unnamed entry", [] { return MakeForm<TOrderForm>(""); }, It, It},
      {"a class without Self is a form without settings",
       [] { return MakeForm<TOtherForm>("Other"); }, De, En},
      {"a class without a datum", [] { return MakeForm<vcl::TForm>("Plain"); }, De, En},
  };
  // Holds the activation between cases, so each new form becomes active by its own SetFocus and is
  // not the active one when destroyed.
  auto parking = MakeForm("Parking");
  for (bool notRegister : {true, false}) {
    Eye->SetReplaceNotRegister(notRegister);
    Eye->HookScreenEvent();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.FName + String(notRegister ? " / ReplaceNotRegister" : ""));
      auto form = c.FMake();
      // Forms of successive cases may share an address, so old counts must not carry over.
      Before.clear();
      form->SetFocus();
      EXPECT_EQ(TextOf(form.get()), notRegister ? c.FScreen : c.FNotScreen);
      // A form passed over for lack of settings is not even announced, whereas a vetoed one is.
      EXPECT_EQ(Before[form.get()], TextOf(form.get()) == En ? 0 : 1) << "no event when left alone";
      parking->SetFocus();
      // An explicit Replace translates a form without settings with the default option.
      Eye->Replace(form.get());
      EXPECT_EQ(TextOf(form.get()), c.FScreen);
    }
    Eye->UnHookScreenEvent();
  }
}

TEST_F(ScreenEye, AFormThatTranslatesItselfIsLeftToItsReplacer) {
  Eye->HookScreenEvent();
  auto parking = MakeForm("Parking");
  for (bool autoReplace : {true, false}) {
    SCOPED_TRACE(autoReplace);
    auto form = MakeForm("Form1");
    // The form is built in code and not loaded from a file, so its replacer does not run by
    // itself. The text therefore shows what the watcher decided: "Open" means that it stepped
    // back.
    auto* replacer = new TLumoMultiReplacer(form.get());
    // What counts is that the replacer translates on its own, not that one is present: with
    // AutoReplace off the watcher takes the form.
    replacer->SetAutoReplace(autoReplace);
    form->SetFocus();
    EXPECT_EQ(Before[form.get()], autoReplace ? 0 : 1);
    EXPECT_EQ(TextOf(form.get()), autoReplace ? En : De);
    parking->SetFocus();
    Before.clear();
  }
}

TEST_F(ScreenEye, ComponentSettingsTakePrecedenceAndExclusionsHold) {
  struct Case {
    const char* FName;
    std::function<void(TMultiReplaceForm*)> FSetUp;
    std::vector<String> FTexts;  // form, Panel1, Button2 (on Panel1), Label1, Label2
  };
  // The component entries are applied before the entry's own option, and the exclusions hold
  // against both. Components are named by text here, so names are compared without case, as
  // "panel1" and "LABEL1" show.
  const std::vector<Case> cases{
      {"the entry's option alone", [](TMultiReplaceForm*) {}, {De, De, De, De, De}},
      {"a component entry wins for the component and what it contains",
       [](TMultiReplaceForm* e) {
         TMultiReplaceCom2* com = e->ReplaceComs()->Add();
         com->SetComName("panel1");
         com->ReplaceOption()->SetDDName("Main");
         com->ReplaceOption()->SetCodePage("1036");
       },
       {De, Fr, Fr, De, De}},
      {"without ReplaceSelf the component itself is left to the form",
       [](TMultiReplaceForm* e) {
         TMultiReplaceCom2* com = e->ReplaceComs()->Add();
         com->SetComName("Panel1");
         com->ReplaceOption()->SetDDName("Main");
         com->ReplaceOption()->SetCodePage("1040");
         // Button2 is still reached through the panel and becomes Italian, while the panel itself
         // falls to the form's German option.
         com->ReplaceOption()->SetReplaceSelf(false);
       },
       {De, De, It, De, De}},
      {"excluded components, also one listed in both lists",
       [](TMultiReplaceForm* e) {
         // Label2 is listed and excluded at once. The exclusion wins, so it is not even translated
         // by its own French entry.
         TMultiReplaceCom2* com = e->ReplaceComs()->Add();
         com->SetComName("Label2");
         com->ReplaceOption()->SetDDName("Main");
         com->ReplaceOption()->SetCodePage("1036");
         e->UnReplaceComs()->Add("LABEL1");
         e->UnReplaceComs()->Add("Label2");
       },
       {De, De, De, En, En}},
      {"a component entry naming no dictionary does nothing",
       [](TMultiReplaceForm* e) { e->ReplaceComs()->Add()->SetComName("Panel1"); },
       {De, De, De, De, De}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    // Without clearing, AddEntry would find the datum of the previous case and add a second "Self"
    // entry beside the old one.
    Eye->ReplaceData()->Clear();
    // The form below has no name, so it is the "Self" entry that applies to it.
    c.FSetUp(AddEntry("TForm", "Self", "1031"));
    auto form = std::make_unique<vcl::TForm>(nullptr);
    form->SetCaption("Open");
    auto* panel = Make<vcl::TPanel>(form.get(), form.get(), "Panel1");
    // Owned by the form and placed on the panel, so only containment can give it the settings of
    // Panel1.
    auto* button = Make<vcl::TButton>(form.get(), panel, "Button2");
    auto* label1 = Make<vcl::TLabel>(form.get(), form.get(), "Label1");
    auto* label2 = Make<vcl::TLabel>(form.get(), form.get(), "Label2");
    panel->SetCaption("Open");
    button->SetCaption("Open");
    label1->SetCaption("Open");
    label2->SetCaption("Open");
    Eye->Replace(form.get());
    EXPECT_EQ((std::vector<String>{form->Caption(), panel->Caption(), button->Caption(),
                                   label1->Caption(), label2->Caption()}),
              c.FTexts);
  }
}

// ---- Events that change the world ----

TEST_F(ScreenEye, ABeforeEventMayFreeTheForm) {
  Eye->HookScreenEvent();
  auto parking = MakeForm("Parking");
  // Released from its unique_ptr because the event deletes the form; keeping the pointer would
  // free it twice.
  vcl::TForm* form = MakeForm("Form1").release();
  Eye->OnBeforeReplace = [](vcl::TObject*, vcl::TCustomForm* AForm, bool&) { delete AForm; };
  form->SetFocus();
  // After the event the watcher must notice that the form is gone: it neither translates it nor
  // raises OnAfterReplace.
  EXPECT_TRUE(After.empty());
  EXPECT_EQ(vcl::Screen->ActiveCustomForm(), nullptr);
}

TEST_F(ScreenEye, ABeforeEventMayRebuildTheSettings) {
  AddEntry("TForm", "Form1", "1036");
  struct Case {
    const char* FName;
    std::function<void()> FRebuild;
    String FText;
  };
  // The settings found before the event must not be used after it, since the event may have freed
  // them. French would mean that the old entry was used; the expected texts come from a second
  // lookup, which falls back to the default option in the first case.
  const std::vector<Case> cases{
      {"the settings are cleared: a form without settings", [&] { Eye->ReplaceData()->Clear(); },
       De},
      {"the entry is replaced by another",
       [&] {
         Eye->ReplaceData()->Clear();
         AddEntry("TForm", "Form1", "1040");
       },
       It},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    Eye->ReplaceData()->Clear();
    AddEntry("TForm", "Form1", "1036");
    // Captures the loop variable by reference, which holds because the event runs only within this
    // pass of the loop.
    Eye->OnBeforeReplace = [&](vcl::TObject*, vcl::TCustomForm*, bool&) { c.FRebuild(); };
    auto form = MakeForm("Form1");
    Eye->Replace(form.get());
    EXPECT_EQ(TextOf(form.get()), c.FText);
  }
}

TEST_F(ScreenEye, AnAfterEventThatFreesTheFormLeavesItUnrecorded) {
  alignas(vcl::TForm) unsigned char place[sizeof(vcl::TForm)];
  auto build = [&] {
    auto* form = new (place) vcl::TForm(nullptr);
    form->SetCaption("Open");
    Make<vcl::TButton>(form, form, "Button1")->SetCaption("Open");
    return form;
  };
  // The destructor is called directly because the form lives in a local buffer and not on the
  // heap.
  Eye->OnAfterReplace = [](vcl::TObject*, vcl::TCustomForm* AForm) { AForm->~TCustomForm(); };
  Eye->Replace(build());
  // Removed before the second form is built, which is meant to survive its translation.
  Eye->OnAfterReplace = nullptr;
  vcl::TForm* again = build();
  Eye->Replace(again);
  // Recording the address after the event freed the form would make this second form look done and
  // leave it at "Open".
  EXPECT_EQ(TextOf(again), De) << "a new form in the freed one's place is new";
  again->~TForm();
}

TEST_F(ScreenEye, AFormActivatedFromAnEventIsRecordedInItsPlace) {
  Eye->HookScreenEvent();
  std::vector<std::unique_ptr<vcl::TForm>> forms;
  for (int i = 0; i < 6; ++i) forms.push_back(MakeForm("Form" + std::to_string(i)));
  // Each form's translation activates the next one from inside OnAfterReplace, in an order
  // unlike the forms' addresses.
  const std::vector<size_t> order{0, 3, 1, 5, 2, 4};
  // The activation happens inside the event, so the translations nest: form 0 is still in its
  // event while 3, 1, 5, 2 and 4 follow. Each form must be recorded correctly although the record
  // grows between the start and the end of its own translation.
  Eye->OnAfterReplace = [&](vcl::TObject*, vcl::TCustomForm* AForm) {
    ++After[AForm];
    for (size_t i = 0; i + 1 < order.size(); ++i)
      if (forms[order[i]].get() == AForm) forms[order[i + 1]]->SetFocus();
  };
  forms[order[0]]->SetFocus();
  // A second round over all forms. One that was lost from the record would be asked again and
  // raise its count to 2.
  for (auto& form : forms) Eye->Replace(form.get());
  for (auto& form : forms) {
    EXPECT_EQ(TextOf(form.get()), De);
    EXPECT_EQ(Before[form.get()], 1) << form->Name() << " was asked again";
    EXPECT_EQ(After[form.get()], 1);
  }
}

TEST_F(ScreenEye, AnEventMayFreeItsWatcher) {
  // Either event frees the watcher, directly or by freeing the form that owns it (the form being
  // translated), on each way in.
  enum TWay { ByScreen, ByReplace, ByReplaceAgain };
  // Twelve combinations: two kinds of ownership, two events and three ways in.
  for (bool ownedByForm : {false, true})
    for (bool inAfter : {false, true})
      for (TWay way : {ByScreen, ByReplace, ByReplaceAgain}) {
        SCOPED_TRACE(testing::Message() << "owned by the form " << ownedByForm << ", after event "
                                        << inAfter << ", way " << way);
        auto form1 = MakeForm("Form1"), form2 = MakeForm("Form2"), parking = MakeForm("Parking");
        // Makes sure that form1 is not active yet, so its SetFocus below is a change that reaches
        // the watcher.
        parking->SetFocus();
        // A raw pointer because the event ends its life, either by delete or through form1, which
        // frees what it owns.
        auto* eye = new TLumoMultiScreenEye(ownedByForm ? form1.get() : nullptr);
        eye->DefaultReplaceOption()->SetDDName("Main");
        eye->DefaultReplaceOption()->SetCodePage("1031");
        // The flag armed lets the preparing calls below run the same events without harm; gone
        // tells later events that their watcher is already freed.
        bool armed = false, gone = false;
        int goneEvents = 0;  // events run after the watcher was freed: only the one that freed it
        // Disarms itself first, so the watcher is freed once even if its events run again.
        auto freeIt = [&] {
          if (!armed) return;
          armed = false;
          gone = true;
          if (ownedByForm)
            form1.reset();
          else
            delete eye;
        };
        // The event's own state outlives its watcher.
        eye->OnBeforeReplace = [&, inAfter](vcl::TObject*, vcl::TCustomForm*, bool&) {
          if (!inAfter) freeIt();
          if (gone) ++goneEvents;
        };
        eye->OnAfterReplace = [&, inAfter](vcl::TObject*, vcl::TCustomForm*) {
          if (inAfter) freeIt();
          if (gone) ++goneEvents;
        };
        if (way == ByScreen) {
          eye->HookScreenEvent();
          armed = true;
          form1->SetFocus();
        } else if (way == ByReplace) {
          armed = true;
          eye->Replace(form1.get());
        } else {
          // Both forms are translated beforehand so that ReplaceAgain() has two to go through. The
          // event for one of them frees the watcher, and the loop must then stop short of the
          // other.
          eye->Replace(form1.get());
          eye->Replace(form2.get());
          armed = true;
          eye->ReplaceAgain();
        }
        EXPECT_TRUE(gone);
        // One is the event that did the freeing. If OnBeforeReplace frees the watcher,
        // OnAfterReplace must not follow, and no further form may be announced.
        EXPECT_EQ(goneEvents, 1) << "the freed watcher went on";
        EXPECT_FALSE(vcl::Screen->OnActiveFormChange) << "the freed watcher left the screen";
        // Left out when form1 was destroyed, and for ReplaceAgain(), where the text was already
        // German before the event. Otherwise freeing in the first event leaves "Open", and freeing
        // in the second comes after the translation.
        if (form1 && way != ByReplaceAgain) {
          EXPECT_EQ(TextOf(form1.get()), inAfter ? De : En);
        }
        // One more activation: a handler left behind on the screen would now call into the freed
        // watcher.
        form2->SetFocus();
      }
}

// ---- The settings tree ----

TEST(ScreenEyeSettings, NamesAreCheckedAgainstTheirCollection) {
  TLumoMultiScreenEye eye(nullptr);
  TMultiReplaceData* data = eye.ReplaceData();
  TMultiReplaceDatum* order = data->Add();
  order->SetFormClassName("TOrderForm");
  TMultiReplaceDatum* other = data->Add();
  other->SetFormClassName("TOtherForm");
  TMultiReplaceForm* entry = order->ReplaceForms()->Add();
  entry->UnReplaceComs()->Add("Label1");
  TMultiReplaceCom2* button = entry->ReplaceComs()->Add();
  button->SetComName("Button1");
  // Added without a name, so the refused cases below can show that it remains empty.
  TMultiReplaceCom2* second = entry->ReplaceComs()->Add();

  // After the action, FStored reads back what the tree holds, because a refused name must leave
  // the old value in place as well as raise.
  struct Case {
    const char* FName;
    std::function<void()> FAction;
    String FMessage;
    std::function<String()> FStored;
    String FExpected;
  };
  // The cases share one tree and run in order. The last one ends at 4 because two datums existed
  // before and it adds two more without a name. Setting a case variant of an item's own class name
  // is no conflict, but it does not change the spelling either.
  const std::vector<Case> cases{
      {"another item's class", [&] { other->SetFormClassName("torderform"); },
       "form class: \"torderform\" already added.", [&] { return other->FormClassName(); },
       "TOtherForm"},
      {"a case variant of its own keeps the spelling",
       [&] { order->SetFormClassName("TORDERFORM"); }, "(no exception)",
       [&] { return order->FormClassName(); }, "TOrderForm"},
      {"a name in the unreplace list", [&] { second->SetComName("label1"); },
       "component: \"label1\" already added in unreplace list.", [&] { return second->ComName(); },
       ""},
      {"another item's component", [&] { second->SetComName("BUTTON1"); },
       "component: \"BUTTON1\" already added.", [&] { return second->ComName(); }, ""},
      {"the unreplace list takes any name", [&] { entry->UnReplaceComs()->Add("Button1"); },
       "(no exception)", [&] { return std::to_string(entry->UnReplaceComs()->Count()); }, "2"},
      {"empty names are never duplicates",
       [&] {
         data->Add();
         data->Add()->SetFormClassName("");
         entry->ReplaceComs()->Add()->SetComName("");
       },
       "(no exception)", [&] { return std::to_string(data->Count()); }, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    EXPECT_EQ(MessageOf(c.FAction), c.FMessage);
    EXPECT_EQ(c.FStored(), c.FExpected);
  }
}

TEST(ScreenEyeSettings, ItemsOutsideAWatcherAreCheckedAsFarAsTheyCanBe) {
  // An item without a collection has no neighbours to compare with, so any name is accepted.
  TMultiReplaceDatum looseDatum(nullptr);
  looseDatum.SetFormClassName("TOrderForm");
  TMultiReplaceCom2 looseCom(nullptr);
  looseCom.SetComName("Button1");
  EXPECT_EQ(looseCom.ComName(), "Button1");

  // The list can still compare its own items, but without a form entry as its owner there is no
  // unreplace list to consult.
  TMultiReplaceComs2 coms(nullptr);  // a collection without an owner
  coms.Add()->SetComName("Button1");
  EXPECT_EQ(MessageOf([&] { coms.Add()->SetComName("Button1"); }),
            "component: \"Button1\" already added.");
  TMultiReplaceData data(nullptr);
  data.Add()->SetFormClassName("TOrderForm");
  EXPECT_EQ(MessageOf([&] { data.Add()->SetFormClassName("TOrderForm"); }),
            "form class: \"TOrderForm\" already added.");
}

TEST(ScreenEyeSettings, CopyingOneItemOverAnotherIsChecked) {
  TLumoMultiScreenEye eye(nullptr);
  TMultiReplaceData* data = eye.ReplaceData();
  data->Add()->SetFormClassName("TOrderForm");
  data->Add()->SetFormClassName("TOtherForm");
  TMultiReplaceDatum copy(nullptr);
  copy.SetFormClassName("TORDERFORM");
  copy.ReplaceForms()->Add()->SetFormName("Self");
  // Copying over index 1 would give two items the same class apart from case, so it is refused and
  // "TOtherForm" stays.
  EXPECT_EQ(MessageOf([&] { data->SetItem(1, &copy); }),
            "form class: \"TORDERFORM\" already added.");
  EXPECT_EQ(data->GetItem(1)->FormClassName(), "TOtherForm");
  // Over index 0 the name meets only the item being replaced. Unlike SetFormClassName, the copy
  // takes over the new spelling, and it brings the nested form entry along.
  data->SetItem(0, &copy);
  EXPECT_EQ(data->GetItem(0)->FormClassName(), "TORDERFORM");
  EXPECT_EQ(data->GetItem(0)->ReplaceForms()->Count(), 1);

  TMultiReplaceForm* entry = data->GetItem(0)->ReplaceForms()->GetItem(0);
  entry->UnReplaceComs()->Add("Label1");
  entry->ReplaceComs()->Add()->SetComName("Button1");
  entry->ReplaceComs()->Add()->SetComName("Button2");
  TMultiReplaceCom2 com(nullptr);
  // One name for each check: "label1" is in the unreplace list, and "button2" belongs to the item
  // at index 1. Neither may replace "Button1" at index 0.
  for (const char* name : {"label1", "button2"}) {
    com.SetComName(name);
    EXPECT_NE(MessageOf([&] { entry->ReplaceComs()->SetItem(0, &com); }), "(no exception)") << name;
    EXPECT_EQ(entry->ReplaceComs()->GetItem(0)->ComName(), "Button1");
  }
}

TEST(ScreenEyeSettings, ACollectionOfAnotherItemClassIsRefusedBeforeClearing) {
  TLumoMultiScreenEye eye(nullptr);
  eye.ReplaceData()->Add()->SetFormClassName("TOrderForm");
  TMultiReplaceForms forms(nullptr);
  forms.Add();
  // The item class is compared before the target is emptied. Clearing first would lose
  // "TOrderForm" and then raise.
  EXPECT_EQ(MessageOf([&] { eye.ReplaceData()->Assign(&forms); }),
            "Cannot assign a TMultiReplaceForms to a TMultiReplaceData");
  ASSERT_EQ(eye.ReplaceData()->Count(), 1);
  EXPECT_EQ(eye.ReplaceData()->GetItem(0)->FormClassName(), "TOrderForm");
  TMultiReplaceComs2 coms(nullptr);
  // The same rule one level down, with an empty source: the refusal depends on the class, not on
  // the items.
  EXPECT_THROW(forms.Assign(&coms), vcl::EConvertError);
  EXPECT_EQ(forms.Count(), 1);
}

TEST(ScreenEyeSettings, CopiesAreDeepAndCaptionsCount) {
  TLumoMultiScreenEye source(nullptr);
  TMultiReplaceDatum* datum = source.ReplaceData()->Add();
  // The caption of a datum is its class name and its number of form entries. That of a form entry
  // is its name, the number of listed components and the number of excluded ones, so "Self - 1 -
  // 2" stands for one and two.
  EXPECT_EQ(datum->DisplayName(), " : 0");
  TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
  EXPECT_EQ(entry->DisplayName(), " - 0 - 0");
  datum->SetFormClassName("TOrderForm");
  entry->SetFormName("Self");
  entry->ReplaceOption()->SetCodePage("1036");
  entry->ReplaceComs()->Add()->SetComName("Button1");
  entry->ReplaceComs()->GetItem(0)->ReplaceOption()->SetSeqNo("7");
  entry->UnReplaceComs()->Add("Label1");
  entry->UnReplaceComs()->Add("Label2");
  EXPECT_EQ(datum->DisplayName(), "TOrderForm : 1");
  EXPECT_EQ(entry->DisplayName(), "Self - 1 - 2");
  EXPECT_EQ(entry->ReplaceComs()->GetItem(0)->DisplayName(), "Button1");

  TLumoMultiScreenEye copy(nullptr);
  copy.SetReplaceData(source.ReplaceData());
  // The source is changed after copying, an option in one place and a whole list in another. The
  // copy has to keep "1036" and both excluded names, which it could not do if it shared any of
  // them.
  entry->ReplaceOption()->SetCodePage("1040");
  entry->UnReplaceComs()->Clear();
  const TMultiReplaceForm* copied = copy.ReplaceData()->GetItem(0)->ReplaceForms()->GetItem(0);
  EXPECT_EQ(copy.ReplaceData()->GetItem(0)->FormClassName(), "TOrderForm");
  EXPECT_EQ(copied->FormName(), "Self");
  EXPECT_EQ(copied->ReplaceOption()->CodePage(), "1036");
  EXPECT_EQ(copied->ReplaceComs()->GetItem(0)->ComName(), "Button1");
  EXPECT_EQ(copied->ReplaceComs()->GetItem(0)->ReplaceOption()->SeqNo(), "7");
  EXPECT_EQ(copied->UnReplaceComs()->CommaText(), "Label1,Label2");
  // The copied list stays sorted, not merely in sorted order, so names added later are put in
  // their place too.
  EXPECT_TRUE(copied->UnReplaceComs()->Sorted());
  EXPECT_THROW(entry->Assign(datum), vcl::EConvertError);
}

TEST(ScreenEyeSettings, TheFormEntryIsAQueryThatItsCountsNeverFree) {
  TMultiReplaceForms forms(nullptr);
  TMultiReplaceForm* entry = forms.Add();
  void* query = nullptr;
  ASSERT_EQ(entry->QueryInterface(IMultiReplaceQuery::IID(), &query), vcl::S_OK);
  EXPECT_EQ(query, static_cast<IMultiReplaceQuery*>(entry));
  // The query raised the count to 2, so the releases return 1 and 0. At 0 the entry must survive,
  // because its collection owns it and would free it again.
  EXPECT_EQ(entry->_Release(), 1);
  EXPECT_EQ(entry->_Release(), 0);
  EXPECT_EQ(forms.Count(), 1);
  // For an interface the entry does not offer, the pointer is set to null and does not keep its
  // earlier value.
  EXPECT_EQ(entry->QueryInterface(vcl::TGUID{}, &query), vcl::E_NOINTERFACE);
  EXPECT_EQ(query, nullptr);
  entry->UnReplaceComs()->Add("Label1");
  // An empty line must not act as an exclusion of all components without a name, which the unnamed
  // label checks before it is named.
  entry->UnReplaceComs()->Add("");
  vcl::TLabel label(nullptr);
  EXPECT_TRUE(entry->AllowReplaceCom(&label)) << "an unnamed component matches no line";
  label.SetName("label1");
  EXPECT_FALSE(entry->AllowReplaceCom(&label));
  EXPECT_FALSE(entry->AllowReplaceCom(nullptr));
}

// ---- Form files ----

namespace {

// FTemp is declared first because Dir is initialised from it.
struct TFormFile {
  TFormFile() : Dir(FTemp.Path()) {}
  // Each call overwrites the same file and returns its path for the reader.
  String Write(const String& AText) const {
    const auto path = Dir / "form.dfm";
    std::ofstream(path, std::ios::binary) << AText;
    return path.string();
  }
  lumo::test::TTempDir FTemp;
  std::filesystem::path Dir;
};

// The single %s after the inner "end" takes further items of ReplaceData, ahead of the bracket
// that closes the collection. The text goes through Format, so a percent sign added elsewhere
// would have to be doubled.
const char* const kWatcher =
    "object ScreenEye1: TLumoMultiScreenEye\n"
    "  ReplaceNotRegister = False\n"
    "  DefaultReplaceOption.DDName = 'Main'\n"
    "  DefaultReplaceOption.CodePage = '1031'\n"
    "  ReplaceData = <\n"
    "    item\n"
    "      FormClassName = 'TOrderForm'\n"
    "      ReplaceForms = <\n"
    "        item\n"
    "          FormName = 'Self'\n"
    "          ReplaceOption.DDName = 'Main'\n"
    "          ReplaceOption.CodePage = '1036'\n"
    "          ReplaceComs = <\n"
    "            item\n"
    "              ReplaceOption.CodePage = '1040'\n"
    "              ComName = 'Button1'\n"
    "            end>\n"
    "          UnReplaceComs.Strings = (\n"
    "            'Label1'\n"
    "            'Button1')\n"
    "        end>\n"
    "    end%s>\n"
    "end\n";

String WatcherText(const String& AMoreData = "") { return vcl::Format(kWatcher, {AMoreData}); }

// Writes in binary, rewinds and converts, so the tests can compare text. The result is taken by
// its size and does not rely on a terminator.
String Text(vcl::TComponent* AComponent) {
  vcl::TMemoryStream binary;
  vcl::WriteComponent(&binary, AComponent);
  binary.SetPosition(0);
  vcl::TMemoryStream text;
  vcl::ObjectBinaryToText(&binary, &text);
  return String(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
}

}  // namespace

TEST(ScreenEyeFormFile, SettingsAreReadWithTheirChecksAndWrittenInTheirOrder) {
  TFormFile file;
  TLumoMultiScreenEye eye(nullptr);
  // A component named in both lists is accepted: the unreplace list is read last.
  vcl::ReadComponentResFile(file.Write(WatcherText()), &eye);
  EXPECT_FALSE(eye.Hooked()) << "reading never hooks";
  EXPECT_FALSE(eye.ReplaceNotRegister());
  EXPECT_EQ(eye.DefaultReplaceOption()->CodePage(), "1031");
  ASSERT_EQ(eye.ReplaceData()->Count(), 1);
  // Looked up as "self" although the file says "Self"; the same goes for "BUTTON1" below.
  const TMultiReplaceForm* entry = eye.ReplaceData()->GetItem(0)->ReplaceForms()->FindForm("self");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->ReplaceOption()->CodePage(), "1036");
  EXPECT_EQ(entry->ReplaceComs()->FindCom("BUTTON1")->ReplaceOption()->CodePage(), "1040");
  // The file lists Label1 before Button1. The list sorts on reading, and the written text further
  // down shows the sorted order as well.
  EXPECT_EQ(entry->UnReplaceComs()->CommaText(), "Button1,Label1");

  const String written = Text(&eye);
  EXPECT_NE(written.find("  ReplaceNotRegister = False\n  DefaultReplaceOption.DDName = 'Main'\n"),
            String::npos)
      << written;
  EXPECT_NE(written.find("              ComName = 'Button1'\n            end>\n"
                         "          UnReplaceComs.Strings = (\n            'Button1'\n"
                         "            'Label1')\n"),
            String::npos)
      << written;
  // A watcher left at its defaults omits ReplaceNotRegister, so that property is True unless a
  // file says otherwise. The empty collection is still written, as "<>".
  TLumoMultiScreenEye fresh(nullptr);
  fresh.SetName("ScreenEye1");
  const String defaults = Text(&fresh);
  EXPECT_EQ(defaults.find("ReplaceNotRegister"), String::npos) << defaults;
  EXPECT_NE(defaults.find("  ReplaceData = <>\n"), String::npos) << defaults;
}

TEST(ScreenEyeFormFile, ADuplicateFormClassInTheFileStopsTheRead) {
  TFormFile file;
  TLumoMultiScreenEye eye(nullptr);
  // Starts with a line break and ends without one, because it is inserted between the first item's
  // "end" and the closing bracket. The class differs from the first only in case.
  const String more =
      "\n    item\n"
      "      FormClassName = 'TORDERFORM'\n"
      "    end";
  const String message =
      MessageOf([&] { vcl::ReadComponentResFile(file.Write(WatcherText(more)), &eye); });
  // Only part of the message is looked for, so the reader may add its own details around it.
  EXPECT_NE(message.find("form class: \"TORDERFORM\" already added."), String::npos) << message;
}

TEST(ScreenEyeFormFile, AWatcherReadFromAFormTranslatesTheOtherForms) {
  test::TMemoryDD dd(nullptr, test::Entries("1036", {{"Open", Fr}}));
  dd.FTable.FRows.push_back({"Open", "1040", "", It});
  dd.SetDDName("Main");
  TFormFile file;
  // Indent the watcher as a child of the form.
  std::string nested;
  std::istringstream lines(WatcherText());
  // Two more spaces on each line and an enclosing object make the watcher a child of the form.
  for (std::string line; std::getline(lines, line);) nested += "  " + line + "\n";
  vcl::TForm main(nullptr);
  vcl::ReadComponentResFile(file.Write("object MainForm: TForm\n" + nested + "end\n"), &main);
  auto* eye = static_cast<TLumoMultiScreenEye*>(main.FindComponent("ScreenEye1"));
  ASSERT_NE(eye, nullptr);
  // Reading leaves the watcher unhooked, so the program has to do this itself once the form is
  // loaded.
  eye->HookScreenEvent();
  // "Order1" has no entry under TOrderForm and therefore uses "Self": French for the form, with
  // Label1 and Button1 excluded.
  auto order = MakeForm<TOrderForm>("Order1");
  Make<vcl::TLabel>(order.get(), order.get(), "Label1")->SetCaption("Open");
  order->SetFocus();
  EXPECT_EQ(order->Caption(), Fr);
  EXPECT_EQ(Button1(order.get())->Caption(), En) << "listed in both lists: translated by neither";
  EXPECT_EQ(static_cast<vcl::TLabel*>(order->FindComponent("Label1"))->Caption(), En);
  // A plain TForm has no datum, and the default option is not used for it on activation.
  auto plain = MakeForm("Plain");
  plain->SetFocus();
  EXPECT_EQ(TextOf(plain.get()), En) << "ReplaceNotRegister is False";
  // Unhooked while the main form, which owns the watcher, is still alive. The remaining forms are
  // then destroyed without calling it.
  eye->UnHookScreenEvent();
  vcl::Screen->OnActiveFormChange = nullptr;
}
