// TTreeNode, TTreeNodes and TCustomTreeView/TTreeView.
#pragma once

#include <memory>
#include <vector>

#include "platform/controls/Controls.h"

namespace vcl {

class TTreeNodes;
class TCustomTreeView;
class TStream;

VCL_DECLARE_EXCEPTION(ETreeViewError, Exception);

/// One node of a tree view. Nodes are made by TTreeNodes; `delete node` (or Delete) removes
/// a node with all its children from the tree.
class TTreeNode : public TPersistent {
  VCL_CLASS(TTreeNode, TPersistent)

 public:
  ~TTreeNode() override;

  TTreeNodes* Owner() const { return FOwner; }
  /// The parent node; null for the nodes of the first level.
  TTreeNode* Parent() const;
  const String& Text() const { return FText; }
  void SetText(const String& AValue) { FText = AValue; }
  void* Data() const { return FData; }
  void SetData(void* AValue) { FData = AValue; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int AValue) { FImageIndex = AValue; }
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int AValue) { FSelectedIndex = AValue; }
  int StateIndex() const { return FStateIndex; }
  void SetStateIndex(int AValue) { FStateIndex = AValue; }
  int OverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int AValue) { FOverlayIndex = AValue; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool AValue) { FExpanded = AValue; }

  /// Number of direct children.
  int Count() const { return static_cast<int>(FChildren.size()); }
  /// Direct child AIndex; raises ETreeViewError "List index out of bounds (%d)".
  TTreeNode* Item(int AIndex) const;
  TTreeNode* operator[](int AIndex) const { return Item(AIndex); }
  bool HasChildren() const { return !FChildren.empty(); }
  /// Position among its siblings: kept beside the node and checked on use, so that walking a
  /// level of many siblings does not search the level for each of them.
  int Index() const;
  /// Position in the whole tree in pre-order (the index of TTreeNodes::Item).
  int AbsoluteIndex() const;
  /// 0 for the first level.
  int Level() const;
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  /// The next node in pre-order, or null after the last.
  TTreeNode* GetNext() const;
  /// True when this node is ANode or below it.
  bool HasAsParent(const TTreeNode* ANode) const;

  void Delete() { delete this; }
  void DeleteChildren();

  /// Copies another node's text, data and image indexes (not its children).
  void Assign(TPersistent* ASource) override;

 private:
  friend class TTreeNodes;
  explicit TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

  TTreeNodes* FOwner;
  TTreeNode* FParent = nullptr;  // the invisible root for first-level nodes
  std::vector<TTreeNode*> FChildren;
  String FText;
  void* FData = nullptr;
  int FImageIndex = -1, FSelectedIndex = -1, FStateIndex = -1, FOverlayIndex = -1;
  bool FExpanded = false;
  mutable int FAbsoluteIndex = -1;
  mutable size_t FIndex = 0;  // position in FParent->FChildren when it still holds there
};

/// The nodes of a tree view. Item/GetNodeFromIndex number all nodes of all levels in
/// pre-order (a node, then its children); Count counts them all.
///
/// Form files: the tree is stored as the binary property `Items.NodeList`, little-endian:
///   int32 count of first-level nodes, then each node as
///   int32 ImageIndex, int32 SelectedIndex, int32 StateIndex, int32 OverlayIndex,
///   uint8 Expanded (0/1), int32 child count, int32 text length, the text bytes,
///   followed by its children in the same layout.
/// Counts and lengths are checked against the bytes that remain (EReadError "Invalid tree
/// node data" otherwise); nesting deeper than 1000 levels is refused the same way. Data
/// pointers are not stored.
class TTreeNodes : public TPersistent {
  VCL_CLASS(TTreeNodes, TPersistent)

 public:
  explicit TTreeNodes(TCustomTreeView* AOwner);
  ~TTreeNodes() override;

