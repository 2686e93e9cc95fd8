// The translatable texts of a stored form, by the rules of the built-in handlers.
#include "tools/lumo/FormTexts.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ActnList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/CoolBar.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/HeaderControl.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/TabControls.h"
#include "platform/controls/ToolBar.h"
#include "platform/controls/TreeView.h"
#include "replace/LumoMultiClassMethod.h"
#include "tools/lumo/Errors.h"

namespace lumo::tool {

namespace {

/// What the handler of an object's nearest registered class translates.
enum class TRule {
  // Nothing is taken by rule, though Visit still handles a control's hint.
  None,
  Text,
  Tabs,
  // Captions of the child tab sheets, collected while the page control itself is visited.
  Pages,
  Items,
  Tree,
  ListView,
  Header,
  StatusBar,
  ToolBar,
  CoolBar,
  Menu,
  Actions,
  /// A handler the tool cannot read: the usual text properties.
  Generic
};

// The registry supplies the entry nearest to AClass, so the comparisons below test that entry's
// class for equality and need no inheritance check. If a button class's nearest entry is
// TButtonControl, for example, the result is Text. A missing registry, a missing entry or an entry
// without a method gives None.
TRule RuleOf(vcl::TClass AClass) {
  const TClassMethod* entry =
      LumoClassMethodStorage ? LumoClassMethodStorage->GetNearstClassMethod(AClass) : nullptr;
  if (!entry || !entry->Method()) return TRule::None;
  const vcl::TClass c = entry->Class();
  if (c == vcl::TCustomControl::StaticClass() || c == vcl::TButtonControl::StaticClass() ||
      c == vcl::TCustomLabel::StaticClass() || c == vcl::TSpeedButton::StaticClass() ||
      c == vcl::TCustomForm::StaticClass())
    return TRule::Text;
  if (c == vcl::TCustomTabControl::StaticClass()) return TRule::Tabs;
  if (c == vcl::TPageControl::StaticClass()) return TRule::Pages;
  if (c == vcl::TCustomComboBox::StaticClass() || c == vcl::TCustomListBox::StaticClass())
    return TRule::Items;
  if (c == vcl::TCustomTreeView::StaticClass()) return TRule::Tree;
  if (c == vcl::TCustomListView::StaticClass()) return TRule::ListView;
  if (c == vcl::TCustomHeaderControl::StaticClass()) return TRule::Header;
  if (c == vcl::TCustomStatusBar::StaticClass()) return TRule::StatusBar;
  if (c == vcl::TToolBar::StaticClass()) return TRule::ToolBar;
  if (c == vcl::TCoolBar::StaticClass()) return TRule::CoolBar;
  if (c == vcl::TMenu::StaticClass()) return TRule::Menu;
  if (c == vcl::TCustomActionList::StaticClass()) return TRule::Actions;
  // A handler is registered, but for a class not listed above, so its work can only be
  // approximated by property names.
  return TRule::Generic;
}

/// Standard classes of the component library that the platform does not implement, placed by
/// the ancestor they have in every application that uses them, so that they get exactly the
/// rule the handler registry picks for them at run time (an edit's Text is not translated; a
/// radio group translates its caption only).
vcl::TClass StandardClass(std::string_view AName) {
  struct TEntry {
    const char* FName;
    // A function instead of a class value: StaticClass is called just for the entry that matches,
    // not while the table is being built.
    vcl::TClass (*FAncestor)();
  };
  static const TEntry kEntries[] = {
      {"TBitBtn", &vcl::TButton::StaticClass},
      {"TRadioGroup", &vcl::TGroupBox::StaticClass},
      {"TCheckListBox", &vcl::TListBox::StaticClass},
      {"TColorBox", &vcl::TComboBox::StaticClass},
      {"TFlowPanel", &vcl::TPanel::StaticClass},
      {"TGridPanel", &vcl::TPanel::StaticClass},
      {"TStringGrid", &vcl::TCustomControl::StaticClass},
      {"TDrawGrid", &vcl::TCustomControl::StaticClass},
      {"TEdit", &vcl::TWinControl::StaticClass},
      {"TMemo", &vcl::TWinControl::StaticClass},
      {"TRichEdit", &vcl::TWinControl::StaticClass},
      {"TMaskEdit", &vcl::TWinControl::StaticClass},
      {"TSpinEdit", &vcl::TWinControl::StaticClass},
      {"TButtonedEdit", &vcl::TWinControl::StaticClass},
      {"TStaticText", &vcl::TWinControl::StaticClass},
      {"TLinkLabel", &vcl::TWinControl::StaticClass},
      {"TUpDown", &vcl::TWinControl::StaticClass},
      {"TTrackBar", &vcl::TWinControl::StaticClass},
      {"TProgressBar", &vcl::TWinControl::StaticClass},
      {"TDateTimePicker", &vcl::TWinControl::StaticClass},
      {"TMonthCalendar", &vcl::TWinControl::StaticClass},
      {"THotKey", &vcl::TWinControl::StaticClass},
      {"TScrollBox", &vcl::TScrollingWinControl::StaticClass},
      {"TFrame", &vcl::TScrollingWinControl::StaticClass},
      {"TSplitter", &vcl::TGraphicControl::StaticClass},
      {"TImage", &vcl::TGraphicControl::StaticClass},
      {"TBevel", &vcl::TGraphicControl::StaticClass},
      {"TShape", &vcl::TGraphicControl::StaticClass},
      {"TPaintBox", &vcl::TGraphicControl::StaticClass},
      {"TImageList", &vcl::TComponent::StaticClass},
      {"TTimer", &vcl::TComponent::StaticClass},
      {"TOpenDialog", &vcl::TComponent::StaticClass},
      {"TSaveDialog", &vcl::TComponent::StaticClass},
      {"TFontDialog", &vcl::TComponent::StaticClass},
      {"TColorDialog", &vcl::TComponent::StaticClass},
      {"TPrintDialog", &vcl::TComponent::StaticClass},
      {"TFindDialog", &vcl::TComponent::StaticClass},
      {"TReplaceDialog", &vcl::TComponent::StaticClass},
      {"TApplicationEvents", &vcl::TComponent::StaticClass},
  };
  // Names are compared without regard to case. The ancestor returned stands in for the class from
  // then on, both in the inheritance tests and in RuleOf.
  for (const TEntry& e : kEntries)
    if (vcl::SameText(e.FName, AName)) return e.FAncestor();
  return nullptr;
}

/// The class an object of the form is treated as: the registered class of its name, else the
/// ancestor of a standard class; null for a class the kit does not know.
vcl::TClass ClassOf(const std::string& AName) {
  // A registered class takes precedence over the table, so an entry there has no effect once the
  // real class is registered.
  if (vcl::TClass cls = vcl::GetClass(AName)) return cls;
  return StandardClass(AName);
}

// One walk over one form. Visit goes through the objects, Apply turns an object's rule into
// property lookups, and plain string texts end in Value, which calls the visitor and stores its
// answer. Tree nodes and list items are packed in binary data, so TreeNodes and ListItems unpack
// them and call the visitor themselves. FDone is shared by all of these, because a text can be
// reached from its own object and from its container.
class TWalker {
 public:
  // Keeps references and a pointer, no copies, so the visitor, the set and the root must outlive
  // the walker.
  TWalker(const TTextVisit& AVisit, std::set<std::string>& AUnknown, const TFormObject& ARoot)
      : FVisit(AVisit), FUnknown(AUnknown), FRoot(&ARoot) {}

