/*
 * Puts the simulated wire traffic and the expected commands into the same one-line text, so that a
 * test can compare two string lists. Expected lines come from commandText() through motorDrive()
 * and servoDrive(). Sent lines come from driveCommands(), which starts each one with commandText()
 * and appends the decoded fields itself. Expected field names and their order therefore have to
 * match the decoded ones.
 */
#include "tests/console/motor_servo/SentCommands.h"

#include <set>

#include "tests/support/PacketWords.h"

namespace nuv::console::test {
namespace {

// The filter of driveCommands(): a record with another name, such as KeepAlive or a readout's
// GetADC, is dropped.
const std::set<std::string> kDriveCommands{"SetMotorConstantPower", "SetMotorChannelEnable",
                                           "SetServoPulseWidth", "SetServoEnable"};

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
    QString text = commandText(record.name, record.destination, {});
    // Fields take the same " name=value" form as in commandText(); a change to one has to be made
    // in the other.
    for (const auto& field : nuv::test::fieldsInWords(record, nuv::test::Numbers::Signed)) {
      text += QString(" %1=%2").arg(QString::fromStdString(field.name),
                                    QString::fromStdString(field.value));
    }
    commands << text;
  }
  return commands;
}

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
