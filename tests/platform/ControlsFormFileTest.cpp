// Form files with every control family: reading re-parents and re-links, writing gives the
// same text back.
#include <gtest/gtest.h>

#include "platform/classes/FormFiles.h"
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
#include "support/TestSupport.h"

using namespace vcl;

namespace {

/// The form class of the fixture: offers the event handlers its file names.
class TAllControlsForm : public TForm {
  VCL_CLASS(TAllControlsForm, TForm)

 public:
  // The handlers are registered under the names the form file uses, and this happens in the
  // constructor so that they exist before ReadComponent fills the form. The lambdas capture this,
  // so the table must not outlive the form; being a member, it does not.
  explicit TAllControlsForm(TComponent* AOwner) : TForm(AOwner) {
    FMethods.Add<void(TObject*)>("Button1Click", [this](TObject*) { ++FClicks; });
    FMethods.Add<void(TObject*)>("FormCreate", [this](TObject*) { ++FCreated; });
  }
  const TMethodTable* MethodTable() const override { return &FMethods; }
  int FClicks = 0, FCreated = 0;

 private:
  TMethodTable FMethods;
};
VCL_DEFINE_COMPONENT(TAllControlsForm)

String ReadFixture(const char* AName) {
  return lumo::test::FileBytes(String(LUMO_TEST_FIXTURES) + "/controls/" + AName);
}

/// Reads the text form AText into a new form and returns it.
TAllControlsForm* LoadForm(const String& AText) {
  // ReadComponent takes the binary form, so the text is converted first.
  TStringStream binary(ObjectTextToBinary(AText));
  // The form has no owner, so whoever calls LoadForm must free it.
  auto* form = new TAllControlsForm(nullptr);
  try {
    ReadComponent(&binary, form);
  } catch (...) {
    // After a failed read nobody else holds the half-filled form; it is freed here and the error
    // passed on unchanged.
    delete form;
    throw;
  }
  return form;
}

// The way back from LoadForm: component to binary to text. The view points into the stream's own
// memory, so the conversion has to finish while binary is alive and unchanged.
String SaveForm(TForm* AForm) {
  TMemoryStream binary;
  WriteComponent(&binary, AForm);
  return ObjectBinaryToText(std::string_view(binary.Memory(), static_cast<size_t>(binary.Size())));
}

// Looks a component up by name and casts it to T. The check names the component when this fails
// but does not stop the test, so the null still goes back to the caller.
template <class T>
T* Find(TComponent* ARoot, const char* AName) {
  auto* c = As<T>(ARoot->FindComponent(AName));
  EXPECT_NE(c, nullptr) << AName;
  return c;
}

}  // namespace

