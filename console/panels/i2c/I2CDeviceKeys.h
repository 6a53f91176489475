#pragma once

#include <string>

namespace nuv::console {

// The names under which the console stores drivers in a bus's device map.

// The sensor "INIT" found on bus `bus` of hub `module`, e.g. "0COL2".
inline std::string busDeviceKey(int module, int bus) {
  return std::to_string(module) + "COL" + std::to_string(bus);
}

// The IMU of hub `module`, kept on bus 0, e.g. "1IMU".
inline std::string imuDeviceKey(int module) { return std::to_string(module) + "IMU"; }

}  // namespace nuv::console
