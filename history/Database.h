#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::history {

// One value of a statement's parameters or of a result row, as text; nothing is SQL NULL.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// One connection to a history database, SQLite or PostgreSQL. The history code writes its
// SQL once, in the dialect both share, with `?` for each parameter.
//
// Every failure throws HistoryError naming the database (never a password).
//
// Threads: a connection is one thread's at a time; open one per thread to work side by side.
class Database {
 public:
  virtual ~Database() = default;

  // Runs one statement with its `?` parameters bound in order; returns the rows it yields.
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) = 0;
  // Runs statements without parameters, separated by semicolons.
  virtual void execute(std::string_view sql) = 0;
  // Begins a transaction that writers of the same database take one after the other (also
  // writers in other processes and on other computers).
  virtual void beginWrite() = 0;
  // Called once the database is known to be a history database (or empty), before anything
  // is written: sets what may change the file (SQLite's write-ahead log).
  virtual void settle() {}
  // The names of the tables in the database (for SQLite: in the file).
  virtual std::vector<std::string> tableNames() = 0;
  // What the user knows the database by: its file, or its URL without the password.
  [[nodiscard]] virtual std::string name() const = 0;
  [[nodiscard]] virtual bool isServer() const = 0;
};

// A transaction begun with beginWrite(); rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& database);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  void commit();

 private:
  Database& database_;
  bool open_ = true;
};

// The SQLite database in the file at `path`, created (with its folder) when missing.
std::unique_ptr<Database> openSqlite(const std::string& path);
// The PostgreSQL database of a libpq URL ("postgresql://user@host/db?sslmode=verify-full") or
// key=value text; the password comes from it, PGPASSWORD or ~/.pgpass, as libpq finds it.
// Every text bound or read is made valid (validText); no message shows a password.
std::unique_ptr<Database> openPostgres(const std::string& url);

}  // namespace nuv::history
