// The demo's SQLite database, made from the demo's own dictionary files.
#include "examples/demo_form/DemoDatabase.h"

#include <cstdio>

// Builds a fresh SQLite table from the two dictionary files and lets a form's lookups go to it
// under a name the form already uses. The dataset returned by the first function is what the
// second takes as its source.
vcl::TSQLiteDataSet* CreateDemoDatabase(vcl::TComponent* AOwner, const vcl::String& ADir) {
  const vcl::String file = ADir + "demo.db";
  std::remove(file.c_str());  // a fresh file every run
  auto* connection = new vcl::TSQLiteConnection(AOwner);
  connection->SetDatabaseName(file);
  // There is no IF NOT EXISTS here, so a table left over from an earlier run would make this
  // raise; the removal above prevents that.
  connection->ExecSQL(
      "CREATE TABLE Translations (DDKey TEXT NOT NULL, CodePage VARCHAR(10) NOT NULL, "
      "SeqNo VARCHAR(10), DisplayValue TEXT, UNIQUE (DDKey, CodePage, SeqNo))");
  auto* table = new vcl::TSQLiteDataSet(AOwner);
  table->SetConnection(connection);
  table->SetTableName("Translations");
  table->Open();

  struct TSource {
    const char* FFileName;
    const char* FReaderID;
  };
  connection->StartTransaction();  // both files or neither
  try {
    for (const TSource& s :
         {TSource{"demo_de.ltc", "LumoTextCSV"}, TSource{"demo_fr.ltf", "LumoTextDFM"}}) {
      // Declared before the reader that uses it, so it is destroyed after the reader in each pass.
      vcl::TMemoryStream stream;
      stream.LoadFromFile(ADir + s.FFileName);
      vcl::IntfPtr<lumo::IDataRead> reader(
          lumo::LumoDDReaderStorage->GetDDReader(s.FReaderID)->Create(&stream));
      lumo::SaveDataToDataSet(table, reader.Get(), nullptr);
    }
    connection->Commit();
  } catch (...) {
    // Undoes the first file's records too when the second one fails; the connection and dataset
    // stay with AOwner.
    connection->Rollback();
    throw;
  }
  return table;
}

void UseDataSetDictionary(vcl::TComponent* AForm, const vcl::String& ADDName,
                          vcl::TDataSet* ADataSet) {
  // Renamed before the new dictionary takes the name, so the two never share it: "Main" would
  // become "MainFile". When no dictionary has the name, nothing is renamed.
  if (lumo::TCustomMultiDD* own = lumo::LumoDDStorage->FindDD(ADDName))
    own->SetDDName(ADDName + "File");
  auto* dictionary = new lumo::TLumoMultiDBDD(AForm);
  dictionary->SetDDName(ADDName);
  dictionary->SetDataSet(ADataSet);
}
