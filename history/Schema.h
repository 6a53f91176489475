#pragma once

#include "history/Database.h"

namespace nuv::history {

// The schema version this program writes and reads.
int currentSchemaVersion();

// Makes `database` ready for the history: creates the tables of an empty database, migrates
// one of an older version, and leaves one of the current version untouched (so a role that
// may only insert and read can use it). Throws HistoryError(Refused), writing nothing, for a
// database of a newer version and for an SQLite file that holds other tables or none at all
// that SQLite can read. Runs on the thread that uses `database`.
void prepareSchema(Database& database);

}  // namespace nuv::history
