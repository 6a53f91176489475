#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/core/ConnectionInfo.h"
#include "console/core/HubSession.h"
#include "console/tabs/TabContent.h"
#include "sensors/SensorProbe.h"

namespace nuv::console {

class TabHost;
class i2c_chan;
class imu_box;

// The "I2C Devices" tab: per hub an IMU panel and the panels of its four I2C buses.
//
// The handlers run on the GUI thread and post their hub part; the refresh jobs run on
// the hub I/O thread and show their readings through TabHost::onGui. The drivers
// live in the device maps of the hubs' I2C channels, touched on the hub I/O thread only.
class I2CTab : public TabContent {
 public:
  static constexpr int kBusesPerHub = 4;
  static constexpr int kImuBus = 0;

  explicit I2CTab(TabHost& app);

  void build(QWidget* frame, const ConnectionInfo& hubs) override;
  void showAnswering(const std::vector<bool>& answering) override;

  // "INIT" of bus `bus` of hub `module`: probes the bus and shows what came up.
  void colorSenseAdd(int module, int bus);
  // "POLL" of a bus: refreshes the readout of the sensor the last "INIT" stored.
  void colorSensePoll(int module, int bus);
  // "POLL" of a hub's IMU: brings the IMU up and refreshes its readouts.
  void imuAdd(int module);

  // Refresh jobs, run on the hub I/O thread at every tick: each refreshes the readout of
  // its sensor (refreshSensor). "POLL" calls none of the first three: it takes the refresh
  // of the stored driver's kind from the sensor table (colorSensePoll), so that a new row
  // of sensors/SensorKinds.def needs no new job here. They stand because the console's
  // documents name them as the distance, Zent and Kiro sensors' refresh jobs.
  void updateLumoSensor(HubSession& session, int module, int bus);
  void updateColorDeviceZent(HubSession& session, int module, int bus);
  void updateColorDevice(HubSession& session, int module, int bus);
  void updateImuDevice(HubSession& session, int module, int bus);

 private:
  // What the GUI remembers of a bus between "INIT" and "POLL".
  struct BusState {
    std::optional<SensorKind> storedSensor;  // whose driver the last "INIT" left stored
    bool initRunning = false;
  };

  void showProbe(int module, int bus, const BusProbe& probe);
  // Reads the sensor whose driver is stored for the bus and shows its readout.
  void refreshSensor(HubSession& session, int module, int bus, SensorKind sensor);
  // The panel of bus `bus` of hub `module`; nullptr when this CONNECT built none.
  [[nodiscard]] i2c_chan* busPanel(int module, int bus) const;
  [[nodiscard]] imu_box* imuPanel(int module) const;
  [[nodiscard]] static std::size_t busIndex(int module, int bus);

  TabHost& app;
  std::vector<i2c_chan*> I2C_packs;  // bus b of hub m at m * 4 + b
  std::vector<imu_box*> IMUs;        // hub m at m
  std::vector<BusState> busStates_;  // indexed like I2C_packs
  unsigned stops_ = 0;               // E-STOP routines ended since the tab was made
};

}  // namespace nuv::console
