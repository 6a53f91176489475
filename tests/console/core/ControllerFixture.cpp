/*
 * Sets up a controller on two scripted hubs and drives it to rest. Hub work and GUI results take
 * turns until neither queues more, all on the test's thread.
 */
#include "tests/console/core/ControllerFixture.h"

namespace nuv::console::test {

ControllerTest::ControllerTest() {
  hub.discoveryAnswers = {{2, 1}, {3, 0}};
  session->commMod->setFixedPort("/dev/hubs");
  // Closed until CONNECT opens it, as a real port is.
  session->commMod->closeActivePort();
  session->commMod->setDiagnostics([](const std::string&) {});
}

ControllerTest::~ControllerTest() {
  // Results of the last work go to the queue instead of running during teardown.
  guiAtOnce = false;
  runner.shutDown();
}

void ControllerTest::settle() {
  // Bounded: work and results that keep making more fail the test instead of hanging it.
  constexpr int kRounds = 1000;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(runner.runAll()) << "the hub work keeps queueing more";
    ASSERT_TRUE(gui.deliver()) << "the results keep posting more";
    // Checked after delivery, because a delivered result can queue hub work.
    if (runner.queued() == 0) return;
  }
  FAIL() << "the hub work and its results keep making more after " << kRounds << " rounds";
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
      // The enable flag is the last payload byte; a command that switches on is not counted.
      if (disable && sent.destination == address && sent.payload.back() == 0) ++count;
    }
    counts.push_back(count);
  }
  return counts;
}

}  // namespace nuv::console::test
