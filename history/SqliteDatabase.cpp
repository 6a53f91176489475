// The SQLite side of Database: one file, opened with the sqlite3 library.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "history/Database.h"
#include "history/HistoryError.h"
#include "history/OutsideText.h"

namespace nuv::history {
namespace {

// How long a writer waits for another process's transaction on the same file.
constexpr int kBusyTimeout_ms = 30000;

// Makes the folders of `folder` that are missing, each readable by the user alone; folders that
// are there are left as they are.
void makeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code error;
  if (std::filesystem::exists(folder, error)) return;
  makeFolders(folder.parent_path());
  ::mkdir(folder.c_str(), 0700);
}

// Makes the file, readable by the user alone, when it is missing: the runs are no one else's.
// SQLite gives its journal and write-ahead log the file's permissions.
void makeFile(const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file >= 0) ::close(file);
}

// The path as the path of an SQLite URI ("file:PATH?..."): "?", "#" and "%" escaped.
std::string uriPath(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
      escaped += buffer;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {
    makeFolders(std::filesystem::path(path_).parent_path());
    makeFile(path_);
    open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A history in write-ahead-log mode, in a folder this user may not write, can be read only
    // as a file that nobody changes meanwhile (SQLite cannot make its shared-memory file).
    const int primary =
        sqlite3_exec(db_.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) &
        0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) {
      open("file:" + uriPath(path_) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    }
  }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* raw = nullptr;
    check(sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr));
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw,
                                                                               &sqlite3_finalize);
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int index = static_cast<int>(k + 1);
      if (!params[k]) {
        check(sqlite3_bind_null(raw, index));
        continue;
      }
      const std::string text = validText(*params[k]);
      check(sqlite3_bind_text(raw, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT));
    }
    std::vector<Row> rows;
    for (;;) {
      const int status = sqlite3_step(raw);
      if (status == SQLITE_DONE) break;
      if (status != SQLITE_ROW) check(status);
      Row row;
      for (int column = 0; column < sqlite3_column_count(raw); ++column) {
        // SQLite writes a number as text with 15 digits: every digit, so that it reads back
        // the same.
        if (sqlite3_column_type(raw, column) == SQLITE_FLOAT) {
          char number[32];
          std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(raw, column));
          row.push_back(Value(number));
          continue;
        }
        const auto* text = sqlite3_column_text(raw, column);
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(raw, column));
        row.push_back(text ? Value(validText({reinterpret_cast<const char*>(text), length}))
                           : std::nullopt);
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
  // The log is set once, in a file that has none yet: a history that may only be read (a
  // read-only file or folder) is read as it is.
  void settle() override {
    if (sqlite3_db_readonly(db_.get(), "main") == 1) return;
    const auto mode = query("PRAGMA journal_mode", {});
    if (mode.empty() || mode[0].empty() || mode[0][0] != "wal") {
      execute("PRAGMA journal_mode = WAL");
    }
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
  void open(const std::string& name, int flags) {
    sqlite3* handle = nullptr;
    const int status = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    db_.reset(handle);
    if (status != SQLITE_OK) {
      throw HistoryError(HistoryError::Kind::Failed,
                         "cannot open the history database " + path_ + ": " +
                             (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status)));
    }
    sqlite3_busy_timeout(db_.get(), kBusyTimeout_ms);
    sqlite3_extended_result_codes(db_.get(), 1);
  }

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
