// Tab controls and page controls: the page list, the active page and the tab texts.
#include "platform/controls/TabControls.h"

#include <algorithm>

#include "platform/classes/UpdateGuard.h"

namespace vcl {

VCL_DEFINE_ABSTRACT(TCustomTabControl)
VCL_DEFINE_COMPONENT(TTabControl)
VCL_DEFINE_COMPONENT(TPageControl)
VCL_DEFINE_COMPONENT(TTabSheet)

TCustomTabControl::TCustomTabControl(TComponent* AOwner)
    : TWinControl(AOwner), FTabs(std::make_unique<TStringList>()) {
  SetTabStop(true);
  SetBounds(0, 0, 289, 193);
}

TCustomTabControl::~TCustomTabControl() = default;

void TCustomTabControl::SetTabIndex(int AValue) {
  if (ComponentState().Contains(csLoading)) {
    FTabIndex = AValue;
    return;
  }
  FTabIndex = (AValue >= 0 && AValue < FTabs->Count()) ? AValue : -1;
}

void TTabControl::PublishProperties(TPropList& AList) {
  PublishAlign(AList);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Bool("MultiLine", &TTabControl::MultiLine, &TTabControl::SetMultiLine, false);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishTabOrder(AList);
  AList.Enum("TabPosition", EnumInfo_TTabPosition(), &TTabControl::TabPosition,
             &TTabControl::SetTabPosition, tpTop);
  AList.Object("Tabs", &TTabControl::Tabs, &TTabControl::SetTabs);
  AList.Int<TTabControl, int, int>("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex,
                                   -1);
  PublishTabStop(AList, true);
  PublishVisible(AList);
  PublishOnClick(AList);
}

// ---- TPageControl ----

TPageControl::~TPageControl() {
  // The pages lose their parent in ~TWinControl; they must not point back here meanwhile.
  FPages.clear();
  FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int AIndex) const {
  CheckListIndex(AIndex, PageCount());
  return FPages[static_cast<size_t>(AIndex)];
}

void TPageControl::ControlListChange(TControl* AControl, bool AInserting) {
  if (AInserting) {
    if (auto* sheet = As<TTabSheet>(AControl)) {
      FPages.push_back(sheet);
      UpdateTabs();
    }
    return;
  }
  // AControl may be under destruction: find it by address only.
  auto it = std::find(FPages.begin(), FPages.end(), AControl);
  if (it == FPages.end()) return;
  const auto index = it - FPages.begin();
  FPages.erase(it);
  if (FActivePage == AControl) {
    // The page at the same position, else the one before it, becomes active.
    FActivePage =
        FPages.empty()
            ? nullptr
            : FPages[static_cast<size_t>(std::min<std::ptrdiff_t>(index, PageCount() - 1))];
  }
  UpdateTabs();
}

void TPageControl::UpdateTabs() {
  TStrings* tabs = Tabs();
  TUpdateGuard update(tabs);
  tabs->Clear();
  for (TTabSheet* page : FPages)
    if (page->TabVisible()) tabs->Add(page->Caption());
}

void TPageControl::SetActivePage(TTabSheet* AValue) {
  if (AValue && AValue->Parent() != this) return;
  FActivePage = AValue;
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int AValue) {
  SetActivePage(AValue >= 0 && AValue < PageCount() ? FPages[static_cast<size_t>(AValue)]
                                                    : nullptr);
}

void TPageControl::SetTabIndex(int AValue) {
  for (TTabSheet* page : FPages)
    if (page->TabIndex() == AValue) {
      SetActivePage(page);
      return;
    }
}

void TPageControl::MovePage(TTabSheet* APage, int AIndex) {
  std::erase(FPages, APage);
  const auto pos = static_cast<size_t>(std::clamp(AIndex, 0, PageCount()));
  FPages.insert(FPages.begin() + static_cast<std::ptrdiff_t>(pos), APage);
  UpdateTabs();
}

void TPageControl::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  for (TTabSheet* page : FPages)
    if (page->Owner() == ARoot) AProc(page);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Owner() == ARoot && std::find(FPages.begin(), FPages.end(), c) == FPages.end()) AProc(c);
  }
  TComponent::GetChildren(AProc, ARoot);
}

void TPageControl::SetChildOrder(TComponent* AChild, int AOrder) {
  if (auto* sheet = As<TTabSheet>(AChild); sheet && sheet->Parent() == this)
    MovePage(sheet, AOrder);
  else
    TCustomTabControl::SetChildOrder(AChild, AOrder);
}

void TPageControl::PublishProperties(TPropList& AList) {
  AList.Component("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  PublishAlign(AList);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Bool("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine, false);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  PublishTabOrder(AList);
  AList.Enum("TabPosition", EnumInfo_TTabPosition(), &TPageControl::TabPosition,
             &TPageControl::SetTabPosition, tpTop);
  PublishTabStop(AList, true);
  PublishVisible(AList);
  PublishOnClick(AList);
}

// ---- TTabSheet ----

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) { SetAlign(alClient); }

TPageControl* TTabSheet::PageControl() const { return As<TPageControl>(Parent()); }

int TTabSheet::PageIndex() const {
  TPageControl* pc = PageControl();
  if (!pc) return -1;
  auto it = std::find(pc->FPages.begin(), pc->FPages.end(), this);
  return it == pc->FPages.end() ? -1 : static_cast<int>(it - pc->FPages.begin());
}

void TTabSheet::SetPageIndex(int AValue) {
  if (TPageControl* pc = PageControl()) pc->MovePage(this, AValue);
}

int TTabSheet::TabIndex() const {
  TPageControl* pc = PageControl();
  if (!pc || !FTabVisible) return -1;
  int n = 0;
  for (TTabSheet* page : pc->FPages) {
    if (page == this) return n;
    if (page->FTabVisible) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool AValue) {
  if (FTabVisible == AValue) return;
  FTabVisible = AValue;
  if (TPageControl* pc = PageControl()) pc->UpdateTabs();
}

void TTabSheet::TextChanged() {
  if (TPageControl* pc = PageControl()) pc->UpdateTabs();
}

void TTabSheet::PublishProperties(TPropList& AList) {
  PublishCaption(AList);
  PublishEnabled(AList);
  PublishFont(AList);
  AList.Int("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex, -1);
  PublishShowHint(AList);
  PublishPopupMenu(AList);
  AList.Bool("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible, true);
  PublishVisible(AList);
}

}  // namespace vcl
