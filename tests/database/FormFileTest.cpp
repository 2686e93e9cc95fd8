// A form file with a SQLite table, a data grid and a dataset dictionary: read, translated by
// the walk, and written back with the translated column titles.
#include <gtest/gtest.h>

#include "DatabaseKit.h"
#include "platform/classes/FormFiles.h"
#include "platform/controls/Forms.h"

using namespace lumo;
using namespace lumo::test;
using vcl::String;

namespace {

// One table plays two parts here: the grid shows its rows, and the dictionary takes the
// translations of the form's own texts from them.
TEST(DatabaseFormFile, AGridOverASQLiteTableIsTranslatedFromThatTable) {
  lumo_test::TTempDir folder;
  const String db = folder.File("form.db");
  {
    // This connection lives only in this block; the form reaches the same file later through its
    // own Connection component.
    vcl::TSQLiteConnection c(nullptr);
    c.SetDatabaseName(db);
    c.ExecSQL(
        "CREATE TABLE Translations (DDKey TEXT, CodePage TEXT, SeqNo TEXT, DisplayValue TEXT)");
    // Each key is a text the form shows: its caption, the first column's title, and the field name
    // that labels the second column.
    for (auto [key, text] :
         {std::pair{"Orders", "Bestellungen"}, {"Key", "Schlüssel"}, {"DisplayValue", "Text"}})
      c.ExecSQL("INSERT INTO Translations VALUES (?, '1031', '', ?)", {key, text});
  }
  // The second column has no Title.Caption, so its title comes from the field's label,
  // DisplayValue.
  const String text =
      "object MainForm: TForm\n"
      "  Caption = 'Orders'\n"
      "  object Connection: TSQLiteConnection\n"
      "    DatabaseName = '" +
      db +
      "'\n"
      "  end\n"
      "  object Table: TSQLiteDataSet\n"
      "    Connection = Connection\n"
      "    TableName = 'Translations'\n"
      "  end\n"
      "  object Source: TDataSource\n"
      "    DataSet = Table\n"
      "  end\n"
      "  object Grid: TDBGrid\n"
      "    Columns = <\n"
      "      item\n"
      "        FieldName = 'DDKey'\n"
      "        Title.Caption = 'Key'\n"
      "      end\n"
      "      item\n"
      "        FieldName = 'DisplayValue'\n"
      "      end>\n"
      "    DataSource = Source\n"
      "  end\n"
      "  object Dictionary: TLumoMultiDBDD\n"
      "    DDName = 'FormDB'\n"
      "    DataSet = Table\n"
      "  end\n"
      "end\n";
  vcl::TForm form(nullptr);
  vcl::TStringStream in(vcl::ObjectTextToBinary(text));
  vcl::ReadComponent(&in, &form);
  auto* table = static_cast<vcl::TSQLiteDataSet*>(form.FindComponent("Table"));
  auto* dd = static_cast<TLumoMultiDBDD*>(form.FindComponent("Dictionary"));
  auto* grid = static_cast<vcl::TDBGrid*>(form.FindComponent("Grid"));
  // The text names Table only as a word; these checks prove that reading turned it into a pointer
  // to the component.
  ASSERT_EQ(dd->DataSet(), table);
  ASSERT_EQ(grid->DataSet(), table);
  // The form text does not open the table, so it is opened before the walk.
  table->Open();

  // "FormDB" is the DDName in the form text; "1031" and the empty string match CodePage and SeqNo
  // of the inserted rows.
  LumoDDStorage->ReplaceComLanguage("FormDB", &form, "1031", "", nullptr, true, true, true, false);
  EXPECT_EQ(form.Caption(), "Bestellungen");
  ASSERT_EQ(grid->Columns()->Count(), 2);
  EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption(), "Schlüssel");
  EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), "Text");  // from the field's label

  vcl::TMemoryStream out;
  vcl::WriteComponent(&out, &form);
  // The size is passed because binary form data can contain zero bytes.
  const String written =
      vcl::ObjectBinaryToText(String(out.Memory(), static_cast<size_t>(out.Size())));
  // The input had no title for this column, so a match shows that the translation was stored.
  EXPECT_NE(written.find("Title.Caption = 'Text'"), String::npos) << written;
  EXPECT_NE(written.find("DataSet = Table"), String::npos) << written;
}

}  // namespace
