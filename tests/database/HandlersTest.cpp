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
