// Controls: class hierarchy, parent/child lists and freeing, fonts, menus, actions, pages and
// tool bars.
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/ActnList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TabControls.h"
#include "platform/controls/ToolBar.h"
#include "platform/controls/TreeView.h"

using namespace vcl;

TEST(ControlsHierarchy, HandlerClassesDescendFromTheirPlatformAncestors) {
  struct Case {
    TClass FClass, FAncestor;
  };
  // InheritsFrom looks at the whole chain, so a row states that the second class is an ancestor at
  // some depth, not that it is the direct parent.
  const Case cases[] = {
      {TLabel::StaticClass(), TCustomLabel::StaticClass()},
      {TCustomLabel::StaticClass(), TGraphicControl::StaticClass()},
      {TSpeedButton::StaticClass(), TGraphicControl::StaticClass()},
      {TToolButton::StaticClass(), TGraphicControl::StaticClass()},
      {TPanel::StaticClass(), TCustomPanel::StaticClass()},
      {TCustomPanel::StaticClass(), TCustomControl::StaticClass()},
      {TGroupBox::StaticClass(), TCustomGroupBox::StaticClass()},
      {TCustomGroupBox::StaticClass(), TCustomControl::StaticClass()},
      {TCustomControl::StaticClass(), TWinControl::StaticClass()},
      {TTabControl::StaticClass(), TCustomTabControl::StaticClass()},
      {TPageControl::StaticClass(), TCustomTabControl::StaticClass()},
      {TCustomTabControl::StaticClass(), TWinControl::StaticClass()},
      {TButton::StaticClass(), TButtonControl::StaticClass()},
      {TCheckBox::StaticClass(), TButtonControl::StaticClass()},
      {TRadioButton::StaticClass(), TButtonControl::StaticClass()},
      {TButtonControl::StaticClass(), TWinControl::StaticClass()},
      {TComboBox::StaticClass(), TCustomComboBox::StaticClass()},
      {TCustomComboBox::StaticClass(), TWinControl::StaticClass()},
      {TListBox::StaticClass(), TCustomListBox::StaticClass()},
      {TCustomListBox::StaticClass(), TWinControl::StaticClass()},
      {TTreeView::StaticClass(), TCustomTreeView::StaticClass()},
      {TCustomTreeView::StaticClass(), TWinControl::StaticClass()},
      {TToolBar::StaticClass(), TWinControl::StaticClass()},
      {TTabSheet::StaticClass(), TWinControl::StaticClass()},
      {TForm::StaticClass(), TCustomForm::StaticClass()},
      {TCustomForm::StaticClass(), TScrollingWinControl::StaticClass()},
      {TScrollingWinControl::StaticClass(), TWinControl::StaticClass()},
      {TWinControl::StaticClass(), TControl::StaticClass()},
      {TGraphicControl::StaticClass(), TControl::StaticClass()},
      {TControl::StaticClass(), TComponent::StaticClass()},
      {TMainMenu::StaticClass(), TMenu::StaticClass()},
      {TPopupMenu::StaticClass(), TMenu::StaticClass()},
      {TMenu::StaticClass(), TComponent::StaticClass()},
      {TMenuItem::StaticClass(), TComponent::StaticClass()},
      {TActionList::StaticClass(), TCustomActionList::StaticClass()},
      {TCustomActionList::StaticClass(), TComponent::StaticClass()},
      {TAction::StaticClass(), TCustomAction::StaticClass()},
      {TCustomAction::StaticClass(), TContainedAction::StaticClass()},
      {TFont::StaticClass(), TPersistent::StaticClass()},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.FClass->InheritsFrom(c.FAncestor))
        << c.FClass->ClassName() << " from " << c.FAncestor->ClassName();
    // A class counts as inheriting from itself, so the reverse check also catches a row whose two
    // names stand for the same class.
    EXPECT_FALSE(c.FAncestor->InheritsFrom(c.FClass)) << c.FAncestor->ClassName();
  }
  // Graphic controls are not windowed; windowed ones are not graphic.
  EXPECT_FALSE(TCustomLabel::StaticClass()->InheritsFrom(TWinControl::StaticClass()));
  EXPECT_FALSE(TCustomPanel::StaticClass()->InheritsFrom(TGraphicControl::StaticClass()));
}

