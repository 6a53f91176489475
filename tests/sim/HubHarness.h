#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/NUVmessages.h"
#include "sim/SimulatedHub.h"

namespace nuv::sim::test {

using Bytes = std::vector<std::uint8_t>;

// One simulated hub driven without a pty: every request and answer goes through its
// wire form (encoded, framed length and checksum checked, decoded by the registry).
class HubHarness {
 public:
  explicit HubHarness(const HubConfig& config = {});

  // Sends `request` to the hub at time `now` and returns the decoded answer, which the
  // harness keeps for its whole life.
  const NUVPacket& send(NUVPacket& request, double now = 0);

  // A fresh Request whose payload `fill` sets, sent at `now`.
  template <class Request, class Fill>
  const NUVPacket& send(Fill fill, double now = 0) {
    Request request;
    fill(request.payload);
    return send(request, now);
  }
  template <class Request>
  const NUVPacket& send(double now = 0) {
    Request request;
    return send(request, now);
  }

  // The bytes of the last answer on the wire.
  [[nodiscard]] const Bytes& lastAnswerBytes() const { return lastAnswerBytes_; }

  // One I2C write transaction (I2CWriteMultipleBytes).
  void i2cWrite(std::uint8_t bus, std::uint8_t address, const Bytes& bytes, double now = 0);
  // One I2C read transaction of `count` bytes and its status query; the data bytes.
  Bytes i2cRead(std::uint8_t bus, std::uint8_t address, std::size_t count, double now = 0);
  // Index write, then read: the registers from `reg` on.
  Bytes readRegisters(std::uint8_t bus, std::uint8_t address, std::uint8_t reg, std::size_t count,
                      double now = 0);

  SimulatedHub hub;

 private:
  Bytes lastAnswerBytes_;
  std::vector<std::unique_ptr<NUVPacket>> answers_;
};

// The answer as message class T, or nullptr when it is another class.
template <class T>
const T* as(const NUVPacket& packet) {
  return dynamic_cast<const T*>(&packet);
}

}  // namespace nuv::sim::test
