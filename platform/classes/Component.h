// TComponent: named, owned components; the one ownership rule of the object tree.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Persistent.h"
#include "platform/rtl/Sets.h"

namespace vcl {

class TReader;
class TWriter;
class TMethodTable;

enum class TComponentStateItem {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating,
  csFixups, csFreeNotification, csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;
using enum TComponentStateItem;

enum class TOperation { opInsert, opRemove };
using enum TOperation;

class TComponent;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TGetChildProc = std::function<void(TComponent* Child)>;

/// A component is freed by its owner; freed first, it leaves its owner's list. Before it goes
/// it sends opRemove to its owner's tree and to every component that asked for a free
/// notification, and drops the notifications it asked for.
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
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  String FName;
  intptr_t FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
};

/// True when AName is a Pascal identifier (letter or `_`, then letters, digits, `_`).
bool IsValidIdent(std::string_view AName);

}  // namespace vcl
