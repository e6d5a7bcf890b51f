#pragma once

#include "ManagementDb.h"

// Opens or creates management.db in the program's folder into db and seeds missing tables.
// Returns true when the database is open with both tables; a failure is shown to the user.
bool OpenOrCreateManagementDB(std::unique_ptr<TSQLiteDatabase>& db);
