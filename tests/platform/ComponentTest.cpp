// Ownership, names and free notifications of TComponent.
#include <gtest/gtest.h>

#include <vector>

#include "platform/classes/Component.h"

using namespace vcl;

namespace {

class TWatcher : public TComponent {
  VCL_CLASS(TWatcher, TComponent)

 public:
  using TComponent::TComponent;
  TComponent* FWatched = nullptr;
  std::vector<TComponent*>* FLog = nullptr;
  void Watch(TComponent* AOther) {
    FWatched = AOther;
    AOther->FreeNotification(this);
  }
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == FWatched) {
      FWatched = nullptr;
      if (FLog) FLog->push_back(AComponent);
    }
  }
};
VCL_DEFINE_COMPONENT(TWatcher)

}  // namespace

TEST(Component, OwnerFreesOwnedAndChildLeavesOwnerWhenFreedFirst) {
  auto* root = new TComponent(nullptr);
  auto* a = new TComponent(root);
  auto* b = new TComponent(root);
  a->SetName("A");
  b->SetName("B");
  EXPECT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(root->FindComponent("b"), b);
  delete a;
  EXPECT_EQ(root->ComponentCount(), 1);
  EXPECT_EQ(root->Components(0), b);
  EXPECT_THROW(root->Components(1), EListError);
  delete root;  // frees b; the sanitizer build checks nothing leaks
}

TEST(Component, NamesAreIdentifiersAndUniqueAmongSiblings) {
  TComponent root(nullptr);
  auto* a = new TComponent(&root);
  auto* b = new TComponent(&root);
  a->SetName("Button1");
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  EXPECT_THROW(b->SetName("1x"), EComponentError);
  try {
    b->SetName("a b");
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "Component name \"a b\" is not valid");
  }
  EXPECT_EQ(b->Name(), "");
}

TEST(Component, FreeNotificationReachesWatcherOnce) {
  TComponent root(nullptr);
  std::vector<TComponent*> log;
  auto* watcher = new TWatcher(&root);
  watcher->FLog = &log;
  auto* other = new TComponent(nullptr);
  watcher->Watch(other);
  delete other;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], other);
  EXPECT_EQ(watcher->FWatched, nullptr);
}

TEST(Component, MetaclassCreatesByClassReference) {
  TComponent root(nullptr);
  TComponent* c = TWatcher::StaticClass()->Create(&root);
  EXPECT_EQ(c->ClassName(), "TWatcher");
  EXPECT_TRUE(c->InheritsFrom(TComponent::StaticClass()));
  EXPECT_EQ(c->ClassParent(), TComponent::StaticClass());
  EXPECT_TRUE(Is<TWatcher>(c));
  EXPECT_EQ(c->Owner(), &root);
}

namespace {

/// Logs every notification it gets as "<op> <name>".
class TListener : public TComponent {
  VCL_CLASS(TListener, TComponent)

 public:
  using TComponent::TComponent;
  std::vector<String> FHeard;
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    FHeard.push_back((AOperation == opInsert ? "insert " : "remove ") + AComponent->Name());
  }
};
VCL_DEFINE_COMPONENT(TListener)

/// Lets two owned components share a name, as a designer's override might.
class TLenientOwner : public TComponent {
  VCL_CLASS(TLenientOwner, TComponent)

 public:
  using TComponent::TComponent;

 protected:
  void ValidateRename(TComponent*, const String&, const String&) override {}
};
VCL_DEFINE_COMPONENT(TLenientOwner)

String Heard(const TListener& AListener) {
  String out;
  for (const String& s : AListener.FHeard) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

// Who hears of insertions into and removals from an owner: the owner, components of its tree
// that asked for tree notifications, and the removed component's free-notification receivers
// inside the tree; components that asked for nothing are not told.
TEST(Component, InsertionsAndRemovalsReachOnlyThoseWhoAsked) {
  TListener root(nullptr);
  root.SetName("Root");
  auto* frame = new TComponent(&root);
  auto* deep = new TListener(frame);  // two levels below the root, hears the whole tree
  deep->SetName("Deep");
  deep->SetTreeNotification(true);
  auto* silent = new TListener(&root);  // asked for nothing
  silent->SetName("Silent");
  auto* referrer = new TListener(&root);  // asked about one component only
  referrer->SetName("Referrer");
  TListener outside(nullptr);  // asked about the same component, from outside the tree
  outside.SetName("Outside");

  auto* moved = new TComponent(&root);
  moved->SetName("Moved");
  moved->FreeNotification(referrer);
  moved->FreeNotification(&outside);
  root.FHeard.clear();
  deep->FHeard.clear();

  root.RemoveComponent(moved);  // leaves the tree without being freed
  EXPECT_EQ(Heard(root), "remove Moved");
  EXPECT_EQ(Heard(*deep), "remove Moved");
  EXPECT_EQ(Heard(*referrer), "remove Moved");
  EXPECT_EQ(Heard(*silent), "");
  EXPECT_EQ(Heard(outside), "");  // the component still lives: its reference stays good

  root.InsertComponent(moved);
  EXPECT_EQ(Heard(*deep), "remove Moved, insert Moved");
  EXPECT_EQ(Heard(*silent), "");
  moved->FreeNotification(referrer);
  referrer->FHeard.clear();
  delete moved;  // freed: every receiver once, inside the tree or not
  EXPECT_EQ(Heard(*referrer), "remove Moved");
  EXPECT_EQ(Heard(outside), "remove Moved");
  EXPECT_EQ(Heard(*deep), "remove Moved, insert Moved, remove Moved");

  deep->SetTreeNotification(false);
  deep->FHeard.clear();
  new TComponent(&root);
  EXPECT_EQ(Heard(*deep), "");
  EXPECT_EQ(root.FHeard.back(), "insert ");  // the owner itself always hears
}

// Past a few dozen owned components names are found through an index; it must answer as the
// scan did through renames, removals, case and shared names.
TEST(Component, ManyOwnedComponentsAreFoundByNameThroughEveryChange) {
  TLenientOwner owner(nullptr);
  std::vector<TComponent*> parts;
  for (int i = 0; i < 100; ++i) {
    parts.push_back(new TComponent(&owner));
    parts.back()->SetName("Part" + std::to_string(i));
  }
  EXPECT_EQ(owner.FindComponent("PART42"), parts[42]);
  parts[42]->SetName("Renamed");
  EXPECT_EQ(owner.FindComponent("part42"), nullptr);
  EXPECT_EQ(owner.FindComponent("renamed"), parts[42]);
  delete parts[7];
  EXPECT_EQ(owner.FindComponent("Part7"), nullptr);
  EXPECT_EQ(owner.FindComponent("Part8"), parts[8]);

  // Shared names: the first in the owner's list answers, also once it is gone.
  parts[90]->SetName("Twin");
  parts[10]->SetName("Twin");
  EXPECT_EQ(owner.FindComponent("twin"), parts[10]);
  delete parts[10];
  EXPECT_EQ(owner.FindComponent("twin"), parts[90]);
  parts[90]->SetName("");
  EXPECT_EQ(owner.FindComponent("twin"), nullptr);

  TComponent plain(nullptr);
  for (int i = 0; i < 100; ++i) (new TComponent(&plain))->SetName("Part" + std::to_string(i));
  EXPECT_THROW((new TComponent(&plain))->SetName("part99"), EComponentError);
}
