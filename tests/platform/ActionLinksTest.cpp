// Action links: a client follows its action only in the properties it shares with it, keeps
// the texts a form file gave it, and writes back every text that is its own.
#include <gtest/gtest.h>

#include "platform/classes/FormFiles.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"

using namespace vcl;

namespace {

/// Linked and unlinked buttons and menu items of one action, as the writer lays them out.
const char* const kLinkedForm = R"(object Form1: TForm
  Left = 0
  Top = 0
  Width = 0
  Height = 0
  Caption = 'Form1'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Menu = MainMenu1
  object Linked: TButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Action = Open
    TabOrder = 0
  end
  object Own: TButton
    Left = 8
    Top = 40
    Width = 75
    Height = 25
    Hint = 'Stored hint'
    Action = Open
    Caption = 'Stored'
    TabOrder = 1
  end
  object ActionList1: TActionList
    object Open: TAction
      Caption = '&Open'
      Hint = 'Open a file'
    end
  end
  object MainMenu1: TMainMenu
    object LinkedItem: TMenuItem
      Action = Open
    end
    object OwnItem: TMenuItem
      Action = Open
      Caption = 'Own item'
      Hint = 'Own item hint'
    end
  end
end
)";

String WriteText(TComponent* AForm) {
  TMemoryStream binary;
  WriteComponent(&binary, AForm);
  return ObjectBinaryToText(std::string_view(binary.Memory(), static_cast<size_t>(binary.Size())));
}

std::string WriteBinary(TComponent* AForm) {
  TMemoryStream binary;
  WriteComponent(&binary, AForm);
  return std::string(binary.Memory(), static_cast<size_t>(binary.Size()));
}

std::unique_ptr<TForm> ReadBinary(const std::string& ABinary) {
  auto form = std::make_unique<TForm>(nullptr);
  TStringStream stream(ABinary);
  ReadComponent(&stream, form.get());
  return form;
}

template <class T>
T* Find(TComponent* ARoot, const char* AName) {
  auto* c = As<T>(ARoot->FindComponent(AName));
  EXPECT_NE(c, nullptr) << AName;
  return c;
}

}  // namespace

TEST(ActionLinks, AFormFileKeepsOwnAndLinkedTextsThroughReadAndWrite) {
  const std::string binary = ObjectTextToBinary(kLinkedForm);
  auto form = ReadBinary(binary);
  struct Expected {
    const char* FName;
    String FCaption, FHint;
  };
  for (const Expected& e :
       {Expected{"Linked", "&Open", "Open a file"}, Expected{"Own", "Stored", "Stored hint"}}) {
    SCOPED_TRACE(e.FName);
    auto* button = Find<TButton>(form.get(), e.FName);
    EXPECT_EQ(button->Caption(), e.FCaption);
    EXPECT_EQ(button->Hint(), e.FHint);
  }
  for (const Expected& e : {Expected{"LinkedItem", "&Open", "Open a file"},
                            Expected{"OwnItem", "Own item", "Own item hint"}}) {
    SCOPED_TRACE(e.FName);
    auto* item = Find<TMenuItem>(form.get(), e.FName);
    EXPECT_EQ(item->Caption(), e.FCaption);
    EXPECT_EQ(item->Hint(), e.FHint);
  }
  EXPECT_EQ(WriteText(form.get()), kLinkedForm);
  EXPECT_EQ(WriteBinary(form.get()), binary);
  EXPECT_EQ(WriteBinary(ReadBinary(WriteBinary(form.get())).get()), binary);
}

