// The demo's SQLite database: the languages of the demo's dictionary files, kept in a table.
#pragma once

#include "lumodb.h"

/// Creates ADir/demo.db afresh with the table "Translations" (DDKey, CodePage, SeqNo,
/// DisplayValue), imports the demo's dictionary files into it in one transaction, and returns
/// an open dataset over the table, owned by AOwner.
vcl::TSQLiteDataSet* CreateDemoDatabase(vcl::TComponent* AOwner, const vcl::String& ADir);

/// Lets the dictionary named ADDName come from ADataSet: AForm's own dictionary of that name
/// steps aside (it is renamed) and a TLumoMultiDBDD over ADataSet, owned by AForm, takes the name.
void UseDataSetDictionary(vcl::TComponent* AForm, const vcl::String& ADDName,
                          vcl::TDataSet* ADataSet);
