/*
 * Simulates a serial line on a virtual clock. Writes are logged and handed to the hub callback,
 * which can schedule answers through deliver(); a wait moves the clock to the next arrival or to
 * its deadline, and arrived bytes pass from the queue into the input buffer. Writes, waits, reads
 * and discards first run check(), which throws on a scripted failure or a closed port.
 */
#include "tests/support/ScriptedLine.h"

#include <algorithm>
#include <utility>

namespace nuv::test {

void ScriptedLine::deliver(const Bytes& bytes, std::chrono::milliseconds delay) {
  const Arrival arrival{now_ + delay, bytes};
  // upper_bound places an arrival after those with an equal time, so bytes due at the same moment
  // keep their order of delivery.
  const auto position =
      std::upper_bound(arrivals_.begin(), arrivals_.end(), arrival.at,
                       [](Clock::time_point at, const Arrival& other) { return at < other.at; });
  arrivals_.insert(position, arrival);
}

void ScriptedLine::check() {
  if (failNext_) {
    failNext_ = false;
    open_ = false;
    throw SerialError("device reports a hang-up (cable pulled?)");
  }
  if (!open_) throw SerialError("port is not open");
}

void ScriptedLine::open(const std::string& path) {
  opened_.push_back(path);
  if (openFailure_) throw SerialError(*openFailure_);
  open_ = true;
}

void ScriptedLine::write(std::span<const std::uint8_t> bytes) {
  check();
  written_.push_back({now_, Bytes(bytes.begin(), bytes.end())});
  if (hub_) hub_(*this, written_.back().bytes);
}

void ScriptedLine::receiveArrivedBytes() {
  while (!arrivals_.empty() && arrivals_.front().at <= now_) {
    input_.insert(input_.end(), arrivals_.front().bytes.begin(), arrivals_.front().bytes.end());
    arrivals_.pop_front();
  }
}

bool ScriptedLine::waitReadable(std::chrono::milliseconds timeout) {
  check();
  if (std::exchange(interrupted_, false)) return false;
  receiveArrivedBytes();
  if (!input_.empty()) return true;
  const auto deadline = now_ + timeout;
  if (!arrivals_.empty() && arrivals_.front().at <= deadline) {
    // With an arrival 40 ms away and a timeout of 100 ms, the clock moves on by 40 ms, not 100.
    now_ = arrivals_.front().at;
    receiveArrivedBytes();
    return true;
  }
  now_ = deadline;
  return false;
}

std::vector<std::uint8_t> ScriptedLine::readAvailable() {
  check();
  receiveArrivedBytes();
  return std::exchange(input_, {});
}

void ScriptedLine::discardInput() {
  check();
  receiveArrivedBytes();
  input_.clear();
}

}  // namespace nuv::test