  // Handles the object first, then its children depth first. AParentUnknown concerns the direct
  // parent only: an object below a known container gets false even if something further up is
  // unknown.
  void Visit(TFormObject& AObject, bool AParentUnknown) {
    vcl::TClass cls = ClassOf(AObject.FClassName);
    // The root is the application's own form class, which no form file's reader knows by
    // name: it is a form.
    if (!cls && &AObject == FRoot) cls = vcl::TForm::StaticClass();
    if (!cls) {
      // A set, so a class used by many objects is reported once.
      FUnknown.insert(AObject.FClassName);
      Generic(AObject);
    } else {
      // The walk translates every control's hint before the object's handler runs.
      if (cls->InheritsFrom(vcl::TControl::StaticClass())) Str(AObject, "Hint");
      // The rule comes from the class chosen above, which for the root may be TForm and for a
      // standard class its listed ancestor.
      const TRule rule = RuleOf(cls);
      Apply(AObject, rule);
      // Items that a container's handler translates (menu items, tool buttons, pages,
      // actions) inside a container of a class the kit does not know: its class very likely
      // descends from the container the kit knows, so they are taken as that handler would.
      if (rule == TRule::None && AParentUnknown &&
          (cls->InheritsFrom(vcl::TMenuItem::StaticClass()) ||
           cls->InheritsFrom(vcl::TToolButton::StaticClass()) ||
           cls->InheritsFrom(vcl::TTabSheet::StaticClass()) ||
           cls->InheritsFrom(vcl::TContainedAction::StaticClass()))) {
        Str(AObject, "Caption");
        Str(AObject, "Hint");
      }
    }
    for (TFormObject& child : AObject.FChildren) Visit(child, !cls);
  }

