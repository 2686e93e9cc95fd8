// Tree nodes, their pre-order numbering, their form-file data and the tree view.
#include "platform/controls/TreeView.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/classes/StreamLimits.h"
#include "platform/classes/Streams.h"
#include "platform/classes/UpdateGuard.h"
#include "platform/controls/StoredData.h"

namespace vcl {

VCL_DEFINE_CLASS(TTreeNode)
VCL_DEFINE_CLASS(TTreeNodes)
VCL_DEFINE_ABSTRACT(TCustomTreeView)
VCL_DEFINE_COMPONENT(TTreeView)

namespace {

[[noreturn]] void IndexError(int AIndex) {
  throw ETreeViewError(Format(SListIndexError, {AIndex}));
}

}  // namespace

// ---- TTreeNode ----

TTreeNode::~TTreeNode() {
  DeleteChildren();
  if (FParent) {
    auto& siblings = FParent->FChildren;
    siblings.erase(siblings.begin() + Index());
  }
  if (FOwner) {
    FOwner->Changed();
    if (FOwner->FOwner && FOwner->FOwner->FSelected == this) FOwner->FOwner->FSelected = nullptr;
  }
}

void TTreeNode::DeleteChildren() {
  // Each child takes itself out of FChildren when freed.
  while (!FChildren.empty()) delete FChildren.back();
}

TTreeNode* TTreeNode::Parent() const { return (FParent && FParent->FParent) ? FParent : nullptr; }

TTreeNode* TTreeNode::Item(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) IndexError(AIndex);
  return FChildren[static_cast<size_t>(AIndex)];
}

int TTreeNode::Index() const {
  if (!FParent) return -1;
  const auto& siblings = FParent->FChildren;
  if (FIndex >= siblings.size() || siblings[FIndex] != this) {
    // An insertion or removal before this node moved it: number the whole level again, once
    // for all the siblings that moved with it.
    for (size_t i = 0; i < siblings.size(); ++i) siblings[i]->FIndex = i;
  }
  return static_cast<int>(FIndex);
}

int TTreeNode::AbsoluteIndex() const {
  if (!FOwner) return -1;
  FOwner->BuildFlat();
  return FAbsoluteIndex;
}

int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* p = Parent(); p; p = p->Parent()) ++level;
  return level;
}

TTreeNode* TTreeNode::GetNextSibling() const {
  if (!FParent) return nullptr;
  const size_t i = static_cast<size_t>(Index()) + 1;
  return i < FParent->FChildren.size() ? FParent->FChildren[i] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  if (!FParent) return nullptr;
  const int i = Index();
  return i > 0 ? FParent->FChildren[static_cast<size_t>(i - 1)] : nullptr;
}

TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n && n->FParent; n = n->FParent)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

bool TTreeNode::HasAsParent(const TTreeNode* ANode) const {
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (n == ANode) return true;
  return false;
}

void TTreeNode::Assign(TPersistent* ASource) {
  auto* src = As<TTreeNode>(ASource);
  if (!src) {
    TPersistent::Assign(ASource);
    return;
  }
  FText = src->FText;
  FData = src->FData;
  FImageIndex = src->FImageIndex;
  FSelectedIndex = src->FSelectedIndex;
  FStateIndex = src->FStateIndex;
  FOverlayIndex = src->FOverlayIndex;
  FExpanded = src->FExpanded;
}

// ---- TTreeNodes ----

TTreeNodes::TTreeNodes(TCustomTreeView* AOwner) : FOwner(AOwner), FRoot(new TTreeNode(nullptr)) {}

TTreeNodes::~TTreeNodes() { FRoot->DeleteChildren(); }

void TTreeNodes::BuildFlat() const {
  if (FFlatValid) return;
  FFlat.clear();
  for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) {
    n->FAbsoluteIndex = static_cast<int>(FFlat.size());
    FFlat.push_back(n);
  }
  FFlatValid = true;
}

int TTreeNodes::Count() const {
  BuildFlat();
  return static_cast<int>(FFlat.size());
}

TTreeNode* TTreeNodes::Item(int AIndex) const {
  BuildFlat();
  if (AIndex < 0 || AIndex >= static_cast<int>(FFlat.size())) IndexError(AIndex);
  return FFlat[static_cast<size_t>(AIndex)];
}

TTreeNode* TTreeNodes::GetFirstNode() const { return FRoot->GetFirstChild(); }

TTreeNode* TTreeNodes::InsertAt(TTreeNode* AParent, size_t APos, const String& AText, void* AData) {
  if (AParent && AParent->FOwner != this) throw ETreeViewError("Node belongs to another tree");
  TTreeNode* parent = AParent ? AParent : FRoot.get();
  auto node = std::unique_ptr<TTreeNode>(new TTreeNode(this));
  node->FText = AText;
  node->FData = AData;
  node->FParent = parent;
  APos = std::min(APos, parent->FChildren.size());
  parent->FChildren.insert(parent->FChildren.begin() + static_cast<std::ptrdiff_t>(APos),
                           node.get());
  node->FIndex = APos;
  Changed();
  return node.release();
}

