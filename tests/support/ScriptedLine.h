#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/SerialLine.h"

namespace nuv::test {

using Bytes = std::vector<std::uint8_t>;

// A serial line with a scripted hub behind it and a virtual clock: waiting advances
// the clock instantly, so a silent hub's four seconds cost nothing in a unit test.
class ScriptedLine : public SerialLine {
 public:
  struct Written {
    Clock::time_point at;
    Bytes bytes;
  };
  // Called for every write; typically schedules an answer with deliver().
  using Hub = std::function<void(ScriptedLine& line, const Bytes& written)>;

  explicit ScriptedLine(Hub hub = nullptr) : hub_(std::move(hub)) {}

  void setHub(Hub hub) { hub_ = std::move(hub); }
  // Bytes that arrive `delay` after the current virtual time.
  void deliver(const Bytes& bytes, std::chrono::milliseconds delay = std::chrono::milliseconds{0});
  // Makes the next operation fail as a pulled cable would.
  void failNextOperation() { failNext_ = true; }
  // Makes opening fail with this message.
  void failOpening(std::string message) { openFailure_ = std::move(message); }

  [[nodiscard]] const std::vector<Written>& written() const { return written_; }
  [[nodiscard]] const std::vector<std::string>& openedPaths() const { return opened_; }
  [[nodiscard]] Clock::time_point start() const { return start_; }

  void open(const std::string& path) override;
  void close() override { open_ = false; }
  [[nodiscard]] bool isOpen() const override { return open_; }
  void write(std::span<const std::uint8_t> bytes) override;
  bool waitReadable(std::chrono::milliseconds timeout) override;
  std::vector<std::uint8_t> readAvailable() override;
  void discardInput() override;
  void interruptWait() override { interrupted_ = true; }
  [[nodiscard]] Clock::time_point now() const override { return now_; }

 private:
  struct Arrival {
    Clock::time_point at;
    Bytes bytes;
  };
  void check();
  void receiveArrivedBytes();

  Hub hub_;
  bool open_ = true;
  bool failNext_ = false;
  bool interrupted_ = false;
  std::optional<std::string> openFailure_;
  Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1);
  Clock::time_point now_ = start_;
  std::deque<Arrival> arrivals_;  // ordered by time
  Bytes input_;
  std::vector<Written> written_;
  std::vector<std::string> opened_;
};

}  // namespace nuv::test
