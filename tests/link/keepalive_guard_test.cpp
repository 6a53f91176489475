// The exchange engine's keep-alive guard and pause(), against scripted hubs on a virtual
// clock: waiting costs nothing, so the times below are the engine's decisions, not the
// machine's speed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "tests/support/HubPackets.h"
#include "tests/support/ScriptedLine.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::answerBytes;
using test::Bytes;
using test::msgNumOf;
using test::ScriptedLine;
using test::typeOf;

constexpr std::size_t kDestinationOffset = 4;
constexpr auto kInterval = NUVcomm::kKeepAliveInterval;
constexpr auto kSlack = NUVcomm::kGuardSlack;

class KeepAliveGuardTest : public testing::Test {
 protected:
  KeepAliveGuardTest() {
    auto owned = std::make_unique<ScriptedLine>();
    line = owned.get();
    comm = std::make_unique<NUVcomm>(std::move(owned));
    comm->setDiagnostics([this](const std::string& text) { diagnostics.push_back(text); });
    line->setHub([this](ScriptedLine& l, const Bytes& w) { answer(l, w); });
  }

  // Answering hubs ACK every packet after their delay; every other address is silent.
  void answer(ScriptedLine& l, const Bytes& written) {
    const int destination = written.at(kDestinationOffset);
    if (const auto hub = answerDelay.find(destination); hub != answerDelay.end()) {
      ACK ack;
      l.deliver(answerBytes(ack, destination, msgNumOf(written)), hub->second);
    }
    if (onWrite) onWrite(written);
  }

  // Virtual time since the start.
  [[nodiscard]] milliseconds elapsed(ScriptedLine::Clock::time_point at) const {
    return std::chrono::duration_cast<milliseconds>(at - line->start());
  }
  // The longest stretch, from the start to the present, in which `hub` was sent nothing.
  [[nodiscard]] milliseconds longestSilence(int hub) const {
    milliseconds longest{0};
    auto last = line->start();
    for (const auto& w : line->written()) {
      if (w.bytes.at(kDestinationOffset) != hub) continue;
      longest = std::max(longest, std::chrono::duration_cast<milliseconds>(w.at - last));
      last = w.at;
    }
    return std::max(longest, std::chrono::duration_cast<milliseconds>(line->now() - last));
  }
  [[nodiscard]] long keepAlivesTo(int hub) const {
    const auto& written = line->written();
    return std::count_if(written.begin(), written.end(), [hub](const auto& w) {
      return w.bytes.at(kDestinationOffset) == hub && typeOf(w.bytes) == KeepAlive::kType;
    });
  }
  [[nodiscard]] bool writtenSince(std::size_t count) const {
    return line->written().size() > count;
  }

  ExchangeResult ledColour(std::uint8_t hub) {
    SetModuleLEDColor colour;
    return comm->sendAndReceive(colour, hub);
  }

  ScriptedLine* line;
  std::unique_ptr<NUVcomm> comm;
  std::map<int, milliseconds> answerDelay;
  std::function<void(const Bytes&)> onWrite;
  std::vector<std::string> diagnostics;
};

TEST_F(KeepAliveGuardTest, WithoutAGuardAPauseIsAQuietWait) {
  answerDelay = {{2, 1ms}};
  EXPECT_EQ(comm->pause(3s), NUVcomm::PauseEnd::Elapsed);
  EXPECT_TRUE(line->written().empty());
  EXPECT_EQ(elapsed(line->now()), 3s);
}