TEST(ControlsParent, SettingParentMovesTheControlBetweenLists) {
  TForm form(nullptr);
  auto* a = new TPanel(&form);
  auto* b = new TPanel(&form);
  auto* button = new TButton(&form);
  a->SetParent(&form);
  b->SetParent(&form);
  button->SetParent(a);
  ASSERT_EQ(a->ControlCount(), 1);
  EXPECT_EQ(a->Controls(0), button);
  // One call does both halves of the move: the button leaves a's list and joins b's.
  button->SetParent(b);
  EXPECT_EQ(a->ControlCount(), 0);
  EXPECT_EQ(b->Controls(0), button);
  EXPECT_EQ(button->Parent(), b);
  EXPECT_THROW(a->Controls(0), EListError);
  // No cycles: a control cannot go below itself.
  EXPECT_THROW(b->SetParent(b), EInvalidOperation);
  auto* inner = new TPanel(&form);
  inner->SetParent(b);
  // inner already sits in b, so this would close a loop that a walk up the parents could never
  // leave. The refused call must leave b under the form.
  EXPECT_THROW(b->SetParent(inner), EInvalidOperation);
  EXPECT_EQ(b->Parent(), &form);
  button->SetParent(nullptr);
  // b held the button and inner; with the button taken out, inner remains.
  EXPECT_EQ(b->ControlCount(), 1);
  // The search climbs from inner over b to the form. The button has no parent now, so it finds
  // none, although the form still owns it.
  EXPECT_EQ(GetParentForm(inner), &form);
  EXPECT_EQ(GetParentForm(button), nullptr);
}

TEST(ControlsParent, ChildFreedFirstLeavesItsParent) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* label = new TLabel(&form);
  label->SetParent(panel);
  delete label;
  EXPECT_EQ(panel->ControlCount(), 0);
  // The form owned the panel and the label. The label's destructor takes it off both the parent's
  // list and the owner's, which leaves the panel.
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(ControlsParent, ParentFreedFirstReleasesChildrenToTheirOwner) {
  // The owner is a plain component and not a parent, which keeps the two relations apart: it
  // decides who frees, the parent just lists.
  TComponent owner(nullptr);
  auto* panel = new TPanel(&owner);
  auto* button = new TButton(&owner);
  button->SetParent(panel);
  delete panel;
  // The owner still holds the button, now without a parent.
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), button);
  EXPECT_EQ(button->Parent(), nullptr);
  // Owner freeing a parent and its children in any order: the sanitizer build checks it.
  auto* p2 = new TPanel(&owner);
  auto* b2 = new TButton(&owner);
  b2->SetParent(p2);
  auto* b3 = new TButton(nullptr);
  // b3 has no owner, and a parent does not free its children, so the test deletes it. This happens
  // while p2 still lives, so b3 leaves p2's list before the owner frees p2 at the end of the
  // scope.
  b3->SetParent(p2);
  delete b3;
}

TEST(ControlsFont, HeightAndSizeFollowTheDocumentedRule) {
  struct Case {
    int FSize, FHeight;
  };
  // The height is minus the size times 96/72, rounded: size 8 gives 10.67 and so -11, size 10
  // gives 13.33 and so -13. A negative size turns the sign round, -8 to 11.
  const Case cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {14, -19}, {-8, 11}};
  TFont font;
  for (const Case& c : cases) {
    font.SetSize(c.FSize);
    EXPECT_EQ(font.Height(), c.FHeight) << c.FSize;
    EXPECT_EQ(font.Size(), c.FSize) << c.FHeight;
  }
  font.SetHeight(-15);  // 11.25 points round to 11
  EXPECT_EQ(font.Size(), 11);
  // Halves round away from zero: -1.5 becomes -2 and 1.5 becomes 2. A zero divisor yields -1
  // instead of a fault.
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(ControlsFont, AssignCopiesEverythingAndRefusesOtherClasses) {
  TFont a, b;
  int changes = 0;
  // Attached to b alone, so the setters called on a do not count. Copying name, size, colour,
  // style, charset and pitch must arrive as a single change.
  b.OnChange = [&](TObject*) { ++changes; };
  a.SetName("Arial");
  a.SetSize(12);
  a.SetColor(clRed);
  a.SetStyle({fsBold, fsUnderline});
  a.SetCharset(RUSSIAN_CHARSET);
  a.SetPitch(fpFixed);
  b.Assign(&a);
  EXPECT_TRUE(b.SameAs(a));
  EXPECT_EQ(changes, 1);
  TStringList list;
  try {
    b.Assign(&list);
    FAIL() << "no assignment error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TStringList to a TFont");
  }
  EXPECT_THROW(b.Assign(nullptr), EConvertError);
  // Neither refused assignment may have altered b.
  EXPECT_TRUE(b.SameAs(a));
  String ident;
  int64_t value = 0;
  EXPECT_TRUE(ColorToIdent(clWindowText, ident));
  EXPECT_EQ(ident, "clWindowText");
  // The lookup ignores case: the lower-case spelling finds DEFAULT_CHARSET.
  EXPECT_TRUE(IdentToCharset("default_charset", value));
  EXPECT_EQ(value, DEFAULT_CHARSET);
}

