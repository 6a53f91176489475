#pragma once

#include <string>

#include "history/RunRecord.h"

namespace nuv::history {

// What became of a finished run.
struct Kept {
  bool stored = false;  // in the chosen database
  // Not stored: kept in the local database's outbox for the server, since `problem`.
  bool waiting = false;
  std::string problem;
  int uploaded = 0;  // runs of the outbox that went to the server with this one
};

// Stores a finished run in the database of `url`. When that is a PostgreSQL server that
// cannot take it (away, refusing, a wrong password), the run goes into the outbox of the
// local SQLite database at `localPath` instead, with the server's URL (never its password);
// when the server takes it, the runs waiting for that server go along. Throws HistoryError
// only when the run could be kept nowhere.
Kept keepRun(const RunRecord& record, const std::string& url, const std::string& localPath);

// What syncOutbox did.
struct Synced {
  int uploaded = 0;
  int waiting = 0;  // still in the outbox, for this server
};
// Uploads the runs waiting in the outbox at `localPath` for the server of `url`, each at most
// once (a retry after a crash halfway stores nothing twice). Throws HistoryError when the
// server cannot be reached; what was uploaded before stays uploaded.
Synced syncOutbox(const std::string& url, const std::string& localPath);
// How many runs wait in the outbox at `localPath` for the server of `url`; 0 when there is no
// local database (none is made). Throws HistoryError when the local database cannot be read.
int waitingFor(const std::string& url, const std::string& localPath);

}  // namespace nuv::history