TEST_F(KeepAliveGuardTest, APauseKeepsEveryGuardedHubAliveAtTheInterval) {
  answerDelay = {{2, 1ms}, {3, 1ms}};
  comm->guardHubs({2, 3});
  EXPECT_EQ(comm->pause(5s), NUVcomm::PauseEnd::Elapsed);
  EXPECT_GE(elapsed(line->now()), 5s);
  for (const int hub : {2, 3}) {
    SCOPED_TRACE(hub);
    // Hub 3 waits for hub 2's answer (1 ms).
    EXPECT_LE(longestSilence(hub), kInterval + 1ms);
    EXPECT_GE(keepAlivesTo(hub), 5s / kInterval - 1);
  }
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

TEST_F(KeepAliveGuardTest, ASilentGuardedHubGetsOneShortTryAndIsNotJudgedByIt) {
  answerDelay = {{2, 1ms}};
  comm->guardHubs({3, 2});
  EXPECT_EQ(comm->pause(3s), NUVcomm::PauseEnd::Elapsed);
  // One transmission per interval, a short wait for its answer.
  EXPECT_EQ(keepAlivesTo(3), 3s / kInterval);
  EXPECT_LE(longestSilence(3), kInterval);
  EXPECT_LE(longestSilence(2), kInterval + NUVcomm::kGuardAnswerWait);
  // The guard's keep-alives tell nothing of a hub's health, nor how the last command went.
  EXPECT_TRUE(comm->isAnswering(3));
  EXPECT_FALSE(comm->linkHealth().contains(3));
  EXPECT_EQ(comm->lastOutcome().transmissions, 0);
}

TEST_F(KeepAliveGuardTest, HubsKnownToAnswerAreKeptAliveFirst) {
  answerDelay = {{2, 1ms}, {4, 1ms}};
  // Hub 3 fell silent in a command; hubs 2 and 4 answer theirs.
  EXPECT_TRUE(ledColour(3).isSilence());
  ASSERT_NE(ledColour(4).as<ACK>(), nullptr);
  ASSERT_NE(ledColour(2).as<ACK>(), nullptr);
  line->waitReadable(kInterval);
  comm->guardHubs({3, 4, 2});
  const auto before = line->written().size();
  // All three are due at once.
  EXPECT_EQ(comm->pause(kSlack), NUVcomm::PauseEnd::Elapsed);
  std::vector<int> order;
  for (auto w = line->written().begin() + static_cast<std::ptrdiff_t>(before);
       w != line->written().end(); ++w) {
    order.push_back(w->bytes.at(kDestinationOffset));
  }
  EXPECT_EQ(order, (std::vector<int>{4, 2, 3}));
}

// Hub 2 answers its commands after this delay: promptly, or late enough that the guard
// works inside the wait for its answers.
class LongRunOfCommands : public KeepAliveGuardTest,
                          public testing::WithParamInterface<milliseconds> {};

TEST_P(LongRunOfCommands, KeepsTheOtherGuardedHubsAliveAndLosesNoAnswer) {
  answerDelay = {{2, GetParam()}, {3, 1ms}, {4, 1ms}};
  comm->guardHubs({2, 3, 4});
  for (int command = 0; elapsed(line->now()) < 5s; ++command) {
    const auto result = ledColour(2);
    ASSERT_NE(result.as<ACK>(), nullptr) << "command " << command;
    EXPECT_EQ(result.transmissions(), 1) << "command " << command;
  }
  for (const int hub : {3, 4}) {
    SCOPED_TRACE(hub);
    EXPECT_LE(longestSilence(hub), kInterval + kSlack + 1ms);
    EXPECT_GE(keepAlivesTo(hub), 5s / (kInterval + kSlack));
  }
  EXPECT_EQ(keepAlivesTo(2), 0) << "its commands keep it alive";
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

INSTANTIATE_TEST_SUITE_P(AnswerDelays, LongRunOfCommands, testing::Values(1ms, 200ms));

TEST_F(KeepAliveGuardTest, AHubThatDoesNotAnswerHoldsNoGuardedHubUp) {
  answerDelay = {{2, 1ms}, {3, 1ms}};
  comm->guardHubs({2, 3});
  // Hub 5 is silent: four transmissions, a second each.
  EXPECT_TRUE(ledColour(5).isSilence());
  EXPECT_GE(elapsed(line->now()), 4s);
  for (const int hub : {2, 3}) {
    SCOPED_TRACE(hub);
    EXPECT_LE(longestSilence(hub), kInterval + kSlack);
  }
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

// Hub 2 is guarded and its answers are lost: each wait for one (a second) is longer than
// the guard's interval, so the hub waited on is kept alive meanwhile as well.
TEST_F(KeepAliveGuardTest, AHubWaitedOnForALostAnswerIsKeptAliveMeanwhile) {
  comm->guardHubs({2});
  EXPECT_TRUE(ledColour(2).isSilence());
  EXPECT_EQ(comm->lastOutcome().transmissions, NUVcomm::MaxRetries + 1);
  EXPECT_LE(longestSilence(2), kInterval + kSlack);
}

// Hub 2 answers a little later than the guard's interval: a keep-alive sent before that
// answer would cross it, and come back late itself. The hub is kept alive only once its
// answer is later than usual.
TEST_F(KeepAliveGuardTest, AHubWaitedOnGetsNoKeepAliveBeforeItsAnswerIsOverdue) {
  answerDelay = {{2, kInterval + kSlack / 2}, {3, 1ms}};
  ASSERT_NE(ledColour(2).as<ACK>(), nullptr);  // its usual round trip
  comm->guardHubs({2, 3});
  for (int command = 0; command < 8; ++command) {
    const auto result = ledColour(2);
    ASSERT_NE(result.as<ACK>(), nullptr) << "command " << command;
    EXPECT_EQ(result.transmissions(), 1) << "command " << command;
  }
  EXPECT_EQ(keepAlivesTo(2), 0);
  EXPECT_GE(keepAlivesTo(3), 8);
  EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

// Hub 3 answers only after the guard's interval, and it is the link's fastest: each of its
// keep-alives waits for that answer, and by then the hub is due again. The wait for the
// silent hub still ends with its last transmission's answer wait, not never.
TEST_F(KeepAliveGuardTest, KeepAlivesLongerThanTheIntervalDoNotHoldAnExchangeOpen) {
  answerDelay = {{3, kInterval + 100ms}};
  ASSERT_NE(ledColour(3).as<ACK>(), nullptr);
  comm->guardHubs({3});
  onWrite = [this](const Bytes&) {
    if (line->written().size() > 100) comm->cancelExchanges();
  };
  const auto result = ledColour(5);
  EXPECT_TRUE(result.isSilence()) << "cancelled after 100 packets";
  EXPECT_EQ(result.transmissions(), NUVcomm::MaxRetries + 1);
}

TEST_F(KeepAliveGuardTest, ACallerKeepingItsOwnCadenceIsNotDoubled) {
  // The console's tick: a keep-alive to each hub, then a little more than the interval idle.
  answerDelay = {{2, 1ms}, {3, 1ms}};
  comm->guardHubs({2, 3});
  for (int tick = 0; tick < 10; ++tick) {
    ASSERT_NE(comm->keepAlive(2).as<ACK>(), nullptr);
    ASSERT_NE(comm->keepAlive(3).as<ACK>(), nullptr);
    line->waitReadable(kInterval + kSlack / 2);
  }
  EXPECT_EQ(keepAlivesTo(2), 10);
  EXPECT_EQ(keepAlivesTo(3), 10);
}

TEST_F(KeepAliveGuardTest, AnEmergencyStopEndsAPauseAndEveryLaterExchange) {
  answerDelay = {{2, 1ms}};
  comm->guardHubs({2});
  onWrite = [this](const Bytes&) {
    if (line->written().size() == 3) comm->cancelExchanges();
  };
  EXPECT_EQ(comm->pause(10s), NUVcomm::PauseEnd::Cancelled);
  EXPECT_EQ(line->written().size(), 3u);
  EXPECT_EQ(comm->pause(1s), NUVcomm::PauseEnd::Cancelled);
  EXPECT_TRUE(ledColour(2).isCancelled());
  EXPECT_EQ(line->written().size(), 3u) << "nothing sent once cancelled";
  EXPECT_THROW(comm->pauseOrThrow(1s, "the motor run"), LinkError);

  comm->resumeExchanges();
  EXPECT_EQ(comm->pause(1s), NUVcomm::PauseEnd::Elapsed);
}

TEST_F(KeepAliveGuardTest, CuttingTheCurrentExchangeShortReachesTheCommandBehindAGuardKeepAlive) {
  answerDelay = {{3, 1ms}};
  comm->guardHubs({3});
  // More urgent work arrives while the guard's keep-alive to hub 3 is on its way.
  onWrite = [this](const Bytes& w) {
    if (w.at(kDestinationOffset) == 3) comm->cancelCurrentExchange();
  };
  EXPECT_TRUE(ledColour(5).isCancelled()) << "the command to the silent hub ends too";
  EXPECT_EQ(comm->pause(5s), NUVcomm::PauseEnd::Cancelled);
  onWrite = nullptr;
  EXPECT_EQ(comm->pause(1s), NUVcomm::PauseEnd::Elapsed) << "the cut was taken once";
}

TEST_F(KeepAliveGuardTest, ASerialFaultEndsAPauseAndClosesThePort) {
  answerDelay = {{2, 1ms}};
  comm->guardHubs({2});
  onWrite = [this](const Bytes&) { line->failNextOperation(); };
  EXPECT_EQ(comm->pause(5s), NUVcomm::PauseEnd::SerialFault);
  EXPECT_FALSE(comm->isOpen());
  EXPECT_EQ(comm->pause(5s), NUVcomm::PauseEnd::SerialFault) << "nothing to wait on";
  try {
    comm->pauseOrThrow(1s, "the motor run");
    ADD_FAILURE() << "no LinkError";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::SerialFault);
    EXPECT_EQ(std::string(error.what()), "serial port error during the motor run");
  }
}

TEST_F(KeepAliveGuardTest, ClosingThePortEndsTheGuard) {
  comm->guardHubs({2, 3});
  EXPECT_EQ(comm->guardedHubs(), (std::vector<std::uint8_t>{2, 3}));
  comm->closeActivePort();
  EXPECT_TRUE(comm->guardedHubs().empty());
  comm->clearGuard();
  EXPECT_THROW(comm->guardHubs({2}, 0ms), std::invalid_argument);
}

TEST_F(KeepAliveGuardTest, AGuardedHubScopeAddsOnlyWhatWasNotGuarded) {
  comm->guardHubs({2});
  {
    const NUVcomm::GuardedHub two(*comm, 2);
    const NUVcomm::GuardedHub five(*comm, 5);
    EXPECT_EQ(comm->guardedHubs(), (std::vector<std::uint8_t>{2, 5}));
  }
  EXPECT_EQ(comm->guardedHubs(), std::vector<std::uint8_t>{2});
}

}  // namespace
}  // namespace nuv
