// Measures the self-test history at the size of a busy lab's season: RUNS stored self-tests
// (25 checks each, the numbers of a real run) of 40 hubs over 90 days, in an SQLite file or
// in the database of --db URL:
//   history_bench [RUNS] [--db URL]
// RUNS defaults to 10000. Prints how long it takes to fill the database, to list one hub's
// runs (the listing of `nuvctl history --hub`), to write the HTML report over every run, and
// to store one more run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "selftest/SelfTest.h"

namespace {

using namespace nuv;
using Clock = std::chrono::steady_clock;

constexpr int kHubs = 40;
constexpr int kDays = 90;

double millisecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string isoAt(std::time_t seconds) {
  return selftest::isoTime(std::chrono::system_clock::from_time_t(seconds));
}

// A run of hub `hub` at `when`: every check of the test with motors, the measured ones with
// values around their nominal and now and then out of range.
history::RunRecord runOf(int hub, std::time_t when, std::mt19937& random) {
  std::normal_distribution<double> noise(0, 1);
  selftest::SelfTestOptions options;
  options.runMotors = true;
  history::RunRecord run;
  run.id = history::newRunId();
  run.startedAt = isoAt(when);
  run.endedAt = isoAt(when + 9);
  run.station = "bench-" + std::to_string(hub % 3);
  run.operatorName = "operator";
  run.software = "NUV Hub Interface bench";
  run.bridgeSerial = "DQ" + std::to_string(1000 + hub);
  run.hubAddress = 2;
  run.firmware = "NUV Corvane Hub 1.0.0";
  run.limits = "{}";
  bool failed = false;
  const auto measured = [&](const char* quantity, double value, const char* unit, double low,
                            double high) {
    failed = failed || value < low || value > high;
    return history::MeasurementRecord{quantity, value, unit, low, high};
  };
  for (const auto& name : selftest::selfTestPlan(options)) {
    history::CheckRecord check{name, "PASS", "", "", "", {}};
    if (name == "battery") {
      check.measurements = {measured("battery", 12600 + 500 * noise(random), "mV", 11000, 14500)};
    } else if (name == "5 V monitor") {
      check.measurements = {measured("5v_monitor", 5000 + 80 * noise(random), "mV", 4750, 5250)};
    } else if (name == "IMU") {
      check.measurements = {measured("gravity", 9.8 + 0.3 * noise(random), "m/s²", 8.8, 10.8)};
    } else if (name.starts_with("motor")) {
      check.measurements = {measured("motor_counts", 680 + 250 * noise(random), "counts", 100, 1e9),
                            measured("motor_current", 400 + 120 * noise(random), "mA", 50, 1e9)};
    }
    if (failed) check.verdict = "FAIL";
    run.checks.push_back(std::move(check));
    failed = false;
  }
  run.verdict = "PASS";
  for (const auto& check : run.checks) {
    if (check.verdict == "FAIL") run.verdict = "FAIL";
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10000;
  std::string url;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (argument == "--db" && k + 1 < argc) {
      url = argv[++k];
    } else {
      runs = std::atoi(argv[k]);
    }
  }
  std::string file;
  if (url.empty()) {
    file = (std::filesystem::temp_directory_path() / "history_bench.sqlite").string();
    std::filesystem::remove(file);
    url = file;
  }
  try {
    history::HistoryStore store(url);
    std::mt19937 random(17);
    const std::time_t start = std::time(nullptr) - kDays * 86400;
    std::vector<history::RunRecord> records;
    for (int k = 0; k < runs; ++k) {
      records.push_back(
          runOf(k % kHubs, start + static_cast<std::time_t>(k) * kDays * 86400 / runs, random));
    }
    const double fill = millisecondsOf([&] {
      for (const auto& record : records) store.store(record);
    });
    std::printf("stored %d runs of %d hubs over %d days in %s: %.0f ms (%.2f ms a run)\n", runs,
                kHubs, kDays, store.database().name().c_str(), fill, fill / runs);

    history::RunFilter oneHub;
    oneHub.bridgeSerial = "DQ1007";
    std::size_t listed = 0;
    const double list = millisecondsOf([&] { listed = store.list(oneHub).size(); });
    std::printf("list one hub's runs (%zu): %.1f ms\n", listed, list);

    std::size_t bytes = 0;
    const double report = millisecondsOf([&] { bytes = history::historyHtml(store, {}).size(); });
    std::printf("HTML report over all %d runs (%zu bytes): %.0f ms\n", runs, bytes, report);

    const auto one = runOf(7, std::time(nullptr), random);
    const double storeOne = millisecondsOf([&] { store.store(one); });
    std::printf("store one run: %.1f ms\n", storeOne);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "history_bench: %s\n", error.what());
    return 1;
  }
  if (!file.empty()) std::filesystem::remove(file);
  return 0;
}
