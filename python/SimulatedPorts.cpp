/*
 * Keeps a process-wide list of simulator port paths behind one mutex and puts them ahead of what
 * getPorts() finds. The returned source reads the list afresh at each call.
 */
#include "python/SimulatedPorts.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace nuv::py {
namespace {

std::mutex simulatorsMutex;
std::vector<std::string> simulatorPorts;

}  // namespace

void listSimulatorPort(const std::string& path) {
  const std::lock_guard lock(simulatorsMutex);
  simulatorPorts.push_back(path);
}

void unlistSimulatorPort(const std::string& path) {
  const std::lock_guard lock(simulatorsMutex);
  std::erase(simulatorPorts, path);
}

NUVComPorts::PortSource portsWithSimulators() {
  return [] {
    std::vector<comPort> ports;
    {
      const std::lock_guard lock(simulatorsMutex);
      for (const auto& path : simulatorPorts) ports.push_back({kSimulatorSerialNumber, path});
    }
    // The lock is gone by now, so starting or closing a simulator never waits for this scan.
    auto found = getPorts();
    ports.insert(ports.end(), found.begin(), found.end());
    return ports;
  };
}

}  // namespace nuv::py
