#include "sim/WireLog.h"

#include <nlohmann/json.hpp>

#include "protocol/NumberText.h"

namespace nuv::sim {

std::string toJsonLine(const WireRecord& record) {
  const nlohmann::ordered_json line = {
      {"t", record.t},
      {"bytes", toHexText(record.bytes, " ")},
      {"name", record.name},
      {"destination", record.destination},
      {"checksumOk", record.checksumOk},
  };
  return line.dump();
}

WireLog::WireLog(std::ostream* jsonLines) : jsonLines_(jsonLines) {}

void WireLog::add(WireRecord record) {
  const std::lock_guard lock(mutex_);
  if (jsonLines_ != nullptr) *jsonLines_ << toJsonLine(record) << std::endl;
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
