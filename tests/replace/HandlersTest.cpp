// Built-in handlers: what each translates on a control with nested items, in which order, and
// the action-list handler that an application registers itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WalkKit.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/CoolBar.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/HeaderControl.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TabControls.h"
#include "platform/controls/ToolBar.h"
#include "platform/controls/TreeView.h"
#include "replace/ControlAccess.h"
#include "replace/LumoMultiClassMethod.h"

using namespace lumo;
using lumo::test::Make;
using lumo::test::TTraceDD;
using vcl::String;
using Texts = std::vector<String>;

namespace {

/// Builds controls on the form and returns a reader of their texts, in the order the handler
/// must look them up.
using TBuild = std::function<std::function<Texts()>(vcl::TForm* AForm)>;

// FTexts serves three purposes: it supplies the dictionary's keys, the expected order of lookups,
// and the basis of the expected translations. FHints is separate because the walk asks for those,
// not the handler.
struct HandlerCase {
  const char* FName;
  TBuild FBuild;
  Texts FTexts;  // the texts as built, in lookup order
  Texts FHints;  // hints the walk translates (keys starting with "h:")
};

// T appears in no parameter, so callers must name the control class explicitly.
template <class T>
T* Captioned(vcl::TForm* AForm, vcl::TWinControl* AParent, const String& ACaption) {
  auto* control = Make<T>(AForm, AParent, "");
  control->SetCaption(ACaption);
  return control;
}

// The form owns the item and frees it, while AParent only places it in the menu. The returned
// pointer lets a case nest further items below it.
vcl::TMenuItem* Item(vcl::TForm* AForm, vcl::TMenuItem* AParent, const String& ACaption,
                     const String& AHint = {}) {
  auto* item = new vcl::TMenuItem(AForm);
  item->SetCaption(ACaption);
  item->SetHint(AHint);
  AParent->Add(item);
  return item;
}

// The readers copy raw pointers to controls that the form owns, so each reader may be called only
// while its form is alive. The texts a reader returns must be in the same order as FTexts, because
// they are compared position by position.
std::vector<HandlerCase> Cases() {
  return {
      {"panels and group boxes: their caption",
       [](vcl::TForm* f) {
         // The group box sits inside the panel, so this case also shows that a container is
         // translated before the controls within it.
         auto* p = Captioned<vcl::TPanel>(f, f, "Panel");
         auto* g = Captioned<vcl::TGroupBox>(f, p, "Group");
         return [=] { return Texts{p->Caption(), g->Caption()}; };
       },
       {"Panel", "Group"},
       {}},
      {"buttons, check boxes and radio buttons: their caption",
       [](vcl::TForm* f) {
         auto* b = Captioned<vcl::TButton>(f, f, "OK");
         auto* c = Captioned<vcl::TCheckBox>(f, f, "Check");
         auto* r = Captioned<vcl::TRadioButton>(f, f, "Radio");
         return [=] { return Texts{b->Caption(), c->Caption(), r->Caption()}; };
       },
       {"OK", "Check", "Radio"},
       {}},
      {"labels and speed buttons: their caption, accelerator marker included",
       [](vcl::TForm* f) {
         // The marker is part of the dictionary key: the lookup asks for "&Name:" and not for
         // "Name:".
         auto* l = Captioned<vcl::TLabel>(f, f, "&Name:");
         auto* s = Captioned<vcl::TSpeedButton>(f, f, "Speed");
         return [=] { return Texts{l->Caption(), s->Caption()}; };
       },
       {"&Name:", "Speed"},
       {}},
      {"the form: its caption",
       [](vcl::TForm* f) {
         f->SetCaption("Main window");
         return [=] { return Texts{f->Caption()}; };
       },
       {"Main window"},
       {}},
      {"tab controls: each tab",
       [](vcl::TForm* f) {
         auto* t = Make<vcl::TTabControl>(f, f, "");
         t->Tabs()->Add("One");
         t->Tabs()->Add("Two");
         return [=] { return Texts{t->Tabs()->Get(0), t->Tabs()->Get(1)}; };
       },
       {"One", "Two"},
       {}},
      {"combo boxes and list boxes: each item",
       [](vcl::TForm* f) {
         // Two controls share this case, so all items of the combo box must be asked before those
         // of the list box created after it.
         auto* c = Make<vcl::TComboBox>(f, f, "");
         c->Items()->Add("Red");
         c->Items()->Add("Green");
         auto* l = Make<vcl::TListBox>(f, f, "");
         l->Items()->Add("A");
         return [=] { return Texts{c->Items()->Get(0), c->Items()->Get(1), l->Items()->Get(0)}; };
       },
       {"Red", "Green", "A"},
       {}},
      {"tree views: every node of every level once, in pre-order",
       [](vcl::TForm* f) {
         auto* t = Make<vcl::TTreeView>(f, f, "");
         vcl::TTreeNodes* n = t->Items();
         vcl::TTreeNode* root = n->AddChild(nullptr, "Root");
         vcl::TTreeNode* child = n->AddChild(root, "Child");
         n->AddChild(child, "Grandchild");
         // This node is added after the grandchild but belongs to the root, so the tree returns to
         // a shallower level. A handler that follows only first children, or that visits a subtree
         // twice, would give a different list.
         n->AddChild(root, "Second child");
         n->AddChild(nullptr, "Root 2");
         return [=] {
           // Checked when the reader runs after the translation: the handler must have closed each
           // update it opened, or the tree would stay locked.
           EXPECT_EQ(n->UpdateCount(), 0);
           Texts out;
           for (int i = 0; i < n->Count(); ++i) out.push_back(n->Item(i)->Text());
           return out;
         };
       },
       {"Root", "Child", "Grandchild", "Second child", "Root 2"},
       {}},
      {"list views: columns first, then each item's caption followed by its sub-items",
       [](vcl::TForm* f) {
         auto* v = Make<vcl::TListView>(f, f, "");
         v->Columns()->Add()->SetCaption("Name");
         v->Columns()->Add()->SetCaption("Size");
         vcl::TListItem* a = v->Items()->Add();
         a->SetCaption("Readme");
         a->SubItems()->Add("Small");
         a->SubItems()->Add("Text");
         // The second item has no sub-items, so the handler must cope with an empty list there.
         // The first item's sub-items come before this caption, which rules out a pass over all
         // captions followed by one over all sub-items.
         vcl::TListItem* b = v->Items()->Add();
         b->SetCaption("Picture");
         return [=] {
           EXPECT_EQ(v->Columns()->UpdateCount(), 0);
           EXPECT_EQ(v->Items()->UpdateCount(), 0);
           return Texts{v->Columns()->Items(0)->Caption(),
                        v->Columns()->Items(1)->Caption(),
                        a->Caption(),
                        a->SubItems()->Get(0),
                        a->SubItems()->Get(1),
                        b->Caption()};
         };
       },
       {"Name", "Size", "Readme", "Small", "Text", "Picture"},
       {}},
      {"header controls and cool bars: each section's and band's text",
       [](vcl::TForm* f) {
         auto* h = Make<vcl::THeaderControl>(f, f, "");
         h->Sections()->Add()->SetText("Left");
         h->Sections()->Add()->SetText("Right");
         auto* c = Make<vcl::TCoolBar>(f, f, "");
         c->Bands()->Add()->SetText("Band");
         return [=] {
           return Texts{h->Sections()->Items(0)->Text(), h->Sections()->Items(1)->Text(),
                        c->Bands()->Items(0)->Text()};
         };
       },
       {"Left", "Right", "Band"},
       {}},
      {"status bars: the panels, then the bar's own text",
       [](vcl::TForm* f) {
         auto* bar = Make<vcl::TStatusBar>(f, f, "");
         // The bar's own text is set before the panels exist, yet it is expected last. The order
         // therefore comes from the handler and not from the order of construction.
         TControl_Temp::SetTextOf(bar, "Ready");
         bar->Panels()->Add()->SetText("Line 1");
         bar->Panels()->Add()->SetText("Insert");
         return [=] {
           return Texts{bar->Panels()->Items(0)->Text(), bar->Panels()->Items(1)->Text(),
                        TControl_Temp::TextOf(bar)};
         };
       },
       {"Line 1", "Insert", "Ready"},
       {}},
      {"page controls: the pages' captions; the walk translates the pages' hints",
       [](vcl::TForm* f) {
         auto* pc = Make<vcl::TPageControl>(f, f, "");
         // The sheet gets no parent here; SetPageControl attaches it. The hint's "h:" prefix lets
         // the test separate the walk's lookups from those of the handler.
         auto* s1 = Make<vcl::TTabSheet>(f, nullptr, "", "h:Sheet1");
         s1->SetPageControl(pc);
         s1->SetCaption("Page1");
         auto* s2 = Make<vcl::TTabSheet>(f, nullptr, "", "h:Sheet2");
         s2->SetPageControl(pc);
         s2->SetCaption("Page2");
         // One caption is read from the sheet and the other from the tab list, so a translated
         // page caption must also show up on its tab.
         return [=] { return Texts{s1->Caption(), pc->Tabs()->Get(1)}; };
       },
       {"Page1", "Page2"},
       {"h:Sheet1", "h:Sheet2"}},
      {"tool bars: the buttons' captions; the walk translates the buttons' hints",
       [](vcl::TForm* f) {
         auto* bar = Make<vcl::TToolBar>(f, f, "");
         // The tool bar's handler asks for the captions, while the walk reaches each button as a
         // control and asks for its hint. Both lists must be complete, with no caption asked a
         // second time.
         auto* cut = Make<vcl::TToolButton>(f, bar, "", "h:Cut");
         cut->SetCaption("Cut");
         auto* copy = Make<vcl::TToolButton>(f, bar, "", "h:Copy");
         copy->SetCaption("Copy");
         return [=] { return Texts{cut->Caption(), copy->Caption()}; };
       },
       {"Cut", "Copy"},
       {"h:Cut", "h:Copy"}},
      {"menus: caption and hint of every item at every level, each before its sub-items",
       [](vcl::TForm* f) {
         auto* menu = new vcl::TMainMenu(f);
         auto* file = Item(f, menu->Items(), "&File", "File menu");
         auto* open = Item(f, file, "&Open...");
         // The separator's "-" is looked up like any other caption. It has no entry in the
         // dictionary, so it must come back unchanged.
         auto* line = Item(f, file, "-");
         auto* recent = Item(f, file, "Recent");
         // Of the items under File only this one has a hint. The others contribute a caption
         // alone, so an empty hint must not cause a lookup.
         auto* a = Item(f, recent, "a.txt", "Last file");
         auto* edit = Item(f, menu->Items(), "&Edit");
         return [=] {
           return Texts{file->Caption(),   file->Hint(), open->Caption(), line->Caption(),
                        recent->Caption(), a->Caption(), a->Hint(),       edit->Caption()};
         };
       },
       {"&File", "File menu", "&Open...", "-", "Recent", "a.txt", "Last file", "&Edit"},
       {}},
      {"empty tabs, items, nodes, pages, buttons and menus: nothing",
       [](vcl::TForm* f) {
         // None of these gets content, and the form has no caption either. An empty text that
         // reached the dictionary would appear as an empty key and break the comparison with the
         // empty list.
         Make<vcl::TTabControl>(f, f, "");
         Make<vcl::TComboBox>(f, f, "");
         Make<vcl::TListBox>(f, f, "");
         Make<vcl::TTreeView>(f, f, "");
         Make<vcl::TPageControl>(f, f, "");
         Make<vcl::TToolBar>(f, f, "");
         Make<vcl::TListView>(f, f, "");
         Make<vcl::THeaderControl>(f, f, "");
         Make<vcl::TStatusBar>(f, f, "");
         Make<vcl::TCoolBar>(f, f, "");
         new vcl::TMainMenu(f);
         return [] { return Texts{}; };
       },
       {},
       {}},
  };
}

/// A dictionary translating each text T of ATexts to "de:" T; "-" has no entry.
test::TTable GermanOf(const Texts& ATexts) {
  std::vector<std::pair<String, String>> pairs;
  for (const String& t : ATexts)
    if (t != "-") pairs.emplace_back(t, "de:" + t);
  return test::Entries("1031", pairs);
}

}  // namespace

