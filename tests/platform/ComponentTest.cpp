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