 private:
  // Builds paths such as "Form1.Button1.Caption", or "Form1.Caption" for the root itself.
  // Containers in between are left out, and an object without a name appears under its class name.
  std::string Where(const TFormObject& AObject, const std::string& AWhat) const {
    std::string head = FRoot->FName.empty() ? FRoot->FClassName : FRoot->FName;
    if (&AObject != FRoot)
      head += "." + (AObject.FName.empty() ? AObject.FClassName : AObject.FName);
    return head + "." + AWhat;
  }

  /// Visits a string value once; empty texts are not looked up (they translate to empty).
  void Value(TFormValue& AValue, const std::string& APath) {
    // The value's address is the key, so the walk must not add, remove or move properties. An
    // unknown child of a page control shows the need: Members takes its Caption, then its own
    // visit reaches it again through Generic. Without this check the translated text would be
    // looked up a second time and counted twice.
    if (!AValue.IsString() || !FDone.insert(&AValue).second) return;
    const std::string text = AValue.String();
    if (text.empty()) return;
    const std::string result = FVisit(text, APath);
    // An unchanged text is not written back, so its stored value stays as it was.
    if (result != text) AValue.SetString(result);
  }

  // An object that does not store the property is skipped.
  void Str(TFormObject& AObject, const char* AProp) {
    if (TFormProp* p = AObject.FindProp(AProp)) Value(p->FValue, Where(AObject, AProp));
  }

  /// A string list stored as `<AProp>.Strings`.
  void Strings(TFormObject& AObject, const std::string& AProp) {
    // The stored name is one key with a dot in it, for example "Items.Strings". A value that is
    // not a list is ignored.
    TFormProp* p = AObject.FindProp(AProp + ".Strings");
    if (!p || p->FValue.FType != vcl::vaList) return;
    for (size_t i = 0; i < p->FValue.FList.size(); ++i)
      Value(p->FValue.FList[i], Where(AObject, AProp + "[" + std::to_string(i) + "]"));
  }

  // Visits the named properties in each item of a collection, with paths such as
  // "Form1.ListView1.Columns[0].Caption". Property names match without regard to case, and
  // collections nested inside an item are not entered.
  void ItemTexts(TFormObject& AObject, const char* ACollection,
                 std::initializer_list<const char*> AProps) {
    TFormProp* p = AObject.FindProp(ACollection);
    if (!p || p->FValue.FType != vcl::vaCollection) return;
    for (size_t i = 0; i < p->FValue.FItems.size(); ++i)
      for (const char* name : AProps)
        for (TFormProp& ip : p->FValue.FItems[i].FProps)
          if (vcl::SameText(ip.FName, name))
            Value(ip.FValue,
                  Where(AObject, std::string(ACollection) + "[" + std::to_string(i) + "]." + name));
  }

  /// Children of AObject that a container's handler translates: those of AClass, and those of
  /// classes the kit does not know.
  template <class F>
  void Members(TFormObject& AObject, vcl::TClass AClass, F AEach) {
    for (TFormObject& child : AObject.FChildren) {
      const vcl::TClass cls = ClassOf(child.FClassName);
      if (!cls || cls->InheritsFrom(AClass)) AEach(child);
    }
  }

