#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "python/Bus.h"

namespace nuv::py {

// A hub as a script holds it: the Bus it is reached through (kept alive by it) and its
// address. Sends nothing by being made.
struct HubHandle {
  std::shared_ptr<Bus> bus;
  std::uint8_t address = 0;

  // Runs `work(comm)` on the bus; a LinkError of it names this hub. Raises GuardTripped
  // instead, once, when the hub's guard cut its outputs since it was last heard.
  template <class Work>
  auto run(Work work) const {
    return bus->run([&](NUVcomm& comm, Interruption&) {
      // Heard when it answered, ACK or NACK; a call that throws otherwise is not.
      struct Heard {
        Bus& bus;
        const NUVcomm& comm;
        std::uint8_t hub;
        ~Heard() {
          if (comm.lastOutcome().kind == ExchangeResult::Kind::Answer) bus.noteHeard(hub);
        }
      };
      bus->checkGuard(address);
      const Heard heard{*bus, comm, address};
      try {
        return work(comm);
      } catch (const LinkError& error) {
        throw failureOf(error, comm, address);
      }
    });
  }
  // Throws unless the hub acknowledged the last exchange of `comm`, `request` to it.
  void acknowledged(const NUVcomm& comm, const std::string& request) const {
    requireAcknowledged(comm, request + " of hub " + std::to_string(address), address);
  }
};

// One channel (motor, servo, pin, ADC channel, I2C bus) of a hub.
struct ChannelHandle {
  HubHandle hub;
  std::uint8_t channel = 0;
};

struct MotorHandle : ChannelHandle {};
struct ServoHandle : ChannelHandle {};
struct DioHandle : ChannelHandle {};
struct AdcHandle : ChannelHandle {};
struct I2CHandle : ChannelHandle {};

}  // namespace nuv::py
