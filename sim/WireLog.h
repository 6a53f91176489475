#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace nuv::sim {

// One packet the simulated chain received from its client.
struct WireRecord {
  double t = 0;                     // seconds since the chain started
  std::vector<std::uint8_t> bytes;  // the whole packet, frame to checksum
  std::string name;                 // registry name, "?" when it cannot be decoded
  std::uint8_t destination = 0;     // header destination
  bool checksumOk = true;           // false: the chain ignored the packet
};

// The record as one JSON object on one line (no line break):
// {"t":0.0123,"bytes":"51 46 0B ...","name":"KeepAlive","destination":2,"checksumOk":true}
std::string toJsonLine(const WireRecord& record);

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
