// The SQLite side of Database: one file, opened with the sqlite3 library.

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "history/Database.h"
#include "history/HistoryError.h"

namespace nuv::history {
namespace {

// How long a writer waits for another process's transaction on the same file.
constexpr int kBusyTimeout_ms = 30000;

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {
    std::error_code error;
    const auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    sqlite3* handle = nullptr;
    const int status = sqlite3_open_v2(path_.c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(handle);
    if (status != SQLITE_OK) {
      throw HistoryError(HistoryError::Kind::Failed,
                         "cannot open the history database " + path_ + ": " +
                             (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status)));
    }
    sqlite3_busy_timeout(db_.get(), kBusyTimeout_ms);
    sqlite3_extended_result_codes(db_.get(), 1);
  }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* raw = nullptr;
    check(sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr));
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw,
                                                                               &sqlite3_finalize);
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int index = static_cast<int>(k + 1);
      check(params[k] ? sqlite3_bind_text(raw, index, params[k]->data(),
                                          static_cast<int>(params[k]->size()), SQLITE_TRANSIENT)
                      : sqlite3_bind_null(raw, index));
    }
    std::vector<Row> rows;
    for (;;) {
      const int status = sqlite3_step(raw);
      if (status == SQLITE_DONE) break;
      if (status != SQLITE_ROW) check(status);
      Row row;
      for (int column = 0; column < sqlite3_column_count(raw); ++column) {
        const auto* text = sqlite3_column_text(raw, column);
        row.push_back(text ? Value(reinterpret_cast<const char*>(text)) : std::nullopt);
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void execute(std::string_view sql) override {
    check(sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, nullptr));
  }

  // IMMEDIATE takes the write lock at once: two writers that both read first would
  // otherwise deadlock when both try to write.
  void beginWrite() override { execute("BEGIN IMMEDIATE"); }

  // The write-ahead log lets readers go on while a run is stored, and with synchronous NORMAL
  // a commit needs no wait for the disk (a power cut may lose the last runs, never the file).
  void settle() override {
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = NORMAL");
  }

  std::vector<std::string> tableNames() override {
    std::vector<std::string> names;
    for (const auto& row : query("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                 "NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                 {})) {
      names.push_back(row[0].value_or(""));
    }
    return names;
  }

  [[nodiscard]] std::string name() const override { return path_; }
  [[nodiscard]] bool isServer() const override { return false; }

 private:
  void check(int status) const {
    if (status == SQLITE_OK) return;
    const int primary = status & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
      throw HistoryError(HistoryError::Kind::Refused,
                         path_ + " is not a test history database (" + sqlite3_errstr(status) +
                             "): it is left as it is; name another file with --db");
    }
    throw HistoryError(HistoryError::Kind::Failed,
                       "history database " + path_ + ": " + sqlite3_errmsg(db_.get()));
  }

  std::string path_;
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr, &sqlite3_close};
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path) {
  return std::make_unique<SqliteDatabase>(path);
}

}  // namespace nuv::history
