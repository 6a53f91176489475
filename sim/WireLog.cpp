/*
 * Mirrors each packet record to an optional stream and a bounded queue, both under one mutex, so
 * their orders agree.
 */
#include "sim/WireLog.h"

namespace nuv::sim {

WireLog::WireLog(std::ostream* jsonLines) : jsonLines_(jsonLines) {}

void WireLog::add(WireRecord record) {
  const std::lock_guard lock(mutex_);
  if (jsonLines_ != nullptr) *jsonLines_ << toJsonLine(record) << std::endl;
  // Evicting before the push keeps the size within kCapacity.
  if (records_.size() == kCapacity) records_.pop_front();
  records_.push_back(std::move(record));
}

std::vector<WireRecord> WireLog::records() const {
  const std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

void WireLog::clear() {
  const std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace nuv::sim
