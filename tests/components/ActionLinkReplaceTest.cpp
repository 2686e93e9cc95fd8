// Translating controls and menu items linked to actions: each text is looked up once, linked
// texts follow their action, own texts are translated on their own, excluded ones stay.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "components/LumoMultiReplacer.h"
#include "components/LumoMultiScreen.h"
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
    List = new vcl::TActionList(Form.get());
    List->SetName("ActionList1");
    Action = new vcl::TAction(Form.get());
    Action->SetActionList(List);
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
  vcl::TActionList* List = nullptr;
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
// translation, as its link makes it follow the action: so under a replacer and a watcher alike.
TEST(ActionLinkReplace, ExcludedClientsKeepTheirOwnTextsAndLinkedOnesFollowTheAction) {
  TActionListHandler handler;
  for (bool watcher : {false, true}) {
    SCOPED_TRACE(watcher ? "watcher" : "replacer");
    TLinkedForm f(true);
    TLumoMultiScreenEye eye(nullptr);
    if (watcher) {
      TMultiReplaceDatum* datum = eye.ReplaceData()->Add();
      datum->SetFormClassName("TForm");
      TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
      entry->SetFormName("Self");
      entry->ReplaceOption()->SetDDName("Main");
      entry->ReplaceOption()->SetCodePage("1031");
      entry->UnReplaceComs()->Add("Linked");
      entry->UnReplaceComs()->Add("Own");
      eye.Replace(f.Form.get());
    } else {
      auto* replacer = new TLumoMultiReplacer(f.Form.get());
      replacer->OwnerOption()->SetDDName("Main");
      replacer->OwnerOption()->SetCodePage("1031");
      replacer->UnReplaceComs()->Add()->SetComponent(f.Linked);
      replacer->UnReplaceComs()->Add()->SetComponent(f.Own);
      replacer->Replace();
    }
    EXPECT_EQ(f.Own->Caption(), "Mine");
    EXPECT_EQ(f.Own->Hint(), "My hint");
    EXPECT_EQ(f.Linked->Caption(), "Ö&ffnen");
    EXPECT_EQ(f.Linked->Hint(), "Öffnet eine Datei");
  }
}

// A linked text follows its action only when the walk translates the action's list; with the
// list left out of the walk (the UnReplaceComs of a replacer or of a watcher's form entry) it
// is translated on its own, once for each client. Either way a later walk in another language
// switches it, and restoring gives every text back.
TEST(ActionLinkReplace, ALinkedTextFollowsItsActionOnlyWhereTheWalkTranslatesTheAction) {
  TActionListHandler handler;
  for (bool watcher : {false, true})
    for (bool listFirst : {true, false})
      for (bool listExcluded : {true, false}) {
        SCOPED_TRACE(testing::Message() << (watcher ? "watcher" : "replacer")
                                        << (listFirst ? ", list first" : ", list last")
                                        << (listExcluded ? ", list excluded" : ""));
        TLinkedForm f(listFirst);
        f.DD.FTable.FRows.push_back({"&Open", "1036", "", "&Ouvrir"});
        f.DD.FTable.FRows.push_back({"Opens a file", "1036", "", "Ouvre un fichier"});
        std::function<void(const String&)> walk;
        std::function<void()> restore;
        TLumoMultiScreenEye eye(nullptr);
        if (watcher) {
          TMultiReplaceDatum* datum = eye.ReplaceData()->Add();
          datum->SetFormClassName("TForm");
          TMultiReplaceForm* entry = datum->ReplaceForms()->Add();
          entry->SetFormName("Self");
          entry->ReplaceOption()->SetDDName("Main");
          if (listExcluded) entry->UnReplaceComs()->Add("ActionList1");
          eye.SetKeepOriginals(true);
          walk = [&, entry](const String& ACodePage) {
            entry->ReplaceOption()->SetCodePage(ACodePage);
            if (ACodePage == "1031")
              eye.Replace(f.Form.get());
            else
              eye.ReplaceAgain();
          };
          restore = [&] { eye.RestoreOriginals(); };
        } else {
          auto* replacer = new TLumoMultiReplacer(f.Form.get());
          replacer->OwnerOption()->SetDDName("Main");
          if (listExcluded) replacer->UnReplaceComs()->Add()->SetComponent(f.List);
          replacer->SetKeepOriginals(true);
          walk = [replacer](const String& ACodePage) {
            replacer->OwnerOption()->SetCodePage(ACodePage);
            replacer->Replace();
          };
          restore = [replacer] { replacer->RestoreOriginals(); };
        }
        auto linkedTexts = [&f] {
          return std::vector<String>{f.Linked->Caption(), f.Linked->Hint(), f.LinkedItem->Caption(),
                                     f.LinkedItem->Hint()};
        };

        walk("1031");
        const int shown = listExcluded ? 2 : 1;  // by both clients, or by the action alone
        EXPECT_EQ(f.Lookups(), (std::map<String, int>{{"&Open", shown},
                                                      {"Opens a file", shown},
                                                      {"Mine", 1},
                                                      {"My hint", 1},
                                                      {"My item", 1},
                                                      {"My item hint", 1}}));
        EXPECT_EQ(linkedTexts(), (std::vector<String>{"Ö&ffnen", "Öffnet eine Datei", "Ö&ffnen",
                                                      "Öffnet eine Datei"}));
        EXPECT_EQ(f.Action->Caption(), listExcluded ? "&Open" : "Ö&ffnen");
        EXPECT_EQ(f.Own->Caption(), "Meins");
        EXPECT_EQ(f.OwnItem->Hint(), "Hinweis zum Eintrag");

        if (listExcluded) {
          // The action translated by a walk of its own: the clients' texts are linked again,
          // and still switch by the originals remembered for them.
          f.DD.ReplaceComLanguage(f.List, "1031", "", nullptr, true, false, false, false, true);
          EXPECT_TRUE(f.Linked->IsCaptionLinked());
        }
        f.DD.FAsked.clear();
        walk("1036");
        EXPECT_EQ(f.DD.AskedWith("Ö").size() + f.DD.AskedWith("Ouv").size(), 0u)
            << "a translated text was looked up";
        EXPECT_EQ(linkedTexts(), (std::vector<String>{"&Ouvrir", "Ouvre un fichier", "&Ouvrir",
                                                      "Ouvre un fichier"}));
        restore();
        EXPECT_EQ(linkedTexts(),
                  (std::vector<String>{"&Open", "Opens a file", "&Open", "Opens a file"}));
        EXPECT_EQ(f.Action->Caption(), "&Open");
        EXPECT_EQ(f.Own->Caption(), "Mine");
        EXPECT_EQ(f.OwnItem->Hint(), "My item hint");
      }
}