  TCustomTreeView* Owner() const { return FOwner; }
  int Count() const;
  int GetCount() const { return Count(); }
  /// Node AIndex in pre-order; raises ETreeViewError "List index out of bounds (%d)".
  TTreeNode* Item(int AIndex) const;
  TTreeNode* operator[](int AIndex) const { return Item(AIndex); }
  TTreeNode* GetNodeFromIndex(int AIndex) const { return Item(AIndex); }
  TTreeNode* GetFirstNode() const;

  /// Adds a node after the last sibling of ASibling (first level when ASibling is null).
  TTreeNode* Add(TTreeNode* ASibling, const String& AText);
  TTreeNode* AddObject(TTreeNode* ASibling, const String& AText, void* AData);
  /// Adds a node before the first sibling of ASibling.
  TTreeNode* AddFirst(TTreeNode* ASibling, const String& AText);
  /// Adds a node as last child of AParent (first level when AParent is null).
  TTreeNode* AddChild(TTreeNode* AParent, const String& AText);
  TTreeNode* AddChildObject(TTreeNode* AParent, const String& AText, void* AData);
  TTreeNode* AddChildFirst(TTreeNode* AParent, const String& AText);
  /// Adds a node right before ASibling (at the end of the first level when null).
  TTreeNode* Insert(TTreeNode* ASibling, const String& AText);
  /// Frees ANode and its children.
  void Delete(TTreeNode* ANode);
  void Clear();

  void BeginUpdate() { ++FUpdateCount; }
  /// Without a matching BeginUpdate it does nothing (the count never goes below 0).
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  int UpdateCount() const { return FUpdateCount; }

  /// Copies the whole tree of other TTreeNodes.
  void Assign(TPersistent* ASource) override;

  void WriteData(TStream* AStream) const;
  void ReadData(TStream* AStream);

 protected:
  void DefineProperties(TFiler* AFiler) override;
  TPersistent* GetOwner() const override;

 private:
  friend class TTreeNode;
  TTreeNode* InsertAt(TTreeNode* AParent, size_t APos, const String& AText, void* AData);
  void Changed() { FFlatValid = false; }
  void BuildFlat() const;

  TCustomTreeView* FOwner;
  std::unique_ptr<TTreeNode> FRoot;  // invisible parent of the first level
  int FUpdateCount = 0;
  mutable std::vector<TTreeNode*> FFlat;
  mutable bool FFlatValid = false;
};

/// A control showing a tree of nodes (Items).
class TCustomTreeView : public TWinControl {
  VCL_CLASS(TCustomTreeView, TWinControl)

 public:
  explicit TCustomTreeView(TComponent* AOwner);
  ~TCustomTreeView() override;

  TTreeNodes* Items() const { return FItems.get(); }
  /// Copies the nodes of AValue.
  void SetItems(TTreeNodes* AValue) { FItems->Assign(AValue); }
  TTreeNode* Selected() const { return FSelected; }
  void SetSelected(TTreeNode* AValue) { FSelected = AValue; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool ShowLines() const { return FShowLines; }
  void SetShowLines(bool AValue) { FShowLines = AValue; }
  bool ShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool AValue) { FShowRoot = AValue; }
  bool ShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool AValue) { FShowButtons = AValue; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool AValue) { FHideSelection = AValue; }
  int Indent() const { return FIndent; }
  void SetIndent(int AValue) { FIndent = AValue; }

 private:
  friend class TTreeNode;
  std::unique_ptr<TTreeNodes> FItems;
  TTreeNode* FSelected = nullptr;
  bool FReadOnly = false, FShowLines = true, FShowRoot = true, FShowButtons = true;
  bool FHideSelection = true;
  int FIndent = 19;
};

class TTreeView : public TCustomTreeView {
  VCL_CLASS(TTreeView, TCustomTreeView)

 public:
  using TControl::Font;
  using TControl::ParentFont;
  using TControl::SetFont;
  using TControl::SetParentFont;
  using TCustomTreeView::TCustomTreeView;
  static void PublishProperties(TPropList& AList);
};

}  // namespace vcl