TEST(ControlsFont, ParentFontFollowsUntilTheControlsOwnFontChanges) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* button = new TButton(&form);
  button->SetParent(panel);
  // The change runs down from the form through the panel to the button, since both still follow
  // their parent.
  form.Font()->SetName("Verdana");
  EXPECT_EQ(panel->Font()->Name(), "Verdana");
  EXPECT_EQ(button->Font()->Name(), "Verdana");
  EXPECT_TRUE(button->ParentFont());
  // Touching the control's own font ends the following. The button keeps the name it had
  // inherited, Verdana, when the form changes to Courier New.
  button->Font()->SetSize(14);
  EXPECT_FALSE(button->ParentFont());
  form.Font()->SetName("Courier New");
  EXPECT_EQ(panel->Font()->Name(), "Courier New");
  EXPECT_EQ(button->Font()->Name(), "Verdana");
  // Following again takes over the parent's present font at once, without waiting for its next
  // change.
  button->SetParentFont(true);
  EXPECT_EQ(button->Font()->Name(), "Courier New");
}

TEST(ControlsMenu, ItemsNestAndFreeTheirSubItems) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  auto* open = new TMenuItem(&form);
  auto* recent = new TMenuItem(&form);
  auto* first = new TMenuItem(&form);
  menu->Items()->Add(file);
  file->Add(open);
  // Inserted in front of open, which thereby moves to menu index 1.
  file->Insert(0, recent);
  recent->Add(first);
  ASSERT_EQ(file->Count(), 2);
  EXPECT_EQ(file->Items(0), recent);
  EXPECT_EQ(open->MenuIndex(), 1);
  EXPECT_EQ(first->GetParentMenu(), menu);
  // A top-level item reports the menu itself as its parent component, not the root item that
  // menu->Items() returns; a nested one reports the item above it.
  EXPECT_EQ(file->GetParentComponent(), menu);
  EXPECT_EQ(first->GetParentComponent(), recent);
  EXPECT_TRUE(first->HasParent());
  EXPECT_THROW(menu->Items()->Add(open), EMenuError);  // still in File
  EXPECT_THROW(first->Add(file), EMenuError);          // would make a cycle
  EXPECT_THROW(file->Items(2), EMenuError);
  // Delete takes the item out of the list without freeing it, so open can be added to recent
  // below.
  file->Delete(1);
  EXPECT_EQ(open->Parent(), nullptr);
  recent->Add(open);
  // The form owns menu, file, open, recent and first. Freeing recent takes two sub-items with it,
  // which leaves menu and file.
  EXPECT_EQ(form.ComponentCount(), 5);
  delete recent;  // frees first and open as well, each leaving the form
  EXPECT_EQ(file->Count(), 0);
  EXPECT_EQ(form.ComponentCount(), 2);
  std::vector<TComponent*> children;
  menu->GetChildren([&](TComponent* c) { children.push_back(c); }, &form);
  EXPECT_EQ(children, std::vector<TComponent*>{file});
}

TEST(ControlsActions, LinkedClientsFollowTheActionAndForgetItWhenFreed) {
  TForm form(nullptr);
  auto* list = new TActionList(&form);
  auto* action = new TAction(&form);
  action->SetActionList(list);
  action->SetCaption("&Open");
  action->SetHint("Open a file");
  auto* button = new TButton(&form);
  button->SetParent(&form);
  auto* item = new TMenuItem(&form);
  // Linking copies the action's caption and hint at once, as the next checks show for button and
  // item.
  button->SetAction(action);
  item->SetAction(action);
  EXPECT_EQ(button->Caption(), "&Open");
  EXPECT_EQ(item->Hint(), "Open a file");
  // Set after linking, so the new caption has to be passed on to the clients already attached.
  action->SetCaption("&Öffnen");
  EXPECT_EQ(button->Caption(), "&Öffnen");
  EXPECT_EQ(item->Caption(), "&Öffnen");
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  // Neither client has a click handler of its own; both clicks end in the action's OnExecute,
  // giving 2.
  button->Click();
  item->Click();
  EXPECT_EQ(executed, 2);
  EXPECT_EQ(list->ActionCount(), 1);
  EXPECT_EQ(action->GetParentComponent(), list);
  delete action;
  // The clients' links must be cleared when the action goes, or the next click would use a freed
  // object.
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(list->ActionCount(), 0);
  // An action list frees the actions it still holds.
  auto* kept = new TAction(&form);
  kept->SetActionList(list);
  const int before = form.ComponentCount();
  delete list;
  // The list and the action it held both leave the form, hence minus 2.
  EXPECT_EQ(form.ComponentCount(), before - 2);
}

