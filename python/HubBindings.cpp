// Hub: the hub-wide calls and the channel objects it hands out.

#include <pybind11/stl.h>

#include <string>
#include <tuple>

#include "device/IMU.h"
#include "device/NUVModule.h"
#include "protocol/NUVmessages.h"
#include "python/Bindings.h"
#include "python/Handles.h"
#include "python/SelfTestBinding.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// Plain values copied out of the sensor's answers: looking at a reading later sends nothing and
// does not change it.
struct ImuReading {
  double heading;
  double roll;
  double pitch;
  std::tuple<double, double, double> gravity;
};

}  // namespace

void bindHub(pyb::module_& module) {
  pyb::class_<ImuReading>(module, "ImuReading", "One reading of a hub's IMU.")
      .def_readonly("heading", &ImuReading::heading, "Degrees.")
      .def_readonly("roll", &ImuReading::roll, "Degrees.")
      .def_readonly("pitch", &ImuReading::pitch, "Degrees.")
      .def_readonly("gravity", &ImuReading::gravity, "(x, y, z) in m/s².")
      .def("__repr__", [](const ImuReading& r) {
        // Gravity is left out of the text, and std::to_string() writes six decimals: 90.5 appears
        // as 90.500000.
        return "ImuReading(heading=" + std::to_string(r.heading) +
               ", roll=" + std::to_string(r.roll) + ", pitch=" + std::to_string(r.pitch) + ")";
      });

  pyb::class_<HubHandle>(module, "Hub",
                         "One hub on the bus, by address (Bus.hub()). Every call is one or a "
                         "few exchanges with the hub and raises nuvhub.Error when the hub does "
                         "not confirm it.")
      .def_property_readonly(
          "address", [](const HubHandle& hub) { return hub.address; }, "The hub's bus address.")
      .def(
          "version",
          [](const HubHandle& hub) {
            // A LinkError thrown while reading leaves run() as a HubFailure that carries this
            // hub's address.
            return hub.run([&](NUVcomm& comm) { return readVersionText(comm, hub.address); });
          },
          "The hub's firmware version text.")
      .def(
          "keep_alive",
          [](const HubHandle& hub) {
            hub.run([&](NUVcomm& comm) {
              comm.keepAlive(hub.address);
              // Checked inside the work, right after the send, because it looks at the latest
              // exchange of `comm`. For hub 2 the error text names "the keep-alive of hub 2".
              hub.acknowledged(comm, "the keep-alive");
            });
          },
          "Sends a KeepAlive; raises unless the hub acknowledges it.")
      .def(
          "status",
          [](const HubHandle& hub) {
            // run() looks at the guard before the work starts, so a call that raises GuardTripped
            // has not read or cleared anything here.
            const auto [status, alerts] = hub.run([&](NUVcomm& comm) {
              GetModuleStatus message;
              // Asks the hub to clear the bits as it reports them, so the values in this answer
              // must not be dropped: the next read would not show them again.
              message.payload.clearStatus = 1;
              const auto read =
                  comm.ask<GetModuleStatus_RSP>(message, hub.address, [](const auto& answer) {
                    return std::pair{static_cast<int>(answer.statusWord.toInt()),
                                     static_cast<int>(answer.motorAlerts.toInt())};
                  });
              // The bits the Bus's own reads cleared since the last time join them.
              const auto unread = hub.bus->takeUnreadStatus(hub.address);
              // Joined bit by bit, so nothing is counted twice: 4 from the hub and 2 kept by the
              // Bus (bit 1, the guard) give 6. The Bus's share is taken only after ask() has
              // returned; if that throws, it stays there for the next call.
              return std::pair{read.first | unread.first, read.second | unread.second};
            });
            return pyb::dict("status"_a = status, "motor_alerts"_a = alerts);
          },
          "Reads (and clears) the module status: {'status': bits (bit 1: the hub's guard cut "
          "its outputs), 'motor_alerts': bit n = motor n went over its alert level}. A fired "
          "guard's bit stays in it although the Bus clears it on the hub, to watch for the "
          "next.")
      .def(
          "motor",
          [](const HubHandle& hub, const Integer& n) {
            // The range is checked before the narrowing: cast first, 256 would turn into 0 and
            // pass for channel 0. The handle holds a copy of `hub`, so it keeps the Bus alive even
            // when the script drops the Hub object.
            return MotorHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 3, "motor channel"))}};
          },
          "n"_a, "Motor channel n (0-3). Sends nothing.")
      .def(
          "servo",
          [](const HubHandle& hub, const Integer& n) {
            // Each call makes a new handle; two for the same servo are separate objects that share
            // the Bus.
            return ServoHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 5, "servo channel"))}};
          },
          "n"_a, "Servo channel n (0-5). Sends nothing.")
      .def(
          "dio",
          [](const HubHandle& hub, const Integer& n) {
            return DioHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 7, "digital pin"))}};
          },
          "n"_a, "Digital pin n (0-7). Sends nothing.")
      .def(
          "adc",
          [](const HubHandle& hub, const Integer& n) {
            // Inputs and monitors share one numbering, so a single check up to 14 covers both.
            return AdcHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 14, "ADC channel"))}};
          },
          "n"_a,
          "ADC channel n: 0-3 the analog inputs (mV), 4-14 the monitors (currents in mA, "
          "voltages in mV, 14 the controller temperature). Sends nothing.")
      .def(
          "i2c",
          [](const HubHandle& hub, const Integer& bus) {
            // For I2C the handle's `channel` is the bus number; a device's address is not part of
            // it.
            return I2CHandle{{hub, static_cast<std::uint8_t>(checkedRange(bus, 0, 3, "I2C bus"))}};
          },
          "bus"_a, "I2C bus 0-3. Sends nothing.")
      .def(
          "imu",
          [](const HubHandle& hub) {
            return hub.run([&](NUVcomm& comm) {
              // This object lives for one call only, so the Bus is what remembers, by hub address,
              // whether the sensor was brought up.
              IMU imu(comm, 0, hub.address);
              // Has to be a reference: with a copy the insert below would be lost and every call
              // would set the sensor up again.
              auto& ready = hub.bus->imusReady();
              if (!ready.contains(hub.address)) {
                imu.initSensor();
                // Noted only after initSensor() has returned. If it throws, the address stays out
                // of the set and the next call tries again.
                ready.insert(hub.address);
              }
              // Angles and gravity come from two calls, one after the other, so they need not
              // belong to the same instant. If the second throws, the script gets no reading at
              // all.
              const auto euler = imu.getAllEuler();
              const auto gravity = imu.getGravity();
              // Filled by position: the order must follow the fields of ImuReading, since swapped
              // angles would still compile.
              return ImuReading{
                  euler.heading, euler.roll, euler.pitch, {gravity.x, gravity.y, gravity.z}};
            });
          },
          "Reads the hub's IMU (bus 0), bringing it up on the first call: heading, roll and "
          "pitch in degrees, gravity (x, y, z) in m/s².")
      .def("selftest", &runHubSelfTest, "motors"_a = false, "power"_a = 8000,
           "limits"_a = pyb::none(), "on_check"_a = pyb::none(), "keep_in_history"_a = true,
           kSelfTestDoc)
      .def("__repr__", [](const HubHandle& hub) {
        // std::to_string() turns the one-byte address into digits; appended as it is, it would be
        // taken for a character.
        return "<nuvhub.Hub " + std::to_string(hub.address) + " on " + hub.bus->port() + ">";
      });
}

}  // namespace nuv::py
