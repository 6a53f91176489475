/*
 * Carries out one hub's operations by passing them to a shared NUVcomm with this hub's address
 * filled in. Construction only stores values; init_periphs then builds the channel objects and
 * sends their start-up messages. Each channel object keeps its own copy of the hub address, so
 * setAddress has to update the lists as well as address_. killSwitch walks the same lists and
 * therefore does nothing before init_periphs has filled them.
 */
#include "device/NUVModule.h"

#include "device/I2CCommands.h"
#include "link/Acknowledgement.h"

namespace nuv {

// Keeps a pointer to commObj, so that object must outlive the module.
Module::Module(NUVcomm& commObj, std::uint8_t address, std::uint8_t parent)
    : commObj_(&commObj), address_(address), parent_(parent) {}

// Clearing first lets a second call rebuild the lists instead of doubling them, but it ends the
// life of the earlier channel objects, and references and spans to them with it.
void Module::init_periphs() {
  motors_.clear();
  servos_.clear();
  i2cChannels_.clear();
  adcPins_.clear();
  dioPins_.clear();
  // A hub that stops answering is sent no more of its set-up: each request would wait out
  // its answer in vain, and hold up the caller (CONNECT) for seconds a request.
  const auto answering = [this] { return commObj_->isAnswering(address_); };
  // The question is put before each message, so a hub that falls silent at motor 1's setMode gets
  // neither its setPower nor anything later. The objects are created regardless, so the lists
  // reach full length even for a silent hub.
  for (std::uint8_t channel = 0; channel < kMotors; ++channel) {
    auto& motor = motors_.emplace_back(*commObj_, channel, address_);
    // Motor::init is not used here because it would also enable the output.
    if (answering()) motor.setMode(MODE_CONSTANT_POWER, FLOAT_AT_ZERO);
    if (answering()) motor.setPower(0);
    // I2C channels are made in the motor loop, one per motor, so kMotors and kI2CChannels must
    // stay equal (both 4).
    i2cChannels_.emplace_back(*commObj_, channel, address_);
  }
  for (std::uint8_t pin = 0; pin < kDigitalPins; ++pin) {
    dioPins_.emplace_back(*commObj_, pin, address_);
  }
  for (std::uint8_t channel = 0; channel < kServos; ++channel) {
    auto& servo = servos_.emplace_back(*commObj_, channel, address_);
    if (answering()) servo.init();
  }
  for (std::uint8_t channel = 0; channel < kAnalogInputs; ++channel) {
    adcPins_.emplace_back(*commObj_, channel, address_);
  }
}

// Unlike init_periphs, this does not ask whether the hub answers: each disable is attempted even
// after earlier ones failed.
void Module::killSwitch() {
  for (auto& motor : motors_) motor.disable();
  for (auto& servo : servos_) servo.disable();
}

std::uint8_t Module::getParentStatus() const { return parent_; }
std::uint8_t Module::getAddress() const { return address_; }
std::uint8_t Module::getModuleAddress() const { return address_; }

bool Module::setAddress(std::uint8_t newAddress) {
  // The command still goes to the old address. lastOutcome must be read before any other exchange
  // replaces it, and address_ changes only afterwards: moving hub 2 to 5 without an
  // acknowledgement leaves everything aimed at 2.
  commObj_->setNewModuleAddress(address_, newAddress);
  if (unacknowledged(commObj_->lastOutcome())) return false;
  address_ = newAddress;
  for (auto& motor : motors_) motor.setDestination(newAddress);
  for (auto& servo : servos_) servo.setDestination(newAddress);
  for (auto& channel : i2cChannels_) channel.setDestination(newAddress);
  for (auto& pin : adcPins_) pin.setDestination(newAddress);
  for (auto& pin : dioPins_) pin.setDestination(newAddress);
  return true;
}

std::string Module::getVersionString() {
  const auto bytes = commObj_->readVersionString(address_).wireForm();
  return {bytes.begin(), bytes.end()};
}

// Cuts at the first zero byte, where getVersionString keeps the padding: a field holding "1.8" and
// 37 zeros gives 3 characters here and 40 there. Without a zero, the whole field is returned.
std::string readVersionText(NUVcomm& comm, std::uint8_t address) {
  std::string text;
  for (const auto byte : comm.readVersionString(address).wireForm()) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// The spans view the module's own vectors. They are empty before init_periphs, and one taken
// earlier must not be used after another call to it.
std::span<Motor> Module::motors() { return motors_; }
std::span<Servo> Module::servos() { return servos_; }
std::span<I2CChannel> Module::i2cChannels() { return i2cChannels_; }
std::span<ADCPin> Module::adcPins() { return adcPins_; }
std::span<DIOPin> Module::dioPins() { return dioPins_; }

NUVBytes Module::getStatus() { return commObj_->getModuleStatus(address_); }
ExchangeResult Module::sendKA() { return commObj_->keepAlive(address_); }
void Module::sendFailSafe() { commObj_->failSafe(address_); }
std::pair<NUVBytes, NUVBytes> Module::getInterface(std::string_view interfaceName) {
  return commObj_->queryInterface(address_, interfaceName);
}
void Module::setLEDColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  commObj_->setModuleLEDColor(address_, red, green, blue);
}
std::tuple<NUVBytes, NUVBytes, NUVBytes> Module::getLEDColor() {
  return commObj_->getModuleLEDColor(address_);
}
void Module::setLogLevel(std::uint8_t group, std::uint8_t verbosity) {
  commObj_->debugLogLevel(address_, group, verbosity);
}
ExchangeResult Module::getBulkData() { return commObj_->getBulkInputData(address_); }
// Charging on and off are one command, told apart by its last argument, 1 or 0.
void Module::enableCharging() { commObj_->phoneChargeControl(address_, 1); }
void Module::disableCharging() { commObj_->phoneChargeControl(address_, 0); }
NUVBytes Module::chargingEnabled() { return commObj_->phoneChargeQuery(address_); }
void Module::debugOutput(std::uint8_t length, std::string_view hint) {
  commObj_->injectDataLogHint(address_, length, hint);
}
void Module::setAllDIO(std::uint8_t values) { setAllDIOOutputs(*commObj_, address_, values); }
std::uint8_t Module::getAllDIO() { return getAllDIOInputs(*commObj_, address_); }
void Module::setIMUBlockReadConfig(std::uint8_t startRegister, std::uint8_t numberOfBytes,
                                   std::uint8_t readInterval_ms) {
  imuBlockReadConfig(*commObj_, address_, startRegister, numberOfBytes, readInterval_ms);
}
ExchangeResult Module::getIMUBlockReadConfig() { return imuBlockReadQuery(*commObj_, address_); }
ExchangeResult Module::getBulkMotorData() { return commObj_->getBulkMotorData(address_); }
ExchangeResult Module::getBulkADCData() { return commObj_->getBulkADCData(address_); }
ExchangeResult Module::getBulkI2CData() { return commObj_->getBulkI2CData(address_); }
ExchangeResult Module::getBulkServoData() { return commObj_->getBulkServoData(address_); }

}  // namespace nuv
