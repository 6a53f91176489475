/*
 * Hands each batch of readings to a bounded inbox, from which the plots take them, and to the
 * recorder if one is set. The inbox has its own lock; the mutex here guards the recorder and the
 * count.
 */
#include "console/core/ReadingsHub.h"

#include <utility>

namespace nuv::console {
void ReadingsHub::publish(std::vector<Reading> batch) {
  unseen_.postAll(batch);
  std::lock_guard lock(mutex_);
  // Counts readings a full inbox turned away as well: with 99,990 waiting, a batch of 20 adds 20
  // here but 10 there.
  published_ += batch.size();
  if (recorder_) recorder_->record(std::move(batch));
}

std::vector<Reading> ReadingsHub::takeNew() { return unseen_.take(); }

void ReadingsHub::startRecording(std::unique_ptr<CsvRecorder> recorder) {
  std::unique_ptr<CsvRecorder> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(recorder_, std::move(recorder));
  }
  // `previous` finishes its file here, outside the lock.
}

void ReadingsHub::stopRecording() {
  std::unique_ptr<CsvRecorder> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(recorder_);
  }
}

bool ReadingsHub::recording() const {
  std::lock_guard lock(mutex_);
  return recorder_ != nullptr;
}

std::optional<std::string> ReadingsHub::recordingFailure() const {
  std::lock_guard lock(mutex_);
  return recorder_ ? recorder_->failure() : std::nullopt;
}

std::uint64_t ReadingsHub::published() const {
  std::lock_guard lock(mutex_);
  return published_;
}

}  // namespace nuv::console
