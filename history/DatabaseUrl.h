#pragma once

#include <memory>
#include <optional>
#include <string>

#include "history/Database.h"

namespace nuv::history {

// The environment variable that names the history database when no --db does.
inline constexpr const char* kDatabaseVariable = "NUV_HISTORY_DB";

enum class DatabaseKind { Sqlite, Postgres };

// A history database as a --db option, NUV_HISTORY_DB or a setting names it:
//   postgresql://... or postgres://... (the scheme in any case), or libpq's key=value form
//   ("host=db.lab dbname=nuv_history user=bench"): a PostgreSQL server;
//   a path, with or without "sqlite:" before it: an SQLite file.
// Refused (HistoryError::Kind::BadUrl), never taken for a file: any other scheme
// ("postgressql://", "file:"), key=value text libpq cannot read, a path with "://" or
// "password=" in it, and SQLite's in-memory and temporary databases (":memory:", an empty
// path), which would lose every run.
struct DatabaseAddress {
  DatabaseKind kind = DatabaseKind::Sqlite;
  std::string target;  // SQLite: the file's path; PostgreSQL: the text libpq connects with
  std::string shown;   // for every message: the text given, each password replaced by ***
  // PostgreSQL: the server and database as the outbox keeps them, the same for every spelling
  // of one: "postgresql://user@host:port/database" (a socket folder as ?host=).
  std::string server;
};
DatabaseAddress addressOf(const std::string& url);

// Whether `url` names a PostgreSQL server (by its scheme in any case, or libpq's key=value
// form); never throws.
bool isPostgresUrl(const std::string& url);
// `url` as every message shows it: each password (of the user part, of a password=
// parameter or key) replaced by ***; never throws.
std::string shownUrl(const std::string& url);
// `url` as a setting keeps it: without its passwords ("postgresql://bench:secret@db/nuv" ->
// "postgresql://bench@db/nuv"); libpq then finds the password in PGPASSWORD or ~/.pgpass.
std::string urlWithoutPassword(const std::string& url);
// `text` (a message of libpq's, say) with every password of `url` in it, as given or
// percent-decoded, and `url` itself, replaced by what shownUrl shows.
std::string withoutSecrets(std::string text, const std::string& url);

// $XDG_DATA_HOME/nuv-hub-interface/history.sqlite, ~/.local/share/... without it.
std::string defaultDatabasePath();
// The database to use: `given` (a --db option or a setting), else NUV_HISTORY_DB, else the
// default file.
std::string chosenDatabase(const std::optional<std::string>& given);
// Connects to the database of `url` (either kind); throws HistoryError.
std::unique_ptr<Database> connect(const std::string& url);

}  // namespace nuv::history
