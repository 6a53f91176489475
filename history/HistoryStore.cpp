/*
 * Writes self-test runs to SQL tables and reads them back as records, listings and trends, and
 * keeps an outbox of runs that wait for a server. Values go to the database as text parameters
 * matched to the question marks by position, and rows come back as optional text that the helpers
 * at the top turn into numbers. A run is spread over runs, checks and measurements, joined by the
 * run's id and the check's position in it; an outbox row holds the whole run as one JSON text
 * instead. Construction prepares the schema, on which every later query relies. Methods that write
 * open a transaction and must reach its commit for their changes to count.
 */
#include "history/HistoryStore.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "history/DatabaseUrl.h"
#include "history/Schema.h"

namespace nuv::history {
namespace {

// A null column reads as an empty string, so callers cannot tell the two apart.
std::string text(const Value& value) { return value.value_or(""); }
// A number of a row; a value that is none (written by another program) reads as 0.
int integer(const Value& value) {
  // std::stoi throws invalid_argument for "abc" and out_of_range for a number too big for an int;
  // both are logic_errors and give 0. It stops at the first character that does not fit, so "7.5"
  // reads as 7.
  try {
    return value ? std::stoi(*value) : 0;
  } catch (const std::logic_error&) {
    return 0;
  }
}
double number(const Value& value) {
  try {
    return value ? std::stod(*value) : 0;
  } catch (const std::logic_error&) {
    return 0;
  }
}
// Null stays absent here, where number() would give 0: a measurement without a lower limit must
// not come back with a limit of 0.
std::optional<double> optionalNumber(const Value& value) {
  return value ? std::optional<double>(number(value)) : std::nullopt;
}

// Every digit a double has, so that it reads back the same.
Value valueOf(double number) {
  // 17 significant digits identify any double: 0.1 is written as 0.10000000000000001. The longest
  // results, such as -2.2250738585072014e-308, take 24 characters, so 32 leave room for the
  // terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", number);
  return buffer;
}
Value valueOf(const std::optional<double>& number) {
  return number ? valueOf(*number) : std::nullopt;
}
Value valueOf(int number) { return std::to_string(number); }
Value valueOf(bool flag) { return flag ? "1" : "0"; }

// " AND started_at >= ?" with its parameter, when `since` is given.
std::string sinceClause(const std::optional<std::string>& since, std::vector<Value>& params,
                        const char* column = "r.started_at") {
  if (!since) return "";
  // The parameter is added as the clause is made, so the caller must already have pushed those of
  // every earlier question mark. Times compare as text: "2024-05-17" sorts before
  // "2024-05-17T08:00:00Z", so a bare date takes in that whole day.
  params.push_back(*since);
  return std::string(" AND ") + column + " >= ?";
}

// The LIKE pattern of every text starting with `prefix`, its wildcards taken as they stand.
std::string likePrefix(const std::string& prefix) {
  std::string pattern;
  for (const char c : prefix) {
    // The exclamation mark is the escape character and so must be escaped itself: "a_b!" becomes
    // "a!_b!!%". A query using this pattern has to say ESCAPE '!'.
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  return pattern + "%";
}

// The time now, UTC, as the history writes times.
std::string now() {
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// The outbox keeps each run as its JSON record with two more fields of its own.
constexpr const char* kWaitingSince = "waitingSince";
// Both names are in rows already stored. Under a changed name, waiting() would not find the old
// field and would fall back to the run's end time or an empty problem.
constexpr const char* kLastError = "lastError";

int failedChecks(const RunRecord& run) {
  return static_cast<int>(std::count_if(run.checks.begin(), run.checks.end(),
                                        [](const auto& check) { return check.verdict == "FAIL"; }));
}

// store() binds its 16 values in this order and load() reads columns by index from it, so a column
// added or moved here must change in both. The last one, failed_checks, is derived from the
// checks, and load() does not read it back.
constexpr const char* kRunColumns =
    "id, started_at, ended_at, station, operator_name, software, bridge_serial, hub_address, "
    "firmware, limits, verdict, ended_by, motors_run, motor_power, outputs_may_be_enabled, "
    "failed_checks";

}  // namespace

HistoryStore::HistoryStore(const std::string& url) : HistoryStore(connect(url)) {}

// The schema is prepared before any method can run; if that throws, no store comes into being.
HistoryStore::HistoryStore(std::unique_ptr<Database> database) : database_(std::move(database)) {
  prepareSchema(*database_);
}

bool HistoryStore::store(const RunRecord& r) {
  WriteTransaction transaction(*database_);
  // RETURNING yields a row when the insert took place and none when the id was already there, so
  // one statement both tests and inserts, with no gap between a lookup and a write.
  const auto inserted = database_->query(
      std::string("INSERT INTO runs (") + kRunColumns +
          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (id) DO NOTHING RETURNING id",
      {r.id, r.startedAt, r.endedAt, r.station, r.operatorName, r.software, r.bridgeSerial,
       valueOf(r.hubAddress), r.firmware, r.limits, r.verdict, r.endedBy, valueOf(r.motorsRun),
       valueOf(r.motorPower), valueOf(r.outputsMayBeEnabled), valueOf(failedChecks(r))});
  if (inserted.empty()) return false;  // stored before
  for (std::size_t k = 0; k < r.checks.size(); ++k) {
    const auto& check = r.checks[k];
    // The check's index in the record becomes its key within the run: the third check gets seq 2,
    // and so do its measurements. load() relies on this numbering from 0 without gaps.
    const Value seq = valueOf(static_cast<int>(k));
    database_->query(
        "INSERT INTO checks (run_id, seq, name, verdict, measured, limits, detail) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {r.id, seq, check.name, check.verdict, check.measured, check.limits, check.detail});
    for (const auto& m : check.measurements) {
      database_->query(
          "INSERT INTO measurements (run_id, seq, quantity, value, unit, low, high) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {r.id, seq, m.quantity, valueOf(m.value), m.unit, valueOf(m.low), valueOf(m.high)});
    }
  }
  transaction.commit();
  return true;
}

std::vector<RunSummary> HistoryStore::list(const RunFilter& filter) const {
  // The condition 1 = 1 is always true, so each filter can be appended with AND whether or not
  // another came before it. Each parameter is pushed along with its clause, which keeps the two in
  // the same order.
  std::string sql =
      "SELECT r.id, r.started_at, r.station, r.operator_name, r.bridge_serial, r.hub_address, "
      "r.firmware, r.verdict, r.ended_by, r.failed_checks FROM runs r WHERE 1 = 1";
  std::vector<Value> params;
  if (filter.bridgeSerial) {
    sql += " AND r.bridge_serial = ?";
    params.push_back(*filter.bridgeSerial);
  }
  if (filter.hubAddress) {
    sql += " AND r.hub_address = ?";
    params.push_back(valueOf(*filter.hubAddress));
  }
  sql += sinceClause(filter.since, params);
  if (filter.verdict) {
    sql += " AND r.verdict = ?";
    params.push_back(*filter.verdict);
  }
  // Runs that started at the same time are ordered by their end and then by id, so the listing has
  // the same order on every call.
  sql += " ORDER BY r.started_at DESC, r.ended_at DESC, r.id";
  std::vector<RunSummary> runs;
  for (const auto& row : database_->query(sql, params)) {
    runs.push_back({text(row[0]), text(row[1]), text(row[2]), text(row[3]), text(row[4]),
                    integer(row[5]), text(row[6]), text(row[7]), text(row[8]), integer(row[9])});
  }
  return runs;
}

std::optional<RunRecord> HistoryStore::load(const std::string& id) const {
  // Length is counted on the text as given, before escaping. A shorter id gives nothing even if
  // just one run would match.
  if (id.size() < 4) return std::nullopt;
  const auto rows = database_->query(
      std::string("SELECT ") + kRunColumns + " FROM runs WHERE id LIKE ? ESCAPE '!' LIMIT 2",
      {likePrefix(id)});
  // Two rows are enough to show that a prefix is ambiguous, hence LIMIT 2. From here on the full
  // id from the row is used, not the prefix asked for.
  if (rows.size() != 1) return std::nullopt;
  const auto& row = rows[0];
  RunRecord r;
  r.id = text(row[0]);
  r.startedAt = text(row[1]);
  r.endedAt = text(row[2]);
  r.station = text(row[3]);
  r.operatorName = text(row[4]);
  r.software = text(row[5]);
  r.bridgeSerial = text(row[6]);
  r.hubAddress = integer(row[7]);
  r.firmware = text(row[8]);
  r.limits = text(row[9]);
  r.verdict = text(row[10]);
  r.endedBy = text(row[11]);
  r.motorsRun = integer(row[12]) != 0;
  r.motorPower = integer(row[13]);
  r.outputsMayBeEnabled = integer(row[14]) != 0;
  for (const auto& c : database_->query("SELECT name, verdict, measured, limits, detail FROM "
                                        "checks WHERE run_id = ? ORDER BY seq",
                                        {r.id})) {
    // Measurements start empty and are filled by the next loop, which needs all checks in place in
    // seq order.
    r.checks.push_back({text(c[0]), text(c[1]), text(c[2]), text(c[3]), text(c[4]), {}});
  }
  for (const auto& m : database_->query("SELECT seq, quantity, value, unit, low, high FROM "
                                        "measurements WHERE run_id = ? ORDER BY seq, quantity",
                                        {r.id})) {
    const auto seq = static_cast<std::size_t>(integer(m[0]));
    // A measurement whose seq has no check is skipped rather than read past the end. A negative
    // seq becomes a huge unsigned value and is caught by the same test.
    if (seq >= r.checks.size()) continue;
    r.checks[seq].measurements.push_back(
        {text(m[1]), number(m[2]), text(m[3]), optionalNumber(m[4]), optionalNumber(m[5])});
  }
  return r;
}

std::vector<MeasurementPoint> HistoryStore::measurement(
    const std::string& check, const std::string& quantity,
    const std::optional<std::string>& since) const {
  // These two match the first two question marks; sinceClause adds the third after them while the
  // SQL text is built.
  std::vector<Value> params{check, quantity};
  const std::string sql =
      "SELECT r.started_at, r.bridge_serial, r.hub_address, m.value, m.low, m.high "
      "FROM measurements m JOIN checks c ON c.run_id = m.run_id AND c.seq = m.seq "
      "JOIN runs r ON r.id = m.run_id WHERE c.name = ? AND m.quantity = ?" +
      sinceClause(since, params) + " ORDER BY r.started_at, r.ended_at, r.id";
  std::vector<MeasurementPoint> points;
  for (const auto& row : database_->query(sql, params)) {
    points.push_back({text(row[0]), text(row[1]), integer(row[2]), number(row[3]),
                      optionalNumber(row[4]), optionalNumber(row[5])});
  }
  return points;
}

std::vector<DayYield> HistoryStore::yieldPerDay(const std::optional<std::string>& since) const {
  std::vector<Value> params;
  // The first ten characters of "2024-05-17T08:30:00Z" are its day, in UTC. Runs with a verdict
  // other than PASS count in the total but not as passed, and a day without runs has no row. The
  // table has no alias here, so sinceClause is given the bare column name.
  const std::string sql =
      "SELECT substr(started_at, 1, 10) AS day, COUNT(*), "
      "SUM(CASE WHEN verdict = 'PASS' THEN 1 ELSE 0 END) FROM runs WHERE 1 = 1" +
      sinceClause(since, params, "started_at") + " GROUP BY day ORDER BY day";
  std::vector<DayYield> days;
  for (const auto& row : database_->query(sql, params)) {
    days.push_back({text(row[0]), integer(row[1]), integer(row[2])});
  }
  return days;
}

std::vector<std::pair<std::string, int>> HistoryStore::failingChecks(
    const std::optional<std::string>& since) const {
  std::vector<Value> params;
  // Counts failed check rows, so a run with two different failing checks adds one to each name.
  // Equal counts are ordered by name.
  const std::string sql =
      "SELECT c.name, COUNT(*) AS failures FROM checks c JOIN runs r ON r.id = c.run_id "
      "WHERE c.verdict = 'FAIL'" +
      sinceClause(since, params) + " GROUP BY c.name ORDER BY failures DESC, c.name";
  std::vector<std::pair<std::string, int>> ranked;
  for (const auto& row : database_->query(sql, params)) {
    ranked.emplace_back(text(row[0]), integer(row[1]));
  }
  return ranked;
}

std::vector<std::pair<std::string, std::string>> HistoryStore::quantities() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  // A check may stand at different positions in different runs; the smallest seq at which the pair
  // occurs decides its place.
  for (const auto& row :
       database_->query("SELECT c.name, m.quantity, MIN(m.seq) AS first_seq FROM measurements m "
                        "JOIN checks c ON "
                        "c.run_id = m.run_id AND c.seq = m.seq GROUP BY c.name, m.quantity "
                        "ORDER BY first_seq, c.name, m.quantity",
                        {})) {
    pairs.emplace_back(text(row[0]), text(row[1]));
  }
  return pairs;
}

long long HistoryStore::runCount() const {
  // COUNT(*) gives one row even for an empty table, so both at(0) calls find a value.
  return std::stoll(text(database_->query("SELECT COUNT(*) FROM runs", {}).at(0).at(0)));
}

void HistoryStore::keepForLater(const RunRecord& record, const std::string& url) {
  auto json = recordJson(record);
  json[kWaitingSince] = now();
  json[kLastError] = "";
  WriteTransaction transaction(*database_);
  // A run already in the outbox keeps its first row, with its target, waiting time and last
  // problem, so keeping it again does not move it back in the queue.
  database_->query(
      "INSERT INTO outbox (run_id, target, record) VALUES (?, ?, ?) ON CONFLICT (run_id) DO "
      "NOTHING",
      {record.id, addressOf(url).server, json.dump()});
  transaction.commit();
}

std::vector<HistoryStore::Waiting> HistoryStore::waiting() const {
  std::vector<Waiting> runs;
  for (const auto& row :
       database_->query("SELECT run_id, target, record FROM outbox ORDER BY run_id", {})) {
    // The record starts out absent and the since time empty, which is how a row whose JSON cannot
    // be parsed stays in the list.
    Waiting run{text(row[0]), text(row[1]), std::nullopt, "", ""};
    try {
      const auto json = nlohmann::ordered_json::parse(text(row[2]));
      run.record = recordFromJson(json);
      // A row without the waiting time counts as waiting since the run ended.
      run.since = json.value(kWaitingSince, run.record->endedAt);
      run.lastError = json.value(kLastError, "");
    } catch (const nlohmann::json::exception& error) {
      run.lastError = std::string("its record cannot be read (") + error.what() +
                      "): `nuvctl history outbox --drop` removes it";
    }
    runs.push_back(std::move(run));
  }
  // The times have a fixed-width format, so text order is time order. An empty time sorts first,
  // and the stable sort leaves equal times in the query's run_id order.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const auto& a, const auto& b) { return a.since < b.since; });
  return runs;
}

// A run no longer in the outbox is no error here: the result of drop() is ignored.
void HistoryStore::delivered(const std::string& id) { drop(id); }

void HistoryStore::noteProblem(const std::string& id, const std::string& problem) {
  WriteTransaction transaction(*database_);
  const auto rows = database_->query("SELECT record FROM outbox WHERE run_id = ?", {id});
  if (rows.empty()) return;
  try {
    auto json = nlohmann::ordered_json::parse(text(rows[0][0]));
    // Just this field changes; the waiting time stays, so a failed attempt does not cost the run
    // its place in the order.
    json[kLastError] = problem;
    database_->query("UPDATE outbox SET record = ? WHERE run_id = ?", {json.dump(), id});
  } catch (const nlohmann::json::exception&) {
    return;  // unreadable: it says so itself
  }
  transaction.commit();
}

bool HistoryStore::drop(const std::string& id) {
  WriteTransaction transaction(*database_);
  // RETURNING gives back the deleted row, so an empty result means that no such run was waiting.
  const bool there =
      !database_->query("DELETE FROM outbox WHERE run_id = ? RETURNING run_id", {id}).empty();
  transaction.commit();
  return there;
}

}  // namespace nuv::history
