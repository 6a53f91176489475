/*
 * Sets up two scripted hubs that answer discovery and drives the controller by alternating queued
 * hub work with the results it posts, until no hub work is left.
 */
#include "tests/console/controller/ControllerFixture.h"

namespace nuv::console::test {

ControllerTest::ControllerTest() {
  hub.discoveryAnswers = {{2, 1}, {3, 0}};
  session->commMod->setFixedPort("/dev/hubs");
  session->commMod->setDiagnostics([](const std::string&) {});
}

void ControllerTest::settle() {
  do {
    runner.runAll();
    gui.deliver();
  } while (runner.queued() != 0);
}

void ControllerTest::connect() {
  controller.connectClicked();
  settle();
  ASSERT_EQ(controller.phase(), ConsoleController::Phase::Connected);
  hub.forget();
}

std::vector<int> ControllerTest::disablesTo(const std::vector<int>& addresses) const {
  std::vector<int> counts;
  for (const int address : addresses) {
    int count = 0;
    for (const auto& sent : hub.sent()) {
      const bool disable = sent.name == "SetMotorChannelEnable" || sent.name == "SetServoEnable";
      // The last payload byte is the enable flag, so enables are skipped. Repeats count too: one
      // disable sent four times scores 4.
      if (disable && sent.destination == address && sent.payload.back() == 0) ++count;
    }
    counts.push_back(count);
  }
  return counts;
}

}  // namespace nuv::console::test
