// The database class handlers: grid column titles and dataset field labels, and the
// registration of the grid handler by the library's start-up and shut-down.
#include <gtest/gtest.h>

#include "DatabaseKit.h"
#include "platform/controls/Forms.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

class HandlersTest : public testing::Test {
 protected:
  HandlersTest() {
    FDD = new TMemoryDD(&FForm, TTable{DefaultFields(),
                                       {{"Quantity", "1031", "", "Menge"},
                                        {"Code", "1031", "", "Kennung"},
                                        {"Price", "1031", "", "Preis"}}});
    FDataSet = new vcl::TMemDataSet(&FForm);
    FDataSet->FieldDefs()->Add("Code", vcl::ftString);
    FDataSet->FieldDefs()->Add("Qty", vcl::ftInteger);
    FDataSet->Open();
    FDataSet->FieldByName("Qty")->SetDisplayLabel("Quantity");
    auto* source = new vcl::TDataSource(&FForm);
    source->SetDataSet(FDataSet);
    FGrid = new vcl::TDBGrid(&FForm);
    FGrid->SetParent(&FForm);
    FGrid->SetDataSource(source);
  }
  void Translate() {
    FDD->ReplaceComLanguage(&FForm, "1031", "", nullptr, true, true, true, false);
  }

  vcl::TForm FForm{nullptr};
  TMemoryDD* FDD;
  vcl::TMemDataSet* FDataSet;
  vcl::TDBGrid* FGrid;
};

TEST_F(HandlersTest, GridColumnTitlesAreTranslatedFromTheirFieldsLabels) {
  TClassMethod* entry = LumoClassMethodStorage->GetNearstClassMethod(vcl::TDBGrid::StaticClass());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Method(), &Proc_TCustomDBGrid);  // not the custom-control handler

  Translate();
  vcl::TColumnTitle* code = FGrid->Columns()->Items(0)->Title();
  vcl::TColumnTitle* qty = FGrid->Columns()->Items(1)->Title();
  EXPECT_EQ(code->Caption(), "Kennung");
  EXPECT_EQ(qty->Caption(), "Menge");  // from the label, stored as the title
  EXPECT_TRUE(qty->IsCaptionStored());
  // Proc_TDataSet is not registered: the labels stay.
  EXPECT_EQ(FDataSet->FieldByName("Qty")->DisplayLabel(), "Quantity");
}

TEST_F(HandlersTest, FieldLabelsAreTranslatedOnceProcTDataSetIsRegistered) {
  LumoClassMethodStorage->RegisterClassMethod(vcl::TDataSet::StaticClass(), &Proc_TDataSet);
  Translate();
  LumoClassMethodStorage->UnRegisterClassMethod(vcl::TDataSet::StaticClass());
  EXPECT_EQ(FDataSet->FieldByName("Qty")->DisplayLabel(), "Menge");
  EXPECT_EQ(FDataSet->FieldByName("Code")->DisplayLabel(), "Kennung");
}

/// A dataset handler of an application's own, naming no place for its lookups.
void TranslateRemarkUnnamed(IDataLocate* ALocate, vcl::TObject* AObject, const String& ACodePage,
                            const String& ASeqNo, vcl::TFont*) {
  vcl::TField* field = static_cast<vcl::TDataSet*>(AObject)->FieldByName("Remark");
  field->SetDisplayLabel(GetDisplayValue(ALocate, field->DisplayLabel(), ACodePage, ASeqNo));
}

/// The built-in handler of forms, taken before a test registers its own.
TMultiLanguageProc GBuiltInFormHandler = nullptr;

/// A form handler of an application's own: the built-in one (the caption), then a text of the
/// form's dataset, naming no place.
void TranslateFormThenRemark(IDataLocate* ALocate, vcl::TObject* AObject, const String& ACodePage,
                             const String& ASeqNo, vcl::TFont* AFont) {
  GBuiltInFormHandler(ALocate, AObject, ACodePage, ASeqNo, AFont);
  TranslateRemarkUnnamed(ALocate, static_cast<vcl::TForm*>(AObject)->FindComponent("Parts"),
                         ACodePage, ASeqNo, AFont);
}

