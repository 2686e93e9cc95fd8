// Screen: form registration, activation and OnActiveFormChange.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

using namespace vcl;

namespace {

/// Records every OnActiveFormChange with the form active at that moment; restores the
/// screen's handler when done.
class ScreenTest : public ::testing::Test {
 protected:
  // Screen is shared by the tests, so its handler is saved before being replaced. The new one
  // captures the fixture and must not stay behind after it.
  void SetUp() override {
    FSaved = Screen->OnActiveFormChange;
    Screen->OnActiveFormChange = [this](TObject* Sender) {
      EXPECT_EQ(Sender, static_cast<TObject*>(Screen));
      // Reads the active form at the moment of the event; a null entry records that no form was
      // active.
      FLog.push_back(Screen->ActiveCustomForm());
    };
  }
  void TearDown() override {
    // The handler goes back before the active form is cleared, so that last change no longer
    // reaches the fixture's log.
    Screen->OnActiveFormChange = FSaved;
    Screen->SetActiveCustomForm(nullptr);
  }
  std::vector<TCustomForm*> FLog;
  TNotifyEvent FSaved;
};

}  // namespace

TEST_F(ScreenTest, FormsJoinOnConstructionAndLeaveOnDestruction) {
  // Other forms may already be registered, so the test compares against these starting counts
  // instead of fixed numbers.
  const int customBefore = Screen->CustomFormCount();
  const int formsBefore = Screen->FormCount();
  auto* form = new TForm(nullptr);
  auto* custom = new TCustomForm(nullptr);
  // A TForm enters both lists, a plain TCustomForm just the custom one: hence plus 2 here and plus
  // 1 below.
  EXPECT_EQ(Screen->CustomFormCount(), customBefore + 2);
  EXPECT_EQ(Screen->FormCount(), formsBefore + 1);
  EXPECT_EQ(Screen->CustomForms(customBefore), form);
  EXPECT_EQ(Screen->CustomForms(customBefore + 1), custom);
  EXPECT_EQ(Screen->Forms(formsBefore), form);
  EXPECT_THROW(Screen->Forms(formsBefore + 1), EListError);
  delete form;
  EXPECT_EQ(Screen->CustomFormCount(), customBefore + 1);
  // The later form moves down into the freed place.
  EXPECT_EQ(Screen->CustomForms(customBefore), custom);
  delete custom;
  EXPECT_EQ(Screen->CustomFormCount(), customBefore);
  // Creating and freeing forms that were never active fires no event.
  EXPECT_TRUE(FLog.empty());
}

TEST_F(ScreenTest, ActivationFiresOncePerChange) {
  TForm a(nullptr), b(nullptr);
  TCustomForm c(nullptr);
  int activated = 0, deactivated = 0;
  a.OnActivate = [&](TObject*) { ++activated; };
  a.OnDeactivate = [&](TObject*) { ++deactivated; };
  a.Show();
  EXPECT_TRUE(a.Visible());
  a.SetFocus();  // already active: no event
  b.SetFocus();
  Screen->SetActiveCustomForm(&c);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);  // c is not a TForm
  EXPECT_EQ(Screen->ActiveCustomForm(), &c);
  Screen->SetActiveCustomForm(&a);
  EXPECT_EQ(Screen->ActiveForm(), &a);
  // Show(a), b.SetFocus, then c and a set directly give four entries; the repeated a.SetFocus adds
  // none. Form a is activated twice and loses activation once, to b.
  EXPECT_EQ(FLog, (std::vector<TCustomForm*>{&a, &b, &c, &a}));
  EXPECT_EQ(activated, 2);
  EXPECT_EQ(deactivated, 1);
  // A control's SetFocus activates its form and becomes its active control.
  auto* button = new TButton(&b);
  // The button is focused through its parent chain, so it needs b as parent first.
  button->SetParent(&b);
  button->SetFocus();
  EXPECT_EQ(Screen->ActiveCustomForm(), &b);
  EXPECT_EQ(b.ActiveControl(), button);
  EXPECT_TRUE(button->Focused());
  // Freeing the focused control must clear the form's pointer to it, or ActiveControl would
  // dangle.
  delete button;
  EXPECT_EQ(b.ActiveControl(), nullptr);
}

TEST_F(ScreenTest, HidingOrFreeingTheActiveFormLeavesNoneActive) {
  auto* a = new TForm(nullptr);
  TForm b(nullptr);
  a->Show();
  a->Hide();
  EXPECT_EQ(Screen->ActiveCustomForm(), nullptr);
  b.Show();
  b.Close();  // the default close action hides
  EXPECT_FALSE(b.Visible());
  a->Show();
  FLog.clear();
  delete a;
  // The log was cleared after Show, so the single null entry comes from the deletion.
  EXPECT_EQ(FLog, std::vector<TCustomForm*>{nullptr});
  // The pointer leads to a log, not a form, so it may be compared with the registered forms but
  // not read through.
  EXPECT_THROW(Screen->SetActiveCustomForm(reinterpret_cast<TCustomForm*>(&FLog)),
               EInvalidOperation);
}

TEST_F(ScreenTest, CloseAsksAndHonoursTheCloseAction) {
  auto* form = new TForm(nullptr);
  form->Show();
  bool allow = false;
  // Captures allow by reference, so changing the variable later changes the answer.
  form->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
  form->Close();
  EXPECT_TRUE(form->Visible());
  allow = true;
  // The query now agrees, yet caNone still keeps the form open.
  form->OnClose = [](TObject*, TCloseAction& Action) { Action = caNone; };
  form->Close();
  EXPECT_TRUE(form->Visible());
  const int before = Screen->CustomFormCount();
  form->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
  // The pointer is dead after this call, so the checks below go through Screen.
  form->Close();  // frees the form
  EXPECT_EQ(Screen->CustomFormCount(), before - 1);
  EXPECT_EQ(Screen->ActiveCustomForm(), nullptr);
}
