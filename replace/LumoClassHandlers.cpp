// Built-in replacement handlers of the standard controls, menus, views and action lists.
#include "platform/classes/UpdateGuard.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/CoolBar.h"
#include "platform/controls/Forms.h"
#include "platform/controls/HeaderControl.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TabControls.h"
#include "platform/controls/ToolBar.h"
#include "platform/controls/TreeView.h"
#include "replace/ControlAccess.h"
#include "replace/LinkedTexts.h"
#include "replace/LumoMultiClassMethod.h"
#include "replace/LumoMultiOriginals.h"
#include "replace/WalkInternals.h"

namespace lumo {

namespace {

using detail::NoteTextSite;
using vcl::String;
using vcl::TObject;

/// Replaces a control's Text (its caption) by its translation, unless it follows the
/// translation of its action.
void TranslateText(IDataLocate* ALocate, vcl::TControl* AControl, const String& ACodePage,
                   const String& ASeqNo) {
  // This test has to come first. When it returns true the handler neither notes a site nor looks
  // the text up, so a caption shared with an action is not used as a key a second time after the
  // action has been translated.
  if (FollowsAction(ALocate, AControl, TLinkedText::Caption, ACodePage, ASeqNo)) return;
  // The site is named before the lookup, here and in the other handlers. GetDisplayValue hands an
  // empty text on to detail::LookupEmptyText with only ALocate, the code page and the sequence
  // number, so nothing in that call says which text is meant.
  NoteTextSite(ALocate, {AControl, "Caption"});
  // The text shown now is the lookup key and is overwritten by the result, so running the handler
  // again would look up the translation. TControl_Temp is needed because Text and SetText are
  // protected in TControl.
  TControl_Temp::SetTextOf(
      AControl, GetDisplayValue(ALocate, TControl_Temp::TextOf(AControl), ACodePage, ASeqNo));
}

/// Replaces the Text of every item of a collection whose items have Text/SetText.
template <class TItems>
void TranslateItemTexts(IDataLocate* ALocate, TItems* AItems, const String& ACodePage,
                        const String& ASeqNo, vcl::TComponent* AOwner = nullptr,
                        const char* AProp = nullptr) {
  // The count is read once, so SetText must not add or remove items.
  for (int i = 0, n = AItems->Count(); i < n; ++i) {
    auto* item = AItems->Items(i);
    // An item is addressed by its owning component, the collection's name and its index: the third
    // panel of a status bar is {bar, "Panels", 2, "Text"}.
    NoteTextSite(ALocate, {AOwner, AProp, i, "Text"});
    item->SetText(GetDisplayValue(ALocate, item->Text(), ACodePage, ASeqNo));
  }
}

/// Replaces every string of AStrings by its translation.
void TranslateStrings(IDataLocate* ALocate, vcl::TStrings* AStrings, const String& ACodePage,
                      const String& ASeqNo, const detail::TTextSite& ASite = {}) {
  for (int i = 0, n = AStrings->Count(); i < n; ++i) {
    // Each pass works on its own copy of ASite. Without a SubProp the string number goes into
    // Index; with one it goes into SubIndex, and Index keeps the number of the item that owns the
    // strings.
    detail::TTextSite site = ASite;
    (site.SubProp ? site.SubIndex : site.Index) = i;
    NoteTextSite(ALocate, site);
    AStrings->Put(i, GetDisplayValue(ALocate, AStrings->Get(i), ACodePage, ASeqNo));
  }
}

// The cast is unchecked, so this may be registered only for descendants of TControl. The
// registry's lookup does the rest: it returns an entry only for the entry's own class or a class
// derived from it.
void Proc_ControlText(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                      const String& ASeqNo, vcl::TFont*) {
  TranslateText(ALocate, static_cast<vcl::TControl*>(AObject), ACodePage, ASeqNo);
}

// Panels and group boxes, buttons and check boxes, labels, speed buttons and forms: the
// caption is the control's Text.
constexpr TMultiLanguageProc Proc_TCustomControl = &Proc_ControlText;
// The function is shared, but each class has its own registry entry, so registering another method
// for one of them leaves the others as they are.
constexpr TMultiLanguageProc Proc_TButtonControl = &Proc_ControlText;
constexpr TMultiLanguageProc Proc_TCustomLabel = &Proc_ControlText;
constexpr TMultiLanguageProc Proc_TSpeedButton = &Proc_ControlText;
// Only the form's own caption is replaced; the controls on the form are not visited from here.
constexpr TMultiLanguageProc Proc_TCustomForm = &Proc_ControlText;

void Proc_TCustomTabControl(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                            const String& ASeqNo, vcl::TFont*) {
  auto* tabs = static_cast<vcl::TCustomTabControl*>(AObject);
  TranslateStrings(ALocate, tabs->Tabs(), ACodePage, ASeqNo, {tabs, "Tabs"});
}

void Proc_TPageControl(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                       const String& ASeqNo, vcl::TFont*) {
  auto* pages = static_cast<vcl::TPageControl*>(AObject);
  // Each page is treated as a control with its own Text, so a page whose caption is linked to an
  // action is left to that action.
  for (int i = 0, n = pages->PageCount(); i < n; ++i)
    TranslateText(ALocate, pages->Pages(i), ACodePage, ASeqNo);
}

void Proc_TCustomComboBox(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                          const String& ASeqNo, vcl::TFont*) {
  auto* box = static_cast<vcl::TCustomComboBox*>(AObject);
  // Only the list entries are translated; the box's own Text is not written.
  TranslateStrings(ALocate, box->Items(), ACodePage, ASeqNo, {box, "Items"});
}

/// Every node of every level, by absolute index, inside an update lock of the nodes.
void Proc_TCustomTreeView(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                          const String& ASeqNo, vcl::TFont*) {
  auto* view = static_cast<vcl::TCustomTreeView*>(AObject);
  vcl::TTreeNodes* nodes = view->Items();
  // The lock is taken before the first SetText and released when the guard goes out of scope, also
  // when a lookup raises halfway through the nodes.
  vcl::TUpdateGuard update(nodes);
  for (int i = 0, n = nodes->Count(); i < n; ++i) {
    vcl::TTreeNode* node = nodes->GetNodeFromIndex(i);
    NoteTextSite(ALocate, {view, "Items", i, "Text"});
    node->SetText(GetDisplayValue(ALocate, node->Text(), ACodePage, ASeqNo));
  }
}

/// The columns' captions, then each item's caption followed by its sub-items, inside update
/// locks of both lists.
void Proc_TCustomListView(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                          const String& ASeqNo, vcl::TFont*) {
  auto* view = static_cast<vcl::TCustomListView*>(AObject);
  vcl::TListColumns* columns = view->Columns();
  vcl::TListItems* items = view->Items();
  // Both locks are held before the first caption changes, and they are released in reverse order,
  // items before columns.
  vcl::TUpdateGuard updateColumns(columns);
  vcl::TUpdateGuard updateItems(items);
  for (int i = 0, n = columns->Count(); i < n; ++i) {
    vcl::TListColumn* column = columns->Items(i);
    NoteTextSite(ALocate, {view, "Columns", i, "Caption"});
    column->SetCaption(GetDisplayValue(ALocate, column->Caption(), ACodePage, ASeqNo));
  }
  for (int i = 0, n = items->Count(); i < n; ++i) {
    vcl::TListItem* item = items->Item(i);
    NoteTextSite(ALocate, {view, "Items", i, "Caption"});
    item->SetCaption(GetDisplayValue(ALocate, item->Caption(), ACodePage, ASeqNo));
    // Naming "SubItems" makes TranslateStrings count in SubIndex: the second sub-item of the third
    // item gets Index 2 and SubIndex 1.
    TranslateStrings(ALocate, item->SubItems(), ACodePage, ASeqNo, {view, "Items", i, "SubItems"});
  }
}

void Proc_TCustomListBox(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                         const String& ASeqNo, vcl::TFont*) {
  auto* box = static_cast<vcl::TCustomListBox*>(AObject);
  TranslateStrings(ALocate, box->Items(), ACodePage, ASeqNo, {box, "Items"});
}

void Proc_TToolBar(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                   const String& ASeqNo, vcl::TFont*) {
  auto* bar = static_cast<vcl::TToolBar*>(AObject);
  // Going through TranslateText asks FollowsAction for every button, which matters because tool
  // buttons often take their caption from an action.
  for (int i = 0, n = bar->ButtonCount(); i < n; ++i)
    TranslateText(ALocate, bar->Buttons(i), ACodePage, ASeqNo);
}

void Proc_TCustomHeaderControl(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                               const String& ASeqNo, vcl::TFont*) {
  auto* header = static_cast<vcl::TCustomHeaderControl*>(AObject);
  TranslateItemTexts(ALocate, header->Sections(), ACodePage, ASeqNo, header, "Sections");
}

/// The panels, then the bar's own text.
void Proc_TCustomStatusBar(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                           const String& ASeqNo, vcl::TFont*) {
  auto* bar = static_cast<vcl::TCustomStatusBar*>(AObject);
  TranslateItemTexts(ALocate, bar->Panels(), ACodePage, ASeqNo, bar, "Panels");
  TranslateText(ALocate, bar, ACodePage, ASeqNo);
}

void Proc_TCoolBar(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                   const String& ASeqNo, vcl::TFont*) {
  auto* bar = static_cast<vcl::TCoolBar*>(AObject);
  TranslateItemTexts(ALocate, bar->Bands(), ACodePage, ASeqNo, bar, "Bands");
}

/// An item's caption and hint, then its sub-items: depth-first, pre-order.
void Proc_TMenuItem(IDataLocate* ALocate, vcl::TMenuItem* AItem, const String& ACodePage,
                    const String& ASeqNo) {
  // Texts linked to an action the walk translates follow its translation.
  if (!FollowsAction(ALocate, AItem, TLinkedText::Caption, ACodePage, ASeqNo)) {
    NoteTextSite(ALocate, {AItem, "Caption"});
    AItem->SetCaption(GetDisplayValue(ALocate, AItem->Caption(), ACodePage, ASeqNo));
  }
  // Caption and hint are asked about separately because a link means equality with the action's
  // text. If the action has "Open" and "Open a file", an item with caption "Open" and hint
  // "Recent" follows the action for the caption, while its hint is looked up here.
  if (!FollowsAction(ALocate, AItem, TLinkedText::Hint, ACodePage, ASeqNo)) {
    NoteTextSite(ALocate, {AItem, "Hint"});
    AItem->SetHint(GetDisplayValue(ALocate, AItem->Hint(), ACodePage, ASeqNo));
  }
  // The sub-items are visited even when the item's own texts follow an action. An item without
  // sub-items ends the recursion.
  for (int i = 0, n = AItem->Count(); i < n; ++i)
    Proc_TMenuItem(ALocate, AItem->Items(i), ACodePage, ASeqNo);
}

/// The items below the menu's root item; the root item itself is not shown and not translated.
void Proc_TMenu(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                const String& ASeqNo, vcl::TFont*) {
  vcl::TMenuItem* root = static_cast<vcl::TMenu*>(AObject)->Items();
  for (int i = 0, n = root->Count(); i < n; ++i)
    Proc_TMenuItem(ALocate, root->Items(i), ACodePage, ASeqNo);
}

}  // namespace

// Unlike the handlers above, this one is visible outside the file, and RegisterBuiltInHandlers
// does not register it.
void Proc_TCustomActionList(IDataLocate* ALocate, TObject* AObject, const String& ACodePage,
                            const String& ASeqNo, vcl::TFont*) {
  auto* list = static_cast<vcl::TCustomActionList*>(AObject);
  for (int i = 0, n = list->ActionCount(); i < n; ++i) {
    vcl::TContainedAction* action = list->Actions(i);
    auto* custom = vcl::As<vcl::TCustomAction>(action);
    // Actions that are not TCustomAction are skipped, since Caption and Hint are reached through
    // that class.
    if (!custom) continue;
    NoteTextSite(ALocate, {custom, "Caption"});
    // FollowsAction is not asked here: the action is the source that linked controls and menu
    // items follow.
    custom->SetCaption(GetDisplayValue(ALocate, custom->Caption(), ACodePage, ASeqNo));
    NoteTextSite(ALocate, {custom, "Hint"});
    custom->SetHint(GetDisplayValue(ALocate, custom->Hint(), ACodePage, ASeqNo));
  }
}

namespace detail {

// Meant for a newly created storage, as in Initialize. RegisterClassMethod overwrites the method
// of a class that already has an entry, so a later call would put the built-in handlers back over
// an application's replacements.
void RegisterBuiltInHandlers(TMultiClassMethodStorage* AStorage) {
  // The order is part of the contract: it decides the shape of the forest that applications
  // and the database package register into.
  AStorage->RegisterClassMethod(vcl::TCustomControl::StaticClass(), Proc_TCustomControl);
  // A new entry goes to the head of its parent's child chain, so siblings end up in reverse order:
  // registering A, B, C under one parent gives the chain C, B, A.
  AStorage->RegisterClassMethod(vcl::TCustomTabControl::StaticClass(), Proc_TCustomTabControl);
  // The nearest-class lookup returns a single entry, the deepest match, so a TPageControl gets
  // this handler and not the one for TCustomTabControl.
  AStorage->RegisterClassMethod(vcl::TPageControl::StaticClass(), Proc_TPageControl);
  AStorage->RegisterClassMethod(vcl::TButtonControl::StaticClass(), Proc_TButtonControl);
  AStorage->RegisterClassMethod(vcl::TCustomComboBox::StaticClass(), Proc_TCustomComboBox);
  AStorage->RegisterClassMethod(vcl::TCustomTreeView::StaticClass(), Proc_TCustomTreeView);
  AStorage->RegisterClassMethod(vcl::TCustomListView::StaticClass(), Proc_TCustomListView);
  AStorage->RegisterClassMethod(vcl::TCustomListBox::StaticClass(), Proc_TCustomListBox);
  AStorage->RegisterClassMethod(vcl::TCustomHeaderControl::StaticClass(),
                                Proc_TCustomHeaderControl);
  AStorage->RegisterClassMethod(vcl::TCustomStatusBar::StaticClass(), Proc_TCustomStatusBar);
  AStorage->RegisterClassMethod(vcl::TCustomLabel::StaticClass(), Proc_TCustomLabel);
  AStorage->RegisterClassMethod(vcl::TSpeedButton::StaticClass(), Proc_TSpeedButton);
  AStorage->RegisterClassMethod(vcl::TToolBar::StaticClass(), Proc_TToolBar);
  AStorage->RegisterClassMethod(vcl::TCoolBar::StaticClass(), Proc_TCoolBar);
  AStorage->RegisterClassMethod(vcl::TCustomForm::StaticClass(), Proc_TCustomForm);
  // TMenuItem gets no entry of its own, because Proc_TMenu reaches the items itself and
  // Proc_TMenuItem does not have the handler signature.
  AStorage->RegisterClassMethod(vcl::TMenu::StaticClass(), Proc_TMenu);
}

}  // namespace detail

}  // namespace lumo
