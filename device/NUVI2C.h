#pragma once

// The I2C side of a hub: the bus commands, I2CDevice, the drivers of the colour chip
// and the IMU built on it, and I2CChannel, which keeps the devices of one bus by name.

#include "device/ColorSensor.h"
#include "device/I2CChannel.h"
#include "device/I2CCommands.h"
#include "device/I2CDevice.h"
#include "device/IMU.h"
#include "device/IMURegisters.h"
