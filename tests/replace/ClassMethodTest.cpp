// Class-handler registry: nearest-class lookup and the forest under every order of
// registration and removal, re-registration, shielding, the tree dump and GetDisplayValue.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dictionary/MemorySource.h"
#include "platform/controls/TreeView.h"
#include "replace/LumoMultiClassMethod.h"

using namespace lumo;
using vcl::String;
using vcl::TClass;

namespace {

// A small class tree: A <- B <- C, B <- D, A <- E, C <- F; X stands alone.
class TA : public vcl::TObject {
  VCL_CLASS(TA, vcl::TObject)
};
class TB : public TA {
  VCL_CLASS(TB, TA)
};
class TC : public TB {
  VCL_CLASS(TC, TB)
};
class TD : public TB {
  VCL_CLASS(TD, TB)
};
class TE : public TA {
  VCL_CLASS(TE, TA)
};
class TF : public TC {
  VCL_CLASS(TF, TC)
};
class TX : public vcl::TObject {
  VCL_CLASS(TX, vcl::TObject)
};
VCL_DEFINE_CLASS(TA)
VCL_DEFINE_CLASS(TB)
VCL_DEFINE_CLASS(TC)
VCL_DEFINE_CLASS(TD)
VCL_DEFINE_CLASS(TE)
VCL_DEFINE_CLASS(TF)
VCL_DEFINE_CLASS(TX)

// One distinct handler per class, so that a lookup's answer names the entry it came from.
template <int N>
void Handler(IDataLocate*, vcl::TObject*, const String&, const String&, vcl::TFont*) {}

// The map is built on first use. Its at() throws for a class that is not listed, so a class
// registered through this map needs an entry here; TObject has none because the tests only probe
// it.
const std::map<TClass, TMultiLanguageProc>& Handlers() {
  static const std::map<TClass, TMultiLanguageProc> handlers{
      {TA::StaticClass(), &Handler<1>}, {TB::StaticClass(), &Handler<2>},
      {TC::StaticClass(), &Handler<3>}, {TD::StaticClass(), &Handler<4>},
      {TE::StaticClass(), &Handler<5>}, {TF::StaticClass(), &Handler<6>},
      {TX::StaticClass(), &Handler<7>}};
  return handlers;
}

// The probes include classes that the permutation test never registers. TF must then find the
// entry of TC or a higher base, and TObject must find nothing, since it lies above every
// registered class.
const std::vector<TClass>& AllClasses() {
  static const std::vector<TClass> all{
      TA::StaticClass(), TB::StaticClass(), TC::StaticClass(), TD::StaticClass(),
      TE::StaticClass(), TF::StaticClass(), TX::StaticClass(), vcl::TObject::StaticClass()};
  return all;
}

/// Oracle: the nearest class of AClass's ancestry that is in ARegistered, or null.
TClass NearestRegistered(TClass AClass, const std::vector<TClass>& ARegistered) {
  // The walk starts at the class itself, so an exact match wins. With TA and TD registered, TF
  // passes TC and TB and ends at TA. A null class gives null.
  for (TClass c = AClass; c; c = c->ClassParent())
    if (std::find(ARegistered.begin(), ARegistered.end(), c) != ARegistered.end()) return c;
  return nullptr;
}

/// Checks the three invariants and the parent links; returns the number of entries.
int CheckForest(const TMultiClassMethodStorage& AStorage) {
  std::vector<TClass> seen;
  int count = 0;
  // A lambda cannot name itself, so it receives itself as the first argument in order to recurse
  // into the children.
  auto checkChain = [&](auto& self, TClassMethod* AFirst, TClassMethod* AParent) -> void {
    for (TClassMethod* e = AFirst; e; e = e->NextSibling()) {
      ++count;
      EXPECT_EQ(e->Parent(), AParent);
      EXPECT_TRUE(std::find(seen.begin(), seen.end(), e->Class()) == seen.end())
          << "two entries for " << e->Class()->ClassName();
      // The list is shared by all chains, so a class that appears in two different branches is
      // caught as well.
      seen.push_back(e->Class());
      if (AParent) {
        EXPECT_TRUE(e->Class()->InheritsFrom(AParent->Class()));
        // InheritsFrom is also true for the class itself, so equality has to be ruled out
        // separately.
        EXPECT_NE(e->Class(), AParent->Class());
      }
      // Both loops cover the whole chain, so each pair is tested in both directions.
      for (TClassMethod* o = AFirst; o; o = o->NextSibling())
        if (o != e) {
          EXPECT_FALSE(e->Class()->InheritsFrom(o->Class()));
        }
      self(self, e->FirstChild(), e);
    }
  };
  for (int i = 0; i < AStorage.Count(); ++i) {
    TClassMethod* top = AStorage.TopLevel(i);
    // Top-level entries are reached by index and not through sibling links. The chain walk
    // therefore sees one entry at a time here, and the loop below has to compare the top-level
    // classes with each other.
    EXPECT_EQ(top->NextSibling(), nullptr);
    for (int j = 0; j < AStorage.Count(); ++j)
      if (j != i) {
        EXPECT_FALSE(top->Class()->InheritsFrom(AStorage.TopLevel(j)->Class()));
      }
    checkChain(checkChain, top, nullptr);
  }
  // Callers compare this total with the number of registered classes, which reveals an entry that
  // was lost while the forest was relinked.
  return count;
}

/// Every class finds the entry of its nearest registered class, with that class's handler.
void CheckLookups(const TMultiClassMethodStorage& AStorage,
                  const std::vector<TClass>& ARegistered) {
  for (TClass probe : AllClasses()) {
    TClass expected = NearestRegistered(probe, ARegistered);
    TClassMethod* entry = AStorage.GetNearstClassMethod(probe);
    // This stops the helper at the first wrong class. Past it, a non-null entry implies a non-null
    // expected class, which the handler lookup below relies on.
    ASSERT_EQ(entry ? entry->Class() : nullptr, expected) << "probe " << probe->ClassName();
    if (entry) {
      EXPECT_EQ(entry->Method(), Handlers().at(expected));
    }
    TClassMethod* exact = AStorage.GetClassMethod(probe);
    // The exact lookup may return an entry only when the nearest class is the probe itself; an
    // inherited answer must come back as null.
    EXPECT_EQ(exact, expected == probe ? entry : nullptr);
  }
}

// Writes one line per node with two spaces of indent per level, so a whole forest can be compared
// as one string. The update count must be back at zero, otherwise the dump left the view locked.
String Dump(const TMultiClassMethodStorage& AStorage) {
  vcl::TTreeView view(nullptr);
  AStorage.DumpToTree(&view);
  EXPECT_EQ(view.Items()->UpdateCount(), 0);
  String out;
  for (int i = 0; i < view.Items()->Count(); ++i) {
    vcl::TTreeNode* node = view.Items()->Item(i);
    out += String(static_cast<size_t>(node->Level()) * 2, ' ') + node->Text() + "\n";
  }
  return out;
}

}  // namespace

