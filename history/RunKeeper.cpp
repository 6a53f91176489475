#include "history/RunKeeper.h"

#include <filesystem>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryStore.h"

namespace nuv::history {
namespace {

// Uploads what waits in `local` for `server`; returns how many went.
int upload(HistoryStore& local, HistoryStore& server, const std::string& url) {
  const std::string target = urlWithoutPassword(url);
  int uploaded = 0;
  for (const auto& run : local.waiting()) {
    if (run.target != target) continue;
    server.store(run.record);
    local.delivered(run.record.id);
    ++uploaded;
  }
  return uploaded;
}

// How many runs wait in `local` for the server `target` (a URL without its password).
int countWaiting(const HistoryStore& local, const std::string& target) {
  int count = 0;
  for (const auto& run : local.waiting()) count += run.target == target;
  return count;
}

}  // namespace

Kept keepRun(const RunRecord& record, const std::string& url, const std::string& localPath) {
  if (!isPostgresUrl(url)) {
    HistoryStore(url).store(record);
    Kept kept;
    kept.stored = true;
    return kept;
  }
  Kept kept;
  try {
    HistoryStore server(url);
    server.store(record);
    kept.stored = true;
  } catch (const HistoryError& error) {
    HistoryStore(localPath).keepForLater(record, url);
    kept.waiting = true;
    kept.problem = error.what();
    return kept;
  }
  // The server is back: what waited for it goes now; what cannot go waits for the next run.
  if (!std::filesystem::exists(localPath)) return kept;
  try {
    HistoryStore local(localPath);
    HistoryStore server(url);
    kept.uploaded = upload(local, server, url);
  } catch (const HistoryError&) {
  }
  return kept;
}

int waitingFor(const std::string& url, const std::string& localPath) {
  if (!std::filesystem::exists(localPath)) return 0;
  return countWaiting(HistoryStore(localPath), urlWithoutPassword(url));
}

Synced syncOutbox(const std::string& url, const std::string& localPath) {
  HistoryStore local(localPath);
  const std::string target = urlWithoutPassword(url);
  Synced synced;
  if (countWaiting(local, target) == 0) return synced;
  HistoryStore server(url);
  synced.uploaded = upload(local, server, url);
  synced.waiting = countWaiting(local, target);
  return synced;
}

}  // namespace nuv::history
