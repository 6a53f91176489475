#include "tools/nuvctl/SwitchOn.h"

#include <exception>
#include <iostream>

#include "device/ModuleStatus.h"
#include "link/LinkError.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/InterruptStop.h"
#include "tools/nuvctl/Session.h"

namespace nuv::ctl {
namespace {

// Reads (and clears) the hub's status; true when it says that its guard cut the outputs.
// Unknown without an answer: false, the disable that follows reports the silent hub.
bool guardFired(NUVcomm& comm, std::uint8_t hub) {
  try {
    return readModuleStatus(comm, hub).keepAliveTimedOut();
  } catch (const LinkError&) {
    return false;
  }
}

// Keeps `hold.hub` alive until the hold ends: its time is up, or a signal came (then
// `interruption` tells). Throws Failure when the port failed meanwhile.
void keepAlive(NUVcomm& comm, const Hold& hold, const std::string& output) {
  comm.guardHubs({hold.hub});
  constexpr std::chrono::hours kLongWait{1};
  NUVcomm::PauseEnd end = NUVcomm::PauseEnd::Elapsed;
  do {
    end = comm.pause(hold.duration.value_or(kLongWait));
  } while (!hold.duration && end == NUVcomm::PauseEnd::Elapsed);
  comm.clearGuard();
  if (end == NUVcomm::PauseEnd::SerialFault) {
    throw Failure(tools::kSerialFault, "the serial port failed during the hold; " + output +
                                           " may still be enabled until its hub's guard cuts it");
  }
}

}  // namespace

void switchOnUnlessInterrupted(NUVcomm& comm, const std::string& output,
                               const std::function<void()>& switchOn,
                               const std::function<void()>& switchOff,
                               const std::optional<Hold>& hold) {
  InterruptStop interruption(comm);
  try {
    switchOn();
  } catch (const std::exception&) {  // the cancelled exchange, as a LinkError or a Failure
    if (!interruption.interrupted()) throw;
  }
  const bool cutShort = interruption.interrupted();
  if (!cutShort && !hold) return;
  bool cutDuringHold = false;
  if (!cutShort) {
    // A cut the hub reports now happened before this command: said, and cleared.
    if (guardFired(comm, hold->hub)) {
      std::cerr << "nuvctl: before this command, hub " << int{hold->hub} << " reported that "
                << kKeepAliveTimedOutText << std::endl;
    }
    if (!interruption.interrupted()) keepAlive(comm, *hold, output);
  }
  // Ctrl-C is how a hold until a signal ends; one during the switch-on cuts that short.
  const bool interrupted = cutShort || (interruption.interrupted() && hold->duration);
  interruption.stopping();
  const NUVcomm::PolicyScope everyRetransmission(comm, {.transmissions = NUVcomm::MaxRetries + 1});
  if (hold) cutDuringHold = guardFired(comm, hold->hub);
  const std::string how = interrupted ? "interrupted; " : "";
  try {
    switchOff();
  } catch (const LinkError& error) {
    throw Failure(tools::kFailed, how + output + " may still be enabled: " + error.what());
  }
  if (interrupted) throw Failure(tools::kFailed, "interrupted; " + output + " is disabled");
  if (cutDuringHold) {
    throw Failure(tools::kFailed, output + " is disabled, but during the hold hub " +
                                      std::to_string(hold->hub) + " said that " +
                                      kKeepAliveTimedOutText);
  }
}

}  // namespace nuv::ctl
