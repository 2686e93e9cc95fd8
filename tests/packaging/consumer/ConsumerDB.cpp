// A small database application of the kit: a SQLite file opened through the kit's connection,
// one query, and a dictionary built from its result.
#include <cstdio>

#include "lumodb.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer_db DATABASE-FILE\n");
    return 2;
  }
  try {
    vcl::TSQLiteConnection db(nullptr);
    db.SetDatabaseName(argv[1]);
    vcl::TSQLiteDataSet query(nullptr);
    query.SetConnection(&db);
    query.SetSQL(
        "SELECT 'Open' AS DDKey, '1031' AS CodePage, '' AS SeqNo, 'Oeffnen' AS DisplayValue");
    query.Open();
    lumo::TLumoMultiDBDD dd(nullptr);
    dd.SetDDName("Main");
    dd.SetDataSet(&query);
    std::printf("%s: Open -> %s\n", db.ClassName().c_str(),
                dd.GetDisplayValue("Open", "1031", "").c_str());
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "consumer_db: %s\n", e.Message().c_str());
    return 1;
  }
}
