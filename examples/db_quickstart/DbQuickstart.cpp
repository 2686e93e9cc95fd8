// The README's database example: a dictionary kept in a SQLite table, filled from a dictionary
// file and written back to one. Runs in a fresh temporary folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "lumodb.h"

using namespace lumo;

namespace {

/// The dictionary file the example starts from: lang/main.lbf, written from a CSV text.
void WriteStartingFile() {
  std::filesystem::create_directory("lang");
  vcl::TMemoryStream csv;
  csv.WriteString(
      "\"DDKey\",\"CodePage\",\"SeqNo\",\"DisplayValue\",\r\n"
      "\"&File\",\"1036\",,\"&Fichier\",\r\n"
      "\"&Open\",\"1036\",,\"&Ouvrir\",\r\n");
  _SaveDataToBinaryFile(
      vcl::IntfPtr<IDataRead>(TTextCSVStreamDDReader::ReaderClass()->Create(&csv)),
      "lang/main.lbf");
}

int Run() {
  WriteStartingFile();

  vcl::TSQLiteConnection db(nullptr);
  db.SetDatabaseName("lang.db");
  db.ExecSQL(
      "CREATE TABLE IF NOT EXISTS Translations (DDKey TEXT, CodePage VARCHAR(10), "
      "SeqNo VARCHAR(10), DisplayValue TEXT)");
  vcl::TSQLiteDataSet table(nullptr);
  table.SetConnection(&db);
  table.SetTableName("Translations");  // quoted as an identifier, never pasted into SQL
  table.Open();

  // Import: every record of the file is appended in one transaction; a failure leaves the
  // table as it was. Columns without a field of the same name are refused up front.
  vcl::TMemoryStream file;
  file.LoadFromFile("lang/main.lbf");
  vcl::IntfPtr<IDataRead> reader(TBinaryStreamDDReader::ReaderClass()->Create(&file));
  SaveDataToDataSet(&table, reader.Get(), nullptr);

  TLumoMultiDBDD dd(nullptr);
  dd.SetDDName("Main");
  dd.SetDataSet(&table);  // read on the first lookup
  vcl::String caption = dd.GetDisplayValue("&File", "1036", "");

  // Export back to a file (written to a temporary name and renamed into place).
  SaveDataSetToTextFile(&table, "lang/main.ltc", EncodeTextCSVStr, nullptr, ',', '"');

  std::printf("&File -> %s\n", caption.c_str());
  std::printf("records in the table: %d\n", table.RecordCount());
  vcl::TMemoryStream exported;
  exported.LoadFromFile("lang/main.ltc");
  std::printf("%s", std::string(exported.Memory(), static_cast<size_t>(exported.Size())).c_str());
  return 0;
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / "lumo-dbquickstart-XXXXXX").string();
  if (!::mkdtemp(dir.data()) || ::chdir(dir.c_str()) != 0) return 1;
  int rc = 1;
  try {
    rc = Run();
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "db_quickstart: %s\n", e.Message().c_str());
  }
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
  std::filesystem::remove_all(dir, ec);
  return rc;
}
