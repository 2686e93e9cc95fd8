// TCollection, TCollectionItem and TOwnedCollection: owned lists of persistent items.
#pragma once

#include <vector>

#include "platform/classes/Persistent.h"

namespace vcl {

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };
using enum TCollectionNotification;

/// Item of a collection. Created in its collection (`new TMyItem(Collection)` or
/// Collection->Add()), owned by it, and removed from it when freed. Item classes are defined
/// with VCL_DEFINE_COLLECTION_ITEM so that a collection can create them by class.
class TCollectionItem : public TPersistent {
  VCL_CLASS(TCollectionItem, TPersistent)

 public:
  /// Adds the item to ACollection (which may be null).
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  /// Moves the item to the end of another collection (or out of any, for null).
  void SetCollection(TCollection* AValue);
  /// Number unique within the collection, kept when items move.
  int ID() const { return FID; }
  /// Position in the collection, or -1.
  int Index() const;
  /// Moves the item to AValue (clamped to the collection's bounds).
  void SetIndex(int AValue);
  /// Text shown for the item in editors; the class name unless a class says otherwise.
  virtual String DisplayName() const;
  virtual void SetDisplayName(const String& AValue);
  /// "<collection path>[<index>]", e.g. "StatusBar1.Panels[0]".
  String GetNamePath() const override;

 protected:
  TPersistent* GetOwner() const override;
  /// Tells the collection that this item (or, with AAllItems, every item) changed.
  void Changed(bool AAllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

/// Ordered list of items of one item class, which it owns. Assign copies the items one by one
/// through the items' Assign.
class TCollection : public TPersistent {
  VCL_CLASS(TCollection, TPersistent)

 public:
  /// AItemClass must descend from TCollectionItem and be defined with
  /// VCL_DEFINE_COLLECTION_ITEM; otherwise EInvalidOperation.
  explicit TCollection(TClass AItemClass);
  ~TCollection() override;

  TClass ItemClass() const { return FItemClass; }
  /// Creates an item of the item class at the end.
  TCollectionItem* Add();
  /// Creates an item of the item class at AIndex (0 .. Count).
  TCollectionItem* Insert(int AIndex);
  /// Frees the item at AIndex.
  void Delete(int AIndex);
  /// Frees every item.
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  int GetCount() const { return Count(); }
  /// Raises EListError "List index out of bounds (%d)" outside 0 .. Count-1.
  TCollectionItem* Items(int AIndex) const;
  TCollectionItem* GetItem(int AIndex) const { return Items(AIndex); }
  /// Copies AValue into the item at AIndex (Items(AIndex)->Assign(AValue)).
  void SetItems(int AIndex, TCollectionItem* AValue);
  TCollectionItem* FindItemID(int AID) const;
  void BeginUpdate();
  /// Ends an update; the last one calls Update(nullptr).
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void Assign(TPersistent* ASource) override;
  /// The object that owns the collection (its component, for a TOwnedCollection), or null.
  TPersistent* GetOwner() const override { return nullptr; }
  TPersistent* Owner() const { return GetOwner(); }
  /// "<owner path>.<property>", e.g. "StatusBar1.Panels"; the class name when unowned.
  String GetNamePath() const override;

 protected:
  friend class TCollectionItem;
  /// Called when AItem changed (null: the whole collection), outside updates.
  virtual void Update(TCollectionItem* /*AItem*/) {}
  /// Called when an item is added, or is about to be deleted or taken out.
  virtual void Notify(TCollectionItem* /*AItem*/, TCollectionNotification /*AAction*/) {}
  void Changed();
  /// Name of the owner's published property that holds this collection, or empty.
  String PropName() const;

 private:
  void InsertItem(TCollectionItem* AItem);
  void RemoveItem(TCollectionItem* AItem);
  TCollectionItem* CreateItem();

  TClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

/// Collection whose owner is given at construction (the usual published collection).
class TOwnedCollection : public TCollection {
  VCL_CLASS(TOwnedCollection, TCollection)

 public:
  TOwnedCollection(TPersistent* AOwner, TClass AItemClass)
      : TCollection(AItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

/// An owned collection whose items are of class TItem: Add and Items return TItem. Derive a
/// collection class from it (with VCL_CLASS naming TOwnedCollection as its parent).
template <class TItem>
class TOwnedCollectionOf : public TOwnedCollection {
 public:
  explicit TOwnedCollectionOf(TPersistent* AOwner)
      : TOwnedCollection(AOwner, TItem::StaticClass()) {}
  TItem* Add() { return static_cast<TItem*>(TOwnedCollection::Add()); }
  TItem* Items(int AIndex) const { return static_cast<TItem*>(TOwnedCollection::Items(AIndex)); }
};

namespace detail {
template <class Cls>
TCollectionItem* CreateCollectionItem(TCollection* ACollection) {
  return new Cls(ACollection);
}
}  // namespace detail

}  // namespace vcl

/// Defines the metaclass of a collection item class, creatable by its collection.
#define VCL_DEFINE_COLLECTION_ITEM(Cls)                                                   \
  ::vcl::TClass Cls::StaticClass() {                                                      \
    static const ::vcl::TClassRecord record{#Cls, Cls::inherited::StaticClass(), nullptr, \
                                            ::vcl::detail::PublishOf<Cls>(),              \
                                            &::vcl::detail::CreateCollectionItem<Cls>};   \
    return &record;                                                                       \
  }