TEST(ClassMethodRegistry, EveryOrderOfRegistrationAndRemovalKeepsTheForestAndTheAnswers) {
  std::vector<TClass> classes{TA::StaticClass(), TB::StaticClass(), TC::StaticClass(),
                              TD::StaticClass(), TX::StaticClass()};
  // next_permutation returns false after the last ascending order, so both index lists must start
  // sorted for the loops to reach all 120 orders.
  std::vector<int> addOrder{0, 1, 2, 3, 4};
  int combinations = 0;
  do {
    std::vector<int> removeOrder{0, 1, 2, 3, 4};
    do {
      SCOPED_TRACE(::testing::Message() << "combination " << combinations);
      // A fresh registry for each combination keeps one order of calls from affecting the next.
      TMultiClassMethodStorage storage;
      std::vector<TClass> registered;
      for (int i : addOrder) {
        storage.RegisterClassMethod(classes[i], Handlers().at(classes[i]));
        registered.push_back(classes[i]);
        // The forest is checked after each single step, so a failure points to the call that broke
        // it and not just to the final state.
        ASSERT_EQ(CheckForest(storage), static_cast<int>(registered.size()));
        CheckLookups(storage, registered);
      }
      for (int i : removeOrder) {
        storage.UnRegisterClassMethod(classes[i]);
        registered.erase(std::find(registered.begin(), registered.end(), classes[i]));
        ASSERT_EQ(CheckForest(storage), static_cast<int>(registered.size()));
        CheckLookups(storage, registered);
      }
      EXPECT_EQ(storage.Count(), 0);
      ++combinations;
    } while (std::next_permutation(removeOrder.begin(), removeOrder.end()));
  } while (std::next_permutation(addOrder.begin(), addOrder.end()));
  // Five classes give 5! = 120 orders each way, 14400 combinations in total; the count proves that
  // neither loop ended early.
  EXPECT_EQ(combinations, 120 * 120);
}

