#include "console/core/HubRounds.h"

#include <algorithm>

#include "console/core/HubReading.h"
#include "device/ModuleStatus.h"
#include "device/firmware/BootLoaderProbe.h"
#include "link/LinkError.h"

namespace nuv::console {
namespace {

ConnectOutcome failure(ConnectOutcome::Kind kind, std::string reason = {}) {
  ConnectOutcome outcome;
  outcome.kind = kind;
  outcome.reason = std::move(reason);
  return outcome;
}

bool contains(const std::vector<std::uint8_t>& addresses, std::uint8_t address) {
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

void remove(std::vector<std::uint8_t>& addresses, std::uint8_t address) {
  std::erase(addresses, address);
}

// Stops the hubs at `addresses` (see stopEveryHub), which the caller has already counted
// as unconfirmed (so that an exception on the way forgets none); those that confirm no
// longer are.
std::vector<HubStop> stopHubs(
    HubSession& session, const std::vector<std::uint8_t>& addresses,
    const std::function<void(const std::vector<HubStop>&)>& afterQuickRound = nullptr) {
  auto stops = stopEveryHub(*session.commMod, addresses, afterQuickRound);
  for (const auto& stop : stops) {
    if (stop.stopped) remove(session.unconfirmedHubs, stop.address);
  }
  return stops;
}

void countAsUnconfirmed(HubSession& session, const std::vector<std::uint8_t>& addresses) {
  for (const auto address : addresses) {
    if (!contains(session.unconfirmedHubs, address)) session.unconfirmedHubs.push_back(address);
  }
}

}  // namespace

std::vector<std::uint8_t> hubAddresses(const HubSession& session) {
  std::vector<std::uint8_t> addresses;
  for (const auto& module : session.NUVModules) addresses.push_back(module->getAddress());
  return addresses;
}

ConnectOutcome connectHubs(HubSession& session) {
  NUVcomm& comm = *session.commMod;
  comm.openActivePort();
  if (!comm.isOpen()) {
    const auto& why = comm.lastOpenFailure();
    auto outcome = why && why->noHubPort ? failure(ConnectOutcome::Kind::NoHubPort)
                                         : failure(ConnectOutcome::Kind::CannotOpen,
                                                   why ? why->reason : std::string());
    // The hubs connected before cannot be reached: the E-STOP routine names them.
    outcome.hubsToStop = session.modulesLive || !session.unconfirmedHubs.empty();
    return outcome;
  }
  comm.resetLinkHealth();
  auto modules = discovery(comm);
  if (comm.lastOutcome().kind == ExchangeResult::Kind::Cancelled) {
    return failure(ConnectOutcome::Kind::Cancelled);
  }
  if (modules.empty()) {
    auto outcome = failure(ConnectOutcome::Kind::NoHubAnswered);
    outcome.hubsToStop = session.modulesLive || !session.unconfirmedHubs.empty();
    if (outcome.hubsToStop) return outcome;
    comm.closeActivePort();
    if (answersAsBootLoader(comm.portName())) outcome.kind = ConnectOutcome::Kind::InBootLoader;
    return outcome;
  }
  // A hub that was live and missed the Discovery would keep its motors turning, out of the
  // list and out of reach of the keep-alives: it is stopped now.
  std::vector<std::uint8_t> missing;
  if (session.modulesLive) {
    for (const auto& module : session.NUVModules) {
      const auto address = module->getAddress();
      const bool found = std::any_of(modules.begin(), modules.end(),
                                     [&](const auto& hub) { return hub->getAddress() == address; });
      if (!found) missing.push_back(address);
    }
  }
  countAsUnconfirmed(session, missing);
  const bool repeated = session.modulesLive;
  session.NUVModules = std::move(modules);
  session.modulesLive = true;
  ConnectOutcome outcome;
  outcome.kind = ConnectOutcome::Kind::Found;
  outcome.hubs.addresses = hubAddresses(session);
  // Every connected hub hears from us, also while a long command holds up the tick.
  comm.guardHubs(outcome.hubs.addresses);
  for (const auto address : outcome.hubs.addresses) remove(session.unconfirmedHubs, address);
  if (repeated) {
    // The hubs found again may still run what the connection before enabled, while their
    // fresh panels show everything off: they are stopped with the missing ones, in one
    // E-STOP, and what is not confirmed is named. (Their start-up power 0 alone is not
    // enough: a hub may refuse it.)
    auto live = missing;
    live.insert(live.end(), outcome.hubs.addresses.begin(), outcome.hubs.addresses.end());
    outcome.hubsStopped = stopHubs(session, live);
  }
  try {
    outcome.hubs.firmwareVersion = session.NUVModules.front()->getVersionString();
  } catch (const LinkError& error) {
    comm.diagnose("Could not read the firmware version: " + std::string(error.what()));
  }
  return outcome;
}

KeepAliveOutcome keepAliveRound(HubSession& session) {
  KeepAliveOutcome outcome;
  NUVcomm& comm = *session.commMod;
  for (const auto& module : session.NUVModules) {
    const auto result = module->sendKA();
    if (result.isSerialFault()) {
      outcome.serialFault = true;
      return outcome;
    }
    if (result.isCancelled()) {
      outcome.cut = true;
      return outcome;
    }
    outcome.readings.push_back(
        readingOf(*module, "hub", "keep-alive", result.packet() != nullptr ? 1 : 0, ""));
    try {
      const auto status = readModuleStatus(comm, module->getAddress());
      outcome.readings.push_back(readingOf(*module, "hub", "motor alerts", status.motorAlerts, ""));
      if (status.keepAliveTimedOut()) outcome.keepAliveTimedOut.push_back(module->getAddress());
    } catch (const LinkError& error) {
      // A silent hub is told by its health.
      if (error.reason() == LinkError::Reason::Cancelled) {
        outcome.cut = true;
        return outcome;
      }
    }
  }
  for (const auto& module : session.NUVModules) {
    outcome.answering.push_back(comm.isAnswering(module->getAddress()));
    const auto health = comm.linkHealth().find(module->getAddress());
    outcome.health.push_back(health != comm.linkHealth().end() ? health->second : HubLinkHealth{});
  }
  return outcome;
}

std::vector<HubStop> stopAllHubs(
    HubSession& session, const std::function<void(const std::vector<HubStop>&)>& afterQuickRound) {
  // Nothing is kept alive any more; closing the port ends the guard for good.
  session.commMod->clearGuard();
  // The listed hubs first, then those no longer listed.
  std::vector<std::uint8_t> targets;
  for (const auto address : hubAddresses(session)) {
    if (session.modulesLive || contains(session.unconfirmedHubs, address)) {
      targets.push_back(address);
    }
  }
  for (const auto address : session.unconfirmedHubs) {
    if (!contains(targets, address)) targets.push_back(address);
  }
  countAsUnconfirmed(session, targets);
  session.modulesLive = false;
  auto stops = stopHubs(session, targets, afterQuickRound);
  session.commMod->closeActivePort();
  return stops;
}

}  // namespace nuv::console