TEST(ControlsFormFile, OneOfEachControlLoadsAndWritesBackEqual) {
  const String text = ReadFixture("AllControls.dfm");
  std::unique_ptr<TAllControlsForm> form(LoadForm(text));
  // Compared before the test clicks or changes anything, so the text written is the state as
  // loaded. Equality of the whole text also covers the order of objects and properties.
  EXPECT_EQ(SaveForm(form.get()), text);
  // Nothing in the test calls the handler, so the one call comes from loading, and saving must not
  // add another.
  EXPECT_EQ(form->FCreated, 1);

  // Parents, lists and links were rebuilt from the nesting of the file.
  auto* pages = Find<TPageControl>(form.get(), "PageControl1");
  // Counts that later lines index by are asserted fatally, so a short list ends the test before an
  // index goes out of range.
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), Find<TTabSheet>(form.get(), "TabSheet2"));
  EXPECT_EQ(pages->Tabs()->Get(1), "Views");
  auto* bar = Find<TToolBar>(form.get(), "ToolBar1");
  ASSERT_EQ(bar->ButtonCount(), 2);
  EXPECT_EQ(bar->Buttons(0)->Caption(), "&Open...");  // from its action
  EXPECT_EQ(bar->Buttons(0)->Hint(), "Open a file");
  auto* button = Find<TButton>(form.get(), "Button1");
  // The button is found through the form but its parent is the panel: lookup goes by owner,
  // nesting by parent.
  EXPECT_EQ(button->Parent(), Find<TPanel>(form.get(), "Panel1"));
  EXPECT_EQ(button->Hint(), "Close the form");
  // The click has to travel through the event name stored in the file to the handler registered in
  // the constructor, which takes FClicks from 0 to 1.
  button->Click();
  EXPECT_EQ(form->FClicks, 1);
  auto* menu = Find<TMainMenu>(form.get(), "MainMenu1");
  EXPECT_EQ(form->Menu(), menu);
  ASSERT_EQ(menu->Items()->Count(), 1);
  TMenuItem* file = menu->Items()->Items(0);
  ASSERT_EQ(file->Count(), 3);
  EXPECT_EQ(file->Items(0)->Caption(), "&Open...");
  EXPECT_EQ(file->Items(2)->Items(0)->Caption(), "first.txt");
  EXPECT_EQ(file->Items(2)->Hint(), "Recently opened files");
  auto* actions = Find<TActionList>(form.get(), "ActionList1");
  ASSERT_EQ(actions->ActionCount(), 1);
  EXPECT_EQ(static_cast<TAction*>(actions->Actions(0))->Category(), "File");
  auto* tree = Find<TTreeView>(form.get(), "TreeView1");
  // Nodes are counted and numbered over the whole tree, not per level: Child2 is item 2 and its
  // parent is item 0.
  ASSERT_EQ(tree->Items()->Count(), 4);
  EXPECT_EQ(tree->Items()->Item(2)->Text(), "Child2");
  EXPECT_EQ(tree->Items()->Item(2)->Parent(), tree->Items()->Item(0));
  auto* list = Find<TListView>(form.get(), "ListView1");
  ASSERT_EQ(list->Columns()->Count(), 2);
  EXPECT_EQ(list->Columns()->Items(0)->Caption(), "Name");
  ASSERT_EQ(list->Items()->Count(), 2);
  EXPECT_EQ(list->Items()->Item(1)->Caption(), "b.txt");
  EXPECT_EQ(list->Items()->Item(1)->SubItems()->Get(0), "2 KB");
  auto* status = Find<TStatusBar>(form.get(), "StatusBar1");
  ASSERT_EQ(status->Panels()->Count(), 2);
  EXPECT_EQ(status->Panels()->Items(0)->Text(), "Ready");
  EXPECT_EQ(Find<THeaderControl>(form.get(), "HeaderControl1")->Sections()->Items(1)->Text(),
            "Column B");
  EXPECT_EQ(Find<TCoolBar>(form.get(), "CoolBar1")->Bands()->Items(0)->Text(), "Band one");
  EXPECT_EQ(Find<TComboBox>(form.get(), "ComboBox1")->Text(), "Second");
  EXPECT_EQ(Find<TTabControl>(form.get(), "TabControl1")->Tabs()->Count(), 2);
  // A reference to another component in the file must end up as a pointer to that very object.
  EXPECT_EQ(Find<TLabel>(form.get(), "Label1")->FocusControl(),
            Find<TComboBox>(form.get(), "ComboBox1"));
}

TEST(ControlsFormFile, CollectionsAndItemListsCopyAndLockBalanced) {
  TForm form(nullptr);
  auto* list = new TListView(&form);
  list->Columns()->BeginUpdate();
  list->Columns()->Add()->SetCaption("Name");
  list->Columns()->Add()->SetCaption("Size");
  list->Columns()->EndUpdate();
  EXPECT_EQ(list->Columns()->UpdateCount(), 0);
  list->Items()->BeginUpdate();
  TListItem* item = list->Items()->Add();
  item->SetCaption("a.txt");
  item->SubItems()->Add("1 KB");
  // Inserting in front pushes "a.txt" from index 0 to 1, while the pointer in item still refers to
  // it.
  list->Items()->Insert(0)->SetCaption("first");
  list->Items()->EndUpdate();
  EXPECT_EQ(list->Items()->UpdateCount(), 0);
  EXPECT_EQ(item->Index(), 1);
  EXPECT_THROW(list->Items()->Item(2), EListViewError);

  auto* copy = new TListView(&form);
  // The setters copy the contents. That is why copy still has two items after one is deleted from
  // list below.
  copy->SetColumns(list->Columns());
  copy->SetItems(list->Items());
  EXPECT_EQ(copy->Columns()->Items(1)->Caption(), "Size");
  EXPECT_EQ(copy->Items()->Item(1)->SubItems()->Get(0), "1 KB");
  item->Delete();
  EXPECT_EQ(list->Items()->Count(), 1);
  EXPECT_EQ(copy->Items()->Count(), 2);
  TFont font;
  // A font cannot fill an item list. The refusal must also leave the items in place, since they
  // are written out next.
  EXPECT_THROW(copy->Items()->Assign(&font), EConvertError);

  TMemoryStream data;
  copy->Items()->WriteData(&data);
  const std::string bytes(data.Memory(), static_cast<size_t>(data.Size()));
  // Cuts the data after the first byte, after seven bytes and one byte before the end, so that
  // reading breaks off early as well as at the very last byte.
  for (size_t cut : {size_t{1}, size_t{7}, bytes.size() - 1}) {
    TStringStream shortData(bytes.substr(0, cut));
    EXPECT_THROW(list->Items()->ReadData(&shortData), EReadError) << cut;
    // A failed read leaves the list empty, not partly filled. In the first round this also means
    // that the item still in the list is gone.
    EXPECT_EQ(list->Items()->Count(), 0);
  }
}
