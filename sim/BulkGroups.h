#pragma once

#include "protocol/NUVPayload.h"
#include "sim/HubState.h"

namespace nuv::sim {

// Fill the field groups that the bulk answers share (GetBulkInputData_RSP holds all four,
// each smaller bulk answer one), by field name, from the hub's state at time `now`.
//
// Motor group: encoders, velocities (counts per second), modes and motorStatus, whose
// bits 0-3 say motor n is at its target position and bits 4-7 that it is over its current
// alert level. Analog group: the ADC readings. Servo group: pulse widths and frame
// periods. I2C group: one round of each bus's block read and of the IMU's, with their
// transaction status codes.
void fillMotorGroup(NUVPayload& payload, const HubState& hub, double now);
void fillAnalogGroup(NUVPayload& payload, const HubState& hub, double now);
void fillServoGroup(NUVPayload& payload, const HubState& hub);
void fillI2CGroup(NUVPayload& payload, HubState& hub, double now);

}  // namespace nuv::sim
