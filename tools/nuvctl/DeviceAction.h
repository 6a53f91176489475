#pragma once

#include <memory>

#include "link/NUVcomm.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"

namespace nuv::ctl {

// The action of a device command: opens the hub port, makes the `Device` of the
// options' target (hub and channel) and runs body(comm, device, options). Its exit status
// is kOk; a failure leaves as the exception main turns into the exit status.
template <class Device, class Options, class Body>
Action onDevice(const GlobalOptions& global, std::shared_ptr<Options> options, Body body) {
  return [&global, options, body] {
    NUVcomm comm;
    openHubPort(comm, global);
    Device device(comm, options->target.number(), options->target.hub());
    body(comm, device, *options);
    return tools::kOk;
  };
}

}  // namespace nuv::ctl