TEST(DBHandlerSitesTest, MissingTitlesAndLabelsAreReportedWhereTheyAre) {
  lumo_test::TSQLiteEngine engine;
  engine.CreateTable("Parts", {{"Code", vcl::ftString}, {"Remark", vcl::ftString}});
  GBuiltInFormHandler =
      LumoClassMethodStorage->GetNearstClassMethod(vcl::TForm::StaticClass())->Method();
  struct Case {
    const char* FName;
    vcl::TClass FClass;  // given FHandler, unless null
    TMultiLanguageProc FHandler;
    bool FGrid;
    std::vector<String> FReports;    // key at component.property
    bool FDataSetElsewhere = false;  // on a form the walk does not translate
  };
  const Case cases[] = {
      {"grid handler", nullptr, nullptr, true, {"Remark at DBGrid1.Columns[1].Title.Caption"}},
      {"field labels",
       vcl::TDataSet::StaticClass(),
       &Proc_TDataSet,
       false,
       {"Remark at Parts.Fields[1].DisplayLabel"}},
      // The grid's titles show the labels the dataset handler translated: neither looked up
      // again nor set.
      {"field labels and the grid",
       vcl::TDataSet::StaticClass(),
       &Proc_TDataSet,
       true,
       {"Remark at Parts.Fields[1].DisplayLabel"}},
      // The labels stay as they are; the titles are looked up when the walk ends.
      {"field labels of a dataset elsewhere",
       vcl::TDataSet::StaticClass(),
       &Proc_TDataSet,
       true,
       {"Remark at DBGrid1.Columns[1].Title.Caption"},
       true},
      // The dataset and the form come before the grid in the walk; the grid's title of the
      // same text is not reported again.
      {"dataset handler naming no place",
       vcl::TDataSet::StaticClass(),
       &TranslateRemarkUnnamed,
       true,
       {"Remark at Parts."}},
      {"form handler naming no place after the empty caption",
       vcl::TForm::StaticClass(),
       &TranslateFormThenRemark,
       true,
       {"Remark at Form1."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FName);
    // A form without a caption (its handler looks up an empty text first), a grid over a
    // table of an SQLite file; "Remark" has no translation.
    vcl::TForm form(nullptr);
    form.SetName("Form1");
    form.SetCaption("");
    auto* dd = new TMemoryDD(&form, TTable{DefaultFields(), {{"Code", "1031", "", "Kennung"}}});
    vcl::TForm elsewhere(nullptr);
    auto* parts = new vcl::TSQLiteDataSet(c.FDataSetElsewhere ? &elsewhere : &form);
    parts->SetName("Parts");
    parts->SetConnection(engine.Connection());
    parts->SetTableName("Parts");
    parts->Open();
    auto* source = new vcl::TDataSource(&form);
    source->SetDataSet(parts);
    vcl::TDBGrid* grid = nullptr;
    if (c.FGrid) {
      grid = new vcl::TDBGrid(&form);
      grid->SetName("DBGrid1");
      grid->SetParent(&form);
      grid->SetDataSource(source);
    }
    std::vector<String> reports;
    dd->OnMissingTranslation = [&](vcl::TObject*, const String& AKey, const String&, const String&,
                                   vcl::TComponent* AComponent, const String& AProp) {
      reports.push_back(AKey + " at " + (AComponent ? AComponent->Name() : "?") + "." + AProp);
    };
    if (c.FClass) LumoClassMethodStorage->RegisterClassMethod(c.FClass, c.FHandler);
    dd->ReplaceComLanguage(&form, "1031", "", nullptr, true, true, true, false);
    if (c.FClass) LumoClassMethodStorage->UnRegisterClassMethod(c.FClass);
    EXPECT_EQ(reports, c.FReports);
    if (grid) {
      const vcl::TColumnTitle* title = grid->Columns()->Items(0)->Title();
      EXPECT_EQ(title->Caption(), "Kennung");
      EXPECT_EQ(title->IsCaptionStored(), c.FDataSetElsewhere || c.FHandler != &Proc_TDataSet);
    }
  }
}

TEST(DBClassMethodModuleTest, ShutDownRemovesTheGridHandlerWhileTheRegistryExists) {
  const vcl::TClass grid = vcl::TDBGrid::StaticClass();
  LumoMultiDBClassMethod::Finalize();
  EXPECT_EQ(LumoClassMethodStorage->GetClassMethod(vcl::TCustomDBGrid::StaticClass()), nullptr);
  EXPECT_EQ(LumoClassMethodStorage->GetNearstClassMethod(grid)->Class(),
            vcl::TCustomControl::StaticClass());
  LumoMultiDBClassMethod::Initialize();
  EXPECT_EQ(LumoClassMethodStorage->GetNearstClassMethod(grid)->Method(), &Proc_TCustomDBGrid);

  // A registry that is already gone is left alone.
  TMultiClassMethodStorage* registry = std::exchange(LumoClassMethodStorage, nullptr);
  LumoMultiDBClassMethod::Finalize();
  LumoClassMethodStorage = registry;
  LumoMultiDBClassMethod::Initialize();
  EXPECT_EQ(LumoClassMethodStorage->GetNearstClassMethod(grid)->Method(), &Proc_TCustomDBGrid);
}

}  // namespace