TEST(BuiltInHandlers, TranslateEveryTextOfTheirClassInOrder) {
  for (const HandlerCase& c : Cases()) {
    SCOPED_TRACE(c.FName);
    // Each case gets its own form, so controls and lookups of one case cannot leak into another.
    // It has to stay alive until the reader has run at the end of the loop body.
    vcl::TForm form(nullptr);
    std::function<Texts()> read = c.FBuild(&form);
    TTraceDD dd(nullptr, GermanOf(c.FTexts));
    dd.ReplaceComLanguage(&form, "1031", "", nullptr, true, true, true, false);

    // Hint lookups are mixed in with the handlers' lookups. Filtering them out keeps the relative
    // order of the remaining keys.
    Texts asked;
    for (const String& k : dd.FAsked)
      if (!k.starts_with("h:")) asked.push_back(k);
    // Comparing whole lists also catches a text that is asked twice, for instance a page caption
    // handled both by the TPageControl entry and by the one for its base TCustomTabControl.
    EXPECT_EQ(asked, c.FTexts);
    // The hints are only checked for having been asked, in order; the dictionary holds no
    // translation for them.
    EXPECT_EQ(dd.AskedWith("h:"), c.FHints);
    Texts expected;
    for (const String& t : c.FTexts) expected.push_back(t == "-" ? t : "de:" + t);
    // This reads the live controls, so it proves that the translations were stored and not merely
    // looked up. It also runs the update count checks inside some of the readers.
    EXPECT_EQ(read(), expected);
  }
}