  // Descends to any depth without checking classes: whatever lies below a menu counts as a menu
  // item. Visit comes to the same objects later, and FDone keeps their texts from being handled
  // again.
  void MenuItems(TFormObject& AItem) {
    for (TFormObject& child : AItem.FChildren) {
      Str(child, "Caption");
      Str(child, "Hint");
      MenuItems(child);
    }
  }

  // The node texts sit inside one binary value. A temporary tree view reads and writes it with its
  // own streaming code, so the layout need not be known here.
  void TreeNodes(TFormObject& AObject) {
    TFormProp* p = AObject.FindProp("Items.NodeList");
    // The whole binary value is marked as done, since its texts have no TFormValue of their own.
    if (!p || p->FValue.FType != vcl::vaBinary || !FDone.insert(&p->FValue).second) return;
    vcl::TTreeView view(nullptr);
    vcl::TMemoryStream data;
    data.WriteString(p->FValue.Binary());
    // Writing leaves the position at the end; without the rewind ReadData would find nothing to
    // read.
    data.SetPosition(0);
    view.Items()->ReadData(&data);
    bool changed = false;
    // The count can be taken once, because the loop changes texts and does not add or remove
    // nodes.
    for (int i = 0, n = view.Items()->Count(); i < n; ++i) {
      vcl::TTreeNode* node = view.Items()->GetNodeFromIndex(i);
      if (node->Text().empty()) continue;
      std::string result = FVisit(node->Text(), Where(AObject, "Items[" + std::to_string(i) + "]"));
      if (result != node->Text()) node->SetText(result), changed = true;
    }
    // The data is rebuilt only after a real change, so a tree with nothing to translate keeps its
    // original bytes.
    if (changed) {
      vcl::TMemoryStream out;
      view.Items()->WriteData(&out);
      p->FValue.SetBinary(std::string_view(out.Memory(), static_cast<size_t>(out.Size())));
    }
  }

  // Works as TreeNodes does, with a temporary list view, but each item holds a caption and any
  // number of sub-item texts.
  void ListItems(TFormObject& AObject) {
    TFormProp* p = AObject.FindProp("Items.ItemList");
    if (!p || p->FValue.FType != vcl::vaBinary || !FDone.insert(&p->FValue).second) return;
    vcl::TListView view(nullptr);
    vcl::TMemoryStream data;
    data.WriteString(p->FValue.Binary());
    data.SetPosition(0);
    view.Items()->ReadData(&data);
    bool changed = false;
    // Returns an empty text as it is, without calling the visitor. The changed flag accumulates
    // over all calls, so one altered text is enough to have the whole list written again.
    auto visit = [&](const std::string& AText, const std::string& AWhere) {
      std::string result = AText.empty() ? AText : FVisit(AText, Where(AObject, AWhere));
      changed = changed || result != AText;
      return result;
    };
    for (int i = 0, n = view.Items()->Count(); i < n; ++i) {
      vcl::TListItem* item = view.Items()->Item(i);
      const std::string at = "Items[" + std::to_string(i) + "]";
      // Captions are reported as "Items[0]" and the second sub-item of that row as
      // "Items[0].SubItems[1]", each behind the form and object names.
      item->SetCaption(visit(item->Caption(), at));
      for (int j = 0, m = item->SubItems()->Count(); j < m; ++j)
        item->SubItems()->Put(
            j, visit(item->SubItems()->Get(j), at + ".SubItems[" + std::to_string(j) + "]"));
    }
    if (changed) {
      vcl::TMemoryStream out;
      view.Items()->WriteData(&out);
      p->FValue.SetBinary(std::string_view(out.Memory(), static_cast<size_t>(out.Size())));
    }
  }

