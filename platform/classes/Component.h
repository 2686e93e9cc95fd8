// TComponent: named, owned components; the one ownership rule of the object tree.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/classes/Persistent.h"
#include "platform/classes/PointerMap.h"
#include "platform/rtl/Sets.h"

namespace vcl {

class TReader;
class TWriter;
class TMethodTable;

enum class TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;
using enum TComponentStateItem;

enum class TOperation { opInsert, opRemove };
using enum TOperation;

class TComponent;

namespace detail {

/// Components in the order they were added, each at most once, with membership and removal in
/// constant time: a removed entry leaves a hole, and the holes are squeezed out once they
/// outnumber the entries. Small sets are searched directly; larger ones keep an index.
class TComponentSet {
 public:
  bool Contains(const TComponent* AComponent) const;
  /// False when AComponent is already in the set.
  bool Add(TComponent* AComponent);
  void Remove(const TComponent* AComponent);
  /// Takes the entry added last out of the set; null when it is empty.
  TComponent* TakeLast();
  bool Empty() const { return FCount == 0; }
  /// The entries in the order they were added.
  std::vector<TComponent*> Items() const;

 private:
  static constexpr size_t kIndexFrom = 16;
  size_t Find(const TComponent* AComponent) const;
  void Squeeze();
  std::vector<TComponent*> FItems;                // null where an entry was removed
  TPointerMap<const TComponent*, size_t> FIndex;  // kept once FItems is long
  size_t FCount = 0;
};

}  // namespace detail

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TGetChildProc = std::function<void(TComponent* Child)>;

/// A component is freed by its owner; freed first, it leaves its owner's list. Before it goes
/// it sends opRemove to every component that asked for its free notification, then to its
/// owner, and drops the notifications it asked for.
///
/// Who hears of a component inserted into or removed from an owner: the owner itself
/// (Notification), every component of the owner's tree that asked for tree notifications
/// (SetTreeNotification), and, for a removal, every component of the owner's tree that asked
/// for the removed component's free notification. Components that asked for nothing are not
/// told, so inserting or removing one component costs the same whatever the owner's size.
/// Owned components are indexed by name once there are many, so that FindComponent and the
/// name check of SetName do not scan the owner's list.
class TComponent : public TPersistent {
  VCL_CLASS(TComponent, TPersistent)

 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  /// Raises EComponentError for a name that is not an identifier ("Component name \"%s\" is
  /// not valid") or that a sibling already has ("A component named %s already exists").
  void SetName(const String& AValue);
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t AValue) { FTag = AValue; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  /// Raises EListError for an index outside 0 .. ComponentCount-1.
  TComponent* Components(int AIndex) const;
  int ComponentIndex() const;
  /// The owned component with this name (case-insensitive), or null.
  TComponent* FindComponent(std::string_view AName) const;

  TComponentState ComponentState() const { return FComponentState; }
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  /// Marks this component and what it owns as being destroyed.
  void Destroying();

  /// Asks to be told (Notification opRemove) when AComponent is freed; symmetric.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  /// With AValue set, this component is told (Notification) of every component inserted into
  /// or removed from its owner's tree, at any depth below the owner.
  void SetTreeNotification(bool AValue);
  bool TreeNotification() const { return FTreeNotification; }

  void SetDesigning(bool AValue, bool ASetChildren = true);
  void SetInline(bool AValue);
  void SetDesignInstance(bool AValue);
  /// Marks the component as coming from an ancestor form: a writer stores it as `inherited`.
  void SetAncestor(bool AValue);

  String GetNamePath() const override;

  // Streaming hooks (used by TReader / TWriter).
  /// Reads this component's properties and children (AReader->ReadData(this)).
  virtual void ReadState(TReader* AReader);
  /// Writes this component's properties and children (AWriter->WriteData(this)).
  virtual void WriteState(TWriter* AWriter);
  /// Handlers this component offers, by name, to the events of the components read with it
  /// (a form offers its event handlers); null when it offers none. The reader asks the
  /// component whose event is read, then its owners up to the root.
  virtual const TMethodTable* MethodTable() const { return nullptr; }
  /// Calls AProc for each child that is stored with this component in a form file: by default
  /// the owned components when ARoot is this component.
  virtual void GetChildren(const TGetChildProc& AProc, TComponent* ARoot);
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual TComponent* GetChildParent() { return this; }
  virtual void SetChildOrder(TComponent* /*AChild*/, int /*AOrder*/) {}
  virtual void SetParentComponent(TComponent* /*AValue*/) {}
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }

  /// Called once after the whole form file holding this component was read; clears csLoading.
  virtual void Loaded();
  /// Told when AComponent is inserted into or removed from this tree, or freed while this
  /// component asked for its free notification. Forwarded to the owned components.
  virtual void Notification(TComponent* AComponent, TOperation AOperation);

 protected:
  friend class TReader;
  friend class TWriter;
  void SetComponentStateItem(TComponentStateItem AItem, bool AOn);
  virtual void ValidateRename(TComponent* AComponent, const String& ACurName,
                              const String& ANewName);
  virtual void ValidateInsert(TComponent* /*AComponent*/) {}
  void SetReference(bool /*AEnable*/) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  /// Publishes Name (never stored as a property: the object entry holds it) and Tag (default 0).
  static void PublishProperties(TPropList& AList);
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  /// True when this component, or one it owns at any depth, asked for tree notifications.
  bool HearsTree() const { return FTreeNotification || !FTreeListeners.empty(); }
  /// Puts AComponent on (or takes it off) this owner's list of components that hear its tree.
  void ListenerChanged(TComponent* AComponent, bool AHears);
  /// Tells the receivers of AComponent's free notification that live in this tree and do not
  /// hear the tree anyway that AComponent leaves it.
  void NotifyReceiversInTree(TComponent* AComponent);
  bool OwnsAtAnyDepth(const TComponent* AComponent) const;
  void IndexName(TComponent* AComponent, bool AAppended);
  void UnindexName(TComponent* AComponent);
  void BuildNameIndex();

  TComponent* FOwner = nullptr;
  String FName;
  intptr_t FTag = 0;
  std::vector<TComponent*> FComponents;
  detail::TComponentSet FFreeNotifies;
  std::vector<TComponent*> FTreeListeners;  // owned components that hear this tree
  bool FTreeNotification = false;
  /// Hash of names as SameText compares them (ASCII letters folded).
  struct TNameHash {
    size_t operator()(std::string_view AName) const;
  };
  /// Owned components by name (the first of the list for each name), kept once there are
  /// many, in one flat table of hashes and components; an entry is found by the component's
  /// own FName, which is taken out of the index before it changes. FNameClash records that two
  /// share a name (a ValidateRename override allowed it), so a removal rebuilds the index instead
  /// of guessing.
  class TNameIndex;
  std::unique_ptr<TNameIndex> FNameIndex;
  bool FNameClash = false;
  TComponentState FComponentState;
};

/// True when AName is a Pascal identifier (letter or `_`, then letters, digits, `_`).
bool IsValidIdent(std::string_view AName);

}  // namespace vcl
