#pragma once

#include <memory>
#include <optional>
#include <string>

#include "history/Database.h"

namespace nuv::history {

// The environment variable that names the history database when no --db does.
inline constexpr const char* kDatabaseVariable = "NUV_HISTORY_DB";

// "postgresql://..." or "postgres://...": a PostgreSQL server. Anything else is the path of
// an SQLite file, with or without "sqlite:" before it.
bool isPostgresUrl(const std::string& url);
// The URL as it may be shown: without the password of its user part or of a "password="
// parameter ("postgresql://bench:secret@db/nuv" -> "postgresql://bench@db/nuv").
std::string urlWithoutPassword(const std::string& url);
// $XDG_DATA_HOME/nuv-hub-interface/history.sqlite, ~/.local/share/... without it.
std::string defaultDatabasePath();
// The database to use: `given` (a --db option or a setting), else NUV_HISTORY_DB, else the
// default file.
std::string chosenDatabase(const std::optional<std::string>& given);
// Connects to the database of `url` (either kind); throws HistoryError.
std::unique_ptr<Database> connect(const std::string& url);

}  // namespace nuv::history
