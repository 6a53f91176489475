#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recording/Reading.h"

namespace nuv {

// Writes readings to a CSV file on a thread of its own, so that whoever reads the hubs
// never waits for the disk. The header, then each batch handed to record() (one tick's
// readings), is written and flushed before the next: a crash loses at most the batch being
// written. A write that fails (a full disk, a medium gone) ends the recording: `failed`
// hears why, once, on the recorder's thread, and nothing more is written. Thread-safe.
class CsvRecorder {
 public:
  using Failed = std::function<void(const std::string& why)>;

  // Creates the file (and its folder); throws std::runtime_error when the file cannot be
  // created.
  explicit CsvRecorder(std::string path, Failed failed = nullptr);
  // Writes what is queued (unless writing failed), then closes the file.
  ~CsvRecorder();
  CsvRecorder(const CsvRecorder&) = delete;
  CsvRecorder& operator=(const CsvRecorder&) = delete;

  void record(std::vector<Reading> batch);

  [[nodiscard]] const std::string& path() const { return path_; }
  // How many readings are in the file so far, flushed.
  [[nodiscard]] std::uint64_t written() const;
  // Why writing failed, once it has: "cannot write PATH: No space left on device".
  [[nodiscard]] std::optional<std::string> failure() const;

 private:
  void run();
  // Writes `text` whole and flushes it; false (and the failure noted) when it could not.
  bool write(const std::string& text);

  std::string path_;
  Failed failed_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<Reading>> batches_;
  bool closing_ = false;
  std::uint64_t written_ = 0;
  std::optional<std::string> failure_;
  std::thread thread_;
};

}  // namespace nuv
