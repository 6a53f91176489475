/*
 * Turns the drive traffic a simulated chain has logged into lines of text, and builds the lines a
 * test expects, so that both compare as plain string lists. driveCommands() filters the log and
 * decodes each packet; motorDrive() and servoDrive() spell out the expected pair. Both sides start
 * from commandText(), and the fields decoded from the wire are appended in the same " name=value"
 * form, so a change to one format must be made to the other.
 */
#include "tests/console/motor_servo/SentCommands.h"

#include <set>

#include "protocol/Registry.h"

namespace nuv::console::test {
namespace {

// Matched exactly against the logged name. Reads and other traffic are dropped, so background
// polling does not disturb a comparison.
const std::set<std::string> kDriveCommands{"SetMotorConstantPower", "SetMotorChannelEnable",
                                           "SetServoPulseWidth", "SetServoEnable"};

// The field's wire form read as a two's complement number of its width.
long long signedValue(const NUVBytes& field) {
  const auto bits = 8 * field.numBytes();
  const auto value = static_cast<long long>(field.toUnsigned());
  // A two-byte field holding 57536 has a sign bit worth 32768, so it reads as 57536 - 65536 =
  // -8000.
  const long long sign = 1LL << (bits - 1);
  return value >= sign ? value - 2 * sign : value;
}

}  // namespace

QString commandText(const std::string& name, int destination,
                    std::initializer_list<std::pair<const char*, long long>> fields) {
  QString text = QString("%1 @%2").arg(QString::fromStdString(name)).arg(destination);
  for (const auto& [field, value] : fields) text += QString(" %1=%2").arg(field).arg(value);
  return text;
}

QStringList driveCommands(const sim::SimulatedChain& chain) {
  QStringList commands;
  for (const auto& record : chain.wireLog()) {
    if (!kDriveCommands.contains(record.name)) continue;
    const auto packet = decodePacket(record.bytes);
    QString text = commandText(record.name, record.destination, {});
    for (const auto& member : packet->payloadRecord().members()) {
      text += QString(" %1=%2")
                  .arg(QString::fromUtf8(member.name.data(), member.name.size()))
                  .arg(signedValue(*member.field));
    }
    commands << text;
  }
  return commands;
}

// Field names and their order must match the packet's own, since the comparison is textual.
QStringList motorDrive(int destination, int motor, int power) {
  return {
      commandText("SetMotorConstantPower", destination,
                  {{"motorChannel", motor}, {"powerLevel", power}}),
      commandText("SetMotorChannelEnable", destination, {{"motorChannel", motor}, {"enabled", 1}})};
}

QStringList servoDrive(int destination, int servo, int width) {
  return {commandText("SetServoPulseWidth", destination,
                      {{"servoChannel", servo}, {"pulseWidth", width}}),
          commandText("SetServoEnable", destination, {{"servoChannel", servo}, {"enable", 1}})};
}

}  // namespace nuv::console::test
