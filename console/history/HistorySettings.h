#pragma once

#include <QString>

namespace nuv::console {

// The history database of the console's settings: a postgresql:// URL or an SQLite file.
// Unset, it is what nuvctl uses: NUV_HISTORY_DB, else the file in the user's data folder.
QString historyDatabase();
// historyDatabase() as the Database field shows it: its password as ***.
QString shownHistoryDatabase();
// The database that the field's `text` names: historyDatabase() itself when the text is how
// it is shown, else the text.
QString historyDatabaseFor(const QString& text);
// Keeps `url` in the settings without its password (libpq then takes it from PGPASSWORD or
// ~/.pgpass); an empty text, or NUV_HISTORY_DB's, goes back to the default.
void setHistoryDatabase(const QString& url);

}  // namespace nuv::console
