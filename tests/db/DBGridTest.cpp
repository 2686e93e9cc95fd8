// Data grids: default columns from the fields, titles falling back to field labels,
// customised columns, and references that outlive nothing.
#include <gtest/gtest.h>

#include "platform/db/DBGrids.h"

using vcl::String;

namespace {

// Checks how a grid gets its columns from the dataset it reaches through a data source. The
// fixture links dataset to source and source to grid and leaves the dataset closed, so a test that
// needs fields opens it first. Columns made from the fields come and go with the open dataset,
// while columns added by hand stay and look their field up by name.
class DBGridTest : public testing::Test {
 protected:
  DBGridTest() {
    FDataSet = new vcl::TMemDataSet(&FOwner);
    FDataSet->FieldDefs()->Add("Code", vcl::ftString);
    FDataSet->FieldDefs()->Add("Qty", vcl::ftInteger);
    FSource = new vcl::TDataSource(&FOwner);
    FSource->SetDataSet(FDataSet);
    FGrid = new vcl::TDBGrid(&FOwner);
    FGrid->SetDataSource(FSource);
  }
  std::vector<String> Titles() const {
    std::vector<String> titles;
    for (int i = 0; i < FGrid->Columns()->Count(); ++i)
      titles.push_back(FGrid->Columns()->Items(i)->Title()->Caption());
    return titles;
  }

  // Owns the three objects below, so the fixture does not delete them; a test may free one early,
  // as a destroyed component leaves its owner's list.
  vcl::TComponent FOwner{nullptr};
  vcl::TMemDataSet* FDataSet;
  vcl::TDataSource* FSource;
  vcl::TDBGrid* FGrid;
};

TEST_F(DBGridTest, DefaultColumnsFollowTheOpenDatasetsFields) {
  EXPECT_EQ(FGrid->Columns()->Count(), 0);
  FDataSet->Open();
  ASSERT_EQ(FGrid->Columns()->Count(), 2);
  EXPECT_EQ(FGrid->Columns()->State(), vcl::csDefault);
  EXPECT_EQ(FGrid->Columns()->Items(1)->Field(), FDataSet->FieldByName("Qty"));
  EXPECT_EQ(Titles(), (std::vector<String>{"Code", "Qty"}));
  FDataSet->Close();
  EXPECT_EQ(FGrid->Columns()->Count(), 0);
}

TEST_F(DBGridTest, TitleFallsBackToTheFieldsLabelUntilSet) {
  FDataSet->Open();
  FDataSet->FieldByName("Code")->SetDisplayLabel("Article");
  vcl::TColumnTitle* title = FGrid->Columns()->Items(0)->Title();
  EXPECT_EQ(title->Caption(), "Article");
  EXPECT_FALSE(title->IsCaptionStored());
  title->SetCaption("");
  EXPECT_EQ(title->Caption(), "");  // an explicit empty title stays empty
  title->RestoreDefaults();
  EXPECT_EQ(title->Caption(), "Article");
}

TEST_F(DBGridTest, CustomisedColumnsStayAndResolveTheirFieldByName) {
  vcl::TColumn* column = FGrid->Columns()->Add();
  // Differs in case from the field "Qty", so the caption changing to "Qty" after Open shows that
  // the match ignores case and that the title now comes from the field.
  column->SetFieldName("qty");
  EXPECT_EQ(FGrid->Columns()->State(), vcl::csCustomized);
  EXPECT_EQ(column->Field(), nullptr);
  EXPECT_EQ(column->Title()->Caption(), "qty");  // no field: the column's FieldName
  FDataSet->Open();
  ASSERT_EQ(FGrid->Columns()->Count(), 1);
  EXPECT_EQ(column->Field(), FDataSet->FieldByName("Qty"));
  EXPECT_EQ(column->Title()->Caption(), "Qty");
  // Default columns replace the one added by hand, so column must not be used from here on.
  FGrid->Columns()->SetState(vcl::csDefault);
  EXPECT_EQ(FGrid->Columns()->Count(), 2);
}

TEST_F(DBGridTest, FreeingTheDatasetOrSourceLeavesTheGridUsable) {
  FDataSet->Open();
  delete FDataSet;
  EXPECT_EQ(FGrid->DataSet(), nullptr);
  EXPECT_EQ(FGrid->Columns()->Count(), 0);
  delete FSource;
  EXPECT_EQ(FGrid->DataSource(), nullptr);
}

}  // namespace
