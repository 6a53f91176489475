#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/NUVcomm.h"
#include "sim/SimulatedChain.h"

namespace nuv::test {

// Simulated hubs at kFirst and kSecond reached over a real pseudo-terminal.
class SettingsBench : public testing::Test {
 public:
  static constexpr std::uint8_t kFirst = 2;
  static constexpr std::uint8_t kSecond = 3;

 protected:
  SettingsBench();

  // The names of the packets the hubs received since the last clearWireLog().
  [[nodiscard]] std::vector<std::string> received() const;

  sim::SimulatedChain chain;
  NUVcomm comm;
};

}  // namespace nuv::test
