// The PostgreSQL side of Database, through libpq: the connection URL, PGPASSWORD,
// ~/.pgpass and TLS are libpq's.

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "history/Database.h"
#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/OutsideText.h"

namespace nuv::history {
namespace {

// The lock every writer of the history takes for its transaction (pg_advisory_xact_lock):
// migrations and stores never interleave, whichever bench they come from.
constexpr const char* kWriteLock = "SELECT pg_advisory_xact_lock(7420017)";

// How long a connection may take when neither the URL (connect_timeout=) nor the
// environment (PGCONNECT_TIMEOUT) says: libpq's own default waits for as long as a server
// that took the connection stays silent, and with it the bench's self-test or its window.
constexpr const char* kDefaultConnectTimeoutSeconds = "10";

// Connects as PQconnectdb(url) does, with the default time limit above. The URL's own
// settings are read after it, so they prevail.
// Text goes both ways as UTF-8 unless the URL says otherwise.
PGconn* connectTo(const std::string& url) {
  std::vector<const char*> keywords{"client_encoding"}, values{"UTF8"};
  if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keywords.push_back("connect_timeout");
    values.push_back(kDefaultConnectTimeoutSeconds);
  }
  keywords.push_back("dbname");
  values.push_back(url.c_str());
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  return PQconnectdbParams(keywords.data(), values.data(), /*expand_dbname=*/1);
}

// "INSERT ... VALUES (?, ?)" as PostgreSQL numbers its parameters: "($1, $2)". The history's
// SQL has no question mark inside a literal.
std::string numberedParameters(std::string_view sql) {
  std::string text;
  int number = 0;
  for (const char c : sql) {
    if (c == '?') {
      text += "$" + std::to_string(++number);
    } else {
      text += c;
    }
  }
  return text;
}

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(const std::string& url) : url_(url), name_(shownUrl(url)) {
    connection_.reset(connectTo(url));
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
      throw HistoryError(HistoryError::Kind::Unreachable,
                         "cannot connect to the history database " + name_ + ": " +
                             messageOf(PQerrorMessage(connection_.get())));
    }
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
  }

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override {
    std::vector<Value> texts;
    for (const auto& param : params) texts.push_back(param ? Value(validText(*param)) : param);
    std::vector<const char*> values;
    for (const auto& text : texts) values.push_back(text ? text->c_str() : nullptr);
    const std::string text = numberedParameters(sql);
    return rowsOf(PQexecParams(connection_.get(), text.c_str(), static_cast<int>(values.size()),
                               nullptr, values.data(), nullptr, nullptr, 0));
  }

  void execute(std::string_view sql) override {
    rowsOf(PQexec(connection_.get(), std::string(sql).c_str()));
  }

  void beginWrite() override {
    execute("BEGIN");
    execute(kWriteLock);
  }

  std::vector<std::string> tableNames() override {
    std::vector<std::string> names;
    for (const auto& row :
         query("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()", {})) {
      names.push_back(row[0].value_or(""));
    }
    return names;
  }

  [[nodiscard]] std::string name() const override { return name_; }
  [[nodiscard]] bool isServer() const override { return true; }

 private:
  std::vector<Row> rowsOf(PGresult* raw) {
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(raw, &PQclear);
    const auto status = result ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const bool gone = PQstatus(connection_.get()) != CONNECTION_OK;
      throw HistoryError(
          gone ? HistoryError::Kind::Unreachable : HistoryError::Kind::Failed,
          "history database " + name_ + ": " +
              messageOf(result ? PQresultErrorMessage(raw) : PQerrorMessage(connection_.get())));
    }
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(raw); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(raw); ++c) {
        row.push_back(PQgetisnull(raw, r, c)
                          ? std::nullopt
                          : Value(validText({PQgetvalue(raw, r, c),
                                             static_cast<std::size_t>(PQgetlength(raw, r, c))})));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // libpq's message as it may be shown: without its trailing line break, any password of the
  // URL (libpq quotes parts of it) or a byte that is not text.
  [[nodiscard]] std::string messageOf(const char* message) const {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return validText(withoutSecrets(text, url_));
  }

  std::string url_;
  std::string name_;
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection_{nullptr, &PQfinish};
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url) {
  return std::make_unique<PostgresDatabase>(url);
}

}  // namespace nuv::history
