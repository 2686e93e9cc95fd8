// Tree nodes and list items: building, numbering, deleting, update locks and stored data.
#include <gtest/gtest.h>

#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/controls/TreeView.h"

using namespace vcl;

namespace {

/// Root A (children A1, A2 (child A2a)), root B.
TTreeNode* BuildSample(TTreeNodes* AItems) {
  TTreeNode* a = AItems->Add(nullptr, "A");
  AItems->AddChild(a, "A1");
  TTreeNode* a2 = AItems->AddChild(a, "A2");
  AItems->AddChild(a2, "A2a");
  // The first argument is a sibling here, not a parent, so B joins A's level and lands after A's
  // whole subtree, at index 4.
  AItems->Add(a, "B");
  return a;
}

// Writes each node as text/level in index order with a space after it, so expected strings end in
// a space and an empty list gives "". Both index lookups feed the result and must agree.
String Texts(const TTreeNodes* AItems) {
  String s;
  for (int i = 0; i < AItems->Count(); ++i)
    s += AItems->GetNodeFromIndex(i)->Text() + "/" + IntToStr(AItems->Item(i)->Level()) + " ";
  return s;
}

}  // namespace

TEST(ControlsTree, NodesAreNumberedInPreOrderOverAllLevels) {
  TForm form(nullptr);
  auto* tree = new TTreeView(&form);
  TTreeNodes* items = tree->Items();
  TTreeNode* a = BuildSample(items);
  EXPECT_EQ(items->Count(), 5);
  EXPECT_EQ(Texts(items), "A/0 A1/1 A2/1 A2a/2 B/0 ");
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->Item(1)->Text(), "A2");
  EXPECT_EQ(a->Item(1)->Parent(), a);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(items->Item(3)->AbsoluteIndex(), 3);
  // By index the node before B is A2a, but a sibling has the same parent, so the answer is A.
  EXPECT_EQ(items->Item(4)->GetPrevSibling(), a);
  EXPECT_THROW(items->Item(5), ETreeViewError);
  EXPECT_THROW(a->Item(-1), ETreeViewError);
  items->AddChildFirst(a, "A0");
  items->AddFirst(a, "Z");
  // A0 has shifted the children by one: Item(2) is now A2, so A1b goes between A1 and A2.
  items->Insert(a->Item(2), "A1b");
  EXPECT_EQ(Texts(items), "Z/0 A/0 A0/1 A1/1 A1b/1 A2/1 A2a/2 B/0 ");
}

TEST(ControlsTree, DeletingANodeTakesItsSubtreeAndClearsTheSelection) {
  TForm form(nullptr);
  auto* tree = new TTreeView(&form);
  TTreeNode* a = BuildSample(tree->Items());
  TTreeNode* a2 = a->Item(1);
  // The selection sits below the node deleted next, so clearing it only when the deleted node
  // itself is selected would leave a dangling pointer.
  tree->SetSelected(a2->Item(0));
  a2->Delete();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_EQ(Texts(tree->Items()), "A/0 A1/1 B/0 ");
  delete a;
  EXPECT_EQ(Texts(tree->Items()), "B/0 ");
  tree->Items()->Clear();
  EXPECT_EQ(tree->Items()->Count(), 0);
  EXPECT_EQ(tree->Items()->GetFirstNode(), nullptr);
}

TEST(ControlsTree, UpdateLocksCountAndBalance) {
  TTreeNodes nodes(nullptr);
  nodes.BeginUpdate();
  nodes.BeginUpdate();
  EXPECT_EQ(nodes.UpdateCount(), 2);
  nodes.EndUpdate();
  nodes.EndUpdate();
  EXPECT_EQ(nodes.UpdateCount(), 0);
  nodes.EndUpdate();  // unbalanced: ignored
  EXPECT_EQ(nodes.UpdateCount(), 0);
}

TEST(ControlsTree, NodeDataRoundTripsAndBadDataIsRefused) {
  TTreeNodes nodes(nullptr);
  TTreeNode* a = BuildSample(&nodes);
  a->SetImageIndex(3);
  a->SetExpanded(true);
  // The length is explicit because the text holds a zero byte, where a plain C string would end.
  // Its six bytes must survive storage.
  a->Item(0)->SetText(String("caf\xE9\0x", 6));
  TMemoryStream data;
  nodes.WriteData(&data);
  TTreeNodes copy(nullptr);
  data.SetPosition(0);
  copy.ReadData(&data);
  EXPECT_EQ(Texts(&copy), Texts(&nodes));
  EXPECT_EQ(copy.Item(0)->ImageIndex(), 3);
  EXPECT_TRUE(copy.Item(0)->Expanded());
  EXPECT_EQ(copy.Item(1)->Text(), String("caf\xE9\0x", 6));
  TTreeNodes assigned(nullptr);
  assigned.Assign(&nodes);
  EXPECT_EQ(Texts(&assigned), Texts(&nodes));

  const std::string good(data.Memory(), static_cast<size_t>(data.Size()));
  // Packs each value as four bytes, lowest first: 1 gives 01 00 00 00 and -1 gives FF FF FF FF.
  auto bytes = [](std::initializer_list<int> AInts) {
    std::string s;
    for (int v : AInts)
      for (int i = 0; i < 4; ++i)
        s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
  };
  const std::string bad[] = {
      good.substr(0, good.size() - 1),                         // cut short
      bytes({-1}),                                             // negative count
      bytes({1000000}),                                        // more nodes than bytes
      bytes({1, 0, 0, 0, 0}) + '\0' + bytes({0, 0x7FFFFFFF}),  // text longer than the data
  };
  for (const std::string& b : bad) {
    TStringStream s(b);
    TTreeNodes target(nullptr);
    // A failed read must not leave this earlier node, nor any node read before the error, and must
    // release any update lock it took.
    target.Add(nullptr, "kept?");
    EXPECT_THROW(target.ReadData(&s), EReadError);
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(target.UpdateCount(), 0);
  }
}
