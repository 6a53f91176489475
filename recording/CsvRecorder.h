#pragma once

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording/Reading.h"

namespace nuv {

// Writes readings to a CSV file on a thread of its own, so that whoever reads the hubs
// never waits for the disk. Each batch handed to record() (one tick's readings) is
// written and flushed before the next: a crash loses at most the batch being written.
// Thread-safe.
class CsvRecorder {
 public:
  // Creates the file (and its folder) and writes the header; throws std::runtime_error
  // when the file cannot be written.
  explicit CsvRecorder(std::string path);
  // Writes what is queued, then closes the file.
  ~CsvRecorder();
  CsvRecorder(const CsvRecorder&) = delete;
  CsvRecorder& operator=(const CsvRecorder&) = delete;

  void record(std::vector<Reading> batch);

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  void run();

  std::string path_;
  std::ofstream file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<Reading>> batches_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace nuv
