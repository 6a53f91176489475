#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/LinkError.h"
#include "link/NUVcomm.h"

namespace nuv::py {

// A failure a script sees as one of nuvhub's exceptions: the hub named (when one is
// concerned) and the text saying what went wrong with which request.
class HubFailure : public std::runtime_error {
 public:
  enum class Kind {
    Other,         // nuvhub.Error
    NoAnswer,      // nuvhub.NoAnswer: silence, or only corrupt bytes
    Refused,       // nuvhub.Refused: NACK, with its code
    NoDevice,      // nuvhub.NoDevice: no I2C device acknowledged
    Port,          // nuvhub.PortError: the serial port cannot be opened, failed or is closed
    GuardTripped,  // nuvhub.GuardTripped: the hub's guard cut its outputs (status bit 1)
  };

  HubFailure(Kind kind, const std::string& what, std::optional<int> hub = std::nullopt,
             std::optional<int> code = std::nullopt)
      : std::runtime_error(what), kind_(kind), hub_(hub), code_(code) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] std::optional<int> hub() const { return hub_; }
  [[nodiscard]] std::optional<int> code() const { return code_; }

 private:
  Kind kind_;
  std::optional<int> hub_;
  std::optional<int> code_;
};

// The failure of a getter's LinkError; a refusal takes its NACK code from the last exchange
// of `comm`.
HubFailure failureOf(const LinkError& error, const NUVcomm& comm, std::optional<int> hub);

// Throws the HubFailure of the most recent exchange of `comm` unless the hub acknowledged
// it; `request` names it ("the enable of motor 1 of hub 2").
void requireAcknowledged(const NUVcomm& comm, const std::string& request, std::uint8_t hub);

// Adds Error, NoAnswer, Refused, NoDevice, PortError, GuardTripped, OutputsWarning and
// HistoryWarning to `module` and makes HubFailure, LinkError and SerialError reach Python as them.
void registerErrors(pybind11::module_& module);

// Logs `text` to the `nuvhub` logger at `level` ("warning", "error"). Needs the GIL; never
// throws (a failure of logging is printed as unraisable).
void logAt(const char* level, const std::string& text);

// Issues nuvhub.HistoryWarning with `text`: a self-test's run kept nowhere, or waiting in the
// outbox for its server. Needs the GIL; never throws, as warnOutputs.
void warnHistory(const std::string& text);

// Issues nuvhub.OutputsWarning with `text`. Needs the GIL; never throws (a warning that
// cannot be shown, or that a filter turns into an error, is printed as unraisable).
void warnOutputs(const std::string& text);

}  // namespace nuv::py