TEST(ClassMethodRegistry, ShapesOfTheForest) {
  // Each case registers the first list, unregisters the second and compares the resulting dump
  // with FTree.
  struct Case {
    const char* FName;
    std::vector<TClass> FRegister;
    std::vector<TClass> FUnregister;
    const char* FTree;
  };
  const TClass A = TA::StaticClass(), B = TB::StaticClass(), C = TC::StaticClass(),
               D = TD::StaticClass(), E = TE::StaticClass(), X = TX::StaticClass();
  // The order of siblings is part of what is pinned here. With A, C, E, D registered, the children
  // of TA read D, E, C. Adding B takes D and C from that chain, and they end up under TB as C, D
  // while E stays with TA. In the removal case TA holds B, E and TB holds D, C, so removing B
  // leaves D, C, E.
  const std::vector<Case> cases{
      {"children are pushed at the head of their chain", {A, B, E}, {}, "TA\n  TE\n  TB\n"},
      {"a base registered after its top-level descendants adopts them in list order",
       {C, X, D, E, A},
       {},
       "TX\nTA\n  TC\n  TD\n  TE\n"},
      {"a base registered under a parent adopts the parent's matching children",
       {A, C, E, D, B},
       {},
       "TA\n  TB\n    TC\n    TD\n  TE\n"},
      {"a removed child is replaced by its children, then its next sibling",
       {A, E, B, C, D},
       {B},
       "TA\n  TD\n  TC\n  TE\n"},
      {"the children of a removed top-level entry go to the end of the list",
       {A, X, B, E},
       {A},
       "TX\nTE\nTB\n"},
      {"removing an unregistered class, a covered class or null changes nothing",
       {A, B},
       {C, E, nullptr},
       "TA\n  TB\n"},
      {"re-registering keeps the place", {A, B, E, B}, {}, "TA\n  TE\n  TB\n"},
      {"an empty registry dumps an empty tree", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    TMultiClassMethodStorage storage;
    // Null may appear only in the list of removals, because the handler map would throw for it
    // here.
    for (TClass cls : c.FRegister) storage.RegisterClassMethod(cls, Handlers().at(cls));
    for (TClass cls : c.FUnregister) storage.UnRegisterClassMethod(cls);
    CheckForest(storage);
    EXPECT_EQ(Dump(storage), c.FTree);
  }
}

TEST(ClassMethodRegistry, HandlersAreReplacedShieldedAndInherited) {
  TMultiClassMethodStorage storage;
  // A null class is ignored on registration, and both lookups accept null and answer null.
  storage.RegisterClassMethod(nullptr, &Handler<1>);
  EXPECT_EQ(storage.Count(), 0);
  EXPECT_EQ(storage.GetNearstClassMethod(nullptr), nullptr);
  EXPECT_EQ(storage.GetClassMethod(nullptr), nullptr);

  storage.RegisterClassMethod(TA::StaticClass(), &Handler<1>);
  // A descendant without an entry of its own inherits the base's handler.
  EXPECT_EQ(storage.GetNearstClassMethod(TF::StaticClass())->Method(), &Handler<1>);
  EXPECT_EQ(storage.GetNearstClassMethod(TX::StaticClass()), nullptr);

  // A null handler for TC shields TC and TF, not TB or TD.
  storage.RegisterClassMethod(TC::StaticClass(), nullptr);
  // An entry with a null handler is still found as the nearest one. That is how the search stops
  // at TC and does not go on to the handler of TA.
  EXPECT_EQ(storage.GetNearstClassMethod(TF::StaticClass())->Class(), TC::StaticClass());
  EXPECT_EQ(storage.GetNearstClassMethod(TF::StaticClass())->Method(), nullptr);
  // TB has no entry of its own, so TD resolves past it to TA and is not touched by the entry of
  // its sibling class TC.
  EXPECT_EQ(storage.GetNearstClassMethod(TD::StaticClass())->Method(), &Handler<1>);

  // Re-registration replaces the handler without moving the entry.
  TClassMethod* entry = storage.GetClassMethod(TC::StaticClass());
  storage.RegisterClassMethod(TC::StaticClass(), &Handler<3>);
  // The pointers are compared, not the classes: the entry object itself must survive, so a pointer
  // obtained earlier stays valid.
  EXPECT_EQ(storage.GetClassMethod(TC::StaticClass()), entry);
  EXPECT_EQ(storage.GetNearstClassMethod(TF::StaticClass())->Method(), &Handler<3>);

  storage.Clear();
  EXPECT_EQ(storage.Count(), 0);
  EXPECT_EQ(storage.GetNearstClassMethod(TF::StaticClass()), nullptr);
}

TEST(ClassMethodRegistry, ADescendantsNearestLookupCannotMakeASecondEntry) {
  // A registry whose nearest-class lookup answers nothing: registration must still find the
  // class's own entry and replace its handler.
  class TBlindStorage : public TMultiClassMethodStorage {
   public:
    // With this override, registration gets no help from the nearest lookup. If it relied on that
    // answer alone, the second call would add another entry for TB and the count would be 2.
    TClassMethod* GetNearstClassMethod(TClass) const override { return nullptr; }
  };
  TBlindStorage storage;
  storage.RegisterClassMethod(TB::StaticClass(), &Handler<1>);
  storage.RegisterClassMethod(TB::StaticClass(), &Handler<2>);
  EXPECT_EQ(storage.Count(), 1);
  ASSERT_NE(storage.GetClassMethod(TB::StaticClass()), nullptr);
  EXPECT_EQ(storage.GetClassMethod(TB::StaticClass())->Method(), &Handler<2>);
}

TEST(ClassMethodRegistry, ClearingThroughAListPointerFreesEveryEntry) {
  // Leaked entries show under LeakSanitizer (make sanitize).
  TMultiClassMethodStorage storage;
  // TC lands below TA, so one of the three entries is not in the top-level list and has to be
  // freed through its parent.
  for (TClass cls : {TA::StaticClass(), TC::StaticClass(), TX::StaticClass()})
    storage.RegisterClassMethod(cls, Handlers().at(cls));
  // Clearing through the base class pointer must still reach the registry's own cleanup, child
  // entries included.
  vcl::TList* list = &storage;
  list->Clear();
  EXPECT_EQ(storage.Count(), 0);
  EXPECT_EQ(storage.GetNearstClassMethod(TC::StaticClass()), nullptr);
}

TEST(ClassMethodRegistry, GetDisplayValueSkipsEmptyKeysAndReturnsUnknownKeysUnchanged) {
  test::TMemoryDD dd(nullptr,
                     test::TTable{test::DefaultFields(), {{"Open", "1031", "", "Öffnen"}}});
  int builds = 0;
  // Counts how often the dictionary is built, which shows whether a call got as far as a lookup.
  dd.OnBeforeBuildDD = [&](vcl::TObject*) { ++builds; };
  // An empty key is answered before the dictionary is touched, so no build has happened yet.
  EXPECT_EQ(GetDisplayValue(&dd, "", "1031", ""), "");
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(GetDisplayValue(&dd, "Open", "1031", ""), "Öffnen");
  EXPECT_EQ(GetDisplayValue(&dd, "Close", "1031", ""), "Close");
  // The key exists, but only for 1031; another language counts as a miss and gives the key back.
  EXPECT_EQ(GetDisplayValue(&dd, "Open", "1036", ""), "Open");
  // The three lookups with a key share a single build.
  EXPECT_EQ(builds, 1);
}
