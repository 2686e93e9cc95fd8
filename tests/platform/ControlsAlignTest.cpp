// Alignment: aligned children share their parent's client area in the platform's order.
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

using namespace vcl;

namespace {

TRect R(int ALeft, int ATop, int ARight, int ABottom) { return {ALeft, ATop, ARight, ABottom}; }

}  // namespace

TEST(ControlsAlign, ChildrenTakeTheirEdgeOfTheSpaceLeftInThePlatformsOrder) {
  // FOut runs parallel to FIn: entry i is the expected rectangle of input i, not of the i-th
  // control placed.
  struct Case {
    const char* FName;
    std::vector<TAlignBounds> FIn;
    std::vector<TRect> FOut;
  };
  const TRect client = R(0, 0, 200, 100);
  // In the first case top takes y 0 to 10 and bottom 85 to 100 across the full width. Left and
  // right then take x 0 to 20 and 170 to 200 between them, and the client gets (20, 10, 170, 85).
  // In the last case the second alTop is 50 high but only 20 remain, so it is cut to 80 to 100 and
  // the client is left with height 0.
  const Case cases[] = {
      {"kinds in their fixed order, whatever the list order",
       {{alClient, R(5, 5, 10, 10)},
        {alRight, R(0, 0, 30, 5)},
        {alLeft, R(0, 0, 20, 5)},
        {alBottom, R(0, 0, 5, 15)},
        {alTop, R(0, 0, 5, 10)}},
       {R(20, 10, 170, 85), R(170, 10, 200, 85), R(0, 10, 20, 85), R(0, 85, 200, 100),
        R(0, 0, 200, 10)}},
      {"alTop in order of Top, ties in list order",
       {{alTop, R(0, 50, 5, 60)}, {alTop, R(0, 0, 5, 20)}, {alTop, R(0, 0, 5, 5)}},
       {R(0, 25, 200, 35), R(0, 0, 200, 20), R(0, 20, 200, 25)}},
      {"alBottom from the bottom up, the lowest first",
       {{alBottom, R(0, 10, 5, 20)}, {alBottom, R(0, 80, 5, 90)}},
       {R(0, 80, 200, 90), R(0, 90, 200, 100)}},
      {"alRight from the right, the rightmost first",
       {{alRight, R(10, 0, 20, 5)}, {alRight, R(100, 0, 140, 5)}},
       {R(150, 0, 160, 100), R(160, 0, 200, 100)}},
      {"space never below nothing",
       {{alTop, R(0, 0, 5, 80)},
        {alTop, R(0, 90, 5, 140)},
        {alClient, R(0, 0, 1, 1)},
        {alNone, R(7, 8, 9, 10)}},
       {R(0, 0, 200, 80), R(0, 80, 200, 100), R(0, 100, 200, 100), R(7, 8, 9, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    // The arranger writes its results over the items it is given, so it works on a copy of the
    // constant case.
    std::vector<TAlignBounds> items = c.FIn;
    ArrangeAlignedBounds(client, items);
    // Fatal on a mismatch, because the loop below indexes FOut by the item's position.
    ASSERT_EQ(items.size(), c.FOut.size());
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i].FBounds, c.FOut[i]);
    }
  }
}

TEST(ControlsAlign, AFormLaysOutItsVisibleChildrenInItsClientArea) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 316, 239);
  form.SetClientWidth(300);
  // The client size is set after the outer bounds, so the expected values rest on 300 by 200
  // whatever the frame takes.
  form.SetClientHeight(200);
  auto* top = new TPanel(&form);
  auto* client = new TPanel(&form);
  auto* hidden = new TPanel(&form);
  auto* free = new TButton(&form);
  for (TControl* c : std::initializer_list<TControl*>{top, client, hidden, free})
    c->SetParent(&form);
  top->SetBounds(3, 3, 10, 40);
  top->SetAlign(alTop);
  client->SetAlign(alClient);
  hidden->SetBounds(1, 2, 3, 4);
  hidden->SetAlign(alBottom);
  // A hidden control takes no space. Were its height of 4 counted, the client panel would get 156
  // instead of 160.
  hidden->SetVisible(false);
  free->SetBounds(8, 8, 75, 25);
  form.AlignControls();
  EXPECT_EQ(top->Top() + top->Height(), 40);
  EXPECT_EQ(top->Width(), 300);
  EXPECT_EQ(client->Top(), 40);
  EXPECT_EQ(client->Height(), 160);
  EXPECT_EQ(client->Width(), 300);
  // 1 + 2 + 3 + 4 = 10, the bounds set above, in one sum.
  EXPECT_EQ(hidden->Left() + hidden->Top() + hidden->Width() + hidden->Height(), 10);
  EXPECT_EQ(free->Left(), 8);
  EXPECT_EQ(free->Width(), 75);
}
