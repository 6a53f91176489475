#include "tools/lumo_diag/LumoDiag.h"

#include "device/NUVModule.h"
#include "link/LinkError.h"
#include "sensors/NUVLumoSensor.h"
#include "sensors/TraceText.h"

namespace nuv::lumo_diag {
namespace {

bool identify(NUVLumoSensor& sensor) {
  try {
    return sensor.IsLumoDistanceSensor();
  } catch (const LinkError&) {
    return false;
  }
}

}  // namespace

int runLumoDiag(NUVcomm& comm, std::ostream& out, std::uint8_t bus) {
  const auto hubs = discovery(comm);
  if (hubs.empty()) return kNoHub;
  out << "Found " << hubs.size() << " hubs." << std::endl;

  NUVLumoSensor sensor(comm, bus, hubs.front()->getAddress());
  const bool present = identify(sensor);
  out << boolText(present) << std::endl;
  if (!present) {
    out << "No sensor found, quitting..." << std::endl;
    return kNoSensor;
  }
  sensor.initialize();
  for (int i = 0; i < kRangeCount; ++i) {
    out << sensor.readRangeContinuousMillimeters() << std::endl;
  }
  return kRanged;
}

}  // namespace nuv::lumo_diag
