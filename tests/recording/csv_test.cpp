/*
 * Checks the CSV recording at two levels: csvRow turns one reading into one line, and CsvRecorder
 * puts batches of such lines under a header in a file. The recorder tests read the file back with
 * getline, so row 0 is the header and readings start at row 1. Readings share one fixed time,
 * which lets whole rows be compared as text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recording/CsvFormat.h"
#include "recording/CsvRecorder.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;

// 2026-12-14T11:52:38.123Z.
const auto kTime = std::chrono::system_clock::time_point{} + 1797249158s + 123ms;

TEST(CsvFormat, OneRowPerValueWithItsUnit) {
  struct Case {
    Reading reading;
    std::string row;
  };
  // The expected rows pin the format: 123 ms plus 5 ms prints as .128Z, an empty unit leaves a
  // trailing comma, and a name with a comma or a quote is quoted, with inner quotes doubled.
  const Case cases[] = {
      {{kTime, 2, "motor 1", "current", 152, "mA"},
       "2026-12-14T11:52:38.123Z,2,motor 1,current,152,mA"},
      {{kTime + 5ms, 7, "analog 0", "voltage", 1.234, "V"},
       "2026-12-14T11:52:38.128Z,7,analog 0,voltage,1.234,V"},
      {{kTime, 3, "hub", "keep-alive", 1, ""}, "2026-12-14T11:52:38.123Z,3,hub,keep-alive,1,"},
      {{kTime, 3, "bus 1, left", "say \"hi\"", -2.5, "m/s^2"},
       "2026-12-14T11:52:38.123Z,3,\"bus 1, left\",\"say \"\"hi\"\"\",-2.5,m/s^2"},
  };
  for (const auto& c : cases) EXPECT_EQ(csvRow(c.reading), c.row);
}

TEST(CsvRecorder, WritesEveryBatchInOrderUnderItsHeader) {
  const auto path =
      std::filesystem::path(::testing::TempDir()) / "recording-batches" / "readings.csv";
  // Rows of an earlier run would upset the count below. It also leaves the recorder to create the
  // folder itself.
  std::filesystem::remove_all(path.parent_path());
  {
    // The inner scope destroys the recorder before the file is read, so all rows must be on disk
    // by then.
    CsvRecorder recorder(path.string());
    for (int tick = 0; tick < 50; ++tick) {
      recorder.record({{kTime, 2, "motor 0", "encoder", static_cast<double>(tick), "count"},
                       {kTime, 2, "motor 0", "current", 100, "mA"}});
    }
  }
  std::ifstream file(path);
  std::vector<std::string> rows;
  for (std::string row; std::getline(file, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 1u + 100u);
  EXPECT_EQ(rows.front(), kCsvHeader);
  EXPECT_EQ(rows[1], "2026-12-14T11:52:38.123Z,2,motor 0,encoder,0,count");
  // Tick n writes its encoder row at 1 + 2n and its current row right after, so tick 49 lands at
  // 99 and the last row is 100.
  EXPECT_EQ(rows[99], "2026-12-14T11:52:38.123Z,2,motor 0,encoder,49,count");
}

// True once `done` holds; false when it did not within a generous bound.
template <class Condition>
bool within10s(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<std::string> rowsOf(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::vector<std::string> rows;
  for (std::string row; std::getline(file, row);) rows.push_back(row);
  return rows;
}

TEST(CsvRecorder, WhatItCountsAsWrittenIsInTheFileWhileItStillRecords) {
  const auto path =
      std::filesystem::path(::testing::TempDir()) / "recording-flushed" / "flushed.csv";
  std::filesystem::remove_all(path.parent_path());
  CsvRecorder recorder(path.string());
  recorder.record({{kTime, 2, "motor 0", "encoder", 1, "count"}});
  recorder.record(
      {{kTime, 2, "motor 0", "encoder", 2, "count"}, {kTime, 2, "motor 0", "current", 100, "mA"}});
  ASSERT_TRUE(within10s([&] { return recorder.written() == 3; }))
      << "written: " << recorder.written();
  // Read by another reader while the recorder still has the file open: every row it counts
  // was flushed, none waits in a buffer.
  const auto rows = rowsOf(path);
  ASSERT_EQ(rows.size(), 1u + 3u);
  EXPECT_EQ(rows[3], "2026-12-14T11:52:38.123Z,2,motor 0,current,100,mA");
  EXPECT_FALSE(recorder.failure());
}

TEST(CsvRecorder, AWriteThatFailsEndsTheRecordingAndSaysWhy) {
  // A std::function must be copyable and a promise is not, hence the shared pointer.
  auto heard = std::make_shared<std::promise<std::string>>();
  auto why = heard->get_future();
  // On Linux /dev/full opens normally and fails writes with "no space", so the error comes after
  // construction.
  CsvRecorder recorder("/dev/full", [heard](const std::string& text) { heard->set_value(text); });
  recorder.record({{kTime, 2, "motor 0", "encoder", 1, "count"}});
  ASSERT_EQ(why.wait_for(10s), std::future_status::ready) << "the failure was not reported";
  const std::string text = why.get();
  EXPECT_EQ(text, "cannot write /dev/full: No space left on device");
  EXPECT_EQ(recorder.failure(), text);
  EXPECT_EQ(recorder.written(), 0u);
  recorder.record({{kTime, 2, "motor 0", "encoder", 2, "count"}});  // dropped, reported once
}

TEST(CsvRecorder, AFileThatCannotBeWrittenIsAnError) {
  EXPECT_THROW(CsvRecorder("/proc/no/such/folder/readings.csv"), std::runtime_error);
}

}  // namespace
}  // namespace nuv