  // The one place where a rule becomes concrete properties. Rules that use Members or MenuItems
  // change child objects while the container is being visited, before Visit reaches those
  // children.
  void Apply(TFormObject& AObject, TRule ARule) {
    switch (ARule) {
      case TRule::None:
        break;
      case TRule::Text:
        Str(AObject, "Caption");
        break;
      case TRule::Tabs:
        Strings(AObject, "Tabs");
        break;
      case TRule::Pages:
        Members(AObject, vcl::TTabSheet::StaticClass(), [&](TFormObject& c) { Str(c, "Caption"); });
        break;
      case TRule::Items:
        Strings(AObject, "Items");
        break;
      case TRule::Tree:
        TreeNodes(AObject);
        break;
      case TRule::ListView:
        // Column headings are an ordinary collection in the form, while the rows are binary data,
        // so two different readers are needed.
        ItemTexts(AObject, "Columns", {"Caption"});
        ListItems(AObject);
        break;
      case TRule::Header:
        ItemTexts(AObject, "Sections", {"Text"});
        break;
      case TRule::StatusBar:
        ItemTexts(AObject, "Panels", {"Text"});
        Str(AObject, "Caption");
        break;
      case TRule::ToolBar:
        // Only the caption is taken here; a tool button's hint is handled as any control's hint
        // when Visit reaches the button.
        Members(AObject, vcl::TToolButton::StaticClass(),
                [&](TFormObject& c) { Str(c, "Caption"); });
        break;
      case TRule::CoolBar:
        ItemTexts(AObject, "Bands", {"Text"});
        break;
      case TRule::Menu:
        MenuItems(AObject);
        break;
      case TRule::Actions:
        Members(AObject, vcl::TCustomAction::StaticClass(), [&](TFormObject& c) {
          Str(c, "Caption");
          // Actions are not controls, so Visit's general hint step passes them by and the rule has
          // to take the hint itself.
          Str(c, "Hint");
        });
        break;
      case TRule::Generic:
        Generic(AObject);
        break;
    }
  }

  /// The usual text properties of a class the kit does not know.
  void Generic(TFormObject& AObject) {
    // "Title.Caption" is looked up as one stored property name, not as a path through an object.
    for (const char* name : {"Caption", "Hint", "Text", "Title.Caption"}) Str(AObject, name);
    Strings(AObject, "Items");
    Strings(AObject, "Tabs");
    // Every collection is searched, whatever its name, because nothing tells which ones hold
    // texts.
    for (TFormProp& p : AObject.FProps)
      if (p.FValue.FType == vcl::vaCollection)
        ItemTexts(AObject, p.FName.c_str(), {"Caption", "Text", "Title.Caption"});
  }

  const TTextVisit& FVisit;
  std::set<std::string>& FUnknown;
  // Compared by address to recognise the root, which may take TForm as its class and begins every
  // path.
  const TFormObject* FRoot;
  // Addresses of the string and binary values already handled in this walk.
  std::set<const TFormValue*> FDone;
};

}  // namespace

// Replaces the texts in ARoot directly and returns the tally. FTotal counts the non-empty texts
// visited and FChanged those for which the dictionary gave something different: for "OK", an empty
// caption and "Save", with only "Save" translated, the result is 2 and 1. The same text in two
// properties counts twice.
TTranslateCount TranslateFormTexts(TFormObject& ARoot, IDataLocate& ADict,
                                   const std::string& ACodePage, const std::string& ASeqNo,
                                   std::set<std::string>& AUnknown) {
  TTranslateCount count;
  WalkFormTexts(
      ARoot,
      [&](const std::string& AText, const std::string&) {
        ++count.FTotal;
        std::string result = ADict.GetDisplayValue(AText, ACodePage, ASeqNo);
        if (result != AText) ++count.FChanged;
        return result;
      },
      AUnknown);
  return count;
}

// Makes the name lookup available outside this file. The root's fallback to TForm belongs to
// Visit, so an application's own form class can give null here.
vcl::TClass FormClassOf(const std::string& AName) { return ClassOf(AName); }

// Names are added to AUnknown without clearing it, so one set can collect them over several forms.
void WalkFormTexts(TFormObject& ARoot, const TTextVisit& AVisit, std::set<std::string>& AUnknown) {
  try {
    // The root has no parent, hence false. The walker is a temporary that lasts for this
    // statement, as long as the references it holds are needed.
    TWalker(AVisit, AUnknown, ARoot).Visit(ARoot, false);
  } catch (const vcl::Exception& e) {
    // Library errors, such as one raised while reading tree or list data, become the tool's own
    // error type. Texts replaced before the error stay replaced in ARoot.
    throw TToolError(e.what());
  }
}

}  // namespace lumo::tool