TEST(BuiltInHandlers, AreRegisteredAtStartUpInTheirFixedOrder) {
  vcl::TTreeView view(nullptr);
  // The registry is shared by the whole program, so this test holds only while other tests leave
  // it as they found it.
  LumoClassMethodStorage->DumpToTree(&view);
  String dump;
  for (int i = 0; i < view.Items()->Count(); ++i) {
    vcl::TTreeNode* node = view.Items()->Item(i);
    dump += String(static_cast<size_t>(node->Level()) * 2, ' ') + node->Text() + "\n";
  }
  // Only TPageControl is nested, because its base TCustomTabControl has an entry too. The other
  // classes have no registered ancestor and stand at the top level in list order.
  EXPECT_EQ(dump,
            "TCustomControl\nTCustomTabControl\n  TPageControl\nTButtonControl\n"
            "TCustomComboBox\nTCustomTreeView\nTCustomListView\nTCustomListBox\n"
            "TCustomHeaderControl\nTCustomStatusBar\nTCustomLabel\nTSpeedButton\nTToolBar\n"
            "TCoolBar\nTCustomForm\nTMenu\n");
  // Proc_TCustomActionList is offered, not registered.
  EXPECT_EQ(LumoClassMethodStorage->GetNearstClassMethod(vcl::TActionList::StaticClass()), nullptr);
}

