#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/WireLine.h"

namespace nuv::sim {

// One packet the simulated chain received from its client: `t` in seconds since the chain
// started, checksumOk false when the chain ignored the packet. Written as a JSON line by
// toJsonLine (protocol/WireLine.h).
using WireRecord = WireLine;

// Every received packet, in order of arrival. Thread-safe. Keeps the latest kCapacity
// records in memory and, when given a stream, writes each record as a JSON line.
class WireLog {
 public:
  static constexpr std::size_t kCapacity = 100000;

  WireLog() = default;
  // Also writes every record to `jsonLines`, flushed per line; the stream must outlive the log.
  explicit WireLog(std::ostream* jsonLines);

  void add(WireRecord record);
  [[nodiscard]] std::vector<WireRecord> records() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<WireRecord> records_;
  std::ostream* jsonLines_ = nullptr;
};

}  // namespace nuv::sim
