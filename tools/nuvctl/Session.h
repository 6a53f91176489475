#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/NUVcomm.h"

namespace nuv::ctl {

// A command-line failure with the exit status it ends the program with.
class Failure : public std::runtime_error {
 public:
  Failure(int exitCode, const std::string& what) : std::runtime_error(what), exitCode_(exitCode) {}
  [[nodiscard]] int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// Options every command shares.
struct GlobalOptions {
  std::optional<std::string> port;  // serial device to use instead of the found hub port
  bool json = false;
  bool trace = false;
  std::optional<std::string> logPath;  // every packet as a JSON line
};

// Opens the hub port for a command, logging the packets when asked to; throws
// Failure(kSerialFault) when it cannot, Failure(kUsage) when the log cannot be written.
void openHubPort(NUVcomm& comm, const GlobalOptions& options);

// A hub that answered Discovery.
struct FoundHub {
  std::uint8_t address;
  std::uint8_t parent;
};
// Runs Discovery without the start-up messages; throws Failure when no hub answered.
std::vector<FoundHub> discoverHubs(NUVcomm& comm);

// Turns the outcome of an exchange into the failure the program exits with, if any.
void requireAnswer(const ExchangeResult& result, const std::string& request);
// The same for the most recent exchange of `comm` (setters drop their results); a
// NACK counts as a failure too.
void requireAcknowledged(const NUVcomm& comm, const std::string& request);

}  // namespace nuv::ctl