TEST(BuiltInHandlers, ActionListsAreTranslatedOnlyOnceTheirHandlerIsRegistered) {
  vcl::TForm form(nullptr);
  // Like the actions, the list is a component owned by the form and not a child control, so the
  // calls below pass it as the root.
  auto* list = new vcl::TActionList(&form);
  auto* open = new vcl::TAction(&form);
  open->SetCaption("&Open");
  open->SetHint("Opens a file");
  open->SetActionList(list);
  // This action is given no caption or hint and must not add any lookup to the two expected below.
  auto* plain = new vcl::TContainedAction(&form);
  plain->SetActionList(list);
  TTraceDD dd(nullptr, test::Entries("1031", {{"&Open", "Ö&ffnen"}, {"Opens a file", "Öffnet"}}));

  // Without a registered handler the list is passed over: its texts stay as they are and the
  // dictionary is not asked. That also leaves FAsked empty for the second run.
  dd.ReplaceComLanguage(list, "1031", "", nullptr, true, false, false, false);
  EXPECT_EQ(open->Caption(), "&Open");
  EXPECT_TRUE(dd.FAsked.empty());

  LumoClassMethodStorage->RegisterClassMethod(vcl::TCustomActionList::StaticClass(),
                                              &Proc_TCustomActionList);
  dd.ReplaceComLanguage(list, "1031", "", nullptr, true, false, false, false);
  // The entry is removed before the results are checked, so the shared registry is back in its
  // start-up state. Left in place, it would add a line to the dump the previous test compares if
  // that test ran later.
  LumoClassMethodStorage->UnRegisterClassMethod(vcl::TCustomActionList::StaticClass());
  // The caption is asked before the hint, and these two keys come from the second run alone.
  EXPECT_EQ(dd.FAsked, (Texts{"&Open", "Opens a file"}));
  EXPECT_EQ(open->Caption(), "Ö&ffnen");
  EXPECT_EQ(open->Hint(), "Öffnet");
}
