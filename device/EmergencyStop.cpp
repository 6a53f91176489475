#include "device/EmergencyStop.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "device/NUVModule.h"
#include "device/NUVMotor.h"
#include "device/NUVServo.h"
#include "link/Acknowledgement.h"
#include "protocol/NUVmessages.h"

namespace nuv {
namespace {

// One disable of one channel, and whether the hub confirmed it.
struct Disable {
  Disable(std::uint8_t channel_, bool motor_) : channel(channel_), motor(motor_) {}

  std::uint8_t channel;
  bool motor;
  bool confirmed = false;
  bool refused = false;
  std::optional<Unacknowledged> failure;  // how the last attempt failed
};

struct HubWork {
  std::size_t index;  // in the caller's list
  std::vector<Disable> disables;
  bool deferred = false;
};

std::vector<Disable> disablesOfOneHub() {
  std::vector<Disable> disables;
  for (std::uint8_t k = 0; k < Module::kMotors; ++k) disables.emplace_back(k, true);
  for (std::uint8_t s = 0; s < Module::kServos; ++s) disables.emplace_back(s, false);
  return disables;
}

std::string describe(const Disable& disable) {
  return std::string(disable.motor ? "motor " : "servo ") + std::to_string(disable.channel);
}

// Notes how the disable's exchange went; false when the hub did not answer at all.
bool note(Disable& disable, const NUVcomm::Outcome& outcome) {
  disable.failure = unacknowledged(outcome);
  if (!disable.failure) {
    disable.confirmed = true;
    return true;
  }
  // A hub that refused did answer; retrying would be refused again.
  disable.refused = disable.failure->reason == LinkError::Reason::UnexpectedAnswer;
  return disable.refused;
}

// Sends one disable and notes how it went; false when the hub did not answer at all.
bool send(NUVcomm& comm, std::uint8_t address, Disable& disable) {
  if (disable.motor) {
    Motor(comm, disable.channel, address).disable();
  } else {
    Servo(comm, disable.channel, address).disable();
  }
  return note(disable, comm.lastOutcome());
}

// The packet of one disable, as Motor::disable() and Servo::disable() send it.
std::unique_ptr<NUVPacket> packetOf(const Disable& disable) {
  if (disable.motor) {
    auto packet = std::make_unique<SetMotorChannelEnable>();
    packet->payload.motorChannel = disable.channel;
    packet->payload.enabled = 0;
    return packet;
  }
  auto packet = std::make_unique<SetServoEnable>();
  packet->payload.servoChannel = disable.channel;
  packet->payload.enable = 0;
  return packet;
}

// Every disable of every hub sent once, back to back, their answers awaited together for
// one short wait: a round trip in all, however many hubs and however slow the link. A hub
// that left one unanswered is deferred.
void quickRound(NUVcomm& comm, std::vector<HubWork>& hubs,
                std::span<const std::uint8_t> addresses) {
  std::vector<std::unique_ptr<NUVPacket>> packets;
  std::vector<NUVcomm::Request> requests;
  for (const auto& hub : hubs) {
    for (const auto& disable : hub.disables) {
      packets.push_back(packetOf(disable));
      requests.push_back({packets.back().get(), addresses[hub.index]});
    }
  }
  const NUVcomm::PolicyScope quick(comm, {.transmissions = 1, .answerWait = kQuickStopWait});
  const auto outcomes = comm.sendEachOnce(requests);
  auto outcome = outcomes.begin();
  for (auto& hub : hubs) {
    for (auto& disable : hub.disables) {
      if (!note(disable, NUVcomm::outcomeOf(*outcome++))) hub.deferred = true;
    }
  }
}

// One result per hub, in the order of `addresses`.
std::vector<HubStop> results(const std::vector<HubWork>& hubs,
                             std::span<const std::uint8_t> addresses) {
  std::vector<HubStop> stops(addresses.size());
  for (const auto& hub : hubs) {
    HubStop& stop = stops[hub.index];
    stop.address = addresses[hub.index];
    const auto unconfirmed =
        std::find_if(hub.disables.begin(), hub.disables.end(),
                     [](const Disable& disable) { return !disable.confirmed; });
    stop.stopped = unconfirmed == hub.disables.end();
    if (!stop.stopped) {
      const std::string request = "the disable of " + describe(*unconfirmed);
      stop.reason = unconfirmed->failure ? unconfirmed->failure->about(request)
                                         : request + " is still to be sent";
    }
  }
  return stops;
}

}  // namespace

std::vector<HubStop> stopEveryHub(
    NUVcomm& comm, std::span<const std::uint8_t> addresses,
    const std::function<void(const std::vector<HubStop>&)>& afterQuickRound) {
  std::vector<HubWork> hubs;
  for (std::size_t k = 0; k < addresses.size(); ++k) hubs.push_back({k, disablesOfOneHub()});
  // Hubs that answer first; those known to be silent keep their order behind them.
  std::stable_partition(hubs.begin(), hubs.end(),
                        [&](const HubWork& hub) { return comm.isAnswering(addresses[hub.index]); });

  quickRound(comm, hubs, addresses);
  if (afterQuickRound) afterQuickRound(results(hubs, addresses));
  const ExchangePolicy thorough{.transmissions = NUVcomm::MaxRetries + 1};
  const ExchangePolicy once{.transmissions = 1, .answerWait = kQuickStopWait};
  for (auto& hub : hubs) {
    if (!hub.deferred) continue;
    bool answering = true;
    for (auto& disable : hub.disables) {
      if (disable.confirmed || disable.refused) continue;
      const NUVcomm::PolicyScope policy(comm, answering ? thorough : once);
      answering = send(comm, addresses[hub.index], disable);
    }
  }

  return results(hubs, addresses);
}

}  // namespace nuv
