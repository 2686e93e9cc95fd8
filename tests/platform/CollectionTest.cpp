// TCollection, TCollectionItem and TOwnedCollection: ownership, order, IDs, updates, copying.
#include <gtest/gtest.h>

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/classes/TypInfo.h"

using namespace vcl;

namespace {

// FText is what an item copies through Assign and shows through DisplayName, so a text tells a
// test which item it holds after inserts, moves and copies.
class TNamedItem : public TCollectionItem {
  VCL_CLASS(TNamedItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  String FText;
  // A TNamedItem source gives up its text. Another source falls through to the inherited Assign,
  // the same path TPlainItem takes by having no override.
  void Assign(TPersistent* ASource) override {
    if (auto* i = As<TNamedItem>(ASource)) {
      FText = i->FText;
      return;
    }
    TCollectionItem::Assign(ASource);
  }
  String DisplayName() const override { return FText; }
};

/// Item with no copy of its own: copying it is the platform's assignment error.
class TPlainItem : public TCollectionItem {
  VCL_CLASS(TPlainItem, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
};

/// Records the collection's notifications.
class TWatchedCollection : public TOwnedCollection {
  VCL_CLASS(TWatchedCollection, TOwnedCollection)

 public:
  using TOwnedCollection::TOwnedCollection;
  // Update and Notify write to the same log in the order they are called, so one vector comparison
  // checks both kinds of call and their order.
  std::vector<std::string> FLog;

 protected:
  // A null item means the change concerns the collection as a whole.
  void Update(TCollectionItem* AItem) override {
    FLog.push_back(AItem ? "update item" : "update all");
  }
  void Notify(TCollectionItem*, TCollectionNotification AAction) override {
    FLog.push_back(AAction == cnAdded      ? "added"
                   : AAction == cnDeleting ? "deleting"
                                           : "extracting");
  }
};

class THolder : public TComponent {
  VCL_CLASS(THolder, TComponent)

 public:
  // The collection takes the holder as its owner, which GetOwner and the name path rely on; the
  // class reference decides what Add creates.
  explicit THolder(TComponent* AOwner)
      : TComponent(AOwner),
        FPanels(std::make_unique<TWatchedCollection>(this, TNamedItem::StaticClass())) {}
  TWatchedCollection* Panels() const { return FPanels.get(); }

 private:
  // The name path test expects "StatusBar1.Panels", so the published name and that expectation
  // have to change together.
  static void PublishProperties(TPropList& AList) { AList.Object("Panels", &THolder::Panels); }
  std::unique_ptr<TWatchedCollection> FPanels;
};

// The cast is unchecked, so AColl must have been built with TNamedItem's class.
TNamedItem* AddNamed(TCollection* AColl, const char* AText) {
  auto* item = static_cast<TNamedItem*>(AColl->Add());
  item->FText = AText;
  return item;
}

std::string Texts(TCollection* AColl) {
  std::string s;
  for (int i = 0; i < AColl->Count(); ++i) s += static_cast<TNamedItem*>(AColl->Items(i))->FText;
  return s;
}

}  // namespace

VCL_DEFINE_COLLECTION_ITEM(TNamedItem)
VCL_DEFINE_COLLECTION_ITEM(TPlainItem)
VCL_DEFINE_CLASS(TWatchedCollection)
VCL_DEFINE_COMPONENT(THolder)

TEST(Collection, ItemsAreOwnedOrderedAndNumbered) {
  TCollection coll(TNamedItem::StaticClass());
  auto* a = AddNamed(&coll, "a");
  auto* b = AddNamed(&coll, "b");
  static_cast<TNamedItem*>(coll.Insert(1))->FText = "x";
  EXPECT_EQ(Texts(&coll), "axb");
  EXPECT_TRUE(Is<TNamedItem>(coll.Items(1)));
  EXPECT_EQ(b->Index(), 2);
  // IDs follow the order of creation: a has 0, b has 1, x has 2. Inserting x moves b to index 2
  // but leaves its ID alone.
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(coll.FindItemID(1), b);
  // Moving b to the front shifts the others back by one, from "axb" to "bax".
  b->SetIndex(0);
  EXPECT_EQ(Texts(&coll), "bax");
  delete a;  // an item freed first leaves its collection
  EXPECT_EQ(Texts(&coll), "bx");
  coll.Delete(0);
  EXPECT_EQ(Texts(&coll), "x");
  EXPECT_THROW(coll.Items(1), EListError);
  // One item is left here, so 5 lies beyond the end and is refused instead of being clamped.
  EXPECT_THROW(coll.Insert(5), EListError);
  TCollection other(TNamedItem::StaticClass());
  // The item changes collection without being freed: coll drops to zero and other reads "x".
  coll.Items(0)->SetCollection(&other);
  EXPECT_EQ(coll.Count(), 0);
  EXPECT_EQ(Texts(&other), "x");
  AddNamed(&coll, "y");
  coll.Clear();
  EXPECT_EQ(coll.Count(), 0);
  EXPECT_THROW((void)TCollection(TComponent::StaticClass()), EInvalidOperation);
}

TEST(Collection, AssignCopiesItemByItemThroughItemAssign) {
  TCollection source(TNamedItem::StaticClass()), dest(TNamedItem::StaticClass());
  AddNamed(&source, "p");
  AddNamed(&source, "q");
  AddNamed(&dest, "old");
  dest.Assign(&source);
  EXPECT_EQ(Texts(&dest), "pq");
  EXPECT_NE(dest.Items(0), source.Items(0));
  // Copies the text "p" over the second item's "q", which turns "pq" into "pp".
  dest.SetItems(1, static_cast<TCollectionItem*>(source.Items(0)));
  EXPECT_EQ(Texts(&dest), "pp");
  TCollection plain(TPlainItem::StaticClass()), copy(TPlainItem::StaticClass());
  plain.Add();
  try {
    copy.Assign(&plain);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPlainItem to a TPlainItem");
  }
}

TEST(Collection, UpdatesAreBatchedAndNotificationsTold) {
  THolder holder(nullptr);
  TWatchedCollection* panels = holder.Panels();
  panels->BeginUpdate();
  AddNamed(panels, "a");
  AddNamed(panels, "b");
  // Inside the batch the additions are still told at once; the update is held back until
  // EndUpdate.
  EXPECT_EQ(panels->FLog, (std::vector<std::string>{"added", "added"}));
  panels->EndUpdate();
  EXPECT_EQ(panels->FLog.back(), "update all");
  panels->FLog.clear();
  panels->Delete(0);
  // Outside a batch one deletion gives both notifications first and then its own update.
  EXPECT_EQ(panels->FLog, (std::vector<std::string>{"deleting", "extracting", "update all"}));
}

TEST(Collection, NamePathsFollowTheOwner) {
  THolder holder(nullptr);
  holder.SetName("StatusBar1");
  AddNamed(holder.Panels(), "a");
  AddNamed(holder.Panels(), "b");
  EXPECT_EQ(holder.Panels()->GetOwner(), &holder);
  EXPECT_EQ(holder.Panels()->GetNamePath(), "StatusBar1.Panels");
  EXPECT_EQ(holder.Panels()->Items(1)->GetNamePath(), "StatusBar1.Panels[1]");
  EXPECT_EQ(holder.Panels()->Items(1)->DisplayName(), "b");
  TCollection loose(TNamedItem::StaticClass());
  // A collection without an owner has no path to build on, so its class name takes that place, and
  // its items add their index to it.
  EXPECT_EQ(loose.GetNamePath(), "TCollection");
  EXPECT_EQ(loose.Add()->GetNamePath(), "TCollection[0]");
}