// A change of the action reaches a client's property only while it equals the action's old
// value; a client that took a value of its own keeps it, and one that takes the action's
// value again is linked again.
TEST(ActionLinks, ChangesReachOnlyTheLinkedPropertiesOfEachClient) {
  TForm form(nullptr);
  auto* action = new TAction(&form);
  action->SetCaption("&Open");
  action->SetHint("Open a file");
  auto* linked = new TButton(&form);
  auto* own = new TButton(&form);
  auto* linkedItem = new TMenuItem(&form);
  auto* ownItem = new TMenuItem(&form);
  for (TButton* b : {linked, own}) {
    b->SetParent(&form);
    b->SetAction(action);  // linked at run time: everything is copied
  }
  linkedItem->SetAction(action);
  ownItem->SetAction(action);
  EXPECT_EQ(own->Caption(), "&Open");
  own->SetCaption("Mine");
  own->SetEnabled(false);
  ownItem->SetHint("My hint");
  ownItem->SetChecked(true);

  action->SetCaption("&Öffnen");
  action->SetHint("Datei öffnen");
  action->SetEnabled(false);
  action->SetChecked(true);
  action->SetEnabled(true);
  struct Expected {
    const char* FName;
    String FCaption, FHint;
    String FActual[2];
  };
  const Expected cases[] = {
      {"linked button", "&Öffnen", "Datei öffnen", {linked->Caption(), linked->Hint()}},
      {"own button", "Mine", "Datei öffnen", {own->Caption(), own->Hint()}},
      {"linked item", "&Öffnen", "Datei öffnen", {linkedItem->Caption(), linkedItem->Hint()}},
      {"own item", "&Öffnen", "My hint", {ownItem->Caption(), ownItem->Hint()}},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.FName);
    EXPECT_EQ(e.FActual[0], e.FCaption);
    EXPECT_EQ(e.FActual[1], e.FHint);
  }
  // Enabled went false and back: the linked button followed both ways; the own one was
  // false already when the action went false, so it shared the value and followed back.
  EXPECT_TRUE(linked->Enabled());
  EXPECT_TRUE(own->Enabled());
  EXPECT_TRUE(linkedItem->Checked());
  EXPECT_TRUE(ownItem->Checked());
  EXPECT_TRUE(linked->IsCaptionLinked());
  EXPECT_FALSE(own->IsCaptionLinked());

  own->SetCaption("&Öffnen");  // the action's value again: linked again
  action->SetCaption("&Open");
  EXPECT_EQ(own->Caption(), "&Open");
}

// While a form is read, linking copies a property only where the client still has its
// default, whatever the order of the properties in the file.
TEST(ActionLinks, ReadingCopiesOnlyIntoDefaults) {
  const char* const text = R"(object Form1: TForm
  object Plain: TButton
    Action = Off
  end
  object Shown: TButton
    Action = Off
    Caption = 'Kept'
    Enabled = False
  end
  object ActionList1: TActionList
    object Off: TAction
      Caption = 'Off'
      Hint = 'Switched off'
      Enabled = False
      Visible = False
    end
  end
end
)";
  auto form = ReadBinary(ObjectTextToBinary(text));
  auto* plain = Find<TButton>(form.get(), "Plain");
  auto* shown = Find<TButton>(form.get(), "Shown");
  EXPECT_EQ(plain->Caption(), "Off");
  EXPECT_EQ(plain->Hint(), "Switched off");
  EXPECT_FALSE(plain->Enabled());
  EXPECT_FALSE(plain->Visible());
  EXPECT_EQ(shown->Caption(), "Kept");
  EXPECT_EQ(shown->Hint(), "Switched off");
  EXPECT_FALSE(shown->Enabled());
  EXPECT_FALSE(shown->Visible());
}

// An action that leaves its owner's tree unlinks the clients in it; none of them is called
// on later changes, also once it is freed.
TEST(ActionLinks, AnActionLeavingTheTreeUnlinksItsClients) {
  TForm form(nullptr);
  auto* action = new TAction(&form);
  action->SetCaption("Before");
  auto* button = new TButton(&form);
  button->SetParent(&form);
  auto* item = new TMenuItem(&form);
  button->SetAction(action);
  item->SetAction(action);
  TComponent elsewhere(nullptr);
  elsewhere.InsertComponent(action);
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(action->ClientCount(), 0);
  delete button;
  delete item;
  action->SetCaption("After");  // would reach freed clients if they were still registered
  EXPECT_EQ(action->Caption(), "After");
}
