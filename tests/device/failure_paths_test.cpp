// Every getter of the device layer throws on every kind of failed exchange; setters
// carry on.

#include <gtest/gtest.h>

#include <functional>

#include "device/NUVI2C.h"
#include "device/NUVModule.h"
#include "link/LinkError.h"
#include "protocol/Registry.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::FakeHub;
using Call = std::function<void(NUVcomm&)>;

// The call takes the link as a parameter, so one table entry can run against the fresh hub of each
// test. The name labels failures and also becomes part of the test name.
struct NamedCall {
  const char* name;
  Call call;
};

// Entries build their device object inside the call, so no state passes from one run to another.
// I2CChannel::setSpeed belongs here although it sets something: it returns the speed code the hub
// reports, and without that answer it has nothing to return.
const NamedCall kGetters[] = {
    {"getADC", [](NUVcomm& c) { getADC(c, 2, 3, 0); }},
    {"ADCPin::getADC", [](NUVcomm& c) { ADCPin(c, 3, 2).getADC(0); }},
    {"getDIODirection", [](NUVcomm& c) { getDIODirection(c, 2, 1); }},
    {"getSingleDIOInput", [](NUVcomm& c) { getSingleDIOInput(c, 2, 1); }},
    {"getAllDIOInputs", [](NUVcomm& c) { getAllDIOInputs(c, 2); }},
    {"DIOPin::getInput", [](NUVcomm& c) { DIOPin(c, 1, 2).getInput(); }},
    {"DIOPin::getDirection", [](NUVcomm& c) { DIOPin(c, 1, 2).getDirection(); }},
    {"getServoConfiguration", [](NUVcomm& c) { getServoConfiguration(c, 2, 0); }},
    {"getServoPulseWidth", [](NUVcomm& c) { getServoPulseWidth(c, 2, 0); }},
    {"getServoEnable", [](NUVcomm& c) { getServoEnable(c, 2, 0); }},
    {"Servo::getPeriod", [](NUVcomm& c) { Servo(c, 0, 2).getPeriod(); }},
    {"getMotorChannelMode", [](NUVcomm& c) { getMotorChannelMode(c, 2, 0); }},
    {"getMotorChannelEnable", [](NUVcomm& c) { getMotorChannelEnable(c, 2, 0); }},
    {"getMotorChannelCurrentAlertLevel",
     [](NUVcomm& c) { getMotorChannelCurrentAlertLevel(c, 2, 0); }},
    {"getMotorConstantPower", [](NUVcomm& c) { getMotorConstantPower(c, 2, 0); }},
    {"getMotorTargetVelocity", [](NUVcomm& c) { getMotorTargetVelocity(c, 2, 0); }},
    {"getMotorTargetPosition", [](NUVcomm& c) { getMotorTargetPosition(c, 2, 0); }},
    {"getMotorAtTarget", [](NUVcomm& c) { getMotorAtTarget(c, 2, 0); }},
    {"getMotorEncoderPosition", [](NUVcomm& c) { getMotorEncoderPosition(c, 2, 0); }},
    {"getMotorPIDCoefficients", [](NUVcomm& c) { getMotorPIDCoefficients(c, 2, 0, 1); }},
    {"getBulkPIDData", [](NUVcomm& c) { getBulkPIDData(c, 2, 0); }},
    {"Motor::getVelocity", [](NUVcomm& c) { Motor(c, 0, 2).getVelocity(); }},
    {"Motor::getCurrent", [](NUVcomm& c) { Motor(c, 0, 2).getCurrent(); }},
    {"i2cWriteStatusQuery", [](NUVcomm& c) { i2cWriteStatusQuery(c, 2, 0); }},
    {"i2cReadStatusQuery", [](NUVcomm& c) { i2cReadStatusQuery(c, 2, 0); }},
    {"i2cConfigureQuery", [](NUVcomm& c) { i2cConfigureQuery(c, 2, 0); }},
    {"I2CChannel::setSpeed", [](NUVcomm& c) { I2CChannel(c, 0, 2).setSpeed(1); }},
    {"I2CDevice::readByte", [](NUVcomm& c) { I2CDevice(c, 0, 2, 0x29).readByte(); }},
    {"I2CDevice::readMultipleBytes",
     [](NUVcomm& c) { I2CDevice(c, 0, 2, 0x29).readMultipleBytes(6); }},
    {"Module::getVersionString", [](NUVcomm& c) { Module(c, 2, 0).getVersionString(); }},
    {"Module::getAllDIO", [](NUVcomm& c) { Module(c, 2, 0).getAllDIO(); }},
};

