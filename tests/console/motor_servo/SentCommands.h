#pragma once

#include <QStringList>
#include <initializer_list>
#include <string>
#include <utility>

#include "sim/SimulatedChain.h"

namespace nuv::console::test {

// A command as the tests expect to see it on the wire:
// "SetMotorConstantPower @2 motorChannel=0 powerLevel=-8000". Fields are read as signed
// numbers of their width, in wire order.
QString commandText(const std::string& name, int destination,
                    std::initializer_list<std::pair<const char*, long long>> fields);

// The motor and servo drive commands (power, pulse width and both enables) that the hubs
// received, in order, as commandText() writes them.
QStringList driveCommands(const sim::SimulatedChain& chain);

// The commands a motor gets for one power: SetMotorConstantPower then SetMotorChannelEnable.
QStringList motorDrive(int destination, int motor, int power);
// The commands a servo gets for one pulse width: SetServoPulseWidth then SetServoEnable.
QStringList servoDrive(int destination, int servo, int width);

}  // namespace nuv::console::test
