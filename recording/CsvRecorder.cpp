#include "recording/CsvRecorder.h"

#include <filesystem>
#include <stdexcept>

#include "recording/CsvFormat.h"

namespace nuv {

CsvRecorder::CsvRecorder(std::string path) : path_(std::move(path)) {
  const auto folder = std::filesystem::path(path_).parent_path();
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  file_.open(path_);
  if (!file_) throw std::runtime_error("cannot write " + path_);
  file_ << kCsvHeader << '\n' << std::flush;
  thread_ = std::thread([this] { run(); });
}

CsvRecorder::~CsvRecorder() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CsvRecorder::record(std::vector<Reading> batch) {
  if (batch.empty()) return;
  {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
  }
  wake_.notify_one();
}

void CsvRecorder::run() {
  for (;;) {
    std::vector<Reading> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !batches_.empty(); });
      if (batches_.empty()) return;  // closing, and everything is written
      batch = std::move(batches_.front());
      batches_.pop_front();
    }
    for (const auto& reading : batch) file_ << csvRow(reading) << '\n';
    file_.flush();
  }
}

}  // namespace nuv