// Googletest makes a new fixture for each test and parameter, so a fault set on this hub ends with
// the test that set it.
class GetterFailure : public testing::TestWithParam<NamedCall> {
 protected:
  // Turns the expected exception into a value the tests can compare. Only LinkError is caught;
  // another exception type escapes and fails the test by itself.
  LinkError::Reason failureOf(const Call& call) {
    try {
      call(hub.comm());
    } catch (const LinkError& error) {
      return error.reason();
    }
    // Reached only when the call did not throw. The failure is recorded here, so the value
    // returned next merely satisfies the return type.
    ADD_FAILURE() << GetParam().name << " returned a value";
    return {};
  }

  FakeHub hub;
};

TEST_P(GetterFailure, SilentHubGivesNoAnswer) {
  hub.silent = true;
  EXPECT_EQ(failureOf(GetParam().call), LinkError::Reason::NoAnswer);
}

TEST_P(GetterFailure, NackInPlaceOfTheResponseIsUnexpected) {
  // Refusing every type in printDict spares the test from knowing which commands a getter sends,
  // or how many.
  for (const auto& [type, row] : printDict()) hub.nackTypes.insert(type);
  EXPECT_EQ(failureOf(GetParam().call), LinkError::Reason::UnexpectedAnswer);
}

TEST_P(GetterFailure, PulledCableIsASerialFault) {
  // Armed before the call, because the fault strikes the next operation on the line.
  hub.line().failNextOperation();
  EXPECT_EQ(failureOf(GetParam().call), LinkError::Reason::SerialFault);
}

INSTANTIATE_TEST_SUITE_P(DeviceGetters, GetterFailure, testing::ValuesIn(kGetters),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Googletest accepts only letters, digits and underscores in these
                           // names, so ADCPin::getADC becomes ADCPingetADC. Names must still
                           // differ once the colons are gone, or the suite cannot be registered.
                           std::erase(name, ':');
                           return name;
                         });

// These calls return nothing that depends on an answer, so a failed exchange must not surface as
// an exception. An entry that needs an answer belongs in kGetters.
const NamedCall kSetters[] = {
    {"setSingleDIOOutput", [](NUVcomm& c) { setSingleDIOOutput(c, 2, 1, 1); }},
    {"DIOPin::setAsOutput", [](NUVcomm& c) { DIOPin(c, 1, 2).setAsOutput(); }},
    {"Servo::setPulseWidth", [](NUVcomm& c) { Servo(c, 0, 2).setPulseWidth(1500); }},
    {"Motor::init", [](NUVcomm& c) { Motor(c, 0, 2).init(); }},
    {"Motor::setPositionPID", [](NUVcomm& c) { Motor(c, 0, 2).setPositionPID(1, 0, 0); }},
    {"I2CDevice::writeMultipleBytes",
     [](NUVcomm& c) { I2CDevice(c, 0, 2, 0x29).writeMultipleBytes(2, 0x0102); }},
    {"I2CDevice::setBlockReadConfig",
     [](NUVcomm& c) { I2CDevice(c, 0, 2, 0x29).setBlockReadConfig(0, 6, 50); }},
    {"Module::init_periphs", [](NUVcomm& c) { Module(c, 2, 0).init_periphs(); }},
    {"Module::killSwitch",
     [](NUVcomm& c) {
       // Initialisation comes first and meets the same fault, so the kill switch is also shown to
       // cope with a module whose setup got no proper answers.
       Module module(c, 2, 0);
       module.init_periphs();
       module.killSwitch();
     }},
    {"Module::setAddress", [](NUVcomm& c) { Module(c, 2, 0).setAddress(9); }},
};

class SetterFailure : public testing::TestWithParam<NamedCall> {
 protected:
  FakeHub hub;
};

// Puts one hub through three faults in turn. EXPECT_NO_THROW does not end the test, so a setter
// that throws on silence is still tried against the other two.
TEST_P(SetterFailure, IgnoresSilenceNacksAndSerialFaults) {
  hub.silent = true;
  EXPECT_NO_THROW(GetParam().call(hub.comm()));
  // The hub has to speak again, or the refusals set next would never be sent.
  hub.silent = false;
  for (const auto& [type, row] : printDict()) hub.nackTypes.insert(type);
  EXPECT_NO_THROW(GetParam().call(hub.comm()));
  // The refusals stay in force here; the line fault comes on top of them.
  hub.line().failNextOperation();
  EXPECT_NO_THROW(GetParam().call(hub.comm()));
}

INSTANTIATE_TEST_SUITE_P(DeviceSetters, SetterFailure, testing::ValuesIn(kSetters),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // The same naming rule as for the getters: Motor::init becomes
                           // Motorinit.
                           std::erase(name, ':');
                           return name;
                         });

}  // namespace
}  // namespace nuv
