#pragma once

#include <chrono>
#include <string>

#include "device/NUVModule.h"
#include "recording/Reading.h"

namespace nuv::console {

// A value just read from `hub` (by the keep-alive round or a panel's refresh), for the
// plots and a recording.
inline Reading readingOf(const Module& hub, std::string channel, std::string quantity, double value,
                         std::string unit) {
  return {std::chrono::system_clock::now(),
          hub.getAddress(),
          std::move(channel),
          std::move(quantity),
          value,
          std::move(unit)};
}

}  // namespace nuv::console
