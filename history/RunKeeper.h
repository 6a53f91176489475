#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "history/RunRecord.h"

namespace nuv::history {

// Threads: keepRun, syncOutbox and waitingFor each open their own connections and close
// them before they return, so any thread may call them.

// What became of a finished run.
struct Kept {
  bool stored = false;  // in the chosen database
  // Not stored: kept in the local database's outbox for the server, since `problem`.
  bool waiting = false;
  std::string problem;
  // Stored on a server: the runs of the outbox that went along with it, those that still wait
  // for it, and why the first of those could not go.
  int uploaded = 0;
  int stillWaiting = 0;
  std::string uploadProblem;
};

// Stores a finished run in the database of `url`. When that is a PostgreSQL server that
// cannot take it (away, refusing, a wrong password), the run goes into the outbox of the
// local SQLite database at `localPath` instead, under the server's identity (never its
// password); when the server takes it, the runs waiting for that server go along. Throws
// HistoryError only when the run could be kept nowhere.
Kept keepRun(const RunRecord& record, const std::string& url, const std::string& localPath);

// Marks a self-test report's JSON (selftest::reportJson) as of a run kept nowhere:
// "kept": false and "notKeptReason" (`why`, made valid text). A kept run's report stays as it
// always was.
void addNotKeptNote(nlohmann::ordered_json& report, const std::string& why);

// What syncOutbox did.
struct Synced {
  int uploaded = 0;     // stored on the server by this call
  int present = 0;      // the server had them already (a crash after an earlier upload)
  int waiting = 0;      // still in the outbox, for this server
  std::string problem;  // why the first of those could not go
};
// Uploads the runs waiting in the outbox at `localPath` for the server of `url` (whatever the
// spelling of its URL), each at most once; a run leaves the outbox only once the server
// stored it or had it. Throws HistoryError when the server cannot be reached at all; what
// was uploaded before stays uploaded.
Synced syncOutbox(const std::string& url, const std::string& localPath);
// How many runs wait in the outbox at `localPath` for the server of `url`; 0 when there is no
// local database (none is made). Throws HistoryError when the local database cannot be read.
int waitingFor(const std::string& url, const std::string& localPath);
// Whether an outbox row's target names the server `server` (DatabaseAddress::server); rows
// kept by earlier versions hold the URL without its password.
bool sameServer(const std::string& target, const std::string& server);

}  // namespace nuv::history
