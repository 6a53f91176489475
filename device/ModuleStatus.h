#pragma once

#include <cstdint>
#include <string>

namespace nuv {

class NUVcomm;
struct GetModuleStatus_RSP_Payload;

// A hub's answer to GetModuleStatus, decoded in this one place for every tool.
struct ModuleStatus {
  // Bit 1 of the status word: the hub's own guard cut every motor and servo after hearing
  // no packet for its keep-alive timeout (about 2.5 s on hub firmware).
  static constexpr std::uint32_t kKeepAliveTimedOut = 0x02;

  std::uint32_t word = 0;
  std::uint8_t motorAlerts = 0;  // bit n: motor n's over-current alert

  [[nodiscard]] bool keepAliveTimedOut() const { return (word & kKeepAliveTimedOut) != 0; }
  [[nodiscard]] bool clear() const { return word == 0 && motorAlerts == 0; }
};

// What a tool says of a hub whose status had ModuleStatus::kKeepAliveTimedOut set.
inline const std::string kKeepAliveTimedOutText =
    "its keep-alive guard cut every motor and servo (no packet for about 2.5 s): outputs "
    "enabled before are off until enabled again";

// The status a GetModuleStatus answer carries.
ModuleStatus moduleStatusOf(const GetModuleStatus_RSP_Payload& answer);

// Reads, and clears, the status of the hub at `address`; throws LinkError without an answer.
ModuleStatus readModuleStatus(NUVcomm& comm, std::uint8_t address);

}  // namespace nuv
