/*
 * Runs the distance-sensor check in steps that each depend on the one before: find the hubs, probe
 * for the sensor on the first, initialise it and print its ranges, ending early with a failure
 * status when there is no hub or no sensor.
 */
#include "tools/lumo_diag/LumoDiag.h"

#include "device/NUVModule.h"
#include "link/LinkError.h"
#include "sensors/NUVLumoSensor.h"
#include "sensors/TraceText.h"

namespace nuv::lumo_diag {
namespace {

// Whether the distance chip is there; throws when the hub, not the chip, failed.
bool identify(NUVLumoSensor& sensor) {
  try {
    return sensor.IsLumoDistanceSensor();
  } catch (const LinkError& error) {
    if (error.reason() == LinkError::Reason::NoDevice) return false;
    throw;
  }
}

}  // namespace

int runLumoDiag(NUVcomm& comm, std::ostream& out, std::uint8_t bus) {
  const auto hubs = discovery(comm);
  if (hubs.empty()) return tools::kFailed;
  out << "Found " << hubs.size() << " hubs." << std::endl;

  NUVLumoSensor sensor(comm, bus, hubs.front()->getAddress());
  const bool present = identify(sensor);
  out << boolText(present) << std::endl;
  if (!present) {
    out << "No sensor found, quitting..." << std::endl;
    return tools::kFailed;
  }
  sensor.initialize();
  for (int i = 0; i < kRangeCount; ++i) {
    // A LinkError here leaves the function, and the ranges printed so far stay in the output.
    out << sensor.readRangeContinuousMillimeters() << std::endl;
  }
  return tools::kOk;
}

}  // namespace nuv::lumo_diag
