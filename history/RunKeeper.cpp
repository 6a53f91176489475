#include "history/RunKeeper.h"

#include <filesystem>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryStore.h"
#include "history/OutsideText.h"

namespace nuv::history {
namespace {

// Uploads what waits in `local` for `server`. A run leaves the outbox only after the server
// stored it (or had it); a refusal is noted on the run, which waits on. A connection that
// breaks ends the upload: every run not gone waits.
Synced upload(HistoryStore& local, HistoryStore& server, const std::string& identity) {
  Synced synced;
  const auto note = [&](const HistoryStore::Waiting& run, const std::string& problem) {
    ++synced.waiting;
    if (synced.problem.empty()) synced.problem = problem;
    try {
      local.noteProblem(run.id, problem);
    } catch (const HistoryError&) {
      // The note is for the listing; the run waits in any case.
    }
  };
  std::optional<std::string> gone;  // why the connection broke
  for (const auto& run : local.waiting()) {
    if (!sameServer(run.target, identity)) continue;
    if (!run.record) {
      note(run, run.lastError);
      continue;
    }
    if (gone) {
      note(run, *gone);
      continue;
    }
    try {
      const bool isNew = server.store(*run.record);
      local.delivered(run.id);
      ++(isNew ? synced.uploaded : synced.present);
    } catch (const HistoryError& error) {
      note(run, error.what());
      if (error.kind() == HistoryError::Kind::Unreachable) gone = error.what();
    }
  }
  return synced;
}

int countWaiting(const HistoryStore& local, const std::string& identity) {
  int count = 0;
  for (const auto& run : local.waiting()) count += sameServer(run.target, identity);
  return count;
}

}  // namespace

bool sameServer(const std::string& target, const std::string& server) {
  if (target == server) return true;
  try {
    return addressOf(target).server == server;
  } catch (const HistoryError&) {
    return false;
  }
}

Kept keepRun(const RunRecord& record, const std::string& url, const std::string& localPath) {
  const DatabaseAddress address = addressOf(url);
  Kept kept;
  if (address.kind == DatabaseKind::Sqlite) {
    HistoryStore(url).store(record);
    kept.stored = true;
    return kept;
  }
  try {
    HistoryStore server(url);
    server.store(record);
    kept.stored = true;
  } catch (const HistoryError& error) {
    try {
      HistoryStore(localPath).keepForLater(record, url);
    } catch (const HistoryError& local) {
      throw HistoryError(local.kind(), std::string(error.what()) +
                                           "; and the outbox cannot take it: " + local.what());
    }
    kept.waiting = true;
    kept.problem = error.what();
    return kept;
  }
  // The server is back: what waited for it goes now; what cannot go waits for the next run.
  if (!std::filesystem::exists(localPath)) return kept;
  try {
    HistoryStore local(localPath);
    HistoryStore server(url);
    const Synced synced = upload(local, server, address.server);
    kept.uploaded = synced.uploaded + synced.present;
    kept.stillWaiting = synced.waiting;
    kept.uploadProblem = synced.problem;
  } catch (const HistoryError& error) {
    kept.uploadProblem = error.what();
    try {
      kept.stillWaiting = waitingFor(url, localPath);
    } catch (const HistoryError&) {
      kept.stillWaiting = 0;  // unknown: the problem says why
    }
  }
  return kept;
}

void addNotKeptNote(nlohmann::ordered_json& report, const std::string& why) {
  report["kept"] = false;
  report["notKeptReason"] = validText(why);
}

int waitingFor(const std::string& url, const std::string& localPath) {
  if (!std::filesystem::exists(localPath)) return 0;
  return countWaiting(HistoryStore(localPath), addressOf(url).server);
}

Synced syncOutbox(const std::string& url, const std::string& localPath) {
  const std::string identity = addressOf(url).server;
  HistoryStore local(localPath);
  if (countWaiting(local, identity) == 0) return {};
  HistoryStore server(url);
  return upload(local, server, identity);
}

}  // namespace nuv::history
