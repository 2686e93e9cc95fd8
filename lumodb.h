// Umbrella header of the lumodb library: datasets as dictionaries, export and import, content
// translation and the database class handlers, with the platform's database units.
#pragma once

#include "database/LumoMultiDBClassMethod.h"
#include "database/LumoMultiDBDD.h"
#include "database/LumoMultiDBDDReader.h"
#include "database/LumoMultiDBDDWriter.h"
#include "lumocore.h"
#include "platform/db/DB.h"
#include "platform/db/DBGrids.h"
#include "platform/db/PQDataSet.h"
#include "platform/db/SQLiteDataSet.h"