TEST(ControlsPages, SheetsJoinThroughTheirParentAndTabsMirrorCaptions) {
  TForm form(nullptr);
  auto* pages = new TPageControl(&form);
  pages->SetParent(&form);
  auto* one = new TTabSheet(&form);
  auto* two = new TTabSheet(&form);
  auto* three = new TTabSheet(&form);
  one->SetCaption("One");
  // SetPageControl and SetParent are two ways to the same result. Captions are set before joining
  // for one and three and after it for two, so the tabs must pick up both.
  one->SetPageControl(pages);
  two->SetParent(pages);
  two->SetCaption("Two");
  three->SetCaption("Three");
  three->SetPageControl(pages);
  ASSERT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->Pages(1), two);
  EXPECT_EQ(two->PageControl(), pages);
  EXPECT_EQ(pages->Tabs()->Text(), "One\r\nTwo\r\nThree\r\n");
  // The order becomes Three, One, Two, and the tab texts must move along with the pages. That puts
  // two at index 2 when it is made active.
  three->SetPageIndex(0);
  EXPECT_EQ(pages->Pages(0), three);
  EXPECT_EQ(pages->Tabs()->Get(0), "Three");
  pages->SetActivePage(two);
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  delete two;
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), one);  // the page before takes over
  auto* other = new TPageControl(&form);
  // With no page active, moving one away cannot promote a neighbour, so ActivePage has to stay
  // null to the end.
  pages->SetActivePage(nullptr);
  one->SetParent(other);
  // three is the page left behind.
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(other->Pages(0), one);
  pages->SetActivePage(one);  // not a page of this control: ignored
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_THROW(pages->Pages(1), EListError);
}

TEST(ControlsToolBar, ButtonsJoinThroughTheirParentAndLeaveWhenFreed) {
  TForm form(nullptr);
  auto* bar = new TToolBar(&form);
  bar->SetParent(&form);
  auto* a = new TToolButton(&form);
  auto* b = new TToolButton(&form);
  auto* edit = new TComboBox(&form);
  a->SetParent(bar);
  edit->SetParent(bar);
  b->SetParent(bar);
  // The combo box is a child of the bar but not a button: three controls, two buttons. b is the
  // third child and yet has button index 1.
  ASSERT_EQ(bar->ButtonCount(), 2);
  EXPECT_EQ(bar->Buttons(1), b);
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(bar->ControlCount(), 3);
  delete a;
  EXPECT_EQ(bar->ButtonCount(), 1);
  EXPECT_EQ(bar->Buttons(0), b);
  // A new parent is enough to take the button off the bar's list and clear its ToolBar.
  b->SetParent(&form);
  EXPECT_EQ(bar->ButtonCount(), 0);
  EXPECT_EQ(b->ToolBar(), nullptr);
  // Put back so that the bar is deleted while it still holds a button.
  b->SetParent(bar);
  delete bar;  // b survives, owned by the form, without a parent
  EXPECT_EQ(b->Parent(), nullptr);
}

TEST(ControlsButtons, RadioButtonsOfOneParentExcludeEachOther) {
  TForm form(nullptr);
  auto* box = new TGroupBox(&form);
  box->SetParent(&form);
  auto* r1 = new TRadioButton(&form);
  auto* r2 = new TRadioButton(&form);
  auto* elsewhere = new TRadioButton(&form);
  r1->SetParent(box);
  r2->SetParent(box);
  // This one sits directly on the form that also holds the box. Groups go by immediate parent, so
  // checking r1 and r2 must leave it checked.
  elsewhere->SetParent(&form);
  elsewhere->SetChecked(true);
  r1->SetChecked(true);
  // Checking r2 clears r1, its neighbour in the box.
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
  EXPECT_TRUE(r2->Checked());
  EXPECT_TRUE(elsewhere->Checked());
}
