/*
 * Drives a simulated hub through its protocol messages and checks what its motors, servo outputs,
 * digital pins and ADC channels answer. Each test sends commands through a HubHarness, most with
 * an explicit time in seconds, so movement over seconds is checked without waiting for it. Answers
 * come back as generic packets, which as<> narrows to the expected type before a field is read.
 * Some tests also reach into the hub's state, to plant a fault or fixed reading or to look at an
 * output directly. The last test covers refusals: a bad channel number and a bad mode value must
 * come back as NACKs with different codes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HubHarness.h"
#include "protocol/ADCChannel.h"
#include "protocol/SignedField.h"
#include "sim/NackCode.h"

namespace nuv::sim {
namespace {

using test::as;
using test::HubHarness;

// Gives the field's bits as an unsigned number: a 16-bit power of -32000 comes out as 33536. Where
// a test expects a negative value it uses signedValue with the field's width instead.
std::int64_t value(const NUVBytes& field) { return field.toInt(); }

// Helpers that all talk to motor 1 and take the simulated time of the command. GoogleTest builds a
// new fixture for each test, so each one starts with a fresh hub whose encoder has not moved.
class MotorTest : public ::testing::Test {
 protected:
  // Also sends floatAtZero as 1, which SettingsReadBackAsSent relies on when it reads the mode
  // back.
  void setMode(int mode, double now = 0) {
    harness.send<SetMotorChannelMode>(
        [mode](SetMotorChannelMode_Payload& p) {
          p.motorChannel = 1;
          p.motorMode = mode;
          p.floatAtZero = 1;
        },
        now);
  }
  void setPower(int power, double now = 0) {
    harness.send<SetMotorConstantPower>(
        [power](SetMotorConstantPower_Payload& p) {
          p.motorChannel = 1;
          p.powerLevel = power;
        },
        now);
  }
  void enable(bool on, double now = 0) {
    harness.send<SetMotorChannelEnable>(
        [on](SetMotorChannelEnable_Payload& p) {
          p.motorChannel = 1;
          p.enabled = on ? 1 : 0;
        },
        now);
  }
  // Asking for the position at a later time is what shows movement: the hub answers with the count
  // reached by `now`. The count is decoded as signed because the motor also runs backwards.
  std::int32_t position(double now) {
    return signedValue<std::int32_t>(
        as<GetMotorEncoderPosition_RSP>(
            harness.send<GetMotorEncoderPosition>(
                [](GetMotorEncoderPosition_Payload& p) { p.motorChannel = 1; }, now))
            ->payload.currentPosition);
  }
  // Reads motor 1's current through its ADC channel, as no motor message used here reports it.
  std::int64_t current(double now) {
    return value(as<GetADC_RSP>(harness.send<GetADC>(
                                    [](GetADC_Payload& p) { p.adcChannel = ADC_Motor1; }, now))
                     ->payload.adcValue);
  }

  HubHarness harness;
};

// Follows one count through enable, reversal, disable and reset; each step starts from the
// position the previous one left, so the order and the times matter.
TEST_F(MotorTest, EncoderAdvancesWithPowerOnlyWhileEnabled) {
  setPower(16384, 0.0);
  // Power was set at 0.0 but the motor is not enabled, so the second that passes must not count,
  // now or later.
  EXPECT_EQ(position(1.0), 0) << "disabled";
  enable(true, 1.0);
  // The speed is proportional to the power, so this is the distance covered in one second at
  // 16384.
  const double countsPerSecond =
      16384 / MotorChannel::kFullPower * MotorChannel::kMaxCountsPerSecond;
  EXPECT_EQ(position(2.0), std::lround(countsPerSecond));
  setPower(-16384, 2.0);
  // Two seconds in reverse take off twice the distance gained in the first: 1 - 2 = -1 times
  // countsPerSecond.
  EXPECT_EQ(position(4.0), -std::lround(countsPerSecond));
  enable(false, 4.0);
  // Five more seconds pass while disabled; the count holds its value and does not return to zero.
  EXPECT_EQ(position(9.0), -std::lround(countsPerSecond));

  harness.send<ResetMotorEncoder>([](ResetMotorEncoder_Payload& p) { p.motorChannel = 1; }, 9.0);
  // Read at the same instant as the reset, so nothing but the reset can have changed the count.
  EXPECT_EQ(position(9.0), 0);
}

// Three levels are told apart: nothing while disabled, a small idle draw once enabled at zero
// power, and a load that grows with power. The limits are loose, so the test holds without knowing
// the exact milliamps.
TEST_F(MotorTest, CurrentFollowsPowerWhileEnabled) {
  EXPECT_EQ(current(0.0), 0);
  enable(true);
  const auto idle = current(0.5);
  setPower(32000, 0.5);
  const auto full = current(1.0);
  EXPECT_GT(idle, 50);
  EXPECT_GT(full, idle + 1000);
  EXPECT_LT(full, 2200);
}

// Runs the same motor first by velocity and then to a position, without disabling it in between.
TEST_F(MotorTest, VelocityAndPositionModesDriveTheEncoder) {
  setMode(MotorChannel::kConstantVelocity);
  harness.send<SetMotorTargetVelocity>([](SetMotorTargetVelocity_Payload& p) {
    p.motorChannel = 1;
    p.velocity = -500;
  });
  enable(true);
  // -500 counts per second for 2 seconds from zero gives -1000, which is also where the position
  // move starts.
  EXPECT_EQ(position(2.0), -1000);

  setMode(MotorChannel::kPositionTarget, 2.0);
  // The move to a target needs a power as well. From -1000 to 2000 there are 3000 counts to cover
  // in the 3 seconds before the check at 5.0.
  setPower(32767, 2.0);
  harness.send<SetMotorTargetPosition>(
      [](SetMotorTargetPosition_Payload& p) {
        p.motorChannel = 1;
        p.position = 2000;
        p.atTargetTolerance = 10;
      },
      2.0);
  const auto atTarget = [&](double now) {
    return value(
        as<GetMotorAtTarget_RSP>(harness.send<GetMotorAtTarget>(
                                     [](GetMotorAtTarget_Payload& p) { p.motorChannel = 1; }, now))
            ->payload.atTarget);
  };
  // After 0.1 s the motor is still more than the tolerance of 10 counts away from 2000.
  EXPECT_EQ(atTarget(2.1), 0);
  EXPECT_EQ(position(5.0), 2000) << "stops at the target";
  EXPECT_EQ(atTarget(5.0), 1);
}

// Writes each setting once and reads it back through its matching query, with negative values
// included to check that the sign survives the wire format.
TEST_F(MotorTest, SettingsReadBackAsSent) {
  setMode(MotorChannel::kPositionTarget);
  setPower(-32000);
  harness.send<SetMotorChannelCurrentAlertLevel>([](SetMotorChannelCurrentAlertLevel_Payload& p) {
    p.motorChannel = 1;
    p.currentLimit = 1500;
  });
  harness.send<SetMotorTargetPosition>([](SetMotorTargetPosition_Payload& p) {
    p.motorChannel = 1;
    p.position = -70000;
    p.atTargetTolerance = 12;
  });
  harness.send<SetMotorPIDCoefficients>([](SetMotorPIDCoefficients_Payload& p) {
    p.motorChannel = 1;
    p.mode = MotorChannel::kPositionTarget;
    // Coefficients travel as fixed point with 16 fraction bits: 0.5 becomes 32768, -0.25 becomes
    // -16384, and 81920 stands for 1.25.
    p.p = 0.5 * 65536;
    p.i = -0.25 * 65536;
    p.d = 81920;
  });
  enable(true);

  const auto& mode =
      harness.send<GetMotorChannelMode>([](GetMotorChannelMode_Payload& p) { p.motorChannel = 1; });
  // Compared with the literal 2 and not with the constant, so that a change of the constant's
  // value on the wire is noticed.
  EXPECT_EQ(value(as<GetMotorChannelMode_RSP>(mode)->payload.motorChannelMode), 2);
  EXPECT_EQ(value(as<GetMotorChannelMode_RSP>(mode)->payload.floatAtZero), 1);
  // The power is read unsigned here: 65536 - 32000 = 33536.
  EXPECT_EQ(value(as<GetMotorConstantPower_RSP>(
                      harness.send<GetMotorConstantPower>(
                          [](GetMotorConstantPower_Payload& p) { p.motorChannel = 1; }))
                      ->payload.powerLevel),
            33536);
  EXPECT_EQ(value(as<GetMotorChannelEnable_RSP>(
                      harness.send<GetMotorChannelEnable>(
                          [](GetMotorChannelEnable_Payload& p) { p.motorChannel = 1; }))
                      ->payload.enabled),
            1);
  EXPECT_EQ(value(as<GetMotorChannelCurrentAlertLevel_RSP>(
                      harness.send<GetMotorChannelCurrentAlertLevel>(
                          [](GetMotorChannelCurrentAlertLevel_Payload& p) { p.motorChannel = 1; }))
                      ->payload.currentLimit),
            1500);
  const auto& target = harness.send<GetMotorTargetPosition>(
      [](GetMotorTargetPosition_Payload& p) { p.motorChannel = 1; });
  EXPECT_EQ(
      signedValue<std::int32_t>(as<GetMotorTargetPosition_RSP>(target)->payload.targetPosition),
      -70000);
  EXPECT_EQ(value(as<GetMotorTargetPosition_RSP>(target)->payload.atTargetTolerance), 12);
  const auto& pid = harness.send<GetMotorPIDCoefficients>([](GetMotorPIDCoefficients_Payload& p) {
    p.motorChannel = 1;
    p.mode = MotorChannel::kPositionTarget;
  });
  EXPECT_EQ(value(as<GetMotorPIDCoefficients_RSP>(pid)->payload.p), 32768);
  EXPECT_EQ(signedValue<std::int32_t>(as<GetMotorPIDCoefficients_RSP>(pid)->payload.i), -16384);
  EXPECT_EQ(value(as<GetMotorPIDCoefficients_RSP>(pid)->payload.d), 81920);
  // Coefficients are kept per mode: those set for the position loop must not show up under the
  // velocity loop, which still has 0.
  const auto& otherLoop =
      harness.send<GetMotorPIDCoefficients>([](GetMotorPIDCoefficients_Payload& p) {
        p.motorChannel = 1;
        p.mode = MotorChannel::kConstantVelocity;
      });
  EXPECT_EQ(value(as<GetMotorPIDCoefficients_RSP>(otherLoop)->payload.p), 0);
}

// The motor is never enabled here, so its position stays 0 and the error equals the whole target.
// With a gain of 2.0 the proportional term is 2 * 300 = 600. The integral and derivative gains
// were not set, so the output is that term alone. The time 1.5 s is reported in milliseconds, as
// 1500.
TEST_F(MotorTest, BulkPidDataShowsThePositionLoop) {
  harness.send<SetMotorPIDCoefficients>([](SetMotorPIDCoefficients_Payload& p) {
    p.motorChannel = 1;
    p.mode = MotorChannel::kPositionTarget;
    p.p = 2 * 65536;
  });
  harness.send<SetMotorTargetPosition>([](SetMotorTargetPosition_Payload& p) {
    p.motorChannel = 1;
    p.position = 300;
  });
  const auto* bulk = as<GetBulkPIDData_RSP>(
      harness.send<GetBulkPIDData>([](GetBulkPIDData_Payload& p) { p.motorChannel = 1; }, 1.5));
  ASSERT_NE(bulk, nullptr);
  EXPECT_EQ(value(bulk->payload.motorPosCmd), 300);
  EXPECT_EQ(value(bulk->payload.motorPosError), 300);
  EXPECT_EQ(value(bulk->payload.motorPosPterm), 600);
  EXPECT_EQ(value(bulk->payload.motorPosOutput), 600);
  EXPECT_EQ(value(bulk->payload.monotonicTime), 1500);
}

// At power 32000 the motor draws well over the limit of 500 mA. Alerts are one bit per motor, so
// motor 1 shows as 1 << 1 = 0x02. The query also asks for the status to be cleared, yet its own
// answer must still carry the alert.
TEST_F(MotorTest, CurrentOverTheAlertLevelRaisesAMotorAlert) {
  harness.send<SetMotorChannelCurrentAlertLevel>([](SetMotorChannelCurrentAlertLevel_Payload& p) {
    p.motorChannel = 1;
    p.currentLimit = 500;
  });
  setPower(32000);
  enable(true);
  const auto* status = as<GetModuleStatus_RSP>(
      harness.send<GetModuleStatus>([](GetModuleStatus_Payload& p) { p.clearStatus = 1; }, 0.1));
  EXPECT_EQ(value(status->payload.motorAlerts), 0x02);
}

// Count and current together tell the faults apart: a dead encoder stops the count but leaves the
// current normal, while a stalled motor stops the count and draws the higher stall current.
TEST_F(MotorTest, FaultsStopTheCountAndShowInTheCurrent) {
  struct Case {
    MotorChannel::Fault fault;
    bool counts;
    double minMilliamps, maxMilliamps;  // at power 16384
  };
  // The cases run at power 16384, half load, hence half of the load or stall current on top of the
  // idle current.
  const double healthy = MotorChannel::kIdleMilliamps + MotorChannel::kFullLoadMilliamps / 2;
  const double stalled = MotorChannel::kIdleMilliamps + MotorChannel::kStallMilliamps / 2;
  const Case cases[] = {
      {MotorChannel::Fault::kNone, true, healthy - 10, healthy + 10},
      {MotorChannel::Fault::kDeadEncoder, false, healthy - 10, healthy + 10},
      {MotorChannel::Fault::kStalled, false, stalled - 10, stalled + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // A new hub for each case: the count left by the healthy motor would otherwise make the faulty
    // ones look as if they had moved, and time starts again at 0. The fault has to be planted
    // after this, since replacing the hub discards its state.
    harness.hub = SimulatedHub(HubConfig{});
    harness.hub.state().motors[1].fault = c.fault;
    setPower(16384);
    enable(true);
    // Only whether there is movement is compared; the velocity in the bulk answer must agree with
    // the position.
    EXPECT_EQ(position(1.0) != 0, c.counts);
    EXPECT_EQ(as<GetBulkInputData_RSP>(harness.send<GetBulkInputData>(1.0))
                      ->payload.motor1Velocity.toInt() != 0,
              c.counts);
    EXPECT_GE(current(1.0), c.minMilliamps);
    EXPECT_LE(current(1.0), c.maxMilliamps);
  }
}

// Channel 3 is set up with servo messages, then read and switched off with PWM messages. Both
// families must act on one shared state for this to pass.
TEST(PulseOutputs, ServoAndPwmMessagesDriveTheSameOutputs) {
  HubHarness harness;
  harness.send<SetServoConfiguration>([](SetServoConfiguration_Payload& p) {
    p.servoChannel = 3;
    p.framePeriod = 20000;
  });
  harness.send<SetServoPulseWidth>([](SetServoPulseWidth_Payload& p) {
    p.servoChannel = 3;
    p.pulseWidth = 1500;
  });
  harness.send<SetServoEnable>([](SetServoEnable_Payload& p) {
    p.servoChannel = 3;
    p.enable = 1;
  });
  EXPECT_EQ(value(as<GetServoConfiguration_RSP>(
                      harness.send<GetServoConfiguration>(
                          [](GetServoConfiguration_Payload& p) { p.servoChannel = 3; }))
                      ->payload.framePeriod),
            20000);
  EXPECT_EQ(value(as<GetServoPulseWidth_RSP>(
                      harness.send<GetServoPulseWidth>(
                          [](GetServoPulseWidth_Payload& p) { p.servoChannel = 3; }))
                      ->payload.pulseWidth),
            1500);
  EXPECT_EQ(
      value(as<GetServoEnable_RSP>(harness.send<GetServoEnable>([](GetServoEnable_Payload& p) {
              p.servoChannel = 3;
            }))->payload.enabled),
      1);
  // The PWM answer has one byte for the width: 1500 = 0x05DC reads as 0xDC.
  EXPECT_EQ(
      value(
          as<GetPWNPulseWidth_RSP>(harness.send<GetPWNPulseWidth>([](GetPWNPulseWidth_Payload& p) {
            p.pwmChannel = 3;
          }))->payload.pulseWidth),
      0xDC);
  harness.send<SetPWMEnable>([](SetPWMEnable_Payload& p) {
    p.pwmChannel = 3;
    p.enable = 0;
  });
  EXPECT_FALSE(harness.hub.state().servos[3].enabled);

  // Switching the output off keeps its settings: the pulse width and frame period are still
  // reported.
  const auto* bulk = as<GetBulkServoData_RSP>(harness.send<GetBulkServoData>());
  EXPECT_EQ(value(bulk->payload.servo3cmd), 1500);
  EXPECT_EQ(value(bulk->payload.servo3framePeriod_us), 20000);
}

// A pin reads the outside level while it is an input and its own output value once it is an
// output. The steps move pins 5 and 0 from one role to the other.
TEST(DigitalPins, InputsReadTheOutsideLevelAndOutputsTheirOwn) {
  HubConfig config;
  config.inputLevels = 0b0100'0001;  // pins 0 and 6 held high from outside
  HubHarness harness(config);
  const auto input = [&](int pin) {
    return value(
        as<GetSingleDIOInput_RSP>(harness.send<GetSingleDIOInput>(
                                      [pin](GetSingleDIOInput_Payload& p) { p.dioPin = pin; }))
            ->payload.inputValue);
  };
  const auto all = [&] {
    return value(as<GetAllDIOInputs_RSP>(harness.send<GetAllDIOInputs>())->payload.inputValues);
  };
  EXPECT_EQ(input(6), 1);
  EXPECT_EQ(input(5), 0);
  EXPECT_EQ(all(), 0b0100'0001);

  // Writing to an input is accepted and remembered, but not seen yet. The value 1 appears as soon
  // as the direction changes below, without a second write.
  harness.send<SetSingleDIOOutput>([](SetSingleDIOOutput_Payload& p) {
    p.dioPin = 5;
    p.value = 1;
  });
  EXPECT_EQ(input(5), 0) << "still an input";
  harness.send<SetDIODirection>([](SetDIODirection_Payload& p) {
    p.dioPin = 5;
    p.directionOutput = 1;
  });
  EXPECT_EQ(
      value(as<GetDIODirection_RSP>(harness.send<GetDIODirection>([](GetDIODirection_Payload& p) {
              p.dioPin = 5;
            }))->payload.directionOutput),
      1);
  EXPECT_EQ(input(5), 1);
  // Pin 0 is held high from outside, so once it is an output driving 0 its reading shows that the
  // outside level no longer counts.
  harness.send<SetDIODirection>([](SetDIODirection_Payload& p) {
    p.dioPin = 0;
    p.directionOutput = 1;
  });
  // Bit 1 is set although pin 1 is still an input. Its outside level is low, so it must read 0 in
  // the result.
  harness.send<SetAllDIOOutputs>([](SetAllDIOOutputs_Payload& p) { p.values = 0b0000'0010; });
  EXPECT_EQ(all(), 0b0100'0000) << "pin 0 drives 0, pin 5 was set to 0, pin 6 input";
  EXPECT_EQ(
      value(as<GetBulkInputData_RSP>(harness.send<GetBulkInputData>())->payload.digitalInputs),
      0b0100'0000);
}

// Uses a hub with no motor or servo enabled, so the servo and motor currents have to be exactly 0
// while the other channels only need to fall within a believable range.
TEST(AdcChannels, EveryChannelReadsPlausiblyAndInputsMove) {
  HubHarness harness;
  const auto read = [&](int channel, double now) {
    return value(as<GetADC_RSP>(harness.send<GetADC>(
                                    [channel](GetADC_Payload& p) { p.adcChannel = channel; }, now))
                     ->payload.adcValue);
  };
  struct Range {
    int channel;
    std::int64_t low, high;
  };
  const Range ranges[] = {
      {ADC_0, 0, 3300},
      {ADC_1, 0, 3300},
      {ADC_2, 0, 3300},
      {ADC_3, 0, 3300},
      {ADC_GPIO, 1, 100},
      {ADC_I2C, 1, 100},
      {ADC_Servo, 0, 0},
      {ADC_Battery, 100, 400},
      {ADC_Motor0, 0, 0},
      {ADC_Motor3, 0, 0},
      {ADC_5VMonitor, 4900, 5100},
      {ADC_BatteryMonitor, 11000, 13000},
      {ADC_CPUTemp, 20, 60},
  };
  for (const auto& range : ranges) {
    SCOPED_TRACE(range.channel);
    const auto reading = read(range.channel, 1.0);
    EXPECT_GE(reading, range.low);
    EXPECT_LE(reading, range.high);
  }
  // The same input at two times: the simulated analog inputs vary with time and are not constants.
  EXPECT_NE(read(ADC_2, 0.0), read(ADC_2, 1.5));

  // A fixed reading replaces the simulated value of its channel.
  harness.hub.state().fixedReadings[ADC_5VMonitor] = 4300;
  EXPECT_EQ(read(ADC_5VMonitor, 1.0), 4300);
  EXPECT_EQ(read(ADC_5VMonitor, 1.5), 4300) << "a fixed reading does not move";

  // The bulk answer must match the single reads. Both use time 2.0, because a varying input read
  // at another time could differ.
  const auto* bulk = as<GetBulkADCData_RSP>(harness.send<GetBulkADCData>(2.0));
  EXPECT_EQ(value(bulk->payload.analogInput1), read(ADC_1, 2.0));
  EXPECT_EQ(value(bulk->payload.mon5v_mV), read(ADC_5VMonitor, 2.0));
}

TEST(ChannelNumbers, OutOfRangeChannelsAreRefused) {
  HubHarness harness;
  // Addresses of the answers are collected first and examined afterwards, so the harness has to
  // keep each answer alive across later sends.
  const NUVPacket* answers[] = {
      &harness.send<GetADC>([](GetADC_Payload& p) { p.adcChannel = 15; }),
      &harness.send<SetDIODirection>([](SetDIODirection_Payload& p) { p.dioPin = 8; }),
      &harness.send<SetMotorChannelEnable>(
          [](SetMotorChannelEnable_Payload& p) { p.motorChannel = 4; }),
      &harness.send<SetServoEnable>([](SetServoEnable_Payload& p) { p.servoChannel = 6; }),
      &harness.send<GetPWMEnable>([](GetPWMEnable_Payload& p) { p.pwmChannel = 6; }),
      &harness.send<I2CReadStatusQuery>([](I2CReadStatusQuery_Payload& p) { p.i2cChannel = 4; }),
  };
  for (const NUVPacket* answer : answers) {
    const auto* nack = as<NACK>(*answer);
    ASSERT_NE(nack, nullptr);
    EXPECT_EQ(value(nack->payload.nackCode), static_cast<int>(NackCode::kBadChannel));
  }
  // The channel is left at its default and only the mode is wrong. The different code shows that
  // the hub checks the value apart from the channel number.
  const auto* badMode = as<NACK>(
      harness.send<SetMotorChannelMode>([](SetMotorChannelMode_Payload& p) { p.motorMode = 4; }));
  ASSERT_NE(badMode, nullptr);
  EXPECT_EQ(value(badMode->payload.nackCode), static_cast<int>(NackCode::kBadValue));
}

}  // namespace
}  // namespace nuv::sim
