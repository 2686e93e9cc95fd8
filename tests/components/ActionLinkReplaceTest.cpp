// Translating controls and menu items linked to actions: each text is looked up once, linked
// texts follow their action, own texts are translated on their own, excluded ones stay.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "components/LumoMultiReplacer.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/WalkKit.h"

using namespace lumo;
using lumo::test::Make;
using lumo::test::TTraceDD;
using vcl::String;

namespace {

/// A form with one action and, linked to it, a button and a menu item sharing its texts and a
/// button and a menu item with texts of their own. The action list is created before or after
/// the clients, so the walk meets it first or last.
struct TLinkedForm {
  explicit TLinkedForm(bool AListFirst)
      : DD(nullptr, test::Entries("1031", {{"&Open", "Ö&ffnen"},
                                           {"Opens a file", "Öffnet eine Datei"},
                                           {"Mine", "Meins"},
                                           {"My hint", "Mein Hinweis"},
                                           {"My item", "Mein Eintrag"},
                                           {"My item hint", "Hinweis zum Eintrag"}})),
        Form(std::make_unique<vcl::TForm>(nullptr)) {
    DD.SetDDName("Main");
    if (AListFirst) MakeList();
    Linked = Make<vcl::TButton>(Form.get(), Form.get(), "Linked");
    Own = Make<vcl::TButton>(Form.get(), Form.get(), "Own");
    auto* menu = new vcl::TMainMenu(Form.get());
    LinkedItem = new vcl::TMenuItem(Form.get());
    OwnItem = new vcl::TMenuItem(Form.get());
    menu->Items()->Add(LinkedItem);
    menu->Items()->Add(OwnItem);
    if (!AListFirst) MakeList();
    for (vcl::TButton* b : {Linked, Own}) b->SetAction(Action);
    for (vcl::TMenuItem* i : {LinkedItem, OwnItem}) i->SetAction(Action);
    Own->SetCaption("Mine");
    Own->SetHint("My hint");
    OwnItem->SetCaption("My item");
    OwnItem->SetHint("My item hint");
  }
  void MakeList() {
    auto* list = new vcl::TActionList(Form.get());
    Action = new vcl::TAction(Form.get());
    Action->SetActionList(list);
    Action->SetCaption("&Open");
    Action->SetHint("Opens a file");
  }
  /// How often each text was looked up.
  std::map<String, int> Lookups() const {
    std::map<String, int> out;
    for (const String& k : DD.FAsked) ++out[k];
    return out;
  }

  TTraceDD DD;
  std::unique_ptr<vcl::TForm> Form;
  vcl::TAction* Action = nullptr;
  vcl::TButton *Linked, *Own;
  vcl::TMenuItem *LinkedItem, *OwnItem;
};

/// Registers the action-list handler for the life of a test.
struct TActionListHandler {
  TActionListHandler() {
    LumoClassMethodStorage->RegisterClassMethod(vcl::TCustomActionList::StaticClass(),
                                                &Proc_TCustomActionList);
  }
  ~TActionListHandler() {
    LumoClassMethodStorage->UnRegisterClassMethod(vcl::TCustomActionList::StaticClass());
  }
};

}  // namespace

TEST(ActionLinkReplace, EachTextIsLookedUpOnceAndLinkedTextsFollowTheirAction) {
  TActionListHandler handler;
  for (bool listFirst : {true, false}) {
    SCOPED_TRACE(listFirst ? "action list first" : "action list last");
    TLinkedForm f(listFirst);
    f.DD.ReplaceComLanguage(f.Form.get(), "1031", "", nullptr, true, true, true, false);
    EXPECT_EQ(f.Lookups(), (std::map<String, int>{{"&Open", 1},
                                                  {"Opens a file", 1},
                                                  {"Mine", 1},
                                                  {"My hint", 1},
                                                  {"My item", 1},
                                                  {"My item hint", 1}}));
    EXPECT_EQ(f.Linked->Caption(), "Ö&ffnen");
    EXPECT_EQ(f.Linked->Hint(), "Öffnet eine Datei");
    EXPECT_EQ(f.LinkedItem->Caption(), "Ö&ffnen");
    EXPECT_EQ(f.LinkedItem->Hint(), "Öffnet eine Datei");
    EXPECT_EQ(f.Own->Caption(), "Meins");
    EXPECT_EQ(f.Own->Hint(), "Mein Hinweis");
    EXPECT_EQ(f.OwnItem->Caption(), "Mein Eintrag");
    EXPECT_EQ(f.OwnItem->Hint(), "Hinweis zum Eintrag");
    EXPECT_TRUE(f.Linked->IsCaptionLinked());
  }
}

TEST(ActionLinkReplace, WithoutTheActionListHandlerLinkedTextsAreTranslatedOnTheirOwn) {
  TLinkedForm f(true);
  f.DD.ReplaceComLanguage(f.Form.get(), "1031", "", nullptr, true, true, true, false);
  EXPECT_EQ(f.Action->Caption(), "&Open");
  EXPECT_EQ(f.Linked->Caption(), "Ö&ffnen");
  EXPECT_EQ(f.LinkedItem->Hint(), "Öffnet eine Datei");
  EXPECT_EQ(f.Lookups()["&Open"], 2);  // the button and the menu item, each for itself
}

// An excluded control keeps its own text; one linked to its action shows the action's
// translation, as its link makes it follow the action.
TEST(ActionLinkReplace, ExcludedClientsKeepTheirOwnTextsAndLinkedOnesFollowTheAction) {
  TActionListHandler handler;
  TLinkedForm f(true);
  auto* replacer = new TLumoMultiReplacer(f.Form.get());
  replacer->OwnerOption()->SetDDName("Main");
  replacer->OwnerOption()->SetCodePage("1031");
  replacer->UnReplaceComs()->Add()->SetComponent(f.Linked);
  replacer->UnReplaceComs()->Add()->SetComponent(f.Own);
  replacer->Replace();
  EXPECT_EQ(f.Own->Caption(), "Mine");
  EXPECT_EQ(f.Own->Hint(), "My hint");
  EXPECT_EQ(f.Linked->Caption(), "Ö&ffnen");
  EXPECT_EQ(f.Linked->Hint(), "Öffnet eine Datei");
}
