#include "console/core/HubRounds.h"

#include "console/core/HubReading.h"
#include "link/LinkError.h"

namespace nuv::console {
namespace {

ConnectOutcome failure(ConnectOutcome::Kind kind, std::string reason = {}) {
  ConnectOutcome outcome;
  outcome.kind = kind;
  outcome.reason = std::move(reason);
  return outcome;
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
    if (why && why->noHubPort) return failure(ConnectOutcome::Kind::NoHubPort);
    return failure(ConnectOutcome::Kind::CannotOpen, why ? why->reason : std::string());
  }
  comm.resetLinkHealth();
  auto modules = discovery(comm);
  if (comm.lastOutcome().kind == ExchangeResult::Kind::Cancelled) {
    return failure(ConnectOutcome::Kind::Cancelled);
  }
  if (modules.empty()) {
    auto outcome = failure(ConnectOutcome::Kind::NoHubAnswered);
    if (!session.NUVModules.empty()) outcome.earlierHubsStopped = stopAllHubs(session);
    comm.closeActivePort();
    return outcome;
  }
  session.NUVModules = std::move(modules);
  ConnectOutcome outcome;
  outcome.kind = ConnectOutcome::Kind::Found;
  outcome.hubs.addresses = hubAddresses(session);
  // Every connected hub hears from us, also while a long command holds up the tick.
  comm.guardHubs(outcome.hubs.addresses);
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
      const auto alerts = static_cast<double>(module->getStatus().toInt());
      outcome.readings.push_back(readingOf(*module, "hub", "motor alerts", alerts, ""));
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
  const auto stops = stopEveryHub(*session.commMod, hubAddresses(session), afterQuickRound);
  session.commMod->closeActivePort();
  return stops;
}

}  // namespace nuv::console
