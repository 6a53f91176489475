// libFuzzer target: arbitrary bytes as what a bench and a hub put into a self-test run (station,
// operator, bridge serial, hub version, check names, measured texts, limits texts, details,
// units, numbers). Each run goes through the history's record path: stored in an SQLite file
// (and in a PostgreSQL database when NUV_TEST_POSTGRES_URL names a server), listed, loaded,
// written as JSON (the --json forms and the outbox's encoding, read back as sync reads it),
// as an HTML report, as CSV cells and as terminal text. Every text must come back as it was
// where it was UTF-8 and with U+FFFD where it was not; nothing may throw or abort.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/Database.h"
#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryStore.h"
#include "history/OutsideText.h"
#include "history/RunRecord.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportTable.h"

namespace {

using namespace nuv::history;

void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  std::abort();
}

void requireSame(const std::string& found, const std::string& expected, const char* invariant) {
  if (found == expected) return;
  std::fprintf(stderr, "broken invariant: %s\nexpected: %s\nfound:    %s\n", invariant,
               expected.c_str(), found.c_str());
  std::abort();
}

// The databases every input goes through, made once per process.
std::vector<std::unique_ptr<HistoryStore>>& stores() {
  static std::vector<std::unique_ptr<HistoryStore>> made = [] {
    std::vector<std::unique_ptr<HistoryStore>> list;
    // In memory's file system, and without waiting for the disk: what is fuzzed is how the
    // texts travel, not how they last.
    static std::string folder = "/dev/shm/nuv-history-fuzz.XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    // Gone with the process (libFuzzer ends it with exit()).
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    list.push_back(std::make_unique<HistoryStore>(folder + "/history.sqlite"));
    list.back()->database().execute("PRAGMA synchronous = OFF");
    const char* server = std::getenv("NUV_TEST_POSTGRES_URL");
    if (server && *server) {
      const std::string base = server;
      const std::string name = "history_fuzz_" + std::to_string(getpid());
      connect(base)->execute("DROP DATABASE IF EXISTS " + name);
      connect(base)->execute("CREATE DATABASE " + name);
      const auto at = base.find("/postgres?");
      if (at == std::string::npos) std::abort();
      list.push_back(
          std::make_unique<HistoryStore>(base.substr(0, at) + "/" + name + base.substr(at + 9)));
    }
    return list;
  }();
  return made;
}

// The CSV cell read back: unquoted, without the apostrophe put before a formula.
std::string fromCsv(std::string cell) {
  if (cell.size() >= 2 && cell.front() == '"') {
    std::string text;
    for (std::size_t k = 1; k + 1 < cell.size(); ++k) {
      text += cell[k];
      if (cell[k] == '"') ++k;
    }
    cell = text;
  }
  if (!cell.empty() && cell.front() == '\'') cell.erase(0, 1);
  return cell;
}

void checkCsvAndTerminal(const std::string& text) {
  const std::string cell = csvCell(text);
  require(cell.empty() || std::string("=+-@\t\r").find(cell.front()) == std::string::npos,
          "a CSV cell never starts a formula");
  require(fromCsv(cell) == text ||
              (!text.empty() && text.front() == '\'' && fromCsv(cell) == text.substr(1)),
          "a CSV cell reads back as its text");
  const std::string shown = terminalText(validText(text));
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte >= 0x20 && byte != 0x7f, "the terminal sees no control character");
  }
  require(validText(shown) == shown, "terminal text is valid UTF-8");
}

RunRecord runOf(FuzzedDataProvider& data) {
  const auto text = [&] { return data.ConsumeRandomLengthString(64); };
  const auto number = [&]() -> double {
    switch (data.ConsumeIntegralInRange(0, 7)) {
      case 0:
        return std::nan("");
      case 1:
        return INFINITY;
      default:
        return data.ConsumeFloatingPoint<double>();
    }
  };
  RunRecord run;
  run.id = newRunId();
  run.startedAt = "2024-05-17T14:03:09Z";
  run.endedAt = "2024-05-17T14:03:19Z";
  run.station = text();
  run.operatorName = text();
  run.software = "NUV Hub Interface fuzz";
  run.bridgeSerial = text();
  run.hubAddress = data.ConsumeIntegralInRange(1, 254);
  run.firmware = text();
  run.limits = R"({"battery":{"min":11000.0,"max":14500.0}})";
  run.verdict = data.PickValueInArray({"PASS", "FAIL", "INCOMPLETE"});
  run.endedBy = data.PickValueInArray({"", "E-STOP", "interrupt"});
  run.motorsRun = data.ConsumeBool();
  run.motorPower = data.ConsumeIntegral<std::int16_t>();
  const int checks = data.ConsumeIntegralInRange(0, 4);
  for (int k = 0; k < checks; ++k) {
    CheckRecord check{
        text(), data.PickValueInArray({"PASS", "FAIL", "SKIP"}), text(), text(), text(), {}};
    const int values = data.ConsumeIntegralInRange(0, 2);
    for (int v = 0; v < values; ++v) {
      // A quantity is kept once per check.
      check.measurements.push_back(
          {"q" + std::to_string(v) + text(), number(), text(),
           data.ConsumeBool() ? std::optional<double>(number()) : std::nullopt, std::nullopt});
    }
    run.checks.push_back(std::move(check));
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const RunRecord run = runOf(data);
  const RunRecord expected = validRecord(run);
  const std::string expectedJson = recordJson(expected).dump();
  require(recordJson(run).dump() == expectedJson, "JSON of any record is its valid record's");

  for (const auto& store : stores()) {
    require(store->store(run), "a new run is stored");
    const auto loaded = store->load(run.id);
    require(loaded.has_value(), "a stored run loads");
    requireSame(recordJson(*loaded).dump(), expectedJson, "a stored run reads back as given");
    RunFilter filter;
    filter.bridgeSerial = expected.bridgeSerial;
    bool listed = false;
    for (const auto& summary : store->list(filter)) {
      if (summary.id != run.id) continue;
      listed = summary.station == expected.station &&
               summary.operatorName == expected.operatorName &&
               summary.firmware == expected.firmware;
    }
    require(listed, "the listing shows the run's texts");
    // The report forms.
    const std::string html = nuv::selftest::reportHtml(reportOf(*loaded));
    require(validText(html) == html, "the HTML report is valid UTF-8");
    const std::string table = nuv::selftest::reportTable(reportOf(*loaded));
    require(validText(table) == table, "the report table is valid UTF-8");
    // Each input starts from an empty history, so that listings stay as fast as the first.
    for (const char* sql :
         {"DELETE FROM measurements WHERE run_id = ?", "DELETE FROM checks WHERE run_id = ?",
          "DELETE FROM runs WHERE id = ?"}) {
      store->database().query(sql, {run.id});
    }
  }

  // The outbox's encoding, read back as sync reads it.
  auto& local = *stores().front();
  local.keepForLater(run, "postgresql://bench@db.lab/nuv_history");
  bool found = false;
  for (const auto& waiting : local.waiting()) {
    if (waiting.id != run.id) continue;
    found = waiting.record && recordJson(*waiting.record).dump() == expectedJson;
  }
  require(found, "the outbox gives the run back as given");
  require(local.drop(run.id), "the run leaves the outbox");
  const auto parsed = recordFromJson(nlohmann::ordered_json::parse(expectedJson));
  require(recordJson(parsed).dump() == expectedJson, "JSON reads back as written");

  for (const auto* text : {&run.station, &run.operatorName, &run.bridgeSerial, &run.firmware}) {
    checkCsvAndTerminal(validText(*text));
  }
  return 0;
}
