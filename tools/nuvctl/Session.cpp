/*
 * Opens the hub port for the commands and turns link outcomes into Failures that carry an exit
 * status. The log, trace and diagnostics are set up before the port opens, so that they cover the
 * opening too. A serial fault gives kSerialFault, while silence or a refusal gives kFailed.
 */
#include "tools/nuvctl/Session.h"

#include <fstream>
#include <iostream>
#include <memory>

#include "link/Acknowledgement.h"
#include "link/NetworkPortName.h"
#include "link/PacketLog.h"
#include "protocol/NUVmessages.h"
#include "tools/ExitStatus.h"

namespace nuv::ctl {

void openHubPort(NUVcomm& comm, const GlobalOptions& options) {
  if (options.port) comm.setFixedPort(*options.port);
  if (options.logPath) {
    // Opening the stream empties an existing file, so each run starts a new log. The observer
    // keeps a share of the stream, which must outlive this function.
    auto file = std::make_shared<std::ofstream>(*options.logPath);
    if (!*file) throw Failure(tools::kUsage, "cannot write the log file " + *options.logPath);
    comm.setObserver(
        [file, log = PacketLog(*file)](const LinkEvent& event) mutable { log(event); });
  }
  comm.enablePrinting = options.trace;
  // Standard output holds the results only; diagnostics and the trace go to standard error.
  comm.setDiagnostics([](const std::string& line) { std::cerr << line << std::endl; });
  comm.openActivePort();
  // Tested before isOpen, so that a port in use is reported with its own reason instead of the
  // general message below.
  if (const auto& failure = comm.lastOpenFailure(); failure && failure->inUse) {
    throw Failure(tools::kSerialFault, failure->reason);
  }
  if (!comm.isOpen()) {
    throw Failure(tools::kSerialFault,
                  options.port ? "cannot open " + displayPortName(*options.port)
                               : "cannot open a hub port (use --port PATH to name one)");
  }
}

std::vector<FoundHub> discoverHubs(NUVcomm& comm) {
  Discovery discovery;
  const auto result = comm.sendAndReceive(discovery, NUVcomm::kBroadcast);
  requireAnswer(result, "Discovery");
  std::vector<FoundHub> hubs;
  // The list keeps the order of the answers, and `settings all` works through the hubs in that
  // order.
  for (const auto& answer : result.packets()) {
    const auto& hub = dynamic_cast<const Discovery_RSP&>(*answer);
    hubs.push_back({static_cast<std::uint8_t>(hub.header.source.toInt()),
                    static_cast<std::uint8_t>(hub.payload.parent.toInt())});
  }
  return hubs;
}

void requireAnswer(const ExchangeResult& result, const std::string& request) {
  if (result.isSerialFault()) {
    throw Failure(tools::kSerialFault,
                  "serial port error during " + request + ": " + result.serialFaultReason());
  }
  if (result.isSilence()) throw Failure(tools::kFailed, "no answer to " + request);
}

void requireAcknowledged(const NUVcomm& comm, const std::string& request) {
  // No value means the last exchange was acknowledged. Another exchange in between would hide the
  // outcome meant here, so call this right after the setter.
  const auto failure = unacknowledged(comm.lastOutcome());
  if (!failure) return;
  throw Failure(
      failure->reason == LinkError::Reason::SerialFault ? tools::kSerialFault : tools::kFailed,
      failure->about(request));
}

}  // namespace nuv::ctl
