#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "device/I2CChannel.h"
#include "device/NUVADC.h"
#include "device/NUVDIO.h"
#include "device/NUVMotor.h"
#include "device/NUVServo.h"
#include "link/ExchangeResult.h"
#include "link/NUVcomm.h"
#include "protocol/NUVBytes.h"

namespace nuv {

// One hub on the bus: its address, its channel objects and the hub-wide operations.
// Channel lists are indexed by channel number and stay put once init_periphs filled
// them, so references to their elements remain valid for the module's life.
// Threads: the hub and its channel objects send through the NUVcomm it was given, which serves one
// thread at a time, so it is called on that NUVcomm's thread only (the console's hub I/O thread,
// nuvctl's main thread, the thread holding a Python Bus).
class Module {
 public:
  static constexpr std::size_t kMotors = 4;
  static constexpr std::size_t kServos = 6;
  static constexpr std::size_t kI2CChannels = 4;
  static constexpr std::size_t kAnalogInputs = 4;
  static constexpr std::size_t kDigitalPins = 8;

  // Sends nothing; the channel lists stay empty until init_periphs.
  Module(NUVcomm& commObj, std::uint8_t address, std::uint8_t parent);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Creates the channel objects and sends the 14 start-up messages: per motor the
  // constant-power mode with float at zero and power 0 (motors stay disabled), then
  // per servo the 20 ms frame period. Results are not looked at, except that once the hub
  // is known not to answer (NUVcomm::isAnswering) the rest of them are not sent.
  void init_periphs();
  // Disables motors 0-3, then servos 0-5: ten exchanges, results not looked at.
  void killSwitch();

  // The `parent` of the hub's Discovery answer.
  [[nodiscard]] std::uint8_t getParentStatus() const;
  [[nodiscard]] std::uint8_t getAddress() const;
  [[nodiscard]] std::uint8_t getModuleAddress() const;
  // Tells the hub its new address and, once the hub acknowledged it, re-targets every
  // channel object. A hub that did not acknowledge (silent, refusing, the port closed)
  // keeps its address here too, so later traffic still reaches it; false then. Devices
  // registered on the I2C channels keep their old address.
  bool setAddress(std::uint8_t newAddress);
  // The 40 characters of the version field, zero bytes kept. Throws LinkError when
  // the hub's answer has no version field.
  std::string getVersionString();

  [[nodiscard]] std::span<Motor> motors();
  [[nodiscard]] std::span<Servo> servos();
  [[nodiscard]] std::span<I2CChannel> i2cChannels();
  [[nodiscard]] std::span<ADCPin> adcPins();
  [[nodiscard]] std::span<DIOPin> dioPins();

  // Hub-wide operations with this hub's address filled in; each behaves as the
  // operation it calls.
  NUVBytes getStatus();
  ExchangeResult sendKA();
  void sendFailSafe();
  std::pair<NUVBytes, NUVBytes> getInterface(std::string_view interfaceName);
  void setLEDColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  std::tuple<NUVBytes, NUVBytes, NUVBytes> getLEDColor();
  void setLogLevel(std::uint8_t group, std::uint8_t verbosity);
  ExchangeResult getBulkData();
  void enableCharging();
  void disableCharging();
  NUVBytes chargingEnabled();
  void debugOutput(std::uint8_t length, std::string_view hint);
  void setAllDIO(std::uint8_t values);
  std::uint8_t getAllDIO();
  void setIMUBlockReadConfig(std::uint8_t startRegister, std::uint8_t numberOfBytes,
                             std::uint8_t readInterval_ms);
  ExchangeResult getIMUBlockReadConfig();
  ExchangeResult getBulkMotorData();
  ExchangeResult getBulkADCData();
  ExchangeResult getBulkI2CData();
  ExchangeResult getBulkServoData();

 private:
  NUVcomm* commObj_;
  std::uint8_t address_;
  std::uint8_t parent_;
  std::vector<Motor> motors_;
  std::vector<Servo> servos_;
  std::vector<I2CChannel> i2cChannels_;
  std::vector<ADCPin> adcPins_;
  std::vector<DIOPin> dioPins_;
};

// The firmware version text of the hub at `address`, up to its first zero character.
// Throws LinkError when the hub's answer has no version field.
std::string readVersionText(NUVcomm& comm, std::uint8_t address);

// Broadcasts one Discovery and makes a Module of every hub that answers, in the order
// of the answers; each hub gets its start-up messages before the next one is made.
// No answer (or a serial fault) gives an empty list.
std::vector<std::unique_ptr<Module>> discovery(NUVcomm& commObj);

}  // namespace nuv
