#pragma once

#include <cstdint>

namespace nuv::sim {

// Why a simulated hub refuses a command: the nackCode of its NACK.
enum class NackCode : std::uint8_t {
  kUnsupported = 1,       // the hub does not carry out this packet type
  kBadChannel = 2,        // motor, servo, pin, ADC or bus number out of range
  kBadValue = 3,          // a value the hub cannot take (address, mode, byte count)
  kRefusedOnRequest = 4,  // refused by fault injection
};

}  // namespace nuv::sim
