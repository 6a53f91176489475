/*
 * Runs an enabling step under an InterruptStop and undoes it when a signal arrived. The
 * interruption flag, not the exception, decides which way it goes.
 */
#include "tools/nuvctl/SwitchOn.h"

#include <exception>

#include "link/LinkError.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/InterruptStop.h"
#include "tools/nuvctl/Session.h"

namespace nuv::ctl {

void switchOnUnlessInterrupted(NUVcomm& comm, const std::string& output,
                               const std::function<void()>& switchOn,
                               const std::function<void()>& switchOff) {
  InterruptStop interruption(comm);
  try {
    switchOn();
  } catch (const std::exception&) {  // the cancelled exchange, as a LinkError or a Failure
    if (!interruption.interrupted()) throw;
  }
  // The signal may also arrive without making switchOn throw; the output is then on and must still
  // be switched off.
  if (!interruption.interrupted()) return;
  interruption.stopping();
  // The count includes the first transmission. The scope object must live until switchOff has
  // finished.
  const NUVcomm::PolicyScope everyRetransmission(comm, {.transmissions = NUVcomm::MaxRetries + 1});
  try {
    switchOff();
  } catch (const LinkError& error) {
    throw Failure(tools::kFailed,
                  "interrupted; " + output + " may still be enabled: " + error.what());
  }
  throw Failure(tools::kFailed, "interrupted; " + output + " is disabled");
}

}  // namespace nuv::ctl