TTreeNode* TTreeNodes::Add(TTreeNode* ASibling, const String& AText) {
  return AddObject(ASibling, AText, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* ASibling, const String& AText, void* AData) {
  TTreeNode* parent = ASibling ? ASibling->Parent() : nullptr;
  if (ASibling && ASibling->FOwner != this) throw ETreeViewError("Node belongs to another tree");
  return InsertAt(parent, SIZE_MAX, AText, AData);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* ASibling, const String& AText) {
  if (ASibling && ASibling->FOwner != this) throw ETreeViewError("Node belongs to another tree");
  return InsertAt(ASibling ? ASibling->Parent() : nullptr, 0, AText, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* AParent, const String& AText) {
  return InsertAt(AParent, SIZE_MAX, AText, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* AParent, const String& AText, void* AData) {
  return InsertAt(AParent, SIZE_MAX, AText, AData);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* AParent, const String& AText) {
  return InsertAt(AParent, 0, AText, nullptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* ASibling, const String& AText) {
  if (!ASibling) return InsertAt(nullptr, SIZE_MAX, AText, nullptr);
  if (ASibling->FOwner != this) throw ETreeViewError("Node belongs to another tree");
  return InsertAt(ASibling->Parent(), static_cast<size_t>(ASibling->Index()), AText, nullptr);
}

void TTreeNodes::Delete(TTreeNode* ANode) {
  if (ANode && ANode->FOwner == this) delete ANode;
}

void TTreeNodes::Clear() { FRoot->DeleteChildren(); }

void TTreeNodes::Assign(TPersistent* ASource) {
  auto* src = As<TTreeNodes>(ASource);
  if (!src) {
    TPersistent::Assign(ASource);
    return;
  }
  if (src == this) return;
  TMemoryStream data;
  src->WriteData(&data);
  data.SetPosition(0);
  ReadData(&data);
}

TPersistent* TTreeNodes::GetOwner() const { return FOwner; }

namespace {

void WriteNode(TStream* AStream, const TTreeNode* ANode) {
  detail::WriteStoredInt(AStream, ANode->ImageIndex());
  detail::WriteStoredInt(AStream, ANode->SelectedIndex());
  detail::WriteStoredInt(AStream, ANode->StateIndex());
  detail::WriteStoredInt(AStream, ANode->OverlayIndex());
  const uint8_t expanded = ANode->Expanded() ? 1 : 0;
  AStream->WriteBuffer(&expanded, 1);
  detail::WriteStoredInt(AStream, ANode->Count());
  detail::WriteStoredText(AStream, ANode->Text());
  for (int i = 0; i < ANode->Count(); ++i) WriteNode(AStream, ANode->Item(i));
}

constexpr int64_t kMinNodeSize = 4 * 4 + 1 + 4 + 4;

void ReadNodes(detail::TStoredDataReader& AReader, TTreeNodes* ANodes, TTreeNode* AParent,
               int32_t ACount, int ADepth) {
  if (ADepth > limits::kMaxTreeNodeDepth) AReader.Fail();
  for (int32_t i = 0; i < ACount; ++i) {
    TTreeNode* node = ANodes->AddChild(AParent, String());
    node->SetImageIndex(AReader.Int());
    node->SetSelectedIndex(AReader.Int());
    node->SetStateIndex(AReader.Int());
    node->SetOverlayIndex(AReader.Int());
    uint8_t expanded = 0;
    AReader.Bytes(&expanded, 1);
    node->SetExpanded(expanded != 0);
    const int32_t children = AReader.Count(kMinNodeSize);
    node->SetText(AReader.Text());
    ReadNodes(AReader, ANodes, node, children, ADepth + 1);
  }
}

}  // namespace

void TTreeNodes::WriteData(TStream* AStream) const {
  detail::WriteStoredInt(AStream, FRoot->Count());
  for (TTreeNode* n : FRoot->FChildren) WriteNode(AStream, n);
}

void TTreeNodes::ReadData(TStream* AStream) {
  TUpdateGuard update(this);
  try {
    Clear();
    detail::TStoredDataReader reader(AStream, "Invalid tree node data");
    ReadNodes(reader, this, nullptr, reader.Count(kMinNodeSize), 0);
  } catch (...) {
    Clear();
    throw;
  }
}

void TTreeNodes::DefineProperties(TFiler* AFiler) {
  TPersistent::DefineProperties(AFiler);
  AFiler->DefineBinaryProperty(
      "NodeList", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); },
      Count() > 0);
}

// ---- TCustomTreeView ----

TCustomTreeView::TCustomTreeView(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TTreeNodes>(this)) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 97);
}

TCustomTreeView::~TCustomTreeView() {
  FSelected = nullptr;
  FItems.reset();
}

void TTreeView::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  PublishColor(AList, clWindow, true, false);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Bool("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection, true);
  AList.Int("Indent", &TTreeView::Indent, &TTreeView::SetIndent, 19);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly, false);
  AList.Bool("ShowButtons", &TTreeView::ShowButtons, &TTreeView::SetShowButtons, true);
  AList.Bool("ShowLines", &TTreeView::ShowLines, &TTreeView::SetShowLines, true);
  AList.Bool("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot, true);
  PublishTabOrder(AList);
  PublishTabStop(AList, true);
  PublishVisible(AList);
  AList.Object("Items", &TTreeView::Items, &TTreeView::SetItems);
  PublishOnClick(AList);
}

}  // namespace vcl
