// Registers the control, form, menu and action classes so that form files can create them.
#include "platform/controls/Registration.h"

#include "platform/classes/ClassRegistry.h"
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

namespace vcl {

// Puts the form library's classes into the class registry, where a form file's class name can be
// looked up. A static object at the end of the file calls the function while the library's statics
// are built, so a program need not call it. The function hands over one list of class references,
// and a local static guards that step, so further calls pass straight through.
void RegisterControlClasses() {
  // C++ runs the lambda on the first call, while any other thread that arrives waits. If
  // registration throws, the static stays uninitialised and the next call tries again.
  static const bool registered = [] {
    // Bases such as TCustomLabel are listed as well as the classes placed on forms. Collection
    // items such as TStatusPanel are here, but not their collections. A new class must be added to
    // this list for the function to register it.
    RegisterClasses({
        TControl::StaticClass(),
        TWinControl::StaticClass(),
        TGraphicControl::StaticClass(),
        TCustomControl::StaticClass(),
        TScrollingWinControl::StaticClass(),
        TCustomForm::StaticClass(),
        TForm::StaticClass(),
        TCustomPanel::StaticClass(),
        TPanel::StaticClass(),
        TCustomGroupBox::StaticClass(),
        TGroupBox::StaticClass(),
        TCustomLabel::StaticClass(),
        TLabel::StaticClass(),
        TButtonControl::StaticClass(),
        TButton::StaticClass(),
        TCheckBox::StaticClass(),
        TRadioButton::StaticClass(),
        TSpeedButton::StaticClass(),
        TCustomListControl::StaticClass(),
        TCustomComboBox::StaticClass(),
        TComboBox::StaticClass(),
        TCustomListBox::StaticClass(),
        TListBox::StaticClass(),
        TCustomTabControl::StaticClass(),
        TTabControl::StaticClass(),
        TPageControl::StaticClass(),
        TTabSheet::StaticClass(),
        TCustomTreeView::StaticClass(),
        TTreeView::StaticClass(),
        TCustomListView::StaticClass(),
        TListView::StaticClass(),
        TListColumn::StaticClass(),
        TCustomHeaderControl::StaticClass(),
        THeaderControl::StaticClass(),
        THeaderSection::StaticClass(),
        TCustomStatusBar::StaticClass(),
        TStatusBar::StaticClass(),
        TStatusPanel::StaticClass(),
        TToolWindow::StaticClass(),
        TToolBar::StaticClass(),
        TToolButton::StaticClass(),
        TCoolBar::StaticClass(),
        TCoolBand::StaticClass(),
        TMenu::StaticClass(),
        TMainMenu::StaticClass(),
        TPopupMenu::StaticClass(),
        TMenuItem::StaticClass(),
        TBasicAction::StaticClass(),
        TContainedAction::StaticClass(),
        TCustomAction::StaticClass(),
        TAction::StaticClass(),
        TCustomActionList::StaticClass(),
        TActionList::StaticClass(),
        TFont::StaticClass(),
    });
    return true;
  }();
  (void)registered;
}

namespace {

// Library start-up: the class registry is created on first use, so it exists here.
const struct TControlClassesRegistrar {
  // Statics in other source files may be built earlier than this one. Code there that needs the
  // classes can call RegisterControlClasses itself, and this call then finds the work done.
  TControlClassesRegistrar() { RegisterControlClasses(); }
} GRegistrar;

}  // namespace

}  // namespace vcl
