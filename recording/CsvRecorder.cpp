/*
 * Queues batches of readings and writes them to a CSV file from one thread. record() appends under
 * mutex_ and wakes run(), which takes one batch at a time and does the disk work with the mutex
 * free. A failed write sets failure_, after which record() drops what it is given.
 */
#include "recording/CsvRecorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "recording/CsvFormat.h"

namespace nuv {

CsvRecorder::CsvRecorder(std::string path, Failed failed)
    : path_(std::move(path)), failed_(std::move(failed)), file_(nullptr, &std::fclose) {
  const auto folder = std::filesystem::path(path_).parent_path();
  std::error_code ignored;
  // An error here is ignored because fopen then fails and reports the reason.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  file_.reset(std::fopen(path_.c_str(), "w"));
  if (!file_) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
  thread_ = std::thread([this] { run(); });
}

CsvRecorder::~CsvRecorder() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that run() cannot miss the wake-up between testing its condition and
    // going to sleep.
    closing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CsvRecorder::record(std::vector<Reading> batch) {
  if (batch.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (failure_) return;
    batches_.push_back(std::move(batch));
  }
  wake_.notify_one();
}

std::uint64_t CsvRecorder::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::optional<std::string> CsvRecorder::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool CsvRecorder::write(const std::string& text) {
  errno = 0;
  const bool whole = std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size();
  if (whole && std::fflush(file_.get()) == 0) return true;
  const std::string why =
      "cannot write " + path_ + ": " + (errno != 0 ? std::strerror(errno) : "write failed");
  {
    std::lock_guard lock(mutex_);
    failure_ = why;
    batches_.clear();
  }
  // Called with the mutex free, so the handler may call failure() or written(). It must not
  // destroy the recorder, whose destructor joins this very thread.
  if (failed_) failed_(why);
  return false;
}

void CsvRecorder::run() {
  if (!write(std::string(kCsvHeader) + '\n')) return;
  for (;;) {
    std::vector<Reading> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !batches_.empty(); });
      if (batches_.empty()) return;  // closing, and everything is written
      batch = std::move(batches_.front());
      batches_.pop_front();
    }
    std::string rows;
    for (const auto& reading : batch) rows += csvRow(reading) + '\n';
    if (!write(rows)) return;
    std::lock_guard lock(mutex_);
    written_ += batch.size();
  }
}

}  // namespace nuv
